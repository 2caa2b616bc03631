#pragma once

#include <cstddef>
#include <string>

// Reading files a user can put anywhere. Only regular files are opened: a FIFO, a device or a
// socket named like a preset or an image would block the reader on open or read for ever (or
// have side effects), so they are refused from their metadata alone. Never on the audio thread.
namespace platform
{
// True for an existing regular file; symbolic links are followed.
bool isRegularFile (const char* path) noexcept;

struct FileReadResult
{
    bool ok = false;
    std::string contents; // the whole file when ok
    std::string error;    // why not, for a message, when not ok
};

// Reads the whole of a regular file of at most maxBytes. Anything else (missing, a folder, a
// FIFO or device, larger than maxBytes, a read error) is refused with a reason.
FileReadResult readRegularFile (const char* path, std::size_t maxBytes);

// The first bytes of a regular file, at most maxBytes of them: a longer file is not refused.
// Refuses what readRegularFile refuses but for the size.
FileReadResult readRegularFileStart (const char* path, std::size_t maxBytes);
} // namespace platform
