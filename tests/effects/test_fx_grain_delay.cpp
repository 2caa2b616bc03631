#include "effects/EffectCatalogue.h"
#include "effects/EffectFactory.h"
#include "effects/FX_GrainDelay.h"

#include "fx_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using fxtest::name;
using fxtest::text;

std::unique_ptr<KFX_GrainDel> make (std::initializer_list<std::pair<int, float>> settings, float rate = 44100.0f, float bpm = 120.0f,
                                    const float* source = nullptr)
{
    std::unique_ptr<KFX_GrainDel> fx (dynamic_cast<KFX_GrainDel*> (createEffect (EffectIndex::GrainDelay, nullptr, 3)));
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

float at (const std::vector<float>& b, int frame, int channel) { return b[(size_t) (2 * frame + channel)]; }

// Runs one frame of silence and reports whether it started a grain.
bool stepFrame (KFX_GrainDel& fx)
{
    std::vector<float> frame (2, 0.0f);
    fxtest::run (fx, frame);
    return fx.getCrossfade() == 1.0f; // a grain start sets it to 1; any other frame steps it down
}

TEST (GrainDelay, DefaultsNamesAndTexts)
{
    auto fx = make ({});
    const int kinds[12] = { KFX::Mix, KFX::Sync, KFX::Delay, KFX::Feedback, 0, 0, 0, 0, KFX::Rate, 0, 0, 0 };
    const float values[12] = { 0.5f, 0, 0.5f, 0.5f, 0.5f, 0.75f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0 };
    const char* names[12] = { "Mix",      "Sync",     "Delay",    "Feedback", "Grain",   "Pitch",
                              "Pit Mod1", "Pit Mod2", "PM2 Rate", "Del Mod",  "Pan Mod", "" };
    const char* texts[12] = { "50 %",     "OFF",      "251 ms",  "50 %",      "20.0 ms",  "+100.0 %",
                              "Rnd 0.0%", "LFO 0.0%", "1.00 Hz", "Rnd 0.0ms", "Rnd 0.0%", "0 %" };
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (fx->kinds[i], kinds[i]) << i;
        EXPECT_EQ (fx->values[i], values[i]) << i;
        EXPECT_EQ (name (*fx, i), names[i]) << i;
        EXPECT_EQ (text (*fx, i), texts[i]) << i;
    }
    EXPECT_EQ (name (*fx, -1), "Grain Delay");
    EXPECT_EQ (fx->getLineLength(), 132300);
    EXPECT_FLOAT_EQ (fx->getDelaySeconds(), 0.25075f);

    struct Case
    {
        int index;
        float value;
        const char* expected;
    };
    const Case cases[] = {
        { 5, 0.5f, "+0.0 %" },      { 5, 1.0f, "+200.0 %" },   { 5, 0.0f, "-200.0 %" },    { 6, 0.0f, "Alt 100.0%" },
        { 6, 1.0f, "Rnd 100.0%" },  { 7, 0.25f, "Env 25.0%" }, { 9, 0.0f, "Alt 499.0ms" }, { 10, 0.0f, "Alt 100.0%" },
        { 10, 0.75f, "Rnd 50.0%" }, { 4, 0.0f, "2.0 ms" },     { 4, 1.0f, "200.0 ms" },    { 2, 1.0f, "251 ms" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (text (*fx, c.index, c.value), c.expected) << c.index << " " << c.value;

    // "Keytrack" is offered only with a modulation source.
    float pitch = -10.0f;
    auto keyed = make ({}, 44100.0f, 120.0f, &pitch);
    EXPECT_EQ (text (*keyed, 4, 0.005f), "Keytrack");
    EXPECT_EQ (text (*keyed, 4, 0.01f), "2.1 ms");
    EXPECT_EQ (text (*fx, 4, 0.005f), "2.0 ms");
}

TEST (GrainDelay, ParsingInvertsTheTexts)
{
    auto fx = make ({});
    struct Case
    {
        int index;
        const char* text;
        float expected;
    };
    const Case cases[] = {
        { 6, "Rnd 0.0%", 0.5f },    { 6, "Alt 100", 0.0f },  { 6, "Rnd 100.0%", 1.0f }, { 6, "Alt 25", 0.25f },  { 6, "Alt -3", 0.5f },
        { 6, "junk", 0.0f },        { 7, "LFO 25", 0.75f },  { 7, "Env 100", 0.0f },    { 7, "Rnd 25", 0.0f },   { 9, "Alt 499", 0.0f },
        { 9, "Rnd 124.75", 0.75f }, { 10, "Alt 100", 0.0f }, { 10, "Rnd 50", 0.75f },   { 10, "Rnd 500", 1.0f }, { 5, "+100.0 %", 0.75f },
        { 5, "-200", 0.0f },        { 4, "20", 0.5f },       { 4, "0", 0.0f },          { 4, "2.0 ms", 0.0f },   { 2, "500", 0.70675f },
        { 2, "0.5", 0.0f },         { 0, "25", 0.25f },      { 8, "20", 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (fx->parseParameterText (c.index, c.text), c.expected, 1e-4f) << c.index << " " << c.text;

    fx->setParameter (1, 1.0f);
    EXPECT_EQ (fx->parseParameterText (2, "500"), 0.0f); // synced times are not typed
}

TEST (GrainDelay, SyncedDelayIsHalvedToASecond)
{
    // 120 bpm: "8/4" is 4 s, halved to 2 s and 1 s; "1/4" is 0.5 s.
    auto fx = make ({ { 1, 1.0f }, { 2, 1.0f } });
    EXPECT_FLOAT_EQ (fx->getDelaySeconds(), 1.0f);
    EXPECT_EQ (text (*fx, 2), "8/4");
    fx->setParameter (2, 1.0f - 10.5f / 20.9f);
    EXPECT_FLOAT_EQ (fx->getDelaySeconds(), 0.5f);
    fx->setTempo (60.0f, 1.0f / 44100.0f);
    EXPECT_FLOAT_EQ (fx->getDelaySeconds(), 1.0f);
}

TEST (GrainDelay, TheFirstFrameStartsAGrainAtTheDelay)
{
    auto fx = make ({});
    EXPECT_FLOAT_EQ (fx->getCrossfade(), -1.0f);
    ASSERT_TRUE (stepFrame (*fx));
    // Grain length 20 ms: 882 frames; the new grain starts D·fs behind the write position 0 and has
    // moved one frame on since.
    EXPECT_NEAR (fx->getCrossfadeStep(), -1.0f / 882.0f, 1e-7f);
    EXPECT_NEAR (fx->getNewGrain().position, 0.25075f * 44100.0f - 1.0f, 0.01f);
    EXPECT_FLOAT_EQ (fx->getNewGrain().increment, -1.0f);
    EXPECT_FLOAT_EQ (fx->getNewGrain().pan, 0.5f);
    EXPECT_FLOAT_EQ (fx->getPreviousGrain().position, 100.0f); // as set by the sample rate
    EXPECT_FLOAT_EQ (fx->getPreviousGrain().pan, 0.0f);

    // The next grain starts 882 frames later.
    int frames = 1;
    while (! stepFrame (*fx))
        ++frames;
    EXPECT_EQ (frames, 882);
}

TEST (GrainDelay, AnImpulseComesBackAfterTheDelayThroughBothGrains)
{
    // Mix 1, no feedback: both grains read D·fs = 11058.075 frames behind, so the click comes back
    // split 0.925 / 0.075 over two frames, at half level on each side (pan 0.5).
    auto fx = make ({ { 0, 1.0f }, { 3, 0.0f } });
    std::vector<float> b (2 * 11100, 0.0f);
    b[0] = 1.0f;
    fxtest::run (*fx, b);
    for (int i = 0; i < 11058; ++i)
        ASSERT_NEAR (at (b, i, 0), 0.0f, 1e-6f) << i;
    EXPECT_NEAR (at (b, 11058, 0), 0.5f * 0.925f, 2e-3f);
    EXPECT_NEAR (at (b, 11058, 1), 0.5f * 0.925f, 2e-3f);
    EXPECT_NEAR (at (b, 11059, 0), 0.5f * 0.075f, 2e-3f);
}

TEST (GrainDelay, PerGrainSpeedDelayAndPanAlternateOrFollowTheSettings)
{
    struct Case
    {
        int index;
        float value;
        float inc[2];
        float pan[2];
        float extraDelay[2];
    };
    // The alternation flag is 1 for the first grain, 0 for the second.
    const Case cases[] = {
        { 5, 0.5f, { 0.0f, 0.0f }, { 0.5f, 0.5f }, { 0.0f, 0.0f } },     // "Pitch" +0 %: hold one sample
        { 5, 1.0f, { -2.0f, -2.0f }, { 0.5f, 0.5f }, { 0.0f, 0.0f } },   // +200 %: double speed
        { 6, 0.0f, { -2.0f, 0.0f }, { 0.5f, 0.5f }, { 0.0f, 0.0f } },    // "Pit Mod1" Alt 100 %: inc ± 1
        { 10, 0.0f, { -1.0f, -1.0f }, { 0.0f, 1.0f }, { 0.0f, 0.0f } },  // "Pan Mod" Alt: hard left, hard right
        { 9, 0.0f, { -1.0f, -1.0f }, { 0.5f, 0.5f }, { 0.499f, 0.0f } }, // "Del Mod" Alt: 1.996·0.25 s extra
    };
    for (const auto& c : cases)
    {
        auto fx = make ({ { c.index, c.value } });
        for (int g = 0; g < 2; ++g)
        {
            int w;
            do
                w = fx->getWritePosition();
            while (! stepFrame (*fx));
            const auto& grain = fx->getNewGrain();
            EXPECT_FLOAT_EQ (grain.increment, c.inc[g]) << c.index << " grain " << g;
            EXPECT_FLOAT_EQ (grain.pan, c.pan[g]) << c.index << " grain " << g;
            // The start offset is the delay, or inc·L for grains that would overtake sooner.
            const float length = -1.0f / fx->getCrossfadeStep();
            const float offset = std::max ((0.25075f + c.extraDelay[g]) * 44100.0f, grain.increment * length);
            float expected = (float) w + offset + grain.increment; // read once since the start
            if (expected >= (float) fx->getLineLength())
                expected -= (float) fx->getLineLength();
            EXPECT_NEAR (grain.position, expected, 0.05f) << c.index << " grain " << g;
            // The previous grain carries on with its own settings.
            if (g == 1)
            {
                EXPECT_FLOAT_EQ (fx->getPreviousGrain().pan, c.pan[0]);
            }
        }
    }
}

TEST (GrainDelay, RandomVariationStaysWithinItsRange)
{
    auto fx = make ({ { 6, 1.0f }, { 9, 1.0f }, { 10, 1.0f } });
    float lowInc = 10.0f, highInc = -10.0f, lowPan = 10.0f, highPan = -10.0f;
    for (int g = 0; g < 200; ++g)
    {
        while (! stepFrame (*fx))
        {
        }
        const auto& grain = fx->getNewGrain();
        lowInc = std::min (lowInc, grain.increment);
        highInc = std::max (highInc, grain.increment);
        lowPan = std::min (lowPan, grain.pan);
        highPan = std::max (highPan, grain.pan);
        ASSERT_GE (grain.position, 0.0f);
        ASSERT_LT (grain.position, (float) fx->getLineLength());
    }
    // Random speed within inc ± 1 around −1, random pan over the whole field.
    EXPECT_GE (lowInc, -2.0f);
    EXPECT_LE (highInc, 0.0f);
    EXPECT_LT (lowInc, -1.8f);
    EXPECT_GT (highInc, -0.2f);
    EXPECT_GE (lowPan, 0.0f);
    EXPECT_LE (highPan, 1.0f);
    EXPECT_LT (lowPan, 0.1f);
    EXPECT_GT (highPan, 0.9f);
}

TEST (GrainDelay, KeytrackFollowsTheHeldKeyAndHoldsWithoutOne)
{
    float pitch = -10.0f;
    auto fx = make ({ { 4, 0.0f } }, 44100.0f, 120.0f, &pitch);
    // No key held since the rate was set: the step stays −1, a grain starts every frame.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (stepFrame (*fx));
    pitch = 69.0f * 0.057762265f; // A: 16.3516·e^p = 880 Hz
    stepFrame (*fx);
    EXPECT_NEAR (fx->getCrossfadeStep(), -880.0f / 44100.0f, 1e-4f);
    pitch = -10.0f; // released: the length stays
    for (int i = 0; i < 200; ++i)
        stepFrame (*fx);
    EXPECT_NEAR (fx->getCrossfadeStep(), -880.0f / 44100.0f, 1e-4f);
}

TEST (GrainDelay, FastGrainsOvertakingTheWritePositionStayInsideTheLine)
{
    // Long grains (200 ms), shortest delay (1 ms) and double speed forward or backward: the read
    // positions cross the write position and wrap around the line.
    for (float pitch : { 1.0f, 0.0f })
        for (float rate : { 8000.0f, 44100.0f, 192000.0f })
        {
            auto fx = make ({ { 0, 1.0f }, { 2, 0.0f }, { 3, 1.0f }, { 4, 1.0f }, { 5, pitch }, { 6, 1.0f }, { 7, 1.0f } }, rate);
            for (int b = 0; b < 40; ++b)
            {
                auto block = fxtest::testSignal (4096, rate, 1.0f);
                fxtest::run (*fx, block);
                ASSERT_TRUE (fxtest::allFinite (block)) << pitch << " " << rate;
                for (const auto* grain : { &fx->getNewGrain(), &fx->getPreviousGrain() })
                {
                    ASSERT_GE (grain->position, 0.0f);
                    ASSERT_LT (grain->position, (float) fx->getLineLength());
                }
            }
        }
}
} // namespace
