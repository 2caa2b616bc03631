// Element parameter names and display texts.

#include "engine/ElementParameters.h"
#include "engine/EngineGlobals.h"
#include "EngineTestSupport.h"
#include "effects/EffectFactory.h"
#include "content/test_content_support.h"
#include "test_patch_support.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ep = ElementParameter;

// Runs the text tests on a complete engine. Group 0 of setParameter holds the globals, and group n
// + 1 addresses element n, so group 1 and getElement (0) mean the same element.
struct ElementTexts : public ::testing::Test
{
    // Element 0 of the engine turned into the given type.
    KalixElement& elementOfType (int type)
    {
        // The returned reference is to the same element on every call. A later call changes the
        // type under references obtained earlier, so checks on one type must come before the next
        // call.
        fixture.engine->setParameter (1, ep::ElementType, choice (type, 15.9f));
        return *fixture.engine->getElement (0);
    }

    // The buffer starts as "keep" so that a test can tell two outcomes apart: an empty name was
    // written, or nothing was written at all.
    static std::string name (const KalixElement& e, int index)
    {
        char out[64] = "keep";
        e.getParameterName (index, out);
        return out;
    }

    // Works like name(), with the normalized value to display. A value of -1 asks for the stored
    // one, and modulated adds the effect of the knobs on that parameter.
    static std::string text (const KalixElement& e, int index, float value, bool modulated = false)
    {
        char out[64] = "keep";
        e.getParameterText (index, out, value, modulated);
        return out;
    }

    EngineFixture fixture;
    // Bound after fixture because members are initialized in declaration order; placed first, it
    // would read an engine pointer that does not exist yet.
    Kalix& engine = *fixture.engine;
};

TEST_F (ElementTexts, CommonNames)
{
    const KalixElement& e = elementOfType (KalixElement::sampleType);
    // Covers both ways of addressing and both ends of the modulation table. 257 folds to 1 and
    // gives the same name as index 1. The slot fields start at 172, five per slot, so the tenth
    // slot starts at 172 + 9 × 5 = 217 and its depth is 221.
    const std::pair<int, const char*> cases[] = {
        { 0, "Mute" },
        { 1, "Element Type" },
        { 257, "Element Type" },
        { 260, "Mode" },
        { 16, "OFF" },
        { 17, "" },
        { 64, "Delay Time" },
        { 68, "Velocity to Startpoint" },
        { 102, "" },
        { 121, "" },
        { 145, "1.  Source" },
        { 146, "2.  Source" },
        { 171, "" },
        { 172, " 1 Src" },
        { 173, " 1 Mod" },
        { 174, " 1 Param" },
        { 175, " 1 Dest" },
        { 176, " 1 Depth" },
        { 217, " 10 Src" },
        { 221, " 10 Depth" },
        { 222, "Vc Clip On" },
        { 236, "Vc EQ2 Mst Gain" },
        { 338, "Bank" },
        { 339, "Wave" },
        { 341, "Wave -> Formant" },
        { 347, "" },
        { 356, "Stereo Width" },
        { -3, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (name (e, c.first), c.second) << c.first;

    // Parameters 237-256 have no name: the buffer keeps its text.
    for (int index : { 237, 250, 255, 256 })
        EXPECT_EQ (name (e, index), "keep") << index;
}

TEST_F (ElementTexts, NamesFollowTypeModelAndSettings)
{
    KalixElement& drawbar = elementOfType (KalixElement::drawbarType);
    // 305 folds to slot 17, whose name is written as an empty string, unlike the parameters that
    // leave the buffer untouched.
    EXPECT_EQ (name (drawbar, 305), "");
    // The trailing spaces are part of the name and have to match.
    EXPECT_EQ (name (drawbar, 313), "16    ");
    EXPECT_EQ (name (drawbar, 314), "5 1/3");
    EXPECT_EQ (name (drawbar, 315), "8     ");
    EXPECT_EQ (name (drawbar, 324), "Off Click");
    EXPECT_EQ (name (drawbar, 67), "Sample Startpoint");

    KalixElement& analog = elementOfType (KalixElement::analogType);
    // The same index 67 was "Sample Startpoint" for the drawbar type: common parameters can take
    // their name from the type too.
    EXPECT_EQ (name (analog, 67), "Note-on Osc Phase");
    EXPECT_EQ (name (analog, 98), "Osc1 Wave");
    EXPECT_EQ (name (analog, 102), "Osc2 Wave");
    // 453 and 293 both fold to slot 37: 453 - 273 = 180, and 180 modulo 32 is 20, the same offset
    // as 293 - 273.
    EXPECT_EQ (name (analog, 453), "Osc3 Mute");
    EXPECT_EQ (name (analog, 293), "Osc3 Mute"); // any page index means the current type's slot
    EXPECT_EQ (name (analog, 294), "");

    KalixElement& model = elementOfType (KalixElement::modelType);
    EXPECT_EQ (name (model, 273), "");
    EXPECT_EQ (name (model, 139), "Output Level");

    KalixElement& fm = elementOfType (KalixElement::fmType);
    EXPECT_EQ (name (fm, 409), "Coarse");
    EXPECT_EQ (name (fm, 420), "Vel->Decay");

    // The delay mode has to be stored before the name is read, since it decides whether the time
    // is a delay or a fade.
    engine.setParameter (1, ep::NoteDelay, choice (3, 7.9f));
    EXPECT_EQ (name (fm, ep::DelayTime), "Fade Time");
    // A global in group 0 changes element names as well, so the FM element is asked again after
    // this write.
    engine.setParameter (0, EngineGlobal::Model, choice (14, 20.9f));
    EXPECT_EQ (name (fm, ep::Glide), "Legato (Global!)");
    EXPECT_EQ (name (fm, ep::GlitchMode), "Legato");
    EXPECT_EQ (name (fm, ep::ReceivePitchBend), "Patch Pitch Bend");
}

TEST_F (ElementTexts, EffectElementsAnswerThroughTheirEffect)
{
    KalixElement& e = elementOfType (KalixElement::effectType);
    EXPECT_EQ (name (e, ElementParameter::EffectSelect), "FX");
    EXPECT_EQ (name (e, ep::EffectSend1), "FX Send 1");
    EXPECT_EQ (name (e, 273), "");

    // Without an effect the effect slots write nothing.
    engine.setParameter (1, ElementParameter::EffectSelect, choice (24, 128.9f)); // no effect has index 24
    // Stops here if an effect is present, because the "keep" checks below are only meaningful
    // without one.
    ASSERT_EQ (e.effect.load(), nullptr);
    EXPECT_EQ (name (e, ElementParameter::EffectParameterFirst), "keep");
    EXPECT_EQ (text (e, ElementParameter::EffectParameterFirst, 0.5f), "keep");
    EXPECT_EQ (text (e, ElementParameter::EffectSelect, 0.5f), "keep");

    // From here the element passes name and text requests on to the installed effect, and the
    // select slot that stayed silent above shows the effect's own name.
    fixture.installConstantEffect (0);
    EXPECT_EQ (text (e, ElementParameter::EffectSelect, 0.1f), "Constant");
    char expected[64] = "";
    // A position other than 0 is used on purpose of the offset: the element must subtract
    // EffectParameterFirst before asking the effect, and position 0 would give the same result for
    // some wrong offsets.
    const int position = 2;
    e.effect.load()->getParameterName (position, expected);
    EXPECT_EQ (name (e, ElementParameter::EffectParameterFirst + position), expected);
    // Reuses the buffer that held the name; the effect overwrites it, so the expected text comes
    // directly from the effect rather than from a copied string.
    e.effect.load()->getParameterText (position, expected, 0.3f);
    EXPECT_EQ (text (e, ElementParameter::EffectParameterFirst + position, 0.3f), expected);

    EXPECT_EQ (text (e, ep::EffectAuxOut, 0.0f), "Off");
    EXPECT_EQ (text (e, ep::EffectAuxOut, 0.1f), "Split");
    EXPECT_EQ (text (e, ep::EffectAuxOut, 0.2f), "Out +1");
    EXPECT_EQ (text (e, ep::EffectSend1 + 1, 0.5f), "+0.0 dB");
}

TEST_F (ElementTexts, CommonTexts)
{
    KalixElement& e = elementOfType (KalixElement::sampleType);
    struct Case
    {
        int index;
        float value;
        const char* text;
    };
    // Many rows sit next to a switching point or at the end of a range. Mute is "On" at 0.5 and
    // "Off" at 0.51, and the pan stays "<C>" up to 0.505 but reads "R1" at 0.51. The delay times
    // fit two curves: 4 × 0.25² = 0.25 s, and 32 × 0.75⁵ = 7.59 s.
    const Case cases[] = {
        { 0, 0.5f, "On" },
        { 0, 0.51f, "Off" },
        { 1, choice (2, 15.9f), "Sample" },
        { 1, 1.0f, " " },
        { 2, 0.6f, "ON" },
        { 4, 1.0f, "Switch" },
        { 6, 0.5f, "Velocity to Attack" },
        { 6, 0.0f, "OFF" },
        { 7, 0.25f, "-50.0" },
        { 49, 60.5f / 127.9f, "C3" },
        { 51, 0.5f, "31" },
        { 55, 1.0f, " " },
        { 56, 1.0f, "Mute Group 11" },
        { 56, choice (4, 15.9f), "None" },
        { 57, 0.0f, "Off (Poly)" },
        { 58, 1.0f, "48" },
        { 59, 0.7f, "Analog" },
        { 60, 0.0f, "OFF" },
        { 60, 0.5f, "4 voices" },
        { 61, 0.5f, "12.5 c" },
        { 63, 1.0f, " " },
        { 64, 0.25f, "250 ms" },
        { 64, 0.75f, "7.59 s" },
        { 65, 0.75f, "+50 %" },
        { 67, 0.3f, "30 %" },
        { 70, 1.0f, "+4" },
        { 71, 0.0f, "-12" },
        { 72, 0.5f, " 0.0" },
        { 72, 1.0f, "+50.0" },
        { 73, 0.5f, "+100.00" },
        { 74, 1.0f, "12.000 cents" },
        { 75, 0.2f, "Ignore" },
        { 76, 0.5f, "Legato" },
        { 80, 1.0f, "+36.00" },
        { 84, 1.0f, "New Pitch Only" },
        { 85, 0.15f, "Sine" },
        { 86, 0.7f, "Tempo + Note" },
        { 87, 0.5f, "1.00 Hz" },
        { 88, 0.95f, "Random" },
        { 88, 0.5f, "200 deg" },
        { 96, 0.1f, "40 ms" },
        { 98, 0.25f, "Smp-Start: 25 %" },
        { 103, 1.0f, "(15)" },
        { 103, 0.3f, "Band 12" },
        { 106, 0.4f, "40 %" },
        { 107, 0.0f, "+100 %" },
        { 124, 0.5f, "250 ms" },
        { 138, 0.5f, "Amp Env Only" },
        { 139, 0.005f, "-oo" },
        { 139, 0.5f, "+0.0 dB" },
        { 139, 1.0f, "+12.0 dB" },
        { 140, 0.5f, "<C>" },
        { 140, 0.505f, "<C>" },
        { 140, 0.51f, "R1" },
        { 140, 0.0f, "L64" },
        { 144, 1.0f, "High" },
        { 145, 0.0f, "None" },
        { 145, 1.0f, "None" },
        { 145, 0.2f, "Knob 1" },
        { 148, 0.9f, "OFF" },
        { 155, 0.7f, "Spike" },
        { 222, 0.7f, "On" },
        { 226, 1.0f, "Pre Filter (OS)" },
        { 228, 1.0f, "16000 Hz" },
        { 229, 0.5f, "0.0 dB" },
        { 230, 1.0f, "10.0" },
        { 231, 0.0f, "-24.0 dB" },
        { 250, 0.42f, "42 %" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (text (e, c.index, c.value), c.text) << c.index << " at " << c.value;

    // Value -1 shows the stored value; a new element is muted.
    EXPECT_EQ (text (*engine.getElement (5), ep::Mute, -1.0f), "Off");

    // Texts that follow other parameters.
    engine.setParameter (1, ep::NoteDelay, choice (2, 7.9f)); // tempo delay: the division list read backwards
    EXPECT_EQ (text (e, ep::DelayTime, 0.0f), "1/64");
    EXPECT_EQ (text (e, ep::DelayTime, 1.0f), "8/4");
    // Sync replaces the rate in Hz by a note division, so it must be stored before the rate's text
    // is read.
    engine.setParameter (1, ep::Lfo3Sync, 1.0f); // tempo-synced rate
    EXPECT_EQ (text (e, ep::Lfo3Rate, 0.5f), "1/4");
    engine.setParameter (1, ep::UndampedAbove, 60.5f / 128.9f);
    // The text comes from the stored key 60, not from the value passed in: 0.0 would not be C3.
    EXPECT_EQ (text (e, ep::UndampedAbove, 0.0f), "C3");
    engine.setParameter (1, ep::pageIndex (KalixElement::sampleType, ep::WaveToFormant), 1.0f); // wave -> formant
    // With the switch on, parameter 98 no longer shows a sample start. The value is read around
    // the centre, so 0.75 gives 2 × 0.75 - 1 = 50 %.
    EXPECT_EQ (text (e, ep::Wave, 0.75f), "Formant: 50 %");

    // Kept for the end because this global changes the meaning of several element parameters for
    // all checks that follow it.
    engine.setParameter (0, EngineGlobal::Model, choice (14, 20.9f));
    EXPECT_EQ (text (e, ep::VelocityToDelay, 1.0f), "127");
    EXPECT_EQ (text (e, ep::VelocityToGlideTime, 1.0f), "Always");
    EXPECT_EQ (text (e, ep::AttackBend, 0.5f), "100 ms");
    EXPECT_EQ (text (e, ep::LegatoRetrigger, 0.7f), "Old & New Voice");
    EXPECT_EQ (text (e, ep::GlitchMode, 0.7f), "Leg");
}

TEST_F (ElementTexts, ModulationSlotTexts)
{
    // The fields of modulation slot 0.
    const int source = ep::modSlotField (0, ep::ModSlotSource), modifier = ep::modSlotField (0, ep::ModSlotModifier),
              parameter = ep::modSlotField (0, ep::ModSlotParameter), destination = ep::modSlotField (0, ep::ModSlotDestination),
              depth = ep::modSlotField (0, ep::ModSlotDepth);
    KalixElement& e = elementOfType (KalixElement::wavetableType);
    EXPECT_EQ (text (e, source, choice (3, 71.9f)), "Velocity");
    // 0.5 × 71.9 = 35.95 is cut to source 35. The top value 1.0 gives 71, which has no name and
    // yields an empty text.
    EXPECT_EQ (text (e, source, 0.5f), "Row 7");
    EXPECT_EQ (text (e, source, 1.0f), "");
    EXPECT_EQ (text (e, ep::modSlotField (1, ep::ModSlotModifier), choice (29, 71.9f)), "Add");
    EXPECT_EQ (text (e, ep::modSlotField (1, ep::ModSlotModifier), choice (57, 71.9f)), "X-Fade");
    EXPECT_EQ (text (e, destination, choice (9, 15.9f)), "Osc1 Pitch");
    EXPECT_EQ (text (e, destination, choice (0, 15.9f)), "");

    // The parameter is read as 2 × 0.75 - 1 = 0.5. Without a modifier of its own kind it is shown
    // as a percentage.
    EXPECT_EQ (text (e, parameter, 0.75f), "+50.0 %");
    // The unit of the parameter follows the stored modifier, so the modifier is written to the
    // engine before each of the following texts is read.
    engine.setParameter (1, modifier, choice (37, 71.9f)); // Sine
    EXPECT_EQ (text (e, parameter, 1.0f), "4.00 cyc");
    engine.setParameter (1, modifier, choice (47, 71.9f)); // Lin Ramp
    // 0.25 means p = -0.5, and 32 × 0.5⁵ = 1 second; the sign is kept to show the direction of the
    // ramp.
    EXPECT_EQ (text (e, parameter, 0.25f), "-1.00 s");
    engine.setParameter (1, modifier, choice (41, 71.9f)); // Quant 1
    EXPECT_EQ (text (e, parameter, 1.0f), "32");
    engine.setParameter (1, modifier, choice (45, 71.9f)); // Sine Amp
    EXPECT_EQ (text (e, parameter, 1.0f), "10.00 Hz");
    engine.setParameter (1, modifier, choice (29, 71.9f)); // Add
    EXPECT_EQ (text (e, parameter, 1.0f), "+10.000");

    EXPECT_EQ (text (e, depth, 1.0f), "+100.0 %");
    // The destination sets the unit of the depth: percent before this write, semitones after it,
    // with full depth covering one octave.
    engine.setParameter (1, destination, choice (1, 15.9f)); // pitch: semitones
    EXPECT_EQ (text (e, depth, 1.0f), "+12.00");
    EXPECT_EQ (text (e, depth, 0.0f), "-12.00");

    // Destination numbers are named per type: 9 was "Osc1 Pitch" on the wavetable element and is
    // "Osc2 Wave" here.
    KalixElement& analog = elementOfType (KalixElement::analogType);
    EXPECT_EQ (text (analog, destination, choice (2, 15.9f)), "Osc1 Wave");
    EXPECT_EQ (text (analog, destination, choice (9, 15.9f)), "Osc2 Wave");
}

TEST_F (ElementTexts, PageTexts)
{
    struct Case
    {
        int type, index;
        float value;
        const char* text;
    };
    // A type's page starts at 273 + 32 × type, so type 4 begins at 401. Common parameter 98
    // appears for types 3 and 4 because its text depends on the type. Parameter 418 shows the
    // distance from the centre: 0.25 reads "To 50 %" and 0.75 reads "From 50 %".
    const Case cases[] = {
        { 1, 308, 0.3f, "Velocity" },
        { 1, 310, 0.7f, "Loud" },
        { 1, 312, 0.2f, "2nd" },
        { 1, 313, 1.0f, "8" },
        { 1, 321, 0.5f, "4" },
        { 1, 322, 0.5f, "50 %" },
        { 2, 340, 0.7f, "ON" },
        { 2, 342, 0.75f, "Frmnt +6" },
        { 2, 343, 1.0f, "+12.0" },
        { 2, 344, 0.5f, "+/- 6.0" },
        { 2, 345, 1.0f, "36" },
        { 2, 353, 0.5f, "+0" },
        { 2, 354, 0.5f, "+100 %" },
        { 2, 355, 0.5f, "+/- 32" },
        { 2, 356, 0.25f, "+25 %" },
        { 3, 369, 0.5f, " " },
        { 3, 374, 1.0f, "+24" },
        { 3, 375, 1.0f, "+50.0" },
        { 3, 380, 1.0f, "" },
        { 3, 380, 0.6f, "Noise" },
        { 3, 382, 1.0f, "9" },
        { 3, 386, 0.5f, "+0/+12" },
        { 3, 98, 0.3f, "Tab-Pos: 30 %" },
        { 4, 401, 0.25f, "3.0" },
        { 4, 402, 1.0f, "0.5000" },
        { 4, 406, 0.25f, "-50 %" },
        { 4, 407, 0.0f, "C-2" },
        { 4, 417, 0.25f, "250 ms" },
        { 4, 418, 0.25f, "To 50 %" },
        { 4, 418, 0.75f, "From 50 %" },
        { 4, 419, 0.05f, "OFF" },
        { 4, 419, 1.0f, "50.00 Hz" },
        { 4, 98, 0.25f, "FM Mod: 25 % " },
        { 5, 433, 0.7f, "Analog" },
        { 5, 434, 0.7f, "Inverted" },
        { 5, 435, 0.5f, "Saw Pitch" },
        { 5, 435, 1.0f, "" },
        { 5, 440, 0.5f, "5.0 %" },
        { 5, 444, 0.3f, "Tri" },
        { 5, 453, 0.2f, "OFF" },
        { 5, 67, 0.5f, "180 deg" },
        { 6, 290, 0.5f, "50 %" },
        { 0, 290, 0.5f, "keep" },
    };
    for (const auto& c : cases)
    {
        // A fresh engine for each row keeps settings from one type out of the next. The local f is
        // used here, not the fixture member.
        EngineFixture f;
        f.engine->setParameter (1, ep::ElementType, choice (c.type, 15.9f));
        // Index 24 selects no effect, so the effect slot writes nothing and the row for type 0
        // expects "keep".
        if (c.type == 0)
            f.engine->setParameter (1, ElementParameter::EffectSelect, choice (24, 128.9f));
        EXPECT_EQ (text (*f.engine->getElement (0), c.index, c.value), c.text) << c.type << " " << c.index;
    }

    // Analog parameter 98 names the wave's modulation.
    KalixElement& analog = elementOfType (KalixElement::analogType);
    // The chosen waveform decides whether parameter 98 has anything to modulate: waveform 2 shows
    // a pulse width, waveform 7 only a dash.
    engine.setParameter (1, ep::pageIndex (KalixElement::analogType, ep::Osc1Wave), choice (2, 7.9f));
    EXPECT_EQ (text (analog, ep::Wave, 0.4f), "PW: 40 %");
    engine.setParameter (1, ep::pageIndex (KalixElement::analogType, ep::Osc1Wave), choice (7, 7.9f));
    EXPECT_EQ (text (analog, ep::Wave, 0.4f), "-");
    EXPECT_EQ (text (elementOfType (KalixElement::drawbarType), ep::Wave, 0.4f), "-");
}

TEST_F (ElementTexts, ModulatedTextsAndKnobTargets)
{
    KalixElement& e = elementOfType (KalixElement::sampleType);
    engine.setParameter (1, ep::Knob1Mode, 0.0f); // knob 1 positive
    engine.setParameter (1, ep::Knob1Destination1,
                         choice (ep::Cutoff - ep::KnobDestinationFirst, 235.9f)); // knob 1, destination 1: the cutoff
    engine.setParameter (1, ep::Knob1Depth1, 1.0f);                               // full positive depth
    engine.setParameter (1, ep::Knob1, 0.25f);
    // The stored knob adds its share only when modulated is requested: 0.5 + 1 × 0.25 = 0.75. At
    // 0.9 the sum is 1.15 and stops at 100 %.
    EXPECT_EQ (text (e, ep::Cutoff, 0.5f), "50 %");
    EXPECT_EQ (text (e, ep::Cutoff, 0.5f, true), "75 %");
    EXPECT_EQ (text (e, ep::Cutoff, 0.9f, true), "100 %");

    char out[64] = "";
    // The text is formatted by the knob's target, here the cutoff with its percentage. The second
    // argument picks the first destination of the knob.
    e.getKnobTargetText (ep::Knob1, 0, out, 0.5f);
    EXPECT_STREQ (out, "75 %");

    // Elements 39 and 40 drive element 0's parameters.
    const KalixElement& companion = *engine.getElement (39);
    // Group 40 addresses element 39. Its knob formats the text in the unit of the owner's
    // amplitude decay, hence milliseconds below.
    engine.setParameter (40, ep::Knob1Destination1,
                         choice (ep::AmpDecay - ep::KnobDestinationFirst, 235.9f)); // its knob 1 targets the amplitude decay
    companion.getKnobTargetText (ep::Knob1, 0, out, 0.25f);
    EXPECT_STREQ (out, "250 ms");

    // The engine hands element texts through.
    engine.getParameterText (1, ep::OutputLevel, out, 0.005f);
    EXPECT_STREQ (out, "-oo");
    engine.getParameterText (1, ep::Mute, out, -1.0f);
    EXPECT_STREQ (out, "Off");
}

// A host running in its user's locale (a comma as the decimal point) sees the same texts: every
// element type's parameters and the engine's globals, at values across their ranges.
TEST_F (ElementTexts, TheSameInACommaLocale)
{
    // Collects the texts in a fixed order so that two runs can be compared entry by entry. The
    // type is set again inside the loop, so the second run does not depend on the state the first
    // one left.
    const auto writeAll = [this]
    {
        std::vector<std::string> texts;
        for (float v : { 0.0f, 0.013f, 0.25f, 0.5f, 0.61f, 0.77f, 1.0f })
        {
            for (int type = KalixElement::effectType; type <= KalixElement::modelType; ++type)
            {
                const KalixElement& e = elementOfType (type);
                // 400 indices are enough for any type: the range 273 to 304 already covers the 32
                // slots of the current page, wherever that type's own page starts.
                for (int index = 0; index < 400; ++index)
                    texts.push_back (text (e, index, v));
            }
            for (int index = 0; index < Kalix::numGlobals; ++index)
            {
                // Cleared on each pass, so a global that writes nothing adds an empty string
                // instead of leftover text.
                char out[128] {};
                engine.getParameterText (0, index, out, v);
                texts.push_back (out);
            }
        }
        return texts;
    };
    // The reference texts have to be taken before the comma locale is set up below.
    const auto inC = writeAll();

    testsupport::CommaLocale comma;
    // Without an active comma locale both runs would use the same decimal point, and the
    // comparison would pass without testing anything.
    ASSERT_TRUE (comma.isActive()) << testsupport::CommaLocale::missing;
    EXPECT_EQ (writeAll(), inC);
}

TEST (ElementItemTexts, ItemNamesComeFromTheArchive)
{
    contenttest::TempFolder folder;
    bankwriter::BankBuilder keys (2, "Keys");
    const int sampleIndex =
        keys.addSample (bankwriter::encodeSample (bankwriter::sineWave (64, 1, 440.0, 44100), 1, 44100, bankwriter::SampleEncoding::pcm16));
    bankwriter::Zone zone;
    zone.sampleIndex = sampleIndex;
    // The order of adding items sets their numbers: "Soft Map" is wave 0 and "Hard Map" is wave 1.
    // Both share one zone, as only the names matter here.
    keys.addItem ("Soft Map", bankwriter::encodeZoneTable ({ zone }));
    keys.addItem ("Hard Map", bankwriter::encodeZoneTable ({ zone }));
    bankwriter::BankBuilder tables (3, "Tables");
    tables.addItem ("Saw Table", bankwriter::Bytes (64, 0));
    const auto path = contenttest::writeContent (folder, { { "S/003Keys", keys.build(), {} }, { "W/000Tables", tables.build(), {} } });
    KalixContent content;
    ASSERT_TRUE (content.open (path.c_str()));
    // The engine works on content through a pointer. Content is declared first and therefore
    // destroyed last.
    Kalix engine (&content, 1, 0, nullptr, nullptr);
    engine.setEffectFactory (&createEffect);

    char out[64];
    engine.setParameter (1, ep::ElementType, choice (KalixElement::sampleType, 15.9f));
    engine.setParameter (1, ep::pageIndex (KalixElement::sampleType, ep::SampleBank), choice (3, 128.9f)); // bank 3
    // The value -1 asks for the stored bank 3, set on the line before. The expected name is taken
    // from the archive.
    engine.getParameterText (1, ep::pageIndex (KalixElement::sampleType, ep::SampleBank), out, -1.0f);
    EXPECT_EQ (std::string (out), content.getItemName (2, 3, -1));
    // Guards the comparison above, which would also hold if both sides were empty.
    EXPECT_FALSE (std::string (out).empty());
    // Wave names are looked up in the stored bank, so the bank must be set first. Number 1 finds
    // the second item, while 5 is past the two items and gives an empty text.
    engine.getParameterText (1, ep::pageIndex (KalixElement::sampleType, ep::SampleWave), out, choice (1, 128.9f));
    EXPECT_STREQ (out, "Hard Map");
    engine.getParameterText (1, ep::pageIndex (KalixElement::sampleType, ep::SampleWave), out, choice (5, 128.9f));
    EXPECT_STREQ (out, "");

    engine.setParameter (1, ep::ElementType, choice (KalixElement::analogType, 15.9f));
    // The analog type takes this name from the wavetable bank instead of the sample bank; 0.0
    // picks its first item.
    engine.getParameterText (1, ep::pageIndex (KalixElement::analogType, ep::AnalogWavetable), out, 0.0f);
    EXPECT_STREQ (out, "Saw Table");
}
