/*
 * Runs a callback once when a component's animation has ended, and passes a parent's visibility
 * changes on to its child. The animator's change message does not say which component it concerns,
 * so changeListenerCallback() goes through the whole map of pending callbacks. The watcher listens
 * to both the component and its current parent and moves the second registration when the parent
 * changes.
 */
#include "touchwidgets/TlxComponentAnimator.h"

// The animator is kept as a plain pointer and used again in the destructor, so it must outlive
// this object.
TlxComponentAnimator::TlxComponentAnimator (juce::ComponentAnimator& animatorToUse) : animator (&animatorToUse)
{
    animator->addChangeListener (this);
}

TlxComponentAnimator::~TlxComponentAnimator() { animator->removeChangeListener (this); }

void TlxComponentAnimator::animateComponent (juce::Component* component, const juce::Rectangle<int>& finalBounds, float finalAlpha,
                                             int milliseconds, bool useProxyComponent, double startSpeed, double endSpeed,
                                             std::function<void()> onFinished)
{
    // A call without a callback leaves an earlier entry in place, which then runs when the new
    // animation ends.
    if (onFinished != nullptr && component != nullptr)
        finishCallbacks[component] = { juce::Component::SafePointer<juce::Component> (component), std::move (onFinished) };

    animator->animateComponent (component, finalBounds, finalAlpha, milliseconds, useProxyComponent, startSpeed, endSpeed);
}

void TlxComponentAnimator::changeListenerCallback (juce::ChangeBroadcaster*)
{
    for (auto it = finishCallbacks.begin(); it != finishCallbacks.end();)
    {
        // Tested first, because the map key is a raw pointer that may already be dangling.
        if (it->second.component == nullptr)
        {
            it = finishCallbacks.erase (it);
            continue;
        }

        if (animator->isAnimating (it->first))
        {
            ++it;
            continue;
        }

        // The callback may start another animation of the same component: take it out first.
        auto callback = std::move (it->second.callback);
        // The iterator now points at the next entry, and std::map keeps it valid when the callback
        // inserts another.
        it = finishCallbacks.erase (it);
        callback();
    }
}

//==============================================================================
TouchParentVisibilityWatcher::TouchParentVisibilityWatcher (juce::Component& componentToWatch)
    : component (&componentToWatch), parent (componentToWatch.getParentComponent())
{
    component->addComponentListener (this);
    if (parent != nullptr)
        parent->addComponentListener (this);
}

TouchParentVisibilityWatcher::~TouchParentVisibilityWatcher()
{
    if (component != nullptr)
        component->removeComponentListener (this);
    if (parent != nullptr)
        parent->removeComponentListener (this);
}

void TouchParentVisibilityWatcher::componentParentHierarchyChanged (juce::Component& c)
{
    // The parent reports its own moves here as well; those do not change which parent is watched.
    if (&c != component)
        return;

    if (parent != nullptr)
        parent->removeComponentListener (this);
    parent = component->getParentComponent();
    if (parent != nullptr)
        parent->addComponentListener (this);
    component->visibilityChanged();
}

void TouchParentVisibilityWatcher::componentVisibilityChanged (juce::Component& c)
{
    if (&c == parent && component != nullptr)
        component->visibilityChanged();
}

// Clearing the pointers keeps the destructor from unregistering at a deleted component.
void TouchParentVisibilityWatcher::componentBeingDeleted (juce::Component& c)
{
    if (&c == component)
        component = nullptr;
    if (&c == parent)
        parent = nullptr;
}
