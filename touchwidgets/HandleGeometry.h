#pragma once

#include <juce_graphics/juce_graphics.h>

class HandleValueMapper;

// Where a draggable handle stands for a value and which value a position means. A handle
// travels with its whole body inside its drag area; positions are its top-left corner.
namespace HandleGeometry
{
// The corner positions a dragged component may take.
struct DragLimits
{
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool operator== (const DragLimits& o) const noexcept { return minX == o.minX && maxX == o.maxX && minY == o.minY && maxY == o.maxY; }
};

DragLimits limitsFor (juce::Rectangle<int> area, int width, int height);

// The corner of a drag step: the corner at the press moved by the total offset since the
// press, held inside the limits, so the component follows the finger without drift.
juce::Point<int> dragPosition (juce::Rectangle<int> startBounds, const DragLimits&, int totalX, int totalY);

// A handle moving along one axis. Orientation 0 is horizontal, 1 vertical; direction 0
// measures the value from the left (horizontal) or bottom (vertical) end, 1 from the other end.
struct Axis
{
    int orientation = 0;
    int direction = 0;

    // Other orientations and directions leave the value and the position untied.
    bool isValid() const noexcept { return (orientation == 0 || orientation == 1) && (direction == 0 || direction == 1); }
};

// The corner of a one-value handle of the given size in the area, for a value in the range;
// the other coordinate stays at the area's start. Positions round up, so the smallest value
// above the minimum already moves the handle.
juce::Point<int> oneValuePosition (Axis, juce::Rectangle<int> area, int width, int height, float value, float minimum, float maximum,
                                   HandleValueMapper*);

// The proportion (0..1 before the control's own constraint) that a handle corner stands for.
// A travel of zero counts as a travel of one pixel.
float oneValueProportion (Axis, juce::Rectangle<int> area, int width, int height, juce::Point<int> corner);

// A handle moving in both axes: x from the left end (or the right when inverted), y from the
// bottom end (or the top when inverted). An axis without travel reads and stays at 0.
juce::Point<float> pointValueForPosition (juce::Rectangle<int> area, int width, int height, juce::Point<int> corner, bool invertX,
                                          bool invertY);
juce::Point<int> pointPosition (juce::Rectangle<int> area, int width, int height, juce::Point<float> value, juce::Point<float> minimum,
                                juce::Point<float> maximum, bool invertX, bool invertY);
} // namespace HandleGeometry
