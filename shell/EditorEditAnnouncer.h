#pragma once

// Edits made in the plug-in's own editor reach the processor on the audio thread (through the
// editor's adapter and the audio queue). Told of a change there, a VST3 plug-in can only pass it
// out as processor output, which hosts may hand to the plug-in's controller without telling their
// own parameter listeners or automation (JUCE's hosting does so); a host learns of a user's edit
// from the message thread. The editor therefore announces each edit, and a processor that
// implements this repeats it to the host from its message thread.
class EditorEditAnnouncer
{
public:
    virtual ~EditorEditAnnouncer() = default;

    // Any thread, the audio thread included: never allocates, locks or waits.
    virtual void announceEditorEdit (int parameterIndex) noexcept = 0;

    // Message thread only: true while the processor repeats announced edits. The editor that made
    // them heard each one when it was applied; a value repeated now may be older than an edit
    // still on its way, so the editor ignores the repeat.
    virtual bool isRepeatingEditorEdits() const noexcept = 0;
};
