#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

// A juce::ComponentAnimator front that runs a callback when a component's animation ends.
// Each component has at most one pending callback: a later animation with a callback replaces it.
class TlxComponentAnimator : public juce::ChangeListener
{
public:
    explicit TlxComponentAnimator (juce::ComponentAnimator& animatorToUse);
    ~TlxComponentAnimator() override;

    void animateComponent (juce::Component* component, const juce::Rectangle<int>& finalBounds, float finalAlpha, int milliseconds,
                           bool useProxyComponent, double startSpeed, double endSpeed, std::function<void()> onFinished = {});

    int getNumPendingCallbacks() const noexcept { return (int) finishCallbacks.size(); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    struct Pending
    {
        // A component deleted while animating must not get its callback later.
        juce::Component::SafePointer<juce::Component> component;
        std::function<void()> callback;
    };

    juce::ComponentAnimator* animator;
    std::map<juce::Component*, Pending> finishCallbacks;
};

// Lets a component hear when its direct parent is shown or hidden, which JUCE reports only to
// the parent's own listeners: the component's visibilityChanged () is called then, and when it
// moves to another parent.
class TouchParentVisibilityWatcher : private juce::ComponentListener
{
public:
    explicit TouchParentVisibilityWatcher (juce::Component& componentToWatch);
    ~TouchParentVisibilityWatcher() override;

private:
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

    juce::Component* component;
    juce::Component* parent;

    JUCE_DECLARE_NON_COPYABLE (TouchParentVisibilityWatcher)
};
