#pragma once

// Whether the instrument's sound is ready, as its last block found it: no tape, program or state
// loads or waits, and no MIDI waits for one. A test's raw host asks it to tell when a load has
// ended without timing it: of a VST2 instance by a vendor-specific call, of a VST3 component
// through an entry of the module it looks up by name. Neither is one of the format's interfaces a
// host reads.
#include <cstdint>

namespace soundreadiness
{
// The processor's side, which the clients ask.
class SoundReadiness
{
public:
    virtual ~SoundReadiness() = default;
    // Any thread.
    virtual bool isSoundReady() const noexcept = 0;
};

// The answers: 0 from an instrument that does not know it.
constexpr intptr_t ready = 1, notReady = 2;

// effVendorSpecific with this index (and value 0).
constexpr int32_t vst2Index = 0x4f725364;

// The VST3 module's entry of that name (dlsym), given a component the module made and the host
// still holds (its IComponent); 0 for anything else.
constexpr const char* vst3EntryName = "orrinvale_vst3_sound_ready_v1";
using Vst3Entry = intptr_t (*) (const void* component);
} // namespace soundreadiness
