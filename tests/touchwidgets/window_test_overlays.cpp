/*
 * Runs overlay pages, the numeric keypad and the rename page in real windows, with clicks at fixed
 * window positions. Signals go to a log or counter, and the model element records the changes made
 * to it, so the tests can tell closing a page from applying an entry. Focus travels through the
 * message loop and has to be waited for. Checks that nothing happened drain the queue first, since
 * a late message could still change the result.
 */
#include "touchwidgets/TouchConnectableNumericOverlay.h"
#include "touchwidgets/TouchConnectableTextEditorOverlay.h"
#include "touchwidgets/TouchNumericEditorWithOverlay.h"
#include "touchwidgets/TouchOverlay.h"

#include "touch/WindowTestUtilities.h"
#include "touchwidgets/OverlayTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
// A component that takes keyboard focus.
class Focusable : public juce::Component
{
public:
    Focusable() { setWantsKeyboardFocus (true); }
};

// The overlay covers the left 600 px of the window and leaves room for a focusable component
// beside it. The two controls are placed relative to the content area, so y = 10 there is y = 120
// in the window, below the 110 px title bar.
struct OverlayInWindow
{
    OverlayInWindow() : window (800, 600), overlay ("Overlay")
    {
        overlay.setBounds (0, 0, 600, 600);
        window.addAndMakeVisible (overlay);
        window.addAndMakeVisible (outside);
        outside.setBounds (650, 100, 100, 100);
        overlay.addContent (&first);
        overlay.addContent (&second);
        first.setBounds (10, 10, 100, 100);
        second.setBounds (200, 10, 100, 100);
        overlay.focusLeft.connect (&receiver, [this] { log.add ("focusLeft"); });
        overlay.requestClose.connect (&receiver, [this] { log.add ("requestClose"); });
        overlay.backgroundClicked.connect (&receiver, [this] { log.add ("backgroundClicked"); });
    }

    // Everything is detached while the log and the receiver still exist, since removing a focused
    // component can cause more signals.
    ~OverlayInWindow()
    {
        overlay.removeAllChildren();
        window.removeAllChildren();
    }

    // Returns false when the focus does not arrive in time. Focus on a child does not count.
    bool focus (juce::Component& c)
    {
        c.grabKeyboardFocus();
        return pumpUntil ([&] { return c.hasKeyboardFocus (false); });
    }

    TestWindow window;
    TouchOverlay overlay;
    Focusable first, second, outside;
    juce::StringArray log;
    Trackable receiver;
};

BoundsData fullPage()
{
    BoundsData b;
    b.bounds = { 0.0f, 0.0f, 1280.0f, 800.0f };
    return b;
}

// Shows pages inside the test window.
class WindowOverlaySupport : public ShowingOverlaySupport
{
public:
    explicit WindowOverlaySupport (juce::Component& w) : window (w) {}
    void showOverlay (juce::Component* content, juce::Rectangle<int> bounds, bool animate) override
    {
        // The base class does its own part first; then the page is placed and made a child of the
        // window.
        ShowingOverlaySupport::showOverlay (content, bounds, animate);
        content->setBounds (bounds);
        window.addAndMakeVisible (content);
    }
    void hideOverlay (juce::Component* content, bool animate) override
    {
        ShowingOverlaySupport::hideOverlay (content, animate);
        // Removing a child does not delete it, so the page stays with its owner and can be shown
        // again.
        window.removeChildComponent (content);
    }
    // Held by reference, so the window has to outlive this object.
    juce::Component& window;
};
} // namespace

TEST (OverlayWindow, BackgroundPressesAskToCloseControlPressesDoNot)
{
    OverlayInWindow f;
    f.window.click ({ 400, 50 });  // the title bar's empty part
    f.window.click ({ 400, 400 }); // the content holder's empty part
    f.window.click ({ 50, 150 });  // a control
    // Three clicks give four entries: two for each background press and none for the control.
    EXPECT_EQ (f.log.joinIntoString ("|"), "requestClose|backgroundClicked|requestClose|backgroundClicked");
}

TEST (OverlayWindow, FocusLeavingForTheSameWindowIsReported)
{
    OverlayInWindow f;
    ASSERT_TRUE (f.focus (f.first));
    // Moving between two controls of the same overlay must stay silent.
    ASSERT_TRUE (f.focus (f.second));
    EXPECT_TRUE (f.log.isEmpty());
    ASSERT_TRUE (f.focus (f.outside));
    EXPECT_EQ (f.log.joinIntoString ("|"), "focusLeft");

    // Focus moving to another window is not leaving.
    ASSERT_TRUE (f.focus (f.first));
    // Drops what getting the focus back may have logged, so that the final check concerns the
    // other window alone.
    f.log.clear();
    TestWindow other (200, 200);
    Focusable elsewhere;
    other.addAndMakeVisible (elsewhere);
    elsewhere.setBounds (10, 10, 50, 50);
    other.toFront (true);
    ASSERT_TRUE (f.focus (elsewhere));
    // A wrong report could still be waiting in the queue, so it is drained before the log is
    // checked.
    ASSERT_TRUE (testsupport::pumpPosted());
    EXPECT_TRUE (f.log.isEmpty());
    other.removeAllChildren();
}

TEST (KeypadWindow, TouchesBetweenKeysReachTheirTiles)
{
    TestWindow window (480, 800);
    TouchNumericKeyboard keypad;
    keypad.setBounds (0, 0, 480, 800);
    window.addAndMakeVisible (keypad);
    juce::String log;
    Trackable r;
    keypad.characterEntered.connect (&r, [&] (const juce::juce_wchar& c) { log << juce::String::charToString (c); });
    keypad.applyPressed.connect (&r, [&] { log << "<apply>"; });

    window.click ({ 305, 80 });  // the gap between "8" and "9", left of the boundary
    window.click ({ 310, 80 });  // right of it
    window.click ({ 100, 790 }); // below "APPLY", which is disabled
    // The same point is clicked before and after enabling, and the log ends with a single
    // "<apply>", so the first click did nothing.
    keypad.applyEnabled.set (true);
    window.click ({ 100, 790 });
    // Pressed on a key, dragged off and released outside: nothing.
    window.press ({ 100, 80 });
    window.dragTo ({ 100, 300 });
    window.release ({ 100, 300 });
    EXPECT_EQ (log, "89<apply>");
    window.removeAllChildren();
}

TEST (NumericFieldWindow, PressingThePageTitleBarClosesAndDropsTheEntry)
{
    TestWindow window (1280, 800);
    WindowOverlaySupport support (window);
    TouchNumericEditorWithOverlay<int, 0> field (&support, 0, 127, "Attack");
    int edits = 0;
    Trackable r;
    field.valueEdited.connect (&r, [&] (const int&) { ++edits; });
    // The listener is already connected, yet edits is still 0 below, so setting a value from code
    // does not count as an edit.
    field.setValue (20);

    // A hardware digit opens the page and becomes the first digit of the entry. The field's value
    // stays 20 until the entry is applied.
    field.handleHWKey (5);
    ASSERT_TRUE (field.isOverlayOpen());
    EXPECT_EQ (field.getOverlayEditor().entryLabel.getText(), "5");
    // A click on the title bar closes the page, takes it out of the window and ends entry mode.
    // The typed 5 is dropped.
    window.click ({ 600, 50 });
    EXPECT_FALSE (field.isOverlayOpen());
    EXPECT_EQ (field.getOverlayPage().getParentComponent(), nullptr);
    EXPECT_FALSE (field.getOverlayEditor().entryMode.get());
    EXPECT_EQ (field.value.get(), 20);
    EXPECT_EQ (edits, 0);

    // Open again: "* 2" through its touch tile doubles the value, − through its larger surface steps.
    field.handleDoubleTapped();
    // 20 x 2 = 40, then one step down gives 39. Each of the two clicks counts as one edit.
    window.click ({ 1100, 640 });
    EXPECT_EQ (field.value.get(), 40);
    window.click ({ 60, 690 }); // the minus target, left of the drawn button
    EXPECT_EQ (field.value.get(), 39);
    EXPECT_EQ (edits, 2);
    // Closes the page so that it leaves the window before the field and the window are destroyed.
    field.closeOverlay();
}

TEST (NumericOverlayWindow, TheTitleBarRunsFocusLost)
{
    TestWindow window (1280, 800);
    // The model, assets, support and counter are declared before the overlay that is built from
    // them, so they are destroyed after it.
    OverlayModel model;
    auto element = model.add ("Data");
    element->name = "Cutoff";
    TouchConnectableNumericOverlay::Data data;
    auto handles = handlesFor (data, model);
    PreloadedAssets assets { nullptr };
    NullOverlaySupport support;
    ActionCounter counter;
    TouchConnectableNumericOverlay overlay (fullPage(), data, assets, handles, counter.actions(), &support);
    overlay.setBounds (0, 0, 1280, 800);
    window.addAndMakeVisible (overlay);

    window.click ({ 60, 700 }); // nothing there: the overlay takes no clicks itself
    EXPECT_EQ (counter.runs, 0);
    // The title bar runs the action once and writes nothing to the element, as the empty log
    // shows.
    window.click ({ 700, 50 });
    EXPECT_EQ (counter.runs, 1);
    EXPECT_TRUE (element->log.isEmpty());

    // Typing on the keypad: one gesture on "APPLY".
    window.click ({ 1037, 80 });  // "8"
    window.click ({ 1100, 790 }); // "DO IT"'s tile
    // The typed 8 reaches the element as 0.08, a hundredth of the number. It is wrapped in one
    // begin and end, so it forms a single gesture.
    EXPECT_EQ (element->log.joinIntoString ("|"), "begin|value 0.08|end");
    // One run came from the title bar and one from "DO IT".
    EXPECT_EQ (counter.runs, 2);
    window.removeAllChildren();
}

TEST (RenameOverlayWindow, TheTitleBarClosesWithoutRenaming)
{
    TestWindow window (1280, 800);
    OverlayModel model;
    auto element = model.add ("Data");
    element->name = "Bass";
    TouchConnectableTextEditorOverlay::Data data;
    auto handles = handlesFor (data, model);
    PreloadedAssets assets { nullptr };
    NullOverlaySupport support;
    ActionCounter counter;
    TouchConnectableTextEditorOverlay overlay (fullPage(), data, assets, handles, counter.actions(), &support);
    overlay.setBounds (0, 0, 1280, 800);
    window.addAndMakeVisible (overlay);

    window.click ({ 700, 50 });
    // The count is checked as a minimum. What matters here is that the name and the element's log
    // stay untouched.
    EXPECT_GE (counter.runs, 1);
    EXPECT_EQ (element->name, "Bass");
    EXPECT_TRUE (element->log.isEmpty());
    window.removeAllChildren();
}

TEST (RenameOverlayWindow, TappedKeysTypeIntoTheFieldWithoutClosingIt)
{
    TestWindow window (1280, 800);
    OverlayModel model;
    auto element = model.add ("Data");
    element->name = "Bass";
    element->rename = std::make_shared<RenameDescription>();
    TouchConnectableTextEditorOverlay::Data data;
    auto handles = handlesFor (data, model);
    PreloadedAssets assets { nullptr };
    NullOverlaySupport support;
    ActionCounter counter;
    TouchConnectableTextEditorOverlay overlay (fullPage(), data, assets, handles, counter.actions(), &support);
    overlay.setBounds (0, 0, 1280, 800);
    window.addAndMakeVisible (overlay);

    // Keys 124 x 94 from (20, 411): "a" is on the second row, half a key in.
    // The page is built well before anyone types: the editor's own text-change message has gone.
    ASSERT_TRUE (testsupport::pumpPosted());

    // The second row starts at y = 411 + 94 = 505, so 550 is near its middle. Half a key in, "a"
    // spans x = 82 to 206 with its centre at 144, and "s" is 124 px further on, at 268.
    window.click ({ 144, 550 }); // "a"
    window.click ({ 268, 550 }); // "s"
    // The first key replaces the old name: the text is "as", not "Bassas".
    EXPECT_TRUE (pumpUntil ([&] { return overlay.getEditor().getText() == "as"; }));
    ASSERT_TRUE (testsupport::pumpPosted());
    EXPECT_EQ (overlay.getEditor().getText(), "as");
    // Tapping keys must leave the focus in the editor and run no action, or the page would close
    // in the middle of typing.
    EXPECT_TRUE (overlay.getEditor().hasKeyboardFocus (false));
    EXPECT_EQ (counter.runs, 0);

    // The space typed last does not reach the name, which ends up as "as" and not "as ".
    window.click ({ 600, 740 });  // the space bar
    window.click ({ 1160, 740 }); // "DO IT"
    EXPECT_EQ (element->name, "as");
    EXPECT_EQ (counter.runs, 1);
    window.removeAllChildren();
}
