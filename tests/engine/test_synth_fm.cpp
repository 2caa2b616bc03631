// The two-operator FM voice (render code 4).

#include "SynthTestSupport.h"

#include "engine/KalixRenderersSynth.h"

#include <gtest/gtest.h>

using namespace synthtest;
namespace ep = ElementParameter;
namespace sr = SynthRenderers;

namespace
{
struct FmRig : public SynthRig
{
    explicit FmRig (float sampleRate = 48000.0f) : SynthRig (KalixElement::fmType, sampleRate)
    {
        page (ep::FmThruMix, 0.0f); // thru mix
        page (ep::FmDepth1, 0.0f);  // operator-1 depth
        page (ep::FmDepth2, 0.0f);  // operator-2 depth
        page (ep::FmCarrier, 0.0f); // no LF carrier
    }
    void play (int keyNumber)
    {
        start (keyNumber, [] (KalixVoice& v) { v.setupFm(); });
    }
};
} // namespace

TEST (FmVoice, OperatorSignalIsPMinusPCubed)
{
    const std::pair<int32_t, float> cases[] = {
        { 0, 0.0f },                    // p = -1
        { 1 << 21, -0.375f },           // p = -0.5
        { 1 << 22, 0.0f },              // p = 0
        { 3 << 21, 0.375f },            // p = 0.5
        { 5 << 20, 0.25f - 0.015625f }, // p = 0.25
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (sr::fmOperator (c.first), c.second) << c.first;
    EXPECT_NEAR (sr::fmOperator (0x7FFFFF), 0.0f, 1.0e-5f);

    // The carrier's shape e + e^3 (0.5 e^2 - 1.5) is zero at -1, 0 and 1.
    EXPECT_FLOAT_EQ (sr::fmCarrierShape (1.0f), 0.0f);
    EXPECT_FLOAT_EQ (sr::fmCarrierShape (-1.0f), 0.0f);
    EXPECT_FLOAT_EQ (sr::fmCarrierShape (0.5f), 0.5f + 0.125f * (0.125f - 1.5f));
}

TEST (FmVoice, LowFrequencyCarrierSwitchesOffAtFivePercent)
{
    FmRig rig;
    rig.page (ep::FmCarrier, 0.05f);
    EXPECT_EQ (rig.element.fmCarrier, -1.0f);
    rig.play (60);
    EXPECT_LT (rig.voice.synth.fixedIncrement, 0.0f);

    rig.page (ep::FmCarrier, 0.06f);
    EXPECT_FLOAT_EQ (rig.element.fmCarrier, 100.0f * 0.06f * 0.06f * 0.06f * 0.06f);
    rig.play (60);
    const float fixed = rig.element.fmCarrier / 48000.0f; // no random spread (parameter 69 at 0)
    EXPECT_FLOAT_EQ (rig.voice.synth.fixedIncrement, fixed);

    // The carrier then runs at that fixed rate whatever the key.
    const float before = rig.voice.synth.carrierPhase;
    rig.render (320);
    EXPECT_FLOAT_EQ (rig.voice.increment, fixed);
    EXPECT_NEAR (rig.voice.synth.carrierPhase - before, 320.0f * fixed, 1.0e-5f);
}

TEST (FmVoice, CarrierSoundsAtTheNotePitchAtEverySampleRate)
{
    for (float fs : { 44100.0f, 48000.0f, 96000.0f })
    {
        FmRig rig (fs);
        rig.play (69);
        rig.render (256);
        const auto x = rig.renderLeft (8192);
        ASSERT_TRUE (allFinite (x));
        const double fundamental = toneLevel (x, 440.0, fs);
        EXPECT_GT (fundamental, 0.01) << fs;
        EXPECT_GT (fundamental, 10.0 * toneLevel (x, 880.0, fs)) << fs;
        EXPECT_GT (fundamental, 10.0 * toneLevel (x, 415.3, fs)) << fs;
    }
}

TEST (FmVoice, ModulationAddsSidebandsAndStaysBounded)
{
    FmRig plain;
    plain.play (57);
    plain.render (256);
    const auto a = plain.renderLeft (8192);

    FmRig modulated;
    modulated.page (ep::FmCoarse1, 0.1f);            // operator-1 ratio 0.5 × floor (2.4) = 1
    modulated.page (ep::FmDepth1, 0.5f);             // depth 0.75
    modulated.page (ep::FmThruMix, 0.2f);            // some of operator 1 direct
    modulated.page (ep::FmLowScale1, 0.75f);         // no key scaling below the breakpoint
    modulated.page (ep::FmHighScale1, 0.2928932f);   // nor above it
    modulated.element.setParameter (ep::Wave, 1.0f); // parameter A at full: index factor 1
    modulated.play (57);
    modulated.render (256);
    const auto b = modulated.renderLeft (8192);
    ASSERT_TRUE (allFinite (b));
    // Harmonics of 220 Hz appear with the modulation, not without.
    EXPECT_GT (toneLevel (b, 660.0, 48000.0), 20.0 * toneLevel (a, 660.0, 48000.0) + 1.0e-4);
    for (float f : b)
        ASSERT_LT (std::fabs (f), 20.0f);
}

TEST (FmVoice, OperatorPhasesStayInTwentyThreeBits)
{
    FmRig rig;
    rig.page (ep::FmCoarse1, 1.0f);
    rig.page (ep::FmCoarse2, 1.0f);
    rig.play (120);
    rig.render (4096);
    for (int op = 0; op < 2; ++op)
    {
        EXPECT_GE (rig.voice.synth.operatorPhase[op], 0);
        EXPECT_LE (rig.voice.synth.operatorPhase[op], 0x7FFFFF);
    }
    EXPECT_LE (std::fabs (rig.voice.synth.carrierPhase), 1.0f);
}
