// Nanoseconds per 64-frame block at 44.1 kHz of the dynamics and lo-fi effect modules, driven
// through their descriptors as a host would (one benchmark per module, default settings plus a
// setting that exercises the module's costlier path).

#include "fxmodules/DynamicsModules.h"
#include "fxmodules/LofiModules.h"
#include "tools/fxmodules_host/LibraryHost.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Setting
{
    int32_t index, value;
};

struct Case
{
    const fxlib::EffectModuleDescriptor* descriptor;
    // Last part of the benchmark name, so it has to differ between rows that share a descriptor,
    // as hardknee and softknee do.
    const char* variant;
    std::vector<Setting> settings;
};

std::vector<float> noise()
{
    std::vector<float> v (128);
    uint32_t seed = 1;
    for (auto& x : v)
    {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence repeats exactly from run to run.
        // The top 24 bits fit a float without rounding and map to [-0.8, 0.8): the first seed,
        // 1015568748, shifts down to 3967065 and gives about -0.42.
        seed = seed * 1664525u + 1013904223u;
        x = 0.8f * (static_cast<float> (seed >> 8) / 8388608.0f - 1.0f);
    }
    return v;
}

void runModule (benchmark::State& state, const Case& c)
{
    fxtest::LibraryHost host (44100.0f);
    fxtest::LibraryHost::Instance instance (*c.descriptor);
    for (const auto& s : c.settings)
        c.descriptor->setParameter (instance.state, s.index, s.value);
    const auto in = noise();
    std::vector<float> io (128);
    for (auto _ : state)
    {
        // The module works in place on io, so the input is restored before every call; otherwise
        // it would be fed its own output and the level could drift. The copy is part of the
        // measured time.
        std::memcpy (io.data(), in.data(), sizeof (float) * 128);
        c.descriptor->process (instance.state, nullptr, io.data(), nullptr);
        benchmark::DoNotOptimize (io.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * fxlib::EffectModuleBlockFrames);
}

struct Registrar
{
    // Runs during static initialisation, before main, and reads descriptor->name there, so the
    // descriptors must already hold their names by then.
    Registrar()
    {
        using namespace fxlib;
        // Settings are applied in list order and an empty list keeps the defaults. The two
        // compressorOptoModule rows differ only in the knee, so their difference in time is the
        // cost of that setting.
        static const std::vector<Case> cases = {
            { &compressorOptoModule, "hardknee", { { compressorThreshold, -40 } } },
            { &compressorOptoModule, "softknee", { { compressorThreshold, -40 }, { compressorKnee, 50 } } },
            { &compressorVcaModule, "hardknee", { { compressorThreshold, -40 } } },
            { &compressorVintageModule, "softknee", { { compressorThreshold, -40 }, { compressorKnee, 50 } } },
            { &busCompressorModule, "plain", { { busCompressorThreshold, -40 } } },
            { &busCompressorModule, "oldskool", { { busCompressorThreshold, -40 }, { busCompressorOldskool, 1 } } },
            { &transientShaperModule, "default", {} },
            { &decimatorModule, "decim50bits8", { { decimatorDecim, 50 }, { decimatorBitReduc, 8 } } },
            { &resamplerModule, "decim50", { { resamplerDecim, 50 } } },
            { &dravikModule, "fixed", {} },
            { &dravikRingModule, "default", {} },
        };
        for (const Case& c : cases)
            benchmark::RegisterBenchmark ((std::string ("fxmodule/") + c.descriptor->name + "/" + c.variant).c_str(), runModule, c);
    }
} registrar;
} // namespace
