/*
 * Sorts the page's handlers by action type once, at construction, and later runs the focus-lost
 * ones under a flag that stops nested runs.
 */
#include "touch/TouchConnectableOverlay.h"

TouchConnectableOverlay::TouchConnectableOverlay (const std::vector<Action>& actions, OverlaySupport* support)
    : pageOverlaySupport (support)
{
    for (const auto& action : actions)
        (action.type == focusLostAction ? focusLostActions : otherActions).push_back (action.handler);
}

void TouchConnectableOverlay::triggerFocusLostActions()
{
    if (runningFocusLostActions)
        return;

    // The destructor clears the flag on every way out, even if a handler throws.
    struct Guard
    {
        explicit Guard (bool& f) : flag (f) { flag = true; }
        ~Guard() { flag = false; }
        bool& flag;
    } guard (runningFocusLostActions);

    for (const auto& handler : focusLostActions)
        if (handler)
            handler (nullptr);
}
