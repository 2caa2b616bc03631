/*
 * Plays echoes out of a circular mono line through two overlapping grains. In each frame process
 * steps the crossfade, lets startGrain replace the older grain once it has run out, reads and pans
 * both, high-passes the result and writes it back together with the input. The write index runs
 * downwards, so sound gets older with rising distance above it and an increment of -1 is normal
 * speed. Grain length, pitch and the modulation depths are read from the stored values at a grain
 * start, so a change is heard with the next grain. Without a line from setSampleRate, process does
 * nothing.
 */
#include "effects/FX_GrainDelay.h"

#include "effects/FX_DSPHelpers.h"
#include "effects/FX_EffectSetup.h"
#include "effects/FX_Delay.h"
#include "helpers/KalixHelpers.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
using kalix::clampUnit;

constexpr float lnTwoMs = 0.69315f;      // ln 2: the grain is 2 ms at the bottom of its range
constexpr float lnHundred = 4.60517f;    // ln 100: 200 ms at the top
constexpr float keytrackBase = 16.3516f; // Hz of key 0 at the engine's pitch 0

inline float grainMilliseconds (float g) noexcept { return std::exp (lnHundred * g + lnTwoMs); }

// Keeps a read position inside 0..n; positions only ever leave it by less than one line.
inline float wrapPosition (float p, float n) noexcept
{
    if (p < 0.0f)
        p += n;
    else if (p >= n)
        p -= n;
    // Catches NaN and also a sum rounded up to n: -0.001 + 132300 is 132300 itself as a float.
    return (p >= 0.0f && p < n) ? p : 0.0f;
}

// A side's name at the start of the text, then a number ("Alt 12.5", "Rnd12"), into x.
bool readSided (const char* text, const char* side, float& x)
{
    const auto n = std::strlen (side);
    return std::strncmp (text, side, n) == 0 && platform::readNumber (text + n, x) != nullptr;
}

// "Alt"/"Rnd"-style texts: a side name and a number; toOffset maps the number to its distance from 0.5.
float parseSided (const char* text, const char* low, const char* high, float (*toOffset) (float))
{
    float x = 0.0f;
    if (readSided (text, low, x))
        return x > 0.0f ? 0.5f - toOffset (x) : 0.5f;
    if (readSided (text, high, x))
        return x > 0.0f ? 0.5f + toOffset (x) : 0.5f;
    return 0.0f;
}

// Inverse of 400 * v - 200, so "50" gives 0.625; a text without a number gives 0.
float parsePitch (const char* text)
{
    float x = 0.0f;
    return platform::readNumber (text, x) != nullptr ? clampUnit ((x + 200.0f) / 400.0f) : 0.0f;
}

constexpr KFX::TextTable grainDelayTexts = fx::textTable (
    { { grainDelayPitch, fx::numberText ("%+.1f %%", [] (float v) { return 400.0f * v - 200.0f; }).parsedBy (parsePitch) } });
} // namespace

const KFX::Names grainDelayNames {
    "Grain Delay", { "Mix", "Sync", "Delay", "Feedback", "Grain", "Pitch", "Pit Mod1", "Pit Mod2", "PM2 Rate", "Del Mod", "Pan Mod" }
};

KFX_GrainDel::KFX_GrainDel() noexcept
{
    names = &grainDelayNames;
    texts = &grainDelayTexts;
    // Pitch 0.75 is +100 %, an increment of -1, and the modulations have no effect at 0.5.
    fx::setKindsAndValues (*this, { Mix, Sync, Delay, Feedback, None, None, None, None, Rate },
                           { 0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 0.75f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f });
    reapplyParameters();
}

void KFX_GrainDel::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return; // no usable line for such a rate
    alternation = 0;
    writePosition = 0;
    grainA = grainB = Grain();
    // A crossfade below zero makes the first frame start a grain. The step must not be zero:
    // startGrain divides by it and, under Keytrack with no key held, keeps it as it is. A step of
    // -1 then means a grain of one frame.
    crossfade = -1.0f;
    crossfadeStep = -1.0f;
    highpassLeft = highpassRight = 0.0f;
    phase = 0.0f;
    envelope = 0.0f;
    // In a one-pole this slow, 20 / rate puts the corner at 20 radians per second, about 3.2 Hz.
    // It keeps a constant offset from building up in the feedback loop.
    highpassCoefficient = 20.0f / rate;

    const int length = std::max (2, (int) (3.0f * rate));
    fx::resizeCleared (line, length + 4);
    lineLength = length;
    reapplyParameters();
}

void KFX_GrainDel::setModulationSource (const float* source) { modulationSource = source; }

void KFX_GrainDel::setTempo (float bpm, float)
{
    secondsPerBeat = fx::beatLength (bpm / 60.0f, secondsPerBeat);
    setParameter (grainDelayTime, values[grainDelayTime]);
}

void KFX_GrainDel::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    const float u = clampUnit (v);
    const float fs = sampleRate;
    switch (index)
    {
        case grainDelayMix: mix = u; break;
        case grainDelaySync:
        case grainDelayTime: computeDelay(); break;
        case grainDelayFeedback: feedbackGain = 0.999f * u; break;
        case grainDelayPitchMod2Rate:
        {
            phaseIncrement = fx::sweepRate (u) / fs;
            const float w = 1.0f - u;
            // The same control sets the speed of the envelope follower: at 0 the rate is 5010 per
            // second, a time constant of about 0.2 ms, and at 1 it is 10 per second, or 100 ms.
            envelopeCoefficient = 1.0f - std::exp (-(5000.0f * w * w + 10.0f) / fs);
            break;
        }
        default: break; // read by process from the stored values
    }
}

void KFX_GrainDel::computeDelay() noexcept
{
    if (values[grainDelaySync] > 0.5f)
    {
        const double r = (double) kalix::syncDivisionRate (1.0f - kalix::clampUnit (values[grainDelayTime]));
        // Halving keeps the delay on the beat grid while bringing it down to a second at most: a
        // beat of 0.5 s at rate 0.25 is 2 s and becomes 1 s.
        delaySeconds = (float) fx::halveWhile ((double) secondsPerBeat / r, [] (double d) { return d > 1.0; });
    }
    else
    {
        const float x = clampUnit (values[grainDelayTime]);
        // 0.5 gives 0.25075 s; the whole range is 1 ms to 1 s.
        delaySeconds = 0.999f * x * x + 0.001f;
    }
}

float KFX_GrainDel::readLine (float position) const noexcept
{
    int i = (int) position;
    const float f = position - (float) i;
    // A fresh Grain stands at index 100, which lies past the end of a very short line, so the
    // index is reduced before use.
    i %= lineLength;
    const float a = line[(size_t) i];
    return a + (line[(size_t) i + 1] - a) * f;
}

void KFX_GrainDel::startGrain() noexcept
{
    const float fs = sampleRate;
    crossfade = 1.0f;

    const float g = clampUnit (values[grainDelayGrain]);
    if (g < 0.01f && modulationSource != nullptr)
    {
        // Keytrack: one period of the held key's frequency; with no key held the length stays.
        const float p = *modulationSource;
        // p is a natural logarithm: ln 16 gives 16.3516 * 16 = 261.6 Hz and, at 44100 Hz, a grain
        // of about 169 frames. The cap of 80 keeps exp within float range.
        if (p > -9.0f)
            crossfadeStep = -keytrackBase * std::exp (std::min (p, 80.0f)) / fs;
    }
    else
    {
        crossfadeStep = -1.0f / (0.001f * fs * grainMilliseconds (g));
    }

    // The running grain moves to grainB at crossfade 1, where it has full weight and the new one
    // none, so the handover makes no jump. This must come before grainA is overwritten below.
    grainB = grainA;
    alternation = alternation == 0 ? 1 : 0;
    const float flag = (float) alternation;

    // Speed: a per-grain change (alternating or random), then the envelope or the oscillator.
    const float w6 = clampUnit (values[grainDelayPitchMod1]) - 0.5f;
    // Above the middle r6 is random, below it the flag swaps between 0 and 1. At full alternation
    // the modulation term is 0.25 up or down, so pitch 0.75 gives increments of -2 and 0 in turn.
    const float r6 = w6 > 0.0f ? kalix::randomUnipolar (randomSource()) : flag;
    float inc = 2.0f - 4.0f * (2.0f * w6 * w6 * (r6 - 0.5f) + clampUnit (values[grainDelayPitch]));
    const float w7 = clampUnit (values[grainDelayPitchMod2]) - 0.5f;
    const float mu = w7 > 0.0f ? std::sin (phase) : 2.0f * envelope;
    inc -= 4.0f * w7 * w7 * mu;
    inc = inc > 2.0f ? 2.0f : (inc >= -2.0f ? inc : -2.0f); // NaN gives −2

    // Start delay, never so short that a fast grain would run into the write position at once.
    const float w9 = clampUnit (values[grainDelayDelayMod]) - 0.5f;
    const float r9 = w9 > 0.0f ? kalix::randomUnipolar (randomSource()) : flag;
    // The modulation only ever lengthens the delay: at either end w9 * w9 is 0.25, for up to 0.499
    // s extra.
    const float d = (1.996f * w9 * w9 * r9 + delaySeconds) * fs;
    const float length = -1.0f / crossfadeStep;
    float offset = std::max (d, inc * length);
    if (! std::isfinite (offset))
        offset = d;
    const float n = (float) lineLength;
    grainA.position = wrapPosition ((float) std::fmod ((double) writePosition + (double) offset, (double) n), n);

    const float w10 = clampUnit (values[grainDelayPanMod]) - 0.5f;
    const float r10 = w10 > 0.0f ? kalix::randomUnipolar (randomSource()) : flag;
    // At 0 the grains alternate between hard left and hard right, at 0.25 between pans of 0.25 and
    // 0.75.
    grainA.pan = 0.5f + 2.0f * w10 * (r10 - 0.5f);
    grainA.increment = inc;
}

void KFX_GrainDel::process (float* samples, int frames, double, char* inputSilent)
{
    if (line.empty())
        return;
    if (! runRingingTail (frames, inputSilent, tailLength + lineLength))
        return;

    const int N = lineLength;
    const float n = (float) N;
    float* const buffer = line.data();
    // wet scales the grains ahead of the feedback path, so the mix also sets how much
    // recirculates. A mix of 0.5 gives 0.75 for both gains; at 0 the grains feed nothing back.
    const float wet = 2.0f * mix - mix * mix;
    const float dry = 1.0f - mix * mix;
    const float fb = feedbackGain, c = highpassCoefficient;
    const float envCoefficient = envelopeCoefficient, oscIncrement = phaseIncrement;
    float hL = highpassLeft, hR = highpassRight;

    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        const float inL = frame[0], inR = frame[1];
        const float s = inL + inR;
        envelope += (std::fabs (s) - envelope) * envCoefficient;
        phase += oscIncrement;
        if (phase >= 1.0f)
            phase -= std::floor (phase);

        crossfade += crossfadeStep;
        if (crossfade <= 0.0f)
            startGrain();

        // The two weights add up to 1: halfway through, the new grain has 0.75 and the old one
        // 0.25.
        const float x2 = crossfade * crossfade;
        const float a = readLine (grainA.position) * (1.0f - x2) * wet;
        grainA.position = wrapPosition (grainA.position + grainA.increment, n);
        const float b = readLine (grainB.position) * x2 * wet;
        grainB.position = wrapPosition (grainB.position + grainB.increment, n);

        // The left and right shares of a grain add up to the whole, so panning does not change the
        // level of the mono feedback.
        const float yL = a * (1.0f - grainA.pan) + b * (1.0f - grainB.pan);
        const float yR = a * grainA.pan + b * grainB.pan;

        const float zL = yL - hL;
        hL += c * zL;
        const float zR = yR - hR;
        hR += c * zR;

        buffer[writePosition] = fb * (zL + zR) + s;
        if (--writePosition < 0)
        {
            // Entry N must repeat entry 0 for readLine to interpolate across the end, so it is
            // renewed whenever entry 0 has just been written.
            buffer[N] = buffer[0];
            writePosition = N - 1;
        }

        frame[0] = inL * dry + zL;
        frame[1] = inR * dry + zR;
    }

    // Tiny remainders are cleared between blocks to keep the recursions from lingering in denormal
    // range.
    if (envelope < 1.0e-8f)
        envelope = 0.0f;
    highpassLeft = std::fabs (hL) < 1.0e-8f ? 0.0f : hL;
    highpassRight = std::fabs (hR) < 1.0e-8f ? 0.0f : hR;
    restartTailIfAudible (samples, frames, inputSilent, tailLength + lineLength);
}

// The delay time follows the sync switch, the grain reads "Keytrack" under a modulation source and
// the modulations name the side of the middle they lie on.
void KFX_GrainDel::getParameterText (int index, char* out, float value)
{
    const float v = fx::askedValue (*this, index, value);
    const float w = v - 0.5f;
    const bool low = v < 0.5f;
    switch (index)
    {
        case grainDelayTime:
            if (values[grainDelaySync] > 0.5f)
            {
                kalix::syncDivisionText (out, 1.0f - kalix::clampUnit (v));
            }
            else
            {
                const float x = values[grainDelayTime]; // the stored time, whatever value is asked about
                fx::writeNumber (out, "%.0f ms", (0.999f * x * x + 0.001f) * 1000.0f);
            }
            break;
        case grainDelayGrain:
            if (modulationSource != nullptr && v < 0.01f)
                fx::copyText (out, "Keytrack");
            else
                fx::writeNumber (out, "%.1f ms", grainMilliseconds (v));
            break;
        case grainDelayPitchMod1:
            // parseParameterText undoes the formulas of these four texts, so they must change in
            // pairs: 0.75 shows "Rnd 25.0%" here.
            platform::formatText (out, fx::textSize, "%s %.1f%%", low ? "Alt" : "Rnd", (double) (400.0f * w * w));
            break;
        case grainDelayPitchMod2:
            platform::formatText (out, fx::textSize, "%s %.1f%%", low ? "Env" : "LFO", (double) (400.0f * w * w));
            break;
        case grainDelayDelayMod:
            platform::formatText (out, fx::textSize, "%s %.1fms", low ? "Alt" : "Rnd", (double) (1996.0f * w * w));
            break;
        case grainDelayPanMod:
            platform::formatText (out, fx::textSize, "%s %.1f%%", low ? "Alt" : "Rnd", (double) std::fabs (200.0f * v - 100.0f));
            break;
        default: KFX::getParameterText (index, out, value); break;
    }
}

float KFX_GrainDel::parseParameterText (int index, const char* text)
{
    float result = 0.0f;
    float x = 0.0f;
    switch (index)
    {
        case grainDelayTime:
            if (values[grainDelaySync] <= 0.5f && platform::readNumber (text, x) != nullptr)
            {
                // Undoes the square law of computeDelay: "250.75" gives 0.5, and times below 1 ms
                // give 0.
                const float u = (x / 1000.0f - 0.001f) / 0.999f;
                result = u >= 0.0f ? std::sqrt (u) : 0.0f;
            }
            break;
        case grainDelayGrain:
            // log needs a positive number; 20 gives 0.5. A text with no number, such as
            // "Keytrack", leaves 0, which lies inside the Keytrack range.
            if (platform::readNumber (text, x) != nullptr && x > 0.0f)
                result = (std::log (x) - lnTwoMs) / lnHundred;
            break;
        case grainDelayPitchMod1: result = parseSided (text, "Alt", "Rnd", [] (float y) { return std::sqrt (y / 400.0f); }); break;
        case grainDelayPitchMod2: result = parseSided (text, "Env", "LFO", [] (float y) { return std::sqrt (y / 400.0f); }); break;
        case grainDelayDelayMod: result = parseSided (text, "Alt", "Rnd", [] (float y) { return std::sqrt (y / 1996.0f); }); break;
        case grainDelayPanMod: result = parseSided (text, "Alt", "Rnd", [] (float y) { return y / 200.0f; }); break;
        default: return KFX::parseParameterText (index, text);
    }
    return clampUnit (result);
}
