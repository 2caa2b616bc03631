#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace testsupport
{
// A fresh folder under /tmp of one test's own, removed with everything in it, for tests without
// JUCE (TempFolder.h is the one over juce::File).
struct PlainTempFolder
{
    std::string path;

    PlainTempFolder()
    {
        char pattern[] = "/tmp/orrinvale_test_XXXXXX";
        const char* made = ::mkdtemp (pattern);
        path = made != nullptr ? made : "";
    }
    ~PlainTempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all (path, ec);
    }

    std::string file (const std::string& name) const { return path + "/" + name; }

    PlainTempFolder (const PlainTempFolder&) = delete;
    PlainTempFolder& operator= (const PlainTempFolder&) = delete;
};
} // namespace testsupport
