#pragma once

#include <juce_core/juce_core.h>

namespace testsupport
{
// Keeps what JUCE's Logger is given while it lives (a host's log, JUCE's assertion lines).
struct LogCapture final : juce::Logger
{
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};
} // namespace testsupport
