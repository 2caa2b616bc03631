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

// The numbers the code draws with; page files may name any number.
namespace PaletteColourNumber
{
constexpr int toolbar = 1;           // toolbars and menu bars
constexpr int accentText = 3;        // white
constexpr int legacyPanelText = 9;   // text of the old panel files without a colour of their own
constexpr int controlDark = 16;      // scroll-bar tracks and buttons, slider tracks, the touch look's thumbs
constexpr int controlLight = 17;     // scroll-bar arrows, slider thumbs
constexpr int controlMid = 18;       // the far end of the scroll-bar thumb's gradient
constexpr int progressTrack = 46;    // progress bar background
constexpr int menuHighlight = 48;    // the highlighted item of a plain popup menu
constexpr int windowBackground = 72; // the editor window and the touch popup menus
constexpr int verticalToolbar = 75;
constexpr int rowText = 76;
constexpr int selectedRowText = 77;
constexpr int selectedRow = 78;
constexpr int rowSeparator = 79;
constexpr int resizerBar = 95;
constexpr int resizerBackground = 105;
constexpr int resizerBarActive = 106; // under the mouse or dragged
constexpr int popupHighlightText = 152;
constexpr int popupHighlight = 153;
constexpr int popupInnerFrame = 154;
constexpr int squaredTrack = 156;

// Fixed entries that the touch palette and the look-and-feels' own colours are made from, so
// that each value is written once. They are built from plain values: they may be read while the
// library loads.
constexpr int black = 32;
constexpr int white = 88;
constexpr int pale = 78;           // the touch palette's pale base; plain buttons when on
constexpr int lightGrey = 67;      // second text of the touch overlays' title bars
constexpr int padRed = 168;        // mixer-pad values
constexpr int buttonFace = 62;     // plain buttons
constexpr int alertBackground = 8; // alert windows
constexpr int alertText = 87;
constexpr int alertFrame = 59;
} // namespace PaletteColourNumber
