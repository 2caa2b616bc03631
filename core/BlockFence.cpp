/*
 * Two counters settle who goes ahead: each side raises its own, then reads the other's. A block
 * that sees a change backs out at once; a change that sees a block may sleep until the block count
 * reaches zero.
 */
#include "core/BlockFence.h"

#include "core/HostCallGate.h"

#include <juce_core/juce_core.h>

#include <chrono>

namespace core
{
// Both sides announce themselves before they look at the other (sequentially consistent), so a
// block and a change never both go ahead.
BlockFence::Block::Block (BlockFence& f) noexcept
{
    f.blocks.fetch_add (1, std::memory_order_seq_cst);

    if (f.changes.load (std::memory_order_seq_cst) > 0)
    {
        // Undoes the count here; fence stays null, so the destructor does not leave a second time.
        f.leave();
        return;
    }

    fence = &f;
}

BlockFence::Block::~Block()
{
    if (fence != nullptr)
        fence->leave();
}

void BlockFence::leave() noexcept
{
    blocks.fetch_sub (1, std::memory_order_seq_cst);

    // Read after the decrement, so a change woken here finds the count already lowered.
    if (changes.load (std::memory_order_seq_cst) > 0)
        blockLeft.notify();
}

BlockFence::Change::Change (BlockFence& f, bool mayWait) noexcept : fence (f)
{
    fence.changes.fetch_add (1, std::memory_order_seq_cst);

    const auto inFlight = [this] { return fence.blocks.load (std::memory_order_seq_cst) > 0; };

    if (! inFlight())
    {
        isClear = true;
        return;
    }

    if (! mayWait)
        return;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (HostCallGate::closeWaitBoundMs);

    if (! fence.blockLeft.waitWhile (inFlight, deadline))
    {
        juce::Logger::writeToLog ("A host changed an instance's processing while its audio thread was still inside a block after "
                                  + juce::String (HostCallGate::closeWaitBoundMs) + " ms; the change is refused");
        return;
    }

    isClear = true;
}

// Runs for refused changes too, as each was counted; with two overlapping, 2 falls to 1 and blocks
// stay refused.
BlockFence::Change::~Change() { fence.changes.fetch_sub (1, std::memory_order_seq_cst); }
} // namespace core
