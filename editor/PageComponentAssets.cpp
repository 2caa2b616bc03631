/*
 * Walks a component record and requests its images before any widget is built. Ordinary records
 * request their own; a custom component is followed through the definition table into its
 * backgrounds and children, with the nesting guard ending cycles and overly deep paths.
 */
#include "editor/PageComponentAssets.h"

#include <algorithm>

bool CustomNestingGuard::canEnter (const juce::String& definitionName) const
{
    // With 32 names on the path a 33rd is refused.
    if ((int) path.size() >= maxCustomComponentNesting)
        return false;
    return std::find (path.begin(), path.end(), definitionName) == path.end();
}

namespace
{
struct PreloadWalk
{
    CustomNestingGuard guard;
    int depth = 0;
    // Definitions already walked, with the shallowest depth they were walked from: walking one
    // again requests nothing new, and skipping it keeps wide nestings from taking forever.
    std::map<juce::String, int, JuceStringCompareNaturalWithTieBreak> walked;
};

void preload (PreloadedAssets& assets, const CustomDefinitionTable& table, const juce::File& folder, const ComponentDataVariant& record,
              PreloadWalk& walk)
{
    // A valueless variant has an index that matches no kind, so it must be caught before the
    // comparison below.
    if (record.valueless_by_exception())
        throw std::bad_variant_access();

    if (record.index() != customComponentTypeIndex)
    {
        getComponentData (record).preloadAssets (assets, folder);
        return;
    }

    const auto& name = std::get<customComponentTypeIndex> (record).definitionName;
    const auto found = table.find (name);
    if (found == table.end() || ! walk.guard.canEnter (name))
        return;

    // A definition first met at depth 30 may have had its deeper children cut off by the nesting
    // limit. Meeting it again at depth 2 therefore walks it again, while depth 30 or more is
    // skipped.
    if (const auto seen = walk.walked.find (name); seen != walk.walked.end() && seen->second <= walk.depth)
        return;
    walk.walked[name] = walk.depth;

    const auto& [definition, directory] = found->second;
    assets.preloadFilmStrip (1, definition.background.focussed.image, directory);
    assets.preloadFilmStrip (1, definition.background.unfocussed.image, directory);

    walk.guard.enter (name);
    ++walk.depth;
    // Children resolve image names against this definition's folder, not the folder of the record
    // that used it.
    for (const auto& child : definition.components)
        preload (assets, table, directory, child.componentData, walk);
    --walk.depth;
    walk.guard.leave();
}
} // namespace

void preloadPageComponentAssets (PreloadedAssets& assets, const CustomDefinitionTable& table, const juce::File& folder,
                                 const ComponentDataVariant& record)
{
    PreloadWalk walk;
    preload (assets, table, folder, record, walk);
}
