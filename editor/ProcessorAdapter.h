#pragma once

#include "editor/CommonPluginWrapper.h"
#include "core/LatestValues.h"
#include "shell/EditorEditAnnouncer.h"

#include <atomic>
#include <memory>
#include <vector>

// The editor's PluginWrapper over the real processor. Edits and gestures reach the processor at
// once on the message thread (the processor keeps the latest value of each parameter and marks
// it; whoever holds the engine next routes it). The processor's own change callbacks arrive on
// any host thread, as often as a host likes: each only records the latest value or gesture state
// of its parameter, and the message thread tells the listeners of what changed at its next tick.
// No thread ever waits here for another, and the audio thread plays no part. The editor window
// owns it (and calls it its Wrapper); destroy the data models bound to it first.
class ProcessorAdapter : public CommonPluginWrapper, private juce::AudioProcessorListener, private juce::Timer
{
public:
    // How often the message thread passes the processor's changes on.
    static constexpr int deliveryIntervalMs = 20;

    // `processor` is not owned (it outlives the editor); it may be empty.
    explicit ProcessorAdapter (std::shared_ptr<juce::AudioProcessor> processor);
    ~ProcessorAdapter() override;

    std::shared_ptr<juce::AudioProcessor> getProcessor() const override { return processor; }

    // Message thread: tells the listeners parameterChangedDuringGesture, then sets the processor's
    // value and tells the host.
    void setParameterValueNotifyingHost (int index, float value) override;
    // Message thread: sets the processor's value, then tells the listeners parameterChanged.
    void setParameterValue (int index, float value) override;
    void beginParameterChangeGesture (int index) override;
    void endParameterChangeGesture (int index) override;

    // Message thread: tells the listeners of every change the processor reported since the last
    // call (the timer's tick; tests call it).
    void deliverProcessorChanges();

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    void timerCallback() override { deliverProcessorChanges(); }

    // The processor calls its listeners outside its own lock, so a callback may still be
    // running after removeListener: the destructor closes the gate and waits for those (they
    // only store a value, so the wait is short).
    template <typename F>
    void fromProcessor (F&& record);

    std::atomic<bool> closing { false };
    std::atomic<int> callbacksInFlight { 0 };
    std::shared_ptr<juce::AudioProcessor> processor;
    const int numParameters;
    // What the processor reported since the last delivery: values, and gestures (1 open, 0 closed).
    LatestValues reportedValues { numParameters };
    LatestValues reportedGestures { numParameters };
    std::atomic<bool> processorChangeReported { false };
    // Message thread only: the gestures the listeners were told of.
    std::vector<bool> gestureOpen;
    // The processor's, when it repeats the editor's edits to the host.
    EditorEditAnnouncer* const editAnnouncer;
};
