// Nanoseconds per 64-frame block at 44.1 kHz of the modulation and filter effect modules,
// driven through their descriptors as a host would: filled rate and shift tables so that the
// oscillators move, and a tempo block written once (the modules read it every block; the
// host's own writing is not timed).

#include "fxmodules/FilterModules.h"
#include "fxmodules/ModulationModules.h"
#include "tools/fxmodules_host/LibraryHost.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Setting
{
    // Both fields are int32_t and the tables fill them by position, so a swapped pair would
    // compile and set the wrong parameter.
    int32_t index, value;
};

struct Case
{
    const fxlib::EffectModuleDescriptor* descriptor;
    const char* variant;
    std::vector<Setting> settings;
};

std::vector<float> noise()
{
    std::vector<float> v (128);
    // A fixed seed gives every module the same 128 samples, two for each of the 64 frames, so
    // times can be compared between modules and runs.
    uint32_t seed = 7;
    for (auto& x : v)
    {
        seed = seed * 1664525u + 1013904223u;
        x = 0.8f * (static_cast<float> (seed >> 8) / 8388608.0f - 1.0f);
    }
    return v;
}

void runModule (benchmark::State& state, const Case& c)
{
    // Filled before the instance exists, so that construction and setParameter already see these
    // values. The rate has an offset and is above zero even at entry 0, while the shift curve
    // starts at zero; entry 100 holds 0.006 and 0.01.
    for (int i = 0; i < fxlib::effectModuleCurveEntries; ++i)
    {
        fxlib::lfoRateTable[i] = 0.001f + 0.00005f * static_cast<float> (i);
        fxlib::frequencyShiftCurve[i] = 0.0001f * static_cast<float> (i);
    }
    fxtest::LibraryHost host (44100.0f);
    // Google Benchmark may call this function several times while it settles on an iteration
    // count. Each call builds a fresh instance, whose state then carries over from block to block
    // within the loop.
    fxtest::LibraryHost::Instance instance (*c.descriptor);
    for (const auto& s : c.settings)
        c.descriptor->setParameter (instance.state, s.index, s.value);
    const auto in = noise();
    std::vector<float> io (128);
    // sync is null for modules that take no tempo. For the others the block has to be written
    // before the first process call.
    if (instance.sync != nullptr)
        instance.writeSyncBlock();
    for (auto _ : state)
    {
        std::memcpy (io.data(), in.data(), sizeof (float) * 128);
        c.descriptor->process (instance.state, nullptr, io.data(), nullptr);
        benchmark::DoNotOptimize (io.data());
        benchmark::ClobberMemory();
    }
    // Counts frames rather than blocks, so the reported rate is frames per second.
    state.SetItemsProcessed (state.iterations() * fxlib::EffectModuleBlockFrames);
}

struct Registrar
{
    Registrar()
    {
        using namespace fxlib;
        // Variant names do not all show the raw value: shift30 passes 300 and gain6 passes 60, but
        // res50 and feedback50 pass 50. The three flangers share the index flangerFeedback, and
        // the static filters share staticFilterResonance or staticFilterGain, so these rows rely
        // on the modules of a group keeping the same parameter numbering.
        static const std::vector<Case> cases = {
            { &autopanDescriptor, "default", {} },
            { &autopanSyncDescriptor, "default", {} },
            { &autoWahDescriptor, "default", {} },
            { &chorus4Descriptor, "default", {} },
            { &chorus2Descriptor, "default", {} },
            { &flangerDescriptor, "feedback50", { { flangerFeedback, 50 } } },
            { &flanger2Descriptor, "feedback50", { { flangerFeedback, 50 } } },
            { &flangerSyncDescriptor, "feedback50", { { flangerFeedback, 50 } } },
            { &frequencyShifterDescriptor, "shift30", { { shifterFrequency, 300 } } },
            { &phaser1Descriptor, "default", {} },
            { &phaser2Descriptor, "default", {} },
            { &phaserSyncDescriptor, "default", {} },
            { &tremoloDescriptor, "square", { { tremoloShape, 100 } } },
            { &tremoloSyncDescriptor, "default", {} },
            { &highpassFilterDescriptor, "res50", { { staticFilterResonance, 50 } } },
            { &lowpassFilterDescriptor, "res50", { { staticFilterResonance, 50 } } },
            { &highShelvingFilterDescriptor, "gain6", { { staticFilterGain, 60 } } },
            { &lowShelvingFilterDescriptor, "gain6", { { staticFilterGain, 60 } } },
            { &highpassSweepDescriptor, "default", {} },
            { &lowpassSweepDescriptor, "default", {} },
            { &highpassSyncDescriptor, "default", {} },
            { &lowpassSyncDescriptor, "default", {} },
            { &equaliser4BandDescriptor, "gains6", { { peq4Gain1, 60 }, { peq4Gain2, -60 }, { peq4Gain3, 60 }, { peq4Gain4, -60 } } },
            { &equaliserShelfDescriptor,
              "gains6",
              { { peqShelfLowGain, 60 }, { peqShelfGain1, -60 }, { peqShelfGain2, 60 }, { peqShelfHighGain, -60 } } },
        };
        // The library keeps its own copy of the name and of the case, so the temporary string may
        // go once the call returns.
        for (const Case& c : cases)
            benchmark::RegisterBenchmark ((std::string ("fxmodule/") + c.descriptor->name + "/" + c.variant).c_str(), runModule, c);
    }
} registrar;
} // namespace
