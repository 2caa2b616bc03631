#pragma once

#include <cstdint>

namespace platform
{
// The Windows C runtime's rand(), a linear congruential generator giving 15-bit values 0..32767
// (41, 18467, 6334, ... from its seed of 1); glibc's rand() is a different generator, which is
// why sound that depends on these values needs this one. The runtime keeps its state per thread;
// here each owner keeps its own, so that a sequence depends on its owner's draws alone and not on
// which threads a host happens to run the owner on.
class CRand
{
public:
    static constexpr int maxValue = 32767;
    static constexpr std::uint32_t firstSeed = 1;

    constexpr explicit CRand (std::uint32_t seed = firstSeed) noexcept : state (seed) {}

    int next() noexcept
    {
        state = state * 214013u + 2531011u;
        return static_cast<int> ((state >> 16) & 0x7fffu);
    }

    // Starts the sequence again from a seed (the runtime's srand).
    void reseed (std::uint32_t seed = firstSeed) noexcept { state = seed; }

private:
    std::uint32_t state;
};
} // namespace platform
