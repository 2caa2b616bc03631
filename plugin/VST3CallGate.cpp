#include "core/BlockFence.h"
#include "core/HostCallGate.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>

// The gate JUCE's VST3 client counts a host's calls on, one for each object a host holds (the
// component, the controller): core::HostCallGate, reached through the functions the client's patch
// declares (cmake/juce-patches/juce_audio_plugin_client_VST3-instance-lifetime.patch), since
// JUCE includes none of our headers; and the silence a block the client refuses leaves in the
// host's buffers. Linked into every VST3 module built from that client.
namespace juce
{
struct VST3CallGate
{
    core::HostCallGate gate;
    core::BlockFence blocks; // the component's: its processing changes beside its blocks
};

namespace
{
// The module's objects alive: the thread of closes handed over, started ahead of need, ends with
// the last of them (unless it keeps the library loaded), as the rest of the plug-in's threads do.
std::atomic<int> gatesAlive { 0 };
} // namespace

VST3CallGate* makeVST3CallGate()
{
    auto* gate = new VST3CallGate();
    ++gatesAlive;
    return gate;
}

void deleteVST3CallGate (VST3CallGate* gate) noexcept
{
    delete gate;

    if (--gatesAlive == 0)
        core::HostCallGate::endClosesThreadWhileIdle();
}

namespace
{
using Call = core::HostCallGate::Call;
using Block = core::BlockFence::Block;
using Change = core::BlockFence::Change;

// The records the client keeps on its stack are too small only where the two were built apart;
// such a call is refused rather than written past its record.
template <typename Held>
bool fits (std::size_t recordSize) noexcept
{
    static_assert (alignof (Held) <= alignof (void*), "the client aligns its records as a pointer");
    return recordSize >= sizeof (Held);
}

template <typename Held>
void leave (void* record, std::size_t recordSize) noexcept
{
    if (fits<Held> (recordSize))
        static_cast<Held*> (record)->~Held();
}
} // namespace

bool enterVST3Call (VST3CallGate& gate, void* record, std::size_t recordSize, bool audioThread) noexcept
{
    if (! fits<Call> (recordSize))
        return false;

    const auto* call = new (record) Call (gate.gate, audioThread ? core::HostCallGate::Caller::audio : core::HostCallGate::Caller::control);
    return call->admitted();
}

void leaveVST3Call (void* record, std::size_t recordSize) noexcept { leave<Call> (record, recordSize); }

bool enterVST3Block (VST3CallGate& gate, void* record, std::size_t recordSize) noexcept
{
    return fits<Block> (recordSize) && (new (record) Block (gate.blocks))->admitted();
}

void leaveVST3Block (void* record, std::size_t recordSize) noexcept { leave<Block> (record, recordSize); }

bool beginVST3BlocksChange (VST3CallGate& gate, void* record, std::size_t recordSize, bool mayWait) noexcept
{
    // Blocks are set up on a host's thread that is not the audio thread: ahead of a last release
    // on the audio thread, which may hand over a close but not start a thread.
    if (mayWait)
        core::HostCallGate::startClosesThread();

    return fits<Change> (recordSize) && (new (record) Change (gate.blocks, mayWait))->clear();
}

void endVST3BlocksChange (void* record, std::size_t recordSize) noexcept { leave<Change> (record, recordSize); }

void reopenVST3CallGate (VST3CallGate& gate) noexcept { gate.gate.reopen(); }

namespace
{
template <typename Sample>
void silence (Steinberg::Vst::AudioBusBuffers& bus, Sample** channels, int numSamples) noexcept
{
    Steinberg::uint64 flags = 0;

    for (int c = 0; c < bus.numChannels; ++c)
    {
        if (channels[c] == nullptr)
            continue;

        std::fill_n (channels[c], numSamples, Sample (0));

        if (c < 64)
            flags |= Steinberg::uint64 (1) << c;
    }

    bus.silenceFlags = flags;
}
} // namespace

// Only what the host's data says of its buffers is known here (the instance may be closing):
// counts, sample sizes and pointers a host cannot mean are skipped, the rest is trusted as an
// admitted block trusts it.
void silenceVST3Outputs (Steinberg::Vst::ProcessData& data) noexcept
{
    if (data.outputs == nullptr || data.numOutputs <= 0 || data.numSamples <= 0)
        return;

    for (Steinberg::int32 b = 0; b < data.numOutputs; ++b)
    {
        auto& bus = data.outputs[b];

        if (bus.numChannels <= 0)
            continue;

        if (data.symbolicSampleSize == Steinberg::Vst::kSample32 && bus.channelBuffers32 != nullptr)
            silence (bus, bus.channelBuffers32, data.numSamples);
        else if (data.symbolicSampleSize == Steinberg::Vst::kSample64 && bus.channelBuffers64 != nullptr)
            silence (bus, bus.channelBuffers64, data.numSamples);
    }
}

bool closeVST3CallGate (VST3CallGate& gate, void (*close) (void*), void* object, bool mayWait, bool mayRunHere)
{
    try
    {
        return gate.gate.close ([close, object] { close (object); }, mayWait, mayRunHere) == core::HostCallGate::Closed::here;
    }
    catch (...)
    {
        // Out of memory for the close's hand-over: the object stays, refusing every call.
        return false;
    }
}
} // namespace juce
