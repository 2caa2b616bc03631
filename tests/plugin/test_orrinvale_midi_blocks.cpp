// Blocks holding many MIDI events, as a host floods them in, through both formats' raw entry
// points: the wrapper takes them in room made before playing (JUCE grew its buffer on the audio
// thread, inserting each event after a search from the buffer's start), and what is beyond that
// room is dropped and said on the host's log; without the room's bound nothing is ever dropped.
// The instrument passes its input on as its MIDI output: at most 2,048 events a block in both
// formats (the VST2 wrapper grew its outgoing list on the audio thread to every event), the rest
// counted and said once. The cost per event is measured by tools/bench/peers.sh (midi-*).
#include "tests/plugin/CapturedStderr.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/AudioChecks.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstevents.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace
{
const auto* const demoHome = ::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment());

constexpr int blockFrames = 512;

// Event i of n: a note on, then its note off, keys and times rising through the block.
struct FloodEvent
{
    int frame;
    uint8_t bytes[3];
};

std::vector<FloodEvent> flood (int n)
{
    std::vector<FloodEvent> events;
    events.reserve ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const auto key = (uint8_t) (36 + (i / 2) % 48);
        events.push_back ({ (int) ((long long) i * blockFrames / n), { (uint8_t) (i % 2 == 0 ? 0x90 : 0x80), key, 100 } });
    }
    // The last note stays on, so that the block sounds once every event was played.
    events.back().bytes[0] = 0x90;
    return events;
}

// What a block's MIDI output handed the host: how many events, and the last of them.
struct Echo
{
    long events = 0;
    int frame = -1;
    uint8_t status = 0, key = 0;
};

// One instance of a format, switched on for 512-frame blocks at 48 kHz.
struct Player
{
    virtual ~Player() = default;
    virtual void send (const std::vector<FloodEvent>& events) = 0;
    virtual void process (float** outputs) = 0;
    // The output since the last take.
    virtual Echo takeEcho() = 0;
};

struct Vst2Player final : Player
{
    explicit Vst2Player (rawhost::Library& library) : host (library.find<rawhost::Vst2EntryPoint> ("VSTPluginMain"))
    {
        host.dispatch ("effSetSampleRate", rawhost::opSetSampleRate, 0, 0, nullptr, 48000.0f);
        host.dispatch ("effSetBlockSize", rawhost::opSetBlockSize, 0, blockFrames);
        host.dispatch ("effMainsChanged", rawhost::opMainsChanged, 0, 1);
    }

    void send (const std::vector<FloodEvent>& events) override
    {
        raw.clear();
        for (const auto& e : events)
            raw.push_back ({ 1, 32, e.frame, 0, 0, 0, { e.bytes[0], e.bytes[1], e.bytes[2], 0 }, 0, 0, 0, 0 });
        list.assign (2 + raw.size(), nullptr);
        *reinterpret_cast<int32_t*> (list.data()) = (int32_t) raw.size();
        for (size_t i = 0; i < raw.size(); ++i)
            list[2 + i] = &raw[i];
    }

    // The events go over just before the block, on the same thread, as hosts hand them.
    void process (float** outputs) override
    {
        if (! raw.empty())
            host.effect->dispatcher (host.effect, rawhost::opProcessEvents, 0, 0, list.data(), 0.0f);
        raw.clear();
        float* inputs[] = { nullptr, nullptr };
        host.effect->processReplacing (host.effect, inputs, outputs, blockFrames);
    }

    Echo takeEcho() override
    {
        const auto& last = host.lastHandedEvent();
        return { host.takeHandedEvents(), last.deltaFrames, (uint8_t) (last.bytes[0] & 0xf0), last.bytes[1] };
    }

    rawhost::Vst2Host host;
    std::vector<rawhost::RawMidiEvent> raw;
    std::vector<void*> list;
};

// A host's event list: the events of the next block, read where they lie.
struct EventList final : Steinberg::Vst::IEventList
{
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::int32 PLUGIN_API getEventCount() override { return (Steinberg::int32) events.size(); }
    Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index, Steinberg::Vst::Event& e) override
    {
        if (index < 0 || (size_t) index >= events.size())
            return Steinberg::kResultFalse;
        e = events[(size_t) index];
        return Steinberg::kResultOk;
    }
    // Within the room made before playing, as a host's list has a bound: nothing allocates.
    Steinberg::tresult PLUGIN_API addEvent (Steinberg::Vst::Event& e) override
    {
        if (events.size() == events.capacity())
            return Steinberg::kResultFalse;
        events.push_back (e);
        return Steinberg::kResultOk;
    }

    std::vector<Steinberg::Vst::Event> events;
};

struct Vst3Player final : Player
{
    Vst3Player() : instance (ORRINVALE_VST3)
    {
        if (! instance.isReady())
            return;
        void* object = nullptr;
        if (instance.component->queryInterface (rawhost::audioProcessorIid, &object) != Steinberg::kResultOk)
            return;
        processor = static_cast<Steinberg::Vst::IAudioProcessor*> (object);
        // As a host does: the buses it plays through switched on, then the setup.
        instance.component->activateBus (Steinberg::Vst::kAudio, Steinberg::Vst::kOutput, 0, true);
        instance.component->activateBus (Steinberg::Vst::kEvent, Steinberg::Vst::kInput, 0, true);
        instance.component->activateBus (Steinberg::Vst::kEvent, Steinberg::Vst::kOutput, 0, true);
        output.events.reserve (8192);
        Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, blockFrames, 48000.0 };
        processor->setupProcessing (setup);
        instance.component->setActive (true);
        processor->setProcessing (true);
    }

    ~Vst3Player() override
    {
        if (processor == nullptr)
            return;
        processor->setProcessing (false);
        instance.component->setActive (false);
        processor->release();
    }

    void send (const std::vector<FloodEvent>& events) override
    {
        list.events.clear();
        for (const auto& e : events)
        {
            Steinberg::Vst::Event event {};
            event.sampleOffset = e.frame;
            if (e.bytes[0] == 0x90)
            {
                event.type = Steinberg::Vst::Event::kNoteOnEvent;
                event.noteOn = { 0, e.bytes[1], 0.0f, e.bytes[2] / 127.0f, 0, -1 };
            }
            else
            {
                event.type = Steinberg::Vst::Event::kNoteOffEvent;
                event.noteOff = { 0, e.bytes[1], e.bytes[2] / 127.0f, -1, 0.0f };
            }
            list.events.push_back (event);
        }
    }

    void process (float** outputs) override
    {
        Steinberg::Vst::AudioBusBuffers out {};
        out.numChannels = 2;
        out.channelBuffers32 = outputs;
        Steinberg::Vst::ProcessData data {};
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = blockFrames;
        data.numOutputs = 1;
        data.outputs = &out;
        data.inputEvents = &list;
        data.outputEvents = &output;
        processor->process (data);
        list.events.clear();
    }

    Echo takeEcho() override
    {
        Echo echo;
        echo.events = (long) output.events.size();
        if (! output.events.empty())
        {
            const auto& last = output.events.back();
            echo.frame = last.sampleOffset;
            if (last.type == Steinberg::Vst::Event::kNoteOnEvent)
                echo = { echo.events, echo.frame, 0x90, (uint8_t) last.noteOn.pitch };
            else if (last.type == Steinberg::Vst::Event::kNoteOffEvent)
                echo = { echo.events, echo.frame, 0x80, (uint8_t) last.noteOff.pitch };
        }
        output.events.clear();
        return echo;
    }

    rawhost::Vst3Instance instance;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    EventList list, output;
};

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
    Vst3Player player;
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
    Vst3Player player;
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
} // namespace
