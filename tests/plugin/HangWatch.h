#pragma once

// How the plug-in thread stress tests tell a hang from a slow, loaded machine: a watch that ends
// the process with every thread's stack once the host threads have taken no step for the hang
// limit, where any one step takes far less.

#include "tests/support/Waiting.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace rawhost
{
// Where a hang is: every thread's stack, from a debugger attached to this process (if there is one).
inline void dumpEveryThreadsStack()
{
    std::fflush (stderr);
    const auto command = "gdb -batch -nx -p " + std::to_string ((long) ::getpid()) + " -ex 'thread apply all bt' 1>&2";
    if (std::system (command.c_str()) != 0)
        std::fprintf (stderr, "(no stacks: gdb could not attach)\n");
}

// Watches a count of steps from a thread of its own: once no step has been taken for the hang
// limit, it says what is stuck, prints every thread's stack and aborts the process.
class HangWatch
{
public:
    HangWatch (std::function<long()> progressIn, std::function<std::string()> whatIsStuckIn)
        : progress (std::move (progressIn)), whatIsStuck (std::move (whatIsStuckIn)), watcher ([this] { watch(); })
    {
    }

    ~HangWatch()
    {
        {
            const std::lock_guard<std::mutex> sl (lock);
            done = true;
        }
        changed.notify_all();
        watcher.join();
    }

    HangWatch (const HangWatch&) = delete;
    HangWatch& operator= (const HangWatch&) = delete;

private:
    void watch()
    {
        std::unique_lock<std::mutex> sl (lock);
        long last = progress();
        while (! changed.wait_for (sl, std::chrono::milliseconds (testsupport::hangLimitMs), [this] { return done; }))
        {
            if (const long now = progress(); now != last)
            {
                last = now;
                continue;
            }
            std::fprintf (stderr, "%s, no step taken for %d s\n", whatIsStuck().c_str(), testsupport::hangLimitMs / 1000);
            dumpEveryThreadsStack();
            std::abort();
        }
    }

    std::function<long()> progress;
    std::function<std::string()> whatIsStuck;
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::thread watcher;
};
} // namespace rawhost
