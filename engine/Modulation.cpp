/*
 * Computes control-rate modulation: an oscillator stepped tick by tick, slot operators that read
 * inputs through pointers and write into a destination, and gain tables for key or velocity
 * ranges. setShape must come before tick, which carries on from the shape, half, phase and slope
 * it leaves. ModOperator::process keeps its memory between ticks in lastOutput and state; some
 * kinds scale what the destination already holds, so the order in which slots run matters.
 */
#include "engine/Modulation.h"

#include "helpers/KalixHelpers.h"
#include "platform/CRand.h"

#include <cmath>

namespace mk = ModOperatorKind;
namespace mm = ModulationModifier;

namespace
{
constexpr float pi = 3.14159265358979f;
constexpr float twoPi = 6.28318530717959f;

// Folds a value back at the limits, so 1.1 becomes 0.9. One fold is enough for inputs from -3 to
// 3.
float reflectDrift (float t) noexcept
{
    if (t > 1.0f)
        return 2.0f - t;
    if (t < -1.0f)
        return -2.0f - t;
    return t;
}
} // namespace

// Value is not cleared first, so shapes without a start level, such as 6 and 8, go on from the
// previous output. A cycleFraction of 0.75 gives phase 1.5, stored as half 1 and phase 0.5.
float LfoState::setShape (float cycleFraction, int selector, platform::CRand& random) noexcept
{
    shape = selector;
    phase = 2.0f * cycleFraction;
    // Starts the triangle a quarter cycle ahead, so that fraction 0 gives value 0 and rising, in
    // step with the sine.
    if (selector == 3)
        phase = std::fmod (phase + 0.5f, 2.0f);
    half = 0;
    if (phase >= 1.0f)
    {
        half = 1;
        phase -= 1.0f;
    }
    slope = 0.0f;

    switch (selector)
    {
        case 0: value = 0.0f; break;
        case 1: value = 1.0f; break;
        case 2:
            value = std::sin (pi * phase);
            if (half == 1)
                value = -value;
            break;
        case 3:
            if (half == 0)
            {
                value = 2.0f * phase - 1.0f;
                slope = 2.0f;
            }
            else
            {
                value = 1.0f - 2.0f * phase;
                slope = -2.0f;
            }
            break;
        case 4:
            value = half == 0 ? 1.0f - phase : -phase;
            slope = -1.0f;
            break;
        case 5: value = half == 0 ? 1.0f : -1.0f; break;
        case 7:
            if (half == 1)
                value = -1.0f;
            break;
        // This slope reaches the drawn target after one full phase unit; a start at phase 0.5
        // covers about half the way before tick draws again.
        case 8: slope = kalix::randomBipolar (random) - value; break;
        case 9:
        {
            const float t = reflectDrift (value + 0.2f * kalix::randomBipolar (random));
            slope = t - value;
            break;
        }
        default: break; // 6 and 10-15 keep their value
    }
    return value;
}

// One call handles a single half boundary, so the increment must not exceed 1 if phase is to end
// up below 1.
float LfoState::tick (float increment, platform::CRand& random) noexcept
{
    phase += increment;

    if (shape == 2)
    {
        if (phase >= 1.0f)
        {
            phase -= 1.0f;
            half ^= 1;
        }
        const float s = std::sin (pi * phase);
        return half == 1 ? -s : s;
    }

    value += increment * slope;
    if (phase < 1.0f)
        return value;

    slope = 0.0f;
    half ^= 1;
    phase -= 1.0f;

    switch (shape)
    {
        case 0: value = 0.0f; break;
        case 1: value = 1.0f; break;
        case 3:
            if (half == 1)
            {
                // Restarts from the phase left over, not from the peak, so rounding errors do not
                // build up: 0.1 left over gives 0.8.
                slope = -2.0f;
                value = 1.0f - 2.0f * phase;
            }
            else
            {
                slope = 2.0f;
                value = 2.0f * phase - 1.0f;
            }
            break;
        case 4:
            value = half == 1 ? -phase : 1.0f - phase;
            slope = -1.0f;
            break;
        case 5: value = half == 1 ? -1.0f : 1.0f; break;
        case 6:
            value += 0.5f + kalix::randomUnipolar (random);
            if (value > 1.0f)
                value -= 2.0f;
            break;
        case 7: value = half == 1 ? -1.0f : kalix::randomUnipolar (random); break;
        case 8: slope = kalix::randomBipolar (random) - value; break;
        case 9:
        {
            // A small random step from where the output stands now: 0.95 with a draw of 1 aims at
            // 1.15, folded to 0.85.
            const float t = reflectDrift (value + 0.2f * kalix::randomBipolar (random));
            slope = t - value;
            break;
        }
        default: break;
    }
    return value;
}

void ModOperator::init (float* spare) noexcept
{
    scaleSource = spare;
    source = spare;
    destination = spare;
    offset = 0.0f;
    lastOutput = 0.0f;
    state = 0.0f;
}

// O and S refer to the members, so what a case assigns lasts into the next tick. Cases that break
// share the final add of O times depth; those that return have already written the destination.
void ModOperator::process (platform::CRand& random) noexcept
{
    const float x = *scaleSource;
    const float s = *source;
    const float P = offset;
    const float D = depth;
    float& O = lastOutput;
    float& S = state;

    switch (kind)
    {
        case mk::plain: O = 0.0f; break;
        case mk::kindOf (mm::add): O = x + P; break;
        case mk::kindOf (mm::multiply): O = x * P; break;
        case mk::kindOf (mm::drive): O = std::fmin (1.0f, std::fmax (-1.0f, x * P)); break;
        case mk::kindOf (mm::clipPlus): O = std::fmin (P, x); break;
        case mk::kindOf (mm::clipMinus): O = std::fmax (P, x); break;
        case mk::kindOf (mm::rectPlus): O = x > P ? 2.0f * P - x : x; break;
        case mk::kindOf (mm::rectMinus): O = x < P ? 2.0f * P - x : x; break;
        case mk::kindOf (mm::curve): O = x + P * x * (x * x - 1.0f); break;
        case mk::kindOf (mm::sine): O = std::sin (x * P); break;
        case mk::kindOf (mm::exp): O = std::exp (x * P); break;
        // The threshold is about e to the power -10, so the floor of -10 meets the curve without a
        // jump.
        case mk::kindOf (mm::log): O = (x + P > 4.54e-5f) ? std::log (x + P) : -10.0f; break;
        case mk::kindOf (mm::switchOver): O = x > P ? 1.0f : 0.0f; break;
        // Here S is a constant step size, not running state. With P 4 and S 0.25, an input of 0.3
        // gives 0.25, and 0.375 in the next case.
        case mk::quantRound: O = std::floor (x * P + 0.5f) * S; break;
        case mk::quantMid: O = (std::floor (x * P) + 0.5f) * S; break;
        // S counts down by P and wraps on passing zero: from 0 with P 0.25, the first tick
        // samples, then each fourth tick after it.
        case mk::kindOf (mm::sampleHold):
            S -= P;
            if (S < 0.0f)
            {
                S += 1.0f;
                O = x;
            }
            break;
        // O chases the target S. The constant P added to the proportional part carries it past the
        // target, which is what triggers a new draw.
        case mk::kindOf (mm::drift):
        {
            float next;
            if (S > O)
            {
                next = O + (S - O) * P + P;
                if (next > S)
                    S = kalix::randomBipolar (random);
            }
            else
            {
                next = O + (S - O) * P - P;
                if (next < S)
                    S = kalix::randomBipolar (random);
            }
            O = next;
            *destination += x * D * O;
            return;
        }
        case mk::kindOf (mm::sineAmp):
            O = x * std::sin (S);
            S = std::fmod (S + P, twoPi);
            break;
        case mk::kindOf (mm::sineFreq):
            O = std::sin (S);
            S = std::fmod (S + P * std::pow (10.0f, x), twoPi);
            break;
        // Ramps and envelopes step their state on while it is below 1, then rest at their end.
        case mk::kindOf (mm::linRamp):
            if (S < 1.0f)
            {
                O = S * x;
                S += P;
            }
            else
                O = x;
            break;
        case mk::kindOf (mm::delayRamp):
            if (S < 1.0f)
            {
                // Through the first half O keeps its earlier value, 0 after init; at S 0.75 it is
                // half of x.
                if (S > 0.5f)
                    O = (2.0f * S - 1.0f) * x;
                S += P;
            }
            else
                O = x;
            break;
        case mk::kindOf (mm::expRamp):
            S = S + (1.0f - S) * P;
            O = S * x;
            break;
        // S grows by ratio, so a rise needs a positive starting state and P above 1; the 0 that
        // init leaves would stay 0.
        case mk::kindOf (mm::logRamp):
            if (S < 1.0f)
            {
                O = S * x;
                S = S * P;
            }
            else
                O = x;
            break;
        case mk::kindOf (mm::triEnv):
            if (S < 1.0f)
            {
                O = S < 0.5f ? 2.0f * x * S : 2.0f * x * (1.0f - S);
                S += P;
            }
            break;
        case mk::kindOf (mm::gateEnv):
            if (S < 1.0f)
            {
                O = x;
                S += P;
            }
            else
                O = 0.0f;
            break;
        case mk::kindOf (mm::logLag): O = O + (x - O) * P; break;
        case mk::kindOf (mm::linLag):
        {
            const float d = x - O;
            O += std::fmin (P, std::fmax (-P, d));
            break;
        }
        // Rises at once and decays by the fraction P. The tiny target keeps a decaying output out
        // of the slow denormal range.
        case mk::kindOf (mm::peakHold): O = x > O ? x : O + (1.0e-10f - O) * P; break;
        case mk::kindOf (mm::diffHold):
            O = O + (1.0e-10f - O) * P + x - S;
            S = x;
            break;
        case mk::kindOf (mm::crossFade): O = -8.0f * (x - P) * (x - P); break;
        case mk::clipPlusBelow: O = std::fmin (0.0f, x - P); break;
        case mk::clipMinusAbove: O = std::fmax (0.0f, x - P); break;
        case mk::scaleAmplitude:
            O = (s * D + P) * x;
            *destination = *destination * (1.0f + O);
            return;
        case mk::scaleAmplitudeByController:
            O = P * (2.0f * x - 1.0f);
            *destination = *destination * (1.0f + O);
            return;
        case mk::scaleAmplitudeByExpression:
        {
            // With s 0 and P 0.5, x 0 gives a gain of 0.5 and x 1 gives 1; P -0.5 swaps the two.
            const float c = x * s * D + P;
            O = c > 0.0f ? 1.0f + c * (x - 1.0f) : 1.0f + c * x;
            *destination = *destination * O;
            return;
        }
        // The ramps and envelopes run the other way.
        case mk::kindOf (mm::linRamp) + mk::inverted:
            if (S < 1.0f)
            {
                O = x * (1.0f - S);
                S += P;
            }
            else
                O = 0.0f;
            break;
        case mk::kindOf (mm::delayRamp) + mk::inverted:
            if (S < 1.0f)
            {
                O = S > 0.5f ? (2.0f - 2.0f * S) * x : x;
                S += P;
            }
            else
                O = 0.0f;
            break;
        case mk::kindOf (mm::expRamp) + mk::inverted:
            S = S + (1.0f - S) * P;
            O = x * (1.0f - S);
            break;
        case mk::kindOf (mm::logRamp) + mk::inverted:
            if (S < 1.0f)
            {
                O = x * (1.0f - S);
                S = S * P;
            }
            break;
        case mk::kindOf (mm::triEnv) + mk::inverted:
            if (S < 1.0f)
            {
                O = S < 0.5f ? 2.0f * x * (0.5f - S) : 2.0f * x * (S - 0.5f);
                S += P;
            }
            else
                O = x;
            break;
        case mk::kindOf (mm::gateEnv) + mk::inverted:
            if (S < 1.0f)
            {
                O = 0.0f;
                S += P;
            }
            else
                O = x;
            break;
        default: break; // output stays
    }
    *destination += O * D;
}

ZoneGainShape zoneGainShape (const float settings[3]) noexcept
{
    const float fade = settings[2];
    // Scaling by 127.9 before truncating lets a setting of 1 reach 127. The fade is squared, so 0
    // gives step 10000, 0.5 gives 312 and 1 gives 78; the added 1 prevents division by zero.
    return { kalix::truncToInt (settings[0] * 127.9f), kalix::truncToInt (settings[1] * 127.9f),
             10000 / (1 + (long long) kalix::truncToInt (127.9f * fade * fade)) };
}

void updateZoneGainTable (int16_t table[128], const float settings[3], ZoneGainShape& built) noexcept
{
    const auto shape = zoneGainShape (settings);
    // A default built holds -1 values that settings from 0 to 1 cannot produce, so the first call
    // builds. Keep one built per table, or a stale table passes as current.
    if (shape == built)
        return;
    buildZoneGainTable (table, settings);
    built = shape;
}

void buildZoneGainTable (int16_t table[128], const float settings[3]) noexcept
{
    const auto shape = zoneGainShape (settings);
    const long long L = shape.low, H = shape.high, k = shape.fadeStep;

    auto clampGain = [] (long long g) { return (int16_t) (g < 0 ? 0 : (g > 10000 ? 10000 : g)); };

    for (int i = 0; i < 128; ++i)
    {
        long long g;
        // Ends in order: full gain inside, a linear fall outside. With low 60 and step 312, entry
        // 58 gets 9376.
        if (L <= H + 1)
        {
            if (i < L)
                g = 10000 - k * (L - i);
            else if (i > H)
                g = 10000 - k * (i - H);
            else
                g = 10000;
        }
        else
        {
            if (i <= H || i >= L)
                g = 10000;
            else
            {
                // Ends crossed: the notch between them fades from both sides and the louder fade
                // wins. With high 40, low 80 and step 78, entry 60 gets 8440.
                const long long a = 10000 - k * (i - H);
                const long long b = 10000 - k * (L - i);
                g = a > b ? a : b;
            }
        }
        table[i] = clampGain (g);
    }
}
