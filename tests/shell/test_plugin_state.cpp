/*
 * Checks how a preset processor saves and restores its state, and how work queued during
 * construction is held back until the object is complete. A state chunk is the four bytes KESP, a
 * four-byte little-endian program index, then the payload, and a block without that full header is
 * passed whole to the payload reader. The fixture tests feed chunks in and compare the processor's
 * payload, read count and saved bytes. The ConstructorTasks tests cover the shared task list,
 * whose tasks run when its last holder is released, and end with a processor that loads its first
 * preset that way.
 */
#include "PluginTestSupport.h"

#include <stdexcept>

namespace
{
juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (auto v : values)
    {
        // Takes int values so that character literals and hex bytes can be mixed in one list; the
        // cast keeps one byte of each.
        const auto b = (char) v;
        block.append (&b, 1);
    }
    return block;
}

// GoogleTest builds a new fixture for each test, so payload and read counts start fresh. The
// folders are declared first, so they exist before the processor and outlive it.
class StateChunk : public ::testing::Test
{
protected:
    ScopedTestFolders folders;
    TestPresetProcessor processor;
};

TEST_F (StateChunk, HeaderThenPayload)
{
    // 11 is 4 magic bytes, 4 index bytes and 3 of payload.
    processor.setStateInformation (makeStateChunk (3, "abc").getData(), 11);
    ASSERT_EQ (processor.payload, juce::MemoryBlock ("abc", 3));

    // Starts with old content to show that saving replaces the block instead of appending to it.
    juce::MemoryBlock state ("stale", 5);
    processor.getStateInformation (state);
    EXPECT_EQ (state, bytes ({ 0x4B, 0x45, 0x53, 0x50, 0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c' }));
}

TEST_F (StateChunk, ProgramIndexRoundTrips)
{
    // The index bytes 02 01 00 00 mean 2 + 1 * 256 = 258, so keeping only the low byte would fail
    // the round trip.
    const auto chunk = bytes ({ 'K', 'E', 'S', 'P', 0x02, 0x01, 0x00, 0x00, 9 });
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_EQ (saved, chunk);
}

// An index beyond the list is kept for the chunk, but never reported (no list: program 0).
TEST_F (StateChunk, RestoredProgramIsStoredEvenBeyondTheList)
{
    ASSERT_EQ (processor.getNumPrograms(), 0);
    const auto chunk = makeStateChunk (7, "payload");
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());

    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.payload, juce::MemoryBlock ("payload", 7));
    EXPECT_EQ (processor.getProgramName (7), "");

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_EQ (saved, chunk);
}

TEST_F (StateChunk, EightByteChunkGivesAnEmptyPayload)
{
    // The old payload must be cleared, so the reader has to be called even when no bytes follow
    // the header.
    processor.payload = juce::MemoryBlock ("old", 3);
    const auto chunk = makeStateChunk (5, "");
    processor.setStateInformation (chunk.getData(), 8);

    EXPECT_EQ (processor.payloadReads, 1);
    EXPECT_EQ (processor.payload.getSize(), 0u);
}

TEST_F (StateChunk, BlocksWithoutTheMagicGoWholeToThePayloadReader)
{
    const juce::MemoryBlock cases[] = {
        bytes ({ 'K', 'E', 'S', 'Q', 4, 0, 0, 0, 1, 2 }), // other magic
        bytes ({ 'K', 'E', 'S', 'P', 4, 0, 0 }),          // magic, truncated index
        bytes ({ 'K', 'E', 'S' }),
        bytes ({ 'k', 'e', 's', 'p', 4, 0, 0, 0 }), // magic is case-sensitive
        bytes ({ 1 }),
    };

    for (const auto& block : cases)
    {
        // A new processor for each case keeps the read count at one and lets no earlier payload
        // show through.
        TestPresetProcessor p;
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (p.getCurrentProgram(), 0);
        EXPECT_EQ (p.payloadReads, 1);
        EXPECT_EQ (p.payload, block);
    }
}

TEST_F (StateChunk, NullOrNegativeSizedBlocksReadNothing)
{
    processor.setStateInformation (nullptr, 100);
    EXPECT_EQ (processor.payload.getSize(), 0u);

    // The bytes are a complete header with index 1, so only the negative size can cause the
    // rejection.
    processor.setStateInformation ("KESP\x01\0\0\0", -4);
    EXPECT_EQ (processor.payload.getSize(), 0u);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST_F (StateChunk, CurrentProgramStateCallsUseTheChunk)
{
    const auto chunk = makeStateChunk (2, "xy");
    processor.setCurrentProgramStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (processor.payload, juce::MemoryBlock ("xy", 2));

    juce::MemoryBlock saved;
    processor.getCurrentProgramStateInformation (saved);
    EXPECT_EQ (saved, chunk);
}

TEST_F (StateChunk, MixInsFoundByTypeTest)
{
    // Goes through the base pointer, as a host would, so each cast is resolved at run time.
    juce::AudioProcessor* asProcessor = &processor;

    auto* wrapper = dynamic_cast<AudioPluginInstanceWithPresetsWrapper*> (asProcessor);
    ASSERT_NE (wrapper, nullptr);
    EXPECT_EQ (wrapper->getAudioPluginInstanceWithPresets(), &processor);

    EXPECT_NE (dynamic_cast<AudioPluginInstanceExtendedPresets*> (asProcessor), nullptr);
    EXPECT_NE (dynamic_cast<AudioPluginInstanceExtendedPresetsImages*> (asProcessor), nullptr);
    EXPECT_EQ (dynamic_cast<AudioPluginInstanceExtendedParameterTextToValue*> (asProcessor), nullptr);
    EXPECT_EQ (dynamic_cast<AudioPluginInstanceExtendedInformation*> (asProcessor), nullptr);
    EXPECT_EQ (dynamic_cast<AudioPluginInstanceExtendedMidiControl*> (asProcessor), nullptr);
}

TEST_F (StateChunk, BusLayoutIsOneStereoOutput)
{
    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
}

//==============================================================================
TEST (ConstructorTasks, RunInOrderWhenTheLastHolderLetsGo)
{
    std::vector<int> ran;
    auto list = ConstructorTaskList::create();
    // The copy shares the same list, so tasks added through either pointer run in one common
    // order.
    auto copy = list;

    ConstructorTaskList::add (list, [&] { ran.push_back (1); });
    ConstructorTaskList::add (copy, [&] { ran.push_back (2); });
    ConstructorTaskList::add (nullptr, [&] { ran.push_back (99); }); // no list: dropped
    ConstructorTaskList::add (list, [&] { ran.push_back (3); });

    list.reset();
    EXPECT_TRUE (ran.empty());

    copy.reset();
    EXPECT_EQ (ran, (std::vector<int> { 1, 2, 3 }));
}

TEST (ConstructorTasks, DiscardedWhenAConstructorThrows)
{
    struct Throwing
    {
        Throwing (ConstructorTaskList::Ptr tasks, bool& ran)
        {
            ConstructorTaskList::add (tasks, [&ran] { ran = true; });
            throw std::runtime_error ("construction failed");
        }
    };

    // Lives outside the lambda because the task holds a reference to it and it is read after
    // unwinding.
    bool ran = false;
    const auto build = [&ran]
    {
        auto tasks = ConstructorTaskList::create();
        // The constructor throws while the local pointer still holds the list, so the last release
        // happens during unwinding, when running the task would act on an object that was never
        // completed.
        std::unique_ptr<Throwing> object (new Throwing (tasks, ran));
    };

    EXPECT_THROW (build(), std::runtime_error);
    EXPECT_FALSE (ran);
}

TEST (ConstructorTasks, ProcessorSelectsProgramZeroOnceComplete)
{
    ScopedTestFolders folders;
    folders.setHome (folders.root.getChildFile ("Home"));
    const auto presets = folders.root.getChildFile ("Home").getChildFile ("Synths").getChildFile ("Orrinvale").getChildFile ("Presets");
    ScopedTestFolders::makeFile (presets.getChildFile ("001-First.xpl"), makePresetXml (toBase64 (makeStateChunk (0, "first"))));

    auto tasks = ConstructorTaskList::create();
    std::unique_ptr<TestPresetProcessor> processor;
    {
        // The registry is gone before the tasks run, so loading program 0 cannot depend on it
        // still existing.
        ContentPathRegistry temporary;
        processor = std::make_unique<TestPresetProcessor> (&temporary, tasks);
    }

    ASSERT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->payloadReads, 0);

    // This must be the last holder: had the processor kept its own copy of the pointer, the preset
    // would not load here.
    tasks.reset();
    EXPECT_EQ (processor->payloadReads, 1);
    EXPECT_EQ (processor->payload, juce::MemoryBlock ("first", 5));
}
} // namespace
