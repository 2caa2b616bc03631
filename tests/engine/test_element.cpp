/*
 * Checks how a sound element turns normalized parameter values into the settings it works with. A
 * write enters through setParameter, which folds the index onto a common parameter or a slot of
 * the current type's page, stores the value in params and derives fields such as pv, the
 * selections or the modulation slots. Knobs change only the derived value, so params keeps what
 * was written. Some results also depend on EngineSharedState, which has to be set before the write
 * that reads it. Note filtering and velocity remapping are then tested on the resulting settings.
 */
#include "engine/ElementParameters.h"
#include "engine/EngineSharedState.h"
#include "engine/KalixElement.h"
#include "helpers/KalixHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ep = ElementParameter;

namespace
{
struct ElementFixture
{
    // Declared before the element, which receives its address: members are built in this order and
    // destroyed in reverse, so the pointer stays valid for the element's whole life.
    EngineSharedState shared;
    KalixElement element { nullptr, nullptr, &shared, 1 };

    // Type 2 becomes 2.05 / 15.9 = 0.1289, which scales back to about 2.05. The extra 0.05 keeps
    // float rounding from landing just below the whole number and selecting type 1.
    void setType (int type) { element.setParameter (ep::ElementType, ((float) type + 0.05f) / 15.9f); }
};
} // namespace

TEST (KalixElement, NewElementDefaults)
{
    ElementFixture f;
    KalixElement& el = f.element;
    EXPECT_EQ (el.muted, 1);
    EXPECT_EQ (el.type, 0);
    // Index 128 is the top of the 128.9 scale used for selections and goes with nothing being
    // selected: the effect pointer is null, and sampleSelection below starts at 128 too.
    EXPECT_EQ (el.effectIndex, 128);
    EXPECT_EQ (el.effect.load(), nullptr);
    EXPECT_FLOAT_EQ (el.params[ep::Lfo3Rate], 0.75f);
    // Depth 0.5 is the centre of a range from -1 to +1, so an untouched slot adds nothing. Slots 0
    // and 9 are the two ends of the table.
    EXPECT_FLOAT_EQ (el.params[ep::modSlotField (0, ep::ModSlotDepth)], 0.5f);
    EXPECT_FLOAT_EQ (el.params[ep::modSlotField (9, ep::ModSlotDepth)], 0.5f);
    EXPECT_FLOAT_EQ (el.params[ep::modSlotField (9, ep::ModSlotDestination)], 0.0f);
    EXPECT_EQ (el.sampleSelection, 128);
    EXPECT_FLOAT_EQ (el.level, 0.5f);    // 2 × 0.5²
    EXPECT_EQ (el.keyWeights[0], 10000); // full key range
    EXPECT_EQ (el.pn[ep::Priority], 1);  // priority 0.5 → 1

    el.setMaxVoices (1.0f);
    EXPECT_EQ (el.maxVoices, 48);
    el.setMaxVoices (0.0f);
    EXPECT_EQ (el.maxVoices, 1);
}

TEST (KalixElement, IndexFolding)
{
    // Page slots repeat every 32 indices from 273 on and land on 17 to 48: 305 - 273 = 32, which
    // wraps to 0 and gives 17, while 304 - 273 = 31 gives 48. Indices 257 to 272 name the common
    // parameters 1 to 16, and -1 means no parameter.
    EXPECT_EQ (KalixElement::foldIndex (305), 17);
    EXPECT_EQ (KalixElement::foldIndex (273), 17);
    EXPECT_EQ (KalixElement::foldIndex (304), 48);
    EXPECT_EQ (KalixElement::foldIndex (260), 4);
    EXPECT_EQ (KalixElement::foldIndex (257), 1);
    EXPECT_EQ (KalixElement::foldIndex (256), -1);
    EXPECT_EQ (KalixElement::foldIndex (-3), -1);

    ElementFixture f;
    f.setType (1);
    f.element.setParameter (313, 1.0f); // drawbar page slot 25
    EXPECT_EQ (f.element.drawbarLevels[0], 2248);
    f.element.setParameter (281, 0.12f); // an effect-page index names the same slot of the current page
    EXPECT_EQ (f.element.drawbarLevels[0], 232);
    // Drawbar levels move in steps: 0.1 still belongs to the silent step, while 0.12 above already
    // gave 232.
    f.element.setParameter (313, 0.1f);
    EXPECT_EQ (f.element.drawbarLevels[0], 0);
    f.element.setParameter (256, 0.7f); // not a parameter: nothing happens, nothing is written
    f.element.setParameter (260, 0.0f); // common parameter 4
    EXPECT_EQ (f.element.knobModes[0], 0);
}

TEST (KalixElement, DependentParameters)
{
    ElementFixture f;
    KalixElement& el = f.element;
    // The filter's release follows its decay: writing the decay amount also overwrites the stored
    // release value. The amplitude pair further down differs, since there only the working value
    // pv follows and the stored release stays 0.
    el.setParameter (ep::FilterVelocityToDecay, 0.5f);
    EXPECT_FLOAT_EQ (el.params[ep::FilterVelocityToRelease], 0.5f);
    EXPECT_FLOAT_EQ (el.pv[ep::FilterVelocityToRelease], 4.0f - 8.0f * 0.5f);
    el.setParameter (ep::FilterDecayKeytrack, 1.0f);
    EXPECT_FLOAT_EQ (el.params[ep::FilterReleaseKeytrack], 0.65f);

    el.setParameter (ep::AmpDecayKeytrack, 0.25f);
    el.setParameter (ep::AmpReleaseKeytrack, 0.005f);
    EXPECT_FLOAT_EQ (el.pv[ep::AmpReleaseKeytrack], 0.3f * 1.0f);
    el.setParameter (ep::AmpReleaseKeytrack, 0.5f);
    EXPECT_FLOAT_EQ (el.pv[ep::AmpReleaseKeytrack], 0.0f);

    el.setParameter (ep::AmpVelocityToDecay, 0.5f);
    EXPECT_FLOAT_EQ (el.pv[ep::AmpVelocityToRelease], 4.0f - 8.0f * 0.5f);
    EXPECT_FLOAT_EQ (el.params[ep::AmpVelocityToRelease], 0.0f);

    // Both settings are added in semitones before one factor converts the sum: 48 - 12 = 36.
    el.setParameter (ep::Octave, 1.0f);    // +4 octaves
    el.setParameter (ep::Semitones, 0.0f); // -12
    EXPECT_NEAR (el.pitchOffset, (48.0f - 12.0f) * kalix::lnTwelfth, 1.0e-5f);

    // Captured here because the earlier writes may already have moved the counter. The pan write
    // raises it by one, and the keytrack write must leave it alone.
    const int version = el.modulationVersion;
    el.setParameter (ep::OutputPan, 0.2f);
    EXPECT_EQ (el.modulationVersion, version + 1);
    el.setParameter (ep::PanKeytrack, 0.2f);
    EXPECT_EQ (el.modulationVersion, version + 1);

    // The gain has to be set before the level is written, since the product is formed in that
    // write: 2 × 1.0² = 2, times 0.5 gives 1.0.
    f.shared.expressionGain = 0.5f;
    el.setParameter (ep::OutputLevel, 1.0f);
    EXPECT_FLOAT_EQ (el.outputLevel, 1.0f);
    el.setParameter (ep::Mute, 0.0f);
    EXPECT_EQ (el.muted, 0);
}

TEST (KalixElement, KnobModulatesItsDestinations)
{
    ElementFixture f;
    KalixElement& el = f.element;
    el.setParameter (ep::Knob1Mode, 0.0f);                                                                         // knob 1 positive
    // Destinations are numbered from KnobDestinationFirst over 236 choices. The added 0.5 aims at
    // the middle of a step, so rounding cannot pick a neighbour.
    el.setParameter (ep::Knob1Destination1, ((float) (ep::OutputPan - ep::KnobDestinationFirst) + 0.5f) / 235.9f); // destination 1: pan
    EXPECT_EQ (el.knobDestinations[0], ep::OutputPan);
    el.setParameter (ep::OutputPan, 0.2f);
    el.setParameter (ep::Knob1Depth1, 1.0f); // depth +1
    el.setParameter (ep::Knob1, 0.5f);       // knob at 0.5
    EXPECT_FLOAT_EQ (el.pv[ep::OutputPan], 0.7f);
    EXPECT_FLOAT_EQ (el.params[ep::OutputPan], 0.2f); // the stored value stays

    // The full negative depth gives 0.2 - 0.5 = -0.3, which would leave the parameter's range.
    el.setParameter (ep::Knob1Depth1, 0.0f);      // depth -1
    EXPECT_FLOAT_EQ (el.pv[ep::OutputPan], 0.0f); // clamped

    // Moving the destination gives the old one back its own value.
    el.setParameter (ep::Knob1Destination1, 0.0f);
    EXPECT_FLOAT_EQ (el.pv[ep::OutputPan], 0.2f);
    // The mark on the abandoned destination has to go as well, or the pan would still count as
    // modulated.
    EXPECT_EQ (el.modulationBytes[ep::OutputPan], 0);
}

TEST (KalixElement, CompanionKnobsModulateTheOwner)
{
    EngineSharedState shared;
    KalixElement owner (nullptr, nullptr, &shared, 1);
    KalixElement companion (nullptr, nullptr, &shared, 1);
    // The link is needed in both directions: the companion finds its target through owner, and the
    // owner finds the knobs acting on it through companion1.
    companion.owner = &owner;
    owner.companion1 = &companion;

    companion.setParameter (ep::Knob1Mode, 0.0f);
    companion.setParameter (ep::Knob1Depth1, 1.0f);
    companion.setParameter (ep::Knob1Destination1,
                            ((float) (ep::Cutoff - ep::KnobDestinationFirst) + 0.5f) / 235.9f); // cutoff of the owner
    owner.setParameter (ep::Cutoff, 0.25f);
    companion.setParameter (ep::Knob1, 0.5f);
    // The knob acts on the normalized value, before conversion: 0.25 + 1 × 0.5 = 0.75. The factor
    // 6.931472 is 10 × ln 2, so this is 7.5 octaves above basePitch.
    EXPECT_NEAR (owner.pv[ep::Cutoff], 0.75f * 6.931472f + owner.basePitch, 1.0e-5f);
    EXPECT_FLOAT_EQ (owner.params[ep::Cutoff], 0.25f);
}

TEST (KalixElement, ModulationSlots)
{
    ElementFixture f;
    KalixElement& el = f.element;
    // Inside the lambda, f is the field number and hides the fixture of the same name.
    auto field = [&el] (int slot, int f, float v) { el.setParameter (ep::modSlotField (slot, f), v); };

    field (2, ep::ModSlotModifier, 60.0f / 71.9f); // modifier 60: no operation
    EXPECT_EQ (el.modulationSlots[2].modifier, 60);
    EXPECT_EQ (el.modulationSlots[2].operation, 0);
    // The count reaches up to the highest slot in use, so touching slot 2 alone gives 3. The low
    // byte of the stamp records which slot changed.
    EXPECT_EQ (el.activeModulationSlots, 3);
    EXPECT_EQ (el.modulationStamp & 0xFF, 2);
    EXPECT_EQ (f.shared.legatoArm, 1.0f);

    field (0, ep::ModSlotSource, 3.0f / 71.9f);      // source 3
    field (0, ep::ModSlotDestination, 5.0f / 15.9f); // amplitude
    EXPECT_EQ (el.modulationSlots[0].operation, 99);
    // With depth 1 the factor a becomes ln 2, one octave in natural-log pitch.
    field (0, ep::ModSlotDestination, 1.0f / 15.9f); // pitch: scaled by ln 2
    field (0, ep::ModSlotDepth, 1.0f);               // depth 1
    EXPECT_FLOAT_EQ (el.modulationSlots[0].a, 0.6931471f);
    EXPECT_EQ (el.modulationSlots[0].b, 0.0f);

    field (1, ep::ModSlotModifier, 41.0f / 71.9f); // Quant 1 at p = 0: l = 0.5, n = 1 + int(7.725) = 8
    EXPECT_EQ (el.modulationSlots[1].operation, 13);
    // With n = 8 the numbers fit 8 × 0.5 + 0.499 = 4.499 and 2 / 8 = 0.25.
    EXPECT_FLOAT_EQ (el.modulationSlots[1].a, 4.499f);
    EXPECT_FLOAT_EQ (el.modulationSlots[1].c, 0.25f);

    field (1, ep::ModSlotModifier, 43.0f / 71.9f); // S+H turns a constant source into 99
    EXPECT_EQ (el.modulationSlots[1].operation, 15);
    EXPECT_EQ (el.modulationSlots[1].source, 99);

    // The parameter is written before the modifier because its sign picks the ramp's direction. At
    // p = -1 the ramp lasts 32 seconds, so a tick covers tickSeconds / 32 of it.
    field (3, ep::ModSlotParameter, 0.0f);         // p = -1
    field (3, ep::ModSlotModifier, 47.0f / 71.9f); // Lin Ramp, negative: fade out
    EXPECT_EQ (el.modulationSlots[3].operation, 119);
    EXPECT_NEAR (el.modulationSlots[3].a, el.tickSeconds / 32.0f, 1.0e-9f);
}

TEST (KalixElement, TypeChangeReappliesThePage)
{
    ElementFixture f;
    KalixElement& el = f.element;
    f.setType (2);
    el.setParameter (ep::pageIndex (KalixElement::sampleType, ep::SampleWave), 5.0f / 128.9f);
    EXPECT_EQ (el.sampleSelection & 0xFF, 5);
    el.setParameter (ep::pageIndex (KalixElement::sampleType, ep::SampleBank), 9.0f / 128.9f);
    // The bank number decides this flag: bank 9 sets it and bank 10 clears it again. The selection
    // packs the wave in its low byte and the bank in the next.
    EXPECT_EQ (el.drumZone, 1);
    EXPECT_EQ ((el.sampleSelection >> 8) & 0xFF, 9);
    el.setParameter (ep::pageIndex (KalixElement::sampleType, ep::SampleBank), 10.0f / 128.9f);
    EXPECT_EQ (el.drumZone, 0);
    el.setParameter (ep::pageIndex (KalixElement::drawbarType, ep::DrawbarFirst), 1.0f); // slot 25: "String Leg Max Up" here

    // Sample to drawbar: the sample selection is released through slot 19, then the drawbar
    // page comes back from the stored slots.
    f.setType (1);
    // Slot 19 is shared between pages, so the old wave number must not survive there. The value
    // 1.0 scales to 128, the empty selection.
    EXPECT_FLOAT_EQ (el.params[ep::PageItemSelect], 1.0f);
    EXPECT_EQ (el.sampleSelection & 0xFF, 128);
    EXPECT_EQ (el.drawbarLevels[0], 2248);
    EXPECT_EQ (el.drawbarLevels[5], 712); // 5 1/3' from slot 26's default 0.5
    EXPECT_EQ (el.waveSelection & 0xFF, 128);
}

TEST (KalixElement, SamplePageRangeModes)
{
    ElementFixture f;
    KalixElement& el = f.element;
    f.setType (2);
    el.setParameter (ep::pageIndex (KalixElement::sampleType, ep::SampleMode), 3.05f / 15.9f); // mode 3
    EXPECT_EQ (el.sampleMode, 3);

    // The range value splits by six: 7 = 6 × 1 + 1 and 9 = 6 × 1 + 3. It is read when the wave is
    // written, which is why the same wave is written again after the change below.
    f.shared.rangeValue = 7.0f; // q = 1, e = 1
    el.setParameter (ep::pageIndex (KalixElement::sampleType, ep::SampleWave), 20.0f / 128.9f);
    EXPECT_EQ (el.sampleSelection & 0xFF, 20);
    f.shared.rangeValue = 9.0f; // e = 3
    el.setParameter (ep::pageIndex (KalixElement::sampleType, ep::SampleWave), 20.0f / 128.9f);
    EXPECT_EQ (el.sampleSelection & 0xFF, 128);

    el.setParameter (ep::pageIndex (KalixElement::sampleType, ep::SampleMode), 1.05f / 15.9f); // mode 1: a for e < 3
    f.shared.rangeValue = 2.0f;                                                                // q = 0 → a = 8
    el.setParameter (ep::pageIndex (KalixElement::sampleType, ep::SampleWave), 0.0f);
    EXPECT_EQ (el.sampleSelection & 0xFF, 8);

    el.selectionLocked = 1;
    // Cleared first to show that a locked selection still arms legato even though the wave itself
    // does not change.
    f.shared.legatoArm = 0.0f;
    el.setParameter (ep::pageIndex (KalixElement::sampleType, ep::SampleWave), 0.5f);
    EXPECT_EQ (el.sampleSelection & 0xFF, 8);
    EXPECT_EQ (f.shared.legatoArm, 1.0f);
}

TEST (KalixElement, SoundPages)
{
    ElementFixture f;
    KalixElement& el = f.element;

    f.setType (3);
    el.setParameter (ep::pageIndex (KalixElement::wavetableType, ep::OscillatorCount), 0.5f);
    EXPECT_EQ (el.oscCount, 3);
    el.setParameter (ep::pageIndex (KalixElement::wavetableType, ep::WaveSemitones), 1.0f);
    EXPECT_EQ (el.waveSemitones, 24);
    el.setParameter (ep::pageIndex (KalixElement::wavetableType, ep::WavetableOctaves), 1.0f);
    EXPECT_EQ (el.waveMask, 128);

    f.setType (4);
    // Values up to 0.05 give the marker -1 instead of the curve. Just above, 0.06 follows 100 × v⁴
    // and gives about 0.0013.
    el.setParameter (ep::pageIndex (KalixElement::fmType, ep::FmCarrier), 0.05f);
    EXPECT_EQ (el.fmCarrier, -1.0f);
    el.setParameter (ep::pageIndex (KalixElement::fmType, ep::FmCarrier), 0.06f);
    EXPECT_FLOAT_EQ (el.fmCarrier, 100.0f * 0.06f * 0.06f * 0.06f * 0.06f);
    el.setParameter (ep::pageIndex (KalixElement::fmType, ep::FmCoarse1), 0.5f);
    EXPECT_FLOAT_EQ (el.fmRatio[0], 6.0f);
    el.setParameter (ep::pageIndex (KalixElement::fmType, ep::FmCoarse2), 0.25f);
    EXPECT_FLOAT_EQ (el.fmRatio[1], 3.0f);

    f.setType (5);
    const float before = el.waveRatio;
    el.setParameter (ep::pageIndex (KalixElement::analogType, ep::Osc3Mute), 1.0f); // "Osc3 Mute": stored only
    EXPECT_FLOAT_EQ (el.params[ep::Osc3Mute], 1.0f);
    EXPECT_FLOAT_EQ (el.waveRatio, before);
    el.setParameter (ep::pageIndex (KalixElement::analogType, ep::WaveSemitones), 0.75f); // shares the wavetable's semitones
    EXPECT_EQ (el.waveSemitones, 12);
    // The phase is set before the mix so that the mix comes out with its sign turned, which is how
    // inversion is stored.
    el.setParameter (ep::pageIndex (KalixElement::analogType, ep::Osc1Phase), 1.0f);
    el.setParameter (ep::pageIndex (KalixElement::analogType, ep::Osc1Mix), 1.0f);
    EXPECT_LT (el.osc1Mix, 0.0f);
}

TEST (KalixElement, NoteFilter)
{
    ElementFixture f;
    KalixElement& el = f.element;
    for (int key : { 0, 60, 127 })
        EXPECT_EQ (el.acceptsNote (key, 100, 0, false), 0); // effect element

    f.setType (4);
    for (int key : { 0, 60, 127 })
        EXPECT_EQ (el.acceptsNote (key, 100, 0, false), 0); // muted
    el.setParameter (ep::Mute, 0.0f);
    // The result is a weight, not a flag: two full weights of 10000 multiply to 100000000, which
    // still fits a 32-bit int.
    EXPECT_EQ (el.acceptsNote (60, 100, 0, true), 10000 * 10000);

    el.setParameter (ep::TriggerCondition, 7.05f / 15.9f); // "Odd Elem Note"
    // A call to acceptsNote advances the counter, so the start value is saved and the six results
    // are collected before checking. Starting from 0, the calls count 1 to 6, and the odd ones are
    // accepted.
    const int counter = el.noteCounter;
    int accepted[6];
    for (int i = 0; i < 6; ++i)
        accepted[i] = el.acceptsNote (60, 100, 0, true) != 0;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (accepted[i], ((counter + i + 1) & 1) == 1) << i;

    el.setParameter (ep::TriggerCondition, 1.05f / 15.9f); // "Mod Wheel Up"
    // The third argument alone decides here: 0 is refused and 2 lets the note through.
    EXPECT_EQ (el.acceptsNote (60, 100, 0, true), 0);
    EXPECT_NE (el.acceptsNote (60, 100, 2, true), 0);

    el.setParameter (ep::TriggerCondition, 0.0f);
    // 0.6 × 127.9 = 76.7, cut to 76.
    el.setParameter (ep::KeyRangeLow, 0.6f); // keys 76 and up
    EXPECT_EQ (el.acceptsNote (60, 100, 0, true), 0);
    EXPECT_NE (el.acceptsNote (200, 100, 0, true), 0); // clamped to 127

    f.setType (1); // drawbar without data plays nothing
    EXPECT_EQ (el.acceptsNote (100, 100, 0, true), 0);
}

TEST (KalixElement, VelocityRemap)
{
    ElementFixture f;
    f.shared.velocityMapShift = 0.0f;
    struct Case
    {
        int velocity, expected;
    };
    // The output takes one of five values, 1, 46, 69, 92 or 116, depending on how many thresholds
    // the velocity reaches. 45 reaches none and gives 1; 46 reaches the first.
    for (const auto& c : { Case { 45, 1 }, Case { 46, 46 }, Case { 70, 69 }, Case { 127, 116 }, Case { 92, 92 } })
        EXPECT_EQ (f.element.remapVelocity (c.velocity), c.expected) << c.velocity;

    f.shared.velocityMapShift = 1.0f; // d clamps to 768: row 3 (0, 0, 37, 91), f = 0
    // Velocity 0 already reaches the two zero thresholds and gets the third value, 69. 90 also
    // passes 37 and gives 92, and 91 reaches all four.
    EXPECT_EQ (f.element.remapVelocity (0), 69);
    EXPECT_EQ (f.element.remapVelocity (90), 92);
    EXPECT_EQ (f.element.remapVelocity (91), 116);
}

TEST (KalixElement, ExtremeStoredValuesStayDefined)
{
    // A corrupt patch can hand an element any finite or non-finite number; every parameter of
    // every page must take it without undefined behaviour (the sanitizer run checks this).
    const float extremes[] = { 1.0e30f, -1.0e30f, 3.0f, -2.0f, std::nanf (""), INFINITY, -INFINITY };
    for (int type = 0; type <= 7; ++type)
    {
        ElementFixture f;
        f.setType (type);
        // Stops the test if the type did not take, since the writes below would then exercise
        // another page.
        ASSERT_EQ (f.element.type, type);
        // Index 1 is skipped because it is the element type: writing it would leave the page under
        // test.
        for (float x : extremes)
            for (int i = 0; i < 256; ++i)
                if (i != 1)
                    f.element.setParameter (i, x);
        for (int d = 0; d < 4; ++d)
        {
            // The scale has 236 destinations starting at 16, so 16 + 235 = 251 is the last valid
            // one. A value outside would index past the parameter tables.
            EXPECT_GE (f.element.knobDestinations[d], 16);
            EXPECT_LE (f.element.knobDestinations[d], 251);
        }
        for (int key : { -5, 0, 60, 127, 300 })
            EXPECT_GE (f.element.acceptsNote (key, 100, 0, false), 0);
    }
}
