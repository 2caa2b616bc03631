/*
 * Checks the link between an envelope record, the elements its handle names refer to, and the
 * handles on screen. An outside change refreshes the widget's value block and through it the
 * handles; a handle edit passes through the same block to the element. The rig builds a widget
 * around a chosen set of named elements, and leaving one out is how a test gets an unbound entry.
 * Drags go through Finger, which must press first, because each move is measured from the press
 * position.
 */
#include "touchwidgets/TouchConnectableEnvelope.h"

#include "TouchWidgetsTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
using Type = TouchEnvelope::Type;
using V = EnvelopeParameterValues;
using namespace EnvelopeGeometry;

// A page's worth of wiring around one envelope record: its elements, its resolved handles and
// the widget, 1000 x 500.
struct WidgetRig
{
    explicit WidgetRig (Type type, std::initializer_list<std::pair<const char*, double>> elements)
    {
        data.envelopeType = type;
        data.envelopeStyle = DefinitionNames::EnvelopeStyle::withoutHeader;
        // The record asks for no handle size of its own, yet the handles still get one: the
        // resizing test expects an attack handle 66 pixels wide.
        data.handleWidth = 0;
        data.handleHeight = 0;
        // The elements must exist before the handles are resolved below. Their names have to match
        // the record's handle names, or the entry stays without an element.
        for (auto [name, value] : elements)
            model.add (name, value);
        handles = ComponentHandles (data, bounds, model, {});
        widget = std::make_unique<TouchConnectableEnvelope> (bounds, data, assets, handles);
        parent.setBounds (0, 0, 1000, 500);
        parent.addAndMakeVisible (*widget);
        widget->setBounds (0, 0, 1000, 500);
    }

    TouchEnvelope& envelope() { return widget->getEnvelope(); }
    // The map's at() throws for a name that was not given to the constructor, so a misspelt name
    // fails the test instead of adding an element.
    LoggingElement& element (const char* name) { return *model.elements.at (name); }

    // The widget is declared last and so destroyed first, while its parent, assets, handles and
    // model still exist.
    TouchConnectableEnvelope::Data data;
    BoundsData bounds;
    LoggingDataModel model;
    ComponentHandles handles;
    PreloadedAssets assets { nullptr };
    juce::Component parent;
    std::unique_ptr<TouchConnectableEnvelope> widget;
};

TEST (EnvelopeBinding, HandleNamesByType)
{
    EnvelopeCommonData d;
    d.envelopeType = Type::adsr;
    EXPECT_EQ (d.getHandleNames(), (std::vector<juce::String> { d.attackHandle, d.decayHandle, d.sustainHandle, d.releaseHandle }));
    d.envelopeType = Type::pitch;
    EXPECT_EQ (d.getHandleNames(),
               (std::vector<juce::String> { d.pitchEnvelopeLevel1Handle, d.pitchEnvelopeDelayHandle, d.pitchEnvelopeLevel2Handle,
                                            d.pitchEnvelopeAttackHandle, d.pitchEnvelopeLevel3Handle, d.pitchEnvelopeDecayHandle,
                                            d.pitchEnvelopeSustainHandle, d.pitchEnvelopeReleaseHandle, d.pitchEnvelopeLevel5Handle }));
    // The binding follows the same table.
    for (int t = 0; t <= 6; ++t)
    {
        d.envelopeType = (Type) t;
        const auto fields = TouchConnectableEnvelopeBase::getHandleNameFields (d);
        // Names are collected in entry order, so the comparison catches a wrong order in
        // getHandleNames() as well as a missing or surplus name.
        std::vector<juce::String> bound;
        for (int k = 0; k < V::numEntries; ++k)
            if (TouchConnectableEnvelopeBase::isEntryBound (k, d.envelopeType))
                bound.push_back (fields[(size_t) k]);
        EXPECT_EQ (bound, d.getHandleNames()) << t;
    }
}

TEST (EnvelopeBinding, ValueBlockDefaults)
{
    V values;
    const float expected[] = { 0.0f,           0.0f,           0.0f, 0.0f,           1.0f, 6.0f / 127.0f,  1.0f, 0.0f,           0.0f,
                               -1.0f,          64.0f / 127.0f, 1.0f, 64.0f / 127.0f, 1.0f, 64.0f / 127.0f, 1.0f, 64.0f / 127.0f, 1.0f,
                               64.0f / 127.0f, 0.0f,           0.0f, 0.0f,           0.0f };
    // decayFromEnd is a switch and is read through decayFromEndEntry below; its place in the table
    // just keeps the later indices aligned.
    for (int k = 0; k < V::numEntries; ++k)
        if (k != V::decayFromEnd)
        {
            EXPECT_EQ (values[k].get(), expected[k]) << k;
        }
    EXPECT_TRUE (values.decayFromEndEntry.get());
    // 6 / 127 is 0.047244094, so this repeats the decay default as a decimal number.
    EXPECT_FLOAT_EQ (values[V::decay].get(), 0.047244094f);
}

TEST (EnvelopeBinding, ConstructionShowsTheElementsValues)
{
    // These values are exact in binary, so they survive the step from double to float and can be
    // compared for equality.
    WidgetRig rig (Type::adsr, { { "Attack", 0.25 }, { "Decay", 0.5 }, { "Sustain", 0.125 }, { "Release", 1.0 } });
    auto& e = rig.envelope();
    EXPECT_EQ (e.getOneValueHandle (attack)->value.get(), 0.25f);
    EXPECT_EQ (e.getOneValueHandle (decay)->value.get(), 0.5f);
    EXPECT_EQ (e.getOneValueHandle (sustain)->value.get(), 0.125f);
    EXPECT_EQ (e.getOneValueHandle (release)->value.get(), 1.0f);
    // Nothing was written back while binding.
    EXPECT_TRUE (rig.model.log.empty());
    // The record's appearance replaced the built-in one.
    EXPECT_EQ (e.scaleColour, juce::Colour (0xffffffff));
}

TEST (EnvelopeBinding, OutsideChangesMoveHandlesUnlessDragged)
{
    WidgetRig rig (Type::adsr, { { "Attack", 0.0 }, { "Decay", 0.0 }, { "Sustain", 0.5 }, { "Release", 0.0 } });
    auto& attackHandle = *rig.envelope().getOneValueHandle (attack);
    rig.element ("Attack").changeFromOutside (1.0);
    EXPECT_EQ (attackHandle.value.get(), 1.0f);
    // Value 1 puts the handle's right edge at the end of its drag area, hence the subtraction of
    // its width.
    EXPECT_EQ (attackHandle.getX(), attackHandle.getDragArea().getRight() - attackHandle.getWidth());

    auto& releaseHandle = *rig.envelope().getOneValueHandle (release);
    Finger finger (releaseHandle.getGestureProcessor(), releaseHandle);
    finger.press();
    finger.moveTo (10, 0);
    // The position is taken after the move, once the drag is under way. The outside change to 1.0
    // would otherwise send the handle to the far end, away from the finger.
    const auto x = releaseHandle.getX();
    rig.element ("Release").changeFromOutside (1.0);
    EXPECT_EQ (releaseHandle.getX(), x);
    finger.release();
}

TEST (EnvelopeBinding, WritesIgnoreTheirOwnEcho)
{
    WidgetRig rig (Type::adsr, { { "Attack", 0.0 }, { "Decay", 0.0 }, { "Sustain", 0.5 }, { "Release", 0.0 } });
    // While an edit is written, another element's notification does not refresh the block.
    auto& sustainElement = rig.element ("Sustain");
    // Assigning the field bypasses notify(), so the element holds 0.9 while the widget's block
    // still has 0.5.
    sustainElement.value = 0.9; // changed quietly
    // Writing Attack makes that element notify the widget in the middle of the write. If this echo
    // refreshed the block, sustain would jump to 0.9 below.
    rig.widget->values[V::attack] = 0.75f;
    EXPECT_EQ (rig.element ("Attack").value, 0.75);
    EXPECT_EQ (rig.element ("Attack").writes, 1);
    EXPECT_EQ (rig.widget->values[V::sustain].get(), 0.5f);

    // Outside the write the same notification refreshes everything.
    sustainElement.changeFromOutside (0.9);
    EXPECT_EQ (rig.widget->values[V::sustain].get(), 0.9f);
    // The flag has to be down again after the write, or later outside changes would be ignored
    // too.
    EXPECT_FALSE (rig.widget->updating);
}

TEST (EnvelopeBinding, DecayFromEndSwitchAndUnboundShapes)
{
    // An AttackShape element exists in the model with 0.9, but this envelope type does not bind
    // it. DecayFromEnd at 0.5 reads as on, and 0.0 as off.
    WidgetRig rig (Type::ad, { { "Attack", 0.0 }, { "Decay", 0.0 }, { "DecayFromEnd", 0.5 }, { "AttackShape", 0.9 } });
    EXPECT_TRUE (rig.widget->values.decayFromEndEntry.get());
    rig.element ("DecayFromEnd").changeFromOutside (0.0);
    EXPECT_FALSE (rig.widget->values.decayFromEndEntry.get());

    // The attack shape of type 0 is bound to no element: an edit lasts until the next refresh.
    auto& shape = *rig.envelope().getOneValueHandle (attackShape);
    shape.value = 0.7f;
    EXPECT_EQ (rig.widget->values[V::attackShape].get(), 0.7f);
    // A change of Attack refreshes the whole block, so the unbound shape falls back to 0 and its
    // handle to the left end. It takes neither the edited 0.7 nor the element's 0.9.
    rig.element ("Attack").changeFromOutside (0.5);
    EXPECT_EQ (shape.value.get(), 0.0f);
    EXPECT_EQ (shape.getX(), shape.getDragArea().getX());
    EXPECT_EQ (rig.element ("AttackShape").writes, 0);
}

TEST (EnvelopeWidget, PointHandleDragTellsBothElements)
{
    WidgetRig rig (Type::daddsr, { { "Delay", 0.0 },
                                   { "Attack", 0.0 },
                                   { "Decay1", 0.5 },
                                   { "Level1", 0.5 },
                                   { "Decay", 0.0 },
                                   { "Sustain", 0.5 },
                                   { "Release", 0.0 } });
    auto& p = *rig.envelope().getPointHandle (decay1Level1);
    Finger finger (p.getGestureProcessor(), p);
    finger.press();
    // A press alone starts no gesture; that happens with the first move.
    EXPECT_TRUE (rig.model.log.empty());
    finger.moveTo (0, -20); // level only
    // The size is asserted because the next lines index into the log. Both gestures begin ahead of
    // the first write, including the one for Decay1, whose value does not change here.
    ASSERT_GE (rig.model.log.size(), 3u);
    EXPECT_EQ (rig.model.log[0], "Decay1 begin");
    EXPECT_EQ (rig.model.log[1], "Level1 begin");
    EXPECT_TRUE (rig.model.log[2].startsWith ("Level1="));
    EXPECT_EQ (rig.element ("Decay1").writes, 0);
    // Offsets count from the press, not from the last move, so going from (0, -20) to (30, -20) is
    // purely horizontal. Level1 keeps its single write.
    finger.moveTo (30, -20); // time only
    EXPECT_EQ (rig.element ("Decay1").writes, 1);
    EXPECT_EQ (rig.element ("Level1").writes, 1);
    // With the earlier entries gone, the comparison below proves that release ends both gestures
    // and writes nothing.
    rig.model.log.clear();
    finger.release();
    EXPECT_EQ (rig.model.log, (std::vector<juce::String> { "Decay1 end", "Level1 end" }));
}

TEST (EnvelopeWidget, InvalidTimeElementSilencesTheLevelsGesture)
{
    // PitchEnvelopeDelay is left out, so the delay and level 2 point has no time element, while
    // the attack and level 3 point has both of its elements.
    WidgetRig rig (Type::pitch, { { "PitchEnvelopeLevel2", 0.5 }, { "PitchEnvelopeAttack", 0.5 }, { "PitchEnvelopeLevel3", 0.5 } });
    for (auto [id, expectLog] : { std::pair { pitchDelayLevel2, false }, { pitchAttackLevel3, true } })
    {
        rig.model.log.clear();
        auto& p = *rig.envelope().getPointHandle (id);
        Finger finger (p.getGestureProcessor(), p);
        finger.press();
        finger.moveTo (0, -10);
        finger.release();
        bool sawGesture = false;
        // Value lines such as "PitchEnvelopeLevel2=..." are skipped, since just the begin and end
        // entries tell whether a gesture was reported.
        for (auto& line : rig.model.log)
            sawGesture = sawGesture || line.endsWith ("begin") || line.endsWith ("end");
        EXPECT_EQ (sawGesture, expectLog) << id;
    }
    // The level element is still written: only gestures need the time element.
    EXPECT_GE (rig.element ("PitchEnvelopeLevel2").writes, 1);
}

TEST (EnvelopeWidget, ResizingRelayoutsTheEnvelope)
{
    WidgetRig rig (Type::adsr, { { "Sustain", 1.0 } });
    // Both sides are halved from the rig's 1000 x 500, and the envelope, the handle size and the
    // drag areas must all follow.
    rig.widget->setBounds (0, 0, 500, 250);
    EXPECT_EQ (rig.envelope().getBounds(), juce::Rectangle<int> (0, 0, 500, 250));
    EXPECT_EQ (rig.envelope().getHandle (attack).getWidth(), 66);
    EXPECT_EQ (rig.envelope().getHandle (sustain).getDragArea().getHeight(), 250);
}
} // namespace
