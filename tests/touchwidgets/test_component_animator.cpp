/*
 * Checks when completion callbacks of animated components run, are replaced or are dropped, and
 * when a child is told that its parent's visibility changed. The animation tests need a running
 * message loop, because the animator advances on a timer. They therefore pump messages before they
 * look at the counters.
 */
#include "touchwidgets/TlxComponentAnimator.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
// Dispatches messages for the whole given time, which suits checks that something does not happen;
// pumpUntil is used where an event is awaited.
void runFor (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

class VisibilityCounter : public juce::Component
{
public:
    void visibilityChanged() override { ++calls; }
    int calls = 0;
};
} // namespace

TEST (TlxComponentAnimator, OnlyTheLastCallbackOfAComponentRunsOnceAfterItsAnimation)
{
    juce::ComponentAnimator animator;
    TlxComponentAnimator tlx (animator);
    juce::Component c;
    c.setBounds (0, 0, 10, 10);

    int first = 0, second = 0;
    tlx.animateComponent (&c, { 100, 0, 10, 10 }, 1.0f, 40, false, 0.0, 0.0, [&] { ++first; });
    // This call comes while the first animation is still pending, so its callback takes the place
    // of the first one and a single entry remains.
    tlx.animateComponent (&c, { 200, 0, 10, 10 }, 1.0f, 40, false, 0.0, 0.0,
                          [&]
                          {
                              ++second;
                              EXPECT_EQ (c.getX(), 200);
                          });
    EXPECT_EQ (tlx.getNumPendingCallbacks(), 1);

    EXPECT_TRUE (testsupport::pumpUntil ([&] { return second != 0; }));
    // One more round of messages gives a surplus call the chance to show up in the counts below.
    ASSERT_TRUE (testsupport::pumpPosted());
    EXPECT_EQ (first, 0);
    EXPECT_EQ (second, 1);
    EXPECT_EQ (tlx.getNumPendingCallbacks(), 0);
}

TEST (TlxComponentAnimator, NoCallbackLeavesNoEntryAndADeletedComponentsCallbackIsDropped)
{
    juce::ComponentAnimator animator;
    TlxComponentAnimator tlx (animator);
    juce::Component kept;
    tlx.animateComponent (&kept, { 10, 0, 10, 10 }, 1.0f, 40, false, 0.0, 0.0);
    EXPECT_EQ (tlx.getNumPendingCallbacks(), 0);

    int calls = 0;
    {
        // The component dies at the end of this block, long before its 500 ms animation could
        // finish.
        juce::Component doomed;
        tlx.animateComponent (&doomed, { 100, 0, 10, 10 }, 1.0f, 500, false, 0.0, 0.0, [&] { ++calls; });
        EXPECT_EQ (tlx.getNumPendingCallbacks(), 1);
    }
    // The animator stops a deleted component's animation at once; its callback must not run.
    tlx.changeListenerCallback (&animator);
    runFor (100);
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (tlx.getNumPendingCallbacks(), 0);
}

TEST (TouchParentVisibilityWatcher, FollowsTheDirectParentAcrossReparenting)
{
    juce::Component first, second;
    first.setVisible (true);
    second.setVisible (true);
    VisibilityCounter child;
    first.addChildComponent (child);
    TouchParentVisibilityWatcher watcher (child);

    first.setVisible (false);
    EXPECT_EQ (child.calls, 1);

    second.addChildComponent (child);
    // A move may be reported more than once, so the later checks count from this snapshot instead
    // of a fixed number.
    const int afterMove = child.calls;
    EXPECT_GE (afterMove, 2); // the move itself is reported
    first.setVisible (true);
    EXPECT_EQ (child.calls, afterMove); // the old parent is no longer watched
    second.setVisible (false);
    EXPECT_EQ (child.calls, afterMove + 1);
}
