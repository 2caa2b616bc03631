#pragma once

#include <juce_core/juce_core.h>

#include <unordered_map>

// Resource files read whole, once, by their relative name ("graphics/x.png"): first from the
// common application-data resources, else from the home resources. One store per process,
// shared by every editor: a file's contents are kept unchanged once read, so editors share
// nothing they could change. Message thread only.
class ResourceIO
{
public:
    // The process-wide instance; a new, empty one after the framework's shut-down deleted it.
    static ResourceIO& getInstance();

    // Throws ResourceMissing when the file is in neither folder (nothing is remembered then).
    const juce::MemoryBlock& getResource (const juce::String& name);

private:
    struct Hash
    {
        size_t operator() (const juce::String& s) const noexcept { return (size_t) s.hash(); }
    };

    std::unordered_map<juce::String, juce::MemoryBlock, Hash> resources;
};

class ResourceMissing : public std::exception
{
public:
    explicit ResourceMissing (const juce::String& name) : message ("Resource missing: " + name) {}
    const char* what() const noexcept override { return message.toRawUTF8(); }

private:
    juce::String message;
};
