/*
 * Checks that a pressed envelope handle moves the keyboard focus to the matching field on the same
 * page. The tests emit the handle's signal directly instead of sending mouse input. A window is
 * still needed, because JUCE gives focus to components that are showing, and the tests pump
 * messages until it arrives.
 */
#include "touchwidgets/TouchEnvelopeOverlay.h"

#include "touch/WindowTestUtilities.h"

#include <gtest/gtest.h>

TEST (TouchEnvelopeOverlayWindow, PressingAHandleFocusesItsField)
{
    TestWindow window (1280, 800);
    NullOverlaySupport support;
    TouchEnvelopeOverlay overlay (&support, "ENV", TouchEnvelopeOverlay::Type::daddsr, 0.0f);
    overlay.setBounds (0, 0, 1280, 800);
    window.addAndMakeVisible (overlay);

    overlay.envelope.handlePressed[EnvelopeGeometry::decay1Level1].emit();
    // Passing true also accepts focus held by a child of the field.
    auto& decay1 = overlay.getField (EnvelopeOverlayLayout::decay1);
    EXPECT_TRUE (pumpUntil ([&] { return decay1.hasKeyboardFocus (true); }));

    window.removeAllChildren();
}

TEST (TouchEnvelopeOverlayWindow, PitchPointHandlesFocusTheirLevelField)
{
    TestWindow window (1280, 800);
    NullOverlaySupport support;
    TouchEnvelopeOverlay overlay (&support, "PITCH", TouchEnvelopeOverlay::Type::pitch, 0.0f);
    overlay.setBounds (0, 0, 1280, 800);
    window.addAndMakeVisible (overlay);

    overlay.envelope.handlePressed[EnvelopeGeometry::pitchAttackLevel3].emit();
    auto& level3 = overlay.getField (EnvelopeOverlayLayout::pitchLevel3);
    EXPECT_TRUE (pumpUntil ([&] { return level3.hasKeyboardFocus (true); }));

    window.removeAllChildren();
}
