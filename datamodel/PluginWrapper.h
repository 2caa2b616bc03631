#pragma once

#include "core/Signals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class PluginWrapper;

// A processor's list of extra information items (numbers and texts such as status values), as
// the editor reads it on the message thread.
class PluginInformation
{
public:
    enum ItemType
    {
        numberItem = 0,
        textItem = 1,
        dataItem = 2
    };

    virtual ~PluginInformation() = default;
    virtual int getNumItems() = 0;
    virtual juce::String getItemName (int index) = 0;
    virtual int getItemType (int index) = 0;
    virtual float getItemValue (int index) = 0;
    virtual std::pair<float, float> getItemRange (int index) = 0;
    virtual juce::String getItemText (int index) = 0;
    // The item's raw bytes, owned by the caller.
    virtual std::unique_ptr<juce::MemoryBlock> getItemData (int index) = 0;
    virtual int getChangeCounter() = 0;
    virtual bool hasChangedSince (int counter) = 0;
    virtual bool hasItemChangedSince (int index, int counter) = 0;
};

// Told about changes of the processor behind a PluginWrapper, on the thread each callback
// names. A registration ends when either side is destroyed.
class PluginWrapperListener : public Trackable
{
public:
    virtual ~PluginWrapperListener() = default;

    // A parameter changed (host automation, program changes): the latest value since the last
    // call, on the message thread, or on the thread that calls setParameterValue. Both floats
    // carry the new normalised value; read the last.
    virtual void parameterChanged (PluginWrapper*, int /*parameterIndex*/, float /*value*/, float /*newValue*/) {}
    // The same while a gesture runs on the parameter, and synchronously from every
    // setParameterValueNotifyingHost, on that setter's thread.
    virtual void parameterChangedDuringGesture (PluginWrapper* wrapper, int parameterIndex, float value, float newValue)
    {
        parameterChanged (wrapper, parameterIndex, value, newValue);
    }
    virtual void processorChangedOnUIThread (PluginWrapper*) {}
    virtual void parameterGestureBegan (PluginWrapper*, int /*parameterIndex*/) {}
    virtual void parameterGestureEnded (PluginWrapper*, int /*parameterIndex*/) {}
    // On the thread that destroys the wrapper.
    virtual void pluginWrapperDeleted (PluginWrapper*) {}
};

// The editor's access to the processor: questions about the plug-in, edits and gestures, and
// the listener list through which processor changes arrive. Queries answer neutral values
// (0, empty, false) when there is no processor or the index is not a parameter's.
class PluginWrapper : public Trackable
{
public:
    PluginWrapper() = default;
    PluginWrapper (const PluginWrapper&) = delete;
    PluginWrapper& operator= (const PluginWrapper&) = delete;

    virtual ~PluginWrapper() { listeners.notify (&PluginWrapperListener::pluginWrapperDeleted, this); }

    virtual bool hasProcessor() const = 0;
    virtual juce::String getName() = 0;
    virtual juce::String getManufacturerName() = 0;
    virtual juce::PluginDescription getPluginDescription() const = 0;
    virtual int getNumPrograms() = 0;
    virtual int getCurrentProgram() = 0;
    virtual juce::String getProgramName (int index) = 0;
    virtual void setCurrentProgram (int index) = 0;
    virtual int getNumParameters() const = 0;
    virtual bool isValidParameterIndex (int index) const = 0;
    virtual float getParameterValue (int index) const = 0;
    virtual float getParameterMinimum (int index) const = 0;
    virtual float getParameterMaximum (int index) const = 0;
    virtual float getParameterDefaultValue (int index) = 0;
    virtual int getParameterNumSteps (int index) const = 0;
    // The step the processor keeps a value of a stepped parameter at, where that is not the
    // nearest of its evenly spaced steps; -1 otherwise.
    virtual int getParameterStepForValue (int, float) { return -1; }
    virtual bool isParameterDiscrete (int index) = 0;
    virtual juce::String getParameterName (int index) = 0;
    virtual juce::String getParameterName (int index, int maximumLength) { return getParameterName (index).substring (0, maximumLength); }
    virtual juce::String getParameterTextForValue (int index, float value) = 0;
    virtual juce::String getParameterText (int index) = 0;
    virtual bool hasParameterTextForValue() = 0;
    virtual float getParameterValueForText (int index, const juce::String& text) = 0;
    virtual bool hasParameterValueForText() = 0;
    virtual bool isParameterAutomatable (int index) const = 0;
    // Tells the listeners parameterChangedDuringGesture, then calls the processor's
    // host-notifying setter.
    virtual void setParameterValueNotifyingHost (int index, float value) = 0;
    // Calls the processor's plain setter, then tells the listeners parameterChanged.
    virtual void setParameterValue (int index, float value) = 0;
    virtual void beginParameterChangeGesture (int index) = 0;
    virtual void endParameterChangeGesture (int index) = 0;
    virtual void getStateInformation (juce::MemoryBlock& block) = 0;
    virtual void setStateInformation (const juce::MemoryBlock& block) = 0;
    virtual juce::AudioProcessorEditor* createEditorIfNeeded() = 0;
    virtual std::shared_ptr<juce::AudioProcessor> getProcessor() const = 0;
    // The processor's information items, or null when it publishes none.
    virtual PluginInformation* getInformation() { return nullptr; }

    // Notified from the message thread, a setter's thread and the destroying thread.
    Notifier<PluginWrapperListener, LockingPolicies::SpinLockLocking> listeners;
};

// True for one particular host plug-in whose programs the editor hides.
bool isQTRPluginDescription (const juce::PluginDescription& description);
