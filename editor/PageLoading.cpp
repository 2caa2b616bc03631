/*
 * Loads a page through caches made for the one call, and words the reason when nothing can be
 * shown.
 */
#include "editor/PageLoading.h"

#include "editor/PageBuilder.h"

PageDescription loadPageDescription (const juce::File& pageFile, float scale, juce::String* whyUnreadable)
{
    SharedFileCache<PageData> pageCache;
    SharedFileCache<ComponentDefinitions> definitionsCache;
    const PageBuilder builder (pageFile, pageCache, definitionsCache, std::make_shared<AssetsCache>(), scale);
    auto description = builder.makePageDescription();
    // Without page data the reason is the page cache's; otherwise the caller's string is emptied.
    if (whyUnreadable != nullptr)
        *whyUnreadable = description.getPageData() == nullptr ? pageCache.getLastProblem() : juce::String();
    return description;
}

juce::String describeUnusablePage (const PageDescription& description, const juce::String& whyUnreadable)
{
    if (whyUnreadable.isNotEmpty())
        return whyUnreadable;
    const auto& page = description.getPageData();
    if (page == nullptr)
        return "it cannot be read";
    // Areas are not checked here: listed tabs are taken to have none.
    return page->tabs.empty() ? "it lists no tabs" : "its tabs have no area to draw";
}
