/*
 * Exercises ExtendedComboBox without opening a menu window. ProbeComboBox overrides launchMenu,
 * notes the items it is given and keeps the completion callback; a test then calls finished with
 * an item id to play the user's pick, or with 0 for a dismissed menu. Selection and listener calls
 * arrive through the message queue, so pumpPosted has to run between finished and the checks.
 */
#include "touch/ExtendedComboBox.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
// Captures the shown menu instead of opening a window.
struct ProbeComboBox : ExtendedComboBox
{
    ProbeComboBox() : ExtendedComboBox ("probe", Style::simple, juce::Colours::white, juce::Font (12.0f)) {}

    void launchMenu (juce::PopupMenu& menu, const juce::PopupMenu::Options&, std::function<void (int)> done) override
    {
        // The record is cleared at each launch, so shown and ticks describe the latest menu only,
        // while launches keeps counting.
        shown.clear();
        ticks = 0;
        // The true makes the iterator go into submenus as well: a submenu's own line comes first,
        // then its items.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            shown.add (it.getItem().text);
            ticks += it.getItem().isTicked ? 1 : 0;
        }
        ++launches;
        // Kept and not called, so the menu counts as open until the test decides on the result.
        finished = std::move (done);
    }

    juce::StringArray shown;
    int ticks = 0, launches = 0;
    std::function<void (int)> finished;
};

struct Counter : juce::ComboBox::Listener
{
    int changes = 0;
    void comboBoxChanged (juce::ComboBox*) override { ++changes; }
};

struct RightClicks : RightClickListener
{
    int count = 0;
    void rightClicked (ExtendedComboBox&) override { ++count; }
};
} // namespace

TEST (ExtendedComboBox, PopupShowsTheMenuAsBuilt)
{
    ProbeComboBox box;
    box.showPopup();
    EXPECT_EQ (box.launches, 1);
    EXPECT_TRUE (box.shown.isEmpty()); // no placeholder line

    juce::PopupMenu sub;
    sub.addItem (2, "Inner");
    box.getRootMenu()->addItem (1, "Top");
    box.getRootMenu()->addSubMenu ("Group", sub);
    // Item 2 sits in the submenu; it is selected silently so that the tick check below has a
    // selected item to find.
    box.setSelectedId (2, juce::dontSendNotification);
    Counter counter;
    box.addListener (&counter);

    // Shown twice in a row: the second menu must hold the same three lines, with nothing added by
    // the first showing.
    box.showPopup();
    box.showPopup();
    EXPECT_EQ (box.shown, juce::StringArray ({ "Top", "Group", "Inner" }));
    // The menu is shown without a tick even though item 2 is selected.
    EXPECT_EQ (box.ticks, 0);

    box.finished (1);
    EXPECT_EQ (counter.changes, 0); // asynchronous
    ASSERT_TRUE (testsupport::pumpPosted());
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (counter.changes, 1);

    box.showPopup();
    // A result of 0 stands for a menu closed without a pick and leaves the selection at 1.
    box.finished (0);
    ASSERT_TRUE (testsupport::pumpPosted());
    EXPECT_EQ (box.getSelectedId(), 1);
    box.removeListener (&counter);

    // The callback of a deleted box touches nothing.
    std::function<void (int)> late;
    {
        ProbeComboBox gone;
        gone.showPopup();
        // Copied out, because the box and its own copy of the callback are destroyed at the end of
        // this block.
        late = gone.finished;
    }
    late (3);
}

// A pick from the menu selects its item and tells the listeners once. JUCE's box tells them of a
// change of item only: a pick of the item already selected tells them when the box is set to.
TEST (ExtendedComboBox, APickOfTheSelectedItemTellsTheListenersWhenAsked)
{
    struct Case
    {
        bool notifiesPickOfSelected;
        int picked;
        int changesHeard;
    };
    // The box starts on item 2, so picking 2 repeats the selection and picking 1 changes it. Only
    // the repeat depends on the setting; a change is heard once either way.
    for (const auto& c : { Case { false, 2, 0 }, Case { true, 2, 1 }, Case { false, 1, 1 }, Case { true, 1, 1 } })
    {
        SCOPED_TRACE (juce::String (c.notifiesPickOfSelected ? "notifying, " : "") + "item " + juce::String (c.picked));
        ProbeComboBox box;
        box.getRootMenu()->addItem (1, "One");
        box.getRootMenu()->addItem (2, "Two");
        box.setSelectedId (2, juce::dontSendNotification);
        box.setNotifiesPickOfSelectedItem (c.notifiesPickOfSelected);
        Counter counter;
        box.addListener (&counter);

        box.showPopup();
        box.finished (c.picked);
        ASSERT_TRUE (testsupport::pumpPosted());
        EXPECT_EQ (counter.changes, c.changesHeard);
        EXPECT_EQ (box.getSelectedId(), c.picked);
        EXPECT_EQ (box.getText(), c.picked == 1 ? "One" : "Two");
        // The counter is declared after the box and so destroyed before it; it is removed first so
        // that the box does not keep a pointer to it.
        box.removeListener (&counter);
    }
}

TEST (ExtendedComboBox, ColoursAndRightClicks)
{
    ExtendedComboBox box ("b", DefinitionNames::ComboBoxStyle::outlined, juce::Colours::red, juce::Font (10.0f));
    // The one colour given to the constructor serves for both the text and the arrow.
    EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), juce::Colours::red);
    EXPECT_EQ (box.findColour (juce::ComboBox::arrowColourId), juce::Colours::red);
    EXPECT_EQ (box.findColour (juce::ComboBox::backgroundColourId), juce::Colour::fromRGB (40, 40, 43));
    EXPECT_EQ (box.getTextInset(), 2);
    box.setTextColour (juce::Colours::blue);
    EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), juce::Colours::blue);

    RightClicks clicks;
    box.setRightClickListener (&clicks);
    box.setBounds (0, 0, 100, 20);
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // The event is built by hand with the right button as its only modifier and passed straight to
    // mouseDown.
    const juce::MouseEvent right (source, {}, juce::ModifierKeys::rightButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &box, &box,
                                  juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    box.mouseDown (right);
    EXPECT_EQ (clicks.count, 1);
    // A right click goes to its listener and does not open the menu.
    EXPECT_FALSE (box.isPopupActive());
}

// Showing the menu leaves the box's own menu without a hold on the look-and-feel: once the box
// no longer uses it, it can go without JUCE's warning that something still uses it.
TEST (ExtendedComboBox, ShowingTheMenuKeepsNoHoldOnTheLookAndFeel)
{
    ProbeComboBox box;
    box.getRootMenu()->addItem (1, "Only");
    auto lookAndFeel = std::make_unique<juce::LookAndFeel_V4>();
    box.setLookAndFeel (lookAndFeel.get());
    box.showPopup();
    box.finished (0);
    ASSERT_EQ (box.shown, juce::StringArray ({ "Only" }));
    // The box holds only a plain pointer to the look-and-feel, so it has to be detached before the
    // object is deleted below.
    box.setLookAndFeel (nullptr);

    // Capturing starts just before the deletion, so any line found comes from the destruction
    // itself.
    testsupport::LogCapture log;
    lookAndFeel.reset();
    EXPECT_TRUE (log.lines.isEmpty()) << log.lines.joinIntoString ("\n");
}
