/*
 * Two reverbs with a shaped time course. The first sends the input through a long chain of allpass
 * stages, adds a delayed copy and lets the wet sound build up ahead of a delayed dry signal; its
 * time can follow the tempo. The second passes the band-limited input through a short chain and
 * then through combs with lossless feedback that a window cuts off, so the reverb stops after a
 * set time instead of fading. In both, setParameter works out a new time and process switches to
 * it at the start of a block.
 */
#include "effects/FX_ReverseReverb.h"

#include "effects/FX_DSPHelpers.h"
#include "effects/FX_ReverbHelpers.h"
#include "helpers/KalixHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// An allpass stage of a chain in one buffer: reads its far position, writes its near one.
inline float allpass (float* buf, int near, int far, float g, float u) noexcept
{
    // far is read before near is written, and callers must run the stages in order, because the
    // far slot of one stage is the near slot of the next.
    const float v = buf[far] - g * u;
    buf[near] = g * v + u;
    return v;
}
} // namespace

//==============================================================================
const KFX::Names reverseReverbNames { "Reverse Reverb", { "Mix", "Sync", "Time", "Diffusion", "Wet Mix", "Dry Mix" } };

KFX_ReverseVerb::KFX_ReverseVerb() noexcept // base kinds and values: Mix, Sync, Rate, Depth
{
    names = &reverseReverbNames;
}

void KFX_ReverseVerb::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    w = 0;
    S = std::max (2, kalix::truncToInt (rate));
    if ((int) mono.size() != S)
    {
        stereo.assign ((size_t) (2 * S), 0.0f);
        mono.assign ((size_t) S, 0.0f);
    }
    else
    {
        std::fill (stereo.begin(), stereo.end(), 0.0f);
        std::fill (mono.begin(), mono.end(), 0.0f);
    }
    reapplyParameters();
    // Start straight at the new length and full wet level; a counter of 1 lets the next length
    // change through at once.
    currentLength = length;
    wetCurrent = wetTarget;
    changeCounter = 1;
}

void KFX_ReverseVerb::setTempo (float, float beatsPerSample)
{
    samplesPerBeat = fx::beatLength (beatsPerSample, samplesPerBeat);
    // Setting the time to its present value makes computeLength run again with the new beat
    // length.
    setParameter (reverseReverbTime, values[reverseReverbTime]);
}

void KFX_ReverseVerb::computeLength() noexcept
{
    const float tv = fx::clampUnit (values[reverseReverbTime]);
    const float rate = sampleRate;
    double L;
    if (values[reverseReverbSync] > 0.5f)
    {
        // samplesPerBeat is always finite and positive, so the halving ends; the bound keeps it so.
        L = (double) samplesPerBeat / (double) kalix::syncDivisionRate (1.0f - tv);
        const int frames = S > 0 ? S : kalix::truncToInt (rate);
        // Halving keeps the length in step with the beat while fitting it into the one-second
        // buffer: with S = 48000, 96000 frames go to 48000, still above 47999, and then to 24000.
        const double limit = (double) std::max (1, frames - 1);
        for (int n = 0; n < 200 && L > limit; ++n)
            L *= 0.5;
    }
    else
    {
        L = (0.98 * (double) tv + 0.02) * (double) rate;
    }
    length = (float) L;
    tailLength = kalix::truncToInt (length);
}

void KFX_ReverseVerb::setParameter (int index, float v)
{
    KFX::setParameter (index, v);
    // Read back from values because Mix changes three gains at once, and each of the two level
    // parameters shares its gain with Mix.
    const float mx = fx::clampUnit (values[reverseReverbMix]), wm = fx::clampUnit (values[reverseReverbWetMix]),
                dm = fx::clampUnit (values[reverseReverbDryMix]);
    switch (index)
    {
        case reverseReverbMix:
            dryGain = 1.0f - mx * mx;
            wetTarget = 0.4f * wm * mx + 1e-8f;
            delayedDryGain = dm * mx;
            break;
        case reverseReverbSync:
        case reverseReverbTime: computeLength(); break;
        case reverseReverbDiffusion: diffusion = 0.45f * fx::clampUnit (v) + 0.05f; break;
        case reverseReverbWetMix: wetTarget = 0.4f * wm * mx + 1e-8f; break;
        case reverseReverbDryMix: delayedDryGain = dm * mx; break;
        default: break;
    }
}

void KFX_ReverseVerb::process (float* samples, int frames, double, char* inputSilent)
{
    if (mono.empty() || ! runTail (frames, inputSilent))
        return;

    // A length change takes effect at most once per quarter second, behind a fade-in of the wet path.
    if (length != currentLength && changeCounter > 0)
    {
        currentLength = length;
        // A negative count holds back further changes until enough frames have passed: at 48 kHz
        // it starts at -12000, so with 512-frame blocks the next change can come 24 blocks later.
        // Muting the wet path hides the jump of the taps.
        changeCounter = -(kalix::truncToInt (sampleRate) / 4);
        wetCurrent = 0.0f;
    }
    changeCounter = (int) std::min ((long long) changeCounter + frames, (long long) 1 << 30);

    const float Lc = currentLength;
    int p[13];
    p[0] = w;
    float f = 1.0f;
    // Three groups of four stages follow, each group starting where the last one ended. Together
    // they span about 0.82 of Lc, so the chain fits the buffer.
    for (int k = 0; k < 4; ++k, f *= 0.78f)
        p[1 + k] = fx::tapAt (p[k], (int) (0.15f * Lc * f), S);
    f = 1.0f;
    for (int k = 0; k < 4; ++k, f *= 0.78f)
        p[5 + k] = fx::tapAt (p[4 + k], (int) (0.1f * Lc * f), S);
    f = 1.0f;
    for (int k = 0; k < 4; ++k, f *= 0.78f)
        p[9 + k] = fx::tapAt (p[8 + k], (int) (0.035f * Lc * f), S);
    int tapWet = fx::tapAt (w, (int) (0.85f * Lc), S);
    int tapDry = fx::tapAt (w, (int) Lc - 1, S);

    const float g = diffusion, target = wetTarget, dryG = dryGain, delayedG = delayedDryGain;
    float* st = stereo.data();
    float* buf = mono.data();
    float wc = wetCurrent;

    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        const float inL = frame[0], inR = frame[1];
        st[2 * p[0]] = inL;
        st[2 * p[0] + 1] = inR;

        float u = inL + inR;
        for (int k = 1; k <= 8; ++k)
            u = allpass (buf, p[k - 1], p[k], g, u);
        u = (2.0f * u + st[2 * tapWet] + st[2 * tapWet + 1]) * wc;
        // Closes one ten-thousandth of the gap per frame, which at 48 kHz covers about 63 % of it
        // in 0.2 s, so the wet level glides instead of clicking.
        wc += (target - wc) * 1e-4f;
        for (int k = 9; k <= 12; ++k)
            u = allpass (buf, p[k - 1], p[k], 0.5f, u);
        const float E = u;

        frame[0] = st[2 * tapDry] * delayedG + inL * dryG + E;
        frame[1] = st[2 * tapDry + 1] * delayedG + inR * dryG + E;

        for (int& pos : p)
            fx::moveDown (pos, S);
        fx::moveDown (tapWet, S);
        fx::moveDown (tapDry, S);
    }

    w = p[0];
    wetCurrent = wc;
}

void KFX_ReverseVerb::getParameterText (int index, char* out, float value)
{
    if (index != reverseReverbTime)
        return KFX::getParameterText (index, out, value);
    const float v = fx::askedValue (*this, reverseReverbTime, value);
    // Divisions run against the parameter, with the same 1 - v that computeLength uses.
    if (values[reverseReverbSync] > 0.5f)
        kalix::syncDivisionText (out, 1.0f - v);
    else
        fx::writeNumber (out, "%.0f ms", 1000.0f * v);
}

float KFX_ReverseVerb::parseParameterText (int index, const char* text)
{
    if (index != reverseReverbTime)
        return KFX::parseParameterText (index, text);
    float t = 0.0f;
    if (values[reverseReverbSync] > 0.5f || ! fx::readNumber (text, t))
        return 0.0f;
    return fx::clampUnit (t / 1000.0f);
}

//==============================================================================
namespace
{
float parseNonLinearTime (const char* text) noexcept
{
    float t = 0.0f;
    return fx::readNumber (text, t) ? fx::clampUnit ((t - 0.05f) / 0.45f) : 0.0f;
}
} // namespace

const KFX::Names nonLinearReverbNames { "Non-Linear Reverb", { "Mix", "", "Time", "Low EQ", "High EQ" } };
constexpr KFX::TextTable nonLinearReverbTexts = fx::textTable (
    { { nonLinearReverbTime, fx::numberText ("%.2f s", [] (float v) { return 0.45f * v + 0.05f; }).parsedBy (parseNonLinearTime) } });

KFX_NonLinRev::KFX_NonLinRev() noexcept
{
    names = &nonLinearReverbNames;
    texts = &nonLinearReverbTexts;
    kinds[1] = None;
    kinds[4] = HFDamp;
    values[nonLinearReverbHighEq] = 0.75f;
}

void KFX_NonLinRev::prepare (float rate)
{
    wA = wB = 0;
    a = e = 0.0f;
    NA = std::max (2, kalix::truncToInt (0.5f * rate));
    NB = std::max (2, kalix::truncToInt (rate));
    fx::resizeCleared (diffuser, NA);
    for (auto& comb : combs)
        fx::resizeCleared (comb, NB);
    reapplyParameters();
}

void KFX_NonLinRev::setSampleRate (float rate)
{
    if (acceptSampleRate (rate))
        prepare (rate);
}

void KFX_NonLinRev::setParameter (int index, float v)
{
    KFX::setParameter (index, v);
    const float u = fx::clampUnit (v);
    const float fs = sampleRate;
    switch (index)
    {
        case nonLinearReverbMix:
            wet = 0.2f * u * u;
            dry = 1.0f - u * u;
            break;
        case nonLinearReverbTime:
            // One unit is 1/2520 of the reverb time: 0.5 s at 48 kHz gives 24000 / 2520, cut to 9.
            // The minimum of 1 keeps the comb taps off the write index.
            unit = std::max (1, kalix::truncToInt ((0.45f * u + 0.05f) * fs / 2520.0f));
            diffuserBase = std::floor ((0.44f * u + 0.1f) * 0.05209f * fs);
            resetPending = true;
            break;
        case nonLinearReverbLowEq: lowCut = 2000.0f * u / fs; break;
        case nonLinearReverbHighEq: highCut = fx::highCutCoefficient (u, 10000.0f, 90000.0f, fs); break;
        default: break;
    }
}

// From 6 units up the count is made even, so that getSpacingUnit can halve it exactly: 9 gives a
// window unit of 8 and a spacing unit of 4.
int KFX_NonLinRev::getWindowUnit() const noexcept { return unit < 6 ? unit : (unit & ~1); }

int KFX_NonLinRev::getSpacingUnit() const noexcept { return unit < 6 ? unit : getWindowUnit() / 2; }

void KFX_NonLinRev::process (float* samples, int frames, double, char* inputSilent)
{
    if (combs[4].empty() || ! runTail (frames, inputSilent))
        return;

    // A new time clears every buffer, so that no echo of the old spacing lingers.
    if (resetPending)
    {
        // prepare applies the parameters again, and the time case raises resetPending, so the flag
        // may only be lowered afterwards; otherwise the buffers would be wiped in each block.
        prepare (sampleRate);
        resetPending = false;
    }

    const int V = getWindowUnit(), Q = getSpacingUnit();
    const float h = diffuserBase;
    int p[5];
    p[0] = wA;
    float f = 1.0f;
    for (int k = 1; k < 5; ++k, f *= 0.79f)
        p[k] = fx::tapAt (p[k - 1], (int) (f * h), NA);

    // 2520 divided by 504, 360, 315 and 280 gives 5, 7, 8 and 9 echoes per window when Q equals V,
    // and twice as many when Q is V / 2. The window must be a whole number of comb delays: s takes
    // a sound out again one window later, and that only cancels an echo falling on the same frame.
    int window = fx::tapAt (wB, 2520 * V, NB);
    int tap2 = fx::tapAt (wB, 504 * Q, NB);
    int tap3 = fx::tapAt (wB, 360 * Q, NB);
    int tap4 = fx::tapAt (wB, 315 * Q, NB);
    int tap5 = fx::tapAt (wB, 280 * Q, NB);

    const float H = highCut, Lc = lowCut, wetG = wet, dryG = dry;
    float* buf = diffuser.data();
    float* C1 = combs[0].data();
    float* C2 = combs[1].data();
    float* C3 = combs[2].data();
    float* C4 = combs[3].data();
    float* C5 = combs[4].data();
    int w = wB;
    float R = lastR, t2 = 0, t3 = 0, t4 = 0, t5 = 0;

    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        const float inL = frame[0], inR = frame[1];

        const float x = inL + inR + 1e-8f;
        a += H * (x - a);
        float u = a - e;
        e += Lc * (a - e);
        for (int k = 1; k < 5; ++k)
            u = allpass (buf, p[k - 1], p[k], 0.5f, u);
        for (int& pos : p)
            fx::moveDown (pos, NA);
        R = u;

        fx::moveDown (w, NB);
        fx::moveDown (window, NB);
        fx::moveDown (tap2, NB);
        fx::moveDown (tap3, NB);
        fx::moveDown (tap4, NB);
        fx::moveDown (tap5, NB);
        const float s = R - C1[window];
        C1[w] = R;
        t2 = C2[tap2];
        // Nothing is lost in this feedback: echoes keep their level until the subtracted copy from
        // the window arrives and ends them.
        C2[w] = t2 + s;
        t3 = C3[tap3];
        C3[w] = t3 + s;
        t4 = C4[tap4];
        C4[w] = t4 + s;
        t5 = C5[tap5];
        C5[w] = t5 + s;

        frame[0] = (t5 + t2 + R - t3) * wetG + inL * dryG;
        frame[1] = (t4 + t2 + R - t3) * wetG + inR * dryG;
    }

    wA = p[0];
    wB = w;
    lastR = R;
    lastTaps[0] = t2;
    lastTaps[1] = t3;
    lastTaps[2] = t4;
    lastTaps[3] = t5;
}
