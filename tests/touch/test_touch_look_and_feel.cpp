/*
 * Exercises the drawing functions of TouchLookAndFeel by calling them on small images and reading
 * back single pixels. Functions that return a path are checked through pathPoints instead, which
 * compares coordinates and not rendered lines. Most probes sit on both sides of an edge, so a
 * shape that is one pixel off fails. The bent-line tests share the scratch image as a drawing
 * target, but they never read it, so what one test leaves there cannot affect another.
 */
#include "touch/Fonts.h"
#include "touch/TouchLookAndFeel.h"

#include "touch/TouchTestUtilities.h"

#include <gtest/gtest.h>

using namespace TouchTest;

namespace
{
// Lists the coordinates in drawing order: one point for a move or a line, two for a quadratic
// curve, three for a cubic one and none for a close. The tests rely on these counts when they pick
// a point by its index.
std::vector<juce::Point<float>> pathPoints (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::closePath)
            continue;
        points.push_back ({ it.x1, it.y1 });
        if (it.elementType == juce::Path::Iterator::quadraticTo)
            points.push_back ({ it.x2, it.y2 });
        if (it.elementType == juce::Path::Iterator::cubicTo)
        {
            points.push_back ({ it.x2, it.y2 });
            points.push_back ({ it.x3, it.y3 });
        }
    }
    return points;
}

// The bent-line functions draw as well as return their path, so they need a valid Graphics. This
// image only serves as its target.
juce::Image scratch (juce::Image::ARGB, 120, 120, true);
} // namespace

TEST (TouchLookAndFeelInstance, ComboBoxFontIsTitilliumThinAtThirtyFourNominal)
{
    juce::ComboBox box;
    const auto font = TouchLookAndFeel::getInstance()->getComboBoxFont (box);
    EXPECT_EQ (font.getTypefacePtr()->getName(), "Titillium Web");
    EXPECT_EQ (font.getTypefacePtr()->getStyle(), "ExtraLight");
    // The height is the nominal 34 divided by the font's size ratio of about 0.65746, not 34
    // itself.
    EXPECT_NEAR (font.getHeight(), 51.714104f, 1.0e-4f);
    // Repeated calls have to return the same object, not a new one each time.
    EXPECT_EQ (TouchLookAndFeel::getInstance(), TouchLookAndFeel::getInstance());
}

TEST (TouchLookAndFeelComboBox, TextRectangles)
{
    // The text area is half the width. With the third argument set it starts a third of the way
    // down, 100 / 3 = 33, and ends 2 above the bottom: 33 + 65 = 98. Without it there is a margin
    // of 2 at top and bottom, so 40 leaves 36.
    EXPECT_EQ (TouchLookAndFeel::getComboBoxTextArea (200, 100, true, false), juce::Rectangle<int> (0, 33, 100, 65));
    EXPECT_EQ (TouchLookAndFeel::getComboBoxTextArea (200, 40, false, false), juce::Rectangle<int> (0, 2, 100, 36));
    // Half of 201 is cut to 100, and the left edge is expected at 1 instead of 0.
    EXPECT_EQ (TouchLookAndFeel::getComboBoxTextArea (201, 40, false, true), juce::Rectangle<int> (1, 2, 100, 36));
}

TEST (TouchLookAndFeelComboBox, TheLargestIntDrawsAsADash)
{
    auto* lf = TouchLookAndFeel::getInstance();
    const auto font = Fonts::getTitilliumFont (Fonts::bold, 30.0f);
    // Font, colour and area stay the same between calls, so two images can differ only because of
    // the text.
    auto draw = [&] (const juce::String& text)
    {
        return render (
            200, 60,
            [&] (juce::Graphics& g)
            { lf->drawComboBoxText (g, 200, 60, false, false, text, juce::Colours::white, font, juce::Justification::centredLeft); });
    };

    // 2147483647 is 2^31 - 1, the largest 32-bit int.
    EXPECT_TRUE (imagesEqual (draw ("2147483647"), draw ("-")));
    // A value one lower must be drawn as it is. This also shows that text appears at all, since
    // two blank images would satisfy the check before.
    EXPECT_FALSE (imagesEqual (draw ("2147483646"), draw ("-")));
}

TEST (TouchLookAndFeelComboBox, BottomBracketMovesWithItsArea)
{
    // The second area has the same size and differs only in its position, so the shape may change
    // by that offset and nothing else.
    const auto atOrigin = TouchLookAndFeel::getBottomBracket ({ 0.0f, 0.0f, 50.0f, 20.0f });
    const auto moved = TouchLookAndFeel::getBottomBracket ({ 10.0f, 20.0f, 50.0f, 20.0f });
    auto expected = atOrigin;
    expected.applyTransform (juce::AffineTransform::translation (10.0f, 20.0f));
    EXPECT_EQ (pathPoints (moved), pathPoints (expected));

    const auto points = pathPoints (atOrigin);
    // The bracket is inset by half a pixel, so its ends lie at x = 0.5 and 49.5. They stop at y =
    // 14.5, which is 5 above its lowest line at 19.5.
    EXPECT_EQ (points.front(), juce::Point<float> (0.5f, 14.5f));
    EXPECT_EQ (points.back(), juce::Point<float> (49.5f, 14.5f));
    EXPECT_FLOAT_EQ (atOrigin.getBounds().getBottom(), 19.5f);
}

TEST (BentLine, WithoutBendsIsStraightAndHalfAPixelShorterAtEachEnd)
{
    juce::Graphics g (scratch);
    // The coordinates are followed by direction, bends, bend1 and bend2. With bends at 0 the two
    // lengths of 4 must leave no trace: two points remain, each drawn in by half a pixel.
    const auto path = TouchLookAndFeel::drawBentLine (g, juce::Colours::white, 1.0f, 10.0f, 5.0f, 60.0f, 5.0f, 0, 0, 4.0f, 4.0f);
    const std::vector<juce::Point<float>> expected { { 10.5f, 5.0f }, { 59.5f, 5.0f } };
    EXPECT_EQ (pathPoints (path), expected);
}

TEST (BentLine, HooksFollowTheirPointsWhenGivenRightToLeft)
{
    juce::Graphics g (scratch);
    // p1 is the right-hand point; bends 1 hooks p1, turned up (direction 0) by bend1 = 5.
    const auto path = TouchLookAndFeel::drawBentLine (g, juce::Colours::white, 1.0f, { 60.0f, 20.0f }, { 10.0f, 20.0f }, 0, 1, 5.0f, 2.0f);
    // The points run from left to right although p1 is on the right. The hook starts 5 before the
    // end, 59.5 - 5 = 54.5, and rises 4.5 to 20 - 4.5 = 15.5. Its first control point is at 59.5 -
    // 0.45 x 5 = 57.25. The bend2 of 2 belongs to p2, which has no hook here, so the left end
    // stays straight.
    const std::vector<juce::Point<float>> expected {
        { 10.5f, 20.0f }, { 54.5f, 20.0f }, { 57.25f, 20.0f }, { 59.5f, 20.0f - 0.45f * 4.5f }, { 59.5f, 15.5f }
    };
    const auto points = pathPoints (path);
    // Stops on a wrong count before the loop indexes both lists.
    ASSERT_EQ (points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_LT (points[i].getDistanceFrom (expected[i]), 1.0e-5f) << i;
}

TEST (BentLine, VerticalHooksTurnLeftForDirectionTwo)
{
    juce::Graphics g (scratch);
    // Direction 2 turns the hooks to the left, and bends 3 puts one on both ends.
    const auto path = TouchLookAndFeel::drawVerticalBentLine (g, juce::Colours::white, 1.0f, 30.0f, 10.0f, 30.0f, 70.0f, 2, 3, 5.0f, 5.0f);
    const auto points = pathPoints (path);
    // Two hooks of four points each: index 0 is the free end of the upper hook and 3 its join with
    // the line, 4 is where the lower hook begins and 7 its free end.
    ASSERT_EQ (points.size(), 8u);
    // The hook reaches 4.5 to the left, 30 - 4.5 = 25.5. Unlike the horizontal line, which is
    // drawn in at both ends, this one moves down by half a pixel at both: 10 becomes 10.5 and 70
    // becomes 70.5.
    EXPECT_EQ (points.front(), juce::Point<float> (25.5f, 10.5f));
    EXPECT_EQ (points[3], juce::Point<float> (30.0f, 15.5f));
    EXPECT_EQ (points[4], juce::Point<float> (30.0f, 65.5f));
    EXPECT_EQ (points.back(), juce::Point<float> (25.5f, 70.5f));
}

TEST (BarSlider, ZeroStillDrawsATwoPixelBar)
{
    const juce::Colour background (72, 73, 75), outline (103, 103, 105), value (204, 17, 60);
    const auto image = render (100, 20,
                               [&] (juce::Graphics& g) {
                                   TouchLookAndFeel::drawBarSlider (g, { 0, 0, 100, 20 }, 0.0, false, false, background, outline, value);
                               });
    EXPECT_EQ (image.getPixelAt (0, 10), outline);
    // The inner area starts at x = 2. A value of 0 would fill none of its 96 pixels, so the two
    // columns at 2 and 3 are a minimum width.
    EXPECT_EQ (image.getPixelAt (2, 10), value);
    EXPECT_EQ (image.getPixelAt (3, 10), value);
    EXPECT_EQ (image.getPixelAt (4, 10), background);
}

TEST (BarSlider, ProportionsHorizontalVerticalAndBipolar)
{
    // In the calls below, the first flag after the proportion makes the bar vertical and the
    // second makes it bipolar, that is drawn from the middle and not from the start.
    const juce::Colour background (72, 73, 75), outline (103, 103, 105), value (204, 17, 60);
    // Inner width 96: 0.5 fills 48 pixels from x = 2.
    auto image = render (100, 20,
                         [&] (juce::Graphics& g) {
                             TouchLookAndFeel::drawBarSlider (g, { 0, 0, 100, 20 }, 0.5, false, false, background, outline, value);
                         });
    EXPECT_EQ (image.getPixelAt (49, 10), value);
    EXPECT_EQ (image.getPixelAt (50, 10), background);

    // Bipolar at 0.25: from 24 to the middle (48), that is x = 26 .. 49.
    image = render (100, 20,
                    [&] (juce::Graphics& g) {
                        TouchLookAndFeel::drawBarSlider (g, { 0, 0, 100, 20 }, 0.25, false, true, background, outline, value);
                    });
    // The middle of the inner area is 2 + 48 = 50, so a value below one half fills the columns
    // from its own position up to 49.
    EXPECT_EQ (image.getPixelAt (25, 10), background);
    EXPECT_EQ (image.getPixelAt (26, 10), value);
    EXPECT_EQ (image.getPixelAt (49, 10), value);
    EXPECT_EQ (image.getPixelAt (50, 10), background);

    // Vertical bars grow upwards: inner height 96, 0.25 fills the bottom 24 rows (y = 74 .. 97).
    image = render (20, 100,
                    [&] (juce::Graphics& g) {
                        TouchLookAndFeel::drawBarSlider (g, { 0, 0, 20, 100 }, 0.25, true, false, background, outline, value);
                    });
    EXPECT_EQ (image.getPixelAt (10, 73), background);
    // The inner area ends at y = 98, and 98 - 24 = 74 is the first filled row.
    EXPECT_EQ (image.getPixelAt (10, 74), value);
    EXPECT_EQ (image.getPixelAt (10, 97), value);
}

TEST (BarSliderOverlay, TrackTicksValueAndMarker)
{
    // w 200, h 100: track (4, 47, 192, 47); value at 0.5 from x = 6 for 94 pixels: marker at 99 and 98.
    const auto image =
        render (200, 100, [&] (juce::Graphics& g) { TouchLookAndFeel::drawHorizontalBarSliderOverlay (g, 200, 100, 0.5, false, false); });
    // (1, 1) lies outside the track and shows the overlay's background; the next two probes hit
    // the outline of the track and its unfilled part.
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colour (29, 29, 29));
    EXPECT_EQ (image.getPixelAt (4, 60), juce::Colour (103, 103, 105));
    EXPECT_EQ (image.getPixelAt (150, 90), juce::Colour (72, 73, 75));
    // The track's inner width is 192 - 2 x 2 = 188, half of it 94. The bar therefore covers x = 6
    // to 99, and the marker takes its last two columns.
    EXPECT_EQ (image.getPixelAt (50, 60), juce::Colour (204, 17, 60));
    EXPECT_EQ (image.getPixelAt (99, 60), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (98, 60), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (101, 60), juce::Colour (72, 73, 75));
    // The long tick at k = 36 (x = 4 + 36 x 4 = 148) reaches up 18 pixels from y = 87.9.
    EXPECT_EQ (image.getPixelAt (148, 75), juce::Colour (103, 103, 105));
    // The tick is one pixel wide, so the next column has the colour of the track again.
    EXPECT_EQ (image.getPixelAt (149, 75), juce::Colour (72, 73, 75));
    // Bipolar and negative: the marker sits at the bar's left end.
    const auto negative =
        render (200, 100, [&] (juce::Graphics& g) { TouchLookAndFeel::drawHorizontalBarSliderOverlay (g, 200, 100, 0.25, true, true); });
    // pos = 47 + 2 = 49, mid = 95: bar from x = 53 to 98, marker at 54 and 53.
    EXPECT_EQ (negative.getPixelAt (54, 60), juce::Colours::white);
    // Here 0.25 x 188 = 47. Adding the inner margin of 2 and the track's x of 4 gives 53, while
    // the middle becomes 95 + 4 = 99, which the bar stops just short of.
    EXPECT_EQ (negative.getPixelAt (53, 60), juce::Colours::white);
    EXPECT_EQ (negative.getPixelAt (80, 60), juce::Colour (204, 17, 60));
    EXPECT_EQ (negative.getPixelAt (52, 60), juce::Colour (72, 73, 75));
}

TEST (KnobDrawing, EqualAnglesDrawNoArc)
{
    const auto image = render (60, 60,
                               [&] (juce::Graphics& g)
                               {
                                   // The radii are the outer and the inner one, followed by start
                                   // and end angle in radians. Equal angles must leave the image
                                   // empty, not draw a full ring or a hairline.
                                   TouchLookAndFeel::drawKnobValueArc (g, { 30.0f, 30.0f }, 25.0f, 15.0f, 1.0f, 1.0f, juce::Colours::red);
                                   // At radius 25 a difference of 0.015 radians is an arc of less
                                   // than 0.4 pixels, which counts as equal.
                                   TouchLookAndFeel::drawKnobValueArc (g, { 30.0f, 30.0f }, 25.0f, 15.0f, 1.0f, 1.015f, juce::Colours::red);
                               });
    EXPECT_EQ (countDiffering (image, image.getBounds(), juce::Colours::transparentBlack), 0);

    const auto arc = render (60, 60,
                             [&] (juce::Graphics& g)
                             {
                                 // A quarter from twelve to three o'clock.
                                 TouchLookAndFeel::drawKnobValueArc (g, { 30.0f, 30.0f }, 25.0f, 15.0f, 0.0f,
                                                                     juce::MathConstants<float>::halfPi, juce::Colours::red);
                             });
    EXPECT_EQ (arc.getPixelAt (44, 16), juce::Colours::red); // 45 degrees, radius 20
    // Same distance from the centre but in the upper left quarter, outside the sweep; this would
    // catch an arc drawn in the wrong direction.
    EXPECT_TRUE (arc.getPixelAt (16, 16).isTransparent());
    // The centre is nearer than the inner radius of 15, so it has to stay open.
    EXPECT_TRUE (arc.getPixelAt (30, 30).isTransparent());
}

TEST (KnobDrawing, RingHasDiscBandAndCentre)
{
    const auto image = render (100, 100,
                               [&] (juce::Graphics& g) {
                                   TouchLookAndFeel::drawKnobRing (g, { 50.0f, 50.0f }, 41.0f, 31.0f, 27.5f);
                               });
    EXPECT_EQ (image.getPixelAt (50, 50), juce::Colour (52, 53, 53));
    // y = 14 and y = 86 are both 36 from the centre, halfway between the radii 31 and 41, so they
    // differ only in their angle. The band is open at the bottom.
    EXPECT_EQ (image.getPixelAt (50, 14), juce::Colour (52, 49, 43)); // band, at the top
    EXPECT_EQ (image.getPixelAt (50, 86), juce::Colours::black);      // gap at the bottom
    // 40 from the centre, between the end of the band at 39 and the edge of the disc at 41.
    EXPECT_EQ (image.getPixelAt (50, 10), juce::Colours::black);      // outer 2 pixels
}

TEST (KnobDrawing, OverlayBodyCirclesAndTicks)
{
    const auto image = render (100, 100,
                               [&] (juce::Graphics& g) {
                                   TouchLookAndFeel::drawKnobOverlayBody (g, 100, { 50.0f, 50.0f }, 10.0f, 20.0f);
                               });
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (29, 29, 29));
    // More circles overlap towards the middle, so it is lighter there.
    EXPECT_GT (image.getPixelAt (50, 50).getRed(), image.getPixelAt (50, 15).getRed());
    // The three rows 50, 15 and 5 lie 0, 35 and 45 from the centre. They are compared with each
    // other because overlapping circles blend, and the test needs the order of brightness, not
    // exact values.
    EXPECT_GT (image.getPixelAt (50, 15).getRed(), image.getPixelAt (50, 5).getRed());
    // The tick at the top (k = 32) runs from radius 44.6 to 46.9.
    EXPECT_GT (image.getPixelAt (50, 4).getRed(), image.getPixelAt (47, 4).getRed());
}

TEST (Scales, TicksAndLabelsAtTheirPositions)
{
    // The four scale functions checked below draw their ticks in this colour.
    const juce::Colour tick (106, 104, 109);
    // width 64 (u = 4): major ticks at x 12..23 and 40..51; scale length 180, top offset 10.
    const auto generic = render (64, 200, [&] (juce::Graphics& g) { TouchLookAndFeel::drawGenericScale (g, 64, 200, 20); });
    // The last argument, 20, is the height kept free of the scale: 200 - 20 = 180 remains, with 10
    // above and 10 below. The first tick is at y = 10 and the last at 10 + 180 = 190.
    EXPECT_EQ (generic.getPixelAt (12, 10), tick);
    EXPECT_EQ (generic.getPixelAt (23, 10), tick);
    EXPECT_TRUE (generic.getPixelAt (24, 10).isTransparent());
    EXPECT_EQ (generic.getPixelAt (12, 190), tick);
    // Major ticks are 180 / 8 = 22.5 apart, so this one falls on 32.5.
    EXPECT_EQ (generic.getPixelAt (12, 33), tick); // k = 1: 10 + 22.5 rounded
    // Minor ticks divide a major step by three, 22.5 / 3 = 7.5. They start further right, at x =
    // 20, which is why (12, 18) stays clear.
    EXPECT_EQ (generic.getPixelAt (20, 18), tick); // minor at 10 + 7.5 rounded: x 20..23
    EXPECT_TRUE (generic.getPixelAt (12, 18).isTransparent());

    const auto midi = render (64, 200, [&] (juce::Graphics& g) { TouchLookAndFeel::drawMidiScale (g, 64, 200, 20); });
    EXPECT_EQ (midi.getPixelAt (12, 100), tick);
    // The area begins at x = 52, right after the second column of ticks, so pixels that differ
    // there belong to the label beside the middle tick.
    EXPECT_GT (countDiffering (midi, { 52, 85, 12, 25 }, juce::Colours::transparentBlack, 30), 0);

    const auto volume = render (64, 200, [&] (juce::Graphics& g) { TouchLookAndFeel::drawVolumeScale (g, 64, 200, 20, false); });
    // "0" at 1 - sqrt (1 / 10^0.3) = 0.2921: y = 62.6, rounded 63.
    EXPECT_EQ (volume.getPixelAt (12, 63), tick);
    // 10^0.3 is the amplitude gain of 6 dB. The scale follows the square root of the gain relative
    // to this top value, which puts "0" about 29 percent of the way down.
    EXPECT_EQ (volume.getPixelAt (12, 10), tick); // "+6" at the top

    const auto meter = render (64, 200, [&] (juce::Graphics& g) { TouchLookAndFeel::drawMeterScale (g, 64, 200, 20); });
    // The meter has no range above 0, so "0" takes the place that "+6" has on the volume scale.
    EXPECT_EQ (meter.getPixelAt (12, 10), tick);  // "0" at the top
    EXPECT_EQ (meter.getPixelAt (12, 190), tick); // "-inf" at the bottom
}

TEST (Scales, CompactVolumeScaleHasOneTickPerEntryAndAWhiteZero)
{
    const juce::Colour tick (106, 104, 109);
    // width 64: ticks start at x = 12; "0" (y 62.6, rounded 63) and "-inf" (y 190) run 40 long.
    const auto compact = render (64, 200, [&] (juce::Graphics& g) { TouchLookAndFeel::drawVolumeScale (g, 64, 200, 20, true); });
    EXPECT_EQ (compact.getPixelAt (12, 63), juce::Colours::white);
    // A long tick of 40 pixels from x = 12 ends at 51.
    EXPECT_EQ (compact.getPixelAt (51, 63), juce::Colours::white);
    // "-inf" has the same length as "0" but keeps the normal tick colour.
    EXPECT_EQ (compact.getPixelAt (51, 190), tick);
    // Labels end at x = 25, over the short ticks; right of them only the two long ticks show.
    EXPECT_TRUE (compact.getPixelAt (30, 10).isTransparent());
    // The area covers x = 26 to 63 over the full height. Each long tick has 51 - 26 + 1 = 26
    // pixels in it and is one row high, so a thicker tick or another long one would raise the
    // count.
    EXPECT_EQ (countDiffering (compact, { 26, 0, 38, 200 }, juce::Colours::transparentBlack), 2 * 26);
}

TEST (ImageThumbs, VerticalThumbAndRevealedPart)
{
    juce::Image thumb (juce::Image::ARGB, 10, 10, true);
    thumb.clear (thumb.getBounds(), juce::Colours::yellow);
    juce::Image revealed (juce::Image::ARGB, 20, 100, true);
    revealed.clear (revealed.getBounds(), juce::Colours::blue);

    // 20 x 100, range 90: at 1.0 the box moves up by 45 (+2): the thumb is centred at y 5..14.
    const auto placement = juce::RectanglePlacement (juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize);
    auto image = render (20, 100,
                         [&] (juce::Graphics& g) {
                             TouchLookAndFeel::drawThumb (g, { 0, 0, 20, 100 }, thumb, true, 1.0, placement);
                         });
    // At rest the 10 pixel thumb would cover y = 45 to 54. Moved up by 45 and down by 2 it covers
    // 2 to 11, and the rows 1 and 12 on either side must be clear.
    EXPECT_EQ (image.getPixelAt (10, -45 + 2 + 45), juce::Colours::yellow);
    EXPECT_TRUE (image.getPixelAt (10, 1).isTransparent());
    EXPECT_EQ (image.getPixelAt (10, 11), juce::Colours::yellow);
    EXPECT_TRUE (image.getPixelAt (10, 12).isTransparent());

    // Revealed from the bottom: at 0.5, cut = 45 + 5 = 50 rows, y 50..99.
    image = render (20, 100,
                    [&] (juce::Graphics& g) {
                        TouchLookAndFeel::drawRevealAndThumb (g, { 0, 0, 20, 100 }, thumb, revealed, true, 0.5, placement);
                    });
    // Rows 49 and 50 lie on both sides of the cut, since 100 - 50 = 50 is the first revealed row.
    EXPECT_TRUE (image.getPixelAt (10, 49).isTransparent());
    EXPECT_EQ (image.getPixelAt (10, 50), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (10, 99), juce::Colours::blue);
}

TEST (Faders, CapAndTrackPositions)
{
    juce::Image cap (juce::Image::ARGB, 20, 10, true);
    cap.clear (cap.getBounds(), juce::Colours::yellow);

    const auto atTop = render (40, 110, [&] (juce::Graphics& g) { TouchLookAndFeel::drawFaderCap (g, 40, 110, 1.0, cap); });
    // The cap is centred across the width, (40 - 20) / 2 = 10, and its top edge is at y = 2 for
    // the highest value.
    EXPECT_EQ (atTop.getPixelAt (10, 2), juce::Colours::yellow);
    EXPECT_TRUE (atTop.getPixelAt (9, 2).isTransparent());
    EXPECT_TRUE (atTop.getPixelAt (10, 1).isTransparent());

    // The cap can travel 110 - 10 = 100, so 0.5 gives 50. Half the cap's height is added for the
    // start of the value part, 50 + 5 = 55.
    const auto track = render (40, 110, [&] (juce::Graphics& g) { TouchLookAndFeel::drawFaderTrackAndCap (g, 40, 110, 6, 0.5, cap); });
    // top = 50: value part from y = 55 down; the cap covers y = 52 .. 61.
    EXPECT_EQ (track.getPixelAt (19, 30), juce::Colours::black);
    // x = 19 is inside the 6 pixel track in the middle of the 40 pixels. Below the cap the track
    // has the value colour, above it is black.
    EXPECT_EQ (track.getPixelAt (19, 80), juce::Colour (204, 17, 60));
    // The value part begins in this very row, so yellow here shows that the cap is painted after
    // the track and covers it.
    EXPECT_EQ (track.getPixelAt (19, 55), juce::Colours::yellow);
}
