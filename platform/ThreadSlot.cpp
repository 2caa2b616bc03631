#include "platform/ThreadSlot.h"

#include <atomic>
#include <unistd.h>

namespace platform
{
namespace
{
// glibc keeps the values of the first 32 keys (PTHREAD_KEY_2NDLEVEL_SIZE) in the thread's own
// descriptor: setting one of those never allocates. A later key's first value on a thread does.
constexpr pthread_key_t keysKeptInTheThread = 32;

// Made as the library loads, so that no thread makes it on its first block. A thread's value is
// cleared when it ends, also where glibc hands its descriptor to the next thread it makes.
ThreadSlot identitySlot;
std::atomic<uint64_t> identitiesGiven { 0 };

// The kernel's thread id in the low half, the handle's bits above its alignment in the high half:
// a new thread matches an ended one only when both come back together. A system call.
uint64_t kernelIdentity() noexcept
{
    const auto tid = (uint64_t) (uint32_t)::gettid();
    const auto handle = (uint64_t) (uintptr_t) pthread_self();
    return tid | ((handle >> 6) << 32);
}
} // namespace

uint64_t currentThreadIdentity() noexcept
{
    // A number given once per thread and kept in a key of ours: no system call after the first,
    // no allocation, and never given again. Not thread-local storage: a library's TLS block is
    // malloc'ed for a thread at its first touch (the audio thread's first block), and the
    // initial-exec model, which avoids that, read another thread's value under ThreadSanitizer in
    // a library loaded with dlopen. Where our key came too late to be kept in the thread, the
    // kernel's identity serves instead.
    if (! identitySlot.isValid() || identitySlot.key() >= keysKeptInTheThread)
        return kernelIdentity();

    if (const auto* given = identitySlot.get())
        return (uint64_t) (uintptr_t) given;

    const auto identity = identitiesGiven.fetch_add (1, std::memory_order_relaxed) + 1;
    identitySlot.set (reinterpret_cast<void*> ((uintptr_t) identity));
    return identity;
}
} // namespace platform
