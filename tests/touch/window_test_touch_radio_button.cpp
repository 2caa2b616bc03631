/*
 * Slides a press over a row of three radio buttons and checks which one is down and which value
 * the group ends with. During the press the down state moves with the pointer; the value changes,
 * and is reported, on release over another button. Leaving the grid puts the current value's
 * button down again, so a release out there alters nothing.
 */
#include "touch/TouchRadioButton.h"

#include "touch/WindowTestUtilities.h"

#include <gtest/gtest.h>

// A press sliding across a radio grid, through JUCE's own mouse dispatch.
namespace
{
struct RadioWindow
{
    RadioWindow() : radio (0, TouchRadioButton<int>::linesNoHeader, {}, juce::Colours::white)
    {
        radio.addTextButton ("A", 0, 0, {});
        radio.addTextButton ("B", 1, 1, {});
        radio.addTextButton ("C", 2, 2, {});
        window.addAndMakeVisible (radio);
        // 306 less 3 px at each end leaves 300 for three columns: A from 53 to 153, B to 253, C to
        // 353.
        radio.setBounds (50, 50, 306, 56); // cells 100 wide from x = 53
        radio.valueEdited.connect (&log, [this] (int v) { edits.push_back (v); });
    }

    TouchDrawableToggleButton& button (int v) { return *radio.getButton (v); }

    TestWindow window;
    TouchRadioButton<int> radio;
    Trackable log;
    std::vector<int> edits;
};

const juce::Point<int> onA { 100, 80 };
const juce::Point<int> onB { 200, 80 };
const juce::Point<int> onC { 300, 80 };
// x = 200 is still in B's column, but y = 250 is below the grid, which ends at 106.
const juce::Point<int> outside { 200, 250 };

TEST (TouchRadioButtonWindowTest, SlidingFromAToBSelectsB)
{
    RadioWindow w;
    ASSERT_EQ (w.radio.value.get(), 0);
    w.window.press (onA);
    w.window.dragTo (onB);
    EXPECT_TRUE (w.button (1).isDown());
    EXPECT_FALSE (w.button (0).isDown());
    w.window.release (onB);

    EXPECT_EQ (w.radio.value.get(), 1);
    EXPECT_EQ (w.edits, std::vector<int> { 1 });
    EXPECT_FALSE (w.button (0).value.get());
    EXPECT_TRUE (w.button (1).value.get());
    EXPECT_FALSE (w.button (2).value.get());
}

TEST (TouchRadioButtonWindowTest, SlidingOutRestoresTheCurrentValuesButton)
{
    RadioWindow w;
    w.window.press (onB);
    w.window.dragTo (onC);
    EXPECT_TRUE (w.button (2).isDown());
    w.window.dragTo (outside);
    // A was not pressed: it goes down because 0 is still the current value.
    EXPECT_TRUE (w.button (0).isDown());
    EXPECT_FALSE (w.button (2).isDown());
    EXPECT_TRUE (w.button (0).getOnComponent()->isVisible());
    w.window.release (outside);

    EXPECT_EQ (w.radio.value.get(), 0);
    EXPECT_TRUE (w.edits.empty());
    EXPECT_TRUE (w.button (0).value.get());
    EXPECT_FALSE (w.button (2).value.get());
}

TEST (TouchRadioButtonWindowTest, PressingTheButtonThatIsOnChangesNothing)
{
    RadioWindow w;
    w.window.click (onA);
    EXPECT_EQ (w.radio.value.get(), 0);
    EXPECT_TRUE (w.edits.empty());
    EXPECT_TRUE (w.button (0).value.get());
    EXPECT_TRUE (w.button (0).getOnComponent()->isVisible());
}

TEST (TouchRadioButtonWindowTest, ATapOnAnotherButtonIsHandledOnce)
{
    RadioWindow w;
    w.window.click (onC);
    EXPECT_EQ (w.radio.value.get(), 2);
    // A single entry: the tap is not reported a second time.
    EXPECT_EQ (w.edits, std::vector<int> { 2 });
    EXPECT_TRUE (w.button (2).getOnComponent()->isVisible());
    EXPECT_FALSE (w.button (0).getOnComponent()->isVisible());
}

TEST (TouchRadioButtonWindowTest, DisabledRadioFadesAndHidesTargets)
{
    RadioWindow w;
    TouchTarget target;
    w.window.addAndMakeVisible (target);
    // Only this button has a target, and disabling the whole group must reach it.
    w.button (1).setTouchTarget (&target);
    w.radio.setEnabled (false);
    // JUCE stores the alpha in a byte: 0.3 * 255 = 76.5 becomes 76 or 77, either less than one
    // step from 0.3.
    EXPECT_NEAR (w.radio.getAlpha(), 0.3f, 1.0f / 255.0f);
    EXPECT_FALSE (target.isVisible());
    w.radio.setEnabled (true);
    EXPECT_TRUE (target.isVisible());
    EXPECT_NEAR (w.radio.getAlpha(), 1.0f, 1.0f / 255.0f);
}
} // namespace
