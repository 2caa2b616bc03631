// "Delay Analog" and "Delay Analog Sync": stereo delays with a saturating feedback path that a
// 7 kHz ladder low-pass and a 120 Hz high-pass band-limit. The plain one glides to a new time
// sample by sample; the synced one glides or jumps by its Ramp.

#include "fxmodules/DelayModules.h"
#include "fxmodules/EnvelopeHelpers.h"
#include "fxmodules/FilterSlotSetup.h"
#include "fxmodules/ModuleEntryPoints.h"

#include <cmath>
#include <type_traits>

namespace fxlib
{
namespace
{
constexpr int frames = EffectModuleBlockFrames;

const EffectModuleParameterInfo analogParameters[delayAnalogParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 50, 0, 100, 1.0f, 0 },
    { "Time", EffectUnitMilliseconds, 0, 0, 100, 2, 2000, 1.0f, 0 },
    { "Feedbk", EffectUnitPercent, 0, 0, 25, 0, 100, 1.0f, 0 },
};

// Time is a sync index from 6 to 14 here, not milliseconds; syncLength turns it into samples.
const EffectModuleParameterInfo analogSyncParameters[delayAnalogSyncParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 50, 0, 100, 1.0f, 0 },
    { "Time", EffectUnitSyncIndex, 0, 0, 9, 6, 14, 1.0f, 0 },
    { "Feedbk", EffectUnitPercent, 0, 0, 50, 0, 100, 1.0f, 0 },
    { "Ramp", EffectUnitPercent, 0, 0, 50, 0, 100, 1.0f, 0 },
};

const char* const analogPages[] = { "." };
const char* const analogSyncPages[] = { "." };

template <class State>
constexpr bool isSync = std::is_same_v<State, DelayAnalogSyncState>;

template <class State>
constexpr int32_t countOf()
{
    return isSync<State> ? delayAnalogSyncParameterCount : delayAnalogParameterCount;
}

// reset hands this capacity to the delay lines and syncLength passes the same figure on as the
// limit for a synced length, so the two have to agree.
template <class State>
constexpr int32_t capacityOf()
{
    return isSync<State> ? delayLineLongCapacity : delayLineShortCapacity;
}

template <class State>
constexpr const EffectModuleParameterInfo* parametersOf()
{
    if constexpr (isSync<State>)
        return analogSyncParameters;
    else
        return analogParameters;
}

template <class State>
EffectParameterBlock blockOf (State& s)
{
    return effectParameterBlock (s.parameters, countOf<State>());
}

// The synced delay keeps its running length in samples in the smoothed Time value, so the sync
// index is taken from the third run of countOf floats in the parameter array instead. Conversion
// drops the fraction, so 8.9 reads as index 8, and NaN reads as 0.
template <class State>
float syncLength (const State& s)
{
    const auto code = saturatingInt32 (s.parameters[2 * countOf<State>() + delayAnalogTime]);
    return syncBlockDelay (&s.sync, code, capacityOf<State>());
}

template <class State>
void update (State& s, int32_t index)
{
    auto block = blockOf (s);
    float t = mapParameterTarget (parametersOf<State>()[index], block, index);
    // The plain delay multiplies by a further 1.2 in analogProcess, so a mapped 0.5 ends as a loop
    // gain of 0.594 there and 0.7 in the synced delay. At a mapped 1 both exceed unity, 1.188 and
    // 1.4, and the loop then depends on softClip to limit its level.
    if (index == delayAnalogFeedback)
        t = isSync<State> ? t * 1.4f : t * 0.99f;
    else if (index == delayAnalogRamp)
        t = 0.999995f - (0.0001f * t);
    // Ramp arrives here as a coefficient just below one: a mapped 0 gives 0.999995 and a mapped 1
    // gives 0.999895. Higher settings therefore give smaller values, and at or below
    // delayGlideThreshold analogSyncProcess jumps instead of gliding.
    block.target[index] = t;
}

// Slot cutoffs are logarithmic positions between 0.02 Hz and top, so a frequency goes in divided
// by 0.02: 7000 / 0.02 = 350000. With top at 22050 Hz the positions come to about 0.92 and 0.63.
// Below a 44.1 kHz sample rate top drops to half the rate, which changes both positions.
void setupAnalogFilters (DelayAnalogFilters& f)
{
    const float top = std::fmin (22050.0f, effectModuleSampleRate * 0.5f);
    const float span = std::log (top / 0.02f);
    const float lowpass = std::log (350000.0f) / span; // 7 kHz
    const float highpass = std::log (6000.0f) / span;  // 120 Hz
    setupFilterSlot (&f.lowpassL, filterTypeLadder4, 1, 0, lowpass, 0.0f, 0.0f);
    setupFilterSlot (&f.lowpassR, filterTypeLadder4, 1, 0, lowpass, 0.0f, 0.0f);
    setupFilterSlot (&f.highpassL, filterTypeHighpass, 1, 0, highpass, 0.0f, 0.0f);
    setupFilterSlot (&f.highpassR, filterTypeHighpass, 1, 0, highpass, 0.0f, 0.0f);
}

template <class State>
void snap (void* state)
{
    auto& s = *static_cast<State*> (state);
    auto block = blockOf (s);
    effectModuleSnapParameters (block, countOf<State>());
    // This has to follow the general snap, which covers the Time value too. From here on that
    // value is a length in samples that analogSyncProcess carries from block to block.
    if constexpr (isSync<State>)
        block.smoothed[delayAnalogTime] = syncLength (s); // the running length, in samples
}

template <class State>
int32_t reset (void* state)
{
    auto& s = *static_cast<State*> (state);
    delayLineReset (&s.lineL, s.bufferL, capacityOf<State>());
    delayLineReset (&s.lineR, s.bufferR, capacityOf<State>());
    setupAnalogFilters (s.filters);
    snap<State> (state);
    return 0;
}

using Analog = ModuleEntryPoints<
    FunctionSpec<DelayAnalogState, delayAnalogParameterCount, analogParameters, &update<DelayAnalogState>, &reset<DelayAnalogState>>>;
using AnalogSync = ModuleEntryPoints<FunctionSpec<DelayAnalogSyncState, delayAnalogSyncParameterCount, analogSyncParameters,
                                                  &update<DelayAnalogSyncState>, &reset<DelayAnalogSyncState>>>;

/** Mix, store and filter one block of taps; the stored signal is band-limited before writing. */
template <class State>
void finishBlock (State& s, float* io, const float* cleanL, const float* cleanR, const float* satL, const float* satR, float mix, float g)
{
    // The stored signal is built in separate buffers because io receives the output mix in the
    // same loop.
    float storeL[frames], storeR[frames];
    for (int n = 0; n < frames; ++n)
    {
        const float l = io[2 * n], r = io[2 * n + 1];
        // The feedback uses the saturated tap while the output below uses the clean one. With a
        // saturated tap of 0.5, g = 0.7 and an input of 0.2, 0.55 is stored.
        storeL[n] = (satL[n] * g) + l;
        storeR[n] = (satR[n] * g) + r;
        io[2 * n] = (cleanL[n] * mix) + (l * (1.0f - mix));
        io[2 * n + 1] = (cleanR[n] * mix) + (r * (1.0f - mix));
    }
    // Only the stored signal is filtered, so the dry part stays untouched and each further trip
    // round the loop is band-limited again.
    runFilterSlotBlock (&s.filters.lowpassL, storeL);
    runFilterSlotBlock (&s.filters.highpassL, storeL);
    runFilterSlotBlock (&s.filters.lowpassR, storeR);
    runFilterSlotBlock (&s.filters.highpassR, storeR);
    // Written last: the callers have already read this block's taps, so the new samples can be
    // heard from the next block on.
    delayLineWrite (&s.lineL, storeL);
    delayLineWrite (&s.lineR, storeR);
}

void analogProcess (void* state, void*, float* io, void*)
{
    auto& s = *static_cast<DelayAnalogState*> (state);
    auto block = blockOf (s);
    // Time is left out of the block smoothing because the glide read below moves it sample by
    // sample.
    effectModuleSmoothParameters (block, delayAnalogMix, 1);
    effectModuleSmoothParameters (block, delayAnalogFeedback, 1);
    const float mix = block.smoothed[delayAnalogMix];
    const float g = block.smoothed[delayAnalogFeedback] * 1.2f;

    float tapL[frames], tapR[frames];
    // The read returns the length it ended on. Storing it lets the next block carry on from there
    // without a step in the delay time.
    block.smoothed[delayAnalogTime] = delayLineGlideReadStereo (&s.lineL, &s.lineR, block.smoothed[delayAnalogTime],
                                                                block.target[delayAnalogTime], effectModuleSampleSmoothing, tapL, tapR);
    // The clipped taps serve as both the heard and the fed-back signal here, whereas the synced
    // delay outputs its taps unclipped.
    for (int n = 0; n < frames; ++n)
    {
        tapL[n] = softClip (tapL[n]);
        tapR[n] = softClip (tapR[n]);
    }
    finishBlock (s, io, tapL, tapR, tapL, tapR, mix, g);
}

void analogSyncProcess (void* state, void*, float* io, void*)
{
    auto& s = *static_cast<DelayAnalogSyncState*> (state);
    auto block = blockOf (s);
    effectModuleSmoothParameters (block, delayAnalogMix, 1);
    effectModuleSmoothParameters (block, delayAnalogFeedback, 1);
    const float mix = block.smoothed[delayAnalogMix];
    const float g = block.smoothed[delayAnalogFeedback];
    const float r = block.target[delayAnalogRamp];
    // Worked out afresh in each block, so a change of tempo or of sync index becomes the new goal
    // without a call to update.
    const float tempo = syncLength (s);
    float d = block.smoothed[delayAnalogTime];

    float cleanL[frames], cleanR[frames];
    if (r > delayGlideThreshold)
    {
        d = delayLineGlideReadStereo (&s.lineL, &s.lineR, d, tempo, r, cleanL, cleanR);
    }
    else
    {
        // A jump of more than 10 ms, 441 samples at 44.1 kHz, goes through the switching read,
        // which is given both the old and the new length. Smaller differences are read at the new
        // length straight away.
        if (std::fabs (tempo - d) > 0.01f * effectModuleSampleRate)
        {
            delayLineReadSwitching (&s.lineL, cleanL, d, tempo);
            delayLineReadSwitching (&s.lineR, cleanR, d, tempo);
        }
        else
        {
            delayLineReadLong (&s.lineL, cleanL, tempo);
            delayLineReadLong (&s.lineR, cleanR, tempo);
        }
        d = tempo;
    }

    float satL[frames], satR[frames];
    for (int n = 0; n < frames; ++n)
    {
        satL[n] = softClip (cleanL[n]);
        satR[n] = softClip (cleanR[n]);
    }
    finishBlock (s, io, cleanL, cleanR, satL, satR, mix, g);
    // Stores the length reached, glided or jumped, as the next block's starting point.
    block.smoothed[delayAnalogTime] = d;
}
} // namespace

constexpr EffectModuleDescriptor delayAnalogDescriptor = Analog::descriptor ("Delay Analog", 0, analogPages, sizeof (DelayAnalogState),
                                                                             &snap<DelayAnalogState>, &analogProcess, effectModuleNoSync);

constexpr EffectModuleDescriptor delayAnalogSyncDescriptor =
    AnalogSync::descriptor ("Delay Analog Sync", 0, analogSyncPages, sizeof (DelayAnalogSyncState), &snap<DelayAnalogSyncState>,
                            &analogSyncProcess, &effectModuleReturnState);

} // namespace fxlib
