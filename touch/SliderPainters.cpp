/*
 * Turns a value between 0 and 1 into pictures of sliders and knobs, either with the shared drawing
 * functions of TouchLookAndFeel or by copying images. A widget passes its area and value to paint,
 * and the length of its drag to mapDragLength, which some painters shorten to match the part they
 * draw. Both knob painters get their angles from getKnobArcAngles. The film-strip painter also
 * remembers the frame it showed last, and that drives the prefetching.
 */
#include "touch/SliderPainters.h"

#include "touch/ImagePlacement.h"
#include "touch/TouchLookAndFeel.h"
#include "touch/TouchPalette.h"

#include <cmath>

namespace
{
const juce::RectanglePlacement imagePlacement (centredNoResize);

juce::Point<float> centreOf (const juce::Rectangle<int>& area)
{
    // Integer halving puts the centre on a whole pixel: an area at x = 10 with width 25 has its
    // centre at 22, not 22.5.
    return { (float) (area.getX() + area.getWidth() / 2), (float) (area.getY() + area.getHeight() / 2) };
}
} // namespace

// A count of 300 for an image 200 pixels high becomes 200 frames of one row. A null image gives
// one frame of height 0, which paint rejects.
FilmStripMemoryPainter::FilmStripMemoryPainter (const juce::Image& image, unsigned count)
    : strip (image), frameWidth (image.getWidth()), frameCount (juce::jlimit (1u, (unsigned) juce::jmax (1, image.getHeight()), count))
{
    // Rows left over by the division belong to no frame: 100 rows in 3 frames give 33 rows a
    // frame, and the last row is not shown.
    frameHeight = image.getHeight() / (int) frameCount;
}

void FilmStripMemoryPainter::paint (juce::Graphics& g, juce::Rectangle<int> area, int frame)
{
    if (frame < 0 || (unsigned) frame >= frameCount || ! strip.isValid() || frameHeight <= 0)
        return;

    // Frames are stacked downwards, so frame 2 of a strip with 40-pixel frames starts at row 80.
    // The clipped image refers to the strip's pixels instead of copying them.
    g.drawImage (strip.getClippedImage ({ 0, frame * frameHeight, frameWidth, frameHeight }), area.toFloat(),
                 juce::RectanglePlacement::stretchToFit, false);
}

KnobArc getKnobArcAngles (double proportion, double arcDegrees, bool bipolar)
{
    const auto half = arcDegrees / 2.0;
    const auto f = 2.0 * proportion - 1.0;
    double startDegrees, endDegrees;
    if (bipolar)
    {
        startDegrees = 360.0 + half * juce::jmin (f, 0.0);
        endDegrees = 360.0 + half * juce::jmax (f, 0.0);
    }
    else
    {
        startDegrees = 360.0 - half;
        endDegrees = startDegrees + arcDegrees * proportion;
    }

    return { juce::degreesToRadians (startDegrees), juce::degreesToRadians (endDegrees) };
}

//==============================================================================
TouchSliderBarPainter::Colours TouchSliderBarPainter::defaultColours()
{
    return { TouchPalette::barBackground, TouchPalette::barOutline, TouchPalette::barValue };
}

TouchSliderBarPainter::TouchSliderBarPainter (bool v, bool b, float ratio, Colours c)
    : vertical (v), bipolar (b), thicknessRatio (ratio), colours (c)
{
}

void TouchSliderBarPainter::paint (juce::Graphics& g, const juce::Rectangle<int>& area, double proportion)
{
    const auto size = vertical ? area.getHeight() : area.getWidth();
    // The margin left free at both ends: 200 pixels at a ratio of 0.5 give 50, so the bar is 100
    // long. mapDragLength applies the same ratio, which keeps the drag range equal to the drawn
    // bar.
    const auto e = (int) ((float) size * (1.0f - thicknessRatio) * 0.5f);

    const auto bar = vertical
                         ? juce::Rectangle<int> (area.getX(), area.getY() + e, area.getWidth(), juce::jmax (0, area.getHeight() - 2 * e))
                         : juce::Rectangle<int> (area.getX() + e, area.getY(), juce::jmax (0, area.getWidth() - 2 * e), area.getHeight());

    TouchLookAndFeel::drawBarSlider (g, bar, proportion, vertical, bipolar, colours.background, colours.outline, colours.value);
}

int TouchSliderBarPainter::mapDragLength (int pixels) { return (int) ((float) pixels * thicknessRatio); }

TouchSliderRevealAndThumbPainter::TouchSliderRevealAndThumbPainter (juce::Image t, juce::Image r, bool v)
    : thumb (std::move (t)), revealed (std::move (r)), vertical (v)
{
}

void TouchSliderRevealAndThumbPainter::paint (juce::Graphics& g, const juce::Rectangle<int>& area, double proportion)
{
    TouchLookAndFeel::drawRevealAndThumb (g, area, thumb, revealed, vertical, proportion, imagePlacement);
    // Drawn second, so that the thumb lies over the revealed image.
    TouchLookAndFeel::drawThumb (g, area, thumb, vertical, proportion, imagePlacement);
}

TouchSliderThumbOnlyPainter::TouchSliderThumbOnlyPainter (juce::Image t, bool v) : thumb (std::move (t)), vertical (v) {}

void TouchSliderThumbOnlyPainter::paint (juce::Graphics& g, const juce::Rectangle<int>& area, double proportion)
{
    TouchLookAndFeel::drawThumb (g, area, thumb, vertical, proportion, imagePlacement);
}

TouchSliderTrackAndThumbPainter::TouchSliderTrackAndThumbPainter (juce::Image t, bool v) : thumb (std::move (t)), vertical (v) {}

void TouchSliderTrackAndThumbPainter::paint (juce::Graphics& g, const juce::Rectangle<int>& area, double proportion)
{
    TouchLookAndFeel::drawTrackAndThumb (g, area, thumb, vertical, proportion);
}

int TouchSliderTrackAndThumbPainter::mapDragLength (int pixels)
{
    // Without the lower limit, a thumb as long as the slider would give a drag length of zero or
    // less.
    return juce::jmax (1, pixels - (vertical ? thumb.getHeight() : thumb.getWidth()));
}

TouchKnobRingValuePainter::TouchKnobRingValuePainter (double degrees, bool b) : arcDegrees (degrees), bipolar (b) {}

void TouchKnobRingValuePainter::paint (juce::Graphics& g, const juce::Rectangle<int>& area, double proportion)
{
    // All radii follow the shorter side, so the ring stays round in an oblong area. The value arc
    // comes after the ring to lie on top of it, and starts 2 pixels further in.
    const auto d = (float) juce::jmin (area.getWidth(), area.getHeight());
    const auto centre = centreOf (area);
    TouchLookAndFeel::drawKnobRing (g, centre, 0.41f * d, 0.31f * d, 0.275f * d);

    const auto arc = getKnobArcAngles (proportion, arcDegrees, bipolar);
    TouchLookAndFeel::drawKnobValueArc (g, centre, 0.41f * d - 2.0f, 0.31f * d, (float) arc.start, (float) arc.end,
                                        TouchPalette::knobRingValue);
}

TouchKnobRotatingImagePainter::TouchKnobRotatingImagePainter (double degrees, juce::Image b, juce::Image r, float s)
    : arcDegrees (degrees), background (std::move (b)), rotating (std::move (r)), scale (s)
{
}

void TouchKnobRotatingImagePainter::paint (juce::Graphics& g, const juce::Rectangle<int>& area, double proportion)
{
    // This also protects the divisions in fit, since an invalid image has width and height 0.
    if (! background.isValid() || ! rotating.isValid())
        return;

    const auto angle = (float) getKnobArcAngles (proportion, arcDegrees, false).end;
    auto fit = [&area] (const juce::Image& image)
    { return juce::jmin ((float) area.getWidth() / (float) image.getWidth(), (float) area.getHeight() / (float) image.getHeight()); };
    // Both images share the smaller of the two factors, which preserves their sizes relative to
    // each other: images of 200 and 50 pixels in an area of 100 fit at 0.5 and 2, so both are
    // drawn at 0.5.
    const auto s = juce::jmin (fit (rotating), fit (background)) * scale;
    const auto centre = centreOf (area);
    const auto scaling = juce::AffineTransform::scale (s, s, centre.x, centre.y);

    auto centring = [&centre] (const juce::Image& image)
    { return juce::AffineTransform::translation (centre.x - (float) (image.getWidth() / 2), centre.y - (float) (image.getHeight() / 2)); };

    g.drawImageTransformed (background, centring (background).followedBy (scaling), false);
    // The image has to be centred before it is rotated, because the rotation turns about the
    // area's centre; the other order would swing it around that point.
    g.drawImageTransformed (
        rotating, centring (rotating).followedBy (juce::AffineTransform::rotation (angle, centre.x, centre.y)).followedBy (scaling), false);
}

//==============================================================================
TouchSliderFilmstripPainter::TouchSliderFilmstripPainter (std::shared_ptr<FilmStripPainter::SharedInterface> s, bool r,
                                                          Property<bool>* condition)
    : frameCount (s != nullptr ? s->getFrameCount() : 0), reversed (r), strip (std::move (s)), prefetchCondition (condition)
{
    // Without a condition nothing is connected, so the second listener below can use the pointer
    // unchecked.
    if (prefetchCondition == nullptr)
        return;

    prefetchCondition->connect (static_cast<Trackable*> (this),
                                [this] (const bool& holds)
                                {
                                    if (holds)
                                        prefetch();
                                    else
                                        prefetchedFrame.reset();
                                });

    // Moves the held frame along with the display while the condition holds.
    currentFrame.connect (static_cast<Trackable*> (this),
                          [this] (const int&)
                          {
                              if (prefetchCondition->get())
                                  prefetch();
                          });
}

void TouchSliderFilmstripPainter::prefetch()
{
    // The new handle is obtained before the assignment releases the old one. A frame of -1 means
    // that nothing has been painted yet.
    if (strip != nullptr && currentFrame.get() >= 0)
        prefetchedFrame = strip->requestFrame (currentFrame.get());
}

int TouchSliderFilmstripPainter::frameForProportion (double proportion) const
{
    // Halves round away from zero: 0.5 of 128 frames is 63.5, which gives frame 64, or 63 when
    // reversed. A proportion of 1.1 gives 140 and so -1, as does any proportion when there are no
    // frames.
    auto frame = (int) std::round (proportion * (frameCount - 1));
    if (reversed)
        frame = frameCount - 1 - frame;

    return frame >= 0 && frame < frameCount ? frame : -1;
}

void TouchSliderFilmstripPainter::paint (juce::Graphics& g, const juce::Rectangle<int>& area, double proportion)
{
    const auto frame = frameForProportion (proportion);
    if (frame < 0 || strip == nullptr)
        return;

    // Set before drawing, so that the prefetch listener can request the frame first. The strip is
    // then drawn at its own frame size from the area's top left corner, whatever the size of the
    // area.
    currentFrame.set (frame);
    strip->paint (g, { area.getX(), area.getY(), juce::jmax (0, strip->getFrameWidth()), juce::jmax (0, strip->getFrameHeight()) }, frame);
}
