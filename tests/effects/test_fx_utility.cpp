/*
 * Checks four stereo effects by their output samples, their reported delays and the names and
 * texts of their settings. Most tests build an effect through configured, pass an interleaved
 * left/right buffer to fxtest::run, which overwrites it in place, and compare the result with
 * values worked out from the settings. No effect is shared between tests, but a second run or a
 * later setParameter on the same effect continues from the state left behind.
 */
#include "effects/EffectCatalogue.h"
#include "effects/EffectFactory.h"
#include "effects/FX_Utility.h"

#include "fx_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using fxtest::name;
using fxtest::text;

// The order matters: settings given here are in place before setSampleRate, so an effect starts at
// them. The volume tests rely on this: a value of 1.0 passed here gives gain 4 from the first
// frame, while the same value set later is approached by a ramp.
template <typename Effect>
std::unique_ptr<Effect> configured (std::initializer_list<std::pair<int, float>> settings, float rate = 48000.0f)
{
    auto fx = std::make_unique<Effect>();
    // The second argument is beats per sample: 120 bpm is 2 beats per second, so 2 / 48000 at the
    // default rate.
    fx->setTempo (120.0f, 2.0f / rate);
    for (auto [i, v] : settings)
        fx->setParameter (i, v);
    fx->setSampleRate (rate);
    return fx;
}

// Only frame 0 is non-zero, so the index of a later non-zero frame is the delay itself. frames
// must be at least 1, since both channels of frame 0 are written unchecked.
std::vector<float> impulse (int frames, float left, float right)
{
    std::vector<float> b ((size_t) frames * 2, 0.0f);
    b[0] = left;
    b[1] = right;
    return b;
}

TEST (Volume, NamesTextsAndGain)
{
    auto fx = configured<KFX_Vol> ({ { 0, 1.0f } });
    EXPECT_EQ (name (*fx, -1), "Volume");
    EXPECT_EQ (name (*fx, 0), "Volume");
    EXPECT_EQ (name (*fx, 3), "");
    EXPECT_EQ (text (*fx, 3, 0.5f), "");
    EXPECT_EQ (text (*fx, 0, 0.005f), "-oo");
    // With a gain of 4 v², 0.5 gives 1 or 0 dB, 0.25 gives 0.25 or about -12 dB, and 0.005 gives
    // 0.0001, which is shown as minus infinity.
    EXPECT_EQ (text (*fx, 0, 0.5f), "+0.0 dB");
    EXPECT_EQ (text (*fx, 0), "+12.0 dB");
    EXPECT_EQ (text (*fx, 0, 0.25f), "-12.0 dB");

    // Gain 4 v² = 4 from the start; the silence flag is left as it is, silent or not.
    std::vector<float> b = { 0.25f, -0.125f, 0.1f, 0.0f };
    EXPECT_TRUE (fxtest::run (*fx, b, true));
    // Exact comparison works because a factor of 4 only changes a float's exponent, so 4 × 0.1f is
    // the same float as 0.4f.
    EXPECT_EQ (b, (std::vector<float> { 1.0f, -0.5f, 0.4f, 0.0f }));
    EXPECT_FALSE (fxtest::run (*fx, b, false));
}

TEST (Volume, GlidesWithTheBlockRamp)
{
    auto fx = configured<KFX_Vol> ({ { 0, 0.5f } });
    fx->setParameter (0, 1.0f); // target 4 from 1
    std::vector<float> b (2 * 64, 1.0f);
    // The ramp step is fixed for the block, so the last sample is 1.192. Moving by 0.001 of the
    // remaining distance in each frame would end near 1.186, outside the tolerance.
    fxtest::run (*fx, b);
    // 64 frames of (4 - 1) × 0.001 each.
    EXPECT_NEAR (b.back(), 1.0f + 64 * 0.003f, 1e-4f);
}

TEST (ModulateLR, MixZeroReturnsTheChosenDrySignals)
{
    // Setting 5 picks the dry signal: 0 sends left to both outputs, 0.5 keeps the two channels, 1
    // sends right to both.
    struct Case
    {
        float thru;
        float left, right;
    };
    for (float mode : { 0.0f, 0.3f, 0.6f })
        for (auto c : { Case { 0.0f, 0.5f, 0.5f }, Case { 0.5f, 0.5f, -0.25f }, Case { 1.0f, -0.25f, -0.25f } })
        {
            auto fx = configured<KFX_Mod_L_R> ({ { 0, 0.0f }, { 2, mode }, { 5, c.thru } });
            std::vector<float> b (2 * 200);
            for (size_t i = 0; i < b.size(); i += 2)
            {
                b[i] = 0.5f;
                b[i + 1] = -0.25f;
            }
            fxtest::run (*fx, b);
            for (size_t i = 0; i < b.size(); i += 2)
            {
                ASSERT_EQ (b[i], c.left) << mode << " " << c.thru;
                ASSERT_EQ (b[i + 1], c.right) << mode << " " << c.thru;
            }
        }
}

TEST (ModulateLR, EnvDuckWithSilentLeftRaisesTheRightByFourTimesMix)
{
    // Envelope → (2 - 0)² = 4; right = (1 - m²) r + 4 m r = 2.75 r at m = 0.5.
    auto fx = configured<KFX_Mod_L_R> ({ { 0, 0.5f }, { 2, 0.6f } });
    std::vector<float> b (2 * 48000);
    for (size_t i = 0; i < b.size(); i += 2)
        b[i + 1] = 0.1f;
    fxtest::run (*fx, b);
    EXPECT_NEAR (b.back(), 0.275f, 1e-4f);
    EXPECT_NEAR (b[b.size() - 2], 0.2f, 1e-4f); // w = 4 m r goes to both outputs; the dry left is 0
}

TEST (ModulateLR, TextsFollowTheCurrentSetting)
{
    auto fx = configured<KFX_Mod_L_R> ({ { 2, 0.9f }, { 5, 0.0f } });
    EXPECT_EQ (name (*fx, -1), "Modulate L->R");
    // The value passed is ignored for settings 2 and 5: the text comes from the stored setting,
    // 0.9 here, although 0.0 is passed. Setting 4 below does use the value passed.
    EXPECT_EQ (text (*fx, 2, 0.0f), "Vocoder");
    EXPECT_EQ (text (*fx, 5, 1.0f), "Left");
    fx->setParameter (2, 0.3f);
    fx->setParameter (5, 7.0f);
    EXPECT_EQ (text (*fx, 2, 0.9f), "Env Mod");
    EXPECT_EQ (text (*fx, 5, 0.0f), "Right");
    fx->setParameter (2, NAN);
    EXPECT_EQ (text (*fx, 2), "Ring Mod");
    EXPECT_EQ (text (*fx, 4, 1.0f), "+20.0 dB");
}

TEST (ModulateLR, VocoderBandsRunInOctaveSteps)
{
    // Over one 128-frame cycle band k runs 128 / 2^k times.
    int runs[KFX_Mod_L_R::vocoderBands] = {};
    // bandsRunAt returns a count, so the bands from 0 up to that count run together; a count above
    // vocoderBands would write past the end of runs.
    for (int counter = 0; counter < 128; ++counter)
        for (int k = 0; k < KFX_Mod_L_R::bandsRunAt (counter); ++k)
            ++runs[k];
    for (int k = 0; k < KFX_Mod_L_R::vocoderBands; ++k)
        EXPECT_EQ (runs[k], 128 >> k) << k;

    auto fx = configured<KFX_Mod_L_R> ({ { 0, 1.0f }, { 2, 1.0f } });
    auto b = fxtest::testSignal (9600, 48000.0f, 0.8f);
    fxtest::run (*fx, b);
    EXPECT_TRUE (fxtest::allFinite (b));
}

TEST (PitchShift, CentredRatesArePlainDelays)
{
    // Rates 0, Latency 0 (N = 240 at 48 kHz), Delay 0.5 unsynced: d = 0.25075 × 48000 = 12036,
    // extra = 12036 - 120. With the phase at rest the window weights its far tap fully, so an
    // impulse comes back extra + N frames later, untouched.
    auto fx = configured<KFX_Pitch> ({ { 0, 1.0f }, { 2, 0.5f }, { 3, 0.5f }, { 4, 0.0f }, { 5, 0.5f }, { 7, 0.25f } });
    EXPECT_EQ (fx->getWindow(), 240);
    EXPECT_NEAR (fx->getExtraDelay(), 11916, 1);
    // The impulse is due at frame 11916 + 240 = 12156, so 14000 frames are enough to see it and
    // the silence after it.
    auto b = impulse (14000, 1.0f, -0.5f);
    fxtest::run (*fx, b);
    const int at = fx->getExtraDelay() + fx->getWindow();
    for (int i = 0; i < 14000; ++i)
    {
        ASSERT_EQ (b[(size_t) 2 * i], i == at ? 1.0f : 0.0f) << i;
        ASSERT_EQ (b[(size_t) 2 * i + 1], i == at ? -0.5f : 0.0f) << i;
    }
}

TEST (PitchShift, NoDelayRoutingDropsExtraDelayAndFeedback)
{
    auto fx = configured<KFX_Pitch> ({ { 0, 1.0f }, { 4, 0.0f }, { 5, 0.5f }, { 6, 1.0f }, { 7, 0.5f } });
    EXPECT_EQ (fx->getRouting(), 2);
    EXPECT_EQ (text (*fx, 7, 0.0f), "No Delay");
    auto b = impulse (2000, 1.0f, 1.0f);
    fxtest::run (*fx, b);
    int nonZero = 0;
    for (int i = 0; i < 2000; ++i)
        if (b[(size_t) 2 * i] != 0.0f)
        {
            ++nonZero;
            EXPECT_EQ (i, 240);
        }
    EXPECT_EQ (nonZero, 1);

    // With routing 1 the same feedback repeats the impulse.
    fx->setParameter (7, 0.25f);
    // A pass takes about 12156 frames, so 30000 leave room for the first return and one repeat
    // near 24312. The 0.5 threshold skips weaker echoes.
    auto c = impulse (30000, 1.0f, 1.0f);
    fxtest::run (*fx, c);
    int repeats = 0;
    for (size_t i = 0; i < c.size(); i += 2)
        repeats += std::fabs (c[i]) > 0.5f ? 1 : 0;
    EXPECT_GE (repeats, 2);
}

TEST (PitchShift, SyncedDelayKeepsItsBeatWhenTheTempoIsUnusable)
{
    // 120 bpm at 48 kHz: 24000 samples per beat; Delay 0.5 reads division int(0.5 × 20.9) = 10,
    // one cycle per beat: d = 24000, extra = 24000 - 120.
    auto fx = configured<KFX_Pitch> ({ { 1, 1.0f }, { 4, 0.0f }, { 5, 0.5f } });
    EXPECT_EQ (fx->getExtraDelay(), 23880);
    EXPECT_EQ (text (*fx, 5), "1/4");
    for (float bps : { 0.0f, -1.0f, NAN, INFINITY })
    {
        // The two arguments must agree: beats per sample × 60 × 48000 is bpm. None of these values
        // gives a usable beat length, so the last good delay of 23880 has to stay.
        fx->setTempo (bps * 60.0f * 48000.0f, bps);
        EXPECT_EQ (fx->getExtraDelay(), 23880) << bps;
    }
    // A nearly stopped tempo halves a huge beat down below one second.
    fx->setTempo (1e-30f, 1e-35f);
    // 1e-35 beats per sample is a beat of 1e35 samples. Halving until it fits into 48000 stops
    // somewhere above 24000, hence the two bounds, the lower one less half the window.
    EXPECT_GT (fx->getExtraDelay(), 24000 - 120);
    EXPECT_LE (fx->getExtraDelay(), 48000);
    // Delay 1: division 0 (1/8 cycle per beat) gives 192000, halved twice to 48000.
    fx->setTempo (120.0f, 2.0f / 48000.0f);
    fx->setParameter (5, 1.0f);
    EXPECT_EQ (fx->getExtraDelay(), 48000 - 120);
    fx->setParameter (1, 0.0f);
    EXPECT_EQ (text (*fx, 5), "1.000 s");
}

TEST (PitchShift, TextsFollowTheCurrentRouting)
{
    auto fx = configured<KFX_Pitch> ({ { 7, 1.0f } });
    EXPECT_EQ (name (*fx, -1), "Pitch Shift");
    EXPECT_EQ (text (*fx, 7, 0.0f), "R>L, R>R");
    fx->setParameter (7, -4.0f);
    EXPECT_EQ (text (*fx, 7, 1.0f), "L>L, L>R");
    fx->setParameter (7, NAN);
    EXPECT_EQ (fx->getRouting(), 0);
    EXPECT_EQ (text (*fx, 2, 1.0f), "12.00");
    EXPECT_EQ (text (*fx, 3, 0.0f), "-12.00");
    EXPECT_EQ (text (*fx, 4, 0.0f), "   5 ms");
}

TEST (Detune, NamesTextsAndOppositeRates)
{
    auto fx = configured<KFX_Detune> ({ { 0, 1.0f }, { 2, 1.0f } });
    EXPECT_EQ (name (*fx, -1), "Detune");
    EXPECT_EQ (name (*fx, 2), "Detune");
    EXPECT_EQ (name (*fx, 3), "Latency");
    EXPECT_EQ (text (*fx, 2), "50.0 cent");
    EXPECT_EQ (text (*fx, 3, 1.0f), "  40 ms");
    EXPECT_EQ (fx->getRouting(), 1);
    EXPECT_EQ (fx->getExtraDelay(), 0);

    // Right raised, left lowered: a sine's zero crossings come closer on the right.
    auto b = std::vector<float> (2 * 48000);
    for (int i = 0; i < 48000; ++i)
        b[(size_t) 2 * i] = b[(size_t) 2 * i + 1] = (float) std::sin (2 * M_PI * 1000.0 * i / 48000.0);
    fxtest::run (*fx, b);
    auto crossings = [&b] (int ch)
    {
        int n = 0;
        // Starts halfway in, past the onset, and compares neighbouring samples of one channel,
        // which are two floats apart. An unshifted 1000 Hz tone would give about 1000 sign changes
        // in these 24000 frames.
        for (size_t i = 2 * 24000 + ch; i + 2 < b.size(); i += 2)
            n += (b[i] < 0.0f) != (b[i + 2] < 0.0f) ? 1 : 0;
        return n;
    };
    EXPECT_GT (crossings (1), crossings (0));
}

TEST (PitchShifters, FactoryBuildsBothOnOneLayout)
{
    std::unique_ptr<KFX> pitch (createEffect (EffectIndex::PitchShift, nullptr, 0));
    std::unique_ptr<KFX> detune (createEffect (EffectIndex::Detune, nullptr, 0));
    ASSERT_NE (pitch, nullptr);
    ASSERT_NE (detune, nullptr);
    EXPECT_EQ (name (*pitch, -1), "Pitch Shift");
    EXPECT_EQ (name (*detune, -1), "Detune");
    static_assert (sizeof (KFX_Pitch) == sizeof (KFX_Detune));
    for (KFX* fx : { pitch.get(), detune.get() })
    {
        // Position 3 has the same kind and default in both effects, although Detune names it
        // Latency.
        EXPECT_EQ (fx->kinds[3], KFX::Delay);
        EXPECT_EQ (fx->values[3], 0.5f);
        std::vector<float> b (64, 0.5f), copy = b;
        fxtest::run (*fx, b); // no lines before setSampleRate: nothing happens
        EXPECT_EQ (b, copy);
    }
    std::unique_ptr<KFX> vol (createEffect (EffectIndex::Vol, nullptr, 0));
    std::unique_ptr<KFX> mod (createEffect (EffectIndex::ModulateLR, nullptr, 0));
    ASSERT_NE (vol, nullptr);
    ASSERT_NE (mod, nullptr);
    EXPECT_EQ (name (*vol, -1), "Volume");
}
} // namespace
