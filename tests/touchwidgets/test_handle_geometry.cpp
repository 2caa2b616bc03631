#include "touchwidgets/HandleGeometry.h"
#include "touchwidgets/HandleValueMapper.h"

#include <gtest/gtest.h>

namespace
{
using namespace HandleGeometry;

const Axis verticalFromBottom { 1, 0 };
const juce::Rectangle<int> tallArea { 10, 20, 50, 200 }; // 50-px handle: 150 px of travel

TEST (HandlePlacement, VerticalHandleFromTheBottom)
{
    auto yFor = [] (float v) { return oneValuePosition (verticalFromBottom, tallArea, 50, 50, v, 0.0f, 1.0f, nullptr).y; };
    EXPECT_EQ (yFor (1.0f), 20);
    EXPECT_EQ (yFor (0.0f), 170);
    EXPECT_EQ (yFor (0.5f), 95);
    // Rounded up: the smallest value moves the handle one pixel.
    EXPECT_EQ (yFor (0.001f), 169);
    // Out of range values stay on the travel.
    EXPECT_EQ (yFor (7.0f), 20);
    EXPECT_EQ (yFor (-3.0f), 170);
    EXPECT_EQ (yFor (std::nanf ("")), 170);
    // The other coordinate stays at the area's start.
    EXPECT_EQ (oneValuePosition (verticalFromBottom, tallArea, 50, 50, 0.3f, 0.0f, 1.0f, nullptr).x, 10);
}

TEST (HandlePlacement, ProportionOfACorner)
{
    // 30 px up from the bottom end of a 150-px travel.
    EXPECT_FLOAT_EQ (oneValueProportion (verticalFromBottom, tallArea, 50, 50, { 10, 140 }), 0.2f);
    // Measured from the top, the same corner reads the other way.
    EXPECT_FLOAT_EQ (oneValueProportion ({ 1, 1 }, tallArea, 50, 50, { 10, 140 }), 0.8f);
    // Horizontal from the left and from the right: 300 - 100 = 200 px of travel.
    const juce::Rectangle<int> wide { 0, 0, 300, 40 };
    EXPECT_FLOAT_EQ (oneValueProportion ({ 0, 0 }, wide, 100, 40, { 50, 0 }), 0.25f);
    EXPECT_FLOAT_EQ (oneValueProportion ({ 0, 1 }, wide, 100, 40, { 50, 0 }), 0.75f);
    EXPECT_EQ (oneValuePosition ({ 0, 1 }, wide, 100, 40, 0.25f, 0.0f, 1.0f, nullptr).x, 150);
    // No travel: the divisor is one pixel, so the start reads 0 (1 from the other end).
    EXPECT_FLOAT_EQ (oneValueProportion ({ 0, 0 }, { 5, 0, 100, 40 }, 100, 40, { 5, 0 }), 0.0f);
    EXPECT_FLOAT_EQ (oneValueProportion ({ 0, 1 }, { 5, 0, 100, 40 }, 100, 40, { 5, 0 }), 1.0f);
    EXPECT_EQ (oneValuePosition ({ 0, 0 }, { 5, 0, 100, 40 }, 100, 40, 0.7f, 0.0f, 1.0f, nullptr).x, 5);
}

TEST (HandlePlacement, EqualRangeEndsPlaceAtTheFullProportion)
{
    EXPECT_EQ (oneValuePosition ({ 0, 0 }, { 0, 0, 300, 40 }, 100, 40, 0.0f, 0.5f, 0.5f, nullptr).x, 200);
}

TEST (HandlePlacement, AreaSmallerThanTheHandlePinsItAtTheStart)
{
    EXPECT_EQ (oneValuePosition ({ 0, 0 }, { 30, 0, 20, 40 }, 100, 40, 0.5f, 0.0f, 1.0f, nullptr).x, 30);
    EXPECT_EQ (pointPosition ({ 30, 7, 20, 10 }, 100, 40, { 0.5f, 0.5f }, {}, { 1.0f, 1.0f }, false, false), juce::Point<int> (30, 7));
}

TEST (HandlePlacement, DragStaysInsideTheLimits)
{
    const auto limits = limitsFor (tallArea, 50, 50);
    EXPECT_EQ (limits, (DragLimits { 10, 10, 20, 170 }));
    const juce::Rectangle<int> start { 10, 170, 50, 50 };
    EXPECT_EQ (dragPosition (start, limits, 0, -30), juce::Point<int> (10, 140));
    EXPECT_EQ (dragPosition (start, limits, 25, -500), juce::Point<int> (10, 20));
    EXPECT_EQ (dragPosition (start, limits, -25, 500), juce::Point<int> (10, 170));
    // The end of the travel reads exactly 0 and 1.
    EXPECT_EQ (oneValueProportion (verticalFromBottom, tallArea, 50, 50, dragPosition (start, limits, 0, -500)), 1.0f);
    EXPECT_EQ (oneValueProportion (verticalFromBottom, tallArea, 50, 50, dragPosition (start, limits, 0, 500)), 0.0f);
}

TEST (HandlePlacement, PointHandleBothAxes)
{
    const juce::Rectangle<int> area { 100, 50, 300, 250 }; // 40-px handle: 260 x 210 travel
    const juce::Point<float> lo, hi { 1.0f, 1.0f };
    // y measured from the bottom; x from the left.
    EXPECT_EQ (pointPosition (area, 40, 40, { 0.5f, 0.0f }, lo, hi, false, false), juce::Point<int> (230, 260));
    EXPECT_EQ (pointPosition (area, 40, 40, { 0.0f, 1.0f }, lo, hi, false, false), juce::Point<int> (100, 50));
    // Inverted axes measure from the right and the top.
    EXPECT_EQ (pointPosition (area, 40, 40, { 0.25f, 0.0f }, lo, hi, true, true), juce::Point<int> (295, 50));

    const auto v = pointValueForPosition (area, 40, 40, { 165, 155 }, false, false);
    EXPECT_FLOAT_EQ (v.x, 0.25f);
    EXPECT_FLOAT_EQ (v.y, 0.5f);
    const auto inv = pointValueForPosition (area, 40, 40, { 165, 92 }, true, true);
    EXPECT_FLOAT_EQ (inv.x, 0.75f);
    EXPECT_FLOAT_EQ (inv.y, 0.2f);
    // An axis without travel reads 0 (the pitch level-1 handle has no horizontal travel).
    EXPECT_EQ (pointValueForPosition ({ 0, 0, 40, 250 }, 40, 40, { 0, 50 }, true, false).x, 0.0f);
}

TEST (RecentreMapper, MiddleValueSitsAtTheCentre)
{
    RecentreHandleValueMapper mapper;
    mapper.centre = 0.8f;
    EXPECT_FLOAT_EQ (mapper.valueToPosition (0.5f, 0.0f, 1.0f), 0.8f);
    EXPECT_FLOAT_EQ (mapper.valueToPosition (0.25f, 0.0f, 1.0f), 0.4f);
    EXPECT_FLOAT_EQ (mapper.valueToPosition (0.75f, 0.0f, 1.0f), 0.9f);
    EXPECT_FLOAT_EQ (mapper.valueToPosition (1.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ (mapper.positionToValue (0.4f, 0.0f, 1.0f), 0.25f);
    EXPECT_FLOAT_EQ (mapper.positionToValue (0.9f, 0.0f, 1.0f), 0.75f);
    // A centre at an end: that side's half collapses to the middle value, no division by zero.
    mapper.centre = 1.0f;
    EXPECT_FLOAT_EQ (mapper.positionToValue (1.0f, 0.0f, 1.0f), 0.5f);
    mapper.centre = 0.0f;
    EXPECT_FLOAT_EQ (mapper.positionToValue (0.0f, 0.0f, 1.0f), 0.5f);
    mapper.centre = 0.0f;
    EXPECT_FLOAT_EQ (mapper.positionToValue (-0.1f, 0.0f, 1.0f), 0.0f);
}

TEST (RecentreMapper, PositionsTheHandleThroughTheMapping)
{
    RecentreHandleValueMapper mapper;
    mapper.centre = 0.2f;
    // Value 0.5 at 20 % of a 150-px upward travel: 30 px above the bottom end.
    EXPECT_EQ (oneValuePosition (verticalFromBottom, tallArea, 50, 50, 0.5f, 0.0f, 1.0f, &mapper).y, 140);
}
} // namespace
