// Nanoseconds per 64-frame block of each reverb of the effect-module library at 44.1 kHz, the
// state allocated on the heap by the test host as a real host would.

#include "fxmodules/Reverbs.h"
#include "tools/fxmodules_host/LibraryHost.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// Each run builds a fresh instance of one reverb and feeds it the same fixed-seed noise block over
// and over, with the reverb's state carrying on from block to block.
void reverbBlock (benchmark::State& state, const fxlib::EffectModuleDescriptor* descriptor)
{
    fxtest::LibraryHost host;
    fxtest::LibraryHost::Instance instance (*descriptor);
    descriptor->setParameter (instance.state, fxlib::reverbDryWet, 70);

    std::vector<float> input (2 * fxlib::EffectModuleBlockFrames);
    uint32_t seed = 1;
    for (auto& x : input)
    {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly and land in -0.5 up to, not including, 0.5: the
        // first seed, 1015568748, gives 3967065 / 16777216 - 0.5, about -0.264.
        x = static_cast<float> (seed >> 8) / 16777216.0f - 0.5f;
    }
    std::vector<float> io (input.size());

    for (auto _ : state)
    {
        // process works in this buffer, so without the copy each block would be fed the last one's
        // output; the copy is timed too.
        std::memcpy (io.data(), input.data(), io.size() * sizeof (float));
        descriptor->process (instance.state, nullptr, io.data(), nullptr);
        benchmark::DoNotOptimize (io.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * fxlib::EffectModuleBlockFrames);
}
} // namespace

BENCHMARK_CAPTURE (reverbBlock, Spacy, &fxlib::reverbSpacyDescriptor);
BENCHMARK_CAPTURE (reverbBlock, Large, &fxlib::reverbLargeDescriptor);
BENCHMARK_CAPTURE (reverbBlock, Large2, &fxlib::reverbLarge2Descriptor);
BENCHMARK_CAPTURE (reverbBlock, InGate, &fxlib::reverbInGateDescriptor);
BENCHMARK_CAPTURE (reverbBlock, OutGate, &fxlib::reverbOutGateDescriptor);
BENCHMARK_CAPTURE (reverbBlock, Medium, &fxlib::reverbMediumDescriptor);
BENCHMARK_CAPTURE (reverbBlock, Small, &fxlib::reverbSmallDescriptor);
