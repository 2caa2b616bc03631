#pragma once

namespace platform
{
// The Windows C runtime's rand(): a per-thread linear congruential generator giving 15-bit values
// 0..32767. It starts from seed 1 on every thread and the program never reseeds it, so each
// thread replays the same sequence (41, 18467, 6334, ...). glibc's rand() is a different
// generator, which is why sound that depends on these values needs this one.
constexpr int cRandMax = 32767;

int cRand() noexcept;

// Reseeds the calling thread's generator (the runtime's srand); for tests only.
void cSrand (unsigned int seed) noexcept;
} // namespace platform
