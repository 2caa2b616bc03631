#include "touch/PaletteColours.h"
#include "touch/TlxSimpleLookAndFeel.h"

#include <gtest/gtest.h>

// The tinted greys follow a process-wide base that the first TlxSimpleLookAndFeel sets, so
// this file runs as a process of its own and checks the colours before and after.
TEST (PaletteColours, GreysAreNeutralUntilTheFirstSimpleLookAndFeel)
{
    const auto before = getPaletteColour (9);
    EXPECT_EQ (before, juce::Colour (0.0f, 0.0f, 0.12f, 1.0f));
    EXPECT_EQ (before.getRed(), before.getGreen());
    EXPECT_EQ (before.getGreen(), before.getBlue());

    {
        TlxSimpleLookAndFeel lookAndFeel;
    }

    // hue 0.57, saturation (1 - 0.12) x 0.15 = 0.132, brightness 0.12
    const auto after = getPaletteColour (9);
    EXPECT_EQ (after, juce::Colour (0.57f, 0.132f, 0.12f, 1.0f));
    EXPECT_NEAR (after.getBrightness(), 0.12f, 0.005f);
    EXPECT_GT (after.getBlue(), after.getRed());
    // grey 0.95 (number 1): saturation 0.05 x 0.15
    EXPECT_EQ (getPaletteColour (1), juce::Colour (0.57f, 0.0075f, 0.95f, 1.0f));
}

TEST (PaletteColours, NumbersOutsideTheTableAreTransparentBlack)
{
    for (int n : { 174, 1000, -1, std::numeric_limits<int>::min() })
        EXPECT_EQ (getPaletteColour (n).getARGB(), 0x00000000u) << n;
}

TEST (PaletteColours, FixedEntries)
{
    struct Case
    {
        int number;
        juce::uint32 argb;
    };
    const Case cases[] = { { 0, 0xff151819 },  { 173, 0xff959699 }, { 153, 0xffc7ced1 }, { 78, 0xffc7ced1 },  { 10, 0xffeeeeee },
                           { 3, 0xffffffff },  { 32, 0xff000000 },  { 16, 0xff525257 },  { 118, 0xa6015561 }, { 140, 0x597cd1f4 },
                           { 22, 0x26ff9600 }, { 2, 0xff3c4044 },   { 144, 0xffc7ced1 } };
    for (const auto& c : cases)
        EXPECT_EQ (getPaletteColour (c.number).getARGB(), c.argb) << c.number;
}

TEST (PaletteColours, EntriesDefinedThroughOtherNumbers)
{
    EXPECT_EQ (getPaletteColour (154), juce::Colour (0xffc7ced1).darker (0.9f));
    EXPECT_EQ (getPaletteColour (172), getPaletteColour (10));
    EXPECT_EQ (getPaletteColour (34), juce::Colour (30, 84, 97));
    EXPECT_EQ (getPaletteColour (60), juce::Colour (34, 35, 39));
    EXPECT_EQ (getPaletteColour (171), juce::Colour (34, 35, 39));
    EXPECT_EQ (getPaletteColour (63), juce::Colour (0xffbabcbe));
    EXPECT_EQ (getPaletteColour (98), juce::Colour (30, 32, 35));
    EXPECT_EQ (getPaletteColour (55), juce::Colour (0xff303e48).brighter (0.16f));
    EXPECT_EQ (getPaletteColour (48), juce::Colours::orange.darker (0.2f));
}

TEST (PaletteColours, EveryNumberInTheTableIsSet)
{
    // Only numbers outside 0..173 are transparent black; every entry of the table is opaque
    // or carries its own alpha.
    for (int n = 0; n < numPaletteColours; ++n)
        EXPECT_GT (getPaletteColour (n).getAlpha(), 0) << n;
}
