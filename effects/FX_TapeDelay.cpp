/*
 * Echoes a mono mix of the input through a long line that is written backwards and read by four
 * heads. For each frame process reads the heads first; heads 3 and 4 are then scaled by the gain
 * reduction, join the input and pass two one-pole filters and the wow ring on their way into the
 * line. Changes of tempo under sync, time or head position end in computeHeads, which turns the
 * delay into whole-frame offsets that fit the line. setSampleRate allocates the line, and until it
 * has done so process leaves the samples alone.
 */
#include "effects/FX_TapeDelay.h"

#include "effects/FX_DSPHelpers.h"
#include "effects/FX_EffectSetup.h"
#include "effects/FX_Delay.h"
#include "helpers/KalixHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
using kalix::clampUnit;

} // namespace

// Must match the scaling in computeHeads, where a head sits at 12.5 % to 100 % of the delay.
constexpr KFX::TextRule headText = fx::numberText ("%.1f %%", [] (float v) { return 87.5f * v + 12.5f; });

const KFX::Names tapeDelayNames {
    "Tape Delay", { "Mix", "Sync", "Delay", "Feedback", "Vintage", "Head 1", "Head 2", "Head 3", "Head 4", "Pan 3+4", "Vol 3+4" }
};
constexpr KFX::TextTable tapeDelayTexts = fx::textTable (
    { { tapeDelayHead1, headText }, { tapeDelayHead2, headText }, { tapeDelayHead3, headText }, { tapeDelayHead4, headText } });

KFX_TapeDel::KFX_TapeDel() noexcept
{
    names = &tapeDelayNames;
    texts = &tapeDelayTexts;
    fx::setKindsAndValues (*this, { Mix, Sync, Delay, Feedback }, { 0.5f, 0.0f, 0.5f, 0.5f });
    // Derived values for the construction state; the line comes with the first setSampleRate.
    mix = 0.5f;
    // Equals the 0.25 · u · u of setParameter for the stored feedback of 0.5.
    feedback = 0.25f * 0.25f;
}

void KFX_TapeDel::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return; // no usable line for such a rate
    writePosition = 0;
    highpass = lowpass = 0.0f;
    gainReduction = 1.0f;
    ringWrite = 0;
    ringRead = 0;
    fraction = 0.0f;
    std::fill (std::begin (ring), std::end (ring), 0.0f);
    wowDepth = 0.0f;
    wowMaximum = 0.0013f * rate;

    // A little more than the 3 s of the longest unsynced delay, so computeHeads never has to halve
    // that one.
    const int length = std::max (2, (int) (3.01f * rate));
    fx::resizeCleared (line, length);
    lineLength = length;
    reapplyParameters();
}

void KFX_TapeDel::setTempo (float, float beatsPerSample)
{
    // Kept current with sync off too, so that switching sync on later uses the latest tempo.
    samplesPerBeat = fx::beatLength (beatsPerSample, samplesPerBeat);
    if (syncOn)
    {
        delay = (double) samplesPerBeat * (double) beatsPerDivision;
        computeHeads();
    }
}

void KFX_TapeDel::setParameter (int index, float v)
{
    if (index >= numParameters)
        return;
    if (index >= 0)
        values[index] = v;
    const float u = clampUnit (v);
    const float fs = sampleRate;
    switch (index)
    {
        case tapeDelayMix: mix = u; break;
        case tapeDelaySync:
        case tapeDelayTime: computeDelay(); break;
        case tapeDelayFeedback: feedback = 0.25f * u * u; break;
        case tapeDelayVintage:
            // At 0 the high-pass coefficient is 0, which leaves that filter idle, and the low-pass
            // corner is near 9 kHz; at 1 the corners are about 800 Hz and 1.1 kHz. The low-pass
            // exponent stays negative over the whole knob, which keeps its coefficient between 0
            // and 1.
            highpassCoefficient = 1.0f - std::exp (-5000.0f * u / fs);
            lowpassCoefficient = 1.0f - std::exp ((50000.0f * u - 57000.0f) / fs);
            // The gain reduction follows with a time constant of 1 s at 0 and about 1 ms at 1.
            gainCoefficient = 1.0f - std::exp (-std::exp (6.9f * u) / fs);
            wowDepth = u * (0.0013f * fs) * 0.02f;
            break;
        default: computeHeads(); break; // 5 to 11, and any negative index
    }
}

void KFX_TapeDel::computeDelay() noexcept
{
    syncOn = values[tapeDelaySync] > 0.5f;
    beatsPerDivision = 1.0f / kalix::syncDivisionRate (1.0f - kalix::clampUnit (values[tapeDelayTime]));
    if (syncOn)
    {
        delay = (double) beatsPerDivision * (double) samplesPerBeat;
    }
    else
    {
        const float x = clampUnit (values[tapeDelayTime]);
        // 50 ms to 3 s, with 0.7875 s at a knob of 0.5.
        delay = (double) ((2.95f * x * x + 0.05f) * sampleRate);
    }
    computeHeads();
}

void KFX_TapeDel::computeHeads() noexcept
{
    const int N = lineLength;
    // Halving instead of clamping keeps an overlong synced delay in step with the beat: in a line
    // of 144480 frames, 200000 becomes 100000.
    fittedDelay = fx::halveWhile (delay, [N] (double d) { return d >= (double) N; });
    for (int n = 0; n < 4; ++n)
    {
        const float h = clampUnit (values[5 + n]);
        heads[n] = fx::clampedIndex ((double) (0.875f * h + 0.125f) * fittedDelay, 0, N - 1);
    }
    // At 0.5 both outputs get the same share of heads 3 and 4; at 0 head 4 goes left and head 3
    // right.
    pan = 0.5f - 0.5f * clampUnit (values[tapeDelayPan34]);
    const float level = clampUnit (values[tapeDelayVolume34]);
    headLevel = 2.0f * level * level;
}

void KFX_TapeDel::getBlockGains (float& dry, float& echo, float& loop) const noexcept
{
    // Vintage at 1 doubles echo and loop but leaves dry alone. With Vintage at 0 and a mix of 0.5,
    // dry is 0.75 and echo 0.125.
    const float V = clampUnit (values[tapeDelayVintage]);
    const float boost = V * V + 1.0f;
    dry = 1.0f - mix * mix;
    echo = boost * 0.25f * mix;
    loop = boost * feedback;
}

void KFX_TapeDel::process (float* samples, int frames, double, char* inputSilent)
{
    if (line.empty())
        return;
    // The line length is part of the tail because a frame written now can reach a head almost that
    // much later.
    if (! runRingingTail (frames, inputSilent, tailLength + lineLength))
        return;

    const int N = lineLength;
    float* const buffer = line.data();
    int w = writePosition;
    int positions[4];
    for (int n = 0; n < 4; ++n)
    {
        positions[n] = w + heads[n];
        while (positions[n] >= N)
            positions[n] -= N;
    }

    float dry, W, F;
    getBlockGains (dry, W, F);
    const float q = pan, h = headLevel;
    const float cA = highpassCoefficient, cB = lowpassCoefficient, cG = gainCoefficient;
    // std::clamp below needs an upper limit that is not under its lower limit of 1.
    const float depth = wowDepth, maximum = std::max (1.0f, wowMaximum);
    float a = highpass, b = lowpass, G = gainReduction;
    int r = ringWrite, j = ringRead;
    float phi = fraction, delta = increment;

    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        const float inL = frame[0], inR = frame[1];
        const float r1 = buffer[positions[0]], r2 = buffer[positions[1]];
        const float r3 = buffer[positions[2]], r4 = buffer[positions[3]];
        const float s = r3 + r4;
        const float p = r4 + q * (r3 - r4);
        frame[0] = (r2 + h * p) * W + inL * dry;
        frame[1] = (r1 + h * (s - p)) * W + inR * dry;

        // Loud loop signals raise G towards 3·|s|, quiet ones let it fall back to 1.
        const float x = 3.0f * std::fabs (s);
        // G starts at 1 and its target is never lower, so dividing by it can't amplify. A steady s
        // of 1 pulls G to 3, and z settles at F / 3.
        G -= (G - (x > G ? x : 1.0f)) * cG;
        const float z = s * F / G;

        const float u = inL + inR + z;
        // z counts twice here and s sums two heads, so before the filters the loop gain can reach
        // 2 · 2 · 0.25 = 1, or 2 with the full Vintage boost. G is what holds that back.
        const float y = (u - a) + z;
        a += cA * (u - a);
        b += cB * (y - b);

        // Wow: a ring written backwards, read at a delay that glides to a new random target over
        // every 256 frames.
        ring[r] = b;
        if (--r < 0)
        {
            r = ringSize - 1;
            // Lets ring[j + 1] interpolate past the end when j is 255.
            ring[ringSize] = ring[0];
            // The newest sample is now at index 0, so P is also the present wow delay. In delta,
            // the −1 moves the reader along with the writer and the rest spreads the change of
            // delay over 256 frames.
            const float P = (float) j + phi;
            const float target = std::clamp (kalix::randomBipolar (randomSource()) * depth + P, 1.0f, maximum);
            delta = (target - P) / (float) ringSize - 1.0f;
        }
        phi += delta;
        while (phi < 0.0f)
        {
            phi += 1.0f;
            j = (j - 1) & (ringSize - 1);
        }
        buffer[w] = ring[j] + (ring[j + 1] - ring[j]) * phi;

        fx::moveDown (w, N);
        for (int n = 0; n < 4; ++n)
            fx::moveDown (positions[n], N);
    }

    highpass = a;
    lowpass = b;
    gainReduction = G;
    ringWrite = r;
    ringRead = j;
    fraction = phi;
    increment = delta;
    writePosition = w;
    restartTailIfAudible (samples, frames, inputSilent, tailLength + lineLength);
}

bool KFX_TapeDel::isSyncParameter (int index) { return index == tapeDelaySync || KFX::isSyncParameter (index); }

void KFX_TapeDel::getParameterText (int index, char* out, float value)
{
    const float v = fx::askedValue (*this, index, value);
    switch (index)
    {
        case tapeDelayTime:
            if (values[tapeDelaySync] > 0.5f)
            {
                kalix::syncDivisionText (out, 1.0f - kalix::clampUnit (v));
            }
            else
            {
                const float x = values[tapeDelayTime]; // the stored time, whatever value is asked about
                fx::writeNumber (out, "%.3f s", 2.95f * x * x + 0.05f);
            }
            break;
        default: KFX::getParameterText (index, out, value); break;
    }
}
