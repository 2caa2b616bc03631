#pragma once

#include <atomic>
#include <cstdint>

namespace platform
{
// Blocks while the 64-bit word at `address` still holds `expected` (spurious returns are
// possible: callers re-check their condition in a loop). Wakes come from wakeAllOnAddress.
void waitOnAddress (const std::atomic<uint64_t>& address, uint64_t expected) noexcept;

// As waitOnAddress, for at most timeoutMs milliseconds (a negative timeout waits without limit).
void waitOnAddressFor (const std::atomic<uint64_t>& address, uint64_t expected, int timeoutMs) noexcept;

// Wakes every thread blocked in waitOnAddress on this word.
void wakeAllOnAddress (const std::atomic<uint64_t>& address) noexcept;
} // namespace platform
