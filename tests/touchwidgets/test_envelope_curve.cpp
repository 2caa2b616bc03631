#include "touchwidgets/EnvelopeGeometry.h"

#include "tests/touch/TouchTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
using namespace EnvelopeGeometry;
using Rect = juce::Rectangle<int>;
using Pt = juce::Point<float>;

struct Element
{
    juce::Path::Iterator::PathElementType type;
    Pt p1, p2;
};

std::vector<Element> elementsOf (const juce::Path& path)
{
    std::vector<Element> out;
    for (juce::Path::Iterator it (path); it.next();)
        out.push_back ({ it.elementType, { it.x1, it.y1 }, { it.x2, it.y2 } });
    return out;
}

// A 400 x 200 envelope without header. Attack 40 x 20 centred at (120, 30); sustain 20 x 40,
// so the base line is y = 180 and the frame runs from x = 20 to x = 380.
Snapshot stagesSnapshot (Type type)
{
    Snapshot s;
    s.type = type;
    s.style = Style::withoutHeader;
    s.width = 400;
    s.height = 200;
    s.bounds[attack] = { 100, 20, 40, 20 };
    s.bounds[hold] = { 160, 60, 40, 20 };
    s.bounds[decay] = { 200, 110, 40, 20 };
    s.bounds[sustain] = { 250, 80, 20, 40 };
    s.bounds[fade] = { 300, 80, 20, 40 };
    s.bounds[release] = { 320, 170, 40, 20 };
    s.bounds[delay] = { 40, 150, 40, 20 };
    s.bounds[decay1Level1] = { 150, 50, 40, 40 };
    s.values[sustain] = 0.5f;
    return s;
}

TEST (EnvelopeCurve, QuadraticShapeControlPoints)
{
    auto s = stagesSnapshot (Type::adsr);
    // The attack segment runs from (20, 180) to the attack centre (120, 30).
    for (auto [t, control] : { std::pair<float, Pt> { 0.5f, { 70.0f, 105.0f } }, { 0.0f, { 20.0f, 30.0f } }, { 1.0f, { 120.0f, 180.0f } } })
    {
        s.values[attackShape] = t;
        const auto e = elementsOf (curvePath (s));
        ASSERT_GE (e.size(), 2u);
        EXPECT_EQ (e[0].type, juce::Path::Iterator::startNewSubPath);
        EXPECT_EQ (e[0].p1, Pt (20.0f, 180.0f));
        EXPECT_EQ (e[1].type, juce::Path::Iterator::quadraticTo);
        EXPECT_EQ (e[1].p1, control) << t;
        EXPECT_EQ (e[1].p2, Pt (120.0f, 30.0f));
    }
}

TEST (EnvelopeCurve, HalfShapesGiveStraightSegmentsInTypesZeroToFour)
{
    for (auto type : { Type::ad, Type::ahds, Type::ahdsr, Type::adsr, Type::adsfr })
    {
        auto s = stagesSnapshot (type);
        s.values[attackShape] = s.values[decayShape] = s.values[releaseShape] = 0.5f;
        Pt last;
        for (const auto& e : elementsOf (curvePath (s)))
        {
            if (e.type == juce::Path::Iterator::quadraticTo)
            {
                EXPECT_EQ (e.p1, (last + e.p2) / 2.0f) << (int) type;
            }
            last = e.type == juce::Path::Iterator::quadraticTo ? e.p2 : e.p1;
        }
    }
}

TEST (EnvelopeCurve, SustainOfTypeOneRunsToTheRightEdge)
{
    const auto e = elementsOf (curvePath (stagesSnapshot (Type::ahds)));
    ASSERT_FALSE (e.empty());
    EXPECT_EQ (e.back().type, juce::Path::Iterator::lineTo);
    // Right edge 400 - 40 / 2; level of the sustain centre.
    EXPECT_EQ (e.back().p1, Pt (380.0f, 100.0f));
}

TEST (EnvelopeCurve, DecayEndsAtTheSustainLevel)
{
    // Type 3: decay end y = D.y - (A.h * s - D.h / 2) = 110 - (10 - 10); plateau end mirrored
    // about the sustain centre: 2 * (260 - 220) + 220.
    const auto e = elementsOf (curvePath (stagesSnapshot (Type::adsr)));
    ASSERT_EQ (e.size(), 5u);
    EXPECT_EQ (e[2].p2, Pt (220.0f, 110.0f));
    EXPECT_EQ (e[3].type, juce::Path::Iterator::lineTo);
    EXPECT_EQ (e[3].p1, Pt (300.0f, 100.0f));
    EXPECT_EQ (e[4].p2, Pt (340.0f, 180.0f));
}

TEST (EnvelopeCurve, PowerSegmentsDrawOneLinePerPixelColumn)
{
    auto s = stagesSnapshot (Type::daddsr);
    s.values[attackShape] = 0.0f;
    // Delay centre (60, 160) to attack centre (120, 30): 60 columns, then the end point.
    auto e = elementsOf (curvePath (s));
    ASSERT_GT (e.size(), 63u);
    EXPECT_EQ (e[1].p1, Pt (60.0f, 160.0f));
    for (int i = 0; i < 60; ++i)
    {
        const auto& el = e[(size_t) (2 + i)];
        EXPECT_EQ (el.type, juce::Path::Iterator::lineTo);
        EXPECT_EQ (el.p1.x, 60.0f + (float) i);
        // Shape 0 is straight: 130 px up over 60 columns, truncated.
        EXPECT_EQ (el.p1.y, (float) (int) (160.0f - 130.0f * (float) i / 60.0f)) << i;
    }
    EXPECT_EQ (e[62].p1, Pt (120.0f, 30.0f));

    // A larger shape reaches the level sooner: at a third of the way, with e = 4,
    // 1 - (2/3)^4 of the rise is done.
    s.values[attackShape] = 0.3f;
    e = elementsOf (curvePath (s));
    EXPECT_EQ (e[22].p1.y, (float) (int) (160.0f - 130.0f * (1.0f - std::pow (2.0f / 3.0f, 4.0f))));
}

TEST (EnvelopeCurve, HighlightBandPerPressedHandle)
{
    auto s = stagesSnapshot (Type::adsr);
    EXPECT_TRUE (highlightRegion (s).isEmpty());
    s.pressed[attack] = true;
    // From the frame's left edge to the attack centre, the frame's full height.
    EXPECT_EQ (highlightRegion (s), Rect (20, 0, 100, 180));
    s.pressed[attack] = false;
    s.pressed[sustain] = true;
    // From the decay centre to the plateau end.
    EXPECT_EQ (highlightRegion (s), Rect (220, 0, 80, 180));
    s.pressed[sustain] = false;
    s.pressed[releaseShape] = true;
    EXPECT_EQ (highlightRegion (s), Rect (300, 0, 80, 180));

    s.type = Type::daddsr;
    s.pressed[attack] = true;
    EXPECT_TRUE (highlightRegion (s).isEmpty());
}

TEST (EnvelopeCurve, PitchFillClosesBelowTheHeaderMiddle)
{
    Snapshot s;
    s.type = Type::pitch;
    s.style = Style::withHeader;
    s.width = 400;
    s.height = 200;
    s.bounds[sustain] = { 0, 0, 20, 40 };
    s.bounds[pitchLevel1] = { 0, 100, 40, 40 };
    s.bounds[pitchDelayLevel2] = { 60, 60, 40, 40 };
    s.bounds[pitchAttackLevel3] = { 120, 40, 40, 40 };
    s.bounds[pitchDecaySustain] = { 180, 80, 40, 40 };
    s.areas[pitchDecaySustain] = { 100, 35, 100, 165 };
    s.bounds[pitchReleaseLevel5] = { 300, 150, 40, 40 };
    const auto e = elementsOf (fillPath (s));
    // top = 200 * 276 / 1000 - 20 = 35; closes at (200 - 35) / 2.
    ASSERT_EQ (e.size(), 9u);
    EXPECT_EQ (e[4].p1, Pt (260.0f, 100.0f)); // release segment start: 200 + 100 - 40
    EXPECT_EQ (e[6].p1, Pt (320.0f, 82.5f));
    EXPECT_EQ (e[7].p1, Pt (20.0f, 82.5f));
    EXPECT_EQ (e[8].type, juce::Path::Iterator::closePath);
}

TEST (EnvelopePaint, TicksCurveAndHighlightUnderTheCurveOnly)
{
    auto s = stagesSnapshot (Type::adsr);
    s.values[attackShape] = s.values[decayShape] = s.values[releaseShape] = 0.5f;
    const Appearance look {
        juce::Colour (42, 42, 44), juce::Colour (72, 72, 74), juce::Colour (183, 28, 43), juce::Colour(), juce::Colour (0, 200, 0), 3, false
    };
    s.pressed[attack] = true;
    const auto image = TouchTest::render (400, 200, [&] (juce::Graphics& g) { paint (g, s, look); });

    // Sixteen 2-px ticks per side from x = 12 to 16, from the top of the level range (20) to
    // the base line (180) in steps of 160 / 15.
    const juce::Colour tick (72, 72, 74);
    int leftRows = 0, rightRows = 0;
    for (int y = 0; y < 200; ++y)
    {
        leftRows += image.getPixelAt (13, y) == tick ? 1 : 0;
        rightRows += image.getPixelAt (385, y) == tick ? 1 : 0;
    }
    EXPECT_EQ (leftRows, 32);
    EXPECT_EQ (rightRows, 32);
    EXPECT_EQ (image.getPixelAt (13, 20), tick);
    EXPECT_EQ (image.getPixelAt (13, 21), tick);
    EXPECT_EQ (image.getPixelAt (13, 22), juce::Colour (42, 42, 44));
    EXPECT_EQ (image.getPixelAt (13, 30), tick); // (int) 30.67
    EXPECT_EQ (image.getPixelAt (11, 20), juce::Colour (42, 42, 44));

    // The curve passes the middle of the straight attack segment (70, 105) in the line colour,
    // about three pixels thick across the line.
    EXPECT_TRUE (TouchTest::sameColour (image.getPixelAt (70, 105), juce::Colour (183, 28, 43), 10));
    // The highlight tints below the attack segment and left of the attack centre only.
    EXPECT_EQ (image.getPixelAt (100, 150), juce::Colour (0, 200, 0));
    EXPECT_EQ (image.getPixelAt (50, 60), juce::Colour (42, 42, 44));   // above the curve
    EXPECT_EQ (image.getPixelAt (140, 150), juce::Colour (42, 42, 44)); // right of the attack centre
}
} // namespace
