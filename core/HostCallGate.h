#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace core
{
// Counts a host's calls in flight in one plug-in instance, so that closing the instance never frees
// what a call on another thread still uses. Every entry point a host can reach, in every format,
// holds a Call for its duration; the close goes through close().
//
// Hosts call from any thread, nest calls inside our notifications, and may close the instance beside
// another call or from inside one of its own. So:
// - away from a close a call costs one uncontended counter, up and down, and wakes no one;
// - a call that begins once a close has begun is refused (admitted() is false): it answers failure
//   and touches nothing of the instance;
// - a close does not wait for the calls of its own thread (a close inside a notification): those
//   are told, and touch nothing of the gate on their way out;
// - a close waits for the other threads' calls with a bound and on an event, never a sleep-poll;
//   where it may not wait (it holds a lock a call in flight may need) or the bound passes, the
//   deletion goes to a thread of ours that runs it once the last call has left; where a call was
//   still in flight then, the library stays loaded from then on, so that a host unloading it under
//   that call does not pull the code from under it. The last call out only signals: nothing is
//   ever deleted on the thread of a host's call, the audio thread included;
// - the instance's own calls into the host are counted too (Direction::intoHost), and refused once
//   a close has begun: a close returns only once those of other threads have come back (bounded),
//   wherever it runs, so that nothing calls the host once a close returned.
class HostCallGate
{
public:
    // How long a close waits for other threads' calls: well inside what hosts' watchdogs call a
    // hang (10 s).
    static constexpr int closeWaitBoundMs = 3000;

    // Whether a call keeps a record on its thread. The audio thread's calls (process, events) never
    // close the instance from inside, so they skip it: they touch nothing but the count.
    enum class Caller
    {
        control,
        audio
    };

    // A host's call into the instance, or one of the instance's into the host.
    enum class Direction
    {
        intoInstance,
        intoHost
    };

    class Call
    {
    public:
        explicit Call (HostCallGate& gate, Caller caller = Caller::control, Direction direction = Direction::intoInstance) noexcept;
        ~Call();

        // False once a close has begun (or, for a call of the closing thread, once it has closed
        // under it): the call answers failure without touching the instance.
        bool admitted() const noexcept { return gate != nullptr; }
        explicit operator bool() const noexcept { return admitted(); }

        Call (const Call&) = delete;
        Call& operator= (const Call&) = delete;

    private:
        friend class HostCallGate;
        HostCallGate* gate = nullptr;
        Call* outer = nullptr;
        bool linked = false, intoHost = false;
    };

    enum class Closed
    {
        here,          // destroy ran on the closing thread, before close returned
        leftToLastCall // destroy runs on our own thread (closesThreadName) once the calls in flight have left
    };

    HostCallGate() = default;
    HostCallGate (const HostCallGate&) = delete;
    HostCallGate& operator= (const HostCallGate&) = delete;

    // Refuses calls from now on, then waits (if mayWait, for at most closeWaitBoundMs) for the
    // calls of other threads, and runs destroy, which frees the instance and this gate with it:
    // here once none is in flight (and mayRunHere: a thread that may not free, such as the audio
    // thread, passes false), else on our own thread after the last has left. Call it once, unless
    // destroy reopens the gate. Where mayRunHere, it returns only once the other threads' calls
    // into the host have come back, whatever mayWait says (within the same bound). A hand-over
    // neither locks nor allocates once startClosesThread has run, but for the process's first
    // hand-over with another thread's call still in flight, which makes the library stay loaded
    // (in the loader, under its lock). ownCallsIntoHost: this thread's calls into the host that
    // keep no record on it (Caller::audio) and enclose this close; it does not wait for those.
    Closed close (std::function<void()> destroy, bool mayWait, bool mayRunHere = true, int ownCallsIntoHost = 0);

    // From inside destroy, for an end that cannot finish yet (something it waits for did not come
    // within its bound): `end` runs on our thread instead, once no call is in flight, the gate
    // staying closed meanwhile. It may hand itself over again; our thread serves the other closes
    // between its turns.
    void handOverAgain (std::function<void()> end);

    // Starts our thread that runs the closes handed to it, if it is not running yet: on a thread
    // that may allocate, ahead of a close from one that may not (a module starts it with the rest
    // of its runtime). False where the thread could not start; a hand-over then starts it.
    static bool startClosesThread() noexcept;

    // The end of that thread, with the module's: first the closes handed to it run as their calls
    // leave, until none is left or the deadline has passed (true where none is left); then
    // endClosesThread stops it, lets the closes still waiting go unrun (their objects are never
    // freed) and joins it. Each close it runs waits only within its own bounds, so the join does
    // too. A start after it makes the thread again.
    static bool finishClosesHandedOver (std::chrono::steady_clock::time_point deadline) noexcept;
    static void endClosesThread() noexcept;

    // Called as a close is handed over, on a thread that may allocate (the closing thread, else
    // our thread as it takes a close the audio thread handed over, or one handed over again): a
    // module whose end at the process's exit runs the closes still handed over registers that end
    // afresh there, so that it comes before every static object made so far, those the close uses
    // among them (a function's static made after the instance, such as a view's run-loop link).
    static void setHandOverHook (void (*hook)()) noexcept;

    // Admits calls again after a close whose destroy ended what the calls use but kept the object
    // (a format whose objects may be set up again after their end). Called by destroy itself, as
    // its last touch of the gate; another close may follow.
    void reopen() noexcept
    {
        for (auto* word : { &state, &callsIntoHost })
            word->fetch_and (~(closingBit | handedOverBit), std::memory_order_acq_rel);
    }

    bool isClosing() const noexcept { return (state.load (std::memory_order_acquire) & closingBit) != 0; }

    // The calls in flight, both ways, that the instance's end waits for (once closing: only other
    // threads', and this thread's that keep no record).
    int callsInFlight() const noexcept { return (int) (countOf (state) + countOf (callsIntoHost)); }

    // The name the system lists our thread under that runs the closes handed to it.
    static constexpr const char* closesThreadName = "Host call ends";

private:
    class DeferredCloses;

    void leave (bool intoHost) noexcept;

    // The count of calls in flight, and whether a close has begun and has been handed to our thread,
    // in one word for each way: a call's own decrement tells it whether anyone waits for it, and
    // whom to wake.
    static constexpr uint32_t closingBit = 1u << 31, handedOverBit = 1u << 30, countMask = handedOverBit - 1;
    std::atomic<uint32_t> state { 0 }, callsIntoHost { 0 };

    static uint32_t countOf (const std::atomic<uint32_t>& word) noexcept { return word.load (std::memory_order_acquire) & countMask; }

    // A close handed to our thread: its end, and the next gate on the thread's list. Room of the
    // gate's own, so that the hand-over allocates nothing.
    std::function<void()> handedOverEnd;
    HostCallGate* nextHandedOver = nullptr;
};
} // namespace core
