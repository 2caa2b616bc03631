/*
 * Draws a level meter with a peak bar, an RMS bar and a peak-hold marker, each fed by its own
 * element. Values become levels from 0 to 1, levels become rectangles, and the rectangles clip
 * full-size images, so a bar uncovers its picture and does not stretch it. Updating and painting
 * share the last painted rectangles: paint stores them, and updateLevels compares against them to
 * repaint only what differs. Both must therefore compute areas with the same functions and
 * arguments.
 */
#include "touchwidgets/ConnectableMeter.h"

#include "touch/PreloadedAssets.h"

#include <cmath>

ConnectableMeter::ConnectableMeter (const BoundsData& bounds, const Data& data, PreloadedAssets& assets, ComponentHandles& handles)
    : ConnectableComponent (data.name, handles, bounds), direction (data.direction), invert (data.invert),
      inactiveImage (assets.getImage (data.inactiveImage)), peakImage (assets.getImage (data.peakImage)),
      rmsImage (assets.getImage (data.rmsImage)), peakHoldSize (juce::jmax (0, (int) data.peakHoldSize)),
      peakHoldColour (data.peakHoldColour), peakHandle (handles.getElement (data.peakHandle), this),
      rmsHandle (handles.getElement (data.rmsHandle), this), peakHoldHandle (handles.getElement (data.peakHoldHandle), this)
{
    updateLevels();
}

ConnectableMeter::~ConnectableMeter() = default;

// Places the value within the display range: -15 in a range of -60 to 0 gives 45 / 60 = 0.75, or
// 0.25 when inverted. An invalid element counts as the low end of the range, which is 1 when
// inverted.
double ConnectableMeter::levelOf (const ElementHandle& handle, bool invert)
{
    const double bottom = invert ? 1.0 : 0.0;
    if (! handle.isValid())
        return bottom;

    const auto range = handle.getDisplayRange();
    const double p = (handle.getValue() - range.getStart()) / (range.getEnd() - range.getStart());
    // The division above may already have met an empty range; in floating point that yields
    // infinity or NaN, which must be caught before the limit and the casts to int.
    if (range.getLength() == 0.0 || ! std::isfinite (p))
        return bottom;

    const double clamped = juce::jlimit (0.0, 1.0, p);
    return invert ? 1.0 - clamped : clamped;
}

// The bar grows towards d from the opposite edge. At height 200 and level 0.75 the cut is 50: up
// keeps the lower 150 pixels, down the upper 150.
juce::Rectangle<int> ConnectableMeter::barArea (Direction d, juce::Rectangle<int> b, double level)
{
    const bool vertical = d == Direction::up || d == Direction::down;
    const int size = vertical ? b.getHeight() : b.getWidth();
    // The cut is rounded down, so the bar is rounded up: level 0.25 of 10 pixels cuts 7 and leaves
    // 3.
    const int cut = juce::jmin (size, (int) ((1.0 - level) * size));

    switch (d)
    {
        case Direction::up: return b.withTrimmedTop (cut);
        case Direction::down: return b.withHeight (b.getHeight() - cut);
        case Direction::left: return b.withTrimmedLeft (cut);
        case Direction::right: return b.withWidth (b.getWidth() - cut);
    }
    return b;
}

// The marker spans the full width or height and is centred on the level. For up, with w 10, h 200,
// size 4 and level 0.75, the centre is (5, 50) and the area starts at (0, 48), 10 by 4. At either
// end half of it lies outside the component.
juce::Rectangle<int> ConnectableMeter::markerArea (Direction d, int w, int h, int size, double level)
{
    size = juce::jmax (0, size);
    const bool vertical = d == Direction::up || d == Direction::down;
    const int mw = vertical ? w : size;
    const int mh = vertical ? size : h;

    juce::Point<int> centre;
    switch (d)
    {
        case Direction::up: centre = { w / 2, (int) (h * (1.0 - level)) }; break;
        case Direction::down: centre = { w / 2, (int) (h * level) }; break;
        case Direction::left: centre = { (int) (w * (1.0 - level)), h / 2 }; break;
        case Direction::right: centre = { (int) (w * level), h / 2 }; break;
        default: return {};
    }
    return { centre.x - mw / 2, centre.y - mh / 2, mw, mh };
}

// Finds the bounds of what only one of the two areas covers. An up bar growing from 100 to 120
// pixels yields just the new strip of 20; two separate marker positions yield one box around both.
// With an empty last area the result is the whole next one.
juce::Rectangle<int> ConnectableMeter::changedArea (juce::Rectangle<int> next, juce::Rectangle<int> last)
{
    if (next == last)
        return {};

    const auto united = next.getUnion (last);
    juce::RectangleList<int> difference (united);
    difference.subtract (next.getIntersection (last));
    return difference.getBounds();
}

void ConnectableMeter::updateLevels()
{
    peakLevel = levelOf (peakHandle, invert);
    rmsLevel = levelOf (rmsHandle, invert);
    peakHoldLevel = levelOf (peakHoldHandle, invert);

    const auto local = getLocalBounds();
    for (const auto& [next, last] :
         { std::pair (barArea (direction, local, peakLevel), lastPeakArea), std::pair (barArea (direction, local, rmsLevel), lastRmsArea),
           std::pair (markerArea (direction, getWidth(), getHeight(), peakHoldSize, peakHoldLevel), lastPeakHoldArea) })
    {
        // The comparison is with what was painted, not with the previous update, so several
        // updates between two paints still cover every pixel that is out of date.
        if (const auto area = changedArea (next, last); ! area.isEmpty())
            repaintArea (area);
    }
}

void ConnectableMeter::paint (juce::Graphics& g)
{
    const auto local = getLocalBounds();
    const auto peakArea = barArea (direction, local, peakLevel);
    const auto rmsArea = barArea (direction, local, rmsLevel);
    const auto marker = markerArea (direction, getWidth(), getHeight(), peakHoldSize, peakHoldLevel);

    g.drawImageAt (inactiveImage, 0, 0);

    for (const auto& [image, area] : { std::pair (&peakImage, peakArea), std::pair (&rmsImage, rmsArea) })
    {
        if (! image->isValid())
            continue;
        // Restores the clip after each pass; without it the RMS image would also be cut to the
        // peak area. RMS comes second and so lies over the peak bar.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (area);
        g.drawImageAt (*image, 0, 0);
    }

    g.setColour (peakHoldColour);
    g.fillRect (marker);

    // Stored only here, so these stay the areas on screen until the next paint.
    lastPeakArea = peakArea;
    lastRmsArea = rmsArea;
    lastPeakHoldArea = marker;
}
