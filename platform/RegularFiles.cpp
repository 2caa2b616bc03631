#include "platform/RegularFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
bool isRegularFile (const char* path) noexcept
{
    struct stat st
    {
    };
    return path != nullptr && ::stat (path, &st) == 0 && S_ISREG (st.st_mode);
}

namespace
{
std::string describeErrno (int err) { return std::strerror (err); }

std::string tooLarge (std::size_t maxBytes) { return "larger than " + std::to_string (maxBytes) + " bytes"; }

// Reads a regular file from its start: all of it when `wholeFile` (refusing one larger than
// maxBytes), else its first maxBytes.
FileReadResult readRegular (const char* path, std::size_t maxBytes, bool wholeFile)
{
    FileReadResult result;
    // Room for the one byte past the limit read below.
    maxBytes = std::min<std::size_t> (maxBytes, PTRDIFF_MAX / 2);
    if (path == nullptr || *path == 0)
    {
        result.error = "no file name";
        return result;
    }

    struct stat st
    {
    };
    if (::stat (path, &st) != 0)
    {
        result.error = describeErrno (errno);
        return result;
    }
    if (! S_ISREG (st.st_mode))
    {
        result.error = S_ISDIR (st.st_mode) ? "a folder, not a file" : "not a regular file";
        return result;
    }
    if (wholeFile && (unsigned long long) st.st_size > maxBytes)
    {
        result.error = tooLarge (maxBytes);
        return result;
    }

    // Non-blocking, and checked again once open: the path may have been replaced meanwhile.
    const int fd = ::open (path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
    {
        result.error = describeErrno (errno);
        return result;
    }

    struct stat opened
    {
    };
    if (::fstat (fd, &opened) != 0 || ! S_ISREG (opened.st_mode))
    {
        result.error = "not a regular file";
        ::close (fd);
        return result;
    }

    // A whole file is read to one byte more than allowed, which tells a file that grew past
    // the limit; a file's start stops at the limit.
    const auto readLimit = wholeFile ? maxBytes + 1 : maxBytes;
    std::string contents;
    contents.resize (std::min ((std::size_t) opened.st_size + 1, readLimit));
    std::size_t got = 0;
    for (;;)
    {
        if (got == contents.size())
        {
            if (got >= readLimit)
                break;
            contents.resize (std::min (readLimit, contents.size() * 2 + 4096));
        }

        const auto n = ::read (fd, contents.data() + got, contents.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            result.error = describeErrno (errno);
            ::close (fd);
            return result;
        }
        if (n == 0)
            break;
        got += (std::size_t) n;
    }
    ::close (fd);

    if (got > maxBytes)
    {
        result.error = tooLarge (maxBytes);
        return result;
    }

    contents.resize (got);
    result.contents = std::move (contents);
    result.ok = true;
    return result;
}
} // namespace

FileReadResult readRegularFile (const char* path, std::size_t maxBytes) { return readRegular (path, maxBytes, true); }

FileReadResult readRegularFileStart (const char* path, std::size_t maxBytes) { return readRegular (path, maxBytes, false); }
} // namespace platform
