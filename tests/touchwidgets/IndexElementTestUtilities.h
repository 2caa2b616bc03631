/*
 * Gives tests a data model holding at most one element, with positions that have texts. Writes
 * made through the element go into its log and changes made from outside do not, but both notify
 * the listeners.
 */
#pragma once

#include "datamodel/NumericDataModel.h"

// An element with one text per whole-number position, that writes down its writes and gestures.
namespace
{
class IndexElement : public SimpleBaseNumericDataModelElement
{
public:
    explicit IndexElement (juce::StringArray positionTexts, double initial = 0.0) : texts (std::move (positionTexts)), value (initial) {}

    // Three texts give 0 to 2; jmax keeps an empty list at 0 to 0 instead of ending at -1.
    juce::Range<double> getValueRange() override { return { 0.0, (double) juce::jmax (0, texts.size() - 1) }; }
    double getDefaultValue() override { return 0.0; }
    // Rounds first, so 1.4 gives the text at 1; an index out of range gives an empty string.
    juce::String getTextForValue (double v) override { return texts[juce::roundToInt (v)]; }
    juce::String getName() override { return name; }
    double getValue() override { return value; }
    bool isValid() override { return true; }
    bool hasTextForValue() override { return withTexts; }
    void setValue (double v) override
    {
        log.add ("value " + juce::String (v));
        // Stored before notifying, so a listener that reads the value gets the new one.
        value = v;
        notify (&ElementListener::valueChanged);
    }
    void setGestureInProgress (bool on) override { log.add (on ? "begin" : "end"); }

    void changeFromOutside (double v)
    {
        value = v;
        notify (&ElementListener::valueChanged);
    }
    void rename (const juce::String& n)
    {
        name = n;
        notify (&ElementListener::nameChanged);
    }

    juce::StringArray texts;
    double value;
    juce::String name { "Wave" };
    bool withTexts = true;
    juce::StringArray log;
};

class IndexModel : public NumericDataModel<juce::String>
{
public:
    // "Data" gives null as well until a test has set element.
    std::shared_ptr<NumericDataModelElement> getElement (const juce::String& key) override { return key == "Data" ? element : nullptr; }
    std::shared_ptr<IndexElement> element;
};
} // namespace
