#pragma once

#include "tests/support/Waiting.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace testsupport
{
// Runs the message loop until the condition holds: a busy machine gets time, a condition that
// never comes true fails at the hang limit.
template <typename Condition>
bool pumpUntil (Condition&& done, int limitMs = hangLimitMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

// Delivers every message posted before the call (the queue is first in, first out): a marker
// posted now runs after them. Timers that fall due later are not waited for.
inline bool pumpPosted (int limitMs = hangLimitMs)
{
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    if (! juce::MessageManager::callAsync ([delivered] { delivered->store (true); }))
        return false;
    return pumpUntil ([&] { return delivered->load(); }, limitMs);
}
} // namespace testsupport
