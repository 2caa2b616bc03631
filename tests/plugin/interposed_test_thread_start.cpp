// A thread whose starter is kept off the processor for a long time between creating it and
// letting it go, as a loaded machine can do: the thread must still run, and stopping it must
// return. This program's own pthread_create holds the starter back once the thread exists (it
// stands in for the system's, so the program is not built with the sanitizers, which wrap it).
#include "tests/support/Waiting.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <pthread.h>
#include <thread>

namespace
{
std::atomic<int> holdNextStarterMs { 0 };
} // namespace

extern "C" int pthread_create (pthread_t* thread, const pthread_attr_t* attr, void* (*start) (void*), void* arg)
{
    using Create = int (*) (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*);
    static const auto systemCreate = reinterpret_cast<Create> (dlsym (RTLD_NEXT, "pthread_create"));
    const int result = systemCreate (thread, attr, start, arg);
    if (const int ms = holdNextStarterMs.exchange (0); ms > 0 && result == 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (ms));
    return result;
}

namespace
{
struct RunningThread : juce::Thread
{
    RunningThread() : juce::Thread ("held back") {}

    void run() override
    {
        ran = true;
        while (! threadShouldExit())
            wait (-1);
    }

    std::atomic<bool> ran { false };
};
} // namespace

TEST (ThreadStart, AThreadWhoseStarterIsHeldBackStillRunsAndStops)
{
    auto* thread = new RunningThread();
    // Longer than the new thread ever gave its starter before giving up on it.
    holdNextStarterMs = 12000;
    ASSERT_TRUE (thread->startThread());
    // A thread that ended without running still has a handle that says it runs: stopping or
    // deleting it would wait for ever, so on failure it is left as it is.
    ASSERT_TRUE (testsupport::waitUntil ([&] { return thread->ran.load(); })) << "the thread ended without running";
    EXPECT_TRUE (thread->stopThread (testsupport::hangLimitMs));
    delete thread;
}
