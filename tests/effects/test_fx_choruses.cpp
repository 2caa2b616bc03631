#include "effects/FX_Chorus.h"
#include "fx_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace fxtest;

namespace
{
template <typename Effect>
std::unique_ptr<Effect> configured (float rate, std::initializer_list<std::pair<int, float>> settings)
{
    auto fx = std::make_unique<Effect>();
    for (auto [index, value] : settings)
        fx->setParameter (index, value);
    fx->setSampleRate (rate);
    return fx;
}

std::vector<float> sine (int frames, float rate, float frequency, float level = 1.0f)
{
    std::vector<float> b ((size_t) frames * 2);
    for (int i = 0; i < frames; ++i)
        b[(size_t) 2 * i] = b[(size_t) 2 * i + 1] = level * (float) std::sin (2.0 * M_PI * frequency * i / rate);
    return b;
}

float largestFrameStep (const std::vector<float>& b, int from)
{
    float most = 0.0f;
    for (size_t i = (size_t) 2 * (size_t) from + 2; i < b.size(); ++i)
        most = std::max (most, std::fabs (b[i] - b[i - 2]));
    return most;
}
} // namespace

TEST (Choruses, MixEndsGiveTheInputOrTheWetAlone)
{
    // Mix 1: dry 0 and the wet weights 0.5, 0.25, 1 and 0.2.
    KFX_Chorus chorus;
    KFX_QuadChorus quad;
    KFX_SpaceChorus space;
    KFX_Ensemble ensemble;
    chorus.setParameter (chorusMix, 1.0f);
    quad.setParameter (quadChorusMix, 1.0f);
    space.setParameter (spaceChorusMix, 1.0f);
    ensemble.setParameter (ensembleMix, 1.0f);
    EXPECT_FLOAT_EQ (chorus.getWet(), 0.5f);
    EXPECT_FLOAT_EQ (quad.getWet(), 0.25f);
    EXPECT_FLOAT_EQ (space.getWet(), 1.0f);
    EXPECT_FLOAT_EQ (ensemble.getWet(), 0.2f);
    for (float dry : { chorus.getDry(), quad.getDry(), space.getDry(), ensemble.getDry() })
        EXPECT_FLOAT_EQ (dry, 0.0f);

    // Mix 0: each output is exactly its input, while the line keeps running underneath.
    std::vector<std::unique_ptr<KFX>> all;
    all.push_back (configured<KFX_Chorus> (48000.0f, { { 0, 0.0f } }));
    all.push_back (configured<KFX_QuadChorus> (48000.0f, { { 0, 0.0f } }));
    all.push_back (configured<KFX_SpaceChorus> (48000.0f, { { 0, 0.0f } }));
    all.push_back (configured<KFX_Ensemble> (48000.0f, { { 0, 0.0f } }));
    for (auto& fx : all)
    {
        const auto in = testSignal (3000, 48000.0f);
        auto b = in;
        run (*fx, b);
        EXPECT_EQ (b, in) << name (*fx, -1);
    }
}

TEST (Choruses, PreDelayZeroStillDelaysOneSample)
{
    // Depth 0, pre-delay 0, mix 1: the chorus is the sum of both inputs one frame late, halved,
    // once the taps have glided to their target (one update interval).
    auto fx = configured<KFX_Chorus> (48000.0f, { { 0, 1.0f }, { 3, 0.0f }, { 4, 0.0f } });
    const auto in = testSignal (2048, 48000.0f);
    auto b = in;
    run (*fx, b);
    for (int i = 600; i < 2048; ++i)
    {
        const float expected = 0.5f * (in[(size_t) 2 * (i - 1)] + in[(size_t) 2 * (i - 1) + 1]);
        ASSERT_NEAR (b[(size_t) 2 * i], expected, 1e-5f) << i;
        ASSERT_NEAR (b[(size_t) 2 * i + 1], expected, 1e-5f) << i;
    }
}

TEST (Choruses, DepthAndRateChangesGlideInsteadOfJumping)
{
    // A 50 Hz sine moves at most 0.0066 per frame; a jump of the read position by hundreds of
    // samples would show as a step of up to 2. Gliding taps keep every step small.
    std::vector<std::unique_ptr<KFX>> all;
    all.push_back (std::make_unique<KFX_Chorus>());
    all.push_back (std::make_unique<KFX_QuadChorus>());
    all.push_back (std::make_unique<KFX_Ensemble>());
    for (auto& fx : all)
    {
        fx->setParameter (0, 1.0f);
        fx->setParameter (3, 1.0f);
        fx->setSampleRate (48000.0f);
        auto b = sine (16384, 48000.0f, 50.0f, 0.5f);
        char flag = 0;
        fx->process (b.data(), 8192, 0.0, &flag);
        fx->setParameter (3, 0.0f); // the whole depth at once
        fx->setParameter (2, 1.0f); // and the fastest rate
        fx->process (b.data() + 2 * 8192, 8192, 0.0, &flag);
        EXPECT_LT (largestFrameStep (b, 4096), 0.06f) << name (*fx, -1);
    }
}

TEST (Choruses, DepthRateAndToneFollowTheirFormulas)
{
    // Rate 1 (20 Hz) limits the chorus depth by 0.02/20 s: 0.001·48000·0.5 = 24 samples at depth 1.
    auto chorus = configured<KFX_Chorus> (48000.0f, { { 2, 1.0f }, { 3, 1.0f }, { 4, 0.5f } });
    EXPECT_NEAR (chorus->getDepth(), 24.0f, 0.01f);
    EXPECT_NEAR (chorus->getRate(), 20.0f, 0.01f);
    chorus->setParameter (2, 0.5f);
    EXPECT_NEAR (chorus->getPhaseStep(), 677.2988f / 48000.0f, 1e-6f);
    EXPECT_NEAR (chorus->getPreDelay(), 1.0f + 0.024f * 48000.0f * 0.5f, 1e-3f);
    // The rate position after a full set-up is position 2's; position 1 alone moves it later.
    chorus->setParameter (1, 0.0f);
    EXPECT_NEAR (chorus->getRate(), 0.05f, 1e-4f);

    // Tone 0.5 feeds the low-pass with c = (0.25·160000 + 4000)/fs = 44000/fs; just above, the
    // high-pass with c = (0.0001·32000 + 50)/fs.
    auto quad = configured<KFX_QuadChorus> (44100.0f, { { 5, 0.5f } });
    EXPECT_FALSE (quad->feedsHighPass());
    EXPECT_NEAR (quad->getToneCoefficient(), 44000.0f / 44100.0f, 1e-6f);
    quad->setParameter (5, 0.51f);
    EXPECT_TRUE (quad->feedsHighPass());
    EXPECT_NEAR (quad->getToneCoefficient(), 53.2f / 44100.0f, 1e-6f);
    quad->setParameter (6, 1.0f);
    EXPECT_FLOAT_EQ (quad->getFeedback(), -0.24f);
    // Quad depth (0.048 − 0.032·0.5)·44100·1 at depth 1 and rate 0.5.
    quad->setParameter (3, 1.0f);
    EXPECT_NEAR (quad->getDepth(), 0.032f * 44100.0f, 0.05f);

    // Below 44.1 kHz the two-integrator filters would turn unstable; their coefficient stays at 1.
    auto lowQuad = configured<KFX_QuadChorus> (8000.0f, { { 0, 1.0f }, { 5, 0.5f }, { 6, 1.0f } });
    EXPECT_FLOAT_EQ (lowQuad->getToneCoefficient(), 1.0f);
    auto lowSpace = configured<KFX_SpaceChorus> (8000.0f, { { 0, 1.0f }, { 5, 1.0f } });
    EXPECT_FLOAT_EQ (lowSpace->getCrossover(), 1.0f);
    for (KFX* fx : { (KFX*) lowQuad.get(), (KFX*) lowSpace.get() })
    {
        float most = 0.0f;
        for (int block = 0; block < 40; ++block)
        {
            auto b = testSignal (1000, 8000.0f, 1.0f);
            run (*fx, b);
            ASSERT_TRUE (allFinite (b));
            for (float x : b)
                most = std::max (most, std::fabs (x));
        }
        EXPECT_LT (most, 10.0f) << name (*fx, -1);
    }
}

TEST (Choruses, NamesAndTexts)
{
    KFX_Chorus chorus;
    KFX_QuadChorus quad;
    KFX_SpaceChorus space;
    KFX_Ensemble ensemble;
    EXPECT_EQ (name (chorus, -1), "Chorus");
    EXPECT_EQ (name (quad, -1), "Quad Chorus");
    EXPECT_EQ (name (space, -1), "Space Chorus");
    EXPECT_EQ (name (ensemble, -1), "Ensemble");
    EXPECT_EQ (name (chorus, chorusSync), "");
    EXPECT_EQ (name (chorus, chorusPreDelay), "Pre Del");
    EXPECT_EQ (name (quad, quadChorusTone), "Tone");
    EXPECT_EQ (name (quad, quadChorusFeedback), "Feedback");
    EXPECT_EQ (name (space, spaceChorusCrossover), "Crossover");
    EXPECT_EQ (name (ensemble, ensembleShimmer), "Shimmer");
    EXPECT_EQ (name (ensemble, ensembleWidth), "Width");

    EXPECT_EQ (text (chorus, chorusPreDelay, 0.0f), " 0.0 ms");
    EXPECT_EQ (text (chorus, chorusPreDelay, 1.0f), "24.0 ms");
    EXPECT_EQ (text (space, spaceChorusPreDelay, 0.5f), "12.0 ms");
    EXPECT_EQ (text (quad, quadChorusPreDelay, 1.0f), "24.0 ms");
    // The text says 1 Hz at 0.5 although the chorus modulation then runs at about 0.42 Hz.
    EXPECT_EQ (text (chorus, chorusRate), "1.00 Hz");
    EXPECT_EQ (text (quad, quadChorusTone, 0.0f), "-100 %");
    EXPECT_EQ (text (quad, quadChorusTone, 0.5f), "0 %");
    EXPECT_EQ (text (ensemble, ensembleShimmer, 0.25f), "25 %");
    EXPECT_EQ (text (space, spaceChorusCrossover, 0.5f), "50 %");
}

TEST (Choruses, WidthZeroGivesBothEnsembleOutputsTheSameSum)
{
    auto fx = configured<KFX_Ensemble> (44100.0f, { { 0, 1.0f }, { 4, 1.0f } });
    auto b = testSignal (4096, 44100.0f);
    run (*fx, b);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (b[(size_t) 2 * i], b[(size_t) 2 * i + 1]) << i;

    fx->setParameter (5, 1.0f);
    auto c = testSignal (4096, 44100.0f);
    run (*fx, c);
    float difference = 0.0f;
    for (int i = 0; i < 4096; ++i)
        difference = std::max (difference, std::fabs (c[(size_t) 2 * i] - c[(size_t) 2 * i + 1]));
    EXPECT_GT (difference, 0.01f);
}
