#include "touchwidgets/TaggedSlider.h"
#include "touchwidgets/TlxLookAndFeel.h"

#include "plugin/XWindowTools.h"
#include "touch/WindowTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour tooltipFill (0xfffcf9eb);

// A slider on a window that wears the editor's look-and-feel, hovered with the real pointer.
struct HoveredSlider
{
    HoveredSlider()
    {
        window.setLookAndFeel (&lookAndFeel);
        slider.setBounds (20, 20, 60, 60);
        window.addAndMakeVisible (slider);
        slider.setValueAndText (0.5f, "-6.0 dB");
    }
    ~HoveredSlider()
    {
        slider.getValuePopup().hide();
        window.removeAllChildren();
        window.setLookAndFeel (nullptr);
    }

    TlxLookAndFeel lookAndFeel;
    TestWindow window { 300, 200 };
    TaggedSlider slider { 1 };
};

juce::Image captureTooltip (TooltipComponent& tip, juce::String& error)
{
    const auto id = xwindow::windowIdOf (tip);
    if (id == 0 || ! xwindow::waitUntilViewable (id))
    {
        error = "tooltip window not shown";
        return {};
    }
    // Shown is not yet painted: the box is shot until its fill is there, up to the hang limit.
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tagged-slider-tooltip.png");
    juce::Image shot;
    pumpUntil (
        [&]
        {
            shot = xwindow::capture (id, file, error);
            return ! shot.isValid() || xwindow::shareOfColour (shot, shot.getBounds().reduced (1), tooltipFill, 8) > 0.5;
        });
    return shot;
}
} // namespace

TEST (TaggedSliderTooltipPixels, HoverShowsTheValueTextOnTheLookAndFeelsTooltipBox)
{
    ASSERT_TRUE (xwindow::haveDisplay()) << "window tests run inside tools/with-display.sh";

    HoveredSlider s;
    auto& tip = s.slider.getValuePopup();
    const auto windowId = xwindow::windowIdOf (s.window);
    ASSERT_TRUE (xwindow::waitUntilViewable (windowId));
    // Into the window beside the slider, then onto it.
    ASSERT_TRUE (xwindow::pointerAlong (windowId, { { 150, 150 }, { 50, 50 } }));
    ASSERT_TRUE (pumpUntil ([&] { return tip.isOnDesktop() && tip.isVisible(); }));

    EXPECT_EQ (tip.getText(), "-6.0 dB");
    EXPECT_EQ (&tip.getDrawingLookAndFeel(), &s.lookAndFeel);

    juce::String error;
    const auto shot = captureTooltip (tip, error);
    ASSERT_TRUE (shot.isValid()) << error;
    const auto inside = shot.getBounds().reduced (1);
    EXPECT_GT (xwindow::shareOfColour (shot, inside, tooltipFill, 8), 0.5) << "tooltip box is not the tooltip colour";
    // The value text: dark strokes on the light box.
    const int darkPixels = inside.getWidth() * inside.getHeight() - xwindow::pixelsDifferingFrom (shot, inside, juce::Colours::black, 120);
    EXPECT_GT (darkPixels, 10) << "no text in the tooltip; centre pixel "
                               << shot.getPixelAt (shot.getWidth() / 2, shot.getHeight() / 2).toString();
}
