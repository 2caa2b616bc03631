/*
 * Checks the three embedded fader pictures at two levels. The header bytes of the PNG data are
 * read directly for size and format, and the decoded images from FaderImages are sampled at chosen
 * pixels for faces, frames, bands and shadows. The pixel positions depend on the exact artwork, so
 * redrawing or resizing a picture means updating them. Shadows are tested by range, as their exact
 * shade varies.
 */
#include "touch/FaderImages.h"

#include "touch/TouchTestUtilities.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace EmbeddedData
{
extern const unsigned char imageFaderCap[];
extern const unsigned char imageThresholdArrow[];
extern const unsigned char imageMinimalCap[];
} // namespace EmbeddedData

namespace
{
using TouchTest::sameColour;

// Reference colours shared by the tests; the red is used for both the fader cap's band and the
// arrow.
const juce::Colour red (207, 31, 62);
const juce::Colour white (255, 255, 255);

// Width, height, bit depth and colour type from a PNG file's header chunk.
struct PngHeader
{
    int width, height, bitDepth, colourType;
};

// A PNG starts with 8 signature bytes, then the header chunk's 4 byte length and 4 byte type.
// Width therefore begins at byte 16 and height at 20, both with the highest byte first, followed
// by one byte each for bit depth and colour type. The pointer must lead to at least 26 bytes.
PngHeader readHeader (const unsigned char* png)
{
    auto be32 = [png] (int at) { return (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3]; };
    return { be32 (16), be32 (20), png[24], png[25] };
}

// Shadow means dark and partly transparent: a fully clear pixel and an opaque black one both fail.
bool isShadow (juce::Colour c)
{
    return c.getAlpha() > 0 && c.getAlpha() < 255 && c.getRed() < 40 && c.getGreen() < 40 && c.getBlue() < 40;
}
} // namespace

TEST (FaderImages, AreEightBitRgbaPngsOfTheSizesTheDragLengthsNeed)
{
    // Pairs the raw bytes with the decoded image of the same picture, so that both are held to one
    // expected size.
    const struct
    {
        const unsigned char* data;
        juce::Image image;
        int width, height;
    } cases[] = { { EmbeddedData::imageFaderCap, FaderImages::getFaderCap(), 73, 77 },
                  { EmbeddedData::imageThresholdArrow, FaderImages::getThresholdArrow(), 106, 61 },
                  { EmbeddedData::imageMinimalCap, FaderImages::getMinimalCap(), 110, 18 } };

    for (const auto& c : cases)
    {
        // Bit depth and colour type are taken from the file bytes, since the decoded image has its
        // own pixel format and no longer tells them.
        const auto header = readHeader (c.data);
        EXPECT_EQ (header.width, c.width);
        EXPECT_EQ (header.height, c.height);
        EXPECT_EQ (header.bitDepth, 8);
        EXPECT_EQ (header.colourType, 6); // RGBA

        // An image that failed to decode has no pixels, so checking its size would only add noise.
        ASSERT_TRUE (c.image.isValid());
        EXPECT_EQ (c.image.getWidth(), c.width);
        EXPECT_EQ (c.image.getHeight(), c.height);
        EXPECT_TRUE (c.image.hasAlphaChannel());
    }
}

TEST (FaderImages, FaderCapIsAGreyFaceInAWhiteFrameCrossedByARedBand)
{
    const auto cap = FaderImages::getFaderCap();
    EXPECT_TRUE (sameColour (cap.getPixelAt (36, 15), juce::Colour (198, 206, 209)));
    EXPECT_TRUE (sameColour (cap.getPixelAt (36, 50), juce::Colour (198, 206, 209)));
    EXPECT_TRUE (sameColour (cap.getPixelAt (6, 15), white));
    EXPECT_TRUE (sameColour (cap.getPixelAt (66, 50), white));
    EXPECT_TRUE (sameColour (cap.getPixelAt (36, 2), white));
    EXPECT_TRUE (sameColour (cap.getPixelAt (36, 66), white));
    // The band is five rows high and runs across the left frame, the face and the right frame.
    for (int row = 32; row <= 36; ++row)
        for (int x : { 6, 36, 66 })
            EXPECT_TRUE (sameColour (cap.getPixelAt (x, row), red)) << x << ", " << row;
    // Rows 31 and 37 lie directly outside the band, which pins its height to exactly rows 32 to
    // 36.
    EXPECT_FALSE (sameColour (cap.getPixelAt (36, 31), red));
    EXPECT_FALSE (sameColour (cap.getPixelAt (36, 37), red));

    // The corner is fully clear, so the cap does not cover the track behind it there.
    EXPECT_EQ (cap.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_TRUE (isShadow (cap.getPixelAt (69, 40))); // right margin
    EXPECT_TRUE (isShadow (cap.getPixelAt (36, 69))); // bottom margin
}

TEST (FaderImages, ThresholdArrowPointsRightWithARimABandAndAShadow)
{
    const auto arrow = FaderImages::getThresholdArrow();
    EXPECT_TRUE (sameColour (arrow.getPixelAt (30, 27), red));
    EXPECT_TRUE (sameColour (arrow.getPixelAt (60, 10), red));
    EXPECT_TRUE (sameColour (arrow.getPixelAt (4, 27), juce::Colour (242, 108, 99), 8)); // rim on the square left end
    EXPECT_TRUE (sameColour (arrow.getPixelAt (30, 1), juce::Colour (242, 108, 99), 8));
    // A limit instead of 0, because a faint shadow may reach this pixel.
    EXPECT_LT (arrow.getPixelAt (2, 27).getAlpha(), 64);            // left of the square end: at most shadow
    EXPECT_GT (arrow.getPixelAt (94, 27).getAlpha(), 128);          // the tip at mid-height
    EXPECT_LT (arrow.getPixelAt (94, 10).getAlpha(), 255);          // beside the tip, above the slant: no arrow
    EXPECT_TRUE (sameColour (arrow.getPixelAt (85, 11), white, 8)); // outside the upper slanted edge
    EXPECT_TRUE (isShadow (arrow.getPixelAt (40, 57)));
}

TEST (FaderImages, MinimalCapIsAWhiteLineEndingInATab)
{
    const auto cap = FaderImages::getMinimalCap();
    // Three places along the line: it is solid white in rows 7 and 8 and already fully clear in
    // row 5.
    for (int x : { 3, 50, 90 })
    {
        EXPECT_TRUE (sameColour (cap.getPixelAt (x, 7), white)) << x;
        EXPECT_TRUE (sameColour (cap.getPixelAt (x, 8), white)) << x;
        EXPECT_EQ (cap.getPixelAt (x, 5).getAlpha(), 0) << x;
    }
    // At x 103 the tab is white from near the top to row 13 of the 18 rows, far taller than the
    // line.
    for (int y : { 2, 7, 13 })
        EXPECT_TRUE (sameColour (cap.getPixelAt (103, y), white)) << y;
    EXPECT_FALSE (sameColour (cap.getPixelAt (95, 3), white)); // the tab narrows towards the line
    // The shadow falls below the line, three rows under its last white row.
    EXPECT_TRUE (isShadow (cap.getPixelAt (50, 11)));
}
