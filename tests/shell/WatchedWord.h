#pragma once

#include "shell/ProgramPolicy.h"

#include <atomic>
#include <cstdint>
#include <functional>

// A record's word (BasicHostRestoreRecord, BasicHostAskRecord) as std::atomic<std::uint64_t>
// behaves, every operation sequentially consistent, telling the loading thread's hook each value it
// reads: a test acts between an operation's read and its write, or learns what a thread read.
class WatchedWord
{
public:
    using Hook = std::function<void (std::uint64_t)>;
    // This thread's hook, run after each load.
    static inline thread_local Hook* afterLoad = nullptr;

    explicit WatchedWord (std::uint64_t initial) noexcept : value (initial) {}

    std::uint64_t load (std::memory_order = std::memory_order_seq_cst) const noexcept
    {
        const auto read = value.load();
        if (afterLoad != nullptr)
            (*afterLoad) (read);
        return read;
    }
    void store (std::uint64_t desired, std::memory_order = std::memory_order_seq_cst) noexcept { value.store (desired); }
    bool compare_exchange_weak (std::uint64_t& expected, std::uint64_t desired, std::memory_order = std::memory_order_seq_cst) noexcept
    {
        return value.compare_exchange_weak (expected, desired);
    }
    bool compare_exchange_strong (std::uint64_t& expected, std::uint64_t desired, std::memory_order = std::memory_order_seq_cst) noexcept
    {
        return value.compare_exchange_strong (expected, desired);
    }
    std::uint64_t fetch_or (std::uint64_t bits, std::memory_order = std::memory_order_seq_cst) noexcept { return value.fetch_or (bits); }
    std::uint64_t fetch_and (std::uint64_t bits, std::memory_order = std::memory_order_seq_cst) noexcept { return value.fetch_and (bits); }

private:
    std::atomic<std::uint64_t> value;
};

using WatchedRestoreRecord = BasicHostRestoreRecord<WatchedWord>;
using WatchedAskRecord = BasicHostAskRecord<WatchedWord>;
