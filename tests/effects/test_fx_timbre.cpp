#include "effects/FX_Timbre.h"

#include "fx_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using fxtest::name;
using fxtest::text;

// A Timbre at 44.1 kHz with the given model position value and everything extra off.
struct TimbreFixture : ::testing::Test
{
    KFX_Timbre fx;

    void configure (float modelValue, float depth = 0.5f, float rate = 44100.0f)
    {
        fx.setTempo (120.0f, 120.0f / 60.0f / rate);
        fx.setSampleRate (rate);
        const float v[12] = { 0.5f, 0.0f, modelValue, depth, 0, 0, 0, 0, 0, 0, 0, 0 };
        for (int i = 0; i < 12; ++i)
            fx.setParameter (i, v[i]);
        // The engine's order (rate, then parameters) starts with a fade to the requested model;
        // a second rate call loads it at once, as a sample-rate change does.
        fx.setSampleRate (rate);
    }
};

TEST_F (TimbreFixture, NeutralModelPassesInputWithOffsetOnLeft)
{
    for (float depth : { 0.0f, 0.5f, 1.0f })
    {
        configure (0.0f, depth);
        auto in = fxtest::testSignal (3000, 44100.0f);
        auto out = in;
        fxtest::run (fx, out);
        for (size_t i = 0; i < in.size(); i += 2)
        {
            ASSERT_EQ (out[i], in[i] + 1e-8f) << "frame " << i / 2;
            ASSERT_EQ (out[i + 1], in[i + 1]) << "frame " << i / 2;
        }
    }
}

TEST_F (TimbreFixture, DepthZeroLeavesEveryModelFlat)
{
    for (int model = 0; model < KFX_Timbre::numModels; ++model)
    {
        configure ((model + 0.5f) / 31.9f, 0.0f);
        ASSERT_EQ (fx.getLoadedModel(), model);
        EXPECT_FLOAT_EQ (fx.getOutputGainTarget(), 1.0f);
        // Peaks and shelves at 0 dB are identities; high-passes sit at 10 Hz, low-passes at 20 kHz.
        auto in = fxtest::testSignal (8000, 44100.0f);
        auto out = in;
        fxtest::run (fx, out);
        double energyOut = 0, energyIn = 0;
        for (size_t i = 4000; i < in.size(); ++i)
        {
            energyOut += out[i] * out[i];
            energyIn += in[i] * in[i];
        }
        EXPECT_NEAR (std::sqrt (energyOut / energyIn), 1.0, 0.02) << KFX_Timbre::modelName (model);
    }
}

TEST_F (TimbreFixture, ModelsColourTheSoundAtFullDepth)
{
    configure (16.5f / 31.9f, 1.0f); // "Megaphone 1": 248 Hz high-pass, 3.7 kHz low-pass
    ASSERT_STREQ (KFX_Timbre::modelName (fx.getLoadedModel()), "Megaphone 1");
    EXPECT_TRUE (fx.isStageActive (KFX_Timbre::hp1));
    EXPECT_FALSE (fx.isStageActive (KFX_Timbre::hp2));
    EXPECT_FALSE (fx.isStageActive (KFX_Timbre::s1));
    EXPECT_TRUE (fx.isStageActive (KFX_Timbre::lp1));
    EXPECT_NEAR (fx.getOutputGainTarget(), std::pow (10.0f, -4.2f / 20.0f), 1e-6);

    // A 40 Hz tone is cut hard by the 248 Hz high-pass.
    std::vector<float> tone (2 * 20000);
    for (int i = 0; i < 20000; ++i)
        tone[2 * i] = tone[2 * i + 1] = 0.5f * (float) std::sin (2 * M_PI * 40 * i / 44100.0);
    fxtest::run (fx, tone);
    float peak = 0;
    for (int i = 10000; i < 20000; ++i)
        peak = std::max (peak, std::fabs (tone[2 * i + 1]));
    EXPECT_LT (peak, 0.05f);
}

TEST_F (TimbreFixture, MonofyOneGivesTheMeanOnBothSides)
{
    configure (0.0f);
    fx.setParameter (7, 1.0f);
    fx.setSampleRate (44100.0f); // width ramp jumps to its target
    auto in = fxtest::testSignal (2048, 44100.0f);
    auto out = in;
    fxtest::run (fx, out);
    for (size_t i = 0; i < in.size(); i += 2)
    {
        ASSERT_EQ (out[i], out[i + 1]);
        ASSERT_NEAR (out[i], ((in[i] + 1e-8f) + in[i + 1]) * 0.5f, 1e-6f);
    }
}

TEST_F (TimbreFixture, ModelChangeCrossfadesThroughTheDrySignal)
{
    configure (0.0f, 1.0f);
    auto warm = fxtest::testSignal (512, 44100.0f);
    fxtest::run (fx, warm);

    fx.setParameter (2, 16.5f / 31.9f); // Megaphone 1
    std::vector<float> in = fxtest::testSignal (4096, 44100.0f), out = in;
    // Run in 64-frame blocks and watch the fade.
    float maxFade = 0;
    int switchedAt = -1;
    for (int b = 0; b < 4096 / 64; ++b)
    {
        std::vector<float> block (out.begin() + b * 128, out.begin() + (b + 1) * 128);
        fxtest::run (fx, block);
        std::copy (block.begin(), block.end(), out.begin() + b * 128);
        maxFade = std::max (maxFade, fx.getFadeAmount());
        if (switchedAt < 0 && fx.getLoadedModel() == 16)
            switchedAt = (b + 1) * 64;
    }
    EXPECT_GT (maxFade, 0.95f); // sampled at block ends only
    // The filters switch at the fully dry point, after about 1000 frames, and the fade back ends ~1000 later.
    EXPECT_GE (switchedAt, 1000);
    EXPECT_LE (switchedAt, 1064);
    EXPECT_EQ (fx.getFadeAmount(), 0.0f);
    // Around the switch the output is (almost) the dry input.
    for (int i = 990; i < 1010; ++i)
        EXPECT_NEAR (out[2 * i + 1], in[2 * i + 1], 0.01f) << i;
    // No jump: the largest step between neighbouring samples stays near the input's.
    float maxStepIn = 0, maxStepOut = 0;
    for (size_t i = 3; i < in.size(); i += 2)
    {
        maxStepIn = std::max (maxStepIn, std::fabs (in[i] - in[i - 2]));
        maxStepOut = std::max (maxStepOut, std::fabs (out[i] - out[i - 2]));
    }
    EXPECT_LT (maxStepOut, 2.0f * maxStepIn);
}

TEST_F (TimbreFixture, DepthChangeGlidesWithoutAFade)
{
    configure (9.5f / 31.9f, 0.2f); // Boom Box 2
    auto block = fxtest::testSignal (64, 44100.0f);
    fxtest::run (fx, block);
    const float before = fx.getStageFilter (KFX_Timbre::s1, 0).tb0;
    fx.setParameter (3, 1.0f);
    block = fxtest::testSignal (64, 44100.0f);
    fxtest::run (fx, block);
    EXPECT_EQ (fx.getFadeAmount(), 0.0f);
    const auto& f = fx.getStageFilter (KFX_Timbre::s1, 0);
    EXPECT_NE (f.tb0, before);
    EXPECT_TRUE (f.gliding);
    EXPECT_NE (f.b0, f.tb0); // still on its way: 1 % per sample
}

TEST_F (TimbreFixture, NamesTextsAndParsing)
{
    configure (1.0f);
    EXPECT_EQ (name (fx, -1), "Timbre");
    const char* names[12] = {
        "", "", "Timbre", "Timbre Depth", "Vinyl Distortion", "Vinyl Noise", "Flutter", "Monofy", "Sizzle Profile", "Sizzle Volume", "", ""
    };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (name (fx, i), names[i]) << i;

    EXPECT_EQ (text (fx, 2), "Studio Tiny");
    EXPECT_EQ (text (fx, 2, 0.0f), "Neutral");
    EXPECT_EQ (text (fx, 2, 15.0f / 31.9f + 0.001f), "Low & Soft");
    EXPECT_EQ (text (fx, 3, 0.25f), "25 %");
    EXPECT_EQ (text (fx, 8, 1.0f), "D");
    EXPECT_EQ (text (fx, 8, 0.0f), "A");
    EXPECT_EQ (text (fx, 8, 0.5f), "B");
    EXPECT_EQ (text (fx, 8, 1.1f), "--");
    EXPECT_EQ (text (fx, 0, 0.7f), "");
    EXPECT_EQ (text (fx, 10, 0.7f), "");

    // Out-of-range values are clamped into the tables and the caller's buffer is never overrun.
    for (float v : { -5.0f, 2.0f, 1e30f, -1e30f, NAN, INFINITY })
        for (int i = -1; i < 12; ++i)
        {
            bool over = true;
            fxtest::read (false, fx, i, v, &over);
            EXPECT_FALSE (over) << i << " " << v;
        }
    EXPECT_EQ (text (fx, 2, 7.0f), "Studio Tiny");
    EXPECT_EQ (text (fx, 2, -3.0f), "Neutral");

    EXPECT_FLOAT_EQ (fx.parseParameterText (3, "50"), 0.5f);
    EXPECT_FLOAT_EQ (fx.parseParameterText (7, "150 %"), 1.0f);
    EXPECT_FLOAT_EQ (fx.parseParameterText (9, "-5"), 0.0f);
    EXPECT_FLOAT_EQ (fx.parseParameterText (4, "loud"), 0.0f);
    EXPECT_FLOAT_EQ (fx.parseParameterText (2, "1"), 0.5f); // Rate kind: 1 Hz

    EXPECT_EQ (fx.getMaxStep (2), 32);
    EXPECT_EQ (fx.getMaxStep (8), 4);
    EXPECT_EQ (fx.getMaxStep (5), 127);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (fx.isParameterUsed (i), i <= 7) << i;
}

TEST_F (TimbreFixture, VinylAndFlutterChangeTheSoundAndStayBounded)
{
    configure (0.0f);
    fx.setParameter (4, 1.0f);
    fx.setParameter (5, 1.0f);
    fx.setParameter (6, 1.0f);
    auto in = fxtest::testSignal (44100, 44100.0f);
    auto out = in;
    fxtest::run (fx, out);
    ASSERT_TRUE (fxtest::allFinite (out));
    double diff = 0, peak = 0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        diff += std::fabs (out[i] - in[i]);
        peak = std::max (peak, (double) std::fabs (out[i]));
    }
    EXPECT_GT (diff / (double) in.size(), 1e-3);
    EXPECT_LT (peak, 4.0);

    // After the signal stops the record noise keeps playing for a while (held, then decaying).
    std::vector<float> quiet (2 * 4410, 0.0f);
    fxtest::run (fx, quiet);
    double energy = 0;
    for (float x : quiet)
        energy += x * x;
    EXPECT_GT (energy, 0.0);
}

TEST_F (TimbreFixture, ModelChangeUnderWayAtAnyRateStaysFinite)
{
    for (float rate : { 8000.0f, 22050.0f, 32000.0f, 44100.0f, 96000.0f, 192000.0f })
    {
        configure (31.0f / 31.9f, 1.0f, rate);
        for (int i = 4; i <= 9; ++i)
            fx.setParameter (i, 1.0f);
        fx.setSampleRate (rate);
        auto first = fxtest::testSignal (10000, rate, 0.9f);
        fxtest::run (fx, first);
        fx.setParameter (2, 0.3f);
        auto buffer = fxtest::testSignal (3000, rate, 0.9f);
        fxtest::run (fx, buffer);
        ASSERT_TRUE (fxtest::allFinite (buffer)) << rate;
    }
}

TEST_F (TimbreFixture, ProcessBeforeSampleRateDoesNothing)
{
    KFX_Timbre fresh;
    std::vector<float> buffer { 0.25f, -0.25f };
    char flag = 1;
    fresh.process (buffer.data(), 1, 0.0, &flag);
    EXPECT_EQ (buffer[0], 0.25f);
    EXPECT_EQ (flag, 1);
}
} // namespace
