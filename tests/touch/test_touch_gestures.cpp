/*
 * Feeds hand-made pointer records to the gestures processor and compares the reports its listeners
 * get with an expected list. Touches owns a target, a log and a processor with chosen flags, and
 * its down, move and up calls play one finger or the mouse each. The tests cover two-finger
 * gestures, drag distances, presses and releases, a processor without a target, and a listener
 * removed while a report is going out.
 */
#include "touch/TouchGestures.h"

#include "touch/GestureLog.h"

#include <gtest/gtest.h>

// Touch sources 1 and 2 fed in as event records (JUCE's Linux peer makes no touch sources).
namespace
{
using Event = TouchGesturesProcessor::PointerEvent;

struct Touches
{
    // The processor takes the target's address, so the target is declared before it. The log comes
    // before it too and so outlives the processor that reports to it.
    explicit Touches (int flags) : processor (&target, flags)
    {
        target.setBounds (0, 0, 100, 100);
        processor.addListener (&log);
    }

    // Source 0 is the mouse and the others are touches. The target sits at 0,0 without a parent,
    // so the same point serves as local and screen position.
    Event event (int source, juce::Point<int> screen, juce::Point<int> downAt)
    {
        Event e;
        e.sourceIndex = source;
        e.isTouch = source != 0;
        e.eventComponent = &target;
        e.originalComponent = &target;
        e.position = screen.toFloat();
        e.screenPosition = screen;
        e.mouseDownScreenPosition = downAt;
        e.eventTime = juce::Time::getCurrentTime();
        return e;
    }

    // The press point is stored per source and repeated in later moves and releases. There are
    // three slots, so a source must be 0, 1 or 2.
    void down (int source, juce::Point<int> p) { processor.handlePress (event (source, p, downAt[source] = p)); }
    void move (int source, juce::Point<int> p) { processor.handleDrag (event (source, p, downAt[source])); }
    void up (int source, juce::Point<int> p) { processor.handleRelease (event (source, p, downAt[source])); }

    juce::Component target;
    GestureLog log;
    TouchGesturesProcessor processor;
    juce::Point<int> downAt[3];
};

TEST (TouchGesturesRecordTest, TwoTouchesBeginEvenWithoutTheTwoTouchFlag)
{
    Touches t (0);
    t.down (1, { 10, 20 });
    // The press points span x from 10 to 40 and y from 5 to 20, which is the rectangle 10, 5, 30,
    // 15.
    t.down (2, { 40, 5 });
    t.move (1, { 0, 0 });
    t.up (1, { 0, 0 });
    t.up (2, { 40, 5 });

    // The area spans the two press points. Without the flag nothing changes, but the end is
    // reported whatever the flags.
    std::vector<std::string> expected { "began " + juce::Rectangle<int> (10, 5, 30, 15).toString().toStdString(), "ended" };
    EXPECT_EQ (t.log.events, expected);
}

TEST (TouchGesturesRecordTest, TwoTouchChangesAndEndsWithTheLastFinger)
{
    Touches t (TouchGesturesProcessor::twoTouchGesture);
    t.down (1, { 10, 10 });
    t.down (2, { 50, 30 });
    // The start area stays at 10, 10, 40, 20, while the current one now reaches from 10, 10 to 70,
    // 60 and so measures 60 by 50.
    t.move (2, { 70, 60 });
    EXPECT_TRUE (t.processor.isTwoTouchActive());
    t.up (2, { 70, 60 });
    EXPECT_EQ (t.log.count ("ended"), 0); // one finger lifted: nothing yet
    t.up (1, { 10, 10 });

    auto start = juce::Rectangle<int> (10, 10, 40, 20).toString().toStdString();
    auto now = juce::Rectangle<int> (10, 10, 60, 50).toString().toStdString();
    std::vector<std::string> expected { "began " + start, "changed " + start + " " + now, "ended" };
    EXPECT_EQ (t.log.events, expected);
    EXPECT_FALSE (t.processor.isTwoTouchActive());
}

TEST (TouchGesturesRecordTest, MouseNeverStartsATwoFingerGesture)
{
    Touches t (TouchGesturesProcessor::allGestures & ~TouchGesturesProcessor::longPressGesture);
    t.down (0, { 10, 10 });
    // A second press of the same mouse must not count as a second finger, nor may the extra
    // release further down end a gesture that never began.
    t.down (0, { 20, 20 });
    t.move (0, { 30, 30 });
    t.up (0, { 30, 30 });
    t.up (0, { 30, 30 });
    EXPECT_EQ (t.log.count ("began"), 0);
    EXPECT_EQ (t.log.count ("changed"), 0);
    EXPECT_EQ (t.log.count ("ended"), 0);
}

TEST (TouchGesturesRecordTest, DragsMeasureFromThePressPoint)
{
    Touches t (TouchGesturesProcessor::dragGesture);
    t.down (1, { 10, 10 });
    t.move (1, { 15, 8 });
    t.move (1, { 25, 4 });
    t.up (1, { 25, 4 });
    t.down (1, { 50, 50 });
    t.move (1, { 49, 52 });

    // Each report gives the step since the last position, then the total from the press. The
    // second move is 25 - 15 = 10 across as a step and 25 - 10 = 15 in total; the new press at 50,
    // 50 starts both again.
    std::vector<std::string> expected { "dragged 5,-2 5,-2", "dragged 10,-4 15,-6", "dragged -1,2 -1,2" };
    EXPECT_EQ (t.log.events, expected);
}

TEST (TouchGesturesRecordTest, PressesAndReleasesCarryTheirEvents)
{
    Touches t (TouchGesturesProcessor::pressGesture | TouchGesturesProcessor::releaseGesture);
    struct Positions : TouchGesturesListener
    {
        void pressed (const juce::MouseEvent& e) override { at = e.position; }
        juce::Point<float> at;
    } positions;
    t.processor.addListener (&positions);
    t.down (1, { 12, 34 });
    t.up (1, { 12, 34 });
    std::vector<std::string> expected { "pressed", "released" };
    EXPECT_EQ (t.log.events, expected);
    EXPECT_EQ (positions.at, juce::Point<float> (12.0f, 34.0f));
}

TEST (TouchGesturesRecordTest, ANullTargetReportsNothing)
{
    GestureLog log;
    // All gestures are switched on, so it is the missing target that keeps the log empty and
    // leaves no long press or tap waiting.
    TouchGesturesProcessor processor (nullptr, TouchGesturesProcessor::allGestures);
    processor.addListener (&log);
    Event e;
    e.sourceIndex = 1;
    processor.handlePress (e);
    e.sourceIndex = 2;
    processor.handlePress (e);
    processor.handleDrag (e);
    processor.handleRelease (e);
    processor.handleDoubleClick (e);
    EXPECT_TRUE (log.events.empty());
    EXPECT_FALSE (processor.isLongPressPending());
    EXPECT_FALSE (processor.isTapPending());
}

TEST (TouchGesturesRecordTest, AListenerRemovedDuringAReportIsSkipped)
{
    Touches t (TouchGesturesProcessor::pressGesture);
    struct Remover : TouchGesturesListener
    {
        void pressed (const juce::MouseEvent&) override { processor->removeListener (other); }
        TouchGesturesProcessor* processor = nullptr;
        TouchGesturesListener* other = nullptr;
    } remover;
    GestureLog second;
    remover.processor = &t.processor;
    remover.other = &second;
    t.processor.removeListener (&t.log);
    // Added ahead of the second log, so that it hears of the press first and removes that log
    // before its turn comes.
    t.processor.addListener (&remover);
    t.processor.addListener (&second);
    t.down (1, { 1, 1 });
    EXPECT_TRUE (second.events.empty());
}
} // namespace
