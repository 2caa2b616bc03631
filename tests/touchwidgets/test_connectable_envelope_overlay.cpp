/*
 * Builds the envelope overlay widget on a model that logs gestures and writes, then works it from
 * both ends. Edits made in the overlay's fields are expected in the log as normalised values, and
 * values changed from outside are expected in the fields with the log left empty. Closing is
 * observed through a counter that the focus-lost action raises. Each test builds its own rig, so
 * no state passes between them.
 */
#include "touchwidgets/TouchConnectableEnvelopeOverlay.h"

#include "TouchWidgetsTestUtilities.h"
#include "touch/PreloadedAssets.h"

#include <gtest/gtest.h>

namespace
{
using Type = TouchEnvelope::Type;
namespace L = EnvelopeOverlayLayout;

// Declares the widget last, so it is destroyed before the data, handles and assets it was built
// from. The action captures this, so a rig has to stay at the address where it was constructed.
struct OverlayRig
{
    OverlayRig (Type type, std::initializer_list<std::pair<const char*, double>> elements)
    {
        data.name = "AMP ENV";
        data.envelopeType = type;
        for (auto [name, value] : elements)
            model.add (name, value);
        // The elements have to be in the model by now, because the handles are built from it, and
        // the widget in turn takes the handles.
        handles = ComponentHandles (data, bounds, model, {});
        std::vector<TouchConnectableOverlay::Action> actions { { TouchConnectableOverlay::focusLostAction,
                                                                 [this] (const juce::Component*) { ++focusLostRuns; } } };
        widget = std::make_unique<TouchConnectableEnvelopeOverlay> (bounds, data, assets, handles, actions, &support);
    }

    TouchEnvelopeOverlay& overlay() { return widget->getOverlay(); }
    LoggingElement& element (const char* name) { return *model.elements.at (name); }

    TouchConnectableEnvelopeOverlay::Data data;
    BoundsData bounds;
    LoggingDataModel model;
    ComponentHandles handles;
    PreloadedAssets assets { nullptr };
    NullOverlaySupport support;
    int focusLostRuns = 0;
    std::unique_ptr<TouchConnectableEnvelopeOverlay> widget;
};
} // namespace

TEST (TouchConnectableEnvelopeOverlay, AFieldEditIsOneGestureOnItsElement)
{
    OverlayRig rig (Type::adsr, { { "Attack", 0.1 }, { "Decay", 0.2 }, { "Sustain", 0.3 }, { "Release", 0.4 } });
    auto& sustain = rig.overlay().getField (L::sustain);
    EXPECT_EQ (sustain.value.get(), 38); // 0.3 x 127 = 38.1
    EXPECT_TRUE (rig.model.log.empty());
    // The rig passes default bounds, so this size comes from the overlay side and not from the
    // test.
    EXPECT_EQ (rig.overlay().getBounds(), juce::Rectangle<int> (0, 0, 1280, 800));

    sustain.setValue (64);
    // The element receives 64 / 127, about 0.504, between one begin and one end.
    EXPECT_EQ (rig.model.log, (std::vector<juce::String> { "Sustain begin", "Sustain=" + juce::String (64.0f / 127.0f), "Sustain end" }));
    EXPECT_FLOAT_EQ ((float) rig.element ("Sustain").value, 64.0f / 127.0f);
}

TEST (TouchConnectableEnvelopeOverlay, ElementChangesShowWithoutWritingBack)
{
    OverlayRig rig (Type::adsr, { { "Attack", 0.1 }, { "Decay", 0.2 }, { "Sustain", 0.3 }, { "Release", 0.4 } });
    rig.element ("Release").changeFromOutside (0.5);
    // 0.5 x 127 = 63.5 shows as 64, so the field rounds where truncation would give 63.
    EXPECT_EQ (rig.overlay().getField (L::release).value.get(), 64);
    // The field's whole number comes back into the block (64 / 127), but the element is not told.
    EXPECT_FLOAT_EQ (rig.widget->values[EnvelopeParameterValues::release].get(), 64.0f / 127.0f);
    EXPECT_EQ (rig.element ("Release").value, 0.5);
    EXPECT_TRUE (rig.model.log.empty());
}

TEST (TouchConnectableEnvelopeOverlay, DecayFromChangesTheDrawingAndEntryButNotTheElement)
{
    OverlayRig rig (Type::ad, { { "Attack", 0.1 }, { "Decay", 0.2 }, { "DecayFromEnd", 1.0 } });
    auto& selector = rig.overlay().getDecayFromSelector();
    // The element's 1.0 arrives as true, which makes the switch to false below a real change.
    ASSERT_TRUE (selector.value.get());
    selector.getButton (false)->triggerRelease();
    EXPECT_FALSE (rig.overlay().envelope.decayFromEnd.get());
    EXPECT_FALSE (rig.widget->values.decayFromEndEntry.get());
    EXPECT_EQ (rig.element ("DecayFromEnd").writes, 0);
    EXPECT_TRUE (rig.model.log.empty());
}

TEST (TouchConnectableEnvelopeOverlay, TheTypeSelectorIsNeverOffered)
{
    for (int t = 0; t <= 6; ++t)
    {
        // No elements are supplied, so the loop also covers building each of these types with
        // nothing to connect to. The streamed t names the type that failed.
        OverlayRig rig ((Type) t, {});
        EXPECT_FALSE (rig.overlay().getOverlayTitlebar().typeSelector.isVisible()) << t;
    }
}

TEST (TouchConnectableEnvelopeOverlay, EveryBackgroundClickClosesAndFocusLeavingDoesToo)
{
    OverlayRig rig (Type::adsr, {});
    // The signal is emitted directly instead of clicking, so the test covers the link from the
    // overlay to the action and not the hit testing.
    rig.overlay().requestClose.emit();
    EXPECT_EQ (rig.focusLostRuns, 1);
    rig.overlay().requestClose.emit(); // shown again later: still closes
    EXPECT_EQ (rig.focusLostRuns, 2);
    rig.overlay().focusLeft.emit();
    EXPECT_EQ (rig.focusLostRuns, 3);
}
