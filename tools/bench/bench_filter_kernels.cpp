// Nanoseconds per 64-frame block of the stereo filter kernels: the block kernel against 64
// calls of the sample kernel through the slot, as a module would make them. The counter
// "speedup" is sample-kernel time over block-kernel time per frame.

#include "filterengine/CoefficientTables.h"
#include "filterengine/FilterKernels.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using fxlib::FilterSlot;

struct Kernel
{
    const char* family;
    uint32_t type;
    int32_t order;
};

// A 4-pole and an 8-pole stereo kernel of each family where the family has both; the ladders,
// the shaped low-pass and the banks have one size.
const Kernel kernels[] = {
    { "lowpass", 1, 2 },   { "lowpass", 1, 4 },   { "lowshelf", 2, 2 }, { "lowshelf", 2, 4 }, { "highpass", 3, 2 }, { "highpass", 3, 4 },
    { "highshelf", 4, 2 }, { "highshelf", 4, 4 }, { "bandpass", 5, 2 }, { "bandpass", 5, 4 }, { "peak", 6, 2 },     { "peak", 6, 4 },
    { "notch", 7, 2 },     { "notch", 7, 4 },     { "boost", 8, 2 },    { "boost", 8, 4 },    { "ladder4", 9, 0 },  { "shaped", 10, 0 },
    { "ladder3", 11, 0 },  { "bank3", 12, 0 },    { "bank3b", 13, 0 },  { "bank4", 14, 0 },
};

void prepareTables()
{
    for (int i = 0; i < fxlib::coefficientTableEntries; ++i)
    {
        const float p = static_cast<float> (i) / 1024.0f;
        fxlib::stateVariableCoefficientTable[i] = 0.02f + 1.2f * p;
        fxlib::ladderCoefficientTable[i] = 0.02f + 0.9f * p;
    }
}

FilterSlot makeSlot (const Kernel& k)
{
    FilterSlot slot;
    std::memset (&slot, 0, sizeof (slot));
    fxlib::createFilterKernels (k.type, k.order, 1, &slot.sampleKernel, &slot.pairSampleKernel, &slot.blockKernel, &slot.pairBlockKernel,
                                &slot.coefficientFunction);
    slot.cutoff = 0.6f;
    slot.resonance = 0.4f;
    slot.boost = 0.5f;
    slot.coefficientFunction (&slot);
    return slot;
}

std::vector<float> signal()
{
    std::vector<float> v (128);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<float> ((i * 7919) % 200) / 100.0f - 1.0f;
    return v;
}

double timePerBlock (FilterSlot slot, bool viaSamples, int blocks)
{
    auto in = signal();
    std::vector<float> io (128);
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b)
    {
        std::memcpy (io.data(), in.data(), sizeof (float) * 128);
        if (viaSamples)
            for (int n = 0; n < 64; ++n)
                slot.sampleKernel (&slot, &io[2 * n]);
        else
            slot.blockKernel (&slot, io.data());
        benchmark::DoNotOptimize (io.data());
    }
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano> (end - start).count() / blocks;
}

void runKernel (benchmark::State& state, Kernel k, bool viaSamples)
{
    prepareTables();
    FilterSlot slot = makeSlot (k);
    auto in = signal();
    std::vector<float> io (128);
    for (auto _ : state)
    {
        std::memcpy (io.data(), in.data(), sizeof (float) * 128);
        if (viaSamples)
            for (int n = 0; n < 64; ++n)
                slot.sampleKernel (&slot, &io[2 * n]);
        else
            slot.blockKernel (&slot, io.data());
        benchmark::DoNotOptimize (io.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * 64);
    if (! viaSamples)
    {
        // Same-run comparison with the sample kernel, so the ratio is not skewed by drift.
        const double block = timePerBlock (makeSlot (k), false, 20000);
        const double samples = timePerBlock (makeSlot (k), true, 20000);
        state.counters["speedup"] = samples / block;
    }
}

struct Registrar
{
    Registrar()
    {
        for (const Kernel& k : kernels)
        {
            const std::string name =
                std::string ("stereo/") + k.family + "/type" + std::to_string (k.type) + "/order" + std::to_string (k.order);
            benchmark::RegisterBenchmark ((name + "/block").c_str(), runKernel, k, false);
            benchmark::RegisterBenchmark ((name + "/64xsample").c_str(), runKernel, k, true);
        }
    }
} registrar;
} // namespace
