// Blocks holding many MIDI events, as a host floods them in, through both formats' raw entry
// points: the wrapper takes them in room made before playing (JUCE grew its buffer on the audio
// thread, inserting each event after a search from the buffer's start), and what is beyond that
// room is dropped and said on the host's log; without the room's bound nothing is ever dropped.
// The cost per event is measured by tools/bench/peers.sh (midi-*). Also the host's bypass in both
// formats: the MIDI of bypassed blocks still reaches the voices.
#include "tests/plugin/CapturedStderr.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/AudioChecks.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <algorithm>
#include <cmath>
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
    // The host's bypass, from the next block on.
    virtual void bypass (bool on) = 0;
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

    void bypass (bool on) override { host.dispatch ("effSetBypass", opSetBypass, 0, on ? 1 : 0); }

    static constexpr int32_t opSetBypass = 44;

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

// A host's parameter changes for the next block: one value for each parameter, at its start.
class ParameterChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) queues.size(); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index >= 0 && (size_t) index < queues.size() ? &queues[(size_t) index] : nullptr;
    }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, Steinberg::int32&) override
    {
        return nullptr;
    }

    void add (Steinberg::Vst::ParamID id, double value) { queues.push_back ({ id, value }); }
    void clear() { queues.clear(); }
    bool empty() const { return queues.empty(); }

private:
    struct Queue final : Steinberg::Vst::IParamValueQueue
    {
        Queue (Steinberg::Vst::ParamID i, double v) : id (i), value (v) {}

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
        {
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, Steinberg::Vst::ParamValue& v) override
        {
            if (index != 0)
                return Steinberg::kResultFalse;
            offset = 0;
            v = value;
            return Steinberg::kResultTrue;
        }
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override
        {
            return Steinberg::kResultFalse;
        }

        Steinberg::Vst::ParamID id;
        double value;
    };
    std::vector<Queue> queues;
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

        // The parameter a host bypasses the instrument with, as the controller marks it.
        for (Steinberg::int32 i = 0; i < instance.controller->getParameterCount(); ++i)
        {
            Steinberg::Vst::ParameterInfo info {};
            if (instance.controller->getParameterInfo (i, info) == Steinberg::kResultOk
                && (info.flags & Steinberg::Vst::ParameterInfo::kIsBypass) != 0)
                bypassId = info.id;
        }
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
            // A controller goes as a change of the parameter the instrument maps it to.
            if ((e.bytes[0] & 0xf0) == 0xb0)
            {
                Steinberg::Vst::ParamID id = Steinberg::Vst::kNoParamId;
                if (instance.midiMapping != nullptr
                    && instance.midiMapping->getMidiControllerAssignment (0, (Steinberg::int16) (e.bytes[0] & 0x0f), e.bytes[1], id)
                           == Steinberg::kResultTrue)
                    changes.add (id, e.bytes[2] / 127.0);
                else
                    ADD_FAILURE() << "controller " << (int) e.bytes[1] << " is mapped to no parameter";
                continue;
            }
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
        if (! changes.empty())
            data.inputParameterChanges = &changes;
        processor->process (data);
        list.events.clear();
        changes.clear();
    }

    // Sent with the next block, as hosts send automation.
    void bypass (bool on) override { changes.add (bypassId, on ? 1.0 : 0.0); }

    rawhost::Vst3Instance instance;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    EventList list;
    ParameterChanges changes;
    Steinberg::Vst::ParamID bypassId = Steinberg::Vst::kNoParamId;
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

namespace
{
// A host's script, block by block: the events it sends, and whether the instrument is bypassed.
struct ScriptBlock
{
    std::vector<FloodEvent> events;
    bool bypassed = false;
};
using Script = std::vector<ScriptBlock>;

FloodEvent noteOn (int key) { return { 0, { 0x90, (uint8_t) key, 100 } }; }
FloodEvent noteOff (int key) { return { 0, { 0x80, (uint8_t) key, 0 } }; }
FloodEvent controller (int number, int value) { return { 0, { 0xb0, (uint8_t) number, (uint8_t) value } }; }

float peakOf (const std::vector<float>& left, const std::vector<float>& right)
{
    float peak = 0.0f;
    for (const auto* channel : { &left, &right })
        for (const auto s : *channel)
            peak = std::max (peak, std::abs (s));
    return peak;
}

// A chord held, the instrument bypassed, then `during` sent while bypassed; bypass ends 100
// blocks (about a second) later.
Script chordThenBypassed (std::vector<FloodEvent> before, std::vector<FloodEvent> during)
{
    Script script (140);
    script[0].events = { noteOn (60), noteOn (64), noteOn (67) };
    script[10].events = std::move (before);
    for (size_t b = 20; b < 120; ++b)
        script[b].bypassed = true;
    script[22].events = std::move (during);
    return script;
}

// Bypass switched every block while keys come and go: each key is let go five blocks after it was
// pressed, in a bypassed block when it was pressed in a played one and the other way round.
Script bypassToggledEveryBlock()
{
    Script script (300);
    for (int b = 0; b < (int) script.size(); ++b)
    {
        script[(size_t) b].bypassed = b % 2 == 1 && b < 280;
        if (b % 9 == 0 && b < 260)
            script[(size_t) b].events.push_back (noteOn (48 + (b / 9) % 24));
        if (b % 9 == 5 && b < 265)
            script[(size_t) b].events.push_back (noteOff (48 + (b / 9) % 24));
    }
    return script;
}

class Bypassing
{
public:
    explicit Bypassing (Player& p) : player (p) {}

    // The tape loads on the plug-in's message thread: blocks until a note sounds, then silence.
    void waitUntilPlaying()
    {
        ASSERT_TRUE (testsupport::waitUntil (
            [&]
            {
                player.send ({ noteOn (60) });
                player.process (outputs);
                return peakOf (left, right) > 0.0f;
            }));
        silence();
    }

    // Everything let go, then blocks until the release and the effects' tails have died away.
    void silence()
    {
        player.send ({ controller (64, 0), controller (123, 0) });
        int quiet = 0;
        for (int block = 0; block < 20000 && quiet < 50; ++block)
        {
            player.process (outputs);
            quiet = peakOf (left, right) < 1.0e-4f ? quiet + 1 : 0;
        }
        ASSERT_EQ (quiet, 50) << "the instrument never fell silent";
    }

    // Plays the script (the host switches bypass where a block's differs from the one before),
    // then blocks of nothing: the loudest sample of the script's blocks, and of those from
    // `tailFrom` to `tailTo` after its end.
    std::pair<float, float> play (const Script& script, bool withBypass)
    {
        const int length = (int) script.size();
        float during = 0.0f, tail = 0.0f;
        bool bypassed = false;
        for (int b = 0; b < length + tailTo; ++b)
        {
            const bool wanted = withBypass && b < length && script[(size_t) b].bypassed;
            if (wanted != bypassed)
                player.bypass (bypassed = wanted);
            if (b < length)
                player.send (script[(size_t) b].events);
            player.process (outputs);
            const auto peak = peakOf (left, right);
            if (b < length)
                during = std::max (during, peak);
            else if (b >= length + tailFrom)
                tail = std::max (tail, peak);
        }
        return { during, tail };
    }

    static constexpr int tailFrom = 50, tailTo = 100;

private:
    Player& player;
    std::vector<float> left = std::vector<float> (blockFrames), right = std::vector<float> (blockFrames);
    float* outputs[2] = { left.data(), right.data() };
};

// What was let go while the host bypassed the instrument stays let go once bypass ends: after the
// script the instrument sounds no louder than when the same script played with no bypass at all.
void expectBypassLetsGo (Player& player)
{
    Bypassing bypassing (player);
    bypassing.waitUntilPlaying();

    struct Case
    {
        const char* name;
        Script script;
    };
    const Case cases[] = {
        { "a chord let go while bypassed", chordThenBypassed ({}, { noteOff (60), noteOff (64), noteOff (67) }) },
        { "the pedal let go while bypassed",
          chordThenBypassed ({ controller (64, 127), noteOff (60), noteOff (64), noteOff (67) }, { controller (64, 0) }) },
        { "all notes off while bypassed", chordThenBypassed ({}, { controller (123, 0) }) },
        { "bypass switched every block while keys come and go", bypassToggledEveryBlock() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto unbypassed = bypassing.play (c.script, false);
        bypassing.silence();
        const auto bypassed = bypassing.play (c.script, true);
        bypassing.silence();

        EXPECT_GT (unbypassed.first, 0.05f) << "the script sounds nothing";
        EXPECT_LT (unbypassed.second, 0.01f) << "the script's notes ring on without any bypass";
        EXPECT_LT (bypassed.second, 0.01f) << "notes let go while bypassed sound after it (" << unbypassed.second << " without bypass)";
    }
}

TEST (OrrinvaleBypass, Vst2NotesLetGoWhileBypassedStaySilent)
{
    rawhost::Library library (ORRINVALE_VST2);
    ASSERT_TRUE (library.isLoaded()) << library.getError();
    Vst2Player player (library);
    ASSERT_NE (player.host.effect, nullptr);
    expectBypassLetsGo (player);
}

TEST (OrrinvaleBypass, Vst3NotesLetGoWhileBypassedStaySilent)
{
    Vst3Player player;
    ASSERT_NE (player.processor, nullptr) << player.instance.error;
    ASSERT_NE (player.bypassId, Steinberg::Vst::kNoParamId) << "the controller names no bypass parameter";
    expectBypassLetsGo (player);
}
} // namespace
