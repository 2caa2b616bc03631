#pragma once

#include "editor/CommonPluginWrapper.h"
#include "core/PerThreadQueues.h"
#include "shell/EditorEditAnnouncer.h"

#include <atomic>
#include <memory>
#include <vector>

// The editor's PluginWrapper over the real processor. It forwards edits and gestures to the
// processor and turns the processor's own change callbacks, which arrive on any host thread,
// into tasks: parameter and gesture notifications reach the listeners on the audio thread at
// the start of the next block, the program-change notification on the message thread too.
// The editor window owns it (and calls it its Wrapper); destroy the data models bound to it
// first.
class ProcessorAdapter : public CommonPluginWrapper,
                         private juce::AudioProcessorListener,
                         public LifetimeAwareUIThreadEnqueuer<LifetimeAwareAudioThreadEnqueuer<ThreadEnqueuer>>
{
public:
    // `processor` is not owned (it outlives the editor); it may be empty.
    ProcessorAdapter (std::shared_ptr<juce::AudioProcessor> processor, PluginThreadQueues& queues);
    ~ProcessorAdapter() override;

    std::shared_ptr<juce::AudioProcessor> getProcessor() const override { return processor; }

    void setParameterValueNotifyingHostAsync (int index, float value) override;
    void setParameterValueNotifyingHost (int index, float value) override;
    void setParameterValueAsync (int index, float value) override;
    void setParameterValue (int index, float value) override;
    void beginParameterChangeGesture (int index) override;
    void endParameterChangeGesture (int index) override;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;

    bool isGestureOpen (int index) const noexcept
    {
        return index >= 0 && (size_t) index < gestureFlags.size() && gestureFlags[(size_t) index];
    }
    void setGestureFlag (int index, bool open) noexcept
    {
        if (index >= 0 && (size_t) index < gestureFlags.size())
            gestureFlags[(size_t) index] = open;
    }

    // The processor calls its listeners outside its own lock, so a callback may still be
    // running after removeListener: the destructor closes the gate and waits for those.
    template <typename F>
    void fromProcessor (F&& post);

    std::atomic<bool> closing { false };
    std::atomic<int> callbacksInFlight { 0 };
    std::shared_ptr<juce::AudioProcessor> processor;
    // Touched only by tasks on the audio queue.
    std::vector<bool> gestureFlags;
    // The processor's, when it repeats the editor's edits to the host.
    EditorEditAnnouncer* const editAnnouncer;
};
