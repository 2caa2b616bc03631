#include "editor/ProcessorAdapter.h"

#include <thread>

ProcessorAdapter::ProcessorAdapter (std::shared_ptr<juce::AudioProcessor> p, PluginThreadQueues& q)
    : LifetimeAwareUIThreadEnqueuer (q), processor (std::move (p)),
      gestureFlags ((size_t) (processor != nullptr ? processor->getParameters().size() : 0), false),
      editAnnouncer (dynamic_cast<EditorEditAnnouncer*> (processor.get()))
{
    if (processor != nullptr)
        processor->addListener (this);
}

ProcessorAdapter::~ProcessorAdapter()
{
    // No processor callback can post after this; then nothing of ours may stay queued.
    closing.store (true, std::memory_order_seq_cst);
    if (processor != nullptr)
        processor->removeListener (this);
    while (callbacksInFlight.load (std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
    waitForPendingTasks();
}

template <typename F>
void ProcessorAdapter::fromProcessor (F&& post)
{
    // On the message thread (where the adapter dies) nothing can race with the destructor,
    // and a listener there may even close the editor from inside the call.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (! closing.load (std::memory_order_relaxed))
            post();
        return;
    }

    callbacksInFlight.fetch_add (1, std::memory_order_seq_cst);
    if (! closing.load (std::memory_order_seq_cst))
        post();
    callbacksInFlight.fetch_sub (1, std::memory_order_seq_cst);
}

void ProcessorAdapter::setParameterValueNotifyingHostAsync (int index, float value)
{
    postToAudioThread ([this, index, value] { setParameterValueNotifyingHost (index, value); });
}

void ProcessorAdapter::setParameterValueNotifyingHost (int index, float value)
{
    if (processor == nullptr)
        return;
    listeners.notify (&PluginWrapperListener::parameterChangedDuringGesture, this, index, value, value);
    if (auto* p = getParameterObject (index))
    {
        p->setValueNotifyingHost (value);
        if (editAnnouncer != nullptr)
            editAnnouncer->announceEditorEdit (index);
    }
}

void ProcessorAdapter::setParameterValueAsync (int index, float value)
{
    postToAudioThread ([this, index, value] { setParameterValue (index, value); });
}

void ProcessorAdapter::setParameterValue (int index, float value)
{
    auto* p = getParameterObject (index);
    if (p == nullptr)
        return;
    p->setValue (value);
    listeners.notify (&PluginWrapperListener::parameterChanged, this, index, value, value);
}

void ProcessorAdapter::beginParameterChangeGesture (int index)
{
    if (auto* p = getParameterObject (index))
        p->beginChangeGesture();
}

void ProcessorAdapter::endParameterChangeGesture (int index)
{
    if (auto* p = getParameterObject (index))
        p->endChangeGesture();
}

//==============================================================================
void ProcessorAdapter::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    // The processor repeating our own edits to the host: we heard them when they were applied.
    if (editAnnouncer != nullptr && juce::MessageManager::existsAndIsCurrentThread() && editAnnouncer->isRepeatingEditorEdits())
        return;

    fromProcessor (
        [&]
        {
            postToAudioThread (
                [this, index, value]
                {
                    if (isGestureOpen (index))
                        listeners.notify (&PluginWrapperListener::parameterChangedDuringGesture, this, index, value, value);
                    else
                        listeners.notify (&PluginWrapperListener::parameterChanged, this, index, value, value);
                });
        });
}

void ProcessorAdapter::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    fromProcessor (
        [&]
        {
            postToAudioThread (
                [this, index]
                {
                    setGestureFlag (index, true);
                    listeners.notify (&PluginWrapperListener::parameterGestureBegan, this, index);
                });
        });
}

void ProcessorAdapter::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    fromProcessor (
        [&]
        {
            postToAudioThread (
                [this, index]
                {
                    setGestureFlag (index, false);
                    listeners.notify (&PluginWrapperListener::parameterGestureEnded, this, index);
                });
        });
}

void ProcessorAdapter::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    fromProcessor (
        [&]
        {
            postToAudioThread ([this] { listeners.notify (&PluginWrapperListener::processorChangedOnAudioThread, this); });
            postToMessageThread ([this] { listeners.notify (&PluginWrapperListener::processorChangedOnUIThread, this); });
        });
}
