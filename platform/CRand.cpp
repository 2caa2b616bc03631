/*
 * Keeps one 15-bit generator state per thread, starting at 1, so seeding affects the calling
 * thread alone.
 */
#include "platform/CRand.h"

#include <cstdint>

namespace platform
{
namespace
{
thread_local uint32_t cRandState = 1u;
}

int cRand() noexcept
{
    cRandState = cRandState * 214013u + 2531011u;
    return static_cast<int> ((cRandState >> 16) & 0x7fffu);
}

void cSrand (unsigned int seed) noexcept { cRandState = seed; }
} // namespace platform
