#include "fxmodules/EffectModuleList.h"
#include "fxmodules/Reverbs.h"

#include <cstring>

namespace fxlib
{
namespace
{
// One line per member; a module joins by replacing its null with its descriptor.
const EffectModuleDescriptor* const members[effectModuleMemberCount] = {
    nullptr, //  0 "Delay Analog"
    nullptr, //  1 "Delay Analog Sync"
    nullptr, //  2 "Autopan"
    nullptr, //  3 "Autopan Sync"
    nullptr, //  4 "Auto Wah"
    nullptr, //  5 "Chorus 4-voice"
    nullptr, //  6 "Chorus 2-voice"
    nullptr, //  7 "Compressor Opto"
    nullptr, //  8 "Compressor VCA"
    nullptr, //  9 "Compressor Vintage"
    nullptr, // 10 "Bus Compressor"
    nullptr, // 11 "Decimator"
    nullptr, // 12 "Distortion Fuzz"
    nullptr, // 13 "Distortion Amp"
    nullptr, // 14 "Distortion Overdrive"
    nullptr, // 15 "Distortion Custom"
    nullptr, // 16 "Distortion Grimey"
    nullptr, // 17 "Transient Shaper"
    nullptr, // 18 "Flanger"
    nullptr, // 19 "Flanger 2"
    nullptr, // 20 "Flanger Sync"
    nullptr, // 21 "Frequency Shifter"
    nullptr, // 22 "HP Filter"
    nullptr, // 23 "HP Filter Sweep"
    nullptr, // 24 "HP Filter Sync"
    nullptr, // 25 "HP Shelving Filter"
    nullptr, // 26 "Delay HP"
    nullptr, // 27 "LP Filter"
    nullptr, // 28 "LP Filter Sweep"
    nullptr, // 29 "LP Filter Sync"
    nullptr, // 30 "LP Shelving Filter"
    nullptr, // 31 "Delay LP"
    nullptr, // 32 "Velmar"
    nullptr, // 33 "Corvane"
    nullptr, // 34 "Delay Multi-Tap"
    nullptr, // 35 "PEQ 4-Band"
    nullptr, // 36 "PEQ 2-Band, 2-Shelf"
    nullptr, // 37 "Phaser 1"
    nullptr, // 38 "Phaser 2"
    nullptr, // 39 "Phaser Sync"
    nullptr, // 40 "Delay Ping Pong"
    nullptr, // 41 "Resampler"
    &reverbSpacyDescriptor, // 42 "Reverb Spacy"
    &reverbLargeDescriptor, // 43 "Reverb Large"
    &reverbLarge2Descriptor, // 44 "Reverb Large 2"
    &reverbInGateDescriptor, // 45 "Reverb In Gate"
    &reverbOutGateDescriptor, // 46 "Reverb Out Gate"
    &reverbMediumDescriptor, // 47 "Reverb Medium"
    &reverbSmallDescriptor, // 48 "Reverb Small"
    nullptr, // 49 "Delay Mono"
    nullptr, // 50 "Delay Mono Sync"
    nullptr, // 51 "Delay Stereo"
    nullptr, // 52 "Delay Sync"
    nullptr, // 53 "Dravik"
    nullptr, // 54 "Dravik ring"
    nullptr, // 55 "Delay Tape Sync"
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
