#pragma once

#include <juce_core/juce_core.h>

namespace testsupport
{
// A folder of one test's own, removed with everything in it when the test ends. Tests derive
// their own writers from it.
struct TempFolder
{
    juce::TemporaryFile temp;
    juce::File folder = temp.getFile();
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;
};
} // namespace testsupport
