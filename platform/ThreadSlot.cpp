#include "platform/ThreadSlot.h"

#include <unistd.h>

namespace platform
{
uint64_t currentThreadIdentity() noexcept
{
    // The kernel's thread id in the low half, the handle's bits above its alignment in the high
    // half. No thread-local storage: a library's TLS block is malloc'ed for a thread at its first
    // touch (the audio thread's first block), and the initial-exec model, which avoids that, read
    // another thread's value under ThreadSanitizer in a library loaded with dlopen.
    const auto tid = (uint64_t) (uint32_t)::gettid();
    const auto handle = (uint64_t) (uintptr_t) pthread_self();
    return tid | ((handle >> 6) << 32);
}
} // namespace platform
