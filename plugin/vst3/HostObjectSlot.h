#pragma once

#include <atomic>
#include <chrono>
#include <thread>

namespace OrrinvaleVST3
{
// An object of the host's that the plug-in calls from its message thread (the component handler, a
// view's frame), and that the host may replace, or take back, on any thread while a call of ours is
// held inside it (its handler waiting for the very thread that replaces it). A replacement never
// waits for a call in the host: once it returns the object it replaced is called no more (a call
// already inside it may finish) and, where the slot counts references, has been let go, the new
// one held. A host may free the object it took back as soon as its call returns.
//
// Each call reads the slot afresh, then calls what it read. A replacement waits only for calls
// between their read and their call (`reading`: a load and a decrement, no host code), so a call
// that read the object before it was replaced enters it before the replacement returns. What
// remains is the instructions between a call's decrement and its jump into the host: a call that
// read the object there may enter it just after its replacement returned.
template <typename Interface>
class HostObjectSlot
{
public:
    enum class Counting
    {
        counted,   // held with addRef while in the slot, let go with release
        notCounted // the host's while it is set (a frame)
    };

    explicit HostObjectSlot (Counting c) noexcept : counting (c) {}
    ~HostObjectSlot() { replace (nullptr); }

    HostObjectSlot (const HostObjectSlot&) = delete;
    HostObjectSlot& operator= (const HostObjectSlot&) = delete;

    // Any thread: `object` is called from now on (nullptr: none).
    void replace (Interface* object)
    {
        if (object != nullptr && counting == Counting::counted)
            object->addRef();

        auto* const previous = current.exchange (object, std::memory_order_seq_cst);

        // The calls that read `previous` go into it before this returns: a few instructions each,
        // never a call in the host (a lower-priority message thread gets the processor back).
        for (int spins = 0; reading.load (std::memory_order_seq_cst) != 0; ++spins)
        {
            if (spins < 64)
                std::this_thread::yield();
            else
                std::this_thread::sleep_for (std::chrono::microseconds (50));
        }

        if (previous != nullptr && counting == Counting::counted)
            previous->release();
    }

    // Calls `into (object)` with the object set now; false where none is. Nothing of the slot is
    // touched once the call returned: the host may have ended the slot's owner inside it.
    template <typename Call>
    bool call (Call&& into)
    {
        reading.fetch_add (1, std::memory_order_seq_cst);
        auto* const object = current.load (std::memory_order_seq_cst);
        reading.fetch_sub (1, std::memory_order_seq_cst);

        if (object == nullptr)
            return false;

        into (*object);
        return true;
    }

    bool isSet() const noexcept { return current.load (std::memory_order_acquire) != nullptr; }

private:
    const Counting counting;
    std::atomic<Interface*> current { nullptr };
    std::atomic<int> reading { 0 };
};
} // namespace OrrinvaleVST3
