/*
 * Ties separate touch areas to the controls they serve, so a control can be touched beyond its own
 * bounds. setTouchTarget makes the control a listener of the target's gestures and its owner for
 * keyboard focus. A following target also watches one component, sharing its parent, visibility
 * and bounds plus a margin, and is deleted along with it.
 */
#include "touch/TouchTarget.h"

#include "touch/ConnectableComponent.h"

void TouchTargettable::setTouchTarget (TouchTarget* target)
{
    if (target != touchTarget)
        touchTarget = target;

    if (target != nullptr)
    {
        // The cast yields null for a targettable that isn't a component; gestures still arrive
        // then, but there is no owner to take the focus.
        target->setOwnerComponent (dynamic_cast<juce::Component*> (this));
        target->processor.addListener (this, true);
    }

    // Comes last so that overrides find the new target already attached; it is called for a null
    // target too.
    touchTargetChanged();
}

//==============================================================================
TouchTarget::TouchTarget (int gestures) : processor (this, gestures) {}

void TouchTarget::focusGained (FocusChangeType)
{
    // Keys are handled by the control, so the target passes on any focus it receives.
    if (ownerComponent != nullptr)
        ownerComponent->grabKeyboardFocus();
}

//==============================================================================
FollowingTouchTarget::FollowingTouchTarget (TouchTargettable* listener, TargettableConnectableComponent* followed, juce::BorderSize<int> m)
    : TouchTarget (TouchGesturesProcessor::allGestures), juce::ComponentMovementWatcher (followed), followedComponent (followed), margin (m)
{
    if (listener != nullptr)
        listener->setTouchTarget (this);
    // The watcher reports later changes only, so the first placement is done here.
    placeOverFollowed();
}

juce::Component* FollowingTouchTarget::getFollowedComponent() const noexcept { return followedComponent; }

void FollowingTouchTarget::placeOverFollowed()
{
    if (followedComponent == nullptr)
        return;

    auto* parent = followedComponent->getParentComponent();
    if (getParentComponent() != parent)
    {
        // Index -1 puts the target in front of its siblings, including the followed component, so
        // it gets the touches first.
        if (parent != nullptr)
            parent->addChildComponent (this, -1);
        else if (auto* current = getParentComponent())
            current->removeChildComponent (this);
    }

    setVisible (followedComponent->isVisible());

    if (parent != nullptr)
        setBounds (margin.addedTo (followedComponent->getBounds()));
    else
        setBounds (0, 0, 0, 0);
}

void FollowingTouchTarget::componentMovedOrResized (bool, bool) { placeOverFollowed(); }
void FollowingTouchTarget::componentPeerChanged() { placeOverFollowed(); }
void FollowingTouchTarget::componentVisibilityChanged() { placeOverFollowed(); }

// The watcher reports a visibility change only when the showing state flips; a component
// hidden inside a hidden parent must still take its target with it.
void FollowingTouchTarget::componentVisibilityChanged (juce::Component& c)
{
    juce::ComponentMovementWatcher::componentVisibilityChanged (c);
    if (&c == followedComponent)
        placeOverFollowed();
}

void FollowingTouchTarget::componentParentHierarchyChanged (juce::Component& c)
{
    juce::ComponentMovementWatcher::componentParentHierarchyChanged (c);
    if (&c == followedComponent)
        placeOverFollowed();
}

void FollowingTouchTarget::componentBeingDeleted (juce::Component& c)
{
    juce::ComponentMovementWatcher::componentBeingDeleted (c);
    if (&c == followedComponent)
    {
        // Cleared first so that a placement triggered during destruction returns early. The object
        // then deletes itself, so it must be created with new and have no other owner, and nothing
        // may use its members afterwards.
        followedComponent = nullptr;
        delete this;
    }
}
