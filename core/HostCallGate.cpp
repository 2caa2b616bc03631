#include "core/HostCallGate.h"

#include "platform/ThreadSlot.h"
#include "platform/WakeSignal.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <utility>

namespace core
{
namespace
{
// The last call out of a closing gate wakes whoever waits for it after letting go of its count,
// when the closer may already have freed the gate: so what it notifies is the library's, not the
// gate's. One signal for closers waiting on their own thread, one for our closes thread, so that
// neither is woken for the other; away from a close nothing is notified at all. The third tells
// the module's end that the closes handed over have all run.
platform::WakeSignal closerWake, closesThreadWake, closesDoneWake;

// Each thread's innermost call in flight. A key of ours, not thread-local storage: a library's TLS
// block is malloc'ed for a thread at its first touch, which would be the audio thread's where a
// host ends an instance there or calls it from inside a block.
platform::ThreadSlot innermostCallSlot;

HostCallGate::Call* innermostCall() noexcept { return static_cast<HostCallGate::Call*> (innermostCallSlot.get()); }

// A host may unload the library as soon as its close returned, with its other call still inside
// the library; our thread would then run, and that call return, into unmapped code. So the first
// close handed to our thread while another thread's call is still in flight makes the library
// stay loaded until the process ends, before the close returns. Letting go of it once the last
// such close had run would not be sound: the last reference let go runs the library's destructors
// and unmaps it, which on our thread pulls the code from under the thread itself, and on any other
// thread means waiting for ours (unbounded while a host's call stalls) in the loader's lock. A
// close handed over with no call in flight (one made on the audio thread, or whose end waits for a
// turn) keeps nothing loaded: the module's end runs it, or lets it go, before the library goes.
std::atomic<bool> libraryKeptLoaded { false }, keptLoadedUntold { false };
std::mutex keepingLoaded;

// What a module asks to run as a close is handed over (setHandOverHook).
std::atomic<void (*)()> handOverHook { nullptr };

void callHandOverHook()
{
    if (auto* hook = handOverHook.load (std::memory_order_acquire))
        hook();
}

const char* libraryPath() noexcept
{
    Dl_info info {};
    return dladdr (reinterpret_cast<const void*> (&libraryPath), &info) != 0 ? info.dli_fname : nullptr;
}

// Once a process; the host's log hears of it (tellOfKeepingLoaded) from the closing thread where it
// may allocate, else from our thread.
void keepLibraryLoaded() noexcept
{
    if (libraryKeptLoaded.load (std::memory_order_acquire))
        return;

    const std::lock_guard<std::mutex> sl (keepingLoaded);

    if (libraryKeptLoaded.load (std::memory_order_relaxed))
        return;

    const auto* path = libraryPath();

    if (path == nullptr || dlopen (path, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) == nullptr)
        return;

    keptLoadedUntold.store (true);
    libraryKeptLoaded.store (true, std::memory_order_release);
}

void tellOfKeepingLoaded()
{
    if (keptLoadedUntold.exchange (false))
        juce::Logger::writeToLog ("A close is left to a call still inside " + juce::String (libraryPath())
                                  + ": the library stays loaded until the process ends, so that the call can return into it");
}
} // namespace

// The thread of ours that runs the closes handed to it once their calls have left. The module
// starts it with its runtime (startClosesThread), else the first hand-over does, and ends it with
// its runtime (finishClosesHandedOver, endClosesThread). It sleeps on its own signal, which only
// the last call out of a gate handed to it, a new hand-over or its end notifies.
//
// A hand-over pushes the gate, which carries its end and its link, onto a list that only this
// thread takes from, all at once: no lock, no allocation, and no gate is taken twice.
class HostCallGate::DeferredCloses
{
public:
    // Made on first use, after what the closes use (JUCE), so that it goes before them. A thread
    // that may not allocate finds it made by startClosesThread.
    static DeferredCloses& get() noexcept
    {
        if (auto* made = madeOnce.load (std::memory_order_acquire))
            return *made;

        static DeferredCloses closes;
        madeOnce.store (&closes, std::memory_order_release);
        return closes;
    }

    void add (HostCallGate& gate, std::function<void()>&& destroy) noexcept
    {
        // Counted before it is on the list: the module's end never finds none pending while a
        // close is on its way to this thread.
        pending.fetch_add (1, std::memory_order_seq_cst);
        gate.handedOverEnd = std::move (destroy);
        auto* head = handedOver.load (std::memory_order_relaxed);

        do
            gate.nextHandedOver = head;
        while (! handedOver.compare_exchange_weak (head, &gate, std::memory_order_seq_cst, std::memory_order_relaxed));

        if (! running.load (std::memory_order_seq_cst))
            start();

        closesThreadWake.notify();
    }

    bool start() noexcept
    {
        if (running.load (std::memory_order_seq_cst))
            return true;

        const std::lock_guard<std::mutex> sl (lock);

        if (! thread.joinable())
        {
            try
            {
                stopping.store (false);
                thread = std::thread ([this] { run(); });
            }
            catch (...)
            {
                return false;
            }
        }

        running.store (true, std::memory_order_seq_cst);
        return true;
    }

    bool finish (std::chrono::steady_clock::time_point deadline) noexcept
    {
        return closesDoneWake.waitWhile ([this] { return pending.load (std::memory_order_seq_cst) > 0; }, deadline);
    }

    // The closes still waiting are let go unrun: their gates stay closed, and a call leaving one
    // only notifies our signal. The thread runs its close in flight to its end first.
    void end() noexcept
    {
        const std::lock_guard<std::mutex> sl (lock);

        if (! thread.joinable())
            return;

        stopping.store (true);
        closesThreadWake.notify();
        thread.join();
        thread = {};
        running.store (false, std::memory_order_seq_cst);

        const auto abandoned = pending.exchange (0);
        handedOver.store (nullptr);

        if (abandoned > 0)
            juce::Logger::writeToLog (juce::String (abandoned)
                                      + " closes handed over were still waiting for a call to leave as the "
                                        "module ended: their instances are never freed");
    }

    // At the library's unload, or the process's end, where no module's end ran before (a
    // program that uses the gate without a module).
    ~DeferredCloses() { end(); }

    bool isOwnThread() const noexcept { return pthread_equal (ownThread.load(), pthread_self()) != 0; }

private:
    DeferredCloses() = default;

    // Closes taken off the shared list, in the order they came, waiting for their calls: this
    // thread's alone.
    bool nothingToDo (const HostCallGate* waiting) const noexcept
    {
        if (stopping.load() || handedOver.load (std::memory_order_acquire) != nullptr)
            return false;

        for (auto* g = waiting; g != nullptr; g = g->nextHandedOver)
            if (g->callsInFlight() == 0)
                return false;

        return true;
    }

    void run()
    {
        pthread_setname_np (pthread_self(), HostCallGate::closesThreadName);
        ownThread.store (pthread_self());
        HostCallGate* waiting = nullptr;

        for (;;)
        {
            closesThreadWake.sleepWhile ([&] { return nothingToDo (waiting); });

            if (stopping.load())
                break;

            tellOfKeepingLoaded();

            // For closes the audio thread handed over, or handed over again from here: what they
            // use was made before this.
            if (takeHandedOver (waiting))
                callHandOverHook();

            // One due close at a time, from the list's start again after each: its end may hand
            // over another, or itself again.
            for (auto** link = &waiting; *link != nullptr && ! stopping.load();)
            {
                auto* gate = *link;

                if (gate->callsInFlight() != 0)
                {
                    link = &gate->nextHandedOver;
                    continue;
                }

                *link = gate->nextHandedOver;
                gate->nextHandedOver = nullptr;
                auto destroy = std::move (gate->handedOverEnd);
                gate->handedOverEnd = nullptr;
                destroy(); // frees the gate, or reopens it for another close, or hands it over again
                link = &waiting;

                if (pending.fetch_sub (1, std::memory_order_seq_cst) == 1)
                    closesDoneWake.notify();
            }
        }

        ownThread.store (pthread_t {});
    }

    // Appends what was handed over since, oldest first; whether there was any.
    bool takeHandedOver (HostCallGate*& waiting) noexcept
    {
        HostCallGate* oldestFirst = nullptr;

        for (auto* g = handedOver.exchange (nullptr, std::memory_order_acquire); g != nullptr;)
        {
            auto* next = g->nextHandedOver;
            g->nextHandedOver = oldestFirst;
            oldestFirst = g;
            g = next;
        }

        auto** tail = &waiting;

        while (*tail != nullptr)
            tail = &(*tail)->nextHandedOver;

        *tail = oldestFirst;
        return oldestFirst != nullptr;
    }

    static std::atomic<DeferredCloses*> madeOnce;

    std::atomic<HostCallGate*> handedOver { nullptr };
    std::atomic<int> pending { 0 };
    std::atomic<bool> running { false }, stopping { false };
    std::mutex lock;
    std::thread thread;
    // The running thread's handle, which it sets itself (the std::thread may not be assigned yet).
    std::atomic<pthread_t> ownThread {};
};

std::atomic<HostCallGate::DeferredCloses*> HostCallGate::DeferredCloses::madeOnce { nullptr };

bool HostCallGate::startClosesThread() noexcept { return DeferredCloses::get().start(); }

bool HostCallGate::finishClosesHandedOver (std::chrono::steady_clock::time_point deadline) noexcept
{
    return DeferredCloses::get().finish (deadline);
}

void HostCallGate::endClosesThread() noexcept { DeferredCloses::get().end(); }

void HostCallGate::setHandOverHook (void (*hook)()) noexcept { handOverHook.store (hook, std::memory_order_release); }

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
        outer = innermostCall();
        innermostCallSlot.set (this);
        linked = true;
    }
}

HostCallGate::Call::~Call()
{
    if (linked)
        innermostCallSlot.set (outer);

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

    for (auto* c = innermostCall(); c != nullptr; c = c->outer)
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

    if (mayRunHere && othersCallingHost() && ! closerWake.waitWhile (othersCallingHost, deadline))
        juce::Logger::writeToLog ("A host closed an instance while one of the instance's calls into the host had not returned after "
                                  + juce::String (closeWaitBoundMs) + " ms; the close returns with that call still in the host");

    const auto othersInFlight = [this] { return callsInFlight() > 0; };

    if (mayRunHere && (! othersInFlight() || (mayWait && closerWake.waitWhile (othersInFlight, deadline))))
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

    if (left > 0)
    {
        keepLibraryLoaded();

        if (mayRunHere)
            tellOfKeepingLoaded();
    }

    if (mayRunHere)
        callHandOverHook();

    DeferredCloses::get().add (*this, std::move (destroy));
    return Closed::leftToLastCall;
}

void HostCallGate::handOverAgain (std::function<void()> end)
{
    for (auto* word : { &state, &callsIntoHost })
        word->fetch_or (closingBit | handedOverBit, std::memory_order_acq_rel);

    // Our thread calls the hook as it takes the close; a closing thread that ran the end in place
    // calls it here.
    if (! DeferredCloses::get().isOwnThread())
        callHandOverHook();

    DeferredCloses::get().add (*this, std::move (end));
}
} // namespace core
