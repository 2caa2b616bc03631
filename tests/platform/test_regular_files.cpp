/*
 * Checks that file reads are bounded by a byte limit and accept regular files only, through three
 * routes: a whole read, a read of the start, and an object that holds the open descriptor. The two
 * read calls return a result whose success flag, contents, error text and system error are
 * compared with what each case should give. Most cases build their input in a temporary folder of
 * their own, so the tests share no state; the claimed-size case reads a live /proc file instead.
 */
#include "platform/RegularFiles.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/PlainTempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>

namespace
{
using testsupport::PlainTempFolder;

std::string write (const PlainTempFolder& folder, const std::string& name, const std::string& bytes)
{
    const auto path = folder.file (name);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is handed back.
    std::ofstream (path, std::ios::binary) << bytes;
    return path;
}
} // namespace

// Each hostile file is refused by every form of the reader, with the reason, before a byte is
// read: none blocks, none reads a device without end. A file's start may be read from a huge
// file, which is a regular file.
TEST (RegularFiles, HostileFilesAreRefusedWithTheirReason)
{
    PlainTempFolder folder;
    std::size_t made = 0, index = 0;
    for (const auto& hostile : testsupport::hostileFiles())
    {
        SCOPED_TRACE (hostile.what);
        // The index advances even when the case cannot be made, so no two cases share a path.
        const auto path = folder.file (std::to_string (index++) + ".bin");
        if (! hostile.make (path))
            continue;
        ++made;
        // The reason text doubles as the marker of the huge file, the one case whose start can be
        // read and which opens.
        const bool huge = std::string (hostile.reason) == "larger than";

        const auto whole = platform::readRegularFile (path.c_str(), 1 << 20);
        EXPECT_FALSE (whole.ok);
        EXPECT_NE (whole.error.find (hostile.reason), std::string::npos) << whole.error;
        EXPECT_TRUE (whole.contents.empty());

        const auto start = platform::readRegularFileStart (path.c_str(), 16);
        EXPECT_EQ (start.ok, huge) << start.error;
        EXPECT_EQ (start.contents, huge ? std::string (16, '\0') : std::string());

        const platform::RegularFile opened (path.c_str());
        EXPECT_EQ (opened.isOpen(), huge) << opened.error();
        if (huge)
            EXPECT_EQ (opened.sizeWhenOpened(), (std::uint64_t) testsupport::hostileFileSize);
        else
            EXPECT_NE (opened.error().find (hostile.reason), std::string::npos) << opened.error();
    }
    // A skipped case leaves the count short and fails here, so lost coverage does not pass
    // unnoticed.
    EXPECT_EQ (made, testsupport::hostileFiles().size()) << "every case could be made here";
}

TEST (RegularFiles, WholeFilesUpToTheLimitAndNoFurther)
{
    PlainTempFolder folder;
    const auto path = write (folder, "ten.bin", std::string ("0123456789"));

    // The limit is inclusive: ten bytes pass at 10 and are refused at 9.
    EXPECT_EQ (platform::readRegularFile (path.c_str(), 10).contents, "0123456789");
    const auto over = platform::readRegularFile (path.c_str(), 9);
    EXPECT_FALSE (over.ok);
    EXPECT_EQ (over.error, "larger than 9 bytes");
    // Zero because the limit refused the file, not a system call; the missing file below carries
    // ENOENT.
    EXPECT_EQ (over.systemError, 0);
    EXPECT_EQ (platform::readRegularFileStart (path.c_str(), 4).contents, "0123");
    EXPECT_EQ (platform::readRegularFileStart (path.c_str(), 100).contents, "0123456789");

    const auto empty = platform::readRegularFile (write (folder, "empty.bin", "").c_str(), 0);
    EXPECT_TRUE (empty.ok);
    EXPECT_TRUE (empty.contents.empty());

    const auto missing = platform::readRegularFile (folder.file ("missing").c_str(), 10);
    EXPECT_EQ (missing.systemError, ENOENT);
    EXPECT_EQ (platform::readRegularFile (nullptr, 10).error, "no file name");
    EXPECT_EQ (platform::readRegularFile ("", 10).error, "no file name");
}

// The size a file claims is not what bounds the read: files of /proc say 0 and hold more, as a
// file that grows after it was opened does.
TEST (RegularFiles, TheLimitHoldsWhateverTheSizeClaims)
{
    const char* const path = "/proc/self/maps";
    const platform::RegularFile file (path);
    // A non-zero claimed size would leave nothing to prove, so that skips too.
    if (! file.isOpen() || file.sizeWhenOpened() != 0)
        GTEST_SKIP() << "no /proc here";

    const auto small = platform::readRegularFile (path, 64);
    EXPECT_FALSE (small.ok);
    EXPECT_EQ (small.error, "larger than 64 bytes");

    const auto all = platform::readRegularFile (path, 1 << 24);
    ASSERT_TRUE (all.ok) << all.error;
    // More than 64 bytes must exist for the refusal above to be due and for substr to give a full
    // 64.
    EXPECT_GT (all.contents.size(), 64u);
    EXPECT_EQ (platform::readRegularFileStart (path, 64).contents, all.contents.substr (0, 64));
}

TEST (RegularFiles, AnOpenFileOwnsItsDescriptorUntilReleased)
{
    PlainTempFolder folder;
    const auto path = write (folder, "data.bin", "abc");

    platform::RegularFile file (path.c_str());
    ASSERT_TRUE (file.isOpen());
    EXPECT_EQ (file.sizeWhenOpened(), 3u);
    EXPECT_TRUE (file.error().empty());

    platform::RegularFile moved (std::move (file));
    // Asking the moved-from object is deliberate: if it still counted as open, two objects would
    // own one descriptor.
    EXPECT_FALSE (file.isOpen());
    ASSERT_TRUE (moved.isOpen());
    const int fd = moved.release();
    EXPECT_FALSE (moved.isOpen());
    // Four zeroed bytes for three of data: the last stays zero and ends the string compared below.
    char bytes[4] {};
    EXPECT_EQ (::read (fd, bytes, sizeof (bytes)), 3);
    EXPECT_STREQ (bytes, "abc");
    EXPECT_EQ (::close (fd), 0); // released, so still open here
}
