#pragma once

// Both formats' instances played through their raw entry points with blocks flooded with MIDI,
// every event delivered (JUCE's VST3 hosting sends at most 2,048 a block), and what each block's
// MIDI output handed the host: for the MIDI block tests and tools/bench's midi-raw cases.
#include "tests/plugin/RawPluginHost.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <string>
#include <vector>

namespace midiflood
{
constexpr int blockFrames = 512;

// Event i of n: a note on, then its note off, keys and times rising through the block.
struct FloodEvent
{
    int frame;
    uint8_t bytes[3];
};

inline std::vector<FloodEvent> flood (int n)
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

// One instance of a format, switched on for blocks of `frames` (512 unless given) at 48 kHz.
struct Player
{
    explicit Player (int blockSize) : frames (blockSize) {}
    virtual ~Player() = default;
    virtual void send (const std::vector<FloodEvent>& events) = 0;
    virtual void process (float** outputs) = 0;
    // The output since the last take.
    virtual Echo takeEcho() = 0;
    // The host's bypass, from the next block on.
    virtual void bypass (bool on) = 0;

    // False: a block's events are sent once, as a host sends them; true: every block replays the
    // events sent last (a benchmark, timing the plug-in alone).
    bool replay = false;
    // VST3: the blocks' process mode (a VST2 host says it through rawhost::exporting instead).
    bool offline = false;
    const int frames;
};

struct Vst2Player final : Player
{
    explicit Vst2Player (rawhost::Library& library, int blockSize = blockFrames)
        : Player (blockSize), host (library.find<rawhost::Vst2EntryPoint> ("VSTPluginMain"))
    {
        // Suspended while the setup changes, as hosts do.
        host.dispatch ("effMainsChanged", rawhost::opMainsChanged, 0, 0);
        host.dispatch ("effSetSampleRate", rawhost::opSetSampleRate, 0, 0, nullptr, 48000.0f);
        host.dispatch ("effSetBlockSize", rawhost::opSetBlockSize, 0, frames);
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
        if (! replay)
            raw.clear();
        float* inputs[] = { nullptr, nullptr };
        host.effect->processReplacing (host.effect, inputs, outputs, frames);
    }

    Echo takeEcho() override
    {
        const auto& last = host.lastHandedEvent();
        return { host.takeHandedEvents(), last.deltaFrames, (uint8_t) (last.bytes[0] & 0xf0), last.bytes[1] };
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
    explicit Vst3Player (const std::string& bundle, int blockSize = blockFrames) : Player (blockSize), instance (bundle)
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
        Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, frames, 48000.0 };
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
        data.processMode = offline ? Steinberg::Vst::kOffline : Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = frames;
        data.numOutputs = 1;
        data.outputs = &out;
        data.inputEvents = &list;
        data.outputEvents = &output;
        data.processContext = context;
        if (! changes.empty())
            data.inputParameterChanges = &changes;
        processor->process (data);
        if (! replay)
            list.events.clear();
        changes.clear();
    }

    // Sent with the next block, as hosts send automation.
    void bypass (bool on) override { changes.add (bypassId, on ? 1.0 : 0.0); }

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
    rawhost::ParameterChanges changes;
    Steinberg::Vst::ParamID bypassId = Steinberg::Vst::kNoParamId;
    // The blocks' process context; none (as the interface allows) unless the test sets one.
    Steinberg::Vst::ProcessContext* context = nullptr;
};
} // namespace midiflood
