#pragma once

#include "core/Signals.h"

#include <functional>
#include <vector>

namespace juce
{
class Component;
}

class OverlaySupport;

// Base of the page widgets shown as overlays: keeps the handlers the page attached to the
// overlay and runs its "Focus Lost" handlers when the overlay is done with.
class TouchConnectableOverlay : public TypedSignalListener<void>
{
public:
    using Handler = std::function<void (const juce::Component*)>;

    // Action types as page files name them.
    enum ActionType
    {
        invalidAction = 0,
        focusLostAction = 1
    };

    struct Action
    {
        int type = invalidAction;
        Handler handler;
    };

    // The page's overlay support is kept for the overlays that open pages of their own.
    TouchConnectableOverlay (const std::vector<Action>& actions, OverlaySupport* pageOverlaySupport);

    // Runs the focus-lost handlers in page order. A handler that makes the overlay lose the
    // focus again calls this from inside the first call; that inner call does nothing.
    void triggerFocusLostActions();

protected:
    std::vector<Handler> otherActions;
    std::vector<Handler> focusLostActions;
    OverlaySupport* pageOverlaySupport;
    bool runningFocusLostActions = false;
};
