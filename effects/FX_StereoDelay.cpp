/*
 * Runs two echo effects over circular delay lines, one stereo with a loop per channel, one mono
 * with echoes scaled by an input envelope. Both follow the same path: setSampleRate sizes and
 * clears the line, parameter changes are turned into coefficients and tap distances, and process
 * works on the interleaved block in place. Taps depend on line length, tempo and three parameters,
 * so each of these paths ends in computeTaps. Loop state and write position are copied to locals
 * for a block and stored back at its end. Nothing sounds until a sample rate has been accepted,
 * because the line is still empty.
 */
#include "effects/FX_StereoDelay.h"

#include "effects/FX_DSPHelpers.h"
#include "effects/FX_EffectSetup.h"
#include "effects/FX_Delay.h"
#include "helpers/KalixHelpers.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
using kalix::clampUnit;

// The write position runs downwards, so older samples lie above it and a tap is added. One
// subtraction is enough to wrap only while w is below length and tap is no more than length: with
// length 100, w 90 and tap 20, 110 becomes 10.
inline int readPosition (int w, int tap, int length) noexcept
{
    const int p = w + tap;
    return p > length - 1 ? p - length : p;
}

// The loop damping both echoes share: undamped from 0.98 up.
inline float loopDamping (float v, float rate) noexcept
{
    // The result is the step of a one-pole low-pass, and 1 makes it pass its input unchanged. At
    // 44100 Hz, v = 0 gives about 0.11 and v = 0.5 about 0.32.
    return v >= 0.98f ? 1.0f : 1.0f - std::exp (-(95000.0f * v * v * v + 5000.0f) / rate);
}

// Keeps a decaying filter state from lingering in the denormal range, where arithmetic can be very
// slow.
inline float flushed (float x) noexcept { return std::fabs (x) < 1.0e-8f ? 0.0f : x; }

} // namespace

//==============================================================================
const KFX::Names stereoDelayNames { "Stereo Delay", { "Mix", "Sync", "Delay", "Feedback", "Balance", "HF Damp" } };
constexpr KFX::TextTable stereoDelayTexts = fx::textTable ({ { stereoDelayBalance, fx::writtenText (balanceText) } });

KFX_StereoDel::KFX_StereoDel() noexcept
{
    names = &stereoDelayNames;
    texts = &stereoDelayTexts;
    fx::setKindsAndValues (*this, { Mix, Sync, Rate, Feedback, None, HFDamp }, { 0.5f, 0.0f, 0.5f, 0.75f, 0.5f, 1.0f });
    reapplyParameters();
}

void KFX_StereoDel::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    writePosition = 0;
    loopLeft = loopRight = 0.0f;

    const int frames = std::max (2, (int) (1.5f * rate));
    fx::resizeCleared (line, frames * 2);
    lineFrames = frames;
    // Must follow the new line length: the taps are computed from it, and the damping from the
    // rate.
    reapplyParameters();
}

void KFX_StereoDel::setTempo (float, float beatsPerSample)
{
    samplesPerBeat = fx::beatLength (beatsPerSample, samplesPerBeat);
    setParameter (stereoDelayTime, values[stereoDelayTime]);
}

void KFX_StereoDel::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    const float u = clampUnit (v);
    switch (index)
    {
        case stereoDelayMix: mix = u; break;
        // Maps 0 to 1 onto -0.99 to 0.99, with 0.5 giving no feedback. The sign selects the
        // routing in process and the magnitude is the loop gain.
        case stereoDelayFeedback: feedback = 1.98f * u - 0.99f; break;
        case stereoDelayHfDamp: damping = loopDamping (u, sampleRate); break;
        case stereoDelaySync:
        case stereoDelayTime:
        case stereoDelayBalance: computeTaps(); break;
        default: break;
    }
}

void KFX_StereoDel::computeTaps() noexcept
{
    // Before the line has been sized there is no length to fit the taps to; setSampleRate
    // reapplies the parameters afterwards.
    if (lineFrames < 2)
        return;
    const auto taps = computeDelayTaps (values[stereoDelaySync], values[stereoDelayTime], clampUnit (values[stereoDelayBalance]),
                                        samplesPerBeat, lineFrames);
    leftTap = taps.left;
    rightTap = taps.right;
}

// Negative feedback gives both sides the plain magnitude, since crossed echoes pass through both
// taps in turn. At c = 0.25 and b = 1, e is 0.5 - 0.25, so the right gain becomes 0.5, the square
// root of c: two passes at 0.5 lose as much as one at 0.25. Because the root of 0.99 is below 1,
// the raised gain stays below 1 too.
void KFX_StereoDel::getLoopGains (float& left, float& right) const noexcept
{
    const float c = feedback;
    left = right = std::fabs (c);
    const float b = clampUnit (values[stereoDelayBalance]);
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
    // The line length is added to the tail because an echo can lie nearly a whole line behind the
    // last input.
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
    // Both gains fall off slowly near the middle: mix 0.5 gives 0.75 for each, while 0 is fully
    // dry and 1 fully wet.
    const float wet = 2.0f * mix - mix * mix;
    const float dry = 1.0f - mix * mix;
    const float damp = damping;
    float lpL = loopLeft, lpR = loopRight;

    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        const float inL = frame[0], inR = frame[1];
        const float rL = buffer[2 * iL], rR = buffer[2 * iR + 1];
        // The swap happens before both the loop and the output, so with crossed routing even the
        // first echo of a left input is heard on the right.
        const float sL = straight ? rL : rR;
        const float sR = straight ? rR : rL;
        lpL += damp * (sL * gL + inL - lpL);
        // The small offset keeps the stored samples out of the denormal range as the echoes die
        // away. Writing comes after reading, so a tap of 0 yields the oldest sample, a full line
        // back.
        buffer[2 * w] = lpL + 1.0e-8f;
        lpR += damp * (sR * gR + inR - lpR);
        buffer[2 * w + 1] = lpR + 1.0e-8f;
        frame[0] = sL * wet + inL * dry;
        frame[1] = sR * wet + inR * dry;
        fx::moveDown (w, N);
        fx::moveDown (iL, N);
        fx::moveDown (iR, N);
    }

    loopLeft = lpL;
    loopRight = lpR;
    writePosition = w;
    restartTailIfAudible (samples, frames, inputSilent, tailLength + lineFrames);
}

void KFX_StereoDel::getParameterText (int index, char* out, float value)
{
    const float v = fx::askedValue (*this, index, value);
    switch (index)
    {
        case stereoDelayTime: delayTimeText (out, values[stereoDelaySync] > 0.5f, values[stereoDelayTime], v, 1.5f); break;
        case stereoDelayFeedback:
            if (v >= 0.5f)
                fx::writeNumber (out, "L/R %.0f%%", (v - 0.5f) * 200.0f);
            else
                fx::writeNumber (out, "R/L %.0f%%", (0.5f - v) * 200.0f);
            break;
        default: KFX::getParameterText (index, out, value); break;
    }
}

//==============================================================================
const KFX::Names duckingDelayNames {
    "Ducking Delay", { "Mix", "Sync", "Delay", "Feedback", "Balance", "Lo Damp", "HF Damp", "Depth", "Thresh", "Attack", "Release" }
};
constexpr KFX::TextTable duckingDelayTexts = fx::textTable ({ { duckingDelayBalance, fx::writtenText (balanceText) } });

KFX_DuckDelay::KFX_DuckDelay() noexcept
{
    names = &duckingDelayNames;
    texts = &duckingDelayTexts;
    fx::setKindsAndValues (*this, { Mix, Sync, Rate, Feedback, None, None, HFDamp }, { 0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 1.0f });
    reapplyParameters();
}

void KFX_DuckDelay::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    writePosition = 0;
    lowpass = lowCut = 0.0f;
    envelope = 0.0f;

    // Single precision on purpose: 44100 × 1.51f rounds up to 66591.
    const int length = std::max (2, (int) (lineSeconds * rate));
    fx::resizeCleared (line, length);
    lineLength = length;
    reapplyParameters();
}

void KFX_DuckDelay::setModulationSource (const float* source) { modulationSource = source; }

void KFX_DuckDelay::setTempo (float, float beatsPerSample)
{
    samplesPerBeat = fx::beatLength (beatsPerSample, samplesPerBeat);
    setParameter (duckingDelayTime, values[duckingDelayTime]);
}

void KFX_DuckDelay::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    const float u = clampUnit (v);
    const float fs = sampleRate;
    switch (index)
    {
        case duckingDelayMix: mix = u; break;
        case duckingDelayFeedback: feedbackGain = 0.999f * u; break;
        case duckingDelayLowDamp:
            lowCutAmount = u;
            lowCutCoefficient = (2500.0f + 2500.0f * u) / fs;
            break;
        case duckingDelayHfDamp: damping = loopDamping (u, fs); break;
        case duckingDelayDepth:
            // The echo gain is envelope plus offset, and the envelope moves from about 0 when
            // quiet to this target when loud. Depth 0 gives 0 quiet and 1 loud, a gate; 0.25 gives
            // 0.5 and 1; 0.5 stays at 1; depth 1 gives 1 quiet and 0 loud, full ducking.
            envelopeTarget = 1.0f - 2.0f * u;
            gainOffset = u > 0.498f ? 1.0f : 2.0f * u;
            break;
        // The lowest hundredth of the range selects a fixed 0.03 instead of a cube close to zero.
        // Above it, 0.5 gives 0.125, shown as -18.1 dB.
        case duckingDelayThreshold: threshold = u < 0.01f ? 0.03f : u * u * u; break;
        // The inner exponential is a rate per second, so the time constant runs from about 7 ms at
        // 0 to 0.37 s at 1. Release spans about 18 ms to 1 s.
        case duckingDelayAttack: attack = 1.0f - std::exp (-std::exp (5.0f - 4.0f * u) / fs); break;
        case duckingDelayRelease: release = 1.0f - std::exp (-std::exp (4.0f - 4.0f * u) / fs); break;
        case duckingDelaySync:
        case duckingDelayTime:
        case duckingDelayBalance: computeTaps(); break;
        default: break;
    }
}

void KFX_DuckDelay::computeTaps() noexcept
{
    if (lineLength < 2)
        return;
    const auto taps = computeDelayTaps (values[duckingDelaySync], values[duckingDelayTime], clampUnit (values[duckingDelayBalance]),
                                        samplesPerBeat, lineLength);
    leftTap = taps.left;
    rightTap = taps.right;
}

// Read once per block through the stored pointer, so the source must outlive its use here. A null
// source leaves the threshold unscaled; otherwise 0.03 becomes 0.003 or 0.3.
float KFX_DuckDelay::getEffectiveThreshold() const noexcept
{
    if (modulationSource == nullptr)
        return threshold;
    // The engine's held-note pitch is −10 with no key held and above −9 with one.
    return threshold * (*modulationSource > -9.0f ? 0.1f : 10.0f);
}

void KFX_DuckDelay::getMixGains (float& wet, float& dry) const noexcept
{
    // Halved because the line is fed left plus right, which doubles a signal common to both sides.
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
    // Only the longer tap feeds the loop, so it sets the repeat time and the shorter one adds an
    // echo within each pass.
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
        // Uses the envelope left by the previous sample, as detection comes further down.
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

        // The fed-back echo already carries the gain g, so ducking or gating also lowers what
        // recirculates, and those repeats stay quieter after the gain recovers.
        lp += damp * (fb * (leftFeeds ? rL : rR) + s - lp);
        lo += lcc * (lp - lo);
        // Subtracting the slow follower lo removes lows: an amount of 0 leaves the loop signal
        // intact, 1 takes out the whole follower.
        buffer[w] = lp - lo * lca;

        fx::moveDown (w, N);
        fx::moveDown (iL, N);
        fx::moveDown (iR, N);
    }

    envelope = e;
    lowpass = flushed (lp);
    lowCut = flushed (lo);
    writePosition = w;
    restartTailIfAudible (samples, frames, inputSilent, tailLength + lineLength);
}

void KFX_DuckDelay::getParameterText (int index, char* out, float value)
{
    const float v = fx::askedValue (*this, index, value);
    switch (index)
    {
        case duckingDelayTime: delayTimeText (out, values[duckingDelaySync] > 0.5f, values[duckingDelayTime], v, lineSeconds); break;
        case duckingDelayDepth:
            // Zero depth reads as Gate 100%, the middle as Gate 0% and full depth as Duck 100%,
            // the factor 199.8 giving 99.9 before rounding.
            platform::formatText (out, fx::textSize, "%s%.0f%%", v > 0.5f ? "Duck" : "Gate", (double) (std::fabs (v - 0.5f) * 199.8f));
            break;
        case duckingDelayThreshold:
            if (v < 0.01f)
                fx::copyText (out, "Auto");
            else
                fx::writeNumber (out, "%.1f dB", 20.0f * std::log10 (v * v * v));
            break;
        default: KFX::getParameterText (index, out, value); break;
    }
}
