#pragma once

// The dynamics modules: the three compressors, the bus compressor and the transient shaper,
// with the building blocks the amp distortion shares (peak tracker, opto follower, gain
// computer).

#include "filterengine/FilterSlot.h"
#include "fxmodules/CutoffPosition.h"
#include "fxmodules/EffectModule.h"
#include "fxmodules/EnvelopeHelpers.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace fxlib
{

//==============================================================================
// Building blocks. The detector's fields serve as: detectorState1 the follower's level,
// detectorState2 the last block's final gain, detectorState3 the previous input,
// detectorState4 the held peak, detectorState5 the picked peak (float bits), detectorFlag
// "falling".

inline float detectorPickedPeak (const LevelDetector& d)
{
    float v;
    std::memcpy (&v, &d.detectorState5, sizeof (v));
    return v;
}

inline void setDetectorPickedPeak (LevelDetector& d, float v) { std::memcpy (&d.detectorState5, &v, sizeof (v)); }

/** Replaces each of the 64 samples by the value of the last local maximum, picked when the
    signal starts to fall and held until the next one. */
void localPeakTracker (LevelDetector* detector, float* samples);

/** Program-dependent follower: the further the level lies above the input the faster it
    releases, the further below the slower it attacks. Writes the level over the 64 samples. */
void optoFollower (LevelDetector* detector, float* samples, float attack, float release);

/** log10 of a level, with -1000 for levels that are not above 0 (far below any knee). */
inline float logLevel (float level) { return level > 0.0f ? std::log10 (level) : -1000.0f; }

/** Hard-knee gain in decades for a log level: 0 up to the threshold, then the slope. */
inline float hardKneeGain (float logLevelValue, float threshold, float slope)
{
    return logLevelValue > threshold ? (threshold - logLevelValue) * (1.0f - slope) : 0.0f;
}

/** Soft-knee gain in decades: the quadratic between the knee edges, the slope above. */
inline float softKneeGain (float logLevelValue, float threshold, float slope, const LevelDetector& knee)
{
    if (logLevelValue <= knee.kneeLow)
        return 0.0f;
    if (logLevelValue <= knee.kneeHigh)
        return (knee.kneeA * logLevelValue * logLevelValue) + (knee.kneeB * logLevelValue) + knee.kneeC - logLevelValue;
    return (threshold - logLevelValue) * (1.0f - slope);
}

/** Linear gain of a gain in decades, computed in double precision. */
inline float decadesToGain (float decades) { return static_cast<float> (std::pow (10.0, static_cast<double> (decades))); }

//==============================================================================
// "Compressor Opto", "Compressor VCA", "Compressor Vintage".

enum CompressorParameter : int32_t
{
    compressorDryWet,
    compressorInput,
    compressorAttack,
    compressorRelease,
    compressorThreshold,
    compressorRatio,
    compressorKnee,
    compressorOutput,
    compressorParameterCount
};

/** Knee half-widths below this are treated as a hard knee for the whole block. */
constexpr float compressorSoftKneeMinimum = 0.5f;

struct CompressorState
{
    LevelDetector detector;
    FilterSlot highpassLeft;
    FilterSlot highpassRight;
    float parameters[4 * compressorParameterCount];
};

struct CompressorOptoState
{
    LevelDetector detector;
    FilterSlot highpassLeft;
    FilterSlot highpassRight;
    FilterSlot levelLowpass;
    FilterSlot gainLowpass;
    float parameters[4 * compressorParameterCount];
};

constexpr uint64_t compressorStateBytes = 608;
constexpr uint64_t compressorOptoStateBytes = 1040;
static_assert (sizeof (CompressorState) == compressorStateBytes, "published state size");
static_assert (sizeof (CompressorOptoState) == compressorOptoStateBytes, "published state size");

extern const EffectModuleParameterInfo compressorParameters[compressorParameterCount];
extern const EffectModuleDescriptor compressorOptoModule;
extern const EffectModuleDescriptor compressorVcaModule;
extern const EffectModuleDescriptor compressorVintageModule;

//==============================================================================
// "Bus Compressor".

enum BusCompressorParameter : int32_t
{
    busCompressorDryWet,
    busCompressorAttack,
    busCompressorRelease,
    busCompressorThreshold,
    busCompressorRatio,
    busCompressorOldskool,
    busCompressorOutput,
    busCompressorParameterCount
};

struct BusCompressorState
{
    LevelDetector detector;
    FilterSlot lowpassLeft; // "Oldskool" path
    FilterSlot lowpassRight;
    uint8_t oldskool;
    float heldLeft;
    float heldRight;
    float phaseLeft;
    float phaseRight;
    float parameters[4 * busCompressorParameterCount];
};

constexpr uint64_t busCompressorStateBytes = 616;
static_assert (sizeof (BusCompressorState) == busCompressorStateBytes, "published state size");

extern const EffectModuleParameterInfo busCompressorParameters[busCompressorParameterCount];
extern const EffectModuleDescriptor busCompressorModule;

//==============================================================================
// "Transient Shaper".

enum TransientShaperParameter : int32_t
{
    transientShaperDryWet,
    transientShaperAttack,
    transientShaperRelease,
    transientShaperOutput,
    transientShaperParameterCount
};

struct TransientShaperState
{
    LevelDetector detector;
    FilterSlot levelLowpass;
    FilterSlot fastSmoother;
    FilterSlot slowSmoother;
    FilterSlot highpassLeft;
    FilterSlot highpassRight;
    float parameters[4 * transientShaperParameterCount];
};

constexpr uint64_t transientShaperStateBytes = 1192;
static_assert (sizeof (TransientShaperState) == transientShaperStateBytes, "published state size");

extern const EffectModuleParameterInfo transientShaperParameters[transientShaperParameterCount];
extern const EffectModuleDescriptor transientShaperModule;

} // namespace fxlib
