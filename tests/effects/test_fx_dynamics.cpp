/*
 * Runs a compressor, a limiter and a gate over known stereo buffers and compares the results with
 * gains worked out by hand. A test builds its effect through a factory that sets the sample rate
 * and then the parameters, has the run helper rewrite a buffer in place, and looks at the samples
 * or at the envelope and gain getters. Effect state carries over from one run to the next, so
 * tests with several runs depend on the order of their blocks. A parameterised fixture puts the
 * three effects through one shared set of checks.
 */
#include "effects/FX_Compressor.h"

#include "fx_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace
{
using fxtest::name;
using fxtest::text;

// Interleaves the channels, left at even indices and right at odd ones, so 100 frames make 200
// floats and the last frame sits at 198 and 199.
std::vector<float> constant (int frames, float left, float right)
{
    std::vector<float> b ((size_t) frames * 2);
    for (int i = 0; i < frames; ++i)
    {
        b[(size_t) 2 * i] = left;
        b[(size_t) 2 * i + 1] = right;
    }
    return b;
}

// The rate goes in before the settings, which are applied in list order, so a repeated index would
// end with its last value. Indices left out of the list keep the effect's own defaults.
template <typename Effect>
std::unique_ptr<Effect> make (std::initializer_list<std::pair<int, float>> settings, float rate = 44100.0f)
{
    auto fx = std::make_unique<Effect>();
    fx->setSampleRate (rate);
    for (auto [i, v] : settings)
        fx->setParameter (i, v);
    return fx;
}

TEST (Compressor, BelowThresholdAppliesExactlyTheOutputGain)
{
    // The threshold is about 3.0 here, so a signal within ±1 stays below it and only the output
    // gain acts.
    auto fx = make<KFX_Compressor> ({ { 2, 1.0f } }); // threshold e^1.1
    auto in = fxtest::testSignal (1000, 44100.0f);
    auto out = in;
    fxtest::run (*fx, out);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (out[i], in[i]); // output 0.5: e^0 = 1

    fx->setParameter (compressorOutput, 0.75f);
    out = in;
    fxtest::run (*fx, out);
    // About 3.16 (e^1.15). It is computed in float because the comparison below is exact, and a
    // double result could differ in the last bit.
    const float g = std::exp (4.6f * 0.75f - 2.3f);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (out[i], in[i] * g);
}

TEST (Compressor, RatioZeroNeverCompresses)
{
    auto fx = make<KFX_Compressor> ({ { 0, 0.6f }, { 2, 0.0f }, { 3, 0.0f } });
    auto in = constant (4000, 0.9f, -0.7f);
    auto out = in;
    fxtest::run (*fx, out);
    const float g = std::exp (4.6f * 0.6f - 2.3f);
    // Without this check the test could pass merely because the envelope never reached the
    // threshold, which is about 0.03.
    EXPECT_GT (fx->getEnvelope(), std::exp (-3.5f)); // far above the threshold
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_FLOAT_EQ (out[i], in[i] * g);
}

TEST (Compressor, LoudInputSettlesAtTheRatioCurve)
{
    auto fx = make<KFX_Compressor> ({ { 2, 0.0f }, { 3, 1.0f } });
    auto out = constant (20000, 1.0f, 0.5f);
    // That gives 1 / (33.12 * 1.2 - 0.2), about 0.0253.
    fxtest::run (*fx, out);
    // Envelope 1, threshold e^-3.5, k = 1.2, output gain 1.
    const double expected = 1.0 / ((1.0 / std::exp (-3.5)) * 1.2 + 1.0 - 1.2);
    EXPECT_NEAR (out[out.size() - 2], expected, expected * 1e-3);
    // The right channel is half as loud but gets the same gain as the left, so the stereo balance
    // survives compression.
    EXPECT_NEAR (out[out.size() - 1], 0.5 * expected, expected * 1e-3);
}

TEST (Compressor, ReleaseHoldsThenDecays)
{
    auto fx = make<KFX_Compressor> ({ { 4, 1.0f }, { 5, 0.0f } });
    auto loud = constant (2000, 0.8f, 0.8f);
    fxtest::run (*fx, loud);
    const float peak = fx->getEnvelope();
    // A single frame is enough to see the hold, because a longer silent block would already show
    // some decay.
    auto quiet = constant (1, 0.0f, 0.0f);
    fxtest::run (*fx, quiet);
    EXPECT_EQ (fx->getEnvelope(), peak); // release factor starts at 1: the envelope holds
    // The release factor glides from 1 to the coefficient, so the decay lags a plain exponential...
    const double c = std::exp (-std::exp (3.6) / 44100.0);
    auto more = constant (999, 0.0f, 0.0f);
    fxtest::run (*fx, more);
    EXPECT_GT (fx->getEnvelope(), 1.5 * peak * std::pow (c, 1000.0));
    // ...but catches up with its rate: after 10000 frames it is well down.
    more = constant (9000, 0.0f, 0.0f);
    // A plain exponential would be near 0.00025 of the peak by now, so the 0.01 limit leaves room
    // for the lag of the glide.
    fxtest::run (*fx, more);
    EXPECT_LT (fx->getEnvelope(), 0.01f * peak);
}

TEST (Limiter, ConstantLoudInputSettlesAtTheOutputGain)
{
    // Two different levels must end at the same output, which shows that the limiter and not the
    // input sets the level.
    for (float a : { 0.5f, 0.2f })
    {
        auto fx = make<KFX_Limiter> ({});
        auto out = constant (44100, a, -a);
        fxtest::run (*fx, out);
        // About 0.498, from e^-0.697.
        const float outputGain = std::exp (4.6052f * 0.5f - 3.0f);
        EXPECT_NEAR (out[out.size() - 2], outputGain, 1e-4f);
        EXPECT_NEAR (out[out.size() - 1], -outputGain, 1e-4f);
    }
}

TEST (Limiter, QuietInputIsOnlyDrivenAndLevelled)
{
    auto fx = make<KFX_Limiter> ({ { 2, 0.0f } }); // drive 2
    auto out = constant (100, 0.1f, 0.05f);
    fxtest::run (*fx, out);
    const float g = std::exp (4.6052f * 0.5f - 3.0f);
    // The last frame: 0.1 times the drive of 2 is 0.2 on the left and 0.05 becomes 0.1 on the
    // right, both too low to be limited.
    EXPECT_FLOAT_EQ (out[198], g * 0.2f);
    EXPECT_FLOAT_EQ (out[199], g * 0.1f);
}

TEST (Gate, RangeSetsTheClosedGain)
{
    auto fx = make<KFX_Gate> ({ { 3, 1.0f } });
    // Full range does not close to zero but to a tiny gain, and range 0 makes the closed gain
    // equal to the open one, so the gate has no audible effect.
    EXPECT_EQ (fx->getClosedGain(), 1e-10f);
    fx->setParameter (gateRange, 0.0f);
    EXPECT_FLOAT_EQ (fx->getClosedGain(), fx->getOpenGain());
    fx->setParameter (gateOutput, 1.0f); // a new output gain recomputes the closed gain
    EXPECT_FLOAT_EQ (fx->getOpenGain(), std::exp (2.3f));
    EXPECT_FLOAT_EQ (fx->getClosedGain(), fx->getOpenGain());
}

TEST (Gate, ClosesOnQuietInputAndOpensOnLoud)
{
    auto fx = make<KFX_Gate> ({ { 3, 1.0f } }); // threshold e^-2.3 ≈ 0.1
    // 8820 frames are 200 ms, well past the 50 ms hold, so the gate has time to close.
    auto quiet = constant (8820, 0.01f, 0.01f);
    fxtest::run (*fx, quiet);
    EXPECT_LT (std::fabs (quiet.back()), 1e-6f);
    auto loud = constant (4410, 0.5f, 0.5f);
    fxtest::run (*fx, loud);
    EXPECT_NEAR (loud.back(), 0.5f, 1e-3f);
}

TEST (Gate, BetweenSevenTenthsAndTheThresholdTheStateHolds)
{
    const float threshold = std::exp (-2.3f);
    // About 0.085, between 0.7 times the threshold (0.070) and the threshold itself (0.100). In
    // this band the outcome depends on the earlier state, so the same hover signal is run after a
    // loud block and after silence.
    const float level = 0.85f * threshold;

    // Open, then hovering: stays open long past the 50 ms hold.
    auto fx = make<KFX_Gate> ({ { 3, 1.0f } });
    auto loud = constant (4410, 0.5f, 0.5f);
    fxtest::run (*fx, loud);
    auto hover = constant (44100, level, level);
    fxtest::run (*fx, hover);
    EXPECT_NEAR (hover.back(), level, 1e-4f);

    // Closed, then hovering: stays closed.
    auto closed = make<KFX_Gate> ({ { 3, 1.0f } });
    auto silence = constant (4410, 0.0f, 0.0f);
    fxtest::run (*closed, silence);
    hover = constant (44100, level, level);
    fxtest::run (*closed, hover);
    EXPECT_LT (std::fabs (hover.back()), 1e-6f);
}

// The shared contract, for all three.
struct DynamicsCase
{
    // Doubles as the gtest suffix and as the text expected for parameter index -1, so it may hold
    // only letters, digits and underscores.
    const char* name;
    std::function<std::unique_ptr<KFX>()> make;
    const char* names[6];
};

class DynamicsContract : public ::testing::TestWithParam<DynamicsCase>
{
};

TEST_P (DynamicsContract, NamesAndTexts)
{
    auto fx = GetParam().make();
    EXPECT_EQ (name (*fx, -1), GetParam().name);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (name (*fx, i), GetParam().names[i]) << i;
    for (int i = 6; i < 12; ++i)
        EXPECT_EQ (name (*fx, i), "") << i;
    EXPECT_EQ (text (*fx, 0), "+0.0 dB");
    EXPECT_EQ (text (*fx, 1), "0 %");
    EXPECT_EQ (text (*fx, 7, 0.5f), "50 %");
    // 150 comes back as 1, the top of the parameter range.
    EXPECT_FLOAT_EQ (fx->parseParameterText (0, "150"), 1.0f); // base parse by kind (Mix)
    for (float v : { -1e30f, 1e30f, NAN })
        for (int i = -1; i < 12; ++i)
        {
            // Starts at true so that the check fails unless the helper itself clears it.
            bool over = true;
            fxtest::read (false, *fx, i, v, &over);
            ASSERT_FALSE (over);
        }
}

TEST_P (DynamicsContract, SilentBlockAfterTailIsUntouchedAndResets)
{
    auto fx = GetParam().make();
    auto loud = fxtest::testSignal (512, 44100.0f, 0.9f);
    EXPECT_FALSE (fxtest::run (*fx, loud));
    // 4410 frames of tail: 9 silent blocks of 512 still run (and clear the flag), the 10th not.
    int processed = 0;
    for (int b = 0; b < 12; ++b)
    {
        // The samples are not zero although the block is flagged silent, so any write by the
        // effect would show up.
        std::vector<float> block (1024, 0.25f);
        const bool stillSilent = fxtest::run (*fx, block, true);
        if (! stillSilent)
            ++processed;
        else
            for (float x : block)
                ASSERT_EQ (x, 0.25f);
    }
    // Eight blocks cover 4096 frames and leave 314 of the tail, so a ninth is needed; the last
    // three blocks must come back unchanged.
    EXPECT_EQ (processed, 9);
}

INSTANTIATE_TEST_SUITE_P (
    All, DynamicsContract,
    ::testing::Values (
        DynamicsCase { "Compressor", [] { return make<KFX_Compressor> ({}); }, { "Output", "", "Thresh", "Ratio", "Attack", "Release" } },
        DynamicsCase { "Limiter", [] { return make<KFX_Limiter> ({}); }, { "Output", "", "Drive", "Attack", "Release", "" } },
        DynamicsCase { "Gate", [] { return make<KFX_Gate> ({}); }, { "Output", "", "Thresh", "Range", "Attack", "Release" } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (DynamicsTexts, OwnFormats)
{
    KFX_Compressor c;
    EXPECT_EQ (text (c, compressorThreshold, 0.5f), "-10.0 dB");
    EXPECT_EQ (text (c, compressorRatio, 0.0f), "1.0 : 1");
    EXPECT_EQ (text (c, compressorRatio, 1.0f), "20.0 : 1");
    EXPECT_EQ (text (c, compressorRelease, 0.3f), "30 %");
    KFX_Limiter l;
    // Written without the factory, as the texts need no sample rate.
    EXPECT_EQ (text (l, limiterDrive), "+15.0 dB"); // the fixed ×2 of the drive is not shown
    EXPECT_EQ (text (l, limiterOutput, 1.0f), "+20.0 dB");
    KFX_Gate g;
    EXPECT_EQ (text (g, gateThreshold), "-20.0 dB");
    EXPECT_EQ (text (g, gateRange, 1.0f), "100 %");
}
} // namespace
