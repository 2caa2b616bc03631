#pragma once

#include "engine/KalixVoice.h"

#include <cstdint>

// Helpers of the drawbar, FM and wavetable generators (KalixRenderersSynth.cpp) that the analog
// generators share and the tests check on their own.
namespace SynthRenderers
{
// Start-phase factors of the nine wavetable oscillators (times the random-phase amount).
extern const float phaseSpreadFactors[9];

// The smallest mip level k whose wave (2^(11 - k) + 1 samples) the increment crosses in at most
// 65535 units of 2^-15 per sample; 11 at most.
int mipLevelFor (int32_t increment) noexcept;

// Wave (clamped to 0..127) of a mip level inside a wavetable item.
const uint8_t* waveAt (const uint8_t* item, int level, int wave) noexcept;

// Sample index of a wave plus a 15-bit fraction toward the next, each sample XOR the aliasing
// value, as -1..1.
float readWave (const uint8_t* wave, int index, int32_t fraction, int16_t aliasing) noexcept;

// The FM operator's signal p - p^3, p = phase / 2^22 - 1, over a 23-bit phase.
float fmOperator (int32_t phase) noexcept;
// The carrier's sine-like shape over its phase -1..1.
float fmCarrierShape (float e) noexcept;
} // namespace SynthRenderers

// One step of the voice filter on one channel (the state-variable filter every renderer uses),
// with the voice's current coefficients. withStage2 runs the second two-pole stage.
inline void voiceFilterStep (KalixVoice& v, KalixVoice::FilterState& s, float x, bool withStage2) noexcept
{
    s.step (x, v.bandCoefficient, v.lowCoefficient, v.damping, v.stage2Coefficient, withStage2);
}
