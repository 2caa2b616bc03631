/*
 * Checks how slider and knob painters turn a proportion from 0 to 1 into pixels: film strip
 * frames, bars, ring arcs, thumbs and rotated images. Most tests draw through render into a small
 * image and read back single pixels, chosen just inside and just outside an expected edge. Film
 * strips made by makeStrip carry their frame number in their grey level, which frameShown turns
 * back into an index. CountingStrip draws nothing and records requests instead, so prefetching can
 * be followed without pixels. Drag lengths, arc angles and frame choice are also checked as plain
 * numbers.
 */
#include "touch/SliderPainters.h"

#include "touch/TouchTestUtilities.h"

#include <gtest/gtest.h>

using namespace TouchTest;

namespace
{
// A strip of n frames, 10 x 10 each, frame i filled with grey level 10 (i + 1).
juce::Image makeStrip (int frames)
{
    juce::Image strip (juce::Image::ARGB, 10, 10 * frames, true);
    // Grey starts at 10 rather than 0, so that frame 0 differs from an image where nothing was
    // painted.
    for (int i = 0; i < frames; ++i)
        strip.clear ({ 0, 10 * i, 10, 10 }, juce::Colour::greyLevel ((float) (10 * (i + 1)) / 255.0f));
    return strip;
}

// Reverses the grey levels of makeStrip: a red value of 30 gives 30 / 10 - 1 = 2. Zero means
// nothing was drawn and gives -1, the same value frameForProportion returns for no frame, so the
// two can be compared directly.
int frameShown (const juce::Image& image)
{
    const auto level = image.getPixelAt (5, 5).getRed();
    return level == 0 ? -1 : level / 10 - 1;
}

// Counts the frame requests and hands out handles that report when they are released.
struct CountingStrip : FilmStripPainter::SharedInterface
{
    void paint (juce::Graphics&, juce::Rectangle<int>, int) override {}
    // Returns a handle that is never null, since holdsPrefetchedFrame is expected to be true after
    // a request; the log keeps the order and any repeats.
    std::shared_ptr<void> requestFrame (int frame) override
    {
        requested.push_back (frame);
        return std::make_shared<int> (frame);
    }
    int getFrameWidth() override { return 10; }
    int getFrameHeight() override { return 10; }
    int getFrameCount() override { return 5; }

    std::vector<int> requested;
};
} // namespace

TEST (FilmStripPainters, FrameForProportionSwitchesHalfway)
{
    auto strip = std::make_shared<FilmStripMemoryPainter> (makeStrip (5), 5u);
    TouchSliderFilmstripPainter painter (strip, false);
    struct Case
    {
        double p;
        int frame;
    };
    // Five frames span four steps, so the frame is 4p rounded to the nearest: 0.124 gives 0.496
    // and frame 0, 0.125 gives 0.5 and frame 1. Proportions outside 0 to 1 are not clamped but
    // give -1.
    const Case cases[] = { { 0.0, 0 },   { 1.0, 4 },   { 0.124, 0 }, { 0.125, 1 }, { 0.5, 2 },
                           { 0.874, 3 }, { 0.875, 4 }, { 1.5, -1 },  { -0.5, -1 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (painter.frameForProportion (c.p), c.frame) << c.p;
        // Painting must agree with the computed index, and for -1 must leave the image untouched.
        const auto image = render (10, 10, [&] (juce::Graphics& g) { painter.paint (g, { 0, 0, 10, 10 }, c.p); });
        EXPECT_EQ (frameShown (image), c.frame) << c.p;
    }
}

TEST (FilmStripPainters, ReversedAndSingleFrameStrips)
{
    TouchSliderFilmstripPainter reversed (std::make_shared<FilmStripMemoryPainter> (makeStrip (5), 5u), true);
    EXPECT_EQ (reversed.frameForProportion (0.0), 4);
    EXPECT_EQ (reversed.frameForProportion (1.0), 0);

    TouchSliderFilmstripPainter single (std::make_shared<FilmStripMemoryPainter> (makeStrip (1), 1u), false);
    // With one frame there are no steps to spread the proportion over, so every position shows
    // frame 0.
    for (const auto p : { 0.0, 0.3, 1.0 })
        EXPECT_EQ (single.frameForProportion (p), 0);

    TouchSliderFilmstripPainter empty (nullptr, false);
    const auto image = render (10, 10, [&] (juce::Graphics& g) { empty.paint (g, { 0, 0, 10, 10 }, 0.5); });
    EXPECT_EQ (frameShown (image), -1);
}

TEST (FilmStripPainters, PaintsAtTheFramesOwnSizeAtTheAreasCorner)
{
    TouchSliderFilmstripPainter painter (std::make_shared<FilmStripMemoryPainter> (makeStrip (3), 3u), false);
    // Proportion 1.0 picks frame 2, grey 30. The area is 30 x 30, but the frame keeps its 10 x 10
    // size and covers x 5..14 and y 7..16, so (15, 17) is the first pixel diagonally past it.
    const auto image = render (40, 40, [&] (juce::Graphics& g) { painter.paint (g, { 5, 7, 30, 30 }, 1.0); });
    EXPECT_EQ (image.getPixelAt (5, 7).getRed(), 30);
    EXPECT_EQ (image.getPixelAt (14, 16).getRed(), 30);
    EXPECT_TRUE (image.getPixelAt (15, 17).isTransparent());
    EXPECT_EQ (painter.getCurrentFrame().get(), 2);
}

TEST (FilmStripMemoryPainter, UncheckedFrameCountsAreBounded)
{
    // A count of 0 is taken as 1: the whole image is one frame.
    FilmStripMemoryPainter zero (makeStrip (4), 0u);
    EXPECT_EQ (zero.getFrameCount(), 1);
    EXPECT_EQ (zero.getFrameHeight(), 40);

    // A count above the image height is clamped to it: frames one pixel high.
    FilmStripMemoryPainter tooMany (makeStrip (4), 1000u);
    EXPECT_EQ (tooMany.getFrameCount(), 40);
    EXPECT_EQ (tooMany.getFrameHeight(), 1);

    FilmStripMemoryPainter strip (makeStrip (4), 4u);
    // Valid frames are 0 to 3; one below, one above and one far beyond must all draw nothing.
    for (const auto frame : { -1, 4, 1000 })
    {
        const auto image = render (10, 10, [&] (juce::Graphics& g) { strip.paint (g, { 0, 0, 10, 10 }, frame); });
        EXPECT_EQ (countDiffering (image, image.getBounds(), juce::Colours::transparentBlack), 0) << frame;
    }

    // Frames are stretched into the area.
    const auto image = render (20, 20, [&] (juce::Graphics& g) { strip.paint (g, { 0, 0, 20, 20 }, 1); });
    // An unstretched frame would end at pixel 9, so grey 20 at (18, 18) shows the scaling.
    EXPECT_EQ (image.getPixelAt (18, 18).getRed(), 20);
    EXPECT_EQ (strip.requestFrame (1), nullptr);
}

TEST (FilmStripPainters, PrefetchKeepsTheCurrentFrameWhileTheConditionHolds)
{
    auto strip = std::make_shared<CountingStrip>();
    // The painter is given a pointer to the condition, so the condition is declared first and
    // destroyed last.
    Property<bool> condition (false);
    TouchSliderFilmstripPainter painter (strip, false, &condition);

    const auto drawAt = [&] (double p) { render (10, 10, [&] (juce::Graphics& g) { painter.paint (g, { 0, 0, 10, 10 }, p); }); };
    // Drawing while the condition is false requests nothing, but it does set the current frame to
    // 2, which the next step relies on.
    drawAt (0.5);
    EXPECT_TRUE (strip->requested.empty());
    EXPECT_FALSE (painter.holdsPrefetchedFrame());

    // Turning the condition on requests the current frame at once, without waiting for another
    // draw.
    condition.set (true);
    EXPECT_EQ (strip->requested, std::vector<int> ({ 2 }));
    EXPECT_TRUE (painter.holdsPrefetchedFrame());

    drawAt (1.0);
    EXPECT_EQ (strip->requested, std::vector<int> ({ 2, 4 }));

    // Turning it off drops the held handle, and the draw at frame 0 that follows adds no request.
    condition.set (false);
    EXPECT_FALSE (painter.holdsPrefetchedFrame());
    drawAt (0.0);
    EXPECT_EQ (strip->requested.size(), 2u);
}

TEST (FilmStripPainterHolder, IsNullSafe)
{
    FilmStripPainter none;
    EXPECT_EQ (none.getFrameWidth(), 0);
    EXPECT_EQ (none.getFrameHeight(), 0);
    EXPECT_EQ (none.requestFrame (3), nullptr);
    const auto image = render (10, 10, [&] (juce::Graphics& g) { none.paint (g, { 0, 0, 10, 10 }, 0); });
    EXPECT_EQ (countDiffering (image, image.getBounds(), juce::Colours::transparentBlack), 0);

    FilmStripPainter some (std::make_shared<FilmStripMemoryPainter> (makeStrip (2), 2u));
    EXPECT_EQ (some.getFrameWidth(), 10);
    EXPECT_EQ (some.getFrameHeight(), 10);
}

TEST (KnobArcs, UnipolarAndBipolarAngles)
{
    const auto degrees = [] (double radians) { return juce::radiansToDegrees (radians); };

    // Angles run clockwise with 360 degrees straight up. A range of 312 is centred there, so it
    // starts at 360 - 156 = 204, and a value of 0.5 ends at 204 + 156 = 360.
    auto arc = getKnobArcAngles (0.5, 312.0, false);
    EXPECT_NEAR (degrees (arc.start), 204.0, 1.0e-9);
    EXPECT_NEAR (degrees (arc.end), 360.0, 1.0e-9);
    arc = getKnobArcAngles (1.0, 312.0, false);
    EXPECT_NEAR (degrees (arc.end), 516.0, 1.0e-9);

    // The bipolar arc lies between the centre and the value: empty at 0.5, and up to 204 + 234 =
    // 438 at 0.75. Below the centre the value becomes the start, so start never exceeds end.
    arc = getKnobArcAngles (0.5, 312.0, true);
    EXPECT_NEAR (degrees (arc.start), 360.0, 1.0e-9);
    EXPECT_NEAR (degrees (arc.end), 360.0, 1.0e-9);
    arc = getKnobArcAngles (0.0, 312.0, true);
    EXPECT_NEAR (degrees (arc.start), 204.0, 1.0e-9);
    EXPECT_NEAR (degrees (arc.end), 360.0, 1.0e-9);
    arc = getKnobArcAngles (0.75, 312.0, true);
    EXPECT_NEAR (degrees (arc.start), 360.0, 1.0e-9);
    EXPECT_NEAR (degrees (arc.end), 438.0, 1.0e-9);
}

TEST (SliderPainters, DragLengths)
{
    juce::Image thumb (juce::Image::ARGB, 20, 12, true);
    // The thumb's size along the direction of travel is taken off: its width of 20 when
    // horizontal, its height of 12 when vertical.
    EXPECT_EQ (TouchSliderTrackAndThumbPainter (thumb, false).mapDragLength (200), 180);
    EXPECT_EQ (TouchSliderTrackAndThumbPainter (thumb, true).mapDragLength (200), 188);
    // Shorter than the thumb: never below one pixel.
    EXPECT_EQ (TouchSliderTrackAndThumbPainter (thumb, false).mapDragLength (10), 1);
    // At ratio 0.5 only the middle half of the length is bar, so the drag shrinks with it: 50.5
    // becomes 50.
    EXPECT_EQ (TouchSliderBarPainter (false, false, 0.5f, TouchSliderBarPainter::defaultColours()).mapDragLength (101), 50);
    EXPECT_EQ (TouchSliderNullPainter().mapDragLength (77), 77);
    EXPECT_EQ (TouchKnobRingValuePainter (312.0, false).mapDragLength (77), 77);
}

TEST (SliderPainters, BarPainterKeepsTheMiddlePartAcrossTheBar)
{
    const auto colours = TouchSliderBarPainter::defaultColours();
    EXPECT_EQ (colours.background, juce::Colour (72, 73, 75));
    EXPECT_EQ (colours.outline, juce::Colour (103, 103, 105));
    EXPECT_EQ (colours.value, juce::Colour (204, 17, 60));

    // Vertical 20 x 100 at ratio 0.5: e = 25, bar (0, 25, 20, 50).
    TouchSliderBarPainter half (true, false, 0.5f, colours);
    auto image = render (20, 100, [&] (juce::Graphics& g) { half.paint (g, { 0, 0, 20, 100 }, 1.0); });
    // Rows 24 and 75 are the first ones outside the bar, rows 25 and 74 its outline.
    EXPECT_TRUE (image.getPixelAt (10, 24).isTransparent());
    EXPECT_EQ (image.getPixelAt (10, 25), colours.outline);
    EXPECT_EQ (image.getPixelAt (10, 50), colours.value);
    EXPECT_EQ (image.getPixelAt (10, 74), colours.outline);
    EXPECT_TRUE (image.getPixelAt (10, 75).isTransparent());

    TouchSliderBarPainter whole (false, false, 1.0f, colours);
    image = render (100, 20, [&] (juce::Graphics& g) { whole.paint (g, { 0, 0, 100, 20 }, 0.0); });
    // At ratio 1 the outline reaches both ends of the area, and at proportion 0 no value colour
    // covers the middle.
    EXPECT_EQ (image.getPixelAt (0, 10), colours.outline);
    EXPECT_EQ (image.getPixelAt (99, 10), colours.outline);
    EXPECT_EQ (image.getPixelAt (50, 10), colours.background);
}

TEST (SliderPainters, RingPainterDrawsTheValueArc)
{
    TouchKnobRingValuePainter unipolar (312.0, false);
    const juce::Colour ring (195, 14, 46);
    // d = 100, arc between radii 39 and 31. At 0.5 the arc ends straight up.
    auto image = render (100, 100, [&] (juce::Graphics& g) { unipolar.paint (g, { 0, 0, 100, 100 }, 0.5); });
    // The arc runs from 204 to 360 degrees. Nine o'clock is 270 and covered; three o'clock is 450,
    // which needs a value of about 0.79.
    EXPECT_EQ (image.getPixelAt (15, 50), ring); // nine o'clock, radius 35: inside the arc
    EXPECT_NE (image.getPixelAt (85, 50), ring); // three o'clock: not yet
    EXPECT_EQ (image.getPixelAt (50, 50), juce::Colour (52, 53, 53));

    TouchKnobRingValuePainter bipolar (312.0, true);
    // At the centre the bipolar arc has no length, so no pixel anywhere may have the full ring
    // colour.
    image = render (100, 100, [&] (juce::Graphics& g) { bipolar.paint (g, { 0, 0, 100, 100 }, 0.5); });
    int ringPixels = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ringPixels += image.getPixelAt (x, y) == ring ? 1 : 0;
    EXPECT_EQ (ringPixels, 0);
}

TEST (SliderPainters, ImagePaintersPlaceTheThumb)
{
    juce::Image thumb (juce::Image::ARGB, 10, 10, true);
    thumb.clear (thumb.getBounds(), juce::Colours::yellow);

    // Track and thumb, horizontal, 100 x 20: range 90, track (5, 7, 90, 6); at 1.0 the thumb box
    // moves by 45 and 2 down: the thumb covers x 90..99, y 7..16.
    TouchSliderTrackAndThumbPainter track (thumb, false);
    auto image = render (100, 20, [&] (juce::Graphics& g) { track.paint (g, { 0, 0, 100, 20 }, 1.0); });
    EXPECT_EQ (image.getPixelAt (90, 8), juce::Colours::yellow);
    EXPECT_EQ (image.getPixelAt (99, 16), juce::Colours::yellow);
    // Row 9 is within the track's rows 7..12 and column 50 is left of the thumb, so the track
    // itself shows.
    EXPECT_EQ (image.getPixelAt (50, 9), juce::Colours::black);

    // Thumb only, horizontal: at 0 the box is moved by -45; the thumb is centred in it at x 0..9.
    TouchSliderThumbOnlyPainter only (thumb, false);
    image = render (100, 20, [&] (juce::Graphics& g) { only.paint (g, { 0, 0, 100, 20 }, 0.0); });
    EXPECT_EQ (image.getPixelAt (0, 7), juce::Colours::yellow);
    EXPECT_EQ (image.getPixelAt (9, 16), juce::Colours::yellow);
    // Column 10 is the first past the thumb; no track is drawn behind it.
    EXPECT_TRUE (image.getPixelAt (10, 10).isTransparent());

    // Reveal and thumb: at 0.5 the revealed image shows up to cut = 45 + 5 = 50.
    juce::Image revealed (juce::Image::ARGB, 100, 20, true);
    revealed.clear (revealed.getBounds(), juce::Colours::blue);
    TouchSliderRevealAndThumbPainter reveal (thumb, revealed, false);
    image = render (100, 20, [&] (juce::Graphics& g) { reveal.paint (g, { 0, 0, 100, 20 }, 0.5); });
    // Row 1 is read because it lies above the thumb, which would hide the cut in the middle rows.
    // Columns 49 and 50 are the two sides of that cut.
    EXPECT_EQ (image.getPixelAt (10, 1), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (49, 1), juce::Colours::blue);
    EXPECT_TRUE (image.getPixelAt (50, 1).isTransparent());
}

TEST (SliderPainters, RotatingImagePainterTurnsTheForeground)
{
    juce::Image background (juce::Image::ARGB, 40, 40, true);
    background.clear (background.getBounds(), juce::Colours::darkgrey);
    juce::Image pointer (juce::Image::ARGB, 40, 40, true);
    // The pointer touches the top edge and is centred on x = 20, so turning it about the image
    // centre moves it to another edge.
    pointer.clear ({ 18, 0, 4, 10 }, juce::Colours::white);

    TouchKnobRotatingImagePainter painter (312.0, background, pointer, 1.0f);
    // At 0.5 the pointer is straight up; at 0.5 + 90/312 it points to three o'clock.
    auto image = render (40, 40, [&] (juce::Graphics& g) { painter.paint (g, { 0, 0, 40, 40 }, 0.5); });
    EXPECT_EQ (image.getPixelAt (20, 4), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (35, 20), juce::Colours::darkgrey);

    // 90 / 312 of the range is a quarter turn clockwise: the pointer now covers about x 30..39 and
    // y 18..21, and the background shows again where it was.
    image = render (40, 40, [&] (juce::Graphics& g) { painter.paint (g, { 0, 0, 40, 40 }, 0.5 + 90.0 / 312.0); });
    EXPECT_EQ (image.getPixelAt (35, 20), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (20, 4), juce::Colours::darkgrey);
}
