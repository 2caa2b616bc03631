/*
 * Checks how TouchList turns the entries of one menu level into rows, moves the focus between them
 * and reports a choice, a sub-menu or a step back through signals. Rows are activated and focus
 * callbacks called directly, so the list needs no window. plainMenu gives row i the id i + 1;
 * since the two differ, a list that reported a row index in place of an id would be noticed.
 */
#include "touchwidgets/TouchList.h"

#include <gtest/gtest.h>

namespace
{
// Rows 0 ... n-1 with ids 1 ... n; `disabled` lists the rows whose entries are disabled.
std::shared_ptr<MenuItem> plainMenu (int n, std::set<int> disabled = {})
{
    auto root = std::make_shared<MenuItem>();
    for (int i = 0; i < n; ++i)
        root->addItem (i + 1, "Entry " + juce::String (i + 1), disabled.count (i) == 0);
    return root;
}

struct ChosenLog
{
    explicit ChosenLog (TouchList& list)
    {
        list.itemChosen.connect (&receiver, [this] (const int& id) { ids.push_back (id); });
    }
    Trackable receiver;
    std::vector<int> ids;
};
} // namespace

TEST (TouchList, EmptySubMenusGetNoRowAndSubMenusGetAnArrow)
{
    auto root = std::make_shared<MenuItem>();
    root->addItem (7, "Plain");
    // A sub-menu without entries gets no row, so "Full", the third child, is row 1.
    root->addSubMenu ("Empty");
    auto full = root->addSubMenu ("Full");
    full->addItem (8, "Inside");

    TouchList list (false);
    list.setBounds (0, 0, 400, 400);
    list.setMenu (root, 0);
    ASSERT_EQ (list.getNumRows(), 2);
    EXPECT_EQ (list.getRow (0)->text, "Plain");
    EXPECT_EQ (list.getRow (0)->kind, TouchList::ListItem::plain);
    EXPECT_EQ (list.getRow (0)->index, 0);
    EXPECT_EQ (list.getRow (1)->text, "Full");
    EXPECT_EQ (list.getRow (1)->kind, TouchList::ListItem::subMenuRow);
    EXPECT_EQ (list.getRow (1)->index, 1);
    EXPECT_EQ (list.getRow (1)->getBounds(), juce::Rectangle<int> (0, 80, 400, 80));
    // Row bounds follow from the index alone, 3 * 80 = 240, even though the list has two rows.
    EXPECT_EQ (list.getRowBounds (3), juce::Rectangle<int> (0, 240, 400, 80));

    // The arrow is drawn on the sub-menu row only: white pixels near its right end.
    auto brightAtRight = [] (TouchList::ListItem& row)
    {
        juce::Image image (juce::Image::ARGB, 400, 80, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        row.paint (g);
        // Scans the 16 pixel wide strip that ends 24 pixels before the right edge, columns 360 to
        // 375, where the arrow is drawn.
        for (int y = 0; y < 80; ++y)
            for (int x = 400 - 24 - 16; x < 400 - 24; ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.9f)
                    return true;
        return false;
    };
    EXPECT_FALSE (brightAtRight (*list.getRow (0)));
    EXPECT_TRUE (brightAtRight (*list.getRow (1)));

    std::vector<juce::String> titles;
    Trackable receiver;
    // Title and number of children go into one string, so "Full:1" also shows that the sub-menu
    // handed over is the one with a single entry.
    list.subMenuRequested.connect (&receiver, [&] (const MenuData& d)
                                   { titles.push_back (d.title + ":" + juce::String ((int) d.menu->children.size())); });
    list.getRow (1)->activate();
    list.getRow (1)->handleHWCommand (1);
    list.getRow (0)->handleHWCommand (1); // a plain row opens nothing
    EXPECT_EQ (titles, (std::vector<juce::String> { "Full:1", "Full:1" }));
}

TEST (TouchList, MoveFocusSkipsDisabledRowsAndStaysWhenNoneIsLeft)
{
    struct Case
    {
        std::set<int> disabled;
        int from, step, expected;
    };
    // The step first leads to a row, kept within the list, and the search then goes on in the same
    // direction past disabled rows. From 5 by -3 the target is 2; with 1 and 2 disabled it ends at
    // 0, and with 0 disabled too the focus stays at 5, although 3 and 4 are enabled.
    const Case cases[] = {
        { {}, 5, -3, 2 },       { { 2 }, 5, -3, 1 }, { { 1, 2 }, 5, -3, 0 }, { { 0, 1, 2 }, 5, -3, 5 }, { {}, 9, +1, 9 }, // the last row
        { { 8, 9 }, 7, +1, 7 },                                                                  // only disabled rows ahead
        { { 6 }, 5, +1, 7 },    { {}, 0, +3, 3 },    { {}, 2, -20, 0 },      { { 5 }, 4, 0, 4 }, // a step of 0 changes nothing
    };
    for (const auto& c : cases)
    {
        TouchList list (false);
        list.setMenu (plainMenu (10, c.disabled), c.from);
        // True also when the focus stays where it was.
        EXPECT_TRUE (list.moveFocus (c.step));
        EXPECT_EQ (list.focusedRow.get(), c.expected) << "from " << c.from << " step " << c.step;
    }

    // An encoder step of 0 on a disabled middle row returns.
    TouchList list (false);
    list.setMenu (plainMenu (3, { 1 }), 1);
    // Walking on in the direction of a zero step would never leave the disabled row, so the call
    // has to end with the focus unchanged.
    list.getRow (1)->hwEncoder (0, false);
    EXPECT_EQ (list.focusedRow.get(), 1);
}

TEST (TouchList, LeavingWithoutAChoiceReportsMinusOneOnce)
{
    TouchList list (false);
    ChosenLog log (list);
    list.setMenu (plainMenu (3, { 1 }), 0);

    list.getRow (1)->activate(); // disabled: nothing
    EXPECT_TRUE (log.ids.empty());

    // No row holds the keyboard focus here, so the callback counts as leaving the list.
    list.focusOfChildComponentChanged (juce::Component::focusChangedDirectly);
    EXPECT_EQ (log.ids, (std::vector<int> { -1 }));

    list.getRow (2)->handleHWKey (HWFocusable::enterKey);
    EXPECT_EQ (log.ids, (std::vector<int> { -1, 3 }));
    list.focusOfChildComponentChanged (juce::Component::focusChangedDirectly);
    EXPECT_EQ (log.ids.size(), 2u); // after a choice, leaving says nothing

    list.setMenu (plainMenu (0), 0);
    list.focusGained (juce::Component::focusChangedDirectly);
    EXPECT_EQ (log.ids.back(), -1);
    EXPECT_EQ (log.ids.size(), 3u); // the empty list reports no choice when it gets the focus
}

TEST (TouchList, TickedRowAndDefaultFocusable)
{
    TouchList list (false);
    list.setMenu (plainMenu (4), 0);
    list.setTickedRow (2);
    EXPECT_TRUE (list.getRow (2)->ticked);
    // Ticking a row also moves the focus to it, and -1 takes away both.
    EXPECT_EQ (list.focusedRow.get(), 2);
    EXPECT_EQ (list.getDefaultHWFocusable(), list.getRow (2));
    list.setTickedRow (-1);
    EXPECT_FALSE (list.getRow (2)->ticked);
    EXPECT_EQ (list.focusedRow.get(), -1);
    EXPECT_EQ (list.getDefaultHWFocusable(), nullptr);

    std::vector<int> backs;
    Trackable receiver;
    list.backRequested.connect (&receiver, [&] { backs.push_back (1); });
    // Command 0 asks for a step back and is consumed; command 4 is refused and asks for nothing.
    EXPECT_TRUE (list.getRow (0)->handleHWCommand (0));
    EXPECT_FALSE (list.getRow (0)->handleHWCommand (4));
    EXPECT_EQ (backs.size(), 1u);
}

TEST (TouchList, ANumberedRowWithoutNumberShowsADashOnePixelWide)
{
    TouchList list (false);
    TouchList::ListItem dash (&list, "x", &list.tickImage, TouchList::idWithoutNumber, 4, true, 1, 0, 0, nullptr);
    EXPECT_EQ (dash.getNumberText(), "-");
    EXPECT_EQ (dash.getNumberColumnWidth(), 1);

    // The text comes from the index, 4 + 1 = 5, while the column width comes from the id. An id of
    // 9 gives 9 / 10 = 0, one digit, and so the narrower column compared below.
    TouchList::ListItem numbered (&list, "x", &list.tickImage, 123, 4, true, 1, 0, 0, nullptr);
    EXPECT_EQ (numbered.getNumberText(), "5");
    // 123 / 10 = 12 has two digits: "99999" is the widest number.
    EXPECT_GT (numbered.getNumberColumnWidth(),
               TouchList::ListItem (&list, "x", nullptr, 9, 0, true, 1, 0, 0, nullptr).getNumberColumnWidth());

    TouchList::ListItem plain (&list, "x", &list.tickImage, 123, 4, true, 0, 0, 0, nullptr);
    EXPECT_EQ (plain.getNumberColumnWidth(), 0);
}

TEST (TouchList, BuiltInImagesHaveTheirSizes)
{
    TouchList list (false);
    EXPECT_EQ (list.tickImage.getBounds(), juce::Rectangle<int> (0, 0, 24, 24));
    TouchList::ListItem row (&list, "x", &list.tickImage, 1, 0, true, 0, 0, 1, nullptr);
    EXPECT_EQ (row.arrowImage.getBounds(), juce::Rectangle<int> (0, 0, 16, 16));
}
