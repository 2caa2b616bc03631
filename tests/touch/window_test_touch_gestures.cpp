/*
 * Feeds a gesture processor with mouse events from a real window and compares the log it fills.
 * The flags choose the gestures and also affect one another: with double taps on, a single tap has
 * to wait, and with drags on, a movement ends a waiting long press. Late gestures come from
 * timers, so the tests pump messages until the log or the pending state shows the outcome.
 */
#include "touch/TouchGestures.h"

#include "touch/GestureLog.h"
#include "touch/WindowTestUtilities.h"

#include <gtest/gtest.h>

// Gestures from real JUCE mouse events in a real window.
namespace
{
struct GestureWindow
{
    explicit GestureWindow (int flags) : processor (&target, flags)
    {
        window.addAndMakeVisible (target);
        target.setBounds (100, 100, 100, 100);
        target.addAndMakeVisible (child);
        child.setBounds (10, 10, 20, 20);
        processor.addListener (&log);
    }

    TestWindow window;
    juce::Component target, child;
    GestureLog log;
    // Declared last: it is built after, and destroyed before, the target it watches and the log it
    // reports to.
    TouchGesturesProcessor processor;
};

const juce::Point<int> inside { 150, 150 };
// The child covers 110 to 130 in both directions of the window.
const juce::Point<int> onChild { 115, 115 };
const juce::Point<int> outside { 300, 250 };

TEST (TouchGesturesWindowTest, TapReleasedInsideAtOnceOutsideNever)
{
    GestureWindow w (TouchGesturesProcessor::tapGesture);
    w.window.click (inside);
    // With no double tap to wait for, the tap is already logged when the click returns.
    EXPECT_EQ (w.log.events, std::vector<std::string> { "tapped" });

    // A press on a child counts too: the processor watches the children.
    w.window.waitPastDoubleClick();
    w.window.click (onChild);
    EXPECT_EQ (w.log.count ("tapped"), 2);

    w.window.waitPastDoubleClick();
    w.window.press (inside);
    w.window.dragTo (outside);
    w.window.release (outside);
    EXPECT_EQ (w.log.count ("tapped"), 2);
}

TEST (TouchGesturesWindowTest, WithDoubleTapASingleClickTapsLate)
{
    GestureWindow w (TouchGesturesProcessor::tapGesture | TouchGesturesProcessor::doubleTapGesture);
    w.window.click (inside);
    EXPECT_TRUE (w.log.events.empty());
    EXPECT_TRUE (w.processor.isTapPending());
    ASSERT_TRUE (pumpUntil ([&] { return w.log.count ("tapped") == 1; }));
    EXPECT_FALSE (w.processor.isTapPending());
    // Lets messages already posted arrive, so that a second tap would be in the log before it is
    // compared.
    ASSERT_TRUE (testsupport::pumpPosted());
    EXPECT_EQ (w.log.events, std::vector<std::string> { "tapped" });
}

TEST (TouchGesturesWindowTest, ADoubleClickGivesOneDoubleTapAndNoTap)
{
    GestureWindow w (TouchGesturesProcessor::tapGesture | TouchGesturesProcessor::doubleTapGesture);
    w.window.click (inside);
    // There is no wait in between, so that JUCE counts the two clicks as a double click.
    w.window.click (inside);
    // A tap still pending would come when its timer fires: wait for that, however late.
    ASSERT_TRUE (pumpUntil ([&] { return ! w.processor.isTapPending(); }));
    ASSERT_TRUE (testsupport::pumpPosted());
    EXPECT_EQ (w.log.events, std::vector<std::string> { "doubleTapped" });
}

TEST (TouchGesturesWindowTest, DoubleTapAloneStillTapsLateAndADragCancelsIt)
{
    GestureWindow w (TouchGesturesProcessor::doubleTapGesture);
    // Released outside: the late tap does not look where.
    w.window.press (inside);
    w.window.dragTo (outside);
    w.window.release (outside);
    ASSERT_TRUE (pumpUntil ([&] { return w.log.count ("tapped") == 1; }));

    w.window.waitPastDoubleClick();
    w.window.click (inside);
    w.window.waitPastDoubleClick();
    w.window.press (inside);
    w.window.dragTo (inside + juce::Point<int> (5, 5));
    ASSERT_TRUE (pumpUntil ([&] { return ! w.processor.isTapPending(); }));
    ASSERT_TRUE (testsupport::pumpPosted());
    // The one tap is from the first part: neither the click after it nor the dragged press has
    // added another.
    EXPECT_EQ (w.log.count ("tapped"), 1);
    w.window.release (inside);
}

TEST (TouchGesturesWindowTest, LongPressStopsDragsAndTheTap)
{
    GestureWindow w (TouchGesturesProcessor::longPressGesture | TouchGesturesProcessor::dragGesture | TouchGesturesProcessor::tapGesture);
    w.window.press (inside);
    EXPECT_TRUE (w.processor.isLongPressPending());
    ASSERT_TRUE (pumpUntil ([&] { return w.log.count ("longPressed") == 1; }));
    // The long press has been reported, so until the release this same press gives neither drags
    // nor a tap.
    w.window.dragTo (inside + juce::Point<int> (10, 0));
    w.window.release (inside + juce::Point<int> (10, 0));
    EXPECT_EQ (w.log.events, std::vector<std::string> { "longPressed in" });

    // The next press behaves normally again.
    w.window.waitPastDoubleClick();
    w.window.click (inside);
    EXPECT_EQ (w.log.count ("tapped"), 1);
}

TEST (TouchGesturesWindowTest, MovingCancelsTheLongPressOnlyWithDrags)
{
    {
        GestureWindow w (TouchGesturesProcessor::longPressGesture | TouchGesturesProcessor::dragGesture);
        w.window.press (inside);
        // Three pixels are enough: with drags on, this movement is itself reported as a drag and
        // ends the waiting long press.
        w.window.dragTo (inside + juce::Point<int> (3, 0));
        // A long press still pending would come when its timer fires: wait for that, however late.
        ASSERT_TRUE (pumpUntil ([&] { return ! w.processor.isLongPressPending(); }));
        ASSERT_TRUE (testsupport::pumpPosted());
        EXPECT_EQ (w.log.count ("longPressed"), 0);
        EXPECT_EQ (w.log.count ("dragged"), 1);
        w.window.release (inside);
    }
    {
        GestureWindow w (TouchGesturesProcessor::longPressGesture);
        w.window.press (inside);
        // Without the drag flag, even leaving the target does not stop the long press.
        w.window.dragTo (outside);
        ASSERT_TRUE (pumpUntil ([&] { return w.log.count ("longPressed") == 1; }));
        // The pointer left the target that took the press.
        EXPECT_EQ (w.log.events, std::vector<std::string> { "longPressed out" });
        w.window.release (outside);
    }
}

TEST (TouchGesturesWindowTest, SmokeTestOfAllGesturesOnRealMouseEvents)
{
    GestureWindow w (TouchGesturesProcessor::allGestures & ~TouchGesturesProcessor::doubleTapGesture);
    w.window.press (inside);
    w.window.dragTo (inside + juce::Point<int> (4, -2));
    w.window.dragTo (outside);
    w.window.release (outside);

    // A drag logs the step since the previous position, then the distance from the press. (300,
    // 250) is 150,100 away from the press at (150, 150) and 146,102 away from the previous point
    // (154, 148).
    std::vector<std::string> expected { "pressed", "dragged 4,-2 4,-2", "dragged 146,102 150,100", "released" };
    EXPECT_EQ (w.log.events, expected);
    // The target spans 100 to 200 both ways, so (154, 148) is inside and (300, 250) is not.
    EXPECT_EQ (w.log.dragInside, (std::vector<bool> { true, false }));
}
} // namespace
