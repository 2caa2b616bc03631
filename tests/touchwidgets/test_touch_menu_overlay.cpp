/*
 * Opens menus in a TouchMenuOverlay and checks which level, row and title it shows and which id it
 * reports. The overlay keeps a stack of levels, and its list and title belong to the last one:
 * going back drops a level, opening a sub-menu adds one. As long as it follows its menu, a change
 * of selectedId moves the tick and can change the level; choosing a row ends that. The expected
 * sizes rest on 80 pixels for a row and 110 for the title bar.
 */
#include "touchwidgets/TouchMenuOverlay.h"

#include <gtest/gtest.h>

namespace
{
// Root: "Alpha" (1), "Outer" > { "Beta" (2), "Inner" > { "Gamma" (3), "Delta" (4) } }.
std::shared_ptr<Menu> nestedMenu()
{
    auto menu = std::make_shared<Menu> ("Sounds");
    menu->root->addItem (1, "Alpha");
    auto outer = menu->root->addSubMenu ("Outer");
    outer->addItem (2, "Beta");
    auto inner = outer->addSubMenu ("Inner");
    inner->addItem (3, "Gamma");
    inner->addItem (4, "Delta");
    return menu;
}

std::shared_ptr<Menu> flatMenu (int n)
{
    auto menu = std::make_shared<Menu> ("Flat");
    for (int i = 0; i < n; ++i)
        menu->root->addItem (i + 1, "Entry " + juce::String (i + 1));
    return menu;
}

struct SelectedLog
{
    explicit SelectedLog (TouchMenuOverlay& overlay)
    {
        overlay.itemSelected.connect (&receiver, [this] (const int& id) { ids.push_back (id); });
    }
    Trackable receiver;
    std::vector<int> ids;
};

// Leftmost column right of x = 0 with a bright pixel in the bar's middle band.
int leftmostTitlePixel (TouchMenuOverlayTitlebar& bar)
{
    juce::Image image (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    bar.paintBelowHWFocus (g);
    // Columns are the outer loop, so the first hit is the leftmost one. The result is -1 when
    // nothing bright was drawn.
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 30; y < 80; ++y)
            if (image.getPixelAt (x, y).getBrightness() > 0.9f)
                return x;
    return -1;
}
} // namespace

TEST (TouchMenuOverlay, ACurrentIdTwoLevelsDeepOpensThatLevelWithTwoBackSteps)
{
    TouchMenuOverlay overlay (false);
    overlay.setBounds (0, 0, 426, 800);
    auto menu = nestedMenu();
    // Id 4 is "Delta", the second entry of "Inner", so the overlay starts with three levels, the
    // root, "Outer" and "Inner", and with row 1 ticked.
    menu->selectedId = 4;
    overlay.setMenu (menu);

    ASSERT_EQ (overlay.getLevels().size(), 3u);
    EXPECT_EQ (overlay.title.get(), "INNER");
    EXPECT_EQ (overlay.getList().getNumRows(), 2);
    EXPECT_EQ (overlay.getList().getTickedRow(), 1);
    EXPECT_EQ (overlay.getList().focusedRow.get(), 1);
    EXPECT_TRUE (overlay.getMenuTitlebar().backButton.isVisible());

    overlay.goBack();
    EXPECT_EQ (overlay.title.get(), "OUTER");
    EXPECT_EQ (overlay.getList().focusedRow.get(), 1); // the row of "Inner"
    // The current entry lies deeper, and the row leading to it gets the focus but no tick.
    EXPECT_EQ (overlay.getList().getTickedRow(), -1);
    EXPECT_TRUE (overlay.getMenuTitlebar().backButton.isVisible());

    overlay.getMenuTitlebar().backPressed.emit();
    EXPECT_EQ (overlay.title.get(), "SOUNDS");
    EXPECT_EQ (overlay.getList().focusedRow.get(), 1); // the row of "Outer"
    EXPECT_FALSE (overlay.getMenuTitlebar().backButton.isVisible());
    overlay.goBack(); // nothing below the top
    EXPECT_EQ (overlay.getLevels().size(), 1u);

    // Opening a sub-menu from the list focuses its first row, in capitals and unticked.
    overlay.getList().getRow (1)->activate();
    EXPECT_EQ (overlay.title.get(), "OUTER");
    EXPECT_EQ (overlay.getList().focusedRow.get(), 0);
    EXPECT_EQ (overlay.getList().getTickedRow(), -1);
    EXPECT_EQ (overlay.getLevels().size(), 2u);
}

TEST (TouchMenuOverlay, EmptySubMenusAreNotCountedInRowPositions)
{
    auto menu = std::make_shared<Menu> ("M");
    menu->root->addSubMenu ("Nothing here");
    menu->root->addItem (1, "One");
    menu->root->addItem (2, "Two");
    menu->selectedId = 2;

    TouchMenuOverlay overlay (false);
    overlay.setBounds (0, 0, 426, 800);
    overlay.setMenu (menu);
    ASSERT_EQ (overlay.getList().getNumRows(), 2);
    // "Two" is the third child but row 1, since the empty sub-menu has no row. A position counted
    // from the children would point past the last row.
    EXPECT_EQ (overlay.getList().getTickedRow(), 1);
    EXPECT_EQ (overlay.getList().getRow (1)->itemId, 2);
    EXPECT_TRUE (overlay.getList().getRow (1)->ticked);
    overlay.setCurrentId (1);
    EXPECT_TRUE (overlay.getList().getRow (0)->ticked);
}

TEST (TouchMenuOverlay, RowsThatDoNotFitLeaveRoomForTheScrollBar)
{
    TouchMenuOverlay many (false);
    many.setMenu (flatMenu (20));
    many.setBounds (0, 0, 426, 800); // content 426 x 690
    // Twenty rows need 1600 pixels and the content area has 800 - 110 = 690, so the width shrinks
    // by 12. Eight rows need 640 and fit, and the list is then stretched to the full 690.
    EXPECT_EQ (many.getList().getBounds(), juce::Rectangle<int> (0, 0, 414, 1600));

    TouchMenuOverlay few (false);
    few.setMenu (flatMenu (8));
    few.setBounds (0, 0, 426, 800);
    EXPECT_EQ (few.getList().getBounds(), juce::Rectangle<int> (0, 0, 426, 690));
}

TEST (TouchMenuOverlay, TheFocusedRowIsScrolledIntoView)
{
    TouchMenuOverlay overlay (false);
    overlay.setMenu (flatMenu (20));
    overlay.setBounds (0, 0, 426, 800);
    auto& viewport = overlay.getViewport();
    viewport.setBounds (0, 0, 426, 690); // where the slide ends
    viewport.setViewPosition (0, 0);

    overlay.getList().focusedRow = 10; // rows 800 ... 880: just into view at the bottom
    // Scrolls no further than needed: row 10 ends at 880, so the view starts at 880 - 690 = 190.
    // Row 1 then lies above the view and is brought to its top at 80.
    EXPECT_EQ (viewport.getViewPositionY(), 880 - 690);
    overlay.getList().focusedRow = 1;
    EXPECT_EQ (viewport.getViewPositionY(), 80);
    overlay.getList().focusedRow = 3; // visible: no move
    EXPECT_EQ (viewport.getViewPositionY(), 80);
}

TEST (TouchMenuOverlay, ChoicesBackgroundClicksAndFollowingTheMenu)
{
    TouchMenuOverlay overlay (false);
    overlay.setBounds (0, 0, 426, 800);
    SelectedLog log (overlay);
    auto menu = flatMenu (5);
    menu->selectedId = 3;
    overlay.setMenu (menu);
    EXPECT_EQ (overlay.getList().getTickedRow(), 2);

    menu->selectedId = 4; // followed
    EXPECT_EQ (overlay.getList().getTickedRow(), 3);

    // Closing without a choice reports the current id, 4.
    overlay.requestClose.emit(); // a background click
    EXPECT_EQ (log.ids, (std::vector<int> { 4 }));

    overlay.getList().getRow (0)->activate();
    EXPECT_EQ (log.ids, (std::vector<int> { 4, 1 }));
    EXPECT_FALSE (overlay.isFollowingMenu());

    menu->selectedId = 5; // no longer followed
    // The tick stays on row 3, id 4: neither the chosen id 1 nor the menu's new id 5 moves it. An
    // explicit setCurrentId still does.
    EXPECT_EQ (overlay.getList().getTickedRow(), 3);
    overlay.setCurrentId (2);
    EXPECT_EQ (overlay.getList().getTickedRow(), 1);
    EXPECT_EQ (overlay.getCurrentId(), 2);
}

TEST (TouchMenuOverlayTitlebar, TheTopLevelTitleStartsFiftyFourPixelsFromTheLeft)
{
    TouchMenuOverlay overlay (false);
    overlay.setBounds (0, 0, 426, 800);
    auto menu = nestedMenu();
    menu->selectedId = 1;
    overlay.setMenu (menu);
    auto& bar = overlay.getMenuTitlebar();
    ASSERT_FALSE (bar.backButton.isVisible());
    EXPECT_EQ (bar.backButton.getBounds(), juce::Rectangle<int> (0, 0, 110, 110));
    // The tolerance leaves room for the blank space beside the first letter and its smoothed edge.
    EXPECT_NEAR (leftmostTitlePixel (bar), 54, 4);

    // The overlay still follows the menu, so this opens "Inner"; the title then starts where the
    // 110 pixel back button ends.
    menu->selectedId = 3;
    ASSERT_TRUE (bar.backButton.isVisible());
    EXPECT_NEAR (leftmostTitlePixel (bar), 110, 4);
}

TEST (TouchMenuOverlay, AChangedMenuIsShownAndTheListSizedAgain)
{
    TouchMenuOverlay overlay (false);
    auto menu = flatMenu (20);
    overlay.setMenu (menu);
    overlay.setBounds (0, 0, 426, 800);
    ASSERT_EQ (overlay.getList().getHeight(), 1600);

    // The overlay builds its rows again on the changed signal emitted next. The list's height must
    // grow with them, 21 * 80 = 1680, or the last row would lie outside it.
    menu->root->addItem (21, "Entry 21");
    menu->changed.emit();
    EXPECT_EQ (overlay.getList().getNumRows(), 21);
    EXPECT_EQ (overlay.getList().getHeight(), 1680); // the new row lies inside the list
}
