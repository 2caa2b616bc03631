#include "editor/ResourceIO.h"

#include "platform/RegularFiles.h"
#include "shell/ContentFolders.h"
#include "touch/SingletonDeletedAtShutdown.h"

namespace
{
TrackingPointer<SingletonDeletedAtShutdown<ResourceIO>> resourceInstance;

// Resources are small images and texts.
constexpr std::size_t maxResourceBytes = 64 * 1024 * 1024;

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

    // Only regular files: a FIFO or device under a resource's name would block the reader.
    const auto isFile = [] (const juce::File& f) { return platform::isRegularFile (f.getFullPathName().toRawUTF8()); };
    auto file = resourceFile (getCommonResourcesDirectory(), name);
    if (! isFile (file))
        file = resourceFile (getHomeResourcesDirectory(), name);
    if (! isFile (file))
        throw ResourceMissing (name);

    // A file that cannot be read whole (too large, replaced meanwhile) stays an empty resource.
    auto& block = resources[name];
    if (const auto read = platform::readRegularFile (file.getFullPathName().toRawUTF8(), maxResourceBytes); read.ok)
        block.replaceAll (read.contents.data(), read.contents.size());
    return block;
}
