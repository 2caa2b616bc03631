// The record of the host's last restore with its threads at once: an audio thread beginning blocks
// back to back, a host thread restoring and asking as fast as it can. Run under ThreadSanitizer.
#include "WatchedWord.h"

#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

namespace
{
// A block marks a restore only if it read that restore at its start: a restore landing between
// its read and its write came after it began, and the host's echo of it is still to come. The
// restores leave programs 1, 2, 3, ..., so the program names the restore; only the audio thread
// marks, so a restore it finds marked after a block but did not read was marked by that block.
TEST (ProgramPolicyThreads, ABlockMarksOnlyARestoreItRead)
{
    constexpr int restores = 400000;
    constexpr int waitForAMarkEvery = 1000;

    WatchedRestoreRecord record;
    std::atomic<bool> playing { true };
    std::atomic<int> wrongMarks { 0 }, blocks { 0 };

    std::thread audio (
        [&]
        {
            // What the block's first load read; the word's low half is the program its restore
            // left current (0 before any restore).
            std::uint64_t read = 0;
            bool first = true;
            WatchedWord::Hook noteRead = [&] (std::uint64_t word)
            {
                if (std::exchange (first, false))
                    read = word;
            };
            WatchedWord::afterLoad = &noteRead;
            ProgramAskFacts facts;
            while (playing.load (std::memory_order_relaxed))
            {
                first = true;
                record.blockBegan();
                record.otherAsks (facts, (int) (std::uint32_t) read);
                if (facts.afterHostRestore && ! facts.asksProgramRestoreLeft && facts.blockSinceRestore)
                    wrongMarks.fetch_add (1);
                blocks.fetch_add (1, std::memory_order_relaxed);
            }
            WatchedWord::afterLoad = nullptr;
        });

    ProgramAskFacts facts;
    for (int restore = 1; restore <= restores && wrongMarks.load (std::memory_order_relaxed) == 0; ++restore)
    {
        record.restored (restore, false);
        // Now and then the host's ask, which a block's mark must not lose, and a wait for the
        // mark of the next block.
        if (restore % waitForAMarkEvery == 0)
        {
            record.hostAsks (facts, 0, [] (const ProgramAskFacts&) { return ProgramAskOutcome::dropped; });
            const auto marked = [&]
            {
                record.otherAsks (facts, restore);
                return facts.blockSinceRestore;
            };
            if (! testsupport::waitUntil (marked))
            {
                ADD_FAILURE() << "no block marked restore " << restore;
                break;
            }
            EXPECT_TRUE (facts.asksProgramRestoreLeft && facts.hostAskedSinceRestore) << restore;
        }
    }
    playing = false;
    audio.join();

    EXPECT_EQ (wrongMarks.load(), 0) << "in " << blocks.load() << " blocks";
}
} // namespace
