/*
 * Turns a loaded page into tab descriptions, and a tab description into a widget tree. forEachTab
 * works out which tab indices exist and passes each through getTabDescription, whose result shares
 * ownership of the page's data and focus memory. buildComponent then loads images before building
 * from the root record and bounds. A page lacking a required part gives no visits and default
 * descriptions, which the tab methods accept.
 */
#include "editor/PageDescription.h"

CustomComponentData TabDescription::getRootRecord() const
{
    const auto name = tab != nullptr ? tab->componentName : juce::String();
    CustomComponentData record (name);
    record.handleName = "Invalid";
    return record;
}

BoundsData TabDescription::getRootBounds() const
{
    BoundsData bounds;
    bounds.acceptsHWFocus = DefinitionNames::AcceptsFocus::children;
    bounds.showWhenDataModelInvalid = DefinitionNames::WhenDataModelInvalid::show;
    bounds.whenVisible = DefinitionNames::WhenVisible::always;
    bounds.boundsType = DefinitionNames::BoundsType::absolute;

    if (tab != nullptr)
    {
        bounds.bounds = tab->initialSize.toFloat();
        // The scales multiply: a tab at 1.5 on a page at 2 is drawn at 3. A product of 0 would
        // collapse the root to nothing, so it leaves the transform at its default, as 1 does.
        const auto s = tab->scale * scale;
        if (s != 1.0f && s != 0.0f)
            bounds.transform = juce::AffineTransform::scale (s);
    }
    return bounds;
}

void TabDescription::preloadAssets (PreloadedAssets& preloaded) const
{
    if (definitions == nullptr || tab == nullptr)
        return;

    preloadPageComponentAssets (preloaded, *definitions, directory, getRootRecord());
}

ComponentHolder TabDescription::buildComponent (NumericDataModel<juce::String>& dataModel, ActionHandlerFactory& actionHandlerFactory) const
{
    // Overlays keep the support they were built with for as long as they live, so the one a
    // tab root gets outlives every tree; it opens nothing and holds nothing.
    static NullOverlaySupport noOverlays;
    // Stands in for a missing table, since the builder takes a reference; preloadAssets has then
    // added nothing either.
    const CustomDefinitionTable noDefinitions;

    PreloadedAssets preloaded (assets);
    preloadAssets (preloaded);
    return buildPageComponent (dataModel, actionHandlerFactory, definitions != nullptr ? *definitions : noDefinitions, preloaded,
                               getRootRecord(), getRootBounds(), noOverlays);
}

//==============================================================================
PageDescription::PageDescription (std::shared_ptr<AssetsCacheInterface> assetsToUse, std::shared_ptr<PageData> data,
                                  std::shared_ptr<CustomDefinitionTable> table, std::shared_ptr<FocusMemoryMap> focus,
                                  std::shared_ptr<LocalStorageInterface> storage, float pageScale)
    : assets (std::move (assetsToUse)), pageData (std::move (data)), definitions (std::move (table)), focusMemory (std::move (focus)),
      localStorage (std::move (storage)), scale (pageScale)
{
}

std::shared_ptr<PageData::ReplacementStrings> PageDescription::getReplacementStrings()
{
    if (pageData == nullptr)
        return {};
    // Points at the map but shares ownership of the whole PageData, so the map lives as long as
    // any holder.
    return { pageData, &pageData->replacementStrings };
}

std::shared_ptr<LocalStorageInterface> PageDescription::getLocalStorage() { return localStorage; }

void PageDescription::forEachTab (int count, const TabVisitor& visit)
{
    if (! isUsable())
        return;

    if (! isPartial() || count == -1)
    {
        // The visitor may ask for tab descriptions, which only adds focus memory.
        std::vector<TabIndex> indices;
        for (const auto& entry : pageData->tabs)
            indices.push_back (entry.first);

        for (const auto& index : indices)
            visit (index, getTabDescription (index));
        return;
    }

    const int64_t offset = pageData->offsetInfo.offset;
    if (count < 0 || offset <= 0)
        return;

    // Rounds up in 64 bits, so the sum cannot overflow: count 20 with offset 8 gives 27 / 8 = 3
    // tabs.
    const auto numTabs = ((int64_t) count + offset - 1) / offset;
    for (int64_t i = 0; i < numTabs; ++i)
    {
        const TabIndex index { (int32_t) i, 0 };
        visit (index, getTabDescription (index));
    }
}

TabDescription PageDescription::getTabDescription (TabIndex index)
{
    if (! isUsable())
        return {};

    const auto partial = isPartial();
    // A repeated page keeps its one tab under {0, 0}; the asked-for index still selects the focus
    // memory, name and handle offset.
    const auto found = pageData->tabs.find (partial ? TabIndex { 0, 0 } : index);
    if (found == pageData->tabs.end())
        return {};

    TabDescription result;
    result.assets = assets;
    result.directory = pageData->componentDefinitions.directory;
    result.tabIndex = index;
    result.tab = std::shared_ptr<const PageData::Tab> (pageData, &found->second);
    result.definitions = definitions;
    result.scale = scale;
    // Inserts a zeroed entry on first use. Map entries stay put when others are added, so earlier
    // tabs' pointers remain valid, and sharing the map's ownership keeps them alive.
    result.focusMemory = std::shared_ptr<FocusMemory> (focusMemory, &(*focusMemory)[index]);

    if (partial)
    {
        // Names count from 1: with offset 8, index 2 is named "3" and shifts its handles by 16.
        result.tabName = juce::String ((int64_t) index.tab + 1);
        result.handleOffset = (int32_t) ((int64_t) index.tab * pageData->offsetInfo.offset);
    }
    else
    {
        result.tabName = found->second.tabName;
        result.handleOffset = 0;
    }
    return result;
}
