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
      gestureOpen ((size_t) numParameters, false), editAnnouncer (dynamic_cast<EditorEditAnnouncer*> (processor.get()))
{
    for (int i = 0; i < numParameters; ++i)
        toldValues[(size_t) i] = readValue (i);
    toldProgram = readProgramShown();
    startTimer (deliveryIntervalMs);
}

ProcessorAdapter::~ProcessorAdapter() { stopTimer(); }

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
        addHostNews ({ HostNews::Kind::changed, index, value, toldValues[(size_t) index] });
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
        addHostNews ({ HostNews::Kind::gestureBegan, index, 0.0f });
        editorGestures[(size_t) index] = true;
    }
}

void ProcessorAdapter::endParameterChangeGesture (int index)
{
    if (getParameterObject (index) != nullptr)
    {
        addHostNews ({ HostNews::Kind::gestureEnded, index, 0.0f });
        editorGestures[(size_t) index] = false;
    }
}

void ProcessorAdapter::addHostNews (HostNews news)
{
    hostNews.push_back (news);
    triggerAsyncUpdate();
}

bool ProcessorAdapter::tellHostOfEditorEdits()
{
    cancelPendingUpdate();
    // Edits made from inside a host's answer wait for the next message.
    const auto news = std::exchange (hostNews, {});
    std::vector<std::optional<float>> lastKept ((size_t) numParameters);
    for (const auto& n : news)
        if (n.kind == HostNews::Kind::changed)
            lastKept[(size_t) n.index] = n.kept;
    const DestructionWatch::Scope scope (destruction);
    for (const auto& n : news)
    {
        auto* p = getParameterObject (n.index);
        if (p == nullptr)
            continue;
        switch (n.kind)
        {
            case HostNews::Kind::gestureBegan: p->beginChangeGesture(); break;
            case HostNews::Kind::gestureEnded: p->endChangeGesture(); break;
            case HostNews::Kind::changed:
                if (! sameValue (p->getValue(), *lastKept[(size_t) n.index]))
                    continue;
                p->sendValueChangedMessageToListeners (n.value);
                if (scope.isDestroyed())
                    return false;
                if (editAnnouncer != nullptr)
                    editAnnouncer->announceEditorEdit (n.index);
                break;
        }
        if (scope.isDestroyed())
            return false;
    }
    return true;
}

//==============================================================================
void ProcessorAdapter::deliverProcessorChanges()
{
    if (processor == nullptr || ! tellHostOfEditorEdits())
        return;

    // Gestures first, then the latest value of each parameter, told as a change during a gesture
    // while one is open. A gesture opened and closed again between two deliveries is not told.
    for (int index = 0; index < numParameters; ++index)
    {
        const auto i = (size_t) index;
        const auto open = std::exchange (editorGestures[i], std::nullopt);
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
