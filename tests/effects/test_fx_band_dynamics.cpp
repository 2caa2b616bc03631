/*
 * Runs short stereo blocks through three dynamics effects and compares the result with values
 * worked out by hand from their parameter curves. Each test sets parameters, then the rate, then
 * processes, so derived values are in place before the first frame. Buffers are interleaved, so an
 * index is twice the frame number, and the helper's return value is the silence flag after the
 * block. The last test builds the same effects through the factory instead of directly.
 */
#include "effects/EffectCatalogue.h"
#include "effects/EffectFactory.h"
#include "effects/FX_Dynamics.h"

#include "fx_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using fxtest::name;
using fxtest::text;

// Parameters first, then the rate: ramps and coefficients start from the configured values.
template <typename Effect>
std::unique_ptr<Effect> configured (std::initializer_list<std::pair<int, float>> settings, float rate = 48000.0f)
{
    auto fx = std::make_unique<Effect>();
    for (auto [i, v] : settings)
        fx->setParameter (i, v);
    fx->setSampleRate (rate);
    return fx;
}

TEST (MultiBand, NamesAndTexts)
{
    KFX_MultiBand fx;
    EXPECT_EQ (name (fx, -1), "Multiband Comp");
    EXPECT_EQ (name (fx, multibandLowHigh), "Lo/Hi");
    EXPECT_EQ (name (fx, 1), "");
    EXPECT_EQ (text (fx, multibandOutput, 0.5f), "+0.0 dB");
    EXPECT_EQ (text (fx, multibandDrive, 1.0f), "+30.0 dB");
    // The text puts 1 − value first: 0.25 reads as 75 : 25.
    EXPECT_EQ (text (fx, multibandLowHigh, 0.25f), "75 : 25");
    EXPECT_EQ (text (fx, multibandMid, 0.5f), "50 %");
}

TEST (MultiBand, EqualBandFactorsScaleTheInput)
{
    // Drive 0 removes compression; Lo/Hi 0.5 and Mid 1 give every band G / 2.
    struct Case
    {
        float output, expectedFactor;
    };
    for (auto c : { Case { 0.5f, 1.0f }, Case { 0.75f, 3.1581929f } }) // e^(4.6 × 0.25)
    {
        // Output 0.5 must give G = 2, so that G / 2 is 1 and the three bands add up to the
        // unchanged input.
        auto fx = configured<KFX_MultiBand> ({ { 0, c.output }, { 2, 0.0f }, { 3, 0.5f }, { 4, 1.0f } });
        EXPECT_EQ (fx->getDriveFactor(), 0.0f);
        auto in = fxtest::testSignal (4000, 48000.0f);
        auto out = in;
        fxtest::run (*fx, out);
        // The tolerance grows with the factor, so both cases are held to the same relative error.
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR (out[i], c.expectedFactor * in[i], 2e-5f * c.expectedFactor) << i;
    }
}

TEST (MultiBand, DriveCompressesLoudBands)
{
    auto fx = configured<KFX_MultiBand> ({ { 2, 1.0f }, { 3, 0.5f }, { 4, 1.0f }, { 5, 1.0f } });
    auto in = fxtest::testSignal (4800, 48000.0f, 0.9f);
    auto out = in;
    fxtest::run (*fx, out);
    double inEnergy = 0, outEnergy = 0;
    // Only the second half is measured: sample 4800 is frame 2400, 50 ms in, which leaves the
    // envelope time to settle.
    for (size_t i = in.size() / 2; i < in.size(); ++i)
    {
        inEnergy += in[i] * in[i];
        outEnergy += out[i] * out[i];
    }
    // Without compression the gain would be G / 2 = e^2.4 ≈ 11; the envelope pulls it far below.
    EXPECT_LT (std::sqrt (outEnergy / inEnergy), 3.0);
}

TEST (Punch, DriveZeroLeavesTheGainAlmostUntouched)
{
    auto fx = configured<KFX_Punch> ({ { 2, 0.0f } });
    // 0.9 lies far above the threshold of about 0.25, so the unchanged level does not come from
    // staying below it.
    std::vector<float> b (2000, 0.9f);
    fxtest::run (*fx, b);
    EXPECT_NEAR (fx->getThreshold(), 0.25f * std::exp (-0.0001f), 1e-7f);
    for (float x : b)
        ASSERT_NEAR (x, 0.9f, 1e-4f);
}

TEST (Punch, FullDriveCurveAndTexts)
{
    auto fx = configured<KFX_Punch> ({ { 2, 1.0f }, { 3, 1.0f } });
    std::vector<float> b (2, 0.0f);
    fxtest::run (*fx, b);
    // t = -ln 1000: threshold 0.25 / 1000; r = 1000^-0.95 = 0.00141254.
    EXPECT_NEAR (fx->getThreshold(), 0.00025f, 1e-9f);
    // The straight line A·x + B joins two points: at x = 0.00025 it gives 0.00025 again, and at x
    // = 1 it gives r, because A + B = 1 − k·(1 − 0.00025). The exponent 0.95 in r is 1 − 1/20,
    // from the 20 : 1 ratio.
    const double r = 0.0014125375, k = (1 - r) / (1 - 0.00025);
    EXPECT_NEAR (fx->getCurveA(), 1 - k, 1e-6);
    EXPECT_NEAR (fx->getCurveB(), k * 0.00025, 1e-9);

    EXPECT_EQ (text (*fx, 3, 0.0f), "1.0 : 1");
    EXPECT_EQ (text (*fx, 3, 1.0f), "20.0 : 1");
    EXPECT_EQ (text (*fx, 4, 0.0f), "0.01 ms");
    EXPECT_EQ (text (*fx, 5, 1.0f), "9999.01 ms");
    EXPECT_EQ (text (*fx, 2, 1.0f), "+60.0 dB");
}

TEST (Maximizer, LookAheadZeroIsASevenFrameDelayOfTheDrivenInput)
{
    auto fx = configured<KFX_Maximizer> ({ { 3, 0.0f } });
    EXPECT_EQ (fx->getSegmentLength(), 1);
    EXPECT_EQ (fx->getLookAheadDelay(), 7);
    // Drive e^1.725 = 5.6125, output level 2e^-1.15 = 0.63327: inputs up to 0.1128 stay within ±1.
    auto in = fxtest::testSignal (2000, 48000.0f, 0.1f);
    auto out = in;
    fxtest::run (*fx, out);
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ (out[(size_t) 2 * i], 0.0f);
    // Seven frames are 14 interleaved samples, hence the offset; comparing from there on covers
    // both channels.
    for (size_t i = 14; i < in.size(); ++i)
        ASSERT_NEAR (out[i], 5.6125210f * in[i - 14], 1e-5f) << i;
}

TEST (Maximizer, LimitsToTheOutputLevelAndNeverClearsTheSilenceFlag)
{
    auto fx = configured<KFX_Maximizer> ({});
    std::vector<float> b (2 * 4800, 0.5f);
    EXPECT_FALSE (fxtest::run (*fx, b));
    // 0.5 driven by 5.6125 would reach about 2.8, so the last sample must sit at the output level.
    EXPECT_NEAR (b.back(), 0.63327354f, 1e-4f);

    // A silent block during the tail still plays the delay line out, with the flag left set.
    std::vector<float> silent (2 * 64, 0.0f);
    EXPECT_TRUE (fxtest::run (*fx, silent, true));
    EXPECT_NEAR (silent[0], 0.63327354f, 1e-3f);
}

TEST (Maximizer, ShorteningTheLookAheadMidSegmentKeepsLimiting)
{
    auto fx = configured<KFX_Maximizer> ({ { 3, 1.0f } }); // segments of 120 frames
    std::vector<float> quiet (2 * 60, 0.01f);
    fxtest::run (*fx, quiet);
    fx->setParameter (3, 0.0f); // the count (60) is already past the new length (1)
    std::vector<float> loud (2 * 4800, 0.5f);
    fxtest::run (*fx, loud);
    // The first 2400 frames are skipped as settling time; 0.64 leaves a small margin over the
    // level of 0.63327. A segment that never ended after the change would leave the gain of the
    // quiet passage in force and break this bound.
    for (size_t i = loud.size() / 2; i < loud.size(); ++i)
        ASSERT_LT (std::fabs (loud[i]), 0.64f) << i;
}

TEST (BandDynamics, FactoryBuildsThemUnderTheirIndices)
{
    struct Case
    {
        unsigned index;
        const char* name;
    };
    for (auto c : { Case { EffectIndex::Multiband, "Multiband Comp" }, Case { EffectIndex::Punch, "Punch" },
                    Case { EffectIndex::Maximizer, "Maximizer" } })
    {
        // The third argument must come back as ownerModel, which the last check reads.
        std::unique_ptr<KFX> fx (createEffect (c.index, nullptr, 3));
        ASSERT_NE (fx, nullptr);
        EXPECT_EQ (name (*fx, -1), c.name);
        EXPECT_EQ (fx->ownerModel, 3);
    }
}
} // namespace
