#include "editor/ProcessorAdapter.h"

#include <thread>

ProcessorAdapter::ProcessorAdapter (std::shared_ptr<juce::AudioProcessor> p)
    : processor (std::move (p)), numParameters (processor != nullptr ? processor->getParameters().size() : 0),
      gestureOpen ((size_t) numParameters, false), editAnnouncer (dynamic_cast<EditorEditAnnouncer*> (processor.get()))
{
    if (processor != nullptr)
        processor->addListener (this);
    startTimer (deliveryIntervalMs);
}

ProcessorAdapter::~ProcessorAdapter()
{
    stopTimer();
    // No processor callback can record after this; those already inside only store a value.
    closing.store (true, std::memory_order_seq_cst);
    if (processor != nullptr)
        processor->removeListener (this);
    while (callbacksInFlight.load (std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
}

template <typename F>
void ProcessorAdapter::fromProcessor (F&& record)
{
    callbacksInFlight.fetch_add (1, std::memory_order_seq_cst);
    if (! closing.load (std::memory_order_seq_cst))
        record();
    callbacksInFlight.fetch_sub (1, std::memory_order_seq_cst);
}

void ProcessorAdapter::setParameterValueNotifyingHost (int index, float value)
{
    if (processor == nullptr)
        return;
    notifyParameterChangedDuringGesture (index, value);
    if (auto* p = getParameterObject (index))
    {
        p->setValueNotifyingHost (value);
        if (editAnnouncer != nullptr)
            editAnnouncer->announceEditorEdit (index);
    }
}

void ProcessorAdapter::setParameterValue (int index, float value)
{
    auto* p = getParameterObject (index);
    if (p == nullptr)
        return;
    p->setValue (value);
    notifyParameterChanged (index, value);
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

    fromProcessor ([&] { reportedValues.set (index, value); });
}

void ProcessorAdapter::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    fromProcessor ([&] { reportedGestures.set (index, 1.0f); });
}

void ProcessorAdapter::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    fromProcessor ([&] { reportedGestures.set (index, 0.0f); });
}

void ProcessorAdapter::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    // On the message thread the listeners hear of it at once.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (! closing.load (std::memory_order_relaxed))
            notifyProcessorChangedOnUIThread();
        return;
    }
    fromProcessor ([this] { processorChangeReported.store (true, std::memory_order_release); });
}

void ProcessorAdapter::deliverProcessorChanges()
{
    // Gestures first, then the latest value of each parameter, told as a change during a gesture
    // while one is open. A gesture opened and closed again between two deliveries is not told.
    reportedGestures.takeMarked (
        [this] (int index, float open)
        {
            const auto i = (size_t) index;
            if ((open != 0.0f) == gestureOpen[i])
                return;
            gestureOpen[i] = open != 0.0f;
            if (gestureOpen[i])
                notifyParameterGestureBegan (index);
            else
                notifyParameterGestureEnded (index);
        });

    reportedValues.takeMarked (
        [this] (int index, float value)
        {
            if (gestureOpen[(size_t) index])
                notifyParameterChangedDuringGesture (index, value);
            else
                notifyParameterChanged (index, value);
        });

    if (processorChangeReported.exchange (false, std::memory_order_acq_rel))
        notifyProcessorChangedOnUIThread();
}
