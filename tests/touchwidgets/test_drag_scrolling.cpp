/*
 * Drives drag scrolling and flinging with made-up pointer events and hand-called timer ticks, so
 * distances and speeds are exact and no test waits for real time. A press is followed by drags
 * that first arm a threshold and move the view once they pass it; the inertial tracker turns timed
 * samples into a speed that a release may hand on to the fling. The last test checks what the
 * viewport reports about its visible area and its scroll bar.
 */
#include "touchwidgets/TouchViewport.h"

#include <gtest/gtest.h>

namespace
{
using PointerEvent = TouchGesturesProcessor::PointerEvent;

// A 100 x 500 vertical viewport over 100 x 10000 of content.
struct Scrolling
{
    // The content and the viewport get their sizes before the scroller is attached. Starting at
    // 2000, inside the possible 0 to 9500, leaves room to scroll either way.
    Scrolling()
    {
        content.setSize (100, 10000);
        // False keeps the viewport from deleting the content, which is a member here and is
        // destroyed after the viewport.
        viewport.setViewedComponent (&content, false);
        viewport.setBounds (0, 0, 100, 500);
        scroller = std::make_unique<ViewportDragScroller> (&viewport, ViewportDragScroller::vertical);
        viewport.setViewPosition (0, 2000);
    }

    int viewY() const { return viewport.getViewPosition().y; }

    juce::Component content;
    TouchViewport viewport;
    std::unique_ptr<ViewportDragScroller> scroller;
    juce::Time t0 { juce::Time::getCurrentTime() };
};

// One pointer; positions in viewport pixels, times in milliseconds after t0.
class Finger
{
public:
    Finger (Scrolling& s, int index, bool touch) : scrolling (s)
    {
        event.sourceIndex = index;
        event.isTouch = touch;
    }

    void press (int x, int y, int ms = 0)
    {
        // Set on a press and kept through the drags and the release that follow, as the start of
        // the whole gesture.
        event.mouseDownScreenPosition = scrolling.viewport.localPointToGlobal (juce::Point<int> (x, y));
        at (x, y, ms);
        scrolling.scroller->handlePress (event);
    }
    void drag (int x, int y, int ms = 0)
    {
        at (x, y, ms);
        scrolling.scroller->handleDrag (event);
    }
    void release (int x, int y, int ms = 0)
    {
        at (x, y, ms);
        scrolling.scroller->handleRelease (event);
    }

private:
    // Converts through the viewport and not the content, so a finger's position does not shift
    // when the view scrolls beneath it. This has to run before the event is handed to the
    // scroller.
    void at (int x, int y, int ms)
    {
        event.screenPosition = scrolling.viewport.localPointToGlobal (juce::Point<int> (x, y));
        event.eventTime = scrolling.t0 + juce::RelativeTime::milliseconds (ms);
    }

    Scrolling& scrolling;
    PointerEvent event;
};
} // namespace

TEST (ViewportDragScroller, TheViewFollowsOnlyPastThirtyPixelsFromTheFirstDragEvent)
{
    Scrolling s;
    Finger f (s, 0, false);
    f.press (50, 400);
    f.drag (50, 390); // arms at -10
    f.drag (50, 370); // 20 away
    f.drag (50, 360); // exactly 30 away: not yet
    EXPECT_EQ (s.viewY(), 2000);
    EXPECT_FALSE (s.scroller->scrolling.get());
    // The distance counts from the arming event at 390, not from the press at 400. The view then
    // moves by the step from 360 to 359 and does not catch up on the 31 pixels.
    f.drag (50, 359); // 31 away: follows from the last position seen
    EXPECT_TRUE (s.scroller->scrolling.get());
    EXPECT_EQ (s.viewY(), 2001);
    f.drag (50, 300);
    // 2001 plus the 59 pixels from 359 to 300.
    EXPECT_EQ (s.viewY(), 2060);
    f.release (50, 300, 500);
    EXPECT_FALSE (s.scroller->scrolling.get());
    EXPECT_FALSE (s.scroller->dragThreshold.dragging.get());
}

TEST (ViewportDragScroller, APressThatNeverPassedTheThresholdLeavesItArmed)
{
    Scrolling s;
    Finger f (s, 0, false);
    f.press (50, 400);
    f.drag (50, 380); // arms at -20
    f.release (50, 380);
    EXPECT_TRUE (s.scroller->dragThreshold.armed);

    f.press (50, 400);
    // Offsets count from each press, so the new +20 is compared with the -20 kept from the earlier
    // one, and this first drag event already passes the 30 pixels.
    f.drag (50, 420); // +20: 40 from the armed -20
    EXPECT_TRUE (s.scroller->dragThreshold.dragging.get());
}

TEST (ViewportDragScroller, TwoFingersMoveTheViewEightTimesAsFar)
{
    Scrolling s;
    Finger one (s, 1, true), two (s, 2, true);
    one.press (30, 400);
    two.press (70, 400);
    EXPECT_EQ (s.scroller->getTouchCount(), 2);
    one.drag (30, 390);
    one.drag (30, 350); // passes the threshold
    // Taken after the threshold was passed, so the difference covers one plain step: 10 pixels x 8
    // = 80.
    const int before = s.viewY();
    one.drag (30, 340);
    EXPECT_EQ (s.viewY() - before, 80);
}

TEST (ViewportDragScroller, ATwoFingerSwipeAcrossJumpsToAnEnd)
{
    Scrolling s;
    Finger one (s, 1, true), two (s, 2, true);
    one.press (10, 100);
    two.press (20, 100);
    one.drag (10, 110);
    one.drag (10, 150); // dragging; lastX stays 10
    ASSERT_TRUE (s.scroller->dragThreshold.dragging.get());
    one.drag (260, 150); // 250 across: no jump
    // Rules out just the end position, since the vertical drags before may already have moved the
    // view.
    EXPECT_NE (s.viewY(), 9500);
    one.drag (261, 150);
    // 261 - 10 = 251 is the first distance over 250. Moving right goes to the last position, 10000
    // - 500 = 9500, and moving left goes to 0.
    EXPECT_EQ (s.viewY(), 9500);
    one.drag (10, 150); // back 251 from the new lastX
    EXPECT_EQ (s.viewY(), 0);
}

TEST (InertialScrollTracker, AFlingAt1200PixelsPerSecondMovesAHundredThenFiveSixthsEachTick)
{
    Scrolling s;
    auto& inertial = s.scroller->getInertial();
    InertialScrollTracker tracker (inertial);
    tracker.mouseDown ({ 50, 400 }, s.t0);
    tracker.mouseDrag ({ 50, 340 }, s.t0 + juce::RelativeTime::milliseconds (50));
    // 60 pixels in 0.05 s; dragging upwards gives a positive speed.
    EXPECT_FLOAT_EQ (tracker.getVelocityY(), 1200.0f);
    tracker.mouseDrag ({ 50, 340 }, s.t0 + juce::RelativeTime::milliseconds (60)); // same place: kept
    EXPECT_FLOAT_EQ (tracker.getVelocityY(), 1200.0f);
    tracker.mouseUp ({ 50, 340 }, s.t0 + juce::RelativeTime::milliseconds (70));
    ASSERT_TRUE (inertial.scrolling.get());
    EXPECT_TRUE (inertial.isTimerRunning());
    EXPECT_EQ (inertial.getTimerInterval(), 50);

    inertial.timerCallback();
    EXPECT_EQ (s.viewY(), 2100);
    inertial.timerCallback(); // 100 x 5/6 = 83.33
    EXPECT_EQ (s.viewY(), 2183);
    inertial.timerCallback(); // 69.44
    EXPECT_EQ (s.viewY(), 2252);
    // The steps fit a velocity that starts at 600, half the tracked speed: each is a sixth of what
    // is left, 600 / 6 = 100, then 500 / 6 = 83.33, and five sixths remain.
    EXPECT_NEAR (inertial.velocityY.get(), 600.0f * std::pow (5.0f / 6.0f, 3.0f), 0.01f);

    // Step n is 100 x (5/6)^(n-1): below half a pixel from n = 31 on, well within the budget.
    int ticks = 3;
    // The cap turns a timer that does not stop into a wrong count instead of an endless loop.
    while (inertial.isTimerRunning() && ticks < 200)
    {
        inertial.timerCallback();
        ++ticks;
    }
    // Step 30 is still about 0.505 pixels and step 31 about 0.421, so the timer stops on tick 31.
    EXPECT_EQ (ticks, 31);
    // The flag outlasts the timer and still reads true once the movement has ended.
    EXPECT_TRUE (inertial.scrolling.get());
}

TEST (InertialScrollTracker, LateOrSlowReleasesDoNotFling)
{
    Scrolling s;
    auto& inertial = s.scroller->getInertial();
    // One tracker serves the three cases below, each beginning with its own mouseDown.
    InertialScrollTracker tracker (inertial);
    auto ms = [&] (int m) { return s.t0 + juce::RelativeTime::milliseconds (m); };

    tracker.mouseDown ({ 50, 400 }, ms (0));
    tracker.mouseDrag ({ 50, 340 }, ms (50));
    tracker.mouseUp ({ 50, 340 }, ms (150)); // 0.1 s after the last sample
    EXPECT_FALSE (inertial.scrolling.get());

    // Samples closer than 50 ms apart are not taken: the speeds stay 0.
    tracker.mouseDown ({ 50, 400 }, ms (0));
    tracker.mouseDrag ({ 50, 300 }, ms (30));
    tracker.mouseUp ({ 50, 300 }, ms (40));
    EXPECT_FALSE (inertial.scrolling.get());

    // A pause of more than 0.1 s restarts the tracking from that event.
    tracker.mouseDown ({ 50, 400 }, ms (0));
    tracker.mouseDrag ({ 50, 340 }, ms (50));
    tracker.mouseDrag ({ 50, 330 }, ms (200));
    // 200 - 50 = 150 ms is over the limit, so the earlier 1200 pixels per second are dropped.
    EXPECT_FLOAT_EQ (tracker.getVelocityY(), 0.0f);
    // Just 10 ms after the last event, so it is the missing speed and not a late release that
    // prevents the fling.
    tracker.mouseUp ({ 50, 330 }, ms (210));
    EXPECT_FALSE (inertial.scrolling.get());
}

TEST (TouchViewport, ReportsItsAreaAndCarriesTheTouchScrollBar)
{
    Scrolling s;
    EXPECT_EQ (s.viewport.viewY.get(), 2000);
    EXPECT_EQ (s.viewport.viewHeight.get(), 500);
    // 500 of 10000 pixels are visible.
    EXPECT_FLOAT_EQ (s.viewport.visibleHeightProportion.get(), 0.05f);
    ASSERT_NE (s.viewport.getTouchScrollBar(), nullptr);
    // The viewport's own vertical bar is the touch bar itself, not a second one beside it.
    EXPECT_EQ (&s.viewport.getVerticalScrollBar(), s.viewport.getTouchScrollBar());
    EXPECT_EQ (s.viewport.getScrollBarThickness(), 12);
    EXPECT_EQ (s.viewport.getTouchScrollBar()->getWidth(), 12);
    EXPECT_FALSE (s.viewport.isHorizontalScrollBarShown());
}
