// Edit maps: entry building and fan-out, the instrument's model-101 map and the knob maps.

#include "engine/ElementParameters.h"
#include "engine/EngineGlobals.h"
#include "EngineTestSupport.h"
#include "test_patch_support.h"

#include <gtest/gtest.h>

#include <string>

namespace ep = ElementParameter;

namespace
{
// "MW Vibrato" of model 101 drives the depth of the sample element's first modulation slot.
constexpr int vibratoDepth = modDepth (0);

std::string editText (Kalix& engine, int index, float value = -1.0f)
{
    char out[128] = "unchanged";
    engine.getEditParameterText (index, out, value);
    return out;
}

// A model-101 patch: element 0 a muted sample element, 1 an effect element, 2 the first unmuted
// sample element, 3 another unmuted sample element.
PatchBytes instrumentPatch()
{
    PatchBytes p (4);
    p.setFallbackModel();
    const char* knobs[6] = { "Key On Vol", "Key Off Vol", "Formant", "Age", "", "" };
    for (int k = 0; k < 6; ++k)
        p.setKnobName (k, knobs[k]);
    p.setElement (1, ep::ElementType, 0.0f);
    p.setElement (1, ep::Mute, 0.0f);
    p.setElement (2, ep::Mute, 0.0f);
    p.setElement (3, ep::Mute, 0.0f);
    p.setElement (2, vibratoDepth, 0.53f);
    p.setElement (3, vibratoDepth, 0.6f);
    return p;
}
} // namespace

struct EditMaps : public ::testing::Test
{
    EditMaps() { engine.setFallbackModel (101); }

    void load (PatchBytes& p)
    {
        const PatchRecord record = p.record();
        ASSERT_TRUE (engine.loadPatch (&record, false));
    }

    EngineFixture fixture;
    Kalix& engine = *fixture.engine;
};

TEST_F (EditMaps, Model101DrivesTheFirstUnmutedSampleElement)
{
    PatchBytes p = instrumentPatch();
    load (p);
    ASSERT_EQ (engine.getModel(), 101);
    EXPECT_EQ (engine.getEditMapCount(), 13);
    EXPECT_EQ (engine.getEditMapEntry (256)->enabled, 0);
    EXPECT_EQ (editText (engine, 256), "-");
    EXPECT_EQ (engine.getEditMapEntry (269), nullptr);

    // Knob entries carry the patch's knob names; element entries their own.
    const char* names[13] = { "",       "Key On Vol", "Key Off Vol", "Formant",    "Age",        "Sample Start", "Cutoff",
                              "Attack", "Release",    "Vel->Amp",    "MW Vibrato", "AT Vibrato", "Vib Speed" };
    for (int e = 1; e < 13; ++e)
    {
        const EditMapEntry* entry = engine.getEditMapEntry (256 + e);
        EXPECT_STREQ (entry->name, names[e]) << e;
        EXPECT_EQ (entry->targetCount, 1) << e;
        EXPECT_EQ (entry->targets[0].element, e <= 4 ? -1 : 2) << e;
    }
    EXPECT_EQ (engine.getEditMapEntry (266)->targets[0].parameter, vibratoDepth);

    // "MW Vibrato" maps 0..1 onto 0.5..0.65; its value after the load is (0.53 - 0.5) / 0.15.
    EXPECT_NEAR (engine.getEditMapEntry (266)->value, 0.2f, 1.0e-5f);
    const float sent[3][2] = { { 0.0f, 0.5f }, { 0.5f, 0.575f }, { 1.0f, 0.65f } };
    for (const auto& s : sent)
    {
        engine.setEditParameter (266, s[0]);
        EXPECT_NEAR (engine.getParameter (3, vibratoDepth), s[1], 1.0e-6f) << s[0];
        EXPECT_FLOAT_EQ (engine.getParameter (4, vibratoDepth), 0.6f); // the second sample element is not driven
    }
    EXPECT_EQ (editText (engine, 266), "65 %"); // one target: its current value
    EXPECT_EQ (editText (engine, 266, 0.25f), "25 %");

    // Entry 0 and indices outside the map do nothing.
    const auto values = engine.getChangeCount();
    for (int index : { 256, 255, 269, -1, 1000 })
    {
        engine.setEditParameter (index, 0.3f);
        EXPECT_EQ (editText (engine, index), "-") << index;
    }
    EXPECT_EQ (engine.getChangeCount(), values);

    // A knob entry sets its global; "Key On Volume" drives global 14.
    engine.setEditParameter (257, 0.8f);
    EXPECT_FLOAT_EQ (engine.getParameter (0, EngineGlobal::Knob1), 0.8f);
}

TEST_F (EditMaps, Model101WithoutASampleElementHasEmptyElementEntries)
{
    PatchBytes p = instrumentPatch();
    p.setElement (2, ep::Mute, 1.0f);
    p.setElement (3, ep::ElementType, choice (3, 15.9f)); // a wavetable element
    load (p);
    EXPECT_EQ (engine.getEditMapCount(), 13);
    for (int e = 5; e <= 12; ++e)
    {
        const EditMapEntry* entry = engine.getEditMapEntry (256 + e);
        EXPECT_STREQ (entry->name, "--") << e;
        EXPECT_EQ (entry->targetCount, 0) << e;
        EXPECT_EQ (editText (engine, 256 + e), "-") << e;
    }
    const auto values = engine.getChangeCount();
    engine.setEditParameter (266, 1.0f);
    EXPECT_EQ (engine.getChangeCount(), values);
    EXPECT_EQ (engine.getEditMapEntry (257)->targetCount, 1); // knob entries stay
}

TEST_F (EditMaps, TextFormats)
{
    PatchBytes p = instrumentPatch();
    load (p);
    // Format 5 on a knob entry: the text of the element parameter the knob drives, or percent.
    EXPECT_EQ (editText (engine, 259, 0.25f), "25 %");

    // Format 5 on an element entry: the element parameter's own text ("Attack", a time).
    EXPECT_EQ (editText (engine, 263, 0.4f), "640 ms");
    EXPECT_EQ (editText (engine, 264, 0.75f), "7.59 s");

    auto& entry = const_cast<EditMapEntry&> (*engine.getEditMapEntry (262));
    const struct
    {
        int format;
        float x;
        const char* text;
    } cases[] = {
        { 0, 0.333f, "33 %" }, { 1, 0.25f, "-50 %" }, { 1, 1.0f, "100 %" }, { 2, 0.5f, "Cutoff: 50 %" }, { 9, 0.7f, "70 %" },
    };
    for (const auto& c : cases)
    {
        entry.textFormat = c.format;
        EXPECT_EQ (editText (engine, 262, c.x), c.text) << c.format;
    }
    entry.textFormat = 7; // from the stored value, whatever is asked
    entry.value = 0.75f;
    EXPECT_EQ (editText (engine, 262, 0.1f), "6.0 dB");
    entry.value = 0.25f;
    EXPECT_EQ (editText (engine, 262, 0.9f), "-6.0 dB");
    entry.value = 0.625f;
    EXPECT_EQ (editText (engine, 262, 0.9f), "3.0 dB");
    entry.value = 0.5f;
    EXPECT_EQ (editText (engine, 262), "0.0 dB");
}

//==============================================================================
namespace
{
int targetsOf (std::initializer_list<int> elements, int list[24])
{
    for (int i = 0; i < 24; ++i)
        list[i] = EditMapEntry::emptySlot;
    int i = 0;
    for (int e : elements)
        list[i++] = e;
    return i;
}
} // namespace

TEST_F (EditMaps, ProportionalFanOutAroundTheCentre)
{
    engine.setParameter (1, ep::Cutoff, 0.2f);
    engine.setParameter (2, ep::Cutoff, 0.6f);
    int list[24];
    targetsOf ({ 0, EditMapEntry::emptySlot, 1 }, list); // gaps in the list are skipped
    EditMapEntry entry;
    entry.build (engine, 0, list, ep::Cutoff, EditMapEntry::elementEntry, "Pair", -1, 0.0f, 1.0f, -1.0f);
    ASSERT_EQ (entry.targetCount, 2);
    EXPECT_FLOAT_EQ (entry.centre, 0.4f);
    EXPECT_FLOAT_EQ (entry.value, 0.4f);

    const float cases[][3] = {
        { 0.7f, 0.6f, 0.8f }, { 0.2f, 0.1f, 0.3f }, { 0.4f, 0.2f, 0.6f }, { 1.0f, 1.0f, 1.0f }, { 0.0f, 0.0f, 0.0f }
    };
    for (const auto& c : cases)
    {
        entry.apply (c[0], engine);
        EXPECT_NEAR (engine.getParameter (1, ep::Cutoff), c[1], 1.0e-6f) << c[0];
        EXPECT_NEAR (engine.getParameter (2, ep::Cutoff), c[2], 1.0e-6f) << c[0];
        EXPECT_NEAR (entry.targets[1].current, c[2], 1.0e-6f);
    }

    // Later direct edits do not move the base: the next application starts from the patch value.
    engine.setParameter (1, ep::Cutoff, 0.9f);
    entry.apply (0.4f, engine);
    EXPECT_FLOAT_EQ (engine.getParameter (1, ep::Cutoff), 0.2f);

    // Curve mode scales around the centre: t = 0.4 + (1 - 0.4) * 0.5 = 0.7.
    entry.build (engine, 0, list, ep::Cutoff, EditMapEntry::elementEntry, "Pair", -1, 0.0f, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ (entry.value, entry.centre);
    entry.apply (1.0f, engine);
    EXPECT_NEAR (engine.getParameter (1, ep::Cutoff), 0.6f, 1.0e-6f);

    // Every base at 1: nothing to scale, the targets keep their bases.
    engine.setParameter (1, ep::Cutoff, 1.0f);
    engine.setParameter (2, ep::Cutoff, 1.0f);
    entry.build (engine, 0, list, ep::Cutoff, EditMapEntry::elementEntry, "Top", -1, 0.0f, 2.0f, -1.0f);
    entry.apply (1.0f, engine);
    EXPECT_FLOAT_EQ (engine.getParameter (1, ep::Cutoff), 1.0f);
    EXPECT_FLOAT_EQ (engine.getParameter (2, ep::Cutoff), 1.0f);
}

TEST_F (EditMaps, CrossFadeEntries)
{
    engine.setParameter (1, ep::OutputLevel, 0.8f);
    engine.setParameter (2, ep::OutputLevel, 0.4f);
    engine.setParameter (3, ep::OutputLevel, 0.95f);
    engine.setParameter (4, ep::OutputLevel, 0.3f);
    int list[24];
    targetsOf ({ 0, 1, 2, 3 }, list);
    EditMapEntry entry;
    entry.build (engine, 0, list, ep::OutputLevel, EditMapEntry::crossFadeEntry, "Osc Mix", -1, 0.0f, 1.0f, -1.0f);
    EXPECT_EQ (entry.kind, EditMapEntry::crossFade);
    EXPECT_FLOAT_EQ (entry.value, 0.5f);

    entry.apply (1.0f, engine);
    EXPECT_FLOAT_EQ (engine.getParameter (1, ep::OutputLevel), 0.0f);
    EXPECT_FLOAT_EQ (engine.getParameter (2, ep::OutputLevel), 0.525f);
    EXPECT_FLOAT_EQ (engine.getParameter (3, ep::OutputLevel), 1.0f); // capped
    EXPECT_FLOAT_EQ (engine.getParameter (4, ep::OutputLevel), 0.3f); // a fourth target is not driven

    entry.apply (0.0f, engine);
    EXPECT_FLOAT_EQ (engine.getParameter (1, ep::OutputLevel), 0.925f);
    EXPECT_FLOAT_EQ (engine.getParameter (2, ep::OutputLevel), 0.0f);
    EXPECT_FLOAT_EQ (engine.getParameter (3, ep::OutputLevel), 0.0f);

    entry.apply (0.5f, engine);
    EXPECT_FLOAT_EQ (engine.getParameter (1, ep::OutputLevel), 0.8f);
    EXPECT_FLOAT_EQ (engine.getParameter (2, ep::OutputLevel), 0.4f);
    EXPECT_FLOAT_EQ (engine.getParameter (3, ep::OutputLevel), 0.95f);

    // A single target cannot cross-fade.
    targetsOf ({ 0 }, list);
    entry.build (engine, 0, list, ep::OutputLevel, EditMapEntry::crossFadeEntry, "One", -1, 0.0f, 1.0f, -1.0f);
    entry.apply (1.0f, engine);
    EXPECT_FLOAT_EQ (engine.getParameter (1, ep::OutputLevel), 0.8f);
}

TEST_F (EditMaps, EffectDependentAndAlternativeParameters)
{
    // Element 0: an effect element with effect 56; element 1: effect 104; element 2: a sample element.
    engine.setParameter (1, ep::ElementType, 0.0f);
    engine.setParameter (1, ElementParameter::EffectSelect, choice (56, 128.9f));
    engine.setParameter (2, ep::ElementType, 0.0f);
    engine.setParameter (2, ElementParameter::EffectSelect, choice (104, 128.9f));
    engine.setParameter (3, ep::ElementType, choice (2, 15.9f));
    ASSERT_EQ (engine.getElement (0)->effectIndex, 56);
    ASSERT_EQ (engine.getElement (1)->effectIndex, 104);

    const struct
    {
        int parameter, first, second;
    } cases[] = { { EditMapEntry::modFxDepth, effectSlot (5), effectSlot (3) },
                  { EditMapEntry::modFxTweak, effectSlot (3), effectSlot (4) },
                  { EditMapEntry::distortionBias, effectSlot (3), effectSlot (4) },
                  { EditMapEntry::distortionOut, effectSlot (4), effectSlot (8) } };
    int list[24];
    for (const auto& c : cases)
    {
        targetsOf ({ 0, 1, 2 }, list);
        EditMapEntry entry;
        entry.build (engine, 0, list, c.parameter, EditMapEntry::elementEntry, "FX", -1, 0.0f, 1.0f, -1.0f);
        ASSERT_EQ (entry.targetCount, 2) << c.parameter; // the sample element has no such parameter
        EXPECT_EQ (entry.targets[0].parameter, c.first) << c.parameter;
        EXPECT_EQ (entry.targets[1].parameter, c.second) << c.parameter;
    }
    targetsOf ({ 0 }, list);
    EditMapEntry unknown;
    unknown.build (engine, 0, list, EditMapEntry::distortionOut + 1, EditMapEntry::elementEntry, "FX", -1, 0.0f, 1.0f, -1.0f);
    EXPECT_EQ (unknown.targetCount, 0);
    EXPECT_FLOAT_EQ (unknown.centre, 0.0f);
    unknown.apply (0.7f, engine); // nothing to drive

    // A repeated element takes the alternative parameter; so do repeated globals.
    engine.setParameter (0, EngineGlobal::BendRangeUp, 0.2f);
    engine.setParameter (0, EngineGlobal::BendRangeDown, 0.6f);
    targetsOf ({ -1, -1 }, list);
    EditMapEntry bend;
    bend.build (engine, 0, list, EngineGlobal::BendRangeUp, EditMapEntry::elementEntry, "Bend", EngineGlobal::BendRangeDown, 0.0f, 1.0f,
                -1.0f);
    ASSERT_EQ (bend.targetCount, 2);
    EXPECT_EQ (bend.targets[1].parameter, EngineGlobal::BendRangeDown);
    EXPECT_FLOAT_EQ (bend.centre, 0.4f);
    bend.apply (0.7f, engine);
    EXPECT_NEAR (engine.getParameter (0, EngineGlobal::BendRangeUp), 0.6f, 1.0e-6f);
    EXPECT_NEAR (engine.getParameter (0, EngineGlobal::BendRangeDown), 0.8f, 1.0e-6f);
}

TEST_F (EditMaps, KnobMapsOfModel8AndTheDefault)
{
    PatchBytes p (3);
    p.setModel (8);
    for (int k = 0; k < 6; ++k)
        p.setKnobName (k, "Knob " + std::to_string (k + 1));
    p.setGlobal (EngineGlobal::KnobRoutingFirst, 0.0f);                  // knob 1: the knob global itself
    p.setGlobal (EngineGlobal::KnobRoutingFirst + 1, 0.5f);              //   with depth 0.5
    p.setGlobal (EngineGlobal::KnobRoutingFirst + 2, choice (1, 10.9f)); // knob 2: no target
    p.setGlobal (EngineGlobal::KnobRoutingFirst + 4, choice (3, 10.9f)); // knob 3: the cutoff
    p.setGlobal (EngineGlobal::KnobRoutingFirst + 5, 1.0f);
    p.setGlobal (EngineGlobal::Knob1, 0.4f);
    p.setElement (0, ep::Mute, 0.0f);
    p.setElement (2, ep::Mute, 0.0f);
    p.setElement (0, ep::Cutoff, 0.2f);
    p.setElement (2, ep::Cutoff, 0.6f);
    load (p);

    ASSERT_EQ (engine.getEditMapCount(), 6);
    const EditMapEntry& knob1 = *engine.getEditMapEntry (256);
    EXPECT_STREQ (knob1.name, "Knob 1");
    EXPECT_EQ (knob1.targets[0].element, -1);
    EXPECT_EQ (knob1.targets[0].parameter, EngineGlobal::Knob1);
    EXPECT_FLOAT_EQ (knob1.curve, 0.5f);
    engine.setEditParameter (256, 1.0f); // t = 0.4 + 0.6 * 0.5
    EXPECT_NEAR (engine.getParameter (0, EngineGlobal::Knob1), 0.7f, 1.0e-6f);
    EXPECT_EQ (editText (engine, 256, 0.5f), "50 %");

    EXPECT_STREQ (engine.getEditMapEntry (257)->name, "--");
    const EditMapEntry& knob3 = *engine.getEditMapEntry (258);
    EXPECT_STREQ (knob3.name, "Knob 3");
    ASSERT_EQ (knob3.targetCount, 2); // the unmuted sound elements 0 and 2
    EXPECT_EQ (knob3.targets[1].element, 2);
    engine.setEditParameter (258, 0.7f); // curve 1: t = x
    EXPECT_NEAR (engine.getParameter (1, ep::Cutoff), 0.6f, 1.0e-6f);
    EXPECT_NEAR (engine.getParameter (3, ep::Cutoff), 0.8f, 1.0e-6f);

    // Any model without a builder of its own gets the knob map with the "name: value" texts.
    p.setModel (3);
    load (p);
    EXPECT_EQ (engine.getEditMapCount(), 6);
    EXPECT_EQ (editText (engine, 256, 0.5f), "Knob 1: 50 %");
}

TEST_F (EditMaps, RefusedLoadKeepsTheMapAndUnloadClearsIt)
{
    PatchBytes p = instrumentPatch();
    load (p);
    PatchBytes bad = instrumentPatch();
    bad.setInt (4, 220000000);
    const PatchRecord refused = bad.record();
    EXPECT_FALSE (engine.loadPatch (&refused, false));
    EXPECT_EQ (engine.getEditMapCount(), 13);
    EXPECT_TRUE (engine.loadPatch (nullptr, false));
    EXPECT_EQ (engine.getEditMapCount(), 0);
    EXPECT_EQ (editText (engine, 257), "-");
}
