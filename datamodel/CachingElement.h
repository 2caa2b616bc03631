#pragma once

#include "datamodel/NumericDataModel.h"

#include <optional>

// Wraps an element whose reads are costly (a plug-in parameter asks the processor) and answers
// the frequent reads from copies. The copies stay current only while it is observed; then it
// listens to the inner element. It also filters edits: a value is passed on only when it
// really changed and the element is valid and settable.
class CachingElement : public NumericDataModelElement, private ElementListener, private TypedSignalListener<void>
{
public:
    explicit CachingElement (Ptr inner);
    ~CachingElement() override;

    juce::Range<double> getDisplayRange() override { return getRangeData().displayRange; }
    juce::Range<double> getValueRange() override { return getRangeData().valueRange; }
    double getIncrement (bool coarse) override { return coarse ? getRangeData().coarseIncrement : getRangeData().fineIncrement; }
    double getDefaultValue() override { return getRangeData().defaultValue; }
    juce::String getTextForValue (double value) override { return inner->getTextForValue (value); }
    juce::String getText() override;
    double getValueForText (juce::String text) override { return inner->getValueForText (text); }
    juce::StringArray getTextPathForValue (double value) override { return inner->getTextPathForValue (value); }
    int getStepForValue (double v) override { return inner->getStepForValue (v); }
    juce::String getName() override { return name; }
    double getValue() override { return value; }
    void setValue (double newValue) override;
    void setGestureInProgress (bool inProgress) override;
    bool isValid() override { return valid; }
    bool isSettable() override { return settable; }
    bool hasTextForValue() override { return hasText; }
    bool hasValueForText() override { return hasParse; }
    std::shared_ptr<NumericInputDisplayDataInterface> getNumericInputDisplayData() override;
    bool isNameSettable() override { return nameSettable; }
    std::shared_ptr<NameSetterDataInterface> getNameSetterData() override;
    void setName (juce::String newName) override;
    bool isSameElement (ElementInterface* other, int level) override { return inner->isSameElement (other, level); }
    ElementInterface* getUnderlyingElement (int level) override { return inner->getUnderlyingElement (level); }

    const Ptr& getInner() const noexcept { return inner; }

private:
    struct RangeData
    {
        juce::Range<double> displayRange, valueRange;
        double fineIncrement = 0.0, coarseIncrement = 0.0, defaultValue = 0.0;
    };

    const RangeData& getRangeData();
    void refresh();
    void observedStateChanged (bool observed);

    void valueChanged (Element) override;
    void rangeChanged (Element) override;
    void textChanged (Element) override;
    void nameChanged (Element) override;
    void validityChanged (Element) override;
    void elementChanged (Element) override;

    const Ptr inner;
    std::optional<RangeData> rangeData;
    std::optional<juce::String> text;
    juce::String name;
    double value = 0.0;
    bool valid = false, settable = false, hasText = false, hasParse = false;
    std::optional<std::shared_ptr<NumericInputDisplayDataInterface>> numericInputData;
    bool nameSettable = false;
    std::optional<std::shared_ptr<NameSetterDataInterface>> nameSetterData;
};

// Caching wrappers of another model's elements; a key without an inner element gives none.
template <typename Key, typename Hash = std::hash<Key>>
class CachingDataModel : public SimpleDataModel<Key, Hash>
{
public:
    explicit CachingDataModel (NumericDataModel<Key>& innerModel) : inner (innerModel) {}

protected:
    std::shared_ptr<NumericDataModelElement> createElement (const Key& key) override
    {
        if (auto element = inner.getElement (key))
            return std::make_shared<CachingElement> (std::move (element));
        return {};
    }

private:
    NumericDataModel<Key>& inner;
};
