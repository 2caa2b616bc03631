#include "effects/EffectCatalogue.h"
#include "effects/EffectFactory.h"
#include "effects/FX_AmpSim.h"

#include "fx_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using fxtest::name;
using fxtest::text;

constexpr float lnSemitone = 0.057762265f;

template <typename Effect>
std::unique_ptr<Effect> configured (std::initializer_list<std::pair<int, float>> settings, float rate = 48000.0f)
{
    auto fx = std::make_unique<Effect>();
    for (auto [i, v] : settings)
        fx->setParameter (i, v);
    fx->setSampleRate (rate);
    return fx;
}

// Runs silent blocks until the tail has run out (the flag stays set).
void runOutTail (KFX& fx)
{
    for (int i = 0; i < 1000; ++i)
    {
        std::vector<float> silent (512, 0.0f);
        if (fxtest::run (fx, silent, true))
            return;
    }
    FAIL() << "tail never ran out";
}

TEST (AmpSim, MixZeroLeavesBlockAndFlagEvenOnANewNote)
{
    auto fx = configured<KFX_AmpSim> ({ { 0, 0.0f } });
    float pitch = 60 * lnSemitone;
    fx->setModulationSource (&pitch);
    auto in = fxtest::testSignal (300, 48000.0f);
    auto out = in;
    EXPECT_TRUE (fxtest::run (*fx, out, true));
    EXPECT_EQ (out, in);
    pitch = 64 * lnSemitone;
    EXPECT_TRUE (fxtest::run (*fx, out, true));
    EXPECT_EQ (out, in);
}

TEST (AmpSim, ANewPitchTunesTheFeedbackAndClearsTheFlag)
{
    auto fx = configured<KFX_AmpSim> ({ { 4, 1.0f } });
    float pitch = -10.0f;
    fx->setModulationSource (&pitch);
    runOutTail (*fx);
    EXPECT_EQ (fx->getFeedbackDamping(), 0.0f);

    // Key 69 is 880 Hz in these units (16.3516 × 2^(69/12)): a period of 54.5 frames at 48 kHz.
    pitch = 69 * lnSemitone;
    std::vector<float> silent (512, 0.0f);
    EXPECT_FALSE (fxtest::run (*fx, silent, true));
    EXPECT_EQ (fx->getReadDelay(), 54);
    EXPECT_EQ (fx->getFeedbackDamping(), 0.99f);

    // Key released: no feedback, the tuned delay stays.
    pitch = -10.0f;
    std::vector<float> more (512, 0.0f);
    fxtest::run (*fx, more);
    EXPECT_EQ (fx->getFeedbackDamping(), 0.0f);
    EXPECT_EQ (fx->getReadDelay(), 54);
}

TEST (AmpSim, NoKeyHeldMeansNoFeedback)
{
    // With a silent input and no key, nothing enters the loop: the output stays at the 1e-8 floor.
    auto fx = configured<KFX_AmpSim> ({ { 0, 1.0f }, { 4, 1.0f } });
    float pitch = -10.0f;
    fx->setModulationSource (&pitch);
    std::vector<float> b (2 * 48000, 0.0f);
    fxtest::run (*fx, b);
    for (float x : b)
        ASSERT_LT (std::fabs (x), 1e-6f);
}

TEST (AmpSim, TextsAndClampedModelIndex)
{
    KFX_AmpSim fx;
    EXPECT_EQ (name (fx, -1), "Amp Simulator");
    EXPECT_EQ (text (fx, ampSimulatorTreble, 0.25f), "Inv 50 %");
    EXPECT_EQ (text (fx, ampSimulatorTreble, 0.75f), "50 %");
    EXPECT_EQ (text (fx, ampSimulatorModel, 0.0f), "Brit");
    EXPECT_EQ (text (fx, ampSimulatorModel, 1.0f), "Radio");
    EXPECT_EQ (text (fx, ampSimulatorModel, 0.7f), "Bass1"); // int(5.53)
    for (float wild : { 7.0f, 1e9f, INFINITY })
        EXPECT_EQ (text (fx, ampSimulatorModel, wild), "Radio");
    for (float wild : { -0.5f, -1e9f, NAN })
        EXPECT_EQ (text (fx, ampSimulatorModel, wild), "Brit");
    EXPECT_EQ (text (fx, ampSimulatorMode, 0.6f), "Stereo");
    fx.setParameter (ampSimulatorModel, 3.0f);
    EXPECT_EQ (fx.getModel(), 7);
}

TEST (AmpSim, StereoModeKeepsChannelsApart)
{
    auto fx = configured<KFX_AmpSim> ({ { 0, 1.0f }, { 6, 1.0f } });
    auto b = fxtest::testSignal (2000, 48000.0f);
    for (size_t i = 1; i < b.size(); i += 2)
        b[i] = 0.0f;
    fxtest::run (*fx, b);
    double left = 0, right = 0;
    for (size_t i = 0; i < b.size(); i += 2)
    {
        left += std::fabs (b[i]);
        right += std::fabs (b[i + 1]);
    }
    EXPECT_GT (left, 1.0);
    EXPECT_LT (right, 1e-3); // no feedback without a key: the right channel only sees silence
}

TEST (AmpCab, FadesInFromTheDryLeftInput)
{
    auto fx = configured<KFX_Y7AmpSim> ({ { 11, 0.0f } });
    auto in = fxtest::testSignal (24000, 48000.0f);
    auto out = in;
    fxtest::run (*fx, out);
    // First frame: fade 4/fs, so both outputs are (1 - 8.3e-5) × left plus a trace of the amp.
    EXPECT_NEAR (out[0], in[0], 1e-4f);
    EXPECT_NEAR (out[1], in[0], 1e-4f);

    // The fade climbs 4/fs per frame: half way after 6000 frames, complete at 0.25 s.
    auto probe = configured<KFX_Y7AmpSim> ({ { 11, 0.0f } });
    auto block = fxtest::testSignal (6000, 48000.0f);
    fxtest::run (*probe, block);
    EXPECT_NEAR (probe->getFade(), 0.5f, 1e-3f);
    fxtest::run (*probe, block);
    EXPECT_NEAR (probe->getFade(), 1.0f, 1e-4f); // the sum of 12000 steps rounds just short
    std::vector<float> more (2 * 100, 0.1f);
    fxtest::run (*probe, more);
    EXPECT_EQ (probe->getFade(), 1.0f);
}

TEST (AmpCab, DirectInputCabinetAndDriveZero)
{
    auto fx = configured<KFX_Y7AmpSim> ({ { 0, 0.0f }, { 10, 0.0f } });
    EXPECT_EQ (text (*fx, 10), "D.I.");
    EXPECT_EQ (fx->getTap1(), 1);
    EXPECT_EQ (fx->getTap2(), 1);
    // c9 = 0.697, c10 = 0.636 at 48 kHz: F = 10744.56 Hz, r = 0.4912, coefficient 1.10416.
    EXPECT_NEAR (fx->getPresenceCoefficient(), 1.10416f, 1e-4f);
    // Drive 0: f = g = 0, preamp drive 0.25, power gain 0.5, no power-stage clipping.
    EXPECT_EQ (fx->getPreampDrive(), 0.25f);
    EXPECT_EQ (fx->getPowerGain(), 0.5f);
    EXPECT_FALSE (fx->getClip());
}

TEST (AmpCab, CabinetNamesStepsAndClampedIndex)
{
    KFX_Y7AmpSim fx;
    EXPECT_EQ (name (fx, -1), "Amp-Cab");
    EXPECT_EQ (name (fx, ampCabCabinet), "Cab");
    EXPECT_EQ (text (fx, ampCabCabinet, 0.2f), "1x8\""); // int(2.18)
    EXPECT_EQ (text (fx, ampCabCabinet, 0.8f), "1x15\" Bass");
    EXPECT_EQ (text (fx, ampCabCabinet, 1.0f), "Radio");
    for (float wild : { 2.0f, 1e20f, INFINITY })
        EXPECT_EQ (text (fx, ampCabCabinet, wild), "Radio");
    for (float wild : { -3.0f, NAN })
        EXPECT_EQ (text (fx, ampCabCabinet, wild), "D.I.");
    EXPECT_EQ (text (fx, ampCabMidFrequency, 1.0f), "4000 Hz");
    EXPECT_EQ (text (fx, ampCabOutput, 1.0f), "12.0 dB");
    EXPECT_EQ (fx.getMaxStep (ampCabCabinet), 11);
    EXPECT_EQ (fx.getMaxStep (ampCabStereo), 2);
    EXPECT_EQ (fx.getMaxStep (ampCabBias), 127);
}

TEST (AmpCab, NeverClearsTheSilenceFlag)
{
    auto fx = configured<KFX_Y7AmpSim> ({});
    auto b = fxtest::testSignal (512, 48000.0f);
    EXPECT_FALSE (fxtest::run (*fx, b));
    std::vector<float> silent (1024, 0.0f);
    EXPECT_TRUE (fxtest::run (*fx, silent, true));
    bool any = false;
    for (float x : silent)
        any = any || x != 0.0f;
    EXPECT_TRUE (any); // still processed: the amp rings on
}

TEST (AmpSims, FactoryIndices)
{
    std::unique_ptr<KFX> a (createEffect (EffectIndex::AmpSimulator, nullptr, 0));
    std::unique_ptr<KFX> b (createEffect (EffectIndex::AmpCab, nullptr, 0));
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (name (*a, -1), "Amp Simulator");
    EXPECT_EQ (name (*b, -1), "Amp-Cab");
}
} // namespace
