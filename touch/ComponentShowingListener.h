#pragma once

#include "core/Signals.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Publishes whether a component is on screen. Watches the component and every ancestor, and
// re-reads the component's showing state whenever a visibility or a parent changes anywhere
// along that chain.
class ComponentShowingListener : private juce::ComponentListener, private juce::AsyncUpdater, public TypedSignalListener<void>
{
public:
    ComponentShowingListener();
    ~ComponentShowingListener() override;

    // The watched component, or null; setting it attaches to its ancestor chain.
    Property<juce::Component*, LockingPolicies::RecursiveMutexLocking> component { nullptr };
    Property<bool, LockingPolicies::RecursiveMutexLocking> showing { false };

    // How many components (the watched one and its ancestors) this listener is attached to.
    int getNumWatched() const noexcept { return watched.size(); }

private:
    void refresh();
    void detachAll();

    void componentVisibilityChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    void handleAsyncUpdate() override;

    juce::Array<juce::WeakReference<juce::Component>> watched;

    JUCE_DECLARE_NON_COPYABLE (ComponentShowingListener)
};
