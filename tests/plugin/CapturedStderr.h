#pragma once

// What the process writes to its standard error over a stretch of a test: a plug-in's own JUCE,
// loaded from its library, prints its assertions there, out of reach of the test's logger.

#include <juce_core/juce_core.h>

#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

class CapturedStderr
{
public:
    CapturedStderr()
    {
        flushAll();
        saved = ::dup (STDERR_FILENO);
        const int fd = ::open (file.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (saved >= 0 && fd >= 0)
            ::dup2 (fd, STDERR_FILENO);
        if (fd >= 0)
            ::close (fd);
    }

    ~CapturedStderr() { finish(); }

    // Ends the capture and returns what was written; it is also passed on to the standard error,
    // so that ctest's check of the output sees it too.
    juce::String finish()
    {
        if (saved >= 0)
        {
            flushAll();
            ::dup2 (saved, STDERR_FILENO);
            ::close (saved);
            saved = -1;
            text = file.getFile().loadFileAsString();
            std::cerr << text << std::flush;
        }
        return text;
    }

    // What was written so far; the capture goes on.
    juce::String peek() const
    {
        flushAll();
        return file.getFile().loadFileAsString();
    }

private:
    static void flushAll()
    {
        std::cerr.flush();
        std::fflush (stderr);
    }

    juce::TemporaryFile file { ".log" };
    int saved = -1;
    juce::String text;
};
