/*
 * Builds a menu overlay from an element that has one text per position and checks the way from
 * texts to rows and back to an index. Activating a row writes its position as one gesture and runs
 * the focus-lost action, while leaving the list runs the action alone. A change from outside moves
 * the tick without writing. The lists at the end cover having no usable texts and the largest
 * allowed number of positions.
 */
#include "touchwidgets/TouchConnectableMenuOverlay.h"

#include "touch/HandleRemapping.h"
#include "touch/PreloadedAssets.h"
#include "touchwidgets/IndexElementTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
// The element is placed in the model before the handles are built from it, and the widget comes
// last. The action captures this, so the fixture must stay where it was constructed.
struct MenuOverlayFixture
{
    explicit MenuOverlayFixture (juce::StringArray texts, double initial = 0.0)
    {
        model.element = std::make_shared<IndexElement> (std::move (texts), initial);
        handles = ComponentHandles (data, BoundsData(), model, HandleRemapping());
        widget = std::make_unique<TouchConnectableMenuOverlay> (BoundsData(), data, assets, handles, actions(), &support);
    }

    std::vector<TouchConnectableOverlay::Action> actions()
    {
        return { { TouchConnectableOverlay::focusLostAction, [this] (const juce::Component*) { ++focusLostRuns; } } };
    }

    // Returns the ids in row order, which shows both the positions that became rows and the ones
    // that were left out.
    std::vector<int> rowIds()
    {
        std::vector<int> ids;
        auto& list = widget->getOverlay().getList();
        for (int i = 0; i < list.getNumRows(); ++i)
            ids.push_back (list.getRow (i)->itemId);
        return ids;
    }

    TouchConnectableMenuOverlay::Data data;
    IndexModel model;
    ComponentHandles handles;
    PreloadedAssets assets { nullptr };
    NullOverlaySupport support;
    int focusLostRuns = 0;
    std::unique_ptr<TouchConnectableMenuOverlay> widget;
};
} // namespace

TEST (TouchConnectableMenuOverlay, PositionsWithTextsBecomeRowsAndTheLastSetsIndexThreeInOneGesture)
{
    MenuOverlayFixture f ({ "Sine", "Saw", "", "Noise" }, 1.0);
    // An id is the position plus one. The empty third text gets no row but keeps its number, hence
    // the gap before 4.
    EXPECT_EQ (f.rowIds(), (std::vector<int> { 1, 2, 4 }));
    EXPECT_EQ (f.widget->getMenu()->root->text, "WAVE");
    EXPECT_EQ (f.widget->getOverlay().getBounds(), juce::Rectangle<int> (0, 0, 426, 800));
    auto& list = f.widget->getOverlay().getList();
    EXPECT_EQ (list.getTickedRow(), 1);

    // Row 2 is \"Noise\" with id 4, so the index written is 4 - 1 = 3 and not the row number 2.
    list.getRow (2)->activate();
    EXPECT_EQ (f.model.element->log, juce::StringArray ({ "begin", "value 3", "end" }));
    EXPECT_EQ (f.focusLostRuns, 1);
}

TEST (TouchConnectableMenuOverlay, LeavingWithoutAChoiceRunsTheActionsAndLeavesTheElement)
{
    MenuOverlayFixture f ({ "Sine", "Saw", "Square" }, 2.0);
    // Calls the handler that runs when focus moves among the list's children, without activating a
    // row first.
    f.widget->getOverlay().getList().focusOfChildComponentChanged (juce::Component::focusChangedDirectly);
    EXPECT_TRUE (f.model.element->log.isEmpty());
    EXPECT_EQ (f.focusLostRuns, 1);

    // The ticked row again: the same index is written, the actions run.
    MenuOverlayFixture g ({ "Sine", "Saw", "Square" }, 2.0);
    g.widget->getOverlay().getList().getRow (2)->activate();
    EXPECT_EQ (g.model.element->log, juce::StringArray ({ "begin", "value 2", "end" }));
    EXPECT_EQ (g.focusLostRuns, 1);
}

TEST (TouchConnectableMenuOverlay, AnElementChangeMovesTheTick)
{
    MenuOverlayFixture f ({ "Sine", "Saw", "Square" }, 0.0);
    auto& list = f.widget->getOverlay().getList();
    EXPECT_EQ (list.getTickedRow(), 0);
    f.model.element->changeFromOutside (2.0);
    EXPECT_EQ (list.getTickedRow(), 2);
    // The focused row moves along with the tick, so both stand on the element's new position.
    EXPECT_EQ (list.focusedRow.get(), 2);
    EXPECT_TRUE (f.model.element->log.isEmpty());
}

TEST (TouchConnectableMenuOverlay, AnElementWithoutTextsOrWithTooManyPositionsGivesAnEmptyList)
{
    MenuOverlayFixture empty ({ "", "" });
    EXPECT_EQ (empty.widget->getOverlay().getList().getNumRows(), 0);
    // With no row to take the focus, the list closes at once: the action runs and nothing is
    // written.
    empty.widget->getOverlay().getList().focusGained (juce::Component::focusChangedDirectly);
    EXPECT_TRUE (empty.model.element->log.isEmpty());
    EXPECT_EQ (empty.focusLostRuns, 1);

    juce::StringArray many;
    for (int i = 0; i < maxListPositions + 1; ++i)
        many.add ("P" + juce::String (i));
    MenuOverlayFixture large (many);
    // One position above the limit empties the whole list; it is not cut down to the first
    // maxListPositions rows.
    EXPECT_EQ (large.widget->getOverlay().getList().getNumRows(), 0);

    // Takes off the last text, which leaves exactly the limit, and that is still shown in full.
    many.removeRange (maxListPositions, 1);
    MenuOverlayFixture largest (many);
    EXPECT_EQ (largest.widget->getOverlay().getList().getNumRows(), maxListPositions);
}
