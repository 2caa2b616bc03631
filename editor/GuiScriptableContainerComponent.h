#pragma once

#include "editor/ComponentHolder.h"
#include "touch/ComponentShowingListener.h"

#include <memory>
#include <vector>

// One page tab: shows the tab's widget tree, covers its root as drawn, and moves the page focus
// (what "WhenFocussed" widgets follow) to the widget under the mouse among those that take the
// hardware focus. The focus is dropped whenever the tab is shown or hidden. Message thread only.
class GuiScriptableContainerComponent : public juce::Component, private juce::ComponentListener, public TypedSignalListener<void>
{
public:
    explicit GuiScriptableContainerComponent (ComponentHolder&& root);
    ~GuiScriptableContainerComponent() override;

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    ComponentHolder& getRoot() noexcept { return root; }
    ComponentHolder* getFocusedHolder() const noexcept { return focusedHolder.get(); }
    // The holders the focus handling watches, and those that take the focus on mouse-over.
    const std::vector<ComponentHolder*>& getFocusableHolders() const noexcept { return focusableHolders; }
    const std::vector<ComponentHolder*>& getHoverHolders() const noexcept { return hoverHolders; }
    bool isFocusTrackingSet() const noexcept { return focusTrackingSet; }

private:
    void focusedHolderChanged (ComponentHolder* oldHolder, ComponentHolder* newHolder);
    void showingChanged (bool isShowing);
    void setUpFocusTracking();
    void mouseOverChanged (bool over, ComponentHolder* holder);
    void resetFocusTracking();
    void dropFocusConnections();
    Trackable* tracker() noexcept { return static_cast<TypedSignalListener<void>*> (this); }

    // Weak copies tell deferred work whether the container still exists.
    std::shared_ptr<int> existenceToken = std::make_shared<int> (0);
    ComponentHolder root;
    ComponentShowingListener showingListener;
    Property<ComponentHolder*, LockingPolicies::RecursiveMutexLocking> focusedHolder { nullptr };
    std::vector<ComponentHolder*> focusableHolders;
    std::vector<ComponentHolder*> hoverHolders;
    bool focusTrackingSet = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuiScriptableContainerComponent)
};
