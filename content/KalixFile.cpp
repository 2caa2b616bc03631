#include "content/KalixFile.h"

#include "platform/RegularFiles.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace
{
// Sizes at the KalixFile interface are 32-bit signed: anything larger is refused.
constexpr int64_t maxFileSize = INT32_MAX;

int64_t measure (std::FILE* f)
{
    if (std::fseek (f, 0, SEEK_END) != 0)
        return -1;
    const auto end = static_cast<int64_t> (ftello (f));
    std::rewind (f);
    return end;
}
} // namespace

//==============================================================================
KalixFile_stdio::~KalixFile_stdio()
{
    if (handle != nullptr)
        std::fclose (handle);
}

void KalixFile_stdio::open (const char* path, const char* mode)
{
    if (handle != nullptr || path == nullptr || mode == nullptr)
        return;

    // Reading only: the descriptor below is opened read-only.
    if (mode[0] != 'r' || std::strchr (mode, '+') != nullptr)
    {
        openError = "not a mode for reading";
        return;
    }

    // Only a regular file, judged once opened (a FIFO, a device or a folder is refused).
    platform::RegularFile file (path);
    if (! file.isOpen())
    {
        openError = file.error();
        return;
    }
    if (file.sizeWhenOpened() > (uint64_t) maxFileSize)
    {
        openError = platform::describeTooLarge ((std::size_t) maxFileSize);
        return;
    }

    const int fd = file.release();
    handle = ::fdopen (fd, mode);
    if (handle == nullptr)
    {
        openError = std::strerror (errno);
        ::close (fd);
        return;
    }

    const auto measured = measure (handle);
    if (measured < 0 || measured > maxFileSize)
    {
        openError = measured < 0 ? "its size cannot be measured" : platform::describeTooLarge ((std::size_t) maxFileSize);
        std::fclose (handle);
        handle = nullptr;
        return;
    }
    fileSize = static_cast<int32_t> (measured);
}

KalixFile_stdio* KalixFile_stdio::openForReading (const char* path, std::string* whyNot)
{
    auto* f = new KalixFile_stdio();
    f->open (path, "rb");
    if (! f->isOpen())
    {
        if (whyNot != nullptr)
            *whyNot = f->openError;
        delete f;
        return nullptr;
    }
    return f;
}

bool KalixFile_stdio::isOpen() const { return handle != nullptr && fileSize != 0; }

bool KalixFile_stdio::seek (int32_t position) { return handle != nullptr && position >= 0 && std::fseek (handle, position, SEEK_SET) == 0; }

int32_t KalixFile_stdio::read (void* buffer, int32_t numBytes)
{
    if (handle == nullptr || buffer == nullptr || numBytes <= 0)
        return 0;
    return static_cast<int32_t> (std::fread (buffer, 1, static_cast<size_t> (numBytes), handle));
}

bool KalixFile_stdio::readLine (char* buffer, int32_t maxLength)
{
    if (handle == nullptr || buffer == nullptr || maxLength < 2)
        return false;
    return std::fgets (buffer, maxLength, handle) != nullptr;
}

//==============================================================================
KalixFile* KalixFileFactory::open (const char* path, const char* mode)
{
    auto* f = new KalixFile_stdio();
    f->open (path, mode);
    return f;
}

//==============================================================================
platform::Result PosixFileIO::FOpen (const char* path, const char* mode)
{
    if (handle != nullptr)
        return { platform::E_FAIL, "File Already Opened" };

    // Reading only, and only a regular file, judged once opened: a FIFO would block fopen for
    // ever, a device would never end. POSIX streams are shared between processes already.
    fileSize = -1;
    std::string why = "not a mode for reading";
    if (path != nullptr && mode != nullptr && mode[0] == 'r' && std::strchr (mode, '+') == nullptr)
    {
        platform::RegularFile file (path);
        why = file.error();
        if (file.isOpen())
        {
            handle = ::fdopen (file.descriptor(), mode);
            if (handle != nullptr)
            {
                openedSize = (int64_t) file.sizeWhenOpened();
                file.release();
            }
            else
                why = std::strerror (errno);
        }
    }

    if (handle == nullptr)
    {
        juce::Logger::writeToLog (juce::String ("PosixFileIO::FOpen failed: ") + juce::String::fromUTF8 (path != nullptr ? path : "") + " "
                                  + juce::String::fromUTF8 (why.c_str()));
        return { platform::E_ACCESSDENIED };
    }
    return {};
}

platform::Result PosixFileIO::open (const char* path, const char* mode)
{
    auto result = FOpen (path, mode);
    if (handle == nullptr)
        return { platform::E_FAIL, "Error Opening File" };

    // A second open of an open file reports and keeps the first file with its size.
    if (result.ok())
        fileSize = measure (handle);
    return result;
}

platform::Result PosixFileIO::read (void* buffer, int64_t numBytes, int64_t& bytesRead)
{
    bytesRead = 0;
    if (handle == nullptr)
        return { platform::E_FAIL, "File Not Opened" };
    if (numBytes <= 0)
        return {};

    bytesRead = static_cast<int64_t> (std::fread (buffer, 1, static_cast<size_t> (numBytes), handle));
    if (bytesRead == numBytes)
        return {};
    if (std::feof (handle))
        return { platform::endOfFileResult };

    const int err = std::ferror (handle) != 0 ? errno : 0;
    return { err != 0 ? static_cast<platform::HResult> (err) : platform::E_FAIL, "Error Reading From File" };
}

platform::Result PosixFileIO::readLine (char* buffer, int length)
{
    if (handle != nullptr && buffer != nullptr && length > 1 && std::fgets (buffer, length, handle) != nullptr)
        return {};
    return { platform::E_FAIL, "Error Reading Line" };
}

int PosixFileIO::seek (int64_t offset, int origin)
{
    if (handle == nullptr)
        return -1;
    return fseeko (handle, static_cast<off_t> (offset), origin);
}

void PosixFileIO::close()
{
    if (handle != nullptr)
        std::fclose (handle);
    handle = nullptr;
    openedSize = -1;
}

//==============================================================================
TLXKalixFile::TLXKalixFile (const char* path, const char* mode)
{
    // Modes other than "rb" and "r" open nothing. Missing paths and folders stay closed without
    // a log line: this only looks, the open itself judges what it opened.
    if (mode == nullptr || ! platform::isRegularFile (path))
        return;

    platform::Result result;
    if (std::strcmp (mode, "rb") == 0)
        result = file.open (path, mode);
    else if (std::strcmp (mode, "r") == 0)
        result = file.FOpen (path, mode);
    else
        return;

    opened = result.ok();

    // Positions at this interface are 32-bit: a larger file is refused rather than truncated,
    // whichever open measured it.
    if (opened && file.sizeWhenOpened() > maxFileSize)
    {
        file.close();
        opened = false;
    }
}

TLXKalixFile::~TLXKalixFile() { file.close(); }

int32_t TLXKalixFile::size() const
{
    // Only the measuring open ("rb") knows the size.
    return (opened && file.size() >= 0) ? static_cast<int32_t> (file.size()) : 0;
}

bool TLXKalixFile::seek (int32_t position) { return opened && position >= 0 && file.seek (position, SEEK_SET) == 0; }

int32_t TLXKalixFile::read (void* buffer, int32_t numBytes)
{
    if (! opened || buffer == nullptr || numBytes <= 0)
        return 0;
    int64_t got = 0;
    file.read (buffer, numBytes, got);
    return static_cast<int32_t> (got);
}

bool TLXKalixFile::readLine (char* buffer, int32_t maxLength) { return opened && file.readLine (buffer, maxLength).ok(); }

//==============================================================================
KalixFile* TLXKalixFileFactory::open (const char* path, const char*)
{
    // Text files too are read in byte mode: line ends arrive untranslated.
    return new TLXKalixFile (path, "rb");
}
