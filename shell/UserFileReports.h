#pragma once

#include <juce_core/juce_core.h>

// A file the user put in place (a content file, a preset) that the instrument will not use is
// said where the user can see it: on the host's log through juce::Logger, and in the editor.

// Logs "<source> refused the <kind> <full path>: <reason>" and returns the short line the
// editor shows ("<Kind> <file name> refused: <reason>"). Not for the audio thread.
juce::String reportRefusedUserFile (const juce::String& source, const juce::String& kind, const juce::File& file,
                                    const juce::String& reason);

// A processor that refused files of the user's tells its editor, which finds it by casting.
class RefusedUserFiles
{
public:
    virtual ~RefusedUserFiles() = default;

    // Message thread: one line per refused file; empty when nothing was refused.
    virtual juce::String getRefusedUserFilesText() const = 0;
};
