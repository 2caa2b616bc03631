/*
 * Tests how TouchRadioButton places its buttons and keeps one of them on. Entries are added with a
 * value and a cell number; setSize then lays out the cells, and getButton finds a button by its
 * value, not by its cell. The value property links the two sides: setting it switches the buttons,
 * and releasing a button sets it and reports an edit through valueEdited. Buttons have to be added
 * before setSize, because the expected bounds come from the layout which that call starts.
 */
#include "touch/TouchRadioButton.h"

#include "touch/DefinitionNames.h"

#include "touch/TouchTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
using EnvelopeType = DefinitionNames::EnvelopeType;

TEST (TouchRadioButtonTest, OneRowGridCells)
{
    // Zero columns puts the cells in a single row. A margin of 3 on each side leaves 300 x 50 for
    // three cells of 100.
    TouchRadioButton<int> radio (0, TouchRadioButton<int>::linesNoHeader, {}, juce::Colours::white);
    radio.addTextButton ("A", 0, 0, {});
    radio.addTextButton ("B", 1, 1, {});
    radio.addTextButton ("C", 2, 2, {});
    radio.setSize (306, 56);
    EXPECT_EQ (radio.getButton (0)->getBounds(), juce::Rectangle<int> (3, 3, 100, 50));
    EXPECT_EQ (radio.getButton (1)->getBounds(), juce::Rectangle<int> (103, 3, 100, 50));
    EXPECT_EQ (radio.getButton (2)->getBounds(), juce::Rectangle<int> (203, 3, 100, 50));
}

TEST (TouchRadioButtonTest, GridWithHeaderRoundsEachCell)
{
    // Two columns, two rows; row height 100 / 2.309 = 43.309, header 0.309 of a row (13.38).
    TouchRadioButton<int> radio (2, TouchRadioButton<int>::headerAndLines, "Mode", juce::Colours::white);
    for (int i = 0; i < 4; ++i)
        radio.addTextButton (juce::String (i), i, i, {});
    radio.setSize (206, 106);
    // The edges are rounded, not the heights: the first row runs from 3 + 13.38 = 16.38 to 59.69,
    // rounded 16 to 60, and the second from there to 103. The rows are 44 and 43 high but leave no
    // gap between them.
    EXPECT_EQ (radio.getButton (0)->getBounds(), juce::Rectangle<int> (3, 16, 100, 44));
    EXPECT_EQ (radio.getButton (1)->getBounds(), juce::Rectangle<int> (103, 16, 100, 44));
    EXPECT_EQ (radio.getButton (2)->getBounds(), juce::Rectangle<int> (3, 60, 100, 43));
    EXPECT_EQ (radio.getButton (3)->getBounds(), juce::Rectangle<int> (103, 60, 100, 43));
    EXPECT_EQ (radio.getHeaderLabel().getBounds(), juce::Rectangle<int> (0, 0, 206, 8));
    EXPECT_TRUE (radio.getHeaderLabel().isVisible());
    EXPECT_EQ (radio.getHeaderLabel().getText(), "Mode");
}

TEST (TouchRadioButtonTest, EntriesSharingACellAndRepeatedValues)
{
    TouchRadioButton<EnvelopeType> radio (1, TouchRadioButton<EnvelopeType>::headerNoLines, "Type", juce::Colours::white);
    auto* ad = radio.addTextButton ("AD", EnvelopeType::ad, 0, {});
    // This value has to differ from ad, because a repeated value is refused, as the next call
    // shows.
    auto* other = radio.addTextButton ("Other", static_cast<EnvelopeType> (1), 0, {});
    EXPECT_EQ (radio.addTextButton ("Again", EnvelopeType::ad, 1, {}), nullptr);
    EXPECT_EQ (radio.getNumEntries(), 2);
    // Counts cells, not entries: two entries share cell 0, and the refused one has not added cell
    // 1.
    EXPECT_EQ (radio.getCellCount(), 1);
    EXPECT_TRUE (ad->isVisible());
    EXPECT_FALSE (other->isVisible());
    radio.setSize (100, 60);
    // The hidden entry gets the same bounds as the visible one in its cell.
    EXPECT_EQ (ad->getBounds(), other->getBounds());
    EXPECT_TRUE (ad->isRadioMode());
}

TEST (TouchRadioButtonTest, LayoutStopsAtTheEndOfTheGrid)
{
    // A cell number beyond the grid used to keep the layout walking for ever.
    TouchRadioButton<int> radio (2, TouchRadioButton<int>::linesNoHeader, {}, juce::Colours::white);
    radio.addTextButton ("A", 0, 0, {});
    radio.addTextButton ("B", 1, 7, {});
    // Recognisable bounds make it visible whether the layout has touched this button, which sits
    // in cell 7 of a grid that has two.
    radio.getButton (1)->setBounds (1, 2, 3, 4);
    radio.setSize (206, 56);
    EXPECT_EQ (radio.getButton (0)->getBounds(), juce::Rectangle<int> (3, 3, 100, 50));
    EXPECT_EQ (radio.getButton (1)->getBounds(), juce::Rectangle<int> (1, 2, 3, 4));

    // A cell before the grid: the layout still places the grid's own cells, two columns of two
    // rows now, and leaves the stray entries where they are.
    radio.addTextButton ("C", 2, -1, {});
    // The size has to change, since setSize with the same size would not start a new layout. The
    // cells become (300 - 6) / 2 = 147 wide and (60 - 6) / 2 = 27 high.
    radio.setSize (300, 60);
    EXPECT_EQ (radio.getButton (0)->getBounds(), juce::Rectangle<int> (3, 3, 147, 27));
    EXPECT_EQ (radio.getButton (1)->getBounds(), juce::Rectangle<int> (1, 2, 3, 4));
    // Cell -1 was never placed, so the button still has the empty bounds it was created with.
    EXPECT_TRUE (radio.getButton (2)->getBounds().isEmpty());
}

TEST (TouchRadioButtonTest, ValueTurnsExactlyItsButtonOn)
{
    TouchRadioButton<bool> radio (0, TouchRadioButton<bool>::linesNoHeader, {}, juce::Colours::white);
    radio.addTextButton ("Off", false, 0, {});
    radio.addTextButton ("On", true, 1, {});
    EXPECT_TRUE (radio.getButton (false)->value.get()); // the initial value's button
    EXPECT_FALSE (radio.getButton (true)->value.get());

    Trackable log;
    int edits = 0;
    // The counter separates the two ways to change the value: setting it from code switches the
    // buttons without an edit, while a release counts as one.
    radio.valueEdited.connect (&log, [&edits] (bool) { ++edits; });
    radio.value.set (true);
    EXPECT_FALSE (radio.getButton (false)->value.get());
    EXPECT_TRUE (radio.getButton (true)->value.get());
    EXPECT_EQ (radio.currentButton.get(), radio.getButton (true));
    EXPECT_EQ (edits, 0);

    // A release of the off button (its press state or the container) selects its value.
    radio.getButton (false)->triggerRelease();
    EXPECT_FALSE (radio.value.get());
    EXPECT_EQ (edits, 1);
    EXPECT_FALSE (radio.getButton (true)->value.get());

    // Releasing the button already on changes nothing.
    radio.getButton (false)->triggerRelease();
    EXPECT_EQ (edits, 1);
}

TEST (TouchRadioButtonTest, FrameLinesByHeaderStyle)
{
    const auto line = juce::Colours::red;
    for (int style : { 0, 2 })
    {
        TouchRadioButton<int> radio (0, style, "H", line);
        radio.addButton (
            new TouchDrawableToggleButton ("A", std::make_unique<juce::Component>(), std::make_unique<juce::Component>(), {}, true), 0, 0);
        radio.setSize (100, 40);
        // Calls paint of the container alone, so the button inside adds nothing to the image and
        // just the frame lines are checked. Style 0 draws them, style 2 draws none.
        auto image = TouchTest::render (100, 40, [&] (juce::Graphics& g) { radio.paint (g); });
        if (style == 0)
        {
            EXPECT_TRUE (TouchTest::sameColour (image.getPixelAt (50, 0), line, 130)); // top line at y = 0.5
            EXPECT_TRUE (TouchTest::sameColour (image.getPixelAt (50, 39), line, 130));
        }
        else
        {
            EXPECT_EQ (TouchTest::countDiffering (image, image.getBounds(), juce::Colours::transparentBlack, 0), 0);
        }
    }
}

TEST (TouchRadioButtonTest, ExtremeTouchTargetsPreferLaterEntriesOnTies)
{
    TouchRadioButton<int> radio (0, 0, {}, juce::Colours::white);
    TouchTarget t0, t1, t2;
    // t0 and t1 share the left edge x = 10, t1 and t2 the top edge y = 20, so both searches run
    // into a tie. The later entry must win: t1 as leftmost and t2 as topmost.
    t0.setBounds (10, 50, 5, 5);
    t1.setBounds (10, 20, 5, 5);
    t2.setBounds (40, 20, 5, 5);
    // Without entries the search returns null, so callers have to check the result.
    EXPECT_EQ (radio.getLeftmostTouchTarget(), nullptr);
    radio.addTextButton ("A", 0, 0, {})->setTouchTarget (&t0);
    radio.addTextButton ("B", 1, 1, {})->setTouchTarget (&t1);
    radio.addTextButton ("C", 2, 2, {})->setTouchTarget (&t2);
    // This entry has no touch target, and the searches must pass over it.
    radio.addTextButton ("D", 3, 3, {});
    EXPECT_EQ (radio.getLeftmostTouchTarget(), &t1);
    EXPECT_EQ (radio.getTopmostTouchTarget(), &t2);
}
} // namespace
