/*
 * Presses, drags and releases a push button and a toggle at fixed window positions and checks what
 * they report. A press puts the button down, leaving both button and target lifts it, and a
 * release counts only while it is down. The push button reports through a callback and two
 * signals, the toggle through a callback, releasedSignal and valueEdited; the fixtures collect
 * these in counters and lists for the tests to compare.
 */
#include "touch/TouchButtons.h"

#include "touch/WindowTestUtilities.h"

#include <gtest/gtest.h>

// Buttons pressed through JUCE's own mouse dispatch in a real window.
namespace
{
juce::Image squareImage()
{
    juce::Image image (juce::Image::ARGB, 8, 8, true);
    image.clear (image.getBounds(), juce::Colours::white);
    return image;
}

// Also the receiver that the signal connections are tied to.
struct Counts : Trackable
{
    int clicks = 0, released = 0, pressed = 0;
};

// A push button at (100, 100, 50, 50) with a touch target reaching 30 px further right.
struct PushWindow
{
    // counts is declared before button, so the counter this callback adds to exists before the
    // button and outlives it.
    PushWindow() : button ("Push", squareImage(), 36, [this] { ++counts.clicks; })
    {
        window.addAndMakeVisible (button);
        button.setBounds (100, 100, 50, 50);
        window.addAndMakeVisible (target);
        target.setBounds (100, 100, 80, 50);
        button.setTouchTarget (&target);
        button.releasedSignal.connect (&counts, [this] { ++counts.released; });
        button.pressedSignal.connect (&counts, [this] { ++counts.pressed; });
    }

    TestWindow window;
    Counts counts;
    TouchDrawableButton button;
    TouchTarget target;
};

const juce::Point<int> onButton { 120, 120 };
// x = 170 is past the button's right edge at 150 but before the target's at 180.
const juce::Point<int> onTargetOnly { 170, 120 };
const juce::Point<int> outside { 300, 250 };

TEST (TouchButtonsWindowTest, ClickInsideClicksOnce)
{
    PushWindow w;
    w.window.press (onButton);
    EXPECT_TRUE (w.button.isDown());
    EXPECT_TRUE (w.button.getOnComponent()->isVisible());
    EXPECT_FALSE (w.button.getOffComponent()->isVisible());
    w.window.release (onButton);
    EXPECT_EQ (w.counts.clicks, 1);
    EXPECT_EQ (w.counts.released, 1);
    EXPECT_EQ (w.counts.pressed, 1);
    EXPECT_FALSE (w.button.isDown());
    EXPECT_FALSE (w.button.getOnComponent()->isVisible());
}

TEST (TouchButtonsWindowTest, ReleasedOutsideButtonAndTargetDoesNothing)
{
    PushWindow w;
    w.window.press (onButton);
    w.window.dragTo (onTargetOnly); // still over the target: stays down
    EXPECT_TRUE (w.button.isDown());
    w.window.dragTo (outside);
    EXPECT_FALSE (w.button.isDown());
    w.window.release (outside);
    EXPECT_EQ (w.counts.clicks, 0);
    EXPECT_EQ (w.counts.released, 0);
}

TEST (TouchButtonsWindowTest, DraggedOutAndBackStillClicks)
{
    PushWindow w;
    w.window.press (onButton);
    w.window.dragTo (outside);
    // Coming back over the button puts it down again, so the release counts as if the pointer had
    // never left.
    w.window.dragTo (onButton);
    EXPECT_TRUE (w.button.isDown());
    w.window.release (onButton);
    EXPECT_EQ (w.counts.clicks, 1);
    EXPECT_EQ (w.counts.released, 1);
}

TEST (TouchButtonsWindowTest, ATouchTargetDrivesTheButton)
{
    PushWindow w;
    w.window.click (onTargetOnly);
    EXPECT_EQ (w.counts.clicks, 1);
    EXPECT_EQ (w.counts.released, 1);
}

TEST (TouchButtonsWindowTest, DisabledButtonIsFadedAndTakesNoClicks)
{
    PushWindow w;
    w.button.setEnabled (false);
    EXPECT_NEAR (w.button.getAlpha(), 0.3f, 1.0f / 255.0f); // JUCE keeps the alpha in a byte
    // The target follows both the enabled and the visible state of its button, so a disabled or
    // hidden button leaves no target showing.
    EXPECT_FALSE (w.target.isVisible());
    EXPECT_FALSE (w.button.enabledState.get());
    w.window.click (onButton);
    // A press from code is refused as well: the pressed counter is still 0 after both attempts.
    w.button.triggerPress();
    EXPECT_EQ (w.counts.clicks, 0);
    EXPECT_EQ (w.counts.pressed, 0);
    EXPECT_FALSE (w.button.isDown());

    w.button.setEnabled (true);
    EXPECT_FLOAT_EQ (w.button.getAlpha(), 1.0f);
    EXPECT_TRUE (w.target.isVisible());
    w.button.setVisible (false);
    EXPECT_FALSE (w.target.isVisible());
}

// toggles collects what the constructor's callback reports and edits what valueEdited reports; an
// entry is the new value, not the old one.
struct ToggleWindow
{
    explicit ToggleWindow (bool radio)
        : toggle (
            "Mode", [this] (bool v) { toggles.push_back (v); }, radio)
    {
        window.addAndMakeVisible (toggle);
        toggle.setBounds (100, 100, 50, 50);
        toggle.releasedSignal.connect (&counts, [this] { ++counts.released; });
        toggle.valueEdited.connect (&counts, [this] (bool v) { edits.push_back (v); });
    }

    TestWindow window;
    Counts counts;
    std::vector<bool> toggles, edits;
    TouchDrawableToggleButton toggle;
};

TEST (TouchButtonsWindowTest, ToggleSwitchesAndPreviewsWhilePressed)
{
    ToggleWindow w (false);
    w.window.press (onButton);
    EXPECT_TRUE (w.toggle.gestureChanged.get());
    EXPECT_TRUE (w.toggle.getOnComponent()->isVisible()); // off, pressed: previews on
    w.window.release (onButton);
    EXPECT_TRUE (w.toggle.value.get());
    EXPECT_FALSE (w.toggle.gestureChanged.get());
    EXPECT_EQ (w.toggles, std::vector<bool> { true });
    EXPECT_EQ (w.edits, std::vector<bool> { true });
    EXPECT_TRUE (w.toggle.getOnComponent()->isVisible());

    // Keeps the next press from being counted as the second half of a double click.
    w.window.waitPastDoubleClick();
    w.window.press (onButton);
    EXPECT_FALSE (w.toggle.getOnComponent()->isVisible()); // on, pressed: previews off
    w.window.release (onButton);
    EXPECT_FALSE (w.toggle.value.get());
    // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ (w.toggles, (std::vector<bool> { true, false }));
}

TEST (TouchButtonsWindowTest, RadioToggleThatIsOnStaysOn)
{
    ToggleWindow w (true);
    // Setting the value from code calls neither the callback nor valueEdited: both lists are still
    // empty at the end.
    w.toggle.value.set (true);
    w.window.press (onButton);
    // A plain toggle that is on previews off while pressed; a radio one keeps showing on, since
    // its release will not switch it off.
    EXPECT_TRUE (w.toggle.getOnComponent()->isVisible());
    w.window.release (onButton);
    EXPECT_TRUE (w.toggle.value.get());
    EXPECT_EQ (w.counts.released, 1);
    EXPECT_TRUE (w.toggles.empty());
    EXPECT_TRUE (w.edits.empty());
}
} // namespace
