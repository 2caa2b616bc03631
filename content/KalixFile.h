#pragma once

#include "platform/WindowsResult.h"

#include <cstdint>
#include <cstdio>
#include <string>

// The small file interface through which the content archive and its banks read. Positions and
// sizes are 32-bit: files of 2 GiB or more are refused when opened (they count as not open),
// never truncated. Nothing here throws.
class KalixFile
{
public:
    virtual ~KalixFile() = default;

    virtual bool isOpen() const = 0;
    virtual int32_t size() const = 0;
    // Absolute position from the start; true on success.
    virtual bool seek (int32_t position) = 0;
    // Reads up to numBytes; returns how many arrived.
    virtual int32_t read (void* buffer, int32_t numBytes) = 0;
    // Reads one line (with its line break, if any) of at most maxLength - 1 characters plus a zero.
    virtual bool readLine (char* buffer, int32_t maxLength) = 0;
};

// Over the C runtime's byte streams.
class KalixFile_stdio : public KalixFile
{
public:
    KalixFile_stdio() = default;
    ~KalixFile_stdio() override;

    // Opens a regular file for reading with a C mode ("rb", "r") and measures the size; the
    // object stays usable even if that failed. A FIFO, a device or a folder is never read.
    void open (const char* path, const char* mode);

    // The content archive's opener: "rb", and null (nothing kept) when the file is not open
    // afterwards, an empty file included. `whyNot` gets open()'s reason (empty for an empty file).
    static KalixFile_stdio* openForReading (const char* path, std::string* whyNot = nullptr);

    // Why open() failed, for a message ("No such file or directory", "not a regular file", "a
    // folder, not a file", "larger than ... bytes"); empty once it opened.
    const std::string& getOpenError() const noexcept { return openError; }

    bool isOpen() const override;
    int32_t size() const override { return fileSize; }
    bool seek (int32_t position) override;
    int32_t read (void* buffer, int32_t numBytes) override;
    bool readLine (char* buffer, int32_t maxLength) override;

private:
    std::FILE* handle = nullptr;
    int32_t fileSize = 0;
    std::string openError;

    KalixFile_stdio (const KalixFile_stdio&) = delete;
    KalixFile_stdio& operator= (const KalixFile_stdio&) = delete;
};

class KalixFileFactory
{
public:
    virtual ~KalixFileFactory() = default;
    // A new file owned by the caller; never null (ask KalixFile::isOpen).
    virtual KalixFile* open (const char* path, const char* mode);
};

// Byte-file reader with result records (code, message) instead of exceptions.
class PosixFileIO
{
public:
    PosixFileIO() = default;
    ~PosixFileIO() { close(); }

    platform::Result FOpen (const char* path, const char* mode);
    platform::Result open (const char* path, const char* mode);
    platform::Result read (void* buffer, int64_t numBytes, int64_t& bytesRead);
    platform::Result readLine (char* buffer, int length);
    int seek (int64_t offset, int origin);
    int64_t size() const noexcept { return fileSize; }
    // The size found when the file was opened, by either open; -1 when none is open.
    int64_t sizeWhenOpened() const noexcept { return openedSize; }
    void close();

    bool isOpen() const noexcept { return handle != nullptr; }

private:
    std::FILE* handle = nullptr;
    int64_t fileSize = -1;
    int64_t openedSize = -1;

    PosixFileIO (const PosixFileIO&) = delete;
    PosixFileIO& operator= (const PosixFileIO&) = delete;
};

class TLXKalixFile : public KalixFile
{
public:
    TLXKalixFile (const char* path, const char* mode);
    ~TLXKalixFile() override;

    bool isOpen() const override { return opened; }
    int32_t size() const override;
    bool seek (int32_t position) override;
    int32_t read (void* buffer, int32_t numBytes) override;
    bool readLine (char* buffer, int32_t maxLength) override;

private:
    PosixFileIO file;
    bool opened = false;
};

// Opens every file in byte mode ("rb"), whatever mode is asked for.
class TLXKalixFileFactory : public KalixFileFactory
{
public:
    KalixFile* open (const char* path, const char* mode) override;
};
