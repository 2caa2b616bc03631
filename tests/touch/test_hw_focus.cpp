/*
 * Exercises hardware focus, touch targets and the container that paints around the focus
 * highlight. The test types append a line to a shared log from their callbacks, so comparing the
 * log checks which callbacks ran and in what order. Focus belongs to a scope with one owner at a
 * time: a focusable inside a scope window uses that window, while one outside any window uses the
 * scope returned for a null component.
 */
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
    // The log is held by reference and must outlive the object, so each test declares it first.
    Focusable (std::vector<std::string>& l, std::string n) : log (l), name (std::move (n)) {}
    void hwFocusGained() override { log.push_back (name + " gained"); }
    void hwFocusLost() override { log.push_back (name + " lost"); }
    // std::to_string promotes the signed char to int, so a step of -1 is logged as "-1" and not as
    // a character.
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
    // The old owner is told of its loss before the new one hears of its gain.
    EXPECT_EQ (log, (std::vector<std::string> { "a gained", "a lost", "b gained" }));
    EXPECT_TRUE (b.hasHWFocus());
    EXPECT_EQ (HWFocusScope::of (nullptr).getHWFocusOwner(), &b);
}

TEST (HWFocusTest, ANonAcceptingFocusableNeverTakesIt)
{
    std::vector<std::string> log;
    Focusable a (log, "a"), b (log, "b");
    a.grabHWFocus();
    b.acceptsHWFocus = false;
    b.grabHWFocus();
    EXPECT_TRUE (a.hasHWFocus());
    // No "a lost" entry: the refusal comes before the current owner is disturbed.
    EXPECT_EQ (log, std::vector<std::string> { "a gained" });
}

TEST (HWFocusTest, DestroyingTheOwnerLeavesNoneAndTellsNobody)
{
    std::vector<std::string> log;
    {
        Focusable a (log, "a");
        a.grabHWFocus();
    }
    EXPECT_EQ (HWFocusScope::of (nullptr).getHWFocusOwner(), nullptr);
    // The owner goes without a "lost" entry, yet the scope must drop its pointer, or it would keep
    // the address of a dead object.
    EXPECT_EQ (log, std::vector<std::string> { "a gained" });

    // Destroying a focusable that is not the owner leaves the owner alone.
    Focusable b (log, "b");
    b.grabHWFocus();
    {
        Focusable c (log, "c");
    }
    EXPECT_TRUE (b.hasHWFocus());
}

// Two editors open at once: each window is a scope of its own.
struct FocusableComponent : juce::Component, Focusable
{
    using Focusable::Focusable;
};

// Component a sits inside a plain component and b directly in the window, so finding the scope has
// to work through a parent that is not one. Both are members, hence destroyed before the
// HWFocusScope base they may be registered with.
struct ScopeWindow : juce::Component, HWFocusScope
{
    ScopeWindow (std::vector<std::string>& log, const std::string& name) : a (log, name + ".a"), b (log, name + ".b")
    {
        addAndMakeVisible (inner);
        inner.addAndMakeVisible (a);
        addAndMakeVisible (b);
    }
    juce::Component inner;
    FocusableComponent a, b;
};

TEST (HWFocusTest, EachScopeKeepsItsOwnOwner)
{
    std::vector<std::string> log;
    Focusable loose (log, "loose");
    loose.grabHWFocus();
    // Held by pointer so that this window can be closed in the middle of the test.
    auto first = std::make_unique<ScopeWindow> (log, "1");
    ScopeWindow second (log, "2");
    EXPECT_EQ (&first->a.getHWFocusScope(), first.get());
    EXPECT_EQ (&second.b.getHWFocusScope(), &second);

    first->a.grabHWFocus();
    second.b.grabHWFocus();
    second.a.grabHWFocus();
    EXPECT_TRUE (first->a.hasHWFocus());
    EXPECT_TRUE (second.a.hasHWFocus());
    EXPECT_FALSE (second.b.hasHWFocus());
    EXPECT_TRUE (loose.hasHWFocus());
    // Only 2.b loses focus, to 2.a in the same window. The loose one, 1.a and 2.a are then owners
    // side by side.
    EXPECT_EQ (log, (std::vector<std::string> { "loose gained", "1.a gained", "2.b gained", "2.b lost", "2.a gained" }));

    // Closing one window leaves the other's owner where it was.
    first.reset();
    EXPECT_TRUE (second.a.hasHWFocus());
    EXPECT_EQ (second.getHWFocusOwner(), &second.a);
    EXPECT_TRUE (loose.hasHWFocus());
}

TEST (HWFocusTest, StepsReachTheEncoder)
{
    std::vector<std::string> log;
    Focusable a (log, "a");
    // Steps arrive as +1 or -1 with the fine flag passed along, and need no focus: a never grabs
    // it here.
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
    // JUCE's BorderSize takes top, left, bottom, right, so the setter's second argument is the top
    // edge. Its argument order is not that of BorderSize.
    EXPECT_EQ (a.highlightBorder, juce::BorderSize<int> (15, 0, 0, 0));
    EXPECT_TRUE (a.enabledState.get());
}

struct Targettable : juce::Component, TouchTargettable
{
    explicit Targettable (std::vector<std::string>& l, std::string n) : log (l), name (std::move (n)) {}
    // Reads the target back, so setTouchTarget must store the new pointer before it makes this
    // call.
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
    // Setting null where there was no target still notifies, which gives the "none none" entry.
    none.setTouchTarget (nullptr);
    EXPECT_EQ (target.getOwnerComponent(), &second);

    TouchGesturesProcessor::PointerEvent e;
    e.sourceIndex = 1;
    e.eventComponent = e.originalComponent = &target;
    target.processor.handlePress (e);
    // One press on the target reaches both attached objects in the order they were attached, not
    // just the owner.
    EXPECT_EQ (log, (std::vector<std::string> { "first target", "second target", "none none", "first pressed", "second pressed" }));
    EXPECT_EQ (target.processor.getGestures(), TouchGesturesProcessor::allGestures);
}
} // namespace

namespace
{
struct RecordingContainer : TouchHWFocusablesContainer
{
    explicit RecordingContainer (std::vector<std::string>& l) : log (l) {}
    void paintBelowHWFocus (juce::Graphics&) override { log.push_back ("below"); }
    void paintAboveHWFocus (juce::Graphics&) override { log.push_back ("above"); }
    bool shouldPaintHWFocus (juce::Graphics&) override
    {
        log.push_back ("should");
        return highlight;
    }
    // Logs before forwarding, so the inner entry precedes the outer one. The base call is what
    // carries the change up to the enclosing container; an override that leaves it out ends the
    // chain there.
    void focusOfChildComponentChanged (FocusChangeType cause) override
    {
        log.push_back (getName().toStdString() + " child focus");
        TouchHWFocusablesContainer::focusOfChildComponentChanged (cause);
    }

    std::vector<std::string>& log;
    bool highlight = true;
};

TEST (HWFocusTest, ContainerPaintsAroundTheHighlightAndPassesFocusChangesUp)
{
    std::vector<std::string> log;
    RecordingContainer outer (log), inner (log);
    outer.setName ("outer");
    inner.setName ("inner");
    outer.addAndMakeVisible (inner);
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (image);
    inner.paint (g);
    // The highlight question is asked between the two paint hooks, even though nothing holds focus
    // here.
    EXPECT_EQ (log, (std::vector<std::string> { "below", "should", "above" }));

    log.clear();
    inner.focusOfChildComponentChanged (juce::Component::focusChangedDirectly);
    EXPECT_EQ (log, (std::vector<std::string> { "inner child focus", "outer child focus" }));
}
} // namespace
