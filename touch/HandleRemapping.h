#pragma once

#include <juce_core/juce_core.h>

#include <unordered_map>
#include <unordered_set>

namespace cereal
{
class JSONInputArchive;
}

struct JuceStringHash
{
    size_t operator() (const juce::String& s) const noexcept { return (size_t) s.hash(); }
};

// Translates the handle names used inside a custom component into the names the surrounding
// page means. Patterns hold "*" and translate names that contain their stem.
struct HandleRemapping
{
    std::unordered_set<juce::String, JuceStringHash> patterns;
    std::unordered_map<juce::String, juce::String, JuceStringHash> renames;

    juce::String remap (const juce::String& name) const;

    // The remapping for names inside `inner`, where `inner` is used inside `outer`.
    static HandleRemapping combine (const HandleRemapping& outer, const HandleRemapping& inner);

    // A handle-remapping object: "version" 1 and the "map" of key/value pairs; a value "*"
    // makes its key a pattern.
    void load (cereal::JSONInputArchive&);
    // The "map" of the object the archive is in (its "version" is read by the caller).
    void loadMap (cereal::JSONInputArchive&);

    bool operator== (const HandleRemapping& other) const { return patterns == other.patterns && renames == other.renames; }
};
