#include "editor/PageFileCache.h"

#include "editor/DefinitionsFiles.h"

#include "platform/RegularFiles.h"
#include "shell/ContentFolders.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>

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

namespace
{
template <typename T>
struct ParsedFiles
{
    struct Parsed
    {
        std::string contents;
        std::shared_ptr<const T> record;
    };

    std::mutex lock;
    std::map<std::pair<juce::String, juce::String>, Parsed> files; // by the file's path and the pages folder
    std::atomic<int> parses { 0 };

    static ParsedFiles& get()
    {
        static ParsedFiles files;
        return files;
    }
};

template <typename T>
std::shared_ptr<T> loadParsedOnce (const juce::File& file, UncachedFileCache<T>& reader, juce::String& problem)
{
    auto& cache = ParsedFiles<T>::get();
    // Read as the parser reads it: only a regular file, up to the same limit.
    const auto read = platform::readRegularFile (file.getFullPathName().toRawUTF8(), maxPageFileBytes);
    const std::pair<juce::String, juce::String> key { file.getFullPathName(), getPagesDirectory().getFullPathName() };
    if (read.ok)
    {
        const std::lock_guard<std::mutex> guard (cache.lock);
        if (const auto found = cache.files.find (key); found != cache.files.end() && found->second.contents == read.contents)
        {
            problem.clear();
            return std::make_shared<T> (*found->second.record);
        }
    }

    // Parsed from a read of its own: a file changed in between is parsed again next time.
    ++cache.parses;
    auto record = reader.load (file);
    problem = reader.getLastProblem();
    if (record != nullptr && read.ok)
    {
        const std::lock_guard<std::mutex> guard (cache.lock);
        cache.files[key] = { read.contents, std::make_shared<const T> (*record) };
    }
    return record;
}
} // namespace

template <>
std::shared_ptr<PageData> SharedFileCache<PageData>::load (const juce::File& file)
{
    // A legacy panel file is converted with what lies beside it: read anew each time.
    if (file.hasFileExtension (".xml"))
    {
        ++ParsedFiles<PageData>::get().parses;
        auto record = reader.load (file);
        lastProblem = reader.getLastProblem();
        return record;
    }
    return loadParsedOnce (file, reader, lastProblem);
}

template <>
std::shared_ptr<ComponentDefinitions> SharedFileCache<ComponentDefinitions>::load (const juce::File& file)
{
    return loadParsedOnce (file, reader, lastProblem);
}

template <>
int SharedFileCache<PageData>::parses() noexcept
{
    return ParsedFiles<PageData>::get().parses.load();
}

template <>
int SharedFileCache<ComponentDefinitions>::parses() noexcept
{
    return ParsedFiles<ComponentDefinitions>::get().parses.load();
}
