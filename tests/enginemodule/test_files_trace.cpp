/*
 * Checks file access on real files in a temporary folder, and the trace output through a sink that
 * collects text. Files are opened directly or through a path handler, which goes through a
 * replaceable open hook. That hook and the debug sink are global, so tests that swap them must put
 * them back, or later tests would run with the wrong ones.
 */
#include "enginemodule/Y7File.h"
#include "platform/DebugOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

using namespace Zel::Y7M;

namespace
{
class TempFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Process id and test name make the folder unique, so test runs side by side don't delete
        // each other's files.
        folder =
            std::filesystem::temp_directory_path()
            / ("enginemodule_files_" + std::to_string (::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories (folder);
    }

    void TearDown() override { std::filesystem::remove_all (folder); }

    std::string writeFile (const char* name, const std::string& content)
    {
        const auto path = (folder / name).string();
        // The temporary stream is closed at the end of this statement, so the content is in the
        // file before the path is returned.
        std::ofstream (path, std::ios::binary) << content;
        return path;
    }

    std::filesystem::path folder;
};
} // namespace

TEST_F (TempFolder, ReadsNeverPassTheMeasuredSize)
{
    const auto path = writeFile ("ten.bin", "0123456789");
    std::unique_ptr<Y7File> file (openStdioFile (path.c_str(), 0));
    ASSERT_NE (file, nullptr);
    EXPECT_EQ (file->getSize(), 10);

    char buffer[128] = {};
    EXPECT_EQ (file->read (buffer, 4), 4);
    EXPECT_EQ (std::string (buffer, 4), "0123");
    EXPECT_EQ (file->read (buffer, 4), 4);
    // Just two of the ten bytes are left, so the read is cut short and reports what it delivered.
    EXPECT_EQ (file->read (buffer, 4), 2);
    EXPECT_EQ (std::string (buffer, 2), "89");
    EXPECT_EQ (file->getPosition(), 10);
    EXPECT_EQ (file->read (buffer, 4), 0);
    EXPECT_EQ (file->getPosition(), 10);

    EXPECT_TRUE (file->seek (3));
    EXPECT_EQ (file->read (buffer, 100), 7);
    EXPECT_EQ (std::string (buffer, 7), "3456789");

    // A negative length, or a position past the end, reads nothing.
    EXPECT_TRUE (file->seek (0));
    EXPECT_EQ (file->read (buffer, -5), 0);
    // Seeking past the end succeeds; it is the read that finds nothing. A negative target fails
    // and leaves the position at -1.
    EXPECT_TRUE (file->seek (50));
    EXPECT_EQ (file->read (buffer, 10), 0);
    EXPECT_FALSE (file->seek (-1));
    EXPECT_EQ (file->getPosition(), -1);
}

TEST_F (TempFolder, MissingFilesGiveNull)
{
    EXPECT_EQ (openStdioFile ((folder / "missing.bin").string().c_str(), 0), nullptr);
    // Opening for writing doesn't create missing folders.
    EXPECT_EQ (openStdioFile ((folder / "no" / "such" / "folder.bin").string().c_str(), 1), nullptr);
    EXPECT_EQ (openStdioFile (nullptr, 0), nullptr);
}

TEST_F (TempFolder, WritesCountTheirPosition)
{
    const auto path = (folder / "out.bin").string();
    {
        // The inner scope destroys the file, and so closes it, before the content is read back
        // below.
        std::unique_ptr<Y7File> file (openStdioFile (path.c_str(), 1));
        ASSERT_NE (file, nullptr);
        EXPECT_EQ (file->getSize(), 0);
        EXPECT_TRUE (file->write ("hello", 5));
        EXPECT_EQ (file->getPosition(), 5);
        EXPECT_FALSE (file->write ("x", -1));
        EXPECT_EQ (file->getPosition(), 5);
    }

    std::ifstream in (path, std::ios::binary);
    EXPECT_EQ (std::string (std::istreambuf_iterator<char> (in), {}), "hello");
}

namespace
{
Y7File* refusingOpen (const char*, int32_t) { return nullptr; }
} // namespace

TEST_F (TempFolder, DefaultPathHandlerReadsThroughTheFileHook)
{
    const auto path = writeFile ("data.bin", "abc");
    // Stops here if another factory is installed, since the rest would then test a different
    // handler.
    ASSERT_EQ (pathHandlerFactory, &createDefaultPathHandler);

    std::unique_ptr<Y7PathHandler> handler (pathHandlerFactory());
    ASSERT_NE (handler, nullptr);
    EXPECT_FALSE (handler->isVirtual());
    EXPECT_EQ (handler->getNativeHandle(), nullptr);

    std::unique_ptr<Y7File> file (handler->openFile (path.c_str()));
    ASSERT_NE (file, nullptr);
    EXPECT_EQ (file->getSize(), 3);
    EXPECT_EQ (handler->openFile ((folder / "missing").string().c_str()), nullptr);

    const auto previous = fileOpenHook;
    fileOpenHook = &refusingOpen;
    // The handler made earlier sees the new hook, so it looks the hook up on each open. EXPECT_EQ
    // and not ASSERT_EQ, because leaving here would skip the restore.
    EXPECT_EQ (handler->openFile (path.c_str()), nullptr);
    fileOpenHook = previous;
}

//==============================================================================
namespace
{
// Kept outside the tests because the sink is a plain function that can't capture anything; a test
// has to clear it before use.
std::string traced;
void captureTrace (const char* text) { traced += text; }

struct SinkRestorer
{
    // Runs however the test is left, also when an ASSERT returns early.
    ~SinkRestorer() { platform::setDebugOutputSink (nullptr); }
};
} // namespace

TEST (Trace, DefaultTraceGoesToTheInstalledSinkOnly)
{
    SinkRestorer restore;
    traced.clear();
    ASSERT_EQ (traceHook, &defaultTrace);

    // Silent by default: nothing reaches standard error.
    ::testing::internal::CaptureStderr();
    traceHook ("quiet");
    EXPECT_EQ (::testing::internal::GetCapturedStderr(), "");

    platform::setDebugOutputSink (&captureTrace);
    traceHook ("loud");
    EXPECT_EQ (traced, "[Y7] loud\n");

    platform::setDebugOutputSink (&platform::standardErrorDebugOutput);
    ::testing::internal::CaptureStderr();
    traceHook ("to stderr");
    EXPECT_EQ (::testing::internal::GetCapturedStderr(), "[Y7] to stderr\n");
}

TEST (Trace, LongLinesAreCutToTheBuffer)
{
    SinkRestorer restore;
    traced.clear();
    platform::setDebugOutputSink (&captureTrace);

    defaultTrace (std::string (5000, 'x').c_str());
    // The prefix takes 5 of the 1028 characters, which leaves 1023 for the rest of the line.
    EXPECT_EQ (traced.size(), 1028u);
    EXPECT_EQ (traced.substr (0, 6), "[Y7] x");

    traced.clear();
    // Null text is traced as an empty line with the usual prefix.
    defaultTrace (nullptr);
    EXPECT_EQ (traced, "[Y7] \n");
}
