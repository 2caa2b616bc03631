#include "effects/EffectCatalogue.h"
#include "effects/EffectFactory.h"
#include "effects/FX_EarlyReflections.h"
#include "effects/FX_Resonators.h"

#include "fx_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
using fxtest::name;
using fxtest::text;

template <typename Effect>
std::unique_ptr<Effect> make (std::initializer_list<std::pair<int, float>> settings, float rate = 48000.0f)
{
    auto fx = std::make_unique<Effect>();
    fx->setSampleRate (rate);
    for (auto [i, v] : settings)
        fx->setParameter (i, v);
    return fx;
}

// 1200 · log2 of a length ratio: how many cents band b sounds above band 0.
double centsAbove (const KFX_Resonators& fx, int band)
{
    return 1200.0 * std::log2 ((double) fx.getBandLength (0) / (double) fx.getBandLength (band));
}

TEST (Ambience, NamesAndTimeTexts)
{
    std::unique_ptr<KFX> early (createEffect (EffectIndex::EarlyReflections, nullptr, 0));
    std::unique_ptr<KFX> over (createEffect (EffectIndex::Overheads, nullptr, 0));
    std::unique_ptr<KFX> reso (createEffect (EffectIndex::TunedResonators, nullptr, 0));
    EXPECT_EQ (name (*early, -1), "Early Reflections");
    EXPECT_EQ (name (*over, -1), "Overheads");
    EXPECT_EQ (name (*reso, -1), "Tuned Resonators");
    EXPECT_EQ (name (*over, 6), "Room Size");
    EXPECT_EQ (name (*early, 5), "");
    for (KFX* fx : { early.get(), over.get() })
    {
        EXPECT_EQ (text (*fx, 2, 1.0f), "250 ms");
        EXPECT_FLOAT_EQ (fx->parseParameterText (2, "62.5"), 0.5f);
        EXPECT_FLOAT_EQ (fx->parseParameterText (2, "-3"), 0.0f);
        EXPECT_EQ (text (*fx, 4, 0.75f), "25 %");
    }
}

TEST (EarlyReflections, TimeZeroGivesTenFramesAndGainPointNine)
{
    auto early = make<KFX_EarlyRef> ({ { 2, 0.0f } });
    EXPECT_EQ (early->getBaseLength(), 10);
    EXPECT_FLOAT_EQ (early->getGain(), 0.9f);
    auto over = make<KFX_Overheads> ({ { 2, 0.0f } });
    EXPECT_EQ (over->getBaseLength(), 10);

    // Time 1 at 48 kHz: floor(0.025 · 48000) + 10 = 1210 frames, gain 0.5.
    early->setParameter (earlyReflectionsTime, 1.0f);
    EXPECT_EQ (early->getBaseLength(), 1210);
    EXPECT_FLOAT_EQ (early->getGain(), 0.5f);
}

TEST (EarlyReflections, MixZeroPassesTheInputAndMixOneOnlyTheWetSignal)
{
    for (bool overheads : { false, true })
    {
        auto build = [&] (float mix) -> std::unique_ptr<KFX>
        {
            if (overheads)
                return make<KFX_Overheads> ({ { 0, mix }, { 2, 0.3f } });
            return make<KFX_EarlyRef> ({ { 0, mix }, { 2, 0.3f } });
        };
        const auto in = fxtest::testSignal (3000, 48000.0f);
        auto dry = build (0.0f);
        auto out = in;
        fxtest::run (*dry, out);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ (out[i], in[i]);

        // The wet signal depends only on the sum of the channels.
        auto wet = build (1.0f);
        auto swapped = in;
        for (size_t i = 0; i < swapped.size(); i += 2)
            std::swap (swapped[i], swapped[i + 1]);
        auto wetAgain = build (1.0f);
        auto a = in;
        fxtest::run (*wet, a);
        fxtest::run (*wetAgain, swapped);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR (a[i], swapped[i], 1e-6f) << overheads << " " << i;
    }
}

TEST (Overheads, LongestSpanStaysInsideTheHalfSecondBuffer)
{
    // Time 1, Room Size 1 at 44.1 kHz: e0 = 1112, r = 1.15; stage lengths 1112, 1278, 1432, 1647,
    // 1528, 1757, 1898, 2183: 12835 frames in a buffer of 22050.
    auto fx = make<KFX_Overheads> ({ { 2, 1.0f }, { 6, 1.0f } }, 44100.0f);
    int offsets[9];
    fx->getStageOffsets (offsets);
    EXPECT_EQ (offsets[1], 1112);
    EXPECT_EQ (offsets[8], 12835);
    EXPECT_EQ (fx->getBufferLength(), 22050);

    // No feedback: an impulse has died out completely once it has passed the chains.
    fx->setParameter (overheadsMix, 1.0f);
    std::vector<float> b (2 * 20000, 0.0f);
    b[0] = 1.0f;
    fxtest::run (*fx, b);
    std::vector<float> later (2 * 4000, 0.0f);
    fxtest::run (*fx, later);
    float energyEarly = 0.0f, energyLate = 0.0f;
    for (float x : b)
        energyEarly += x * x;
    for (float x : later)
        energyLate += x * x;
    EXPECT_GT (energyEarly, 0.01f);
    EXPECT_LT (energyLate, 1e-6f * energyEarly);
}

TEST (Resonators, BandsCountAndSpread)
{
    auto fx = make<KFX_Resonators> ({ { 2, 0.0f }, { 9, 1.0f } });
    EXPECT_EQ (fx->getBandCount(), 1);
    EXPECT_FLOAT_EQ (fx->getPan (0), 0.5f);
    EXPECT_EQ (text (*fx, tunedResonatorsBands), "1");

    fx->setParameter (tunedResonatorsBands, 1.0f);
    EXPECT_EQ (fx->getBandCount(), 7);
    EXPECT_EQ (text (*fx, tunedResonatorsBands), "7");
    // Width 1: from 0 to 1 in steps of 1/6.
    EXPECT_FLOAT_EQ (fx->getPan (0), 0.0f);
    EXPECT_NEAR (fx->getPan (3), 0.5f, 1e-6f);
    EXPECT_NEAR (fx->getPan (6), 1.0f, 1e-6f);
    EXPECT_NEAR (fx->parseParameterText (tunedResonatorsBands, "4"), 3.0f / 6.9f, 1e-6f);
}

TEST (Resonators, SpacingPicksMajorMinorOrEqualSteps)
{
    struct Case
    {
        float spacing;
        const char* text;
        double cents[7];
    };
    // Each band is one step of 222.22·s cents above the last; a lengthened band is a semitone lower.
    const Case cases[] = {
        { 1.0f, "Major", { 0, 222.22, 444.44, 566.67, 788.89, 1011.11, 1233.33 } },
        { 0.93f, "Minor", { 0, 206.67, 313.33, 520.0, 726.67, 833.33, 1040.0 } },
        { 0.5f, "111 cent", { 0, 111.11, 222.22, 333.33, 444.44, 555.55, 666.66 } },
        { 0.9f, "200 cent", { 0, 200, 400, 600, 800, 1000, 1200 } },
    };
    auto fx = make<KFX_Resonators> ({ { 2, 1.0f } });
    for (const auto& c : cases)
    {
        fx->setParameter (tunedResonatorsSpacing, c.spacing);
        EXPECT_EQ (text (*fx, tunedResonatorsSpacing), c.text);
        for (int b = 0; b < 7; ++b)
            EXPECT_NEAR (centsAbove (*fx, b), c.cents[b], 0.05) << c.spacing << " band " << b;
    }
}

TEST (Resonators, RootDetuneAndDecayTexts)
{
    auto fx = make<KFX_Resonators> ({ { 3, 0.0f }, { 4, 0.0f } });
    EXPECT_EQ (text (*fx, tunedResonatorsRoot), "C0");
    EXPECT_EQ (text (*fx, tunedResonatorsRoot, 1.0f), "C6");
    // Out-of-range values are held at the ends of the keyboard range.
    EXPECT_EQ (text (*fx, tunedResonatorsRoot, 7.0f), "C6");
    EXPECT_EQ (text (*fx, tunedResonatorsRoot, -3.0f), "C0");
    EXPECT_EQ (text (*fx, tunedResonatorsRoot, std::numeric_limits<float>::quiet_NaN()), "C0");
    EXPECT_EQ (text (*fx, tunedResonatorsDetune, 0.0f), "-50 cent");
    EXPECT_EQ (text (*fx, tunedResonatorsDetune, 1.0f), "+50 cent");
    EXPECT_FLOAT_EQ (fx->parseParameterText (tunedResonatorsDetune, "0"), 0.5f);

    // Root 0 without detune: f0 = 440 · e^(−45.5 · ln2/12) ≈ 31.78 Hz, so L1 ≈ 48000 / 31.78.
    EXPECT_NEAR (fx->getBandLength (0), 48000.0 / (440.0 * std::pow (2.0, -45.5 / 12.0)), 0.01);
    EXPECT_LE (fx->getBandLength (0), (float) fx->getBufferLength());

    fx->setParameter (tunedResonatorsDecay, 0.0f);
    EXPECT_EQ (text (*fx, tunedResonatorsDecay), "992.3 dB/s");
    fx->setParameter (tunedResonatorsDecay, 1.0f);
    EXPECT_EQ (text (*fx, tunedResonatorsDecay), "0.1 dB/s");
}

TEST (Resonators, TrackingFoldsTheNoteIntoTheBufferByOctaves)
{
    float pitch = -10.0f;
    auto fx = std::make_unique<KFX_Resonators>();
    fx->setModulationSource (&pitch);
    fx->setSampleRate (48000.0f);
    fx->setParameter (tunedResonatorsBands, 1.0f);
    fx->setParameter (tunedResonatorsTracking, 1.0f);
    EXPECT_EQ (name (*fx, tunedResonatorsTracking), "Key/Rel");
    EXPECT_EQ (text (*fx, tunedResonatorsTracking), "100 Trk");
    const float N = (float) fx->getBufferLength();
    std::vector<float> b (2 * 64, 0.0f);

    // Key 60 gives a scale of 32 · e^(−60 · ln2/12) = 1.
    pitch = 60.0f * 0.057762265f;
    fxtest::run (*fx, b);
    EXPECT_NEAR (fx->getLengthScale(), 1.0f, 1e-5f);

    // Key 0 would stretch the longest band 32-fold: folded down by octaves to fit the buffer.
    pitch = 0.0f;
    fxtest::run (*fx, b);
    const float longest = fx->getLengthScale() * fx->getBandLength (0);
    EXPECT_LE (longest, N);
    EXPECT_GT (longest, N / 2);
    EXPECT_NEAR (std::log2 (fx->getLengthScale() / 32.0f), std::round (std::log2 (fx->getLengthScale() / 32.0f)), 1e-5);

    // Key 127 would make the shortest band shorter than 2 frames: folded up.
    pitch = 127.0f * 0.057762265f;
    fxtest::run (*fx, b);
    EXPECT_GE (fx->getLengthScale() * fx->getBandLength (6), 2.0f);

    // With no key held, and for pitches that are not numbers or far outside any keyboard, the
    // scale found last stays.
    const float kept = fx->getLengthScale();
    for (float p : { -10.0f, std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f, std::numeric_limits<float>::infinity() })
    {
        pitch = p;
        fxtest::run (*fx, b);
        EXPECT_FLOAT_EQ (fx->getLengthScale(), kept) << p;
        EXPECT_TRUE (fxtest::allFinite (b));
    }

    fx->setParameter (tunedResonatorsTracking, 0.5f);
    fxtest::run (*fx, b);
    EXPECT_FLOAT_EQ (fx->getLengthScale(), 1.0f);
    EXPECT_EQ (text (*fx, tunedResonatorsTracking), "0 Fix");
}

TEST (Resonators, ImpulseRingsAtTheBandPitch)
{
    // One band at root 0.5 (note 60), an open loop filter and the slowest decay: the ring repeats
    // every L1 frames.
    auto fx = make<KFX_Resonators> ({ { 0, 1.0f }, { 2, 0.0f }, { 3, 0.5f }, { 6, 1.0f }, { 8, 1.0f } });
    const int L = (int) (fx->getBandLength (0) + 0.5f);
    std::vector<float> b (2 * 4 * L, 0.0f);
    b[0] = 1.0f;
    fxtest::run (*fx, b);
    int peaks[3] = {};
    for (int k = 1; k <= 3; ++k)
    {
        int best = (k - 1) * L + 1;
        for (int i = (k - 1) * L + 1; i < (k + 1) * L - L / 2; ++i)
            if (std::fabs (b[2 * i]) > std::fabs (b[2 * best]))
                best = i;
        peaks[k - 1] = best;
    }
    EXPECT_NEAR (peaks[1] - peaks[0], L, 1);
    EXPECT_NEAR (peaks[2] - peaks[1], L, 1);
}
} // namespace
