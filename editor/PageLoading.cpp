#include "editor/PageLoading.h"

#include "editor/PageBuilder.h"

#include <cereal/archives/json.hpp>
#include <rapidjson/error/en.h>

namespace
{
// Where a JSON file stops being JSON; empty when it parses (as the page reader parses).
juce::String findJsonSyntaxError (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    rapidjson::Document document;
    {
        using namespace rapidjson; // the flags' macro names them unqualified
        document.Parse<RAPIDJSON_PARSE_DEFAULT_FLAGS> (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }
    if (! document.HasParseError())
        return {};
    return juce::String ("it is not valid JSON: ") + rapidjson::GetParseError_En (document.GetParseError()) + " (at byte "
           + juce::String ((juce::int64) document.GetErrorOffset()) + ")";
}
} // namespace

PageDescription loadPageDescription (const juce::File& pageFile, float scale)
{
    UncachedFileCache<PageData> pageCache;
    UncachedFileCache<ComponentDefinitions> definitionsCache;
    const PageBuilder builder (pageFile, pageCache, definitionsCache, std::make_shared<AssetsCache>(), scale);
    return builder.makePageDescription();
}

juce::String describeUnusablePage (const juce::File& pageFile)
{
    if (! pageFile.existsAsFile())
        return "the file does not exist";
    try
    {
        const auto page = loadPageDataFile (pageFile);
        return page.tabs.empty() ? "it lists no tabs" : "its tabs have no area to draw";
    }
    catch (const std::exception& e)
    {
        if (! pageFile.hasFileExtension (".xml"))
            if (const auto syntax = findJsonSyntaxError (pageFile); syntax.isNotEmpty())
                return syntax;
        return juce::String ("it cannot be read (") + e.what() + ")";
    }
    catch (...)
    {
        return "it cannot be read";
    }
}
