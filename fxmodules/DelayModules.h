#pragma once

// The library's delay modules: the analog delays, the filtered delays, multi-tap and ping-pong,
// the damped feedback delays (mono, stereo and their tempo-synced variants) and the tape echo.
// State records are published so that hosts size them and tests can look inside.

#include "filterengine/FilterSlot.h"
#include "filterengine/FilterTypes.h"
#include "fxmodules/DelayLine.h"
#include "fxmodules/EffectModule.h"
#include "fxmodules/ModulationHelpers.h"

namespace fxlib
{

/** One channel's faded read into `tap`, and a copy of it through the channel's damping slot
    into `damped` (the damped delays, ping-pong). */
void delayReadDamped (const DelayLine* line, const DelayTimeGate* gate, FilterSlot* damping, float* tap, float* damped);

//==============================================================================
// "Delay Analog" and "Delay Analog Sync"

enum DelayAnalogParameter
{
    delayAnalogMix,
    delayAnalogTime, // ms as samples; in the Sync variant the division code (smoothed: the running length)
    delayAnalogFeedback,
    delayAnalogRamp, // Sync variant only: glide pole
    delayAnalogParameterCount = 3,
    delayAnalogSyncParameterCount = 4
};

struct DelayAnalogFilters
{
    FilterSlot lowpassL, lowpassR, highpassL, highpassR;
};

struct DelayAnalogState
{
    float bufferL[delayLineShortCapacity];
    DelayLine lineL;
    float bufferR[delayLineShortCapacity];
    DelayLine lineR;
    DelayAnalogFilters filters;
    float parameters[4 * delayAnalogParameterCount];
};

struct DelayAnalogSyncState
{
    SyncBlock sync;
    float bufferL[delayLineLongCapacity];
    DelayLine lineL;
    float bufferR[delayLineLongCapacity];
    DelayLine lineR;
    DelayAnalogFilters filters;
    float parameters[4 * delayAnalogSyncParameterCount];
};

/** Ramp targets above this glide; at or below it a new length jumps (crossfaded when large). */
constexpr float delayGlideThreshold = 0.999898f;

extern const EffectModuleDescriptor delayAnalogDescriptor;
extern const EffectModuleDescriptor delayAnalogSyncDescriptor;

//==============================================================================
// "Delay HP" and "Delay LP"

enum DelayFilteredParameter
{
    delayFilteredMix,
    delayFilteredTime,
    delayFilteredFeedback,
    delayFilteredCutoff,
    delayFilteredResonance,
    delayFilteredParameterCount
};

struct DelayFilteredState
{
    float bufferL[delayLineShortCapacity];
    DelayLine lineL;
    float bufferR[delayLineShortCapacity];
    DelayLine lineR;
    FilterSlot filterL, filterR;
    float parameters[4 * delayFilteredParameterCount];
};

extern const EffectModuleDescriptor delayHighpassDescriptor;
extern const EffectModuleDescriptor delayLowpassDescriptor;

//==============================================================================
// "Delay Multi-Tap" and "Delay Ping Pong"

enum DelayMultiTapParameter
{
    multiTapMix,
    multiTapTime1,
    multiTapTime2,
    multiTapTime3,
    multiTapFeedback,
    multiTapPan1,
    multiTapPan2,
    multiTapPan3,
    multiTapDamping,
    multiTapGain1,
    multiTapGain2,
    multiTapGain3,
    multiTapParameterCount
};

struct DelayMultiTapState
{
    float buffer[delayLineShortCapacity];
    DelayLine line;
    DelayTimeGate gates[3];
    FilterSlot damping;
    float parameters[4 * multiTapParameterCount];
};

enum DelayPingPongParameter
{
    pingPongMix,
    pingPongTimeL,
    pingPongTimeR,
    pingPongFeedback,
    pingPongDamping,
    pingPongParameterCount
};

struct DelayPingPongState
{
    float bufferL[delayLineShortCapacity];
    DelayLine lineL;
    float bufferR[delayLineShortCapacity];
    DelayLine lineR;
    DelayTimeGate gateL, gateR;
    FilterSlot dampingL, dampingR;
    float parameters[4 * pingPongParameterCount];
};

extern const EffectModuleDescriptor delayMultiTapDescriptor;
extern const EffectModuleDescriptor delayPingPongDescriptor;

/** Damping setting (mapped 0..1) to the damping slots' cutoff: the top frequency at exactly 1,
    otherwise 300 Hz .. 20 kHz. */
inline float delayDampingCutoff (float m) { return m == 1.0f ? 1.0f : (m * 0.30185276f) + 0.6911337f; }

//==============================================================================
// "Delay Mono", "Delay Mono Sync", "Delay Stereo", "Delay Sync"

enum DelayDampedParameter
{
    delayDampedMix,
    delayDampedTime, // samples, or the division code in the Sync variants
    delayDampedFeedback,
    delayDampedDamping,
    delayDampedParameterCount
};

struct DelayMonoState
{
    float buffer[delayLineShortCapacity];
    DelayLine line;
    FilterSlot damping;
    DelayTimeGate gate;
    float parameters[4 * delayDampedParameterCount];
};

struct DelayMonoSyncState
{
    SyncBlock sync;
    float buffer[delayLineLongCapacity];
    DelayLine line;
    DelayTimeGate gate;
    FilterSlot damping;
    float parameters[4 * delayDampedParameterCount];
};

struct DelayStereoState
{
    float bufferL[delayLineShortCapacity];
    DelayLine lineL;
    float bufferR[delayLineShortCapacity];
    DelayLine lineR;
    DelayTimeGate gate;
    FilterSlot dampingL, dampingR;
    float parameters[4 * delayDampedParameterCount];
};

struct DelaySyncState
{
    SyncBlock sync;
    float bufferL[delayLineLongCapacity];
    DelayLine lineL;
    float bufferR[delayLineLongCapacity];
    DelayLine lineR;
    DelayTimeGate gate;
    FilterSlot dampingL, dampingR;
    float parameters[4 * delayDampedParameterCount];
};

extern const EffectModuleDescriptor delayMonoDescriptor;
extern const EffectModuleDescriptor delayMonoSyncDescriptor;
extern const EffectModuleDescriptor delayStereoDescriptor;
extern const EffectModuleDescriptor delaySyncDescriptor;

//==============================================================================
// "Delay Tape Sync"

enum DelayTapeParameter
{
    delayTapeMix,
    delayTapeTime, // division code; smoothed holds the running tape length in samples
    delayTapeFeedback,
    delayTapeRamp, // glide pole
    delayTapeHead1,
    delayTapeHead2,
    delayTapeHead3,
    delayTapeHead4,
    delayTapeTone,
    delayTapeSpread, // smoothed holds the running head spacing
    delayTapeWowFlutter,
    delayTapeParameterCount
};

struct DelayTapeState
{
    SyncBlock sync;
    float bufferL[delayLineLongCapacity];
    DelayLine lineL;
    float bufferR[delayLineLongCapacity];
    DelayLine lineR;
    FilterSlot toneLowL, toneLowR;
    FilterSlot toneHighL, toneHighR;
    FreeLfo wow;
    FreeLfo flutter;
    float parameters[4 * delayTapeParameterCount];
};

/** The four heads of one block, summed with their gains into sumL and sumR: glide, steady or
    one-block crossfade by the Ramp target, from the running length towards `tempoLength`
    (modulated to `modulatedLength`). Updates the running length and head spacing. */
void delayTapeReadHeads (DelayTapeState* s, float tempoLength, float modulatedLength, const float* headGains, float* sumL, float* sumR);

extern const EffectModuleDescriptor delayTapeSyncDescriptor;

} // namespace fxlib
