#include "platform/FileWriting.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform
{
namespace
{
// As many links as the kernel follows in one path.
constexpr int maxLinkHops = 40;
// Room left in a file name for the temporary's own dot, number and ending.
constexpr std::size_t maxNameInTemporary = 200;
constexpr int temporaryNameAttempts = 100;

std::atomic<unsigned> temporaryCount { 0 };

// The folder part of a path with its final '/', or "" for a bare name.
std::string folderOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos ? std::string() : path.substr (0, slash + 1);
}

std::string nameOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

// The file a dangling link names, following a chain of links; `path` itself when it is no link.
bool followDanglingLinks (const std::string& path, std::string& target, int& code)
{
    target = path;
    for (int hops = 0;; ++hops)
    {
        struct stat st
        {
        };
        if (::lstat (target.c_str(), &st) != 0 || ! S_ISLNK (st.st_mode))
            return true;
        if (hops == maxLinkHops)
        {
            code = ELOOP;
            return false;
        }
        char link[PATH_MAX];
        const auto length = ::readlink (target.c_str(), link, sizeof (link));
        if (length < 0 || (std::size_t) length >= sizeof (link))
        {
            code = length < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        const std::string next (link, (std::size_t) length);
        target = next.front() == '/' ? next : folderOf (target) + next;
    }
}

int closeKeepingErrno (int fd) noexcept
{
    const int saved = errno;
    const int result = ::close (fd);
    errno = saved;
    return result;
}
} // namespace

FileWriter::~FileWriter() { abandon(); }

bool FileWriter::fail (int code, std::string& error)
{
    error = "cannot write " + path + ": " + std::strerror (code);
    abandon();
    return false;
}

void FileWriter::abandon() noexcept
{
    if (fd >= 0)
        closeKeepingErrno (std::exchange (fd, -1));
    if (! temporary.empty())
        ::unlink (temporary.c_str());
    temporary.clear();
}

bool FileWriter::open (const std::string& pathToWrite, std::string& error, SpecialFiles special)
{
    abandon();
    path = pathToWrite;
    written = 0;
    inPlace = false;
    if (path.empty())
        return fail (ENOENT, error);

    struct stat existing
    {
    };
    const bool exists = ::stat (path.c_str(), &existing) == 0;
    if (! exists && errno != ENOENT)
        return fail (errno, error);
    if (exists && S_ISDIR (existing.st_mode))
        return fail (EISDIR, error);

    if (exists && ! S_ISREG (existing.st_mode) && special == SpecialFiles::writeInto)
    {
        // A FIFO nobody reads refuses a non-blocking open instead of waiting for a reader.
        fd = ::open (path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return fail (errno, error);
        struct stat opened
        {
        };
        if (::fstat (fd, &opened) != 0)
            return fail (errno, error);
        if (! S_ISREG (opened.st_mode))
        {
            inPlace = true;
            const int flags = ::fcntl (fd, F_GETFL);
            if (flags < 0 || ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
                return fail (errno, error);
            return true;
        }
        // Replaced by a regular file meanwhile: written beside it as any other.
        closeKeepingErrno (std::exchange (fd, -1));
    }

    // The file the path leads to, so that a link (a settings file kept in a dotfile repository)
    // stays a link and its target gets the new contents.
    int code = 0;
    if (exists && S_ISREG (existing.st_mode))
    {
        char* real = ::realpath (path.c_str(), nullptr);
        if (real == nullptr)
            return fail (errno, error);
        target = real;
        std::free (real);
    }
    else if (! followDanglingLinks (path, target, code))
        return fail (code, error);

    const auto name = nameOf (target);
    if (name.empty())
        return fail (EISDIR, error);

    const auto stem = folderOf (target) + "." + name.substr (0, maxNameInTemporary) + "." + std::to_string (::getpid()) + "-";
    for (int attempt = 0; attempt < temporaryNameAttempts && fd < 0; ++attempt)
    {
        auto candidate = stem + std::to_string (temporaryCount.fetch_add (1)) + ".part";
        fd = ::open (candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0)
            temporary = std::move (candidate);
        else if (errno != EEXIST)
            return fail (errno, error);
    }
    if (fd < 0)
        return fail (EEXIST, error);

    // Best effort: a file system without permissions keeps its own.
    if (exists && S_ISREG (existing.st_mode))
        (void) ::fchmod (fd, existing.st_mode & 0777);
    return true;
}

bool FileWriter::write (const void* data, std::size_t size, std::string& error)
{
    if (fd < 0)
        return fail (EBADF, error);
    auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto n = ::write (fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail (n == 0 ? EIO : errno, error);
        bytes += n;
        size -= (std::size_t) n;
        written += (unsigned long long) n;
    }
    return true;
}

bool FileWriter::commit (std::string& error)
{
    if (fd < 0)
        return fail (EBADF, error);

    if (! inPlace)
    {
        struct stat onDisk
        {
        };
        if (::fstat (fd, &onDisk) != 0)
            return fail (errno, error);
        if ((unsigned long long) onDisk.st_size != written)
        {
            const auto reason =
                std::to_string (written) + " bytes were written but " + std::to_string ((long long) onDisk.st_size) + " arrived";
            abandon();
            error = "cannot write " + path + ": " + reason;
            return false;
        }
    }

    // Some file systems report a full disk only here; devices and pipes cannot be synced.
    if (::fsync (fd) != 0 && ! (inPlace && (errno == EINVAL || errno == EROFS || errno == ENOTSUP)))
        return fail (errno, error);
    // Linux has closed the descriptor even when close is interrupted.
    if (::close (std::exchange (fd, -1)) != 0 && errno != EINTR)
        return fail (errno, error);
    if (inPlace)
        return true;

    if (::rename (temporary.c_str(), target.c_str()) != 0)
        return fail (errno, error);
    temporary.clear();

    // The rename itself reaches the disk with the folder. The new file is in place by now, so a
    // folder that cannot be synced (some file systems refuse) does not undo the write.
    const auto folder = folderOf (target);
    const int folderFd = ::open (folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0)
    {
        (void) ::fsync (folderFd);
        ::close (folderFd);
    }
    return true;
}

FileWriteResult writeWholeFile (const std::string& path, const void* data, std::size_t size, SpecialFiles special)
{
    FileWriteResult result;
    FileWriter writer;
    result.ok = writer.open (path, result.error, special) && writer.write (data, size, result.error) && writer.commit (result.error);
    return result;
}

FileWriteResult writeWholeFile (const std::string& path, std::string_view contents, SpecialFiles special)
{
    return writeWholeFile (path, contents.data(), contents.size(), special);
}
} // namespace platform
