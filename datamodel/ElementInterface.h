#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace juce
{
class TextEditor;
}

// What every element of the editor's data model answers: one observable numeric value with
// its ranges, steps, default, texts and name. Widgets, accessors and wrappers work only
// through this interface.
class ElementInterface
{
public:
    // Description of an element for the numeric editors.
    class NumericInputDisplayDataInterface
    {
    public:
        virtual ~NumericInputDisplayDataInterface() = default;
        virtual double getMinimum() = 0;
        virtual double getMaximum() = 0;
        virtual double getCoarseIncrement() = 0;
        virtual double getFineIncrement() = 0;
        virtual int getNumDecimalPlaces() = 0;
        // Suffix shown after the number.
        virtual juce::String getUnit() = 0;
        // Element value for a typed number.
        virtual double getValueForText (const juce::String& text) = 0;
    };

    // Rules the text-editor overlay follows when it renames an element.
    class NameSetterDataInterface
    {
    public:
        virtual ~NameSetterDataInterface() = default;
        // The characters the on-screen keyboard offers.
        virtual juce::String getAllowedCharacters() = 0;
        virtual bool allowsEmptyName() = 0;
        virtual bool trimsWhitespace() = 0;
        // Input filter of the editor.
        virtual juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) = 0;
    };

    virtual ~ElementInterface() = default;

    virtual juce::Range<double> getDisplayRange() = 0;
    virtual juce::Range<double> getValueRange() = 0;
    virtual double getIncrement (bool coarse) = 0;
    virtual double getDefaultValue() = 0;
    virtual juce::String getTextForValue (double value) = 0;
    virtual juce::String getText() = 0;
    virtual double getValueForText (juce::String text) = 0;
    // The sub-menu names followed by the item text of a value.
    virtual juce::StringArray getTextPathForValue (double value) = 0;
    virtual juce::String getName() = 0;
    virtual double getValue() = 0;
    virtual void setValue (double value) = 0;
    virtual void setGestureInProgress (bool inProgress) = 0;
    virtual bool isValid() = 0;
    virtual bool isSettable() = 0;
    virtual bool hasTextForValue() = 0;
    virtual bool hasValueForText() = 0;
    virtual std::shared_ptr<NumericInputDisplayDataInterface> getNumericInputDisplayData() = 0;
    virtual bool isNameSettable() = 0;
    virtual std::shared_ptr<NameSetterDataInterface> getNameSetterData() = 0;
    virtual void setName (juce::String name) = 0;
    // Identity across wrappers: level 0 is the object itself, levels 1 and 2 look through
    // wrapping elements.
    virtual bool isSameElement (ElementInterface* other, int level) = 0;
    virtual ElementInterface* getUnderlyingElement (int level) = 0;
};

// A page's store of small integers by name; local elements keep their values there.
class LocalStorageInterface
{
public:
    virtual ~LocalStorageInterface() = default;
    virtual void set (juce::String name, int value) = 0;
    virtual std::optional<int> get (juce::String name) = 0;
};
