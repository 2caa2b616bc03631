/*
 * Translates handle names, merges the translations of nested components and loads them from JSON.
 * Loading splits the map into patterns and plain renames; a lookup tries the patterns first, then
 * an exact rename, and otherwise returns the name unchanged.
 */
#include "touch/HandleRemapping.h"

#include "touch/DefinitionReading.h"

namespace
{
using Patterns = std::unordered_set<juce::String, JuceStringHash>;
using Renames = std::unordered_map<juce::String, juce::String, JuceStringHash>;

juce::String remapWith (const Patterns& patterns, const Renames& renames, const juce::String& name)
{
    for (const auto& pattern : patterns)
    {
        // With pattern "Osc*" and a rename of "A" to "B", "OscA" leaves "A" and comes back as
        // "OscB". If the rest has no rename, the next pattern is tried.
        const auto stem = pattern.removeCharacters ("*");
        if (! name.contains (stem))
            continue;

        const auto rest = stem.isEmpty() ? name : name.replace (stem, {});
        if (auto it = renames.find (rest); it != renames.end())
            return pattern.replace ("*", it->second);
    }

    if (auto it = renames.find (name); it != renames.end())
        return it->second;

    return name;
}
} // namespace

juce::String HandleRemapping::remap (const juce::String& name) const { return remapWith (patterns, renames, name); }

// If the inner map turns "in" into "a" and the outer one "a" into "b", the result turns "in" into
// "b" and has no entry for "a". Values are looked up in outer.renames, not in the result, which
// changes during the loop.
HandleRemapping HandleRemapping::combine (const HandleRemapping& outer, const HandleRemapping& inner)
{
    HandleRemapping result;
    result.patterns = outer.patterns;
    result.patterns.insert (inner.patterns.begin(), inner.patterns.end());
    result.renames = outer.renames;

    for (const auto& [key, value] : inner.renames)
    {
        result.renames[key] = remapWith (result.patterns, outer.renames, value);
        // The outer name the inner use redirects to is no longer translated inside it.
        result.renames.erase (value);
    }

    return result;
}

void HandleRemapping::load (cereal::JSONInputArchive& ar)
{
    DefinitionReading::readVersionExactly (ar, 1);
    loadMap (ar);
}

void HandleRemapping::loadMap (cereal::JSONInputArchive& ar)
{
    using namespace DefinitionReading;
    renames.clear();
    readObjectArray (ar, "map",
                     [&]
                     {
                         auto key = readString (ar, "key");
                         auto value = readString (ar, "value");
                         // emplace keeps the first entry when a key is repeated.
                         renames.emplace (std::move (key), std::move (value));
                     });

    for (auto it = renames.begin(); it != renames.end();)
    {
        if (it->second == "*")
        {
            patterns.insert (it->first);
            // erase returns the following entry, so only the other branch advances the iterator.
            it = renames.erase (it);
        }
        else
        {
            ++it;
        }
    }
}
