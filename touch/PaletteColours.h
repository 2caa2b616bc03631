#pragma once

#include <juce_graphics/juce_graphics.h>

// The numbered colour table of the editor's look-and-feels. Numbers 0..173 have a colour; any
// other number gives transparent black. Many entries are "tinted greys" whose hue and
// saturation follow a process-wide base (neutral until the first TlxSimpleLookAndFeel).
constexpr int numPaletteColours = 174;

juce::Colour getPaletteColour (int colourNumber);

// Sets the base hue and saturation of the tinted greys, for the rest of the process.
void setPaletteBaseHueAndSaturation (float hue, float saturation);
