#pragma once

#include <juce_core/juce_core.h>

namespace orrinvale::host
{

// A file written piece by piece as its contents are produced, so that no caller needs to hold
// them whole. Every write, the flush to the disk, the close and the size on disk are checked. A
// regular file (or a new one) is replaced only once the new contents are complete, so a failed
// or abandoned write leaves what was there; a device or pipe named as the output is written in
// place. Each step returns false, with the path and the system's reason in error, when it fails;
// nothing may follow a failed step but the writer's end.
class FileWriter
{
public:
    FileWriter() = default;
    ~FileWriter(); // abandons a file not committed
    FileWriter (const FileWriter&) = delete;
    FileWriter& operator= (const FileWriter&) = delete;

    bool open (const juce::File& file, juce::String& error);
    bool write (const void* data, size_t size, juce::String& error);
    // Makes the contents durable and puts them in place.
    bool commit (juce::String& error);

private:
    bool fail (int code, juce::String& error);
    void abandon();

    juce::String path, temporary;
    int fd = -1;
    bool inPlace = false;
    juce::uint64 written = 0;
};

// Writes the bytes to the file with a FileWriter.
bool writeFileCompletely (const juce::File& file, const void* data, size_t size, juce::String& error);

} // namespace orrinvale::host
