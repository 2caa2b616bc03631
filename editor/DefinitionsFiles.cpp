/*
 * Forwards to the two-argument loader with the plug-in's pages folder.
 */
#include "editor/DefinitionsFiles.h"

#include "shell/ContentFolders.h"

ComponentDefinitions loadComponentDefinitionsFile (const juce::String& path)
{
    return loadComponentDefinitionsFile (path, getPagesDirectory());
}
