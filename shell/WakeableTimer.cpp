#include "shell/WakeableTimer.h"

#include "core/LibraryThreads.h"

#include <algorithm>
#include <pthread.h>

TimerWaker& TimerWaker::ofThisLibrary()
{
    // Its thread is ended by the plug-in module's runtime, else by this object's end.
    static TimerWaker waker;
    [[maybe_unused]] static const bool listed = core::LibraryThreads::add ([] { waker.endThread(); });
    waker.startThread();
    return waker;
}

TimerWaker::TimerWaker() { startThread(); }

TimerWaker::~TimerWaker() { endThread(); }

void TimerWaker::startThread()
{
    const std::lock_guard<std::mutex> sl (threadLock);

    if (! thread.joinable())
    {
        exiting.store (false);
        thread = std::thread ([this] { run(); });
    }
}

void TimerWaker::endThread()
{
    const std::lock_guard<std::mutex> sl (threadLock);

    if (thread.joinable())
    {
        exiting.store (true);
        signal.notify();
        thread.join();
        thread = {};
    }
}

void TimerWaker::add (WakeableTimer& timer)
{
    const std::lock_guard<std::mutex> sl (lock);
    timers.push_back (&timer);
}

void TimerWaker::remove (WakeableTimer& timer)
{
    const std::lock_guard<std::mutex> sl (lock);
    timers.erase (std::remove (timers.begin(), timers.end(), &timer), timers.end());
}

bool TimerWaker::anyWanted() const noexcept
{
    for (const auto* t : timers)
        if (t->startWanted.load())
            return true;
    return false;
}

void TimerWaker::run()
{
    pthread_setname_np (pthread_self(), threadName);
    while (! exiting.load())
    {
        signal.sleepWhile (
            [this]
            {
                const std::lock_guard<std::mutex> sl (lock);
                return ! exiting.load() && ! anyWanted();
            });

        const std::lock_guard<std::mutex> sl (lock);
        for (auto* t : timers)
            if (t->startWanted.exchange (false))
                t->startFromWaker();
    }
}

//==============================================================================
WakeableTimer::WakeableTimer (TimerWaker& w, std::function<bool()> tickToUse, int interval, int quietInterval)
    : waker (w), work (std::move (tickToUse)), intervalMs (interval), quietIntervalMs (quietInterval), timer ([this] { tick(); })
{
    masterReference.getSharedPointer (this);
    waker.add (*this);
}

WakeableTimer::~WakeableTimer()
{
    stop();
    waker.remove (*this);
}

void WakeableTimer::start()
{
    const std::lock_guard<std::mutex> sl (stateLock);
    stopped = false;
    quiet.store (false);
    timer.start (intervalMs);
}

void WakeableTimer::stop()
{
    {
        const std::lock_guard<std::mutex> sl (stateLock);
        stopped = true;
    }
    // Waits for a tick in flight without the lock: the tick may stop this timer itself (its work
    // closed the owner), and the waker takes the lock while it starts timers.
    timer.stop();
}

void WakeableTimer::startFromWaker()
{
    const std::lock_guard<std::mutex> sl (stateLock);
    if (! stopped)
        timer.start (intervalMs);
}

void WakeableTimer::tick()
{
    requested.store (false);
    const juce::WeakReference<WakeableTimer> self (this);
    const bool more = work();
    if (self == nullptr)
        return;
    if (more)
    {
        quiet.store (false);
    }
    else if (! quiet.load())
    {
        // Nothing left. Work that came since this tick began found the timer running, so its
        // wake started nothing: look once more after saying quiet.
        quiet.store (true);
        if (requested.load())
            quiet.exchange (false);
    }

    // A wake that turns the timer active from here on also has the waker start it, under the
    // lock: its start comes after this tick's stop, never before.
    const std::lock_guard<std::mutex> sl (stateLock);
    const int wanted = quiet.load() ? quietIntervalMs : intervalMs;
    if (wanted <= 0)
        timer.stop();
    else if (timer.getIntervalMs() != wanted)
        timer.start (wanted);
}
