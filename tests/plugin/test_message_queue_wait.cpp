// The wait between dispatches of the Linux message queue, which a plug-in's own message thread
// sleeps in while the host has no run loop for it: it must end on every event that thread serves,
// and no other thread may be held up by it.
#include "tests/support/Waiting.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <unistd.h>

namespace juce
{
// The Linux message loop's own entries (juce_linux_Messaging.cpp), as the plug-in wrappers use them.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
void waitForNextEventOnSystemQueue (int timeoutMs);
void wakeSystemQueueWaiters();
} // namespace juce

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int longWaitMs = testsupport::hangLimitMs;
constexpr int triggerDelayMs = 50;

void drainMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

struct Pipe
{
    Pipe() { EXPECT_EQ (::pipe (fds), 0); }
    ~Pipe()
    {
        ::close (fds[0]);
        ::close (fds[1]);
    }
    void poke() const
    {
        const char byte = 1;
        EXPECT_EQ (::write (fds[1], &byte, 1), 1);
    }
    void take() const
    {
        char byte;
        EXPECT_EQ (::read (fds[0], &byte, 1), 1);
    }
    int fds[2] {};
};

struct Trigger
{
    const char* name;
    std::function<void (const Pipe&)> fire;
};

void PrintTo (const Trigger& t, std::ostream* os) { *os << t.name; }

class MessageQueueWait : public ::testing::TestWithParam<Trigger>
{
};

TEST_P (MessageQueueWait, EndsOnItsEvent)
{
    drainMessages();
    Pipe pipe;
    juce::LinuxEventLoop::registerFdCallback (pipe.fds[0], [&] (int) { pipe.take(); });
    juce::waitForNextEventOnSystemQueue (0); // the wake that registering leaves

    std::atomic<bool> fired { false }, returned { false };
    std::thread other (
        [&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (triggerDelayMs));
            fired = true;
            GetParam().fire (pipe);
        });
    // The wait has no end of its own: one that misses its event is ended by a watchdog at the
    // hang limit.
    bool endedByItsEvent = true;
    std::thread watchdog (
        [&]
        {
            endedByItsEvent = testsupport::waitUntil ([&] { return returned.load(); });
            if (! endedByItsEvent)
                juce::wakeSystemQueueWaiters();
        });
    juce::waitForNextEventOnSystemQueue (-1);
    const bool firedBeforeTheEnd = fired;
    returned = true;
    watchdog.join();
    other.join();

    // It slept (a wait that returns at once is the busy loop it replaces) until the event.
    EXPECT_TRUE (firedBeforeTheEnd) << "the wait ended before its event";
    EXPECT_TRUE (endedByItsEvent) << "the wait missed its event";
    drainMessages();
    juce::LinuxEventLoop::unregisterFdCallback (pipe.fds[0]);
}

INSTANTIATE_TEST_SUITE_P (Events, MessageQueueWait,
                          ::testing::Values (Trigger { "a message is posted",
                                                       [] (const Pipe&) { juce::MessageManager::callAsync ([] {}); } },
                                             Trigger { "a registered descriptor is ready", [] (const Pipe& p) { p.poke(); } },
                                             Trigger { "the waiters are woken", [] (const Pipe&) { juce::wakeSystemQueueWaiters(); } }));

// JUCE polled with its lock held, so a thread registering a descriptor (an editor's display
// connection opened from a host's thread) waited for the whole 2 s the loop sleeps. Here the
// loop's wait has no end of its own: a wait that holds the lock would keep the registration out
// until a watchdog gives up at the hang limit and wakes it.
TEST (MessageQueueRegistration, FromAnotherThreadNeedNotWaitForTheLoop)
{
    drainMessages();
    juce::waitForNextEventOnSystemQueue (0); // a wake left by an earlier test
    Pipe pipe;
    std::atomic<bool> registered { false };
    std::atomic<bool> served { false };

    std::thread other (
        [&]
        {
            // Usually lets this thread into its wait first; should it come later, the wait only
            // finds the registration's wake already there.
            std::this_thread::sleep_for (std::chrono::milliseconds (triggerDelayMs));
            juce::LinuxEventLoop::registerFdCallback (pipe.fds[0],
                                                      [&] (int)
                                                      {
                                                          pipe.take();
                                                          served = true;
                                                      });
            registered = true;
            pipe.poke();
        });
    bool registeredInTime = true;
    std::thread watchdog (
        [&]
        {
            registeredInTime = testsupport::waitUntil ([&] { return registered.load(); });
            if (! registeredInTime)
                juce::wakeSystemQueueWaiters();
        });

    juce::waitForNextEventOnSystemQueue (-1);
    watchdog.join();
    other.join();
    EXPECT_TRUE (registeredInTime) << "registering waited for the loop's wait to end";

    // The descriptor registered from the other thread is then served by the loop.
    const auto deadline = Clock::now() + std::chrono::milliseconds (longWaitMs);
    while (! served && Clock::now() < deadline)
        juce::dispatchNextMessageOnSystemQueue (false);
    EXPECT_TRUE (served);
    juce::LinuxEventLoop::unregisterFdCallback (pipe.fds[0]);
    drainMessages();
}
} // namespace
