#pragma once

#include <juce_graphics/juce_graphics.h>

// The touch widgets draw their images at the size they were made for, centred in the area.
constexpr int centredNoResize = juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize;
