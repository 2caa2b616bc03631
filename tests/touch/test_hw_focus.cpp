#include "touch/HWFocus.h"
#include "touch/TouchTarget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
struct Focusable : TouchHWFocusable
{
    Focusable (std::vector<std::string>& l, std::string n) : log (l), name (std::move (n)) {}
    void hwFocusGained() override { log.push_back (name + " gained"); }
    void hwFocusLost() override { log.push_back (name + " lost"); }
    void hwEncoder (signed char steps, bool fine) override { log.push_back (name + " " + std::to_string (steps) + (fine ? " fine" : "")); }

    std::vector<std::string>& log;
    std::string name;
};

TEST (HWFocusTest, OwnerHandOverOrder)
{
    std::vector<std::string> log;
    Focusable a (log, "a"), b (log, "b");
    a.grabHWFocus();
    a.grabHWFocus(); // again: nothing
    b.grabHWFocus();
    EXPECT_EQ (log, (std::vector<std::string> { "a gained", "a lost", "b gained" }));
    EXPECT_TRUE (b.hasHWFocus());
    EXPECT_EQ (HWFocusable::getCurrentHWFocus(), &b);
}

TEST (HWFocusTest, ANonAcceptingFocusableNeverTakesIt)
{
    std::vector<std::string> log;
    Focusable a (log, "a"), b (log, "b");
    a.grabHWFocus();
    b.acceptsHWFocus = false;
    b.grabHWFocus();
    EXPECT_TRUE (a.hasHWFocus());
    EXPECT_EQ (log, std::vector<std::string> { "a gained" });
}

TEST (HWFocusTest, DestroyingTheOwnerLeavesNoneAndTellsNobody)
{
    std::vector<std::string> log;
    {
        Focusable a (log, "a");
        a.grabHWFocus();
    }
    EXPECT_EQ (HWFocusable::getCurrentHWFocus(), nullptr);
    EXPECT_EQ (log, std::vector<std::string> { "a gained" });

    // Destroying a focusable that is not the owner leaves the owner alone.
    Focusable b (log, "b");
    b.grabHWFocus();
    {
        Focusable c (log, "c");
    }
    EXPECT_TRUE (b.hasHWFocus());
}

TEST (HWFocusTest, StepsReachTheEncoder)
{
    std::vector<std::string> log;
    Focusable a (log, "a");
    a.hwStepUp (true);
    a.hwStepDown (false);
    EXPECT_EQ (log, (std::vector<std::string> { "a 1 fine", "a -1" }));
    EXPECT_FALSE (a.handleHWCommand (1));
}

TEST (HWFocusTest, HighlightStyleDefaults)
{
    std::vector<std::string> log;
    Focusable a (log, "a");
    EXPECT_EQ (a.highlightFill.getAlpha(), 26);
    EXPECT_EQ (a.highlightOutline, juce::Colour::fromRGB (232, 31, 64));
    EXPECT_EQ (a.highlightBorder, juce::BorderSize<int> (15));
    a.setHighlightBorder (0, 15, 0, 0);
    EXPECT_EQ (a.highlightBorder, juce::BorderSize<int> (15, 0, 0, 0));
    EXPECT_TRUE (a.enabledState.get());
}

struct Targettable : juce::Component, TouchTargettable
{
    explicit Targettable (std::vector<std::string>& l, std::string n) : log (l), name (std::move (n)) {}
    void touchTargetChanged() override { log.push_back (name + (getTouchTarget() != nullptr ? " target" : " none")); }
    void pressed (const juce::MouseEvent&) override { log.push_back (name + " pressed"); }
    std::vector<std::string>& log;
    std::string name;
};

TEST (TouchTargetTest, TargettablesHearTheirTargetInOrderAndTheLastOwnsIt)
{
    std::vector<std::string> log;
    TouchTarget target;
    Targettable first (log, "first"), second (log, "second"), none (log, "none");
    first.setTouchTarget (&target);
    second.setTouchTarget (&target);
    none.setTouchTarget (nullptr);
    EXPECT_EQ (target.getOwnerComponent(), &second);

    TouchGesturesProcessor::PointerEvent e;
    e.sourceIndex = 1;
    e.eventComponent = e.originalComponent = &target;
    target.processor.handlePress (e);
    EXPECT_EQ (log, (std::vector<std::string> { "first target", "second target", "none none", "first pressed", "second pressed" }));
    EXPECT_EQ (target.processor.getGestures(), TouchGesturesProcessor::allGestures);
}
} // namespace
