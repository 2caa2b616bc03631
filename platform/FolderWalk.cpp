/*
 * Walks a folder tree depth first through open descriptors, handing names that are not folders to
 * a callback and gathering a report. walkFolder runs one Walk: walk lists a folder, examine sorts
 * out each name and calls walk again for a sub-folder. They share the report, the set of folders
 * already seen and the stopped flag, which ends the loops at every level of the recursion.
 * foldersUnchanged later compares the report's stamps with fresh ones.
 */
#include "platform/FolderWalk.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform
{
namespace
{
std::string countOf (std::size_t n, const char* one, const char* many) { return std::to_string (n) + " " + (n == 1 ? one : many); }

// The path with every link and dot resolved; empty when it cannot be (too long, gone).
std::string resolvedPath (const std::string& path)
{
    std::string result;
    // Given a null buffer, realpath allocates the result, which must be freed here.
    if (char* resolved = ::realpath (path.c_str(), nullptr))
    {
        result = resolved;
        std::free (resolved);
    }
    return result;
}

bool isInside (const std::string& path, const std::string& folder)
{
    // An unresolved path counts as outside, so a link that cannot be placed is not followed.
    if (path.empty() || folder.empty())
        return false;
    if (folder == "/" || path == folder)
        return true;
    // The '/' test keeps out siblings sharing a prefix: with folder "/a/b", "/a/bc" has 'c' at
    // index 4 and is refused.
    return path.size() > folder.size() && path.compare (0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

constexpr int folderOpenFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// File times come from a clock that lags and ticks coarsely (a jiffy; 2 s on some file systems):
// a folder whose times are this close to the walk's start may change again under the same time.
constexpr std::time_t coarseClockSeconds = 2;

FolderStamp stampOf (const std::string& path, const struct stat& st)
{
    return { path, (unsigned long long) st.st_dev, (unsigned long long) st.st_ino, st.st_mtim, st.st_ctim };
}

bool isNoEarlierThan (const std::timespec& t, std::time_t seconds) { return t.tv_sec >= seconds; }

class Walk
{
public:
    Walk (const FolderWalkLimits& limitsToUse, const std::function<bool (const FolderEntry&)>& visitToUse)
        : limits (limitsToUse), visit (visitToUse)
    {
    }

    FolderWalkReport run (const char* folder)
    {
        if (folder == nullptr || *folder == 0)
            return report;
        const int fd = ::open (folder, folderOpenFlags);
        if (fd < 0)
            return report;
        report.opened = true;
        // Resolved once, because link targets are compared with it in resolved form.
        root = resolvedPath (folder);
        startSeconds = std::time (nullptr);
        walk (fd, folder, 0);
        return report;
    }

private:
    // Takes the descriptor of an open folder and closes it.
    void walk (int fd, const std::string& path, int depth)
    {
        struct stat st
        {
        };
        // An inode number is unique only within its file system, hence the pair with the device.
        if (::fstat (fd, &st) != 0 || ! walked.insert ({ st.st_dev, st.st_ino }).second)
        {
            ::close (fd); // walked already: a link back up, or to a folder seen elsewhere
            return;
        }
        // Stamped before any name is read, so a later change to the folder shows as a difference
        // from the stamp.
        report.folders.push_back (stampOf (path, st));
        // With a start at second 100 the threshold is 98: a folder modified at 98 or later sets
        // the flag, one at 97 does not.
        const auto recent = startSeconds - coarseClockSeconds;
        if (isNoEarlierThan (st.st_mtim, recent))
            report.changedDuringWalk = true;

        // On success the stream owns the descriptor and closedir closes it; on failure it is still
        // ours to close.
        DIR* dir = ::fdopendir (fd);
        if (dir == nullptr)
        {
            ::close (fd);
            ++report.foldersUnreadable;
            return;
        }

        while (! stopped)
        {
            // readdir returns null both at the end and on an error; only errno, cleared
            // beforehand, tells them apart.
            errno = 0;
            const dirent* entry = ::readdir (dir);
            if (entry == nullptr)
            {
                if (errno != 0)
                    ++report.foldersUnreadable;
                break;
            }
            if (std::strcmp (entry->d_name, ".") == 0 || std::strcmp (entry->d_name, "..") == 0)
                continue;
            // Tested once a further name is in hand, so a folder of exactly maxEntries names is
            // not reported as cut short.
            if (report.entriesRead >= limits.maxEntries)
            {
                report.stoppedAtEntryLimit = true;
                stopped = true;
                break;
            }
            ++report.entriesRead;
            examine (::dirfd (dir), path, entry->d_name, depth);
        }
        ::closedir (dir);
    }

    void examine (int folderFd, const std::string& folderPath, const std::string& name, int depth)
    {
        const auto path = folderPath + "/" + name;
        struct stat st
        {
        };
        if (::fstatat (folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return; // gone meanwhile

        const bool isLink = S_ISLNK (st.st_mode);
        // This call follows the link and overwrites st, so the tests below see the target's type.
        if (isLink && ::fstatat (folderFd, name.c_str(), &st, 0) != 0)
        {
            // A dangling link (or one round a loop) is a name, not a folder.
            if (! visit ({ path, name, false }))
                stopped = true;
            return;
        }

        if (! S_ISDIR (st.st_mode))
        {
            if (! visit ({ path, name, S_ISREG (st.st_mode) }))
                stopped = true;
            return;
        }

        if (isLink && ! isInside (resolvedPath (path), root))
        {
            ++report.linksOutside;
            return;
        }
        // The top folder has depth 0, so with maxDepth 1 its sub-folders are walked and theirs are
        // only counted.
        if (depth >= limits.maxDepth)
        {
            ++report.foldersTooDeep;
            return;
        }

        // A folder that is not a link is opened as one: swapped for a link meanwhile, it fails.
        const int fd = ::openat (folderFd, name.c_str(), folderOpenFlags | (isLink ? 0 : O_NOFOLLOW));
        if (fd < 0)
        {
            ++report.foldersUnreadable;
            return;
        }
        // The parent's stream stays open during this call, so each level of depth holds one more
        // descriptor.
        walk (fd, path, depth + 1);
    }

    // Both references must outlive the Walk, which walkFolder ensures by using it within a single
    // call.
    const FolderWalkLimits& limits;
    const std::function<bool (const FolderEntry&)>& visit;
    FolderWalkReport report;
    std::string root;
    std::set<std::pair<dev_t, ino_t>> walked;
    std::time_t startSeconds = 0;
    bool stopped = false;
};
} // namespace

bool FolderStamp::operator== (const FolderStamp& other) const noexcept
{
    const auto same = [] (const std::timespec& a, const std::timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    // The status time also moves when permissions or ownership change, so equality asks for more
    // than unchanged names.
    return path == other.path && device == other.device && inode == other.inode && same (modified, other.modified)
           && same (statusChanged, other.statusChanged);
}

// The report holds counts but not limits, so the limits passed must be those of the walk.
std::string FolderWalkReport::describeLeftOut (const FolderWalkLimits& limits) const
{
    std::string text;
    const auto add = [&text] (const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (linksOutside > 0)
        add (countOf (linksOutside, "link to a folder outside it", "links to folders outside it"));
    if (foldersTooDeep > 0)
        add (countOf (foldersTooDeep, "folder", "folders") + " more than " + countOf ((std::size_t) limits.maxDepth, "level", "levels")
             + " down");
    if (foldersUnreadable > 0)
        add (countOf (foldersUnreadable, "folder", "folders") + " that cannot be read");
    if (stoppedAtEntryLimit)
        add ("every name after the first " + std::to_string (limits.maxEntries));
    return text;
}

FolderWalkReport walkFolder (const char* folder, const FolderWalkLimits& limits, const std::function<bool (const FolderEntry&)>& visit)
{
    return Walk (limits, visit).run (folder);
}

// An empty list counts as unchanged, and that is what a walk that could not open its folder
// leaves.
bool foldersUnchanged (const std::vector<FolderStamp>& folders)
{
    for (const auto& stamped : folders)
    {
        // Followed as the walk followed it: a link retargeted changes the folder it names.
        struct stat st
        {
        };
        if (::stat (stamped.path.c_str(), &st) != 0 || ! S_ISDIR (st.st_mode) || ! (stampOf (stamped.path, st) == stamped))
            return false;
    }
    return true;
}
} // namespace platform
