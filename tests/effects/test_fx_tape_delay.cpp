#include "effects/EffectCatalogue.h"
#include "effects/EffectFactory.h"
#include "effects/FX_TapeDelay.h"

#include "fx_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using fxtest::name;
using fxtest::text;

std::unique_ptr<KFX_TapeDel> make (std::initializer_list<std::pair<int, float>> settings, float rate = 44100.0f, float bpm = 120.0f)
{
    std::unique_ptr<KFX_TapeDel> fx (dynamic_cast<KFX_TapeDel*> (createEffect (EffectIndex::TapeDelay, nullptr, 3)));
    EXPECT_NE (fx, nullptr);
    float params[12];
    for (int i = 0; i < 12; ++i)
        params[i] = fx->getParameter (i);
    for (auto [i, v] : settings)
        params[i] = v;
    fx->setTempo (bpm, bpm / 60.0f / rate);
    fx->setSampleRate (rate);
    for (int i = 0; i < 12; ++i)
        fx->setParameter (i, params[i]);
    return fx;
}

float at (const std::vector<float>& b, int frame, int channel) { return b[(size_t) (2 * frame + channel)]; }

// Silence long enough for the wow stage to glide to its resting delay of one sample.
void settle (KFX& fx)
{
    std::vector<float> silence (2 * 1024, 0.0f);
    fxtest::run (fx, silence);
}

const float lowpassAtVintage0 = 1.0f - std::exp (-57000.0f / 44100.0f);

TEST (TapeDelay, DefaultsNamesAndTexts)
{
    auto fx = make ({});
    const int kinds[12] = { KFX::Mix, KFX::Sync, KFX::Delay, KFX::Feedback, 0, 0, 0, 0, 0, 0, 0, 0 };
    const char* names[12] = { "Mix",    "Sync",   "Delay",  "Feedback", "Vintage", "Head 1",
                              "Head 2", "Head 3", "Head 4", "Pan 3+4",  "Vol 3+4", "" };
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (fx->kinds[i], kinds[i]) << i;
        EXPECT_EQ (fx->values[i], i < 4 ? (i == 1 ? 0.0f : 0.5f) : 0.0f) << i;
        EXPECT_EQ (name (*fx, i), names[i]) << i;
        EXPECT_EQ (fx->isSyncParameter (i), i == 1) << i;
    }
    EXPECT_EQ (name (*fx, -1), "Tape Delay");

    // N = int(3.01·44100); D = 0.7875·44100; all heads at int(0.125·D).
    EXPECT_EQ (fx->getLineLength(), 132741);
    EXPECT_NEAR (fx->getDelay(), 34728.75, 0.01);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ (fx->getHead (n), 4341) << n;

    struct Case
    {
        int index;
        float value;
        const char* expected;
    };
    const Case cases[] = {
        { 5, 1.0f, "100.0 %" }, { 5, 0.0f, "12.5 %" }, { 1, 0.5f, "OFF" },    { 1, 0.51f, "ON" },
        { 4, 0.3f, "30 %" },    { 10, 1.0f, "100 %" }, { 6, 0.2f, "30.0 %" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (text (*fx, c.index, c.value), c.expected) << c.index << " " << c.value;

    // The free time shows the stored value, whatever is asked.
    fx->setParameter (2, 0.0f);
    EXPECT_EQ (text (*fx, 2, 1.0f), "0.050 s");
    fx->setParameter (2, 1.0f);
    EXPECT_EQ (text (*fx, 2, 0.0f), "3.000 s");

    fx->setParameter (5, 1.0f); // head 1 at int(D′): D = 2.95·fs + 0.05·fs = 132300 < N
    EXPECT_EQ (fx->getHead (0), 132300);
}

TEST (TapeDelay, SyncedDelayIsHalvedToFitTheLine)
{
    // 120 bpm, "8/4": D = 8·22050 = 176400, D′ = 88200 after one halving.
    auto fx = make ({ { 1, 1.0f }, { 2, 1.0f }, { 5, 1.0f } });
    EXPECT_DOUBLE_EQ (fx->getDelay(), 176400.0);
    EXPECT_DOUBLE_EQ (fx->getFittedDelay(), 88200.0);
    EXPECT_EQ (fx->getHead (0), 88200);
    EXPECT_EQ (fx->getHead (1), (int) (0.125 * 88200.0));
    EXPECT_EQ (text (*fx, 2), "8/4");

    // The tempo moves a synced delay, not a free one.
    fx->setTempo (60.0f, 1.0f / 44100.0f);
    EXPECT_DOUBLE_EQ (fx->getDelay(), 352800.0);
    EXPECT_DOUBLE_EQ (fx->getFittedDelay(), 88200.0);
    fx->setParameter (1, 0.0f);
    const double free = fx->getDelay();
    fx->setTempo (90.0f, 1.5f / 44100.0f);
    EXPECT_DOUBLE_EQ (fx->getDelay(), free);
}

TEST (TapeDelay, MixAndVintageSetTheBlockGains)
{
    struct Case
    {
        float mix, vintage, feedback, dry, echo, loop;
    };
    const Case cases[] = {
        { 1.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.0f },
        { 1.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.0f },
        { 0.5f, 0.0f, 1.0f, 0.75f, 0.125f, 0.25f },
        { 0.5f, 1.0f, 1.0f, 0.75f, 0.25f, 0.5f },
        { 0.0f, 0.5f, 0.5f, 1.0f, 0.0f, 1.25f * 0.0625f },
    };
    for (const auto& c : cases)
    {
        auto fx = make ({ { 0, c.mix }, { 3, c.feedback }, { 4, c.vintage } });
        float dry, echo, loop;
        fx->getBlockGains (dry, echo, loop);
        EXPECT_FLOAT_EQ (dry, c.dry);
        EXPECT_FLOAT_EQ (echo, c.echo);
        EXPECT_FLOAT_EQ (loop, c.loop);
    }
}

TEST (TapeDelay, HeadsOneAndTwoFeedTheOutputs)
{
    // "Delay" 0: D = 2205; head 1 at 100 % (2205), head 2 at 12.5 % (275). Vintage 0: no high-pass,
    // the low-pass c = 1 − exp(−57000/fs), the wow ring at rest (its target of one sample reads the
    // sample written in the same frame). Mix 1: echo gain 0.25.
    auto fx = make ({ { 0, 1.0f }, { 2, 0.0f }, { 3, 0.0f }, { 5, 1.0f }, { 6, 0.0f } });
    ASSERT_EQ (fx->getHead (0), 2205);
    ASSERT_EQ (fx->getHead (1), 275);
    settle (*fx);
    EXPECT_NEAR (fx->getWowDelay(), 0.0f, 1e-4f);

    std::vector<float> b (2 * 2300, 0.0f);
    b[0] = 1.0f;
    fxtest::run (*fx, b);
    const float first = 0.25f * lowpassAtVintage0;
    const float second = first * (1.0f - lowpassAtVintage0);
    // Heads 3 and 4 stay out of the outputs at "Vol 3+4" 0, and there is no dry signal at Mix 1.
    for (int i = 0; i < 275; ++i)
        ASSERT_EQ (at (b, i, 0), 0.0f) << i;
    for (int i = 0; i < 2205; ++i)
        ASSERT_EQ (at (b, i, 1), 0.0f) << i;
    EXPECT_NEAR (at (b, 275, 0), first, 1e-6f);
    EXPECT_NEAR (at (b, 276, 0), second, 1e-6f);
    EXPECT_NEAR (at (b, 2205, 1), first, 1e-6f);
    EXPECT_NEAR (at (b, 2206, 1), second, 1e-6f);
}

TEST (TapeDelay, PanOfHeadsThreeAndFour)
{
    // Heads 1 and 2 beyond the block; head 3 at 275, head 4 at int(0.5625·2205) = 1240.
    // "Vol 3+4" 1/√2 gives h = 1.
    for (float pan : { 0.0f, 1.0f })
    {
        auto fx = make ({ { 0, 1.0f },
                          { 2, 0.0f },
                          { 3, 0.0f },
                          { 5, 1.0f },
                          { 6, 1.0f },
                          { 7, 0.0f },
                          { 8, 0.5f },
                          { 9, pan },
                          { 10, (float) M_SQRT1_2 } });
        ASSERT_EQ (fx->getHead (2), 275);
        ASSERT_EQ (fx->getHead (3), 1240);
        settle (*fx);
        std::vector<float> b (2 * 1300, 0.0f);
        b[0] = 1.0f;
        fxtest::run (*fx, b);
        const float echo = 0.25f * lowpassAtVintage0;
        if (pan == 0.0f) // both outputs (r3 + r4)/2
        {
            EXPECT_NEAR (at (b, 275, 0), 0.5f * echo, 1e-5f);
            EXPECT_NEAR (at (b, 275, 1), 0.5f * echo, 1e-5f);
            EXPECT_NEAR (at (b, 1240, 0), 0.5f * echo, 1e-5f);
            EXPECT_NEAR (at (b, 1240, 1), 0.5f * echo, 1e-5f);
        }
        else // left r4, right r3
        {
            EXPECT_NEAR (at (b, 275, 0), 0.0f, 1e-6f);
            EXPECT_NEAR (at (b, 275, 1), echo, 1e-5f);
            EXPECT_NEAR (at (b, 1240, 0), echo, 1e-5f);
            EXPECT_NEAR (at (b, 1240, 1), 0.0f, 1e-6f);
        }
    }
}

TEST (TapeDelay, LoudLoopsSettleTheGainReductionAtThreeTimesTheLevel)
{
    // Vintage 0 passes DC to the line; heads 3 and 4 then read r3 = r4 = L + R, so |s| = 1 for
    // L = R = 0.25. G follows with cG = 1 − exp(−1/fs); in single precision its steps stop a few
    // thousandths short of the fixed point.
    auto fx = make ({ { 2, 0.0f }, { 3, 0.0f } });
    EXPECT_FLOAT_EQ (fx->getGainReduction(), 1.0f);
    std::vector<float> b (2 * 44100, 0.25f);
    for (int s = 0; s < 10; ++s)
    {
        std::fill (b.begin(), b.end(), 0.25f);
        fxtest::run (*fx, b);
    }
    EXPECT_NEAR (fx->getGainReduction(), 3.0f, 0.01f);

    // Quiet again, it falls back towards 1.
    for (int s = 0; s < 20; ++s)
    {
        std::fill (b.begin(), b.end(), 0.0f);
        fxtest::run (*fx, b);
    }
    EXPECT_NEAR (fx->getGainReduction(), 1.0f, 0.01f);
}

TEST (TapeDelay, WowWandersByAtMostItsDepthBetweenOneSampleAndItsMaximum)
{
    auto fx = make ({ { 4, 1.0f } }); // depth 0.0013·fs·0.02 = 1.1466 samples, maximum 57.33
    EXPECT_NEAR (fx->getWowDepth(), 0.0013f * 44100.0f * 0.02f, 1e-5f);
    EXPECT_NEAR (fx->getWowMaximum(), 57.33f, 1e-3f);

    // The refresh falls on every 256th frame; blocks of 256 end just before the next one, where
    // the glide has arrived at the target chosen at the block's start.
    std::vector<float> b (2 * 256);
    float previous = 0.0f, lowest = 1.0e9f, highest = 0.0f, largestStep = 0.0f;
    for (int k = 0; k < 2000; ++k)
    {
        std::fill (b.begin(), b.end(), 0.1f);
        fxtest::run (*fx, b);
        const float d = fx->getWowDelay();
        if (k > 0)
            largestStep = std::max (largestStep, std::fabs (d - previous));
        lowest = std::min (lowest, d);
        highest = std::max (highest, d);
        previous = d;
    }
    EXPECT_LE (largestStep, 1.1466f + 1e-3f);
    EXPECT_GT (largestStep, 0.5f);
    // Targets lie between 1 and the maximum; the read lags them by one frame.
    EXPECT_GE (lowest, 0.0f - 1e-3f);
    EXPECT_LE (highest, 57.33f - 1.0f + 1e-3f);
    EXPECT_GT (highest - lowest, 3.0f); // it wanders

    // "Vintage" 0: no depth, the delay holds where it is.
    fx->setParameter (4, 0.0f);
    for (int k = 0; k < 30; ++k)
        fxtest::run (*fx, b);
    EXPECT_NEAR (fx->getWowDelay(), previous, 1e-3f);
}
} // namespace
