#include "editor/PageLoading.h"

#include "editor/PageBuilder.h"

PageDescription loadPageDescription (const juce::File& pageFile, float scale)
{
    UncachedFileCache<PageData> pageCache;
    UncachedFileCache<ComponentDefinitions> definitionsCache;
    const PageBuilder builder (pageFile, pageCache, definitionsCache, std::make_shared<AssetsCache>(), scale);
    return builder.makePageDescription();
}
