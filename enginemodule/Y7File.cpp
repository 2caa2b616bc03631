/*
 * Implements file access over C stdio and supplies the default hooks for opening files, creating
 * path handlers and tracing. DefaultY7PathHandler opens through fileOpenHook, so replacing that
 * hook redirects the handler as well. Each file object tracks its own position beside the
 * stream's, and reads are limited by the size measured at opening.
 */
#include "enginemodule/Y7File.h"

#include "platform/DebugOutput.h"

#include <climits>
#include <new>

namespace Zel::Y7M
{
FileOpenHook fileOpenHook = &openStdioFile;
PathHandlerFactory pathHandlerFactory = &createDefaultPathHandler;
TraceHook traceHook = &defaultTrace;

Y7File_stdio::~Y7File_stdio()
{
    if (stream != nullptr)
        std::fclose (stream);
}

bool Y7File_stdio::open (const char* path, bool forWriting)
{
    if (path == nullptr)
        return false;

    stream = std::fopen (path, forWriting ? "wb" : "rb");
    if (stream == nullptr)
        return false;

    // Only files opened for reading are measured. One opened for writing keeps size 0, so read
    // delivers nothing from it.
    if (! forWriting && std::fseek (stream, 0, SEEK_END) == 0)
    {
        const long length = std::ftell (stream);
        // Lengths beyond 32 bits are cut to what the interface can count.
        size = length < 0 ? 0 : (length > INT32_MAX ? INT32_MAX : (int32_t) length);
        std::fseek (stream, 0, SEEK_SET);
    }

    return true;
}

bool Y7File_stdio::seek (int32_t offset)
{
    position = offset;
    return stream != nullptr && offset >= 0 && std::fseek (stream, offset, SEEK_SET) == 0;
}

int64_t Y7File_stdio::read (char* data, int32_t length)
{
    // With size 100 and position 90, a request for 32 bytes is cut to 10.
    const int64_t remaining = (int64_t) size - (int64_t) position;
    int64_t count = length < remaining ? (int64_t) length : remaining;

    // Past the end, or a negative length, reads nothing (and must not become a huge unsigned size).
    if (count <= 0 || stream == nullptr || data == nullptr)
        return 0;

    position += (int32_t) count;
    return (int64_t) std::fread (data, 1, (size_t) count, stream);
}

bool Y7File_stdio::write (const char* data, int32_t length)
{
    if (length < 0 || stream == nullptr || (data == nullptr && length > 0))
        return false;

    position += length;
    return std::fwrite (data, 1, (size_t) length, stream) == (size_t) length;
}

Y7File* openStdioFile (const char* path, int32_t forWriting)
{
    // The caller owns the result and closes the stream by deleting it. Null means that allocation
    // or opening failed.
    auto* file = new (std::nothrow) Y7File_stdio();

    if (file != nullptr && ! file->open (path, forWriting != 0))
    {
        delete file;
        return nullptr;
    }

    return file;
}

Y7File* DefaultY7PathHandler::openFile (const char* path) { return fileOpenHook != nullptr ? fileOpenHook (path, 0) : nullptr; }

Y7PathHandler* createDefaultPathHandler() { return new (std::nothrow) DefaultY7PathHandler(); }

void defaultTrace (const char* text)
{
    // A buffer per call rather than one shared by the module, so concurrent traces cannot mix.
    char line[1029];
    // The prefix takes 5 characters, so text longer than 1022 is cut and loses its line break.
    std::snprintf (line, sizeof (line), "[Y7] %s\n", text != nullptr ? text : "");
    platform::outputDebugString (line);
}
} // namespace Zel::Y7M
