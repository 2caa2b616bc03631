#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Writing files whole or not at all. A full disk, a quota or a failing device cuts writes short,
// and a stream that takes a short write for success leaves a truncated file where the user's was.
// Here the new contents go to a temporary file beside the target (same folder, so the rename
// stays on one file system), every write is checked to its last byte, the file is flushed to the
// disk and closed, and only then renamed over the target. Any failure removes the temporary and
// leaves the target as it was. Never on the audio thread.
namespace platform
{
// What a path that names neither a regular file nor nothing (a device, a FIFO) gets.
enum class SpecialFiles
{
    replace,  // a regular file takes its place: settings, presets, states
    writeInto // written in place, as a tool's output named /dev/stdout is
};

struct FileWriteResult
{
    bool ok = false;
    std::string error; // "cannot write <path>: <why>", for a message, when not ok
};

// A file written part by part as its contents are produced. A symbolic link is written
// through: its target file is replaced and the link stays (a dangling link's target is created).
// An existing file's permissions are kept; a new one gets 0666 less the umask. Each step returns
// false with the reason in error once it fails; nothing may follow a failed step but the
// writer's end, and a writer that ends without commit() leaves the target untouched.
class FileWriter
{
public:
    FileWriter() = default;
    ~FileWriter();
    FileWriter (const FileWriter&) = delete;
    FileWriter& operator= (const FileWriter&) = delete;

    bool open (const std::string& path, std::string& error, SpecialFiles special = SpecialFiles::replace);
    bool write (const void* data, std::size_t size, std::string& error);
    // Flushes the contents to the disk and puts them in place.
    bool commit (std::string& error);

private:
    bool fail (int code, std::string& error);
    void abandon() noexcept;

    std::string path, target, temporary;
    int fd = -1;
    bool inPlace = false;
    unsigned long long written = 0;
};

// The whole of data written to path with a FileWriter.
FileWriteResult writeWholeFile (const std::string& path, const void* data, std::size_t size, SpecialFiles special = SpecialFiles::replace);
FileWriteResult writeWholeFile (const std::string& path, std::string_view contents, SpecialFiles special = SpecialFiles::replace);
} // namespace platform
