#include "core/HostCallGate.h"

#include <cstddef>
#include <new>

// The gate JUCE's VST3 client counts a host's calls on, one for each object a host holds (the
// component, the controller): core::HostCallGate, reached through the functions the client's patch
// declares (cmake/juce-patches/juce_audio_plugin_client_VST3-instance-lifetime.patch), since
// JUCE includes none of our headers. Linked into every VST3 module built from that client.
namespace juce
{
struct VST3CallGate
{
    core::HostCallGate gate;
};

VST3CallGate* makeVST3CallGate() { return new VST3CallGate(); }

void deleteVST3CallGate (VST3CallGate* gate) noexcept { delete gate; }

namespace
{
using Call = core::HostCallGate::Call;

// The record the client keeps on its stack is too small for a call only where the two were built
// apart; such a call is refused rather than written past its record.
bool fits (std::size_t recordSize) noexcept { return recordSize >= sizeof (Call); }
} // namespace

bool enterVST3Call (VST3CallGate& gate, void* record, std::size_t recordSize, bool audioThread) noexcept
{
    static_assert (alignof (Call) <= alignof (void*), "the client aligns its record as a pointer");

    if (! fits (recordSize))
        return false;

    const auto* call = new (record) Call (gate.gate, audioThread ? core::HostCallGate::Caller::audio : core::HostCallGate::Caller::control);
    return call->admitted();
}

void leaveVST3Call (void* record, std::size_t recordSize) noexcept
{
    if (fits (recordSize))
        static_cast<Call*> (record)->~Call();
}

bool closeVST3CallGate (VST3CallGate& gate, void (*close) (void*), void* object, bool mayWait)
{
    try
    {
        return gate.gate.close ([close, object] { close (object); }, mayWait) == core::HostCallGate::Closed::here;
    }
    catch (...)
    {
        // Out of memory for the close's hand-over: the object stays, refusing every call.
        return false;
    }
}
} // namespace juce
