/*
 * Covers reading component definition files and the handle renaming they carry. The helpers
 * assemble JSON text from the inside out: components go into a definition, definitions into a
 * file, which is written to a temporary folder and loaded through loadComponentDefinitionsFile.
 * The tests then check the records that come back, the differences between format versions, and
 * that malformed input fails instead of yielding partial data. Renaming rules are tested directly
 * first, since the loaded definitions rely on them.
 */
#include "DefinitionTestUtilities.h"
#include "tests/support/TempFolder.h"

using namespace DefinitionTest;

namespace
{
HandleRemapping renames (std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    HandleRemapping r;
    // Assignment lets the last of two equal keys win, unlike the JSON reader, which keeps the
    // first. It fills renames alone; patterns are inserted by the tests.
    for (const auto& [k, v] : pairs)
        r.renames[k] = v;
    return r;
}

struct TempFolder : testsupport::TempFolder
{
    juce::File write (const juce::String& name, const std::string& text)
    {
        auto f = folder.getChildFile (name);
        // Creates the folders in between, so a name such as "Skin/F/Defs.json" can be written
        // directly.
        f.getParentDirectory().createDirectory();
        f.replaceWithText (json (text));
        return f;
    }
};

const std::string bounds = "{'version': 1, 'boundsType': 'Absolute', 'whenVisible': 'Always', 'showWhenDataModelInvalid': 'Show',"
                           " 'acceptsHWFocus': 'Yes', 'bounds': '1 2 3 4'}";
const std::string background = "{'version': 1, 'focussed': {'version': 1, 'colour': 'ff112233', 'image': 'f.png'},"
                               " 'unfocussed': {'version': 1, 'colour': '', 'image': ''}}";

// Writes the same keys whatever the version, so a test can show that an older version ignores a
// key that is present.
std::string definition (const std::string& components, int version = 2)
{
    return "{'version': " + std::to_string (version)
           + ", 'actions': [{'version': 2, 'onAction': 'Double Click', 'handler': 'Show Overlay',"
             " 'handleName': 'H', 'additionalData': 'x', 'handle remapping': {'version': 1, 'map': [{'key': 'A', 'value': 'B'}]}}],"
             " 'backgroundData': "
           + background + ", 'ignoreMousePresses': true, 'disableCoarseDataWheel': true, 'componentsData': [" + components + "]}";
}

// Imports are pasted in unchanged, quotes included, which lets a test pass "'a'," to produce a
// trailing comma.
std::string file (const std::string& locals, int version = 2, const std::string& imports = "")
{
    return "{'componentDefinitions': {'version': " + std::to_string (version) + ", 'importFiles': [" + imports
           + "], 'localComponentDefinitions': [" + locals + "]}}";
}
} // namespace

TEST (HandleRemappingRules, RemapAndCombine)
{
    HandleRemapping slot = renames ({ { "Gain", "3" } });
    slot.patterns.insert ("Slot*");
    // The pattern splits off the prefix "Slot", the rest "Gain" is renamed to "3", and the prefix
    // goes back in front.
    EXPECT_EQ (slot.remap ("SlotGain"), "Slot3");
    EXPECT_EQ (slot.remap ("Gain"), "3");
    EXPECT_EQ (slot.remap ("Pan"), "Pan");
    // A doubled prefix comes back once: the result is "Slot3", not "SlotSlot3".
    EXPECT_EQ (slot.remap ("SlotSlotGain"), "Slot3");
    EXPECT_EQ (HandleRemapping().remap ("X"), "X");

    HandleRemapping star = renames ({ { "Gain", "3" } });
    // A bare star has an empty prefix, so what remains is the whole name again. The lookup must
    // still end, and give the same answers as without the pattern.
    star.patterns.insert ("*");
    EXPECT_EQ (star.remap ("Gain"), "3");
    EXPECT_EQ (star.remap ("Pan"), "Pan");

    // The second argument applies first: "Gain" becomes "Level", which the first argument turns
    // into "Parameter 5". The outer entry for "Level" is not carried over, so "Level" itself maps
    // to itself.
    auto combined = HandleRemapping::combine (renames ({ { "Level", "Parameter 5" } }), renames ({ { "Gain", "Level" } }));
    EXPECT_EQ (combined.renames, renames ({ { "Gain", "Parameter 5" } }).renames);
    EXPECT_EQ (combined.remap ("Level"), "Level");

    // An inner rename of a name to itself leaves no entry, and the outer rename of that name is
    // not carried over either.
    EXPECT_TRUE (HandleRemapping::combine (renames ({ { "X", "Parameter 1" } }), renames ({ { "X", "X" } })).renames.empty());
    // Renames that do not touch each other are simply merged.
    EXPECT_EQ (HandleRemapping::combine (renames ({ { "A", "B" } }), renames ({ { "C", "D" } })).renames,
               renames ({ { "A", "B" }, { "C", "D" } }).renames);

    // A key whose value is "*" goes into patterns and not into renames. Of the two entries for "G"
    // the first stays.
    auto read = readRecord<HandleRemapping> (
        "{'version': 1, 'map': [{'key': 'Slot*', 'value': '*'}, {'key': 'G', 'value': 'H'}, {'key': 'G', 'value': 'I'}]}");
    EXPECT_EQ (read.patterns.count ("Slot*"), 1u);
    EXPECT_EQ (read.renames, renames ({ { "G", "H" } }).renames);
}

TEST (DefinitionFiles, LoadsDefinitionsWithTheirComponents)
{
    TempFolder temp;
    // Version 2 keeps the renames in their own versioned record, whereas the version-1 component
    // below has "map" directly among its keys.
    const std::string v2Component =
        "{'version': 2, 'componentData': {'version': 1, 'name': 'Knob A', 'type': 'GuiKnob', 'data': {'version': 2,"
        " 'filmStrip': 'k.png', 'sliderStyle': 'Horizontal', 'numFrames': 16, 'showsTooltip': false, 'handleName': 'Gain'}},"
        " 'handle remapping': {'version': 1, 'map': [{'key': 'Gain', 'value': 'Parameter 2'}]}, 'bounds': "
        + bounds + "}";
    const std::string v1Component = "{'version': 1, 'map': [{'key': 'X', 'value': 'Y'}], 'componentData': {'version': 1, 'name': 'Use',"
                                    " 'type': 'Other', 'data': {'version': 1, 'handleName': 'Data'}}, 'bounds': "
                                    + bounds + "}";
    // Four entries but three names: "Knob2" occurs twice, and "knob2" counts as a different name
    // because case matters.
    auto f = temp.write ("Defs.json", file ("{'key': 'Knob10', 'value': " + definition (v2Component)
                                            + "},"
                                              "{'key': 'Knob2', 'value': "
                                            + definition (v1Component, 1)
                                            + "},"
                                              "{'key': 'knob2', 'value': "
                                            + definition ("")
                                            + "},"
                                              "{'key': 'Knob2', 'value': "
                                            + definition ("", 0) + "}"));

    auto defs = loadComponentDefinitionsFile (f.getFullPathName(), temp.folder);
    EXPECT_EQ (defs.directory, temp.folder);
    ASSERT_EQ (defs.definitions.size(), 3u);
    std::vector<juce::String> names;
    for (auto& [name, d] : defs.definitions)
        names.push_back (name);
    // Plain text order would put "Knob10" before "Knob2", since '1' sorts before '2'.
    EXPECT_EQ (names[2], "Knob10"); // natural order puts Knob2 and knob2 first

    const auto& knob10 = defs.definitions.at ("Knob10");
    EXPECT_TRUE (knob10.ignoreMousePresses);
    EXPECT_TRUE (knob10.disableCoarseDataWheel);
    // The colour text is hexadecimal with alpha first: ff, then 11, 22 and 33.
    EXPECT_EQ (knob10.background.focussed.colour.getARGB(), 0xff112233u);
    ASSERT_EQ (knob10.actions.size(), 1u);
    EXPECT_EQ (knob10.actions[0].onAction, DefinitionNames::CustomComponentAction::doubleClick);
    EXPECT_EQ (knob10.actions[0].handleRemapping.remap ("A"), "B");
    ASSERT_EQ (knob10.components.size(), 1u);
    // std::get throws for the wrong alternative, so this line also proves that "GuiKnob" was read
    // as knob data.
    EXPECT_EQ (std::get<ConnectableKnobData> (knob10.components[0].componentData).sliderStyle,
               DefinitionNames::KnobSliderStyle::horizontal);
    EXPECT_EQ (knob10.components[0].handleRemapping.remap ("Gain"), "Parameter 2");
    EXPECT_EQ (knob10.components[0].bounds.bounds, juce::Rectangle<float> (1, 2, 3, 4));

    // The first of two equal names stays: version 1, so the wheel flag was not read.
    const auto& knob2 = defs.definitions.at ("Knob2");
    // The text does say true for this key; the older version makes the reader skip it.
    EXPECT_FALSE (knob2.disableCoarseDataWheel);
    ASSERT_EQ (knob2.components.size(), 1u);
    EXPECT_EQ (knob2.components[0].handleRemapping.remap ("X"), "Y");
    // "Other" is not a built-in type name, so it is taken as the use of another custom component.
    EXPECT_EQ (knob2.components[0].componentData.index(), customComponentTypeIndex);
    EXPECT_TRUE (defs.definitions.at ("knob2").components.empty());
}

TEST (DefinitionFiles, VersionOneImportsAreRebasedOnThePagesFolder)
{
    TempFolder temp;
    // This folder is never created, so rebasing has to work on paths alone.
    auto pages = temp.folder.getChildFile ("Pages");
    auto f = temp.write ("Skin/F/Defs.json", file ("", 1, "'Sub\\\\Common.json'"));
    auto defs = loadComponentDefinitionsFile (f.getFullPathName(), pages);
    ASSERT_EQ (defs.importFiles.size(), 1u);
    // From Skin/F two steps up reach the temporary folder, then the path goes down through Pages
    // and the fixed "Program Edit/Plugin" to the import. The backslash becomes a forward slash.
    EXPECT_EQ (defs.importFiles[0], "../../Pages/Program Edit/Plugin/Sub/Common.json");

    auto f2 = temp.write ("Skin/F/Defs2.json", file ("", 2, "'Sub\\\\Common.json'"));
    // Version 2 imports come back as written: not rebased, and with the backslash kept.
    EXPECT_EQ (loadComponentDefinitionsFile (f2.getFullPathName(), pages).importFiles[0], "Sub\\Common.json");
}

TEST (DefinitionFiles, BrokenFilesFail)
{
    TempFolder temp;
    auto load = [&] (const std::string& text)
    {
        auto f = temp.write ("X.json", text);
        // Gives the failure's message, or "(no failure)" if the load went through. Every call
        // rewrites the same X.json.
        return failureText ([&] { loadComponentDefinitionsFile (f.getFullPathName(), temp.folder); });
    };

    EXPECT_TRUE (isMissingKey (load ("{'other': {}}"), "componentDefinitions"));
    // One above the highest version used here; -1 on the next line must fail too, but with no
    // fixed message.
    EXPECT_EQ (load (file ("", 3)), "Unsupported version");
    EXPECT_NE (load (file ("", -1)), "(no failure)");
    // A byte order mark in front of otherwise valid text is refused, and so are comments and
    // trailing commas on the lines below.
    EXPECT_NE (load ("\xEF\xBB\xBF" + file ("")), "(no failure)");
    EXPECT_NE (load ("/* c */" + file ("")), "(no failure)");
    EXPECT_NE (load (file ("", 2, "'a',")), "(no failure)");
    // Thirty characters end inside the key "version", so the text stops in the middle of a string.
    EXPECT_NE (load (file ("").substr (0, 30)), "(no failure)");
    // Deep nesting must end as an ordinary failure and not exhaust the stack.
    EXPECT_NE (load (std::string (100000, '[')), "(no failure)");
    EXPECT_NE (load ("[1, 2]"), "(no failure)");
    // The control case: the same file without damage loads, so the failures above come from the
    // changes made to it.
    EXPECT_EQ (load (file ("")), "(no failure)");

    // A version-1 component without "map" fails on the missing key.
    const std::string noMap = "{'version': 1, 'componentData': {'version': 1, 'name': 'U', 'type': 'T', 'data': {'version': 1,"
                              " 'handleName': 'Data'}}, 'bounds': "
                              + bounds + "}";
    // The enclosing definition is version 2 and valid, so the failure has to travel up from the
    // nested component with its key name intact.
    EXPECT_TRUE (isMissingKey (load (file ("{'key': 'K', 'value': " + definition (noMap) + "}")), "map"));

    // A file that does not exist gets its own message, unlike one that exists but cannot be
    // parsed.
    EXPECT_EQ (failureText ([&] { loadComponentDefinitionsFile (temp.folder.getChildFile ("none.json").getFullPathName(), temp.folder); }),
               "Component definitions file is invalid");
}
