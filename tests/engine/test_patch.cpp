// Patch records: checks, placement, substitutions, unloading and loading from a content bank.

#include "engine/ElementParameters.h"
#include "engine/EngineGlobals.h"
#include "EngineTestSupport.h"
#include "effects/EffectFactory.h"
#include "content/test_content_support.h"
#include "test_patch_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Every stored value and name of the engine, for comparing two loads.
struct EngineSnapshot
{
    std::vector<float> values;
    std::vector<std::string> names;
    int elementsInUse = 0;

    explicit EngineSnapshot (const Kalix& engine)
    {
        for (int i = 0; i < Kalix::numGlobals; ++i)
            values.push_back (engine.getParameter (0, i));
        // Part 0 addresses the globals and parts 1 and up the elements, while getElement counts
        // from 0, hence part - 1.
        for (int part = 1; part <= Kalix::numElements; ++part)
        {
            for (int j = 0; j < 256; ++j)
                values.push_back (engine.getParameter (part, j));
            names.push_back (engine.getElement (part - 1)->name);
        }
        names.push_back (engine.getPatchName());
        for (int k = 0; k < 6; ++k)
            names.push_back (engine.getPatchKnobName (k));
        for (int t = 0; t < 4; ++t)
            names.push_back (engine.getPatchText (t));
        elementsInUse = engine.getElementsInUse();
    }

    // Floats are compared exactly, so a value that moves by a rounding step counts as a change,
    // and a NaN would make a snapshot differ even from itself.
    bool operator== (const EngineSnapshot& other) const
    {
        return values == other.values && names == other.names && elementsInUse == other.elementsInUse;
    }
};

// A patch of three elements whose record index counts from 0: element 1 here is part 2 for
// getParameter and getElement (1) in the engine. It is the one that is explicitly unmuted, so a
// load that shifts elements by one shows up in the mute flags.
PatchBytes samplePatch()
{
    PatchBytes p (3);
    p.setName ("Strings");
    p.setKnobName (0, "Key On");
    p.setText (PatchFormat::text1Offset, 64, "first");
    p.setText (PatchFormat::text3Offset, 128, "third");
    p.setGlobal (EngineGlobal::MasterLevel, 0.6f);
    p.setElement (1, ElementParameter::Mute, 0.0f);
    p.setElement (1, ElementParameter::OutputLevel, 0.7f);
    return p;
}
} // namespace

struct PatchLoading : public ::testing::Test
{
    EngineFixture fixture;
    // Bound to the engine inside fixture, so it must stay declared after it; members are
    // initialised in declaration order.
    Kalix& engine = *fixture.engine;
};

TEST_F (PatchLoading, LoadsNamesGlobalsAndElements)
{
    PatchBytes p = samplePatch();
    p.setInt (PatchFormat::attributeOffset, 77);
    const PatchRecord record = p.record();
    ASSERT_TRUE (engine.loadPatch (&record, false));

    EXPECT_STREQ (engine.getPatchName(), "Strings");
    EXPECT_STREQ (engine.getPatchKnobName (0), "Key On");
    // Knob name 14 is looked up in the patch's own knob names and gives the first of them.
    EXPECT_STREQ (engine.getKnobName (14), "Key On");
    EXPECT_STREQ (engine.getPatchText (0), "first");
    EXPECT_STREQ (engine.getPatchText (2), "third");
    EXPECT_EQ (engine.getPatchWord(), 77);
    EXPECT_FLOAT_EQ (engine.getParameter (0, EngineGlobal::MasterLevel), 0.6f);
    EXPECT_EQ (engine.getElementsInUse(), 3);
    EXPECT_STREQ (engine.getElement (1)->name, "Element 2");
    EXPECT_FLOAT_EQ (engine.getParameter (2, ElementParameter::OutputLevel), 0.7f);
    EXPECT_EQ (engine.getElement (1)->type, KalixElement::sampleType);
    EXPECT_FALSE (engine.getElement (1)->muted);
    EXPECT_TRUE (engine.getElement (0)->muted);
    EXPECT_FLOAT_EQ (engine.getParameter (0, EngineGlobal::MasterTuneFine), 0.5f);
    EXPECT_FLOAT_EQ (engine.getParameter (0, EngineGlobal::DrawbarPercussion), 0.5f);
    EXPECT_FLOAT_EQ (engine.getExpression(), 1.0f);

    // Elements the record does not fill are muted, nameless and hold no effect.
    for (int part = 4; part <= 64; ++part)
    {
        EXPECT_FLOAT_EQ (engine.getParameter (part, ElementParameter::Mute), 1.0f) << part;
        EXPECT_FLOAT_EQ (engine.getParameter (part, ElementParameter::PageBankSelect), 1.0f) << part;
        EXPECT_FLOAT_EQ (engine.getParameter (part, ElementParameter::PageItemSelect), 1.0f) << part;
        EXPECT_STREQ (engine.getElement (part - 1)->name, "") << part;
        EXPECT_EQ (engine.getElement (part - 1)->effectIndex, 128) << part;
    }
}

TEST_F (PatchLoading, PrefixedRecordLoadsLikeThePlainOne)
{
    PatchBytes p = samplePatch();
    const PatchRecord plain = p.record();
    ASSERT_TRUE (engine.loadPatch (&plain, false));
    const EngineSnapshot expected (engine);

    EngineFixture other;
    auto prefixed = p.prefixed (60, 0xAB);
    // The record only points at the bytes, so prefixed has to outlive the load. Its size counts
    // the 60 leading bytes as well.
    const PatchRecord withPrefix { prefixed.data(), (int64_t) prefixed.size() };
    ASSERT_TRUE (other.engine->loadPatch (&withPrefix, false));
    EXPECT_TRUE (EngineSnapshot (*other.engine) == expected);

    // The byte-reversed magic is accepted too.
    std::memcpy (p.bytes.data(), "SStS", 4);
    // A fresh engine keeps the name check honest: one that had already loaded this patch would
    // show "Strings" even after a refusal.
    EngineFixture third;
    const PatchRecord reversed = p.record();
    EXPECT_TRUE (third.engine->loadPatch (&reversed, false));
    EXPECT_STREQ (third.engine->getPatchName(), "Strings");
}

TEST_F (PatchLoading, RefusedRecordsLeaveTheSoundAsItWas)
{
    auto* effect = fixture.installConstantEffect (5);
    ASSERT_NE (effect, nullptr);
    engine.setParameter (0, EngineGlobal::MasterLevel, 0.3f);
    engine.setFallbackModel (101);
    PatchBytes good = samplePatch();
    good.setFallbackModel();
    const PatchRecord goodRecord = good.record();
    ASSERT_TRUE (engine.loadPatch (&goodRecord, false));
    // Slot 5 lies beyond the three records, so the load above left it without an effect.
    // Installing one again gives each refused load something it could wrongly remove.
    fixture.installConstantEffect (5);
    const EngineSnapshot before (engine);
    const int entries = engine.getEditMapCount();
    // The fallback model set before the load yields these 13 entries. A filled map is needed here,
    // since a refused load that cleared an empty one would go unnoticed.
    ASSERT_EQ (entries, 13);

    // Tries one bad record and checks that nothing but the guard changed. The bytes are taken by
    // value so that the record points at memory that lives through the call. An ASSERT in here
    // leaves only the lambda, and the cases after it still run.
    auto refuse = [&] (std::vector<uint8_t> bytes, const char* what)
    {
        const PatchRecord record { bytes.data(), (int64_t) bytes.size() };
        // The previous refusal armed the guard, and six services let it run out. Without this the
        // check after the load could not tell a newly armed guard from an old one.
        for (int tick = 0; tick < 6; ++tick)
            engine.serviceUnloadRequests();
        ASSERT_FALSE (engine.isPatchLoadGuardActive()) << what;
        EXPECT_FALSE (engine.loadPatch (&record, true)) << what;
        // The guard is armed by the request itself, even when the record is then turned down.
        EXPECT_TRUE (engine.isPatchLoadGuardActive()) << what;
        EXPECT_TRUE (EngineSnapshot (engine) == before) << what;
        EXPECT_EQ (engine.getEditMapCount(), entries) << what;
        EXPECT_NE (dynamic_cast<ConstantEffect*> (engine.getElement (5)->effect.load()), nullptr) << what;
    };

    PatchBytes p = samplePatch();
    // The level differs from the 0.6 already loaded, so a loader that copied globals before
    // finishing its checks would fail the snapshot comparison.
    p.setGlobal (EngineGlobal::MasterLevel, 0.9f);
    // Each case changes a new copy of p, so a refusal can be put down to that single change.
    auto bytesWith = [&p] (auto change)
    {
        PatchBytes copy = p;
        change (copy);
        return copy.bytes;
    };

    // Only the letter case of the fourth byte differs from a valid magic.
    refuse (bytesWith ([] (PatchBytes& b) { std::memcpy (b.bytes.data(), "StSs", 4); }), "wrong magic");
    refuse (p.prefixed (30), "magic at neither place");
    // Offset 4 holds the version, and 220000000 is the first one refused; offset 20, used further
    // down, holds the element count.
    refuse (bytesWith ([] (PatchBytes& b) { b.setInt (4, 220000000); }), "version 220000000");
    refuse (bytesWith ([] (PatchBytes& b) { b.setInt (4, std::numeric_limits<int32_t>::max()); }), "version max");
    refuse (bytesWith ([] (PatchBytes& b) { b.bytes.resize (PatchFormat::headerBytes - 1); }), "header cut short");
    // One missing byte is enough: the length must cover all the element records the count
    // announces.
    refuse (bytesWith ([] (PatchBytes& b) { b.bytes.pop_back(); }), "element records cut short");
    refuse (bytesWith ([] (PatchBytes& b) { b.setInt (20, 4); }), "count beyond the data");
    refuse (bytesWith ([] (PatchBytes& b) { b.setInt (20, -1); }), "negative count");
    refuse (std::vector<uint8_t> (3, 'S'), "three bytes");
    refuse (std::vector<uint8_t>(), "empty");
    {
        // Each count is one above what its layout can place: 64 elements in general, 35 under
        // model 7 and 37 under model 16.
        PatchBytes many (65);
        refuse (many.bytes, "65 elements");
        PatchBytes model7 (36);
        model7.setModel (7);
        refuse (model7.bytes, "36 elements under model 7");
        PatchBytes model16 (38);
        model16.setModel (16);
        refuse (model16.bytes, "38 elements under model 16");
    }

    // A plausible size must not lead the loader to read through a null pointer. This calls
    // loadPatch directly because refuse builds its record from a vector.
    const PatchRecord nullData { nullptr, 5000 };
    EXPECT_FALSE (engine.loadPatch (&nullData, false));
    EXPECT_TRUE (EngineSnapshot (engine) == before);
}

TEST_F (PatchLoading, VersionLimitAndSubstitutions)
{
    struct Case
    {
        int32_t version;
        float stored24, stored84;
        bool loads;
        float loaded24, loaded84;
    };
    // Below version 200050508 the gate is replaced by 0.5, so 0.8 survives in 200050508 but not in
    // 200050507. The range size becomes 0.5 when it is stored close to 1: 0.995 and 1.0 are
    // replaced, 0.99 is kept. The version is compared as a signed number, so -5 counts as old and
    // loads.
    const Case cases[] = {
        { 219999999, 0.8f, 0.99f, true, 0.8f, 0.99f }, { 220000000, 0.8f, 0.99f, false, 0.5f, 0.0f },
        { 200050508, 0.8f, 1.0f, true, 0.8f, 0.5f },   { 200050507, 0.8f, 0.995f, true, 0.5f, 0.5f },
        { -5, 0.25f, 0.3f, true, 0.5f, 0.3f },
    };
    for (const auto& c : cases)
    {
        // A new engine per case makes the values after a refusal the engine's defaults, 0.5 and
        // 0.0, and not leftovers of the case before.
        EngineFixture f;
        PatchBytes p (1, c.version);
        p.setGlobal (EngineGlobal::ArpeggiatorGate, c.stored24);
        p.setGlobal (EngineGlobal::SampleRangeSize, c.stored84);
        // The record points into p's own bytes, which is how storedGlobal can see the
        // substitutions afterwards. It also means that a record handed to loadPatch must lie in
        // writable memory.
        const PatchRecord record = p.record();
        ASSERT_EQ (f.engine->loadPatch (&record, false), c.loads) << c.version;
        EXPECT_FLOAT_EQ (f.engine->getParameter (0, EngineGlobal::ArpeggiatorGate), c.loaded24) << c.version; // 0.5 is the default
        EXPECT_FLOAT_EQ (f.engine->getParameter (0, EngineGlobal::SampleRangeSize), c.loaded84) << c.version;
        // Substituted values are written back into the record; refused records stay untouched.
        EXPECT_FLOAT_EQ (p.storedGlobal (EngineGlobal::ArpeggiatorGate), c.loads ? c.loaded24 : c.stored24) << c.version;
        EXPECT_FLOAT_EQ (p.storedGlobal (EngineGlobal::SampleRangeSize), c.loads ? c.loaded84 : c.stored84) << c.version;
    }
}

TEST_F (PatchLoading, OutOfRangeGlobalsKeepTheirValues)
{
    // 0.3 stands apart from the stored values and from the limits, so a value that was clamped or
    // reset would be noticed.
    engine.setParameter (0, 5, 0.3f);
    engine.setParameter (0, 6, 0.3f);
    engine.setParameter (0, 7, 0.3f);
    engine.setParameter (0, EngineGlobal::ArpeggiatorGate, 0.3f);
    PatchBytes p (0);
    p.setGlobal (5, -0.1f);
    p.setGlobal (6, 1.5f);
    p.setGlobal (7, std::numeric_limits<float>::quiet_NaN());
    p.setGlobal (EngineGlobal::ArpeggiatorGate, std::numeric_limits<float>::infinity());
    // Both ends of the range are valid: exactly 1 and exactly 0 are taken over, while anything
    // outside 0..1, NaN or infinite is skipped without refusing the record.
    p.setGlobal (8, 1.0f);
    p.setGlobal (9, 0.0f);
    const PatchRecord record = p.record();
    ASSERT_TRUE (engine.loadPatch (&record, false));
    EXPECT_FLOAT_EQ (engine.getParameter (0, 5), 0.3f);
    EXPECT_FLOAT_EQ (engine.getParameter (0, 6), 0.3f);
    EXPECT_FLOAT_EQ (engine.getParameter (0, 7), 0.3f);
    EXPECT_FLOAT_EQ (engine.getParameter (0, EngineGlobal::ArpeggiatorGate), 0.3f);
    EXPECT_FLOAT_EQ (engine.getParameter (0, 8), 1.0f);
    EXPECT_FLOAT_EQ (engine.getParameter (0, 9), 0.0f);
    EXPECT_EQ (engine.getElementsInUse(), 0);
}

TEST_F (PatchLoading, MultiLayoutModelsPlaceRecordsInTheirSlots)
{
    struct Case
    {
        int model, records, record, part, elementsInUse;
    };
    // Records and parts count from 1 here. Under model 7 record 18 lands in part 40 and the last
    // record, 35, in part 64, so the layout has gaps. The elements in use come from the layout and
    // not from the record count: 52 for 35 records, 50 for 37.
    for (const Case c : { Case { 7, 35, 18, 40, 52 }, Case { 16, 37, 24, 51, 50 }, Case { 7, 35, 35, 64, 52 }, Case { 16, 37, 7, 11, 50 } })
    {
        EngineFixture f;
        PatchBytes p (c.records);
        p.setModel (c.model);
        p.setElementName (c.record - 1, "Marked");
        p.setElement (c.record - 1, ElementParameter::OutputPan, 0.125f);
        const PatchRecord record = p.record();
        ASSERT_TRUE (f.engine->loadPatch (&record, false));
        EXPECT_EQ (f.engine->getModel(), c.model);
        EXPECT_EQ (f.engine->getElementsInUse(), c.elementsInUse);
        EXPECT_STREQ (f.engine->getElement (c.part - 1)->name, "Marked") << c.model << " " << c.record;
        EXPECT_FLOAT_EQ (f.engine->getParameter (c.part, ElementParameter::OutputPan), 0.125f);
        // Slots the layout skips are neither filled nor muted by the loader.
        EXPECT_STREQ (f.engine->getElement (6)->name, "");
        // Part 7 is a gap in both layouts. It keeps 0, whereas an unfilled part of a plain patch
        // is set to 1.
        EXPECT_FLOAT_EQ (f.engine->getParameter (7, ElementParameter::PageBankSelect), 0.0f);
    }
}

TEST_F (PatchLoading, KnobsReachTheElementsJustLoaded)
{
    PatchBytes p (2);
    p.setGlobal (EngineGlobal::Knob1, 0.3f);
    p.setElement (0, ElementParameter::KnobSource1, choice (1, 7.9f)); // knob A of element 0 follows knob 1
    p.setElement (0, ElementParameter::Knob1, 0.9f);
    p.setElement (1, ElementParameter::KnobSource1, 0.0f); // element 1 follows no knob
    p.setElement (1, ElementParameter::Knob1, 0.9f);
    const PatchRecord record = p.record();
    ASSERT_TRUE (engine.loadPatch (&record, false));
    // The stored 0.9 gives way to knob 1's 0.3, which works only if the knobs are passed on after
    // the element values are in place. Element 1 has no knob source and keeps its 0.9.
    EXPECT_FLOAT_EQ (engine.getParameter (1, ElementParameter::Knob1), 0.3f);
    EXPECT_FLOAT_EQ (engine.getParameter (2, ElementParameter::Knob1), 0.9f);
}

TEST_F (PatchLoading, UnterminatedTextsAreCutAtTheirField)
{
    PatchBytes p (1);
    // Each text fills its field to the last byte, leaving no terminator, so a reader that relied
    // on one would run into the next field.
    p.setName (std::string (32, 'n'));
    p.setKnobName (5, std::string (16, 'k'));
    p.setElementName (0, std::string (32, 'e'));
    std::memset (p.bytes.data() + PatchFormat::text2Offset, 'x', 128);
    const PatchRecord record = p.record();
    ASSERT_TRUE (engine.loadPatch (&record, false));
    EXPECT_EQ (std::string (engine.getPatchName()), std::string (32, 'n'));
    EXPECT_EQ (std::string (engine.getPatchKnobName (5)), std::string (16, 'k'));
    EXPECT_EQ (std::string (engine.getPatchText (1)), std::string (128, 'x'));
    // The element name loses its last character to the terminator, unlike the patch's own texts,
    // which keep the full field width and end after it.
    EXPECT_EQ (std::string (engine.getElement (0)->name), std::string (31, 'e'));
}

TEST_F (PatchLoading, TruncatedAndScrambledRecordsAreReadSafely)
{
    PatchBytes p = samplePatch();
    const int64_t full = (int64_t) p.bytes.size();
    // Small steps cover the header and larger ones the element records. No step may land exactly
    // on full, because the complete record loads.
    for (int64_t length = 0; length <= full; length += (length < PatchFormat::headerBytes ? 61 : 211))
    {
        // Copying the shortened record into its own vector lets a memory checker notice a read
        // past its end, which would go unseen inside the longer original.
        std::vector<uint8_t> cut (p.bytes.begin(), p.bytes.begin() + length);
        const PatchRecord record { cut.data(), length };
        EXPECT_FALSE (engine.loadPatch (&record, false)) << length;
    }
    const PatchRecord whole = p.record();
    EXPECT_TRUE (engine.loadPatch (&whole, false));

    // Scrambled header words and values: whatever is accepted loads within the engine's limits.
    uint32_t seed = 12345;
    // A fixed seed and wrapping unsigned arithmetic make the scrambling repeatable, so a failing
    // round can be reached again.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 200; ++round)
    {
        PatchBytes copy = p;
        for (int k = 0; k < 8; ++k)
            copy.bytes[next() % copy.bytes.size()] = (uint8_t) next();
        // Random bytes seldom hit the two words that steer the loader, so every round also
        // overwrites either the element count or the version.
        copy.setInt (next() % 2 == 0 ? 20 : 4, (int32_t) next());
        const PatchRecord record = copy.record();
        // The result is left open, since a scrambled record may be accepted or refused. The limits
        // below must hold in both cases, and the engine carries its state from round to round.
        engine.loadPatch (&record, false);
        EXPECT_GE (engine.getElementsInUse(), 0);
        EXPECT_LE (engine.getElementsInUse(), 64);
        EXPECT_LE (engine.getEditMapCount(), Kalix::maxEditMapEntries);
        // Written as a positive range test so that NaN, which fails both comparisons, fails the
        // assertion too.
        for (int i = 0; i < Kalix::numGlobals; ++i)
            ASSERT_TRUE (engine.getParameter (0, i) >= 0.0f && engine.getParameter (0, i) <= 1.0f) << i;
    }
}

TEST_F (PatchLoading, GuardArmsTheCountdown)
{
    PatchBytes p (1);
    const PatchRecord record = p.record();
    // The guard holds for six services and lifts on the sixth.
    ASSERT_TRUE (engine.loadPatch (&record, true));
    for (int tick = 0; tick < 5; ++tick)
    {
        EXPECT_TRUE (engine.isPatchLoadGuardActive()) << tick;
        engine.serviceUnloadRequests();
    }
    EXPECT_TRUE (engine.isPatchLoadGuardActive());
    engine.serviceUnloadRequests();
    EXPECT_FALSE (engine.isPatchLoadGuardActive());

    ASSERT_TRUE (engine.loadPatch (&record, false));
    EXPECT_FALSE (engine.isPatchLoadGuardActive());
    // A null record means unload. It succeeds, and it arms the guard just as a real load does.
    EXPECT_TRUE (engine.loadPatch (nullptr, true));
    EXPECT_TRUE (engine.isPatchLoadGuardActive());
}

TEST_F (PatchLoading, SetNameFieldAddressesEveryField)
{
    // Positive numbers are elements counted from 1. Knobs run from -6 for the first to -1 for the
    // last, so the index is the number plus 6. The texts are not in numeric order: -9, -10, -7 and
    // -8 are texts 0 to 3.
    const std::pair<int, const char*> fields[] = { { 0, "name" }, { -9, "t1" }, { -10, "t2" }, { -7, "t3" }, { -8, "t4" },
                                                   { -6, "k1" },  { -1, "k6" }, { 1, "e1" },   { 64, "e64" } };
    for (const auto& f : fields)
        engine.setNameField (f.first, f.second);
    EXPECT_STREQ (engine.getPatchName(), "name");
    EXPECT_STREQ (engine.getPatchText (0), "t1");
    EXPECT_STREQ (engine.getPatchText (1), "t2");
    EXPECT_STREQ (engine.getPatchText (2), "t3");
    EXPECT_STREQ (engine.getPatchText (3), "t4");
    EXPECT_STREQ (engine.getPatchKnobName (0), "k1");
    EXPECT_STREQ (engine.getPatchKnobName (5), "k6");
    EXPECT_STREQ (engine.getElement (0)->name, "e1");
    EXPECT_STREQ (engine.getElement (63)->name, "e64");

    engine.setNameField (-5, std::string (40, 'z').c_str()); // longer than the field
    EXPECT_EQ (std::string (engine.getPatchKnobName (1)), std::string (16, 'z'));
    // 65 and -11 are the first numbers beyond either end of the valid range.
    engine.setNameField (65, "ignored");
    engine.setNameField (-11, "ignored");
    engine.setNameField (2, nullptr);
    EXPECT_STREQ (engine.getElement (1)->name, "");
}

TEST (PatchConstruction, PatchGivenToTheConstructorIsLoadedWithItsEditMap)
{
    KalixContent content;
    content.prepareBuses (44100.0f, 256);
    PatchBytes p (2);
    p.setName ("Built In");
    p.setModel (8);
    const PatchRecord record = p.record();
    // The constructor loads the record itself and builds the edit map for model 8, with no
    // loadPatch call needed. content is declared first so that it outlives the engine using it.
    Kalix engine (&content, 1, 0, &record, nullptr);
    EXPECT_STREQ (engine.getPatchName(), "Built In");
    EXPECT_EQ (engine.getElementsInUse(), 2);
    EXPECT_EQ (engine.getModel(), 8);
    EXPECT_EQ (engine.getEditMapCount(), 6);
}

//==============================================================================
namespace
{
// Builds a phrase of 126 four-byte words with two of them set: the flags at byte 40 and the value
// for knob 1 at byte 44. memcpy stores them in the machine's own byte order.
bankwriter::Bytes phraseRecord (float knob1)
{
    bankwriter::Bytes data (126 * 4, 0);
    const int32_t flags = 1;
    std::memcpy (data.data() + 40, &flags, 4);
    std::memcpy (data.data() + 44, &knob1, 4);
    return data;
}
} // namespace

TEST (PatchFromContent, LoadsFromTheArchiveAndUnloadReleasesThePhrase)
{
    contenttest::TempFolder folder;
    PatchBytes strings (2);
    strings.setName ("Strings");
    strings.setGlobal (EngineGlobal::MasterLevel, 0.4f);
    const auto prefixed = strings.prefixed (60);

    bankwriter::BankBuilder patches (1, "Patches");
    patches.addItem ("Strings", prefixed);
    bankwriter::BankBuilder phrases (6, "Phrases");
    // The empty entry takes index 0 and pushes "Scene" to index 1, the one selected below.
    phrases.addEmptyItem ("None");
    phrases.addItem ("Scene", phraseRecord (0.25f));
    const auto path =
        contenttest::writeContent (folder, { { "P/000Patches", patches.build(), {} }, { "Q/000Phrases", phrases.build(), {} } });
    KalixContent content;
    ASSERT_TRUE (content.open (path.c_str()));
    content.prepareBuses (44100.0f, 256);
    Kalix engine (&content, 1, 0, nullptr, nullptr);
    engine.setEffectFactory (&createEffect);
    engine.prepare (44100.0f, 256);

    int32_t bytes = 0;
    void* item = content.getBank (0, 1)->readItemData (0, &bytes);
    ASSERT_NE (item, nullptr);
    const PatchRecord record { item, bytes };
    ASSERT_TRUE (engine.loadPatch (&record, false));
    // The item is freed before the checks, so the names and values read below have to come from
    // the engine's own copies.
    KalixContent::freeItem (item);
    EXPECT_STREQ (engine.getPatchName(), "Strings");
    EXPECT_FLOAT_EQ (engine.getParameter (0, EngineGlobal::MasterLevel), 0.4f);
    EXPECT_STREQ (engine.getElement (1)->name, "Element 2");

    engine.setParameter (0, EngineGlobal::PhraseBank, 0.0f);
    // The bank has to be set first, since the selection is looked up in it. Selecting the phrase
    // applies its scene at once, which moves knob 1 to the stored 0.25.
    engine.setParameter (0, EngineGlobal::PhraseSelect, choice (1, 128.9f)); // the phrase becomes phrase data entry 0
    EXPECT_FLOAT_EQ (engine.getParameter (0, EngineGlobal::Knob1), 0.25f);

    ASSERT_TRUE (engine.loadPatch (nullptr, false));
    EXPECT_EQ (engine.getElementsInUse(), 0);
    EXPECT_STREQ (engine.getPatchName(), "");
    EXPECT_STREQ (engine.getPatchKnobName (0), "");
    EXPECT_STREQ (engine.getElement (1)->name, "");
    EXPECT_EQ (engine.getPatchWord(), 0);
    EXPECT_EQ (engine.getEditMapCount(), 0);

    // The phrase went to deferred disposal: recalling its scene finds nothing any more.
    engine.setParameter (0, EngineGlobal::Knob1, 0.6f);
    engine.recallPhraseScene (0);
    EXPECT_FLOAT_EQ (engine.getParameter (0, EngineGlobal::Knob1), 0.6f);
    for (int tick = 0; tick < 6; ++tick)
        content.disposeTick();
}
