#include "tools/host/FileWriting.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orrinvale::host
{

namespace
{
bool writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto n = ::write (fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= (size_t) n;
    }
    return true;
}
} // namespace

bool writeFileCompletely (const juce::File& file, const void* data, size_t size, juce::String& error)
{
    const auto path = file.getFullPathName();
    auto failed = [&] (int code)
    {
        error = "cannot write " + path + ": " + juce::String (std::strerror (code));
        return false;
    };

    struct stat existing
    {
    };
    const bool exists = ::stat (path.toRawUTF8(), &existing) == 0;
    if (exists && S_ISDIR (existing.st_mode))
        return failed (EISDIR);
    const bool inPlace = exists && ! S_ISREG (existing.st_mode);

    // Beside the target, so the rename stays on one file system.
    const auto temporary =
        inPlace ? path
                : file.getParentDirectory().getChildFile ("." + file.getFileName() + ".part" + juce::String (::getpid())).getFullPathName();
    const int fd = ::open (temporary.toRawUTF8(), inPlace ? O_WRONLY : (O_WRONLY | O_CREAT | O_TRUNC), 0666);
    if (fd < 0)
        return failed (errno);

    auto abandon = [&] (int code)
    {
        ::close (fd);
        if (! inPlace)
            ::unlink (temporary.toRawUTF8());
        return failed (code);
    };

    if (! writeAll (fd, static_cast<const char*> (data), size))
        return abandon (errno);
    // Some file systems report a full disk only here; devices and pipes cannot be synced.
    if (::fsync (fd) != 0 && ! (inPlace && (errno == EINVAL || errno == EROFS)))
        return abandon (errno);
    if (::close (fd) != 0)
    {
        const int code = errno;
        if (! inPlace)
            ::unlink (temporary.toRawUTF8());
        return failed (code);
    }
    if (inPlace)
        return true;

    struct stat written
    {
    };
    if (::stat (temporary.toRawUTF8(), &written) != 0 || (size_t) written.st_size != size)
    {
        ::unlink (temporary.toRawUTF8());
        error = "cannot write " + path + ": " + juce::String ((juce::int64) size) + " bytes were written but "
                + juce::String ((juce::int64) written.st_size) + " arrived";
        return false;
    }
    if (::rename (temporary.toRawUTF8(), path.toRawUTF8()) != 0)
    {
        const int code = errno;
        ::unlink (temporary.toRawUTF8());
        return failed (code);
    }
    return true;
}

} // namespace orrinvale::host
