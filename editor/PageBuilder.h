#pragma once

#include "editor/PageDescription.h"
#include "editor/PageFileCache.h"

#include <set>
#include <vector>

// Turns a page file into the shared parts of its description: reads the page, follows its
// imports depth first, merges every custom definition into one table in which the page's own
// names win, and starts loading every image the tabs will need. Lives for one page load.
class PageBuilder
{
public:
    // Imports nest at most this deep, and each file is read once per page, at most
    // maxImportedFiles of them: import cycles end, files named by many import lists cost one
    // read, and no page makes the editor read without end. Imports left unread are said in one
    // log line.
    static constexpr int maxImportDepth = 32;
    static constexpr int maxImportedFiles = 256;

    PageBuilder (const juce::File& pageFile, PageDataFileCacheInterface<PageData>& pageCache,
                 PageDataFileCacheInterface<ComponentDefinitions>& definitionsCache, std::shared_ptr<AssetsCacheInterface> assets,
                 float scale);

    PageDescription makePageDescription() const;

    // Every definitions record read, in the order read.
    const std::vector<std::shared_ptr<ComponentDefinitions>>& getImportedDefinitions() const noexcept { return importedDefinitions; }

private:
    void importDefinitionFiles (PageDataFileCacheInterface<ComponentDefinitions>&, const juce::File& folder,
                                const std::vector<juce::String>& importFiles, int depth);
    void preloadTabs();

    std::shared_ptr<AssetsCacheInterface> assets;
    std::shared_ptr<PageData> pageData;
    std::vector<std::shared_ptr<ComponentDefinitions>> importedDefinitions;
    std::set<juce::String> importedPaths;
    int importsLeftUnread = 0;
    std::shared_ptr<CustomDefinitionTable> definitions;
    std::shared_ptr<FocusMemoryMap> focusMemory;
    std::shared_ptr<SimpleLocalStorage> localStorage;
    PreloadedAssets preloadedAssets;
    float scale;
};
