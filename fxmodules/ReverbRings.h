#pragma once

// Pieces the seven reverbs share: parameter indices, delay rings written backwards, the
// first-order cut pair read from cutPoleTable, the allpass step and the gate. Each reverb keeps
// its own wiring, sum order and smoothing; these are only the building blocks.

#include "filterengine/CoefficientTables.h"
#include "filterengine/SaturatingConversion.h"
#include "fxmodules/EffectModule.h"

#include <cmath>
#include <cstdint>

namespace fxlib
{

enum ReverbParameterIndex : int32_t
{
    reverbDryWet,
    reverbPreDelay,
    reverbEarly,
    reverbDensity,
    reverbDiffusion,
    reverbDecay,
    reverbLoCut,
    reverbHiCut,
    reverbGate, // the gated reverbs only
};

constexpr int32_t reverbParameterCount = 8;
constexpr int32_t gatedReverbParameterCount = 9;

// Ring capacities, in floats.
constexpr int32_t reverbDiffuserRing = 4096;
constexpr int32_t reverbTankAllpassRing = 8192;
constexpr int32_t reverbTankDelayRing = 32768;

/** The pre-delay spans of the reverbs are given as offsets in this many milliseconds. */
constexpr float reverbPreDelaySpanMs = 185.75964f;

// Cut positions of "Lo Cut" and "Hi Cut" for a mapped value v in 0..1.
inline float reverbLoCutPosition (float v) noexcept { return (v * 0.2811757f) + 0.49649322f; }
inline float reverbHiCutPosition (float v) noexcept { return 0.99298644f - (v * 0.16549774f); }

//==============================================================================
// Rings: a group of power-of-two rings shares one write position that moves backwards; frame n
// of a block goes to (write - n), and a tap of length L reads (write + L - n), the value written
// L frames earlier. Every tap of a block is read before the block is written.

/** The tap offset for a stored length: truncated and wrapped into the ring, and never shorter
    than one block, so a block-wise read never meets a slot this block has yet to write (at low
    sample rates the shortest lengths would fall under 64 samples). */
inline int32_t reverbRingTap (float length, int32_t capacity) noexcept
{
    const int32_t tap = saturatingInt32 (length) & (capacity - 1);
    return tap < EffectModuleBlockFrames ? EffectModuleBlockFrames : tap;
}

inline void readReverbRing (const float* ring, int32_t capacity, int32_t write, int32_t tap, float* out) noexcept
{
    const int32_t mask = capacity - 1;
    for (int32_t n = 0; n < EffectModuleBlockFrames; ++n)
        out[n] = ring[(write + tap - n) & mask];
}

inline void writeReverbRing (float* ring, int32_t capacity, int32_t write, const float* block) noexcept
{
    const int32_t mask = capacity - 1;
    for (int32_t n = 0; n < EffectModuleBlockFrames; ++n)
        ring[(write - n) & mask] = block[n];
}

inline int32_t stepReverbRing (int32_t write, int32_t capacity, int32_t frames = EffectModuleBlockFrames) noexcept
{
    return (write - frames) & (capacity - 1);
}

/** Ring lengths in samples: (sample rate / 1000) times each length in milliseconds. */
inline void reverbRingLengths (float* lengths, const float* milliseconds, int32_t count) noexcept
{
    const float perMs = effectModuleSampleRate / 1000.0f;
    for (int32_t i = 0; i < count; ++i)
        lengths[i] = perMs * milliseconds[i];
}

/** Offset of the pre-delay span in floats at the current sample rate, capped at `capacity`. */
inline int32_t reverbPreDelaySpan (float spanMs, int32_t capacity) noexcept
{
    const int32_t span = saturatingInt32 ((effectModuleSampleRate / 1000.0f) * spanMs);
    return span < capacity ? span : capacity;
}

//==============================================================================
// The cut pair: a first-order lo-cut high-pass and a hi-cut shelf (-6 dB above its corner).

struct ReverbCutCoefficients
{
    float loCutPole;
    float loCutGain;       // (pole + 1) / 2
    float loCutDifference; // pole - 1
    float hiCutPole;
    float hiCutStateGain;  // (pole - 1) * -0.498813
    float hiCutGain;       // (pole + 1) / 2
};

/** cutPoleTable at trunc(position * 1024), without interpolation. A position outside 0..1
    (or NaN) is held at the nearest end of the table first. */
inline float reverbCutPole (float position) noexcept
{
    if (! (position >= 0.0f))
        position = 0.0f;
    else if (position > 1.0f)
        position = 1.0f;
    return cutPoleTable[static_cast<int32_t> (position * 1024.0f)];
}

inline void setReverbLoCut (ReverbCutCoefficients& c, float position) noexcept
{
    const float a = reverbCutPole (position);
    c.loCutPole = a;
    c.loCutDifference = a - 1.0f;
    c.loCutGain = (a + 1.0f) * 0.5f;
}

inline void setReverbHiCut (ReverbCutCoefficients& c, float position) noexcept
{
    const float b = reverbCutPole (position);
    c.hiCutPole = b;
    c.hiCutStateGain = (b - 1.0f) * -0.498813f;
    c.hiCutGain = (b + 1.0f) * 0.5f;
}

inline float runReverbLoCut (const ReverbCutCoefficients& c, float& state, float x) noexcept
{
    const float g = c.loCutGain * x;
    const float y = (c.loCutDifference * state) + g;
    state = (c.loCutPole * state) + g;
    return y;
}

inline float runReverbHiCut (const ReverbCutCoefficients& c, float& state, float x) noexcept
{
    const float g = x * c.hiCutGain;
    const float y = ((c.hiCutStateGain * state) - (g * 0.498813f)) + x;
    state = (c.hiCutPole * state) + g;
    return y;
}

/** Allpass step with coefficient c: `written` goes into the ring, the result is the output. */
inline float reverbAllpass (float c, float input, float tap, float& written) noexcept
{
    written = input - (c * tap);
    return (c * written) + tap;
}

//==============================================================================
// The gate of the gated reverbs.

/** One frame of the gate: moves the envelope towards the detector level (attack and release
    from gateCoefficients) and returns the gain, 1 while the envelope stays one above the
    threshold, falling as the eighth power below it, 0 once it reaches the threshold. */
float reverbGateGain (float& envelope, float level, float threshold) noexcept;

/** The six detector tables, recomputed at the current sample rate. */
void prepareReverbGateTables() noexcept;

} // namespace fxlib
