/*
 * Holds the shared drawing routines for touch controls: combo box text, brackets, hooked lines,
 * bar sliders, image thumbs, knob rings, and fader scales with their caps. The routines work from
 * their arguments and keep no state between calls; what outlives a call is the one shared
 * instance. Values arrive as a proportion, normally from 0 to 1, and are turned into whole pixels
 * along the travel left after subtracting the thumb or cap. The fader scales use the same travel
 * from the top down, so a tick at position p belongs to a fader proportion of 1 - p. Within a
 * routine the order of drawing matters, since later shapes cover earlier ones.
 */
#include "touch/TouchLookAndFeel.h"

#include "touch/Fonts.h"
#include "touch/ImagePlacement.h"
#include "touch/TouchPalette.h"

#include <cmath>

namespace
{
// Set by getInstance and cleared by the destructor of the object it points to.
TouchLookAndFeel* instance = nullptr;

constexpr float scaleLabelHeight = 21.29f;

// Angles are in radians, clockwise from the top, as in JUCE's arcs: 0 gives the point straight
// above the centre and a quarter turn the point to its right. The cosine is subtracted because y
// grows downward.
juce::Point<float> pointOnArc (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

// The ring sector between two radii, outer arc forward, inner arc backward.
juce::Path ringSector (juce::Point<float> centre, float outerRadius, float innerRadius, float from, float to)
{
    juce::Path p;
    p.addCentredArc (centre.x, centre.y, outerRadius, outerRadius, 0.0f, from, to, true);
    const auto innerEnd = pointOnArc (centre, innerRadius, to);
    p.lineTo (innerEnd);
    // Passing false continues the current outline instead of starting a new one, so both arcs
    // bound one closed shape. The inner arc must start at the angle where the outer one ended.
    p.addCentredArc (centre.x, centre.y, innerRadius, innerRadius, 0.0f, to, from, false);
    p.closeSubPath();
    return p;
}

// Scale geometry shared by the fader scales.
struct Scale
{
    // The middle of a cap can only travel between half a cap from the top and half a cap from the
    // bottom. For height 300 and cap 60 the length is 240 and the top 30, so position 0 lies at y
    // = 30 and position 1 at y = 270.
    Scale (int width, int height, int capHeight)
        : length ((float) (height - capHeight)), top ((float) capHeight / 2.0f), u ((float) width / 16.0f)
    {
    }

    float yFor (float position) const { return length * position + top; }

    // The two halves cover units 3 to 6 and 10 to 13 of the sixteen across the width, leaving the
    // middle free.
    void majorTick (juce::Graphics& g, float y) const
    {
        g.fillRect (juce::Rectangle<float> (3.0f * u, y, 3.0f * u, 1.0f));
        g.fillRect (juce::Rectangle<float> (10.0f * u, y, 3.0f * u, 1.0f));
    }

    // Uses the innermost unit of each half of a major tick, so both kinds line up along the middle
    // gap.
    void minorTick (juce::Graphics& g, float y) const
    {
        g.fillRect (juce::Rectangle<float> (5.0f * u, y, u, 1.0f));
        g.fillRect (juce::Rectangle<float> (10.0f * u, y, u, 1.0f));
    }

    float length, top, u;
};

// Reads the height of the font already set on g, so the font must be set first. JUCE wants a
// baseline, so the text is moved down by half the font's point height to centre it roughly on y: y
// = 100, a point height of 16 and a shift of -1 give a baseline of 106.
void drawScaleLabel (juce::Graphics& g, const juce::String& text, int rightEdge, float y, float baselineShift)
{
    const auto pointHeight = g.getCurrentFont().getHeightInPoints();
    const auto baseline = (int) (y + pointHeight / 2.0f + baselineShift) - 1;
    g.drawSingleLineText (text, rightEdge, baseline, juce::Justification::right);
}

// Nearest whole pixel, halves rounded up.
float roundedY (float y) { return std::floor (y + 0.5f); }

// The position, counted from the top, follows the square root of the gain. With a top gain of 1,
// -20 dB is a gain of 0.1, whose root is 0.316, so it lands at 0.684. Position 1 would need a gain
// of zero, which no finite decibel value gives, so callers set it themselves.
float positionOfDecibels (float dB, float topGain)
{
    const auto gain = std::pow (10.0f, dB / 20.0f);
    return 1.0f - std::sqrt (gain / topGain);
}
} // namespace

// Creates the shared object on first use, and again after it has been deleted. No lock guards the
// pointer, so calls must come from one thread.
TouchLookAndFeel* TouchLookAndFeel::getInstance()
{
    if (instance == nullptr)
        instance = new TouchLookAndFeel();

    return instance;
}

TouchLookAndFeel::~TouchLookAndFeel()
{
    // Destroying any other object of this class must not clear the shared pointer.
    if (instance == this)
        instance = nullptr;
}

juce::Font TouchLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return Fonts::getTitilliumFont (Fonts::thin, Fonts::valueSize / Fonts::titilliumSizeRatio);
}

// A header takes the upper part and leaves 69.5% of the height for the text, which fills the left
// half of the width with two pixels free above and below. A 100 by 100 box with a header gives y =
// 33, width 50 and height 65.
juce::Rectangle<int> TouchLookAndFeel::getComboBoxTextArea (int width, int height, bool hasHeader, bool indent)
{
    const auto textHeight = hasHeader ? height * 695 / 1000 : height;
    return { indent ? 1 : 0, height - textHeight + 2, width / 2, textHeight - 4 };
}

void TouchLookAndFeel::drawComboBoxText (juce::Graphics& g, int width, int height, bool hasHeader, bool indent, const juce::String& text,
                                         const juce::Colour& colour, const juce::Font& font, juce::Justification justification)
{
    // An element without a choice reports the largest int.
    const auto shown = text == juce::String (std::numeric_limits<int>::max()) ? juce::String ("-") : text;
    g.setColour (colour);
    g.setFont (font);
    g.drawText (shown, getComboBoxTextArea (width, height, hasHeader, indent), justification, true);
}

// Builds an open path: a short left side, a rounded bottom and a short right side. The half-pixel
// offsets centre a one-pixel stroke on whole pixels. For 100 by 20 it runs from (0.5, 14.5) down,
// along y = 19.5, and up to (99.5, 14.5).
juce::Path TouchLookAndFeel::getBottomBracket (const juce::Rectangle<float>& area)
{
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    constexpr float r = 2.25f;

    juce::Path p;
    p.startNewSubPath (0.5f, h - 5.5f);
    p.lineTo (0.5f, h - 0.5f - r);
    p.quadraticTo (0.5f, h - 0.5f, 0.5f + r, h - 0.5f);
    p.lineTo (w - 0.5f - r, h - 0.5f);
    p.quadraticTo (w - 0.5f, h - 0.5f, w - 0.5f, h - 0.5f - r);
    p.lineTo (w - 0.5f, h - 5.5f);

    constexpr auto tolerance = 1.0f / 8388608.0f;
    // The path is built at the origin, so it needs moving only when the area starts elsewhere.
    if (std::abs (area.getX()) > tolerance || std::abs (area.getY()) > tolerance)
        p.applyTransform (juce::AffineTransform::translation (area.getX(), area.getY()));

    return p;
}

void TouchLookAndFeel::drawBottomBracket (juce::Graphics& g, const juce::Colour& colour, const juce::Rectangle<float>& area)
{
    g.setColour (colour);
    g.strokePath (getBottomBracket (area), juce::PathStrokeType (1.0f));
}

//==============================================================================
juce::Path TouchLookAndFeel::drawBentLine (juce::Graphics& g, juce::Colour colour, float thickness, juce::Point<float> p1,
                                           juce::Point<float> p2, int direction, int bends, float bend1, float bend2)
{
    auto start = p1, end = p2;
    // Bit 1 of bends hooks the end at p1 and bit 2 the end at p2, so 3 hooks both.
    auto startHook = (bends & 1) != 0, endHook = (bends & 2) != 0;
    auto startBend = bend1, endBend = bend2;
    // The steps below assume that start is the left end. Hooks and bend sizes must swap together
    // with the points, or a hook would end up on the wrong side.
    if (p2.x < p1.x)
    {
        std::swap (start, end);
        std::swap (startHook, endHook);
        std::swap (startBend, endBend);
    }

    // Pulls both ends inward by half a pixel, so the upright part of a hook stays within the given
    // x range when stroked one pixel wide.
    start.x += 0.5f;
    end.x -= 0.5f;

    // Direction 0 hooks upward, other values downward. A bend of 5 gives a depth of 4.5, negative
    // for upward.
    auto hookDepth = [direction] (float b) { return direction == 0 ? -(b - 0.5f) : b - 0.5f; };

    juce::Path path;
    if (startHook)
    {
        const auto b = startBend, s = hookDepth (b);
        // The path begins at the hook's tip and curves onto the line. With p1 at (0, 10), a bend
        // of 5 and a downward hook, it goes from (0.5, 14.5) to (5.5, 10). The second hook mirrors
        // this, so the line should be longer than both bends plus the pixel taken off above.
        path.startNewSubPath (start.x, start.y + s);
        path.cubicTo (start.x, start.y + 0.45f * s, start.x + 0.45f * b, start.y, start.x + b, start.y);
    }
    else
    {
        path.startNewSubPath (start);
    }

    if (endHook)
    {
        const auto b = endBend, s = hookDepth (b);
        path.lineTo (end.x - b, end.y);
        path.cubicTo (end.x - 0.45f * b, end.y, end.x, end.y + 0.45f * s, end.x, end.y + s);
    }
    else
    {
        path.lineTo (end);
    }

    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (thickness));
    // The unstroked centre line is returned so that a caller can extend and fill it, as
    // TouchImageComponent::getStrip does.
    return path;
}

juce::Path TouchLookAndFeel::drawBentLine (juce::Graphics& g, juce::Colour colour, float thickness, float x1, float y1, float x2, float y2,
                                           int direction, int bends, float bend1, float bend2)
{
    return drawBentLine (g, colour, thickness, { x1, y1 }, { x2, y2 }, direction, bends, bend1, bend2);
}

// Counterpart of drawBentLine with hooks that turn sideways. The start hook is laid out downward
// from its end and the end hook upward from its own.
juce::Path TouchLookAndFeel::drawVerticalBentLine (juce::Graphics& g, juce::Colour colour, float thickness, juce::Point<float> p1,
                                                   juce::Point<float> p2, int direction, int bends, float bend1, float bend2)
{
    auto start = p1, end = p2;
    auto startHook = (bends & 1) != 0, endHook = (bends & 2) != 0;
    auto startBend = bend1, endBend = bend2;
    if (p1.x > p2.x)
    {
        std::swap (start, end);
        std::swap (startHook, endHook);
        std::swap (startBend, endBend);
    }

    // Both ends move down by the same half pixel, so the line keeps its length, unlike the
    // horizontal version, which shortens it.
    start.y += 0.5f;
    end.y += 0.5f;

    // Direction 2 hooks to the left, other values to the right. With a bend of 5 and a line at x =
    // 10, a left hook has its tip at x = 5.5.
    auto hookDepth = [direction] (float b) { return direction == 2 ? -(b - 0.5f) : b - 0.5f; };

    juce::Path path;
    if (startHook)
    {
        const auto b = startBend, s = hookDepth (b);
        path.startNewSubPath (start.x + s, start.y);
        path.cubicTo (start.x + 0.45f * s, start.y, start.x, start.y + 0.45f * b, start.x, start.y + b);
    }
    else
    {
        path.startNewSubPath (start);
    }

    if (endHook)
    {
        const auto b = endBend, s = hookDepth (b);
        path.lineTo (end.x, end.y - b);
        path.cubicTo (end.x, end.y - 0.45f * b, end.x + 0.45f * s, end.y, end.x + s, end.y);
    }
    else
    {
        path.lineTo (end);
    }

    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (thickness));
    return path;
}

juce::Path TouchLookAndFeel::drawVerticalBentLine (juce::Graphics& g, juce::Colour colour, float thickness, float x1, float y1, float x2,
                                                   float y2, int direction, int bends, float bend1, float bend2)
{
    return drawVerticalBentLine (g, colour, thickness, { x1, y1 }, { x2, y2 }, direction, bends, bend1, bend2);
}

//==============================================================================
void TouchLookAndFeel::drawBarSlider (juce::Graphics& g, juce::Rectangle<int> bounds, double proportion, bool vertical, bool bipolar,
                                      juce::Colour background, juce::Colour outline, juce::Colour value)
{
    // Leaves two pixels on each side: one for the outline and one of background between outline
    // and bar.
    const juce::Rectangle<int> inner (bounds.getX() + 2, bounds.getY() + 2, juce::jmax (0, bounds.getWidth() - 4),
                                      juce::jmax (0, bounds.getHeight() - 4));
    const auto length = vertical ? inner.getHeight() : inner.getWidth();
    const auto mid = bipolar ? length / 2 : 0;
    const auto pos = (int) (length * proportion);
    const auto lo = juce::jmin (pos, mid);
    // Keeps the bar at least two pixels long, so a value at its origin stays visible. With an
    // inner length of 100, a bipolar 0.75 fills 50 to 75 and a bipolar 0.5 fills 50 to 52.
    const auto hi = juce::jmax (pos, mid, lo + 2);

    g.setColour (background);
    g.fillRect (bounds);
    g.setColour (outline);
    g.drawRect (bounds, 1);

    g.setColour (value);
    // A vertical bar grows upward, so its top is measured back from the bottom: length 100 with a
    // bar from 50 to 75 starts 25 below the inner top.
    if (vertical)
        g.fillRect (inner.getX(), inner.getY() + length - hi, inner.getWidth(), juce::jmax (hi - lo, 0));
    else
        g.fillRect (inner.getX() + lo, inner.getY(), juce::jmax (hi - lo, 0), inner.getHeight());
}

// Everything is scaled from the component's size in whole thousandths: 200 by 100 gives a box 192
// wide and 47 high at (4, 47). The tick marks are drawn before the value bar, so the bar hides
// those it passes over.
void TouchLookAndFeel::drawHorizontalBarSliderOverlay (juce::Graphics& g, int w, int h, double proportion, bool bipolar, bool negative)
{
    g.fillAll (TouchPalette::barOverlayBackground);

    const auto tw = w * 963 / 1000;
    const auto th = h * 471 / 1000;
    const auto tx = (w - tw) / 2;
    const auto ty = h * 476 / 1000;

    // The bar runs inside a two-pixel margin of the box, so the smallest position is 2. With a box
    // 192 wide, a proportion of 0.5 gives 96 and the bipolar middle is 95.
    const auto pos = (int) ((tw - 4) * proportion) + 2;
    const auto mid = (tw - 2) / 2;
    const auto start = bipolar ? juce::jmin (mid, pos) : 2;
    const auto end = bipolar ? juce::jmax (pos, mid) : pos;
    auto length = end - start;
    // Two pixels is the minimum because the marker at the bar's end is two pixels wide.
    if (length < 3)
        length = 2;
    auto barHeight = th - 4;
    if (barHeight < 3)
        barHeight = 2;
    const auto barX = juce::jmin (w - 2, tx + start);
    const auto barY = juce::jmin (h - 2, ty + 2);

    g.setColour (TouchPalette::barOutline);
    g.drawRect (tx, ty, tw, th, 1);

    g.setColour (TouchPalette::barBackground);
    g.fillRect (tx + 1, ty + 1, tw - 2 < 3 ? 0 : tw - 2, th - 2 < 3 ? 0 : th - 2);

    g.setColour (TouchPalette::barOutline);
    const auto tickBottom = (float) ty + 0.87f * (float) th;
    const auto step = (float) tw / 48.0f;
    auto x = (float) tx;
    // Divides the box into 48 steps and leaves out both edges. Every twelfth tick, at the
    // quarters, is the tallest, and even ones are taller than odd ones: a height of 100 gives 18,
    // 5 and 2 pixels.
    for (int k = 1; k <= 47; ++k)
    {
        x += step;
        const auto reach = (k % 12 == 0) ? h * 186 / 1000 : (k % 2 == 0 ? h * 57 / 1000 : h * 24 / 1000);
        g.drawVerticalLine ((int) x, tickBottom - (float) reach, tickBottom);
    }

    g.setColour (TouchPalette::barValue);
    g.fillRect (barX, barY, length, barHeight);

    // The marker covers this column and the one to its left. A bar from 50 with length 20 is
    // marked at 68 and 69, or at 50 and 51 when it extends to the negative side. The caller must
    // pass negative; it isn't derived from the proportion.
    const auto markerX = (bipolar && negative) ? barX + 1 : barX + length - 1;
    g.setColour (TouchPalette::barMarker);
    g.drawVerticalLine (markerX, (float) barY, (float) (barY + barHeight));
    g.drawVerticalLine (markerX - 1, (float) barY, (float) (barY + barHeight));
}

//==============================================================================
void TouchLookAndFeel::drawRevealAndThumb (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::Image& thumb,
                                           const juce::Image& revealed, bool vertical, double proportion,
                                           juce::RectanglePlacement placement)
{
    // The thumb only supplies its size here; drawThumb paints it. Without a revealed image there
    // is nothing to draw.
    if (! revealed.isValid())
        return;

    if (! vertical)
    {
        // The image is revealed up to the thumb's centre: bounds 200 wide, a thumb of 20 and a
        // proportion of 0.5 give 90 + 10 = 100. The limit keeps the clip within the image.
        const auto cut =
            juce::jmin (revealed.getWidth(), (int) ((bounds.getWidth() - thumb.getWidth()) * proportion) + thumb.getWidth() / 2);
        if (cut > 0)
            g.drawImage (revealed.getClippedImage ({ 0, 0, cut, revealed.getHeight() }),
                         juce::Rectangle<int> (bounds.getX(), bounds.getY(), cut, bounds.getHeight()).toFloat(), placement, false);
    }
    else
    {
        // Vertically the lowest rows are kept and placed against the bottom, so the revealed part
        // grows upward.
        const auto cut =
            juce::jmin (revealed.getHeight(), (int) ((bounds.getHeight() - thumb.getHeight()) * proportion) + thumb.getHeight() / 2);
        if (cut > 0)
            g.drawImage (revealed.getClippedImage ({ 0, revealed.getHeight() - cut, revealed.getWidth(), cut }),
                         juce::Rectangle<int> (bounds.getX(), bounds.getBottom() - cut, bounds.getWidth(), cut).toFloat(), placement,
                         false);
    }
}

void TouchLookAndFeel::drawThumb (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::Image& thumb, bool vertical,
                                  double proportion, juce::RectanglePlacement placement)
{
    if (! thumb.isValid())
        return;

    const auto range = vertical ? bounds.getHeight() - thumb.getHeight() : bounds.getWidth() - thumb.getWidth();
    const auto offset = (int) (range * proportion);
    // Moves the whole bounds by the thumb's distance from its middle position, so the placement is
    // expected to centre the thumb in the box. A width of 220 and a thumb of 20 leave a range of
    // 200: a proportion of 0.5 moves nothing, and 1 moves the box right by 100. Vertically the
    // sign is reversed, as larger values sit higher.
    const auto box = vertical ? bounds.withPosition (bounds.getX(), bounds.getY() + range / 2 - offset + 2)
                              : bounds.withPosition (bounds.getX() + offset - range / 2, bounds.getY() + 2);
    g.drawImage (thumb, box.toFloat(), placement, false);
}

void TouchLookAndFeel::drawTrackAndThumb (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::Image& thumb, bool vertical,
                                          double proportion)
{
    // An invalid thumb counts as size zero, so the track then takes the full length and is drawn
    // alone.
    const auto range = vertical ? bounds.getHeight() - thumb.getHeight() : bounds.getWidth() - thumb.getWidth();
    const auto track = (vertical ? juce::Rectangle<int> (6, juce::jmax (0, range)) : juce::Rectangle<int> (juce::jmax (0, range), 6))
                           .withCentre (bounds.getCentre());

    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (track.toFloat(), 3.0f);

    if (! thumb.isValid())
        return;

    // The shift is counted from the track's middle: a range of 200 and a proportion of 0.25 give
    // 50 - 100 = -50, which is left of centre, or below it on a vertical track.
    const auto shift = (int) (range * proportion) - range / 2;
    const auto box = vertical ? track.translated (0, -shift + 2) : track.translated (shift, 2);
    g.drawImage (thumb, box.toFloat(), centredNoResize, false);
}

//==============================================================================
void TouchLookAndFeel::drawKnobValueArc (juce::Graphics& g, juce::Point<float> centre, float radius1, float radius2, float fromAngle,
                                         float toAngle, juce::Colour colour)
{
    // Sweeps of up to 0.9 degrees are left out, so a knob at its origin shows no sliver. The
    // absolute value lets the arc run in either direction.
    if (std::abs (toAngle - fromAngle) <= 0.015707964f)
        return;

    g.setColour (colour);
    g.fillPath (ringSector (centre, radius1, radius2, fromAngle, toAngle));
}

// Painted from back to front. The black disc stays visible as a two-pixel rim, in the part of the
// circle outside the knob's sweep, and between band and centre when centreRadius is smaller than
// bandRadius.
void TouchLookAndFeel::drawKnobRing (juce::Graphics& g, juce::Point<float> centre, float outerRadius, float bandRadius, float centreRadius)
{
    g.setColour (juce::Colours::black);
    g.fillEllipse (juce::Rectangle<float> (2.0f * outerRadius, 2.0f * outerRadius).withCentre (centre));

    g.setColour (TouchPalette::knobRingBand);
    g.fillPath (ringSector (centre, outerRadius - 2.0f, bandRadius, knobSweepStart, knobSweepEnd));

    g.setColour (TouchPalette::knobRingCentre);
    g.fillEllipse (juce::Rectangle<float> (2.0f * centreRadius, 2.0f * centreRadius).withCentre (centre));
}

void TouchLookAndFeel::drawKnobOverlayBody (juce::Graphics& g, int size, juce::Point<float> centre, float inset1, float inset2)
{
    g.fillAll (TouchPalette::knobOverlayBackground);

    const juce::Rectangle<float> all (0.0f, 0.0f, (float) size, (float) size);
    g.setColour (TouchPalette::knobOverlayCircles);
    // The discs are painted over each other in one colour, so a translucent colour adds up toward
    // the middle.
    g.fillEllipse (all);
    g.fillEllipse (all.reduced (inset1));
    g.fillEllipse (all.reduced (inset2));

    g.setColour (TouchPalette::knobOverlayTicks);
    const auto inner = 0.446f * (float) size;
    const auto outer = 0.469f * (float) size;
    // Includes both ends of the sweep, which makes 65 ticks over 64 equal steps, with k = 32
    // halfway. The circles follow size while the ticks follow centre, so centre should be at half
    // of size for them to match.
    for (int k = 0; k <= 64; ++k)
    {
        const auto angle = knobSweepStart + (knobSweepEnd - knobSweepStart) * (float) k / 64.0f;
        g.drawLine (juce::Line<float> (pointOnArc (centre, inner, angle), pointOnArc (centre, outer, angle)));
    }
}

//==============================================================================
void TouchLookAndFeel::drawMeterScale (juce::Graphics& g, int width, int height, int capHeight)
{
    const Scale scale (width, height, capHeight);
    const char* labels[] = { "0", "-3", "-9", "-20", "-30", "-inf" };
    const float decibels[] = { 0.0f, -3.0f, -9.0f, -20.0f, -30.0f };
    float positions[6];
    for (int i = 0; i < 5; ++i)
        positions[i] = positionOfDecibels (decibels[i], 1.0f);
    // Minus infinity has no finite decibel value to convert, so the end of the travel is set
    // directly.
    positions[5] = 1.0f;

    // Must be set before the loop, since drawScaleLabel measures the current font.
    g.setFont (Fonts::getTitilliumFont (Fonts::thin, scaleLabelHeight));
    for (int i = 0; i < 6; ++i)
    {
        const auto y = scale.yFor (positions[i]);
        g.setColour (TouchPalette::faderScaleTick);
        scale.majorTick (g, roundedY (y));
        g.setColour (TouchPalette::faderScaleLabel);
        drawScaleLabel (g, labels[i], width, y, -1.0f);
    }

    g.setColour (TouchPalette::faderScaleTick);
    // Interpolates along the travel, not in decibels, between label a and the next, so a must not
    // be the last index. Between -20 at 0.684 and -30 at 0.822, the half lies at 0.753.
    auto between = [&] (int a, float fraction) { return positions[a] + (positions[a + 1] - positions[a]) * fraction; };
    for (const auto p :
         { between (2, 1.0f / 3.0f), between (2, 2.0f / 3.0f), between (3, 0.5f), between (4, 1.0f / 3.0f), between (4, 2.0f / 3.0f) })
        scale.minorTick (g, scale.yFor (p));
}

void TouchLookAndFeel::drawVolumeScale (juce::Graphics& g, int width, int height, int capHeight, bool compact)
{
    const Scale scale (width, height, capHeight);
    const juce::String labels[] = { "+6", "+3", "0", "-3", "-9", "-20", "-30", TouchPalette::minusInfinityLabel };
    const float decibels[] = { 6.0f, 3.0f, 0.0f, -3.0f, -9.0f, -20.0f, -30.0f };
    float positions[8];
    // Positions are relative to TouchPalette::gainAt6dB instead of unity, which leaves room above
    // 0 dB. With a top gain of 2, for instance, 0 dB would lie at 1 - sqrt(0.5), about 0.29.
    for (int i = 0; i < 7; ++i)
        positions[i] = positionOfDecibels (decibels[i], TouchPalette::gainAt6dB);
    positions[7] = 1.0f;

    g.setFont (Fonts::getTitilliumFont (Fonts::thin, compact ? 18.0f : scaleLabelHeight));

    for (int i = 0; i < 8; ++i)
    {
        const auto y = scale.yFor (positions[i]);
        const auto tickY = roundedY (y);

        if (compact)
        {
            // In the compact form only 0 dB and minus infinity get a long tick. At a width of 160
            // ticks start at x = 30 and are 100 or 5 pixels long, and labels end at the fixed x =
            // 25.
            const auto isLong = i == 2 || i == 7;
            const auto x = 3.0f * (float) width / 16.0f;
            const auto length = isLong ? (float) width - 6.0f * (float) width / 16.0f : 5.0f;
            g.setColour (i == 2 ? juce::Colours::white : TouchPalette::faderScaleTick);
            g.fillRect (juce::Rectangle<float> (x, tickY, length, 1.0f));
            g.setColour (i == 2 ? juce::Colours::white : TouchPalette::faderScaleLabel);
            drawScaleLabel (g, labels[i], 25, y, -1.0f);
        }
        else
        {
            g.setColour (TouchPalette::faderScaleTick);
            scale.majorTick (g, tickY);
            g.setColour (TouchPalette::faderScaleLabel);
            drawScaleLabel (g, labels[i], width, y, -1.0f);
        }
    }

    if (compact)
        return;

    g.setColour (TouchPalette::faderScaleTick);
    auto between = [&] (int a, float fraction) { return positions[a] + (positions[a + 1] - positions[a]) * fraction; };
    // The gaps from 0 to -3 and from -3 to -9 stay without minor ticks.
    for (const auto p :
         { between (0, 1.0f / 3.0f), between (0, 2.0f / 3.0f), between (1, 1.0f / 3.0f), between (1, 2.0f / 3.0f), between (4, 1.0f / 3.0f),
           between (4, 2.0f / 3.0f), between (5, 0.5f), between (6, 1.0f / 3.0f), between (6, 2.0f / 3.0f) })
        scale.minorTick (g, roundedY (scale.yFor (p)));
}

void TouchLookAndFeel::drawMidiScale (juce::Graphics& g, int width, int height, int capHeight)
{
    const Scale scale (width, height, capHeight);
    const char* labels[] = { "127", "96", "64", "32", "0" };

    g.setFont (Fonts::getTitilliumFont (Fonts::thin, scaleLabelHeight));
    for (int i = 0; i < 5; ++i)
    {
        // The labels are spaced in even quarters, so they are slightly rounded: 96 stands at 0.25,
        // while its exact place would be 31/127, about 0.244. The baseline shift of 0 puts the
        // text up to a pixel lower than on the decibel scales.
        const auto y = scale.yFor ((float) i * 0.25f);
        g.setColour (TouchPalette::faderScaleTick);
        scale.majorTick (g, roundedY (y));
        g.setColour (TouchPalette::faderScaleLabel);
        drawScaleLabel (g, labels[i], width, y, 0.0f);
    }
}

// Draws nine major ticks without labels and two minor ones in each of the eight gaps. The first
// minor tick lies at 1/24 of the travel, which is y = 40 for height 300 and cap 60.
void TouchLookAndFeel::drawGenericScale (juce::Graphics& g, int width, int height, int capHeight)
{
    const Scale scale (width, height, capHeight);
    g.setColour (TouchPalette::faderScaleTick);

    for (int k = 0; k <= 8; ++k)
        scale.majorTick (g, roundedY (scale.yFor ((float) k / 8.0f)));

    for (int k = 0; k < 8; ++k)
        for (int third = 1; third <= 2; ++third)
            scale.minorTick (g, roundedY (scale.yFor (((float) k + (float) third / 3.0f) / 8.0f)));
}

void TouchLookAndFeel::drawFaderCap (juce::Graphics& g, int width, int height, double proportion, const juce::Image& cap)
{
    if (! cap.isValid())
        return;

    // A proportion of 1 puts the cap at the top and 0 at the bottom, each two pixels lower than
    // the plain travel. Height 300, a cap of 60 and a proportion of 0.75 give y = 2 + 60 = 62.
    g.drawImageAt (cap, (width - cap.getWidth()) / 2, 2 + (int) ((height - cap.getHeight()) * (1.0 - proportion)));
}

void TouchLookAndFeel::drawFaderTrackAndCap (juce::Graphics& g, int width, int height, int trackWidth, double proportion,
                                             const juce::Image& cap)
{
    // Without a valid cap the track spans the whole height and the value fill is still drawn.
    const auto capHeight = cap.isValid() ? cap.getHeight() : 0;
    const auto top = (int) ((height - capHeight) * (1.0 - proportion));
    const juce::Rectangle<float> track ((float) ((width - trackWidth) / 2), (float) (capHeight / 2), (float) trackWidth,
                                        (float) (height - capHeight + 1));

    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (track, 2.0f);
    g.setColour (juce::Colours::black.brighter (0.5f));
    g.drawRoundedRectangle (track, 2.0f, 1.0f);

    g.setColour (TouchPalette::barValue);
    // The fill runs from near the cap's middle to the track's end. For height 300, cap 60 and a
    // proportion of 0.75 the track covers 30 to 271 and the fill starts at 90, which the cap,
    // drawn last, hides.
    g.fillRoundedRectangle (track.getX(), track.getY() + (float) top, (float) trackWidth + 1.0f,
                            juce::jmax (0.0f, track.getHeight() - (float) top), 2.0f);

    drawFaderCap (g, width, height, proportion, cap);
}
