#include "touchwidgets/TouchEnvelope.h"

#include "tests/touch/WindowTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
using namespace EnvelopeGeometry;

// Real mouse input through a window's peer: JUCE's hit testing and mouse listeners reach the
// handle's gesture processor and its face.
TEST (EnvelopeHandleWindow, MouseDragMovesTheAttackHandle)
{
    TestWindow window (400, 200);
    TouchEnvelope envelope (TouchEnvelope::Type::adsr, TouchEnvelope::Style::withoutHeader, "Env", 0.0f, 16.0f);
    window.addAndMakeVisible (envelope);
    envelope.setBounds (window.getLocalBounds());

    auto& attackHandle = *envelope.getOneValueHandle (attack);
    const auto start = attackHandle.getBounds().getCentre();
    const int travel = attackHandle.getDragArea().getWidth() - attackHandle.getWidth();
    ASSERT_GT (travel, 20);

    window.press (start);
    EXPECT_TRUE (envelope.isHandlePressed (attack));
    auto& image = attackHandle.getImage();
    EXPECT_TRUE (image.isPressed()); // the face follows the real press
    window.dragTo (start + juce::Point<int> (travel / 2, 0));
    EXPECT_TRUE (envelope.handleDragging[attack].get());
    EXPECT_FLOAT_EQ (attackHandle.value.get(), (float) (travel / 2) / (float) travel);
    window.release (start + juce::Point<int> (travel / 2, 0));
    EXPECT_FALSE (envelope.isHandlePressed (attack));
    EXPECT_FALSE (envelope.handleDragging[attack].get());
    EXPECT_FALSE (image.isPressed());
    window.removeChildComponent (&envelope);
}
} // namespace
