/*
 * Checks that decoded images are shared, that bad input gives an invalid image, and that the store
 * can be rebuilt after JUCE's shutdown objects are deleted. Pictures are encoded to PNG in memory,
 * or come from FaderImages, whose first request brings the store into being.
 */
#include "touch/FaderImages.h"
#include "touch/ImageStore.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace
{
juce::MemoryBlock pngOf (juce::Colour colour, int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}
} // namespace

TEST (ImageStore, DecodesEachBlockOnceAndKeysItByAddress)
{
    const auto red = pngOf (juce::Colours::red, 3, 2);
    const auto blue = pngOf (juce::Colours::blue, 5, 4);

    auto a = ImageStore::fromMemory (red.getData(), red.getSize());
    auto b = ImageStore::fromMemory (red.getData(), red.getSize());
    auto c = ImageStore::fromMemory (blue.getData(), blue.getSize());
    ASSERT_TRUE (a.isValid() && c.isValid());
    // Equal pixel data pointers show that both images share one decoded picture; equal colours
    // alone would not prove it.
    EXPECT_EQ (a.getPixelData(), b.getPixelData()); // shared, not decoded twice
    EXPECT_EQ (a.getWidth(), 3);
    EXPECT_EQ (c.getWidth(), 5);
    EXPECT_EQ (c.getPixelAt (1, 1), juce::Colours::blue);
}

TEST (ImageStore, UndecodableOrEmptyDataGivesAnInvalidImage)
{
    const char junk[] = "not an image at all";
    EXPECT_FALSE (ImageStore::fromMemory (junk, sizeof (junk)).isValid());
    // Null with a non-zero size and a real pointer with size zero are separate cases, and each
    // must be refused.
    EXPECT_FALSE (ImageStore::fromMemory (nullptr, 10).isValid());
    EXPECT_FALSE (ImageStore::fromMemory (junk, 0).isValid());
}

// Deletes the framework's shut-down objects mid-process; each ctest test runs in its own process.
TEST (ImageStore, GoesWithTheFrameworksShutdownAndBuildsAfreshAfter)
{
    const auto before = FaderImages::getFaderCap();
    ASSERT_TRUE (before.isValid());
    EXPECT_TRUE (ImageStore::exists());

    juce::DeletedAtShutdown::deleteAll();
    EXPECT_FALSE (ImageStore::exists());
    // An image handed out before keeps its own pixels.
    EXPECT_TRUE (before.isValid());

    const auto after = FaderImages::getFaderCap();
    EXPECT_TRUE (ImageStore::exists());
    EXPECT_EQ (after.getBounds(), before.getBounds());
    // The first image is still alive and holds its pixels, so their address cannot have been
    // reused and a different pointer proves a new decode.
    EXPECT_NE (after.getPixelData(), before.getPixelData());
}
