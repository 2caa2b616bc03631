// Files written whole or not at all: a write cut short, a failing device, a path that cannot take
// the file all fail with the path and the reason, and leave what was there byte for byte.

#include "platform/FileWriting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::FileWriter;
using platform::SpecialFiles;
using platform::writeWholeFile;

namespace
{
struct Folder
{
    Folder()
    {
        char name[] = "/tmp/file_writing_XXXXXX";
        path = ::mkdtemp (name) != nullptr ? name : "";
    }
    ~Folder()
    {
        if (! path.empty())
            std::system (("rm -rf '" + path + "'").c_str());
    }
    std::string file (const std::string& name) const { return path + "/" + name; }

    std::set<std::string> entries (const std::string& sub = {}) const
    {
        std::set<std::string> names;
        if (auto* dir = ::opendir ((sub.empty() ? path : file (sub)).c_str()))
        {
            while (auto* e = ::readdir (dir))
                if (std::strcmp (e->d_name, ".") != 0 && std::strcmp (e->d_name, "..") != 0)
                    names.insert (e->d_name);
            ::closedir (dir);
        }
        return names;
    }

    std::string path;
};

std::string contentsOf (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool isLink (const std::string& path)
{
    struct stat st
    {
    };
    return ::lstat (path.c_str(), &st) == 0 && S_ISLNK (st.st_mode);
}

mode_t modeOf (const std::string& path)
{
    struct stat st
    {
    };
    return ::stat (path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Every write of this process past `bytes` into a file is cut short (write returns what fitted,
// then fails with EFBIG), as a full disk cuts it.
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &saved);
        oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        auto small = saved;
        small.rlim_cur = bytes;
        applied = ::setrlimit (RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, oldHandler);
    }
    bool applied = false;

private:
    rlimit saved {};
    void (*oldHandler) (int) = nullptr;
};
} // namespace

TEST (FileWriting, ReplacesTheFileAndLeavesNothingBeside)
{
    Folder folder;
    const auto target = folder.file ("out.bin");
    const std::string bytes (5000, 'b');
    auto result = writeWholeFile (target, bytes);
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (contentsOf (target), bytes);
    result = writeWholeFile (target, "new");
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (contentsOf (target), "new");
    result = writeWholeFile (target, "");
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (contentsOf (target), "");
    EXPECT_EQ (folder.entries(), std::set<std::string> ({ "out.bin" }));
}

// Each failure names the path and the system's reason; nothing is left beside the target.
TEST (FileWriting, FailuresNameThePathAndTheReason)
{
    Folder folder;
    const auto plain = folder.file ("plain");
    ASSERT_TRUE (writeWholeFile (plain, "x").ok);
    ASSERT_EQ (::symlink ("loop-b", folder.file ("loop-a").c_str()), 0);
    ASSERT_EQ (::symlink ("loop-a", folder.file ("loop-b").c_str()), 0);
    ASSERT_EQ (::mkfifo (folder.file ("fifo").c_str(), 0600), 0);
    const std::string bytes (5000, 'b');

    struct Case
    {
        std::string path;
        SpecialFiles special;
        const char* reason;
    };
    const Case cases[] = {
        { "/dev/full", SpecialFiles::writeInto, "No space left on device" },
        { plain + "/out.bin", SpecialFiles::replace, "Not a directory" },
        { folder.file ("no/such/folder/out.bin"), SpecialFiles::replace, "No such file or directory" },
        { folder.path, SpecialFiles::replace, "Is a directory" },
        { folder.path + "/", SpecialFiles::replace, "Is a directory" },
        { "", SpecialFiles::replace, "No such file or directory" },
        { folder.file ("loop-a"), SpecialFiles::replace, "Too many levels of symbolic links" },
        // A FIFO nobody reads fails at once instead of waiting for a reader.
        { folder.file ("fifo"), SpecialFiles::writeInto, "No such device or address" },
        // A folder nobody may create files in, root included.
        { "/proc/orrinvale-test-output.bin", SpecialFiles::replace, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto result = writeWholeFile (c.path, bytes, c.special);
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.error.rfind ("cannot write " + c.path + ": ", 0), 0u) << result.error;
        EXPECT_NE (result.error.find (c.reason), std::string::npos) << result.error;
    }
    // The device is written into, never replaced by a file.
    struct stat full
    {
    };
    ASSERT_EQ (::stat ("/dev/full", &full), 0);
    EXPECT_TRUE (S_ISCHR (full.st_mode));
    EXPECT_EQ (folder.entries(), std::set<std::string> ({ "plain", "loop-a", "loop-b", "fifo" }));
    EXPECT_EQ (contentsOf (plain), "x");
}

// A write cut short, whole or part by part, fails and leaves the earlier file byte for byte
// and no partial one beside it; so does a writer abandoned before its commit.
TEST (FileWriting, AShortWriteKeepsTheEarlierFile)
{
    Folder folder;
    const auto target = folder.file ("settings.xml");
    std::string earlier;
    for (int i = 0; i < 300; ++i)
        earlier += "<VALUE name=\"entry" + std::to_string (i) + "\" val=\"kept\"/>\n";
    ASSERT_TRUE (writeWholeFile (target, earlier).ok);
    const std::string longer (earlier.size() + 4000, 'n');

    {
        const FileSizeLimit limit (1000);
        ASSERT_TRUE (limit.applied);
        const auto whole = writeWholeFile (target, longer);
        EXPECT_FALSE (whole.ok);
        EXPECT_EQ (whole.error, "cannot write " + target + ": File too large");

        FileWriter streamed;
        std::string error;
        ASSERT_TRUE (streamed.open (target, error)) << error;
        EXPECT_TRUE (streamed.write (longer.data(), 600, error)) << error;
        EXPECT_FALSE (streamed.write (longer.data() + 600, 600, error));
        EXPECT_EQ (error, "cannot write " + target + ": File too large");
        EXPECT_FALSE (streamed.commit (error));
    }
    EXPECT_EQ (contentsOf (target), earlier);
    EXPECT_EQ (folder.entries(), std::set<std::string> ({ "settings.xml" }));

    {
        FileWriter abandoned;
        std::string error;
        ASSERT_TRUE (abandoned.open (target, error)) << error;
        ASSERT_TRUE (abandoned.write (longer.data(), longer.size(), error)) << error;
        EXPECT_EQ (contentsOf (target), earlier) << "nothing is in place before the commit";
    }
    EXPECT_EQ (contentsOf (target), earlier);
    EXPECT_EQ (folder.entries(), std::set<std::string> ({ "settings.xml" }));
}

// A link is written through: its target file gets the contents and the link stays, as a user
// keeping the file in a dotfile repository expects; a dangling link's target is created.
TEST (FileWriting, LinksAreWrittenThrough)
{
    Folder folder;
    ASSERT_EQ (::mkdir (folder.file ("repo").c_str(), 0755), 0);
    ASSERT_EQ (::mkdir (folder.file ("config").c_str(), 0755), 0);
    const auto kept = folder.file ("repo/settings");
    ASSERT_TRUE (writeWholeFile (kept, "old").ok);
    // A chain of links, relative and absolute.
    ASSERT_EQ (::symlink ("../repo/settings", folder.file ("config/middle").c_str()), 0);
    ASSERT_EQ (::symlink (folder.file ("config/middle").c_str(), folder.file ("config/settings").c_str()), 0);
    ASSERT_EQ (::symlink ("../repo/created", folder.file ("config/dangling").c_str()), 0);

    auto result = writeWholeFile (folder.file ("config/settings"), "new");
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_TRUE (isLink (folder.file ("config/settings")));
    EXPECT_TRUE (isLink (folder.file ("config/middle")));
    EXPECT_EQ (contentsOf (kept), "new");

    result = writeWholeFile (folder.file ("config/dangling"), "made");
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_TRUE (isLink (folder.file ("config/dangling")));
    EXPECT_EQ (contentsOf (folder.file ("repo/created")), "made");

    EXPECT_EQ (folder.entries ("config"), std::set<std::string> ({ "middle", "settings", "dangling" }));
    EXPECT_EQ (folder.entries ("repo"), std::set<std::string> ({ "settings", "created" }));
}

// A replaced file keeps its permissions; a new one gets 0666 less the umask.
TEST (FileWriting, PermissionsAreKept)
{
    Folder folder;
    const auto target = folder.file ("private");
    ASSERT_TRUE (writeWholeFile (target, "old").ok);
    ASSERT_EQ (::chmod (target.c_str(), 0600), 0);
    ASSERT_TRUE (writeWholeFile (target, "new").ok);
    EXPECT_EQ (modeOf (target) & 07777, 0600u);
    ASSERT_EQ (::chmod (target.c_str(), 0754), 0);
    ASSERT_TRUE (writeWholeFile (target, "again").ok);
    EXPECT_EQ (modeOf (target) & 07777, 0754u);

    const auto previous = ::umask (027);
    const auto made = writeWholeFile (folder.file ("new"), "x");
    ::umask (previous);
    ASSERT_TRUE (made.ok) << made.error;
    EXPECT_EQ (modeOf (folder.file ("new")) & 07777, 0640u);
}

// What is neither a regular file nor nothing: replaced by a file where settings and presets are
// written, written into where a tool's output names a device.
TEST (FileWriting, SpecialFilesAreReplacedOrWrittenInto)
{
    Folder folder;
    const auto fifo = folder.file ("settings");
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);
    const auto replaced = writeWholeFile (fifo, "contents");
    ASSERT_TRUE (replaced.ok) << replaced.error;
    EXPECT_TRUE (S_ISREG (modeOf (fifo)));
    EXPECT_EQ (contentsOf (fifo), "contents");

    const auto intoNull = writeWholeFile ("/dev/null", std::string (100000, 'z'), SpecialFiles::writeInto);
    EXPECT_TRUE (intoNull.ok) << intoNull.error;
    EXPECT_TRUE (S_ISCHR (modeOf ("/dev/null")));
}
