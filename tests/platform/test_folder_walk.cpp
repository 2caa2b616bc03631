#include "platform/FolderWalk.h"
#include "tests/support/PlainTempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
using testsupport::PlainTempFolder;

void makeFile (const std::string& path)
{
    const int fd = ::open (path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE (fd, 0) << path;
    ::close (fd);
}

void makeFolder (const std::string& path) { ASSERT_EQ (::mkdir (path.c_str(), 0700), 0) << path; }

void makeLink (const std::string& target, const std::string& path) { ASSERT_EQ (::symlink (target.c_str(), path.c_str()), 0) << path; }

struct Walked
{
    std::vector<std::string> regular, other; // paths below the walked folder, sorted
    platform::FolderWalkReport report;
};

Walked walk (const std::string& folder, platform::FolderWalkLimits limits)
{
    Walked result;
    result.report =
        platform::walkFolder (folder.c_str(), limits,
                              [&] (const platform::FolderEntry& entry)
                              {
                                  EXPECT_EQ (entry.path.substr (entry.path.size() - entry.name.size()), entry.name);
                                  (entry.isRegularFile ? result.regular : result.other).push_back (entry.path.substr (folder.size() + 1));
                                  return true;
                              });
    std::sort (result.regular.begin(), result.regular.end());
    std::sort (result.other.begin(), result.other.end());
    return result;
}

constexpr platform::FolderWalkLimits unlimited { std::numeric_limits<int>::max(), std::numeric_limits<std::size_t>::max() };
} // namespace

// Links out of the folder are not followed, whatever is behind them: a link to "/" leads through
// /proc, whose links lead back into the tree without a cycle by name, so a walk that followed it
// never ended. Links inside it are, each folder once; files behind links count as files.
TEST (FolderWalk, FollowsLinksOnlyToFoldersInsideItEachOnce)
{
    PlainTempFolder outside;
    makeFile (outside.file ("elsewhere.xpl"));

    PlainTempFolder temp;
    const auto root = temp.file ("presets");
    makeFolder (root);
    makeFile (root + "/a.xpl");
    makeFolder (root + "/sub");
    makeFile (root + "/sub/b.xpl");
    makeLink ("/", root + "/everything");
    makeLink (outside.path, root + "/outside");
    makeLink ("sub", root + "/again");                               // inside: walked once, by one of its names
    makeLink ("..", root + "/sub/up");                               // back to the top: walked already
    makeLink (outside.file ("elsewhere.xpl"), root + "/linked.xpl"); // a file behind a link is a file
    ASSERT_EQ (::mkfifo ((root + "/pipe.xpl").c_str(), 0600), 0);
    makeLink (root + "/gone", root + "/dangling.xpl");

    const auto walked = walk (root, unlimited);
    EXPECT_TRUE (walked.report.opened);
    ASSERT_EQ (walked.regular.size(), 3u);
    EXPECT_EQ (walked.regular[0], "a.xpl");
    EXPECT_EQ (walked.regular[2], "linked.xpl");
    EXPECT_TRUE (walked.regular[1] == "sub/b.xpl" || walked.regular[1] == "again/b.xpl") << walked.regular[1];
    EXPECT_EQ (walked.other, (std::vector<std::string> { "dangling.xpl", "pipe.xpl" }));
    EXPECT_EQ (walked.report.linksOutside, 2u);
    EXPECT_EQ (walked.report.foldersTooDeep, 0u);
    EXPECT_FALSE (walked.report.stoppedAtEntryLimit);
    EXPECT_EQ (walked.report.describeLeftOut (unlimited), "2 links to folders outside it");

    // The walked folder may itself be a link, to anywhere.
    makeLink (root, temp.file ("link to presets"));
    const auto throughLink = walk (temp.file ("link to presets"), unlimited);
    EXPECT_EQ (throughLink.regular.size(), 3u);
    EXPECT_EQ (throughLink.report.linksOutside, 2u);
}

// Depth and count bound the walk whatever the tree: what is left out is counted for the log.
TEST (FolderWalk, StopsAtItsDepthAndEntryLimits)
{
    PlainTempFolder temp;
    auto folder = temp.file ("deep");
    makeFolder (folder);
    for (int level = 0; level < 12; ++level)
    {
        makeFile (folder + "/file");
        folder += "/next";
        makeFolder (folder);
    }

    const platform::FolderWalkLimits threeDown { 3, 1000 };
    const auto deep = walk (temp.file ("deep"), threeDown);
    EXPECT_EQ (deep.regular, (std::vector<std::string> { "file", "next/file", "next/next/file", "next/next/next/file" }));
    EXPECT_EQ (deep.report.foldersTooDeep, 1u);
    EXPECT_EQ (deep.report.describeLeftOut (threeDown), "1 folder more than 3 levels down");
    EXPECT_EQ (walk (temp.file ("deep"), { 0, 1000 }).regular, (std::vector<std::string> { "file" }));

    const auto wide = temp.file ("wide");
    makeFolder (wide);
    for (int i = 0; i < 50; ++i)
        makeFile (wide + "/" + std::to_string (i));
    const platform::FolderWalkLimits twenty { 8, 20 };
    const auto cut = walk (wide, twenty);
    EXPECT_EQ (cut.regular.size(), 20u);
    EXPECT_EQ (cut.report.entriesRead, 20u);
    EXPECT_TRUE (cut.report.stoppedAtEntryLimit);
    EXPECT_EQ (cut.report.describeLeftOut (twenty), "every name after the first 20");

    // Exactly as many names as allowed: nothing was left out.
    const auto exact = walk (wide, { 8, 50 });
    EXPECT_EQ (exact.regular.size(), 50u);
    EXPECT_FALSE (exact.report.leftOutAnything());
}

TEST (FolderWalk, TheVisitorCanEndTheWalkAndNothingIsThereToWalk)
{
    PlainTempFolder temp;
    for (const auto* name : { "a", "b", "c" })
        makeFile (temp.file (name));

    int visits = 0;
    const auto report = platform::walkFolder (temp.path.c_str(), unlimited, [&] (const platform::FolderEntry&) { return ++visits < 2; });
    EXPECT_EQ (visits, 2);
    EXPECT_FALSE (report.leftOutAnything());

    for (const auto& path : { temp.file ("missing"), temp.file ("a"), std::string() })
    {
        const auto nothing = platform::walkFolder (path.c_str(), unlimited, [] (const platform::FolderEntry&) { return true; });
        EXPECT_FALSE (nothing.opened) << path;
        EXPECT_EQ (nothing.entriesRead, 0u);
    }
    const auto fifo = temp.file ("fifo");
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);
    EXPECT_FALSE (platform::walkFolder (fifo.c_str(), unlimited, [] (const platform::FolderEntry&) { return true; }).opened);
}
