#pragma once

// Whether the instrument's sound is ready, as its last block found it: no tape, program or state
// loads or waits, and no MIDI waits for one. A host (a test's raw host) asks it through the
// format's own ways, to tell when a load has ended without timing it: VST2 a vendor-specific call,
// VST3 an interface of the component.
#include <pluginterfaces/base/funknown.h>

#include <cstdint>

namespace soundreadiness
{
// effVendorSpecific with this index (and value 0) answers ready or notReady; 0 from an instrument
// that does not know it.
constexpr int32_t vst2Index = 0x4f725364;
constexpr intptr_t ready = 1, notReady = 2;

class ISoundReadiness : public Steinberg::FUnknown
{
public:
    virtual Steinberg::TBool PLUGIN_API isSoundReady() = 0;
};

inline const Steinberg::TUID iid = INLINE_UID (0x6b1e2f40, 0x9a3c4d51, 0xb7e80c2d, 0x5f4a3e19);
} // namespace soundreadiness
