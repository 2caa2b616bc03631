#pragma once

#include "touch/DefinitionRecords.h"

// Loads a definitions file, rebasing version-1 imports on the plug-in's pages folder. Throws on
// every failure; the caller treats the file as absent.
ComponentDefinitions loadComponentDefinitionsFile (const juce::String& path);
