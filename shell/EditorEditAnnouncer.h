#pragma once

#include <vector>

// Something an editor did that the host has not heard yet.
struct EditorNews
{
    enum class Kind
    {
        gestureBegan,
        changed,
        gestureEnded
    };
    Kind kind;
    int index;
    float value = 0.0f;
    // What the processor kept of an edit. Where it holds another value than it kept of the
    // editor's last edit of the parameter by the time the host would hear of them, and than the
    // edit the host heard just before (which a host writes back into the parameter), a value was
    // set after them (a host's automation), and they are not told: the host has newer.
    float kept = 0.0f;
};

// Edits made in the plug-in's own editor are applied on the message thread at once, and the host
// hears of them from a message right after the widget's call has returned (never from inside a
// host's call). An edit applied on any other thread would reach a VST3 host only as processor
// output, which hosts may hand to the plug-in's controller without telling their own parameter
// listeners or automation (JUCE's hosting does so). The editor therefore announces each edit, and
// a processor that implements this repeats it to the host from its message thread.
class EditorEditAnnouncer
{
public:
    virtual ~EditorEditAnnouncer() = default;

    // Any thread, the audio thread included: never allocates, locks or waits.
    virtual void announceEditorEdit (int parameterIndex) noexcept = 0;

    // Message thread: what a closing editor leaves untold, each gesture it began ended. The
    // processor outlives the editor and tells the host from a message of its own, never from
    // inside the call it is handed them in (a host's editor close among them).
    virtual void tellHostOfEditorNewsLater (const std::vector<EditorNews>& news) = 0;
};
