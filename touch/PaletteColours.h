#pragma once

#include <juce_graphics/juce_graphics.h>

// The numbered colour table of the editor's look-and-feels. Numbers 0..173 have a colour; any
// other number gives transparent black. Many entries are "tinted greys" whose hue and
// saturation follow a tint: each look-and-feel keeps its own, so no editor changes another's
// colours; without one they are neutral.
constexpr int numPaletteColours = 174;

struct PaletteTint
{
    float hue = 0.0f;
    float saturation = 0.0f;
};

juce::Colour getPaletteColour (int colourNumber, PaletteTint tint = {});
