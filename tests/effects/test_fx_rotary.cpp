/*
 * Checks two rotary speaker effects on parameter texts, rotor speeds and parking, delay range,
 * mixing and behaviour during silence. The text test builds the effects through the factory, while
 * the signal tests build the concrete classes so that they can read rotor phases, targets and
 * gains directly. Speed targets follow a parameter change at once, but phases and delays move only
 * when a buffer is run through the effect. Buffers hold interleaved left and right samples and are
 * processed in place, so a test that compares input with output keeps a copy.
 */
#include "effects/EffectCatalogue.h"
#include "effects/EffectFactory.h"
#include "effects/FX_Rotary.h"

#include "fx_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using fxtest::name;
using fxtest::text;

// The sample rate is set before the settings, which are then applied in list order as pairs of
// parameter index and value. Whatever setSampleRate derives from the parameters therefore starts
// from their defaults, and a test that needs it derived from its own settings has to call
// setSampleRate again.
template <typename Effect>
std::unique_ptr<Effect> make (std::initializer_list<std::pair<int, float>> settings, float rate = 48000.0f)
{
    auto fx = std::make_unique<Effect>();
    fx->setSampleRate (rate);
    for (auto [i, v] : settings)
        fx->setParameter (i, v);
    return fx;
}

TEST (Rotary, NamesAndTexts)
{
    std::unique_ptr<KFX> one (createEffect (EffectIndex::RotarySpeaker, nullptr, 0));
    std::unique_ptr<KFX> two (createEffect (EffectIndex::RotarySpeaker2, nullptr, 0));
    EXPECT_EQ (name (*one, -1), "Rotary");
    EXPECT_EQ (name (*two, -1), "Rotary Speaker 2");
    // Parameter 1 has no name here, and the answer is an empty string. Index -1 above asks for the
    // name of the effect itself.
    EXPECT_EQ (name (*one, 1), "");

    EXPECT_EQ (text (*one, 2, 0.3f), "Stop");
    EXPECT_EQ (text (*one, 2, 0.5f), "Slow");
    EXPECT_EQ (text (*one, 2, 1.0f), "Fast");
    EXPECT_EQ (text (*one, 4, 1.0f), "2600 Hz");
    EXPECT_EQ (text (*one, 5, 0.5f), "90 deg");
    // "Hi Acc" is a signed percentage, "Lo Acc" the plain one of its kind.
    EXPECT_EQ (text (*one, 8, 0.25f), "-50 %");
    EXPECT_EQ (text (*one, 9, 0.25f), "25 %");

    // The modes are not in the same order as in the first effect. There Stop is the low end of the
    // range, while here it is a band between Slow (0.35) and Fast (0.62).
    EXPECT_EQ (text (*two, 2, 0.45f), "Stop");
    EXPECT_EQ (text (*two, 2, 0.35f), "Slow");
    EXPECT_EQ (text (*two, 2, 0.62f), "Fast");
    EXPECT_EQ (text (*two, 2, 1.0f), "Fast");
    EXPECT_EQ (text (*two, 7), "-50 %");
    EXPECT_EQ (text (*two, 8), "-50 %");
    // At position 0 only the constant part of the exponent is left: e^5.992 is about 400.2.
    EXPECT_EQ (text (*two, 9, 0.0f), "400 Hz");
    EXPECT_EQ (text (*two, 9, 1.0f), "1600 Hz"); // e^(1.386 + 5.992) = 1600.39
    EXPECT_EQ (text (*two, 6, 0.3f), "+30 %");
    // A number typed without its unit is read as a percentage, so 40 becomes 0.4.
    EXPECT_FLOAT_EQ (two->parseParameterText (3, "40"), 0.4f);
}

TEST (Rotary, SlowRateStopsAndParksBothRotors)
{
    // 1 / 2.9 is about 0.3448, so this rate of 0.3438 lies just inside the Stop band. Setting 5 at
    // 0.6 parks both rotors at half its value, phase 0.3, and the single 256-frame buffer below is
    // enough to get there.
    auto fx = make<KFX_Rotary> ({ { 2, 1.0f / 2.9f - 0.001f }, { 5, 0.6f } });
    EXPECT_EQ (fx->getHornTarget(), 0.0f);
    EXPECT_EQ (fx->getDrumTarget(), 0.0f);
    auto b = fxtest::testSignal (256, 48000.0f);
    fxtest::run (*fx, b);
    EXPECT_NEAR (fx->getHornPhase(), 0.3f, 1e-3f);
    EXPECT_NEAR (fx->getDrumPhase(), 0.3f, 1e-3f);

    // Slow at speed scale 1: 0.85 turns per second, two phase units a turn, per 32 frames: 0.85 · 64 / 48000.
    fx->setParameter (rotarySpeakerHighSpeed, 0.5f);
    fx->setParameter (rotarySpeakerLowSpeed, 0.5f);
    fx->setParameter (rotarySpeakerRate, 0.5f);
    EXPECT_NEAR (fx->getHornTarget(), 0.85f * 64.0f / 48000.0f, 1e-9f);
    // Fast uses the high speed scale, which position 0.5 above set to 1. The horn step is 7.5 · 64
    // / 48000 = 0.01, where neighbouring floats are about 1e-9 apart, so the tolerance allows
    // hardly more than one rounding step.
    fx->setParameter (rotarySpeakerRate, 1.0f);
    EXPECT_NEAR (fx->getHornTarget(), 7.5f * 64.0f / 48000.0f, 1e-9f);
    EXPECT_NEAR (fx->getDrumTarget(), 6.63f * 64.0f / 48000.0f, 1e-9f);
}

TEST (Rotary, DopplerDelayStaysInsideItsRange)
{
    for (float rate : { 8000.0f, 44100.0f, 96000.0f })
    {
        auto fx = make<KFX_Rotary> ({ { 2, 1.0f }, { 5, 0.3f }, { 6, 1.0f } }, rate);
        // The length is cut to whole frames: 8 at 8000 Hz, 44 at 44100 Hz and 96 at 96000 Hz.
        EXPECT_EQ (fx->getBufferLength(), (int) (0.001f * rate));
        float lo = 1e9f, hi = 0.0f;
        // The delay is sampled after each block of 32 frames, the interval at which the rotor
        // steps.
        for (int block = 0; block < 400; ++block)
        {
            auto b = fxtest::testSignal (32, rate);
            fxtest::run (*fx, b);
            lo = std::min (lo, fx->getDopplerDelay());
            hi = std::max (hi, fx->getDopplerDelay());
        }
        EXPECT_GE (lo, 0.0003f * rate - 1e-3f) << rate;
        EXPECT_LE (hi, 0.0009f * rate + 1e-3f) << rate;
        // The longest delay, 0.9 ms, has to stay below the 1 ms buffer even at low rates: at 8000
        // Hz that is 7.2 frames against 8.
        EXPECT_LT (hi, (float) fx->getBufferLength());
        EXPECT_GT (hi - lo, 0.0004f * rate) << "the horn swept the delay";
    }
}

TEST (Rotary, MixSetsDryAndWetGains)
{
    // Mix 0 passes the input unchanged.
    auto off = make<KFX_Rotary> ({ { 0, 0.0f } });
    const auto in = fxtest::testSignal (2000, 48000.0f);
    auto out = in;
    fxtest::run (*off, out);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (out[i], in[i]);

    // Mix 1: dry gain 0.5 and wet gain (0.7 − 0.3 · d) · 0.5, 0.275 for dirt 0.5.
    auto full = make<KFX_Rotary> ({ { 0, 1.0f }, { 3, 0.5f } });
    EXPECT_FLOAT_EQ (full->getDryGain(), 0.5f);
    EXPECT_FLOAT_EQ (full->getWetGain(), 0.275f);

    // The rotor only hears the mono sum: opposite channels give the dry half alone.
    std::vector<float> opposite (2 * 2000);
    for (int i = 0; i < 2000; ++i)
    {
        // The right channel is the negated left one, so their sum is exactly zero in each frame.
        opposite[(size_t) 2 * i] = in[(size_t) 2 * i];
        opposite[(size_t) 2 * i + 1] = -in[(size_t) 2 * i];
    }
    auto o = opposite;
    fxtest::run (*full, o);
    for (size_t i = 0; i < o.size(); ++i)
        ASSERT_NEAR (o[i], 0.5f * opposite[i], 1e-6f);
}

TEST (Rotary, HornKeepsTurningAfterTheTailAndPublishesItsPosition)
{
    // -1 lies outside the published range of 0 to 8, so a value that was never written fails the
    // check.
    float rotor = -1.0f;
    auto fx = make<KFX_Rotary> ({ { 2, 1.0f } });
    fx->setRotorPositionOutput (&rotor);
    auto b = fxtest::testSignal (4800, 48000.0f);
    fxtest::run (*fx, b);
    // The published position belongs to the phase at the start of a block, so the phase is read
    // before the run. A phase of 0.25 gives 6, and -0.5 gives 12, which wraps to 4.
    const float before = fx->getHornPhase();
    std::vector<float> quiet (2 * 256, 0.0f);
    fxtest::run (*fx, quiet, true);
    EXPECT_NEAR (rotor, std::fmod (8.0f - 8.0f * before, 8.0f), 1e-5f);

    // 10 ms of tail at 48 kHz is 480 frames: after a few silent blocks the audio is left alone.
    for (int n = 0; n < 4; ++n)
        fxtest::run (*fx, quiet, true);
    ASSERT_LT (fx->tailCounter, 0);
    for (int n = 0; n < 20; ++n)
    {
        // The buffer is flagged silent yet holds 0.25, so any write to it, even of zeros, would
        // show.
        std::vector<float> marked (2 * 256, 0.25f);
        const float phase = fx->getHornPhase();
        EXPECT_TRUE (fxtest::run (*fx, marked, true)) << "flag stays set";
        for (float x : marked)
            ASSERT_EQ (x, 0.25f);
        EXPECT_NE (fx->getHornPhase(), phase) << n;
        EXPECT_GE (fx->getHornPhase(), -1.0f);
        EXPECT_LE (fx->getHornPhase(), 1.0f);
        EXPECT_NEAR (rotor, std::fmod (8.0f - 8.0f * phase, 8.0f), 1e-5f);
    }
}

TEST (Rotary2, RateModesSetTargetsAndStopParks)
{
    // Slow at scale 1 (v = 0.5): 0.85 horn turns a second, 16 units a turn, per 16 frames.
    auto fx = make<KFX_Rotary2> ({ { 2, 0.2f }, { 7, 0.5f }, { 8, 0.5f } });
    EXPECT_NEAR (fx->getHornTarget(), 0.85f * 16.0f * 16.0f / 48000.0f, 1e-8f);
    EXPECT_NEAR (fx->getDrumTarget(), 1.42f * 16.0f / 48000.0f, 1e-8f);
    fx->setParameter (rotarySpeaker2Rate, 0.62f);
    // 1669.12 is 6.52 turns a second · 16 units · 16 frames.
    EXPECT_NEAR (fx->getHornTarget(), 1669.12f / 48000.0f, 1e-8f);

    // Stop: the next block snaps the horn to 2.2 and the drum to 0.33.
    fx->setParameter (rotarySpeaker2Rate, 0.45f);
    fx->setParameter (rotarySpeaker2Snap, 1.0f);
    EXPECT_EQ (fx->getHornTarget(), 0.0f);
    // One block of 16 frames is a single rotor step, so both rotors must reach their parking
    // places in that step.
    auto b = fxtest::testSignal (16, 48000.0f);
    fxtest::run (*fx, b);
    EXPECT_NEAR (fx->getHornPhase(), 2.2f, 0.01f);
    EXPECT_NEAR (fx->getDrumPhase(), 0.33f, 0.01f);

    // Defaults of positions 7 and 8 give the speed scale 0.25.
    auto slowest = make<KFX_Rotary2> ({ { 2, 0.0f } });
    // 217.6 is 0.85 · 16 · 16, the slow horn step at scale 1 before the division by the sample
    // rate.
    EXPECT_NEAR (slowest->getHornTarget(), 217.6f * 0.25f / 48000.0f, 1e-9f);
}

TEST (Rotary2, DepthWidthAndDrive)
{
    // Freq Mod 1 at 48 kHz: D = 0.00136 · 48000 = 65.28 frames; the smoothed depth starts at D
    // only when the rate is above 0.61, else at 85 % of it.
    auto fast = make<KFX_Rotary2> ({ { 2, 0.62f }, { 6, 1.0f } });
    // The smoothed depth gets its start value here. The call inside make came before the rate and
    // depth settings, so it has to be repeated.
    fast->setSampleRate (48000.0f);
    EXPECT_NEAR (fast->getSmoothedDepth(), 65.28f, 1e-3f);
    auto slow = make<KFX_Rotary2> ({ { 2, 0.5f }, { 6, 1.0f } });
    slow->setSampleRate (48000.0f);
    EXPECT_NEAR (slow->getSmoothedDepth(), 0.85f * 65.28f, 1e-3f);

    auto fx = make<KFX_Rotary2> ({ { 5, 0.0f } });
    EXPECT_FLOAT_EQ (fx->getWidthFactor(), 0.5f);
    fx->setParameter (rotarySpeaker2Width, 1.0f);
    // The factor falls as the width grows and passes through zero, so code using it has to cope
    // with a negative value.
    EXPECT_FLOAT_EQ (fx->getWidthFactor(), -0.15f);

    // Drive 0 leaves the path linear: twice the input gives twice the output.
    for (float drive : { 0.0f, 1.0f })
    {
        // Two identical instances are needed, because filters and delays filled by the first
        // signal would otherwise colour the second.
        auto a = make<KFX_Rotary2> ({ { 0, 1.0f }, { 3, drive }, { 11, 0.3f } });
        auto b = make<KFX_Rotary2> ({ { 0, 1.0f }, { 3, drive }, { 11, 0.3f } });
        auto x = fxtest::testSignal (3000, 48000.0f, 0.4f);
        auto x2 = x;
        for (float& s : x2)
            s *= 2.0f;
        fxtest::run (*a, x);
        fxtest::run (*b, x2);
        double worst = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
            worst = std::max (worst, (double) std::fabs (x2[i] - 2.0f * x[i]));
        if (drive == 0.0f)
            EXPECT_LT (worst, 1e-4) << "linear without drive";
        else
            EXPECT_GT (worst, 1e-2) << "the clipper bends a driven signal";
    }
}

TEST (Rotary2, HornKeepsTurningAfterTheTailAndPublishesItsPosition)
{
    float rotor = -1.0f;
    auto fx = make<KFX_Rotary2> ({ { 2, 1.0f } });
    fx->setRotorPositionOutput (&rotor);
    auto b = fxtest::testSignal (4800, 48000.0f);
    fxtest::run (*fx, b);
    std::vector<float> quiet (2 * 256, 0.0f);
    for (int n = 0; n < 5; ++n)
        fxtest::run (*fx, quiet, true);
    ASSERT_LT (fx->tailCounter, 0);
    for (int n = 0; n < 20; ++n)
    {
        std::vector<float> marked (2 * 256, 0.25f);
        const float phase = fx->getHornPhase();
        EXPECT_TRUE (fxtest::run (*fx, marked, true));
        for (float x : marked)
            ASSERT_EQ (x, 0.25f);
        EXPECT_NE (fx->getHornPhase(), phase);
        EXPECT_GE (fx->getHornPhase(), 0.0f);
        EXPECT_LT (fx->getHornPhase(), 16.0f);
        // A turn is 16 phase units but the output wraps at 8, so it runs through its range twice a
        // turn: phases 3 and 11 both publish 5.
        EXPECT_NEAR (rotor, std::fmod (16.0f - phase, 8.0f), 1e-5f);
        EXPECT_GE (rotor, 0.0f);
        EXPECT_LE (rotor, 8.0f);
    }
}
} // namespace
