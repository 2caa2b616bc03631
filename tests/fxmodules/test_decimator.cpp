// "Decimator" and "Dravik ring": rate reduction by phase accumulator, bit reduction, and the
// shared routines of the two members.

#include "tools/fxmodules_host/LibraryHost.h"
#include "ModuleSignals.h"

#include "fxmodules/LofiModules.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fxlib;
using namespace fxtest;

namespace
{
DecimatorState& stateOf (LibraryHost::Instance& instance) { return *static_cast<DecimatorState*> (instance.state); }

float target (LibraryHost::Instance& instance, int32_t index)
{
    return effectParameterBlock (stateOf (instance).parameters, decimatorParameterCount).target[index];
}

/** Frames (from the second on) of a constant input through the given settings, after reset. */
std::vector<float> settled (const EffectModuleDescriptor& d, std::initializer_list<std::pair<int32_t, int32_t>> settings, float left,
                            float right)
{
    LibraryHost::Instance instance (d);
    setParameters (instance, settings);
    return run (instance, constantFrames (2, left, right));
}
} // namespace

TEST (Decimator, FourBitsQuantiseTowardZeroInEighths)
{
    LibraryHost host;
    const auto out = settled (decimatorModule, { { decimatorBitReduc, 4 } }, 0.3f, -0.3f);
    EXPECT_EQ (out[0], 0.0f); // the first frame after reset holds 0
    EXPECT_EQ (out[1], 0.0f);
    for (size_t n = 1; n < out.size() / 2; ++n)
    {
        ASSERT_EQ (out[2 * n], 0.25f) << n;
        ASSERT_EQ (out[2 * n + 1], -0.25f) << n;
    }
}

TEST (Decimator, BitCountsAndTheirSteps)
{
    LibraryHost host;
    struct Case
    {
        int32_t bits;
        float in, out;
    };
    for (const Case& c : { Case { 8, 0.3f, 38.0f / 128.0f }, Case { 6, 0.2f, 6.0f / 32.0f }, Case { 16, -0.3f, -9830.0f / 32768.0f },
                           Case { 32, 0.3f, 0.3f } })
    {
        const auto out = settled (decimatorModule, { { decimatorBitReduc, c.bits } }, c.in, c.in);
        EXPECT_FLOAT_EQ (out.back(), c.out) << c.bits;
    }
}

TEST (Decimator, FullScaleAndBeyondSaturateAtTheTopBitCounts)
{
    // 32 bits: scaled values of magnitude 2^31 and more no longer fit an int32; they keep the
    // extreme step instead. Lower counts are unaffected.
    LibraryHost host;
    struct Case
    {
        int32_t bits;
        float in, out;
    };
    for (const Case& c : { Case { 32, 1.0f, 1.0f }, Case { 32, -1.0f, -1.0f }, Case { 32, 1.5f, 1.0f }, Case { 32, -7.0f, -1.0f },
                           Case { 31, 3.0f, 2.0f }, Case { 31, -1.5f, -1.5f }, Case { 24, 5.0f, 5.0f } })
    {
        const auto out = settled (decimatorModule, { { decimatorBitReduc, c.bits } }, c.in, -c.in);
        EXPECT_EQ (out[126], c.out) << c.bits << " " << c.in;
        EXPECT_EQ (out[127], -c.out) << c.bits << " " << -c.in;
    }
}

TEST (Decimator, QuantiserScale)
{
    EXPECT_EQ (decimatorQuantiserScale (4), 8.0f);
    EXPECT_EQ (decimatorQuantiserScale (1), 1.0f);
    EXPECT_EQ (decimatorQuantiserScale (31), 1073741824.0f);
    EXPECT_EQ (decimatorQuantiserScale (32), -2147483648.0f);
}

TEST (Decimator, DecimHundredTakesAValueEvery625Frames)
{
    LibraryHost host;
    LibraryHost::Instance decimator (decimatorModule);
    setParameters (decimator, { { decimatorDecim, 100 } });
    EXPECT_NEAR (target (decimator, decimatorDecim), 0.0016f, 1e-7f);
    const auto out = run (decimator, makeFrames (
                                         100, [] (int n) { return 0.5f + n * 1e-5f; }, [] (int) { return 0.1f; }));

    int last = 0, changes = 0;
    for (int n = 1; n < 6400; ++n)
    {
        if (out[2 * static_cast<size_t> (n)] != out[2 * static_cast<size_t> (n - 1)])
        {
            EXPECT_NEAR (n - last, 625, 1) << n;
            last = n;
            ++changes;
        }
    }
    EXPECT_EQ (changes, 10);
}

TEST (Decimator, DecimChangeTakesEffectAtOnceAndKeepsThePhase)
{
    LibraryHost host;
    LibraryHost::Instance decimator (decimatorModule);
    setParameters (decimator, { { decimatorDecim, 100 } });
    auto first = run (decimator, constantFrames (1, 0.5f, 0.5f)); // phase 64 * 0.0016 = 0.1024
    EXPECT_EQ (first.back(), 0.0f);

    setParameters (decimator, { { decimatorDecim, 0 } });
    const auto second = run (decimator, constantFrames (1, 0.5f, 0.5f));
    // Step 1: the phase passes 1 by 0.1024 at once, so the new value takes that share of the input.
    EXPECT_NEAR (second[0], 0.1024f * 0.5f, 1e-5f);
    // The phase stays 0.1024 past 1 at every frame: each value keeps 0.8976 of the last.
    EXPECT_NEAR (second[2], 0.0512f * 1.8976f, 1e-5f);
}

TEST (DravikRing, DefaultsAndSharedRoutines)
{
    LibraryHost host;
    LibraryHost::Instance ring (dravikRingModule);
    EXPECT_FLOAT_EQ (target (ring, decimatorDryWet), 0.92f);
    EXPECT_NEAR (target (ring, decimatorDecim), 0.8214f, 1e-4f);
    EXPECT_NEAR (stateOf (ring).holdScale, 1.2174f, 1e-4f);
    EXPECT_EQ (saturatingInt32 (target (ring, decimatorBitReduc)), 8);

    EXPECT_EQ (dravikRingModule.getParameter, decimatorModule.getParameter);
    EXPECT_EQ (dravikRingModule.reset, decimatorModule.reset);
    EXPECT_EQ (dravikRingModule.reset, &decimatorReset);
    EXPECT_EQ (dravikRingModule.snapToTargets, decimatorModule.snapToTargets);
    EXPECT_EQ (dravikRingModule.process, decimatorModule.process);
    EXPECT_NE (dravikRingModule.setParameter, decimatorModule.setParameter);
    EXPECT_NE (dravikRingModule.initialise, decimatorModule.initialise);

    // Settled on a constant 0.3: 92 % of 0.3 on the 8-bit grid (38/128) and 8 % of the input.
    const auto out = run (ring, constantFrames (40, 0.3f, 0.3f));
    EXPECT_NEAR (out.back(), 0.92f * 38.0f / 128.0f + 0.08f * 0.3f, 1e-6f);
}

TEST (DravikRing, DecimZeroKeepsTheHeldZeroInTheFirstFrame)
{
    LibraryHost host;
    const auto out = settled (dravikRingModule, { { decimatorDecim, 0 } }, 0.5f, 0.5f);
    EXPECT_NEAR (out[0], 0.08f * 0.5f, 1e-7f);
    EXPECT_NEAR (out[2], 0.92f * 0.5f + 0.08f * 0.5f, 1e-6f);
}

TEST (DravikRing, SomeBitSettingsReduceToOneBitFewer)
{
    // The bit count is (setting x 0.01) x 100 in single precision, truncated: for these settings
    // it falls just below the integer.
    LibraryHost host;
    LibraryHost::Instance ring (dravikRingModule);
    struct Case
    {
        int32_t setting, bits;
    };
    for (const Case& c : { Case { 5, 4 }, Case { 10, 9 }, Case { 15, 14 }, Case { 20, 19 }, Case { 23, 22 }, Case { 27, 26 },
                           Case { 30, 29 }, Case { 4, 4 }, Case { 6, 6 }, Case { 8, 8 }, Case { 16, 16 }, Case { 32, 32 } })
    {
        setParameters (ring, { { decimatorBitReduc, c.setting } });
        EXPECT_EQ (saturatingInt32 (target (ring, decimatorBitReduc)), c.bits) << c.setting;
    }

    // Heard: "BitReduc" 5 quantises 0.2 as four bits do (trunc (1.6) / 8), not five (3 / 16).
    const auto out = settled (dravikRingModule, { { decimatorDryWet, 100 }, { decimatorBitReduc, 5 } }, 0.2f, 0.2f);
    EXPECT_EQ (out.back(), 0.125f);
}
