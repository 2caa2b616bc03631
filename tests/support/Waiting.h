#pragma once

#include <chrono>
#include <thread>

namespace testsupport
{
// How long a test waits for something that must happen. Far beyond what a shared, loaded machine
// takes: only a hang reaches it, so a test never decides by elapsed time.
constexpr int hangLimitMs = 120000;

// Polls the condition from a thread without a message loop until it holds or the hang limit
// passes; returns whether it holds.
template <typename Condition>
bool waitUntil (Condition&& done, int limitMs = hangLimitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMs);
    while (! done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}
} // namespace testsupport
