#include "effects/FX_StereoDelay.h"

#include "effects/FX_DSPHelpers.h"
#include "effects/FX_Delay.h"
#include "helpers/KalixHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
using kalix::clampUnit;

inline void moveDown (int& position, int length) noexcept
{
    if (--position < 0)
        position = length - 1;
}

inline int readPosition (int w, int tap, int length) noexcept
{
    const int p = w + tap;
    return p > length - 1 ? p - length : p;
}

// The loop damping both echoes share: undamped from 0.98 up.
inline float loopDamping (float v, float rate) noexcept
{
    return v >= 0.98f ? 1.0f : 1.0f - std::exp (-(95000.0f * v * v * v + 5000.0f) / rate);
}

inline float flushed (float x) noexcept { return std::fabs (x) < 1.0e-8f ? 0.0f : x; }

// A rate of zero, below one or NaN has no line; far above any audio rate the size overflows.
void delayTimeText (char* out, const float* values, float asked, float lineSeconds)
{
    if (values[1] > 0.5f)
    {
        kalix::syncDivisionText (out, 1.0f - kalix::clampUnit (asked));
    }
    else
    {
        // The free time always shows the stored position, whatever value is asked about.
        const float x = values[2];
        fx::writeNumber (out, "%.3f s", (0.999f * x * x + 0.001f) * lineSeconds);
    }
}

void balanceText (char* out, float v)
{
    if (v < 0.5f)
        fx::writeNumber (out, "L x %.2f", v + 0.5f);
    else
        fx::writeNumber (out, "R x %.2f", 1.5f - v);
}
} // namespace

//==============================================================================
KFX_StereoDel::KFX_StereoDel() noexcept
{
    const int32_t k[numParameters] = { Mix, Sync, Rate, Feedback, None, HFDamp, None, None, None, None, None, None };
    const float v[numParameters] = { 0.5f, 0.0f, 0.5f, 0.75f, 0.5f, 1.0f, 0, 0, 0, 0, 0, 0 };
    for (int i = 0; i < numParameters; ++i)
    {
        kinds[i] = k[i];
        values[i] = v[i];
    }
    reapplyParameters();
}

void KFX_StereoDel::setSampleRate (float rate)
{
    if (! fx::usableRate (rate))
        return;
    sampleRate = rate;
    inverseSampleRate = 1.0f / rate;
    writePosition = 0;
    loopLeft = loopRight = 0.0f;

    const int frames = std::max (2, (int) (1.5f * rate));
    if (frames != lineFrames)
    {
        line.assign ((size_t) frames * 2, 0.0f);
        lineFrames = frames;
    }
    else
    {
        std::fill (line.begin(), line.end(), 0.0f);
    }
    reapplyParameters();
}

void KFX_StereoDel::setTempo (float, float beatsPerSample)
{
    samplesPerBeat = fx::beatLength (beatsPerSample, samplesPerBeat);
    setParameter (2, values[2]);
}

void KFX_StereoDel::setParameter (int index, float v)
{
    if (index < 0 || index >= numParameters)
        return;
    values[index] = v;
    const float u = clampUnit (v);
    switch (index)
    {
        case 0: mix = u; break;
        case 3: feedback = 1.98f * u - 0.99f; break;
        case 5: damping = loopDamping (u, sampleRate); break;
        case 1:
        case 2:
        case 4: computeTaps(); break;
        default: break;
    }
}

void KFX_StereoDel::computeTaps() noexcept
{
    if (lineFrames < 2)
        return;
    const auto taps = computeDelayTaps (values[1], values[2], clampUnit (values[4]), samplesPerBeat, lineFrames);
    leftTap = taps.left;
    rightTap = taps.right;
}

void KFX_StereoDel::getLoopGains (float& left, float& right) const noexcept
{
    const float c = feedback;
    left = right = std::fabs (c);
    const float b = clampUnit (values[4]);
    if (c > 0.0f && b != 0.5f)
    {
        // The shorter loop runs more often per second: more gain lets it decay like the longer one.
        const float e = 2.0f * std::fabs (b - 0.5f) * (std::sqrt (c) - c);
        if (b > 0.5f)
            right += e;
        else
            left += e;
    }
}

void KFX_StereoDel::process (float* samples, int frames, double, char* inputSilent)
{
    if (line.empty())
        return;
    if (! runRingingTail (frames, inputSilent, tailLength + lineFrames))
        return;

    const int N = lineFrames;
    float* const buffer = line.data();
    int w = writePosition;
    int iL = readPosition (w, leftTap, N);
    int iR = readPosition (w, rightTap, N);

    float gL, gR;
    getLoopGains (gL, gR);
    const bool straight = feedback > 0.0f;
    const float wet = 2.0f * mix - mix * mix;
    const float dry = 1.0f - mix * mix;
    const float damp = damping;
    float lpL = loopLeft, lpR = loopRight;

    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        const float inL = frame[0], inR = frame[1];
        const float rL = buffer[2 * iL], rR = buffer[2 * iR + 1];
        const float sL = straight ? rL : rR;
        const float sR = straight ? rR : rL;
        lpL += damp * (sL * gL + inL - lpL);
        buffer[2 * w] = lpL + 1.0e-8f;
        lpR += damp * (sR * gR + inR - lpR);
        buffer[2 * w + 1] = lpR + 1.0e-8f;
        frame[0] = sL * wet + inL * dry;
        frame[1] = sR * wet + inR * dry;
        moveDown (w, N);
        moveDown (iL, N);
        moveDown (iR, N);
    }

    loopLeft = lpL;
    loopRight = lpR;
    writePosition = w;
    restartTailIfAudible (samples, frames, inputSilent, tailLength + lineFrames);
}

void KFX_StereoDel::getParameterName (int index, char* out)
{
    static const char* const names[numParameters] = { "Mix", "Sync", "Delay", "Feedback", "Balance", "HF Damp", "", "", "", "", "", "" };
    fx::copyText (out, index == -1 ? "Stereo Delay" : (index >= 0 && index < numParameters ? names[index] : ""));
}

void KFX_StereoDel::getParameterText (int index, char* out, float value)
{
    const float v = (index >= 0 && index < numParameters && value == -1.0f) ? values[index] : value;
    switch (index)
    {
        case 2: delayTimeText (out, values, v, 1.5f); break;
        case 3:
            if (v >= 0.5f)
                fx::writeNumber (out, "L/R %.0f%%", (v - 0.5f) * 200.0f);
            else
                fx::writeNumber (out, "R/L %.0f%%", (0.5f - v) * 200.0f);
            break;
        case 4: balanceText (out, v); break;
        default: getParameterTextByKind (index, out, value); break;
    }
}

//==============================================================================
KFX_DuckDelay::KFX_DuckDelay() noexcept
{
    const int32_t k[numParameters] = { Mix, Sync, Rate, Feedback, None, None, HFDamp, None, None, None, None, None };
    const float v[numParameters] = { 0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 1.0f, 0, 0, 0, 0, 0 };
    for (int i = 0; i < numParameters; ++i)
    {
        kinds[i] = k[i];
        values[i] = v[i];
    }
    reapplyParameters();
}

void KFX_DuckDelay::setSampleRate (float rate)
{
    if (! fx::usableRate (rate))
        return;
    sampleRate = rate;
    inverseSampleRate = 1.0f / rate;
    writePosition = 0;
    lowpass = lowCut = 0.0f;
    envelope = 0.0f;

    // Single precision on purpose: 44100 × 1.51f rounds up to 66591.
    const int length = std::max (2, (int) (lineSeconds * rate));
    if (length != lineLength)
    {
        line.assign ((size_t) length, 0.0f);
        lineLength = length;
    }
    else
    {
        std::fill (line.begin(), line.end(), 0.0f);
    }
    reapplyParameters();
}

void KFX_DuckDelay::setModulationSource (const float* source) { modulationSource = source; }

void KFX_DuckDelay::setTempo (float, float beatsPerSample)
{
    samplesPerBeat = fx::beatLength (beatsPerSample, samplesPerBeat);
    setParameter (2, values[2]);
}

void KFX_DuckDelay::setParameter (int index, float v)
{
    if (index < 0 || index >= numParameters)
        return;
    values[index] = v;
    const float u = clampUnit (v);
    const float fs = sampleRate;
    switch (index)
    {
        case 0: mix = u; break;
        case 3: feedbackGain = 0.999f * u; break;
        case 5:
            lowCutAmount = u;
            lowCutCoefficient = (2500.0f + 2500.0f * u) / fs;
            break;
        case 6: damping = loopDamping (u, fs); break;
        case 7:
            envelopeTarget = 1.0f - 2.0f * u;
            gainOffset = u > 0.498f ? 1.0f : 2.0f * u;
            break;
        case 8: threshold = u < 0.01f ? 0.03f : u * u * u; break;
        case 9: attack = 1.0f - std::exp (-std::exp (5.0f - 4.0f * u) / fs); break;
        case 10: release = 1.0f - std::exp (-std::exp (4.0f - 4.0f * u) / fs); break;
        case 1:
        case 2:
        case 4: computeTaps(); break;
        default: break;
    }
}

void KFX_DuckDelay::computeTaps() noexcept
{
    if (lineLength < 2)
        return;
    const auto taps = computeDelayTaps (values[1], values[2], clampUnit (values[4]), samplesPerBeat, lineLength);
    leftTap = taps.left;
    rightTap = taps.right;
}

float KFX_DuckDelay::getEffectiveThreshold() const noexcept
{
    if (modulationSource == nullptr)
        return threshold;
    // The engine's held-note pitch is −10 with no key held and above −9 with one.
    return threshold * (*modulationSource > -9.0f ? 0.1f : 10.0f);
}

void KFX_DuckDelay::getMixGains (float& wet, float& dry) const noexcept
{
    wet = (2.0f * mix - mix * mix) * 0.5f;
    dry = 1.0f - mix * mix;
}

void KFX_DuckDelay::process (float* samples, int frames, double, char* inputSilent)
{
    if (line.empty())
        return;
    if (! runRingingTail (frames, inputSilent, tailLength + lineLength))
        return;

    const int N = lineLength;
    float* const buffer = line.data();
    int w = writePosition;
    int iL = readPosition (w, leftTap, N);
    int iR = readPosition (w, rightTap, N);
    const bool leftFeeds = leftTap > rightTap;

    float wet, dry;
    getMixGains (wet, dry);
    const float theta = getEffectiveThreshold();
    const float target = envelopeTarget, offset = gainOffset;
    const float att = attack, rel = release;
    const float fb = feedbackGain, damp = damping;
    const float lcc = lowCutCoefficient, lca = lowCutAmount;
    float e = envelope, lp = lowpass, lo = lowCut;

    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        const float inL = frame[0], inR = frame[1];
        const float g = e + offset;
        const float rL = g * buffer[iL];
        frame[0] = inL * dry + rL * wet;
        const float rR = g * buffer[iR];
        frame[1] = inR * dry + rR * wet;

        const float s = inL + inR;
        if (std::fabs (s) > theta)
            e += (target - e) * att;
        else
            e += (1.0e-8f - e) * rel;

        lp += damp * (fb * (leftFeeds ? rL : rR) + s - lp);
        lo += lcc * (lp - lo);
        buffer[w] = lp - lo * lca;

        moveDown (w, N);
        moveDown (iL, N);
        moveDown (iR, N);
    }

    envelope = e;
    lowpass = flushed (lp);
    lowCut = flushed (lo);
    writePosition = w;
    restartTailIfAudible (samples, frames, inputSilent, tailLength + lineLength);
}

void KFX_DuckDelay::getParameterName (int index, char* out)
{
    static const char* const names[numParameters] = { "Mix",     "Sync",  "Delay",  "Feedback", "Balance", "Lo Damp",
                                                      "HF Damp", "Depth", "Thresh", "Attack",   "Release", "" };
    fx::copyText (out, index == -1 ? "Ducking Delay" : (index >= 0 && index < numParameters ? names[index] : ""));
}

void KFX_DuckDelay::getParameterText (int index, char* out, float value)
{
    const float v = (index >= 0 && index < numParameters && value == -1.0f) ? values[index] : value;
    switch (index)
    {
        case 2: delayTimeText (out, values, v, lineSeconds); break;
        case 4: balanceText (out, v); break;
        case 7: std::snprintf (out, fx::textSize, "%s%.0f%%", v > 0.5f ? "Duck" : "Gate", (double) (std::fabs (v - 0.5f) * 199.8f)); break;
        case 8:
            if (v < 0.01f)
                fx::copyText (out, "Auto");
            else
                fx::writeNumber (out, "%.1f dB", 20.0f * std::log10 (v * v * v));
            break;
        default: getParameterTextByKind (index, out, value); break;
    }
}
