#include "fxmodules/EffectModuleList.h"

#include "fxmodules/DelayModules.h"
#include "fxmodules/DynamicsModules.h"
#include "fxmodules/LofiModules.h"
#include "fxmodules/Reverbs.h"

#include <cstring>

namespace fxlib
{
namespace
{
// One line per member; a module joins by replacing its null with its descriptor.
const EffectModuleDescriptor* const members[effectModuleMemberCount] = {
    &delayAnalogDescriptor, //  0 "Delay Analog"
    &delayAnalogSyncDescriptor, //  1 "Delay Analog Sync"
    nullptr, //  2 "Autopan"
    nullptr, //  3 "Autopan Sync"
    nullptr, //  4 "Auto Wah"
    nullptr, //  5 "Chorus 4-voice"
    nullptr, //  6 "Chorus 2-voice"
    &compressorOptoModule, //  7 "Compressor Opto"
    &compressorVcaModule, //  8 "Compressor VCA"
    &compressorVintageModule, //  9 "Compressor Vintage"
    &busCompressorModule, // 10 "Bus Compressor"
    &decimatorModule, // 11 "Decimator"
    nullptr, // 12 "Distortion Fuzz"
    nullptr, // 13 "Distortion Amp"
    nullptr, // 14 "Distortion Overdrive"
    nullptr, // 15 "Distortion Custom"
    nullptr, // 16 "Distortion Grimey"
    &transientShaperModule, // 17 "Transient Shaper"
    nullptr, // 18 "Flanger"
    nullptr, // 19 "Flanger 2"
    nullptr, // 20 "Flanger Sync"
    nullptr, // 21 "Frequency Shifter"
    nullptr, // 22 "HP Filter"
    nullptr, // 23 "HP Filter Sweep"
    nullptr, // 24 "HP Filter Sync"
    nullptr, // 25 "HP Shelving Filter"
    &delayHighpassDescriptor, // 26 "Delay HP"
    nullptr, // 27 "LP Filter"
    nullptr, // 28 "LP Filter Sweep"
    nullptr, // 29 "LP Filter Sync"
    nullptr, // 30 "LP Shelving Filter"
    &delayLowpassDescriptor, // 31 "Delay LP"
    nullptr, // 32 "Velmar"
    nullptr, // 33 "Corvane"
    &delayMultiTapDescriptor, // 34 "Delay Multi-Tap"
    nullptr, // 35 "PEQ 4-Band"
    nullptr, // 36 "PEQ 2-Band, 2-Shelf"
    nullptr, // 37 "Phaser 1"
    nullptr, // 38 "Phaser 2"
    nullptr, // 39 "Phaser Sync"
    &delayPingPongDescriptor, // 40 "Delay Ping Pong"
    &resamplerModule, // 41 "Resampler"
    &reverbSpacyDescriptor, // 42 "Reverb Spacy"
    &reverbLargeDescriptor, // 43 "Reverb Large"
    &reverbLarge2Descriptor, // 44 "Reverb Large 2"
    &reverbInGateDescriptor, // 45 "Reverb In Gate"
    &reverbOutGateDescriptor, // 46 "Reverb Out Gate"
    &reverbMediumDescriptor, // 47 "Reverb Medium"
    &reverbSmallDescriptor, // 48 "Reverb Small"
    &delayMonoDescriptor, // 49 "Delay Mono"
    &delayMonoSyncDescriptor, // 50 "Delay Mono Sync"
    &delayStereoDescriptor, // 51 "Delay Stereo"
    &delaySyncDescriptor, // 52 "Delay Sync"
    &dravikModule, // 53 "Dravik"
    &dravikRingModule, // 54 "Dravik ring"
    &delayTapeSyncDescriptor, // 55 "Delay Tape Sync"
    nullptr, // 56 "Tremolo"
    nullptr, // 57 "Tremolo Sync"
};
} // namespace

const EffectModuleDescriptor* effectModuleMember (int member) noexcept
{
    if (member < 0 || member >= effectModuleMemberCount)
        return nullptr;
    return members[member];
}

const EffectModuleDescriptor* findEffectModule (const char* name) noexcept
{
    if (name == nullptr)
        return nullptr;
    for (auto* d : members)
        if (d != nullptr && std::strcmp (d->name, name) == 0)
            return d;
    return nullptr;
}

} // namespace fxlib
