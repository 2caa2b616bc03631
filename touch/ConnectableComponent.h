#pragma once

#include "datamodel/ElementHandle.h"
#include "datamodel/NumericDataModel.h"
#include "touch/DefinitionRecords.h"
#include "touch/TouchTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <unordered_map>
#include <vector>

// The elements resolved for one component: looked up once, by the remapped handle names of its
// record, while the widget is built.
class ComponentHandles
{
public:
    using ElementPtr = std::shared_ptr<NumericDataModelElement>;

    ComponentHandles() = default;
    ComponentHandles (const ComponentDataBase& data, const BoundsData& bounds, NumericDataModel<juce::String>& dataModel,
                      HandleRemapping remapping);

    // The element stored under a handle name exactly as the record writes it; empty for any
    // other name (the data model is not asked).
    ElementPtr getElement (const juce::String& handleName) const;

    std::unordered_map<juce::String, ElementPtr, JuceStringHash> elementsByName;
    std::vector<ElementPtr> handleElements;
    std::vector<ElementPtr> additionalInvalidatingElements;
};

// The base of every widget a page places: named, placed by its bounds record, shown or hidden by
// the page focus and by the validity of its elements, and telling the page whether it can take
// the hardware focus.
class ConnectableComponent : public juce::Component, public TypedSignalListener<ConnectableComponent>
{
public:
    using AcceptsFocus = BoundsData::AcceptsFocus;

    // Watches the component's elements; invalid ones hide the component.
    class InvalidHandleListener : public ElementListener
    {
    public:
        InvalidHandleListener (ConnectableComponent& owner, const ComponentHandles&, BoundsData::WhenDataModelInvalid mode);

        // Every additional element valid, and (when there are handles) one handle valid with,
        // under "HideOnInvalidName", a non-empty name.
        bool handlesAreValid() const;
        // Some handle is valid and settable.
        bool hasSettableHandle() const;

        void nameChanged (Element) override;
        void validityChanged (Element) override;

        ConnectableComponent& owner;
        std::vector<ElementHandle> handles;
        std::vector<ElementHandle> additionalHandles;
        bool hideOnInvalidName = false;
    };

    // Reports presses on the component and its children to the page's focus handling.
    class FocusGrabberMouseListener : public juce::MouseListener
    {
    public:
        explicit FocusGrabberMouseListener (ConnectableComponent& o) : owner (o) {}
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;

        ConnectableComponent& owner;
    };

    ConnectableComponent (juce::String name, ComponentHandles& handles, const BoundsData& bounds);
    ~ConnectableComponent() override;

    void setFocussed (bool shouldBeFocussed) { focussed.set (shouldBeFocussed); }

    // Overridable query; true unless a widget says otherwise.
    virtual bool isOperable() { return true; }

    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void parentSizeChanged() override;

    const BoundsData& getBoundsData() const noexcept { return bounds; }

    const AcceptsFocus acceptsHWFocus;
    ConstProperty<AcceptsFocus, ConnectableComponent> focusAcceptance { AcceptsFocus::no };
    Signal<> grabFocusSignal;
    Signal<bool> mouseOverSignal;
    ConstProperty<bool, ConnectableComponent> showing { false };
    Property<bool> parentShowing { false };
    ConstProperty<bool, ConnectableComponent> focussed { false };

protected:
    void applyBounds();
    void updateVisibility();
    void updateFocusAcceptance();
    void updateShowing();

    BoundsData bounds;
    std::unique_ptr<InvalidHandleListener> invalidHandleListener;
    FocusGrabberMouseListener focusGrabber;

private:
    void applyRelativeBounds();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectableComponent)
};

// A connectable component that gets its gestures through a separate touch target.
class TargettableConnectableComponent : public ConnectableComponent, public TouchTargettable
{
public:
    TargettableConnectableComponent (juce::String name, ComponentHandles& handles, const BoundsData& bounds)
        : ConnectableComponent (std::move (name), handles, bounds)
    {
    }
};

// A component without content: what a use of a missing custom definition becomes.
class ConnectableNullComponent : public ConnectableComponent
{
public:
    using ConnectableComponent::ConnectableComponent;
};
