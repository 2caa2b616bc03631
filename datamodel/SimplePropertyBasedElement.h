#pragma once

#include "datamodel/NumericDataModelElement.h"

#include <vector>

// A list of names and a selected position, shown as an index element (one position per
// name, the names as texts). The owner fills `names` and reads or writes the selection
// through the properties.
class SimplePropertyBasedElement : public SimpleBaseNumericDataModelElement, private TypedSignalListener<void>
{
public:
    SimplePropertyBasedElement();

    Property<std::vector<juce::String>> names;
    Property<juce::uint64> selectedIndex { 0 };
    Property<bool> gestureInProgress { false };

    bool isValid() override;
    juce::Range<double> getValueRange() override;
    juce::Range<double> getDisplayRange() override { return getValueRange(); }
    double getIncrement (bool) override { return 1.0; }
    double getDefaultValue() override { return 0.0; }
    double getValue() override { return (double) selectedIndex.get(); }
    juce::String getTextForValue (double value) override;
    juce::String getText() override { return getTextForValue (getValue()); }
    juce::StringArray getTextPathForValue (double value) override { return juce::StringArray (getTextForValue (value)); }
    bool hasTextForValue() override { return ! names.get().empty(); }
    juce::String getName() override { return {}; }
    void setValue (double value) override;
    void setGestureInProgress (bool inProgress) override { gestureInProgress.set (inProgress); }

private:
    void namesChanged();
    void selectionChanged (juce::uint64 oldIndex, juce::uint64 newIndex);
};
