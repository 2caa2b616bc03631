/*
 * Streams bytes through a file descriptor into a hidden ".part" file, which a rename then puts
 * over the target, while existing devices and pipes are written directly. The calls go open, write
 * any number of times, then commit. They share the descriptor, where -1 means nothing is open, and
 * a running byte count that commit compares with the size on disk.
 */
#include "tools/host/FileWriting.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace orrinvale::host
{

FileWriter::~FileWriter() { abandon(); }

// Takes the code by value, since the close and unlink in abandon() may change errno.
bool FileWriter::fail (int code, juce::String& error)
{
    error = "cannot write " + path + ": " + juce::String (std::strerror (code));
    abandon();
    return false;
}

void FileWriter::abandon()
{
    if (fd < 0)
        return;
    ::close (std::exchange (fd, -1));
    // In place, temporary is the target's own path, so unlinking it would remove the device or
    // pipe itself.
    if (! inPlace)
        ::unlink (temporary.toRawUTF8());
}

bool FileWriter::open (const juce::File& file, juce::String& error)
{
    abandon();
    path = file.getFullPathName();
    written = 0;

    struct stat existing
    {
    };
    const bool exists = ::stat (path.toRawUTF8(), &existing) == 0;
    if (exists && S_ISDIR (existing.st_mode))
        return fail (EISDIR, error);
    inPlace = exists && ! S_ISREG (existing.st_mode);

    // Beside the target, so the rename stays on one file system.
    temporary =
        inPlace ? path
                : file.getParentDirectory().getChildFile ("." + file.getFileName() + ".part" + juce::String (::getpid())).getFullPathName();
    fd = ::open (temporary.toRawUTF8(), inPlace ? O_WRONLY : (O_WRONLY | O_CREAT | O_TRUNC), 0666);
    if (fd < 0)
        return fail (errno, error);
    return true;
}

bool FileWriter::write (const void* data, size_t size, juce::String& error)
{
    if (fd < 0)
        return fail (EBADF, error);
    auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        // A write may take only part of the data: if 4 of 10 bytes go out, the next pass sends the
        // remaining 6.
        const auto n = ::write (fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail (n == 0 ? EIO : errno, error);
        bytes += n;
        size -= (size_t) n;
        written += (juce::uint64) n;
    }
    return true;
}

bool FileWriter::commit (juce::String& error)
{
    if (fd < 0)
        return fail (EBADF, error);
    // Some file systems report a full disk only here; devices and pipes cannot be synced.
    if (::fsync (fd) != 0 && ! (inPlace && (errno == EINVAL || errno == EROFS)))
        return fail (errno, error);
    // fd becomes -1 before the result is known, so abandon() inside fail() returns early and
    // cannot close it twice. The temporary must therefore be unlinked here, as in the later
    // failures.
    if (::close (std::exchange (fd, -1)) != 0)
    {
        const int code = errno;
        if (! inPlace)
            ::unlink (temporary.toRawUTF8());
        return fail (code, error);
    }
    if (inPlace)
        return true;

    struct stat onDisk
    {
    };
    if (::stat (temporary.toRawUTF8(), &onDisk) != 0 || (juce::uint64) onDisk.st_size != written)
    {
        ::unlink (temporary.toRawUTF8());
        error = "cannot write " + path + ": " + juce::String ((juce::int64) written) + " bytes were written but "
                + juce::String ((juce::int64) onDisk.st_size) + " arrived";
        return false;
    }
    if (::rename (temporary.toRawUTF8(), path.toRawUTF8()) != 0)
    {
        const int code = errno;
        ::unlink (temporary.toRawUTF8());
        return fail (code, error);
    }
    return true;
}

bool writeFileCompletely (const juce::File& file, const void* data, size_t size, juce::String& error)
{
    FileWriter writer;
    return writer.open (file, error) && writer.write (data, size, error) && writer.commit (error);
}

} // namespace orrinvale::host
