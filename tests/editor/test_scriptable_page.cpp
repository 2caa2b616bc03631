/*
 * Builds pages from JSON written to a temporary folder and checks their layout, their action
 * handlers and their behaviour on failure. The fixture turns tab texts into a page file, loads it
 * as a description and makes a page over a test data model. Layout tests read the bounds and
 * scroll bars, while handler tests ask the page for a callable by name, run it and read what the
 * elements or the parent factory logged. The last two tests cover the popup menu's placement
 * options and an exception thrown while a tab is being built.
 */
#include "editor/GuiScriptablePage.h"
#include "editor/PageLoading.h"

#include "PageTestUtilities.h"
#include "touch/ConnectableTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
using namespace PageTest;

// A tab of the given initial size ("x y w h") using the definition "Root".
std::string sizedTab (int index, const std::string& size, const std::string& name = "T")
{
    // The size is swapped in by text search, so it depends on tab() writing exactly the string
    // below. If that wording changes, find gives npos and replace throws std::out_of_range, so the
    // default size is never used unnoticed.
    auto text = tab (name, index, 0, "Root");
    const std::string fixed = "'initialSize': '0 0 100 50'";
    text.replace (text.find (fixed), fixed.size(), "'initialSize': '" + size + "'");
    return text;
}

// The model is a fixture member, so it outlives the pages and handlers the tests hold as locals.
struct PageFixture : ::testing::Test
{
    TempFolder temp;
    TestDataModel model;

    std::unique_ptr<GuiScriptablePage> build (const std::string& tabs, float scale = 1.0f, ActionHandlerFactory* parent = nullptr)
    {
        auto file = temp.write ("page.json", pageFile (tabs, locals ({ { "Root", customDefinition() } })));
        auto description = loadPageDescription (file, scale);
        return std::make_unique<GuiScriptablePage> (description, model, -1, parent);
    }
};

// An element with a chosen value range that logs its value writes and gestures.
class RangeElement : public TestElement
{
public:
    // The value is an inherited member, which an initialiser list cannot name, so it is set in the
    // body.
    RangeElement (double lowToUse, double highToUse, double v) : low (lowToUse), high (highToUse) { value = v; }

    juce::Range<double> getValueRange() override { return { low, high }; }
    void setValue (double v) override
    {
        log.add ("set " + juce::String (v));
        value = v;
    }
    void setGestureInProgress (bool inProgress) override { log.add (inProgress ? "begin" : "end"); }

    double low, high;
    juce::StringArray log;
};

// Stands in for the factory above a page. Each request is logged as one string, with the name
// "Data" run through the remapping it received, so a test sees whether the page passed the renames
// on. The returned callable counts through this, so the factory must outlive it.
struct RecordingFactory : ActionHandlerFactory
{
    ActionHandler createActionHandler (const juce::String& handler, const juce::String& handleName, const juce::String& additionalData,
                                       NumericDataModel<juce::String>&, HandleRemapping remapping) override
    {
        calls.add (handler + "|" + handleName + "|" + additionalData + "|" + remapping.remap ("Data"));
        return [this] (const juce::Component*) { ++invoked; };
    }

    juce::StringArray calls;
    int invoked = 0;
};

HandleRemapping renaming (const juce::String& from, const juce::String& to)
{
    HandleRemapping r;
    r.renames[from] = to;
    return r;
}
} // namespace

TEST_F (PageFixture, AnUnreadablePageIsEmptyWithoutScrollBars)
{
    // No such file is written, so the description comes from a failed load, and the page must
    // still be constructible from it.
    auto description = loadPageDescription (temp.folder.getChildFile ("missing.json"), 1.0f);
    GuiScriptablePage page (description, model, -1, nullptr);
    EXPECT_EQ (page.getContent().getBounds(), juce::Rectangle<int>());
    EXPECT_EQ (page.getFirstTabBounds().getWidth(), 0);
    EXPECT_EQ (page.getRequiredHeight(), 0);
    EXPECT_FALSE (page.getViewportObject().isHorizontalScrollBarShown());
    EXPECT_FALSE (page.getViewportObject().isVerticalScrollBarShown());
    EXPECT_TRUE (page.getTabs().empty());
}

TEST_F (PageFixture, OneTabShowsNoScrollBar)
{
    auto page = build (sizedTab (0, "0 0 320 240"));
    EXPECT_EQ (page->getFirstTabBounds(), juce::Rectangle<int> (0, 0, 320, 240));
    EXPECT_EQ (page->getContent().getBounds(), juce::Rectangle<int> (0, 0, 320, 240));
    EXPECT_EQ (page->getRequiredHeight(), 240);
    EXPECT_FALSE (page->getViewportObject().isHorizontalScrollBarShown());
    EXPECT_FALSE (page->getViewportObject().isVerticalScrollBarShown());
    EXPECT_NE (dynamic_cast<NonScaledComboBoxLookAndFeel*> (&page->getContent().getLookAndFeel()), nullptr);
}

TEST_F (PageFixture, TabsStandSideBySideInIndexOrderWithAHorizontalScrollBar)
{
    // Listed out of order: placement follows the tab index.
    auto page = build (sizedTab (1, "0 0 400 350", "second") + ", " + sizedTab (0, "0 0 500 300", "first"));
    // The widths add up, 500 + 400 = 900, and the height is that of the taller tab, 350.
    EXPECT_EQ (page->getContent().getBounds(), juce::Rectangle<int> (0, 0, 900, 350));
    EXPECT_EQ (page->getFirstTabBounds(), juce::Rectangle<int> (0, 0, 500, 300));
    // The horizontal scroll bar takes its own room below the content: 350 + 14 = 364.
    EXPECT_EQ (page->getRequiredHeight(), 364);

    ASSERT_EQ (page->getTabs().size(), 2u);
    auto it = page->getTabs().begin();
    // Iteration follows the tab index, so the first entry is the tab listed second in the file.
    EXPECT_EQ (it->second->getBounds(), juce::Rectangle<int> (0, 0, 500, 300));
    ++it;
    EXPECT_EQ (it->second->getBounds(), juce::Rectangle<int> (500, 0, 400, 350));
    EXPECT_EQ (it->second->getParentComponent(), &page->getContent());

    auto& viewport = page->getViewportObject();
    EXPECT_TRUE (viewport.isHorizontalScrollBarShown());
    EXPECT_FALSE (viewport.isVerticalScrollBarShown());
    EXPECT_EQ (viewport.getScrollBarThickness(), 14);
    EXPECT_FALSE (viewport.getHorizontalScrollBar().autoHides());
    EXPECT_NE (dynamic_cast<SquaredScrollbarLookAndFeel*> (&viewport.getHorizontalScrollBar().getLookAndFeel()), nullptr);
    EXPECT_EQ (viewport.getViewedComponent(), &page->getContent());
}

TEST_F (PageFixture, ThePageScaleShrinksEveryTab)
{
    auto page = build (sizedTab (0, "0 0 500 300") + ", " + sizedTab (1, "0 0 400 350"), 0.5f);
    // The scale applies to each tab before they are lined up: 250 + 200 = 450 wide and 350 / 2 =
    // 175 high.
    EXPECT_EQ (page->getFirstTabBounds(), juce::Rectangle<int> (0, 0, 250, 150));
    EXPECT_EQ (page->getContent().getBounds(), juce::Rectangle<int> (0, 0, 450, 175));
    // The scroll bar keeps its 14 pixels at any page scale: 175 + 14 = 189, not 182.
    EXPECT_EQ (page->getRequiredHeight(), 189);
}

TEST_F (PageFixture, ToggleSwitchFlipsAroundTheMiddleOfTheRange)
{
    struct Case
    {
        double low, high, value, expected;
    };
    // The middle is low + (high - low) / 2: a range not starting at 0 toggles too.
    const Case cases[] = { { 0, 1, 0.5, 1 }, { 0, 1, 0.6, 0 }, { 0, 1, 0, 1 }, { 0, 1, 1, 0 },
                           { 2, 4, 3, 4 },   { 2, 4, 3.5, 2 }, { 2, 4, 2, 4 }, { -1, 1, 0.5, -1 } };

    auto page = build (sizedTab (0, "0 0 10 10"));
    for (const auto& c : cases)
    {
        auto element = std::make_shared<RangeElement> (c.low, c.high, c.value);
        model.elements["Param"] = element;
        // The handle "Switch" exists only in the remapping. The element is reached only if the
        // page resolves the name to "Param".
        auto handler = page->createActionHandler ("Toggle Switch", "Switch", {}, model, renaming ("Switch", "Param"));
        ASSERT_TRUE (handler);
        handler (nullptr);
        EXPECT_EQ (element->value, c.expected) << "[" << c.low << ", " << c.high << "] at " << c.value;
        // The write has to lie inside one gesture, and comparing the whole log also rules out a
        // second write.
        EXPECT_EQ (element->log, juce::StringArray (juce::String ("begin"), "set " + juce::String (c.expected), juce::String ("end")));
    }
}

TEST_F (PageFixture, ToggleSwitchOnAnInvalidOrMissingElementDoesNothing)
{
    auto page = build (sizedTab (0, "0 0 10 10"));
    auto invalid = std::make_shared<RangeElement> (0, 1, 0);
    invalid->valid = false;
    model.elements["Param"] = invalid;
    page->createActionHandler ("Toggle Switch", "Param", {}, model, {}) (nullptr);
    // An empty log means that not even a gesture was begun, not just that no value was written.
    EXPECT_TRUE (invalid->log.isEmpty());

    auto fixed = std::make_shared<RangeElement> (0, 1, 0);
    fixed->settable = false;
    model.elements["Param"] = fixed;
    page->createActionHandler ("Toggle Switch", "Param", {}, model, {}) (nullptr);
    EXPECT_TRUE (fixed->log.isEmpty());

    // A name without an element still gives a callable, and running it must be harmless.
    auto missing = page->createActionHandler ("Toggle Switch", "Nothing", {}, model, {});
    ASSERT_TRUE (missing);
    missing (nullptr);
}

TEST_F (PageFixture, HandlerNamesThePageDoesNotKnowGoToTheParentExceptTorBin)
{
    RecordingFactory parent;
    auto page = build (sizedTab (0, "0 0 10 10"), 1.0f, &parent);

    EXPECT_FALSE (page->createActionHandler ("Focus Lost", "H", "x", model, {}));
    // The overlay name is matched exactly: another case or a trailing space is already a different
    // name and gives an empty handler.
    for (const auto* other : { "Menu Overlay", "menu overlay ", "", "knob overlay" })
        EXPECT_FALSE (page->createActionHandler ("Show Overlay", "H", other, model, {})) << other;
    EXPECT_FALSE (page->createActionHandler ("Tor-bin", "H", "x", model, {}));
    // The names above end at the page with an empty handler; none may reach the parent.
    EXPECT_TRUE (parent.calls.isEmpty());

    auto passed = page->createActionHandler ("Open Browser", "H", "extra", model, renaming ("Data", "Elsewhere"));
    ASSERT_TRUE (passed);
    // "Elsewhere" in the log shows that the remapping arrived with the request. The handle name
    // itself is passed on unresolved.
    EXPECT_EQ (parent.calls, juce::StringArray ({ "Open Browser|H|extra|Elsewhere" }));
    passed (nullptr);
    EXPECT_EQ (parent.invoked, 1);

    // Without a parent there is nobody to ask, so the same name gives an empty handler.
    auto orphan = build (sizedTab (0, "0 0 10 10"));
    EXPECT_FALSE (orphan->createActionHandler ("Open Browser", "H", "extra", model, {}));
}

TEST_F (PageFixture, AMenuOverlayLooksUpItsDataThroughTheRemapping)
{
    auto page = build (sizedTab (0, "0 0 10 10"));
    model.add ("Menu Target", false);
    // The menu's element is found under the fixed name "Data", remapped here to "Menu Target"; the
    // handle name plays no part.
    auto handler = page->createActionHandler ("Show Overlay", "Ignored", "menu overlay", model, renaming ("Data", "Menu Target"));
    ASSERT_TRUE (handler);
    // The handler has not run yet, so the lookup takes place when it is created.
    EXPECT_TRUE (model.requested.contains ("Menu Target"));
    EXPECT_FALSE (model.requested.contains ("Ignored"));

    // An invalid element opens no menu.
    handler (nullptr);
    // The call returns true if a menu was open, so false shows that none was.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());

    // The callable keeps working after the page is gone.
    page.reset();
    // The callable must own or share what it uses and may not refer back to the page, which is
    // destroyed by now.
    handler (nullptr);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
}

TEST (PagePopupOptions, AtTheMouseWithoutATargetElseOverTheTargetAsDrawn)
{
    const auto atMouse = makePopupMenuOptions (nullptr, 7);
    EXPECT_EQ (atMouse.getTargetScreenArea(), juce::Rectangle<int>().withPosition (juce::Desktop::getMousePosition()));
    EXPECT_EQ (atMouse.getMinimumWidth(), 100);
    EXPECT_EQ (atMouse.getMaximumNumColumns(), 1);
    EXPECT_EQ (atMouse.getStandardItemHeight(), 25);
    EXPECT_EQ (atMouse.getItemThatMustBeVisible(), 7);

    // A target inside a half-scale parent: the menu is as wide as the target appears.
    juce::Component parent, target;
    parent.setBounds (0, 0, 400, 400);
    parent.setTransform (juce::AffineTransform::scale (0.5f));
    parent.addAndMakeVisible (target);
    target.setBounds (20, 40, 200, 30);
    const auto overTarget = makePopupMenuOptions (&target, 3);
    EXPECT_EQ (overTarget.getTargetScreenArea(), target.getScreenBounds());
    // The parent's transform counts: 200 wide at half scale appears 100 wide on screen.
    EXPECT_EQ (overTarget.getTargetScreenArea().getWidth(), 100);
    EXPECT_EQ (overTarget.getMinimumWidth(), 100);
    EXPECT_EQ (overTarget.getItemThatMustBeVisible(), 3);
    // The target appears only 15 high, but the item height stays at 25, since it does not follow
    // the target.
    EXPECT_EQ (overTarget.getStandardItemHeight(), 25);
}

// The first tab builds normally and the second throws, so the page is abandoned with one tab
// already made. As its constructor does not finish, the page's destructor never runs, and only
// members already constructed are cleaned up.
TEST_F (PageFixture, AFailureWhileBuildingATabLeavesNothingBehind)
{
    struct Throwing : ActionHandlerFactory
    {
        ActionHandler createActionHandler (const juce::String&, const juce::String&, const juce::String&, NumericDataModel<juce::String>&,
                                           HandleRemapping) override
        {
            throw std::runtime_error ("no such action");
        }
    } parent;

    // The second tab's definition has an action that only the failing parent knows.
    const std::string withAction =
        "{'version': 2, 'actions': [{'version': 2, 'onAction': 'Double Click', 'handler': 'Explode', 'handleName': 'H',"
        " 'additionalData': '', 'handle remapping': {'version': 1, 'map': []}}], 'backgroundData': "
        + background() + ", 'ignoreMousePresses': false, 'disableCoarseDataWheel': false, 'componentsData': []}";
    auto tabs = sizedTab (0, "0 0 50 50") + ", " + tab ("B", 1, 0, "Exploding");
    auto file = temp.write ("page.json", pageFile (tabs, locals ({ { "Root", customDefinition() }, { "Exploding", withAction } })));
    auto description = loadPageDescription (file, 1.0f);

    // The parent's exception must come out of the constructor with its text unchanged.
    EXPECT_EQ (failureText ([&] { GuiScriptablePage page (description, model, -1, &parent); }), "no such action");
}
