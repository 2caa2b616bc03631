#include "platform/WakeSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;
}

// The bounded wait answers by the condition alone: met, or still not met at the deadline.
TEST (WakeSignal, WaitWhileAnswersWhetherTheConditionEndedBeforeTheDeadline)
{
    platform::WakeSignal signal;
    int asked = 0;

    EXPECT_TRUE (signal.waitWhile ([&] { return ++asked, false; }, Clock::now() - std::chrono::hours (1)))
        << "a condition already over is over, whatever the deadline";
    EXPECT_EQ (asked, 1);

    EXPECT_FALSE (signal.waitWhile ([] { return true; }, Clock::now() - std::chrono::milliseconds (1)))
        << "a deadline already past never sleeps and says the condition still holds";
}

// A notifier on another thread ends the wait. Its deadline, an hour, is past any test's time limit:
// a lost wake fails the test by its time-out instead of passing once the deadline came.
TEST (WakeSignal, WaitWhileEndsAtTheNotifyAfterTheConditionChanged)
{
    platform::WakeSignal signal;
    std::atomic<bool> busy { true };
    std::atomic<bool> waiting { false };

    std::thread notifier (
        [&]
        {
            while (! waiting.load())
                std::this_thread::yield();

            busy.store (false);
            signal.notify();
        });

    const bool ended = signal.waitWhile (
        [&]
        {
            waiting.store (true);
            return busy.load();
        },
        Clock::now() + std::chrono::hours (1));

    notifier.join();
    EXPECT_TRUE (ended);
    EXPECT_FALSE (busy.load());
}
