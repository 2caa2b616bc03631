/*
 * Checks mapParameterValue, which turns a stored integer setting, its unit code, its range and a
 * modulation amount into the number a module works with, and then the saturating conversions and
 * shared tables beside it. One table of cases covers the unit codes, and separate tests cover
 * sample rate, non-finite modulation and conversion limits. Millisecond results depend on the
 * global fxlib::effectModuleSampleRate, so a test that changes it has to put 44100 back before it
 * ends.
 */
#include "fxmodules/EffectModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using fxlib::mapParameterValue;

TEST (ParameterMapping, UnitCodes)
{
    struct Case
    {
        int32_t unit, value;
        float minimum, maximum, scale, modulation, expected;
    };
    // Modulation is added before clamping, scaled by half the range: 50 with +0.5 becomes 50 + 0.5
    // * 50 = 75, hence 0.75, while 80 with +1 becomes 130 and is held at 100. The scale applies to
    // the stored value first, so 60 * 0.1 is 6 dB.
    const Case cases[] = {
        { fxlib::EffectUnitMix, 50, 0, 100, 1.0f, 0.0f, 0.5f },                       // DryWet 50
        { fxlib::EffectUnitPercent, 100, 0, 100, 1.0f, 0.0f, 1.0f },                  // percent
        { 12, 40, 0, 100, 1.0f, 0.0f, 0.4f },                                         // unassigned, as percent
        { fxlib::EffectUnitMilliseconds, 100, 2, 2000, 1.0f, 0.0f, 4410.0f },         // 100 ms at 44.1 kHz
        { fxlib::EffectUnitFrequencyCode, 65535, 0, 65535, 1.0f, 0.0f, 1.0f },        // code / 65535
        { fxlib::EffectUnitFrequencyCode, 32768, 0, 65535, 1.0f, 0.0f, 0.50000763f }, // 32768 / 65535
        { fxlib::EffectUnitDecibelsBoost, 60, -180, 180, 0.1f, 0.0f, 0.99526231f },   // +6 dB in tenths: 10^0.3 - 1
        { fxlib::EffectUnitDecibels, 6, -24, 24, 1.0f, 0.0f, 1.9952623f },            // 6 dB
        { fxlib::EffectUnitDecibels, -6, -24, 24, 1.0f, 0.0f, 0.50118721f },
        { fxlib::EffectUnitNone, 77, 0, 100, 1.0f, 0.0f, 0.0f },      // placeholder
        { fxlib::EffectUnitSwitch, 1, 0, 1, 1.0f, 0.0f, 1.0f },       // switch
        { fxlib::EffectUnitSyncIndex, 12, 6, 14, 1.0f, 0.0f, 12.0f }, // sync index
        { 1, 33, 0, 100, 1.0f, 0.0f, 33.0f },
        { 99, 33, 0, 100, 1.0f, 0.0f, 33.0f },                           // codes above 13: plain
        { 0x8000 | fxlib::EffectUnitMix, 50, 0, 100, 1.0f, 0.0f, 0.5f }, // bit 15 ignored
        { fxlib::EffectUnitPercent, 150, 0, 100, 1.0f, 0.0f, 1.0f },     // clamped
        { fxlib::EffectUnitPercent, -20, 0, 100, 1.0f, 0.0f, 0.0f },
        { fxlib::EffectUnitPercent, 80, 0, 100, 1.0f, 1.0f, 1.0f }, // +1 modulation moves half the range
        { fxlib::EffectUnitPercent, 20, 0, 100, 1.0f, -1.0f, 0.0f },
        { fxlib::EffectUnitPercent, 50, 0, 100, 1.0f, 0.5f, 0.75f },
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ (mapParameterValue (c.unit, c.value, c.minimum, c.maximum, c.scale, c.modulation), c.expected)
            << "unit " << c.unit << " value " << c.value << " modulation " << c.modulation;

    // EXPECT_FLOAT_EQ allows 4 units in the last place; the centre of a mix has to be exactly one
    // half.
    EXPECT_EQ (mapParameterValue (fxlib::EffectUnitMix, 50, 0, 100, 1.0f, 0.0f), 0.5f);
}

TEST (ParameterMapping, MillisecondsFollowTheSampleRate)
{
    fxlib::effectModuleSampleRate = 48000.0f;
    EXPECT_FLOAT_EQ (mapParameterValue (fxlib::EffectUnitMilliseconds, 100, 2, 2000, 1.0f, 0.0f), 4800.0f);
    // The 4410 expected in UnitCodes holds only at this rate, so the global goes back to 44100
    // whatever order the tests run in.
    fxlib::effectModuleSampleRate = 44100.0f;
    EXPECT_FLOAT_EQ (mapParameterValue (fxlib::EffectUnitMilliseconds, 100, 2, 2000, 1.0f, 0.0f), 4410.0f);
}

TEST (ParameterMapping, NonFiniteModulationStaysInRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_FLOAT_EQ (mapParameterValue (fxlib::EffectUnitPercent, 40, 0, 100, 1.0f, nan), 0.4f); // counts as no modulation
    EXPECT_EQ (mapParameterValue (fxlib::EffectUnitSyncIndex, 9, 6, 14, 1.0f, nan), 9.0f);
    // The infinite sum is clamped to a range limit before it is turned into a fraction: 100 gives
    // 1, and 0 gives 0 on the next line.
    EXPECT_EQ (mapParameterValue (fxlib::EffectUnitPercent, 40, 0, 100, 1.0f, inf), 1.0f);
    EXPECT_EQ (mapParameterValue (fxlib::EffectUnitPercent, 40, 0, 100, 1.0f, -inf), 0.0f);
    // With minimum equal to maximum the half range is 0, so the modulation product is NaN and has
    // to be dropped like a NaN modulation.
    EXPECT_EQ (mapParameterValue (fxlib::EffectUnitSyncIndex, 9, 9, 9, 1.0f, inf), 9.0f); // 0 * inf
}

TEST (ParameterMapping, SaturatingConversion)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Truncation goes towards zero, so -2.7 gives -2 and not the -3 of a floor.
    EXPECT_EQ (fxlib::saturatingInt32 (-2.7f), -2);
    EXPECT_EQ (fxlib::saturatingInt32 (2.7f), 2);
    EXPECT_EQ (fxlib::saturatingInt32 (nan), 0);
    EXPECT_EQ (fxlib::saturatingInt32 (inf), INT32_MAX);
    EXPECT_EQ (fxlib::saturatingInt32 (-inf), INT32_MIN);
    // 2^31 is one more than INT32_MAX, and a plain C++ cast of it would be undefined.
    EXPECT_EQ (fxlib::saturatingInt32 (2147483648.0f), INT32_MAX);
    EXPECT_EQ (fxlib::saturatingInt32 (-2147483648.0f), INT32_MIN);
    // The largest float below 2^31, which is 2^31 - 128, must pass unchanged rather than saturate
    // early.
    EXPECT_EQ (fxlib::saturatingInt32 (2147483520.0f), 2147483520);
    // This result is still a float, and INT32_MAX has no exact float form, so the upper limit is
    // 2^31.
    EXPECT_EQ (fxlib::truncateSaturated (1e20f), 2147483648.0f);
}

TEST (ParameterMapping, SharedRoutinesAndDivisionTables)
{
    int state = 0;
    EXPECT_EQ (fxlib::effectModuleReturnState (&state), &state);
    EXPECT_EQ (fxlib::effectModuleReturnZero (static_cast<void*> (&state)), nullptr);
    EXPECT_EQ (fxlib::effectModuleReturnZero (&state, 5, 7), 0);
    EXPECT_EQ (fxlib::effectModuleReturnZero (&state, -3, 0.5f), 0);
    // Entry 0 is left out; for the others rate and length are reciprocals, so entry 14 with rate
    // 0.1875 has a length near 5.333.
    for (int c = 1; c < 16; ++c)
        EXPECT_NEAR (fxlib::syncDivisionRates[c] * fxlib::syncDivisionLengths[c], 1.0f, 1e-6f) << c;
    EXPECT_EQ (fxlib::syncDivisionLengths[9], 1.0f);
    EXPECT_EQ (fxlib::syncDivisionRates[14], 0.1875f);
}
