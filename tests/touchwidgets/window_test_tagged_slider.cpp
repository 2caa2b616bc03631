/*
 * Checks the value tooltip of a slider as a real desktop window. Enter and exit events are built
 * by hand for chosen screen points, so the mouse itself does not have to move. The tooltip's text,
 * size and position are compared with the pointer's place in the primary display's usable area.
 */
#include "touchwidgets/TaggedSlider.h"

#include "touch/WindowTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
// Converts from screen to local coordinates, because mouse events carry positions relative to the
// component. The point may lie far outside the slider.
juce::MouseEvent hoverAt (juce::Component& c, juce::Point<int> screen)
{
    const auto now = juce::Time::getCurrentTime();
    const auto p = c.getLocalPoint (nullptr, screen).toFloat();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 0,
                             false);
}

struct SliderInWindow
{
    SliderInWindow()
    {
        slider.setBounds (10, 10, 100, 40);
        window.addAndMakeVisible (slider);
        slider.setValueAndText (0.5f, "-6.0 dB");
    }
    ~SliderInWindow() { window.removeAllChildren(); }

    juce::Rectangle<int> userArea() const
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getSmallestIntegerContainer();
    }

    TestWindow window { 300, 200 };
    TaggedSlider slider { 1 };
};
} // namespace

TEST (TaggedSliderWindow, HoverShowsTheTooltipAsADesktopWindowBesideThePointer)
{
    SliderInWindow w;
    auto& tip = w.slider.getValuePopup();
    const auto area = w.userArea();

    // 100 px from the corner leaves room to the right and below, so the tooltip takes its normal
    // side.
    const auto topLeft = area.getPosition() + juce::Point<int> (100, 100);
    w.slider.mouseEnter (hoverAt (w.slider, topLeft));
    ASSERT_TRUE (tip.isOnDesktop());
    EXPECT_TRUE (tip.isVisible());
    EXPECT_EQ (tip.getParentComponent(), nullptr);
    EXPECT_EQ (tip.getText(), "-6.0 dB");
    const int width = tip.getFont().getStringWidth ("-6.0 dB") + 8;
    // 24 px right of the pointer and 6 px below it. The height is 13.5 x 1.3 = 17.55, cut to 17.
    EXPECT_EQ (tip.getScreenBounds(), juce::Rectangle<int> (topLeft.x + 24, topLeft.y + 6, width, (int) (13.5f * 1.3f)));
    w.slider.mouseExit (hoverAt (w.slider, topLeft));
    // Leaving removes the desktop window as well as hiding the tooltip.
    EXPECT_FALSE (tip.isOnDesktop());
    EXPECT_FALSE (tip.isVisible());

    // Two pixels from the corner there is no room right or below, so the tooltip moves to the
    // other side. With the pointer at (1000, 700) its right edge is at 988 and its bottom at 694.
    const auto bottomRight = area.getBottomRight() - juce::Point<int> (2, 2);
    w.slider.mouseEnter (hoverAt (w.slider, bottomRight));
    ASSERT_TRUE (tip.isOnDesktop());
    EXPECT_TRUE (area.contains (tip.getScreenBounds()));
    EXPECT_EQ (tip.getScreenBounds().getRight(), bottomRight.x - 12);
    EXPECT_EQ (tip.getScreenBounds().getBottom(), bottomRight.y - 6);
    w.slider.mouseExit (hoverAt (w.slider, bottomRight));
}

TEST (TaggedSliderWindow, DisabledOrPopupLessSlidersShowNothing)
{
    SliderInWindow w;
    const auto at = w.userArea().getPosition() + juce::Point<int> (50, 50);
    w.slider.setEnabled (false);
    w.slider.mouseEnter (hoverAt (w.slider, at));
    EXPECT_FALSE (w.slider.getValuePopup().isOnDesktop());

    // Enabled again, so that the second check depends on the popup setting alone.
    w.slider.setEnabled (true);
    w.slider.setShowsValuePopup (false);
    w.slider.mouseEnter (hoverAt (w.slider, at));
    EXPECT_FALSE (w.slider.getValuePopup().isOnDesktop());
}
