/*
 * Runs a menu overlay in a real window with mouse presses, focus changes and timers. The fixture
 * fills a menu, lets the list slide in and records the chosen ids and the reports of lost focus.
 * Choices and focus changes arrive through the message loop, so the tests wait for a condition and
 * then drain posted messages before they check that nothing more was reported.
 */
#include "touchwidgets/TouchMenuOverlay.h"

#include "touch/WindowTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
class Focusable : public juce::Component
{
public:
    Focusable() { setWantsKeyboardFocus (true); }
};

// A 20-entry menu overlay (content 426 x 690) in a window, with a focusable beside it.
struct MenuOverlayInWindow
{
    // Entry ids start at 1 while rows start at 0, so row 3 carries id 4.
    MenuOverlayInWindow() : window (600, 800), overlay (false)
    {
        menu = std::make_shared<Menu> ("Programs");
        for (int i = 0; i < 20; ++i)
            menu->root->addItem (i + 1, "Program " + juce::String (i + 1));
        menu->selectedId = 1;
        overlay.setMenu (menu);
        overlay.setBounds (0, 0, 426, 800);
        window.addAndMakeVisible (overlay);
        window.addAndMakeVisible (outside);
        outside.setBounds (450, 100, 100, 100);
        overlay.itemSelected.connect (&receiver, [this] (const int& id) { selected.push_back (id); });
        overlay.focusLeft.connect (&receiver, [this] { ++focusLefts; });
        overlay.contentResized (426, 690); // slide in again now that the window shows
        // The list must be at rest before a test works out where a row is, otherwise a press would
        // miss it.
        pumpUntil ([this] { return overlay.getViewport().getX() == 0; });
    }

    // Taking the overlay out of the window can move the focus and so emit its signals. In the
    // destructor's body the vector and counter that those signals write to still exist.
    ~MenuOverlayInWindow() { window.removeAllChildren(); }

    // The centre of a row in window coordinates.
    juce::Point<int> rowCentre (int row)
    {
        auto& list = overlay.getList();
        return window.getLocalPoint (&list, list.getRowBounds (row).getCentre());
    }

    TestWindow window;
    TouchMenuOverlay overlay;
    std::shared_ptr<Menu> menu;
    Focusable outside;
    Trackable receiver;
    std::vector<int> selected;
    int focusLefts = 0;
};
} // namespace

TEST (MenuOverlayWindow, TheListSlidesInAndATouchedRowIsChosenAndFocused)
{
    MenuOverlayInWindow w;
    EXPECT_EQ (w.overlay.getViewport().getBounds(), juce::Rectangle<int> (0, 0, 426, 690));
    // The 426 px of the viewport less the 12 px scroll bar.
    EXPECT_EQ (w.overlay.getList().getWidth(), 414);

    auto* row = w.overlay.getList().getRow (3);
    w.window.press (w.rowCentre (3));
    // The row must have the focus before the release, so that the focus check sees the effect of
    // the press alone.
    pumpUntil ([&] { return row->hasKeyboardFocus (false); });
    EXPECT_TRUE (row->hasHWFocus());
    w.window.release (w.rowCentre (3));
    EXPECT_TRUE (pumpUntil ([&] { return ! w.selected.empty(); }));
    // Draining the queue after the first report would bring out a second one, such as a -1 for
    // lost focus. The list must hold the 4 and nothing else.
    ASSERT_TRUE (testsupport::pumpPosted());
    EXPECT_EQ (w.selected, (std::vector<int> { 4 }));
    EXPECT_EQ (w.overlay.getList().focusedRow.get(), 0); // touching does not move the focused row
}

TEST (MenuOverlayWindow, APressThatBecomesADragScrollsAndChoosesNothing)
{
    MenuOverlayInWindow w;
    const auto start = w.rowCentre (5);
    w.window.press (start);
    // Twenty moves of 10 px with a short pump after each act like a finger, giving the viewport
    // time to turn the press into a scroll.
    for (int dy = 10; dy <= 200; dy += 10)
    {
        w.window.dragTo (start - juce::Point<int> (0, dy));
        pumpFor (5);
    }
    w.window.release (start - juce::Point<int> (0, 200));
    ASSERT_TRUE (testsupport::pumpPosted());
    EXPECT_TRUE (w.selected.empty());
    // Dragging up moves the view down. Asking for just over half of the 200 px travelled keeps the
    // test independent of the exact distance scrolled.
    EXPECT_GT (w.overlay.getViewport().getViewPositionY(), 100);
}

TEST (MenuOverlayWindow, FocusMovingAwayWithoutAChoiceReportsMinusOne)
{
    MenuOverlayInWindow w;
    w.overlay.getList().getRow (2)->grabKeyboardFocus();
    // The row must really hold the focus first, or there would be none to lose when the other
    // component takes it.
    ASSERT_TRUE (pumpUntil ([&] { return w.overlay.getList().getRow (2)->hasKeyboardFocus (false); }));
    w.outside.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return w.outside.hasKeyboardFocus (false); }));
    ASSERT_TRUE (pumpUntil ([&] { return ! w.selected.empty(); }));
    EXPECT_EQ (w.selected.front(), -1);
    EXPECT_GE (w.focusLefts, 1);
}

TEST (MenuOverlayWindow, TheScrollBarIsWatchedOnlyWhileShowing)
{
    MenuOverlayInWindow w;
    auto* bar = w.overlay.getViewport().getTouchScrollBar();
    ASSERT_NE (bar, nullptr);
    // The poller gets its bar some time after the overlay shows and lets go of it after hiding, so
    // both states are waited for.
    EXPECT_TRUE (pumpUntil ([&] { return bar->touchScrollBar.poller.getScrollBar() == bar; }));
    EXPECT_EQ (bar->touchScrollBar.getWidth(), 12);
    w.overlay.setVisible (false);
    EXPECT_TRUE (pumpUntil ([&] { return bar->touchScrollBar.poller.getScrollBar() == nullptr; }));
}

TEST (MenuOverlayWindow, TouchingASubMenuRowOpensItWithoutReportingNoChoice)
{
    MenuOverlayInWindow w;
    auto sub = w.menu->root->addSubMenu ("More");
    sub->addItem (100, "Hidden one");
    sub->addItem (101, "Hidden two");
    w.menu->changed.emit(); // re-shown with the new entry as row 20
    // Row 20 is the 21st entry and lies below the visible part, so the list is scrolled before the
    // row is pressed.
    w.overlay.getViewport().setViewPosition (0, w.overlay.getList().getRowBounds (20).getY());
    ASSERT_TRUE (pumpUntil ([&] { return w.overlay.getViewport().getX() == 0; })) << "the list did not slide in again";

    w.window.press (w.rowCentre (20));
    pumpUntil ([&] { return w.overlay.getList().getRow (20)->hasKeyboardFocus (false); });
    w.window.release (w.rowCentre (20));
    // The title is the submenu's name in capitals, which marks the moment the new level is open.
    EXPECT_TRUE (pumpUntil ([&] { return w.overlay.title.get() == "MORE"; }));
    ASSERT_TRUE (testsupport::pumpPosted());
    // Opening a level replaces the rows, including the one with the focus. That must not count as
    // leaving the menu, so neither a -1 nor focusLeft may appear.
    EXPECT_TRUE (w.selected.empty());
    EXPECT_EQ (w.overlay.title.get(), "MORE");
    EXPECT_EQ (w.overlay.getList().getNumRows(), 2);
    EXPECT_EQ (w.focusLefts, 0);

    // The new level's first row takes the focus once it shows.
    EXPECT_TRUE (pumpUntil ([&] { return w.overlay.getList().getRow (0)->hasKeyboardFocus (false); }));
    // Checked again because the focus has moved once more, to the new first row.
    EXPECT_TRUE (w.selected.empty());
}
