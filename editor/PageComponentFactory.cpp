/*
 * Turns a page's component records into a tree of live widgets. buildComponent() dispatches on the
 * record's kind: ordinary kinds go through a compile-time table to their widget class, while a
 * custom component builds a parent and then calls buildComponent() again for each child of its
 * definition. One context travels through the whole recursion and carries the shared services, the
 * nesting path and the component count. Handle remappings are combined on the way down, so a
 * child's names depend on the uses that enclose it.
 */
#include "editor/PageComponentFactory.h"

#include "touch/CustomComponent.h"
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

#include <type_traits>

namespace
{
// The widget each record kind builds. Left undefined for the custom record, which has a builder
// of its own; a new record kind without a widget here fails to compile.
template <typename Record>
struct WidgetFor;

// clang-format off
template <> struct WidgetFor<ConnectableButtonData>                  { using type = ConnectableButton; };
template <> struct WidgetFor<ConnectableComboBoxData>                { using type = ConnectableComboBox; };
template <> struct WidgetFor<ConnectableDecoratorData>               { using type = ConnectableDecorator; };
template <> struct WidgetFor<ConnectableEditNumberSliderData>        { using type = ConnectableEditNumberSlider; };
template <> struct WidgetFor<ConnectableImageComponentData>          { using type = ConnectableImageComponent; };
template <> struct WidgetFor<ConnectableIndicatorData>               { using type = ConnectableIndicator; };
template <> struct WidgetFor<ConnectableKnobData>                    { using type = ConnectableKnob; };
template <> struct WidgetFor<ConnectableMeterData>                   { using type = ConnectableMeter; };
template <> struct WidgetFor<TouchConnectableButtonData>             { using type = TouchConnectableButton; };
template <> struct WidgetFor<TouchConnectableComboBoxData>           { using type = TouchConnectableComboBox; };
template <> struct WidgetFor<TouchConnectableEnvelopeData>           { using type = TouchConnectableEnvelope; };
template <> struct WidgetFor<TouchConnectableEnvelopeOverlayData>    { using type = TouchConnectableEnvelopeOverlay; };
template <> struct WidgetFor<TouchConnectableFocusComponentData>     { using type = TouchConnectableFocusComponent; };
template <> struct WidgetFor<TouchConnectableKnobData>               { using type = TouchConnectableKnob; };
template <> struct WidgetFor<TouchConnectableKnobOverlayData>        { using type = TouchConnectableKnobOverlay; };
template <> struct WidgetFor<TouchConnectableLabelData>              { using type = TouchConnectableLabel; };
template <> struct WidgetFor<TouchConnectableMenuOverlayData>        { using type = TouchConnectableMenuOverlay; };
template <> struct WidgetFor<TouchConnectableNumericOverlayData>     { using type = TouchConnectableNumericOverlay; };
template <> struct WidgetFor<TouchConnectableSeparatorComponentData> { using type = TouchConnectableSeparatorComponent; };
template <> struct WidgetFor<TouchConnectableSliderData>             { using type = TouchConnectableSlider; };
template <> struct WidgetFor<TouchConnectableTextEditorOverlayData>  { using type = TouchConnectableTextEditorOverlay; };
// clang-format on

static_assert (std::variant_size_v<ComponentDataVariant> == 22, "a new record kind needs a builder below");
// The 21 pairs above and the custom record make up the 22 kinds. The preload walk picks the custom
// record by this index while the builder picks it by type, so the two must agree.
static_assert (std::is_same_v<std::variant_alternative_t<customComponentTypeIndex, ComponentDataVariant>, CustomComponentData>);

// Stands in for a custom component that cannot be built. It keeps the bounds but has no name and
// no handles, and the rest of the tree is still built.
ComponentHolder buildNullComponent (const BoundsData& bounds)
{
    ComponentHandles none;
    return ComponentHolder (std::make_unique<ConnectableNullComponent> (juce::String(), none, bounds));
}

// Overlay widgets take two more constructor arguments than the others, their actions and the
// overlay support, so the kind of widget decides at compile time which call is made.
template <typename Record>
ComponentHolder buildWidget (PageBuildContext& context, const Record& record, const HandleRemapping& remapping, const BoundsData& bounds)
{
    using Widget = typename WidgetFor<Record>::type;
    // Catches a wrong pairing in the table above, such as a knob record mapped to a slider widget.
    static_assert (std::is_same_v<typename Widget::Data, Record>);
    static_assert (std::is_base_of_v<ConnectableComponent, Widget>);

    // Must be a compile-time branch: the discarded half is not instantiated, so records without an
    // actions member still compile.
    if constexpr (std::is_base_of_v<TouchConnectableOverlay, Widget>)
    {
        // Overlay actions have no remapping of their own.
        std::vector<TouchConnectableOverlay::Action> actions;
        actions.reserve (record.actions.size());
        for (const auto& action : record.actions)
            actions.push_back ({ (int) action.onAction,
                                 context.actionHandlerFactory.createActionHandler (action.handler, action.handleName, action.additionalData,
                                                                                   context.dataModel, remapping) });

        ComponentHandles handles (record, bounds, context.dataModel, remapping);
        return ComponentHolder (std::make_unique<Widget> (bounds, record, context.assets, handles, actions, &context.overlaySupport));
    }
    else
    {
        ComponentHandles handles (record, bounds, context.dataModel, remapping);
        return ComponentHolder (std::make_unique<Widget> (bounds, record, context.assets, handles));
    }
}

// Keeps a definition on the nesting path while its children are built.
struct ScopedNesting
{
    ScopedNesting (CustomNestingGuard& g, const juce::String& name) : guard (g) { guard.enter (name); }
    // Leaving in the destructor keeps enter and leave paired even when a child's constructor or
    // the action handler factory throws.
    ~ScopedNesting() { guard.leave(); }
    CustomNestingGuard& guard;
};

ComponentHolder buildCustomComponent (PageBuildContext& context, const CustomComponentData& record, const HandleRemapping& remapping,
                                      const BoundsData& bounds)
{
    // Both refusals give the same placeholder. If A contains B and B contains A, the inner A is
    // refused because A is still on the path, while two uses of A side by side are both built.
    const auto found = context.definitions.find (record.definitionName);
    if (found == context.definitions.end() || ! context.nesting.canEnter (record.definitionName))
        return buildNullComponent (bounds);

    const auto& definition = found->second.first;

    // Unlike overlay actions, these carry a remapping of their own, which is combined with the one
    // that reached this component.
    ActionList<CustomComponent::Actions> actions;
    actions.reserve (definition.actions.size());
    for (const auto& action : definition.actions)
        actions.emplace_back (action.onAction, context.actionHandlerFactory.createActionHandler (
                                                   action.handler, action.handleName, action.additionalData, context.dataModel,
                                                   HandleRemapping::combine (remapping, action.handleRemapping)));

    // The component's own handles use only the remapping passed in; the children's remappings
    // apply further down.
    ComponentHandles handles (record, bounds, context.dataModel, remapping);
    ComponentHolder parent (std::make_unique<CustomComponent> (record.name, bounds, actions, context.assets, definition.background, handles,
                                                               record.handleName, definition.ignoreMousePresses,
                                                               definition.disableCoarseDataWheel));

    // Entered after the check above, since the name would otherwise refuse itself, and before the
    // loop, so that the children see it on the path. It stays entered until this function returns.
    ScopedNesting nesting (context.nesting, record.definitionName);
    for (const auto& child : definition.components)
    {
        // Tested before each child, and each build adds one, so a tree started with a fresh
        // context ends with at most 20000 components. Once the limit is reached, the loops of all
        // enclosing components stop in the same way, and what was built so far is kept.
        if (context.numBuilt >= maxComponentsPerTree)
            break;
        // Bounds and remapping come from the child's entry in the definition, so each use of a
        // definition lays out its children alike, and only the incoming remapping differs.
        parent.addChild (
            buildComponent (context, child.componentData, HandleRemapping::combine (remapping, child.handleRemapping), child.bounds));
    }

    return parent;
}
} // namespace

ComponentHolder buildComponent (PageBuildContext& context, const ComponentDataVariant& record, HandleRemapping remapping,
                                const BoundsData& bounds)
{
    // Checked before counting, so a record refused here leaves the count as it was.
    if (record.valueless_by_exception())
        throw std::bad_variant_access();

    // Counted before the build, so a parent is included before its children are tested against the
    // limit. Placeholders for refused custom components count too.
    ++context.numBuilt;
    return std::visit (
        [&] (const auto& alternative) -> ComponentHolder
        {
            using Record = std::decay_t<decltype (alternative)>;
            // The custom record has no entry in the widget table, so an ordinary if would fail to
            // compile here.
            if constexpr (std::is_same_v<Record, CustomComponentData>)
                return buildCustomComponent (context, alternative, remapping, bounds);
            else
                return buildWidget (context, alternative, remapping, bounds);
        },
        record);
}

ComponentHolder buildPageComponent (NumericDataModel<juce::String>& dataModel, ActionHandlerFactory& actionHandlerFactory,
                                    const CustomDefinitionTable& definitions, PreloadedAssets& assets, const ComponentDataVariant& record,
                                    const BoundsData& bounds, OverlaySupport& overlaySupport)
{
    // A new context for each call gives every tree an empty nesting path and a count of zero. The
    // context itself ends with this call, but the overlay support it refers to must live on with
    // the tree.
    PageBuildContext context (dataModel, actionHandlerFactory, definitions, assets, overlaySupport);
    return buildComponent (context, record, {}, bounds);
}
