#pragma once

// What raw VST3 hosts play and hand an instance in the life-cycle tests: a block of silence with a
// note-on, blocks into outputs the host keeps with their silence flags, a block into outputs the
// host filled with a pattern, a host context that counts what the instance does with it, and an
// instance set up and switched on, as a host plays and closes it.

#include "tests/plugin/RawPluginHost.h"

#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivsthostapplication.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace vst3blocks
{
// A host's call into the plug-in, for the scope, on this thread (calls nest).
class HostCall
{
public:
    HostCall() noexcept { ++depth(); }
    ~HostCall() { --depth(); }
    HostCall (const HostCall&) = delete;
    HostCall& operator= (const HostCall&) = delete;

    static int& depth() noexcept
    {
        static thread_local int calls = 0;
        return calls;
    }
};

// A host's application context, handed to the component alone, that counts the references the
// instance holds to it and notes the thread that let go of the last. Once the host has let go of the
// instance (letGoOfInstance), every call into it from a thread that is not inside one of the host's
// own calls to the plug-in (HostCall) is counted: such a call comes after the host's close returned.
class CountedHostContext final : public Steinberg::Vst::IHostApplication
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        noteCall();
        using Steinberg::FUnknownPrivate::iidEqual;
        if (! iidEqual (iid, Steinberg::Vst::IHostApplication_iid) && ! iidEqual (iid, Steinberg::FUnknown_iid))
        {
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }
        addRef();
        *obj = static_cast<Steinberg::Vst::IHostApplication*> (this);
        return Steinberg::kResultOk;
    }
    Steinberg::uint32 PLUGIN_API addRef() override
    {
        noteCall();
        return (Steinberg::uint32) ++references;
    }
    Steinberg::uint32 PLUGIN_API release() override
    {
        noteCall();
        const int left = --references;
        if (left == 0)
        {
            lastLetGoOn.store (std::this_thread::get_id());
            letGo.store (true);
        }
        return (Steinberg::uint32) left;
    }
    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override
    {
        noteCall();
        name[0] = 0;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID, Steinberg::TUID, void** obj) override
    {
        noteCall();
        *obj = nullptr;
        return Steinberg::kNotImplemented;
    }

    // The host's close of the instance has returned: calls from now on come too late.
    void letGoOfInstance() { hostLetGo.store (true); }

    std::atomic<int> references { 0 };
    std::atomic<bool> letGo { false };
    std::atomic<std::thread::id> lastLetGoOn;
    std::atomic<int> callsAfterTheHostLetGo { 0 };

private:
    void noteCall()
    {
        if (hostLetGo.load() && HostCall::depth() == 0)
            ++callsAfterTheHostLetGo;
    }

    std::atomic<bool> hostLetGo { false };
};

// A block of silence, with `events` for its input, played through `processor`; the magnitude of its
// loudest sample goes to `loudest` where given.
inline Steinberg::tresult playBlock (Steinberg::Vst::IAudioProcessor& processor, Steinberg::Vst::IEventList& events,
                                     float* loudest = nullptr)
{
    std::vector<float> left (512), right (512);
    float* channels[] = { left.data(), right.data() };
    Steinberg::Vst::AudioBusBuffers out {};
    out.numChannels = 2;
    out.channelBuffers32 = channels;
    Steinberg::Vst::ProcessData data {};
    data.processMode = Steinberg::Vst::kRealtime;
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    data.numSamples = 512;
    data.numOutputs = 1;
    data.outputs = &out;
    data.inputEvents = &events;
    const auto answer = processor.process (data);
    if (loudest != nullptr)
        for (const auto* channel : { &left, &right })
            for (const auto sample : *channel)
                *loudest = std::max (*loudest, std::abs (sample));
    return answer;
}

// A host's output buses kept from block to block, two channels and one, whose silence flags the
// host leaves as the instance set them (it never clears them itself): play plays a block of
// silence with `events` for its input into them, the magnitude of the first bus's loudest sample
// going to `loudest` where given.
class HeldOutputs
{
public:
    HeldOutputs()
    {
        buses[0].numChannels = 2;
        buses[0].channelBuffers32 = first;
        buses[1].numChannels = 1;
        buses[1].channelBuffers32 = second;
    }
    HeldOutputs (const HeldOutputs&) = delete;
    HeldOutputs& operator= (const HeldOutputs&) = delete;

    Steinberg::tresult play (Steinberg::Vst::IAudioProcessor& processor, Steinberg::Vst::IEventList& events, float* loudest = nullptr)
    {
        for (auto& channel : channels)
            std::fill (channel.begin(), channel.end(), 0.0f);
        Steinberg::Vst::ProcessData data {};
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = samples;
        data.numOutputs = 2;
        data.outputs = buses;
        data.inputEvents = &events;
        const auto answer = processor.process (data);
        if (loudest != nullptr)
            for (const auto* channel : first)
                for (int i = 0; i < samples; ++i)
                    *loudest = std::max (*loudest, std::abs (channel[i]));
        return answer;
    }

    Steinberg::uint64 silenceFlags (int bus) const { return buses[bus].silenceFlags; }

private:
    static constexpr int samples = 512;
    std::vector<std::vector<float>> channels { 3, std::vector<float> (samples) };
    float* first[2] { channels[0].data(), channels[1].data() };
    float* second[1] { channels[2].data() };
    Steinberg::Vst::AudioBusBuffers buses[2] {};
};

// Above this a block's loudest sample is heard (the instrument's quietest note peaks far above).
constexpr float audiblePeak = 1.0e-4f;

// A block's event list, held by the host for the block's length: not counted, empty unless a
// subclass lists events, and takes none back.
class BlockEvents : public Steinberg::Vst::IEventList
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::int32 PLUGIN_API getEventCount() override { return 0; }
    Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32, Steinberg::Vst::Event&) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API addEvent (Steinberg::Vst::Event&) override { return Steinberg::kResultFalse; }
};

// A note-on at a block's start, on channel 1 (the event list of a block that must sound).
class NoteOnEvents final : public BlockEvents
{
public:
    Steinberg::int32 PLUGIN_API getEventCount() override { return 1; }
    Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index, Steinberg::Vst::Event& e) override
    {
        if (index != 0)
            return Steinberg::kResultFalse;
        e = {};
        e.type = Steinberg::Vst::Event::kNoteOnEvent;
        e.noteOn.pitch = 60;
        e.noteOn.velocity = 0.8f;
        e.noteOn.noteId = -1;
        return Steinberg::kResultOk;
    }
};

// An instance set up and active, and its audio processor, as a host has them before it plays.
struct PlayingVst3Instance
{
    PlayingVst3Instance (Steinberg::IPluginFactory* factory, Steinberg::FUnknown* context) : pair (factory, context)
    {
        if (! pair.isReady())
            return;
        pair.component->queryInterface (rawhost::audioProcessorIid, reinterpret_cast<void**> (&processor));
        if (processor == nullptr)
            return;
        Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 512, 48000.0 };
        active = processor->setupProcessing (setup) == Steinberg::kResultOk && pair.component->setActive (true) == Steinberg::kResultOk
                 && processor->setProcessing (true) == Steinberg::kResultOk;
    }

    // Blocks with a note-on, on the calling thread: false once one is refused.
    bool play (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            NoteOnEvents note;
            if (playBlock (*processor, note) != Steinberg::kResultOk)
                return false;
        }
        return true;
    }

    // What a host does before it closes an instance it played: processing stopped, switched off.
    void switchOff()
    {
        processor->setProcessing (false);
        pair.component->setActive (false);
    }

    // The host's close: the audio processor's reference let go, then both sides disconnected,
    // terminated and released in this order.
    void close (rawhost::Vst3Pair::Release order)
    {
        if (processor != nullptr)
            std::exchange (processor, nullptr)->release();
        pair.release (order);
    }

    rawhost::Vst3Pair pair;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    bool active = false;
};

// A block's event list whose first read makes a host call from inside the block, on its audio
// thread, and keeps the answer; with a note-on besides where `withNote`.
class CallingEvents final : public BlockEvents
{
public:
    explicit CallingEvents (std::function<Steinberg::tresult()> c, bool withNote = false) : call (std::move (c)), note (withNote) {}

    Steinberg::int32 PLUGIN_API getEventCount() override
    {
        if (call && ! answer.has_value())
            answer = call();
        return note ? 1 : 0;
    }
    Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index, Steinberg::Vst::Event& e) override
    {
        return note ? notes.getEvent (index, e) : Steinberg::kResultFalse;
    }

    std::optional<Steinberg::tresult> answer;

private:
    std::function<Steinberg::tresult()> call;
    const bool note;
    NoteOnEvents notes;
};

// What a block left in a host's two output buses (two channels and one), which the host filled
// with a pattern before the call; its answer. playIntoAPattern plays such a block of `samples`.
struct OutputsLeft
{
    Steinberg::tresult answer = Steinberg::kInternalError;
    bool silent = false;
    Steinberg::uint64 silenceFlags[2] {};
};

template <typename Sample>
OutputsLeft playIntoAPattern (Steinberg::Vst::IAudioProcessor& processor, int samples = 256)
{
    std::vector<std::vector<Sample>> channels (3, std::vector<Sample> (samples, Sample (0.25)));
    Sample* first[] = { channels[0].data(), channels[1].data() };
    Sample* second[] = { channels[2].data() };
    Steinberg::Vst::AudioBusBuffers buses[2] {};
    buses[0].numChannels = 2;
    buses[1].numChannels = 1;
    constexpr bool doubles = std::is_same_v<Sample, double>;
    if constexpr (doubles)
    {
        buses[0].channelBuffers64 = first;
        buses[1].channelBuffers64 = second;
    }
    else
    {
        buses[0].channelBuffers32 = first;
        buses[1].channelBuffers32 = second;
    }
    Steinberg::Vst::ProcessData data {};
    data.processMode = Steinberg::Vst::kRealtime;
    data.symbolicSampleSize = doubles ? Steinberg::Vst::kSample64 : Steinberg::Vst::kSample32;
    data.numSamples = samples;
    data.numOutputs = 2;
    data.outputs = buses;
    OutputsLeft left;
    left.answer = processor.process (data);
    left.silent = std::all_of (channels.begin(), channels.end(),
                               [] (const auto& c) { return std::all_of (c.begin(), c.end(), [] (Sample s) { return s == Sample (0); }); });
    left.silenceFlags[0] = buses[0].silenceFlags;
    left.silenceFlags[1] = buses[1].silenceFlags;
    return left;
}
} // namespace vst3blocks
