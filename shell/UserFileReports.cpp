/*
 * Words one refusal twice from the same arguments, logging before it returns, and keeps no state.
 */
#include "shell/UserFileReports.h"

juce::String reportRefusedUserFile (const juce::String& source, const juce::String& kind, const juce::File& file,
                                    const juce::String& reason)
{
    juce::Logger::writeToLog (source + " refused the " + kind + " " + file.getFullPathName() + ": " + reason);
    // Only the first letter is raised: "preset" gives "Preset", and an empty kind stays empty.
    return kind.substring (0, 1).toUpperCase() + kind.substring (1) + " " + file.getFileName() + " refused: " + reason;
}
