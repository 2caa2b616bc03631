/*
 * Writes a small PNG under the home resources folder and reads it back by its name relative to the
 * graphics folder, without the extension. A second test asks for a name that was never written,
 * first directly and then through the look and feel. Each test makes its own ResourceGraphics, so
 * no image is carried from one to the other.
 */
#include "editor/ResourceGraphics.h"
#include "editor/ResourceIO.h"

#include "shell/ContentFolders.h"
#include "shell/HomeSetting.h"

#include "FolderTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
struct GraphicsFolders : FolderTest::PrivateFolders
{
    static void writePng (const juce::String& relative, int w, int h, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        image.clear (image.getBounds(), colour);
        auto file = getHomeResourcesDirectory().getChildFile (relative);
        // The stream creates the file but not its folders, so these must exist first.
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
};
} // namespace

TEST_F (GraphicsFolders, GraphicsAreThePngFilesBelowGraphicsDecodedOnce)
{
    writePng ("graphics/filebrowser/file-folder.png", 5, 3, juce::Colours::orange);
    ResourceGraphics graphics;
    const auto first = graphics.loadGraphic ("filebrowser/file-folder");
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (0, 0, 5, 3));
    EXPECT_EQ (first.getPixelAt (2, 1), juce::Colours::orange);
    // Equal pixel data pointers mean the second call returned the very image decoded before, not
    // an equal copy.
    EXPECT_EQ (graphics.loadGraphic ("filebrowser/file-folder").getPixelData(), first.getPixelData());
}

TEST_F (GraphicsFolders, AMissingGraphicThrowsButTheLookAndFeelDrawsOnWithoutIt)
{
    ResourceGraphics graphics;
    try
    {
        graphics.loadGraphic ("filebrowser/file-rex");
        ADD_FAILURE() << "no exception";
    }
    catch (const ResourceMissing& e)
    {
        EXPECT_STREQ (e.what(), "Resource missing: graphics/filebrowser/file-rex.png");
    }

    TlxLookAndFeel lookAndFeel (&graphics);
    EXPECT_FALSE (lookAndFeel.loadGraphic ("filebrowser/file-rex").isValid());
}
