#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

// The latest value of each of a fixed number of slots, with a mark per slot that says it changed
// since its consumer last took it. Any number of threads may set values (lock-free, never
// allocating, never waiting); one consumer at a time takes the marked ones. Many changes of one
// slot between two takes cost the consumer one: only the latest value is seen, and none is lost
// (a value set while the consumer takes stays marked for its next turn, or is taken now).
class LatestValues
{
public:
    // Allocates here only.
    explicit LatestValues (int numSlots)
        : size (numSlots < 0 ? 0 : numSlots), values (new std::atomic<float>[(size_t) size]),
          marks (new std::atomic<std::uint64_t>[(size_t) numWords()])
    {
        for (int i = 0; i < size; ++i)
            values[(size_t) i].store (0.0f, std::memory_order_relaxed);
        for (int w = 0; w < numWords(); ++w)
            marks[(size_t) w].store (0, std::memory_order_relaxed);
    }

    LatestValues (const LatestValues&) = delete;
    LatestValues& operator= (const LatestValues&) = delete;

    int getNumSlots() const noexcept { return size; }
    bool isSlot (int index) const noexcept { return index >= 0 && index < size; }

    // Stores the value and marks the slot; an index that is no slot is ignored.
    void set (int index, float value) noexcept
    {
        if (! isSlot (index))
            return;
        values[(size_t) index].store (value, std::memory_order_relaxed);
        marks[(size_t) index / 64].fetch_or (bit (index), std::memory_order_release);
    }

    // Stores the value without marking it (a value the consumer already has).
    void store (int index, float value) noexcept
    {
        if (isSlot (index))
            values[(size_t) index].store (value, std::memory_order_relaxed);
    }

    float get (int index) const noexcept { return isSlot (index) ? values[(size_t) index].load (std::memory_order_relaxed) : 0.0f; }

    bool isMarked (int index) const noexcept
    {
        return isSlot (index) && (marks[(size_t) index / 64].load (std::memory_order_acquire) & bit (index)) != 0;
    }

    bool anyMarked() const noexcept
    {
        for (int w = 0; w < numWords(); ++w)
            if (marks[(size_t) w].load (std::memory_order_acquire) != 0)
                return true;
        return false;
    }

    // Clears every mark and calls fn (index, latestValue) for each slot that was marked, in
    // index order. The consumer's call only. An fn that returns true ends the take (it has dealt
    // with every slot): the marks this take cleared stay cleared, those of slots past the first
    // 256 stay for the next take.
    template <typename Fn>
    void takeMarked (Fn&& fn)
    {
        std::uint64_t taken[maxWordsTakenAtOnce] {};
        for (int first = 0; first < numWords(); first += maxWordsTakenAtOnce)
        {
            const int count = std::min (maxWordsTakenAtOnce, numWords() - first);
            for (int w = 0; w < count; ++w)
                taken[w] = marks[(size_t) (first + w)].exchange (0, std::memory_order_acquire);

            for (int w = 0; w < count; ++w)
                for (auto bits = taken[w]; bits != 0; bits &= bits - 1)
                {
                    const int index = (first + w) * 64 + countTrailingZeros (bits);
                    const float value = values[(size_t) index].load (std::memory_order_relaxed);
                    if constexpr (std::is_same_v<decltype (fn (index, value)), bool>)
                    {
                        if (fn (index, value))
                            return;
                    }
                    else
                    {
                        fn (index, value);
                    }
                }
        }
    }

private:
    static constexpr int maxWordsTakenAtOnce = 4;
    static int countTrailingZeros (std::uint64_t bits) noexcept { return __builtin_ctzll (bits); }
    static std::uint64_t bit (int index) noexcept { return std::uint64_t (1) << (index % 64); }
    int numWords() const noexcept { return (size + 63) / 64; }

    const int size;
    std::unique_ptr<std::atomic<float>[]> values;
    std::unique_ptr<std::atomic<std::uint64_t>[]> marks;
};
