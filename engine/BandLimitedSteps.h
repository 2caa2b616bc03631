#pragma once

// The band-limited impulse that the analog oscillators write at every discontinuity of their
// waveforms: one minimum-phase impulse of unit area, 32 taps long, oversampled 64 times. Entry
// 64k + p is tap k at sub-sample phase p. Integrated, a train of them is a band-limited step, so a
// saw or pulse built from the impulses has its aliasing suppressed.
namespace BandLimitedSteps
{
constexpr int numTaps = 32;
constexpr int numPhases = 64;
constexpr int tableSize = numTaps * numPhases; // 2048

// The 2048 entries, built once at load. The entry before the first (index -1) is 0, and zeros
// follow the last, so an interpolated read at any phase 0..64 of any tap stays inside.
const float* table() noexcept;

// Adds an impulse of the given amplitude into a 32-float correction ring. index is the ring
// position of the current sample (the voice's tick countdown), fraction how far into this sample
// the discontinuity lies (clamped to 0..1). Tap k lands at ring[(index - k) mod 32], so the ring
// holds the next 32 samples of correction, aligned with the countdown.
void addBandLimitedImpulse (float* ring, int index, float fraction, float amplitude) noexcept;
} // namespace BandLimitedSteps
