#include "engine/ElementParameters.h"
#include "engine/EngineGlobals.h"
#include "EngineTestSupport.h"
#include "effects/EffectCatalogue.h"
#include "effects/EffectFactory.h"

#include "effects/FX_DelayMKII.h"
#include "effects/FX_Noop.h"
#include "helpers/KalixHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <vector>

// Counts every allocation so that rendering can be shown to make none.
#include "support/AllocationCounter.h"

namespace
{
std::string globalText (Kalix& engine, int index, float value = -1.0f)
{
    char out[128];
    std::memset (out, 'x', sizeof (out));
    engine.getParameterText (0, index, out, value);
    return out;
}

uint8_t controllerAt (int offset, int cc, int value, uint8_t* buffer)
{
    buffer[0] = 0x70;
    buffer[1] = (uint8_t) (offset / 128);
    buffer[2] = (uint8_t) (offset % 128);
    buffer[3] = 0xB0;
    buffer[4] = (uint8_t) cc;
    buffer[5] = (uint8_t) value;
    return 6;
}
} // namespace

//==============================================================================
TEST (KalixEngine, ConstructsWithDefaults)
{
    KalixContent content;
    Kalix engine (&content, 1, 0, nullptr, nullptr);
    engine.setEffectFactory (&createEffect);

    EXPECT_FLOAT_EQ (engine.getParameter (0, EngineGlobal::MasterLevel), 0.7071f);
    EXPECT_FLOAT_EQ (engine.getParameter (0, EngineGlobal::LfoSync), 0.18f);
    EXPECT_FLOAT_EQ (engine.getParameter (0, EngineGlobal::ArpeggiatorStepFirst + 28), 0.5f);
    EXPECT_FLOAT_EQ (engine.getParameter (0, EngineGlobal::StoredSwitch1), 0.0f);
    EXPECT_FLOAT_EQ (engine.getParameter (0, 300), 0.0f);
    EXPECT_EQ (engine.getElementsInUse(), 52);
    EXPECT_EQ (engine.getFallbackModel(), -1);
    EXPECT_FALSE (engine.isIdle());
    EXPECT_EQ (engine.getControllerMap()[7], (0 << 8) | 67);
    EXPECT_EQ (engine.getControllerMap()[20], -1);

    // Companion links: 39/40 belong to 0, 41/42 to 10, 43/44 to 20.
    EXPECT_EQ (engine.getElement (39)->owner, engine.getElement (0));
    EXPECT_EQ (engine.getElement (42)->owner, engine.getElement (10));
    EXPECT_EQ (engine.getElement (20)->companion1, engine.getElement (43));
    EXPECT_EQ (engine.getElement (20)->companion2, engine.getElement (44));
}

TEST (KalixEngine, FreshGlobalTexts)
{
    KalixContent content;
    Kalix engine (&content, 1, 0, nullptr, nullptr);
    engine.setEffectFactory (&createEffect);

    EXPECT_EQ (globalText (engine, 70), "1 - -");
    EXPECT_EQ (globalText (engine, 85), "Sine");
    EXPECT_EQ (globalText (engine, 89), "Sawtooth");
    EXPECT_EQ (globalText (engine, 3), "Default");
    EXPECT_EQ (globalText (engine, 23, 0.55f), "1/8D");
    EXPECT_EQ (globalText (engine, 73, 0.85f), "12 Q");
    EXPECT_EQ (globalText (engine, 73, 0.9f), "Harm");
    EXPECT_EQ (globalText (engine, 73, 1.0f), "24");
    EXPECT_EQ (globalText (engine, 59, 1.0f), "+6.0 dB");
    EXPECT_EQ (globalText (engine, 59, 5.0e-5f), "-oo");

    struct Case
    {
        int index;
        float value;
        const char* text;
    };
    const Case cases[] = {
        { 0, 1.0f, "MUTE" },
        { 0, 0.0f, "-" },
        { EngineGlobal::StoredSizeChoice, 1.0f, "XXL" },
        { 19, 0.0f, "Up" },
        { 19, 0.6f, "Phrase" },
        { 19, 1.0f, " " },
        { 20, 1.0f, "4" },
        { 21, 0.0f, "Default" },
        { 21, 1.0f, "16" },
        { 22, 0.2f, "Each Note" },
        { 22, 1.0f, "" },
        { 25, 0.0f, "50.00 %" },
        { 26, 0.3f, " " },
        { 28, 0.5f, "+0" },
        { 28, 0.0f, "-24" },
        { 29, 1.0f, "OFF" },
        { 49, 0.5f, "D#3" },
        { 51, 1.0f, "127" },
        { 55, 0.0f, "-36" },
        { 56, 0.5f, "+0.0" },
        { 57, 0.6f, "Mono" },
        { 57, 0.5f, "Poly" },
        { 58, 1.0f, "96" },
        { 58, 0.0f, "1" },
        { 61, 0.0f, "OFF" },
        { 61, 1.0f, "32" },
        { 62, 0.6f, "Inserts First" },
        { 69, 0.0f, "OFF" },
        { 69, 0.5f, "50 %" },
        { 70, 1.0f, "1 2 3" },
        { 71, 0.375f, "+0.00" },
        { 72, 1.0f, "Model 2" },
        { 75, 0.5f, "Sustain" },
        { 84, 1.0f, "XXL" },
        { 74, 0.0f, "0" },
        { 74, 0.5f, "7" },
        { 78, 0.5f, "C3" },
        { 83, 1.0f, "+400.0 %" },
        { 85, 0.0f, "OFF" },
        { 85, 1.0f, "OFF" },
        { 86, 1.0f, "Tempo + Beat" },
        { 87, 0.5f, "1.00 Hz" },
        { 88, 0.95f, "Random" },
        { 88, 0.5f, "200 deg" },
        { 91, 0.5f, "1.00 Hz" },
        { EngineGlobal::StoredCount, 0.0f, "-" },
        { EngineGlobal::StoredCount, 1.0f, "64" },
        { EngineGlobal::StoredSwitch2, 0.7f, "ON" },
        { EngineGlobal::StoredNote, 0.5f, "E3" },
        { 172, 0.5f, "+0" },
        { 173, 1.0f, "200 %" },
        { 175, 0.0f, "-100" },
        { 4, 0.42f, "42 %" },
        { 14, 0.25f, "25 %" },
        { 33, 0.0f, "OFF" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (globalText (engine, c.index, c.value), c.text) << "global " << c.index << " at " << c.value;

    // LFO 2's rate shows "-" while its shape is below 2.
    engine.setParameter (0, EngineGlobal::Lfo2Shape, 0.1f);
    EXPECT_EQ (globalText (engine, EngineGlobal::Lfo2Rate), "-");
    // Tempo-synced modes show the division.
    engine.setParameter (0, EngineGlobal::Lfo1Mode, 0.7f);
    EXPECT_EQ (globalText (engine, EngineGlobal::Lfo1Rate, 0.3f), "4/4T");
}

TEST (KalixEngine, VoiceLimitAndValueSnapping)
{
    EngineFixture f;
    Kalix& engine = *f.engine;

    engine.setParameter (0, EngineGlobal::VoiceLimit, 0.0f);
    EXPECT_EQ (engine.getVoiceLimit(), 1);
    engine.setParameter (0, EngineGlobal::VoiceLimit, 1.0f);
    EXPECT_EQ (engine.getVoiceLimit(), 96);
    EXPECT_EQ (engine.getElement (3)->maxVoices, 48);

    engine.setParameter (0, EngineGlobal::VoiceLimit, 1.5f);
    EXPECT_EQ (engine.getParameter (0, EngineGlobal::VoiceLimit), 1.0f);
    engine.setParameter (0, EngineGlobal::VoiceLimit, -0.2f);
    EXPECT_EQ (engine.getParameter (0, EngineGlobal::VoiceLimit), 0.0f);

    // Host values that are not numbers snap like out-of-range ones.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    engine.setParameter (0, EngineGlobal::VoiceLimit, nan);
    EXPECT_EQ (engine.getParameter (0, EngineGlobal::VoiceLimit), 0.0f);
    engine.setParameter (0, EngineGlobal::Model, inf);
    EXPECT_EQ (engine.getParameter (0, EngineGlobal::Model), 1.0f);
    EXPECT_EQ (engine.getModel(), 20);
    engine.setParameter (0, EngineGlobal::Model, -inf);
    EXPECT_EQ (engine.getModel(), 0);
    engine.setParameter (3, ElementParameter::EffectSelect, nan);
    EXPECT_EQ (engine.getElement (2)->effectIndex, 0);

    const int before = engine.getChangeCount();
    engine.setParameter (0, Kalix::numGlobals, 0.5f);
    engine.setParameter (0, 400, 0.5f);
    engine.setParameter (0, -1, 0.5f);
    engine.setParameter (65, 0, 0.5f);
    EXPECT_EQ (engine.getChangeCount(), before);
    engine.setParameter (0, EngineGlobal::ArpeggiatorStepLast, 0.25f);
    EXPECT_EQ (engine.getChangeCount(), before + 1);
}

TEST (KalixEngine, ModelChangesFollowTheControllerMap)
{
    EngineFixture f;
    Kalix& engine = *f.engine;

    engine.setParameter (0, EngineGlobal::Model, 7.0f / 20.9f + 0.001f);
    EXPECT_EQ (engine.getModel(), 7);
    EXPECT_TRUE (engine.isMultiPartLayout());
    EXPECT_EQ (engine.getElementsInUse(), 52);

    engine.setParameter (0, EngineGlobal::Model, 3.0f / 20.9f + 0.001f);
    EXPECT_EQ (engine.getModel(), 3);
    EXPECT_EQ (engine.getControllerMap()[16], (1 << 8) | 29);
    EXPECT_EQ (engine.getControllerMap()[12], (1 << 8) | 25);
    EXPECT_EQ (engine.getControllerMap()[31], (2 << 8) | 25);

    engine.setParameter (0, EngineGlobal::Model, 7.0f / 20.9f + 0.001f);
    EXPECT_EQ (engine.getControllerMap()[16], (0 << 8) | 14);
    EXPECT_EQ (engine.getControllerMap()[12], -1);

    engine.setParameter (0, EngineGlobal::Model, 16.0f / 20.9f + 0.001f);
    EXPECT_EQ (engine.getModel(), 16);
    EXPECT_EQ (engine.getElementsInUse(), 50);
    EXPECT_TRUE (engine.isLayoutModel16());
    EXPECT_EQ (engine.getElement (30)->model, 16);

    // The same model again leaves a hand-edited map alone.
    engine.setParameter (0, EngineGlobal::Model, 1.0f / 20.9f + 0.001f);
    EXPECT_EQ (engine.getControllerMap()[20], (1 << 8) | 21);
    EXPECT_EQ (engine.getControllerMap()[30], (1 << 8) | 139);
    engine.resetControllerMap (4);
    EXPECT_EQ (engine.getControllerMap()[77], (1 << 8) | 176);
    engine.setParameter (0, EngineGlobal::Model, 1.0f / 20.9f + 0.002f);
    EXPECT_EQ (engine.getControllerMap()[77], (1 << 8) | 176);

    // Model 15 takes the host's fallback model.
    engine.setFallbackModel (2);
    engine.setParameter (0, EngineGlobal::Model, 15.0f / 20.9f + 0.001f);
    EXPECT_EQ (engine.getModel(), 2);
    EXPECT_EQ (engine.getControllerMap()[70], (0 << 8) | 71);
}

TEST (KalixEngine, GlobalEffects)
{
    EngineFixture f;
    Kalix& engine = *f.engine;

    engine.setParameter (0, EngineGlobal::EffectReturnBus, 1.0f); // bus limit 1: bus 0 or 1 only
    EXPECT_EQ (engine.getEffectReturnBus(), 1);
    engine.setParameter (0, EngineGlobal::EffectReturnBus, 0.02f);
    EXPECT_EQ (engine.getEffectReturnBus(), 0);

    engine.setParameter (0, EngineGlobal::Transpose, 1.0f);
    EXPECT_EQ (engine.getTranspose(), 36);
    engine.setParameter (0, EngineGlobal::MasterTune, 1.0f);
    EXPECT_NEAR (engine.getMasterTune(), 1.0f * kalix::lnTwelfth * 1.0f, 1.0e-6f);

    engine.setParameter (0, EngineGlobal::LfoSync, 0.6f); // 4: bit 2
    EXPECT_EQ (engine.getSharedState().lfoSyncFlag, 1.0f);
    engine.setParameter (0, EngineGlobal::VelocityMapShift, 0.5f);
    EXPECT_FLOAT_EQ (engine.getSharedState().velocityMapShift, 0.125f);
    engine.setParameter (0, EngineGlobal::SampleRangeSize, 1.0f);
    engine.setParameter (0, EngineGlobal::SampleRangeHold, 0.5f);
    engine.setParameter (0, EngineGlobal::SampleRangeModel, 1.0f);
    EXPECT_FLOAT_EQ (engine.getSharedState().rangeValue, 12.0f + 1.45f + 3.0f);

    // Key curve from globals 49-51.
    engine.setParameter (0, EngineGlobal::KeyCurveFirst, 0.5f);
    engine.setParameter (0, EngineGlobal::KeyCurveFirst + 1, 0.5f);
    engine.setParameter (0, EngineGlobal::KeyCurveFirst + 2, 0.0f);
    EXPECT_EQ (engine.getKeyCurve (63), 10000);
    EXPECT_EQ (engine.getKeyCurve (64), 0);

    // Arpeggiator steps keep their field conversions.
    engine.setParameter (0, EngineGlobal::ArpeggiatorStepFirst + 1, 0.75f);
    EXPECT_FLOAT_EQ (engine.getArpStep (0, 1), 1.5f);
    engine.setParameter (0, EngineGlobal::ArpeggiatorStepFirst + 4, 1.0f);
    EXPECT_FLOAT_EQ (engine.getArpStep (0, 4), 126.0f);
}

TEST (KalixEngine, KnobsDriveElementsThatListen)
{
    EngineFixture f;
    Kalix& engine = *f.engine;
    KalixElement& el = *engine.getElement (5);

    engine.setParameter (6, ElementParameter::KnobSource1, 2.0f / 7.9f + 0.001f);  // element knob 1 follows engine knob 2
    engine.setParameter (6, ElementParameter::ElementType, 4.0f / 15.9f + 0.001f); // FM: a sound type
    engine.setParameter (6, ElementParameter::Mute, 0.0f);
    EXPECT_EQ (el.knobSource1, 2);
    engine.setParameter (0, EngineGlobal::Knob2, 0.8f);
    EXPECT_FLOAT_EQ (el.params[ElementParameter::Knob1], 0.8f);
    EXPECT_FLOAT_EQ (el.knob1Value, 0.3f);                      // default mode 2: bipolar, v - 0.5
    engine.setParameter (6, ElementParameter::Knob1Mode, 0.0f); // positive
    engine.setParameter (0, EngineGlobal::Knob2, 0.8f);
    EXPECT_FLOAT_EQ (el.knob1Value, 0.8f);
    EXPECT_FLOAT_EQ (engine.getElement (6)->params[ElementParameter::Knob1], 0.5f);

    char out[64];
    engine.getKnobParameterText (0, EngineGlobal::Knob2, out, 0.3f);
    EXPECT_STREQ (out, "30 %");
    EXPECT_STREQ (engine.getKnobName (200), "error");
}

TEST (KalixEngine, ElementSearchesAndSelectors)
{
    EngineFixture f;
    Kalix& engine = *f.engine;

    EXPECT_EQ (engine.findFirstElement (0, EffectIndex::Noop, true), -1); // no effect objects yet
    engine.setParameter (4, ElementParameter::EffectSelect, 0.0f);        // element 3: constant effect (index 0)
    engine.setParameter (9, ElementParameter::EffectSelect, 0.0f);        // element 8 too, still muted
    engine.setParameter (9, ElementParameter::Mute, 0.0f);
    EXPECT_EQ (engine.findFirstElement (0, 0, true), 4);
    EXPECT_EQ (engine.findFirstElement (0, 0, false), 9);
    EXPECT_EQ (engine.findLastElement (0, 0, true), 9);

    // All 52 in-use elements are effect elements; the 0th from the end is element 52.
    EXPECT_EQ (engine.findElementFromEnd (0, 0, true), 52);
    EXPECT_EQ (engine.findElementFromEnd (0, 51, true), 1);
    EXPECT_EQ (engine.findElementFromEnd (0, 52, true), -1);
    EXPECT_EQ (engine.findElementFromEnd (0, 0, false), 9);
    EXPECT_EQ (engine.findElementFromEnd (0, 1, false), -1);

    int targets[24];
    engine.resolveElementSelector (1, 1, targets);
    EXPECT_EQ (targets[0], 3);
    EXPECT_EQ (targets[2], 23);
    EXPECT_EQ (targets[3], -2);
    engine.resolveElementSelector (9, 2, targets);
    EXPECT_EQ (targets[3], 52);
    engine.resolveElementSelector (1042, 0, targets);
    EXPECT_EQ (targets[0], 42);
    EXPECT_EQ (targets[1], -2);
    engine.resolveElementSelector (0, 0, targets);
    EXPECT_EQ (targets[0], -2);
    engine.setParameter (11, ElementParameter::ElementType, 2.0f / 15.9f + 0.001f); // element 10 becomes a sample element
    engine.setParameter (11, ElementParameter::Mute, 0.0f);
    engine.resolveElementSelector (501, 0, targets);
    EXPECT_EQ (targets[0], 10);
    EXPECT_EQ (targets[1], -2);
    engine.resolveElementSelector (99, 3, targets); // beyond the table
    EXPECT_EQ (targets[0], -2);
}

//==============================================================================
TEST (KalixEngine, EffectReplacementGoesThroughDeferredDisposal)
{
    EngineFixture f;
    Kalix& engine = *f.engine;
    KalixElement& el = *engine.getElement (2);

    EXPECT_EQ (el.muted, 1);
    EXPECT_EQ (el.type, 0);
    EXPECT_EQ (el.effectIndex, 128);
    EXPECT_EQ (el.effect.load(), nullptr);

    // The same index as the current one does nothing.
    engine.setParameter (3, ElementParameter::EffectSelect, 1.0f);
    EXPECT_EQ (el.effect.load(), nullptr);

    engine.setParameter (3, ElementParameter::EffectParameterFirst, 0.25f); // stored while no effect exists
    const int destroyedBefore = ConstantEffect::destroyed;
    engine.setParameter (3, ElementParameter::EffectSelect, 0.0f);
    auto* constant = dynamic_cast<ConstantEffect*> (el.effect.load());
    ASSERT_NE (constant, nullptr);
    EXPECT_EQ (el.effectIndex, 0);
    EXPECT_EQ (constant->tempoCalls, 1);
    EXPECT_EQ (constant->rateCalls, 1);
    EXPECT_EQ (constant->parameterCalls, 12);
    EXPECT_FLOAT_EQ (constant->values[0], 0.25f);
    EXPECT_FLOAT_EQ (constant->sampleRate, 48000.0f);

    engine.setParameter (3, ElementParameter::EffectSelect, 1.0f); // index 128: the pass-through effect
    ASSERT_NE (el.effect.load(), nullptr);
    EXPECT_NE (dynamic_cast<FX_Noop*> (el.effect.load()), nullptr);
    KFX* noop = el.effect.load();
    engine.setParameter (3, ElementParameter::EffectSelect, 1.0f);
    EXPECT_EQ (el.effect.load(), noop);

    // The old effect is not deleted by the engine; the archive frees it on its fifth tick.
    for (int tick = 0; tick < 4; ++tick)
    {
        f.content.disposeTick();
        EXPECT_EQ (ConstantEffect::destroyed, destroyedBefore) << tick;
    }
    f.content.disposeTick();
    EXPECT_EQ (ConstantEffect::destroyed, destroyedBefore + 1);

    // Texts of the effect page come from the effect.
    char out[64];
    engine.getParameterText (3, ElementParameter::EffectSelect, out, -1.0f);
    EXPECT_STREQ (out, "Noop");
    engine.getParameterText (3, ElementParameter::EffectParameterFirst + noopRate, out, -1.0f);
    EXPECT_STREQ (out, "1.00 Hz");
}

TEST (KalixEngine, TempoReachesEffectsAndIgnoresBadValues)
{
    EngineFixture f;
    Kalix& engine = *f.engine;
    auto* fx = f.installConstantEffect (4);
    ASSERT_NE (fx, nullptr);

    engine.setTempo (90.0, 90.0 / 60.0 / 48000.0, 4.0, 0.0, 0.0, 0);
    EXPECT_FLOAT_EQ (fx->lastTempo, 90.0f);
    EXPECT_FLOAT_EQ (engine.getSharedState().secondsPerTwoBeats, 120.0f / 90.0f);

    const double bad[] = { 0.0, -10.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() };
    for (double bpm : bad)
    {
        engine.setTempo (bpm, bpm / 60.0 / 48000.0, 4.0, 0.0, 0.0, 0x40);
        EXPECT_EQ (engine.getBpm(), 90.0);
    }
    f.renderBlock();
    EXPECT_TRUE (std::isfinite (f.left[100]));
}

TEST (KalixEngine, GlobalLfoRates)
{
    EngineFixture f;
    Kalix& engine = *f.engine;

    engine.setParameter (0, EngineGlobal::Lfo1Mode, 0.0f); // free running
    engine.setParameter (0, EngineGlobal::Lfo1Rate, 0.5f);
    EXPECT_NEAR (engine.getGlobalLfoRate (0), 2.0f * 32.0f / 48000.0f, 1.0e-7f); // 1 Hz

    engine.setParameter (0, EngineGlobal::Lfo1Mode, 0.7f); // Tempo + Note
    engine.setParameter (0, EngineGlobal::Lfo1Rate, 0.5f); // "1/4": one cycle per beat
    engine.setTempo (120.0, 120.0 / 60.0 / 48000.0, 4.0, 0.0, 0.0, 0);
    // 2 Hz at 120 bpm: 4 phase units per second.
    EXPECT_NEAR (engine.getGlobalLfoRate (0) * 48000.0f / 32.0f, 4.0f / 30.0f * 30.0f, 1.0e-4f);

    // Tempo + Beat re-phases on a position jump.
    engine.setParameter (0, EngineGlobal::Lfo1Mode, 1.0f);
    engine.setParameter (0, EngineGlobal::Lfo1Shape, 5.0f / 15.9f + 0.001f); // Square... selector 5
    engine.setTempo (120.0, 120.0 / 60.0 / 48000.0, 4.0, 0.5, 0.0, 0x40);
    EXPECT_EQ (engine.getGlobalLfo (0).half, 1);

    // A segment shorter than 16 samples leaves the LFOs alone.
    const float phase = engine.getGlobalLfo (0).phase;
    f.installConstantEffect (1);
    f.renderBlock (15);
    EXPECT_EQ (engine.getGlobalLfo (0).phase, phase);
    f.renderBlock (48); // one tick for 16 to 47 samples, two for 48
    EXPECT_NE (engine.getGlobalLfo (0).phase, phase);
    EXPECT_EQ (engine.getLfoValues()[0], engine.getLfoValues()[4]); // the pair after the last repeats it
}

//==============================================================================
TEST (KalixRender, EffectOutputIsScaledAndGainGlides)
{
    EngineFixture f;
    Kalix& engine = *f.engine;
    engine.setParameter (0, EngineGlobal::MasterLevel, 1.0f);
    engine.setParameter (0, EngineGlobal::Volume, 1.0f);
    engine.prepare (48000.0f, EngineFixture::blockSize); // gain starts at its target
    auto* fx = f.installConstantEffect (1);
    ASSERT_NE (fx, nullptr);

    f.renderBlock();
    EXPECT_FLOAT_EQ (engine.getMasterGain(), 4.0f);
    EXPECT_NEAR (f.left[0], 4.0f * 1.415f, 1.0e-5f);
    EXPECT_NEAR (f.right[511], 4.0f * 1.415f, 1.0e-5f);

    // A new target glides by (target - gain) × 10 / fs per sample.
    engine.setParameter (0, EngineGlobal::MasterLevel, 0.5f);
    const float target = 4.0f * 0.25f;
    EXPECT_FLOAT_EQ (engine.getMasterGainTarget(), target);
    f.renderBlock();
    float gain = 4.0f;
    for (int k = 0; k < 3; ++k)
    {
        gain += (target - gain) * (10.0f / 48000.0f);
        EXPECT_NEAR (f.left[k], gain * 1.415f, 1.0e-5f) << k;
    }
    EXPECT_GT (engine.getMasterGain(), target);

    // It snaps once it is within 1e-6: from a gain settled at 1, a target one step of global 59
    // away (4 × 0.50000006² ≈ 1 + 4.8e-7) is reached after a single frame.
    engine.prepare (48000.0f, EngineFixture::blockSize);
    ASSERT_EQ (engine.getMasterGain(), target);
    engine.setParameter (0, EngineGlobal::MasterLevel, std::nextafter (0.5f, 1.0f));
    const float nearTarget = engine.getMasterGainTarget();
    ASSERT_GT (nearTarget, target);
    ASSERT_LT (nearTarget - target, 1.0e-6f);
    f.renderBlock (1);
    EXPECT_EQ (engine.getMasterGain(), nearTarget);
}

TEST (KalixRender, TimedControllerCutsTheBlock)
{
    EngineFixture f;
    Kalix& engine = *f.engine;
    auto* fx = f.installConstantEffect (1);
    ASSERT_NE (fx, nullptr);

    uint8_t message[6];
    controllerAt (100, 7, 64, message); // CC 7 drives global 67
    engine.handleMidiMessage (message, false);
    EXPECT_FLOAT_EQ (engine.getParameter (0, EngineGlobal::Volume), 0.0f); // waits for its offset

    f.renderBlock();
    ASSERT_EQ (fx->numCalls, 2);
    EXPECT_EQ (fx->frameCounts[0], 100);
    EXPECT_EQ (fx->frameCounts[1], 412);
    EXPECT_NEAR (fx->beats[1], 100.0 * engine.getBeatsPerSample(), 1.0e-12);
    EXPECT_NEAR (engine.getParameter (0, EngineGlobal::Volume), 64.0f / 127.0f + 1.0e-8f, 1.0e-7f);

    // An offset at or beyond the block plays in the next block, reduced by the block length.
    fx->numCalls = 0;
    controllerAt (512 + 30, 7, 10, message);
    engine.handleMidiMessage (message, false);
    f.renderBlock();
    EXPECT_EQ (fx->numCalls, 1);
    EXPECT_EQ (fx->frameCounts[0], 512);
    fx->numCalls = 0;
    f.renderBlock();
    ASSERT_EQ (fx->numCalls, 2);
    EXPECT_EQ (fx->frameCounts[0], 30);
    EXPECT_EQ (fx->frameCounts[1], 482);

    // Offset 0 from the ring (queued at 512) plays before any audio of the next block.
    fx->numCalls = 0;
    controllerAt (512, 7, 127, message);
    engine.handleMidiMessage (message, false);
    f.renderBlock();
    f.renderBlock();
    EXPECT_EQ (fx->frameCounts[fx->numCalls - 1], 512);
    EXPECT_NEAR (engine.getParameter (0, EngineGlobal::Volume), 1.0f, 1.0e-6f);
}

TEST (KalixRender, FullTimedRingDropsNewest)
{
    EngineFixture f;
    Kalix& engine = *f.engine;
    f.installConstantEffect (1);
    const uint8_t cc[3] = { 0xB0, 91, 0 };
    for (int i = 0; i < 100; ++i)
        engine.queueTimedMidiMessage (10 + i, cc, 3);
    const uint8_t last[3] = { 0xB0, 91, 127 };
    engine.queueTimedMidiMessage (300, last, 3); // dropped
    f.renderBlock();
    EXPECT_NEAR (engine.getParameter (0, EngineGlobal::SendLevel1), 1.0e-8f, 1.0e-9f);
}

TEST (KalixRender, IdleEngineWritesNothing)
{
    EngineFixture f;
    Kalix& engine = *f.engine;

    f.renderBlock(); // no voice, no send, no effect: silent
    EXPECT_TRUE (engine.isIdle());
    engine.setParameter (0, EngineGlobal::MasterLevel, 0.3f);
    std::fill (f.left.begin(), f.left.end(), 5.0f);
    engine.render (f.outputs, 512, 0.0);
    EXPECT_EQ (f.left[0], 5.0f);
    EXPECT_EQ (engine.getMasterGain(), engine.getMasterGainTarget()); // jumps to its target

    // Unmuting an effect element wakes the engine (its effect may have a tail).
    engine.setParameter (3, ElementParameter::Mute, 0.0f);
    EXPECT_FALSE (engine.isIdle());
}

// A short sound, then silence: the delay after it holds the sound through the silent blocks
// before its echo, and the engine runs it until the echo is out; once the delay's tail has run
// out with nothing more to play, the engine idles again.
TEST (KalixRender, AnEffectStillRingingKeepsTheEngineAwake)
{
    namespace ep = ElementParameter;
    EngineFixture f;
    Kalix& engine = *f.engine;
    engine.setParameter (0, EngineGlobal::MasterLevel, std::sqrt (0.5f));
    engine.setParameter (0, EngineGlobal::Volume, 1.0f);
    auto* source = f.installConstantEffect (1);
    ASSERT_NE (source, nullptr);

    constexpr int delayPart = 3; // element 2, after the source
    engine.setParameter (delayPart, ep::EffectSelect, ((float) EffectIndex::DeZorez + 0.5f) / 128.9f);
    engine.setParameter (delayPart, effectSlot (deZorezGain), 1.0f);
    engine.setParameter (delayPart, effectSlot (deZorezSync), 0.0f);
    engine.setParameter (delayPart, effectSlot (deZorezTime), std::sqrt (99.0f / 3999.0f)); // 100 ms
    engine.setParameter (delayPart, effectSlot (deZorezRatio), 0.5f);                       // on both sides
    engine.setParameter (delayPart, effectSlot (deZorezFeedback), 0.0f);                    // one echo
    engine.setParameter (delayPart, ep::Mute, 0.0f);
    ASSERT_NE (dynamic_cast<FX_DelayMKII*> (engine.getElement (2)->effect.load()), nullptr);

    const auto peak = [&f]
    {
        float p = 0.0f;
        for (int i = 0; i < EngineFixture::blockSize; ++i)
            p = std::max ({ p, std::fabs (f.left[(size_t) i]), std::fabs (f.right[(size_t) i]) });
        return p;
    };
    f.renderBlock();
    ASSERT_GT (peak(), 0.1f);
    source->outputValue = 0.0f;
    source->clearsSilence = false;

    // 100 ms at 48 kHz is 4800 frames: the echo of the first block fills blocks 9 and 10.
    float before = 0.0f, echo = 0.0f;
    for (int block = 1; block <= 10; ++block)
    {
        f.renderBlock();
        float& held = block < 9 ? before : echo;
        held = std::max (held, peak());
        if (block < 9)
        {
            EXPECT_FALSE (engine.isIdle()) << block;
        }
    }
    EXPECT_LT (before, 1.0e-4f);
    EXPECT_GT (echo, 0.05f) << before;

    // The delay's tail is 5 s after its last audible output.
    int blocks = 0;
    while (! engine.isIdle() && blocks < 1000)
    {
        f.renderBlock();
        ++blocks;
    }
    EXPECT_TRUE (engine.isIdle());
    EXPECT_GT (blocks, 400);
}

TEST (KalixRender, SendsAndEffectReturn)
{
    EngineFixture f;
    Kalix& engine = *f.engine;
    auto* fx = f.installConstantEffect (1);
    ASSERT_NE (fx, nullptr);

    engine.setParameter (2, ElementParameter::EffectAuxOut, 2.0f / 15.9f + 0.001f); // output mode 2: routed, then bus 0 cleared
    engine.setParameter (2, ElementParameter::OutputLevel, std::sqrt (0.5f));       // level 1.0
    engine.setParameter (2, ElementParameter::OutputPan, 0.5f);                     // centre
    engine.setParameter (0, EngineGlobal::EffectReturnBus, 1.0f);                   // effect return on bus 1
    engine.setParameter (2, ElementParameter::EffectSend1, 0.5f);                   // send 1 gain 1.0
    engine.setParameter (0, EngineGlobal::SendLevel1, 1.0f);                        // send level 1
    engine.setParameter (0, EngineGlobal::MasterLevel, std::sqrt (0.5f));
    engine.setParameter (0, EngineGlobal::Volume, 1.0f); // gain 2 → settles within prepare
    engine.prepare (48000.0f, EngineFixture::blockSize);

    f.renderBlock();
    // Bus 1 gets bus 0 × 4 × 1 × 0.5 = 2, summed back into bus 0 after bus 0 was cleared.
    EXPECT_NEAR (f.left[10], 2.0f * 2.0f * 1.415f, 1.0e-4f);
    float** buses = f.content.getBusTable();
    EXPECT_NEAR (buses[5][20], 1.41f, 1.0e-5f); // send 1: bus 0 × 1.41 × g
    EXPECT_TRUE (f.content.getBusFlags()[5]);

    // A send product of exactly 1e-4 feeds nothing.
    engine.setParameter (2, ElementParameter::EffectSend1, 0.005f); // 4v² = 1e-4
    f.content.getBusFlags()[5] = false;
    f.renderBlock();
    EXPECT_FALSE (f.content.getBusFlags()[5]);
}

TEST (KalixRender, SendBusFedNoMoreIsSilentOverLaterLongerBlocks)
{
    // A send fed through a full block, then not at all: after a short block and a full one the
    // bus holds nothing of the first block anywhere in its length (an effect on the send would
    // read it).
    EngineFixture f;
    Kalix& engine = *f.engine;
    ASSERT_NE (f.installConstantEffect (1), nullptr);
    engine.setParameter (2, ElementParameter::EffectAuxOut, 2.0f / 15.9f + 0.001f); // output mode 2
    engine.setParameter (2, ElementParameter::OutputLevel, std::sqrt (0.5f));
    engine.setParameter (2, ElementParameter::EffectSend1, 0.5f); // send 1 gain 1.0
    engine.setParameter (0, EngineGlobal::SendLevel1, 1.0f);      // send level 1
    engine.prepare (48000.0f, EngineFixture::blockSize);

    f.renderBlock();
    const float* send = f.content.getBusTable()[5];
    ASSERT_NE (send[2 * EngineFixture::blockSize - 1], 0.0f);

    engine.setParameter (2, ElementParameter::EffectSend1, 0.0f); // the send feeds nothing from here on
    f.renderBlock (32);
    f.renderBlock();
    const auto stale = std::find_if (send, send + 2 * EngineFixture::blockSize, [] (float x) { return x != 0.0f; });
    EXPECT_EQ (stale - send, 2 * EngineFixture::blockSize);
}

// The walk keeps, from block to block, which effect elements only add the guard offset: a change
// of an element's mute, effect or output between two blocks must reach the second block.
TEST (KalixRender, EffectElementChangesReachTheNextBlock)
{
    namespace ep = ElementParameter;
    constexpr int part = 4; // element 3
    const auto sounds = [] (EngineFixture& f) { return std::fabs (f.left[5]) > 0.5f; };
    const auto sendFed = [] (EngineFixture& f) { return f.content.getBusFlags()[5]; };
    struct Case
    {
        const char* name;
        void (*before) (EngineFixture&);
        void (*change) (EngineFixture&);
        bool (*seen) (EngineFixture&); // what the change brings
    };
    const Case cases[] = {
        { "unmuted",
          [] (EngineFixture& f)
          {
              f.installConstantEffect (3);
              f.engine->setParameter (part, ep::Mute, 1.0f);
          },
          [] (EngineFixture& f) { f.engine->setParameter (part, ep::Mute, 0.0f); }, sounds },
        { "effect chosen", [] (EngineFixture& f) { f.engine->setParameter (part, ep::Mute, 0.0f); },
          [] (EngineFixture& f) { f.installConstantEffect (3); }, sounds },
        // Element 1 sounds; element 3, without an effect, sends what it passes once it has an output.
        { "output on",
          [] (EngineFixture& f)
          {
              f.installConstantEffect (1);
              f.engine->setParameter (part, ep::EffectSend1, 0.5f); // send 1 gain 1.0
              f.engine->setParameter (0, EngineGlobal::SendLevel1, 1.0f);
          },
          [] (EngineFixture& f) { f.engine->setParameter (part, ep::EffectAuxOut, 1.0f / 15.9f + 0.001f); }, sendFed },
    };
    for (const auto& c : cases)
    {
        EngineFixture f;
        f.engine->setParameter (0, EngineGlobal::MasterLevel, std::sqrt (0.5f));
        f.engine->setParameter (0, EngineGlobal::Volume, 1.0f);
        ASSERT_EQ (f.engine->getElement (3)->effect.load(), nullptr) << c.name;
        c.before (f);
        f.renderBlock();
        f.renderBlock();
        EXPECT_FALSE (c.seen (f)) << c.name;
        c.change (f);
        f.renderBlock();
        EXPECT_TRUE (c.seen (f)) << c.name;
    }
}

TEST (KalixRender, ModelSevenRunsInsertsAroundTheSends)
{
    EngineFixture f;
    Kalix& engine = *f.engine;
    engine.setParameter (0, EngineGlobal::Model, 7.0f / 20.9f + 0.001f);
    engine.setParameter (0, EngineGlobal::MasterLevel, std::sqrt (0.5f));
    engine.setParameter (0, EngineGlobal::Volume, 1.0f);
    engine.prepare (48000.0f, EngineFixture::blockSize);

    // Element 56 writes 2, send element 60 writes 3 into its own bus (added into bus 0).
    auto* insert = f.installConstantEffect (56);
    auto* send = f.installConstantEffect (60);
    auto* skipped = f.installConstantEffect (55);
    ASSERT_TRUE (insert && send && skipped);
    insert->outputValue = 2.0f;
    send->outputValue = 3.0f;

    engine.setParameter (0, EngineGlobal::InsertsFirst, 0.0f); // inserts last: 56 overwrites everything after the sends
    f.renderBlock();
    EXPECT_NEAR (f.left[5], 2.0f * 2.0f, 1.0e-5f);
    EXPECT_EQ (skipped->numCalls, 0); // element 55 never runs in model 7

    engine.setParameter (0, EngineGlobal::InsertsFirst, 1.0f); // inserts first: 2 × 1.415, then the send adds 3
    f.renderBlock();
    EXPECT_NEAR (f.left[5], 2.0f * (2.0f * 1.415f + 3.0f), 1.0e-4f);
}

TEST (KalixRender, RenderingAllocatesNothing)
{
    EngineFixture f;
    Kalix& engine = *f.engine;
    f.installConstantEffect (1);
    f.installConstantEffect (7);
    engine.setParameter (2, ElementParameter::EffectSend1, 0.5f);
    engine.setParameter (0, EngineGlobal::SendLevel1, 1.0f);
    uint8_t message[6];
    controllerAt (200, 91, 100, message);
    engine.handleMidiMessage (message, false);

    const testsupport::AllocationCounter allocations (testsupport::AllocationCounter::Scope::anyThread);
    for (int block = 0; block < 8; ++block)
        engine.render (f.outputs, 512, block * 512.0 * engine.getBeatsPerSample());
    engine.render (f.outputs, 2000, 0.0); // longer than prepared: rendered in pieces
    EXPECT_EQ (allocations.count(), 0);
}

TEST (KalixRender, PrepareTellsTheVoiceBudget)
{
    EngineFixture f;
    f.host.listener.setListener (&f.host);
    const int before = f.host.allEnded;
    f.engine->prepare (44100.0f, 256);
    EXPECT_EQ (f.host.allEnded, before + 1);
    EXPECT_FLOAT_EQ (f.engine->getElement (9)->sampleRate, 44100.0f);
    // The host listens to itself here; it must stop before its own teardown tells listeners.
    f.host.listener.setListener (nullptr);
}

// A rate outside the served range is refused whole: the engine, its elements and their effects
// keep the last served rate, the voices end, no buffer is sized, and the output stays silent
// until a served rate is prepared, which plays again.
TEST (KalixRender, UnservedRatesAreRefusedAndSilentUntilAServedRate)
{
    EngineFixture f;
    Kalix& engine = *f.engine;
    engine.setParameter (0, EngineGlobal::MasterLevel, std::sqrt (0.5f));
    engine.setParameter (0, EngineGlobal::Volume, 1.0f);
    auto* fx = f.installConstantEffect (7);
    ASSERT_NE (fx, nullptr);
    engine.prepare (48000.0, EngineFixture::blockSize); // gain starts at its target
    const auto peak = [&f]
    {
        f.renderBlock (64);
        float p = 0.0f;
        for (int k = 0; k < 64; ++k)
            p = std::max ({ p, std::fabs (f.left[k]), std::fabs (f.right[k]) });
        return p;
    };
    ASSERT_GT (peak(), 0.5f);

    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (double rate : { 0.0, 1.0, 100.0, 7999.0, 7999.999, 384000.01, 384001.0, 1.0e7, 1.0e300, nan, inf, -inf, -48000.0,
                         std::numeric_limits<double>::denorm_min() })
    {
        SCOPED_TRACE (rate);
        const int rateCalls = fx->rateCalls;
        f.host.listener.setListener (&f.host);
        const int ended = f.host.allEnded;
        {
            const testsupport::AllocationCounter allocations;
            EXPECT_FALSE (engine.prepare (rate, EngineFixture::blockSize));
            EXPECT_EQ (allocations.count(), 0);
        }
        EXPECT_EQ (f.host.allEnded, ended + 1);
        f.host.listener.setListener (nullptr);
        EXPECT_EQ (fx->rateCalls, rateCalls);
        EXPECT_EQ (engine.getElement (7)->sampleRate, 48000.0f);
        EXPECT_EQ (peak(), 0.0f);

        ASSERT_TRUE (engine.prepare (48000.0, EngineFixture::blockSize));
        EXPECT_GT (peak(), 0.5f);
    }

    // The ends of the range are served.
    for (double rate : { 8000.0, 384000.0 })
    {
        EXPECT_TRUE (engine.prepare (rate, EngineFixture::blockSize));
        EXPECT_EQ (engine.getElement (7)->sampleRate, (float) rate);
        EXPECT_EQ (fx->sampleRate, (float) rate);
    }
}

TEST (KalixRender, ElementWalkFollowsTheLayout)
{
    EngineFixture f;
    Kalix& engine = *f.engine;
    engine.setParameter (0, EngineGlobal::MasterLevel, std::sqrt (0.5f));
    engine.setParameter (0, EngineGlobal::Volume, 1.0f);

    auto* first = f.installConstantEffect (0); // the walk starts at element 1
    auto* gap = f.installConstantEffect (7);   // outside the multi-part layout
    auto* part = f.installConstantEffect (12); // inside it
    auto* tail = f.installConstantEffect (52); // a model-16 tail element
    ASSERT_TRUE (first && gap && part && tail);
    part->outputValue = 1.0f;
    tail->outputValue = 2.0f;

    f.renderBlock (64); // model 0: 1 .. 51 in order; 52 is beyond the elements in use
    EXPECT_EQ (first->numCalls, 0);
    EXPECT_EQ (gap->numCalls, 1);
    EXPECT_EQ (part->numCalls, 1);
    EXPECT_EQ (tail->numCalls, 0);

    engine.setParameter (0, EngineGlobal::Model, 16.0f / 20.9f + 0.001f);
    engine.prepare (48000.0f, EngineFixture::blockSize);
    f.renderBlock (64);
    EXPECT_EQ (first->numCalls, 0);
    EXPECT_EQ (gap->numCalls, 1); // 6-9 are not part of the layout
    EXPECT_EQ (part->numCalls, 2);
    EXPECT_EQ (tail->numCalls, 1); // runs after the walk, on bus 0, before the scale
    EXPECT_NEAR (f.left[10], 2.0f * 2.0f * 1.415f, 1.0e-4f);
}

TEST (KalixRender, ModelSevenFeedsFxOneIntoFxTwo)
{
    EngineFixture f;
    Kalix& engine = *f.engine;
    engine.setParameter (0, EngineGlobal::Model, 7.0f / 20.9f + 0.001f);
    engine.setParameter (0, EngineGlobal::MasterLevel, std::sqrt (0.5f));
    engine.setParameter (0, EngineGlobal::Volume, 1.0f);
    engine.setParameter (0, EngineGlobal::FxFeed, 1.0f); // feed target 2
    engine.prepare (48000.0f, EngineFixture::blockSize);

    auto* fx1 = f.installConstantEffect (60);
    ASSERT_NE (fx1, nullptr);
    fx1->outputValue = 3.0f;
    f.installConstantEffect (61);
    engine.setParameter (62, ElementParameter::EffectSelect, 1.0f); // FX2 becomes the pass-through effect
    ASSERT_NE (engine.getElement (61)->effect.load(), nullptr);

    f.renderBlock();
    // Frame k: FX1's 3 plus FX2's pass-through of 3 × feed, the feed rising by 100/fs per frame.
    const float rate = 100.0f / 48000.0f;
    for (int k : { 1, 100, 400 })
        EXPECT_NEAR (f.left[k], 2.0f * (3.0f + 3.0f * (float) k * rate), 1.0e-3f) << k;
    EXPECT_FALSE (f.content.getBusFlags()[5]);
}

// The guard offsets added at once leave the bits that adding them one by one leaves, for samples
// of every binade and sign: near the binades' edges (where a step may cross into a finer or coarser
// grid), in the binade where a step could tie, at zero, the denormals, infinities and NaN.
TEST (KalixEngine, GuardOffsetsAtOnceMatchThemOneByOne)
{
    const auto oneByOne = [] (float x, int count)
    {
        volatile float guard = 1.0e-8f; // kept out of any folding
        for (int i = 0; i < count; ++i)
            x += guard;
        return x;
    };
    const auto bitsOf = [] (float x)
    {
        uint32_t b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    };
    std::vector<float> samples { 0.0f,
                                 -0.0f,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(),
                                 1.0e-8f,
                                 -1.0e-8f };
    uint32_t seed = 12345;
    for (uint32_t sign : { 0u, 0x80000000u })
        for (uint32_t exponent = 0; exponent < 255; ++exponent)
            for (uint32_t k = 0; k < 632; ++k)
            {
                seed = seed * 1664525u + 1013904223u;
                // The first and last mantissas of the binade (as many as a run's steps can cross),
                // and random ones between.
                const uint32_t mantissa = k < 300 ? k : (k < 600 ? 0x7FFFFFu - (k - 300) : (seed >> 9));
                uint32_t b = sign | (exponent << 23) | mantissa;
                float x;
                std::memcpy (&x, &b, sizeof (x));
                samples.push_back (x);
            }
    for (float x : samples)
        for (int count : { 1, 2, 3, 7, 16, 50, 127 })
            ASSERT_EQ (bitsOf (Kalix::addGuardOffsets (x, count)), bitsOf (oneByOne (x, count))) << std::hexfloat << x << " x" << count;
}
