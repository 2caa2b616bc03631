/*
 * Turns an envelope type and a content size into the rectangles of the full-page editor, and tells
 * which caption, value entry and visibility each field has. The layout runs in a fixed order: the
 * envelope area first, then a left-to-right row of fields for the type, then the fields' bounds,
 * and last the touch targets, which are derived from those bounds. Nothing is kept between calls,
 * so a new size or type simply needs a new layout.
 */
#include "touchwidgets/EnvelopeOverlayLayout.h"

#include <vector>

namespace EnvelopeOverlayLayout
{
namespace
{
// One row of the table below, which is indexed directly by Field. A field added to or moved in
// that enum needs the same change here, or captions and entries shift to the wrong fields.
struct FieldInfo
{
    const char* caption;
    const char* multiStageCaption;
    // Matches the numbering of EnvelopeParameterValues::Entry, which differs from the Field order:
    // the attack shape is field 2 but entry 19. Entry 9, the switch, has no field.
    int entry;
};

// Captions, the multi-stage type's captions and the entries, by field.
const FieldInfo fieldInfo[numFields] = {
    { "DELAY", "DELAY", 0 },       { "ATTACK", "ATTACK", 1 },      { "A SHAPE", "A CURVE", 19 }, { "HOLD", "HOLD", 2 },
    { "DECAY 1", "DECAY 1", 3 },   { "D1 SHAPE", "D1 CURVE", 20 }, { "LEVEL 1", "LEVEL 1", 4 },  { "DECAY", "DECAY 2", 5 },
    { "D SHAPE", "D2 CURVE", 21 }, { "SUSTAIN", "SUSTAIN", 6 },    { "FADE", "FADE", 7 },        { "RELEASE", "RELEASE", 8 },
    { "R SHAPE", "R CURVE", 22 },  { "LEVEL 1", "LEVEL 1", 10 },   { "DELAY", "DELAY", 11 },     { "LEVEL 2", "LEVEL 2", 12 },
    { "ATTACK", "ATTACK", 13 },    { "LEVEL 3", "LEVEL 3", 14 },   { "DECAY", "DECAY", 15 },     { "SUSTAIN", "SUSTAIN", 16 },
    { "RELEASE", "RELEASE", 17 },  { "LEVEL 5", "LEVEL 5", 18 },
};

// Only the left edge varies within a row; top, width and height are common to the whole row.
struct Placed
{
    Field field;
    int x;
};
} // namespace

// The argument must be a real field: numFields would read past the table.
int getEntry (Field f) { return fieldInfo[f].entry; }

juce::String getCaption (Field f, Type t)
{
    return DefinitionNames::envelopeIsDADDSR (t) ? fieldInfo[f].multiStageCaption : fieldInfo[f].caption;
}

bool isShown (Field f, Type t)
{
    using namespace DefinitionNames;
    switch (f)
    {
        case delay:
        case decay1:
        case level1: return envelopeIsDADDSR (t);
        case attack:
        case decay: return envelopeHasAttackAndDecay (t);
        case attackShape:
        case decayShape: return envelopeHasAttackAndDecayShape (t);
        case hold: return envelopeHasHold (t);
        case decay1Shape: return true;
        case sustain: return envelopeHasSustain (t);
        case fade: return envelopeHasFade (t);
        case release: return envelopeHasRelease (t);
        case releaseShape: return envelopeHasReleaseShape (t);
        case numFields: return false;
        // The nine pitch fields end up here, and so would a new field without a case of its own.
        default: return envelopeIsPitch (t);
    }
}

Layout compute (Type type, int a, int b)
{
    Layout layout;
    // The width is what remains after two truncated margins, so both sides stay equal: a width of
    // 1005 gives margins of 100 and an envelope of 805.
    layout.envelope = { a / 10, b * 5 / 100, a - 2 * (a / 10), b * 7 / 10 };

    // Multiplying before dividing keeps the precision of the integer arithmetic: a height of 600
    // gives a top of 466 and, below, a field height of 69.
    const int y = b * 777 / 1000;
    const int u = b * 115 / 1000;
    const int k = type == Type::pitch ? 62 : (type == Type::daddsr ? 55 : 86);
    const int o = a * k / 1000;
    // The step from one field to the next: the field width plus a fixed gap of 40 pixels. The rows
    // written with multiples of the width follow the same step.
    const int g = o + 40;

    // The longest row: the delay envelope's eleven fields.
    constexpr int longestRow = 11;
    // Must be filled from left to right, since the target tiling below treats adjacent elements as
    // neighbours on screen.
    std::vector<Placed> row;
    // Room for the longest row up front. Assigning a list to an empty vector made GCC 12 warn
    // (-Wnonnull) about copying to its null storage, which the assignment never does.
    row.reserve (longestRow);
    switch (type)
    {
        case Type::ad:
            row = {
                { attack, a * 184 / 1000 }, { attackShape, a * 318 / 1000 }, { decay, a * 452 / 1000 }, { decayShape, a * 586 / 1000 }
            };
            layout.decayFromSelector = juce::Rectangle<int> (a * 720 / 1000, y, 2 * o, b * 15 / 100);
            break;
        case Type::ahds:
            row = { { attack, 220 },        { attackShape, o + 260 },    { hold, 2 * o + 300 },
                    { decay, 3 * o + 340 }, { decayShape, 4 * o + 380 }, { sustain, 5 * o + 420 } };
            break;
        case Type::ahdsr:
            row = { { attack, 50 },           { attackShape, o + 90 },      { hold, 2 * o + 130 },
                    { decay, 3 * o + 170 },   { decayShape, 4 * o + 210 },  { sustain, 5 * o + 250 },
                    { release, 6 * o + 290 }, { releaseShape, 7 * o + 330 } };
            break;
        case Type::adsr:
            row = { { attack, 50 },           { attackShape, o + 90 },  { decay, 2 * o + 130 },       { decayShape, 3 * o + 170 },
                    { sustain, 4 * o + 210 }, { release, 5 * o + 250 }, { releaseShape, 6 * o + 290 } };
            break;
        case Type::adsfr:
            row = { { attack, a * 184 / 1000 },
                    { decay, a * 318 / 1000 },
                    { sustain, a * 452 / 1000 },
                    { fade, a * 586 / 1000 },
                    { release, a * 720 / 1000 } };
            // Hidden for this type, but placed all the same.
            layout.fields[hold] = juce::Rectangle<int> (a * 318 / 1000, y, o, u);
            layout.decayFromSelector = juce::Rectangle<int> (a * 720 / 1000, y, 2 * o, b * 15 / 100);
            break;
        case Type::pitch:
            // Relies on the pitch fields being nine consecutive values of Field, from pitchLevel1
            // to pitchLevel5.
            for (int i = 0; i < 9; ++i)
                row.push_back ({ (Field) (pitchLevel1 + i), (i + 1) * g });
            break;
        case Type::daddsr:
        {
            // Listed by hand because hold and fade are missing from this type, so its fields are
            // no unbroken run of the enum.
            const Field order[longestRow] = { delay, attack,     attackShape, decay1,  decay1Shape, level1,
                                              decay, decayShape, sustain,     release, releaseShape };
            for (int i = 0; i < longestRow; ++i)
                row.push_back ({ order[i], 30 + i * g });
            break;
        }
    }

    for (const auto& p : row)
        layout.fields[p.field] = juce::Rectangle<int> (p.x, y, o, u);

    // Targets tile the band without gaps: boundaries halfway between neighbouring fields.
    const bool tallBand = type == Type::ad || type == Type::adsfr;
    // The tall band fills the page from the envelope's lower edge down; the other types get
    // targets only as high as the fields.
    const int bandTop = tallBand ? layout.envelope.getBottom() : y;
    const int bandBottom = tallBand ? b : y + u;
    const bool selectorTiles = type == Type::ad;

    const auto boundary = [] (juce::Rectangle<int> l, juce::Rectangle<int> r) { return (l.getRight() + r.getX()) / 2; };
    for (size_t i = 0; i < row.size(); ++i)
    {
        // Every field in the row received its bounds in the loop above, so reading the optionals
        // here and for the neighbours is valid.
        const auto here = *layout.fields[row[i].field];
        // The outer targets extend to the envelope's edges. With the ad type at width 1000, the
        // attack field spans 184 to 270 and the next starts at 318, so its target runs from 100 to
        // 294, where the next one begins.
        const int left = i == 0 ? layout.envelope.getX() : boundary (*layout.fields[row[i - 1].field], here);
        int right = layout.envelope.getRight();
        if (i + 1 < row.size())
            right = boundary (here, *layout.fields[row[i + 1].field]);
        else if (selectorTiles)
            right = boundary (here, *layout.decayFromSelector);
        layout.fieldTargets[row[i].field] = juce::Rectangle<int>::leftTopRightBottom (left, bandTop, right, bandBottom);
    }

    if (selectorTiles)
    {
        const auto selector = *layout.decayFromSelector;
        // Continues where the last field's target ended. At width 1000 the start target spans 696
        // to 806, the selector's middle, and the end target goes on to the page edge at 1000
        // rather than the envelope's edge at 900.
        const int start = boundary (*layout.fields[row.back().field], selector);
        const int middle = selector.getX() + selector.getWidth() / 2;
        layout.startTarget = juce::Rectangle<int>::leftTopRightBottom (start, bandTop, middle, bandBottom);
        layout.endTarget = juce::Rectangle<int>::leftTopRightBottom (middle, bandTop, a, bandBottom);
    }
    return layout;
}
} // namespace EnvelopeOverlayLayout
