#pragma once

#include "helpers/KalixHelpers.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

// Small pieces shared by several insert effects: the bound for caller-provided text buffers,
// clamps, safe index computation, delay lines written backwards, the sweep rate, the warped
// one-pole coefficient and the gliding biquad.
namespace fx
{
// Every name and value text an effect writes is cut to this many bytes including the NUL; the
// host's buffers are at least this large (the base's by-kind texts use the same bound).
constexpr int textSize = 32;

// The value a text is asked for: -1 stands for the position's current value.
template <typename Effect>
inline float askedValue (const Effect& effect, int index, float value) noexcept
{
    return (index >= 0 && index < Effect::numParameters && value == -1.0f) ? effect.values[index] : value;
}

// The one writer of every name and value text: a fixed text, or one number in a printf format
// (written with '.' in every locale), cut to the buffer every caller of the name and text queries
// holds.
inline void copyText (char* out, const char* text) noexcept { platform::formatText (out, textSize, "%s", text); }
inline void writeNumber (char* out, const char* format, double x) noexcept { platform::formatText (out, textSize, format, x); }

// Moves a buffer index down by one, wrapping from -1 to the top.
inline void moveDown (int& position, int length) noexcept
{
    if (--position < 0)
        position = length - 1;
}

// Sizes a buffer to n floats (reallocating only when the size changes) and clears it.
inline void resizeCleared (std::vector<float>& buffer, int n)
{
    if ((int) buffer.size() != n)
        buffer.assign ((size_t) n, 0.0f);
    else
        std::fill (buffer.begin(), buffer.end(), 0.0f);
}

// The rate of the modulation sweeps (choruses, flangers, phasers, the grain delay's oscillator):
// 0.05 Hz at 0 to 20 Hz at 1, exponential in v limited to 0..1.
inline float sweepRate (float v) noexcept { return std::exp (5.99146f * kalix::clampUnit (v) - 2.99573f); }

constexpr float pi = 3.14159265358979f;
constexpr float twoPi = 6.28318530717959f;

// x limited to -1..1; NaN gives 1. (kalix::clampUnit limits to 0..1.)
inline float clampBipolar (float x) noexcept { return std::max (-1.0f, std::min (1.0f, x)); }

// ±2 keeping the sign for |x| ≥ 2, else x: the saturators' input bound.
inline float clampTwo (float x) noexcept { return std::fabs (x) >= 2.0f ? std::copysign (2.0f, x) : x; }

// Left and right side by side in lanes 0 and 1 (2 and 3 idle). Lanes see only element-wise IEEE
// single-precision operations in the scalar code's order (no contraction, no fast-math), so each
// lane computes bit for bit what the scalar code does.
typedef float StereoLanes __attribute__ ((vector_size (16)));
typedef int StereoLaneMask __attribute__ ((vector_size (16)));

inline StereoLanes loadStereo (const float* frame) noexcept { return StereoLanes { frame[0], frame[1], 0.0f, 0.0f }; }

// clampBipolar in each lane (the same comparisons, so NaN gives 1 too).
inline StereoLanes clampBipolar (StereoLanes x) noexcept
{
    const StereoLanes one = { 1.0f, 1.0f, 1.0f, 1.0f }, minusOne = -one;
    const StereoLanes upper = x < one ? x : one;
    return minusOne < upper ? upper : minusOne;
}

// clampTwo in each lane, without branches.
inline StereoLanes clampTwo (StereoLanes x) noexcept
{
    const StereoLaneMask signBit = { INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN };
    const StereoLanes two = { 2.0f, 2.0f, 2.0f, 2.0f };
    const StereoLaneMask bits = (StereoLaneMask) x;
    const StereoLanes magnitude = (StereoLanes) (bits & ~signBit);
    const StereoLanes signedTwo = (StereoLanes) ((bits & signBit) | (StereoLaneMask) two);
    return magnitude >= two ? signedTwo : x;
}

// int(x) clamped to lo..hi; NaN gives lo. Any table index computed from a host value goes
// through here so that out-of-range values cannot read past a table.
inline int clampedIndex (double x, int lo, int hi) noexcept
{
    if (! (x >= (double) lo))
        return lo;
    if (x >= (double) hi)
        return hi;
    return (int) x;
}

// A beat length from the engine's beats per sample (or per second): the reciprocal, or the last
// usable length when the host reports a tempo of 0, a negative one or none at all.
inline float beatLength (float beatsPerUnit, float previous) noexcept
{
    const float length = 1.0f / beatsPerUnit;
    return (std::isfinite (length) && length > 0.0f) ? length : previous;
}

// Halves a tempo-synced length while tooLong says it does not fit. A nearly stopped tempo gives a
// huge but finite length; a bounded number of halvings brings any finite double below any positive
// limit, so this always ends. Lengths that are not finite or are negative give 0.
template <typename TooLong>
inline double halveWhile (double length, TooLong tooLong) noexcept
{
    if (! (std::isfinite (length) && length >= 0.0))
        return 0.0;
    for (int i = 0; i < 2200 && tooLong (length); ++i)
        length *= 0.5;
    return length;
}

// The suite's warped one-pole coefficient c(f) = ((d² − d)·17.7 + 2π)·d, d = f / fs.
inline float warpedOnePole (float frequency, float rate) noexcept
{
    const float d = frequency / rate;
    return ((d * d - d) * 17.7f + twoPi) * d;
}

// A direct-form II biquad whose coefficients glide 1 % per sample towards their targets after a
// redesign, so that parameter changes do not click.
struct GlidingBiquad
{
    float tb0 = 1.0f, tb1 = 0.0f, tb2 = 0.0f, ta1 = 0.0f, ta2 = 0.0f; // targets (a0 = 1)
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;      // current
    float w1 = 0.0f, w2 = 0.0f;
    bool gliding = false;

    void setTargets (float nb0, float nb1, float nb2, float na1, float na2) noexcept
    {
        tb0 = nb0;
        tb1 = nb1;
        tb2 = nb2;
        ta1 = na1;
        ta2 = na2;
    }

    // Current coefficients jump to the targets and the state is cleared.
    void reset() noexcept
    {
        b0 = tb0;
        b1 = tb1;
        b2 = tb2;
        a1 = ta1;
        a2 = ta2;
        w1 = w2 = 0.0f;
        gliding = false;
    }

    void copyTargetsFrom (const GlidingBiquad& other) noexcept { setTargets (other.tb0, other.tb1, other.tb2, other.ta1, other.ta2); }

    float process (float x) noexcept
    {
        if (gliding)
        {
            b0 += (tb0 - b0) * 0.01f;
            b1 += (tb1 - b1) * 0.01f;
            b2 += (tb2 - b2) * 0.01f;
            a1 += (ta1 - a1) * 0.01f;
            a2 += (ta2 - a2) * 0.01f;
            if (std::fabs (tb0 - b0) < 1e-4f && std::fabs (tb1 - b1) < 1e-4f && std::fabs (tb2 - b2) < 1e-4f && std::fabs (ta1 - a1) < 1e-4f
                && std::fabs (ta2 - a2) < 1e-4f)
                gliding = false;
        }
        const float w = x - a1 * w1 - a2 * w2;
        const float y = b0 * w + b1 * w1 + b2 * w2;
        w2 = w1;
        w1 = w;
        return y;
    }
};

enum class BiquadShape
{
    peak,
    lowShelf,
    highShelf
};

// Peak and shelf designs after the well-known cookbook formulas, with linear gain g (A = √g),
// quality q and an output gain k folded into the numerator. The frequency is kept below Nyquist,
// where the formulas turn unstable (model or shelf corners above half of a low sample rate).
// With reset the filter jumps to the new coefficients and clears its state, else it glides.
inline void designBiquad (GlidingBiquad& f, BiquadShape shape, float frequency, float g, float q, float k, float rate,
                          bool resetFilter) noexcept
{
    const double freq = std::fmin ((double) frequency, 0.49 * (double) rate);
    const double w = 2.0 * 3.14159265358979323846 * freq / (double) rate;
    const double cs = std::cos (w), sn = std::sin (w);
    const double A = std::sqrt ((double) g);
    double b0, b1, b2, a0, a1, a2;

    if (shape == BiquadShape::peak)
    {
        const double alpha = sn / (2.0 * q);
        a0 = 1.0 + alpha / A;
        b0 = (1.0 + alpha * A) * k;
        b1 = -2.0 * cs * k;
        b2 = (1.0 - alpha * A) * k;
        a1 = -2.0 * cs;
        a2 = 1.0 - alpha / A;
    }
    else
    {
        const double beta = std::sqrt (A) * sn / q;
        if (shape == BiquadShape::lowShelf)
        {
            a0 = (A + 1.0) + (A - 1.0) * cs + beta;
            b0 = A * ((A + 1.0) - (A - 1.0) * cs + beta) * k;
            b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cs) * k;
            b2 = A * ((A + 1.0) - (A - 1.0) * cs - beta) * k;
            a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cs);
            a2 = (A + 1.0) + (A - 1.0) * cs - beta;
        }
        else
        {
            a0 = (A + 1.0) - (A - 1.0) * cs + beta;
            b0 = A * ((A + 1.0) + (A - 1.0) * cs + beta) * k;
            b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cs) * k;
            b2 = A * ((A + 1.0) + (A - 1.0) * cs - beta) * k;
            a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cs);
            a2 = (A + 1.0) - (A - 1.0) * cs - beta;
        }
    }

    f.setTargets ((float) (b0 / a0), (float) (b1 / a0), (float) (b2 / a0), (float) (a1 / a0), (float) (a2 / a0));
    if (resetFilter)
        f.reset();
    else
        f.gliding = true;
}
} // namespace fx
