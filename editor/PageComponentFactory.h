#pragma once

#include "editor/ActionHandlerFactory.h"
#include "editor/ComponentHolder.h"
#include "editor/PageComponentAssets.h"
#include "touch/OverlaySupport.h"

// What every builder of one component tree shares.
struct PageBuildContext
{
    PageBuildContext (NumericDataModel<juce::String>& model, ActionHandlerFactory& factory, const CustomDefinitionTable& table,
                      PreloadedAssets& preloaded, OverlaySupport& support)
        : dataModel (model), actionHandlerFactory (factory), definitions (table), assets (preloaded), overlaySupport (support)
    {
    }

    NumericDataModel<juce::String>& dataModel;
    ActionHandlerFactory& actionHandlerFactory;
    const CustomDefinitionTable& definitions;
    PreloadedAssets& assets;
    // Overlays keep a pointer to it: it must outlive the tree.
    OverlaySupport& overlaySupport;

    // The custom definitions entered on the current path down the tree.
    CustomNestingGuard nesting;
    // Components built so far in this tree.
    int numBuilt = 0;
};

// A hostile page can nest a few definitions that each use the next several times; a tree stops
// taking children once it holds this many components.
constexpr int maxComponentsPerTree = 20000;

// Builds the component tree of one record (for a tab, a use of its root custom definition),
// starting without remapping. Images must have been preloaded into `assets`. Throws
// std::bad_variant_access for a valueless record; exceptions of widget constructors and of the
// action handler factory pass through.
ComponentHolder buildPageComponent (NumericDataModel<juce::String>& dataModel, ActionHandlerFactory& actionHandlerFactory,
                                    const CustomDefinitionTable& definitions, PreloadedAssets& assets, const ComponentDataVariant& record,
                                    const BoundsData& bounds, OverlaySupport& overlaySupport);

// Builds the widget of the record's kind, its element names remapped by `remapping`. A use of a
// missing custom definition, one already on the path or one nested too deep gives an empty
// ConnectableNullComponent.
ComponentHolder buildComponent (PageBuildContext& context, const ComponentDataVariant& record, HandleRemapping remapping,
                                const BoundsData& bounds);
