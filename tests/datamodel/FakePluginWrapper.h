/*
 * Stands in for a hosted plug-in, so that tests can see when, on which thread and with what value
 * an edit is applied. Changes come in by two paths: setParameterValueNotifyingHost for edits from
 * the element side, and automate for changes from the host side. Both end in the values array,
 * which is atomic because those paths may run on different threads. The public fields and
 * std::function hooks let a test shape the answers; an empty hook means the plain behaviour.
 */
#pragma once

#include "datamodel/PluginWrapper.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

// A PluginWrapper over plain arrays, for driving parameter elements without a processor.
// Its host-notifying setter behaves like the real adapter's: listeners first (synchronously),
// then the "processor", which may adjust the value and report the adjusted one.
class FakePluginWrapper : public PluginWrapper
{
public:
    // The array gets its final size here, since atomics can be neither copied nor moved and the
    // vector could not grow later. The start value 0.25 differs from the reported default of 0.5,
    // so a test can tell an untouched parameter from a reset one.
    explicit FakePluginWrapper (int numParameters) : values ((size_t) numParameters), steps ((size_t) numParameters, 2147483647)
    {
        for (auto& v : values)
            v = 0.25f;
    }

    bool hasProcessor() const override { return withProcessor; }
    juce::String getName() override { return "Fake"; }
    juce::String getManufacturerName() override { return {}; }
    juce::PluginDescription getPluginDescription() const override { return {}; }
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    juce::String getProgramName (int) override { return {}; }
    void setCurrentProgram (int) override {}
    int getNumParameters() const override { return (int) values.size(); }
    bool isValidParameterIndex (int i) const override { return i >= 0 && i < getNumParameters(); }
    // An index out of range reads as 0, and its maximum is 0 as well, which leaves it an empty
    // range.
    float getParameterValue (int i) const override { return isValidParameterIndex (i) ? values[(size_t) i].load() : 0.0f; }
    float getParameterMinimum (int) const override { return 0.0f; }
    float getParameterMaximum (int i) const override { return isValidParameterIndex (i) ? 1.0f : 0.0f; }
    float getParameterDefaultValue (int) override { return 0.5f; }
    int getParameterNumSteps (int i) const override { return isValidParameterIndex (i) ? steps[(size_t) i] : 0; }
    bool isParameterDiscrete (int) override { return false; }
    juce::String getParameterName (int i) override { return "P" + juce::String (i); }
    juce::String getParameterTextForValue (int i, float v) override { return textForValue ? textForValue (i, v) : juce::String (v, 2); }
    // The suffix is added here but not in getParameterTextForValue, so a test can tell which of
    // the two a text came from.
    juce::String getParameterText (int i) override { return getParameterTextForValue (i, getParameterValue (i)) + textSuffix; }
    bool hasParameterTextForValue() override { return true; }
    float getParameterValueForText (int, const juce::String& t) override { return juce::jlimit (0.0f, 1.0f, t.getFloatValue()); }
    bool hasParameterValueForText() override { return false; }
    bool isParameterAutomatable (int) const override { return true; }
    void setParameterValueNotifyingHost (int i, float v) override
    {
        // Written before the counter goes up, so a test that has seen applyCount rise can read the
        // thread id.
        appliedOnThread = std::this_thread::get_id();
        ++applyCount;
        // At this point the array still holds the old value, so a listener has to use the value it
        // is passed.
        notifyParameterChangedDuringGesture (i, v);
        const float stored = adjust ? adjust (v) : v;
        if (isValidParameterIndex (i))
            values[(size_t) i] = stored;
        // A second report goes out only if the value was adjusted. With an adjust that turns 0.3
        // into 0.25, listeners hear 0.3 and then 0.25; without one they hear 0.3 once.
        if (stored != v)
            notifyParameterChanged (i, stored);
    }
    void setParameterValue (int, float) override {}
    void beginParameterChangeGesture (int) override { ++gestureBegins; }
    void endParameterChangeGesture (int) override { ++gestureEnds; }
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const juce::MemoryBlock&) override {}
    juce::AudioProcessorEditor* createEditorIfNeeded() override { return nullptr; }
    std::shared_ptr<juce::AudioProcessor> getProcessor() const override { return {}; }

    // Host automation as a wrapper may report it, from any thread.
    void automate (int i, float v)
    {
        // Stores first and notifies second, the reverse of the setter above. The index is not
        // checked here, so it must be valid.
        values[(size_t) i] = v;
        notifyParameterChanged (i, v);
    }

    std::vector<std::atomic<float>> values;
    std::vector<int> steps;
    // Changes only what hasProcessor answers; getProcessor returns an empty pointer either way.
    bool withProcessor = true;
    juce::String textSuffix;
    std::function<juce::String (int, float)> textForValue;
    std::function<float (float)> adjust;
    std::atomic<int> applyCount { 0 };
    std::thread::id appliedOnThread;
    // Plain ints, unlike applyCount, so read them on the thread that makes the gestures or after
    // synchronising with it.
    int gestureBegins = 0, gestureEnds = 0;
};
