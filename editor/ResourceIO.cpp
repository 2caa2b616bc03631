#include "editor/ResourceIO.h"

#include "shell/ContentFolders.h"
#include "touch/SingletonDeletedAtShutdown.h"

namespace
{
TrackingPointer<SingletonDeletedAtShutdown<ResourceIO>> resourceInstance;

juce::File resourceFile (const juce::File& folder, const juce::String& relativePath)
{
    // Joined part by part, so a name never leaves the folder through an absolute path.
    auto file = folder;
    for (const auto& part : juce::StringArray::fromTokens (relativePath, "/", {}))
        if (part.isNotEmpty() && part != "." && part != "..")
            file = file.getChildFile (part);
    return file;
}
} // namespace

ResourceIO& ResourceIO::getInstance() { return getOrCreateSingleton (resourceInstance); }

const juce::MemoryBlock& ResourceIO::getResource (const juce::String& name)
{
    if (auto it = resources.find (name); it != resources.end())
        return it->second;

    auto file = resourceFile (getCommonResourcesDirectory(), name);
    if (! file.existsAsFile())
        file = resourceFile (getHomeResourcesDirectory(), name);
    if (! file.existsAsFile())
        throw ResourceMissing (name);

    auto& block = resources[name];
    file.loadFileAsData (block);
    return block;
}
