#pragma once

// Per-sample steps of every filter type, written once over a lane type V: float for the
// scalar kernels, Lanes4 for the block and pair kernels that run channels or slots side by
// side. Lanes only ever see element-wise IEEE single-precision operations, so a lane computes
// exactly what the scalar step computes. Every expression keeps the operation order of the
// filter's definition; do not regroup.

#include "filterengine/FilterSlot.h"
#include "filterengine/SaturatingConversion.h"

#include <cstdint>
#include <type_traits>

namespace fxlib::steps
{

typedef float Lanes4 __attribute__ ((vector_size (16)));

inline float truncateStep (float v) { return truncateSaturated (v); }

template <class V>
inline V guard (V v)
{
    return (v + 1e-18f) - 1e-18f;
}

//==============================================================================
// Coefficients are read from the slot once per call into an array of floats; the steps take
// them (per lane) as V. State is the channel's floats from stateOffset, stateCount long; a
// channel occupies channelFloats of FilterSlot::state. `lanes` says whether the block kernels
// run channels in vector lanes (false where a float-to-int conversion lies on the recursion).

/** Type 0: first-order allpass. State y1, x1. */
struct AllpassStep
{
    static constexpr bool lanes = true;
    static constexpr int coefCount = 1, stateOffset = 0, stateCount = 2, channelFloats = 2;
    static void loadCoeffs (const FilterSlot& s, float* c) { c[0] = s.g; }

    template <class V>
    static V step (const V* c, V* st, V x)
    {
        const V y = st[1] - ((st[0] - x) * c[0]);
        st[0] = y;
        st[1] = x;
        return y;
    }
};

struct PlainOutput
{
    static constexpr bool readsBoost = false;
    template <class V>
    static V mix (V f, V, V)
    {
        return f;
    }
};

struct ShelfOutput
{
    static constexpr bool readsBoost = true;
    template <class V>
    static V mix (V f, V x, V boost)
    {
        return (f * boost) + x;
    }
};

/** Types 1 and 2 at order 0: one-pole low-pass in two-step form. State y2, y1, x1. */
template <class Output>
struct OnePoleLowStep
{
    static constexpr bool lanes = true;
    static constexpr int coefCount = 4, stateOffset = 0, stateCount = 3, channelFloats = 3;
    static void loadCoeffs (const FilterSlot& s, float* c)
    {
        const float a = s.g;
        c[0] = a;
        c[1] = (1.0f - a) * a;
        c[2] = (1.0f - a) * (1.0f - a);
        c[3] = Output::readsBoost ? s.boost : 0.0f;
    }

    template <class V>
    static V step (const V* c, V* st, V x)
    {
        const V f = ((c[1] * st[2]) + (x * c[0])) + (c[2] * st[0]);
        st[0] = st[1];
        st[1] = f;
        st[2] = x;
        return Output::mix (f, x, c[3]);
    }
};

/** Types 3 and 4 at order 0: one-pole high-pass. State s. */
template <class Output>
struct OnePoleHighStep
{
    static constexpr bool lanes = true;
    static constexpr int coefCount = 4, stateOffset = 0, stateCount = 1, channelFloats = 1;
    static void loadCoeffs (const FilterSlot& s, float* c)
    {
        const float g = s.g;
        c[0] = g;
        c[1] = (g + 1.0f) * 0.5f;
        c[2] = g - 1.0f;
        c[3] = Output::readsBoost ? s.boost : 0.0f;
    }

    template <class V>
    static V step (const V* c, V* st, V x)
    {
        const V w = c[1] * x;
        const V f = (c[2] * st[0]) + w;
        st[0] = (st[0] * c[0]) + w;
        return Output::mix (f, x, c[3]);
    }
};

//==============================================================================
// Cascades of half-step state-variable stages (types 1 to 8 at orders 1 to 4, type 10).
// A rule fixes the input average, the pass-on value of a stage (from its half-step input v and
// its b, L at the start of the half-step) and the filtered value of the last stage.

struct LowRule // types 1, 2
{
    static constexpr bool averageAt (int order) { return order == 1; }
    template <class V>
    static V pass (V, V, V l, V)
    {
        return l;
    }
    template <class V>
    static V filtered (V, V, V l, V)
    {
        return l;
    }
};

struct HighRule // types 3, 4
{
    static constexpr bool averageAt (int) { return true; }
    template <class V>
    static V pass (V v, V b, V l, V k)
    {
        return (v - (b * k)) - l;
    }
    template <class V>
    static V filtered (V v, V b, V l, V k)
    {
        return (v - (b * k)) - l;
    }
};

struct BandRule // types 5, 6
{
    static constexpr bool averageAt (int) { return true; }
    template <class V>
    static V pass (V, V b, V, V)
    {
        return b;
    }
    template <class V>
    static V filtered (V, V b, V, V)
    {
        return b;
    }
};

struct NotchRule // type 7
{
    static constexpr bool averageAt (int) { return true; }
    template <class V>
    static V pass (V v, V b, V, V k)
    {
        return v - (b * k);
    }
    template <class V>
    static V filtered (V v, V b, V, V k)
    {
        return v - (b * k);
    }
};

struct BoostRule // type 8
{
    static constexpr bool averageAt (int) { return true; }
    template <class V>
    static V pass (V v, V b, V, V)
    {
        return v + b;
    }
    template <class V>
    static V filtered (V v, V b, V, V)
    {
        return v + b;
    }
};

struct ShapedRule // type 10: the first stage hands on its shaped low state
{
    static constexpr bool averageAt (int) { return false; }
    template <class V>
    static V pass (V, V, V l, V)
    {
        return (((l * 0.08672371f) * l) * l) + (((l * 0.36067376f) * l) + l);
    }
    template <class V>
    static V filtered (V, V, V l, V)
    {
        return l;
    }
};

template <int N, class Rule, class Output>
struct StateVariableStep
{
    static constexpr bool average = Rule::averageAt (N);
    static constexpr bool lanes = true;
    static constexpr int stages = N;
    using OutputRule = Output;
    static constexpr int coefCount = 5, stateOffset = 0;
    static constexpr int stateCount = 2 * N + (average ? 1 : 0), channelFloats = stateCount;

    static void loadCoeffs (const FilterSlot& s, float* c)
    {
        const float g = s.g, k = s.k, h = s.h;
        const float G = g * h;
        c[0] = g;
        c[1] = k;
        c[2] = G;
        c[3] = 1.0f - ((g + k) * G);
        c[4] = Output::readsBoost ? s.boost : 0.0f;
    }

    template <class V>
    static V step (const V* c, V* st, V x)
    {
        const V g = c[0], k = c[1], G = c[2], cc = c[3];
        V* b = st;
        V* l = st + N;

        V u1 = x;
        if constexpr (average)
        {
            st[2 * N] = (x + st[2 * N]) * 0.5f;
            u1 = st[2 * N];
        }

        V v = u1;
#pragma GCC unroll 4
        for (int s = 0; s < N; ++s)
        {
            const V in = v;
            if (s + 1 < N)
                v = Rule::pass (in, b[s], l[s], k);
            const V nb = ((in - l[s]) * G) + (cc * b[s]);
            const V nl = l[s] + (b[s] * g);
            b[s] = nb;
            l[s] = nl;
        }

        V f = x;
        v = x;
#pragma GCC unroll 4
        for (int s = 0; s < N; ++s)
        {
            const V in = v;
            if (s + 1 < N)
                v = Rule::pass (in, b[s], l[s], k);
            else
                f = Rule::filtered (in, b[s], l[s], k);
            const V nb = ((in - l[s]) * G) + (cc * b[s]);
            const V nl = l[s] + (b[s] * g);
            b[s] = nb;
            l[s] = nl;
        }

        return Output::mix (f, x, c[4]);
    }
};

//==============================================================================
// Ladders (types 9 and 11), in a fixed-point scale of 2^30.

template <bool stereoOrder>
struct Ladder4Step
{
    static constexpr bool lanes = false;
    static constexpr int coefCount = 5, stateOffset = 0, stateCount = 4, channelFloats = 4;
    static void loadCoeffs (const FilterSlot& s, float* c)
    {
        const float g = s.g, k = s.k;
        const float d = 1.0f - g;
        const float G = ((g * g) * g) * g;
        c[0] = d;
        c[1] = G;
        c[2] = d * G;
        c[3] = (G * k) + d;
        c[4] = k;
    }

    template <class V>
    static V step (const V* c, V* st, V x)
    {
        const V d = c[0], G = c[1], dG = c[2], T = c[3], k = c[4];
        const V w1 = st[0], w2 = st[1], w3 = st[2], y = st[3];
        const V X = x * 1073741824.0f;

        const V p = ((((dG * w1) + (G * X)) + (dG * w2)) + (dG * w3)) + (T * y);
        const V a1 = ((d * w1) + X) + (k * y);
        const V a2 = (d * w2) + a1;
        V a3;
        if constexpr (stereoOrder)
            a3 = (d * w3) + a2;
        else
            a3 = ((d * w3) + ((d * w2) + ((d * w1) + X))) + (k * y);
        const V q = truncateStep (p);

        const V r = ((((dG * a1) + (G * X)) + (dG * a2)) + (dG * a3)) + (T * q);
        const V n1 = ((d * a1) + X) + (q * k);
        const V n2 = (d * a2) + n1;
        V n3;
        if constexpr (stereoOrder)
            n3 = n2 + (d * a3);
        else
            n3 = ((d * a3) + (((d * a1) + X) + (d * a2))) + (q * k);
        st[0] = n1;
        st[1] = n2;
        st[2] = n3;
        st[3] = truncateStep (r);
        return r * 9.313226e-10f;
    }
};

struct Ladder3Step
{
    static constexpr bool lanes = false;
    static constexpr int coefCount = 5, stateOffset = 0, stateCount = 3, channelFloats = 3;
    static void loadCoeffs (const FilterSlot& s, float* c)
    {
        const float g = s.g, k = s.k;
        const float d = 1.0f - g;
        const float G = (g * g) * g;
        c[0] = d;
        c[1] = G;
        c[2] = d * G;
        c[3] = (G * k) + d;
        c[4] = k;
    }

    template <class V>
    static V step (const V* c, V* st, V x)
    {
        const V d = c[0], G = c[1], dG = c[2], T = c[3], k = c[4];
        const V w1 = st[0], w2 = st[1], y = st[2];
        const V X = x * 1073741824.0f;

        const V p = (((dG * w1) + (G * X)) + (dG * w2)) + (T * y);
        const V a1 = ((d * w1) + X) + (k * y);
        const V a2 = ((d * w2) + ((d * w1) + X)) + (k * y);
        const V q = truncateStep (p);

        const V r = (((dG * a1) + (G * X)) + (dG * a2)) + (T * q);
        st[0] = ((d * a1) + X) + (q * k);
        st[1] = ((d * a2) + ((d * a1) + X)) + (q * k);
        st[2] = truncateStep (r);
        return r * 9.313226e-10f;
    }
};

//==============================================================================
// Band banks (types 12 to 14): n parallel stages on the input, band values mixed. The stage
// coefficients sit at the head of the left channel's block and serve both channels.

template <int Type>
struct BankStep
{
    static constexpr int n = (Type == 14) ? 4 : 3;
    static constexpr bool lanes = true;
    // Output weights of the stages' band values.
    static constexpr Lanes4 weights = Type == 12   ? Lanes4 { 1.0f, 0.4f, 0.2f, 0.0f }
                                      : Type == 13 ? Lanes4 { 0.6f, 0.3f, 0.2f, 0.0f }
                                                   : Lanes4 { 0.6f, 0.3f, 0.2f, 0.1f };
    static constexpr int coefCount = 3 * n, stateOffset = 2 * n, stateCount = 2 * n, channelFloats = 4 * n;

    static void loadCoeffs (const FilterSlot& s, float* c)
    {
        const float k = s.k;
        for (int j = 0; j < n; ++j)
        {
            const float g = s.state[j];
            const float h = s.state[n + j];
            const float G = h * g;
            c[j] = g;
            c[n + j] = G;
            c[2 * n + j] = 1.0f - ((g + k) * G);
        }
    }

    template <class V>
    static V step (const V* c, V* st, V x)
    {
        const V* g = c;
        const V* G = c + n;
        const V* cc = c + 2 * n;
        V* b = st;
        V* l = st + n;

        V lh[n];
#pragma GCC unroll 4
        for (int j = 0; j < 3; ++j)
        {
            lh[j] = guard ((g[j] * b[j]) + l[j]);
            b[j] = guard ((G[j] * guard (x - l[j])) + (cc[j] * b[j]));
        }
        if constexpr (n == 4)
        {
            lh[3] = (b[3] * g[3]) + l[3];
            b[3] = ((x - l[3]) * G[3]) + (cc[3] * b[3]);
        }

        V y;
        if constexpr (Type == 12)
            y = ((0.4f * b[1]) + b[0]) + (0.2f * b[2]);
        else if constexpr (Type == 13)
            y = ((0.3f * b[1]) + (0.6f * b[0])) + (0.2f * b[2]);
        else
            y = (((0.3f * b[1]) + (0.6f * b[0])) + (0.2f * b[2])) + (0.1f * b[3]);

#pragma GCC unroll 4
        for (int j = 0; j < 3; ++j)
        {
            l[j] = guard ((g[j] * b[j]) + lh[j]);
            b[j] = guard ((G[j] * guard (x - lh[j])) + (cc[j] * b[j]));
        }
        if constexpr (n == 4)
        {
            l[3] = (b[3] * g[3]) + lh[3];
            b[3] = ((x - lh[3]) * G[3]) + (cc[3] * b[3]);
        }
        return y;
    }
};

} // namespace fxlib::steps
