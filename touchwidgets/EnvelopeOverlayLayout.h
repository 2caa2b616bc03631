#pragma once

#include "touch/DefinitionNames.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>

// Where the full-page envelope editor puts its envelope, its row of numeric fields, the "DECAY
// FROM" selector and the touch targets under them, for each envelope type. Pure geometry.
namespace EnvelopeOverlayLayout
{
using Type = DefinitionNames::EnvelopeType;

enum Field
{
    delay,
    attack,
    attackShape,
    hold,
    decay1,
    decay1Shape,
    level1,
    decay,
    decayShape,
    sustain,
    fade,
    release,
    releaseShape,
    pitchLevel1,
    pitchDelay,
    pitchLevel2,
    pitchAttack,
    pitchLevel3,
    pitchDecay,
    pitchSustain,
    pitchRelease,
    pitchLevel5,
    numFields
};

// The value entry each field shows (0 ... 0.1 scaled to 0 ... 127).
int getEntry (Field);
juce::String getCaption (Field, Type);
// Whether the field is shown for the type; the decay-1 shape field is never switched.
bool isShown (Field, Type);

struct Layout
{
    juce::Rectangle<int> envelope;
    // Bounds given to fields for this type; fields without keep their last bounds.
    std::array<std::optional<juce::Rectangle<int>>, numFields> fields;
    std::optional<juce::Rectangle<int>> decayFromSelector;
    // The targets tiling the band under the shown fields, and those of "Start" and "End".
    std::array<std::optional<juce::Rectangle<int>>, numFields> fieldTargets;
    std::optional<juce::Rectangle<int>> startTarget, endTarget;
};

Layout compute (Type, int contentWidth, int contentHeight);
} // namespace EnvelopeOverlayLayout
