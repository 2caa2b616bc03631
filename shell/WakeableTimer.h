#pragma once

#include "shell/MessageThreadTimer.h"
#include "platform/WakeSignal.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WakeableTimer;

// Starts WakeableTimers again once they have gone quiet, for callers that may not start a timer
// themselves (the audio thread may not lock): one thread that sleeps until a timer asks. The
// instances of a plug-in library share the library's one (ofThisLibrary), so instances made and
// ended one after another (a validator's, a host's scan) start and join no thread of their own. Its
// thread runs from its first use to endThread: a plug-in module ends it with its JUCE runtime
// (core::LibraryThreads), before JUCE, whose timers it starts, shuts down; the next use starts it
// again.
class TimerWaker
{
public:
    // The library's waker, its thread started where it is not running.
    static TimerWaker& ofThisLibrary();

    TimerWaker();
    ~TimerWaker();

    // Stops and joins the thread; the timers on the list stay there, and a start makes it again.
    void endThread();

    TimerWaker (const TimerWaker&) = delete;
    TimerWaker& operator= (const TimerWaker&) = delete;

    static constexpr const char* threadName = "Plugin timer waker";

private:
    friend class WakeableTimer;
    void add (WakeableTimer& timer);
    // Once it returns the thread no longer touches the timer.
    void remove (WakeableTimer& timer);
    void notify() noexcept { signal.notify(); }
    bool anyWanted() const noexcept;
    void run();
    void startThread();

    std::mutex lock; // the list, and the starts made from it
    std::vector<WakeableTimer*> timers;
    platform::WakeSignal signal;
    std::atomic<bool> exiting { false };
    std::mutex threadLock; // the thread's start and end
    std::thread thread;
};

// A message-thread timer that runs only while it has work. Each tick returns whether work is
// left; once a tick finds none the timer goes quiet (stops, or ticks at quietIntervalMs as a
// safety net when that is above 0). wake() from any thread says there is work again: while the
// timer runs that is one atomic store; once it has gone quiet, an atomic exchange and a futex
// wake of the waker, which starts it at once. The first tick then follows intervalMs later.
// Stopping waits for a tick in flight, as MessageThreadTimer; a tick's work may stop or destroy
// the timer itself.
class WakeableTimer
{
public:
    WakeableTimer (TimerWaker& waker, std::function<bool()> tick, int intervalMs, int quietIntervalMs);
    ~WakeableTimer();

    WakeableTimer (const WakeableTimer&) = delete;
    WakeableTimer& operator= (const WakeableTimer&) = delete;

    // Starts ticking at the active rate (again); any thread but the audio thread.
    void start();
    // Waits for a tick in flight; no tick runs afterwards, and wake() starts nothing, until start().
    void stop();

    // Any thread, the audio thread included: never locks, allocates or waits.
    void wake() noexcept
    {
        requested.store (true, std::memory_order_seq_cst);
        if (quiet.load (std::memory_order_seq_cst) && quiet.exchange (false, std::memory_order_seq_cst))
        {
            startWanted.store (true, std::memory_order_seq_cst);
            waker.notify();
        }
    }

    bool isRunning() const { return timer.isRunning(); }
    // Whether the last tick found no work left (the timer stopped or only keeps its safety net).
    bool isQuiet() const noexcept { return quiet.load(); }

private:
    friend class TimerWaker;
    void tick();
    void startFromWaker();

    TimerWaker& waker;
    std::function<bool()> work;
    const int intervalMs, quietIntervalMs;
    std::mutex stateLock; // stopped, and the start the waker makes
    bool stopped = true;
    std::atomic<bool> requested { false }, quiet { false }, startWanted { false };
    // A tick's work may destroy the timer: the tick checks a weak reference after it. Its shared
    // pointer is made by the constructor (made on first use, it would allocate on the message
    // thread without a lock), and cleared after the timer below has gone.
    JUCE_DECLARE_WEAK_REFERENCEABLE (WakeableTimer)
    MessageThreadTimer timer;
};
