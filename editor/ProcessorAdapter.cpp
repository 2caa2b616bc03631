#include "editor/ProcessorAdapter.h"

#include <cmath>
#include <utility>

namespace
{
// NaN is the same as NaN here: a processor that holds one is not told again at every tick.
bool sameValue (float a, float b) noexcept { return a == b || (std::isnan (a) && std::isnan (b)); }
} // namespace

ProcessorAdapter::ProcessorAdapter (std::shared_ptr<juce::AudioProcessor> p)
    : processor (std::move (p)), numParameters (processor != nullptr ? processor->getParameters().size() : 0),
      toldValues ((size_t) numParameters, 0.0f), editorGestures ((size_t) numParameters), editorEdits ((size_t) numParameters),
      gestureOpen ((size_t) numParameters, false), editAnnouncer (dynamic_cast<EditorEditAnnouncer*> (processor.get())),
      gestureLog (
          [this]() -> const ParameterGestureLog*
          {
              auto* source = dynamic_cast<AudioPluginInstanceExtendedGestureLog*> (processor.get());
              return source != nullptr ? &source->getParameterGestureLog() : nullptr;
          }()),
      gesturesSeen ((size_t) numParameters)
{
    for (int i = 0; i < numParameters; ++i)
    {
        toldValues[(size_t) i] = readValue (i);
        if (gestureLog != nullptr)
            gesturesSeen[(size_t) i] = gestureLog->read (i);
    }
    toldProgram = readProgramShown();
    startTimer (deliveryIntervalMs);
}

// The host closes the editor (from inside one of its notifications too, or with a knob held): the
// processor takes what the host has not heard, and ends every gesture the editor began.
ProcessorAdapter::~ProcessorAdapter()
{
    stopTimer();
    cancelPendingUpdate();
    if (editAnnouncer != nullptr)
        editAnnouncer->tellHostOfEditorNewsLater (hostNews.takeRestEndingGestures());
}

float ProcessorAdapter::readValue (int index) const
{
    auto* p = getParameterObject (index);
    return p != nullptr ? p->getValue() : 0.0f;
}

ProcessorAdapter::ProgramShown ProcessorAdapter::readProgramShown() const
{
    ProgramShown shown;
    if (processor != nullptr)
    {
        shown.count = processor->getNumPrograms();
        shown.current = processor->getCurrentProgram();
        shown.name = processor->getProgramName (shown.current);
    }
    return shown;
}

void ProcessorAdapter::setParameterValueNotifyingHost (int index, float value)
{
    if (processor == nullptr)
        return;
    notifyParameterChangedDuringGesture (index, value);
    if (auto* p = getParameterObject (index))
    {
        p->setValue (value);
        // The listeners heard the edit: what the processor keeps of it is no news to them.
        toldValues[(size_t) index] = p->getValue();
        editorEdits[(size_t) index] = value;
        addHostNews ({ EditorNews::Kind::changed, index, value, toldValues[(size_t) index] });
    }
}

void ProcessorAdapter::setParameterValue (int index, float value)
{
    auto* p = getParameterObject (index);
    if (p == nullptr)
        return;
    p->setValue (value);
    toldValues[(size_t) index] = p->getValue();
    notifyParameterChanged (index, value);
}

void ProcessorAdapter::beginParameterChangeGesture (int index)
{
    if (getParameterObject (index) != nullptr)
    {
        addHostNews ({ EditorNews::Kind::gestureBegan, index });
        editorGestures[(size_t) index] = true;
    }
}

void ProcessorAdapter::endParameterChangeGesture (int index)
{
    if (getParameterObject (index) != nullptr)
    {
        addHostNews ({ EditorNews::Kind::gestureEnded, index });
        editorGestures[(size_t) index] = false;
    }
}

void ProcessorAdapter::addHostNews (const EditorNews& news)
{
    hostNews.add (news);
    triggerAsyncUpdate();
}

bool ProcessorAdapter::tellHostOfEditorEdits()
{
    cancelPendingUpdate();
    return processor == nullptr || hostNews.tell (*processor, editAnnouncer);
}

//==============================================================================
void ProcessorAdapter::deliverProcessorChanges()
{
    if (processor == nullptr || ! tellHostOfEditorEdits())
        return;

    // Gestures first, then the latest value of each parameter, told as a change during a gesture
    // while one is open. Without the processor's record, a gesture of the editor's opened and
    // closed again between two deliveries is not told.
    for (int index = 0; index < numParameters; ++index)
    {
        const auto i = (size_t) index;
        const auto open = std::exchange (editorGestures[i], std::nullopt);
        if (gestureLog != nullptr)
        {
            deliverLoggedGestures (index);
            continue;
        }
        if (! open.has_value() || *open == gestureOpen[i])
            continue;
        gestureOpen[i] = *open;
        if (*open)
            notifyParameterGestureBegan (index);
        else
            notifyParameterGestureEnded (index);
    }

    // A value the processor holds now that differs from the one last told wins over an edit
    // repeated from before it.
    for (int index = 0; index < numParameters; ++index)
    {
        const auto i = (size_t) index;
        const auto edit = std::exchange (editorEdits[i], std::nullopt);
        float value = readValue (index);
        if (sameValue (value, toldValues[i]))
        {
            if (! edit.has_value())
                continue;
            value = *edit;
        }
        else
        {
            toldValues[i] = value;
        }

        if (gestureOpen[i])
            notifyParameterChangedDuringGesture (index, value);
        else
            notifyParameterChanged (index, value);
    }

    if (auto shown = readProgramShown(); ! (shown == toldProgram))
    {
        toldProgram = std::move (shown);
        notifyProcessorChangedOnUIThread();
    }
}

// The counts say how many gestures began and ended since the last delivery, not how they
// interleaved: they are taken to alternate, each end closing the one open before it.
void ProcessorAdapter::deliverLoggedGestures (int index)
{
    const auto i = (size_t) index;
    const auto now = gestureLog->read (index);
    auto& seen = gesturesSeen[i];
    const auto began = now.begins - seen.begins, ended = now.ends - seen.ends;
    seen = now;
    if (began == 0 && ended == 0)
        return;

    if (ended > 0)
    {
        if (! gestureOpen[i] && began > 0)
        {
            gestureOpen[i] = true;
            notifyParameterGestureBegan (index);
        }
        if (gestureOpen[i])
        {
            if (! sameValue (now.valueAtLastEnd, toldValues[i]))
            {
                // A host's value came after the editor's last edit: that edit is not repeated
                // over it.
                editorEdits[i].reset();
                toldValues[i] = now.valueAtLastEnd;
                notifyParameterChangedDuringGesture (index, now.valueAtLastEnd);
            }
            gestureOpen[i] = false;
            notifyParameterGestureEnded (index);
        }
    }
    // One began after the last end.
    if (now.begins > now.ends && ! gestureOpen[i])
    {
        gestureOpen[i] = true;
        notifyParameterGestureBegan (index);
    }
}
