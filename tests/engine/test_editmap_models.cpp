// The edit maps of the engine models other than the instrument's: entry counts and names, the
// targets and ranges each builder picks, and edits reaching the right element parameters.

#include "engine/EngineGlobals.h"
#include "EngineTestSupport.h"
#include "test_patch_support.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ep = ElementParameter;

namespace
{
// Some parameters sit on a page that belongs to one element type, so their index is built from the
// type and the parameter together. The maps must report the same page index as target, which is
// why the tests compare against these constants and not against the bare parameter.
constexpr int sampleFormant = ep::pageIndex (KalixElement::sampleType, ep::Formant);
constexpr int sampleStereoWidth = ep::pageIndex (KalixElement::sampleType, ep::StereoWidth);
constexpr int fmCoarse1 = ep::pageIndex (KalixElement::fmType, ep::FmCoarse1);
constexpr int fmDepth1 = ep::pageIndex (KalixElement::fmType, ep::FmDepth1);
constexpr int fmEnvRate = ep::pageIndex (KalixElement::fmType, ep::FmEnvRate);

// The real effects where they exist; any other index gets a stand-in, so that effect elements of
// every index hold an effect (the maps find their effect elements by the effect they hold).
KFX* anyEffectFactory (unsigned index, char* nameOut, int ownerModel)
{
    if (nameOut != nullptr)
        return createEffect (index, nameOut, ownerModel);
    if (KFX* fx = createEffect (index, nullptr, ownerModel))
        return fx;
    if (index > 128)
        return nullptr;
    auto* fx = new ConstantEffect();
    fx->ownerModel = ownerModel;
    return fx;
}

// Record slots of the multi-layout models: the record index that lands on engine element e.
int recordFor52 (int e)
{
    // The table lists 1-based element positions in record order, with gaps where the layout has no
    // record. Element 10 is looked up as 11 and found at index 6, so recordFor52 (10) is 6;
    // element 53 is looked up as 54 and gives record 24.
    static const int parts[35] = { 1,  2,  3,  4,  5,  6,  11, 12, 13, 14, 15, 16, 21, 22, 23, 24, 25, 40,
                                   41, 42, 43, 44, 45, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64 };
    for (int r = 0; r < 35; ++r)
        if (parts[r] == e + 1)
            return r;
    // An element in one of the gaps, such as 6 (position 7), has no record and gives -1. The
    // result goes to the patch helpers without a check, so pass only elements the table lists.
    return -1;
}

// Works like recordFor52 on the 37-record layout, which also has positions 51 and 52. Up to record
// 22 the two tables agree, so element 20 is record 12 in both; from there on they differ, with
// element 53 at record 26 here and 24 there. Use the lookup that fits the model under test.
int recordFor50 (int e)
{
    // The length 37 has to match the loop bound below and the size of the PatchBytes built for
    // this layout.
    static const int parts[37] = { 1,  2,  3,  4,  5,  6,  11, 12, 13, 14, 15, 16, 21, 22, 23, 24, 25, 40, 41,
                                   42, 43, 44, 45, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64 };
    for (int r = 0; r < 37; ++r)
        if (parts[r] == e + 1)
            return r;
    return -1;
}

// Turns a record into an effect element holding the given effect. It writes three parameters and
// leaves the rest of the record alone, so effect slots set by a test survive, and so do values
// from an earlier use of the record.
void makeEffect (PatchBytes& p, int record, int effectIndex, bool muted = false)
{
    p.setElement (record, ep::ElementType, 0.0f);
    p.setElement (record, ep::EffectPageSelect, choice (effectIndex, 128.9f));
    // Mute is written in both cases, so the state never depends on what the record held before.
    p.setElement (record, ep::Mute, muted ? 1.0f : 0.0f);
}

// Counterpart of makeEffect for sound elements. Calling it on a record that held an effect changes
// the type, which is how the tests take an effect away from a patch before loading it again.
void makeSound (PatchBytes& p, int record, int type, bool muted = false)
{
    p.setElement (record, ep::ElementType, choice (type, 15.9f));
    p.setElement (record, ep::Mute, muted ? 1.0f : 0.0f);
}

// Flattens an entry's targets into pairs that compare and print easily. Order and repeats are
// kept, so an EXPECT_EQ on the result also checks the order of the targets and catches a doubled
// or missing one. An element of -1 stands for a global parameter, whose index is then an
// EngineGlobal.
std::vector<std::pair<int, int>> targetsOf (const EditMapEntry& entry)
{
    std::vector<std::pair<int, int>> list;
    // Slots at targetCount and beyond are not part of the entry, so they are left out of the
    // comparison.
    for (int i = 0; i < entry.targetCount; ++i)
        list.push_back ({ entry.targets[i].element, entry.targets[i].parameter });
    return list;
}

using Targets = std::vector<std::pair<int, int>>;
} // namespace

// Common fixture: a test fills a PatchBytes, calls load, then looks at the resulting map through
// entry, text and the expect helpers. GoogleTest builds a new fixture for every test, so maps and
// edits do not carry over from one to the next; several loads within one test do share the engine.
struct EditMapModels : public ::testing::Test
{
    // The factory has to be in place before the first load, since the maps are built from the
    // effects the elements hold by then.
    EditMapModels() { engine.setEffectFactory (&anyEffectFactory); }

    // Loads the patch and so builds its edit map. A failed ASSERT in a helper ends the helper and
    // not the calling test, which is one reason tests go on to assert the model or the entry count
    // before looking at entries.
    void load (PatchBytes& p)
    {
        const PatchRecord record = p.record();
        ASSERT_TRUE (engine.loadPatch (&record, false));
    }

    // Edit map entries are numbered from 256 in the engine's parameter numbering, so entry 0 is
    // 256. The pointer is dereferenced unchecked, so e must be an existing entry. The result is a
    // reference into the engine; the tests fetch it anew after every edit or load.
    const EditMapEntry& entry (int e) const { return *engine.getEditMapEntry (256 + e); }

    // With the default of -1 the engine formats the entry's current value, as the text checks made
    // right after an edit show. A value from 0 to 1 asks for the text of that position without
    // setting it.
    std::string text (int e, float value = -1.0f)
    {
        // The buffer starts with a marker, so a call that writes nothing shows up as "unchanged"
        // in the failure message and cannot pass for an empty text.
        char out[128] = "unchanged";
        engine.getEditParameterText (256 + e, out, value);
        return out;
    }

    // Compares names from entry 0 upwards, as far as the list goes. Entries past its end are not
    // looked at, so a test has to check the count and the tail of the map separately.
    void expectNames (const std::vector<const char*>& names)
    {
        for (size_t i = 0; i < names.size(); ++i)
        {
            // A null name skips an entry whose name the test leaves open, such as the knob slots
            // of a patch that names no knobs.
            if (names[i] == nullptr)
                continue;
            EXPECT_STREQ (entry ((int) i).name, names[i]) << "entry " << i;
        }
    }

    // Checks an entry that maps 0..1 onto a span of its parameter. The curve must be negative
    // here; knob entries instead carry their depth as a curve of zero or more, as in the Model11
    // test where it is 0.5.
    void expectRange (int e, float rangeMin, float rangeMax)
    {
        EXPECT_FLOAT_EQ (entry (e).rangeMin, rangeMin) << "entry " << e;
        EXPECT_FLOAT_EQ (entry (e).rangeMax, rangeMax) << "entry " << e;
        EXPECT_LT (entry (e).curve, 0.0f) << "entry " << e;
    }

    // Must stay declared before engine: members are initialised in declaration order and the
    // reference below is bound through this one.
    EngineFixture fixture;
    Kalix& engine = *fixture.engine;
};

//==============================================================================
TEST_F (EditMapModels, Model7LayersEffectsAndGlobals)
{
    // One record for each of the 35 positions in recordFor52's table.
    PatchBytes p (35);
    p.setModel (7);
    for (int k = 0; k < 6; ++k)
        p.setKnobName (k, "Knob " + std::to_string (k + 1));

    // Three sound layers with different cutoffs.
    const int layers[3] = { 0, 10, 20 };
    const float cutoffs[3] = { 0.2f, 0.6f, 0.9f };
    for (int i = 0; i < 3; ++i)
    {
        // The three layers start at elements 0, 10 and 20, which are records 0, 6 and 12.
        makeSound (p, recordFor52 (layers[i]), KalixElement::sampleType);
        p.setElement (recordFor52 (layers[i]), ep::Cutoff, cutoffs[i]);
        p.setElement (recordFor52 (layers[i]), ep::LegatoRetrigger, 0.1f);
    }
    // The first layer gets a value unlike the 0.1 of the others, so the check near the end can
    // tell whether the build copied it to them.
    p.setElement (recordFor52 (0), ep::LegatoRetrigger, 0.9f);
    // Unequal bases for the two waves put their centre at 0.4, which the edit of entry 16 below
    // relies on.
    p.setElement (recordFor52 (0), ep::Wave, 0.3f);
    p.setElement (recordFor52 (0), ep::Wave2, 0.5f);

    // Per-layer and master effect slots, then the fixed master chain.
    makeEffect (p, recordFor52 (3), 20);   // a chorus
    // The two modulation slots hold different effects on purpose. Depth is slot 3 on the first and
    // slot 5 on the second, so a map that used one fixed slot number for both would fail.
    makeEffect (p, recordFor52 (53), 56);  // rotary speaker 2
    makeEffect (p, recordFor52 (2), 100);  // distortion
    // The same idea for the distortions: bias is slot 3 on one and 4 on the other, output slot 4
    // and 8.
    makeEffect (p, recordFor52 (52), 104); // tube drive
    makeEffect (p, recordFor52 (4), 57);   // pumpers
    makeEffect (p, recordFor52 (58), 57);
    // Being muted must not cost the EQ its entries: its bands still get targets, and entry 51 can
    // switch it on.
    makeEffect (p, recordFor52 (56), 81, true); // a switched-off EQ
    makeEffect (p, recordFor52 (57), 91);
    makeEffect (p, recordFor52 (59), 94);
    makeEffect (p, recordFor52 (60), 17);
    makeEffect (p, recordFor52 (61), 3);
    // A value other than zero, so that setting entry 32 to 0 further down is a visible change.
    p.setElement (recordFor52 (57), effectSlot (2), 0.3f);

    // The routing globals choose, group by group, which layers or slots the entries drive. The
    // number given to choice is a row in that group's own list, so 10 means elements {3, 53} for
    // one group and {2, 52} for another.
    p.setGlobal (EngineGlobal::KnobRoutingFirst, choice (5, 7.9f));       // filter: layers 1 and 2
    p.setGlobal (EngineGlobal::KnobRoutingFirst + 1, choice (1, 7.9f));   // amplitude: all layers
    p.setGlobal (EngineGlobal::KnobRoutingFirst + 2, 0.0f);               // spike: none
    p.setGlobal (EngineGlobal::KnobRoutingFirst + 6, choice (6, 7.9f));   // pump: {4, 58}
    p.setGlobal (EngineGlobal::KnobRoutingFirst + 7, choice (10, 15.9f)); // modulation effects: {3, 53}
    p.setGlobal (EngineGlobal::KnobRoutingFirst + 8, 0.0f);               // no LFO layers: knob 5 takes the slot
    p.setGlobal (EngineGlobal::KnobRoutingFirst + 9, choice (10, 15.9f)); // distortions: {2, 52}
    p.setGlobal (EngineGlobal::KnobRoutingFirst + 11, choice (4, 5.9f));  // oscillator mix over {0, 10, 20}
    p.setGlobal (EngineGlobal::KnobRoutingFirst + 12, choice (2, 6.9f));  // wave on {0, 0}
    p.setGlobal (EngineGlobal::WaveRangeMin, 0.2f);
    p.setGlobal (EngineGlobal::WaveRangeMax, 0.6f);
    // Turns on the limits set above. The second load switches this off to see entry 16 fall back
    // to the full range.
    p.setGlobal (EngineGlobal::WaveRangeOn, 1.0f);
    p.setGlobal (EngineGlobal::MasterLevel, 0.5f);
    load (p);
    ASSERT_EQ (engine.getModel(), 7);

    ASSERT_EQ (engine.getEditMapCount(), 70);
    // Two kinds of blank appear here. An entry without targets reads "--", such as 23, the sync
    // control that needs an LFO layer. An empty string is just an empty name: entry 16 has one and
    // still drives two parameters.
    expectNames ({ "Cutoff",
                   "Reso",
                   "Filter Env",
                   "Filter Attack",
                   "Filter Decay",
                   "Filter Sustain",
                   "Filter Release",
                   "Filter Velo",
                   "Attack",
                   "Decay",
                   "Sustain",
                   "Fade",
                   "Release",
                   "Velocity",
                   "--",
                   "--",
                   "",
                   "Knob 1",
                   "Knob 2",
                   "Knob 3",
                   "Knob 4",
                   "Knob 5",
                   "Knob 6",
                   "--",
                   "ModFX Depth",
                   "ModFX Tweak",
                   "ModFX Rate",
                   "ModFX Mix",
                   "Dist Drive",
                   "Dist Bias",
                   "Dist Mix",
                   "Dist Out",
                   "Comp Thresh",
                   "Comp Ratio",
                   "Comp Attack",
                   "Comp Gain",
                   "Pump",
                   "Pump Rate",
                   "Pump Release",
                   "Maximizer",
                   "Delay",
                   "Del Time",
                   "Del Ratio",
                   "Del Feedback",
                   "Del Reso-Freq",
                   "Reverb",
                   "Rev Time",
                   "Rev Pre-Del",
                   "Osc Mix",
                   "Mod On",
                   "Dist On",
                   "EQ On",
                   "Comp On",
                   "Pump On",
                   "Max On",
                   "Del On",
                   "Rev On",
                   "Volume",
                   "Delay->Rev",
                   "Transpose",
                   "Fine Tune",
                   "Monophon Mode",
                   "Polyphony",
                   "Glide Time",
                   "Glide Mode",
                   "",
                   "EQ Low",
                   "EQ Low Mid",
                   "EQ High Mid",
                   "EQ High" });
    // Entry 65 is a disabled place in the map. It counts towards the 70, has an empty name and
    // shows "-" as its text.
    EXPECT_EQ (entry (65).enabled, 0);
    EXPECT_EQ (text (65), "-");

    // The filter group was routed to two layers and the amplitude group to three, so the target
    // lists differ in length although all three layers are present.
    EXPECT_EQ (targetsOf (entry (0)), (Targets { { 0, ep::Cutoff }, { 10, ep::Cutoff } }));
    EXPECT_EQ (targetsOf (entry (7)), (Targets { { 0, ep::FilterVelocityToLevel }, { 10, ep::FilterVelocityToLevel } }));
    EXPECT_EQ (targetsOf (entry (13)),
               (Targets { { 0, ep::AmpVelocityToLevel }, { 10, ep::AmpVelocityToLevel }, { 20, ep::AmpVelocityToLevel } }));
    EXPECT_EQ (entry (14).targetCount, 0);

    // The wave entry: wave B on the repeated layer, range from the wave range globals.
    EXPECT_EQ (targetsOf (entry (16)), (Targets { { 0, ep::Wave }, { 0, ep::Wave2 } }));
    expectRange (16, 0.2f, 0.6f);
    EXPECT_EQ (targetsOf (entry (21)), (Targets { { -1, EngineGlobal::Knob5 } }));
    EXPECT_EQ (targetsOf (entry (22)), (Targets { { -1, EngineGlobal::Knob6 } }));

    // Effect slots: depth, tweak, bias and output follow the effect each slot holds.
    EXPECT_EQ (targetsOf (entry (24)), (Targets { { 3, effectSlot (3) }, { 53, effectSlot (5) } }));
    // Depth and tweak swap places in slot 3: it is the depth of the effect in element 3 but the
    // tweak of the one in element 53.
    EXPECT_EQ (targetsOf (entry (25)), (Targets { { 3, effectSlot (4) }, { 53, effectSlot (3) } }));
    EXPECT_EQ (targetsOf (entry (27)), (Targets { { 3, effectSlot (0) }, { 53, effectSlot (0) } }));
    EXPECT_EQ (targetsOf (entry (29)), (Targets { { 2, effectSlot (3) }, { 52, effectSlot (4) } }));
    EXPECT_EQ (targetsOf (entry (31)), (Targets { { 2, effectSlot (4) }, { 52, effectSlot (8) } }));
    // Both slots hold the same effect here, so the slot number is the same for both targets.
    EXPECT_EQ (targetsOf (entry (37)), (Targets { { 4, effectSlot (6) }, { 58, effectSlot (6) } }));
    EXPECT_EQ (targetsOf (entry (32)), (Targets { { 57, effectSlot (2) } }));
    EXPECT_EQ (targetsOf (entry (39)), (Targets { { 59, effectSlot (0) } }));
    EXPECT_EQ (targetsOf (entry (44)), (Targets { { 60, effectSlot (7) } }));
    EXPECT_EQ (targetsOf (entry (47)), (Targets { { 61, effectSlot (3) } }));
    EXPECT_EQ (targetsOf (entry (68)), (Targets { { 56, effectSlot (5) } }));
    // The oscillator mix is a cross-fade over the output levels of its layers, so it is marked by
    // its kind and not handled as one value sent to every target.
    EXPECT_EQ (entry (48).kind, EditMapEntry::crossFade);
    EXPECT_EQ (targetsOf (entry (48)), (Targets { { 0, ep::OutputLevel }, { 10, ep::OutputLevel }, { 20, ep::OutputLevel } }));
    EXPECT_EQ (targetsOf (entry (57)), (Targets { { -1, EngineGlobal::MasterLevel } }));
    EXPECT_EQ (targetsOf (entry (62)), (Targets { { -1, EngineGlobal::VoiceLimit } }));
    EXPECT_EQ (targetsOf (entry (63)), (Targets { { 0, ep::GlideTime }, { 10, ep::GlideTime }, { 20, ep::GlideTime } }));

    // Edits reach their parameters.
    engine.setEditParameter (256 + 32, 0.0f);
    // getParameter counts elements from 1 and keeps 0 for the globals, so target element 57 is
    // read back as 58. The same shift applies to the other getParameter calls in these tests.
    EXPECT_FLOAT_EQ (engine.getParameter (58, effectSlot (2)), 0.0f);
    engine.setEditParameter (256 + 67, 1.0f); // EQ Low Mid: +12 dB of the band's +-20
    // The parameter spans 40 dB with 0 dB at 0.5, so +12 dB is 0.5 + 12 / 40 = 0.8.
    EXPECT_NEAR (engine.getParameter (57, effectSlot (2)), 0.8f, 1.0e-6f);
    EXPECT_EQ (text (67), "12.0 dB");
    EXPECT_FLOAT_EQ (entry (51).value, 0.0f); // the EQ is off
    // The On entries are the inverse of Mute: setting 1 writes a mute of 0. The muted EQ therefore
    // read 0 before this edit.
    engine.setEditParameter (256 + 51, 1.0f);
    EXPECT_FLOAT_EQ (engine.getParameter (57, ep::Mute), 0.0f);
    // The element's own state has to follow at once, without another load. Unlike getParameter,
    // getElement counts from 0, hence 56 here and 57 above.
    EXPECT_FALSE (engine.getElement (56)->muted);
    engine.setEditParameter (256 + 57, 0.25f);
    EXPECT_FLOAT_EQ (engine.getParameter (0, EngineGlobal::MasterLevel), 0.25f);
    // Centre 0.4 (bases 0.3 and 0.5); at 1 the range gives t = 0.6, e = 0.2 / 0.6.
    engine.setEditParameter (256 + 16, 1.0f);
    // With several targets the edit moves every base by the same share of its own headroom. Here e
    // = (0.6 - 0.4) / (1 - 0.4) = 1/3, so 0.3 becomes about 0.533 and 0.5 about 0.667. A single
    // target can thus end above the range maximum of 0.6; it is the centre that stays inside.
    EXPECT_NEAR (engine.getParameter (1, ep::Wave), 0.3f + 0.7f / 3.0f, 1.0e-6f);
    EXPECT_NEAR (engine.getParameter (1, ep::Wave2), 0.5f + 0.5f / 3.0f, 1.0e-6f);

    // The layers take the first layer's legato retrigger.
    EXPECT_FLOAT_EQ (engine.getParameter (11, ep::LegatoRetrigger), 0.9f);
    EXPECT_FLOAT_EQ (engine.getParameter (21, ep::LegatoRetrigger), 0.9f);

    // A fixed slot that holds no effect element gives its entries no target.
    makeSound (p, recordFor52 (61), KalixElement::sampleType);
    p.setGlobal (EngineGlobal::WaveRangeOn, 0.0f);
    // The span is now just 0.02 wide and also switched off. Entry 16 goes back to 0..1, and the
    // repeated layer yields Wave twice where it gave Wave2 before.
    p.setGlobal (EngineGlobal::WaveRangeMax, 0.22f);
    load (p);
    EXPECT_STREQ (entry (45).name, "--");
    EXPECT_EQ (entry (45).targetCount, 0);
    EXPECT_EQ (targetsOf (entry (16)), (Targets { { 0, ep::Wave }, { 0, ep::Wave } }));
    expectRange (16, 0.0f, 1.0f);
}

TEST_F (EditMapModels, Model7LfoLayersReplaceKnob5)
{
    PatchBytes p (35);
    p.setModel (7);
    // A single sound element at the start of the second layer is enough, since this test looks at
    // the LFO entries alone.
    makeSound (p, recordFor52 (10), KalixElement::analogType);
    p.setGlobal (EngineGlobal::KnobRoutingFirst + 8, choice (3, 7.9f)); // layer 2
    load (p);
    // With a layer chosen, the slot that was "Knob 5" in the previous test becomes the LFO rate,
    // and entry 23, which was "--" there, gets the LFO sync.
    EXPECT_STREQ (entry (21).name, "LFO Rate");
    EXPECT_EQ (targetsOf (entry (21)), (Targets { { 10, ep::Lfo3Rate } }));
    EXPECT_EQ (targetsOf (entry (23)), (Targets { { 10, ep::Lfo3Sync } }));
    engine.setEditParameter (256 + 21, 0.75f);
    EXPECT_FLOAT_EQ (engine.getParameter (11, ep::Lfo3Rate), 0.75f);
}

//==============================================================================
TEST_F (EditMapModels, Model11EffectChainAndKnobs)
{
    // This model needs no record lookup: record r is element r. Elements 0 and 1 make sound, 2 to
    // 6 hold effects, and 7 is left as PatchBytes sets it up.
    PatchBytes p (8);
    p.setModel (11);
    p.setKnobName (0, "Drive");
    // Here the routing globals serve as knob depths. The 0.5 is expected back as the curve of
    // entry 0.
    p.setGlobal (EngineGlobal::KnobRoutingFirst + 1, 0.5f);
    p.setGlobal (EngineGlobal::Knob1, 0.4f);
    makeSound (p, 0, KalixElement::sampleType);
    // A second element type shows that the attack entry is not tied to sample elements.
    makeSound (p, 1, KalixElement::wavetableType);
    p.setElement (0, ep::NoteOnClick, 0.2f);
    p.setElement (1, ep::NoteOnClick, 0.4f);
    makeEffect (p, 2, 81, true); // a muted EQ is still the EQ
    makeEffect (p, 3, 17);
    makeEffect (p, 4, 3);
    makeEffect (p, 5, 91);
    makeEffect (p, 6, 106);
    load (p);

    ASSERT_EQ (engine.getEditMapCount(), 28);
    // Only the first knob was given a name, so entries 1 and 2 are empty.
    expectNames ({ "Drive",
                   "",
                   "",
                   "Attack",
                   "Release",
                   "EQ Low",
                   "EQ Low Mid",
                   "EQ High Mid",
                   "EQ High",
                   "Del Time",
                   "Del Ratio",
                   "Del Feedback",
                   "Del Reso LP Freq",
                   "Del Reso Bell Freq",
                   "Del Reso Bell Gain",
                   "Delay Mix",
                   "Rev Mix",
                   "Rev Time",
                   "Comp Thresh",
                   "Comp Ratio",
                   "Comp Att",
                   "Comp Gain",
                   "Flavor Timbre",
                   "Flavor Timbre Depth",
                   "Flavor Vinyl Dist",
                   "Flavor Vinyl Noise",
                   "Flavor Flutter",
                   "Flavor Monofy" });

    // Knobs work in curve mode with their depths.
    EXPECT_EQ (targetsOf (entry (0)), (Targets { { -1, EngineGlobal::Knob1 } }));
    EXPECT_FLOAT_EQ (entry (0).curve, 0.5f);
    engine.setEditParameter (256, 1.0f); // t = 0.4 + 0.6 * 0.5
    // The knob starts at 0.4 and the depth lets it cover half of the way to 1: 0.4 + 0.6 * 0.5 =
    // 0.7.
    EXPECT_NEAR (engine.getParameter (0, EngineGlobal::Knob1), 0.7f, 1.0e-6f);

    // The click of every unmuted sound element, up to half way.
    EXPECT_EQ (targetsOf (entry (3)), (Targets { { 0, ep::NoteOnClick }, { 1, ep::NoteOnClick } }));
    expectRange (3, 0.0f, 0.5f);
    EXPECT_NEAR (entry (3).value, 0.6f, 1.0e-6f); // centre 0.3 of 0..0.5
    engine.setEditParameter (259, 1.0f);          // t = 0.5: e = 0.2 / 0.7
    // The full setting is t = 0.5 with the centre at 0.3, so e = (0.5 - 0.3) / (1 - 0.3), about
    // 0.286. The bases 0.2 and 0.4 go to about 0.429 and 0.571, keeping their order.
    EXPECT_NEAR (engine.getParameter (1, ep::NoteOnClick), 0.2f + 0.8f * (0.2f / 0.7f), 1.0e-6f);
    EXPECT_NEAR (engine.getParameter (2, ep::NoteOnClick), 0.4f + 0.6f * (0.2f / 0.7f), 1.0e-6f);

    // Every row is an entry with exactly one target. The EQ bands are worth noting: low to high
    // they use slots 8, 2, 5 and 9, which is not ascending order.
    const struct
    {
        int entry, element, parameter;
    } fixed[] = { { 5, 2, effectSlot (8) },  { 6, 2, effectSlot (2) },  { 7, 2, effectSlot (5) },  { 8, 2, effectSlot (9) },
                  { 9, 3, effectSlot (2) },  { 10, 3, effectSlot (3) }, { 11, 3, effectSlot (5) }, { 12, 3, effectSlot (6) },
                  { 13, 3, effectSlot (7) }, { 14, 3, effectSlot (8) }, { 15, 3, effectSlot (0) }, { 16, 4, effectSlot (0) },
                  { 17, 4, effectSlot (2) }, { 18, 5, effectSlot (2) }, { 19, 5, effectSlot (3) }, { 20, 5, effectSlot (4) },
                  { 21, 5, effectSlot (0) }, { 22, 6, effectSlot (2) }, { 23, 6, effectSlot (3) }, { 24, 6, effectSlot (4) },
                  { 25, 6, effectSlot (5) }, { 26, 6, effectSlot (6) }, { 27, 6, effectSlot (7) } };
    for (const auto& f : fixed)
        EXPECT_EQ (targetsOf (entry (f.entry)), (Targets { { f.element, f.parameter } })) << "entry " << f.entry;

    // The band's parameter covers +-20 dB, so 0.2..0.8 limits the entry to +-12 dB.
    expectRange (6, 0.2f, 0.8f);
    expectRange (16, 0.0f, 0.5f);
    EXPECT_EQ (text (5), "0.0 dB");
    // The low band uses its parameter's whole range, so 0.75 arrives unchanged. It reads 6 dB
    // because 0..1 spans 24 dB there: (0.75 - 0.5) * 24 = 6.
    engine.setEditParameter (256 + 5, 0.75f);
    EXPECT_FLOAT_EQ (engine.getParameter (3, effectSlot (8)), 0.75f);
    EXPECT_EQ (text (5), "6.0 dB");
    // The reverb mix stops half way, so a full setting writes 0.5.
    engine.setEditParameter (256 + 16, 1.0f);
    EXPECT_FLOAT_EQ (engine.getParameter (5, effectSlot (0)), 0.5f);
    engine.setEditParameter (256 + 27, 0.9f);
    EXPECT_NEAR (engine.getParameter (7, effectSlot (7)), 0.9f, 1.0e-6f);

    // Model 13 shares the map; an effect the patch lacks leaves its entries without target.
    p.setModel (13);
    // Replaces the effect that drove entries 22 to 27. The compressor in element 5 is untouched
    // and must keep its target, as the last check of this test confirms.
    makeSound (p, 6, KalixElement::sampleType, true);
    load (p);
    ASSERT_EQ (engine.getModel(), 13);
    EXPECT_EQ (engine.getEditMapCount(), 28);
    for (int e = 22; e < 28; ++e)
    {
        EXPECT_STREQ (entry (e).name, "--") << e;
        EXPECT_EQ (text (e), "-") << e;
    }
    EXPECT_EQ (targetsOf (entry (18)), (Targets { { 5, effectSlot (2) } }));
}

//==============================================================================
TEST_F (EditMapModels, Model12SamplesSoundsAndTheLastFmElement)
{
    PatchBytes p (7);
    p.setModel (12);
    for (int k = 0; k < 4; ++k)
        p.setKnobName (k, "K" + std::to_string (k + 1));
    // The effect in element 0 supplies the model volume through its slot 0.
    makeEffect (p, 0, 108);
    makeSound (p, 1, KalixElement::sampleType);
    makeSound (p, 2, KalixElement::sampleType);
    makeSound (p, 3, KalixElement::fmType);
    // Two unmuted FM elements are needed to show that the FM entries pick the last of them,
    // element 4, and pass over element 3.
    makeSound (p, 4, KalixElement::fmType);
    makeSound (p, 5, KalixElement::fmType, true); // muted: not the last FM element
    p.setElement (4, ep::OutputLevel, 0.1f);
    load (p);

    ASSERT_EQ (engine.getEditMapCount(), 22);
    // Names are compared letter by letter, "Sustaim" included, so a change of spelling in the map
    // needs the same change here.
    expectNames ({ "Model Vol", "K1",       "K2",       "Formant", "Dynamics",    "Age",          "Sample Start",
                   "Spike",     "Attack",   "Decay",    "Sustaim", "Release",     "K3",           "K4",
                   "FM Vol",    "FM Pitch", "FM Depth", "FM Velo", "FM Env Rate", "FM Mod Depth", "FM Decay" });
    EXPECT_EQ (entry (21).enabled, 0);

    EXPECT_EQ (targetsOf (entry (0)), (Targets { { 0, effectSlot (0) } }));
    EXPECT_EQ (targetsOf (entry (1)), (Targets { { -1, EngineGlobal::Knob1 } }));
    EXPECT_EQ (targetsOf (entry (13)), (Targets { { -1, EngineGlobal::Knob4 } }));
    // Formant lives on the sample page, so the FM elements are left out. Random pitch, checked
    // next, is common to all sound types and reaches all four unmuted ones.
    EXPECT_EQ (targetsOf (entry (3)), (Targets { { 1, sampleFormant }, { 2, sampleFormant } }));
    EXPECT_EQ (targetsOf (entry (5)),
               (Targets { { 1, ep::RandomPitch }, { 2, ep::RandomPitch }, { 3, ep::RandomPitch }, { 4, ep::RandomPitch } }));
    expectRange (5, 0.0f, 0.4f);
    expectRange (7, 0.0f, 0.5f);
    EXPECT_EQ (targetsOf (entry (14)), (Targets { { 4, ep::OutputLevel } }));
    expectRange (14, 0.0f, 0.34f);
    EXPECT_EQ (targetsOf (entry (15)), (Targets { { 4, fmCoarse1 } }));
    EXPECT_EQ (targetsOf (entry (18)), (Targets { { 4, fmEnvRate } }));
    // The modulation depth of the FM element is driven through its Wave parameter, so the target
    // is not a page index like those of its neighbours.
    EXPECT_EQ (targetsOf (entry (19)), (Targets { { 4, ep::Wave } }));

    // "FM Vol" maps 0..1 onto 0..0.34 of the FM element's level.
    EXPECT_NEAR (entry (14).value, 0.1f / 0.34f, 1.0e-6f);
    engine.setEditParameter (256 + 14, 1.0f);
    EXPECT_NEAR (engine.getParameter (5, ep::OutputLevel), 0.34f, 1.0e-6f);
    engine.setEditParameter (256 + 3, 0.25f);
    EXPECT_FLOAT_EQ (engine.getParameter (2, sampleFormant), 0.25f);
    // The edit went through an index tied to the sample page; the element has to remain a sample
    // element afterwards.
    EXPECT_EQ (engine.getElement (1)->type, KalixElement::sampleType);
    engine.setEditParameter (256 + 16, 0.7f); // the FM page's operator-1 depth
    EXPECT_NEAR (engine.getParameter (5, fmDepth1), 0.7f, 1.0e-6f);
}

//==============================================================================
TEST_F (EditMapModels, Model14DrivesTheUnmutedSampleElements)
{
    // Four elements cover the cases: 0 and 3 qualify, 1 is muted and 2 is of another type. Every
    // entry must therefore target exactly 0 and 3.
    PatchBytes p (4);
    p.setModel (14);
    makeSound (p, 0, KalixElement::sampleType);
    makeSound (p, 1, KalixElement::sampleType, true);
    makeSound (p, 2, KalixElement::wavetableType);
    makeSound (p, 3, KalixElement::sampleType);
    // Lies inside the vibrato range 0.5..0.65 but off its lower end. With equal bases on both
    // targets the edit lands on the range value itself, 0.65, and not on a spread around it.
    p.setElement (0, modDepth (0), 0.53f);
    p.setElement (3, modDepth (0), 0.53f);
    load (p);

    ASSERT_EQ (engine.getEditMapCount(), 15);
    expectNames ({ "Sample Start", "Formant", "Stereo Width", "Filter Cutoff", "Cutoff Velo", "Attack", "Decay", "Sustain", "Release",
                   "Dynamics", "MW Vol", "MW Vibrato", "AT Vol", "AT Vibrato", "Vibrato Speed" });
    // In entry order. The modulation rows are crossed: volume comes first in the map but uses row
    // 1 for the wheel and row 3 for aftertouch, while vibrato uses rows 0 and 2.
    const int parameters[15] = { ep::StartPoint, sampleFormant, sampleStereoWidth, ep::Cutoff,     ep::VelocityToCutoff,
                                 ep::AmpAttack,  ep::AmpDecay,  ep::AmpSustain,    ep::AmpRelease, ep::AmpVelocityToLevel,
                                 modDepth (1),   modDepth (0),  modDepth (3),      modDepth (2),   ep::Lfo3Rate };
    for (int e = 0; e < 15; ++e)
        EXPECT_EQ (targetsOf (entry (e)), (Targets { { 0, parameters[e] }, { 3, parameters[e] } })) << "entry " << e;
    expectRange (11, 0.5f, 0.65f);
    expectRange (9, 0.5f, 1.0f);

    engine.setEditParameter (256 + 11, 1.0f);
    EXPECT_NEAR (engine.getParameter (1, modDepth (0)), 0.65f, 1.0e-6f);
    EXPECT_NEAR (engine.getParameter (4, modDepth (0)), 0.65f, 1.0e-6f);
    // Element 1 is muted and so no target; its depth keeps the 0.5 it was loaded with.
    EXPECT_FLOAT_EQ (engine.getParameter (2, modDepth (0)), 0.5f);
    // Formats a position that was never set, so the attack parameter itself stays as it is.
    EXPECT_EQ (text (5, 0.4f), "640 ms");

    // The aftertouch vibrato's Param goes to 1 on the targets only.
    EXPECT_FLOAT_EQ (engine.getParameter (1, modParameter (2)), 1.0f);
    EXPECT_FLOAT_EQ (engine.getParameter (4, modParameter (2)), 1.0f);
    EXPECT_FLOAT_EQ (engine.getParameter (2, modParameter (2)), 0.5f);
    EXPECT_FLOAT_EQ (engine.getParameter (3, modParameter (2)), 0.5f);
}

//==============================================================================
TEST_F (EditMapModels, Model16LayersPercussionAndGlobals)
{
    // One record for each of the 37 positions in recordFor50's table.
    PatchBytes p (37);
    p.setModel (16);
    for (int k = 0; k < 6; ++k)
        p.setKnobName (k, "Knob " + std::to_string (k + 1));
    makeSound (p, recordFor50 (0), KalixElement::drawbarType);
    // The second layer is muted from the start, which shows that this model's map uses fixed
    // elements and does not search for unmuted ones.
    makeSound (p, recordFor50 (10), KalixElement::drawbarType, true);
    makeSound (p, recordFor50 (20), KalixElement::sampleType);
    p.setElement (recordFor50 (0), ep::OutputLevel, 0.6f);
    // Unequal bend ranges with a centre of 0.4, used by the edit of entry 19 below.
    p.setGlobal (EngineGlobal::BendRangeUp, 0.2f);
    p.setGlobal (EngineGlobal::BendRangeDown, 0.6f);
    load (p);
    ASSERT_EQ (engine.getModel(), 16);

    ASSERT_EQ (engine.getEditMapCount(), 70);
    // "Fine Tune" occurs twice and the two differ: entry 19 drives both bend range globals, entry
    // 22 the master tune. Tell them apart by index, not by name.
    expectNames ({ "Knob 1",       "Knob 2",     "Knob 3",     "Knob 4",    "Knob 5",   "Knob 6",      "Layer 1 Vol", "Layer 2 Vol",
                   "Layer 1 On",   "Layer 2 On", "Perc On",    "Perc Oct",  "Perc Vol", "Perc Cutoff", "Perc Decay",  "Perc Release",
                   "Perc Trigger", "Glide Mode", "Glide Time", "Fine Tune", "Volume",   "Transpose",   "Fine Tune" });
    // The map always has 70 places in this test's model; those after the 23 named ones must be
    // disabled.
    for (int e = 23; e < 70; ++e)
        EXPECT_EQ (entry (e).enabled, 0) << e;

    EXPECT_EQ (targetsOf (entry (5)), (Targets { { -1, EngineGlobal::Knob6 } }));
    // Knob texts are bipolar with 0 % in the middle: (0.25 - 0.5) * 200 = -50.
    EXPECT_EQ (text (0, 0.25f), "-50 %");
    EXPECT_EQ (targetsOf (entry (6)), (Targets { { 0, ep::OutputLevel } }));
    EXPECT_EQ (targetsOf (entry (9)), (Targets { { 10, ep::Mute } }));
    EXPECT_EQ (targetsOf (entry (12)), (Targets { { 20, ep::OutputLevel } }));
    EXPECT_EQ (targetsOf (entry (16)), (Targets { { 20, ep::TriggerCondition } }));
    // Glide covers both layers and the percussion, the muted layer included.
    EXPECT_EQ (targetsOf (entry (17)), (Targets { { 0, ep::Glide }, { 10, ep::Glide }, { 20, ep::Glide } }));
    EXPECT_EQ (targetsOf (entry (19)), (Targets { { -1, EngineGlobal::BendRangeUp }, { -1, EngineGlobal::BendRangeDown } }));
    EXPECT_EQ (targetsOf (entry (20)), (Targets { { -1, EngineGlobal::MasterLevel } }));
    EXPECT_EQ (targetsOf (entry (22)), (Targets { { -1, EngineGlobal::MasterTune } }));
    for (int e : { 6, 7, 12, 20 })
        expectRange (e, 0.0f, 0.70626879f);

    // With a single target there is no spread, so the parameter takes the top of the range
    // exactly.
    engine.setEditParameter (256 + 6, 1.0f);
    EXPECT_NEAR (engine.getParameter (1, ep::OutputLevel), 0.70626879f, 1.0e-6f);
    EXPECT_FLOAT_EQ (entry (9).value, 0.0f); // layer 2 is off
    engine.setEditParameter (256 + 9, 1.0f);
    EXPECT_FLOAT_EQ (engine.getParameter (11, ep::Mute), 0.0f);
    engine.setEditParameter (256 + 19, 0.7f); // centre 0.4: e = 0.5
    // e = (0.7 - 0.4) / (1 - 0.4) = 0.5 halves the distance of both bases to 1: 0.2 becomes 0.6
    // and 0.6 becomes 0.8.
    EXPECT_NEAR (engine.getParameter (0, EngineGlobal::BendRangeUp), 0.6f, 1.0e-6f);
    EXPECT_NEAR (engine.getParameter (0, EngineGlobal::BendRangeDown), 0.8f, 1.0e-6f);
    // The top of the transpose entry is 36, read from the engine's resulting transpose and not
    // from the stored parameter.
    engine.setEditParameter (256 + 21, 1.0f);
    EXPECT_EQ (engine.getTranspose(), 36);
}

//==============================================================================
TEST_F (EditMapModels, Model100ToneControlsAndKnobs)
{
    // The engine must know its fallback model before the load, because the patch is marked below
    // to rely on it instead of naming a model of its own.
    engine.setFallbackModel (100);
    PatchBytes p (3);
    p.setFallbackModel();
    // Only the second and fifth knobs are named; they are the two that this map offers, as entries
    // 5 and 6.
    p.setKnobName (1, "Spiky");
    p.setKnobName (4, "Tail");
    makeSound (p, 0, KalixElement::sampleType);
    makeSound (p, 1, KalixElement::analogType);
    makeEffect (p, 2, 91);
    load (p);
    ASSERT_EQ (engine.getModel(), 100);

    ASSERT_EQ (engine.getEditMapCount(), 9);
    expectNames ({ "Octave", "Formant", "Cutoff", "Dynamics", "Age", "Spiky", "Tail", "MW Vibrato", "AT Vibrato" });
    EXPECT_EQ (targetsOf (entry (0)), (Targets { { 0, ep::Octave }, { 1, ep::Octave } }));
    EXPECT_EQ (targetsOf (entry (1)), (Targets { { 0, sampleFormant } })); // the sample element only
    EXPECT_EQ (targetsOf (entry (4)), (Targets { { 0, ep::RandomPitch }, { 1, ep::RandomPitch } }));
    expectRange (4, 0.0f, 0.4f);
    EXPECT_EQ (targetsOf (entry (5)), (Targets { { -1, EngineGlobal::Knob2 } }));
    EXPECT_EQ (targetsOf (entry (6)), (Targets { { -1, EngineGlobal::Knob5 } }));
    EXPECT_EQ (targetsOf (entry (8)), (Targets { { 0, modDepth (2) }, { 1, modDepth (2) } }));
    engine.setEditParameter (256 + 7, 0.5f);
    // Half way through the range 0.5..0.65 is 0.575.
    EXPECT_NEAR (engine.getParameter (2, modDepth (0)), 0.575f, 1.0e-6f);
    engine.setEditParameter (256 + 4, 1.0f);
    EXPECT_NEAR (engine.getParameter (1, ep::RandomPitch), 0.4f, 1.0e-6f);

    // A patch that names knob 1 gets the knob in the first slot.
    p.setKnobName (0, "Misc");
    load (p);
    EXPECT_STREQ (entry (0).name, "Misc");
    EXPECT_EQ (targetsOf (entry (0)), (Targets { { -1, EngineGlobal::Knob1 } }));
}

//==============================================================================
TEST_F (EditMapModels, Model102SectionsKnobsAndTone)
{
    engine.setFallbackModel (102);
    // Element 0 holds an effect, elements 1 to 6 are the six named sections in order, and element
    // 7 is a further sound outside them.
    PatchBytes p (8);
    p.setFallbackModel();
    makeEffect (p, 0, 91);
    makeSound (p, 1, KalixElement::sampleType, true); // a section switched off keeps its place
    for (int r = 2; r < 8; ++r)
        makeSound (p, r, KalixElement::sampleType);
    // Element 6 is the last section, so this value has to appear in entry 17, the cello octave.
    p.setElement (6, ep::Octave, 0.25f);
    load (p);
    ASSERT_EQ (engine.getModel(), 102);

    ASSERT_EQ (engine.getEditMapCount(), 29);
    expectNames ({ "Viola Vol",     "Viola Pan",   "Viola Octave",    "Violin Vol",      "Violin Pan",
                   "Violin Octave", "Trumpet Vol", "Trumpet Pan",     "Trumpet Octave",  "Horn Vol",
                   "Horn Pan",      "Horn Octave", "Contra Bass Vol", "Contra Bass Pan", "Contra Bass Octave",
                   "Cello Vol",     "Cello Pan",   "Cello Octave",    nullptr,           nullptr,
                   nullptr,         "Crescendo",   "Sustain Length",  "Formant",         "Filter",
                   "Age",           "Vel->Amp",    "MW Vibrato",      "AT Vibrato" });
    const int parameters[3] = { ep::OutputLevel, ep::OutputPan, ep::Octave };
    for (int s = 0; s < 6; ++s)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ (targetsOf (entry (3 * s + j)), (Targets { { 1 + s, parameters[j] } })) << s << " " << j;
    EXPECT_EQ (targetsOf (entry (18)), (Targets { { -1, EngineGlobal::Knob1 } }));
    EXPECT_EQ (targetsOf (entry (20)), (Targets { { -1, EngineGlobal::Knob3 } }));
    // The tone entries choose differently from the sections: muted elements are skipped, which
    // drops element 1, while element 7 counts even though it is no section.
    EXPECT_EQ (targetsOf (entry (21)).size(), 6u); // the unmuted sound elements 2-7
    EXPECT_EQ (targetsOf (entry (21))[0], (std::pair<int, int> { 2, ep::AmpFade }));
    expectRange (21, 0.5f, 1.0f);
    expectRange (26, 0.5f, 1.0f);

    EXPECT_NEAR (entry (17).value, 0.25f, 1.0e-6f);
    engine.setEditParameter (256 + 17, 1.0f); // Cello Octave
    EXPECT_FLOAT_EQ (engine.getParameter (7, ep::Octave), 1.0f);
    // Element 7 keeps its octave, so the edit did not spill over to the neighbour.
    EXPECT_FLOAT_EQ (engine.getParameter (8, ep::Octave), 0.5f);
    engine.setEditParameter (256 + 0, 0.3f); // Viola Vol on the muted section
    EXPECT_FLOAT_EQ (engine.getParameter (2, ep::OutputLevel), 0.3f);
}

//==============================================================================
TEST_F (EditMapModels, Model103BalanceSoundAndVibrato)
{
    engine.setFallbackModel (103);
    PatchBytes p (3);
    p.setFallbackModel();
    makeEffect (p, 0, 91);
    // One sample and one analog element: formant can apply to the first alone, while the entries
    // from 2 on must reach both.
    makeSound (p, 1, KalixElement::sampleType);
    makeSound (p, 2, KalixElement::analogType);
    load (p);
    ASSERT_EQ (engine.getModel(), 103);

    ASSERT_EQ (engine.getEditMapCount(), 16);
    expectNames ({ nullptr, "Formant", "Cutoff", "Dynamics", "Detune", "Punch", "Attack", "Decay", "Sustain", "Release", "Vibrato",
                   "Vib Fade", "MW Vol", "MW Vibrato", "AT Vol", "AT Vibrato" });
    EXPECT_EQ (targetsOf (entry (0)), (Targets { { -1, EngineGlobal::Knob1 } }));
    // On the bipolar scale (0.75 - 0.5) * 200 gives 50.
    EXPECT_EQ (text (0, 0.75f), "50 %"); // bipolar
    EXPECT_EQ (targetsOf (entry (1)), (Targets { { 1, sampleFormant } }));
    const int parameters[14] = { ep::Cutoff,   ep::AmpVelocityToLevel, ep::UnisonDetune, ep::NoteOnClick, ep::AmpAttack,
                                 ep::AmpDecay, ep::AmpSustain,         ep::AmpRelease,   modDepth (4),    modParameter (4),
                                 modDepth (1), modDepth (0),           modDepth (3),     modDepth (2) };
    // The table starts at entry 2, hence the e - 2; entries 0 and 1 have other targets and are
    // checked above.
    for (int e = 2; e < 16; ++e)
        EXPECT_EQ (targetsOf (entry (e)), (Targets { { 1, parameters[e - 2] }, { 2, parameters[e - 2] } })) << "entry " << e;
    expectRange (13, 0.5f, 0.65f);

    engine.setEditParameter (256 + 5, 1.0f);
    EXPECT_FLOAT_EQ (engine.getParameter (2, ep::NoteOnClick), 1.0f);
    EXPECT_FLOAT_EQ (engine.getParameter (3, ep::NoteOnClick), 1.0f);

    // The first target element's spike has no length; the others keep theirs.
    EXPECT_FLOAT_EQ (engine.getParameter (2, ep::GlitchLength), 0.0f);
    // Element 2 is a target of the same entry, yet its length keeps the loaded 0.5.
    EXPECT_FLOAT_EQ (engine.getParameter (3, ep::GlitchLength), 0.5f);
}

//==============================================================================
TEST_F (EditMapModels, PatchesWithoutTheirElementsBuildEmptyEntries)
{
    // Each model with nothing to drive: the counts stay, element entries read "--" and "-".
    const struct
    {
        // emptyEntry is an entry that depends on an element or effect. Knob and global entries
        // would not do, since they have targets in any patch.
        int model, count, emptyEntry;
    } cases[] = { { 7, 70, 0 }, { 11, 28, 5 }, { 12, 22, 14 }, { 14, 15, 0 }, { 16, 70, 6 } };
    for (const auto& c : cases)
    {
        // A single record that is given neither a type nor an effect, so there is nothing for the
        // builders to find.
        PatchBytes p (1);
        p.setModel (c.model);
        // For model 7 this makes the filter group choose no layer, which is what empties its entry
        // 0.
        p.setGlobal (EngineGlobal::KnobRoutingFirst, 0.0f);
        load (p);
        // All cases run on the same engine, so the count also shows that each load replaces the
        // map of the model before it.
        ASSERT_EQ (engine.getEditMapCount(), c.count) << c.model;
        if (c.model == 16)
        {
            // Its parts are fixed: the muted layer is still there to be switched on.
            EXPECT_EQ (entry (c.emptyEntry).targetCount, 1);
            continue;
        }
        EXPECT_STREQ (entry (c.emptyEntry).name, "--") << c.model;
        EXPECT_EQ (text (c.emptyEntry), "-") << c.model;
        // An edit without a target must do nothing at all: the change count has to stay put, so
        // nothing that watches it would react to an edit that changed no parameter.
        const auto before = engine.getChangeCount();
        engine.setEditParameter (256 + c.emptyEntry, 0.9f);
        EXPECT_EQ (engine.getChangeCount(), before) << c.model;
    }
}
