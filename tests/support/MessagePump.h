#pragma once

#include <juce_events/juce_events.h>

namespace testsupport
{
// Runs the message loop until the condition holds or the time is up: a busy machine gets time,
// a condition that never comes true fails.
template <typename Condition>
bool pumpUntil (Condition&& done, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}
} // namespace testsupport
