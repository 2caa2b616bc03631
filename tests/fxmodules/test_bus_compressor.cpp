// "Bus Compressor": its coefficients, the "Oldskool" switch and degraded path, and a detector
// that always hears the plain input.

#include "tools/fxmodules_host/LibraryHost.h"
#include "ModuleSignals.h"

#include "fxmodules/DynamicsModules.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fxlib;
using namespace fxtest;

namespace
{
// Runs the bus compressor through the library host and checks it from two sides: the mapped
// targets and switch flag inside its state, and the samples it puts out. Each test builds a
// LibraryHost first, then its instances, sets parameters and, where audio matters, compares the
// output of run with the input or with a second run. The two helpers cast the instance's untyped
// state, so they may only be given instances made from busCompressorModule.
BusCompressorState& stateOf (LibraryHost::Instance& instance) { return *static_cast<BusCompressorState*> (instance.state); }

// Reads the mapped value the module works with, not the setting: Release 100 reads back as about
// 0.99995.
float target (LibraryHost::Instance& instance, int32_t index)
{
    return effectParameterBlock (stateOf (instance).parameters, busCompressorParameterCount).target[index];
}
} // namespace

TEST (BusCompressor, AttackCoefficientAt44100)
{
    LibraryHost host;
    LibraryHost::Instance bus (busCompressorModule);
    // The default attack lands midway between the two end coefficients: (0.9992 + 0.8672) / 2 =
    // 0.9332.
    EXPECT_NEAR (target (bus, busCompressorAttack), (0.9992f + 0.8672f) / 2.0f, 3e-5f);
    EXPECT_NEAR (target (bus, busCompressorAttack), 0.9332f, 3e-5f);
    setParameters (bus, { { busCompressorRelease, 100 } });
    // The tolerance is tighter here because the coefficient lies only 0.00005 below 1.
    EXPECT_NEAR (target (bus, busCompressorRelease), 0.99995f, 1e-5f);
}

TEST (BusCompressor, OldskoolSwitchesAtHalfWay)
{
    LibraryHost host;
    LibraryHost::Instance bus (busCompressorModule);
    EXPECT_EQ (stateOf (bus).oldskool, 0);
    struct Case
    {
        int32_t setting;
        float modulation;
        uint8_t on;
    };
    // The expected flags fit setting + modulation / 2 >= 0.5: 0 with 0.99 gives 0.495 and stays
    // off, 1 with -1.0 gives exactly 0.5 and is on, 1 with -1.02 gives 0.49 and is off.
    for (const Case& c : { Case { 1, 0.0f, 1 }, Case { 0, 0.0f, 0 }, Case { 0, 1.0f, 1 }, Case { 0, 0.99f, 0 }, Case { 1, -1.0f, 1 },
                           Case { 1, -1.02f, 0 } })
    {
        setParameters (bus, { { busCompressorOldskool, c.setting } });
        ASSERT_EQ (bus.descriptor.setParameterModulation (bus.state, busCompressorOldskool, c.modulation), 0);
        // Read straight after the modulation call, so that call itself must update the flag.
        EXPECT_EQ (stateOf (bus).oldskool, c.on) << c.setting << " " << c.modulation;
    }
}

TEST (BusCompressor, OffAndBelowThresholdIsTransparent)
{
    LibraryHost host;
    LibraryHost::Instance bus (busCompressorModule);
    const auto in = noiseFrames (50, 0.9f);
    const auto out = run (bus, in);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (out[i], in[i]) << i;
}

TEST (BusCompressor, OldskoolQuantisesAndKeepsEverySecondSample)
{
    LibraryHost host;

    // A level under one 12-bit step truncates to nothing.
    LibraryHost::Instance tiny (busCompressorModule);
    setParameters (tiny, { { busCompressorOldskool, 1 } });
    // Both signs matter: rounding down instead of towards zero would turn -0.0003 into a whole
    // negative step.
    for (float v : run (tiny, constantFrames (10, 0.0003f, -0.0003f)))
        ASSERT_LT (std::fabs (v), 1e-12f);

    // The reducer keeps samples 2, 4, 6, ... and holds each for two frames, so the odd frames
    // never reach the output, and the first two outputs come from the held 0.
    auto a = noiseFrames (20, 0.5f, 1);
    auto b = a;
    // Changes only the odd frames, left inverted and right halved. No magnitude grows, so the
    // louder input cannot trigger compression in one run alone.
    for (size_t n = 1; n < b.size() / 2; n += 2)
    {
        b[2 * n] = -b[2 * n];
        b[2 * n + 1] *= 0.5f;
    }
    LibraryHost::Instance first (busCompressorModule), second (busCompressorModule);
    setParameters (first, { { busCompressorOldskool, 1 } });
    setParameters (second, { { busCompressorOldskool, 1 } });
    const auto outA = run (first, a);
    const auto outB = run (second, b);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (outA[i], outB[i]) << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_LT (std::fabs (outA[static_cast<size_t> (i)]), 1e-12f) << i;
    // Frame 3, left plus right, must carry signal; otherwise two silent outputs would pass the
    // comparison above.
    EXPECT_GT (std::fabs (outA[6]) + std::fabs (outA[7]), 1e-4f);
}

TEST (BusCompressor, DetectorIgnoresTheOldskoolPath)
{
    // Gain = compressed output over uncompressed output, with the switch on and off alike.
    LibraryHost host;
    const auto in = sineFrames (100, 300.0, 0.6f);
    // A fresh instance for each run keeps detector and reducer history from leaking between the
    // four combinations.
    auto output = [&in] (bool oldskool, bool compress)
    {
        LibraryHost::Instance bus (busCompressorModule);
        setParameters (
            bus,
            { { busCompressorOldskool, oldskool ? 1 : 0 }, { busCompressorThreshold, compress ? -50 : 0 }, { busCompressorRatio, 5 } });
        return run (bus, in);
    };
    const auto onCompressed = output (true, true), onPlain = output (true, false);
    const auto offCompressed = output (false, true);
    int compared = 0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        // Samples near zero are skipped, as their quotients would magnify rounding errors.
        if (std::fabs (onPlain[i]) > 1e-2f && std::fabs (in[i]) > 1e-2f)
        {
            ASSERT_NEAR (onCompressed[i] / onPlain[i], offCompressed[i] / in[i], 1e-4f) << i;
            ++compared;
        }
    }
    // Guards against the skip above leaving too few samples for the comparison to mean anything.
    EXPECT_GT (compared, 5000);
    EXPECT_LT (offCompressed.back() / in.back(), 0.5f); // it did compress
}

TEST (BusCompressor, LoudOldskoolInputStaysDefined)
{
    LibraryHost host;
    LibraryHost::Instance bus (busCompressorModule);
    setParameters (bus, { { busCompressorOldskool, 1 } });
    // Both levels exceed the 32-bit integer range, where a plain float-to-integer conversion is
    // undefined in C++.
    for (float v : run (bus, constantFrames (4, 3.0e9f, -5.0e12f)))
        ASSERT_TRUE (std::isfinite (v));
}
