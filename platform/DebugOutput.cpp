/*
 * Passes debug text to one process-wide sink, held in an atomic pointer that can be swapped while
 * other threads write.
 */
#include "platform/DebugOutput.h"

#include <atomic>
#include <cstdio>

namespace platform
{
static std::atomic<DebugOutputSink> debugOutputSink { nullptr };

void setDebugOutputSink (DebugOutputSink sink) noexcept { debugOutputSink.store (sink, std::memory_order_release); }

DebugOutputSink getDebugOutputSink() noexcept { return debugOutputSink.load (std::memory_order_acquire); }

void standardErrorDebugOutput (const char* text) noexcept
{
    if (text != nullptr)
        std::fputs (text, stderr);
}

void outputDebugString (const char* text) noexcept
{
    if (text == nullptr)
        return;

    // Loaded once, so a concurrent reset to null cannot fall between test and call.
    if (auto sink = getDebugOutputSink())
        sink (text);
}
} // namespace platform
