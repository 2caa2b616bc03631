#include "effects/FX_ParametricEQ.h"

#include "effects/FX_EffectSetup.h"
#include "helpers/KalixHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// Frequency coefficients of the peaking sections by width row and frequency column (x = 20·f/fs,
// 0..8). Boosting bands read rows 1-5, cutting bands rows 4-8.
const float bandTable[8][10] = {
    { 0.0f, 0.312f, 0.609f, 0.892f, 1.151f, 1.388f, 1.583f, 1.73f, 1.849f, 1.849f },
    { 0.0f, 0.31f, 0.603f, 0.885f, 1.132f, 1.355f, 1.545f, 1.686f, 1.795f, 1.795f },
    { 0.0f, 0.308f, 0.591f, 0.86f, 1.092f, 1.301f, 1.472f, 1.597f, 1.691f, 1.691f },
    { 0.0f, 0.3f, 0.568f, 0.817f, 1.016f, 1.192f, 1.327f, 1.426f, 1.508f, 1.508f },
    { 0.0f, 0.292f, 0.527f, 0.727f, 0.878f, 1.003f, 1.095f, 1.158f, 1.201f, 1.201f },
    { 0.0f, 0.269f, 0.455f, 0.587f, 0.672f, 0.734f, 0.772f, 0.8f, 0.81f, 0.81f },
    { 0.0f, 0.23f, 0.343f, 0.402f, 0.433f, 0.45f, 0.459f, 0.465f, 0.46f, 0.46f },
    { 0.0f, 0.23f, 0.343f, 0.402f, 0.433f, 0.45f, 0.459f, 0.465f, 0.46f, 0.46f },
};

constexpr float shelfQ = 0.57f;

using Lanes = fx::StereoLanes;
using LaneMask = fx::StereoLaneMask;

// Which of the pipeline's frames (i, i - lag, i - depth) an iteration holds, where its place in the
// block is known at compile time: lanes without a frame cost a shuffle, stages without one nothing.
template <bool First, bool Second, bool Third>
struct Pipeline
{
    static constexpr bool masked = false, first = First, second = Second, third = Third;
};
// Blocks shorter than the pipeline: every stage runs and the lanes are chosen at run time.
struct MaskedEdge
{
    static constexpr bool masked = true, first = true, second = true, third = true;
};

// now in the lanes that hold a frame (0-1 with Low, 2-3 with High), before in the others.
template <bool Low, bool High>
inline Lanes keepLanes (Lanes now, Lanes before) noexcept
{
    if constexpr (Low && High)
        return now;
    else if constexpr (Low)
        return __builtin_shuffle (now, before, LaneMask { 0, 1, 6, 7 });
    else if constexpr (High)
        return __builtin_shuffle (before, now, LaneMask { 0, 1, 6, 7 });
    else
        return before;
}
} // namespace

constexpr KFX::TextRule widthText = fx::numberText ("%.2f oct", [] (float v) { return std::exp (2.0794f * v - 1.3863f); });

const KFX::Names parametricEqNames {
    "Parametric EQ", { "Output", "", "Gain 1", "Freq 1", "Width 1", "Gain 2", "Freq 2", "Width 2", "Shelf Low", "Shelf High" }
};
constexpr KFX::TextTable parametricEqTexts = fx::textTable (
    {
        { parametricEqOutput, fx::gainText },
        { parametricEqGain1, fx::gainText },
        { parametricEqGain2, fx::gainText },
        { parametricEqWidth1, widthText },
        { parametricEqWidth2, widthText },
        { parametricEqShelfLow, fx::trimText },
        { parametricEqShelfHigh, fx::trimText },
    },
    fx::percentText);

KFX_ParaEQ::KFX_ParaEQ() noexcept
{
    names = &parametricEqNames;
    texts = &parametricEqTexts;
    for (int i = 0; i < numParameters; ++i)
    {
        kinds[i] = None;
        values[i] = (i == 0 || i == 2 || i == 3) ? 0.5f : 0.0f;
    }
    kinds[0] = Mix;
    kinds[2] = Rate;
    kinds[3] = Depth;
    reapplyParameters();
}

void KFX_ParaEQ::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    switch (index)
    {
        case parametricEqOutput: outputGain = std::exp (4.6052f * v - 2.3026f); break;
        case parametricEqGain1: bands[0].gain = std::exp (4.6052f * v - 2.3026f); break;
        case parametricEqFrequency1: bands[0].frequency = std::exp (6.2383f * v + 3.442f); break;
        case parametricEqWidth1: bands[0].width = v; break;
        case parametricEqGain2: bands[1].gain = std::exp (4.6052f * v - 2.3026f); break;
        case parametricEqFrequency2: bands[1].frequency = std::exp (6.2383f * v + 3.442f); break;
        case parametricEqWidth2: bands[1].width = v; break;
        case parametricEqShelfLow: lowShelfGain = std::pow (10.0f, (24.0f * v - 12.0f) / 20.0f); break;
        case parametricEqShelfHigh: highShelfGain = std::pow (10.0f, (24.0f * v - 12.0f) / 20.0f); break;
        default: break;
    }
    if (index >= 2 && index <= 9)
        ++changeCounter;
}

void KFX_ParaEQ::designShelves (bool resetFilters) noexcept
{
    // 2·√A·α = √A·sin(w0)/0.57, i.e. the cookbook shelf with Q 0.57.
    for (int ch = 0; ch < 2; ++ch)
    {
        fx::designBiquad (shelves[0][ch], fx::BiquadShape::lowShelf, 100.0f, lowShelfGain, shelfQ, 1.0f, sampleRate, resetFilters);
        fx::designBiquad (shelves[1][ch], fx::BiquadShape::highShelf, 6000.0f, highShelfGain, shelfQ, 1.0f, sampleRate, resetFilters);
    }
}

void KFX_ParaEQ::rebuild() noexcept
{
    builtCounter = changeCounter;
    ++rebuilds;
    for (auto& b : bands)
    {
        const bool boost = b.gain > 1.0f;
        b.mixTarget = -0.5f * (b.gain - 1.0f);

        const float x = std::min (8.0f, 20.0f * b.frequency / sampleRate);
        const int i = fx::clampedIndex ((double) x, 0, 8);
        const float d = x - (float) i;

        const float w = b.width >= 0.0f ? std::min (b.width, 1.0f) : 0.0f; // NaN gives 0
        const int r0 = fx::clampedIndex ((double) (3.0f * w), 0, 3);
        const float e = 3.0f * w - (float) r0;

        const float* A = bandTable[(boost ? 1 : 4) + r0 - 1];
        const float* B = A + 10; // the next row; the last row used is 8
        b.frequencyTarget = (1.0f - e) * (A[i] + d * (A[i + 1] - A[i])) + e * (B[i] + d * (B[i + 1] - B[i]));
        b.widthTarget = boost ? std::exp (b.width * 2.07944f - 2.7726f) : std::exp (b.width * 2.07944f - 0.69315f);
    }
    designShelves (false);
}

KFX_ParaEQ::BandCoefficients KFX_ParaEQ::getBandTargets (int band) const noexcept
{
    const auto& b = bands[band == 0 ? 0 : 1];
    return { b.mixTarget, b.frequencyTarget, b.widthTarget };
}

void KFX_ParaEQ::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    tailLength = kalix::truncToInt (0.5f * rate);
    for (auto& b : bands)
    {
        for (int ch = 0; ch < 2; ++ch)
            b.s[ch] = b.l[ch] = b.p[ch] = 0.0f;
        b.mix = 0.0f;
    }
    changeCounter = builtCounter = 0;
    reapplyParameters();
    designShelves (true);
    rebuild();
    for (auto& b : bands)
    {
        b.frequencyCoefficient = b.frequencyTarget;
        b.widthCoefficient = b.widthTarget;
    }
}

void KFX_ParaEQ::process (float* samples, int frames, double, char* inputSilent)
{
    if (changeCounter != builtCounter)
        rebuild();
    if (! runTail (frames, inputSilent))
        return;

    Band& b1 = bands[0];
    Band& b2 = bands[1];
    const float c1Step = rampStep (b1.mix, b1.mixTarget, frames);
    const float c2Step = rampStep (b2.mix, b2.mixTarget, frames);
    const float f1Step = rampStep (b1.frequencyCoefficient, b1.frequencyTarget, frames);
    const float f2Step = rampStep (b2.frequencyCoefficient, b2.frequencyTarget, frames);
    const float k1Step = rampStep (b1.widthCoefficient, b1.widthTarget, frames);
    const float k2Step = rampStep (b2.widthCoefficient, b2.widthTarget, frames);
    const float g = outputGain;

    // The running state lives in locals for the block: stores to the samples cannot alias them,
    // so it stays in registers.
    float mix1 = b1.mix, mix2 = b2.mix;
    float F1 = b1.frequencyCoefficient, F2 = b2.frequencyCoefficient;
    float k1 = b1.widthCoefficient, k2 = b2.widthCoefficient;
    float s1[2] = { b1.s[0], b1.s[1] }, l1[2] = { b1.l[0], b1.l[1] }, p1[2] = { b1.p[0], b1.p[1] };
    float s2[2] = { b2.s[0], b2.s[1] }, l2[2] = { b2.l[0], b2.l[1] }, p2[2] = { b2.p[0], b2.p[1] };
    const bool shelvesSettled = ! (shelves[0][0].gliding || shelves[0][1].gliding || shelves[1][0].gliding || shelves[1][1].gliding);
    if (shelvesSettled && frames > 0)
    {
        // Settled shelves change only their w1 and w2, which live in lanes for the block.
        const fx::GlidingBiquad (&low)[2] = shelves[0];
        const fx::GlidingBiquad (&high)[2] = shelves[1];
        // The four stages run as a pipeline across the lanes, each pair two frames behind the one
        // before so that no stage waits on the previous iteration: band 1 of frame i (lanes 0-1,
        // left and right) beside band 2 of frame i-2 (lanes 2-3), then the low shelf of frame i-2
        // beside the high shelf of frame i-4. Every lane sees the scalar loop's operations in its
        // order. At the block's ends the lanes without a frame compute but keep nothing.
        constexpr int lag = 2, depth = 2 * lag;
        const Lanes noStep = { -0.0f, -0.0f, -0.0f, -0.0f }; // x + -0 is x, bit for bit
        const Lanes mixStep = { c1Step, c1Step, c2Step, c2Step }, fStep = { f1Step, f1Step, f2Step, f2Step };
        const Lanes kStep = { k1Step, k1Step, k2Step, k2Step };
        Lanes mix = { mix1, mix1, mix2, mix2 }, F = { F1, F1, F2, F2 }, k = { k1, k1, k2, k2 };
        Lanes vs = { s1[0], s1[1], s2[0], s2[1] }, vl = { l1[0], l1[1], l2[0], l2[1] }, vp = { p1[0], p1[1], p2[0], p2[1] };
        const Lanes b0 = { low[0].b0, low[1].b0, high[0].b0, high[1].b0 }, b1 = { low[0].b1, low[1].b1, high[0].b1, high[1].b1 };
        const Lanes b2 = { low[0].b2, low[1].b2, high[0].b2, high[1].b2 }, a1 = { low[0].a1, low[1].a1, high[0].a1, high[1].a1 };
        const Lanes a2 = { low[0].a2, low[1].a2, high[0].a2, high[1].a2 };
        Lanes w1 = { low[0].w1, low[1].w1, high[0].w1, high[1].w1 }, w2 = { low[0].w2, low[1].w2, high[0].w2, high[1].w2 };
        Lanes band[lag] = {}, shelf[lag] = {}; // the stages' outputs of the last two iterations

        // Inlined at the edges too, so that the state stays in registers. Where the iteration's
        // place in the block is known at compile time, the phase says which of frames i, i - lag
        // and i - depth exist, so that dead lanes cost a shuffle and dead stages nothing. A skipped
        // stage leaves its ring stale, but what it would have written feeds only lanes without a
        // frame (the band ring after the last band 2 frame, the shelf ring before the first high
        // shelf frame).
        const auto iterate = [&](int i, auto phase) __attribute__ ((always_inline))
        {
            using Phase = decltype (phase);
            const bool first = Phase::masked ? i < frames : Phase::first;
            const bool second = Phase::masked ? i >= lag && i - lag < frames : Phase::second;
            const bool third = Phase::masked ? i >= depth : Phase::third;
            const LaneMask bandLive = { -first, -first, -second, -second }, shelfLive = { -second, -second, -third, -third };
            const auto keepBand = [&](Lanes now, Lanes before) __attribute__ ((always_inline))
            {
                if constexpr (Phase::masked)
                    return bandLive ? now : before;
                else
                    return keepLanes<Phase::first, Phase::second> (now, before);
            };
            const auto keepShelf = [&](Lanes now, Lanes before) __attribute__ ((always_inline))
            {
                if constexpr (Phase::masked)
                    return shelfLive ? now : before;
                else
                    return keepLanes<Phase::second, Phase::third> (now, before);
            };

            if constexpr (Phase::first || Phase::second)
            {
                mix += keepBand (mixStep, noStep);
                F += keepBand (fStep, noStep);
                k += keepBand (kStep, noStep);
                const Lanes u = first ? fx::loadStereo (samples + 2 * i) + 1e-8f : Lanes {};
                const Lanes in = __builtin_shuffle (u, band[lag - 1], LaneMask { 0, 1, 4, 5 });
                const Lanes s = vs - ((vs + in + vp) * k + vl) * F;
                const Lanes l = vl + F * s;
                const Lanes y = in + mix * s;
                vs = keepBand (s, vs);
                vl = keepBand (l, vl);
                vp = keepBand (in, vp);
                band[1] = band[0];
                band[0] = y;
            }

            if constexpr (Phase::second || Phase::third)
            {
                const Lanes shelfIn = __builtin_shuffle (band[0] * g, shelf[lag - 1], LaneMask { 2, 3, 4, 5 });
                const Lanes w = shelfIn - a1 * w1 - a2 * w2;
                const Lanes out = b0 * w + b1 * w1 + b2 * w2;
                w2 = keepShelf (w1, w2);
                w1 = keepShelf (w, w1);
                shelf[1] = shelf[0];
                shelf[0] = out;
                if (third)
                {
                    samples[2 * (i - depth)] = out[2];
                    samples[2 * (i - depth) + 1] = out[3];
                }
            }
        };
        static_assert (lag == 2, "the output rings hold two iterations and the edges are spelt out");

        if (frames >= depth)
        {
            iterate (0, Pipeline<true, false, false>());
            iterate (1, Pipeline<true, false, false>());
            iterate (2, Pipeline<true, true, false>());
            iterate (3, Pipeline<true, true, false>());
            for (int i = depth; i < frames; ++i)
                iterate (i, Pipeline<true, true, true>());
            iterate (frames, Pipeline<false, true, true>());
            iterate (frames + 1, Pipeline<false, true, true>());
            iterate (frames + 2, Pipeline<false, false, true>());
            iterate (frames + 3, Pipeline<false, false, true>());
        }
        else
        {
            for (int i = 0; i < frames + depth; ++i)
                iterate (i, MaskedEdge());
        }

        mix1 = mix[0];
        mix2 = mix[2];
        F1 = F[0];
        F2 = F[2];
        k1 = k[0];
        k2 = k[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            s1[ch] = vs[ch];
            l1[ch] = vl[ch];
            p1[ch] = vp[ch];
            s2[ch] = vs[2 + ch];
            l2[ch] = vl[2 + ch];
            p2[ch] = vp[2 + ch];
            shelves[0][ch].w1 = w1[ch];
            shelves[0][ch].w2 = w2[ch];
            shelves[1][ch].w1 = w1[2 + ch];
            shelves[1][ch].w2 = w2[2 + ch];
        }
    }
    else
    {
        fx::GlidingBiquad low[2] = { shelves[0][0], shelves[0][1] };
        fx::GlidingBiquad high[2] = { shelves[1][0], shelves[1][1] };
        for (int i = 0; i < frames; ++i)
        {
            mix1 += c1Step;
            mix2 += c2Step;
            F1 += f1Step;
            F2 += f2Step;
            k1 += k1Step;
            k2 += k2Step;

            for (int ch = 0; ch < 2; ++ch)
            {
                const float u = samples[2 * i + ch] + 1e-8f;
                s1[ch] = s1[ch] - ((s1[ch] + u + p1[ch]) * k1 + l1[ch]) * F1;
                l1[ch] += F1 * s1[ch];
                p1[ch] = u;
                const float y1 = u + mix1 * s1[ch];

                s2[ch] = s2[ch] - ((s2[ch] + y1 + p2[ch]) * k2 + l2[ch]) * F2;
                l2[ch] += F2 * s2[ch];
                p2[ch] = y1;
                const float y2 = y1 + mix2 * s2[ch];

                const float y3 = y2 * g;
                samples[2 * i + ch] = high[ch].process (low[ch].process (y3));
            }
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            shelves[0][ch] = low[ch];
            shelves[1][ch] = high[ch];
        }
    }

    b1.mix = mix1;
    b2.mix = mix2;
    b1.frequencyCoefficient = F1;
    b2.frequencyCoefficient = F2;
    b1.widthCoefficient = k1;
    b2.widthCoefficient = k2;
    for (int ch = 0; ch < 2; ++ch)
    {
        b1.s[ch] = s1[ch];
        b1.l[ch] = l1[ch];
        b1.p[ch] = p1[ch];
        b2.s[ch] = s2[ch];
        b2.l[ch] = l2[ch];
        b2.p[ch] = p2[ch];
    }
}

// The frequencies read as the bands' current ones, whatever value is asked about.
void KFX_ParaEQ::getParameterText (int index, char* out, float value)
{
    if (index != parametricEqFrequency1 && index != parametricEqFrequency2)
        return KFX::getParameterText (index, out, value);
    const float f = bands[index == parametricEqFrequency1 ? 0 : 1].frequency;
    if (f > 1000.0f)
        fx::writeNumber (out, "%.2f kHz", f / 1000.0f);
    else
        fx::writeNumber (out, "%.0f Hz", f);
}
