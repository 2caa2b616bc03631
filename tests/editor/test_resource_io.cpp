/*
 * Tests how a relative path is looked up in two folders, the common one and the home one, and how
 * long a found resource is kept. The helper writes text files into either folder, and reads go
 * through a ResourceIO made in the test or through the shared instance. Rewriting a file after a
 * read tells a kept block from a fresh one.
 */
#include "editor/ResourceIO.h"

#include "shell/ContentFolders.h"
#include "shell/HomeSetting.h"

#include "FolderTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
struct ResourceFolders : FolderTest::PrivateFolders
{
    static void write (const juce::File& folder, const juce::String& relative, const juce::String& text)
    {
        auto f = folder.getChildFile (relative);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
    }
};

juce::String asText (const juce::MemoryBlock& block) { return block.toString(); }
} // namespace

TEST_F (ResourceFolders, CommonFolderFirstAndReadOnce)
{
    ResourceIO io;
    write (getCommonResourcesDirectory(), "graphics/a.png", "common");
    write (getHomeResourcesDirectory(), "graphics/a.png", "home");
    write (getHomeResourcesDirectory(), "graphics/deep/b.png", "home b");

    EXPECT_EQ (asText (io.getResource ("graphics/a.png")), "common");
    EXPECT_EQ (asText (io.getResource ("graphics/deep/b.png")), "home b");

    write (getCommonResourcesDirectory(), "graphics/a.png", "changed");
    EXPECT_EQ (asText (io.getResource ("graphics/a.png")), "common"); // read once
}

TEST_F (ResourceFolders, MissingResourcesThrowAndAreSearchedAgain)
{
    ResourceIO io;
    try
    {
        io.getResource ("graphics/none.png");
        FAIL();
    }
    catch (const ResourceMissing& e)
    {
        EXPECT_STREQ (e.what(), "Resource missing: graphics/none.png");
    }

    // The failed lookup must not be remembered: the same object finds the file once it exists.
    write (getHomeResourcesDirectory(), "graphics/none.png", "now");
    EXPECT_EQ (asText (io.getResource ("graphics/none.png")), "now");
    EXPECT_THROW (io.getResource ("../settings.xml"), ResourceMissing);
}

TEST_F (ResourceFolders, TheInstanceIsRebuiltAfterShutdown)
{
    write (getCommonResourcesDirectory(), "x.txt", "x");
    auto* first = &ResourceIO::getInstance();
    EXPECT_EQ (first, &ResourceIO::getInstance());
    EXPECT_EQ (asText (first->getResource ("x.txt")), "x");
    // This destroys the shared instance, so first dangles from here on. Reading y instead of the
    // kept x shows that the instance fetched next is a new one.
    juce::DeletedAtShutdown::deleteAll();
    write (getCommonResourcesDirectory(), "x.txt", "y");
    EXPECT_EQ (asText (ResourceIO::getInstance().getResource ("x.txt")), "y");
}
