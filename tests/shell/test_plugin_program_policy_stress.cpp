// The program decision while a host restores and asks and blocks run: the record of the host's
// last restore with an audio thread beginning blocks back to back, and the instrument with its
// audio thread rendering. Run under ThreadSanitizer.
#include "PluginTestSupport.h"
#include "WatchedWord.h"

#include "shell/OrrinvaleParameterIds.h"
#include "shell/OrrinvalePlugin.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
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

// Renders blocks back to back until told to stop; between two blocks it stops while held.
class HoldableAudioThread
{
public:
    explicit HoldableAudioThread (juce::AudioProcessor& p) : processor (p)
    {
        thread = std::thread ([this] { run(); });
    }
    ~HoldableAudioThread()
    {
        running = false;
        release();
        thread.join();
    }

    // Returns once no block runs, and none begins until release.
    bool hold()
    {
        holdWanted = true;
        return testsupport::waitUntil ([this] { return held.load(); });
    }
    void release() { holdWanted = false; }
    // Returns once a block that began after this call has ended.
    bool waitForABlock()
    {
        const auto before = begun.load();
        return testsupport::waitUntil ([&] { return ended.load() > before; });
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        while (running)
        {
            if (holdWanted)
            {
                held = true;
                while (holdWanted)
                    std::this_thread::yield();
                held = false;
                continue;
            }
            begun.fetch_add (1);
            processor.processBlock (buffer, midi);
            ended.fetch_add (1);
        }
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> running { true }, holdWanted { false }, held { false };
    std::atomic<long> begun { 0 }, ended { 0 };
    std::thread thread;
};

// A host restoring a state with the program changed from its preset and echoing that program, as
// blocks play: with no block begun between the two, the echo keeps the restored state; once one
// began after the restore, the host's ask for that program is a pick and loads its preset.
TEST (ProgramPolicyThreads, TheHostsEchoKeepsTheStateItRestoredAsBlocksPlay)
{
    ScopedTestFolders folders;
    ASSERT_NO_FATAL_FAILURE (writeDemoInstrumentHome (folders, folders.root.getChildFile ("Home")));

    constexpr int program = 1;
    float presetCutoff = 0.0f, editedCutoff = 0.0f;
    juce::MemoryBlock edited;
    {
        std::unique_ptr<OrrinvaleProcessor> other (createSynthWrapper());
        ASSERT_GT (other->getNumPrograms(), program);
        other->setCurrentProgram (program);
        ASSERT_EQ (other->getCurrentProgram(), program);
        auto* cutoff = other->getParameters()[OrrinvaleParameter::cutoff];
        presetCutoff = cutoff->getValue();
        cutoff->setValue (presetCutoff < 0.5f ? 0.9f : 0.1f);
        editedCutoff = cutoff->getValue();
        other->getStateInformation (edited);
    }
    ASSERT_GT (std::abs (editedCutoff - presetCutoff), 0.1f);

    std::unique_ptr<OrrinvaleProcessor> instrument (createSynthWrapper());
    auto* cutoff = instrument->getParameters()[OrrinvaleParameter::cutoff];
    const auto restore = [&] { instrument->setStateInformation (edited.getData(), (int) edited.getSize()); };
    const auto cutoffIs = [&] (float expected) { return std::abs (cutoff->getValue() - expected) < 1.0e-4f; };
    instrument->prepareToPlay (48000.0, 64);
    {
        HoldableAudioThread audio (*instrument);
        for (int round = 0; round < 40 && ! testing::Test::HasFailure(); ++round)
        {
            // Blocks up to the restore, none after it.
            ASSERT_TRUE (audio.hold());
            restore();
            instrument->setCurrentProgram (program);
            EXPECT_TRUE (cutoffIs (editedCutoff)) << "round " << round << ": the echo loaded the preset over the restored state";
            audio.release();

            // A block after the restore.
            restore();
            ASSERT_TRUE (audio.waitForABlock());
            instrument->setCurrentProgram (program);
            EXPECT_TRUE (cutoffIs (presetCutoff)) << "round " << round << ": the ask after a block kept the restored state";

            // The restore and the echo among the blocks: either is right, nothing else.
            restore();
            instrument->setCurrentProgram (program);
            EXPECT_TRUE (cutoffIs (editedCutoff) || cutoffIs (presetCutoff)) << "round " << round;
            EXPECT_EQ (instrument->getCurrentProgram(), program);
            // A block before the next restore: it does not follow this ask.
            ASSERT_TRUE (audio.waitForABlock());
        }
    }
    instrument->releaseResources();
}
} // namespace
