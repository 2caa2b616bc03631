#pragma once

// LFO wave tables, the tempo-synced and free-running LFOs, the delay-time crossfade gate and
// the sanitised reads of the host-written sync block, shared by the modulated and delay modules.

#include "fxmodules/EffectModule.h"

#include <array>
#include <cstdint>
#include <initializer_list>

namespace fxlib
{

constexpr int lfoTableSize = 1024;

extern const std::array<float, lfoTableSize> lfoSineTable;     // sin (2 pi i / 1024)
extern const std::array<float, lfoTableSize> lfoTriangleTable; // peaks +-1024/1025

using LfoWave = float (*) (float phase);

/** Table reads at a phase in cycles: truncated, masked, no interpolation (negative phases wrap). */
float lfoSine (float phase);
float lfoTriangle (float phase);

//==============================================================================
/** Tempo-synced LFO: its phase comes from the sync block; a new division fades in over 100
    blocks instead of jumping. */
struct SyncLfo
{
    LfoWave wave;
    int32_t current;   // division code playing (faded out during a change)
    int32_t next;      // division code fading in; equals current when settled
    int32_t requested; // division code the parameter asks for
    float fade;        // weight of current's wave
    float fadeTarget;  // 1 settled, 0 while a change runs
};

/** Once per block, before the block's reads. */
void syncLfoStep (SyncLfo* lfo);

/** The wave of this block at a phase offset, crossfaded while a division change runs. */
float syncLfoValue (const SyncBlock* sync, const SyncLfo* lfo, float offset);

/** The division parameter's update: a new request, taken at once while nothing plays yet. */
void syncLfoRequest (SyncLfo* lfo, int32_t code);

/** Reset and snap: the division plays at once, no fade. */
void syncLfoSettle (SyncLfo* lfo, LfoWave wave, int32_t code);

//==============================================================================
/** Crossfade between a read at the old and at the new delay time (samples). */
struct DelayTimeGate
{
    float incoming;   // time fading in; equals current when settled
    float current;    // time fading out; the only one read when settled
    float requested;  // time the module asks for
    float fade;       // weight of the read at current
    float fadeTarget; // 1 settled, 0 while a change runs
};

/** Once per block, before the block's reads; the fade follows effectModuleSmoothing. */
void delayTimeGateStep (DelayTimeGate* gate);

/** Reset and snap: settled at `time`. */
void delayTimeGateSettle (DelayTimeGate* gate, float time);

//==============================================================================
/** LFO of a module with its own rate. */
struct FreeLfo
{
    float phase;           // cycles, 0..1
    float blockIncrement;  // per 64-frame block
    float sampleIncrement; // per frame
    LfoWave wave;
};

inline float freeLfoValue (const FreeLfo& lfo) { return lfo.wave (lfo.phase); }

/** After the block: one block's phase advance, wrapped by a single subtraction. */
inline void freeLfoAdvance (FreeLfo* lfo)
{
    float p = lfo->phase + lfo->blockIncrement;
    if (p >= 1.0f)
        p -= 1.0f;
    lfo->phase = p;
}

/** lfoRateTable read at rate position x (0..1) on a module's scale: linear interpolation at
    x * scale * 1024. Positions outside the table are held at its ends. */
float lfoRateRead (float x, float scale);

/** The update of a rate position x on a module's scale: every LFO given runs at the new
    per-frame increment, which comes back for the module to keep for its reset. */
inline float setFreeLfoRate (float x, float scale, std::initializer_list<FreeLfo*> lfos)
{
    const float increment = lfoRateRead (x, scale) * 0.03125f;
    for (FreeLfo* lfo : lfos)
    {
        lfo->sampleIncrement = increment;
        lfo->blockIncrement = increment * 64.0f;
    }
    return increment;
}

/** Reset: the LFO starts again at `phase`, `increment` per frame, with its own wave. */
inline void restartFreeLfo (FreeLfo& lfo, float phase, float increment) { lfo = { phase, increment * 64.0f, increment, lfo.wave }; }

//==============================================================================
// The sync block is written by the host: what a module reads from it is made safe here, so
// that valid blocks pass unchanged and nothing else can reach an integer conversion.

constexpr int32_t syncBlockPhaseCount = 48;
constexpr int32_t syncBlockDelayCount = 18;

/** Phase of division `code` in [0, 1); code 0 and non-finite phases read 0. */
float syncBlockPhase (const SyncBlock* sync, int32_t code);

/** Length of division `code` in samples, clamped to [0, capacity - 2]; non-finite reads 0. */
float syncBlockDelay (const SyncBlock* sync, int32_t code, int32_t capacity);

} // namespace fxlib
