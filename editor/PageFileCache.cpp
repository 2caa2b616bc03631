#include "editor/PageFileCache.h"

#include "editor/DefinitionsFiles.h"

namespace
{
// The reader's failure is the caller's "no such file": its text is dropped.
template <typename T, typename Read>
std::shared_ptr<T> loadOrNothing (Read&& read)
{
    try
    {
        return std::make_shared<T> (read());
    }
    catch (const std::exception&)
    {
        return {};
    }
}
} // namespace

template <>
std::shared_ptr<PageData> UncachedFileCache<PageData>::load (const juce::File& file)
{
    return loadOrNothing<PageData> ([&] { return loadPageDataFile (file); });
}

template <>
std::shared_ptr<ComponentDefinitions> UncachedFileCache<ComponentDefinitions>::load (const juce::File& file)
{
    return loadOrNothing<ComponentDefinitions> ([&] { return loadComponentDefinitionsFile (file.getFullPathName()); });
}
