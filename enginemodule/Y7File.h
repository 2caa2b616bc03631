#pragma once

#include <cstdint>
#include <cstdio>

namespace Zel::Y7M
{
// The engine module's file interface. Positions and sizes are 32-bit.
class Y7File
{
public:
    virtual ~Y7File() = default;
    virtual int32_t getSize() = 0;
    virtual int32_t getPosition() = 0;
    // Absolute position from the start; false when the stream could not move there.
    virtual bool seek (int32_t offset) = 0;
    // Never reads past the size measured when the file was opened; returns the bytes delivered.
    virtual int64_t read (char* data, int32_t length) = 0;
    // True when every byte was written.
    virtual bool write (const char* data, int32_t length) = 0;
};

// Over the C runtime's byte streams.
class Y7File_stdio : public Y7File
{
public:
    Y7File_stdio() = default;
    ~Y7File_stdio() override;

    // Opens "rb" or "wb" and, for reading, measures the size; false when the file did not open.
    bool open (const char* path, bool forWriting);

    int32_t getSize() override { return size; }
    int32_t getPosition() override { return position; }
    bool seek (int32_t offset) override;
    int64_t read (char* data, int32_t length) override;
    bool write (const char* data, int32_t length) override;

    Y7File_stdio (const Y7File_stdio&) = delete;
    Y7File_stdio& operator= (const Y7File_stdio&) = delete;

private:
    int32_t position = 0;
    int32_t size = 0;
    std::FILE* stream = nullptr;
};

class Y7PathHandler
{
public:
    virtual ~Y7PathHandler() = default;
    virtual bool isVirtual() = 0;
    virtual Y7File* openFile (const char* path) = 0;
    virtual void* getNativeHandle() = 0;
};

// Opens files for reading through fileOpenHook.
class DefaultY7PathHandler : public Y7PathHandler
{
public:
    bool isVirtual() override { return false; }
    Y7File* openFile (const char* path) override;
    void* getNativeHandle() override { return nullptr; }
};

// The default hooks.
Y7File* openStdioFile (const char* path, int32_t forWriting);
Y7PathHandler* createDefaultPathHandler();
// Writes "[Y7] <text>" and a line break (cut to 1028 characters) to the debugger output.
void defaultTrace (const char* text);

// Module-wide entry points through which the engine module reaches files and the debugger. A host
// that embeds the module may point them elsewhere before using it; they are read without locking.
using FileOpenHook = Y7File* (*) (const char* path, int32_t forWriting);
using PathHandlerFactory = Y7PathHandler* (*) ();
using TraceHook = void (*) (const char* text);

extern FileOpenHook fileOpenHook;
extern PathHandlerFactory pathHandlerFactory;
extern TraceHook traceHook;
} // namespace Zel::Y7M
