// The instrument's own skin as the build lays it out: both page files and every file they import
// pass the strict readers, every parameter of the processor has a widget of a fitting kind on
// each page, inside the section of its host group, every image named exists, the tabs have the
// intended size and setup.sh's install place is where the processor looks.

#include "editor/DefinitionsFiles.h"
#include "editor/PageBuilder.h"
#include "editor/PageData.h"
#include "editor/PageLoading.h"
#include "core/MemoryUsage.h"
#include "shell/ContentFolders.h"
#include "shell/HomeSetting.h"
#include "shell/OrrinvaleParameterIds.h"
#include "shell/OrrinvalePlugin.h"
#include "touch/AssetsCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
const juce::File skinFolder { ORRINVALE_SKIN_DIR };

enum class Kind
{
    switchKind,
    choice,
    continuous
};

struct Parameter
{
    juce::String name;
    juce::String group;
    Kind kind;
};

// Private home, documents and settings, so that building a processor reads nothing real.
class PrivateFolders
{
public:
    PrivateFolders()
    {
        root.createDirectory();
        FolderEnvironment e;
        e.settingsFile = root.getChildFile ("settings").getChildFile ("SYNTHS.settings");
        e.documentsFolder = root.getChildFile ("Documents");
        e.pluginFileFolder = root.getChildFile ("PluginFile");
        e.commonDataFolder = root.getChildFile ("Common");
        environment = std::make_unique<ScopedFolderEnvironment> (e);
    }

    ~PrivateFolders()
    {
        environment.reset();
        root.deleteRecursively();
    }

    juce::File settingsFile() const { return root.getChildFile ("settings").getChildFile ("SYNTHS.settings"); }

    const juce::File root =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orrinvale-skin-test-" + juce::Uuid().toDashedString());

private:
    std::unique_ptr<ScopedFolderEnvironment> environment;
};

// The parameters as the processor reports them: a two-step parameter is a switch, one with
// more steps a choice, and a continuous one (the host's default step count) a knob or slider.
std::vector<Parameter> processorParameters()
{
    PrivateFolders folders;
    static NullMemoryUsageMonitor monitor;
    auto tasks = ConstructorTaskList::create();
    ContentPathRegistry registry;
    auto processor = std::make_unique<OrrinvaleProcessor> (true, makeOrrinvaleDescription(), registry, &monitor, tasks);
    tasks.reset();

    std::vector<Parameter> result;
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    EXPECT_EQ (processor->getNumParameters(), OrrinvaleParameter::count);
    for (int i = 0; i < processor->getNumParameters(); ++i)
    {
        const int steps = processor->getParameterNumSteps (i);
        const bool stepped = steps < juce::AudioProcessor::getDefaultNumParameterSteps();
        const auto kind = ! stepped ? Kind::continuous : steps == 2 ? Kind::switchKind : Kind::choice;
        result.push_back ({ processor->getParameterName (i), processor->getGroupName (processor->getParameterGroup (i)), kind });
    }
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    return result;
}

template <typename Record>
size_t typeIndex()
{
    return ComponentDataVariant (Record()).index();
}

struct PageRules
{
    juce::String file;
    float scale;
    size_t tabs;
    // The widget kinds that may stand for each kind of parameter on this page.
    std::map<Kind, std::set<size_t>> fitting;
};

PageRules popoutRules()
{
    return { "GUI-Popout.json",
             1.0f,
             1,
             { { Kind::switchKind, { typeIndex<ConnectableButtonData>() } },
               { Kind::choice, { typeIndex<ConnectableComboBoxData>() } },
               { Kind::continuous, { typeIndex<ConnectableKnobData>(), typeIndex<ConnectableEditNumberSliderData>() } } } };
}

PageRules touchRules()
{
    // A second tab, reached by scrolling, holds the full-page touch overlays.
    return { "TUI.json",
             0.57f,
             2,
             { { Kind::switchKind, { typeIndex<TouchConnectableButtonData>() } },
               { Kind::choice, { typeIndex<TouchConnectableComboBoxData>(), typeIndex<TouchConnectableMenuOverlayData>() } },
               { Kind::continuous,
                 { typeIndex<TouchConnectableKnobData>(), typeIndex<TouchConnectableSliderData>(),
                   typeIndex<TouchConnectableKnobOverlayData>() } } } };
}

// One element a widget binds, with the names of the custom component uses it sits in.
struct Binding
{
    juce::String handle;
    size_t type;
    juce::StringArray uses;
};

// One action of a custom definition, its handle resolved as the page would.
struct ResolvedAction
{
    juce::String handler, additionalData, data;
};

// Walks a page's component tree from the tab root as the widget factory would descend it,
// resolving every handle through the remappings of the uses above it.
struct PageWalk
{
    explicit PageWalk (const CustomDefinitionTable& t) : table (t) {}

    const CustomDefinitionTable& table;
    std::vector<Binding> bindings;
    std::vector<ResolvedAction> actions;
    std::multiset<size_t> types;
    juce::StringArray unresolved;
    juce::StringArray misplaced;

    void walk (const juce::String& definition, const HandleRemapping& remapping, const juce::StringArray& uses, juce::Rectangle<float> area)
    {
        const auto found = table.find (definition);
        if (found == table.end() || uses.size() > 8)
        {
            unresolved.add (definition);
            return;
        }

        for (const auto& action : found->second.first.actions)
            actions.push_back ({ action.handler, action.additionalData,
                                 HandleRemapping::combine (remapping, action.handleRemapping).remap (action.handleName) });

        std::vector<std::pair<juce::Rectangle<float>, DefinitionNames::WhenVisible>> placed;
        for (const auto& component : found->second.first.components)
        {
            const auto& bounds = component.bounds;
            const auto& name = getComponentData (component.componentData).name;
            if (bounds.boundsType != DefinitionNames::BoundsType::absolute || ! area.contains (bounds.bounds) || bounds.bounds.isEmpty())
                misplaced.add (definition + " / " + name + ": outside its parent");

            // Widgets shown at the same time must not cover each other.
            for (const auto& [other, visibility] : placed)
                if (other.intersects (bounds.bounds)
                    && (visibility == bounds.whenVisible || visibility == DefinitionNames::WhenVisible::always
                        || bounds.whenVisible == DefinitionNames::WhenVisible::always))
                    misplaced.add (definition + " / " + name + ": overlaps a sibling");
            placed.emplace_back (bounds.bounds, bounds.whenVisible);

            types.insert (component.componentData.index());
            const auto inner = HandleRemapping::combine (remapping, component.handleRemapping);
            if (const auto* use = std::get_if<CustomComponentData> (&component.componentData))
            {
                auto deeper = uses;
                deeper.add (use->name);
                walk (use->definitionName, inner, deeper, { bounds.bounds.getWidth(), bounds.bounds.getHeight() });
                continue;
            }
            for (const auto& handle : getComponentData (component.componentData).getHandleNames())
                bindings.push_back ({ inner.remap (handle), component.componentData.index(), uses });
        }
    }
};

struct LoadedPage
{
    PageDescription description;
    std::vector<TabDescription> tabs;

    explicit LoadedPage (const PageRules& rules) : description (loadPageDescription (skinFolder.getChildFile (rules.file), rules.scale))
    {
        description.forEachTab (-1, [&] (TabIndex, TabDescription t) { tabs.push_back (t); });
        EXPECT_EQ (tabs.size(), rules.tabs) << rules.file;
    }

    // Every tab's tree, as one walk.
    PageWalk walk() const
    {
        static const CustomDefinitionTable none;
        PageWalk w (description.getDefinitions() != nullptr ? *description.getDefinitions() : none);
        for (const auto& tab : tabs)
            if (tab.tab != nullptr)
                w.walk (tab.tab->componentName, {}, {}, tab.tab->initialSize.toFloat().withZeroOrigin());
        return w;
    }
};

// Records every image and film strip asked for, with its frame count.
class RecordingAssets : public AssetsCacheInterface
{
public:
    std::shared_ptr<ImageFuture> getImage (const juce::String& name) override
    {
        images.insert (name);
        return std::make_shared<ImageFuture> ([] { return juce::Image(); });
    }

    std::shared_ptr<FilmStripFuture> getFilmStrip (const juce::String& name, int frames) override
    {
        strips[name] = frames;
        return std::make_shared<FilmStripFuture> ([] { return std::shared_ptr<FilmStripPainter::SharedInterface>(); });
    }

    std::set<juce::String> images;
    std::map<juce::String, int> strips;
};

void PrintTo (const PageRules& rules, std::ostream* out) { *out << rules.file; }

class OrrinvaleSkin : public testing::TestWithParam<PageRules>
{
};

std::string pageName (const testing::TestParamInfo<PageRules>& info)
{
    return info.param.file.upToFirstOccurrenceOf (".", false, false).removeCharacters ("-").toStdString();
}
} // namespace

TEST (OrrinvaleSkinFiles, EveryFileOfTheSkinPassesTheStrictReaders)
{
    ASSERT_TRUE (skinFolder.isDirectory()) << skinFolder.getFullPathName();

    std::set<juce::File> reached;
    std::function<void (const juce::File&, const std::vector<juce::String>&)> readImports =
        [&] (const juce::File& folder, const std::vector<juce::String>& imports)
    {
        for (const auto& entry : imports)
        {
            const auto file = folder.getChildFile (entry);
            if (! reached.insert (file).second)
                continue;
            try
            {
                const auto definitions = loadComponentDefinitionsFile (file.getFullPathName());
                EXPECT_FALSE (definitions.definitions.empty()) << entry;
                readImports (definitions.directory, definitions.importFiles);
            }
            catch (const std::exception& e)
            {
                ADD_FAILURE() << entry << ": " << e.what();
            }
        }
    };

    for (const auto& rules : { popoutRules(), touchRules() })
    {
        const auto& name = rules.file;
        const auto file = skinFolder.getChildFile (name);
        reached.insert (file);
        try
        {
            const auto page = loadPageDataFile (file);
            EXPECT_EQ (page.tabs.size(), rules.tabs) << name;
            readImports (page.componentDefinitions.directory, page.componentDefinitions.importFiles);
        }
        catch (const std::exception& e)
        {
            ADD_FAILURE() << name << ": " << e.what();
        }
    }

    // Every definition file in the skin is read by one of the pages: none is left stale.
    for (const auto& file : skinFolder.findChildFiles (juce::File::findFiles, false, "*.json"))
        EXPECT_EQ (reached.count (file), 1u) << file.getFileName() << " is read by no page";
    EXPECT_EQ (reached.size(), 6u);
}

TEST (OrrinvaleSkinFiles, ThePopoutPageWinsAndTheInstalledPlaceIsWhereTheProcessorLooks)
{
    const auto chosen = findEditorPageFile (skinFolder);
    EXPECT_EQ (chosen.page, skinFolder.getChildFile ("GUI-Popout.json"));
    EXPECT_FLOAT_EQ (chosen.scale, 1.0f);

    // setup.sh copies the built skin to "<home>/Synths/Orrinvale/Plugin Skins".
    PrivateFolders folders;
    const auto home = folders.root.getChildFile ("home");
    ASSERT_TRUE (HomeSetting::writeToSettingsFile (folders.settingsFile(), home.getFullPathName()));
    const auto installed = home.getChildFile ("Synths").getChildFile ("Orrinvale").getChildFile ("Plugin Skins");
    ASSERT_TRUE (installed.createDirectory().wasOk());
    ASSERT_TRUE (skinFolder.getChildFile ("TUI.json").copyFileTo (installed.getChildFile ("TUI.json")));

    ContentPathRegistry registry;
    EXPECT_EQ (registry.getSkinFolder (makeOrrinvaleDescription()), installed);
    const auto touchOnly = findEditorPageFile (installed);
    EXPECT_EQ (touchOnly.page.getFileName(), "TUI.json");
    EXPECT_FLOAT_EQ (touchOnly.scale, 0.57f);
}

TEST (OrrinvaleSkinFiles, TheProcessorsParametersAreTheOnesThePagesAreDrawnFor)
{
    // The kinds the pages are drawn for: five choices, the effect and key switches, the rest
    // continuous; seven host groups.
    std::set<juce::String> choices, switches, groups;
    for (const auto& p : processorParameters())
    {
        groups.insert (p.group);
        if (p.kind == Kind::choice)
            choices.insert (p.name);
        if (p.kind == Kind::switchKind)
            switches.insert (p.name);
    }
    EXPECT_EQ (choices, (std::set<juce::String> { "Tape", "Formant", "Flavor Timbre", "Del Time", "Sample Poly" }));
    EXPECT_EQ (switches, (std::set<juce::String> { "Clean", "Key On", "Key Off", "Flavor", "Compressor", "EQ", "Delay", "Spring Reverb" }));
    EXPECT_EQ (groups, (std::set<juce::String> { "Model", "Flavor", "Compressor", "EQ", "Delay", "Spring Reverb", "Global" }));
}

TEST_P (OrrinvaleSkin, EveryParameterHasAFittingWidgetInItsGroupsSection)
{
    const auto rules = GetParam();
    LoadedPage page (rules);
    ASSERT_TRUE (page.description.isUsable());
    const auto walk = page.walk();
    EXPECT_TRUE (walk.unresolved.isEmpty()) << walk.unresolved.joinIntoString (", ").toStdString();
    EXPECT_TRUE (walk.misplaced.isEmpty()) << walk.misplaced.joinIntoString ("\n").toStdString();

    const auto parameters = processorParameters();
    ASSERT_EQ (parameters.size(), (size_t) OrrinvaleParameter::count);
    for (const auto& p : parameters)
    {
        const auto handle = "Parameter/Named/" + p.name;
        const auto& fitting = rules.fitting.at (p.kind);
        int inSection = 0, unfit = 0;
        for (const auto& b : walk.bindings)
        {
            if (b.handle != handle)
                continue;
            if (fitting.count (b.type) != 0)
                inSection += (! b.uses.isEmpty() && b.uses[0] == p.group) ? 1 : 0;
            else if (b.type != typeIndex<TouchConnectableLabelData>() && b.type != typeIndex<ConnectableIndicatorData>()
                     && b.type != typeIndex<ConnectableDecoratorData>())
                ++unfit;
        }
        EXPECT_GE (inSection, 1) << p.name << " has no fitting widget in the " << p.group << " section of " << rules.file;
        EXPECT_EQ (unfit, 0) << p.name << " is bound by a widget of another kind on " << rules.file;
    }

    // Every handle the page binds is a parameter, named as the processor names it.
    std::set<juce::String> known;
    for (const auto& p : parameters)
        known.insert ("Parameter/Named/" + p.name);
    for (const auto& b : walk.bindings)
        EXPECT_EQ (known.count (b.handle), 1u) << b.handle << " on " << rules.file;
}

TEST_P (OrrinvaleSkin, EveryImageNamedExistsAndFilmStripsSplitIntoSquareFrames)
{
    const auto rules = GetParam();
    auto assets = std::make_shared<RecordingAssets>();
    UncachedFileCache<PageData> pages;
    UncachedFileCache<ComponentDefinitions> definitions;
    PageBuilder builder (skinFolder.getChildFile (rules.file), pages, definitions, assets, rules.scale);

    EXPECT_FALSE (assets->images.empty() && assets->strips.empty()) << rules.file << " names no image";
    for (const auto& name : assets->images)
    {
        const juce::File file (name);
        EXPECT_TRUE (file.isAChildOf (skinFolder)) << name;
        EXPECT_TRUE (juce::ImageFileFormat::loadFrom (file).isValid()) << name;
    }
    // Single images (backgrounds, the logo) are asked for as one-frame strips.
    int knobStrips = 0;
    for (const auto& [name, frames] : assets->strips)
    {
        const auto image = juce::ImageFileFormat::loadFrom (juce::File (name));
        EXPECT_TRUE (juce::File (name).isAChildOf (skinFolder)) << name;
        ASSERT_TRUE (image.isValid()) << name;
        ASSERT_GE (frames, 1) << name;
        if (frames == 1)
            continue;
        ++knobStrips;
        EXPECT_EQ (image.getHeight() % frames, 0) << name;
        EXPECT_EQ (image.getHeight() / frames, image.getWidth()) << name;
    }
    EXPECT_EQ (knobStrips, rules.file == "GUI-Popout.json" ? 1 : 0);
}

TEST_P (OrrinvaleSkin, TheTabHasTheIntendedSizeOnScreen)
{
    const auto rules = GetParam();
    LoadedPage page (rules);
    ASSERT_EQ (page.tabs.size(), rules.tabs);

    // The popout page is drawn as written; the touch page's 1754 x 982 at 0.57 is 999.78 x
    // 559.74. Every tab is 1000 x 560 on screen: a window of 1000 x (560 + 35) for the popout
    // page, and 14 more for the touch page's scroll bar.
    for (const auto& tab : page.tabs)
    {
        ASSERT_NE (tab.tab, nullptr);
        const auto root = tab.getRootBounds();
        EXPECT_EQ (root.bounds.transformedBy (root.transform).getSmallestIntegerContainer(), juce::Rectangle<int> (0, 0, 1000, 560))
            << rules.file;
        EXPECT_EQ (tab.tab->initialSize,
                   rules.file == "TUI.json" ? juce::Rectangle<int> (0, 0, 1754, 982) : juce::Rectangle<int> (0, 0, 1000, 560));
    }
}

INSTANTIATE_TEST_SUITE_P (Pages, OrrinvaleSkin, testing::Values (popoutRules(), touchRules()), pageName);

TEST (OrrinvaleSkinFiles, TheTouchPageOpensMenusAndCarriesBothOverlays)
{
    LoadedPage page (touchRules());
    const auto walk = page.walk();

    // Each choice opens the page's menu overlay on its own parameter.
    std::set<juce::String> menus;
    for (const auto& a : walk.actions)
        if (a.handler == "Show Overlay" && a.additionalData == "menu overlay")
            menus.insert (a.data);
    std::set<juce::String> expected;
    for (const auto& p : processorParameters())
        if (p.kind == Kind::choice)
            expected.insert ("Parameter/Named/" + p.name);
    EXPECT_EQ (menus, expected);

    EXPECT_EQ (walk.types.count (typeIndex<TouchConnectableMenuOverlayData>()), 1u);
    EXPECT_EQ (walk.types.count (typeIndex<TouchConnectableKnobOverlayData>()), 1u);
    // The touch page uses no widget of the classic family.
    for (const auto type : { typeIndex<ConnectableButtonData>(), typeIndex<ConnectableComboBoxData>(), typeIndex<ConnectableKnobData>(),
                             typeIndex<ConnectableEditNumberSliderData>(), typeIndex<ConnectableIndicatorData>() })
        EXPECT_EQ (walk.types.count (type), 0u);
}
