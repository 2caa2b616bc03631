#pragma once

// The library's delay lines: power-of-two rings inside the module state, written backwards one
// 64-sample block (or one sample) at a time. A watermark stands in for clearing megabytes on
// reset: positions below `unwritten` have not been written since and read as 0.

#include "fxmodules/ModulationHelpers.h"

#include <cstdint>

namespace fxlib
{

struct DelayLine
{
    int32_t writeIndex; // next position to be written; moves down by one per sample
    int32_t capacity;   // a power of two, 2^12 .. 2^21
    float* buffer;      // capacity floats inside the owning state
    int32_t unwritten;  // positions below it read as 0
};

constexpr int32_t delayLineShortCapacity = 524288; // 2^19
constexpr int32_t delayLineLongCapacity = 2097152; // 2^21

/** A block read may not reach positions the current block has not written yet: shorter
    delays read at this one (a block plus the interpolation's second sample). */
constexpr float delayLineMinimumDelay = 65.0f;

/** Starts a line over `buffer` without clearing it: every position reads as 0 until written. */
void delayLineReset (DelayLine* line, float* buffer, int32_t capacity);

/** Stores block[0..63] downwards from writeIndex; returns the new watermark. */
int32_t delayLineWrite (DelayLine* line, const float* block);

/** The block read at delay t: frame n interpolates between the samples int(t) - 1 and int(t)
    before its own input (weight t - int(t) on the older one). */
void delayLineRead (const DelayLine* line, float* out, float t);

/** The same read; kept as the long lines' name (the mask always follows the capacity). */
void delayLineReadLong (const DelayLine* line, float* out, float t);

/** Through a gate: fade * read (current) + (1 - fade) * read (incoming) while a change runs. */
void delayLineReadFaded (const DelayLine* line, float* out, const DelayTimeGate* gate);
void delayLineReadLongFaded (const DelayLine* line, float* out, const DelayTimeGate* gate);

/** Block reads at `from` and `to`, blended over the block with weight n / 64 on `to`. */
void delayLineReadSwitching (const DelayLine* line, float* out, float from, float to);

/** Sample at position (writeIndex - frame + int(d)) and the one after, weight d - int(d) on the
    later: one sample further back than the block read at the same delay. Per-sample modules
    (frame 0, writing one sample at a time) take it as it is; block modules read through
    delayLineGlideRead, which keeps the minimum delay. */
inline float delayLineTap (const DelayLine* line, float d, int32_t frame)
{
    const int32_t mask = line->capacity - 1;
    const int32_t whole = saturatingInt32 (d);
    const float f = d - static_cast<float> (whole);
    const int32_t p = (line->writeIndex - frame + whole) & mask;
    const int32_t q = (p + 1) & mask;
    const float a = p >= line->unwritten ? line->buffer[p] : 0.0f;
    const float b = q >= line->unwritten ? line->buffer[q] : 0.0f;
    return (a * (1.0f - f)) + (b * f);
}

/** delayLineTap (frame 0) with the delay held inside the ring: a swept tap that would reach
    past the oldest sample (or ahead of the newest) reads the end instead of wrapping round. */
inline float delayLineTapWithin (const DelayLine* line, float d)
{
    const float longest = static_cast<float> (line->capacity - 2);
    const float held = d > 0.0f ? (d < longest ? d : longest) : 0.0f; // NaN reads 0
    return delayLineTap (line, held, 0);
}

/** delayLineTap for frame n of a block that is written after it is read. */
inline float delayLineGlideRead (const DelayLine* line, float d, int32_t frame)
{
    return delayLineTap (line, d >= delayLineMinimumDelay ? d : delayLineMinimumDelay, frame);
}

/** A block of both lines read at a delay that glides each frame from `delay` towards `target`
    (d = pole d + (1 - pole) target); returns the delay the glide reached. */
inline float delayLineGlideReadStereo (const DelayLine* left, const DelayLine* right, float delay, float target, float pole, float* outLeft,
                                       float* outRight)
{
    float d = delay;
    for (int32_t n = 0; n < EffectModuleBlockFrames; ++n)
    {
        d = (pole * d) + ((1.0f - pole) * target);
        outLeft[n] = delayLineGlideRead (left, d, n);
        outRight[n] = delayLineGlideRead (right, d, n);
    }
    return d;
}

/** Per-sample write: the value at writeIndex, then writeIndex and the watermark move down. */
inline void delayLineWriteSample (DelayLine* line, float v)
{
    line->buffer[line->writeIndex] = v;
    line->writeIndex = (line->writeIndex - 1) & (line->capacity - 1);
    if (line->unwritten > 0)
        --line->unwritten;
}

} // namespace fxlib
