#pragma once

#include "datamodel/NumericDataModelElement.h"

// Stands for another element (the inner one) and answers every operation by asking it. It
// listens to the inner element only while it is observed itself, and passes each change on
// to its own listeners as a change of itself. The element modifiers derive from it and
// replace a few operations.
class FixedDelegatingElement : public NumericDataModelElement, protected ElementListener, protected TypedSignalListener<void>
{
public:
    explicit FixedDelegatingElement (Ptr inner);
    ~FixedDelegatingElement() override;

    juce::Range<double> getDisplayRange() override;
    juce::Range<double> getValueRange() override;
    double getIncrement (bool coarse) override;
    double getDefaultValue() override;
    juce::String getTextForValue (double value) override;
    juce::String getText() override;
    double getValueForText (juce::String text) override;
    juce::StringArray getTextPathForValue (double value) override;
    int getStepForValue (double value) override { return inner != nullptr ? inner->getStepForValue (value) : -1; }
    juce::String getName() override;
    double getValue() override;
    void setValue (double value) override;
    void setGestureInProgress (bool inProgress) override;
    bool isValid() override;
    bool isSettable() override;
    bool hasTextForValue() override;
    bool hasValueForText() override;
    std::shared_ptr<NumericInputDisplayDataInterface> getNumericInputDisplayData() override;
    bool isNameSettable() override;
    std::shared_ptr<NameSetterDataInterface> getNameSetterData() override;
    void setName (juce::String name) override;
    ElementInterface* getUnderlyingElement (int level) override;

    const Ptr& getInner() const noexcept { return inner; }

protected:
    // Reactions to the inner element: each is passed on unchanged in kind.
    void valueChanged (Element) override;
    void rangeChanged (Element) override;
    void textChanged (Element) override;
    void nameChanged (Element) override;
    void validityChanged (Element) override;
    void elementChanged (Element) override;

    void observedStateChanged (bool observed);

    // The receiver that ties connections made on this element's own behalf.
    Trackable* connectionOwner() noexcept { return static_cast<TypedSignalListener<void>*> (this); }

    Ptr inner;
};

// A delegating element whose target can be replaced while widgets stay bound to it; they see
// one elementChanged per re-targeting while they watch.
class DelegatingElement : public FixedDelegatingElement
{
public:
    explicit DelegatingElement (Ptr initial);
    ~DelegatingElement() override;

    // Set it to re-target the element.
    Property<Ptr> element;

private:
    void targetChanged (const Ptr& newTarget);
};
