#pragma once

#include "datamodel/NumericDataModelElement.h"
#include "datamodel/ElementHandle.h"

// An element seen as a list of positions: maps positions to values and back, answers texts per
// position, writes a position as a value, and passes the element's notifications on to one
// owner listener. An empty element is allowed: everything then answers 0, empty or false.
class DataModelElementIndexAccessorBase : public ElementListener,
                                          public ElementHandle,
                                          public UnicastNotifier<ElementListener>,
                                          public TypedSignalListener<void>
{
public:
    DataModelElementIndexAccessorBase (std::shared_ptr<NumericDataModelElement> element, ElementListener* owner);
    ~DataModelElementIndexAccessorBase() override = default;

    virtual bool isValid();
    virtual void update() {}
    virtual int indexForValue (double value) = 0;
    virtual double valueForIndex (unsigned int index) = 0;

    juce::String getName();
    juce::String getText();
    int getIndex();
    // The number of positions is this + 1.
    int getMaxIndex();
    juce::String getTextForIndex (unsigned int index);
    juce::StringArray getTextPathForIndex (unsigned int index);
    bool hasTextForValue();
    bool isSettable();
    void setIndex (unsigned int index);
    void setGestureInProgress (bool inProgress);

protected:
    void valueChanged (Element) override;
    void rangeChanged (Element) override;
    void textChanged (Element) override;
    void nameChanged (Element) override;
    void validityChanged (Element) override;
    void elementChanged (Element) override;

    bool elementIsValid() { return element != nullptr && element->isValid(); }
};

// Positions are steps of the element's fine increment from the start of its value range; a value
// is at the nearest one, or at the step the element says it is kept at.
class DataModelElementIndexAccessor : public DataModelElementIndexAccessorBase
{
public:
    DataModelElementIndexAccessor (std::shared_ptr<NumericDataModelElement> element, ElementListener* owner);

    int indexForValue (double value) override;
    double valueForIndex (unsigned int index) override;
};

// The value range divided into a fixed number of evenly spaced positions, whatever the
// element's increment. Valid only while the range is usable (not collapsed to a point).
class DataModelElementAlternativeIndexAccessor : public DataModelElementIndexAccessorBase
{
public:
    DataModelElementAlternativeIndexAccessor (size_t positionCount, std::shared_ptr<NumericDataModelElement> element,
                                              ElementListener* owner);

    bool isValid() override { return rangeUsable; }
    void update() override;
    int indexForValue (double value) override;
    double valueForIndex (unsigned int index) override;

protected:
    void rangeChanged (Element) override;
    void validityChanged (Element) override;

private:
    const size_t positionCount;
    bool rangeUsable = false;
};
