#pragma once

// The five distortions ("Distortion Fuzz", "Distortion Overdrive", "Distortion Amp",
// "Distortion Custom", "Distortion Grimey") and the 4x oversampling stage all but the fuzz
// share.

#include "filterengine/FilterSlot.h"
#include "fxmodules/EffectModule.h"
#include "fxmodules/EnvelopeHelpers.h"

#include <cstdint>

namespace fxlib
{

//==============================================================================
// Shared pieces.

/** Corner of the low-passes around the oversampled waveshapers. */
constexpr float distortionOversampledCorner = 16000.0f;

/** Interpolation memories and the up and down low-passes of the 4x stage, per channel. */
struct OversamplingStage
{
    float previousLeft; // last driven input sample
    float previousRight;
    OversampledLowpassState upLeft;
    OversampledLowpassState upRight;
    OversampledLowpassState downLeft;
    OversampledLowpassState downRight;
};

static_assert (sizeof (OversamplingStage) == 72, "oversampling stage layout");

/** Drive smoothing of the distortions: current moves towards target by effectModuleDriveSmoothing. */
inline float smoothDrive (float current, float target)
{
    const float d = effectModuleDriveSmoothing;
    return (d * current) + ((1.0f - d) * target);
}

/** Driven input of one channel as four planes of 64 sub-samples, interpolated from the previous
    driven sample (one frame behind the input). */
void upsampleDriven (const float* frames, int channel, float drive, float& previous, float* planes);

/** One channel of one block through the stage: drive, upsample, low-pass, shape every sub-sample,
    low-pass, keep sub-sample 0 of each frame. The result replaces the channel in `frames`. */
template <class Shaper>
void runOversampledShaper (float* frames, int channel, float drive, float& previous, OversampledLowpassState& up,
                           OversampledLowpassState& down, Shaper&& shape)
{
    float planes[4 * EffectModuleBlockFrames];
    upsampleDriven (frames, channel, drive, previous, planes);
    oversampledLowpass (&up, planes);
    for (float& v : planes)
        v = shape (v);
    oversampledLowpass (&down, planes);
    for (int n = 0; n < EffectModuleBlockFrames; ++n)
        frames[2 * n + channel] = planes[n];
}

/** Both channels through the stage with one shaper. */
template <class Shaper>
void runOversamplingStage (OversamplingStage& stage, float* frames, float drive, Shaper&& shape)
{
    runOversampledShaper (frames, 0, drive, stage.previousLeft, stage.upLeft, stage.downLeft, shape);
    runOversampledShaper (frames, 1, drive, stage.previousRight, stage.upRight, stage.downRight, shape);
}

// Tone slots of the overdrive and the amp, from a tone value 0..1: 300 .. 3000 Hz, 0.02 .. 300 Hz
// and 12 .. 20 kHz on the 22050 Hz scale.
inline float toneBandpassPosition (float t) { return 0.6911337f + (0.16549774f * t); }
inline float toneHighpassPosition (float t) { return 0.6911337f * t; }
inline float toneLowpassPosition (float t) { return 0.956271f + (0.036715467f * t); }

/** The three tone slots follow a new tone value; their coefficients follow on their next block. */
template <class State>
void writeToneSlots (State& s, float t)
{
    s.toneBandpass.cutoff = toneBandpassPosition (t);
    s.toneHighpass.cutoff = toneHighpassPosition (t);
    s.toneLowpass.cutoff = toneLowpassPosition (t);
    s.toneBandpass.dirty = s.toneHighpass.dirty = s.toneLowpass.dirty = 1;
}

/** Soft-knee clipper with its own knee for each half: linear between the knees' starts, the
    quadratic across each knee, slope 0.001 beyond (clip levels positive and negative). */
float kneeClip (float v, const LevelDetector& positive, const LevelDetector& negative, float positiveClip, float negativeClip);

//==============================================================================
// "Distortion Fuzz".

enum FuzzParameter : int32_t
{
    fuzzDryWet,
    fuzzDrive,
    fuzzOutput,
    fuzzUnused,
    fuzzLow,
    fuzzLoMid,
    fuzzHighMid,
    fuzzHigh,
    fuzzParameterCount
};

constexpr int fuzzBands = 4;

struct FuzzState
{
    FilterSlot bandLeft[fuzzBands];
    FilterSlot bandRight[fuzzBands];
    float parameters[4 * fuzzParameterCount];
};

constexpr uint64_t fuzzStateBytes = 1856;
static_assert (sizeof (FuzzState) == fuzzStateBytes, "published state size");

//==============================================================================
// "Distortion Overdrive".

enum OverdriveParameter : int32_t
{
    overdriveDryWet,
    overdriveDrive,
    overdriveTone,
    overdriveOutput,
    overdriveParameterCount
};

struct OverdriveState
{
    OversamplingStage oversampling;
    FilterSlot toneBandpass;
    FilterSlot toneHighpass;
    FilterSlot toneLowpass;
    float parameters[4 * overdriveParameterCount];
    float unused[2]; // published size is larger than the record
};

constexpr uint64_t overdriveStateBytes = 792;
static_assert (sizeof (OverdriveState) == overdriveStateBytes, "published state size");

//==============================================================================
// "Distortion Amp".

enum AmpParameter : int32_t
{
    ampDryWet,
    ampDrive,
    ampTone,
    ampDynamics,
    ampOutput,
    ampParameterCount
};

struct AmpState
{
    LevelDetector detector; // follower level and peak tracker
    FilterSlot levelLowpass;
    FilterSlot fastEnvelope;
    FilterSlot slowEnvelope;
    FilterSlot toneBandpass;
    FilterSlot toneHighpass;
    FilterSlot toneLowpass;
    OversamplingStage oversampling;
    float parameters[4 * ampParameterCount];
};

constexpr uint64_t ampStateBytes = 1496;
static_assert (sizeof (AmpState) == ampStateBytes, "published state size");

/** Clip levels of the amp's hard clipper. */
constexpr float ampClipHigh = 0.15f;
constexpr float ampClipLow = -0.35f;

//==============================================================================
// "Distortion Custom".

enum CustomParameter : int32_t
{
    customDryWet,
    customDrive,
    customUnused1,
    customUnused2,
    customPositiveSoft,
    customPositiveClip,
    customNegativeSoft,
    customNegativeClip,
    customLow,
    customMid,
    customHigh,
    customOutput,
    customParameterCount
};

struct CustomState
{
    OversamplingStage oversampling;
    LevelDetector positiveKnee;
    LevelDetector negativeKnee;
    FilterSlot lowPeak;
    FilterSlot midPeak;
    FilterSlot highPeak;
    float parameters[4 * customParameterCount];
};

constexpr uint64_t customStateBytes = 1000;
static_assert (sizeof (CustomState) == customStateBytes, "published state size");

//==============================================================================
// "Distortion Grimey".

enum GrimeyParameter : int32_t
{
    grimeyDryWet,
    grimeyDrive,
    grimeyGrime,
    grimeyCenter,
    grimeyWidth,
    grimeyRes,
    grimeyOutput,
    grimeyParameterCount
};

struct GrimeyState
{
    OversamplingStage oversampling;
    LevelDetector positiveKnee;
    LevelDetector negativeKnee;
    FilterSlot bandHighpass;
    FilterSlot bandLowpass;
    float parameters[4 * grimeyParameterCount];
};

constexpr uint64_t grimeyStateBytes = 704;
static_assert (sizeof (GrimeyState) == grimeyStateBytes, "published state size");

/** Lowest band frequency of "Distortion Grimey" (20 Hz on the 22050 Hz scale); the band spans
    from it up to twice its position. */
constexpr float grimeyBandBase = 0.49649322f;

//==============================================================================

extern const EffectModuleDescriptor fuzzDescriptor;
extern const EffectModuleDescriptor overdriveDescriptor;
extern const EffectModuleDescriptor ampDescriptor;
extern const EffectModuleDescriptor customDistortionDescriptor;
extern const EffectModuleDescriptor grimeyDescriptor;

} // namespace fxlib
