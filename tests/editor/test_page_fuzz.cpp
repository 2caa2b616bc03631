/*
 * Feeds damaged JSON and XML pages to the page loader and checks that loading, walking and
 * building them throws nothing, and that a window opened on such a page either shows it or
 * explains itself. One good text is turned into many cut or altered ones, each written over the
 * same file in a temporary folder and loaded from there. The first tests stop at the description
 * and its widgets; the later ones open a whole editor window. A page and the definitions it
 * imports are separate files, so one stays whole while the other is damaged. Fixed seeds make
 * every run repeat the same cases.
 */
#include "PageTestUtilities.h"

#include "datamodel/TestProcessor.h"
#include "editor/EditorWindow.h"
#include "editor/PageLoading.h"

using namespace PageTest;

namespace
{

// Loads the page, walks whatever came out and builds every tab's widgets.
void loadAndWalk (const juce::File& page)
{
    auto description = loadPageDescription (page, 0.57f);
    description.forEachTab (-1,
                            [] (TabIndex, TabDescription tab)
                            {
                                (void) tab.getRootBounds();
                                // Both are declared before root, so root is destroyed first, while
                                // the model and actions it was built with still exist.
                                NoElements model;
                                NoActions actions;
                                auto root = tab.buildComponent (model, actions);
                            });
    description.forEachTab (24, [] (TabIndex, TabDescription tab) { (void) tab.getRootRecord(); });
    (void) description.getReplacementStrings();
}

// Counts the holder itself and everything below it, so a holder without children gives 1.
int countComponents (const ComponentHolder& holder)
{
    int n = 1;
    for (const auto& child : holder.getChildren())
        n += countComponents (child);
    return n;
}

// Returns the cut texts first, shortest to longest, and then exactly 300 texts of the original
// length with changed bytes. The skin test below relies on that order and on the 300 to tell the
// two kinds apart. The text must not be empty, because random positions are drawn from its length.
std::vector<std::string> mutations (const std::string& text, int seed)
{
    std::vector<std::string> result;
    // Keeps the number of cuts near 150 whatever the length: 30,000 bytes give a step of 200 and
    // 150 cuts, the first of them the empty text. Below 150 bytes the division gives 0, and the
    // minimum of 1 keeps the loop advancing.
    const auto step = std::max<size_t> (1, text.size() / 150);
    for (size_t cut = 0; cut < text.size(); cut += step)
        result.push_back (text.substr (0, cut));

    juce::Random random (seed);
    // Mostly characters with a meaning in JSON, to break its structure rather than its words, plus
    // a control character and a byte that cannot occur in UTF-8. The 0-9 is three separate
    // characters, not a range.
    static const char replacements[] = "{}[]\"':,0-9a\\\x01\xff";
    for (int i = 0; i < 300; ++i)
    {
        auto changed = text;
        // Changes one to three bytes. The same position may be drawn twice, or a byte replaced by
        // itself, so a case can equal the original. The -1 keeps the literal's closing zero out of
        // the draw.
        for (int n = 1 + random.nextInt (3); --n >= 0;)
            changed[(size_t) random.nextInt ((int) changed.size())] = replacements[random.nextInt ((int) sizeof (replacements) - 1)];
        result.push_back (changed);
    }
    return result;
}
} // namespace

TEST (PageFileFuzz, DamagedJsonPagesNeverThrow)
{
    TempFolder temp;
    // 31 frames of 10 pixels each, matching the numFrames of the Knob below.
    temp.png ("k.png", 10, 310);
    const auto widgets =
        component ("Separator", "{'version': 1, 'colour': 'ff000000', 'separatorType': 7}") + ", "
        + component ("Focus", "{'version': 1, 'backgroundColour': '', 'outlineColour': '', 'backgroundInset': 1, 'outlineThickness': 2}")
        + ", " + component ("Knob", "{'version': 1, 'knobType': 'FilmStrip', 'filmStrip': 'k.png', 'numFrames': 31, 'handleName': 'K'}")
        + ", "
        + component ("Decorator",
                     "{'version': 1, 'handleName': 'D', 'type': 'Down Arrow', 'foregroundColour': '', 'backgroundColour': ''}");
    // Strip uses itself and Inner, while the page's Inner uses Strip again, so the recursion runs
    // through both files, and both name defs.json as an import.
    const auto definitions = json (
        definitionsFile (locals ({ { "Strip", customDefinition (customUse ("Strip") + ", " + customUse ("Inner")) } }), "'defs.json'"));
    const auto page = json (pageFile (
        tab ("T", 0, 0, "Strip", 3, ", 'scale': 2") + ", " + inlineTab ("", 1),
        locals ({ { "Inner", customDefinition (customUse ("Strip") + ", " + widgets, background ("a.png", "b.png")) } }), "'defs.json'",
        "'replacementStrings': [{'key': 'P', 'value': ['a', 'b']}], ", "{'version': 1, 'type': 'PartialDescription', 'offset': 8}"));

    temp.writeRaw ("defs.json", definitions);

    // Undamaged, the tab builds Strip > (Strip again: empty), Inner > (Strip: empty), four widgets.
    int numBuilt = 0;
    loadPageDescription (temp.writeRaw ("page.json", page), 1.0f)
        .forEachTab (-1,
                     [&] (TabIndex, TabDescription tab)
                     {
                         NoElements model;
                         NoActions actions;
                         auto root = tab.buildComponent (model, actions);
                         numBuilt = countComponents (root);
                     });
    // The root Strip, the Strip and Inner inside it, the Strip inside Inner and the four widgets:
    // 1 + 2 + 1 + 4. A smaller number would mean that the damaged cases below start from a page
    // that builds less than intended.
    EXPECT_EQ (numBuilt, 8);

    for (const auto& text : mutations (page, 1))
        EXPECT_NO_THROW (loadAndWalk (temp.writeRaw ("page.json", text)));

    // The page is put back whole first, since the last damaged text is still on disk; from here on
    // only the definitions vary.
    const auto pageFileName = temp.writeRaw ("page.json", page);
    for (const auto& text : mutations (definitions, 2))
    {
        temp.writeRaw ("defs.json", text);
        EXPECT_NO_THROW (loadAndWalk (pageFileName));
    }
}

TEST (PageFileFuzz, DamagedLegacyPagesNeverThrow)
{
    TempFolder temp;
    temp.png ("bg.png", 40, 20);
    temp.png ("strip.png", 10, 100);
    // The distance, position and parameter of the RadioGroup are the smallest and largest 32-bit
    // integers, so plain int arithmetic on them, such as negating the distance, would overflow.
    const std::string page =
        "<Skin><Panels><BackgroundColor>ff000000</BackgroundColor><Panel number='1' subnumber='2' name='P'><XOffset>0</XOffset>"
        "<YOffset>10</YOffset><Background>bg.png</Background><Knob name='K'><XPos>5</XPos><YPos>5</YPos><Parameter>3</Parameter>"
        "<Image>strip.png</Image><NumFrames>10</NumFrames><TextJustify>top</TextJustify></Knob><RadioGroup><Image>bg.png</Image>"
        "<ImageSelected>bg.png</ImageSelected><NumItems>3</NumItems><ItemDistance>-2147483648</ItemDistance><XPos>2147483647</XPos>"
        "<Parameter>-2147483648</Parameter></RadioGroup><ComboBox><Parameter>7</Parameter><Item>A</Item></ComboBox>"
        "</Panel></Panels></Skin>";
    // The undamaged page has to give its one tab; otherwise the loop would only be damaging a page
    // that was refused anyway.
    EXPECT_EQ (loadPageDescription (temp.writeRaw ("page.xml", page), 1.0f).getPageData()->tabs.size(), 1u);

    for (const auto& text : mutations (page, 3))
        EXPECT_NO_THROW (loadAndWalk (temp.writeRaw ("page.xml", text)));
}

namespace
{
// What a host gets for a page: a window with the page, or a window of fixed size that names the
// file and says why; never an empty window. Returns whether the page is shown.
bool openWindowFor (const juce::File& page, float scale)
{
    // Declared before the processor and the window, so the queues are destroyed last, after the
    // window that was given them.
    PluginThreadQueues queues;
    queues.handleUpdateNowIfNeeded();
    auto processor = std::make_shared<TestProcessor>();
    AudioProcessorEditorSynthWrappers window (queues, processor, page, scale);
    if (window.hasPage())
    {
        EXPECT_FALSE (window.getPage().getFirstTabBounds().isEmpty());
        EXPECT_GT (window.getWidth(), 0);
        EXPECT_GT (window.getHeight(), AudioProcessorEditorSynthWrappers::presetStripHeight);
        EXPECT_EQ (window.getPageProblem(), "");
    }
    else
    {
        EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (0, 0, AudioProcessorEditorSynthWrappers::pageProblemWidth,
                                                             AudioProcessorEditorSynthWrappers::presetStripHeight
                                                                 + AudioProcessorEditorSynthWrappers::pageProblemHeight));
        // The text has to name the page that was asked for, even when the damaged file is one that
        // the page imports.
        EXPECT_TRUE (window.getPageProblem().contains (page.getFullPathName())) << window.getPageProblem();
    }
    EXPECT_TRUE (window.getPresetBar().isVisible());
    return window.hasPage();
}
} // namespace

// The installed skin's pages, damaged (cut short at 15 places, 24 times a few bytes changed, for
// each page and for the definitions file it imports first), always open a window that shows the
// page or says why. The undamaged skin shows its pages, and damage makes both outcomes.
TEST (PageFileFuzz, DamagedSkinPagesGiveTheirPageOrAWindowThatSaysWhy)
{
    TempFolder temp;
    // Works on a copy, because the loop below overwrites the skin's files.
    ASSERT_TRUE (juce::File (ORRINVALE_SKIN_DIR).copyDirectoryTo (temp.folder));

    int shown = 0, explained = 0;
    for (const auto& [pageName, importName, scale] :
         { std::tuple { "GUI-Popout.json", "PopoutWidgets.json", 1.0f }, std::tuple { "TUI.json", "TouchWidgets.json", 0.57f } })
    {
        const auto page = temp.folder.getChildFile (pageName);
        ASSERT_TRUE (openWindowFor (page, scale)) << pageName;

        for (const auto* damagedName : { pageName, importName })
        {
            SCOPED_TRACE (damagedName);
            // Holds the whole text, both as the source of the cases and for putting the file back
            // after them.
            const auto damaged = temp.folder.getChildFile (damagedName);
            const auto original = damaged.loadFileAsString().toStdString();
            // Compares pointers, not text, which is enough here because damagedName is a copy of
            // one of the two pointers in the list. The seeds differ so that the page and its
            // import get different changes.
            auto cases = mutations (original, damagedName == pageName ? 4 : 5);
            // Every 10th cut and the first 24 byte changes: a whole window is built for each.
            std::vector<std::string> chosen;
            // What is left after the 300 byte changes that mutations puts at the end; a different
            // number there has to be changed here too.
            const size_t cuts = cases.size() - 300;
            for (size_t i = 0; i < cuts; i += 10)
                chosen.push_back (cases[i]);
            chosen.insert (chosen.end(), cases.begin() + (long) cuts, cases.begin() + (long) cuts + 24);

            for (const auto& text : chosen)
            {
                temp.writeRaw (damagedName, text);
                (openWindowFor (page, scale) ? shown : explained)++;
            }
            // Without this the import would be tested under a page that is still damaged, and a
            // failure could no longer be put down to one file.
            temp.writeRaw (damagedName, original);
        }
    }
    EXPECT_GT (shown, 0);
    EXPECT_GT (explained, 0);
}

// The two faults met in the field as regressions at the window: a page that cannot be read and
// one that reads but lays out to nothing.
TEST (PageFileFuzz, UnreadableAndEmptyLayoutPagesSayWhy)
{
    TempFolder temp;
    // Shared by the readable pages, so that they differ in their tabs and not in their
    // definitions.
    const auto rootOnly = locals ({ { "Root", customDefinition() } });
    for (const auto& [name, text] :
         { std::pair<const char*, std::string> { "cut.json", json (pageFile (sizedTab (0, "0 0 400 300"), rootOnly)).substr (0, 60) },
           std::pair<const char*, std::string> { "nothing.json", json (pageFile (sizedTab (0, "0 0 0 0"), rootOnly)) },
           std::pair<const char*, std::string> { "notabs.json", json (pageFile ("", rootOnly)) },
           // Nested far deeper than any page: the readers neither recurse nor overflow.
           std::pair<const char*, std::string> { "deep.json",
                                                 "{\"pageData\": " + std::string (200000, '[') + std::string (200000, ']') + "}" } })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (openWindowFor (temp.writeRaw (name, text), 1.0f));
    }
    // The counterpart of nothing.json with a size of 400 by 300: it opens, so the refusals above
    // come from what was done to each page and not from how the pages are put together.
    EXPECT_TRUE (openWindowFor (temp.writeRaw ("whole.json", json (pageFile (sizedTab (0, "0 0 400 300"), rootOnly))), 1.0f));
}
