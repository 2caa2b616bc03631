#pragma once

#include "touch/TouchGestures.h"

class TargettableConnectableComponent;
class TouchTarget;

// A widget that acts on the gestures of a touch target placed in front of it.
class TouchTargettable : public TouchGesturesListener
{
public:
    ~TouchTargettable() override = default;

    // Given once: the target's gestures reach this object from then on, and the target hands
    // keyboard focus to it (when it is a component).
    void setTouchTarget (TouchTarget* target);
    TouchTarget* getTouchTarget() const noexcept { return touchTarget; }

    virtual void touchTargetChanged() {}

protected:
    TouchTarget* touchTarget = nullptr;
};

// An invisible surface that takes the mouse and hands its gestures to its targettables.
class TouchTarget : public juce::Component
{
public:
    explicit TouchTarget (int gestures = TouchGesturesProcessor::allGestures);
    ~TouchTarget() override = default;

    void setOwnerComponent (juce::Component* c) { ownerComponent = c; }
    juce::Component* getOwnerComponent() const noexcept { return ownerComponent; }

    void focusGained (FocusChangeType) override;

    TouchGesturesProcessor processor;

private:
    juce::Component* ownerComponent = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TouchTarget)
};

// A target that keeps itself over the component it follows, in the same parent and with the
// same visibility, and deletes itself when that component is deleted. Created on the heap and
// never deleted by anyone else.
class FollowingTouchTarget : public TouchTarget, private juce::ComponentMovementWatcher
{
public:
    FollowingTouchTarget (TouchTargettable* listener, TargettableConnectableComponent* followed, juce::BorderSize<int> margin);
    ~FollowingTouchTarget() override = default;

    juce::Component* getFollowedComponent() const noexcept;

private:
    void placeOverFollowed();

    void componentMovedOrResized (bool wasMoved, bool wasResized) override;
    void componentPeerChanged() override;
    void componentVisibilityChanged() override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    using juce::ComponentMovementWatcher::componentMovedOrResized;

    TargettableConnectableComponent* followedComponent;
    juce::BorderSize<int> margin;
};
