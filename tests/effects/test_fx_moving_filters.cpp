/*
 * Checks the vintage filter, the wah and the talk box by comparing their internal coefficients,
 * envelope stages and formants with values worked out by hand. The helper configured builds an
 * effect and hands over tempo, parameters and sample rate in that order; the tests then run blocks
 * in place and read the getters. Control values are refreshed while audio runs, so a block has to
 * be processed before a coefficient is read. Further tests cover dry passthrough at mix 0,
 * displayed texts, unusable tempo values and creation through the factory.
 */
#include "effects/EffectCatalogue.h"
#include "effects/EffectFactory.h"
#include "effects/FX_Filters.h"

#include "fx_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using fxtest::name;
using fxtest::text;

// Builds an effect at 120 bpm, which is 2 beats a second and so 2 / rate beats per frame. The
// sample rate is set last, after all the settings, so whatever it derives starts from the final
// parameter values. Positions not listed keep their defaults.
template <typename Effect>
std::unique_ptr<Effect> configured (std::initializer_list<std::pair<int, float>> settings, float rate = 48000.0f)
{
    auto fx = std::make_unique<Effect>();
    fx->setTempo (120.0f, 2.0f / rate);
    for (auto [i, v] : settings)
        fx->setParameter (i, v);
    fx->setSampleRate (rate);
    return fx;
}

TEST (VintageFilter, MixZeroGivesTheDryInputExactly)
{
    for (float stereo : { 0.0f, 1.0f })
    {
        auto fx = configured<KFX_Filter> ({ { 0, 0.0f }, { 3, 1.0f }, { 11, stereo } });
        auto in = fxtest::testSignal (3000, 48000.0f);
        auto out = in;
        fxtest::run (*fx, out);
        // Compares bit for bit, with parameter 3 at its maximum: at mix 0 not even a rounding
        // error of the filter path may reach the output.
        EXPECT_EQ (out, in) << stereo;
    }
}

TEST (VintageFilter, ResonanceAtTheCeilingAddsALittleOnSoundingBlocks)
{
    // Stereo, cutoff 1 (above the 0.85 ceiling), no LFO or envelope depth: B = 0.85, so
    // g = 0.85 + 0.8 × 0.85 × 0.15 = 0.952 and k = ((20C + 7)C + 2.5) × 0.15 × r' with
    // C = 0.484² = 0.234256: k = 0.7855866 r'.
    auto fx = configured<KFX_Filter> ({ { 2, 1.0f }, { 3, 1.0f }, { 6, 0.5f }, { 7, 0.5f }, { 11, 1.0f } });
    EXPECT_FLOAT_EQ (fx->getResonance(), 0.988f);
    std::vector<float> one (2, 0.1f);
    // One sounding frame is enough here, and the resonance term r' is lifted by 0.012 to exactly
    // 1.
    fxtest::run (*fx, one); // the first frame runs a control tick
    EXPECT_NEAR (fx->getStageCoefficient(), 0.952f, 1e-6f);
    EXPECT_NEAR (fx->getFeedbackAmount(), 0.7855866f * 1.0f, 1e-5f); // 0.988 + 0.012
    // These 16 frames reach the next control tick, which works the feedback out again; on a silent
    // block the lift is gone and r' is the plain 0.988.
    std::vector<float> silent (2 * 16, 0.0f);
    EXPECT_FALSE (fxtest::run (*fx, silent, true)); // tail: cleared at once
    EXPECT_NEAR (fx->getFeedbackAmount(), 0.7855866f * 0.988f, 1e-5f);
}

TEST (VintageFilter, SampleAndHoldAlternatesInSign)
{
    // LFO Rate 1 (200 Hz), S&H shape: the held value renews every cycle with the other sign.
    auto fx = configured<KFX_Filter> ({ { 5, 1.0f }, { 6, 0.0f } });
    float previous = fx->getHeldValue();
    int changes = 0;
    // 6400 frames at 200 Hz hold about 26 cycles, so more than 20 changes are due. A cycle lasts
    // 240 frames and a block 16, so reading once per block cannot miss a renewal.
    for (int block = 0; block < 400; ++block)
    {
        std::vector<float> b (2 * 16, 0.1f);
        fxtest::run (*fx, b);
        const float held = fx->getHeldValue();
        if (held != previous)
        {
            ++changes;
            // Zero has no sign to alternate from, so a change from or to it is counted but not
            // compared.
            if (previous != 0.0f && held != 0.0f)
            {
                ASSERT_NE (previous < 0.0f, held < 0.0f) << block;
            }
            previous = held;
        }
    }
    EXPECT_GT (changes, 20);
}

TEST (VintageFilter, TextsFromTheStoredState)
{
    auto fx = configured<KFX_Filter> ({ { 4, 0.55f }, { 5, 0.5f }, { 6, 0.25f }, { 8, 0.7f }, { 11, 1.0f } });
    EXPECT_EQ (name (*fx, -1), "Vintage Filter");
    EXPECT_EQ (name (*fx, 4), "Mode");
    EXPECT_EQ (name (*fx, 11), "Mode");
    EXPECT_EQ (name (*fx, 1), "");
    EXPECT_EQ (text (*fx, 4), "LP6 "); // int(3.245)
    // The mode text ignores the asked value and shows the stored 0.55, while the cutoff text
    // further down follows the asked one.
    EXPECT_EQ (text (*fx, 4, 0.0f), "LP6 ");
    EXPECT_EQ (text (*fx, 8, 0.0f), "LFO Rate"); // int(3.43)
    // The depth is measured from the middle: 0.25 lies half-way between 0.5 and the end, hence 50
    // %.
    EXPECT_EQ (text (*fx, 6, 0.25f), "S&H 50%");
    EXPECT_EQ (text (*fx, 6, 1.0f), "S&H 100%"); // the stored shape, the asked depth
    EXPECT_EQ (text (*fx, 5, 0.0f), "3.16 Hz");  // exp(8.29832 × 0.5 - 3), stored
    EXPECT_EQ (text (*fx, 11, 0.0f), "Stereo");
    EXPECT_EQ (text (*fx, 2, 0.0f), "30.8 Hz");
    EXPECT_EQ (text (*fx, 2, 1.0f), "30.54 kHz");
    // A mode value far above 1 must still end on a valid entry of the mode list.
    fx->setParameter (4, 9.0f);
    EXPECT_EQ (text (*fx, 4), "HP12");
}

TEST (VintageFilter, KeyPressRestartsTheEnvelope)
{
    auto fx = configured<KFX_Filter> ({ { 8, 0.3f } }); // A-R
    float pitch = -10.0f;
    // The effect reads the pitch through this pointer while it runs, so assigning to the local
    // variable below is what presses the key. The value -10 stands for no key.
    fx->setModulationSource (&pitch);
    EXPECT_EQ (fx->getEnvelopeStage(), 1);
    std::vector<float> b (64, 0.1f);
    fxtest::run (*fx, b);
    EXPECT_EQ (fx->getEnvelopeStage(), 2);
    pitch = 1.0f;
    // The jump from no key to a key takes the envelope from stage 2 back to stage 0 within this
    // block.
    fxtest::run (*fx, b);
    EXPECT_EQ (fx->getEnvelopeStage(), 0);
}

TEST (Wah, PedalModeTendsToTheEndsOfTheSweep)
{
    struct Case
    {
        float pedal, target;
    };
    for (auto c : { Case { 1.0f, 14900.0f / 48000.0f }, Case { 0.0f, 1700.0f / 48000.0f } })
    {
        auto fx = configured<KFX_Wah> ({ { 4, c.pedal }, { 5, 0.5f } });
        // Two seconds of signal give the coefficient time to close in on its target, which it
        // approaches gradually.
        auto b = fxtest::testSignal (96000, 48000.0f);
        fxtest::run (*fx, b);
        EXPECT_NEAR (fx->getFrequencyCoefficient(), c.target, 1e-5f) << c.pedal;
    }
}

TEST (Wah, MixZeroPassesAndTextsFollowTheStoredState)
{
    auto fx = configured<KFX_Wah> ({ { 0, 0.0f }, { 5, 1.0f } });
    auto in = fxtest::testSignal (2000, 48000.0f);
    auto out = in;
    fxtest::run (*fx, out);
    EXPECT_EQ (out, in);
    EXPECT_EQ (name (*fx, -1), "Wah Pedal");
    EXPECT_EQ (text (*fx, 5, 0.0f), "Mod Wah");
    EXPECT_EQ (text (*fx, 2, 1.0f), "1.00 Hz"); // free running: the stored rate
    EXPECT_EQ (text (*fx, 3, 1.0f), " 100 %");
    // With sync on, the rate text changes from the stored rate in Hz to a note division taken from
    // the asked value.
    fx->setParameter (1, 1.0f);
    EXPECT_EQ (text (*fx, 2, 0.5f), "1/4");
}

TEST (Wah, SyncedRunWithUnusableTempoStaysFinite)
{
    auto fx = configured<KFX_Wah> ({ { 1, 1.0f }, { 5, 1.0f } });
    // Both bad tempos arrive after the good one from configured, and the run adds a NaN beat
    // position, so neither the stored beat length nor the phase may turn the output into NaN.
    fx->setTempo (0.0f, 0.0f);
    fx->setTempo (NAN, NAN);
    auto b = fxtest::testSignal (4800, 48000.0f);
    fxtest::run (*fx, b, false, NAN);
    EXPECT_TRUE (fxtest::allFinite (b));
}

TEST (TalkBox, VowelPositionOneReadsEntrySixteen)
{
    auto fx = configured<KFX_TalkBox> ({ { 4, 1.0f }, { 5, 0.5f } }); // LFO and envelope depth 0 at 0.5
    std::vector<float> b (64, 0.0f);
    fxtest::run (*fx, b);
    // Turns a frequency in Hz into radians per sample, the unit in which the formants are held.
    const float w = 6.28318530718f / 48000.0f;
    EXPECT_NEAR (fx->getFormant1(), 450.0f * w, 1e-6f);
    EXPECT_NEAR (fx->getFormant2(), 680.0f * w, 1e-6f);
    EXPECT_EQ (text (*fx, 4), "OH");
    EXPECT_EQ (text (*fx, 4, 0.5f), "EH");
}

TEST (TalkBox, ModulationPastTheTableWraps)
{
    // Synced, beat 0: the LFO phase is -0.5; depth 1 gives 100 × 0.125 = 12.5, so
    // v = 16 + 0.5 × 12.5 = 22.25, which wraps to 4.25: a quarter from (700, 940) to (780, 1090).
    auto fx = configured<KFX_TalkBox> ({ { 1, 1.0f }, { 3, 1.0f }, { 4, 1.0f }, { 5, 0.5f } });
    fx->setTempo (1e-9f, 1e-14f); // practically no LFO step within the block
    std::vector<float> b (64, 0.0f);
    fxtest::run (*fx, b, false, 0.0);
    const float w = 6.28318530718f / 48000.0f;
    // A quarter of the way between the two entries: 700 + 0.25 × 80 = 720 and 940 + 0.25 × 150 =
    // 977.5.
    EXPECT_NEAR (fx->getFormant1(), 720.0f * w, 1e-5f);
    EXPECT_NEAR (fx->getFormant2(), 977.5f * w, 1e-5f);

    // A vowel position that is no number never reaches the table: entry 0.
    fx->setParameter (1, 0.0f);
    // Puts the LFO depth back to 0, so that the vowel position alone decides the entry.
    fx->setParameter (3, 0.5f);
    fx->setParameter (4, NAN);
    std::vector<float> c (64, 0.0f);
    fxtest::run (*fx, c);
    EXPECT_NEAR (fx->getFormant1(), 300.0f * w, 1e-6f);
    EXPECT_NEAR (fx->getFormant2(), 900.0f * w, 1e-6f);
    EXPECT_TRUE (fxtest::allFinite (c));
}

TEST (TalkBox, MixZeroPassesTheInput)
{
    auto fx = configured<KFX_TalkBox> ({ { 0, 0.0f } });
    auto in = fxtest::testSignal (2000, 48000.0f);
    auto out = in;
    fxtest::run (*fx, out);
    EXPECT_EQ (out, in);
    EXPECT_EQ (name (*fx, -1), "TalkBox");
    EXPECT_EQ (text (*fx, 3, 1.0f), "+100 %");
}

TEST (MovingFilters, FactoryIndicesAndTailClearsTheFlagAtOnce)
{
    for (unsigned index : { EffectIndex::VintageFilter, EffectIndex::WahPedal, EffectIndex::TalkBox })
    {
        // The factory returns a raw pointer that the caller owns, hence the unique_ptr.
        std::unique_ptr<KFX> fx (createEffect (index, nullptr, 0));
        ASSERT_NE (fx, nullptr) << index;
        fx->setSampleRate (48000.0f);
        std::vector<float> silent (512, 0.0f);
        EXPECT_FALSE (fxtest::run (*fx, silent, true)); // counter 0: still in its tail
    }
}
} // namespace
