/*
 * Loads one page through the page cache, gathers the definition files it imports, directly or
 * through other imports, and merges all their definitions into one table keyed by name. The
 * constructor does all the work in a fixed order: read the imports, fill the table, then preload
 * images, because the preload walk looks custom definitions up in the finished table. Descriptions
 * made later are given the same page, table, focus map and storage, so they work on common state.
 */
#include "editor/PageBuilder.h"

#include <filesystem>

namespace
{
// The file's path with links and dot segments resolved, so one file has one name on the chain.
juce::String canonicalPath (const juce::File& file)
{
    // The overload taking an error code reports failure instead of throwing. The weak form also
    // accepts a path whose last parts do not exist, so a missing import still gets a stable name.
    std::error_code error;
    const auto path = std::filesystem::weakly_canonical (file.getFullPathName().toStdString(), error);
    return error ? file.getFullPathName() : juce::String (path.string());
}
} // namespace

PageBuilder::PageBuilder (const juce::File& pageFile, PageDataFileCacheInterface<PageData>& pageCache,
                          PageDataFileCacheInterface<ComponentDefinitions>& definitionsCache,
                          std::shared_ptr<AssetsCacheInterface> assetsToUse, float pageScale)
    : assets (std::move (assetsToUse)), pageData (pageCache.load (pageFile)), definitions (std::make_shared<CustomDefinitionTable>()),
      focusMemory (std::make_shared<FocusMemoryMap>()), localStorage (std::make_shared<SimpleLocalStorage>()), preloadedAssets (assets),
      scale (pageScale)
{
    // Without a page the table and focus map become null as well, and makePageDescription() then
    // passes these nulls on; only the storage stays allocated.
    if (pageData == nullptr)
    {
        definitions.reset();
        focusMemory.reset();
        return;
    }

    const auto& page = pageData->componentDefinitions;
    importDefinitionFiles (definitionsCache, page.directory, page.importFiles, 0);
    if (importsLeftUnread > 0)
        juce::Logger::writeToLog ("Page " + pageFile.getFullPathName() + ": " + juce::String (importsLeftUnread)
                                  + " imports left unread (imports nest at most " + juce::String (maxImportDepth) + " deep, "
                                  + juce::String (maxImportedFiles) + " files in all)");

    // Insertion never replaces: the page's own names win, then the first file read.
    for (const auto& [name, definition] : page.definitions)
        definitions->emplace (name, std::make_pair (definition, page.directory));

    // A file stands before its own imports here. If the page imports A and B, and A imports C, the
    // order is A, C, B, so a name in both C and B comes from C.
    for (const auto& record : importedDefinitions)
        for (const auto& [name, definition] : record->definitions)
            definitions->emplace (name, std::make_pair (definition, record->directory));

    preloadTabs();
}

void PageBuilder::importDefinitionFiles (PageDataFileCacheInterface<ComponentDefinitions>& cache, const juce::File& folder,
                                         const std::vector<juce::String>& importFiles, int depth)
{
    for (const auto& entry : importFiles)
    {
        // Once the count is reached, names cost nothing more (not even a look at the disk).
        if ((int) importedPaths.size() >= maxImportedFiles)
        {
            ++importsLeftUnread;
            continue;
        }

        const auto file = folder.getChildFile (entry);
        const auto path = canonicalPath (file);
        if (importedPaths.count (path) != 0)
            continue; // read before, or being read further up
        // The page's own imports have depth 0, so depths 0 to 31 are read. A file refused here is
        // not recorded as seen, so a shorter route can still read it later.
        if (depth >= maxImportDepth)
        {
            ++importsLeftUnread;
            continue;
        }
        // Recorded before loading: a cycle back to this file stops at the check above, and a file
        // that fails to load is not tried again but still counts towards the limit.
        importedPaths.insert (path);

        auto record = cache.load (file);
        if (record == nullptr)
            continue;

        importedDefinitions.push_back (record);
        // Nested names resolve against the imported file's own folder. The local pointer keeps the
        // list being iterated alive during the recursion.
        importDefinitionFiles (cache, record->directory, record->importFiles, depth + 1);
    }
}

void PageBuilder::preloadTabs()
{
    makePageDescription().forEachTab (-1,
                                      [this] (TabIndex, const TabDescription& tab)
                                      {
                                          // The try block is inside the callback, so one bad tab
                                          // does not stop the preloading of the others.
                                          try
                                          {
                                              tab.preloadAssets (preloadedAssets);
                                          }
                                          catch (const std::exception&)
                                          {
                                              // A record that cannot be walked loads nothing early;
                                              // its widgets still ask for their images.
                                          }
                                      });
}

PageDescription PageBuilder::makePageDescription() const
{
    return PageDescription (assets, pageData, definitions, focusMemory, localStorage, scale);
}
