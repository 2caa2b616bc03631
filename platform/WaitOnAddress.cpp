#include "platform/WaitOnAddress.h"

#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform
{
static_assert (sizeof (std::atomic<uint64_t>) == sizeof (uint64_t));

// The futex word is 32 bits; on little-endian x86-64 it is the low half of the 64-bit word.
// Waiting on the low half alone is enough because every wake follows a store that changes
// the whole word, and waiters re-check the full 64-bit value after each return.
static int* futexWord (const std::atomic<uint64_t>& address) noexcept
{
    return reinterpret_cast<int*> (const_cast<std::atomic<uint64_t>*> (&address));
}

void waitOnAddress (const std::atomic<uint64_t>& address, uint64_t expected) noexcept
{
    if (address.load (std::memory_order_acquire) != expected)
        return;

    syscall (SYS_futex, futexWord (address), FUTEX_WAIT_PRIVATE, static_cast<int> (static_cast<uint32_t> (expected)), nullptr, nullptr, 0);
}

void waitOnAddressFor (const std::atomic<uint64_t>& address, uint64_t expected, int timeoutMs) noexcept
{
    if (timeoutMs < 0)
    {
        waitOnAddress (address, expected);
        return;
    }

    if (address.load (std::memory_order_acquire) != expected)
        return;

    // FUTEX_WAIT takes a relative timeout.
    const timespec timeout { timeoutMs / 1000, (long) (timeoutMs % 1000) * 1000000L };
    syscall (SYS_futex, futexWord (address), FUTEX_WAIT_PRIVATE, static_cast<int> (static_cast<uint32_t> (expected)), &timeout, nullptr, 0);
}

void wakeAllOnAddress (const std::atomic<uint64_t>& address) noexcept
{
    syscall (SYS_futex, futexWord (address), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}
} // namespace platform
