#pragma once

#include <juce_graphics/juce_graphics.h>

// The two font families the user interface draws with, carried by the library as data so that
// text looks the same whatever fonts a machine has: Roboto (the editor's look-and-feels) and
// Titillium Web (the touch widgets). Each has eleven faces chosen by a style index; an index
// outside 0..10 gives the regular face (6). The typefaces are made once per process and shared
// by every editor: they never change after they are made, so no editor can see another's use.
namespace Fonts
{
enum Style
{
    black = 0,
    bold = 1,
    boldItalic = 2,
    italic = 3,
    light = 4,
    lightItalic = 5,
    regular = 6,
    medium = 7,       // SemiBold in Titillium Web
    mediumItalic = 8, // SemiBoldItalic in Titillium Web
    thin = 9,
    thinItalic = 10,
    numStyles = 11
};

// Nominal Titillium Web sizes are drawn at this fraction of the font height.
constexpr float titilliumSizeRatio = 0.65746087f;

// The nominal sizes of a touch control's caption and of its value.
constexpr float captionSize = 20.0f;
constexpr float valueSize = 34.0f;

// The font part of a text style: Roboto when the name is exactly "Roboto", else Titillium Web.
struct Description
{
    juce::String name;
    int style = regular;
    float height = 10.0f;
};

juce::Font getRobotoFont (int style, float height);
juce::Font getTitilliumFont (int style, float height);
juce::Font getFont (const Description& description);

// Style index of a style name (case-sensitive); unknown names give 6.
int getStyleIndex (const juce::String& styleName);

// JUCE style flags 1 bold, 2 italic, 3 both, anything else regular; at height - 0.5.
juce::Font getRobotoFontForStyleFlags (int juceStyleFlags, float height);

// The embedded sans-serif that stands in for "Arial" on systems without it.
juce::Typeface::Ptr getSansSerifStandIn (bool bold, bool italic);

// Whether a family's cache currently exists (it is deleted at the framework's shut-down).
bool hasRobotoCache();
} // namespace Fonts
