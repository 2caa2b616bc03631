#pragma once

#include "platform/WakeSignal.h"

#include <atomic>

namespace core
{
// Keeps a change of what blocks use (a processing setup, a switch on or off) off the block in
// flight on the audio thread. The change holds new blocks off, waits with the host-call gate's
// bound for the block in flight to leave, makes its change and lets blocks in again. The audio
// thread never waits: a block that finds a change under way is refused and plays nothing.
class BlockFence
{
public:
    // Held by a block for its duration. Locks, allocates and waits for nothing.
    class Block
    {
    public:
        explicit Block (BlockFence& fence) noexcept;
        ~Block();

        // False while a change holds blocks off: the block touches nothing the change makes.
        bool admitted() const noexcept { return fence != nullptr; }
        explicit operator bool() const noexcept { return admitted(); }

        Block (const Block&) = delete;
        Block& operator= (const Block&) = delete;

    private:
        BlockFence* fence = nullptr;
    };

    // Held by a change for its duration.
    class Change
    {
    public:
        // Holds blocks off and, where mayWait, waits for the block in flight (bounded). A thread
        // inside a block of its own (a host changing things from inside the block's callbacks)
        // passes false.
        Change (BlockFence& fence, bool mayWait) noexcept;
        ~Change();

        // False where a block is still in flight: the change must touch nothing blocks use.
        bool clear() const noexcept { return isClear; }
        explicit operator bool() const noexcept { return isClear; }

        Change (const Change&) = delete;
        Change& operator= (const Change&) = delete;

    private:
        BlockFence& fence;
        bool isClear = false;
    };

    BlockFence() = default;
    BlockFence (const BlockFence&) = delete;
    BlockFence& operator= (const BlockFence&) = delete;

    // True while a block holds the fence, admitted or (for a moment) refused. With the thread the
    // caller saw its last admitted block on, it tells a change made from inside that block's own
    // callbacks, which must not wait for it.
    bool hasBlockInFlight() const noexcept { return blocks.load (std::memory_order_seq_cst) > 0; }

private:
    void leave() noexcept;

    std::atomic<int> blocks { 0 }, changes { 0 };
    platform::WakeSignal blockLeft;
};
} // namespace core
