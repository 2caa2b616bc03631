/*
 * Turns filter parameters into biquad coefficients and runs them in place over two channels. While
 * smooth is set, design only parks its result in pending and raises requestCount. process picks
 * that up at the end of a block that was not gliding, and the following blocks blend from the old
 * coefficients to the new. With smooth off, design writes current directly. Requests made during a
 * glide wait until it has ended, and only the latest one is used.
 */
#include "enginemodule/SmoothedBiquad.h"

#include <cmath>

namespace Zel::Y7M
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Decaying feedback would otherwise creep into denormal numbers, which many processors handle
// slowly. Once per block is enough, so process calls this after its loops.
void flushTiny (double& state) noexcept
{
    if (std::fabs (state) < 1e-15)
        state = 0.0;
}
} // namespace

SmoothedBiquad::SmoothedBiquad() noexcept
{
    smooth = false;
    design (0.5f, 1.0f, 0.0f, none, false);
    smooth = true;
}

void SmoothedBiquad::reset (float newSampleRate) noexcept
{
    leftS1 = leftS2 = rightS1 = rightS2 = 0.0;
    current = target = delta = pending = Coefficients {};
    active = activeAfterGlide = pendingActive = gliding = false;
    requestCount = appliedCount = 0;
    glidePosition = 0.0f;

    // Rates below 32000, and NaN, become 32000, which also keeps the division for glideRate away
    // from zero.
    sampleRate = newSampleRate > 32000.0f ? newSampleRate : 32000.0f;
    glideRate = 89.376f / sampleRate;

    // With smoothing off the pass-through lands in current at once instead of queuing a glide.
    // smooth is true afterwards whatever setSmooth chose before, so a caller wanting immediate
    // designs must switch it off again.
    smooth = false;
    design (0.5f, 1.0f, 0.0f, none, false);
    smooth = true;
}

void SmoothedBiquad::design (float f, float q, float gain, int32_t type, bool shouldBeActive) noexcept
{
    gain = gain < -48.0f ? -48.0f : (gain > 48.0f ? 48.0f : gain);
    // A gain within 0.1 dB of zero counts as exactly 0, which makes the peaking and shelving cases
    // below report no design and so leaves the filter inactive.
    if (gain > -0.1f && gain < 0.1f)
        gain = 0.0f;
    f = f < 0.0001f ? 0.0001f : (f > 0.999f ? 0.999f : f);
    q = q < 0.0004f ? 0.0004f : (q > 5.0f ? 5.0f : q);

    frequency = f;
    bandwidth = q;
    gainDb = gain;
    filterType = type;

    const float halfAngle = f * (float) pi * 0.5f;
    const float angle = f * (float) pi;
    const double cosH = std::cos ((double) halfAngle), sinH = std::sin ((double) halfAngle);
    const double cosW = std::cos ((double) angle), sinW = std::sin ((double) angle);

    double a1 = 0.0, a2 = 0.0, b0 = 1.0, b1 = 0.0, b2 = 0.0;
    bool designed = true;

    switch (type)
    {
        case lowPass1:
        case highPass1:
        {
            // Equals (1 - tan) / (1 + tan) of the half angle. At f = 0.5 the half angle is a
            // quarter of pi, u is about 0, and the low-pass becomes the mean of two neighbouring
            // samples.
            const double u = (cosH - sinH) / (cosH + sinH);
            a1 = u;
            const double gainHalf = type == lowPass1 ? (1.0 - u) / 2.0 : (1.0 + u) / 2.0;
            b0 = gainHalf;
            b1 = type == lowPass1 ? gainHalf : -gainHalf;
            break;
        }

        case lowPass2:
        case highPass2:
        {
            const double t = (q * sinW - 2.0) / (q * sinW + 2.0);
            a1 = cosW * (1.0 - t);
            a2 = t;
            // Scales the low-pass to unity gain at DC and the high-pass to unity at Nyquist. With
            // f = 0.5 and q = 1, t is -1/3 and v is 1/3: the b values sum to 4/3, as does 1 - a1 -
            // a2.
            const double v = type == lowPass2 ? (1.0 - a1 - t) / 4.0 : (1.0 + a1 - t) / 4.0;
            b0 = v;
            b1 = type == lowPass2 ? 2.0 * v : -2.0 * v;
            b2 = v;
            break;
        }

        case peaking:
        {
            const double v = std::pow (10.0, gain / 20.0);
            const double h = v - 1.0;
            const double b = q * sinH;
            // A cut puts v into t so that it exactly undoes a boost of the same size: its poles
            // fall on the boost's zeros.
            const double t = h > 0.0 ? (b - 1.0) / (b + 1.0) : (b - v) / (b + v);
            a1 = cosW * (1.0 - t);
            a2 = t;
            b0 = 1.0 + h * (1.0 + t) / 2.0;
            b1 = -a1;
            b2 = -(t + h * (1.0 + t) / 2.0);
            designed = gain != 0.0f;
            break;
        }

        case lowShelf:
        case highShelf:
        {
            // The shelf's gain is A squared, hence 40 rather than 20: +12 dB gives A of about 2
            // and a shelf of about 4.
            const double A = std::pow (10.0, gain / 40.0);
            const double c = cosW;
            const double s = std::sqrt (A) * q * sinW;

            if (type == lowShelf)
            {
                const double d = (A + 1.0) + (A - 1.0) * c + s;
                a1 = 2.0 * ((A - 1.0) + (A + 1.0) * c) / d;
                a2 = -((A + 1.0) + (A - 1.0) * c - s) / d;
                b0 = A * ((A + 1.0) - (A - 1.0) * c + s) / d;
                b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c) / d;
                b2 = A * ((A + 1.0) - (A - 1.0) * c - s) / d;
            }
            else
            {
                const double d = (A + 1.0) - (A - 1.0) * c + s;
                a1 = -2.0 * ((A - 1.0) - (A + 1.0) * c) / d;
                a2 = -((A + 1.0) - (A - 1.0) * c - s) / d;
                b0 = A * ((A + 1.0) + (A - 1.0) * c + s) / d;
                b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c) / d;
                b2 = A * ((A + 1.0) + (A - 1.0) * c - s) / d;
            }

            designed = gain != 0.0f;
            break;
        }

        default: designed = false; break;
    }

    const bool isActive = shouldBeActive && designed;

    Coefficients next;
    next.a1 = (float) a1;
    next.a2 = (float) a2;

    if (isActive)
    {
        next.b0 = (float) b0;
        next.b1 = (float) b1;
        next.b2 = (float) b2;
    }
    else
    {
        // Keeps the poles but cancels them, so a later glide to an active design starts from an
        // exact pass-through.
        next.b0 = 1.0f;
        next.b1 = -next.a1;
        next.b2 = -next.a2;
    }

    if (smooth)
    {
        pending = next;
        pendingActive = isActive;
        ++requestCount;
        return;
    }

    // Safe to reach during a glide: with delta at zero the remaining steps all yield the new
    // target. Setting pending too makes an older unapplied request end at this design rather than
    // its own.
    current = target = pending = next;
    delta = Coefficients { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    active = activeAfterGlide = isActive;
}

void SmoothedBiquad::filterSample (float& left, float& right) noexcept
{
    const double b0 = current.b0, b1 = current.b1, b2 = current.b2, a1 = current.a1, a2 = current.a2;

    const double xl = left;
    const double yl = b0 * xl + leftS1;
    // Feedback is added, so design stores a1 and a2 with the opposite sign to the usual
    // denominator form. This line needs the previous leftS2 and must come before its update.
    leftS1 = a1 * yl + b1 * xl + leftS2;
    leftS2 = a2 * yl + b2 * xl;
    left = (float) yl;

    const double xr = right;
    const double yr = b0 * xr + rightS1;
    rightS1 = a1 * yr + b1 * xr + rightS2;
    rightS2 = a2 * yr + b2 * xr;
    right = (float) yr;
}

void SmoothedBiquad::process (float* left, float* right, int32_t numSamples) noexcept
{
    if (gliding)
    {
        for (int32_t i = 0; i < numSamples; ++i)
        {
            // An exponential approach from 1 towards -0.2. At 48000 Hz glideRate is about 0.00186,
            // and zero is crossed after roughly 962 samples, about 20 ms.
            glidePosition += (glideGoal - glidePosition) * glideRate;
            if (glidePosition < 0.0f)
                glidePosition = 0.0f;

            current.b0 = target.b0 + glidePosition * delta.b0;
            current.b1 = target.b1 + glidePosition * delta.b1;
            current.b2 = target.b2 + glidePosition * delta.b2;
            current.a1 = target.a1 + glidePosition * delta.a1;
            current.a2 = target.a2 + glidePosition * delta.a2;

            filterSample (left[i], right[i]);
        }

        // The exact comparison works because the clamp assigns 0 and holds it there for the rest
        // of the block.
        if (glidePosition == 0.0f)
        {
            current = target;
            active = activeAfterGlide;
            gliding = false;
        }
    }
    else
    {
        if (active)
            for (int32_t i = 0; i < numSamples; ++i)
                filterSample (left[i], right[i]);

        if (requestCount != appliedCount)
        {
            target = pending;
            // Old minus new, so position 1 reproduces the old coefficients and position 0 the new
            // ones.
            delta.b0 = current.b0 - pending.b0;
            delta.b1 = current.b1 - pending.b1;
            delta.b2 = current.b2 - pending.b2;
            delta.a1 = current.a1 - pending.a1;
            delta.a2 = current.a2 - pending.a2;
            appliedCount = requestCount;
            activeAfterGlide = pendingActive;
            glidePosition = 1.0f;
            gliding = true;
        }
    }

    flushTiny (leftS1);
    flushTiny (leftS2);
    flushTiny (rightS1);
    flushTiny (rightS2);
}
} // namespace Zel::Y7M
