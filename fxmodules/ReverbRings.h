#pragma once

// Building blocks the seven reverbs share: parameter indices, delay rings written backwards, the
// first-order cut pair read from cutPoleTable, the allpass step and the gate. Each reverb keeps
// its own wiring, sum order and smoothing; these are only the building blocks.

#include "filterengine/CoefficientTables.h"
#include "filterengine/SaturatingConversion.h"
#include "fxmodules/EffectModule.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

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

/** Reset of a reverb's rings: every ring and filter state silent, the write positions at the
    start, and the ring lengths from their milliseconds at the current sample rate. */
template <class State, std::size_t Diffusers, std::size_t TankDelays, std::size_t TankAllpasses>
void resetReverbRings (State& s, const float (&diffuserMs)[Diffusers], const float (&tankDelayMs)[TankDelays],
                       const float (&tankAllpassMs)[TankAllpasses]) noexcept
{
    static_assert (Diffusers == std::extent_v<decltype (State::diffuserLines)>, "a length for every diffuser ring");
    static_assert (TankDelays == std::extent_v<decltype (State::tankDelayLines)>, "a length for every tank delay ring");
    static_assert (TankAllpasses == std::extent_v<decltype (State::tankAllpassLines)>, "a length for every tank allpass ring");
    std::fill (std::begin (s.preDelayLine), std::end (s.preDelayLine), 0.0f);
    std::fill (&s.diffuserLines[0][0], &s.diffuserLines[0][0] + Diffusers * reverbDiffuserRing, 0.0f);
    std::fill (&s.tankAllpassLines[0][0], &s.tankAllpassLines[0][0] + TankAllpasses * reverbTankAllpassRing, 0.0f);
    std::fill (&s.tankDelayLines[0][0], &s.tankDelayLines[0][0] + TankDelays * reverbTankDelayRing, 0.0f);
    s.preDelayWrite = s.diffuserWrite = s.tankAllpassWrite = s.tankDelayWrite = 0;
    std::fill (std::begin (s.filterStates), std::end (s.filterStates), 0.0f);
    reverbRingLengths (s.diffuserLengths, diffuserMs, static_cast<int32_t> (Diffusers));
    reverbRingLengths (s.tankDelayLengths, tankDelayMs, static_cast<int32_t> (TankDelays));
    reverbRingLengths (s.tankAllpassLengths, tankAllpassMs, static_cast<int32_t> (TankAllpasses));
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
    float hiCutStateGain; // (pole - 1) * -0.498813
    float hiCutGain;      // (pole + 1) / 2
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

/** The target of "Lo Cut" or "Hi Cut" (`index`) for a mapped value v, for the reverbs whose cut
    coefficients follow the target at once: they are set here. */
inline float setReverbCutTarget (ReverbCutCoefficients& c, int32_t index, float v) noexcept
{
    if (index == reverbLoCut)
    {
        const float position = reverbLoCutPosition (v);
        setReverbLoCut (c, position);
        return position;
    }
    const float position = reverbHiCutPosition (v);
    setReverbHiCut (c, position);
    return position;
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
// Diffusers and tanks over one block.

/** Four allpasses in series over one block, on four rings that share the write position
    `write`, with the coefficients c[0..3]. `filterFirstTap` may rewrite the 64 taps of the first
    ring before they are used. Reads every tap before writing the block. */
template <class TapFilter>
void runReverbDiffuser (float (*rings)[reverbDiffuserRing], const float* lengths, int32_t write, const float* c, const float* in,
                        float* out, TapFilter&& filterFirstTap) noexcept
{
    constexpr int32_t frames = EffectModuleBlockFrames;
    float taps[4][frames];
    float written[4][frames];
    for (int32_t j = 0; j < 4; ++j)
        readReverbRing (rings[j], reverbDiffuserRing, write, reverbRingTap (lengths[j], reverbDiffuserRing), taps[j]);
    filterFirstTap (taps[0]);
    for (int32_t n = 0; n < frames; ++n)
    {
        float u = in[n];
        for (int32_t j = 0; j < 4; ++j)
            u = reverbAllpass (c[j], u, taps[j][n], written[j][n]);
        out[n] = u;
    }
    for (int32_t j = 0; j < 4; ++j)
        writeReverbRing (rings[j], reverbDiffuserRing, write, written[j]);
}

inline void runReverbDiffuser (float (*rings)[reverbDiffuserRing], const float* lengths, int32_t write, const float* c, const float* in,
                               float* out) noexcept
{
    runReverbDiffuser (rings, lengths, write, c, in, out, [] (float*) {});
}

/** One block of a ring of six tank sections, each an allpass (coefficient +d) on the section's
    input, then an allpass (-d) on ring 2k + 1, read through its own hi-cut shelf, whose input
    adds the delay of section k - 1 (round the ring) times the section's gain; section k's
    output goes into delay ring k. The wiring of inputs and outputs is each reverb's own. */
struct ReverbTankBlock
{
    float allpassTaps[12][EffectModuleBlockFrames];
    float delayTaps[6][EffectModuleBlockFrames];
    float allpassWritten[12][EffectModuleBlockFrames];
    float outputs[6][EffectModuleBlockFrames];
};

/** Reads every tap of the tank; the taps of the odd allpass rings pass their shelves (states
    shelfStates[0], [2], ... [10]). */
template <class State>
void readReverbTank (State& s, const ReverbCutCoefficients& cut, float* shelfStates, ReverbTankBlock& t) noexcept
{
    for (int32_t j = 0; j < 12; ++j)
        readReverbRing (s.tankAllpassLines[j], reverbTankAllpassRing, s.tankAllpassWrite,
                        reverbRingTap (s.tankAllpassLengths[j], reverbTankAllpassRing), t.allpassTaps[j]);
    for (int32_t k = 0; k < 6; ++k)
        readReverbRing (s.tankDelayLines[k], reverbTankDelayRing, s.tankDelayWrite,
                        reverbRingTap (s.tankDelayLengths[k], reverbTankDelayRing), t.delayTaps[k]);
    for (int32_t k = 0; k < 6; ++k)
        for (int32_t n = 0; n < EffectModuleBlockFrames; ++n)
            t.allpassTaps[2 * k + 1][n] = runReverbHiCut (cut, shelfStates[2 * k], t.allpassTaps[2 * k + 1][n]);
}

inline void runReverbTankSection (ReverbTankBlock& t, int32_t k, const float* input, float diffusion, float gain) noexcept
{
    const float negative = diffusion * -1.0f;
    const float* plain = t.allpassTaps[2 * k];
    const float* shelved = t.allpassTaps[2 * k + 1];
    const float* feedback = t.delayTaps[(k + 5) % 6];
    for (int32_t n = 0; n < EffectModuleBlockFrames; ++n)
    {
        const float y1 = reverbAllpass (diffusion, input[n], plain[n], t.allpassWritten[2 * k][n]);
        const float w2 = ((gain * feedback[n]) - (negative * shelved[n])) + y1;
        t.allpassWritten[2 * k + 1][n] = w2;
        t.outputs[k][n] = (negative * w2) + shelved[n];
    }
}

template <class State>
void writeReverbTank (State& s, const ReverbTankBlock& t) noexcept
{
    for (int32_t j = 0; j < 12; ++j)
        writeReverbRing (s.tankAllpassLines[j], reverbTankAllpassRing, s.tankAllpassWrite, t.allpassWritten[j]);
    s.tankAllpassWrite = stepReverbRing (s.tankAllpassWrite, reverbTankAllpassRing);
    for (int32_t k = 0; k < 6; ++k)
        writeReverbRing (s.tankDelayLines[k], reverbTankDelayRing, s.tankDelayWrite, t.outputs[k]);
    s.tankDelayWrite = stepReverbRing (s.tankDelayWrite, reverbTankDelayRing);
}

//==============================================================================
/** The record of the stereo reverbs with a diffuser per side ("Reverb Large", "Reverb Medium",
    "Reverb Small"); their pre-delay rings differ in size. */
template <int32_t PreDelayCapacity>
struct RingReverbState
{
    static constexpr int32_t preDelayCapacity = PreDelayCapacity;

    float preDelayLine[PreDelayCapacity];              // interleaved: left at even, right at odd slots
    float diffuserLines[8][reverbDiffuserRing];        // 0 to 3 left, 4 to 7 right
    float tankAllpassLines[12][reverbTankAllpassRing]; // 2k and 2k + 1 belong to section k
    float tankDelayLines[6][reverbTankDelayRing];
    int32_t preDelayWrite;
    int32_t diffuserWrite;
    int32_t tankAllpassWrite;
    int32_t tankDelayWrite;
    float diffuserLengths[8];
    float tankDelayLengths[6];
    float tankAllpassLengths[12];
    ReverbCutCoefficients cut;
    float filterStates[16]; // 0, 2: lo- and hi-cut of the left side; 1, 3: of the right; 5 + 2k: shelf of section k
    float parameters[4 * reverbParameterCount];
};

template <int32_t C>
EffectParameterBlock parameterBlock (RingReverbState<C>& s)
{
    return effectParameterBlock (s.parameters, reverbParameterCount);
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
