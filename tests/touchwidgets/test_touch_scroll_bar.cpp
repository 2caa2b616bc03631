/*
 * Checks a scroll bar that displays the visible range without reacting to input, and the fader
 * that strengthens its thumb after a change and later weakens it. The outer bar holds the range,
 * while its inner touchScrollBar paints and owns the fader and the poller. Thumb positions are
 * measured by painting into an image and scanning the middle column. The fader is stepped by hand
 * in one test, for exact values, and by the running message loop in another.
 */
#include "touchwidgets/TouchScrollBar.h"

#include "touchwidgets/KeyTestUtilities.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
// thumbRows compares with this colour exactly, so it must match what the bar paints behind the
// thumb.
const juce::Colour track = juce::Colour::fromRGB (30, 29, 30);

// Paints the inner component into an image of the outer bar's size, without a window.
juce::Image render (TouchJuceScrollBar& bar)
{
    juce::Image image (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    bar.touchScrollBar.paint (g);
    return image;
}

// First and last row whose middle pixel differs from the track.
juce::Range<int> thumbRows (const juce::Image& image)
{
    int first = -1, last = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (image.getWidth() / 2, y) != track)
        {
            first = first < 0 ? y : first;
            last = y;
        }
    // The end is one past the last row: rows 1 to 16 give { 1, 17 }, length 16. With no thumb the
    // result is { -1, 0 }, whose length is 1, so test the start and not the length for "nothing
    // drawn".
    return { first, last + 1 };
}

// A bar 12 px wide and 200 px high over the range 0 to 10000. The constructor takes the visible
// start and end, but setCurrentRange wants a start and a size, hence the subtraction.
struct Bar
{
    Bar (double visibleStart, double visibleEnd)
    {
        bar.setBounds (0, 0, 12, 200);
        // The limits come first because a juce::ScrollBar holds its current range inside them, and
        // its default limits are far smaller.
        bar.setRangeLimits (0.0, 10000.0);
        bar.setCurrentRange (visibleStart, visibleEnd - visibleStart);
    }
    TouchJuceScrollBar bar { true };
};
} // namespace

TEST (TouchScrollBar, AShortThumbIsDrawnSixteenPixelsAndStillReachesTheBottom)
{
    // 1 % visible over a track of 197 px: 1.97 px, lengthened to 16.
    Bar atEnd (9900.0, 10000.0);
    auto rows = thumbRows (render (atEnd.bar));
    EXPECT_NEAR (rows.getLength(), 16, 1);
    // The track runs from row 1 to 198. Plain proportion would start the thumb at 1 + 0.99 x 197 =
    // 196, and at 16 px it would stick out to 212, so the position has to allow for the added
    // length.
    EXPECT_NEAR (rows.getEnd(), 198, 1);

    Bar atStart (0.0, 100.0);
    rows = thumbRows (render (atStart.bar));
    EXPECT_NEAR (rows.getStart(), 1, 1);
    EXPECT_NEAR (rows.getLength(), 16, 1);

    // Half visible: plain proportions, 98.5 px from row 1.
    Bar half (0.0, 5000.0);
    rows = thumbRows (render (half.bar));
    EXPECT_NEAR (rows.getStart(), 1, 1);
    EXPECT_NEAR (rows.getEnd(), 100, 1);
}

TEST (TouchScrollBar, EverythingVisibleDrawsOnlyTheTrack)
{
    Bar all (0.0, 10000.0);
    // A start of -1 means that no row differed from the track.
    EXPECT_EQ (thumbRows (render (all.bar)).getStart(), -1);
}

TEST (TouchScrollBar, AFadedThumbIsDrawnAtThirtyPercentOverTheTrackAndIsNineByTwo)
{
    Bar b (0.0, 5000.0);
    auto image = render (b.bar);
    // (30,29,30) + 0.3 x ((87,90,97) - (30,29,30)) = (47.1, 47.3, 50.1)
    auto c = image.getPixelAt (6, 50);
    EXPECT_NEAR (c.getRed(), 47, 1);
    EXPECT_NEAR (c.getGreen(), 47, 1);
    EXPECT_NEAR (c.getBlue(), 50, 1);

    // Setting the strength by hand skips the timers. At 1.0 no track shows through, so the colour
    // can be compared exactly.
    b.bar.touchScrollBar.fader.alpha = 1.0f;
    c = render (b.bar).getPixelAt (6, 50);
    EXPECT_EQ (c, juce::Colour::fromRGB (87, 90, 97));

    // Thickness 12: the thumb covers x = 2 ... 10.
    EXPECT_EQ (image.getPixelAt (1, 50), track);
    // These columns are read from the first image, painted while the thumb was still faded.
    EXPECT_NE (image.getPixelAt (3, 50), track);
    EXPECT_NE (image.getPixelAt (9, 50), track);
    EXPECT_EQ (image.getPixelAt (11, 50), track);
}

TEST (TouchScrollBarFader, ChangesKeepItShownAndItFadesASecondAfterTheLast)
{
    TouchScrollBarFader fader;
    // True means that a fade-in began; false, further down, means that the thumb was already at
    // full strength.
    EXPECT_TRUE (fader.rangeChanged());
    EXPECT_EQ (fader.getTimerInterval (TouchScrollBarFader::fadeStep), 20);
    EXPECT_EQ (fader.getTimerInterval (TouchScrollBarFader::hold), 1000);
    // A step adds 0.05, so 19 ticks give 0.95 and the 20th gives 1.0. At 20 ms a step the fade-in
    // takes about 400 ms.
    for (int i = 0; i < 19; ++i)
        fader.timerCallback (TouchScrollBarFader::fadeStep);
    EXPECT_NEAR (fader.alpha.get(), 0.95f, 1e-4f);
    fader.timerCallback (TouchScrollBarFader::fadeStep);
    EXPECT_FLOAT_EQ (fader.alpha.get(), 1.0f);
    // The fade timer stops on the tick after full strength is reached, not on the one that reaches
    // it.
    fader.timerCallback (TouchScrollBarFader::fadeStep);
    EXPECT_FALSE (fader.isTimerRunning (TouchScrollBarFader::fadeStep));

    // A change while shown only restarts the hold.
    EXPECT_FALSE (fader.rangeChanged());
    EXPECT_EQ (fader.state, TouchScrollBarFader::shown);
    EXPECT_TRUE (fader.isTimerRunning (TouchScrollBarFader::hold));

    // Calling the callback by hand stands for the end of the 1000 ms hold. Fading out uses the
    // same 0.05 step but a slower 50 ms tick.
    fader.timerCallback (TouchScrollBarFader::hold);
    EXPECT_EQ (fader.state, TouchScrollBarFader::fading);
    EXPECT_FALSE (fader.isTimerRunning (TouchScrollBarFader::hold));
    EXPECT_EQ (fader.getTimerInterval (TouchScrollBarFader::fadeStep), 50);
    fader.timerCallback (TouchScrollBarFader::fadeStep);
    EXPECT_NEAR (fader.alpha.get(), 0.95f, 1e-4f);

    // The next change fades in again from where it is.
    EXPECT_TRUE (fader.rangeChanged());
    // One step is enough: the strength goes from 0.95 to 1.0 instead of starting again at 0.
    fader.timerCallback (TouchScrollBarFader::fadeStep);
    EXPECT_FLOAT_EQ (fader.alpha.get(), 1.0f);
}

TEST (TouchScrollBarFader, RangesChangingEveryFiftyMillisecondsHoldFullStrength)
{
    Bar b (0.0, 1000.0);
    // Off screen the poller idles; watch the bar as a shown one would.
    b.bar.touchScrollBar.poller.setScrollBar (&b.bar);
    auto& fader = b.bar.touchScrollBar.fader;

    int changes = 0;
    const auto changeAndWait = [&]
    {
        // The start cycles through 0, 10 ... 150. Two calls in a row differ, so after the first,
        // which repeats the starting range, each one is a real change.
        b.bar.setCurrentRange ((changes++ % 16) * 10.0, 1000.0);
        // Running the loop lets the poller notice the change and the fader's timers tick. 50 ms is
        // far below the 1000 ms hold.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    };
    for (int i = 0; i < 16; ++i)
        changeAndWait();
    // The fade-in's steps are timer ticks, late on a loaded machine: the changes go on until it is over.
    EXPECT_TRUE (testsupport::pumpUntil (
        [&]
        {
            // The change is made inside the polled condition, so the hold keeps being restarted
            // for as long as the wait lasts.
            changeAndWait();
            return fader.alpha.get() == 1.0f;
        }));
    EXPECT_EQ (fader.state, TouchScrollBarFader::shown);
    EXPECT_FLOAT_EQ (fader.alpha.get(), 1.0f);
    EXPECT_TRUE (fader.isTimerRunning (TouchScrollBarFader::hold));
}

TEST (TouchScrollBar, PressDragAndWheelDoNothing)
{
    Bar b (0.0, 1000.0);
    Pointer p (b.bar);
    // With a tenth visible the thumb ends near row 21, so this press lands on the bare track,
    // where a plain juce::ScrollBar would move the range.
    p.press ({ 6.0f, 190.0f });
    p.dragTo ({ 6.0f, 100.0f });
    p.release ({ 6.0f, 100.0f });
    // The range is at its start, so only movement towards the end could show. A negative deltaY
    // scrolls that way.
    juce::MouseWheelDetails wheel { 0.0f, -1.0f, false, false, false };
    b.bar.mouseWheelMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0, &b.bar, &b.bar,
                                            juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 0, false),
                          wheel);
    EXPECT_EQ (b.bar.getCurrentRangeStart(), 0.0);
}
