#pragma once

#include <juce_graphics/juce_graphics.h>

// The built-in images of the numeric editors, keypads, title bars, text fields and window
// buttons, decoded once into the image store. Widgets draw them centred at their own size.
namespace TouchWidgetImages
{
juce::Image getMinusButton();     // 184 x 91
juce::Image getPlusButton();      // 184 x 91
juce::Image getBackspace();       // 55 x 37
juce::Image getTimesTwo();        // 55 x 38
juce::Image getDivideByTwo();     // 35 x 39
juce::Image getInvertSign();      // 63 x 43
juce::Image getTick();            // 29 x 28, drawn as a mask
juce::Image getBackArrow();       // 32 x 33
juce::Image getClearButton();     // 40 x 40
juce::Image getCloseButton();     // 15 x 15, a window's close button at rest
juce::Image getCloseButtonDown(); // 15 x 15, pressed
} // namespace TouchWidgetImages
