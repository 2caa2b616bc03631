#pragma once

#include "datamodel/DelegatingElement.h"
#include "datamodel/IndexAccessors.h"

#include <cstdint>
#include <functional>
#include <vector>

// Elements that wrap the element of another name and change one aspect of it. Page files ask
// for them with a prefix in front of the inner name ("Invert/", "Hold/", ...).

// Texts of a normalised value in decibels (100 v - 100, one decimal, "dB"); valid only over
// a range from 0 or -1 to 0 or 1.
class AsDBElement : public FixedDelegatingElement
{
public:
    explicit AsDBElement (Ptr inner);

    juce::String getTextForValue (double value) override;
    juce::String getText() override { return getTextForValue (getValue()); }
    bool isValid() override { return valid; }

protected:
    void rangeChanged (Element) override;
    void validityChanged (Element) override;

private:
    bool computeValid();
    bool valid;
};

// A read-only peak hold of the inner value: a peak stays for 3 s after the value left it, then
// moves by one whole value range per 3 s toward the latest value. Its data model's timer
// calls updateHold.
class HoldingElement : public FixedDelegatingElement
{
public:
    // Monotonic nanoseconds.
    using Clock = std::function<int64_t()>;
    static int64_t steadyNanoseconds();

    explicit HoldingElement (Ptr inner, Clock clock = steadyNanoseconds);

    juce::String getText() override;
    double getValue() override { return heldValue; }
    void setValue (double) override {}
    void setGestureInProgress (bool) override {}
    bool isValid() override;
    bool isSettable() override { return false; }

    void updateHold();

protected:
    void valueChanged (Element) override;
    void rangeChanged (Element) override;
    void validityChanged (Element) override;

private:
    double innerValue();
    void reset (bool takeRange);

    const Clock clock;
    juce::Range<double> valueRange;
    double heldValue = 0.0, peakValue = 0.0, lastValue = 0.0;
    int64_t peakTime = 0;
};

// Valid only while the inner value sits at one position of `count` evenly spaced positions.
// It follows the inner element at all times, observed or not.
class IndexedEnablingElement : public FixedDelegatingElement
{
public:
    IndexedEnablingElement (int64_t index, size_t count, Ptr inner);
    ~IndexedEnablingElement() override;

    bool isValid() override { return enabled; }
    void updateEnabled();

private:
    struct Listener : public ElementListener
    {
        explicit Listener (IndexedEnablingElement& o) : owner (o) {}
        void valueChanged (Element) override { owner.updateEnabled(); }
        void validityChanged (Element) override { owner.updateEnabled(); }
        IndexedEnablingElement& owner;
    };

    bool computeEnabled();

    const int64_t index;
    Listener listener { *this };
    DataModelElementAlternativeIndexAccessor accessor;
    bool enabled;
};

// The value mirrored within the inner value range; texts stay the inner element's.
class InvertingElement : public FixedDelegatingElement
{
public:
    using FixedDelegatingElement::FixedDelegatingElement;

    juce::Range<double> getDisplayRange() override;
    double getDefaultValue() override;
    double getValue() override;
    void setValue (double value) override;
    // Mirrored values are not the inner element's.
    int getStepForValue (double) override { return -1; }

protected:
    void rangeChanged (Element) override;

private:
    double mirror (double v);
};

// The coarse increment is replaced by the fine one.
class FineIncrementElement : public FixedDelegatingElement
{
public:
    using FixedDelegatingElement::FixedDelegatingElement;
    double getIncrement (bool) override { return inner != nullptr ? inner->getIncrement (false) : 1.0; }
};

// Read-only: 1 while the inner value is not 0, else 0.
class NonZeroElement : public FixedDelegatingElement
{
public:
    using FixedDelegatingElement::FixedDelegatingElement;

    juce::Range<double> getDisplayRange() override { return { 0.0, 1.0 }; }
    juce::Range<double> getValueRange() override { return { 0.0, 1.0 }; }
    double getDefaultValue() override;
    double getValue() override;
    void setValue (double) override {}
    void setGestureInProgress (bool) override {}
    bool isSettable() override { return false; }
    int getStepForValue (double) override { return -1; }

protected:
    void rangeChanged (Element) override;
};

// The larger (or smaller) value of two compatible elements, read-only. It listens to its
// inputs only while observed, and is invalid otherwise.
class MaxMinElement : public NumericDataModelElement, private ElementListener, private TypedSignalListener<void>
{
public:
    MaxMinElement (Ptr first, Ptr second, bool isMax);
    ~MaxMinElement() override;

    juce::Range<double> getDisplayRange() override;
    juce::Range<double> getValueRange() override;
    double getIncrement (bool coarse) override;
    double getDefaultValue() override;
    juce::String getTextForValue (double value) override;
    juce::String getText() override;
    double getValueForText (juce::String text) override;
    juce::StringArray getTextPathForValue (double value) override;
    juce::String getName() override;
    double getValue() override { return current != nullptr ? value : 0.0; }
    void setValue (double) override {}
    void setGestureInProgress (bool) override {}
    bool isValid() override { return valid; }
    bool isSettable() override { return false; }
    bool hasTextForValue() override { return first->hasTextForValue() && second->hasTextForValue(); }
    bool hasValueForText() override { return first->hasValueForText() && second->hasValueForText(); }
    std::shared_ptr<NumericInputDisplayDataInterface> getNumericInputDisplayData() override;
    bool isNameSettable() override { return false; }
    std::shared_ptr<NameSetterDataInterface> getNameSetterData() override { return {}; }
    void setName (juce::String) override {}

private:
    void valueChanged (Element) override { updateValue(); }
    void rangeChanged (Element) override;
    void textChanged (Element) override { notify (&ElementListener::textChanged); }
    void nameChanged (Element) override { notify (&ElementListener::nameChanged); }
    void validityChanged (Element) override;
    void elementChanged (Element) override;

    void observedStateChanged (bool observed);
    void updateValidity();
    void updateValue();

    const Ptr first, second;
    const bool isMax;
    bool valid = false;
    Ptr current;
    double value = 0.0;
};

// Replaces the texts of its inner element by a list given by the page: the element then has
// one position per text. With an empty list it answers exactly like its inner element.
class AlternativeStringReplacingElement : public FixedDelegatingElement
{
public:
    using FixedDelegatingElement::FixedDelegatingElement;

    juce::Range<double> getDisplayRange() override;
    juce::Range<double> getValueRange() override;
    double getIncrement (bool coarse) override;
    double getDefaultValue() override;
    juce::String getTextForValue (double value) override;
    juce::String getText() override;
    double getValue() override;
    void setValue (double value) override;
    bool hasTextForValue() override;
    bool isSameElement (ElementInterface* other, int level) override;
    ElementInterface* getUnderlyingElement (int level) override;

    void setAlternatives (const std::vector<juce::String>& list);
    void clearAlternatives();
    const std::vector<juce::String>& getAlternatives() const noexcept { return alternatives; }

private:
    // A position (clamped to the list; NaN gives 0).
    size_t positionOf (double x) const;
    int indexForValue (double v);
    double valueForIndex (size_t i);

    std::vector<juce::String> alternatives;
};
