// JUCE's timer thread, which every plug-in instance keeps: it must sleep until a timer is due
// (an idle instance's only timer ticks once a second), and a timer started while it sleeps must
// still wait its whole interval.
#include "tests/support/MessagePump.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int hangMs = testsupport::hangLimitMs;

struct CountingTimer : juce::Timer
{
    void timerCallback() override
    {
        firedAt.push_back (Clock::now());
        if (oneShot)
            stopTimer();
    }

    bool oneShot = false;
    std::vector<Clock::time_point> firedAt;
};

// The voluntary context switches (sleeps that something ended) of this process's one thread named
// `name`, or -1 when there is not exactly one.
long long wakeupsOfThreadNamed (const std::string& name)
{
    long long found = -1;
    int matches = 0;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        if (task.getChildFile ("comm").loadFileAsString().trim().toStdString() != name)
            continue;
        ++matches;
        std::ifstream status (task.getChildFile ("status").getFullPathName().toStdString());
        for (std::string line; std::getline (status, line);)
            if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                found = std::stoll (line.substr (24));
    }
    return matches == 1 ? found : -1;
}

// JUCE counted a timer's interval from the timer thread's last pass, not from its start, so a
// timer started while the thread slept came early by as much as the thread had slept. Timers
// started at several points of the thread's sleep (a far timer keeps it asleep) must each wait
// their whole interval. A lower bound: a busy machine only makes them later.
TEST (TimerThreadWait, ATimerStartedWhileTheThreadSleepsWaitsItsWholeInterval)
{
    // JUCE starts the thread from the message loop: let it run first.
    CountingTimer first;
    first.oneShot = true;
    first.startTimer (1);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! first.firedAt.empty(); }, hangMs));

    CountingTimer far;
    far.startTimer (hangMs);
    constexpr int intervalMs = 150;
    constexpr int startSpacingMs = 25;
    std::array<CountingTimer, 5> timers;
    std::array<Clock::time_point, 5> startedAt;
    for (size_t i = 0; i < timers.size(); ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (startSpacingMs));
        timers[i].oneShot = true;
        startedAt[i] = Clock::now();
        timers[i].startTimer (intervalMs);
    }

    ASSERT_TRUE (testsupport::pumpUntil (
        [&]
        {
            for (const auto& t : timers)
                if (t.firedAt.empty())
                    return false;
            return true;
        },
        hangMs));
    far.stopTimer();

    // JUCE's clock counts whole milliseconds: the start may be read up to one late.
    for (size_t i = 0; i < timers.size(); ++i)
        EXPECT_GE (std::chrono::duration_cast<std::chrono::microseconds> (timers[i].firedAt.front() - startedAt[i]).count(),
                   (intervalMs - 1) * 1000)
            << "timer " << i;
}

// JUCE woke its timer thread every 100 ms whether a timer was due or not. Between two ticks of
// the only timer running the thread wakes for that tick alone: its wait, and the hand-over of
// the tick to the message thread. Counted between ticks, so load does not change the count.
TEST (TimerThreadWait, TheThreadSleepsUntilATimerIsDue)
{
    constexpr int periodMs = 1000;
    // The tick's own wake-ups (its wait ending, the message thread's answer, a contended lock),
    // well below the ten a second of a thread that wakes every 100 ms.
    constexpr long long tickWakeupsAtMost = 5;
    CountingTimer timer;
    timer.startTimer (periodMs);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return timer.firedAt.size() >= 1; }, hangMs));
    const auto before = wakeupsOfThreadNamed ("JUCE Timer");
    ASSERT_GE (before, 0) << "no single JUCE timer thread in this process";
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return timer.firedAt.size() >= 3; }, hangMs));
    const auto after = wakeupsOfThreadNamed ("JUCE Timer");
    timer.stopTimer();

    EXPECT_LE (after - before, 2 * tickWakeupsAtMost);
}
// The timer thread posts a tick to the message thread and waits for its answer. An answer with no
// tick behind it (a tick posted again because the message thread answered later than the 300 ms
// the thread waits, or timers called synchronously) is left standing. At the next tick due the
// thread takes it for the tick in flight and goes to sleep with the due timer's countdown, which is
// negative whenever it woke a millisecond late: that must not be taken as "no timer due", or
// every timer of the process stops until another is started.
TEST (TimerThreadWait, TimersGoOnAfterAnAnswerWithNoTickBehindIt)
{
    constexpr int periodMs = 5;
    CountingTimer timer;
    timer.startTimer (periodMs);
    for (int round = 0; round < 40; ++round)
    {
        const auto fired = timer.firedAt.size();
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return timer.firedAt.size() >= fired + 2; }, hangMs))
            << "the timer stopped after an answer with no tick behind it, round " << round;
        // Nothing is due just after a tick: this only answers.
        juce::Timer::callPendingTimersSynchronously();
    }
    timer.stopTimer();
}
} // namespace
