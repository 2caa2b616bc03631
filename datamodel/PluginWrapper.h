#pragma once

#include "core/Signals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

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

// Listener lists of single parameters, by index. A list, once made, lives as long as the index,
// so a notification only takes the lock to find it. Adding and removing may run on any thread,
// like notifying; only adding allocates.
class ParameterListenerIndex
{
public:
    using List = Notifier<PluginWrapperListener, LockingPolicies::SpinLockLocking>;

    ParameterListenerIndex() = default;
    ParameterListenerIndex (const ParameterListenerIndex&) = delete;
    ParameterListenerIndex& operator= (const ParameterListenerIndex&) = delete;

    void add (int index, PluginWrapperListener* listener);
    void remove (int index, PluginWrapperListener* listener);

    template <typename Fn, typename... Args>
    void notify (int index, Fn fn, Args&&... args)
    {
        if (auto* list = find (index))
            list->notify (fn, args...);
    }

    // Every list, in index order. A listener added meanwhile may or may not be told.
    template <typename Fn, typename... Args>
    void notifyAll (Fn fn, Args&&... args)
    {
        for (int i = 0;; ++i)
        {
            List* list = nullptr;
            {
                const Detail::ScopedPolicyLock<LockingPolicies::SpinLockLocking> sl (lock);
                if ((size_t) i >= lists.size())
                    return;
                list = lists[(size_t) i].get();
            }
            if (list != nullptr)
                list->notify (fn, args...);
        }
    }

private:
    List* find (int index);

    LockingPolicies::SpinLockLocking lock;
    std::vector<std::unique_ptr<List>> lists;
};

// The editor's access to the processor: questions about the plug-in, edits and gestures, and
// the listener lists through which processor changes arrive. Queries answer neutral values
// (0, empty, false) when there is no processor or the index is not a parameter's.
class PluginWrapper : public Trackable
{
public:
    PluginWrapper() = default;
    PluginWrapper (const PluginWrapper&) = delete;
    PluginWrapper& operator= (const PluginWrapper&) = delete;

    virtual ~PluginWrapper()
    {
        listeners.notify (&PluginWrapperListener::pluginWrapperDeleted, this);
        parameterListeners.notifyAll (&PluginWrapperListener::pluginWrapperDeleted, this);
    }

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

    // Listeners of every parameter and of the processor as a whole. Notified from the message
    // thread, a setter's thread and the destroying thread.
    Notifier<PluginWrapperListener, LockingPolicies::SpinLockLocking> listeners;

    // A listener of one parameter hears that parameter's changes and gestures, and everything
    // about the processor as a whole; nothing of other parameters. With a host automating every
    // parameter, telling each change to every element would cost a call per element and change.
    // An index that is not a parameter's puts the listener among those of every parameter.
    void addParameterListener (int index, PluginWrapperListener* listener)
    {
        if (isValidParameterIndex (index))
            parameterListeners.add (index, listener);
        else
            listeners.addListener (listener);
    }

    // From both places: it runs while the wrapper is being destroyed too, when it cannot ask
    // which index is a parameter's.
    void removeParameterListener (int index, PluginWrapperListener* listener)
    {
        parameterListeners.remove (index, listener);
        listeners.removeListener (listener);
    }

    // What wrappers tell: the listeners of every parameter first, then those of the parameter.
    void notifyParameterChanged (int index, float value)
    {
        listeners.notify (&PluginWrapperListener::parameterChanged, this, index, value, value);
        parameterListeners.notify (index, &PluginWrapperListener::parameterChanged, this, index, value, value);
    }

    void notifyParameterChangedDuringGesture (int index, float value)
    {
        listeners.notify (&PluginWrapperListener::parameterChangedDuringGesture, this, index, value, value);
        parameterListeners.notify (index, &PluginWrapperListener::parameterChangedDuringGesture, this, index, value, value);
    }

    void notifyParameterGestureBegan (int index)
    {
        listeners.notify (&PluginWrapperListener::parameterGestureBegan, this, index);
        parameterListeners.notify (index, &PluginWrapperListener::parameterGestureBegan, this, index);
    }

    void notifyParameterGestureEnded (int index)
    {
        listeners.notify (&PluginWrapperListener::parameterGestureEnded, this, index);
        parameterListeners.notify (index, &PluginWrapperListener::parameterGestureEnded, this, index);
    }

    void notifyProcessorChangedOnUIThread()
    {
        listeners.notify (&PluginWrapperListener::processorChangedOnUIThread, this);
        parameterListeners.notifyAll (&PluginWrapperListener::processorChangedOnUIThread, this);
    }

private:
    ParameterListenerIndex parameterListeners;
};

// True for one particular host plug-in whose programs the editor hides.
bool isQTRPluginDescription (const juce::PluginDescription& description);
