#pragma once

#include "touch/DefinitionRecords.h"
#include "touch/PreloadedAssets.h"

#include <map>
#include <memory>
#include <utility>

// Every custom definition a page can use, by name, each with the folder of the file it came
// from: image names inside it are resolved against that folder.
using CustomDefinitionTable =
    std::map<juce::String, std::pair<CustomComponentDefinition, juce::File>, JuceStringCompareNaturalWithTieBreak>;

// Custom components nest at most this deep; a definition that contains itself (directly or
// through others) ends at its first repetition. Building and preloading share the rule.
constexpr int maxCustomComponentNesting = 32;

// Tracks the definitions entered on one path down a component tree.
class CustomNestingGuard
{
public:
    // False for a definition already on the path, or one level too deep.
    bool canEnter (const juce::String& definitionName) const;
    void enter (const juce::String& definitionName) { path.push_back (definitionName); }
    void leave() { path.pop_back(); }

private:
    std::vector<juce::String> path;
};

// Starts the loads of every image the record names, and for a custom component those of its
// definition's backgrounds and children (resolved against the definition's own folder). A
// reference to a missing or cyclic definition preloads nothing. Throws std::bad_variant_access
// for a valueless record.
void preloadPageComponentAssets (PreloadedAssets&, const CustomDefinitionTable&, const juce::File& folder, const ComponentDataVariant&);
