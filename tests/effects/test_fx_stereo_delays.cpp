#include "effects/EffectCatalogue.h"
#include "effects/EffectFactory.h"
#include "effects/FX_GrainDelay.h"
#include "effects/FX_StereoDelay.h"
#include "effects/FX_TapeDelay.h"

#include "fx_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using fxtest::name;
using fxtest::text;

// Built through the factory and configured as the engine's effect slot does it: tempo, sample
// rate, then the twelve values (construction defaults unless given).
template <typename Effect>
std::unique_ptr<Effect> make (unsigned index, std::initializer_list<std::pair<int, float>> settings, float rate = 44100.0f,
                              float bpm = 120.0f, const float* source = nullptr)
{
    std::unique_ptr<Effect> fx (dynamic_cast<Effect*> (createEffect (index, nullptr, 3)));
    EXPECT_NE (fx, nullptr);
    float params[12];
    for (int i = 0; i < 12; ++i)
        params[i] = fx->getParameter (i);
    for (auto [i, v] : settings)
        params[i] = v;
    fx->setTempo (bpm, bpm / 60.0f / rate);
    if (source != nullptr)
        fx->setModulationSource (source);
    fx->setSampleRate (rate);
    for (int i = 0; i < 12; ++i)
        fx->setParameter (i, params[i]);
    return fx;
}

// The value of "Delay" that picks division k of the engine's table (0 is "8/4", 10 "1/4").
float division (int k) { return 1.0f - ((float) k + 0.5f) / 20.9f; }

float at (const std::vector<float>& b, int frame, int channel) { return b[(size_t) (2 * frame + channel)]; }

//==============================================================================
TEST (StereoDelay, ConstructionNamesAndTexts)
{
    auto fx = make<KFX_StereoDel> (EffectIndex::StereoDelay, {});
    const int kinds[12] = { KFX::Mix, KFX::Sync, KFX::Rate, KFX::Feedback, 0, KFX::HFDamp, 0, 0, 0, 0, 0, 0 };
    const float values[12] = { 0.5f, 0, 0.5f, 0.75f, 0.5f, 1, 0, 0, 0, 0, 0, 0 };
    const char* names[12] = { "Mix", "Sync", "Delay", "Feedback", "Balance", "HF Damp", "", "", "", "", "", "" };
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (fx->kinds[i], kinds[i]) << i;
        EXPECT_EQ (fx->values[i], values[i]) << i;
        EXPECT_EQ (name (*fx, i), names[i]) << i;
    }
    EXPECT_EQ (name (*fx, -1), "Stereo Delay");
    EXPECT_EQ (fx->getLineFrames(), 66150); // 1.5 s

    struct Case
    {
        int index;
        float value;
        const char* expected;
    };
    const Case cases[] = {
        { 3, 0.5f, "L/R 0%" },   { 3, 0.0f, "R/L 100%" }, { 3, 1.0f, "L/R 100%" }, { 3, 0.25f, "R/L 50%" },
        { 4, 0.0f, "L x 0.50" }, { 4, 0.5f, "R x 1.00" }, { 4, 1.0f, "R x 0.50" }, { 5, 1.0f, "0 %" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (text (*fx, c.index, c.value), c.expected) << c.index << " " << c.value;
    // The stored 0.5: (0.999·0.25 + 0.001)·1.5 = 0.376125 s, whatever is asked.
    EXPECT_EQ (text (*fx, stereoDelayTime, 0.0f), "0.376 s");
    fx->setParameter (stereoDelayTime, 1.0f);
    EXPECT_EQ (text (*fx, stereoDelayTime), "1.500 s");
    fx->setParameter (stereoDelaySync, 1.0f);
    EXPECT_EQ (text (*fx, stereoDelayTime, 1.0f), "8/4");
    EXPECT_EQ (text (*fx, stereoDelayTime, 0.0f), "1/64");

    // A sounding block reloads the tail counter with the tail length plus the line.
    std::vector<float> block (128, 0.25f);
    EXPECT_FALSE (fxtest::run (*fx, block));
    EXPECT_EQ (fx->tailCounter, 200000 + 66150);
}

TEST (StereoDelay, FeedbackSignAndBalanceSetTheLoopGains)
{
    struct Case
    {
        float feedback, balance, left, right;
    };
    const Case cases[] = {
        { 0.5f, 0.5f, 0.0f, 0.0f },                     // c = 0: crossed, no loop gain
        { 0.0f, 1.0f, 0.99f, 0.99f },                   // crossed: balance changes nothing
        { 1.0f, 0.5f, 0.99f, 0.99f },                   // straight and equal taps
        { (0.25f + 0.99f) / 1.98f, 1.0f, 0.25f, 0.5f }, // 0.25 + 2·0.5·(√0.25 − 0.25)
        { (0.25f + 0.99f) / 1.98f, 0.0f, 0.5f, 0.25f },
        { (0.25f + 0.99f) / 1.98f, 0.75f, 0.25f, 0.375f },
        { (0.99f - 0.25f) / 1.98f, 1.0f, 0.25f, 0.25f },
    };
    for (const auto& c : cases)
    {
        auto fx = make<KFX_StereoDel> (EffectIndex::StereoDelay, { { 3, c.feedback }, { 4, c.balance } });
        float left = -1.0f, right = -1.0f;
        fx->getLoopGains (left, right);
        EXPECT_NEAR (left, c.left, 1e-5f) << c.feedback << " " << c.balance;
        EXPECT_NEAR (right, c.right, 1e-5f) << c.feedback << " " << c.balance;
    }
}

TEST (StereoDelay, CrossedFeedbackPingPongsAndStraightFeedbackStaysOnItsSide)
{
    // "Delay" 0.1: T = 66149·(0.999·0.01 + 0.001) = 726.98, both taps 726. Mix 1: echoes only.
    for (bool crossed : { true, false })
    {
        auto fx = make<KFX_StereoDel> (EffectIndex::StereoDelay, { { 0, 1.0f }, { 2, 0.1f }, { 3, crossed ? 0.0f : 1.0f } });
        ASSERT_EQ (fx->getLeftTap(), 726);
        ASSERT_EQ (fx->getRightTap(), 726);
        std::vector<float> b (2 * 2200, 0.0f);
        b[0] = 1.0f; // left only
        fxtest::run (*fx, b);
        for (int i = 0; i < 2200; ++i)
        {
            float expectL = 0.0f, expectR = 0.0f;
            if (crossed)
            {
                expectR = i == 726 ? 1.0f : i == 3 * 726 ? 0.99f * 0.99f : 0.0f;
                expectL = i == 2 * 726 ? 0.99f : 0.0f;
            }
            else
            {
                expectL = i == 726 ? 1.0f : i == 2 * 726 ? 0.99f : i == 3 * 726 ? 0.99f * 0.99f : 0.0f;
            }
            ASSERT_NEAR (at (b, i, 0), expectL, 1e-6f) << crossed << " frame " << i;
            ASSERT_NEAR (at (b, i, 1), expectR, 1e-6f) << crossed << " frame " << i;
        }
    }
}

TEST (StereoDelay, SyncedTapsFitTheLine)
{
    // 120 bpm: "8/4" is 176400 frames, halved to 88200 and 44100; "1/4" is 22050.
    auto fx = make<KFX_StereoDel> (EffectIndex::StereoDelay, { { 1, 1.0f }, { 2, division (0) } });
    EXPECT_EQ (fx->getLeftTap(), 44100);
    EXPECT_EQ (fx->getRightTap(), 44100);
    fx->setParameter (stereoDelayTime, division (10));
    EXPECT_EQ (text (*fx, stereoDelayTime), "1/4");
    EXPECT_EQ (fx->getLeftTap(), 22050);
    fx->setParameter (stereoDelayBalance, 1.0f);
    EXPECT_EQ (fx->getRightTap(), 11025);
}

//==============================================================================
TEST (DuckingDelay, ConstructionNamesAndTexts)
{
    auto fx = make<KFX_DuckDelay> (EffectIndex::DuckingDelay, {});
    const int kinds[12] = { KFX::Mix, KFX::Sync, KFX::Rate, KFX::Feedback, 0, 0, KFX::HFDamp, 0, 0, 0, 0, 0 };
    const float values[12] = { 0.5f, 0, 0.5f, 0.5f, 0.5f, 0, 1, 0, 0, 0, 0, 0 };
    const char* names[12] = { "Mix",     "Sync",  "Delay",  "Feedback", "Balance", "Lo Damp",
                              "HF Damp", "Depth", "Thresh", "Attack",   "Release", "" };
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (fx->kinds[i], kinds[i]) << i;
        EXPECT_EQ (fx->values[i], values[i]) << i;
        EXPECT_EQ (name (*fx, i), names[i]) << i;
    }
    EXPECT_EQ (name (*fx, -1), "Ducking Delay");
    EXPECT_EQ (fx->getLineLength(), 66591);
    EXPECT_EQ (text (*fx, duckingDelayTime, 1.0f), "0.379 s"); // stored 0.5: 0.25075·1.51

    struct Case
    {
        int index;
        float value;
        const char* expected;
    };
    const Case cases[] = {
        { 7, 0.4f, "Gate20%" },  { 7, 0.75f, "Duck50%" }, { 7, 0.0f, "Gate100%" },  { 7, 1.0f, "Duck100%" }, { 8, 0.005f, "Auto" },
        { 8, 0.5f, "-18.1 dB" }, { 8, 1.0f, "0.0 dB" },   { 4, 0.25f, "L x 0.75" }, { 5, 0.3f, "30 %" },     { 9, 0.5f, "50 %" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (text (*fx, c.index, c.value), c.expected) << c.index << " " << c.value;

    // Mix 1: dry 0, wet 0.5.
    fx->setParameter (duckingDelayMix, 1.0f);
    float wet = 0.0f, dry = 1.0f;
    fx->getMixGains (wet, dry);
    EXPECT_FLOAT_EQ (wet, 0.5f);
    EXPECT_FLOAT_EQ (dry, 0.0f);
}

TEST (DuckingDelay, DepthSetsTheRangeOfTheEchoGain)
{
    struct Case
    {
        float depth, target, offset;
    };
    const Case cases[] = {
        { 0.4f, 0.2f, 0.8f },   // gate by 20 %: g from 0.8 to 1.0
        { 0.75f, -0.5f, 1.0f }, // duck by 50 %: g from 1.0 to 0.5
        { 0.0f, 1.0f, 0.0f },   // echoes only while the input is loud
        { 0.5f, 0.0f, 1.0f },   // g stays 1
        { 1.0f, -1.0f, 1.0f },  // echoes only in the pauses
    };
    for (const auto& c : cases)
    {
        auto fx = make<KFX_DuckDelay> (EffectIndex::DuckingDelay, { { 7, c.depth } });
        EXPECT_FLOAT_EQ (fx->getEnvelopeTarget(), c.target) << c.depth;
        EXPECT_FLOAT_EQ (fx->getGainOffset(), c.offset) << c.depth;

        // A loud input drives the envelope to its target, a silent one lets it fall back to ~0.
        std::vector<float> loud (2 * 20000, 0.25f);
        fxtest::run (*fx, loud);
        EXPECT_NEAR (fx->getEnvelope() + fx->getGainOffset(), c.offset + c.target, 1e-3f) << c.depth;
        std::vector<float> quiet (2 * 20000, 0.0f);
        fxtest::run (*fx, quiet);
        EXPECT_NEAR (fx->getEnvelope() + fx->getGainOffset(), c.offset, 1e-3f) << c.depth;
    }
}

TEST (DuckingDelay, HeldKeysLowerTheThresholdAndNoKeyRaisesIt)
{
    float pitch = -10.0f; // the engine's value while no key is held
    struct Case
    {
        float thresh, expectedUnscaled;
    };
    const Case cases[] = { { 0.0f, 0.03f }, { 0.005f, 0.03f }, { 0.5f, 0.125f }, { 1.0f, 1.0f } };
    for (const auto& c : cases)
    {
        auto plain = make<KFX_DuckDelay> (EffectIndex::DuckingDelay, { { 8, c.thresh } });
        EXPECT_FLOAT_EQ (plain->getEffectiveThreshold(), c.expectedUnscaled);
        auto keyed = make<KFX_DuckDelay> (EffectIndex::DuckingDelay, { { 8, c.thresh } }, 44100.0f, 120.0f, &pitch);
        pitch = -10.0f;
        EXPECT_FLOAT_EQ (keyed->getEffectiveThreshold(), 10.0f * c.expectedUnscaled);
        pitch = 60.0f * 0.057762265f; // middle C held
        EXPECT_FLOAT_EQ (keyed->getEffectiveThreshold(), 0.1f * c.expectedUnscaled);
        pitch = -9.0f; // not above −9: no key
        EXPECT_FLOAT_EQ (keyed->getEffectiveThreshold(), 10.0f * c.expectedUnscaled);
    }

    // The same input (|L + R| = 0.05 against 0.125 scaled) opens the gate only while a key is held:
    // "Depth" 0 lets the echoes through only above the threshold.
    for (bool held : { false, true })
    {
        pitch = held ? 3.5f : -10.0f;
        auto fx = make<KFX_DuckDelay> (EffectIndex::DuckingDelay, { { 0, 1.0f }, { 2, 0.1f }, { 3, 0.0f }, { 7, 0.0f }, { 8, 0.5f } },
                                       44100.0f, 120.0f, &pitch);
        std::vector<float> b (2 * 30000, 0.025f);
        fxtest::run (*fx, b);
        // Echo gain g = e: 1 when open; the output is the echo 0.5·g·0.05 on each side.
        EXPECT_NEAR (at (b, 29999, 0), held ? 0.5f * 0.05f : 0.0f, 1e-4f) << held;
    }
}

TEST (DuckingDelay, EchoesAndTheLowCutInTheLoop)
{
    // "Delay" 0.1: T = 66590·0.01099 = 731.8, "Balance" 0.25 shortens the left tap to int(0.75·T).
    struct Case
    {
        float loDamp, echo;
    };
    const Case cases[] = {
        { 0.0f, 0.5f },                               // g = 1, wet 0.5, written 1
        { 1.0f, 0.5f * (1.0f - 5000.0f / 44100.0f) }, // lo = c·lp with c = 5000/fs cut from the write
    };
    for (const auto& c : cases)
    {
        auto fx = make<KFX_DuckDelay> (EffectIndex::DuckingDelay,
                                       { { 0, 1.0f }, { 2, 0.1f }, { 3, 0.0f }, { 4, 0.25f }, { 5, c.loDamp }, { 7, 0.5f } });
        const int kL = fx->getLeftTap(), kR = fx->getRightTap();
        ASSERT_EQ (kR, 731);
        ASSERT_EQ (kL, (int) (0.75f * (66590.0f * (0.999f * 0.1f * 0.1f + 0.001f))));
        std::vector<float> b (2 * 800, 0.0f);
        b[0] = 1.0f;
        fxtest::run (*fx, b);
        EXPECT_NEAR (at (b, 0, 0), 0.0f, 1e-6f); // no dry signal at Mix 1
        EXPECT_NEAR (at (b, kL, 0), c.echo, 1e-5f) << c.loDamp;
        EXPECT_NEAR (at (b, kR, 1), c.echo, 1e-5f) << c.loDamp;
        EXPECT_NEAR (at (b, kL - 1, 0), 0.0f, 1e-6f);
        EXPECT_NEAR (at (b, kR - 1, 1), 0.0f, 1e-6f);
    }
}

//==============================================================================
// The tempo-synced delays keep their last usable beat when the host reports none, and any finite
// beat, however long, ends inside the line.
TEST (TempoSyncedDelays, BadTempoKeepsTheLastBeatAndHugeBeatsFitTheLine)
{
    auto stereo = make<KFX_StereoDel> (EffectIndex::StereoDelay, { { 1, 1.0f }, { 2, division (10) } });
    auto duck = make<KFX_DuckDelay> (EffectIndex::DuckingDelay, { { 1, 1.0f }, { 2, division (10) } });
    auto tape = make<KFX_TapeDel> (EffectIndex::TapeDelay, { { 1, 1.0f }, { 2, division (10) }, { 5, 1.0f } });
    auto grain = make<KFX_GrainDel> (EffectIndex::GrainDelay, { { 1, 1.0f }, { 2, division (10) } });
    EXPECT_EQ (stereo->getLeftTap(), 22050);
    EXPECT_EQ (duck->getLeftTap(), 22050);
    EXPECT_EQ (tape->getHead (0), 22050);
    EXPECT_FLOAT_EQ (grain->getDelaySeconds(), 0.5f);

    const std::pair<float, float> bad[] = { { 0.0f, 0.0f }, { NAN, NAN }, { -120.0f, -1.0f }, { INFINITY, INFINITY } };
    for (auto [bpm, bps] : bad)
    {
        for (KFX* fx : std::initializer_list<KFX*> { stereo.get(), duck.get(), tape.get(), grain.get() })
            fx->setTempo (bpm, bps); // must return
        EXPECT_EQ (stereo->getLeftTap(), 22050) << bpm;
        EXPECT_EQ (duck->getLeftTap(), 22050) << bpm;
        EXPECT_EQ (tape->getHead (0), 22050) << bpm;
        EXPECT_FLOAT_EQ (grain->getDelaySeconds(), 0.5f) << bpm;
    }

    // A nearly stopped host: the beat is enormous but finite and is halved into the line.
    for (KFX* fx : std::initializer_list<KFX*> { stereo.get(), duck.get(), tape.get(), grain.get() })
        fx->setTempo (1.0e-30f, 1.0e-36f);
    EXPECT_GT (stereo->getLeftTap(), 66150 / 2 - 2);
    EXPECT_LT (stereo->getLeftTap(), 66150);
    EXPECT_GT (duck->getLeftTap(), 66591 / 2 - 2);
    EXPECT_LT (duck->getLeftTap(), 66591);
    EXPECT_GE (tape->getFittedDelay(), 132741 / 2);
    EXPECT_LT (tape->getHead (0), 132741);
    EXPECT_GT (grain->getDelaySeconds(), 0.5f);
    EXPECT_LE (grain->getDelaySeconds(), 1.0f);
    for (KFX* fx : std::initializer_list<KFX*> { stereo.get(), duck.get(), tape.get(), grain.get() })
    {
        auto b = fxtest::testSignal (4096, 44100.0f, 1.0f);
        fxtest::run (*fx, b);
        EXPECT_TRUE (fxtest::allFinite (b));
    }
}
} // namespace

namespace
{
// Host values outside 0..1 pick the end of the division table, never a place outside it.
TEST (TempoSyncedDelays, OutOfRangeValuesPickTheEndDivisions)
{
    auto stereo = make<KFX_StereoDel> (EffectIndex::StereoDelay, { { 1, 1.0f }, { 2, 1.7f } });
    auto tape = make<KFX_TapeDel> (EffectIndex::TapeDelay, { { 1, 1.0f }, { 2, 1.7f } });
    auto grain = make<KFX_GrainDel> (EffectIndex::GrainDelay, { { 1, 1.0f }, { 2, 1.7f } });
    EXPECT_EQ (stereo->getLeftTap(), 44100); // "8/4" halved twice
    EXPECT_DOUBLE_EQ (tape->getDelay(), 176400.0);
    EXPECT_FLOAT_EQ (grain->getDelaySeconds(), 1.0f);
    for (KFX* fx : std::initializer_list<KFX*> { stereo.get(), tape.get(), grain.get() })
    {
        EXPECT_EQ (text (*fx, 2), "8/4");
        EXPECT_EQ (text (*fx, 2, -0.3f), "1/64");
        EXPECT_EQ (text (*fx, 2, NAN), "1/64");
    }
    stereo->setParameter (stereoDelayTime, -0.3f);
    EXPECT_EQ (stereo->getLeftTap(), 1378); // "1/64": 22050 / 16
}
} // namespace
