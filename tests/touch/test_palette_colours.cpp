/*
 * Pins the numbered palette: fixed colours, greys that take on a tint, entries derived from
 * others, and numbers outside the table. A tint is a hue and a saturation passed with each lookup,
 * or kept by a look-and-feel and applied in its paletteColour. Lookups without a tint give neutral
 * greys, which the look-and-feel test uses to show that no tint leaks out of its object.
 */
#include "touch/PaletteColours.h"
#include "touch/TlxSimpleLookAndFeel.h"

#include <gtest/gtest.h>

TEST (PaletteColours, GreysFollowTheTintTheyAreAskedIn)
{
    const auto neutral = getPaletteColour (9);
    EXPECT_EQ (neutral, juce::Colour (0.0f, 0.0f, 0.12f, 1.0f));
    EXPECT_EQ (neutral.getRed(), neutral.getGreen());
    EXPECT_EQ (neutral.getGreen(), neutral.getBlue());

    // hue 0.57, saturation (1 - 0.12) x 0.15 = 0.132, brightness 0.12
    const auto tinted = getPaletteColour (9, { 0.57f, 0.15f });
    EXPECT_EQ (tinted, juce::Colour (0.57f, 0.132f, 0.12f, 1.0f));
    // Channels have 8 bits, so brightness moves in steps of 1/255, about 0.004. 0.12 x 255 is
    // 30.6, and either neighbour, 30 or 31, is within the tolerance.
    EXPECT_NEAR (tinted.getBrightness(), 0.12f, 0.005f);
    // Hue 0.57 is about 205 degrees, between cyan and blue, so blue must exceed red.
    EXPECT_GT (tinted.getBlue(), tinted.getRed());
    // grey 0.95 (number 1): saturation 0.05 x 0.15
    EXPECT_EQ (getPaletteColour (1, { 0.57f, 0.15f }), juce::Colour (0.57f, 0.0075f, 0.95f, 1.0f));
    // Entries defined through a tinted one keep the tint.
    EXPECT_EQ (getPaletteColour (172, { 0.57f, 0.15f }), getPaletteColour (10, { 0.57f, 0.15f }));
}

// Two editors each have their own look-and-feels: one changing its tint changes nothing the
// other draws, and making a look-and-feel changes no colour outside it.
TEST (PaletteColours, EachLookAndFeelKeepsItsOwnTint)
{
    // Read before either look-and-feel exists, so that a constructor changing the shared palette
    // would show up in the next comparison.
    const auto neutralBefore = getPaletteColour (17);
    TlxSimpleLookAndFeel first, second;
    EXPECT_EQ (getPaletteColour (17), neutralBefore);
    EXPECT_EQ (first.paletteColour (17), getPaletteColour (17, TlxSimpleLookAndFeel::standardTint));
    EXPECT_EQ (second.paletteColour (17), first.paletteColour (17));

    first.setPaletteTint ({ 0.1f, 0.8f });
    EXPECT_NE (first.paletteColour (17), second.paletteColour (17));
    EXPECT_EQ (second.paletteColour (17), getPaletteColour (17, TlxSimpleLookAndFeel::standardTint));
    EXPECT_EQ (getPaletteColour (17), neutralBefore);

    // What each draws follows its own tint.
    auto drawScrollbarButton = [] (TlxSimpleLookAndFeel& lf)
    {
        juce::Image image (juce::Image::ARGB, 20, 20, true);
        juce::Graphics g (image);
        juce::ScrollBar bar (true);
        // Draws the up button of a vertical bar, neither hovered nor pressed. The centre pixel
        // then has palette colour 17, a number that follows the tint.
        lf.drawScrollbarButton (g, bar, 20, 20, 0, true, false, false);
        return image.getPixelAt (10, 10);
    };
    EXPECT_EQ (drawScrollbarButton (first), first.paletteColour (17));
    EXPECT_EQ (drawScrollbarButton (second), second.paletteColour (17));
}

TEST (PaletteColours, NumbersOutsideTheTableAreTransparentBlack)
{
    // 174 is the first number past the table, and the smallest int has no positive counterpart, so
    // a range check that negates its input would overflow on it.
    for (int n : { 174, 1000, -1, std::numeric_limits<int>::min() })
        EXPECT_EQ (getPaletteColour (n).getARGB(), 0x00000000u) << n;
}

TEST (PaletteColours, FixedEntries)
{
    struct Case
    {
        int number;
        // Alpha is the top byte: 0x26 in entry 22 is 38 of 255, about 15 percent.
        juce::uint32 argb;
    };
    // Numbers written together with others in one group, or derived from another, are here too.
    const Case cases[] = { { 0, 0xff151819 },   { 173, 0xff959699 }, { 153, 0xffc7ced1 }, { 78, 0xffc7ced1 },  { 10, 0xffeeeeee },
                           { 3, 0xffffffff },   { 32, 0xff000000 },  { 16, 0xff525257 },  { 118, 0xa6015561 }, { 140, 0x597cd1f4 },
                           { 22, 0x26ff9600 },  { 2, 0xff3c4044 },   { 144, 0xffc7ced1 }, { 37, 0xff000000 },  { 88, 0xffffffff },
                           { 134, 0xffffffff }, { 109, 0xffcc1f3d }, { 119, 0xff81d4f7 }, { 145, 0xff3b3c40 }, { 146, 0xff495157 },
                           { 148, 0xff1a1c1f }, { 158, 0xff2e3034 }, { 159, 0xff3b3d41 }, { 70, 0xff1e2023 },  { 104, 0xff1e2023 },
                           { 41, 0x80b0e0e6 },  { 127, 0x7f2d2f33 }, { 141, 0x59656564 }, { 67, 0xffc8c8c8 },  { 168, 0xffce1f3e },
                           { 62, 0xff3c3d41 },  { 87, 0xff838689 },  { 59, 0xff222327 } };
    for (const auto& c : cases)
        EXPECT_EQ (getPaletteColour (c.number).getARGB(), c.argb) << c.number;
}

TEST (PaletteColours, EntriesDefinedThroughOtherNumbers)
{
    // Darkening divides each channel by 1 + 0.9, so red 0xc7, 199, ends near 104. Using JUCE's own
    // call for the expected value gives it the same rounding.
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

// Alpha is enough to spot an unset entry, because zero alpha is also the answer for numbers
// outside the table. Translucent entries pass, such as number 22 with alpha 38.
TEST (PaletteColours, EveryNumberInTheTableIsSet)
{
    // Only numbers outside 0..173 are transparent black; every entry of the table is opaque
    // or carries its own alpha.
    for (int n = 0; n < numPaletteColours; ++n)
        EXPECT_GT (getPaletteColour (n).getAlpha(), 0) << n;
}
