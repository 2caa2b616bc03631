#pragma once

#include "shell/ContentFolders.h"
#include "shell/OrrinvalePlugin.h"

#include <juce_core/juce_core.h>

// The instrument's own folder of the user's presets, where every format finds it, under the
// current HOME.
inline juce::File userPresetFolder()
{
    const auto description = makeOrrinvaleDescription();
    return getUserPresetKindDirectory (contentKindInstrument)
        .getChildFile (makePluginFolderName (description.manufacturerName, description.descriptiveName, description.pluginFormatName));
}

// The folder made anew with N empty presets (none: no folder): a list names them, nothing reads
// them. False when it could not be made.
inline bool makeUserPresets (const juce::File& folder, int presets)
{
    // A folder left from before would be measured as this one.
    if (! folder.deleteRecursively())
        return false;
    if (presets > 0 && ! folder.createDirectory())
        return false;
    for (int i = 0; i < presets; ++i)
        if (! folder.getChildFile (juce::String (i).paddedLeft ('0', 5) + "-Bank-Pads-Pad " + juce::String (i) + ".xpl").create())
            return false;
    return true;
}
