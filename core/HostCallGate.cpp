#include "core/HostCallGate.h"

#include "platform/WakeSignal.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace core
{
namespace
{
// One signal for every gate of the library: the last call out notifies it after letting go of its
// count, and touches nothing of the gate (which the closer may free at once) after that.
platform::WakeSignal& callLeftSignal() noexcept
{
    static platform::WakeSignal signal;
    return signal;
}

thread_local HostCallGate::Call* innermostCall = nullptr;

// Waits on the signal while busy() holds, for at most timeoutMs; false if it still holds.
template <typename Busy>
bool waitUntilIdle (Busy&& busy, int timeoutMs) noexcept
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (busy())
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();

        if (left <= 0)
            return false;

        callLeftSignal().sleepWhile (busy, (int) left);
    }

    return true;
}

// The thread of ours that runs the deletions closes left to the last call out, once their calls
// have left. It starts with the first such close (on the closing host thread) and ends with the
// library.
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
                thread = std::thread ([this] { run(); });
        }

        callLeftSignal().notify();
    }

    bool finish() noexcept
    {
        return waitUntilIdle ([this] { return outstanding(); }, HostCallGate::closeWaitBoundMs);
    }

    ~DeferredCloses()
    {
        {
            const std::lock_guard<std::mutex> sl (lock);
            stopping = true;
        }

        callLeftSignal().notify();

        if (! thread.joinable())
            return;

        // A library unloaded while a host's call is still inside it cannot be made safe; at least
        // the loader's lock is not held for ever.
        if (waitUntilIdle ([this] { return ! finished.load(); }, HostCallGate::closeWaitBoundMs))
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

    bool outstanding()
    {
        const std::lock_guard<std::mutex> sl (lock);
        return ! pending.empty() || running;
    }

    bool nothingToDo()
    {
        const std::lock_guard<std::mutex> sl (lock);
        return ! stopping && std::none_of (pending.begin(), pending.end(), [] (const Pending& p) { return p.gate->callsInFlight() == 0; });
    }

    void run()
    {
        for (;;)
        {
            callLeftSignal().sleepWhile ([this] { return nothingToDo(); });

            std::vector<Pending> due;
            {
                const std::lock_guard<std::mutex> sl (lock);
                const auto ready =
                    std::stable_partition (pending.begin(), pending.end(), [] (const Pending& p) { return p.gate->callsInFlight() != 0; });
                std::move (ready, pending.end(), std::back_inserter (due));
                pending.erase (ready, pending.end());
                running = ! due.empty();

                if (due.empty() && stopping && pending.empty())
                    break;
            }

            for (auto& p : due)
                p.destroy();

            {
                const std::lock_guard<std::mutex> sl (lock);
                running = false;
            }

            callLeftSignal().notify();
        }

        finished = true;
        callLeftSignal().notify();
    }

    std::mutex lock;
    std::vector<Pending> pending;
    std::thread thread;
    bool stopping = false, running = false;
    std::atomic<bool> finished { false };
};
} // namespace

HostCallGate::Call::Call (HostCallGate& g, Caller caller) noexcept
{
    // Even a call that finds the close begun counts itself before it looks, and undoes the count:
    // the closer waits for that, so what the call read of the gate comes before the free (a bare
    // look at the state could be answered beside the instance being deleted).
    if ((g.state.fetch_add (1, std::memory_order_acq_rel) & closingBit) != 0)
    {
        g.leave();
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
        gate->leave();
}

void HostCallGate::leave() noexcept
{
    state.fetch_sub (1, std::memory_order_acq_rel);
    callLeftSignal().notify();
}

HostCallGate::Closed HostCallGate::close (std::function<void()> destroy, bool mayWait, bool mayRunHere)
{
    state.fetch_or (closingBit, std::memory_order_acq_rel);

    // This thread's own calls (the close came from inside one of their notifications) neither hold
    // the close nor touch the gate again.
    uint32_t mine = 0;

    for (auto* c = innermostCall; c != nullptr; c = c->outer)
    {
        if (c->gate == this)
        {
            c->gate = nullptr;
            ++mine;
        }
    }

    state.fetch_sub (mine, std::memory_order_acq_rel);

    const auto othersInFlight = [this] { return callsInFlight() > 0; };

    if (mayRunHere && (! othersInFlight() || (mayWait && waitUntilIdle (othersInFlight, closeWaitBoundMs))))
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

bool HostCallGate::finishDeferredCloses() noexcept { return DeferredCloses::get().finish(); }
} // namespace core
