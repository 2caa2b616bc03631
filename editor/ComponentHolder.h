#pragma once

#include "touch/ComponentShowingListener.h"
#include "touch/ConnectableComponent.h"

#include <memory>
#include <vector>

// One node of a page's widget tree: owns a built widget and the holders of its children, drives
// the widget's shown-by-parent state from its parent, and passes the focussed state down.
class ComponentHolder
{
public:
    using AcceptsFocus = BoundsData::AcceptsFocus;

    // Drives the shown-by-parent state of a tree's root: follows whatever juce::Component the
    // root is currently placed in.
    class ParentComponentWatcher : public juce::ComponentListener, public TypedSignalListener<void>
    {
    public:
        explicit ParentComponentWatcher (ConnectableComponent& watched);
        ~ParentComponentWatcher() override;

        void componentParentHierarchyChanged (juce::Component&) override;

        ComponentShowingListener showingListener;

    private:
        ConnectableComponent& watched;

        JUCE_DECLARE_NON_COPYABLE (ParentComponentWatcher)
    };

    // Takes ownership. Every hardware-focusable in the widget's tree stops accepting the
    // hardware focus, except inside an overlay.
    explicit ComponentHolder (std::unique_ptr<ConnectableComponent> component);
    ComponentHolder (ComponentHolder&&) noexcept;
    ComponentHolder& operator= (ComponentHolder&&) noexcept;
    ~ComponentHolder();

    ConnectableComponent* getComponent() const noexcept { return component.get(); }

    // The child's widget goes on top inside this one, takes this holder's focussed state, and
    // from now on is shown-by-parent while this widget is showing.
    void addChild (ComponentHolder&& child);

    // Appends the holders the hardware focus can move between, in tree order: a "Yes" holder
    // itself, a "Children" holder itself and then whatever its children contribute.
    void collectFocusableHolders (std::vector<ComponentHolder*>& list);

    void setFocussedRecursive (bool shouldBeFocussed);

    // The widget's press and mouse-over signals, effective focus acceptance and showing state.
    Signal<>* getPressed() const noexcept { return pressed; }
    Signal<bool>* getMouseOver() const noexcept { return mouseOver; }
    ConstProperty<AcceptsFocus, ConnectableComponent>* getFocusAcceptance() const noexcept { return focusAcceptance; }
    ConstProperty<bool, ConnectableComponent>* getShowing() const noexcept { return showing; }

    const std::vector<ComponentHolder>& getChildren() const noexcept { return children; }
    std::vector<ComponentHolder>& getChildren() noexcept { return children; }
    bool isFocussed() const noexcept { return focussed; }
    // Only a root keeps its watcher.
    bool hasWatcher() const noexcept { return watcher != nullptr; }

private:
    void release();

    Signal<>* pressed = nullptr;
    Signal<bool>* mouseOver = nullptr;
    ConstProperty<AcceptsFocus, ConnectableComponent>* focusAcceptance = nullptr;
    ConstProperty<bool, ConnectableComponent>* showing = nullptr;
    std::unique_ptr<ConnectableComponent> component;
    std::unique_ptr<ParentComponentWatcher> watcher;
    std::vector<ComponentHolder> children;
    bool focussed = false;

    JUCE_DECLARE_NON_COPYABLE (ComponentHolder)
};

// Clears the hardware-focus acceptance of every focusable in the tree below (and including) c,
// leaving overlays and everything inside them as they are.
void disableHWFocusInTree (juce::Component* c);
