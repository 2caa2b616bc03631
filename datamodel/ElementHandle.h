#pragma once

#include "datamodel/NumericDataModelElement.h"

#include <memory>

// A widget's grip on one element: keeps it alive, registers the widget as its listener, and
// offers every read and write in a form that is safe when the element is missing or invalid.
// Reads ask only valid elements, writes reach only settable ones, and texts are parsed only
// by elements that can parse them.
class ElementHandle
{
public:
    ElementHandle() = default;

    ElementHandle (std::shared_ptr<NumericDataModelElement> e, ElementListener* l) : element (std::move (e))
    {
        if (element != nullptr && l != nullptr)
        {
            element->addListener (l);
            listener.reset (l);
        }
    }

    ElementHandle (ElementHandle&& other) noexcept : element (std::move (other.element)), listener (other.listener.get())
    {
        other.listener.reset();
    }

    ElementHandle& operator= (ElementHandle&& other) noexcept
    {
        if (this != &other)
        {
            detach();
            element = std::move (other.element);
            listener.reset (other.listener.get());
            other.listener.reset();
        }
        return *this;
    }

    ElementHandle (const ElementHandle&) = delete;
    ElementHandle& operator= (const ElementHandle&) = delete;

    ~ElementHandle() { detach(); }

    std::shared_ptr<NumericDataModelElement> getElement() const { return element; }

    bool isValid() const { return element != nullptr && element->isValid(); }
    bool isSettable() const { return element != nullptr && element->isSettable(); }
    bool isNameSettable() const { return element != nullptr && element->isNameSettable(); }

    juce::Range<double> getDisplayRange() const { return isValid() ? element->getDisplayRange() : juce::Range<double>(); }
    juce::Range<double> getValueRange() const { return isValid() ? element->getValueRange() : juce::Range<double>(); }
    double getIncrement (bool coarse) const { return isValid() ? element->getIncrement (coarse) : 1.0; }
    double getDefaultValue() const { return isValid() ? element->getDefaultValue() : 0.0; }
    double getValue() const { return isValid() ? element->getValue() : 0.0; }
    juce::String getText() const { return isValid() ? element->getText() : juce::String(); }
    juce::String getName() const { return isValid() ? element->getName() : juce::String(); }

    // Whether the element reads values from texts at all (without it, getValueForText gives 0).
    bool hasValueForText() const { return isValid() && element->hasValueForText(); }

    double getValueForText (const juce::String& text) const
    {
        return isValid() && element->hasValueForText() ? element->getValueForText (text) : 0.0;
    }

    std::shared_ptr<ElementInterface::NumericInputDisplayDataInterface> getNumericInputDisplayData() const
    {
        return isValid() ? element->getNumericInputDisplayData() : nullptr;
    }

    std::shared_ptr<ElementInterface::NameSetterDataInterface> getNameSetterData() const
    {
        return isValid() ? element->getNameSetterData() : nullptr;
    }

    void setValue (double value) const
    {
        if (isSettable())
            element->setValue (value);
    }

    void setGestureInProgress (bool inProgress) const
    {
        if (isSettable())
            element->setGestureInProgress (inProgress);
    }

    void setName (const juce::String& name) const
    {
        if (isNameSettable())
            element->setName (name);
    }

protected:
    std::shared_ptr<NumericDataModelElement> element;

private:
    // Ends the registration made for this handle (unless the listener died first, which
    // ended it already), then releases the element.
    void detach()
    {
        if (element != nullptr && listener)
            element->removeListener (listener.get());
        listener.reset();
        element.reset();
    }

    TrackingPointer<ElementListener> listener;
};
