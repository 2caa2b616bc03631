#include "platform/RegularFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform
{
bool isRegularFile (const char* path) noexcept
{
    struct stat st
    {
    };
    return path != nullptr && ::stat (path, &st) == 0 && S_ISREG (st.st_mode);
}

//==============================================================================
RegularFile::RegularFile (const char* path)
{
    if (path == nullptr || *path == 0)
    {
        why = "no file name";
        return;
    }

    // Non-blocking: a FIFO with no writer opens at once instead of waiting for one. No
    // controlling terminal from a tty, no descriptor left to a child process.
    const int opened = ::open (path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (opened < 0)
    {
        errorNumber = errno;
        why = std::strerror (errorNumber);
        return;
    }

    // Judged by what was opened, not by the name: the path may have been replaced meanwhile.
    struct stat st
    {
    };
    if (::fstat (opened, &st) != 0)
    {
        errorNumber = errno;
        why = std::strerror (errorNumber);
        ::close (opened);
        return;
    }
    if (! S_ISREG (st.st_mode))
    {
        why = S_ISDIR (st.st_mode) ? "a folder, not a file" : "not a regular file";
        ::close (opened);
        return;
    }

    fd = opened;
    size = (std::uint64_t) std::max<off_t> (st.st_size, 0);
}

RegularFile::~RegularFile()
{
    if (fd >= 0)
        ::close (fd);
}

RegularFile::RegularFile (RegularFile&& other) noexcept
    : fd (std::exchange (other.fd, -1)), size (other.size), why (std::move (other.why)), errorNumber (other.errorNumber)
{
}

RegularFile& RegularFile::operator= (RegularFile&& other) noexcept
{
    if (this != &other)
    {
        if (fd >= 0)
            ::close (fd);
        fd = std::exchange (other.fd, -1);
        size = other.size;
        why = std::move (other.why);
        errorNumber = other.errorNumber;
    }
    return *this;
}

int RegularFile::release() noexcept { return std::exchange (fd, -1); }

//==============================================================================
std::string describeTooLarge (std::size_t maxBytes) { return "larger than " + std::to_string (maxBytes) + " bytes"; }

namespace
{
// Reads a regular file from its start: all of it when `wholeFile` (refusing one larger than
// maxBytes), else its first maxBytes.
FileReadResult readRegular (const char* path, std::size_t maxBytes, bool wholeFile)
{
    FileReadResult result;
    // Room for the one byte past the limit read below.
    maxBytes = std::min<std::size_t> (maxBytes, PTRDIFF_MAX / 2);

    const RegularFile file (path);
    if (! file.isOpen())
    {
        result.error = file.error();
        result.systemError = file.systemError();
        return result;
    }
    if (wholeFile && file.sizeWhenOpened() > maxBytes)
    {
        result.error = describeTooLarge (maxBytes);
        return result;
    }

    // A whole file is read to one byte more than allowed, which tells a file that grew past
    // the limit (or whose size says less than it holds); a file's start stops at the limit.
    const auto readLimit = wholeFile ? maxBytes + 1 : maxBytes;
    std::string contents;
    contents.resize ((std::size_t) std::min<std::uint64_t> (file.sizeWhenOpened() + 1, readLimit));
    std::size_t got = 0;
    for (;;)
    {
        if (got == contents.size())
        {
            if (got >= readLimit)
                break;
            contents.resize (std::min (readLimit, contents.size() * 2 + 4096));
        }

        const auto n = ::read (file.descriptor(), contents.data() + got, contents.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            result.systemError = errno;
            result.error = std::strerror (result.systemError);
            return result;
        }
        if (n == 0)
            break;
        got += (std::size_t) n;
    }

    if (got > maxBytes)
    {
        result.error = describeTooLarge (maxBytes);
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
