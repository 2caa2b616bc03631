/*
 * Stores and reads power-of-two delay rings in blocks of 64 frames. Samples go to falling
 * positions, so a longer delay is a higher index and the mask handles the wrap. Block reads count
 * from the writeIndex at the start of the block, so they belong before that block's write. Reset
 * clears nothing; it raises the watermark, and reads below it return 0.
 */
#include "fxmodules/DelayLine.h"

namespace fxlib
{
namespace
{
constexpr int blockFrames = EffectModuleBlockFrames;

/** Whole and fractional part of a block read's delay, at least the minimum. */
struct ReadPoint
{
    int32_t whole;
    float fraction;
};

inline ReadPoint readPoint (float t)
{
    // At 65, frame 63 interpolates writeIndex + 2 and writeIndex + 1, the newest stored sample; at
    // 64 it would touch writeIndex itself, which is not written yet.
    if (! (t >= delayLineMinimumDelay)) // also NaN
        t = delayLineMinimumDelay;
    const int32_t whole = saturatingInt32 (t);
    return { whole, t - static_cast<float> (whole) };
}

inline float sampleAt (const DelayLine* line, int32_t i) { return i >= line->unwritten ? line->buffer[i] : 0.0f; }

inline float readFrame (const DelayLine* line, ReadPoint r, int32_t n)
{
    const int32_t mask = line->capacity - 1;
    const int32_t p = (line->writeIndex + r.whole - n) & mask;
    return (sampleAt (line, (p - 1) & mask) * (1.0f - r.fraction)) + (sampleAt (line, p) * r.fraction);
}
} // namespace

void delayLineReset (DelayLine* line, float* buffer, int32_t capacity)
{
    // Starting at the top keeps the written positions one unbroken run up to the end, which a
    // single watermark can describe.
    line->writeIndex = capacity - 1;
    line->capacity = capacity;
    line->buffer = buffer;
    line->unwritten = capacity; // the position about to be written has not been written yet
}

int32_t delayLineWrite (DelayLine* line, const float* block)
{
    const int32_t mask = line->capacity - 1;
    int32_t w = line->writeIndex;
    for (int n = 0; n < blockFrames; ++n)
    {
        line->buffer[w] = block[n];
        w = (w - 1) & mask;
    }
    line->writeIndex = w;
    // The first block of a 4096-sample line brings this to 4032; at 0 the whole ring is readable
    // and it stays there.
    line->unwritten = line->unwritten > blockFrames ? line->unwritten - blockFrames : 0;
    return line->unwritten;
}

void delayLineRead (const DelayLine* line, float* out, float t)
{
    const ReadPoint r = readPoint (t);
    for (int32_t n = 0; n < blockFrames; ++n)
        out[n] = readFrame (line, r, n);
}

void delayLineReadLong (const DelayLine* line, float* out, float t) { delayLineRead (line, out, t); }

void delayLineReadFaded (const DelayLine* line, float* out, const DelayTimeGate* gate)
{
    if (gate->current == gate->incoming)
    {
        delayLineRead (line, out, gate->current);
        return;
    }
    const ReadPoint a = readPoint (gate->current);
    const ReadPoint b = readPoint (gate->incoming);
    const float g = gate->fade;
    for (int32_t n = 0; n < blockFrames; ++n)
        out[n] = (readFrame (line, a, n) * g) + (readFrame (line, b, n) * (1.0f - g));
}

void delayLineReadLongFaded (const DelayLine* line, float* out, const DelayTimeGate* gate) { delayLineReadFaded (line, out, gate); }

void delayLineReadSwitching (const DelayLine* line, float* out, float from, float to)
{
    const ReadPoint a = readPoint (from);
    const ReadPoint b = readPoint (to);
    for (int32_t n = 0; n < blockFrames; ++n)
    {
        // Ends at 63/64, so `to` gets full weight only once a following block reads there alone.
        const float w = static_cast<float> (n) / 64.0f;
        out[n] = (w * readFrame (line, b, n)) + ((1.0f - w) * readFrame (line, a, n));
    }
}

} // namespace fxlib
