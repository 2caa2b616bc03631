#include "core/HostCallGate.h"

#include "platform/WakeSignal.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <utility>
#include <vector>

namespace core
{
namespace
{
// The last call out of a closing gate wakes whoever waits for it after letting go of its count,
// when the closer may already have freed the gate: so what it notifies is the library's, not the
// gate's. One signal for closers waiting on their own thread, one for our closes thread, so that
// neither is woken for the other; away from a close nothing is notified at all.
platform::WakeSignal closerWake, closesThreadWake;

thread_local HostCallGate::Call* innermostCall = nullptr;

// Waits on the closers' signal while busy() holds, until the deadline at most; false if it still
// holds.
template <typename Busy>
bool waitUntilIdle (Busy&& busy, std::chrono::steady_clock::time_point deadline) noexcept
{
    while (busy())
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();

        if (left <= 0)
            return false;

        closerWake.sleepWhile (busy, (int) left);
    }

    return true;
}

// A host may unload the library as soon as its close returned, with its other call still inside
// the library; our thread would then run, and that call return, into unmapped code. So the first
// close handed to our thread makes the library stay loaded until the process ends. Letting go of
// it once the last such close had run would not be sound: the last reference let go runs the
// library's destructors and unmaps it, which on our thread pulls the code from under the thread
// itself, and on any other thread means waiting for ours (unbounded while a host's call stalls)
// in the loader's lock.
void keepLibraryLoaded() noexcept
{
    Dl_info info {};

    if (dladdr (reinterpret_cast<const void*> (&keepLibraryLoaded), &info) == 0 || info.dli_fname == nullptr)
        return;

    if (dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr)
        juce::Logger::writeToLog ("A close is left to a call still inside " + juce::String (info.dli_fname)
                                  + ": the library stays loaded until the process ends, so that the call can return into it");
}

// The thread of ours that runs the closes handed to it once their calls have left. It starts with
// the first such close (on the closing host thread) and sleeps on its own signal, which only the
// last call out of a gate handed to it, or a new hand-over, notifies.
class DeferredCloses
{
public:
    static DeferredCloses& get()
    {
        static DeferredCloses closes;
        return closes;
    }

    void add (const HostCallGate& gate, std::function<void()> destroy)
    {
        {
            const std::lock_guard<std::mutex> sl (lock);
            pending.push_back ({ &gate, std::move (destroy) });

            if (! thread.joinable())
            {
                keepLibraryLoaded();
                thread = std::thread ([this] { run(); });
            }
        }

        closesThreadWake.notify();
    }

    // Only at the process's end: the library is never unloaded once the thread has started. A
    // close whose call is still inside is left; one running gets the close's bound to end.
    ~DeferredCloses()
    {
        std::unique_lock<std::mutex> sl (lock);
        stopping = true;
        sl.unlock();
        closesThreadWake.notify();

        if (! thread.joinable())
            return;

        sl.lock();
        const bool ended =
            threadEnded.wait_for (sl, std::chrono::milliseconds (HostCallGate::closeWaitBoundMs), [this] { return finished; });
        sl.unlock();

        if (ended)
            thread.join();
        else
            thread.detach();
    }

private:
    struct Pending
    {
        const HostCallGate* gate;
        std::function<void()> destroy;
    };

    bool nothingToDo()
    {
        const std::lock_guard<std::mutex> sl (lock);
        return ! stopping && std::none_of (pending.begin(), pending.end(), [] (const Pending& p) { return p.gate->callsInFlight() == 0; });
    }

    void run()
    {
        pthread_setname_np (pthread_self(), HostCallGate::closesThreadName);

        for (;;)
        {
            closesThreadWake.sleepWhile ([this] { return nothingToDo(); });

            std::vector<Pending> due;
            {
                const std::lock_guard<std::mutex> sl (lock);

                if (stopping)
                    break;

                const auto ready =
                    std::stable_partition (pending.begin(), pending.end(), [] (const Pending& p) { return p.gate->callsInFlight() != 0; });
                std::move (ready, pending.end(), std::back_inserter (due));
                pending.erase (ready, pending.end());
            }

            for (auto& p : due)
                p.destroy();
        }

        const std::lock_guard<std::mutex> sl (lock);
        finished = true;
        threadEnded.notify_all();
    }

    std::mutex lock;
    std::condition_variable threadEnded;
    std::vector<Pending> pending;
    std::thread thread;
    bool stopping = false, finished = false;
};
} // namespace

HostCallGate::Call::Call (HostCallGate& g, Caller caller, Direction direction) noexcept : intoHost (direction == Direction::intoHost)
{
    // Even a call that finds the close begun counts itself before it looks, and undoes the count:
    // the closer waits for that, so what the call read of the gate comes before the free (a bare
    // look at the state could be answered beside the instance being deleted).
    if (((intoHost ? g.callsIntoHost : g.state).fetch_add (1, std::memory_order_acq_rel) & closingBit) != 0)
    {
        g.leave (intoHost);
        return;
    }

    gate = &g;

    if (caller == Caller::control)
    {
        outer = innermostCall;
        innermostCall = this;
        linked = true;
    }
}

HostCallGate::Call::~Call()
{
    if (linked)
        innermostCall = outer;

    if (gate != nullptr)
        gate->leave (intoHost);
}

void HostCallGate::leave (bool intoHost) noexcept
{
    // The decrement's own result says whether a close waits for this call and who waits: nothing
    // of the gate is read after it, and away from a close nothing else is done. A closer may wait
    // for the calls into the host to fall to its own that keep no record, not to none: each of
    // those wakes it.
    const auto before = (intoHost ? callsIntoHost : state).fetch_sub (1, std::memory_order_acq_rel);

    if ((before & closingBit) == 0)
        return;

    const bool last = (before & countMask) == 1;

    if ((before & handedOverBit) != 0)
    {
        if (last)
            closesThreadWake.notify();
    }
    else if (last || intoHost)
    {
        closerWake.notify();
    }
}

HostCallGate::Closed HostCallGate::close (std::function<void()> destroy, bool mayWait, bool mayRunHere, int ownCallsIntoHost)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (closeWaitBoundMs);

    for (auto* word : { &state, &callsIntoHost })
        word->fetch_or (closingBit, std::memory_order_acq_rel);

    // This thread's own calls (the close came from inside one of their notifications, or from
    // inside the host's answer to one of them) neither hold the close nor touch the gate again.
    uint32_t mine = 0, mineIntoHost = 0;

    for (auto* c = innermostCall; c != nullptr; c = c->outer)
    {
        if (c->gate == this)
        {
            c->gate = nullptr;
            ++(c->intoHost ? mineIntoHost : mine);
        }
    }

    state.fetch_sub (mine, std::memory_order_acq_rel);
    callsIntoHost.fetch_sub (mineIntoHost, std::memory_order_acq_rel);

    // Nothing calls the host once a close returned: the calls into it that other threads began
    // before the close come back first, even where the close may not wait for the host's calls.
    const auto othersCallingHost = [this, ownCallsIntoHost] { return countOf (callsIntoHost) > (uint32_t) std::max (0, ownCallsIntoHost); };

    if (mayRunHere && othersCallingHost() && ! waitUntilIdle (othersCallingHost, deadline))
        juce::Logger::writeToLog ("A host closed an instance while one of the instance's calls into the host had not returned after "
                                  + juce::String (closeWaitBoundMs) + " ms; the close returns with that call still in the host");

    const auto othersInFlight = [this] { return callsInFlight() > 0; };

    if (mayRunHere && (! othersInFlight() || (mayWait && waitUntilIdle (othersInFlight, deadline))))
    {
        destroy();
        return Closed::here;
    }

    // From here the last call out wakes our thread instead; if it left before this, nothing waits
    // (but a close that may not end here still hands its end over).
    uint32_t left = 0;

    for (auto* word : { &state, &callsIntoHost })
        left += word->fetch_or (handedOverBit, std::memory_order_acq_rel) & countMask;

    if (left == 0 && mayRunHere)
    {
        destroy();
        return Closed::here;
    }

    if (mayWait && mayRunHere)
        juce::Logger::writeToLog ("A host closed an instance while another of its threads was still inside a call after "
                                  + juce::String (closeWaitBoundMs) + " ms; the instance is freed once that call returns");

    DeferredCloses::get().add (*this, std::move (destroy));
    return Closed::leftToLastCall;
}
} // namespace core
