#include "editor/PageFileCache.h"

#include "editor/DefinitionsFiles.h"

namespace
{
// The reader's failure is the caller's "no such file"; its reason is kept for a message.
template <typename T, typename Read>
std::shared_ptr<T> loadOrNothing (Read&& read, juce::String& problem)
{
    problem.clear();
    try
    {
        return std::make_shared<T> (read());
    }
    catch (const PageDataException& e)
    {
        problem = e.getProblem();
    }
    catch (const std::exception& e)
    {
        problem = "it cannot be read (" + juce::String (e.what()) + ")";
    }
    return {};
}
} // namespace

template <>
std::shared_ptr<PageData> UncachedFileCache<PageData>::load (const juce::File& file)
{
    return loadOrNothing<PageData> ([&] { return loadPageDataFile (file); }, lastProblem);
}

template <>
std::shared_ptr<ComponentDefinitions> UncachedFileCache<ComponentDefinitions>::load (const juce::File& file)
{
    return loadOrNothing<ComponentDefinitions> ([&] { return loadComponentDefinitionsFile (file.getFullPathName()); }, lastProblem);
}
