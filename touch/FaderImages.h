#pragma once

#include <juce_graphics/juce_graphics.h>

// The built-in images of the fader overlays, decoded once into the image store. Their
// heights set the fader drag lengths: the cap is 73 x 77, the threshold arrow 106 x 61 and the
// minimal cap 110 x 18 pixels.
namespace FaderImages
{
juce::Image getFaderCap();
juce::Image getThresholdArrow();
juce::Image getMinimalCap();
} // namespace FaderImages
