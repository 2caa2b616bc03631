#pragma once

// The lo-fi modules: "Decimator" and its "Dravik ring" variant (one state layout, shared
// routines), "Resampler" and the fixed 12-bit chain "Dravik".

#include "filterengine/FilterSlot.h"
#include "fxmodules/EffectModule.h"
#include "fxmodules/EnvelopeHelpers.h"

#include <cstdint>

namespace fxlib
{

//==============================================================================
// "Decimator" and "Dravik ring".

enum DecimatorParameter : int32_t
{
    decimatorDryWet,
    decimatorDecim,
    decimatorBitReduc,
    decimatorParameterCount
};

struct DecimatorState
{
    float heldL;
    float heldR;
    float phase;     // advanced by the step each frame; a value is taken when it passes 1
    float holdScale; // 1 / step, written with the "Decim" target
    float parameters[4 * decimatorParameterCount];
};

constexpr uint64_t decimatorStateBytes = 64;
static_assert (sizeof (DecimatorState) == decimatorStateBytes, "published state size");

// The routines both descriptors run (the settings are read through the decimator's getParameter).
int32_t decimatorReset (void* state);
void decimatorSnap (void* state);
void decimatorProcess (void* state, void* reserved, float* frames, void* reserved2);

/** The quantiser's scale for a bit count: 2^(bits - 1), with 32 bits at -2^31 (the sign
    cancels in the rescale). */
float decimatorQuantiserScale (int32_t bits);

extern const EffectModuleParameterInfo decimatorParameters[decimatorParameterCount];
extern const EffectModuleParameterInfo dravikRingParameters[decimatorParameterCount];
extern const EffectModuleDescriptor decimatorModule;
extern const EffectModuleDescriptor dravikRingModule;

//==============================================================================
// "Resampler".

enum ResamplerParameter : int32_t
{
    resamplerDryWet,
    resamplerRate,
    resamplerDecim,
    resamplerParameterCount
};

constexpr int resamplerSections = 4;

struct ResamplerState
{
    float bandL[resamplerSections];
    float lowL[resamplerSections];
    float bandR[resamplerSections];
    float lowR[resamplerSections];
    float heldL;
    float heldR;
    float phase;
    float holdScale;                               // 1 / phase increment
    float parameters[4 * resamplerParameterCount]; // targets: wet, filter coefficient, increment
};

constexpr uint64_t resamplerStateBytes = 128;
static_assert (sizeof (ResamplerState) == resamplerStateBytes, "published state size");

extern const EffectModuleParameterInfo resamplerParameters[resamplerParameterCount];
extern const EffectModuleDescriptor resamplerModule;

//==============================================================================
// "Dravik".

struct DravikState
{
    float prevL;
    float prevR;
    OversampledLowpassState upFilterL;
    OversampledLowpassState upFilterR;
    OversampledLowpassState downFilterL;
    OversampledLowpassState downFilterR;
    float holdPrevL;
    float holdPrevR;
    float heldL;
    float heldR;
    float phase;     // 0 <= phase < 1
    float increment; // 26000 / sample rate, per oversampled sample
    FilterSlot inputShelf;
};

constexpr uint64_t dravikStateBytes = 312;
static_assert (sizeof (DravikState) == dravikStateBytes, "published state size");

/** The converter at both ends: soft clip, clamp to [-1, 1], then 12 bits on the 16-bit grid
    (truncated toward zero, then the four low bits cleared). */
float dravikConvert (float x);

/** The sample-and-hold at four times the rate over 64 frames stored as four planes of 64 per
    channel, in time order. */
void dravikSampleAndHold (DravikState* state, float* planesL, float* planesR);

extern const EffectModuleDescriptor dravikModule;

} // namespace fxlib
