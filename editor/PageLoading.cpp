#include "editor/PageLoading.h"

#include "editor/PageBuilder.h"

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
        return juce::String ("it cannot be read (") + e.what() + ")";
    }
    catch (...)
    {
        return "it cannot be read";
    }
}
