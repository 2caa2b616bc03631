/*
 * Runs the page component factory on hand-made records and definition tables and checks the tree
 * of holders it gives back. A test fills a Build's table through define, calls the Build with a
 * root record, and then reads two things: the widgets in the tree, and the logs kept by the data
 * model, the recording action factory and the counting asset cache. Those logs grow with each
 * build made from the same Build, so a count depends on what ran before. A definition has to be in
 * the table before the build that uses it, or a null component takes its place.
 */
#include "editor/PageComponentFactory.h"

#include "editor/PageDescription.h"
#include "touch/ConnectableTestUtilities.h"
#include "touch/CustomComponent.h"
#include "touch/HWFocus.h"
#include "touch/TouchConnectableButton.h"
#include "touch/TouchConnectableKnob.h"
#include "touch/TouchConnectableKnobOverlay.h"
#include "touch/TouchConnectableLabel.h"
#include "touch/TouchConnectableSlider.h"
#include "touch/TouchFocusComponent.h"
#include "touchwidgets/ConnectableButton.h"
#include "touchwidgets/ConnectableComboBox.h"
#include "touchwidgets/ConnectableImageComponent.h"
#include "touchwidgets/ConnectableKnob.h"
#include "touchwidgets/ConnectableMeter.h"
#include "touchwidgets/TouchConnectableComboBox.h"
#include "touchwidgets/TouchConnectableEnvelope.h"
#include "touchwidgets/TouchConnectableEnvelopeOverlay.h"
#include "touchwidgets/TouchConnectableMenuOverlay.h"
#include "touchwidgets/TouchConnectableNumericOverlay.h"
#include "touchwidgets/TouchConnectableTextEditorOverlay.h"

#include "PageTestUtilities.h"

#include <gtest/gtest.h>

#include <typeindex>

namespace
{
using Action = DefinitionNames::CustomComponentAction;
using OverlayAction = DefinitionNames::OverlayAction;

// Records every request and hands out handlers that log their own name when run.
class RecordingActionFactory : public ActionHandlerFactory
{
public:
    // handleName is stored as it arrives, and remappedHandle is the same name after the remapping
    // that came with it. Tests compare the second one, as it shows which data the action would
    // reach.
    struct Call
    {
        juce::String handler, handleName, additionalData, remappedHandle;
    };

    ActionHandler createActionHandler (const juce::String& handler, const juce::String& handleName, const juce::String& additionalData,
                                       NumericDataModel<juce::String>&, HandleRemapping remapping) override
    {
        // The remapping is applied now, while it is at hand. The returned handler keeps a pointer
        // to this factory, so the factory must outlive the widgets that may run it.
        calls.push_back ({ handler, handleName, additionalData, remapping.remap (handleName) });
        return [this, handler] (const juce::Component*) { ran.add (handler); };
    }

    std::vector<Call> calls;
    juce::StringArray ran;
};

// Each pair reads as "this name inside the child means that name outside". A name given twice
// keeps its last target, since both pairs assign to the same key.
HandleRemapping renames (std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    HandleRemapping r;
    for (const auto& [from, to] : pairs)
        r.renames[from] = to;
    return r;
}

// Sets the rectangle and leaves the other fields at their defaults. A test that cares about focus
// changes the result before passing it on.
BoundsData at (float x, float y, float w = 30.0f, float h = 20.0f)
{
    BoundsData b;
    b.bounds = { x, y, w, h };
    return b;
}

// The default bounds are x 1, y 2, 30 wide and 20 high, for tests that do not look at placement.
// The remapping belongs to this one use, not to the definition a custom record names, so two uses
// of a definition can differ.
ComponentDefinition child (ComponentDataVariant record, HandleRemapping remapping = {}, const BoundsData& bounds = at (1, 2))
{
    ComponentDefinition d;
    d.componentData = std::move (record);
    d.handleRemapping = std::move (remapping);
    d.bounds = bounds;
    return d;
}

// The handle defaults to "Data", so a parent that renames "Data" also changes the handle of the
// custom component itself. That is why "One" and "Two" each turn up twice in the requests of the
// two-tree test.
CustomComponentData use (const juce::String& definition, const juce::String& handleName = "Data")
{
    CustomComponentData record (definition);
    record.handleName = handleName;
    return record;
}

// The handle is part of the widget name, so a label can be recognised after remapping: the label
// for "Gain" is still "Label Gain" when it asks the model for "Level 1".
TouchConnectableLabelData label (const juce::String& handleName)
{
    TouchConnectableLabelData record;
    record.name = "Label " + handleName;
    record.handleName = handleName;
    return record;
}

// One build with its surroundings; the table is filled by the test.
struct Build
{
    // The returned tree can hold handlers that point into actions, so it has to be destroyed
    // before this Build. Declaring the tree after the Build in a test takes care of that.
    ComponentHolder operator() (const ComponentDataVariant& record, const BoundsData& bounds = at (0, 0, 200, 100))
    {
        return buildPageComponent (model, actions, table, assets, record, bounds, overlays);
    }

    // Takes the definition by value, so passing a named one leaves the test's own copy intact.
    // Defining a name again replaces the earlier entry.
    void define (const juce::String& name, CustomComponentDefinition definition) { table[name] = { std::move (definition), folder }; }

    TestDataModel model;
    RecordingActionFactory actions;
    CustomDefinitionTable table;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // Must be declared before assets, which is initialised from it, because members are
    // initialised in the order of their declaration. Keeping this pointer lets a test read the
    // requests that went through assets.
    std::shared_ptr<PageTest::CountingAssets> cache = std::make_shared<PageTest::CountingAssets>();
    PreloadedAssets assets { cache };
    NullOverlaySupport overlays;
};

// Widgets place themselves once they have a parent, as a tab root does in its container.
juce::Rectangle<int> placedBounds (juce::Component& widget)
{
    juce::Component parent;
    parent.setSize (800, 600);
    // addChildComponent leaves the visible flag as it is, unlike addAndMakeVisible, so a later
    // isVisible check still tells what the build had set.
    parent.addChildComponent (widget);
    auto placed = widget.getBounds();
    // The widget lives on in its holder, so it is taken out before the local parent goes away. The
    // bounds were copied first and do not depend on the removal.
    parent.removeChildComponent (&widget);
    return placed;
}

// Position i of the result holds the default-constructed alternative with index i. The initializer
// list is copied into the vector, so the record types have to be copyable.
template <size_t... I>
std::vector<ComponentDataVariant> oneRecordOfEachKind (std::index_sequence<I...>)
{
    return { ComponentDataVariant (std::in_place_index<I>)... };
}

TEST (PageComponentFactoryTest, EveryRecordKindBuildsItsOwnWidget)
{
    // In the order of the record variant.
    const std::type_index expected[] = {
        typeid (ConnectableButton),
        typeid (ConnectableComboBox),
        typeid (ConnectableDecorator),
        typeid (ConnectableEditNumberSlider),
        typeid (ConnectableImageComponent),
        typeid (ConnectableIndicator),
        typeid (ConnectableKnob),
        typeid (ConnectableMeter),
        typeid (TouchConnectableButton),
        typeid (TouchConnectableComboBox),
        typeid (TouchConnectableEnvelope),
        typeid (TouchConnectableEnvelopeOverlay),
        typeid (TouchConnectableFocusComponent),
        typeid (TouchConnectableKnob),
        typeid (TouchConnectableKnobOverlay),
        typeid (TouchConnectableLabel),
        typeid (TouchConnectableMenuOverlay),
        typeid (TouchConnectableNumericOverlay),
        typeid (TouchConnectableSeparatorComponent),
        typeid (TouchConnectableSlider),
        typeid (TouchConnectableTextEditorOverlay),
        typeid (CustomComponent),
    };
    static_assert (std::size (expected) == std::variant_size_v<ComponentDataVariant>, "a record kind is missing from this table");

    Build build;
    build.define ("Group", {});
    auto records = oneRecordOfEachKind (std::make_index_sequence<std::variant_size_v<ComponentDataVariant>>());
    // std::get throws unless the custom kind is the last alternative. The record has to name
    // "Group", defined above, because a name without an entry in the table would give a null
    // component instead of a CustomComponent.
    std::get<customComponentTypeIndex> (records.back()) = use ("Group");

    for (size_t i = 0; i < records.size(); ++i)
    {
        // Indices 0 to 20 are the built-in kinds and 21 is the custom one. The literal 21 has to
        // change along with the variant.
        SCOPED_TRACE ("record kind " + std::to_string (i) + " (" + (i < 21 ? builtInComponentTypes[i] : "custom") + ")");
        getComponentData (records[i]).name = "Widget " + juce::String ((int) i);

        auto holder = build (records[i], at (5, 6, 70, 40));

        auto* widget = holder.getComponent();
        // Needed before the next check, as typeid on a dereferenced null pointer throws. typeid
        // compares the exact dynamic type, so a class derived from the expected one fails here
        // where a dynamic_cast would accept it.
        ASSERT_NE (widget, nullptr);
        EXPECT_EQ (std::type_index (typeid (*widget)), expected[i]);
        EXPECT_EQ (widget->getName(), "Widget " + juce::String ((int) i));
        EXPECT_EQ (placedBounds (*widget), juce::Rectangle<int> (5, 6, 70, 40));
    }
}

// Outer uses Inner with "Data" as "Strip 1" and "Gain" as "Level 1"; Inner uses Leaf with "Pan" as
// "Gain". Handles are requested parent first: the root keeps "Invalid", Inner itself asks for
// "Strip 1" and its label for "Level 1". Leaf's own "Data" has no rename in Inner, so it passes
// through to "Strip 1" again, and its two labels ask for "Level 1" and "Gain".
TEST (PageComponentFactoryTest, CustomDefinitionsNestWithTheirRemappingCombinedOncePerLevel)
{
    Build build;

    CustomComponentDefinition leaf;
    // The action names Leaf's "Pan", so it has to end at the same "Level 1" as the label for "Pan"
    // beside it. Leaf is built once, which gives one call.
    leaf.actions.push_back ({ Action::mouseDown, "Press", "Pan", "extra", {} });
    leaf.components = { child (label ("Pan")), child (label ("Gain")) };
    build.define ("Leaf", leaf);

    CustomComponentDefinition inner;
    inner.components = { child (label ("Gain")), child (use ("Leaf"), renames ({ { "Pan", "Gain" } })) };
    build.define ("Inner", inner);

    CustomComponentDefinition outer;
    outer.components = { child (use ("Inner"), renames ({ { "Data", "Strip 1" }, { "Gain", "Level 1" } }), at (3, 4, 50, 60)) };
    build.define ("Outer", outer);

    auto root = build (use ("Outer", "Invalid"));

    // Depth first, each level translated by every use above it: inside Leaf, "Pan" means what
    // "Gain" means in Inner ("Level 1"), and "Gain" is no longer translated.
    EXPECT_EQ (build.model.requested, juce::StringArray ({ "Invalid", "Strip 1", "Level 1", "Strip 1", "Level 1", "Gain" }));
    ASSERT_EQ (build.actions.calls.size(), 1u);
    EXPECT_EQ (build.actions.calls[0].handler, "Press");
    EXPECT_EQ (build.actions.calls[0].additionalData, "extra");
    EXPECT_EQ (build.actions.calls[0].remappedHandle, "Level 1");

    ASSERT_EQ (root.getChildren().size(), 1u);
    auto& innerHolder = root.getChildren()[0];
    EXPECT_NE (dynamic_cast<CustomComponent*> (innerHolder.getComponent()), nullptr);
    // Holders and widgets form parallel trees: a child holder's widget is a JUCE child of its
    // parent holder's widget. As it already has a parent, its bounds can be read directly, without
    // placedBounds.
    EXPECT_EQ (innerHolder.getComponent()->getParentComponent(), root.getComponent());
    EXPECT_EQ (innerHolder.getComponent()->getBounds(), juce::Rectangle<int> (3, 4, 50, 60));
    ASSERT_EQ (innerHolder.getChildren().size(), 2u);
    EXPECT_EQ (innerHolder.getChildren()[0].getComponent()->getName(), "Label Gain");
    auto& leafHolder = innerHolder.getChildren()[1];
    ASSERT_EQ (leafHolder.getChildren().size(), 2u);
    // Children are stacked in file order.
    EXPECT_EQ (leafHolder.getComponent()->getChildComponent (0), leafHolder.getChildren()[0].getComponent());
    EXPECT_EQ (leafHolder.getComponent()->getChildComponent (1), leafHolder.getChildren()[1].getComponent());
}

// Page uses Strip twice with different renames. The widgets are made anew for each use, while
// Strip's two background images are requested from the cache once each.
TEST (PageComponentFactoryTest, OneDefinitionUsedTwiceGivesTwoTreesAndPreloadsOnce)
{
    PageTest::TempFolder files;
    auto table = std::make_shared<CustomDefinitionTable>();
    CustomComponentDefinition strip;
    strip.background.focussed.image = "lit.png";
    strip.background.unfocussed.image = "dark.png";
    strip.components = { child (label ("Data")) };
    (*table)["Strip"] = { strip, files.folder };
    CustomComponentDefinition page;
    page.components = { child (use ("Strip"), renames ({ { "Data", "One" } })), child (use ("Strip"), renames ({ { "Data", "Two" } })) };
    (*table)["Page"] = { page, files.folder };

    auto tab = std::make_shared<PageData::Tab>();
    tab->componentName = "Page";
    tab->initialSize = { 0, 0, 400, 200 };
    tab->scale = 1.5f;

    auto cache = std::make_shared<PageTest::CountingAssets>();
    TabDescription description;
    description.assets = cache;
    description.directory = files.folder;
    description.tab = tab;
    description.definitions = table;
    description.scale = 2.0f;

    TestDataModel model;
    RecordingActionFactory actions;
    auto root = description.buildComponent (model, actions);

    juce::StringArray backgrounds;
    backgrounds.add (files.folder.getChildFile ("lit.png").getFullPathName());
    backgrounds.add (files.folder.getChildFile ("dark.png").getFullPathName());
    // Equality covers both order and number: the focussed image comes before the unfocussed one,
    // and the second use of Strip adds no request.
    EXPECT_EQ (cache->requests, backgrounds);

    ASSERT_EQ (root.getChildren().size(), 2u);
    auto& first = root.getChildren()[0];
    auto& second = root.getChildren()[1];
    EXPECT_NE (first.getComponent(), second.getComponent());
    ASSERT_EQ (first.getChildren().size(), 1u);
    ASSERT_EQ (second.getChildren().size(), 1u);
    EXPECT_NE (first.getChildren()[0].getComponent(), second.getChildren()[0].getComponent());
    // Each use's remapping reaches its own handle and its label's.
    EXPECT_EQ (model.requested.joinIntoString (","), "Invalid,One,One,Two,Two");

    // The root is the tab's definition, placed at the tab's size and scaled by 1.5 x 2.
    auto* rootWidget = root.getComponent();
    EXPECT_EQ (rootWidget->getName(), "Page");
    EXPECT_EQ (placedBounds (*rootWidget), juce::Rectangle<int> (0, 0, 400, 200));
    EXPECT_EQ (rootWidget->getTransform(), juce::AffineTransform::scale (3.0f));
    EXPECT_EQ (rootWidget->acceptsHWFocus, BoundsData::AcceptsFocus::children);

    // Dropping one tree leaves the other whole.
    root.getChildren().erase (root.getChildren().begin());
    // Index 0 is now the tree that was second, so it is looked up again. The references first and
    // second must not be used after the erase.
    EXPECT_EQ (root.getChildren()[0].getChildren()[0].getComponent()->getParentComponent(), root.getChildren()[0].getComponent());
}

TEST (PageComponentFactoryTest, OverlaysReceiveTheirActionsInFileOrder)
{
    Build build;
    TouchConnectableKnobOverlayData record;
    // The middle entry has another kind than its neighbours, so a factory that grouped actions by
    // kind would change the order and fail the comparisons below.
    record.actions = { { OverlayAction::focusLost, "Hide A", "Data", "1" },
                       { OverlayAction::invalid, "Other", "Data", "2" },
                       { OverlayAction::focusLost, "Hide B", "Level", "3" } };
    CustomComponentDefinition page;
    page.components = { child (record, renames ({ { "Level", "Level 7" } })) };
    build.define ("Page", page);

    auto root = build (use ("Page"));

    ASSERT_EQ (build.actions.calls.size(), 3u);
    juce::StringArray handlers, data, remapped;
    for (const auto& call : build.actions.calls)
    {
        handlers.add (call.handler);
        data.add (call.additionalData);
        remapped.add (call.remappedHandle);
    }
    EXPECT_EQ (handlers, juce::StringArray ({ "Hide A", "Other", "Hide B" }));
    EXPECT_EQ (data, juce::StringArray ({ "1", "2", "3" }));
    // The overlay's own remapping applies; its actions add none.
    EXPECT_EQ (remapped, juce::StringArray ({ "Data", "Data", "Level 7" }));

    // Each handler arrived with its kind: only the focus-lost ones run when focus is lost.
    auto* overlay = dynamic_cast<TouchConnectableKnobOverlay*> (root.getChildren()[0].getComponent());
    ASSERT_NE (overlay, nullptr);
    overlay->triggerFocusLostActions();
    EXPECT_EQ (build.actions.ran, juce::StringArray ({ "Hide A", "Hide B" }));

    // Without actions, nothing is asked for.
    Build plain;
    // A separate Build starts with an empty log, so the three calls above do not count here.
    auto alone = plain (TouchConnectableKnobOverlayData());
    EXPECT_TRUE (plain.actions.calls.empty());
}

// A use whose name is not in the table still yields a widget that can be placed like another. It
// is nameless and childless, takes the given bounds, and asks neither the model nor the action
// factory for anything.
TEST (PageComponentFactoryTest, MissingDefinitionGivesAnEmptyNullComponent)
{
    Build build;
    auto bounds = at (10, 20, 30, 40);
    bounds.acceptsHWFocus = BoundsData::AcceptsFocus::no;

    auto holder = build (use ("Nowhere"), bounds);

    auto* widget = holder.getComponent();
    ASSERT_NE (widget, nullptr);
    EXPECT_EQ (std::type_index (typeid (*widget)), std::type_index (typeid (ConnectableNullComponent)));
    EXPECT_TRUE (widget->getName().isEmpty());
    EXPECT_EQ (placedBounds (*widget), juce::Rectangle<int> (10, 20, 30, 40));
    EXPECT_TRUE (widget->isVisible());
    EXPECT_TRUE (holder.getChildren().empty());
    EXPECT_TRUE (build.model.requested.isEmpty());
    EXPECT_TRUE (build.actions.calls.empty());

    // Preloading meets the same unknown name as a build does, so it has to pass over it too,
    // without an exception and without an asset request.
    EXPECT_NO_THROW (preloadPageComponentAssets (build.assets, build.table, build.folder, use ("Nowhere")));
    EXPECT_TRUE (build.cache->requests.isEmpty());

    // A lookup is exact: a name differing only in case is another definition.
    build.define ("Strip", {});
    auto other = build (use ("strip"));
    EXPECT_EQ (std::type_index (typeid (*other.getComponent())), std::type_index (typeid (ConnectableNullComponent)));
}

// A variant loses its old value when emplace starts, so an exception during the conversion can
// leave it with none. The factory lets std::bad_variant_access out for such a record, the
// exception std::visit and std::get throw, and does not fall back to a null component as it does
// for a missing definition.
TEST (PageComponentFactoryTest, ValuelessRecordThrows)
{
    struct Throwing
    {
        Throwing() = default;
        Throwing (const Throwing&) { throw std::runtime_error ("copy"); }
        // This conversion is what throws. emplace forwards the temporary by reference, so the copy
        // constructor is not involved.
        operator CustomComponentData() const { throw std::runtime_error ("convert"); }
    };

    ComponentDataVariant record;
    try
    {
        record.emplace<customComponentTypeIndex> (Throwing());
    }
    catch (const std::runtime_error&)
    {
    }
    // The standard permits a valueless variant after a throwing emplace but does not demand it, so
    // the state is confirmed before the factory is tried with it.
    ASSERT_TRUE (record.valueless_by_exception());

    Build build;
    EXPECT_THROW (build (record), std::bad_variant_access);
}

// A definition met again below itself ends that branch. Here the inner A is replaced by a null
// component, but the label that follows it in B is still built, so a cycle does not cost its
// siblings.
TEST (PageComponentFactoryTest, SelfContainingDefinitionsEndInNullComponents)
{
    Build build;
    CustomComponentDefinition a, b;
    a.components = { child (use ("B")) };
    b.components = { child (use ("A")), child (label ("Data")) };
    build.define ("A", a);
    build.define ("B", b);

    auto root = build (use ("A"));

    // A > B > (A again: empty), label.
    ASSERT_EQ (root.getChildren().size(), 1u);
    auto& bHolder = root.getChildren()[0];
    ASSERT_EQ (bHolder.getChildren().size(), 2u);
    EXPECT_EQ (std::type_index (typeid (*bHolder.getChildren()[0].getComponent())), std::type_index (typeid (ConnectableNullComponent)));
    EXPECT_TRUE (bHolder.getChildren()[0].getChildren().empty());
    EXPECT_EQ (bHolder.getChildren()[1].getComponent()->getName(), "Label Data");

    // The same definition side by side is no cycle.
    CustomComponentDefinition twice;
    twice.components = { child (use ("Leaf")), child (use ("Leaf")) };
    build.define ("Twice", twice);
    // Leaf may be defined after Twice, because names are looked up when a tree is built and not
    // when a definition is added.
    build.define ("Leaf", {});
    auto sideBySide = build (use ("Twice"));
    for (auto& h : sideBySide.getChildren())
        EXPECT_NE (dynamic_cast<CustomComponent*> (h.getComponent()), nullptr);
}

// Counts the holder itself and everything below it, null components included, so the smallest
// result is 1.
int countComponents (const ComponentHolder& h)
{
    int n = 1;
    for (auto& c : h.getChildren())
        n += countComponents (c);
    return n;
}

TEST (PageComponentFactoryTest, WideNestingStopsGrowingAtTheComponentLimit)
{
    // Twenty levels, each using the next twice: a million components if nothing stopped it.
    Build build;
    for (int level = 0; level < 20; ++level)
    {
        CustomComponentDefinition d;
        const auto next = "Level " + juce::String (level + 1);
        // Level 19 uses "Level 20", which is not defined. Without a limit the tree would have
        // 1048575 custom components and 1048576 null ones below them, so this test needs a limit
        // under 2097151.
        d.components = { child (use (next)), child (use (next)) };
        build.define ("Level " + juce::String (level), d);
    }

    auto root = build (use ("Level 0"));

    // The root counts towards the limit, and the tree has to fill it exactly, even if that cuts a
    // level in the middle.
    EXPECT_EQ (countComponents (root), maxComponentsPerTree);
}

// The button and the knob overlay are siblings in one page. Focusables in the button must end with
// hardware focus off and those in the overlay must keep it on, so the change has to stop at the
// overlay.
TEST (PageComponentFactoryTest, FocusablesOutsideOverlaysStopAcceptingHardwareFocus)
{
    Build build;
    CustomComponentDefinition page;
    page.components = { child (TouchConnectableButtonData()), child (TouchConnectableKnobOverlayData()) };
    build.define ("Page", page);

    auto root = build (use ("Page"));

    auto focusablesIn = [] (juce::Component* c)
    {
        std::vector<HWFocusable*> found;
        // A std::function rather than an auto lambda, because the walk calls itself by name.
        std::function<void (juce::Component*)> walk = [&] (juce::Component* x)
        {
            if (auto* f = dynamic_cast<HWFocusable*> (x))
                found.push_back (f);
            for (auto* ch : x->getChildren())
                walk (ch);
        };
        walk (c);
        return found;
    };

    auto inButton = focusablesIn (root.getChildren()[0].getComponent());
    auto inOverlay = focusablesIn (root.getChildren()[1].getComponent());
    // Without these two checks the loops below would pass on empty lists and prove nothing.
    ASSERT_FALSE (inButton.empty());
    ASSERT_FALSE (inOverlay.empty());
    for (auto* f : inButton)
        EXPECT_FALSE (f->acceptsHWFocus);
    for (auto* f : inOverlay)
        EXPECT_TRUE (f->acceptsHWFocus);
}

// With no tab and no definitions set, the build still has to return a holder with a widget in it,
// not an empty holder or an exception.
TEST (PageComponentFactoryTest, DefaultTabDescriptionBuildsAnEmptyComponent)
{
    TabDescription description;
    TestDataModel model;
    RecordingActionFactory actions;

    auto root = description.buildComponent (model, actions);

    ASSERT_NE (root.getComponent(), nullptr);
    EXPECT_NE (dynamic_cast<ConnectableNullComponent*> (root.getComponent()), nullptr);
    EXPECT_TRUE (root.getChildren().empty());
}
} // namespace
