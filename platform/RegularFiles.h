#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reading files a user can put anywhere. Only regular files are read: a FIFO, a device or a
// socket named like a preset or an image would block the reader on open or read for ever, or
// never end (a link to /dev/zero). Every reader opens without blocking and judges what it
// opened, by its descriptor, so a path swapped between a look and the open changes nothing; it
// reads up to a limit of its own, whatever the file's size claims. A refusal comes with a reason
// the caller can show, so nothing needs to open the file again to explain it. Never on the audio
// thread.
namespace platform
{
// True for an existing regular file; symbolic links are followed. It only looks (by name): for
// listings and for picking between folders, never as the guard of a read.
bool isRegularFile (const char* path) noexcept;

// A regular file opened for reading, or why not. Opened O_NONBLOCK (a FIFO opens at once), and
// checked on the descriptor. Owns the descriptor.
class RegularFile
{
public:
    RegularFile() = default;
    explicit RegularFile (const char* path);
    ~RegularFile();

    RegularFile (RegularFile&& other) noexcept;
    RegularFile& operator= (RegularFile&& other) noexcept;

    bool isOpen() const noexcept { return fd >= 0; }
    int descriptor() const noexcept { return fd; }
    // As it was when opened: the file may grow or shrink since.
    std::uint64_t sizeWhenOpened() const noexcept { return size; }

    // Why it is not open, for a message ("No such file or directory", "a folder, not a file",
    // "not a regular file"), and the errno behind it (0 when the path was refused for its kind).
    const std::string& error() const noexcept { return why; }
    int systemError() const noexcept { return errorNumber; }

    // Hands the descriptor over (to fdopen, say); the object is closed afterwards.
    int release() noexcept;

private:
    int fd = -1;
    std::uint64_t size = 0;
    std::string why;
    int errorNumber = 0;

    RegularFile (const RegularFile&) = delete;
    RegularFile& operator= (const RegularFile&) = delete;
};

struct FileReadResult
{
    bool ok = false;
    std::string contents; // the whole file (or its start) when ok
    std::string error;    // why not, for a message, when not ok
    int systemError = 0;  // the errno of a failed open or read; 0 for a refusal of kind or size
};

// "larger than <maxBytes> bytes": what a reader says of a file over its limit.
std::string describeTooLarge (std::size_t maxBytes);

// Reads the whole of a regular file of at most maxBytes. Anything else (missing, a folder, a
// FIFO or device, larger than maxBytes when opened or by the time it is read, a read error) is
// refused with a reason.
FileReadResult readRegularFile (const char* path, std::size_t maxBytes);

// The first bytes of a regular file, at most maxBytes of them: a longer file is not refused.
// Refuses what readRegularFile refuses but for the size.
FileReadResult readRegularFileStart (const char* path, std::size_t maxBytes);
} // namespace platform
