// Blocks holding many MIDI events, as a host floods them in, through both formats' raw entry
// points: the wrapper takes them in room made before playing (JUCE grew its buffer on the audio
// thread, inserting each event after a search from the buffer's start), and what is beyond that
// room is dropped and said on the host's log; without the room's bound nothing is ever dropped.
// The cost per event is measured by tools/bench/peers.sh (midi-*).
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

// One instance of a format, switched on for 512-frame blocks at 48 kHz.
struct Player
{
    virtual ~Player() = default;
    virtual void send (const std::vector<FloodEvent>& events) = 0;
    virtual void process (float** outputs) = 0;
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
    Steinberg::tresult PLUGIN_API addEvent (Steinberg::Vst::Event&) override { return Steinberg::kResultFalse; }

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
        processor->process (data);
        list.events.clear();
    }

    rawhost::Vst3Instance instance;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    EventList list;
};

// A block of `events` events is taken and played with no allocation through operator new (JUCE's
// buffers use malloc, which the counter does not see: the drop count shows their bound); past the
// room a wrapper has (116,508 events of three bytes), the rest are dropped and the log says how many.
void expectFloodsPlayed (Player& player)
{
    std::vector<float> left (blockFrames), right (blockFrames);
    float* outputs[] = { left.data(), right.data() };
    // The tape loads on the plug-in's message thread: blocks until it sounds.
    ASSERT_TRUE (testsupport::waitUntil (
        [&]
        {
            player.send ({ { 0, { 0x90, 60, 100 } } });
            player.process (outputs);
            return *std::max_element (left.begin(), left.end()) > 0.0f;
        }));
    player.send ({ { 0, { 0xb0, 123, 0 } } });
    player.process (outputs);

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
        player.send (events);
        {
            const testsupport::AllocationCounter allocations;
            player.process (outputs);
            EXPECT_EQ (allocations.count(), 0);
            EXPECT_EQ (allocations.frees(), 0);
        }
        EXPECT_GT (*std::max_element (left.begin(), left.end()), 0.0f) << "the last note did not sound";
        player.send ({ { 0, { 0xb0, 123, 0 } } });
        player.process (outputs);

        if (c.logged != nullptr)
            EXPECT_TRUE (testsupport::waitUntil ([&] { return log.peek().contains (c.logged); })) << log.peek();
        else
            EXPECT_FALSE (log.finish().contains ("dropped")) << "nothing was to be dropped";
    }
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
} // namespace
