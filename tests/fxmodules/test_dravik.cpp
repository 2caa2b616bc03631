// "Dravik": the fixed 12-bit sampler chain.

#include "tools/fxmodules_host/LibraryHost.h"
#include "ModuleSignals.h"

#include "fxmodules/LofiModules.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fxlib;
using namespace fxtest;

// The expected values follow from soft clip, scaling by 32767, cutting to a whole number and
// rounding down to a multiple of 16. For -0.01 that is -327.67, then -327, then -336. Rounding
// goes down rather than towards zero, so negative values grow in magnitude. 65536 / 16 leaves 4096
// steps, which is 12 bits.
TEST (Dravik, ConverterIsTwelveBitsOnTheSixteenBitGrid)
{
    struct Case
    {
        float in;
        float steps; // output x 32767
    };
    for (const Case& c : { Case { 0.0f, 0.0f }, Case { 1e-17f, 0.0f }, Case { 0.5f, 16368.0f }, // 16383 down to 16368
                           Case { -0.5f, -16384.0f },                                           // -16383 down to -16384
                           Case { 2.0f, 31120.0f },                                             // clipped to 0.9502
                           Case { 0.01f, 320.0f },                                              // 327 down to 320
                           Case { -0.01f, -336.0f } })                                          // -327 down to -336
        EXPECT_NEAR (dravikConvert (c.in) * 32767.0f, c.steps, 1e-3f) << c.in;
}

// NaN becomes a finite number here, so it does not travel on through the converter.
TEST (Dravik, ConverterReadsNanAsTheLowestStep) { EXPECT_EQ (dravikConvert (NAN) * 32767.0f, -32768.0f); }

TEST (Dravik, FullScaleSineLandsOnTheTwelveBitGrid)
{
    LibraryHost host;
    LibraryHost::Instance dravik (dravikModule);
    const auto out = run (dravik, sineFrames (50, 1000.0, 1.0f));
    float peak = 0.0f;
    for (float v : out)
    {
        // Counts the output in 12-bit steps, which must come out whole. A gain or filter after the
        // last conversion would push samples off this grid.
        const float steps = v * 32767.0f / 16.0f;
        ASSERT_NEAR (steps, std::round (steps), 1e-3f) << v;
        ASSERT_LE (std::fabs (v), 1.0f);
        peak = std::max (peak, std::fabs (v));
    }
    // Silence lies on the grid as well, so a minimum peak is required.
    EXPECT_GT (peak, 0.5f);
}

TEST (Dravik, SilenceStaysSilentAfterReset)
{
    LibraryHost host;
    LibraryHost::Instance dravik (dravikModule);
    // Noise fills the filters and the hold first, so the reset has something to clear. Any residue
    // would be plain to see: the converter turns even -1 / 32767 into -16 / 32767.
    run (dravik, noiseFrames (10, 0.7f));
    ASSERT_EQ (dravik.descriptor.reset (dravik.state), 0);
    for (float v : run (dravik, constantFrames (3, 0.0f, 0.0f)))
        ASSERT_EQ (v, 0.0f);
}

TEST (Dravik, LoudInputStaysWithinFullScale)
{
    LibraryHost host;
    LibraryHost::Instance dravik (dravikModule);
    for (float v : run (dravik, noiseFrames (50, 8.0f)))
        ASSERT_LE (std::fabs (v), 1.0f);
}

// With no parameters there is no index to refuse, so even -1 is answered with 0, where modules
// with parameters return -1.
TEST (Dravik, ParameterEntriesAnswerZero)
{
    LibraryHost host;
    LibraryHost::Instance dravik (dravikModule);
    for (int32_t i : { 0, 3, -1 })
    {
        EXPECT_EQ (dravikModule.getParameter (dravik.state, i), 0);
        EXPECT_EQ (dravikModule.setParameter (dravik.state, i, 50), 0);
        EXPECT_EQ (dravikModule.setParameterModulation (dravik.state, i, 1.0f), 0);
    }
    // Both entries are one function, so a reset is a complete start-up.
    EXPECT_EQ (dravikModule.initialise, dravikModule.reset);
}

TEST (Dravik, BelowTheHoldRateEverySubSampleIsCaptured)
{
    // A rising ramp through the hold: a captured sub-sample moves the output, a skipped one repeats it.
    auto repeats = [] (float sampleRate)
    {
        LibraryHost host (sampleRate);
        LibraryHost::Instance dravik (dravikModule);
        auto& s = *static_cast<DravikState*> (dravik.state);
        // The increment is the hold rate per sub-sample. At 22050 Hz it is 1.18, so each
        // sub-sample is taken. At 44100 Hz it is 0.59, so about 105 of the 256 repeat.
        EXPECT_FLOAT_EQ (s.increment, 26000.0f / sampleRate);
        float left[256], right[256];
        for (int n = 0; n < 64; ++n)
            for (int j = 0; j < 4; ++j)
            {
                // Four planes of 64 hold the sub-samples, with sub-sample j of frame n at 64 * j +
                // n. In time order the ramp runs from 1 to 256. It starts at 1 so that the first
                // value differs from the initial previous of 0.
                left[64 * j + n] = static_cast<float> (4 * n + j + 1);
                right[64 * j + n] = -left[64 * j + n];
            }
        dravikSampleAndHold (&s, left, right);
        int count = 0;
        float previous = 0.0f;
        for (int n = 0; n < 64; ++n)
            for (int j = 0; j < 4; ++j)
            {
                count += left[64 * j + n] == previous ? 1 : 0;
                previous = left[64 * j + n];
            }
        return count;
    };
    EXPECT_EQ (repeats (22050.0f), 0);
    EXPECT_GT (repeats (44100.0f), 50); // 26000 / 44100 of the sub-samples are taken
}

TEST (Dravik, LowShelfTakesTheBassDownToAboutSeventyPercent)
{
    auto peakOf = [] (double hz)
    {
        LibraryHost host;
        LibraryHost::Instance dravik (dravikModule);
        // An amplitude of 0.5 stays in the linear part of the soft clip, and a converter step of
        // about 0.0005 is far below the 0.02 tolerance. What remains is the shelf.
        const auto out = run (dravik, sineFrames (400, hz, 0.5f));
        float peak = 0.0f;
        // The first half is skipped so that the shelf's start-up does not count towards the peak.
        for (size_t i = out.size() / 2; i < out.size(); ++i)
            peak = std::max (peak, std::fabs (out[i]));
        return peak;
    };
    EXPECT_NEAR (peakOf (15.0), 0.5f * 0.7f, 0.02f);
    EXPECT_NEAR (peakOf (1000.0), 0.5f, 0.02f);
}
