/*
 * Presents a processor's information items as read-only elements by index, and offers both items
 * and parameters by name. The index model does the polling and writes into its elements, while the
 * name models store no values: they hand out delegating elements and swap the targets when a list
 * is replaced. Both name models keep plain pointers to the model they draw from, which must stay
 * alive as long as names can be looked up.
 */
#pragma once

#include "datamodel/DelegatingElement.h"
#include "datamodel/NumericDataModel.h"
#include "datamodel/PluginWrapper.h"
#include "platform/NumberText.h"

#include <juce_events/juce_events.h>

#include <unordered_map>

// One information item of the processor: a read-only number or text.
class ExtendedPluginInstanceElement : public SimpleBaseNumericDataModelElement
{
public:
    // The kind decides which fields count. The setters keep the others zero or empty, and with
    // none the element is invalid.
    enum Kind : int32_t
    {
        none = 0,
        numeric = 1,
        text = 2
    };

    juce::Range<double> getValueRange() override { return { (double) rangeStart, (double) rangeEnd }; }
    double getDefaultValue() override { return 0.0; }
    juce::String getTextForValue (double v) override
    {
        // Formats any number passed in, not just the current value; a text item gives an empty
        // string.
        return kind == numeric ? juce::String (platform::formatString ("%g", v)) : juce::String();
    }
    juce::String getText() override;
    // Text that does not start with a number gives 0, as JUCE's parser does.
    double getValueForText (juce::String t) override { return kind == numeric ? t.getDoubleValue() : 0.0; }
    juce::String getName() override { return isValid() ? name : juce::String(); }
    double getValue() override { return kind == numeric ? (double) value : 0.0; }
    void setValue (double) override {}
    void setGestureInProgress (bool) override {}
    bool isValid() override { return kind != none; }
    bool isSettable() override { return false; }
    bool hasTextForValue() override { return kind == numeric; }
    bool hasValueForText() override { return kind == numeric; }

    // Called by the data model only.
    void setNumeric (const juce::String& newName, float newValue, float start, float end);
    // Notifies about name and text separately while the kind stays text, and with one
    // elementChanged when the kind switches.
    void setText (const juce::String& newName, const juce::String& newText);
    void setNone();

    Kind getKind() const noexcept { return kind; }

private:
    Kind kind = none;
    juce::String name;
    // The defaults match what setNone leaves behind, so a fresh element equals an emptied one.
    float value = 0.0f, rangeStart = 0.0f, rangeEnd = 0.0f;
    juce::String itemText;
};

// The processor's information items by index, polled every 20 ms while any is observed.
class ExtendedPluginInstanceDataModel : public SimpleDataModel<int>, public PluginWrapperListener, private juce::Timer
{
public:
    static constexpr int pollIntervalMs = 20;

    explicit ExtendedPluginInstanceDataModel (PluginWrapper* wrapper);
    ~ExtendedPluginInstanceDataModel() override;

    Property<PluginWrapper*> pluginWrapper { nullptr };
    // Derived from pluginWrapper and not owned; it is reloaded when the wrapper or its processor
    // changes.
    Property<PluginInformation*> information { nullptr };

    void processorChangedOnUIThread (PluginWrapper* wrapper) override;
    void pluginWrapperDeleted (PluginWrapper* wrapper) override;

    bool isPolling() const { return isTimerRunning(); }
    // One poll step (what the timer runs).
    void poll() { timerCallback(); }

protected:
    std::shared_ptr<NumericDataModelElement> createElement (const int& index) override;

private:
    void wrapperChanged (PluginWrapper* oldWrapper, PluginWrapper* newWrapper);
    void informationChanged (PluginInformation* info);
    // The element may be null; an index outside the list empties it.
    void updateElement (ExtendedPluginInstanceElement* e, int index);
    void timerCallback() override;

    // The information's counter as of the last refresh or poll, passed back to ask what changed
    // since; 0 without information.
    int32_t lastChangeCounter = 0;
};

// The information items by name; each element follows its name when the list is replaced.
class NamedExtendedPluginInstanceDataModel : public SimpleDataModel<juce::String>
{
public:
    explicit NamedExtendedPluginInstanceDataModel (ExtendedPluginInstanceDataModel* model);

protected:
    std::shared_ptr<NumericDataModelElement> createElement (const juce::String& name) override;

private:
    void rebuildNameIndex (PluginInformation* info);
    std::shared_ptr<NumericDataModelElement> lookUp (const juce::String& name);

    ExtendedPluginInstanceDataModel* const items;
    // Rebuilt as a whole when the information pointer changes, so its indices refer to the current
    // list.
    std::unordered_map<juce::String, int> nameIndex;
};

// Processor parameters by name; with two of one name the later parameter wins.
class NamedPluginParameterDataModel : public SimpleDataModel<juce::String>, public PluginWrapperListener
{
public:
    NamedPluginParameterDataModel (PluginWrapper* wrapper, NumericDataModel<int>* parameterElements);
    ~NamedPluginParameterDataModel() override;

    Property<PluginWrapper*> pluginWrapper { nullptr };

    // The new processor can have other parameters, so the names are indexed again while the
    // registration with the wrapper stays.
    void processorChangedOnUIThread (PluginWrapper* wrapper) override { rebuildNameIndex (wrapper); }
    void pluginWrapperDeleted (PluginWrapper* wrapper) override;

protected:
    std::shared_ptr<NumericDataModelElement> createElement (const juce::String& name) override;

private:
    void wrapperChanged (PluginWrapper* oldWrapper, PluginWrapper* newWrapper);
    void rebuildNameIndex (PluginWrapper* wrapper);
    std::shared_ptr<NumericDataModelElement> lookUp (const juce::String& name);

    // May be null, in which case each lookup gives no target.
    NumericDataModel<int>* const parameters;
    std::unordered_map<juce::String, int> nameIndex;
};
