#include "shell/EditorNewsForHost.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace
{
bool sameValue (float a, float b) noexcept { return a == b || (std::isnan (a) && std::isnan (b)); }

void setOpen (std::vector<int>& open, int index, bool isOpen)
{
    const auto found = std::find (open.begin(), open.end(), index);
    if (isOpen && found == open.end())
        open.push_back (index);
    else if (! isOpen && found != open.end())
        open.erase (found);
}
} // namespace

EditorNewsForHost::EditorNewsForHost() { masterReference.getSharedPointer (this); }

bool EditorNewsForHost::tell (juce::AudioProcessor& processor, EditorEditAnnouncer* announcer)
{
    const auto& parameters = processor.getParameters();
    auto count = queue.size();
    std::vector<std::optional<float>> lastKept ((size_t) parameters.size());
    for (size_t k = 0; k < count; ++k)
        if (const auto& n = queue[k]; n.kind == EditorNews::Kind::changed && n.index >= 0 && n.index < parameters.size())
            lastKept[(size_t) n.index] = n.kept;

    // The last edit of each parameter the host heard in this pass. A host writes back into the
    // parameter what it hears (a VST3 host answers an edit so, through the plug-in's controller):
    // the parameter then holds the edit told, or what the processor keeps of it, until the next is
    // told. That is no newer value of the host's, and the edits after it are still told.
    std::vector<std::optional<EditorNews>> toldHere ((size_t) parameters.size());
    auto holdsOurs = [&] (const EditorNews& n, float now)
    {
        if (sameValue (now, *lastKept[(size_t) n.index]))
            return true;
        const auto& told = toldHere[(size_t) n.index];
        return told.has_value() && (sameValue (now, told->value) || sameValue (now, told->kept));
    };

    const juce::WeakReference<EditorNewsForHost> self (this);
    for (; count > 0 && ! queue.empty(); --count)
    {
        // Off the queue before the host hears it: whoever takes the rest from inside the host's
        // answer (the editor closing) finds only what is still untold.
        const auto n = queue.front();
        queue.pop_front();
        auto* p = n.index >= 0 && n.index < parameters.size() ? parameters[n.index] : nullptr;
        if (p == nullptr)
            continue;
        switch (n.kind)
        {
            case EditorNews::Kind::gestureBegan:
                setOpen (openAtHost, n.index, true);
                p->beginChangeGesture();
                break;
            case EditorNews::Kind::gestureEnded:
                setOpen (openAtHost, n.index, false);
                p->endChangeGesture();
                break;
            case EditorNews::Kind::changed:
                if (! holdsOurs (n, p->getValue()))
                    continue;
                toldHere[(size_t) n.index] = n;
                p->sendValueChangedMessageToListeners (n.value);
                if (self == nullptr)
                    return false;
                if (announcer != nullptr)
                    announcer->announceEditorEdit (n.index);
                break;
        }
        if (self == nullptr)
            return false;
    }
    return true;
}

std::vector<EditorNews> EditorNewsForHost::takeRestEndingGestures()
{
    std::vector<EditorNews> rest (queue.begin(), queue.end());
    queue.clear();
    auto open = std::exchange (openAtHost, {});
    for (const auto& n : rest)
        if (n.kind != EditorNews::Kind::changed)
            setOpen (open, n.index, n.kind == EditorNews::Kind::gestureBegan);
    for (int index : open)
        rest.push_back ({ EditorNews::Kind::gestureEnded, index });
    return rest;
}
