#include "platform/ThreadSlot.h"

#include <atomic>

namespace platform
{
namespace
{
std::atomic<uint64_t> tokensGiven { 0 };

// Initial-exec: the token sits in the static TLS block glibc gives every thread when it starts (a
// library loaded with dlopen gets room in the surplus glibc keeps there, and glibc copies it into
// the threads already running). The default model of a shared library would reach it through
// __tls_get_addr, which mallocs the library's TLS block for a thread at its first touch: inside an
// audio thread's first block (glibc 2.36: one malloc for a dlopen'ed library's global-dynamic
// variable at a new thread's first touch, none for an initial-exec one). The flag this sets on the
// library (DF_STATIC_TLS) puts all of its TLS in that surplus, which is small (512 bytes by
// default): the library's thread_local variables stay a few words.
thread_local uint64_t token __attribute__ ((tls_model ("initial-exec"))) = 0;
} // namespace

uint64_t currentThreadToken() noexcept
{
    if (token == 0)
        token = tokensGiven.fetch_add (1, std::memory_order_relaxed) + 1;
    return token;
}
} // namespace platform
