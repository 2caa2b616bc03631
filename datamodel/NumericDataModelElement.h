#pragma once

#include "datamodel/ElementInterface.h"
#include "core/Signals.h"

#include <cmath>
#include <memory>
#include <unordered_set>

class NumericDataModelElement;

// Told when an element changes. Each callback gets its own shared pointer to the element
// that changed (a wrapper passes itself, never its inner element). Destroying a listener
// detaches it from every element it listens to.
class ElementListener : public Trackable
{
public:
    using Element = std::shared_ptr<NumericDataModelElement>;

    virtual ~ElementListener() = default;

    virtual void valueChanged (Element) {}
    // Display range, value range, increments or default changed.
    virtual void rangeChanged (Element) {}
    // The texts of values changed without a value change.
    virtual void textChanged (Element) {}
    virtual void nameChanged (Element) {}
    // isValid or isSettable changed.
    virtual void validityChanged (Element) {}
    // The element now stands for something else altogether: everything may have changed.
    virtual void elementChanged (Element element)
    {
        rangeChanged (element);
        valueChanged (element);
        textChanged (element);
        nameChanged (element);
        validityChanged (element);
    }
};

// The base of every element: the listener list and the observed state. Elements are used on
// the message thread only and their listener lists take no lock. An element must be owned
// by a shared pointer: it notifies with a shared pointer to itself.
class NumericDataModelElement : public ElementInterface, public MultiTracker, public std::enable_shared_from_this<NumericDataModelElement>
{
public:
    using Ptr = std::shared_ptr<NumericDataModelElement>;

    NumericDataModelElement();
    ~NumericDataModelElement() override;

    NumericDataModelElement (const NumericDataModelElement&) = delete;
    NumericDataModelElement& operator= (const NumericDataModelElement&) = delete;

    // Appends the listener (a second add of a registered listener changes nothing).
    void addListener (ElementListener* listener);
    // Removing a listener that is not registered changes nothing.
    void removeListener (ElementListener* listener);

    juce::String getText() override { return getTextForValue (getValue()); }
    juce::StringArray getTextPathForValue (double value) override { return juce::StringArray (getTextForValue (value)); }
    bool isSameElement (ElementInterface* other, int) override { return other == this; }
    // The position a value is kept at, for an element whose positions are not evenly spaced
    // steps of its fine increment; -1 when they are.
    virtual int getStepForValue (double) { return -1; }
    ElementInterface* getUnderlyingElement (int) override { return this; }

    // True exactly while at least one listener is registered. Wrappers and data models
    // follow it to do work only while somebody watches.
    ConstProperty<bool, NumericDataModelElement> hasListeners { false };

    // Calls one callback on every listener, in the order they were added. Listeners may add
    // or remove listeners (themselves included) from inside the call. Throws
    // std::bad_weak_ptr when no shared pointer owns the element.
    template <typename Callback>
    void notify (Callback callback)
    {
        Ptr self = shared_from_this();
        listeners.call ([&] (ElementListener& l) { (l.*callback) (self); });
    }

    int getNumListeners() const noexcept { return (int) listenerSet.size(); }

private:
    // A registered listener died without being removed.
    void trackableDestroyed (Trackable* listener) override;
    void updateHasListeners();

    Notifier<ElementListener, LockingPolicies::UIThreadOnly> listeners;
    std::unordered_set<const Trackable*> listenerSet;
};

// Base of leaf elements that hold or fetch their own value; supplies the usual defaults.
class SimpleBaseNumericDataModelElement : public NumericDataModelElement
{
public:
    juce::Range<double> getDisplayRange() override { return getValueRange(); }
    double getIncrement (bool) override { return 1.0; }
    double getValueForText (juce::String) override { return 0.0; }
    bool isSettable() override { return isValid(); }
    bool hasValueForText() override { return false; }
    bool isNameSettable() override { return false; }
    std::shared_ptr<NumericInputDisplayDataInterface> getNumericInputDisplayData() override { return {}; }
    std::shared_ptr<NameSetterDataInterface> getNameSetterData() override { return {}; }
    void setName (juce::String) override {}
};

// Rounds to the nearest integer, halves away from zero (the rule every index mapping uses).
inline double roundHalfAwayFromZero (double v) noexcept { return std::round (v); }
