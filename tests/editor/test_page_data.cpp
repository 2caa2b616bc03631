/*
 * Writes small page descriptions to a temporary folder, reads them back with the page loader and
 * checks the resulting PageData or the text of the failure. The cases vary one part of a page at a
 * time, so a difference in the result can be traced to that part. Failures are compared as whole
 * texts where the message is fixed, by substring where a missing key is named, and otherwise by
 * the mere fact that something failed.
 */
#include "PageTestUtilities.h"

#include "editor/PageData.h"

#include <sys/stat.h>

using namespace PageTest;

namespace
{
// The ending of name chooses the reader, since a name ending in .xml is taken as a legacy panel
// file. The default keeps the text on the JSON path.
PageData load (const TempFolder& temp, const std::string& text, const juce::String& name = "page.json")
{
    return loadPageDataFile (temp.write (name, text));
}

std::vector<juce::String> texts (std::initializer_list<const char*> list) { return { list.begin(), list.end() }; }
} // namespace

// The one tab is written as version 3, the version that reads a scale. 0.5 has an exact float
// value, so it can be compared with plain equality.
TEST (PageDataFile, ReadsEveryTabField)
{
    TempFolder temp;
    const auto page = load (temp, pageFile (tab ("Main", 2, 1, "Strip", 3, ", 'scale': 0.5")));

    EXPECT_EQ (page.componentDefinitions.directory, temp.folder);
    ASSERT_EQ (page.tabs.size(), 1u);
    const auto& [index, t] = *page.tabs.begin();
    EXPECT_EQ (index, (TabIndex { 2, 1 }));
    EXPECT_EQ (t.tabName, "Main");
    EXPECT_EQ (t.componentName, "Strip");
    EXPECT_EQ (t.initialSize, juce::Rectangle<int> (0, 0, 100, 50));
    EXPECT_EQ (t.torbinBoundsData, std::vector<juce::Rectangle<int>> { juce::Rectangle<int> (1, 2, 3, 4) });
    EXPECT_EQ (t.scale, 0.5f);
    EXPECT_EQ (page.offsetInfo.type, OffsetInfo::DescriptionType::completeDescription);
}

TEST (PageDataFile, ReplacementStrings)
{
    TempFolder temp;
    EXPECT_TRUE (load (temp, pageFile (tab ("A", 0, 0, "S"))).replacementStrings.empty());

    // "Parameter 1" comes twice and its first list, Off and On, is kept, the opposite of two tabs
    // at one position. An empty list still gets an entry, which makes 2 keys.
    const auto twice = load (temp, pageFile (tab ("A", 0, 0, "S"), "", "",
                                             "'replacementStrings': [{'key': 'Parameter 1', 'value': ['Off', 'On']},"
                                             " {'key': 'Parameter 2', 'value': []}, {'key': 'Parameter 1', 'value': ['No']}], "));
    EXPECT_EQ (twice.replacementStrings.size(), 2u);
    EXPECT_EQ (twice.replacementStrings.at ("Parameter 1"), texts ({ "Off", "On" }));
    EXPECT_TRUE (twice.replacementStrings.at ("Parameter 2").empty());

    // A malformed list is dropped whole, and the rest of the page still reads.
    for (const auto* bad : { "'replacementStrings': 'x', ", "'replacementStrings': [{'key': 'P', 'value': ['a', 3]}], ",
                             "'replacementStrings': [{'key': 'P', 'value': ['a']}, {'key': 'Q'}], " })
    {
        SCOPED_TRACE (bad);
        // The third text has a complete entry for P before the incomplete Q, so a reader that kept
        // what it had read so far would fail here.
        const auto page = load (temp, pageFile (tab ("A", 0, 0, "S"), "", "", bad));
        EXPECT_TRUE (page.replacementStrings.empty());
        EXPECT_EQ (page.tabs.size(), 1u);
    }
}

TEST (PageDataFile, TabVersions)
{
    TempFolder temp;

    // Version 0 reads like version 1: an inline definition and the fixed size.
    const auto zero = load (temp, pageFile (inlineTab ("", 0, 0)));
    ASSERT_EQ (zero.tabs.size(), 1u);
    EXPECT_EQ (zero.tabs.begin()->second.componentName, "tab");
    EXPECT_EQ (zero.tabs.begin()->second.initialSize, juce::Rectangle<int> (0, 0, 1280, 628));
    EXPECT_EQ (zero.tabs.begin()->second.scale, 1.0f);
    EXPECT_EQ (zero.componentDefinitions.definitions.count ("tab"), 1u);

    EXPECT_EQ (failureText ([&] { load (temp, pageFile (tab ("A", 0, 0, "S", 4))); }), "Unsupported version");
    // Version 2 passes over a scale that is present and gives 1, while version 3 uses it. Version
    // 3 without a scale is a failure and does not fall back to 1.
    EXPECT_EQ (load (temp, pageFile (tab ("A", 0, 0, "S", 2, ", 'scale': 2"))).tabs.begin()->second.scale, 1.0f);
    EXPECT_EQ (load (temp, pageFile (tab ("A", 0, 0, "S", 3, ", 'scale': 2"))).tabs.begin()->second.scale, 2.0f);
    EXPECT_NE (failureText ([&] { load (temp, pageFile (tab ("A", 0, 0, "S", 3))); }).find ("(scale) not found"), std::string::npos);
    // A negative version has to fail, but the wording of its message is left open.
    EXPECT_NE (failureText ([&] { load (temp, pageFile (tab ("A", 0, 0, "S", -1))); }), "(no failure)");
}

TEST (PageDataFile, TabMap)
{
    TempFolder temp;

    // Two tabs at one position: the later stays.
    const auto same = load (temp, pageFile (tab ("First", 0, 0, "S") + ", " + tab ("Second", 0, 0, "T")));
    ASSERT_EQ (same.tabs.size(), 1u);
    EXPECT_EQ (same.tabs.begin()->second.tabName, "Second");

    // A negative function key sorts after every other.
    const auto sorted = load (temp, pageFile (tab ("Minus", -1, 0, "S") + ", " + tab ("Three", 3, 0, "S") + ", " + tab ("Zero", 0, 0, "S")
                                              + ", " + tab ("ZeroMinus", 0, -1, "S")));
    // Collected by walking the map, so this is its sort order and not the file order. A negative
    // sub-tab also goes last within its function key: (0, -1) follows (0, 0) but still comes
    // before (3, 0).
    std::vector<juce::String> order;
    for (const auto& entry : sorted.tabs)
        order.push_back (entry.second.tabName);
    EXPECT_EQ (order, texts ({ "Zero", "ZeroMinus", "Three", "Minus" }));
}

// The local definition already holds "tab", so the first unnamed inline tab becomes "tab*" and the
// second "tab**", while "Mix" is free and stays. The componentName of each tab has to follow the
// new name, or the tab would show the local definition instead of its own.
TEST (PageDataFile, InlineDefinitionsGetFreeNames)
{
    TempFolder temp;
    const auto page = load (temp, pageFile (inlineTab ("", 0) + ", " + inlineTab ("", 1) + ", " + inlineTab ("Mix", 2),
                                            locals ({ { "tab", customDefinition() } })));

    std::vector<juce::String> names, tabNames;
    for (const auto& entry : page.componentDefinitions.definitions)
        names.push_back (entry.first);
    for (const auto& entry : page.tabs)
        tabNames.push_back (entry.second.componentName);

    EXPECT_EQ (names, texts ({ "Mix", "tab", "tab*", "tab**" }));
    EXPECT_EQ (tabNames, texts ({ "tab*", "tab**", "Mix" }));
}

// The type is matched with its case: 'partialdescription' is not recognised and gives a complete
// description with offset 0. The recognised partial type needs an offset, and leaving it out is a
// failure rather than a 0.
TEST (PageDataFile, DescriptionType)
{
    TempFolder temp;
    const auto lower = load (temp, pageFile (tab ("A", 0, 0, "S"), "", "", "", "{'version': 1, 'type': 'partialdescription'}"));
    EXPECT_EQ (lower.offsetInfo.type, OffsetInfo::DescriptionType::completeDescription);
    EXPECT_EQ (lower.offsetInfo.offset, 0);

    const auto partial =
        load (temp, pageFile (tab ("A", 0, 0, "S"), "", "", "", "{'version': 1, 'type': 'PartialDescription', 'offset': 8}"));
    EXPECT_EQ (partial.offsetInfo.type, OffsetInfo::DescriptionType::partialDescription);
    EXPECT_EQ (partial.offsetInfo.offset, 8);

    EXPECT_NE (
        failureText ([&] { load (temp, pageFile (tab ("A", 0, 0, "S"), "", "", "", "{'version': 1, 'type': 'PartialDescription'}")); })
            .find ("(offset) not found"),
        std::string::npos);
    EXPECT_EQ (
        failureText ([&] { load (temp, pageFile (tab ("A", 0, 0, "S"), "", "", "", "{'version': 2, 'type': 'CompleteDescription'}")); }),
        "Unsupported version");
}

TEST (PageDataFile, Failures)
{
    TempFolder temp;
    EXPECT_EQ (failureText ([&] { loadPageDataFile (temp.folder.getChildFile ("missing.json")); }), "Page data file cannot be opened");
    // A directory gives the same message as a missing file, although its path exists.
    EXPECT_EQ (failureText ([&] { loadPageDataFile (temp.folder); }), "Page data file cannot be opened");

    const auto good = json (pageFile (tab ("A", 0, 0, "S")));
    EXPECT_NE (failureText ([&] { loadPageDataFile (temp.writeRaw ("cut.json", good.substr (0, good.size() / 2))); }), "(no failure)");
    EXPECT_NE (failureText ([&] { load (temp, "{'other': {}}"); }).find ("(pageData) not found"), std::string::npos);
    // The object holds a version and nothing else, so this message shows that the version is
    // checked before the absent parts are noticed.
    EXPECT_EQ (failureText ([&] { load (temp, "{'pageData': {'version': 2}}"); }), "Unsupported version");
    EXPECT_NE (failureText ([&] { load (temp, "[1, 2]"); }), "(no failure)");

    // Opening a FIFO would wait for a writer for ever: one named like a page or a definitions
    // file is refused unopened.
    const auto fifo = temp.folder.getChildFile ("pipe.json");
    // If the pipe could not be made, the path would be a missing file, which gives the same
    // message, and the next check would pass for the wrong reason.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (failureText ([&] { loadPageDataFile (fifo); }), "Page data file cannot be opened");
    EXPECT_EQ (failureText ([&] { loadComponentDefinitionsFile (fifo.getFullPathName(), temp.folder); }),
               "Component definitions file is invalid");
}

TEST (PageDataFile, XmlEndingInAnyCaseIsALegacyPanelFile)
{
    TempFolder temp;
    temp.png ("bg.png", 40, 20);
    const std::string panels = "<Page><Panels><Panel number='1' name='One'><XOffset>0</XOffset><YOffset>0</YOffset>"
                               "<Background>bg.png</Background></Panel></Panels></Page>";

    const auto page = loadPageDataFile (temp.write ("Page.XML", panels));
    ASSERT_EQ (page.tabs.size(), 1u);
    // The panel's name attribute becomes the componentName of the tab, and the directory is the
    // one the XML file lies in, as for a JSON page.
    EXPECT_EQ (page.tabs.begin()->second.componentName, "One");
    EXPECT_EQ (page.componentDefinitions.directory, temp.folder);

    // The same JSON text under an .xml name is not read as JSON.
    EXPECT_EQ (failureText ([&] { loadPageDataFile (temp.write ("json.xml", pageFile (tab ("A", 0, 0, "S")))); }), "XML file is invalid");
}
