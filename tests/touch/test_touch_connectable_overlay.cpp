/*
 * Checks how an overlay runs its list of actions when the focus is lost. Each trigger walks the
 * list in order, calls the handlers of the focus lost type and passes over other types and empty
 * handlers. A trigger that comes from inside a handler is ignored, while one that comes after the
 * run has ended starts a full new run.
 */
#include "touch/TouchConnectableOverlay.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Action = TouchConnectableOverlay::Action;
} // namespace

TEST (TouchConnectableOverlay, FocusLostHandlersRunInPageOrderAndOtherTypesNever)
{
    std::vector<int> calls;
    std::vector<const juce::Component*> arguments;
    const std::vector<Action> actions {
        { TouchConnectableOverlay::invalidAction, [&] (const juce::Component*) { calls.push_back (0); } },
        { TouchConnectableOverlay::focusLostAction,
          [&] (const juce::Component* c)
          {
              calls.push_back (1);
              arguments.push_back (c);
          } },
        { 7, [&] (const juce::Component*) { calls.push_back (7); } },
        { TouchConnectableOverlay::focusLostAction, {} },
        { TouchConnectableOverlay::focusLostAction, [&] (const juce::Component*) { calls.push_back (2); } },
    };

    TouchConnectableOverlay overlay (actions, nullptr);
    overlay.triggerFocusLostActions();
    EXPECT_EQ (calls, (std::vector<int> { 1, 2 }));
    // Just the first matching handler records its argument, so one trigger leaves one entry, a
    // null component.
    EXPECT_EQ (arguments, (std::vector<const juce::Component*> { nullptr }));

    overlay.triggerFocusLostActions();
    EXPECT_EQ (calls, (std::vector<int> { 1, 2, 1, 2 }));
}

TEST (TouchConnectableOverlay, WithoutActionsOrWithEmptyHandlersNothingRuns)
{
    // Calling an empty handler would throw std::bad_function_call.
    TouchConnectableOverlay none ({}, nullptr);
    EXPECT_NO_THROW (none.triggerFocusLostActions());

    TouchConnectableOverlay empty ({ { TouchConnectableOverlay::focusLostAction, {} }, { TouchConnectableOverlay::invalidAction, {} } },
                                   nullptr);
    EXPECT_NO_THROW (empty.triggerFocusLostActions());
}

TEST (TouchConnectableOverlay, AHandlerThatTriggersAgainDoesNotRecurse)
{
    TouchConnectableOverlay* self = nullptr;
    int first = 0, second = 0;
    const std::vector<Action> actions {
        { TouchConnectableOverlay::focusLostAction,
          [&] (const juce::Component*)
          {
              ++first;
              self->triggerFocusLostActions(); // closing the overlay makes it lose the focus again
          } },
        { TouchConnectableOverlay::focusLostAction, [&] (const juce::Component*) { ++second; } },
    };

    TouchConnectableOverlay overlay (actions, nullptr);
    // The handlers capture this pointer by reference, so it must be set before the first trigger;
    // the overlay's address is not known until it is constructed.
    self = &overlay;
    overlay.triggerFocusLostActions();
    EXPECT_EQ (first, 1);
    // The nested trigger does nothing, and the outer run still goes on to the second handler once
    // the first returns.
    EXPECT_EQ (second, 1);

    overlay.triggerFocusLostActions(); // the guard is cleared after each trigger
    EXPECT_EQ (first, 2);
    EXPECT_EQ (second, 2);
}
