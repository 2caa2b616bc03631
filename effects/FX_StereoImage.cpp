/*
 * Four stereo effects that change interleaved left/right samples in place: a level modulator, a
 * delayed and band-split side or sum, a pair of differently tuned all-pass chains, and a plain
 * width scaler. In all four, setParameter turns a stored knob value into the numbers that process
 * uses, so process reads no knobs itself. Numbers that depend on the sample rate are derived again
 * through reapplyParameters once acceptSampleRate has taken the new rate. The first three ask
 * runTail before working and return early when it says no, leaving the samples and their filter or
 * oscillator state alone.
 */
#include "effects/FX_StereoImage.h"
#include "helpers/KalixHelpers.h"

#include "effects/FX_DSPHelpers.h"
#include "effects/FX_EffectSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
using kalix::clampUnit;

using fx::copyText;

// The value a text request shows: −1 means the stored one.
using fx::askedValue;

// Cuts tiny filter memories to exact zero, because a feedback path decaying on silence would
// otherwise run into denormal numbers, which are slow on many processors.
inline float flushed (float x) noexcept { return std::fabs (x) < 1.0e-8f ? 0.0f : x; }
} // namespace

//==============================================================================
const KFX::Names panTremoloNames { "Pan / Tremolo", { "Mix", "", "Rate", "Phase", "Shape" } };
constexpr KFX::TextTable panTremoloTexts =
    fx::textTable ({ { panTremoloPhase, fx::degreesText }, { panTremoloShape, fx::bipolarPercentText } });

KFX_PanTrem::KFX_PanTrem() noexcept
{
    // names and texts are pointers, so the tables must outlive the effect, as these file-level
    // constants do.
    names = &panTremoloNames;
    texts = &panTremoloTexts;
    kinds[1] = None; // Mix, None, Rate, Depth, then None
    reapplyParameters();
}

void KFX_PanTrem::setSampleRate (float fs)
{
    if (! acceptSampleRate (fs))
        return;
    tailLength = (int) (0.05f * fs);
    reapplyParameters();
    // The oscillator restarts and the output rises from silence over the first 256 frames.
    countdown = 1;
    phase = 0.0f;
    gainLeft = gainRight = 0.0f;
    stepLeft = stepRight = 0.0f;
}

void KFX_PanTrem::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    const float u = clampUnit (v);
    switch (index)
    {
        case panTremoloMix: mix = u; break;
        case panTremoloSync:
        case panTremoloRate:
            // Exponential map: 0 gives 0.05 Hz, 0.5 gives 1 Hz and 1 gives 20 Hz, so equal knob
            // moves change the rate by equal ratios.
            rate = std::exp (5.991464f * u - 2.995732f);
            // A cycle spans 2 units of phase and the phase moves once per 256 frames, hence 512;
            // at 1 Hz and a 48000 Hz sample rate the step is about 0.0107.
            phaseStep = 512.0f * rate / sampleRate;
            break;
        case panTremoloPhase: rightOffset = 2.0f * u; break;
        case panTremoloShape: shape = 6.0f * (u - 0.25f); break;
        default: break;
    }
}

float KFX_PanTrem::levelAt (float x) const noexcept
{
    const float a = shape;
    const float b = a > 0.0f ? -a : 0.0f;
    const float h = std::fabs (a) + 3.0f;
    const float top = a / 8.0f + 1.5f;
    const float tri = x > 1.0f ? 2.0f - x : x;
    return std::clamp (tri * h + b, 0.0f, top);
}

void KFX_PanTrem::process (float* samples, int frames, double, char* inputSilent)
{
    if (! runTail (frames, inputSilent))
        return;

    const float m = mix;
    for (int i = 0; i < frames; ++i)
    {
        // The countdown is a member, so the 256-frame spacing holds across blocks of whatever
        // size.
        if (countdown == 1)
        {
            phase += phaseStep;
            // fmod, not one subtraction, because a step can be longer than a cycle: at 20 Hz that
            // happens for sample rates below 5120 Hz.
            if (phase >= 2.0f)
                phase = std::fmod (phase, 2.0f);
            // The mix pulls the level towards 1: mix 0 gives a constant gain of 1, and mix 0.5
            // turns a level of 0 into 0.5.
            const float left = (levelAt (phase) - 1.0f) * m + 1.0f;
            // Measured from the gain actually reached, so rounding errors of the last glide don't
            // add up and a knob change causes no jump.
            stepLeft = (left - gainLeft) / (float) updateInterval;
            float rightPhase = phase + rightOffset;
            // The phase is below 2 and the offset at most 2, so one subtraction is enough. A
            // result of exactly 2 is harmless, since levelAt folds it to the same level as phase
            // 0.
            if (rightPhase > 2.0f)
                rightPhase -= 2.0f;
            const float right = (levelAt (rightPhase) - 1.0f) * m + 1.0f;
            stepRight = (right - gainRight) / (float) updateInterval;
            countdown = updateInterval;
        }
        else
        {
            --countdown;
        }
        float* frame = samples + 2 * i;
        gainLeft += stepLeft;
        frame[0] *= gainLeft;
        gainRight += stepRight;
        frame[1] *= gainRight;
    }
}

//==============================================================================
// Half the delay, in milliseconds.
constexpr KFX::TextRule halfDelayText = fx::numberText ("%.3f ms", [] (float v) { return 8.0f * v * v; });
// Reads 100 % at 0.5. There the width is 2 and a band weight 0.5, and their product of 1 lets the
// side through at its original size.
constexpr KFX::TextRule bandWidthText = fx::numberText ("%.0f %%", [] (float v) { return 200.0f * v; });

const KFX::Names stereoWiderNames { "Stereo Width", { "Output", "", "Delay", "Width", "Low", "Mid", "High", "Mode" } };
constexpr KFX::TextTable stereoWiderTexts = fx::textTable ({ { stereoWiderOutput, fx::trimText },
                                                             { stereoWiderDelay, halfDelayText },
                                                             { stereoWiderWidth, bandWidthText },
                                                             { stereoWiderLow, bandWidthText },
                                                             { stereoWiderMid, bandWidthText },
                                                             { stereoWiderHigh, bandWidthText } });

KFX_Stereo::KFX_Stereo() noexcept
{
    names = &stereoWiderNames;
    texts = &stereoWiderTexts;
    kinds[1] = None;
    reapplyParameters();
}

void KFX_Stereo::setSampleRate (float fs)
{
    if (! acceptSampleRate (fs))
        return;
    tailLength = (int) (0.05f * fs);
    writePosition = 0;
    lowpass1 = lowpass2 = 0.0f;
    // The line holds 20 ms and the longest delay is 16 ms, so the delay fits. At least one element
    // keeps the index wrapping in process valid.
    const int length = std::max (1, (int) (0.02f * fs));
    fx::resizeCleared (line, length);
    lineLength = length;
    reapplyParameters();
}

void KFX_Stereo::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    const float u = clampUnit (v);
    const float fs = sampleRate;
    switch (index)
    {
        // From 0.125 at 0, over about 0.5 at 0.5, to about 2 at 1. The middle makes up for the
        // doubling in S ± side: with no delay and width and band knobs at 0.5, left becomes 0.5 ·
        // ((L + R) + (L − R)) = L.
        case stereoWiderOutput: outputGain = std::exp (2.77588f * u - 2.07944f); break;
        case stereoWiderDelay: delayFrames = fx::clampedIndex ((double) (0.016f * fs * u * u), 0, 1 << 30); break;
        case stereoWiderWidth: width = 4.0f * u; break;
        case stereoWiderLow:
            lowWeight = u;
            // The band limits are fixed, near 318 Hz here and 2.4 kHz in the Mid case, but the
            // coefficients depend on the sample rate, so both cases must run again after a rate
            // change.
            lowCoefficient = 1.0f - std::exp (-2000.0f / fs);
            break;
        case stereoWiderMid:
            midWeight = u;
            highCoefficient = 1.0f - std::exp (-15000.0f / fs);
            break;
        case stereoWiderHigh: highWeight = u; break;
        case stereoWiderMode: mode = fx::clampedIndex ((double) (3.9f * u), 0, 3); break;
        default: break;
    }
}

void KFX_Stereo::process (float* samples, int frames, double, char* inputSilent)
{
    if (line.empty())
        return;
    if (! runTail (frames, inputSilent))
        return;

    const int N = lineLength;
    float* const buffer = line.data();
    const int m = mode;
    const bool useSum = m >= 2;
    int w = writePosition;
    // The line is written downwards, so older samples lie at higher indices. Both terms are at
    // most N − 1, so one subtraction wraps: with N = 960, w = 500 and a delay of 700, r becomes
    // 240.
    int r = w + std::min (delayFrames, N - 1);
    if (r > N - 1)
        r -= N;
    // Negating the side swaps the channels: S − (L − R) leaves 2R on the left.
    const float ws = m == 1 ? -width : width;
    const float kh = ws * highWeight, km = ws * midWeight, kl = ws * lowWeight;
    const float ch = highCoefficient, cl = lowCoefficient, g = outputGain;
    float lp1 = lowpass1, lp2 = lowpass2;

    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        const float inL = frame[0], inR = frame[1];
        const float S = inL + inR;
        // The small offset keeps the filter states off denormals. The write comes before the read,
        // so a delay of 0 returns the current frame.
        buffer[w] = (useSum ? S : inL - inR) + 1.0e-8f;
        if (--w < 0)
            w = N - 1;
        const float x = buffer[r];
        if (--r < 0)
            r = N - 1;

        // Two one-pole low-passes in series split x by subtraction. The three bands add up to x
        // again, so equal weights leave its spectrum flat.
        lp1 += (x - lp1) * ch;
        const float high = x - lp1;
        lp2 += (lp1 - lp2) * cl;
        const float mid = lp1 - lp2;
        const float side = high * kh + mid * km + lp2 * kl;

        if (m == 3)
        {
            frame[0] = g * S;
            frame[1] = g * side;
        }
        else
        {
            frame[0] = g * (S + side);
            frame[1] = g * (S - side);
        }
    }

    lowpass1 = lp1;
    lowpass2 = lp2;
    writePosition = w;
}

void KFX_Stereo::getParameterText (int index, char* out, float value)
{
    static const char* const modes[4] = { "Adjust", "Swap", "Comb", "Haas" };
    if (index == stereoWiderMode)
        copyText (out, modes[std::clamp (mode, 0, 3)]); // the stored mode, whatever is asked
    else
        KFX::getParameterText (index, out, value);
}

//==============================================================================
constexpr KFX::TextRule stageText = fx::numberText ("%.0f Hz", [] (float v) { return 100.0f * std::exp (4.6052f * v); });

const KFX::Names stereoEnhancerNames { "Stereo Enhancer", { "Width", "", "Stage 1", "Stage 2", "Stage 3", "Stages", "Pan Trim" } };
constexpr KFX::TextTable stereoEnhancerTexts =
    fx::textTable ({ { stereoEnhancerWidth, fx::numberText ("R x %.2f", [] (float v) { return 9.0f * v * v + 1.0f; }) },
                     { stereoEnhancerStage1, stageText },
                     { stereoEnhancerStage2, stageText },
                     { stereoEnhancerStage3, stageText },
                     { stereoEnhancerStages,
                       fx::numberText ("%.0f", [] (float v)
                                       { return (float) (1 + fx::clampedIndex ((double) (2.9f * v), 0, KFX_StereoEnh::maxStages - 1)); }) },
                     { stereoEnhancerPanTrim, fx::numberText ("%.0f", [] (float v) { return 100.0f * v - 50.0f; }) } });

KFX_StereoEnh::KFX_StereoEnh() noexcept
{
    names = &stereoEnhancerNames;
    texts = &stereoEnhancerTexts;
    kinds[1] = None;
    reapplyParameters();
}

void KFX_StereoEnh::setSampleRate (float fs)
{
    if (! acceptSampleRate (fs))
        return;
    tailLength = (int) (0.05f * fs);
    reapplyParameters();
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < maxStages; ++k)
            previousIn[c][k] = previousOut[c][k] = 0.0f;
}

void KFX_StereoEnh::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    const float u = clampUnit (v);
    switch (index)
    {
        // These four share one recomputation that reads values[], so storeValue must have run
        // before it.
        case stereoEnhancerWidth:
        case stereoEnhancerStage1:
        case stereoEnhancerStage2:
        case stereoEnhancerStage3: computeCoefficients(); break;
        case stereoEnhancerStages: stages = 1 + fx::clampedIndex ((double) (2.9f * u), 0, maxStages - 1); break;
        // Runs from 0.35 to 0.65. process makes two gains of it that add up to 2, such as 0.7 left
        // and 1.3 right at full knob.
        case stereoEnhancerPanTrim: trim = 0.3f * u + 0.35f; break;
        default: break;
    }
}

// Sets one all-pass coefficient per channel and stage. The right channel's frequency is the left
// one's times a ratio of 1 to 10, which is 3.25 at a width of 0.5. At width 0 the channels get
// equal coefficients and so no phase difference.
void KFX_StereoEnh::computeCoefficients() noexcept
{
    auto allpass = [] (double x)
    {
        // Keeps the tangent positive and short of its pole near x = 1. The coefficient then lies
        // between about −0.995 and 0.984, and a magnitude below 1 keeps the recursion stable.
        x = std::clamp (x, 0.005, 0.999);
        const double t = std::tan (1.57 * x);
        return (float) ((1.0 - t) / (1.0 + t));
    };
    const float v0 = clampUnit (values[stereoEnhancerWidth]);
    const float ratio = 9.0f * v0 * v0 + 1.0f;
    for (int k = 0; k < maxStages; ++k)
    {
        // The stage knobs sit at indices 2 to 4. A knob at 0.5 gives a factor of 10 and, at 48000
        // Hz, d = 1500 / 48000 = 0.03125.
        const float d = std::exp (4.6052f * clampUnit (values[2 + k])) * 150.0f / sampleRate;
        coefficients[0][k] = allpass ((double) d);
        coefficients[1][k] = allpass ((double) (ratio * d));
    }
}

void KFX_StereoEnh::process (float* samples, int frames, double, char* inputSilent)
{
    if (! runTail (frames, inputSilent))
        return;

    const int n = stages;
    // Clears the stages not in use, so that one switched on later starts from zero and not from
    // stale samples.
    for (int c = 0; c < 2; ++c)
        for (int k = n; k < maxStages; ++k)
            previousIn[c][k] = previousOut[c][k] = 0.0f;

    const float gains[2] = { 2.0f - 2.0f * trim, 2.0f * trim };
    for (int c = 0; c < 2; ++c)
    {
        float xp[maxStages], yp[maxStages], k[maxStages];
        for (int s = 0; s < maxStages; ++s)
        {
            xp[s] = previousIn[c][s];
            yp[s] = previousOut[c][s];
            k[s] = coefficients[c][s];
        }
        for (int i = 0; i < frames; ++i)
        {
            float y = samples[2 * i + c];
            for (int s = 0; s < n; ++s)
            {
                const float x = y;
                // First-order all-pass: low frequencies pass unchanged and the highest come out
                // inverted, so phase changes but level does not. This y is also the next stage's
                // input.
                y = (yp[s] - x) * k[s] + xp[s];
                xp[s] = x;
                yp[s] = y;
            }
            samples[2 * i + c] = y * gains[c];
        }
        for (int s = 0; s < maxStages; ++s)
        {
            previousIn[c][s] = flushed (xp[s]);
            previousOut[c][s] = flushed (yp[s]);
        }
    }
}

//==============================================================================
const KFX::Names stereoWidthNames { "Stereo Width", { "Width", "", "", "" } };

KFX_StereoAdj::KFX_StereoAdj() noexcept
{
    names = &stereoWidthNames;
    setParameter (stereoWidthAmount, values[stereoWidthAmount]);
}

void KFX_StereoAdj::setSampleRate (float fs)
{
    if (! acceptSampleRate (fs))
        return;
    tailLength = (int) (0.05f * fs);
    reapplyParameters();
}

void KFX_StereoAdj::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    if (index == stereoWidthAmount)
        width = clampUnit (v);
}

void KFX_StereoAdj::process (float* samples, int frames, double, char*)
{
    // No tail: the flag is left as it is found.
    const float w = width;
    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        const float sum = frame[0] + frame[1];
        // Scales the side alone. Inputs of 0.8 and 0.2 at width 0.5 keep their sum of 1.0, the
        // difference shrinks from 0.6 to 0.3, and the outputs are 0.65 and 0.35.
        const float d = (frame[0] - frame[1]) * w;
        frame[0] = (sum + d) * 0.5f;
        frame[1] = (sum - d) * 0.5f;
    }
}

void KFX_StereoAdj::getParameterText (int index, char* out, float)
{
    // The stored width, whatever value is asked about.
    if (index == stereoWidthAmount)
        getParameterTextByKind (0, out, values[stereoWidthAmount]);
    else
        out[0] = 0;
}
