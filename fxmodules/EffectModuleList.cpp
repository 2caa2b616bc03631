#include "fxmodules/EffectModuleList.h"

#include "fxmodules/DelayModules.h"
#include "fxmodules/DistortionModules.h"
#include "fxmodules/DynamicsModules.h"
#include "fxmodules/FilterModules.h"
#include "fxmodules/LofiModules.h"
#include "fxmodules/ModulationModules.h"
#include "fxmodules/OutputStages.h"
#include "fxmodules/Reverbs.h"

#include <cstring>

namespace fxlib
{
namespace
{
// One line per member, in the order hosts number them.
const EffectModuleDescriptor* const members[effectModuleMemberCount] = {
    &delayAnalogDescriptor,        //  0 "Delay Analog"
    &delayAnalogSyncDescriptor,    //  1 "Delay Analog Sync"
    &autopanDescriptor,            //  2 "Autopan"
    &autopanSyncDescriptor,        //  3 "Autopan Sync"
    &autoWahDescriptor,            //  4 "Auto Wah"
    &chorus4Descriptor,            //  5 "Chorus 4-voice"
    &chorus2Descriptor,            //  6 "Chorus 2-voice"
    &compressorOptoModule,         //  7 "Compressor Opto"
    &compressorVcaModule,          //  8 "Compressor VCA"
    &compressorVintageModule,      //  9 "Compressor Vintage"
    &busCompressorModule,          // 10 "Bus Compressor"
    &decimatorModule,              // 11 "Decimator"
    &fuzzDescriptor,               // 12 "Distortion Fuzz"
    &ampDescriptor,                // 13 "Distortion Amp"
    &overdriveDescriptor,          // 14 "Distortion Overdrive"
    &customDistortionDescriptor,   // 15 "Distortion Custom"
    &grimeyDescriptor,             // 16 "Distortion Grimey"
    &transientShaperModule,        // 17 "Transient Shaper"
    &flangerDescriptor,            // 18 "Flanger"
    &flanger2Descriptor,           // 19 "Flanger 2"
    &flangerSyncDescriptor,        // 20 "Flanger Sync"
    &frequencyShifterDescriptor,   // 21 "Frequency Shifter"
    &highpassFilterDescriptor,     // 22 "HP Filter"
    &highpassSweepDescriptor,      // 23 "HP Filter Sweep"
    &highpassSyncDescriptor,       // 24 "HP Filter Sync"
    &highShelvingFilterDescriptor, // 25 "HP Shelving Filter"
    &delayHighpassDescriptor,      // 26 "Delay HP"
    &lowpassFilterDescriptor,      // 27 "LP Filter"
    &lowpassSweepDescriptor,       // 28 "LP Filter Sweep"
    &lowpassSyncDescriptor,        // 29 "LP Filter Sync"
    &lowShelvingFilterDescriptor,  // 30 "LP Shelving Filter"
    &delayLowpassDescriptor,       // 31 "Delay LP"
    &velmarDescriptor,             // 32 "Velmar"
    &corvaneDescriptor,            // 33 "Corvane"
    &delayMultiTapDescriptor,      // 34 "Delay Multi-Tap"
    &equaliser4BandDescriptor,     // 35 "PEQ 4-Band"
    &equaliserShelfDescriptor,     // 36 "PEQ 2-Band, 2-Shelf"
    &phaser1Descriptor,            // 37 "Phaser 1"
    &phaser2Descriptor,            // 38 "Phaser 2"
    &phaserSyncDescriptor,         // 39 "Phaser Sync"
    &delayPingPongDescriptor,      // 40 "Delay Ping Pong"
    &resamplerModule,              // 41 "Resampler"
    &reverbSpacyDescriptor,        // 42 "Reverb Spacy"
    &reverbLargeDescriptor,        // 43 "Reverb Large"
    &reverbLarge2Descriptor,       // 44 "Reverb Large 2"
    &reverbInGateDescriptor,       // 45 "Reverb In Gate"
    &reverbOutGateDescriptor,      // 46 "Reverb Out Gate"
    &reverbMediumDescriptor,       // 47 "Reverb Medium"
    &reverbSmallDescriptor,        // 48 "Reverb Small"
    &delayMonoDescriptor,          // 49 "Delay Mono"
    &delayMonoSyncDescriptor,      // 50 "Delay Mono Sync"
    &delayStereoDescriptor,        // 51 "Delay Stereo"
    &delaySyncDescriptor,          // 52 "Delay Sync"
    &dravikModule,                 // 53 "Dravik"
    &dravikRingModule,             // 54 "Dravik ring"
    &delayTapeSyncDescriptor,      // 55 "Delay Tape Sync"
    &tremoloDescriptor,            // 56 "Tremolo"
    &tremoloSyncDescriptor,        // 57 "Tremolo Sync"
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
