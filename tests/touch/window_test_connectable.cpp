/*
 * Checks, in a real window, which mouse events run a component's handlers and signals, and how a
 * listener keeps track of whether a component is showing. ActionWindow and GrabWindow each place a
 * component at (100, 100) with a small child in it, so a test can press on the component itself or
 * on the child. The listener tests change visibility, parents and lifetimes along the ancestor
 * chain. Some of that is seen at once, while the rest needs the message loop to run, which is what
 * pumpUntil is for.
 */
#include "touch/ComponentShowingListener.h"
#include "touch/CustomComponent.h"

#include "touch/CustomComponentTestUtilities.h"
#include "touch/WindowTestUtilities.h"

#include <gtest/gtest.h>

// Connectable components, custom components and the showing listener under JUCE's own mouse
// dispatch and showing rules, in a real window.
namespace
{
using Actions = CustomComponent::Actions;

// Holds handlers for several actions in mixed order, with an empty one and one for the invalid
// action among them. The log shows which of them ran and in what order, and seen keeps the
// component that was passed.
struct ActionWindow
{
    explicit ActionWindow (bool ignoreMousePresses = false)
    {
        // The handlers keep this, so the struct must not move once it is built. The name is copied
        // into each handler because the parameter is gone by the time of the click.
        auto log = [this] (std::string what) { return [this, what] (const juce::Component* c) { runs.push_back (what), seen = c; }; };
        ActionList<Actions> actions { { Actions::mouseDown, log ("down 1") },   { Actions::enterPressed, log ("enter") },
                                      { Actions::doubleClick, log ("double") }, { Actions::mouseDown, {} },
                                      { Actions::invalid, log ("invalid") },    { Actions::mouseDown, log ("down 2") } };
        custom = fixture.make (actions, {}, ignoreMousePresses);
        window.addAndMakeVisible (*custom);
        custom->setBounds (100, 100, 100, 100);
        custom->addAndMakeVisible (child);
        child.setBounds (10, 10, 20, 20);
    }

    // Members are destroyed from the last to the first, so the child and the custom component
    // leave the window before the window itself goes.
    TestWindow window;
    CustomFixture fixture;
    std::unique_ptr<CustomComponent> custom;
    juce::Component child;
    std::vector<std::string> runs;
    const juce::Component* seen = nullptr;
};

// The component covers 100 to 200 on both axes, and its child 110 to 130. The first point is clear
// of the child and the second is on it.
const juce::Point<int> onCustom { 170, 170 };
const juce::Point<int> onChild { 115, 115 };

// The empty handler between the two must not stop the second, and the handlers for other actions
// stay silent.
TEST (CustomComponentWindowTest, PressRunsMouseDownHandlersInOrder)
{
    ActionWindow w;
    w.window.click (onCustom);
    EXPECT_EQ (w.runs, (std::vector<std::string> { "down 1", "down 2" }));
    EXPECT_EQ (w.seen, w.custom.get());
}

// The second click is a press like the first, so the press handlers run again before the double
// click handler. A page that uses both actions has to allow for that.
TEST (CustomComponentWindowTest, DoubleClickRunsThePressesTwiceAndTheDoubleClickOnce)
{
    ActionWindow w;
    w.window.click (onCustom);
    w.window.click (onCustom);
    EXPECT_EQ (w.runs, (std::vector<std::string> { "down 1", "down 2", "down 1", "down 2", "double" }));
}

// The switch covers only presses on the component's own area; a press on a child still runs the
// parent's handlers.
TEST (CustomComponentWindowTest, IgnoringPressesStillHearsPressesOnChildren)
{
    ActionWindow w (true);
    w.window.click (onCustom);
    EXPECT_TRUE (w.runs.empty());
    // Keeps the two clicks apart in time, so that the second can't count as part of a double
    // click.
    w.window.waitPastDoubleClick();
    w.window.click (onChild);
    EXPECT_EQ (w.runs, (std::vector<std::string> { "down 1", "down 2" }));
}

// The exception has to be caught around each handler, not around the whole run: the one after it
// still runs, and nothing reaches JUCE's mouse dispatch.
TEST (CustomComponentWindowTest, AThrowingHandlerIsDroppedAtTheCallSite)
{
    TestWindow window;
    CustomFixture fixture;
    int later = 0;
    ActionList<Actions> actions { { Actions::mouseDown, [] (const juce::Component*) { throw std::runtime_error ("page handler failed"); } },
                                  { Actions::mouseDown, [&later] (const juce::Component*) { ++later; } } };
    auto custom = fixture.make (actions);
    window.addAndMakeVisible (*custom);
    custom->setBounds (100, 100, 100, 100);
    EXPECT_NO_THROW (window.click (onCustom));
    EXPECT_EQ (later, 1);
}

struct GrabWindow
{
    explicit GrabWindow (BoundsData::AcceptsFocus accepts)
    {
        b.acceptsHWFocus = accepts;
        // No data model is set up here, so the component is told to show without one. JUCE sends
        // no mouse events to a hidden component.
        b.showWhenDataModelInvalid = BoundsData::WhenDataModelInvalid::show;
        handles = std::make_unique<ComponentHandles>();
        component = std::make_unique<ConnectableComponent> ("Grabber", *handles, b);
        window.addAndMakeVisible (*component);
        component->setBounds (100, 100, 100, 100);
        component->addAndMakeVisible (child);
        child.setBounds (10, 10, 20, 20);
        component->grabFocusSignal.connect (&log, [this] { ++grabs; });
        component->mouseOverSignal.connect (&log, [this] (bool over) { overs.push_back (over); });
    }

    TestWindow window;
    BoundsData b;
    // The component is built from a reference to the handles, so they are declared first and
    // destroyed after it.
    std::unique_ptr<ComponentHandles> handles;
    std::unique_ptr<ConnectableComponent> component;
    juce::Component child;
    Trackable log;
    int grabs = 0;
    std::vector<bool> overs;
};

// A press on the child counts for the component around it, but only with the setting yes. With no
// or children the component sends neither the grab nor the mouse over signal.
TEST (ConnectableComponentWindowTest, PressesOnChildrenGrabFocusOnlyWhenAccepting)
{
    {
        GrabWindow w (BoundsData::AcceptsFocus::yes);
        w.window.move (onChild, false);
        w.window.click (onChild);
        w.window.move ({ 300, 250 }, false);
        EXPECT_EQ (w.grabs, 1);
        // Only the first and the last notice are fixed: true on entering and false after leaving
        // for (300, 250). The number in between is left open.
        ASSERT_FALSE (w.overs.empty());
        EXPECT_TRUE (w.overs.front());
        EXPECT_FALSE (w.overs.back());
    }
    for (auto accepts : { BoundsData::AcceptsFocus::no, BoundsData::AcceptsFocus::children })
    {
        GrabWindow w (accepts);
        w.window.move (onChild, false);
        w.window.click (onChild);
        w.window.move ({ 300, 250 }, false);
        EXPECT_EQ (w.grabs, 0);
        EXPECT_TRUE (w.overs.empty());
    }
}

// The component counts as showing only if it and its ancestors are visible, so the listener has to
// watch the whole chain. Here that makes three: the component, its parent and the window.
TEST (ComponentShowingListenerTest, FollowsTheAncestorChain)
{
    TestWindow window;
    juce::Component parent, other, watchedComponent;
    window.addChildComponent (parent); // invisible
    window.addAndMakeVisible (other);
    parent.addAndMakeVisible (watchedComponent);

    ComponentShowingListener listener;
    Trackable log;
    std::vector<bool> changes;
    listener.showing.connect (&log, [&changes] (bool s) { changes.push_back (s); });

    listener.component = &watchedComponent;
    EXPECT_FALSE (listener.showing.get());
    EXPECT_EQ (listener.getNumWatched(), 3);

    parent.setVisible (true);
    EXPECT_TRUE (listener.showing.get());

    // Setting the same component again changes nothing.
    listener.component = &watchedComponent;
    // The single entry also shows that the first assignment sent nothing, because the listener was
    // already at false.
    EXPECT_EQ (changes, std::vector<bool> { true });

    // Moved under another parent: re-attached there.
    other.setVisible (false);
    other.addAndMakeVisible (watchedComponent);
    EXPECT_FALSE (listener.showing.get());
    other.setVisible (true);
    EXPECT_TRUE (listener.showing.get());
    parent.setVisible (false);
    EXPECT_TRUE (listener.showing.get()); // no longer an ancestor
}

// Deleting a JUCE component only detaches its children, so middle and the watched component live
// on after the ancestor. They are then out of the window, which leaves two in the chain and
// nothing showing.
TEST (ComponentShowingListenerTest, DeletingTheComponentOrAnAncestor)
{
    TestWindow window;
    auto ancestor = std::make_unique<juce::Component>();
    auto middle = std::make_unique<juce::Component>();
    auto watchedComponent = std::make_unique<juce::Component>();
    window.addAndMakeVisible (*ancestor);
    ancestor->addAndMakeVisible (*middle);
    middle->addAndMakeVisible (*watchedComponent);

    ComponentShowingListener listener;
    listener.component = watchedComponent.get();
    EXPECT_TRUE (listener.showing.get());

    // An ancestor goes: the chain is rebuilt on the next loop pass.
    ancestor.reset();
    pumpUntil ([&] { return listener.getNumWatched() == 2; });
    EXPECT_EQ (listener.getNumWatched(), 2);
    EXPECT_FALSE (listener.showing.get());

    // Putting middle back joins the chain to the window again, and this is seen without running
    // the loop.
    window.addAndMakeVisible (*middle);
    EXPECT_TRUE (listener.showing.get());
    EXPECT_EQ (listener.getNumWatched(), 3);

    // The component itself goes: null and false at once.
    watchedComponent.reset();
    // The pointer must be cleared before anyone can use it, so this is checked without a loop pass
    // in between. Only the rest of the chain may be let go later, which the last line waits for.
    EXPECT_EQ (listener.component.get(), nullptr);
    EXPECT_FALSE (listener.showing.get());
    EXPECT_TRUE (pumpUntil ([&] { return listener.getNumWatched() == 0; }));
}
} // namespace
