/*
 * Reshapes the attacks and decays of a stereo signal with one gain derived from its own level.
 * Each block is highpassed per channel, the louder channel's magnitude becomes an envelope, and
 * that envelope is compared with a fast and a slow smoothed copy of itself. The two differences,
 * weighted by Attack and Release, are added to a gain of 1, so they can lift the sound but not
 * lower it. update stores scaled targets, the reset prepares detector and filters from fixed
 * positions, and the process function smooths the parameters before using them.
 */
#include "fxmodules/DynamicsModules.h"

#include "fxmodules/FilterSlotSetup.h"
#include "fxmodules/ModuleEntryPoints.h"

#include <algorithm>

namespace fxlib
{

const EffectModuleParameterInfo transientShaperParameters[transientShaperParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 100, 0, 100, 1.0f, 0 },
    { "Attack", EffectUnitPercent, 0, 0, 50, 0, 100, 1.0f, 0 },
    { "Release", EffectUnitPercent, 0, 0, 50, 0, 100, 1.0f, 0 },
    { "Output", EffectUnitPercent, 0, 0, 50, 0, 100, 1.0f, 0 },
};

namespace
{
const char* const pageNames[] = { "." };

// Fixed cutoff positions, not rescaled with the sample rate: 2390, 19.22, 5.92 and 10 Hz on
// the 22050 Hz scale.
constexpr float levelLowpassPosition = 0.84029293f;
// About three times the slow smoother's cutoff, so this copy catches up with a rising level sooner
// and the slow one hangs on longer after a fall.
constexpr float fastSmootherPosition = 0.49363399f;
constexpr float slowSmootherPosition = 0.40899318f;
constexpr float highpassPosition = 0.44667342f;

TransientShaperState& stateOf (void* state) { return *static_cast<TransientShaperState*> (state); }

EffectParameterBlock parameterBlock (TransientShaperState& s) { return effectParameterBlock (s.parameters, transientShaperParameterCount); }

void update (TransientShaperState& s, int32_t index)
{
    auto block = parameterBlock (s);
    const float mapped = mapParameterTarget (transientShaperParameters[index], block, index);
    float target = mapped;

    // At 50 percent Attack becomes 12 and Release 8, the weights of the level differences in the
    // process loop. Output runs from 0.125 to 1, so its lowest setting is about -18 dB and not
    // silence.
    switch (index)
    {
        case transientShaperAttack: target = mapped * 24.0f; break;
        case transientShaperRelease: target = mapped * 16.0f; break;
        case transientShaperOutput: target = (mapped * 0.875f) + 0.125f; break;
        default: break;
    }
    block.target[index] = target;
}

int32_t transientShaperReset (void* state)
{
    auto& s = stateOf (state);
    prepareLevelDetector (&s.detector);
    setupFilterSlot (&s.levelLowpass, 1, 1, 0, levelLowpassPosition, 0.0f, 0.0f);
    setupFilterSlot (&s.fastSmoother, 1, 0, 0, fastSmootherPosition, 0.0f, 0.0f);
    setupFilterSlot (&s.slowSmoother, 1, 0, 0, slowSmootherPosition, 0.0f, 0.0f);
    // Same cutoff for both channels but separate slots, as each channel needs its own filter
    // memory.
    setupFilterSlot (&s.highpassLeft, 3, 2, 0, highpassPosition, 0.0f, 0.0f);
    setupFilterSlot (&s.highpassRight, 3, 2, 0, highpassPosition, 0.0f, 0.0f);
    effectModuleSnapParameters (parameterBlock (s), transientShaperParameterCount);
    return 0;
}

using TransientShaperEntries = ModuleEntryPoints<
    FunctionSpec<TransientShaperState, transientShaperParameterCount, transientShaperParameters, &update, &transientShaperReset>>;

void transientShaperProcess (void* state, void*, float* frames, void*)
{
    auto& s = stateOf (state);
    const auto block = parameterBlock (s);
    effectModuleSmoothParameters (block, 0, transientShaperParameterCount);

    float left[EffectModuleBlockFrames], right[EffectModuleBlockFrames];
    // Left and right become the wet signal as well as the detector's input, so the wet path is
    // highpassed. The frames buffer stays untouched until the final mix, which takes the dry share
    // from it.
    splitStereoFrames (frames, left, right);
    runFilterSlotBlock (&s.highpassLeft, left);
    runFilterSlotBlock (&s.highpassRight, right);

    float envelope[EffectModuleBlockFrames], fast[EffectModuleBlockFrames], slow[EffectModuleBlockFrames];
    for (int i = 0; i < EffectModuleBlockFrames; ++i)
        envelope[i] = std::max (std::fabs (left[i]), std::fabs (right[i]));
    localPeakTracker (&s.detector, envelope);
    runFilterSlotBlock (&s.levelLowpass, envelope);
    optoFollower (&s.detector, envelope, compressorOptoCoefficients[1], compressorOptoCoefficients[3]); // fastest ends

    // The filters run in place, so each smoother gets a copy and the envelope itself survives for
    // the comparison.
    for (int i = 0; i < EffectModuleBlockFrames; ++i)
    {
        fast[i] = envelope[i];
        slow[i] = envelope[i];
    }
    runFilterSlotBlock (&s.fastSmoother, fast);
    runFilterSlotBlock (&s.slowSmoother, slow);

    // Level ahead of the fast copy lifts attacks; the slow copy above the level lifts decays.
    const float attack = block.smoothed[transientShaperAttack];
    const float release = block.smoothed[transientShaperRelease];
    const float output = block.smoothed[transientShaperOutput];
    const float dryWet = block.smoothed[transientShaperDryWet];
    for (int i = 0; i < EffectModuleBlockFrames; ++i)
    {
        const float e = envelope[i];
        // Example with Attack 12 and Release 8: a level of 0.5 over a fast copy of 0.25 is 0.26
        // ahead, and a slow copy of 0.1 adds nothing, so m is 4.12. The factors 0.96 and 1.28 make
        // both terms positive on a steady level: at 0.1 throughout, m is 1 + 0.224 + 0.048.
        const float ahead = e > 0.96f * fast[i] ? e - (0.96f * fast[i]) : 0.0f;
        const float behind = 1.28f * slow[i] > e ? (1.28f * slow[i]) - e : 0.0f;
        const float m = 1.0f + (release * behind) + (attack * ahead); // one gain for both channels
        // Output is applied before the clip, so it also sets how hard the clip is driven. The dry
        // share bypasses highpass, gain and clip.
        frames[2 * i] = (dryWet * softClip ((left[i] * m) * output)) + ((1.0f - dryWet) * frames[2 * i]);
        frames[2 * i + 1] = (dryWet * softClip ((right[i] * m) * output)) + ((1.0f - dryWet) * frames[2 * i + 1]);
    }
}
} // namespace

constexpr EffectModuleDescriptor transientShaperModule =
    TransientShaperEntries::descriptor ("Transient Shaper", 0, pageNames, transientShaperStateBytes, &TransientShaperEntries::snap,
                                        &transientShaperProcess, effectModuleNoSync);

} // namespace fxlib
