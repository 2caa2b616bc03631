/*
 * Shapes tone with small recursive filters: shelves that add scaled low-passed and residual signal
 * to the input, a high-pass feeding a low-pass, and an enhancer that adds filtered treble and
 * bass. setParameter turns stored values into coefficients, which process runs over interleaved
 * stereo with filter state carried between blocks. The filter coefficients depend on the sample
 * rate, so setSampleRate clears the state and reapplies the parameters.
 */
#include "effects/FX_ShelfEQ.h"

#include "effects/FX_DSPHelpers.h"
#include "effects/FX_EffectSetup.h"
#include "helpers/KalixHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// Gives the three effects the same kinds by position, whatever the position is called: position 0
// is Mix here though two of the effects label it Output.
void setToneKinds (KFX& fx) noexcept
{
    for (int i = 0; i < KFX::numParameters; ++i)
        fx.kinds[i] = KFX::None;
    fx.kinds[0] = KFX::Mix;
    fx.kinds[2] = KFX::Rate;
    fx.kinds[3] = KFX::Depth;
}

// A one-pole low-pass diverges once its coefficient passes 2. The treble coefficients scale with
// 1/fs and do so at low sample rates; they are held at their 44.1 kHz boost value, which leaves
// 33.5 kHz and up exactly as designed.
constexpr float maxTrebleCoefficient = 67000.0f / 44100.0f;

// Stops a decaying state from lingering in the very small numbers that can slow the processor.
// KFX_HiLoFilter uses it because its loop adds no 1e-8 offset as the other two do.
void flushTiny (float& x) noexcept
{
    if (std::fabs (x) < 1e-8f)
        x = 0.0f;
}
} // namespace

//==============================================================================
const KFX::Names shelfEqNames { "Shelf EQ", { "Output", "", "Bass", "Treble" } };
constexpr KFX::TextTable shelfEqTexts =
    fx::textTable ({ { shelfEqOutput, fx::trimText }, { shelfEqBass, fx::trimText }, { shelfEqTreble, fx::trimText } });

// The defaults are neutral: 0.5 gives an output gain of exp(0) = 1 and both shelf gains 0.
KFX_ShelfEQ::KFX_ShelfEQ() noexcept
{
    names = &shelfEqNames;
    texts = &shelfEqTexts;
    setToneKinds (*this);
    for (int i = 0; i < numParameters; ++i)
        values[i] = (i == 1 || i >= 8) ? 0.0f : 0.5f;
    reapplyParameters();
}

void KFX_ShelfEQ::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    tailLength = kalix::truncToInt (0.5f * rate);
    bassState[0] = bassState[1] = trebleState[0] = trebleState[1] = 0.0f;
    reapplyParameters();
}

void KFX_ShelfEQ::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    const float a = v - 0.5f;
    switch (index)
    {
        case shelfEqOutput: outputGain = std::exp (2.7631f * v - 1.38155f); break;
        case shelfEqBass:
            // Boosts and cuts use different corners; both gains meet at 0 in the middle.
            if (a > 0.0f)
            {
                bassCoefficient = 700.2f / sampleRate;
                // The gain adds to the dry signal's 1, so full boost, 12 * 0.25 = 3, makes a
                // steady input four times as large before the output gain; full cut, -0.95, leaves
                // 0.05 of it.
                bassGain = 12.0f * a * a;
            }
            else
            {
                bassCoefficient = 3500.0f / sampleRate;
                bassGain = 1.9f * a;
            }
            break;
        case shelfEqTreble:
            if (a > 0.0f)
            {
                trebleCoefficient = 67000.0f / sampleRate;
                trebleGain = 12.0f * a * a;
            }
            else
            {
                trebleCoefficient = 17000.0f / sampleRate;
                trebleGain = 1.8f * a;
            }
            trebleCoefficient = std::min (trebleCoefficient, maxTrebleCoefficient);
            break;
        default: break;
    }
}

void KFX_ShelfEQ::process (float* samples, int frames, double, char* inputSilent)
{
    if (! runTail (frames, inputSilent))
        return;
    const float bc = bassCoefficient, bg = bassGain, tc = trebleCoefficient, tg = trebleGain, g = outputGain;
    for (int ch = 0; ch < 2; ++ch)
    {
        float b = bassState[ch], t = trebleState[ch];
        float* x = samples + ch;
        for (int i = 0; i < frames; ++i)
        {
            const float e = x[2 * i] + 1e-8f;
            b += bc * (e - b);
            // Taken before t moves on, so this is the input minus the previous low-passed value;
            // swapping the two lines would change the treble response.
            const float h = e - t;
            t += tc * h;
            x[2 * i] = (bg * b + e + tg * h) * g;
        }
        bassState[ch] = b;
        trebleState[ch] = t;
    }
}

//==============================================================================
const KFX::Names hiLoFilterNames { "Hi/Lo Filter", { "Output", "", "Lo Cut", "Hi Cut", "Slope" } };
constexpr KFX::TextTable hiLoFilterTexts =
    fx::textTable ({ { hiLoFilterOutput, fx::trimText },
                     { hiLoFilterSlope, fx::choiceText ([] (float v) { return v <= 0.01f ? "6dB/oct" : "ERROR"; }) } });

KFX_HiLoFilter::KFX_HiLoFilter() noexcept
{
    names = &hiLoFilterNames;
    texts = &hiLoFilterTexts;
    setToneKinds (*this);
    for (int i = 0; i < numParameters; ++i)
        values[i] = (i == 1 || i >= 8) ? 0.0f : 0.5f;
    reapplyParameters();
}

void KFX_HiLoFilter::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    tailLength = kalix::truncToInt (0.5f * rate);
    lowCutState[0] = lowCutState[1] = highCutState[0] = highCutState[1] = 0.0f;
    reapplyParameters();
    // Must follow reapplyParameters, which sets the targets for the new rate; starting on them
    // avoids a sweep from the old coefficients.
    lowCut = lowCutTarget;
    highCut = highCutTarget;
}

void KFX_HiLoFilter::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    switch (index)
    {
        case hiLoFilterOutput: outputGain = std::exp (2.7631f * v - 1.38155f); break;
        // The low-cut one-pole would diverge above a coefficient of 2 (Lo Cut near 1 at sample
        // rates below about 20 kHz); it is held at 1, a cut at the top of the band.
        case hiLoFilterLowCut: lowCutTarget = std::min ((20.0f + 20000.0f * v * v) / sampleRate, 1.0f); break;
        // The exponential form keeps the coefficient from exceeding 1 at any rate, so it needs no
        // clamp: at 44.1 kHz, 0 gives about 0.044 and 1 about 0.889.
        case hiLoFilterHighCut: highCutTarget = 1.0f - std::exp (-(2000.0f + 95000.0f * v * v * v * v) / sampleRate); break;
        default: break;
    }
}

void KFX_HiLoFilter::process (float* samples, int frames, double, char* inputSilent)
{
    if (! runTail (frames, inputSilent))
        return;
    const float lowStep = rampStep (lowCut, lowCutTarget, frames);
    const float highStep = rampStep (highCut, highCutTarget, frames);
    const float g = outputGain;
    for (int i = 0; i < frames; ++i)
    {
        lowCut += lowStep;
        highCut += highStep;
        for (int ch = 0; ch < 2; ++ch)
        {
            const float x = samples[2 * i + ch];
            float& l = lowCutState[ch];
            float& y = highCutState[ch];
            // Taken against the low-pass state before its update; this high-passed value is what
            // the high cut then smooths.
            const float h = x - l;
            l += lowCut * (x - l);
            y += highCut * (h - y);
            samples[2 * i + ch] = y * g;
        }
    }
    flushTiny (highCutState[0]);
    flushTiny (highCutState[1]);
}

//==============================================================================
constexpr KFX::TextRule depthText = fx::numberText ("%+.1f dB", [] (float v) { return 18.0f * v; });
const KFX::Names enhancerNames { "Enhancer", { "Hi Depth", "", "Hi Tune", "Lo Depth", "Lo Tune" } };
constexpr KFX::TextTable enhancerTexts =
    fx::textTable ({ { enhancerHighDepth, depthText },
                     { enhancerLowDepth, depthText },
                     { enhancerHighTune, fx::numberText ("%.0f kHz", [] (float v) { return 10.0f * v + 2.0f; }) },
                     { enhancerLowTune, fx::numberText ("%.0f Hz", [] (float v) { return 80.0f * v + 40.0f; }) } });

KFX_Enhancer::KFX_Enhancer() noexcept
{
    names = &enhancerNames;
    texts = &enhancerTexts;
    setToneKinds (*this);
    for (int i = 0; i < numParameters; ++i)
        values[i] = (i == 0 || i == 2 || i == 3) ? 0.5f : 0.0f;
    reapplyParameters();
}

void KFX_Enhancer::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    tailLength = kalix::truncToInt (0.5f * rate);
    for (int ch = 0; ch < 2; ++ch)
        band[ch] = low[ch] = previous[ch] = 0.0f;
    bass1 = bass2 = 0.0f;
    reapplyParameters();
}

void KFX_Enhancer::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    switch (index)
    {
        // Subtracting 1 makes a depth of 0 add nothing; the full setting gives about 1.72 here and
        // 3.95 for the bass.
        case enhancerHighDepth: trebleDepth = std::exp (v) - 1.0f; break;
        case enhancerHighTune:
        {
            tuneMix = 1.0f - v;
            // Equals 1.2 * (1 - v)^2 + 0.6, so damping falls from 1.8 to 0.6 and the resonance
            // sharpens as Hi Tune rises. It must be set before the limit, which depends on it.
            damping = 1.2f * ((1.0f - v) - v + v * v) + 0.6f;
            // The resonator is stable while f² + 2·q·f < 4; its coefficient grows as 1/fs and
            // crosses that bound at low sample rates (from about 32 kHz with Hi Tune at 1), so it
            // is held just inside. 44.1 kHz and up are untouched.
            const float limit = 0.98f * (std::sqrt (damping * damping + 4.0f) - damping);
            // With Hi Tune at 1 the limit is about 1.458: 44.1 kHz gives 1.361 and passes, while
            // 32 kHz would give 1.875 and is held.
            frequency = std::min ((15000.0f + 45000.0f * v) / sampleRate, limit);
            break;
        }
        case enhancerLowDepth: bassDepth = std::exp (1.6f * v) - 1.0f; break;
        case enhancerLowTune: bassCoefficient = (400.0f + 1600.0f * v * v) / sampleRate; break;
        default: break;
    }
}

void KFX_Enhancer::process (float* samples, int frames, double, char* inputSilent)
{
    if (! runTail (frames, inputSilent))
        return;
    const float k = tuneMix, f = frequency, q = damping, dh = trebleDepth, dl = bassDepth, c = bassCoefficient;
    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        // Copies are kept because the channel loop overwrites the frame while the bass filter
        // still needs the dry sum.
        const float xL = frame[0], xR = frame[1];
        // Uses the bass state of the previous frame, as the two low-passes advance after both
        // channels are done; both sides get the same bass.
        const float g = (bass2 - 0.15f * bass1) * dl;
        for (int ch = 0; ch < 2; ++ch)
        {
            const float x = frame[ch];
            // The input enters as the sum of two samples, so low settles at twice a steady x while
            // u and band fall to about 0. The 2 * x - low further down then cancels, and a
            // constant signal gains no treble.
            const float u = x + previous[ch] - low[ch] - q * band[ch] + 1e-8f;
            previous[ch] = x;
            // band takes the new u and low the new band; the stability limit in setParameter holds
            // for this order.
            band[ch] += f * u;
            low[ch] += f * band[ch];
            frame[ch] = ((2.0f * x - low[ch] - u) * k + u - 2.0f * k * band[ch]) * dh + x + g;
        }
        bass1 += c * (xL + xR - bass1);
        bass2 += c * (bass1 - bass2);
    }
}
