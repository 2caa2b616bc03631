#pragma once

#include "datamodel/StandardModifiersDataModel.h"
#include "editor/PageComponentAssets.h"
#include "editor/PageComponentFactory.h"
#include "editor/PageData.h"
#include "touch/AssetsCache.h"

#include <functional>
#include <map>
#include <memory>

// The hardware focus a tab remembers between showings.
struct FocusMemory
{
    int32_t focussedHolder = 0;
};

using FocusMemoryMap = std::map<TabIndex, FocusMemory>;

// What one tab is built from. Shares the page's parts, so it outlives the description.
struct TabDescription
{
    std::shared_ptr<AssetsCacheInterface> assets;
    juce::File directory;
    juce::String tabName;
    int32_t handleOffset = 0;
    TabIndex tabIndex;
    std::shared_ptr<const PageData::Tab> tab;
    std::shared_ptr<CustomDefinitionTable> definitions;
    std::shared_ptr<FocusMemory> focusMemory;
    float scale = 1.0f; // the page's; the tab's own is applied in getRootBounds

    // The record of the tab's root: a use of the tab's custom definition.
    CustomComponentData getRootRecord() const;

    // The root's bounds: the tab's initial size, scaled by the tab's scale times the page's.
    BoundsData getRootBounds() const;

    // Starts loading every image the tab's components name. Nothing for a default description.
    void preloadAssets (PreloadedAssets&) const;

    // The widget tree of the tab: its images preloaded, then every component built and bound to
    // the data model. A default description gives an empty component.
    ComponentHolder buildComponent (NumericDataModel<juce::String>& dataModel, ActionHandlerFactory& actionHandlerFactory) const;
};

// A loaded page, ready to be built: its tabs are walked with forEachTab. A page that could not
// be read gives an inert description (no tabs, no replacement strings) that still has its own
// local storage.
class PageDescription : public StandardModifiersDataModelInitialisationInterface
{
public:
    PageDescription (std::shared_ptr<AssetsCacheInterface> assets, std::shared_ptr<PageData> pageData,
                     std::shared_ptr<CustomDefinitionTable> definitions, std::shared_ptr<FocusMemoryMap> focusMemory,
                     std::shared_ptr<LocalStorageInterface> localStorage, float scale);

    std::shared_ptr<PageData::ReplacementStrings> getReplacementStrings() override;
    std::shared_ptr<LocalStorageInterface> getLocalStorage() override;

    using TabVisitor = std::function<void (TabIndex, TabDescription)>;

    // count -1 visits every listed tab in index order. Otherwise a page repeating one tab gets
    // count / offset tabs, rounded up (none when count or offset is not positive); a page
    // listing its tabs ignores count.
    void forEachTab (int count, const TabVisitor& visit);

    // Creates the tab's focus-memory entry the first time the index is asked for. A default
    // description when the page is inert or the tab is missing.
    TabDescription getTabDescription (TabIndex index);

    bool isUsable() const noexcept { return assets != nullptr && pageData != nullptr && definitions != nullptr && focusMemory != nullptr; }

    const std::shared_ptr<PageData>& getPageData() const noexcept { return pageData; }
    const std::shared_ptr<CustomDefinitionTable>& getDefinitions() const noexcept { return definitions; }
    const std::shared_ptr<AssetsCacheInterface>& getAssets() const noexcept { return assets; }
    const std::shared_ptr<FocusMemoryMap>& getFocusMemory() const noexcept { return focusMemory; }
    float getScale() const noexcept { return scale; }

private:
    bool isPartial() const noexcept { return pageData->offsetInfo.type == OffsetInfo::DescriptionType::partialDescription; }

    std::shared_ptr<AssetsCacheInterface> assets;
    std::shared_ptr<PageData> pageData;
    std::shared_ptr<CustomDefinitionTable> definitions;
    std::shared_ptr<FocusMemoryMap> focusMemory;
    std::shared_ptr<LocalStorageInterface> localStorage;
    float scale;
};
