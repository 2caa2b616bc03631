/*
 * Checks the parameter types and parameter tables that getParameterCatalogue and
 * getParameterTables hand out, from their counts and contents to the texts the types write and
 * read back. The tests take both lists from one Catalogue, built on first use, and tell types
 * apart by dynamic class or by address. Expected numbers stand in literal lists and totals, so
 * adding or removing a type or record means changing several of them together. The last tests
 * drive each catalogued type with values inside and beyond the normalised range, under a second
 * locale and into buffers of many sizes.
 */
#include "enginemodule/DiodeClip.h"
#include "enginemodule/DisplayParameterTypes.h"
#include "enginemodule/EffectParameterTypes.h"
#include "enginemodule/ParameterCatalogue.h"

#include "tests/enginemodule/TypeTexts.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

using namespace Zel::Y7M;

namespace
{
// Holds copies of both lists, but the type and record pointers inside them still lead to the
// original objects, so tests can compare addresses with objects such as EffectTypes::onOff.
struct Catalogue
{
    // Each getter returns the first element and writes the length through its argument, so the
    // count can be used only after the call.
    Catalogue()
    {
        int32_t count = 0;
        const CatalogueEntry* entries = getParameterCatalogue (&count);
        all.assign (entries, entries + count);

        int32_t tableCount = 0;
        const ParameterTable* list = getParameterTables (&tableCount);
        tables.assign (list, list + tableCount);
    }

    // Searches by the table's own number, not its position in the list. The pointer leads into the
    // tables vector, so it is valid only while this Catalogue lives and the vector is left
    // unchanged.
    const ParameterTable* table (int32_t number) const
    {
        for (const auto& t : tables)
            if (t.number == number)
                return &t;
        // An unknown number gives null. EveryTableHasItsKeysAndCount asserts against that before
        // it reads the table.
        return nullptr;
    }

    std::vector<CatalogueEntry> all;
    std::vector<ParameterTable> tables;
};

const Catalogue& catalogue()
{
    // Built on the first call, which comes from a running test, so the lists are not read while
    // objects at namespace scope are still being constructed in an unspecified order across files.
    static const Catalogue instance;
    return instance;
}

using typetexts::valueText;

// The array reference of five chars takes four letters and their terminator, so a literal of
// another length does not compile.
int32_t code (const char (&text)[5]) { return fourCharCode (text); }
} // namespace

//==============================================================================
TEST (ParameterCatalogue, HoldsEveryObjectOnceWithTheCountsOfEachClass)
{
    const auto& entries = catalogue().all;
    ASSERT_EQ (entries.size(), 693u);

    // Collects addresses: were one object listed twice, this set would end up smaller than the 693
    // entries.
    std::set<const kzParameterType*> distinct;
    std::map<std::type_index, int> objects, shared;
    for (const auto& entry : entries)
    {
        // Must come before typeid, which throws std::bad_typeid when it is given a dereferenced
        // null pointer.
        ASSERT_NE (entry.type, nullptr);
        distinct.insert (entry.type);
        // typeid of the dereferenced pointer gives the dynamic class, so an object of a derived
        // class counts under its own class and not under its base. A class met for the first time
        // starts at zero.
        ++objects[typeid (*entry.type)];
        if (entry.sharedSet != nullptr)
            ++shared[typeid (*entry.type)];
    }
    EXPECT_EQ (distinct.size(), 693u);

    // One expected class: how many catalogue objects have exactly this dynamic type, and how many
    // of those have a sharedSet. The shared ones are part of the first number, so 220 and 19 mean
    // 19 of the 220.
    struct Row
    {
        std::type_index type;
        int objects, shared;
    };
    using Special = SpecialParameterDisplay<kzParameterTypeSquared, float, float, const char*>;
    const Row rows[] = {
        { typeid (kzParameterTypeString), 220, 19 },
        { typeid (kzParameterTypeExp), 127, 2 },
        { typeid (kzParameterTypeFloat), 103, 9 },
        { typeid (kzParameterTypeSquared), 48, 1 },
        { typeid (kzParameterTypeInt), 28, 11 },
        { typeid (kzParameterTypePercent), 24, 2 },
        { typeid (kzParameterTypedB), 22, 6 },
        { typeid (kzParameterTypeCutBoost), 14, 1 },
        { typeid (kzParameterTypeOnOff), 12, 2 },
        { typeid (kzParameterTypeBiPercent), 10, 1 },
        { typeid (kzParameterInterpolated<kzParameterTypeCustomMeasurements>), 6, 0 },
        { typeid (kzParameterInterpolated<kzParameterTypeExp>), 6, 0 },
        { typeid (kzParameterTypeBiSquared), 6, 0 },
        { typeid (kzParameterTypeLfoRate), 5, 3 },
        { typeid (kzParameterTypeOff123), 5, 2 },
        { typeid (kzParameterTypeSec), 5, 0 },
        { typeid (kzParameterTypePan), 3, 2 },
        { typeid (kzParameterTypeNote), 2, 1 },
        { typeid (kzParameterTypePower), 2, 1 },
        { typeid (ParameterInfoDelayTime), 2, 0 },
        { typeid (Y7EnvelopeTime), 2, 0 },
        { typeid (kzParameterTypeDelay), 2, 0 },
        { typeid (kzParameterTypeDelayTime), 2, 0 },
        { typeid (kzParameterTypeFennicWave), 2, 0 },
        { typeid (kzParameterTypeStyleMix), 2, 0 },
        { typeid (kzParameterTypeDelayRatio), 1, 1 },
        { typeid (kzParameterTypeLin_dB), 1, 1 },
        { typeid (kzParameterTypeMacroKnobDisplay), 1, 1 },
        { typeid (kzParameterTypeModSourceMix), 1, 1 },
        { typeid (ModMatrixRow::kzParameterTypeExpInf), 1, 0 },
        { typeid (Special), 1, 0 },
        { typeid (Y7EnvelopeTimeSync), 1, 0 },
        { typeid (kzParameterAttack), 1, 0 },
        { typeid (kzParameterInterpolated<kzParameterTypePower>), 1, 0 },
        { typeid (kzParameterPUMix), 1, 0 },
        { typeid (kzParameterTypeAttck), 1, 0 },
        { typeid (kzParameterTypeBits), 1, 0 },
        { typeid (kzParameterTypeCompressorRatio), 1, 0 },
        { typeid (kzParameterTypeEQEnv), 1, 0 },
        { typeid (kzParameterTypeExpanderRatio), 1, 0 },
        { typeid (kzParameterTypeFbkDel), 1, 0 },
        { typeid (kzParameterTypeFennicLFOFade), 1, 0 },
        { typeid (kzParameterTypeFilterHP_withOff), 1, 0 },
        { typeid (kzParameterTypeFilterLP_withOff), 1, 0 },
        { typeid (kzParameterTypeGlide), 1, 0 },
        { typeid (kzParameterTypeHPCutoff), 1, 0 },
        { typeid (kzParameterTypeLoHiBal), 1, 0 },
        { typeid (kzParameterTypeMixerFader), 1, 0 },
        { typeid (kzParameterTypeQ), 1, 0 },
        { typeid (kzParameterTypeRate), 1, 0 },
        { typeid (kzParameterTypeRatioDyn3), 1, 0 },
        { typeid (kzParameterTypeRelease), 1, 0 },
        { typeid (kzParameterTypeVowel), 1, 0 },
        { typeid (kzParameterTypeW2RevT), 1, 0 },
        { typeid (kzParameterTypeW5RevT), 1, 0 },
        { typeid (kzParameterTypeWarpedExp), 1, 0 },
        { typeid (kzParameterTypeWaveform), 1, 0 },
        { typeid (kzParameterTypeWidthAllpass), 1, 0 },
    };

    int total = 0;
    for (const Row& row : rows)
    {
        // The subscript inserts a zero for a class that was not met, so a missing class shows up
        // as a plain mismatch with its row.
        EXPECT_EQ (objects[row.type], row.objects) << row.type.name();
        EXPECT_EQ (shared[row.type], row.shared) << row.type.name();
        total += row.objects;
    }
    // The total shows that the rows add up to the whole catalogue. The size comparison after it
    // shows that no class exists without a row, so a new class needs a row here even if another
    // count drops by as much.
    EXPECT_EQ (total, 693);
    EXPECT_EQ (objects.size(), std::size (rows));
}

TEST (ParameterCatalogue, FlagsAreZeroOnlyForDecibelTypes)
{
    for (const auto& entry : catalogue().all)
    {
        const auto* type = entry.type;
        // The two halves differ on purpose: the cast also takes in classes derived from
        // kzParameterTypedB, while typeid accepts kzParameterTypeCutBoost itself and not a class
        // derived from it.
        const bool decibels =
            dynamic_cast<const kzParameterTypedB*> (type) != nullptr || typeid (*type) == typeid (kzParameterTypeCutBoost);
        EXPECT_EQ (type->getFlags(), decibels ? 0 : 1) << entry.className;
    }
}

TEST (ParameterCatalogue, OptionListsKeepTheirTextsExactly)
{
    std::vector<const kzParameterTypeString*> strings;
    // The cast lets derived classes through as well, so every option list is examined, whatever
    // its exact class.
    for (const auto& entry : catalogue().all)
        if (const auto* s = dynamic_cast<const kzParameterTypeString*> (entry.type))
            strings.push_back (s);

    // Looks for one option across all lists and compares byte for byte, so a changed blank, case
    // or sign counts as not found.
    const auto containsOption = [&strings] (const char* option)
    {
        for (const auto* s : strings)
        {
            int32_t count = 0;
            const char* const* options = s->getOptions (&count);
            for (int32_t i = 0; i < count; ++i)
                if (std::strcmp (options[i], option) == 0)
                    return true;
        }
        return false;
    };
    // The doubled ampersand, and the two blanks before the bracket in the note texts below, belong
    // to the option. Tidying them would change what is looked up here.
    EXPECT_TRUE (containsOption ("S&&H"));
    EXPECT_TRUE (containsOption ("-7-"));
    EXPECT_TRUE (containsOption ("-8  (E#)"));
    EXPECT_TRUE (containsOption ("+4  (E#)"));
    EXPECT_TRUE (containsOption ("4x10\" Bass"));

    int withoutText = 0, doubledSix = 0, withEmptyOptions = 0;
    // A multiset, so that a second list matching one of the three patterns below would add a
    // duplicate and break the final comparison, where a set would hide it.
    std::multiset<int32_t> builtCounts;
    for (const auto* s : strings)
    {
        int32_t count = 0;
        const char* const* options = s->getOptions (&count);
        // A list without options has a step count of 0, not -1. The continue also keeps the code
        // below from reading options[0] of an empty list.
        if (count == 0)
        {
            ++withoutText;
            EXPECT_EQ (s->getStepCount(), 0);
            continue;
        }
        // Steps lie between options, so a list of 36 has 35 of them.
        EXPECT_EQ (s->getStepCount(), count - 1);
        // This and the next two conditions recognise three particular lists by first option and
        // length: 15 options give 14 steps, 36 give 35 and 4 give 3, which are the values expected
        // at the end.
        if (std::strcmp (options[0], "OFF") == 0 && count == 15)
            builtCounts.insert (s->getStepCount());
        if (std::strcmp (options[0], "None") == 0 && count == 36)
            builtCounts.insert (s->getStepCount());
        if (std::strcmp (options[0], "Bipolar") == 0 && count == 4)
            builtCounts.insert (s->getStepCount());
        // One list of 18 holds "6" at two neighbouring positions. Dropping the repeat would move
        // each later option down by one step.
        if (count == 18 && std::strcmp (options[5], "6") == 0 && std::strcmp (options[6], "6") == 0)
            ++doubledSix;
        // Here the third option is an empty text. Empty options keep their place and are counted,
        // which is why this list still has 28.
        if (std::strcmp (options[0], "Off") == 0 && std::strcmp (options[1], "Chorus") == 0 && options[2][0] == 0)
        {
            ++withEmptyOptions;
            EXPECT_EQ (count, 28);
        }
    }
    // The counters also prove that the conditions above were met. Without them, a list that no
    // longer matched would skip its checks and the test would still pass.
    EXPECT_EQ (withoutText, 2);
    EXPECT_EQ (doubledSix, 1);
    EXPECT_EQ (withEmptyOptions, 1);
    EXPECT_EQ (builtCounts, (std::multiset<int32_t> { 3, 14, 35 }));
}

TEST (ParameterCatalogue, SpecialRangesMapAsDefined)
{
    int reversed = 0, empty = 0, longCurve = 0;
    for (const auto& entry : catalogue().all)
    {
        const auto* type = entry.type;
        // An exact class match makes the static_cast below valid and leaves out classes derived
        // from kzParameterTypeFloat, which may map their values in another way.
        if (typeid (*type) == typeid (kzParameterTypeFloat))
        {
            const auto* f = static_cast<const kzParameterTypeFloat*> (type);
            // A range that runs downwards: normalised 0 gives 68 and 1 gives 2. Swapping the ends
            // to put them in order would reverse the control.
            if (f->getMinimum() == 68.0f && f->getMaximum() == 2.0f)
            {
                ++reversed;
                EXPECT_EQ (f->toValue (0.0f), 68.0f);
                EXPECT_EQ (f->toValue (1.0f), 2.0f);
            }
            // With both ends at 0, any position maps to 0, as 0.7 does here. This type has no
            // format, so code that reads getFormat has to allow for null. It is the very object
            // the lone record points to, compared by address.
            if (f->getMinimum() == 0.0f && f->getMaximum() == 0.0f)
            {
                ++empty;
                EXPECT_EQ (f->toValue (0.7f), 0.0f);
                EXPECT_EQ (f->getFormat(), nullptr);
                EXPECT_EQ (getLoneParameterRecord().type, f);
            }
        }
        if (const auto* curve = dynamic_cast<const kzParameterInterpolated<kzParameterTypeCustomMeasurements>*> (type))
        {
            EXPECT_STREQ (curve->getUnit(), "s");
            // The last hundredth of this curve's travel covers 3570 seconds: it stands at 30 at
            // 0.99 and at 3600 at 1. The inner point is compared with a tolerance, the end point
            // exactly.
            if (curve->getMaximum() == 3600.0f)
            {
                ++longCurve;
                EXPECT_NEAR (curve->toValue (0.99f), 30.0f, 1e-3f);
                EXPECT_EQ (curve->toValue (1.0f), 3600.0f);
            }
        }
        // Only one catalogue object has this class, and at the top of its range it shows a word in
        // place of a number.
        if (typeid (*type) == typeid (SpecialParameterDisplay<kzParameterTypeSquared, float, float, const char*>))
        {
            EXPECT_EQ (valueText (*type, 1.0f), "OFF");
        }
    }
    // Each special range must be found exactly once. A zero would mean that its checks never ran.
    EXPECT_EQ (reversed, 1);
    EXPECT_EQ (empty, 1);
    EXPECT_EQ (longCurve, 1);
}

//==============================================================================
namespace
{
// What is expected of one table: its number, the keys at both ends and the record count, so a
// record added or lost at either end or in the middle is noticed.
struct TableSummary
{
    int32_t number;
    const char* firstKey;
    const char* lastKey;
    int32_t count;
};

// Numbers run from 1 to 103 without a gap, and the counts add up to the 1880 records checked
// below. A table with one record, such as 10 or 14, has the same key at both ends.
const TableSummary summaries[] = {
    { 1, "MasterVolume", "ViewGroupName8", 23 },
    { 2, "InHP", "Level", 8 },
    { 3, "Wave", "Level", 24 },
    { 4, "Model", "MK9PostSatUnbalanced", 282 },
    { 5, "M1Ratio", "M2VelSens", 8 },
    { 6, "Thru", "Test", 6 },
    { 7, "Formant", "Content", 4 },
    { 8, "Detune", "Sub", 3 },
    { 9, "Detune", "Sub", 3 },
    { 10, "Level", "Level", 1 },
    { 11, "Drawbar1", "Content", 12 },
    { 12, "Mono", "Body", 15 },
    { 13, "Drive", "Trim", 24 },
    { 14, "Level", "Level", 1 },
    { 15, "Bars", "OverviewScrollMode", 4 },
    { 16, "Speed", "Steps", 19 },
    { 17, "OutL", "OutLFE", 6 },
    { 18, "Rate", "Mix", 7 },
    { 19, "Mode", "AdaptRate", 12 },
    { 20, "Speed", "Speed", 1 },
    { 21, "Mode", "Pressure", 4 },
    { 22, "Speed", "MonoMode", 6 },
    { 23, "Mode", "Mix", 9 },
    { 24, "Threshold", "Mix", 7 },
    { 25, "PreDelay", "Mix", 8 },
    { 26, "LowGain", "Output", 7 },
    { 27, "Threshold", "Output", 6 },
    { 28, "Rate", "Mix", 6 },
    { 29, "Thresh", "KeyFilter", 8 },
    { 30, "RateSync", "Mix", 19 },
    { 31, "Band31", "Output", 11 },
    { 32, "Low", "Output", 10 },
    { 33, "Threshold", "LowMono", 6 },
    { 34, "On", "OutputBus", 7 },
    { 35, "Rate", "Mix", 8 },
    { 36, "Sync", "Preset", 35 },
    { 37, "GrixLow", "GrixHi", 2 },
    { 38, "Depth", "Speed", 7 },
    { 39, "Speed", "ChoDepth", 12 },
    { 40, "Attack", "Release", 2 },
    { 41, "FilterType", "OutputGain", 7 },
    { 42, "LevelL", "PhaseRR", 8 },
    { 43, "LowCut", "Setup", 6 },
    { 44, "InputWidth", "Rate", 11 },
    { 45, "Width", "PanTrim", 7 },
    { 46, "LevelL", "Output", 12 },
    { 47, "LRCmix", "Rate", 12 },
    { 48, "LowCutFreq", "Gain", 25 },
    { 49, "PreDelay", "OutWidth", 17 },
    { 50, "LowGain", "MonoMode", 9 },
    { 51, "Drive", "Output", 4 },
    { 52, "Reference", "On", 4 },
    { 53, "Rate", "Feedback", 4 },
    { 54, "Rate", "Mix", 5 },
    { 55, "Drive", "Release", 11 },
    { 56, "Modulator", "CarMix", 15 },
    { 57, "Mode", "Mix", 4 },
    { 58, "Shift", "Shift", 1 },
    { 59, "Shift", "Mix", 3 },
    { 60, "Mix", "Diffusion", 5 },
    { 61, "Thresh", "DenoiseFilterThresh", 7 },
    { 62, "Cutoff", "Resonance", 2 },
    { 63, "Attack", "SustainHPFilterCutoff", 11 },
    { 64, "IntervalLength", "Mix", 10 },
    { 65, "VoiceNum", "DoubVol", 7 },
    { 66, "RetuneTime", "Reference", 6 },
    { 67, "On", "Mix", 10 },
    { 68, "Mix", "Width", 9 },
    { 69, "Mute", "SFPartParamTable", 129 },
    { 70, "Depth", "Mode", 6 },
    { 71, "PickupType", "TremoloMode", 34 },
    { 72, "Polyphony", "ATDepth", 74 },
    { 73, "Level", "Name000", 9 },
    { 74, "BitDepth", "DcBias", 17 },
    { 75, "Mode", "Mix", 9 },
    { 76, "Mode", "Mix", 12 },
    { 77, "Sync", "Tap8Reso", 78 },
    { 78, "Trigger", "Mix", 11 },
    { 79, "Mix", "ModDepth", 18 },
    { 80, "Sync", "Preset", 29 },
    { 81, "DryDelay", "Mix", 9 },
    { 82, "LowCutFreq", "Gain", 25 },
    { 83, "Sync", "Mix", 10 },
    { 84, "MinFreq", "Gain", 15 },
    { 85, "PreDelay", "Mix", 6 },
    { 86, "LowCut", "OutWidth", 18 },
    { 87, "Vowel", "Mix", 11 },
    { 88, "Sync", "Preset", 34 },
    { 89, "Pattern", "Pattern32", 45 },
    { 90, "Mode", "Output", 11 },
    { 91, "Rate", "Mix", 7 },
    { 92, "Mode", "Mix", 7 },
    { 93, "Time", "Mix", 10 },
    { 94, "Vol", "Vol", 1 },
    { 95, "Range", "EQLowF", 46 },
    { 96, "VibDepth", "VibDepthOffset", 11 },
    { 97, "NoiseDepth", "NoiseDepthOffset", 14 },
    { 98, "DigitalDepth", "DigitalDepthOffset", 12 },
    { 99, "EQDepth", "EQDepthOffset", 4 },
    { 100, "DistMasterDrive", "DistWriteAction", 72 },
    { 101, "VolDepth", "VolDepthOffset", 10 },
    { 102, "VibOn", "GlobalDepth", 9 },
    { 103, "MidiMute", "AmpEnvName", 192 },
};
} // namespace

TEST (ParameterTables, EveryTableHasItsKeysAndCount)
{
    const auto& c = catalogue();
    ASSERT_EQ (c.tables.size(), 103u);

    int32_t records = 0;
    for (const auto& summary : summaries)
    {
        const ParameterTable* table = c.table (summary.number);
        ASSERT_NE (table, nullptr) << summary.number;
        // Asserted, not just expected, because the count serves as an index right after: a wrong
        // or zero count must stop the test before records[count - 1] is read.
        ASSERT_EQ (table->count, summary.count) << summary.number;
        EXPECT_STREQ (table->records[0].key, summary.firstKey) << summary.number;
        EXPECT_STREQ (table->records[table->count - 1].key, summary.lastKey) << summary.number;
        records += table->count;

        std::set<std::string> keys;
        for (int32_t i = 0; i < table->count; ++i)
        {
            // A record's stored index equals its position, so inserting a record in the middle
            // means renumbering the ones after it.
            EXPECT_EQ (table->records[i].index, i) << summary.number;
            // insert reports false in second when the key is already there, so a key may occur
            // once per table. The set is new for each table, since different tables do share keys
            // such as "Mix".
            EXPECT_TRUE (keys.insert (table->records[i].key).second) << summary.number << " " << table->records[i].key;
        }
    }
    EXPECT_EQ (records, 1880);
    // Compares addresses: table 2 is the diodeClipParameters array itself, not a copy with equal
    // content.
    EXPECT_EQ (c.table (2)->records, diodeClipParameters);
}

TEST (ParameterTables, FieldValuesAcrossAllTables)
{
    // The addresses of all catalogued types, used below to show that a table record points to a
    // catalogue object and not to a separate one that looks the same.
    std::set<const kzParameterType*> catalogued;
    for (const auto& entry : catalogue().all)
        catalogued.insert (entry.type);

    int kindZero = 0, grouped = 0, text = 0, button = 0, untyped = 0;
    int noDescription = 0, description = 0, emptyDescription = 0, style2 = 0, style3 = 0;
    std::set<int32_t> groupedTables, style2Tables;
    // Counts tables for each key, not records. Each table first gathers its keys in keysHere and
    // then adds one for each.
    std::map<std::string, int> keyTables;

    for (const auto& table : catalogue().tables)
    {
        std::set<std::string> keysHere;
        for (int32_t i = 0; i < table.count; ++i)
        {
            const ParameterInfo& r = table.records[i];
            keysHere.insert (r.key);
            EXPECT_EQ (r.styleText, nullptr);

            // A kind is 0, a section number from 1 to 10, or one of two four-letter codes.
            // Anything else is reported with its key, so a new kind needs a branch and a total of
            // its own.
            if (r.kind == 0)
                ++kindZero;
            else if (r.kind >= 1 && r.kind <= 10)
            {
                ++grouped;
                groupedTables.insert (table.number);
            }
            else if (r.kind == code ("text"))
                ++text;
            else if (r.kind == code ("butn"))
            {
                ++button;
                // A "butn" record must have an on/off type. A null type fails here too, because
                // dynamic_cast of null gives null.
                EXPECT_TRUE (dynamic_cast<const kzParameterTypeOnOff*> (r.type) != nullptr) << r.key;
            }
            else
                ADD_FAILURE() << "kind " << r.kind << " in " << r.key;

            // A record without a type must also lack a display name and have a default of 0. A
            // typed record needs a display name, and its type must be in the catalogue.
            if (r.type == nullptr)
            {
                ++untyped;
                EXPECT_EQ (r.displayName, nullptr) << r.key;
                EXPECT_EQ (r.defaultValue, 0.0f) << r.key;
            }
            else
            {
                EXPECT_NE (r.displayName, nullptr) << r.key;
                EXPECT_EQ (catalogued.count (r.type), 1u) << r.key;
            }
            // Defaults are normalised positions, not values in the type's own unit.
            EXPECT_GE (r.defaultValue, 0.0f);
            EXPECT_LE (r.defaultValue, 1.0f);

            // A null description and an empty one are different states with separate totals, so
            // replacing one by the other changes two numbers.
            if (r.description == nullptr)
                ++noDescription;
            else if (r.description[0] == 0)
                ++emptyDescription;
            else
                ++description;

            if (r.style == 2)
            {
                ++style2;
                style2Tables.insert (table.number);
            }
            else if (r.style == 3)
                ++style3;
            else
                EXPECT_EQ (r.style, 0);
        }
        for (const auto& key : keysHere)
            ++keyTables[key];
    }

    // The four kinds add up to the record total: 1478 + 378 + 18 + 6 = 1880. The descriptions do
    // too, with 1793 null, 47 filled and 40 empty.
    EXPECT_EQ (kindZero, 1478);
    EXPECT_EQ (grouped, 378);
    EXPECT_EQ (groupedTables, (std::set<int32_t> { 3, 4, 71, 72 }));
    EXPECT_EQ (text, 18);
    EXPECT_EQ (button, 6);
    EXPECT_EQ (untyped, 66);
    EXPECT_EQ (noDescription, 1793);
    EXPECT_EQ (description, 47);
    EXPECT_EQ (emptyDescription + 1, 41); // the lone record is the 41st
    EXPECT_EQ (style2, 31);
    EXPECT_EQ (style2Tables.size(), 14u);
    EXPECT_EQ (style3, 15);
    // "Mix" occurs in 38 tables. If a key were missing, the subscript would give 0 and the
    // comparison would fail.
    EXPECT_EQ (keyTables["Mix"], 38);
    EXPECT_EQ (keyTables["Feedback"], 17);
    EXPECT_EQ (keyTables["Sync"], 17);
}

TEST (ParameterTables, SharedEffectTypesServeTheirRecords)
{
    // Expected use of one shared type: the records that point to it and the distinct tables they
    // are in. Equal numbers mean one record per table, as with phase; highCut has 12 records in 11
    // tables, so one table uses it twice.
    struct Use
    {
        const kzParameterType* type;
        int records, tables;
    };
    // outIn is listed with zeros, so a record that began to use it would be noticed as well.
    const Use uses[] = {
        { &EffectTypes::onOff, 88, 35 },     { &EffectTypes::outIn, 0, 0 },      { &EffectTypes::percent, 247, 60 },
        { &EffectTypes::biPercent, 45, 22 }, { &EffectTypes::percent200, 8, 4 }, { &EffectTypes::attenuation, 32, 11 },
        { &EffectTypes::level, 25, 10 },     { &EffectTypes::cutBoost, 4, 4 },   { &EffectTypes::delayRatio, 3, 3 },
        { &EffectTypes::phase, 5, 5 },       { &EffectTypes::pan, 27, 6 },       { &EffectTypes::lfoRate, 11, 11 },
        { &EffectTypes::lowCut, 14, 14 },    { &EffectTypes::highCut, 12, 11 },
    };

    for (const Use& use : uses)
    {
        int records = 0;
        std::set<int32_t> tables;
        // Matches by address, so a record with an equal but separate type object does not count as
        // a use of the shared one.
        for (const auto& table : catalogue().tables)
            for (int32_t i = 0; i < table.count; ++i)
                if (table.records[i].type == use.type)
                {
                    ++records;
                    tables.insert (table.number);
                }
        EXPECT_EQ (records, use.records) << use.type->getTypeCode();
        EXPECT_EQ ((int) tables.size(), use.tables) << use.type->getTypeCode();
    }
}

TEST (ParameterTables, RecordsNamedInTheirEdgeCases)
{
    const auto& c = catalogue();
    // Finds a record by table number and key. An unknown table ends the loop at once through the
    // null test in its condition, so both kinds of miss return null.
    const auto find = [&c] (int32_t number, const char* key) -> const ParameterInfo*
    {
        const ParameterTable* t = c.table (number);
        for (int32_t i = 0; t != nullptr && i < t->count; ++i)
            if (std::strcmp (t->records[i].key, key) == 0)
                return &t->records[i];
        return nullptr;
    };
    // Searches the tables in list order and takes the first record that has both the key and a
    // display name. A miss returns a visible text, so the failed comparison shows what was absent.
    const auto displayOf = [&c] (const char* key) -> std::string
    {
        for (const auto& t : c.tables)
            for (int32_t i = 0; i < t.count; ++i)
                if (std::strcmp (t.records[i].key, key) == 0 && t.records[i].displayName != nullptr)
                    return t.records[i].displayName;
        return "<missing>";
    };

    // In these records the display name is not the key's own text, so neither can be derived from
    // the other. Both are held as they stand.
    EXPECT_EQ (displayOf ("MGnWidth"), "MGnLevel");
    EXPECT_EQ (displayOf ("MKt2Hold"), "MKtHold");
    EXPECT_EQ (displayOf ("MSm1FilterReso"), "MSm2FilterReso");
    EXPECT_EQ (displayOf ("MSm3ClipLPReso"), "MSm31ClipLPReso");
    EXPECT_EQ (displayOf ("MRmReserved6"), "MRmReserved5");
    EXPECT_EQ (displayOf ("KAttack"), "Kick Attach");

    // Table 4: 17 ungrouped records, then ten voice sections numbered 1 to 10 in order.
    const ParameterTable* drums = c.table (4);
    // Starting from 0, the kind may stay or rise by one at each record and may not fall or jump.
    // Ending at 10 therefore proves that each section from 1 to 10 is present, in order and in one
    // block.
    int32_t previous = 0;
    for (int32_t i = 0; i < drums->count; ++i)
    {
        const int32_t kind = drums->records[i].kind;
        if (i < 17)
        {
            EXPECT_EQ (kind, 0) << i;
        }
        else
        {
            EXPECT_TRUE (kind == previous || kind == previous + 1) << i;
            previous = kind;
        }
    }
    EXPECT_EQ (previous, 10);

    // Tables 8 and 9: the same content, two tables.
    const ParameterTable* eight = c.table (8);
    const ParameterTable* nine = c.table (9);
    // The two arrays are separate storage although keys, descriptions and types agree, so a change
    // to one has to be repeated in the other.
    EXPECT_NE (eight->records, nine->records);
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_STREQ (eight->records[i].key, nine->records[i].key);
        EXPECT_STREQ (eight->records[i].description, nine->records[i].description);
        EXPECT_EQ (eight->records[i].type, nine->records[i].type);
    }

    // Table 73 ends with four text records without a type.
    const ParameterTable* sampler = c.table (73);
    // Indices 5 to 8 are the last four of the table's nine records.
    for (int32_t i = 5; i < 9; ++i)
    {
        EXPECT_EQ (sampler->records[i].type, nullptr);
        EXPECT_EQ (sampler->records[i].kind, code ("text"));
    }
    EXPECT_STREQ (sampler->records[6].key, "Pos_000");

    // Table 89: 13 typed records, then Pattern1 .. Pattern32 without a type.
    const ParameterTable* patterns = c.table (89);
    // Index 12 is the last record with a type. Subtracting 12 turns the positions after it into
    // names: 13 gives "Pattern1" and 44 gives "Pattern32".
    EXPECT_NE (patterns->records[12].type, nullptr);
    for (int32_t i = 13; i < 45; ++i)
    {
        EXPECT_EQ (patterns->records[i].type, nullptr);
        EXPECT_EQ ("Pattern" + std::to_string (i - 12), patterns->records[i].key);
    }

    EXPECT_EQ (c.table (78)->records[0].kind, code ("butn"));
    EXPECT_STREQ (c.table (78)->records[0].key, "Trigger");
    EXPECT_STREQ (c.table (94)->records[0].displayName, "Gain");
    EXPECT_STREQ (c.table (71)->records[8].description, "P");
    EXPECT_STREQ (c.table (71)->records[8].key, "AttackMode");

    // Mixer channel: interleaved send families.
    EXPECT_STREQ (find (69, "Send3Pre")->displayName, "Send 3 Pre");
    EXPECT_EQ (find (69, "Send3Pre")->index, 13);
    EXPECT_EQ (find (69, "Mod2Data")->index, 104);

    // This record belongs to none of the tables: its styleText is an empty string, while each
    // table record has null there. Its texts are empty but not null.
    const ParameterInfo& lone = getLoneParameterRecord();
    EXPECT_EQ (lone.index, 0);
    EXPECT_STREQ (lone.key, "");
    EXPECT_STREQ (lone.displayName, "");
    EXPECT_STREQ (lone.description, "");
    EXPECT_STREQ (lone.styleText, "");
    EXPECT_EQ (lone.style, 3);
    EXPECT_EQ (lone.defaultValue, 0.0f);

    // Declared before the clipper, which is given its address, so that it is destroyed after it.
    ProcessingContext context;
    DiodeClip clipper (1, &context);
    // The result is the record's index in the table, and -1 when the table has no such key.
    EXPECT_EQ (clipper.findParameter ("OutLP", 0), 3);
    EXPECT_EQ (clipper.findParameter ("Mix", 0), -1);
}

TEST (ParameterCatalogue, EveryObjectFormatsAndReadsBackItsOwnTexts)
{
    for (const auto& entry : catalogue().all)
    {
        const kzParameterType& type = *entry.type;
        for (float n : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
        {
            char text[512];
            // Filling with a visible letter means that only a terminator written by the type can
            // end the text, not a zero that happened to be there.
            std::memset (text, 'x', sizeof (text));
            type.formatValueWithUnit (text, sizeof (text), n);
            ASSERT_LT (std::strlen (text), 100u) << entry.className;

            // Reading a displayed text back stays a normalised value (the cubic rate curve may land
            // a hair beyond the end, as its Newton steps are not clamped).
            const float back = type.parse (text, n);
            // Checked apart from the bounds, so that a NaN or infinity is reported as such along
            // with the text that led to it.
            EXPECT_TRUE (std::isfinite (back)) << entry.className << " '" << text << "'";
            EXPECT_GE (back, -0.001f) << entry.className << " '" << text << "'";
            EXPECT_LE (back, 1.001f) << entry.className << " '" << text << "'";

            // Both ends are included: a type with 35 steps has 36 positions, counted from its step
            // offset and not necessarily from 0.
            const int32_t step = type.toStep (n);
            EXPECT_GE (step, type.getStepOffset());
            EXPECT_LE (step, type.getStepOffset() + type.getStepCount());
            // Moving up from 1 must not leave the range. Writing the condition as one expression
            // makes NaN fail as well, since its comparisons are false.
            const float nudged = type.nudge (n, 1, 2);
            EXPECT_TRUE (nudged >= 0.0f && nudged <= 1.0f) << entry.className;
        }
    }
}

// A host running in its user's locale (a comma as the decimal point) sees the same texts, and each
// type reads them back the same, as typed texts with a fraction too.
TEST (ParameterCatalogue, TextsAndReadingsAreTheSameInACommaLocale)
{
    struct Reading
    {
        std::string text;
        float value;
    };
    // Runs the same loops in the same order each time, so equal positions in the two results stand
    // for the same type, position and typed text.
    const auto readAll = []
    {
        std::vector<Reading> readings;
        for (const auto& entry : catalogue().all)
            for (float n : { 0.0f, 0.013f, 0.25f, 0.5f, 0.61f, 0.75f, 1.0f })
            {
                const auto text = typetexts::fullText (*entry.type, n);
                readings.push_back ({ text, entry.type->parse (text.c_str(), n) });
                // The point is what matters here: a reader that follows the locale would stop at
                // it and take "2.5:0.5" as 2. The other texts add a sign and a leading letter.
                for (const char* typed : { "0.25", "-3.5", "2.5:0.5", "L 12.5" })
                    readings.push_back ({ typed, entry.type->parse (typed, n) });
            }
        return readings;
    };
    // Has to run before the comma locale is set up below, or there would be nothing to compare
    // with.
    const auto inC = readAll();

    testsupport::CommaLocale comma;
    // Without this the second pass could run in the first one's locale, and the comparison would
    // pass while proving nothing.
    ASSERT_TRUE (comma.isActive()) << testsupport::CommaLocale::missing;
    const auto inComma = readAll();
    // Equal lengths are asserted first because the loop indexes both lists with one counter.
    ASSERT_EQ (inComma.size(), inC.size());
    for (size_t k = 0; k < inC.size(); ++k)
    {
        EXPECT_EQ (inComma[k].text, inC[k].text);
        // Exact comparison is intended: the same text must be read to the same float in both
        // locales, with no rounding difference.
        EXPECT_EQ (inComma[k].value, inC[k].value) << "\"" << inC[k].text << "\"";
    }
}

namespace
{
// Writes a text through write into buffers of every size from one byte to one more than the whole
// text needs, each with guard bytes after it; returns the whole text.
template <typename Write>
std::string checkEverySize (const Write& write, const std::string& what)
{
    char whole[1024];
    write (whole, sizeof (whole));
    const size_t length = std::strlen (whole);
    // A text that filled this buffer might have been cut, and a cut text cannot serve as the
    // reference. The longest accepted one has 1022 characters.
    EXPECT_LT (length, sizeof (whole) - 1) << what;

    constexpr size_t guard = 16;
    // Not zero, so a writer that leaves out its terminator is not helped by the fill.
    constexpr char untouched = '\x7f';
    // The last size is the text plus its terminator: "5.00" is tried with 1 to 5 bytes, an empty
    // text with 1 byte.
    for (size_t size = 1; size <= length + 1; ++size)
    {
        std::vector<char> buffer (size + guard, untouched);
        write (buffer.data(), size);
        // strnlen stops at the end of the vector, so a missing terminator gives a length of at
        // least size and fails the next check without reading beyond the memory.
        const std::string written (buffer.data(), strnlen (buffer.data(), size + guard));
        EXPECT_LT (written.size(), size) << what << ", " << size << " bytes: '" << whole << "'";
        // Comparing the guard bytes finds a write past the given size even when the text before it
        // is correctly terminated.
        EXPECT_EQ (std::string (buffer.begin() + (ptrdiff_t) size, buffer.end()), std::string (guard, untouched))
            << what << ", " << size << " bytes: '" << whole << "'";
        if (size == length + 1) // room for all of it: nothing is cut
        {
            EXPECT_EQ (written, whole) << what;
        }
    }
    return whole;
}
} // namespace

// Every text a type writes stays within the buffer its caller gives, down to a single byte: the
// longest texts come from values beyond the range (a host may send any float), NaN and infinities,
// and from its format given the largest and smallest doubles.
TEST (ParameterCatalogue, EveryTextStaysWithinItsBuffer)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = { 0.0f, 1.0f, 0.5f, -0.0f, -1.0f, 2.0f, 1.0e9f, -1.0e9f, FLT_MAX, -FLT_MAX, FLT_TRUE_MIN, NAN, inf, -inf };
    const double numbers[] = { DBL_MAX, -DBL_MAX, DBL_TRUE_MIN, -DBL_MIN, NAN, HUGE_VAL, -HUGE_VAL, -0.0 };
    // The three functions share one signature, so pointers to members let a single loop test them
    // all, with the name kept for the failure message.
    const std::pair<const char*, void (kzParameterType::*) (char*, size_t, float) const> writers[] = {
        { "value", &kzParameterType::formatValue },
        { "unit", &kzParameterType::formatUnit },
        { "value and unit", &kzParameterType::formatValueWithUnit },
    };
    size_t longest = 0;
    // Formats are gathered while the types are visited. The set keeps each one once, however many
    // types share it.
    std::set<std::string> formats;
    for (const auto& entry : catalogue().all)
    {
        const kzParameterType& type = *entry.type;
        for (const float n : values)
            for (const auto& [name, writer] : writers)
            {
                const auto text = checkEverySize ([&] (char* out, size_t size) { (type.*writer) (out, size, n); },
                                                  std::string (entry.className) + " " + name + " of " + std::to_string (n));
                longest = std::max (longest, text.size());
            }
        if (type.getFormat() != nullptr)
            formats.insert (type.getFormat());
    }
    // FLT_MAX has 39 digits before the point, so "%.2f" makes 42 characters, or 43 with a minus.
    // The bound shows that such long texts really were produced and tried.
    EXPECT_GT (longest, 40u); // the float range in "%.2f"

    // The types above are given floats; this pass hands their formats doubles directly, which
    // makes far longer texts.
    for (const auto& format : formats)
        for (const double x : numbers)
        {
            const auto what = format + " of " + std::to_string (x);
            const auto number =
                checkEverySize ([&] (char* out, size_t size) { ParameterText::printNumber (out, size, format.c_str(), x); }, what);
            longest = std::max (longest, number.size());
            // INT32_MIN is the longest 32-bit integer in decimal, at 11 characters with its sign.
            checkEverySize ([&] (char* out, size_t size) { ParameterText::printInteger (out, size, format.c_str(), INT32_MIN); }, what);
        }
    // DBL_MAX has 309 digits before the point, so "%f" gives 316 characters, or 317 with a minus.
    // That still fits the 1024-byte reference buffer in checkEverySize.
    EXPECT_GT (longest, 300u); // the double range in "%f"
}
