#pragma once

// The modulation modules: autopans and auto-wah, choruses, flangers, the frequency shifter,
// phasers and tremolos. State records are published so that hosts size them and tests can
// look inside.

#include "filterengine/FilterSlot.h"
#include "fxmodules/DelayLine.h"
#include "fxmodules/EffectModule.h"
#include "fxmodules/EnvelopeHelpers.h"
#include "fxmodules/ModulationHelpers.h"

namespace fxlib
{

/** Gain smoother of the autopans and tremolos: pole per frame and the step that settles at
    the LFO level (20 x 0.050000012 = 1.0000002). */
constexpr float modulationGainPole = 0.95f;
constexpr float modulationGainStep = 0.050000012f;

/** Depth factor of the choruses' and flangers' oscillators: the per-sample glide
    m = 0.995 m + u settles at u / 0.005, just under the sweep depth. */
constexpr float sweepDepthFactor = 0.00499999523f;

//==============================================================================
// "Autopan", "Autopan Sync", "Auto Wah"

enum AutopanParameter : int32_t
{
    autopanMix,
    autopanRate, // 0..1 rate; in the Sync variant the division code
    autopanParameterCount
};

struct AutopanState
{
    FreeLfo left, right;
    float gainL, gainR;
    float rateIncrement;
    float parameters[4 * autopanParameterCount];
};

struct AutopanSyncState
{
    SyncBlock sync;
    SyncLfo lfo;
    float gainL, gainR;
    float parameters[4 * autopanParameterCount];
};

enum AutoWahParameter : int32_t
{
    autoWahMix,
    autoWahResonance,
    autoWahAttack,  // target: the follower's attack pole
    autoWahRelease, // target: the follower's release pole
    autoWahCenter,  // target: m - 0.5
    autoWahSensitivity,
    autoWahParameterCount
};

struct AutoWahState
{
    FilterSlot filter;
    LevelDetector envelope; // detectorState1 is the follower's level
    float parameters[4 * autoWahParameterCount];
};

/** Band-pass position of the auto-wah at sweep position t (0..1): 40 Hz x 375^t. */
constexpr float autoWahPositionScale = 0.425996363f;
constexpr float autoWahPositionBase = 0.546312988f;

extern const EffectModuleDescriptor autopanDescriptor;
extern const EffectModuleDescriptor autopanSyncDescriptor;
extern const EffectModuleDescriptor autoWahDescriptor;

//==============================================================================
// "Chorus 4-voice", "Chorus 2-voice"

enum ChorusParameter : int32_t
{
    chorusMix,
    chorusDelay,  // base delay in samples
    chorusAmount, // wet level
    chorusWidth,  // sweep depth in samples
    chorusFeedback,
    chorusRate,
    chorusParameterCount
};

constexpr int32_t chorusLineLength = 16384;

struct ChorusState
{
    FreeLfo a, b;
    float offsetA, offsetB; // gliding tap offsets mA, mB
    float ringL[chorusLineLength];
    DelayLine lineL;
    float ringR[chorusLineLength];
    DelayLine lineR;
    float rateIncrement;
    float voiceL, voiceR; // the 2-voice chorus's filtered sums; unused by the 4-voice one
    float parameters[4 * chorusParameterCount];
};

extern const EffectModuleDescriptor chorus4Descriptor;
extern const EffectModuleDescriptor chorus2Descriptor;

//==============================================================================
// "Flanger", "Flanger 2", "Flanger Sync"

enum FlangerParameter : int32_t
{
    flangerMix,
    flangerRate, // 0..1 rate; in the Sync variant the division code
    flangerFeedback,
    flangerDelay, // base delay in samples
    flangerWidth, // sweep depth in samples (width factor x base delay)
    flangerParameterCount
};

constexpr int32_t flangerLineLength = 4096;

struct FlangerState
{
    FreeLfo a, b;
    float offsetA, offsetB;
    float ringL[flangerLineLength];
    DelayLine lineL;
    float ringR[flangerLineLength];
    DelayLine lineR;
    float widthFactor;
    float rateIncrement;
    float parameters[4 * flangerParameterCount];
};

struct FlangerSyncState
{
    SyncBlock sync;
    LfoWave wave;
    float offsetA, offsetB;
    float ringL[flangerLineLength];
    DelayLine lineL;
    float ringR[flangerLineLength];
    DelayLine lineR;
    float widthFactor;
    float phaseOffsetB;
    float parameters[4 * flangerParameterCount];
};

extern const EffectModuleDescriptor flangerDescriptor;
extern const EffectModuleDescriptor flanger2Descriptor;
extern const EffectModuleDescriptor flangerSyncDescriptor;

//==============================================================================
// "Frequency Shifter"

enum FrequencyShifterParameter : int32_t
{
    shifterMix,
    shifterFrequency, // -10..10
    shifterAsync,     // 0..10; its smoothed entry only remembers the last target
    shifterPlaceholder3,
    shifterPlaceholder4,
    shifterPanA,
    shifterPanB,
    shifterPlaceholder7,
    shifterPlaceholder8,
    shifterGainA,
    shifterGainB,
    shifterPlaceholder11,
    shifterParameterCount
};

constexpr int allpassChainStages = 6;

struct FrequencyShifterState
{
    FilterSlot lowpassL, lowpassR;
    float incrementA, incrementB; // target phase increments, cycles per sample
    float smoothedA, smoothedB;
    float phaseA, phaseB;
    float weightAL, weightAR, weightBL, weightBR;
    float inPhaseL[allpassChainStages], quadratureL[allpassChainStages];
    float inPhaseR[allpassChainStages], quadratureR[allpassChainStages];
    float inPhaseCoefficients[allpassChainStages], quadratureCoefficients[allpassChainStages];
    float parameters[4 * shifterParameterCount];
};

/** All-pass coefficient (1 - sin x) / cos x of x = k / effectModuleSampleRate. */
float shifterAllpassCoefficient (float k);

extern const EffectModuleDescriptor frequencyShifterDescriptor;

//==============================================================================
// "Phaser 1", "Phaser 2", "Phaser Sync"

enum PhaserParameter : int32_t
{
    phaserMix,
    phaserRate, // 0..1 rate; in the Sync variant the division code
    phaserParameterCount
};

constexpr int phaserStages = 14;

struct AllPassChain
{
    float s[phaserStages];
};

// The oscillators keep the room of a reserved field after their increment (FreeLfo's padding
// before the wave pointer), so the records have the published sizes.
struct Phaser1State
{
    AllPassChain chainL, chainR;
    float rateIncrement;
    FreeLfo lfoL, lfoR;
    FilterSlot bandL, bandR;
    float parameters[4 * phaserParameterCount];
};

struct Phaser2State
{
    AllPassChain chainL, chainR;
    float rateIncrement;
    FreeLfo lfoL, lfoR;
    // Band limits set up with the state but kept outside the signal path.
    FilterSlot highpassL, highpassR, lowpassL, lowpassR;
    float parameters[4 * phaserParameterCount];
};

struct PhaserSyncState
{
    SyncBlock sync;
    AllPassChain chainL, chainR;
    SyncLfo lfo;
    float parameters[4 * phaserParameterCount];
};

constexpr uint64_t phaser1StateBytes = 632;
constexpr uint64_t phaser2StateBytes = 1064;
constexpr uint64_t phaserSyncStateBytes = 448;
static_assert (sizeof (Phaser1State) <= phaser1StateBytes, "published state size");
static_assert (sizeof (Phaser2State) <= phaser2StateBytes, "published state size");
static_assert (sizeof (PhaserSyncState) <= phaserSyncStateBytes, "published state size");

/** All-pass coefficient of an oscillator value -1..1: 0.19 .. 0.99. */
inline float phaserCoefficient (float l) { return ((l + 1.0f) * 0.5f * 0.8f) + 0.19f; }

extern const EffectModuleDescriptor phaser1Descriptor;
extern const EffectModuleDescriptor phaser2Descriptor;
extern const EffectModuleDescriptor phaserSyncDescriptor;

//==============================================================================
// "Tremolo", "Tremolo Sync"

enum TremoloParameter : int32_t
{
    tremoloMix,
    tremoloRate,  // 0..1 rate; in the Sync variant the division code
    tremoloShape, // drive 1 (sine) .. 11 (near square)
    tremoloParameterCount
};

struct TremoloState
{
    FreeLfo lfo;
    float gain;
    float rate;
    float parameters[4 * tremoloParameterCount];
};

struct TremoloSyncState
{
    SyncBlock sync;
    SyncLfo lfo;
    float gain;
    float parameters[4 * tremoloParameterCount];
};

extern const EffectModuleDescriptor tremoloDescriptor;
extern const EffectModuleDescriptor tremoloSyncDescriptor;

} // namespace fxlib
