// Blocks holding many MIDI events, as a host floods them in, through both formats' raw entry
// points: the wrapper takes them in room made before playing (JUCE grew its buffer on the audio
// thread, inserting each event after a search from the buffer's start), and what is beyond that
// room is dropped and said on the host's log; without the room's bound nothing is ever dropped.
// The instrument passes its input on as its MIDI output: at most 2,048 events a block in both
// formats (the VST2 wrapper grew its outgoing list on the audio thread to every event), the rest
// counted and said once. A sysex goes in and out without allocating in either format. The cost per event is measured by tools/bench/peers.sh (midi-*).
#include "tests/plugin/CapturedStderr.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/AudioChecks.h"
#include "tests/plugin/MidiFloodPlayers.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
const auto* const demoHome = ::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment());

using namespace midiflood;

// Plays `events` in one block and expects nothing allocated on the way: neither through operator
// new nor through malloc, calloc or realloc (JUCE's buffers, the VST2 wrapper's outgoing list).
void expectPlayedWithoutAllocating (Player& player, const std::vector<FloodEvent>& events, float** outputs)
{
    player.send (events);
    const testsupport::AllocationCounter allocations;
    player.process (outputs);
    EXPECT_EQ (allocations.count(), 0);
    EXPECT_EQ (allocations.frees(), 0);
    if (testsupport::mallocsCounted())
    {
        EXPECT_EQ (allocations.mallocs(), 0);
    }
}

// Blocks until the tape, which loads on the plug-in's message thread, sounds; then all notes off.
void waitUntilSounding (Player& player, float** outputs)
{
    ASSERT_TRUE (testsupport::waitUntil (
        [&]
        {
            player.send ({ { 0, { 0x90, 60, 100 } } });
            player.process (outputs);
            return *std::max_element (outputs[0], outputs[0] + blockFrames) > 0.0f;
        }));
    player.send ({ { 0, { 0xb0, 123, 0 } } });
    player.process (outputs);
    player.takeEcho();
}

// A block of `events` events is taken and played with no allocation; past the room a wrapper has
// (116,508 events of three bytes), the rest are dropped and the log says how many.
void expectFloodsPlayed (Player& player)
{
    std::vector<float> left (blockFrames), right (blockFrames);
    float* outputs[] = { left.data(), right.data() };
    waitUntilSounding (player, outputs);
    ASSERT_FALSE (::testing::Test::HasFatalFailure());

    struct Case
    {
        int events;
        const char* logged; // nullptr: nothing dropped
    };
    for (const auto& c : { Case { 100000, nullptr }, Case { 120000, "dropped 3492 MIDI events" } })
    {
        SCOPED_TRACE (c.events);
        const auto events = flood (c.events);
        CapturedStderr log;
        expectPlayedWithoutAllocating (player, events, outputs);
        EXPECT_GT (*std::max_element (left.begin(), left.end()), 0.0f) << "the last note did not sound";
        player.send ({ { 0, { 0xb0, 123, 0 } } });
        player.process (outputs);

        if (c.logged != nullptr)
            EXPECT_TRUE (testsupport::waitUntil ([&] { return log.peek().contains (c.logged); })) << log.peek();
        else
            EXPECT_FALSE (log.finish().contains ("dropped")) << "nothing was to be dropped";
    }
}

// The block's input goes out again, its first 2,048 events in their order; what is past that
// bound is not sent, and the log says so once, with how many were left out of the first block.
void expectOutputBounded (Player& player)
{
    constexpr int bound = 2048;
    std::vector<float> left (blockFrames), right (blockFrames);
    float* outputs[] = { left.data(), right.data() };
    waitUntilSounding (player, outputs);
    ASSERT_FALSE (::testing::Test::HasFatalFailure());

    CapturedStderr log;
    for (const int events : { 1, bound, bound + 1, 100000 })
    {
        SCOPED_TRACE (events);
        const auto flooded = flood (events);
        expectPlayedWithoutAllocating (player, flooded, outputs);
        const auto echo = player.takeEcho();
        const auto& last = flooded[(size_t) std::min (events, bound) - 1];
        EXPECT_EQ (echo.events, std::min (events, bound));
        EXPECT_EQ (echo.frame, last.frame);
        EXPECT_EQ (echo.status, last.bytes[0]);
        EXPECT_EQ (echo.key, last.bytes[1]);
        player.send ({ { 0, { 0xb0, 123, 0 } } });
        player.process (outputs);
        player.takeEcho();
        if (events == bound)
        {
            EXPECT_FALSE (log.peek().contains ("did not pass on")) << log.peek();
        }
        if (events == bound + 1)
        {
            EXPECT_TRUE (testsupport::waitUntil ([&] { return log.peek().contains ("did not pass on 1 MIDI events"); })) << log.peek();
        }
    }

    // A block past the input's room is said at the next service tick, and by then the output's
    // line has not come again.
    player.send (flood (120000));
    player.process (outputs);
    EXPECT_TRUE (testsupport::waitUntil ([&] { return log.peek().contains ("dropped 3492 MIDI events"); })) << log.peek();
    const auto text = log.finish();
    EXPECT_EQ (text.indexOf ("did not pass on"), text.lastIndexOf ("did not pass on")) << text;
}

TEST (OrrinvaleMidiBlocks, Vst2BlocksOfManyEventsPlayWithoutAllocating)
{
    rawhost::Library library (ORRINVALE_VST2);
    ASSERT_TRUE (library.isLoaded()) << library.getError();
    Vst2Player player (library);
    ASSERT_NE (player.host.effect, nullptr);
    expectFloodsPlayed (player);
}

TEST (OrrinvaleMidiBlocks, Vst3BlocksOfManyEventsPlayWithoutAllocating)
{
    Vst3Player player (ORRINVALE_VST3);
    ASSERT_NE (player.processor, nullptr) << player.instance.error;
    expectFloodsPlayed (player);
}
TEST (OrrinvaleMidiBlocks, Vst2OutputIsBoundedWithoutAllocating)
{
    rawhost::Library library (ORRINVALE_VST2);
    ASSERT_TRUE (library.isLoaded()) << library.getError();
    Vst2Player player (library);
    ASSERT_NE (player.host.effect, nullptr);
    expectOutputBounded (player);
}

TEST (OrrinvaleMidiBlocks, Vst3OutputIsBoundedWithoutAllocating)
{
    Vst3Player player (ORRINVALE_VST3);
    ASSERT_NE (player.processor, nullptr) << player.instance.error;
    expectOutputBounded (player);
}

// A sysex the VST2 host sent comes back whole, without the wrapper copying it on the audio thread.
TEST (OrrinvaleMidiBlocks, Vst2SysexGoesOutWithoutAllocating)
{
    rawhost::Library library (ORRINVALE_VST2);
    ASSERT_TRUE (library.isLoaded()) << library.getError();
    Vst2Player player (library);
    ASSERT_NE (player.host.effect, nullptr);
    std::vector<float> left (blockFrames), right (blockFrames);
    float* outputs[] = { left.data(), right.data() };
    waitUntilSounding (player, outputs);
    ASSERT_FALSE (::testing::Test::HasFatalFailure());

    char dump[] = { '\xf0', 0x7e, 0x7f, 0x06, 0x01, '\xf7' };
    for (int round = 0; round < 2; ++round) // the second reuses the list's entry the first lent out
    {
        rawhost::RawSysexEvent sysex {
            rawhost::sysexEventType, (int32_t) sizeof (rawhost::RawSysexEvent), 7, 0, sizeof (dump), 0, dump, 0
        };
        rawhost::RawMidiEvent note { 1, 32, 3, 0, 0, 0, { 0x90, 64, 100, 0 }, 0, 0, 0, 0 };
        rawhost::RawEvents list { 2, 0, { &note, &sysex } };
        player.host.effect->dispatcher (player.host.effect, rawhost::opProcessEvents, 0, 0, &list, 0.0f);
        float* inputs[] = { nullptr, nullptr };
        const testsupport::AllocationCounter allocations;
        player.host.effect->processReplacing (player.host.effect, inputs, outputs, blockFrames);
        EXPECT_EQ (allocations.count(), 0);
        if (testsupport::mallocsCounted())
        {
            EXPECT_EQ (allocations.mallocs(), 0);
        }

        EXPECT_EQ (player.host.takeHandedEvents(), 2);
        const auto& last = player.host.lastHandedEvent();
        EXPECT_EQ (last.type, rawhost::sysexEventType);
        EXPECT_EQ (last.deltaFrames, 7);
        ASSERT_EQ (last.size, (int) sizeof (dump));
        EXPECT_EQ (std::memcmp (last.bytes, dump, sizeof (dump)), 0);
    }
}
// A sysex the VST3 host sent is taken and comes back whole, without JUCE's conversion making a
// message of it on the audio thread.
TEST (OrrinvaleMidiBlocks, Vst3SysexGoesInAndOutWithoutAllocating)
{
    Vst3Player player (ORRINVALE_VST3);
    ASSERT_NE (player.processor, nullptr) << player.instance.error;
    std::vector<float> left (blockFrames), right (blockFrames);
    float* outputs[] = { left.data(), right.data() };
    waitUntilSounding (player, outputs);
    ASSERT_FALSE (::testing::Test::HasFatalFailure());

    const uint8_t dump[] = { 0x7e, 0x7f, 0x06, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55 };
    Steinberg::Vst::Event sysex {};
    sysex.type = Steinberg::Vst::Event::kDataEvent;
    sysex.sampleOffset = 7;
    sysex.data = { sizeof (dump), Steinberg::Vst::DataEvent::kMidiSysEx, dump };
    player.list.events.reserve (4);
    for (int round = 0; round < 2; ++round)
    {
        player.list.events.assign (1, sysex);
        const testsupport::AllocationCounter allocations;
        player.process (outputs);
        EXPECT_EQ (allocations.count(), 0);
        if (testsupport::mallocsCounted())
        {
            EXPECT_EQ (allocations.mallocs(), 0);
        }

        ASSERT_EQ (player.output.events.size(), 1u);
        const auto& out = player.output.events.front();
        EXPECT_EQ (out.type, Steinberg::Vst::Event::kDataEvent);
        EXPECT_EQ (out.sampleOffset, 7);
        ASSERT_EQ (out.data.size, sizeof (dump));
        EXPECT_EQ (std::memcmp (out.data.bytes, dump, sizeof (dump)), 0);
        player.takeEcho();
    }
}
} // namespace
