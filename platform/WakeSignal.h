#pragma once

#include "platform/WaitOnAddress.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform
{
// A sleep that any thread can end, the audio thread included: notify() is an atomic increment,
// and a futex wake only while a sleeper is parked, so it never locks, allocates or waits.
//
// The sleeper states its condition as a predicate that reads what notifiers write before they
// notify. Either the sleeper's check sees that write, or the notifier's increment lands after the
// sleeper read the count and the futex refuses to sleep: no wake is lost.
class WakeSignal
{
public:
    void notify() noexcept
    {
        count.fetch_add (1, std::memory_order_seq_cst);
        if (parked.load (std::memory_order_seq_cst) > 0)
            wakeAllOnAddress (count);
    }

    // Sleeps while stillIdle() holds, until a notify() or, for a timeout of 0 or more, until
    // timeoutMs milliseconds pass. May return early: callers check their condition again.
    template <typename Predicate>
    void sleepWhile (Predicate&& stillIdle, int timeoutMs = -1) noexcept
    {
        const uint64_t seen = count.load (std::memory_order_seq_cst);
        parked.fetch_add (1, std::memory_order_seq_cst);
        if (stillIdle())
            waitOnAddressFor (count, seen, timeoutMs);
        parked.fetch_sub (1, std::memory_order_seq_cst);
    }

    // Sleeps while busy() holds, never past the deadline: true once busy() no longer holds, false
    // if it still held when the deadline came. The one bounded wait of every thread that waits
    // for another's call or block to leave.
    template <typename Predicate>
    bool waitWhile (Predicate&& busy, std::chrono::steady_clock::time_point deadline) noexcept
    {
        while (busy())
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();

            if (left <= 0)
                return false;

            sleepWhile (busy, (int) left);
        }

        return true;
    }

private:
    std::atomic<uint64_t> count { 0 };
    std::atomic<int> parked { 0 };
};
} // namespace platform
