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
    if (char* resolved = ::realpath (path.c_str(), nullptr))
    {
        result = resolved;
        std::free (resolved);
    }
    return result;
}

bool isInside (const std::string& path, const std::string& folder)
{
    if (path.empty() || folder.empty())
        return false;
    if (folder == "/" || path == folder)
        return true;
    return path.size() > folder.size() && path.compare (0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

constexpr int folderOpenFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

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
        root = resolvedPath (folder);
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
        if (::fstat (fd, &st) != 0 || ! walked.insert ({ st.st_dev, st.st_ino }).second)
        {
            ::close (fd); // walked already: a link back up, or to a folder seen elsewhere
            return;
        }

        DIR* dir = ::fdopendir (fd);
        if (dir == nullptr)
        {
            ::close (fd);
            ++report.foldersUnreadable;
            return;
        }

        while (! stopped)
        {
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
        walk (fd, path, depth + 1);
    }

    const FolderWalkLimits& limits;
    const std::function<bool (const FolderEntry&)>& visit;
    FolderWalkReport report;
    std::string root;
    std::set<std::pair<dev_t, ino_t>> walked;
    bool stopped = false;
};
} // namespace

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
} // namespace platform
