#include "core/BlockFence.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

// Run under ThreadSanitizer and AddressSanitizer by ./test.sh: what a change makes, a block in
// flight must never see half made.

namespace
{
// A block held open on a thread of its own (the audio thread) until released; it reads what a
// change writes, before and after the hold.
struct HeldBlock
{
    HeldBlock (core::BlockFence& fence, const int& shared)
        : thread (
            [this, &fence, &shared]
            {
                const core::BlockFence::Block block (fence);
                admitted = block.admitted();
                seenBefore = shared;
                inside.set_value();
                release.get_future().wait();
                seenAfter = shared;
            })
    {
        inside.get_future().wait();
    }

    void letGo()
    {
        release.set_value();
        thread.join();
    }

    std::promise<void> inside, release;
    bool admitted = false;
    int seenBefore = -1, seenAfter = -1;
    std::thread thread;
};
} // namespace

// A change waits for the block in flight before it writes, and a block that comes while the change
// holds them off is refused.
TEST (BlockFence, AChangeWaitsForTheBlockInFlightAndRefusesBlocksMeanwhile)
{
    core::BlockFence fence;
    int shared = 1;
    HeldBlock block (fence, shared);
    ASSERT_TRUE (block.admitted);

    std::atomic<bool> blockDuringChangeAdmitted { true }, changeEnded { false };
    std::thread changer (
        [&]
        {
            const core::BlockFence::Change change (fence, true);
            EXPECT_TRUE (change.clear());
            shared = 2;
            std::thread ([&] { blockDuringChangeAdmitted = core::BlockFence::Block (fence).admitted(); }).join();
            changeEnded = true;
        });
    // The change has begun once it holds new blocks off (or ended, not waiting); only then does the
    // held block leave.
    while (! changeEnded.load() && core::BlockFence::Block (fence).admitted())
        std::this_thread::yield();
    block.letGo();
    changer.join();

    EXPECT_EQ (block.seenBefore, 1);
    EXPECT_EQ (block.seenAfter, 1) << "the change wrote while the block was in flight";
    EXPECT_FALSE (blockDuringChangeAdmitted.load()) << "a block was admitted during the change";
    EXPECT_TRUE (core::BlockFence::Block (fence).admitted()) << "blocks stayed held off after the change";
}

// A change that may not wait (made from inside a block of its own thread) is refused while a block
// is in flight, and clear when none is.
TEST (BlockFence, AChangeThatMayNotWaitIsRefusedBesideABlock)
{
    core::BlockFence fence;
    EXPECT_TRUE (core::BlockFence::Change (fence, false).clear());
    {
        const core::BlockFence::Block block (fence);
        ASSERT_TRUE (block.admitted());
        EXPECT_FALSE (core::BlockFence::Change (fence, false).clear());
    }
    EXPECT_TRUE (core::BlockFence::Block (fence).admitted());
}

// What tells a change made from inside a block: a block is in flight while held, and neither an
// admitted block that left nor one refused during a change stays counted.
TEST (BlockFence, ABlockIsInFlightOnlyWhileHeld)
{
    core::BlockFence fence;
    EXPECT_FALSE (fence.hasBlockInFlight());
    {
        const core::BlockFence::Block block (fence);
        EXPECT_TRUE (fence.hasBlockInFlight());
    }
    EXPECT_FALSE (fence.hasBlockInFlight());
    {
        const core::BlockFence::Change change (fence, true);
        ASSERT_TRUE (change.clear());
        EXPECT_FALSE (core::BlockFence::Block (fence).admitted());
        EXPECT_FALSE (fence.hasBlockInFlight());
    }
}
