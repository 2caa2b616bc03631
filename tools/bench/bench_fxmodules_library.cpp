// Nanoseconds per 64-frame block at 44.1 kHz of every member of the effect-module library, in
// host order with default settings, plus the distortions at full drive (their costliest path is
// the same at every setting; full drive shows the clipped, busiest signal).

#include "fxmodules/DistortionModules.h"
#include "fxmodules/EffectModuleList.h"
#include "tools/fxmodules_host/LibraryHost.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Setting
{
    int32_t index, value;
};

std::vector<float> noise()
{
    std::vector<float> v (128);
    uint32_t seed = 7;
    for (auto& x : v)
    {
        // The top 24 bits of seed become a sample in [-0.8, 0.8). From 7 the first step gives
        // 1025555898, which shifts down to 4006077 and yields about -0.42.
        seed = seed * 1664525u + 1013904223u;
        x = 0.8f * (static_cast<float> (seed >> 8) / 8388608.0f - 1.0f);
    }
    return v;
}

void runMember (benchmark::State& state, const fxlib::EffectModuleDescriptor* d, std::vector<Setting> settings)
{
    fxtest::LibraryHost host (44100.0f);
    // Both tables are shared by the whole process, so they are refilled on each run, before the
    // instance is built and its parameters are set. Results then do not depend on what an earlier
    // benchmark left there. Entry 100 gets 0.02 in the rate table and 0.01 in the shift curve.
    for (int i = 0; i < fxlib::effectModuleCurveEntries; ++i)
    {
        fxlib::lfoRateTable[i] = 0.01f + 0.0001f * static_cast<float> (i);
        fxlib::frequencyShiftCurve[i] = 0.0001f * static_cast<float> (i);
    }
    fxtest::LibraryHost::Instance instance (*d);
    for (const auto& s : settings)
        d->setParameter (instance.state, s.index, s.value);
    const auto in = noise();
    std::vector<float> io (128);
    for (auto _ : state)
    {
        // Only members with a sync block get it written, and here that happens before every block
        // inside the timed loop, so their figures include the cost of the write.
        if (instance.sync != nullptr)
            instance.writeSyncBlock();
        std::memcpy (io.data(), in.data(), sizeof (float) * 128);
        d->process (instance.state, nullptr, io.data(), nullptr);
        benchmark::DoNotOptimize (io.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * fxlib::EffectModuleBlockFrames);
}

struct Registrar
{
    Registrar()
    {
        using namespace fxlib;
        for (int m = 0; m < effectModuleMemberCount; ++m)
        {
            const auto* d = effectModuleMember (m);
            char number[8];
            // Two digits keep names sorted in host order up to 99: member 3 becomes "fxlibrary/03
            // " plus its name.
            std::snprintf (number, sizeof (number), "%02d", m);
            benchmark::RegisterBenchmark ((std::string ("fxlibrary/") + number + " " + d->name).c_str(), runMember, d,
                                          std::vector<Setting> {});
        }
        // The drive parameter has its own index in each module, so it is paired with the
        // descriptor here. The separate "fxmodule/" prefix lets a name filter pick these runs
        // apart from the default ones.
        const std::pair<const EffectModuleDescriptor*, int32_t> drives[] = {
            { &fuzzDescriptor, fuzzDrive },     { &overdriveDescriptor, overdriveDrive },
            { &ampDescriptor, ampDrive },       { &customDistortionDescriptor, customDrive },
            { &grimeyDescriptor, grimeyDrive },
        };
        for (const auto& [d, index] : drives)
            benchmark::RegisterBenchmark ((std::string ("fxmodule/") + d->name + "/drive100").c_str(), runMember, d,
                                          std::vector<Setting> { { index, 100 } });
    }
} registrar;
} // namespace
