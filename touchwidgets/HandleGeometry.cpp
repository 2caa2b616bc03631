/*
 * Converts between handle values and whole-pixel corner positions, for handles with one axis or
 * two, and limits drags to the area. The common quantity is the travel, the area's size less the
 * handle's. Value to position goes through a proportion, a rounded-up step count and a final
 * clamp; position to value divides the offset by the travel.
 */
#include "touchwidgets/HandleGeometry.h"

#include "touchwidgets/HandleValueMapper.h"

#include <cmath>

namespace HandleGeometry
{
namespace
{
// Clamps to [lo, hi]; an empty travel (hi below lo) pins to lo.
int clampToTravel (int v, int lo, int hi) { return std::max (lo, std::min (v, hi)); }

// ceil (travel * proportion) as a step count in [0, travel]; a travel of zero or less, or a
// proportion that is not a number, gives no step.
int stepsFor (int travel, float proportion)
{
    if (travel <= 0 || ! std::isfinite (proportion))
        return 0;
    // A travel of 100 and a proportion of 0.001 give 1 step. The comparison below is done in
    // float, so a huge proportion never reaches the cast to int.
    const auto k = std::ceil ((float) travel * proportion);
    return k <= 0.0f ? 0 : (k >= (float) travel ? travel : (int) k);
}

float proportionInRange (float value, float minimum, float maximum)
{
    // An empty range counts as full travel, which also avoids dividing by zero.
    return maximum == minimum ? 1.0f : (value - minimum) / (maximum - minimum);
}
} // namespace

DragLimits limitsFor (juce::Rectangle<int> area, int width, int height)
{
    // An area from x 10 with width 100 and a handle 20 wide gives corners from 10 to 90.
    return { area.getX(), area.getX() + area.getWidth() - width, area.getY(), area.getY() + area.getHeight() - height };
}

juce::Point<int> dragPosition (juce::Rectangle<int> startBounds, const DragLimits& limits, int totalX, int totalY)
{
    const int x0 = startBounds.getX() + totalX;
    const int x = x0 < limits.minX ? limits.minX : (x0 > limits.maxX ? limits.maxX : x0);
    const int y0 = startBounds.getY() + totalY;
    const int y = y0 < limits.minY ? limits.minY : std::min (limits.maxY, y0);
    return { x, y };
}

juce::Point<int> oneValuePosition (Axis axis, juce::Rectangle<int> area, int width, int height, float value, float minimum, float maximum,
                                   HandleValueMapper* mapper)
{
    const bool horizontal = axis.orientation == 0;
    const int lo = horizontal ? area.getX() : area.getY();
    const int hi = horizontal ? area.getX() + area.getWidth() - width : area.getY() + area.getHeight() - height;

    auto p = proportionInRange (value, minimum, maximum);
    // The mapper works on the proportion, before it is rounded to pixels.
    if (mapper != nullptr)
        p = mapper->valueToPosition (p, minimum, maximum);

    const int k = stepsFor (hi - lo, p);
    // Screen y grows downwards, so a vertical handle with direction 0 counts from the high end.
    // With an area at y 20, height 120 and a handle 20 high, a proportion of 0.25 is 25 steps up
    // from 120, so y is 95.
    const bool fromLowEnd = horizontal == (axis.direction == 0);
    const int c = clampToTravel (fromLowEnd ? lo + k : hi - k, lo, hi);
    return horizontal ? juce::Point<int> (c, area.getY()) : juce::Point<int> (area.getX(), c);
}

// Reverses the arithmetic of oneValuePosition without a mapper: the y of 95 from that example
// gives (20 + 100 - 95) / 100 = 0.25. The result is not clamped, so a corner outside the area
// gives a proportion outside 0 to 1.
float oneValueProportion (Axis axis, juce::Rectangle<int> area, int width, int height, juce::Point<int> corner)
{
    const bool horizontal = axis.orientation == 0;
    const int t = horizontal ? area.getWidth() - width : area.getHeight() - height;
    const int o = horizontal ? corner.x - area.getX() : area.getY() + t - corner.y;
    auto p = (float) o / (float) (t == 0 ? 1 : t);
    return axis.direction == 1 ? 1.0f - p : p;
}

juce::Point<float> pointValueForPosition (juce::Rectangle<int> area, int width, int height, juce::Point<int> corner, bool invertX,
                                          bool invertY)
{
    float rx = 0.0f, ry = 0.0f;
    if (area.getWidth() != width)
    {
        rx = (float) (corner.x - area.getX()) / (float) (area.getWidth() - width);
        if (invertX)
            rx = 1.0f - rx;
    }
    if (area.getHeight() != height)
    {
        ry = (float) (corner.y - area.getY()) / (float) (area.getHeight() - height);
        // Flipped in the normal case, not the inverted one, because the offset is measured from
        // the top while the value counts from the bottom.
        if (! invertY)
            ry = 1.0f - ry;
    }
    return { rx, ry };
}

juce::Point<int> pointPosition (juce::Rectangle<int> area, int width, int height, juce::Point<float> value, juce::Point<float> minimum,
                                juce::Point<float> maximum, bool invertX, bool invertY)
{
    // A handle larger than its area makes the travel negative; stepsFor then gives no steps and
    // the clamp at the end pins the corner to the area's start.
    const int tx = area.getWidth() - width, ty = area.getHeight() - height;
    const float px = tx != 0 ? proportionInRange (value.x, minimum.x, maximum.x) : 0.0f;
    const float py = ty != 0 ? proportionInRange (value.y, minimum.y, maximum.y) : 0.0f;
    const int kx = stepsFor (tx, px), ky = stepsFor (ty, py);

    const int x = invertX ? area.getX() + tx - kx : area.getX() + kx;
    const int y = invertY ? area.getY() + ky : area.getY() + ty - ky;
    return { clampToTravel (x, area.getX(), area.getX() + tx), clampToTravel (y, area.getY(), area.getY() + ty) };
}
} // namespace HandleGeometry
