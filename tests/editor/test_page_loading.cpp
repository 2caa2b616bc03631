/*
 * Checks how a page file and the definitions it imports become a page description: which files are
 * read and in what order, which definition wins, which images are requested ahead, and where
 * nesting and imports stop. The PageBuilding tests drive a PageBuilder through Built, whose
 * recording cache and counting assets show what the builder asked for. The PageLoading tests go
 * through loadPageDescription with its own caches and look at the result, at what two loads share
 * and at how often a file is parsed. Pages are written into a temporary folder for each test, and
 * relative names resolve from there.
 */
#include "PageTestUtilities.h"

#include "editor/PageBuilder.h"
#include "editor/PageFileCache.h"
#include "editor/PageLoading.h"
#include "tests/support/LogCapture.h"

using namespace PageTest;

// The parses every cache of a type made, which only tests count.
struct SharedFileCacheTestAccess
{
    // The count covers the whole process and not one cache object, so a test has to compare it
    // with a value taken beforehand.
    template <typename T>
    static int parses()
    {
        return SharedFileCache<T>::parses();
    }
};

namespace
{
// Reads through the real reader and records which files were asked for, by name.
class RecordingDefinitionsCache : public PageDataFileCacheInterface<ComponentDefinitions>
{
public:
    std::shared_ptr<ComponentDefinitions> load (const juce::File& file) override
    {
        // Noted before reading, so a file that does not exist is listed too; the tests on missing
        // files and on the file count depend on that.
        reads.add (file.getFileName());
        return reader.load (file);
    }

    juce::StringArray reads;
    UncachedFileCache<ComponentDefinitions> reader;
};

// Does its work in the constructor: once a Built exists, the imports have been read and the images
// requested, and a test only has to look at reads and requests. The builder is the last member and
// so the first destroyed, before the caches it was given.
struct Built
{
    std::shared_ptr<CountingAssets> assets = std::make_shared<CountingAssets>();
    RecordingDefinitionsCache definitionsCache;
    UncachedFileCache<PageData> pageCache;
    std::unique_ptr<PageBuilder> builder;

    explicit Built (const juce::File& page) { builder = std::make_unique<PageBuilder> (page, pageCache, definitionsCache, assets, 1.0f); }

    // Returns the definition together with the folder of the file it came from. A name that the
    // page does not know makes at() throw, which fails the test.
    const std::pair<CustomComponentDefinition, juce::File>& definition (const juce::String& name) const
    {
        return builder->makePageDescription().getDefinitions()->at (name);
    }
};

// Names Strip as its root. Several pages below have no such definition, and their imports are read
// all the same.
const std::string stripTab = tab ("T", 0, 0, "Strip");

// The file name is pasted between single quotes as it stands, so it must not contain a quote. Each
// test gives its knobs different names to tell from the image which definition was used.
std::string knob (const std::string& strip)
{
    return component ("GuiKnob", "{'version': 1, 'filmStrip': '" + strip + "', 'numFrames': 10, 'showsTooltip': false, 'handleName': 'P'}");
}
} // namespace

TEST (PageBuilding, PageDefinitionsWinOverImportedOnes)
{
    TempFolder temp;
    temp.write ("lib/defs.json",
                definitionsFile (locals ({ { "Strip", customDefinition (knob ("imported.png")) }, { "Extra", customDefinition() } })));
    Built built (
        temp.write ("page.json", pageFile (stripTab, locals ({ { "Strip", customDefinition (knob ("local.png")) } }), "'lib/defs.json'")));

    // Both files define Strip. The folder and the image have to come from the same one, since a
    // relative image name is looked up in the folder stored beside the definition.
    const auto& strip = built.definition ("Strip");
    EXPECT_EQ (strip.second, temp.folder);
    EXPECT_EQ (std::get<ConnectableKnobData> (strip.first.components.at (0).componentData).filmStrip, "local.png");
    // Extra exists only in the import, so it is still found, with the import's folder rather than
    // the page's.
    EXPECT_EQ (built.definition ("Extra").second, temp.folder.getChildFile ("lib"));
}

TEST (PageBuilding, ImportsAreReadDepthFirst)
{
    TempFolder temp;
    // All three files define X with a different image, which shows which of them was kept.
    temp.write ("A.json", definitionsFile (locals ({ { "X", customDefinition (knob ("a.png")) } }), "'C.json'"));
    temp.write ("B.json", definitionsFile (locals ({ { "X", customDefinition (knob ("b.png")) } }), "'C.json'"));
    temp.write ("C.json", definitionsFile (locals ({ { "X", customDefinition (knob ("c.png")) } })));
    Built built (temp.write ("page.json", pageFile (stripTab, "", "'A.json', 'missing.json', 'B.json'")));

    // C, named again by B, is not read twice.
    EXPECT_EQ (built.definitionsCache.reads, juce::StringArray ({ "A.json", "C.json", "missing.json", "B.json" }));
    // Among imported files the first one read wins.
    EXPECT_EQ (std::get<ConnectableKnobData> (built.definition ("X").first.components.at (0).componentData).filmStrip, "a.png");
    // A, C and B; missing.json was asked for but adds no entry.
    EXPECT_EQ (built.builder->getImportedDefinitions().size(), 3u);
}

TEST (PageBuilding, ImportCyclesEnd)
{
    TempFolder temp;
    // A imports itself and, by a roundabout path, B, which imports A again. Ending here requires
    // that files already read are recognised, by where they are and not by how the import spells
    // them.
    temp.write ("A.json", definitionsFile ("", "'A.json', 'sub/../B.json'"));
    temp.write ("B.json", definitionsFile (locals ({ { "FromB", customDefinition() } }), "'A.json'"));
    Built built (temp.write ("page.json", pageFile (stripTab, "", "'A.json'")));

    EXPECT_EQ (built.definitionsCache.reads, juce::StringArray ({ "A.json", "B.json" }));
    EXPECT_EQ (built.definition ("FromB").second, temp.folder);

    // Each level imports the next twice: every file is read once, and the chain stops at the limit.
    for (int i = 0; i < 40; ++i)
    {
        const auto next = "'chain" + std::to_string (i + 1) + ".json'";
        temp.write ("chain" + juce::String (i) + ".json", definitionsFile ("", next + ", " + next));
    }
    Built chained (temp.write ("chain.json", pageFile (stripTab, "", "'chain0.json'")));
    EXPECT_EQ (chained.definitionsCache.reads.size(), PageBuilder::maxImportDepth);
}

// However many files a page names, no more than maxImportedFiles are read; the rest are said to
// be left unread in one log line. Names past the count cost no look at the disk.
TEST (PageBuilding, ImportsStopAtTheirFileCountAndSaySo)
{
    TempFolder temp;
    std::string names;
    // Names 0.json up to ten files past the limit, of which only 0.json is created. Asking for a
    // missing file therefore counts towards the limit as well.
    for (int i = 0; i < PageBuilder::maxImportedFiles + 10; ++i)
        names += (names.empty() ? "'" : ", '") + std::to_string (i) + ".json'";
    // Read depth first, 1.json and 2.json come in as imports of 0.json and are skipped when the
    // page names them itself. Had they been counted twice, the last file read would be 253.json
    // instead of 255.json.
    temp.write ("0.json", definitionsFile ("", "'1.json', '2.json'")); // read before: not counted again
    const auto page = temp.write ("page.json", pageFile (stripTab, "", names));

    // Has to exist before Built, because the imports are read, and the line logged, in its
    // constructor.
    testsupport::LogCapture log;
    Built built (page);
    EXPECT_EQ (built.definitionsCache.reads.size(), PageBuilder::maxImportedFiles);
    EXPECT_EQ (built.definitionsCache.reads[PageBuilder::maxImportedFiles - 1], juce::String (PageBuilder::maxImportedFiles - 1) + ".json");
    ASSERT_EQ (log.lines.size(), 1);
    // The limits are written out in this text, so changing either constant means changing it here
    // as well. The 10 are the names from 256.json to 265.json.
    EXPECT_EQ (log.lines[0],
               "Page " + page.getFullPathName() + ": 10 imports left unread (imports nest at most 32 deep, 256 files in all)");
}

TEST (PageBuilding, PreloadsEveryImageOfEveryTabOnce)
{
    TempFolder temp;
    // Panel is reached three times, twice through Strip and once as the root of tab U, yet each of
    // its images may be requested only once.
    const auto usesTwice = customDefinition (customUse ("Panel") + ", " + customUse ("Panel") + ", " + knob ("knob.png"));
    const auto panel = customDefinition (knob ("inner.png"), background ("on.png", "off.png"));
    temp.write ("lib/defs.json", definitionsFile (locals ({ { "Panel", panel } })));
    Built built (temp.write (
        "page.json", pageFile (stripTab + ", " + tab ("U", 1, 0, "Panel"), locals ({ { "Strip", usesTwice } }), "'lib/defs.json'")));

    // Sorted, because the test is about which images are requested and not in what order. The
    // expected list is written in sorted order: knob.png comes before everything in lib.
    auto requests = built.assets->requests;
    requests.sort (false);
    const auto lib = temp.folder.getChildFile ("lib");
    juce::StringArray expected;
    expected.add (temp.folder.getChildFile ("knob.png").getFullPathName());
    for (const auto* name : { "inner.png", "off.png", "on.png" })
        expected.add (lib.getChildFile (name).getFullPathName());
    EXPECT_EQ (requests, expected);
}

TEST (PageBuilding, PagesWithoutImagesRequestNone)
{
    TempFolder temp;
    Built built (temp.write ("page.json", pageFile (stripTab + ", " + tab ("Missing", 1, 0, "Nowhere"),
                                                    locals ({ { "Strip", customDefinition (customUse ("Nowhere")) } }))));
    EXPECT_TRUE (built.assets->requests.isEmpty());
    // Both tabs have their entry, including the one whose root definition does not exist.
    EXPECT_EQ (built.builder->makePageDescription().getFocusMemory()->size(), 2u);
}

TEST (PageBuilding, SelfContainingDefinitionsEndWhenPreloaded)
{
    TempFolder temp;
    // Strip contains itself directly and also through Other, so following the uses blindly would
    // not end.
    const auto self = customDefinition (customUse ("Strip") + ", " + customUse ("Other") + ", " + knob ("s.png"), background ("bs.png"));
    const auto other = customDefinition (customUse ("Strip") + ", " + knob ("o.png"));
    // Wide nesting: each level uses the next one four times, 30 levels deep.
    std::string wide;
    for (int i = 0; i < 30; ++i)
    {
        const auto next = "W" + std::to_string (i + 1);
        wide +=
            (wide.empty() ? "" : ", ")
            + ("{'key': 'W" + std::to_string (i) + "', 'value': "
               + customDefinition (customUse (next) + ", " + customUse (next) + ", " + customUse (next) + ", " + customUse (next)) + "}");
    }
    Built built (temp.write ("page.json", pageFile (stripTab + ", " + tab ("Wide", 1, 0, "W0"),
                                                    locals ({ { "Strip", self }, { "Other", other } }) + ", " + wide)));

    // s.png, bs.png and o.png, once each; the wide definitions have no images and add nothing.
    EXPECT_EQ (built.assets->requests.size(), 3);
    EXPECT_TRUE (built.assets->requests.contains (temp.folder.getChildFile ("o.png").getFullPathName()));
}

TEST (PageBuilding, NestingEndsAtItsLimit)
{
    TempFolder temp;
    std::string chain;
    // Each definition brings one image of its own and uses the next, so the number of requests
    // equals the number of levels reached. 40 levels go past the limit, and D0 to D31 are the 32
    // that count.
    for (int i = 0; i < 40; ++i)
    {
        const auto name = "D" + std::to_string (i);
        chain += (chain.empty() ? "" : ", ")
                 + ("{'key': '" + name
                    + "', 'value': " + customDefinition (knob (name + ".png") + ", " + customUse ("D" + std::to_string (i + 1))) + "}");
    }
    Built built (temp.write ("page.json", pageFile (tab ("T", 0, 0, "D0"), chain)));

    EXPECT_EQ (built.assets->requests.size(), maxCustomComponentNesting);
    EXPECT_TRUE (built.assets->requests.contains (temp.folder.getChildFile ("D31.png").getFullPathName()));
    EXPECT_FALSE (built.assets->requests.contains (temp.folder.getChildFile ("D32.png").getFullPathName()));
}

TEST (PageBuilding, LegacyPagesPreloadTheirPanelImages)
{
    TempFolder temp;
    temp.png ("bg.png", 40, 20);
    temp.png ("strip.png", 10, 100);
    // sel.png is named here but not created: the request is made from the name in the page,
    // whether or not the file exists.
    Built built (temp.write ("panels.xml", "<Skin><Panels><Panel number='1' name='P'><XOffset>0</XOffset><YOffset>0</YOffset>"
                                           "<Background>bg.png</Background><BackgroundSelected>sel.png</BackgroundSelected>"
                                           "<Knob><XPos>5</XPos><YPos>5</YPos><Parameter>3</Parameter><Image>strip.png</Image>"
                                           "<NumFrames>10</NumFrames></Knob></Panel></Panels></Skin>"));

    auto requests = built.assets->requests;
    requests.sort (false);
    juce::StringArray expected;
    for (const auto* name : { "bg.png", "sel.png", "strip.png" })
        expected.add (temp.folder.getChildFile (name).getFullPathName());
    EXPECT_EQ (requests, expected);
}

TEST (PageLoading, UnreadablePagesGiveInertDescriptions)
{
    TempFolder temp;
    const auto good = json (pageFile (stripTab));
    // One file that breaks off before its closing brackets, one that was never written and one
    // that is not complete XML.
    for (const auto& file : { temp.writeRaw ("cut.json", good.substr (0, good.size() - 5)), temp.folder.getChildFile ("missing.json"),
                              temp.write ("bad.xml", "<x") })
    {
        auto description = loadPageDescription (file, 1.0f);
        EXPECT_FALSE (description.isUsable()) << file.getFileName();
        int tabs = 0;
        description.forEachTab (-1, [&] (TabIndex, TabDescription) { ++tabs; });
        EXPECT_EQ (tabs, 0);
        // The description still has local storage, so it can be used without a check, whereas the
        // replacement strings are null and have to be checked.
        EXPECT_NE (description.getLocalStorage(), nullptr);
        EXPECT_EQ (description.getReplacementStrings(), nullptr);
    }
}

TEST (PageLoading, TwoLoadsShareNothing)
{
    TempFolder temp;
    const auto file = temp.write ("page.json", pageFile (stripTab, locals ({ { "Strip", customDefinition() } })));
    auto first = loadPageDescription (file, 0.57f);
    auto second = loadPageDescription (file, 0.57f);

    ASSERT_TRUE (first.isUsable());
    ASSERT_TRUE (second.isUsable());
    // These compare pointers: equal contents are expected, but in separate objects, so that one
    // editor cannot change what another one sees.
    EXPECT_NE (first.getPageData(), second.getPageData());
    EXPECT_NE (first.getAssets(), second.getAssets());
    EXPECT_NE (first.getDefinitions(), second.getDefinitions());
    EXPECT_NE (first.getLocalStorage(), second.getLocalStorage());
    // Different pointers alone would not rule out a common store behind them, so a value set
    // through one load is looked for in the other.
    first.getLocalStorage()->set ("Local/1", 5);
    EXPECT_FALSE (second.getLocalStorage()->get ("Local/1").has_value());
    EXPECT_EQ (first.getScale(), 0.57f);
    EXPECT_NE (dynamic_cast<AssetsCache*> (first.getAssets().get()), nullptr);
}

// A page and its definitions are parsed once per content for the process (an editor opened again
// read them at every opening, twice): the bytes decide, so a file rewritten at the same size and
// time is parsed again.
TEST (PageLoading, EachFileIsParsedOncePerContent)
{
    TempFolder temp;
    temp.write ("lib/defs.json", definitionsFile (locals ({ { "Extra", customDefinition() } })));
    const auto file =
        temp.write ("page.json", pageFile (tab ("A", 0, 0, "Strip"), locals ({ { "Strip", customDefinition() } }), "'lib/defs.json'"));
    // Keeps the name of the last tab visited, which is enough as these pages have one tab each.
    const auto tabName = [] (PageDescription& description)
    {
        juce::String name;
        description.forEachTab (-1, [&] (TabIndex, TabDescription t) { name = t.tabName; });
        return name;
    };
    // Earlier tests in the same process may have parsed files already, so only the increase from
    // here on says anything.
    const auto pages = SharedFileCacheTestAccess::parses<PageData>(),
               definitions = SharedFileCacheTestAccess::parses<ComponentDefinitions>();

    auto first = loadPageDescription (file, 1.0f);
    auto second = loadPageDescription (file, 1.0f);
    EXPECT_EQ (SharedFileCacheTestAccess::parses<PageData>(), pages + 1);
    EXPECT_EQ (SharedFileCacheTestAccess::parses<ComponentDefinitions>(), definitions + 1);
    EXPECT_NE (first.getPageData(), second.getPageData()) << "each load has records of its own";
    EXPECT_EQ (tabName (second), "A");
    EXPECT_EQ (second.getDefinitions()->count ("Extra"), 1u);

    const auto time = file.getLastModificationTime();
    // Only A becomes B, so the size stays the same, and the old time is put back afterwards.
    // Nothing but the bytes tells the two versions apart.
    temp.write ("page.json", pageFile (tab ("B", 0, 0, "Strip"), locals ({ { "Strip", customDefinition() } }), "'lib/defs.json'"));
    ASSERT_TRUE (file.setLastModificationTime (time));
    auto changed = loadPageDescription (file, 1.0f);
    EXPECT_EQ (tabName (changed), "B");
    EXPECT_EQ (SharedFileCacheTestAccess::parses<PageData>(), pages + 2);
    // The definitions file was not touched, so parsing the changed page does not parse it again.
    EXPECT_EQ (SharedFileCacheTestAccess::parses<ComponentDefinitions>(), definitions + 1);
}

TEST (PageLoading, LegacyPagesLoadLikeJsonPages)
{
    TempFolder temp;
    temp.png ("bg.png", 400, 200);
    const auto file = temp.write ("panels.xml", "<Skin><Panels><Panel number='2' name='Main'><XOffset>0</XOffset><YOffset>0</YOffset>"
                                                "<Background>bg.png</Background></Panel></Panels></Skin>");
    auto description = loadPageDescription (file, 1.0f);

    // Collects copies of the tabs, to be examined after the walk is over.
    std::vector<TabDescription> tabs;
    description.forEachTab (-1, [&] (TabIndex, TabDescription tab) { tabs.push_back (tab); });
    ASSERT_EQ (tabs.size(), 1u);
    // The panel's number counts from 1 and the tab index from 0, so 2 becomes 1; the missing
    // subnumber gives 0.
    EXPECT_EQ (tabs[0].tabIndex, (TabIndex { 1, 0 }));
    EXPECT_EQ (tabs[0].tabName, "Main");
    EXPECT_EQ (tabs[0].directory, temp.folder);
    // The page states no size: 400 by 200 is the size of the background image, placed at the
    // panel's offset of 0, 0.
    EXPECT_EQ (tabs[0].getRootBounds().bounds, juce::Rectangle<float> (0.0f, 0.0f, 400.0f, 200.0f));
    // One panel becomes two definitions, Main and Main (inner), both with the page's own folder.
    EXPECT_EQ (tabs[0].definitions->at ("Main (inner)").second, temp.folder);
    EXPECT_EQ (tabs[0].definitions->at ("Main").first.components.size(), 1u);
}
