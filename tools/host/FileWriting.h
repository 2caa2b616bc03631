#pragma once

#include <juce_core/juce_core.h>

namespace orrinvale::host
{

// Writes the bytes to the file and makes sure they all arrived: every write, the flush to the
// disk, the close and the size on disk are checked. A regular file (or a new one) is replaced
// only once the new contents are complete, so a failed write leaves what was there; a device or
// pipe named as the output is written in place. False, with the path and the system's reason
// in error, when anything fails.
bool writeFileCompletely (const juce::File& file, const void* data, size_t size, juce::String& error);

} // namespace orrinvale::host
