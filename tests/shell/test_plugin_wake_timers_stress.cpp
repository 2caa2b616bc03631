// The timers that run only while they have work: they fall silent when there is none, and a wake
// from any thread (the audio thread's included) starts them again without being lost.

#include "tests/support/MessagePump.h"
#include "shell/KalixDSP.h"
#include "shell/WakeableTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace
{
using testsupport::pumpUntil;
} // namespace

TEST (WakeableTimer, FallsSilentWithoutWorkAndWakesFromOtherThreads)
{
    TimerWaker waker;
    std::atomic<int> pending { 2 }, ticks { 0 };
    WakeableTimer timer (
        waker,
        [&]
        {
            ++ticks;
            if (pending.load() > 0)
                --pending;
            return pending.load() > 0;
        },
        5, 0);
    timer.start();
    ASSERT_TRUE (pumpUntil ([&] { return pending.load() == 0 && timer.isQuiet(); }));

    // Quiet: stopped, and no tick already on its way comes.
    const int ticksWhenQuiet = ticks.load();
    EXPECT_FALSE (timer.isRunning());
    ASSERT_TRUE (testsupport::pumpPosted());
    EXPECT_EQ (ticks.load(), ticksWhenQuiet);

    // Work left by another thread, one wake: ticks until it is done, then silent again.
    std::thread (
        [&]
        {
            pending = 3;
            timer.wake();
        })
        .join();
    ASSERT_TRUE (pumpUntil ([&] { return pending.load() == 0 && timer.isQuiet(); }));
    EXPECT_GE (ticks.load(), ticksWhenQuiet + 3);

    // Wakes racing the ticks that decide to fall silent: none may be lost (this timer has no
    // safety tick, so a lost wake leaves the work undone for good).
    std::atomic<bool> producerDone { false }, lost { false };
    std::thread producer (
        [&]
        {
            for (int round = 0; round < 300 && ! lost; ++round)
            {
                pending = 1;
                timer.wake();
                const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) testsupport::hangLimitMs;
                while (pending.load() != 0)
                {
                    if (juce::Time::getMillisecondCounter() > end)
                    {
                        lost = true;
                        break;
                    }
                    std::this_thread::yield();
                }
            }
            producerDone = true;
        });
    pumpUntil ([&] { return producerDone.load(); });
    producer.join();
    EXPECT_FALSE (lost.load());

    // Stopped: a wake starts nothing. The waker serves its timers' wakes in order, so once a
    // timer woken after this one ticks, the waker has been through this one's wake: had it
    // started the timer, the timer would be running.
    ASSERT_TRUE (pumpUntil ([&] { return timer.isQuiet(); }));
    timer.stop();
    const int ticksWhenStopped = ticks.load();
    std::atomic<int> laterTicks { 0 };
    WakeableTimer later (
        waker,
        [&]
        {
            ++laterTicks;
            return false;
        },
        5, 0);
    later.start();
    ASSERT_TRUE (pumpUntil ([&] { return laterTicks.load() == 1 && later.isQuiet(); }));
    pending = 1;
    timer.wake();
    later.wake();
    ASSERT_TRUE (pumpUntil ([&] { return laterTicks.load() == 2; }));
    EXPECT_FALSE (timer.isRunning());
    ASSERT_TRUE (testsupport::pumpPosted());
    EXPECT_EQ (ticks.load(), ticksWhenStopped);
}

// A tick whose work destroys its own timer, as a host closing the instance from inside a
// notification the tick sent does. The timer went quiet first and the waker thread started it
// again, so the waker's locks come before the timer's; the tick then removes the timer from the
// waker. Nothing of the timer may be touched once its work returns, no lock of it may be destroyed
// held, and the tick may not take the waker's lock while holding one the waker takes after it.
TEST (WakeableTimer, ATickMayDestroyItsOwnTimer)
{
    TimerWaker waker;
    std::atomic<bool> armed { false }, destroyed { false };
    std::unique_ptr<WakeableTimer> timer;
    timer = std::make_unique<WakeableTimer> (
        waker,
        [&]
        {
            if (! armed.load())
                return false;
            // The work's own captures go with the timer.
            destroyed = true;
            timer.reset();
            return true;
        },
        5, 0);
    timer->start();
    ASSERT_TRUE (pumpUntil ([&] { return timer->isQuiet(); }));

    std::thread (
        [&]
        {
            armed = true;
            timer->wake();
        })
        .join();
    ASSERT_TRUE (pumpUntil ([&] { return destroyed.load(); }));
    EXPECT_EQ (timer, nullptr);
    EXPECT_TRUE (testsupport::pumpPosted());
}

TEST (BackgroundTimer, SleepsWithoutWorkAndWakesForIt)
{
    std::atomic<bool> work { false };
    std::atomic<int> ticks { 0 }, asked { 0 };
    BackgroundTimer thread (
        "test streaming", 5,
        [&]
        {
            ++ticks;
            work = false;
        },
        [&]
        {
            ++asked;
            return work.load();
        });
    thread.setRate (200);

    // With nothing to do it does not tick at its rate. The thread asks for work on its way into
    // its sleep: once it has asked, a wake with still no work has it ask again on its way back
    // in, and a tick at its rate would have come between the two (this thread ticks after every
    // sleep it takes).
    ASSERT_TRUE (testsupport::waitUntil ([&] { return asked.load() >= 2; }));
    const int askedBeforeWake = asked.load();
    thread.wake();
    ASSERT_TRUE (testsupport::waitUntil ([&] { return asked.load() >= askedBeforeWake + 2; }));
    EXPECT_EQ (ticks.load(), 0);

    for (int round = 1; round <= 3; ++round)
    {
        work = true;
        thread.wake();
        ASSERT_TRUE (testsupport::waitUntil ([&] { return ticks.load() >= round; }));
        ASSERT_EQ (ticks.load(), round);
    }

    // Stopping ends its sleep at once.
    thread.setRate (0);
    EXPECT_FALSE (thread.isThreadRunning());
}
