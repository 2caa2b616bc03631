#include "touchwidgets/EnvelopeGeometry.h"
#include "touchwidgets/HandleGeometry.h"

#include <gtest/gtest.h>

namespace
{
using namespace EnvelopeGeometry;
using Rect = juce::Rectangle<int>;

// Handles reduced to what the layout sees: a size, a value and the axis it is measured on;
// setting an area puts the handle where its value belongs, as the editor's handles do.
struct HandleModel : LayoutTarget
{
    std::array<Rect, numHandles> bounds {}, areas {};
    std::array<float, numHandles> values {};
    std::array<juce::Point<float>, numHandles> points {};
    std::array<HandleGeometry::Axis, numHandles> axes {};

    HandleModel (int hw, int hh)
    {
        for (int i = 0; i < numHandles; ++i)
        {
            const auto id = (HandleId) i;
            bounds[(size_t) i] = isPointHandle (id) ? Rect (hw, hw) : (id == sustain || id == fade ? Rect (hh, hw) : Rect (hw, hh));
            axes[(size_t) i] =
                (id == sustain || id == fade || id == decay1Shape) ? HandleGeometry::Axis { 1, 0 } : HandleGeometry::Axis { 0, 0 };
        }
    }

    Rect getHandleBounds (HandleId id) const override { return bounds[(size_t) id]; }
    Rect getHandleArea (HandleId id) const override { return areas[(size_t) id]; }
    void setHandleArea (HandleId id, Rect area) override
    {
        const auto i = (size_t) id;
        areas[i] = area;
        auto& b = bounds[i];
        const auto corner =
            isPointHandle (id)
                ? HandleGeometry::pointPosition (area, b.getWidth(), b.getHeight(), points[i], {}, { 1.0f, 1.0f }, false, false)
                : HandleGeometry::oneValuePosition (axes[i], area, b.getWidth(), b.getHeight(), values[i], 0.0f, 1.0f, nullptr);
        b.setPosition (corner);
    }
};

TEST (EnvelopeLayout, ADSRAreasFollowTheirNeighbours)
{
    // 1000 x 500 without header, automatic handle sizes 132 x 81: segment width 66 + 250.
    HandleModel m (132, 81);
    m.values[attack] = 0.5f;
    m.values[sustain] = 1.0f;
    layoutHandles (m, Type::adsr, Style::withoutHeader, 1000, 500, 1.0f, true, true);

    EXPECT_EQ (m.areas[attack], Rect (0, 25, 316, 81));
    EXPECT_EQ (m.bounds[attack].getPosition(), juce::Point<int> (92, 25));
    EXPECT_EQ (m.areas[sustain], Rect (276, 0, 81, 500)); // 158 + 158 - 40
    EXPECT_EQ (m.bounds[sustain].getY(), 0);
    // Release starts where the plateau ends: the sustain centre mirrored from the decay centre.
    EXPECT_EQ (m.areas[release], Rect (409, 394, 316, 81));
    // The decay row follows the sustain level: 66 + 81 - 40.
    EXPECT_EQ (m.areas[decay], Rect (92, 107, 316, 81));
    // The attack shape slides inside its segment, a fifteenth away from each end:
    // start 0, end 158 + 66 = 224, margin 14; its row midway between the attack centre (65.5)
    // and the base line (434), less half a shape handle: 249.75 - 40.
    EXPECT_EQ (m.areas[attackShape], Rect (14, 209, 196, 81));
}

TEST (EnvelopeLayout, ADDecayFromTheEnd)
{
    HandleModel m (132, 81);
    m.axes[decay] = { 0, 1 };
    layoutHandles (m, Type::ad, Style::withoutHeader, 1000, 500, 0.0f, true, true);
    // The right half plus half a handle; value 0 at the right end.
    EXPECT_EQ (m.areas[decay].getX(), 434);
    EXPECT_EQ (m.areas[decay].getWidth(), 566);
    EXPECT_EQ (m.bounds[decay].getX(), 868);
    EXPECT_EQ (m.areas[sustain], Rect (1000 - 106, 0, 81, 500));

    // Without decay-from-end the decay segment starts at the attack handle.
    m.values[attack] = 1.0f;
    m.axes[decay] = { 0, 0 };
    layoutHandles (m, Type::ad, Style::withoutHeader, 1000, 500, 0.0f, false, true);
    EXPECT_EQ (m.bounds[attack].getX(), 434);
    EXPECT_EQ (m.areas[decay].getX(), 434);
}

TEST (EnvelopeLayout, HeaderMovesTheLevelRangeDown)
{
    HandleModel m (132, 81);
    layoutHandles (m, Type::adsr, Style::withHeader, 1000, 500, 0.0f, true, true);
    // top = 500 * 276 / 1000 - 132 / 2 = 72.
    EXPECT_EQ (m.areas[sustain].getY(), 72);
    EXPECT_EQ (m.areas[sustain].getHeight(), 428);
    EXPECT_EQ (m.areas[attack].getY(), 72 + 25);
}

TEST (EnvelopeLayout, PitchSegmentsChainFromHandleToHandle)
{
    HandleModel m (132, 81);
    for (auto id : { pitchDelayLevel2, pitchAttackLevel3, pitchDecaySustain, pitchReleaseLevel5 })
        m.points[id] = { 1.0f, 0.5f };
    layoutHandles (m, Type::pitch, Style::withoutHeader, 1000, 500, 0.0f, true, false);
    const int g = (1000 + 4 * 132) / 5; // 305
    EXPECT_EQ (m.areas[pitchLevel1], Rect (0, 0, 132, 500));
    EXPECT_EQ (m.areas[pitchDelayLevel2], Rect (0, 0, g, 500));
    EXPECT_EQ (m.areas[pitchAttackLevel3].getX(), g - 132);
    EXPECT_EQ (m.areas[pitchDecaySustain].getX(), 2 * (g - 132));
    // The release starts one segment (less a handle) after the decay/sustain handle.
    EXPECT_EQ (m.areas[pitchReleaseLevel5].getX(), 3 * (g - 132) - 132 + g);
}

TEST (EnvelopeLayout, DADDSRPartialLayoutFollowsTheDelay)
{
    HandleModel m (132, 81);
    m.values[sustain] = 0.5f;
    layoutHandles (m, Type::daddsr, Style::withoutHeader, 1000, 500, 0.5f, true, true);
    const int g = (132 + 4 * 132 + 1000) / 6; // 276
    EXPECT_EQ (m.areas[delay], Rect (0, 500 - (132 + 81) / 2, g, 81));
    EXPECT_EQ (m.areas[attack].getX(), 0);

    // Moving the delay to its end moves every later segment by its travel on the next layout.
    m.values[delay] = 1.0f;
    m.setHandleArea (delay, m.areas[delay]);
    layoutHandles (m, Type::daddsr, Style::withoutHeader, 1000, 500, 0.5f, true, false);
    EXPECT_EQ (m.areas[attack].getX(), g - 132);
    EXPECT_EQ (m.areas[decay1Level1].getX(), g - 132);
    EXPECT_EQ (m.areas[decay].getX(), g - 132);
}

TEST (EnvelopeLayout, DegenerateSizesStayFinite)
{
    for (int type = 0; type <= 7; ++type)
        for (auto [w, h, hw, hh] : { std::array<int, 4> { 0, 0, 0, 0 }, { 10, 10, 500, 900 }, { 1, 1, 0, 0 } })
        {
            HandleModel m (hw, hh);
            layoutHandles (m, (Type) type, Style::withHeader, w, h, 0.5f, true, true);
            Snapshot s;
            s.type = (Type) type;
            s.width = w;
            s.height = h;
            s.bounds = m.bounds;
            s.areas = m.areas;
            const auto box = curvePath (s).getBounds();
            EXPECT_TRUE (std::isfinite (box.getX()) && std::isfinite (box.getBottom())) << type;
        }
}
} // namespace
