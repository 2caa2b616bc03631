/*
 * Pins down how the two file readers, KalixFile_stdio and TLXKalixFile, and the byte reader
 * PosixFileIO treat the same paths. Each test writes its own content into a temporary folder,
 * opens it through one or more readers and compares what they report. The KalixFile readers signal
 * failure by a null pointer or a closed object, while PosixFileIO returns a code with a message.
 * The tests therefore record where the readers differ, on empty files, short reads and very large
 * files, as much as where they agree.
 */
#include "content/KalixFile.h"
#include "test_content_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

using contenttest::TempFolder;

namespace
{
std::string makeFile (const TempFolder& folder, const std::string& name, const std::string& content)
{
    const auto path = folder.file (name);
    bankwriter::writeFile (path, content);
    return path;
}
} // namespace

TEST (ContentFile, EmptyFileIsClosedForStdioButOpenForTlx)
{
    TempFolder folder;
    const auto path = makeFile (folder, "empty.bin", "");

    // With no bytes in the file, openForReading gives no object at all, so a caller of this
    // function has to test the pointer.
    EXPECT_EQ (KalixFile_stdio::openForReading (path.c_str()), nullptr);

    KalixFileFactory defaults;
    // The factory reports the same refusal differently: it returns an object that is not open.
    // Callers of the factory must ask isOpen and also own the object, hence the unique_ptr.
    std::unique_ptr<KalixFile> stdio (defaults.open (path.c_str(), "rb"));
    ASSERT_NE (stdio, nullptr);
    EXPECT_FALSE (stdio->isOpen());

    TLXKalixFile tlx (path.c_str(), "rb");
    EXPECT_TRUE (tlx.isOpen());
    EXPECT_EQ (tlx.size(), 0);
}

TEST (ContentFile, FoldersAndMissingPathsAreNotOpen)
{
    TempFolder folder;
    for (const auto& path : { folder.path, folder.file ("missing.bin") })
    {
        SCOPED_TRACE (path);
        EXPECT_FALSE (TLXKalixFile (path.c_str(), "rb").isOpen());
        EXPECT_FALSE (TLXKalixFile (path.c_str(), "r").isOpen());
        EXPECT_EQ (KalixFile_stdio::openForReading (path.c_str()), nullptr);
        // A failed open through this factory still yields an object, and that object has to stay
        // usable: size 0, reads of 0 bytes and a refused seek instead of a crash.
        std::unique_ptr<KalixFile> viaFactory (TLXKalixFileFactory().open (path.c_str(), "rb"));
        EXPECT_FALSE (viaFactory->isOpen());
        EXPECT_EQ (viaFactory->size(), 0);
        char byte;
        EXPECT_EQ (viaFactory->read (&byte, 1), 0);
        EXPECT_FALSE (viaFactory->seek (0));
    }
}

TEST (ContentFile, OtherModesOpenNothing)
{
    TempFolder folder;
    const auto path = makeFile (folder, "data.bin", "abc");
    EXPECT_FALSE (TLXKalixFile (path.c_str(), "wb").isOpen());
    EXPECT_TRUE (TLXKalixFile (path.c_str(), "r").isOpen());
}

TEST (ContentFile, TextAskedForWithRIsReadInByteMode)
{
    TempFolder folder;
    const auto path = makeFile (folder, "tune.tun", "note 60=6010\r\nnote 61=6100\n");
    std::unique_ptr<KalixFile> file (TLXKalixFileFactory().open (path.c_str(), "r"));
    ASSERT_TRUE (file->isOpen());
    // The size counts both line endings as stored: 14 bytes for the first line with its CR LF and
    // 13 for the second with its LF, 27 together. Text translation would lose the CR.
    EXPECT_EQ (file->size(), 27);

    char line[64];
    ASSERT_TRUE (file->readLine (line, sizeof (line)));
    EXPECT_STREQ (line, "note 60=6010\r\n");
    ASSERT_TRUE (file->readLine (line, sizeof (line)));
    EXPECT_STREQ (line, "note 61=6100\n");
    // The end of the file is signalled by a false return, so a loop over readLine ends without
    // asking for the size.
    EXPECT_FALSE (file->readLine (line, sizeof (line)));
}

TEST (ContentFile, ReadLineStopsAtMaximumLength)
{
    TempFolder folder;
    const auto path = makeFile (folder, "long.txt", "abcdefgh\n");
    // The cast gives both list entries the type KalixFile*, which a braced list in a range-for
    // needs to deduce its element type.
    for (KalixFile* raw : { static_cast<KalixFile*> (new TLXKalixFile (path.c_str(), "rb")), KalixFileFactory().open (path.c_str(), "rb") })
    {
        std::unique_ptr<KalixFile> file (raw);
        // Five bytes leave room for four characters and the terminator, so "abcdefgh" comes back
        // as "abcd".
        char line[5];
        ASSERT_TRUE (file->readLine (line, sizeof (line)));
        EXPECT_STREQ (line, "abcd");
    }
}

TEST (ContentFile, ReadsPastTheEndReturnFewerBytes)
{
    TempFolder folder;
    const auto path = makeFile (folder, "ten.bin", "0123456789");

    for (KalixFile* raw : { static_cast<KalixFile*> (new TLXKalixFile (path.c_str(), "rb")),
                            static_cast<KalixFile*> (KalixFile_stdio::openForReading (path.c_str())) })
    {
        std::unique_ptr<KalixFile> file (raw);
        ASSERT_TRUE (file->isOpen());
        EXPECT_EQ (file->size(), 10);
        ASSERT_TRUE (file->seek (6));
        // The zero fill supplies the terminator that the string comparison needs, because read
        // adds none of its own to the four bytes left after position 6.
        char buffer[16] {};
        EXPECT_EQ (file->read (buffer, 16), 4);
        EXPECT_STREQ (buffer, "6789");
    }

    PosixFileIO io;
    ASSERT_TRUE (io.open (path.c_str(), "rb").ok());
    EXPECT_EQ (io.size(), 10);
    char buffer[16];
    int64_t got = 0;
    auto result = io.read (buffer, 8, got);
    EXPECT_EQ (result.code, 0);
    EXPECT_EQ (got, 8);
    // Only 2 of the 10 bytes remain after the first read of 8. A short read gives -1 with an empty
    // message, which sets it apart from a real failure, and got still tells how many bytes are
    // valid.
    result = io.read (buffer, 8, got);
    EXPECT_EQ (result.code, -1);
    EXPECT_TRUE (result.message.empty());
    EXPECT_EQ (got, 2);
}

TEST (ContentFile, PosixFileIoReportsWithResultRecords)
{
    TempFolder folder;
    const auto first = makeFile (folder, "first.bin", "first");
    const auto second = makeFile (folder, "second.bin", "second file");

    EXPECT_EQ (platform::E_FAIL, static_cast<int32_t> (0x80004005u));
    EXPECT_EQ (platform::E_ACCESSDENIED, static_cast<int32_t> (0x80070005u));

    PosixFileIO io;
    char buffer[8];
    int64_t got = 0;
    auto result = io.read (buffer, 1, got);
    EXPECT_EQ (result.code, platform::E_FAIL);
    EXPECT_EQ (result.message, "File Not Opened");

    result = io.open (folder.file ("missing.bin").c_str(), "rb");
    EXPECT_EQ (result.code, platform::E_FAIL);
    EXPECT_EQ (result.message, "Error Opening File");

    // For the same missing path FOpen answers with another code than open and with no message, so
    // callers cannot swap the two and keep their error handling.
    result = io.FOpen (folder.file ("missing.bin").c_str(), "rb");
    EXPECT_EQ (result.code, platform::E_ACCESSDENIED);
    EXPECT_TRUE (result.message.empty());

    ASSERT_TRUE (io.open (first.c_str(), "rb").ok());
    result = io.open (second.c_str(), "rb");
    EXPECT_EQ (result.code, platform::E_FAIL);
    EXPECT_EQ (result.message, "File Already Opened");
    result = io.FOpen (second.c_str(), "rb");
    EXPECT_EQ (result.message, "File Already Opened");

    // The first file stays open, with its size and its content.
    EXPECT_EQ (io.size(), 5);
    ASSERT_TRUE (io.read (buffer, 5, got).ok());
    EXPECT_EQ (std::string (buffer, 5), "first");

    // The read above consumed all five bytes, so readLine starts at the end of the file and has
    // nothing to return.
    result = io.readLine (buffer, sizeof (buffer));
    EXPECT_EQ (result.code, platform::E_FAIL);
    EXPECT_EQ (result.message, "Error Reading Line");

    io.close();
    io.close(); // harmless
    EXPECT_FALSE (io.isOpen());
}

TEST (ContentFile, FilesOf2GiBOrMoreAreRefused)
{
    TempFolder folder;
    const auto path = folder.file ("huge.bin");
    const int fd = ::open (path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE (fd, 0);
    // Sparse: no disk space is used.
    const bool sized = ::ftruncate (fd, static_cast<off_t> (INT32_MAX) + 1) == 0;
    ::close (fd);
    if (! sized)
        GTEST_SKIP() << "no sparse files here";

    // The file has 2147483648 bytes, one more than a signed 32-bit size can hold, so this is the
    // smallest size that must be refused.
    EXPECT_EQ (KalixFile_stdio::openForReading (path.c_str()), nullptr);
    EXPECT_FALSE (TLXKalixFile (path.c_str(), "rb").isOpen());

    PosixFileIO io;
    ASSERT_TRUE (io.open (path.c_str(), "rb").ok());
    EXPECT_EQ (io.size(), static_cast<int64_t> (INT32_MAX) + 1); // the byte reader itself is 64-bit
}
