#pragma once

#include "datamodel/NumericDataModel.h"

#include <optional>

// A constant element, described completely by its definition text (the part of a path
// after "Fixed/"), for labels, disabled scales and placeholders. It never notifies.
class FixedElement : public SimpleBaseNumericDataModelElement
{
public:
    struct Definition
    {
        juce::Range<double> displayRange, valueRange;
        double fineIncrement = 0.0, coarseIncrement = 0.0, defaultValue = 0.0;
        juce::String displayString, name;
        double value = 0.0;
    };

    explicit FixedElement (const Definition& s) : def (s) {}

    // Reads "displayRange a b valueRange c d fineIncrement f coarseIncrement g defaultValue h
    // displayString s name n value v" (texts may be quoted with single quotes); anything
    // else gives nothing.
    static std::optional<Definition> parse (const juce::String& text);

    juce::Range<double> getDisplayRange() override { return def.displayRange; }
    juce::Range<double> getValueRange() override { return def.valueRange; }
    double getIncrement (bool coarse) override { return coarse ? def.coarseIncrement : def.fineIncrement; }
    double getDefaultValue() override { return def.defaultValue; }
    juce::String getTextForValue (double) override { return {}; }
    juce::String getText() override { return def.displayString; }
    juce::StringArray getTextPathForValue (double) override { return {}; }
    juce::String getName() override { return def.name; }
    double getValue() override { return def.value; }
    void setValue (double) override {}
    void setGestureInProgress (bool) override {}
    bool isValid() override { return true; }
    bool isSettable() override { return false; }
    bool hasTextForValue() override { return false; }

private:
    const Definition def;
};

// Fixed elements by definition text: one text gives one shared element while it is held.
class FixedDataModel : public SimpleDataModel<juce::String>
{
protected:
    std::shared_ptr<NumericDataModelElement> createElement (const juce::String& definition) override;
};

// A small integer choice that belongs to the editor (a local selector's position). Its value
// lives in the page's local storage; it is valid only while a storage is attached.
class LocalElement : public SimpleBaseNumericDataModelElement, private TypedSignalListener<void>
{
public:
    LocalElement (juce::String storageKey, uint32_t count, uint32_t defaultIndex);
    ~LocalElement() override;

    Property<std::shared_ptr<LocalStorageInterface>> storage;

    juce::Range<double> getValueRange() override;
    double getIncrement (bool) override { return 1.0; }
    double getDefaultValue() override { return (double) defaultIndex; }
    double getValue() override { return (double) current; }
    void setValue (double value) override;
    void setGestureInProgress (bool) override {}
    bool isValid() override { return storage.get() != nullptr; }
    bool hasTextForValue() override { return true; }
    juce::String getTextForValue (double) override { return {}; }
    juce::String getText() override { return {}; }
    juce::String getName() override { return {}; }
    juce::StringArray getTextPathForValue (double) override { return juce::StringArray (juce::String()); }

private:
    void storageChanged (std::shared_ptr<LocalStorageInterface> oldStorage, std::shared_ptr<LocalStorageInterface> newStorage);

    const juce::String name;
    const uint32_t count;
    const uint32_t defaultIndex;
    uint32_t current;
};
