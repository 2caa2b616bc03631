// Nanoseconds per 64-frame block of each delay module at 44.1 kHz, on noise, with the modules'
// defaults (the tape echo and the analog sync delay gliding, as after a reset), and once more
// with their length changing every block so the crossfading paths are timed too.

#include "filterengine/CoefficientTables.h"
#include "fxmodules/DelayModules.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const fxlib::EffectModuleDescriptor* const delayModules[] = {
    &fxlib::delayAnalogDescriptor,   &fxlib::delayAnalogSyncDescriptor, &fxlib::delayHighpassDescriptor, &fxlib::delayLowpassDescriptor,
    &fxlib::delayMultiTapDescriptor, &fxlib::delayPingPongDescriptor,   &fxlib::delayMonoDescriptor,     &fxlib::delayMonoSyncDescriptor,
    &fxlib::delayStereoDescriptor,   &fxlib::delaySyncDescriptor,       &fxlib::delayTapeSyncDescriptor,
};

// Fills five tables over one frequency axis, evenly spaced in the logarithm: entry 0 is 0.02 Hz,
// entry 512 is 21 Hz and entry 1024 is 22050 Hz. Entries above 1024 repeat the last frequency. The
// values depend on the sample rate, so the two must be set together.
void fillTables (double sampleRate)
{
    const double pi = 3.141592653589793;
    for (int i = 0; i < fxlib::coefficientTableEntries; ++i)
    {
        const double f = 0.02 * std::pow (22050.0 / 0.02, std::fmin (i, 1024) / 1024.0);
        // At 44.1 kHz the top entry has f / sampleRate = 0.5, where the tangent has its pole; the
        // limit of 0.4999 keeps w finite.
        const double w = std::tan (pi * std::fmin (f / sampleRate, 0.4999));
        fxlib::allpassCoefficientTable[i] = static_cast<float> ((w - 1.0) / (w + 1.0));
        fxlib::onePoleCoefficientTable[i] = static_cast<float> (1.0 - std::exp (-2.0 * pi * f / sampleRate));
        fxlib::cutPoleTable[i] = static_cast<float> (std::exp (-2.0 * pi * f / sampleRate));
        fxlib::stateVariableCoefficientTable[i] = static_cast<float> (2.0 * std::sin (pi * std::fmin (f / sampleRate, 0.25)));
        fxlib::ladderCoefficientTable[i] = fxlib::onePoleCoefficientTable[i];
    }
}

// Overwrites the start of the state as a SyncBlock, so it is called only for modules whose
// querySync returned a block.
void writeSync (void* state, float length)
{
    auto* sync = static_cast<fxlib::SyncBlock*> (state);
    std::memset (sync, 0, sizeof (fxlib::SyncBlock));
    for (float& d : sync->syncDelay)
        d = length;
}

void runModule (benchmark::State& bench, const fxlib::EffectModuleDescriptor* d, bool changing)
{
    fxlib::effectModuleSampleRate = 44100.0f;
    fillTables (44100.0);
    // aligned_alloc wants a size that is a multiple of the alignment: 100 bytes would be rounded
    // up to 128.
    void* state = std::aligned_alloc (64, (d->stateBytes + 63) / 64 * 64);
    d->initialise (state);
    const bool synced = d->querySync (state) != nullptr;
    if (synced)
        writeSync (state, 22050.0f);

    std::vector<float> io (128), in (128);
    unsigned x = 1;
    for (float& v : in)
    {
        // A fixed seed gives every module the same noise. The upper 24 bits map to -1 up to 1, and
        // the factor halves that to -0.5 up to 0.5.
        x = x * 1664525u + 1013904223u;
        v = 0.5f * (static_cast<float> (x >> 8) / 8388608.0f - 1.0f);
    }
    int block = 0;
    for (auto _ : bench)
    {
        if (changing)
        {
            // A new length every block: gates and switching reads stay busy.
            const float length = (block & 1) != 0 ? 22050.0f : 23000.0f;
            if (synced)
                writeSync (state, length);
            else
                d->setParameter (state, 1, (block & 1) != 0 ? 500 : 520);
        }
        // process works in place, so the noise is copied in again for each block; otherwise a
        // module would be fed its own output.
        std::memcpy (io.data(), in.data(), sizeof (float) * 128);
        d->process (state, nullptr, io.data(), nullptr);
        benchmark::DoNotOptimize (io.data());
        benchmark::ClobberMemory();
        ++block;
    }
    bench.SetItemsProcessed (bench.iterations() * 64);
    d->destroy (state);
    std::free (state);
}

// Constructing the static object below registers two runs per module before main starts, under
// names built from the descriptor's own name.
struct Registrar
{
    Registrar()
    {
        for (const auto* d : delayModules)
        {
            benchmark::RegisterBenchmark ((std::string ("delay/") + d->name + "/block").c_str(), runModule, d, false);
            benchmark::RegisterBenchmark ((std::string ("delay/") + d->name + "/changing").c_str(), runModule, d, true);
        }
    }
} registrar;
} // namespace
