/*
 * Builds a stereo room reverb. The input passes a pre-delay, a high cut and a low cut, then four
 * allpass chains whose outputs return to each other's inputs one frame later. setSampleRate has to
 * run first, since process returns at once while the input buffer is empty. setParameter turns
 * most controls into coefficients straight away, but process reads size and shape from the stored
 * values at the start of a block. Buffers fill from high index to low, so a step upwards from the
 * write position goes back in time.
 */
#include "effects/FX_RoomReverb.h"

#include "effects/FX_ReverbHelpers.h"
#include "helpers/KalixHelpers.h"

#include <algorithm>
#include <cmath>

namespace
{
// With this owner model process sets the dry gain to 0, and Mix only scales the wet level.
constexpr int wetOnlyModel = 7;

// Stage lengths in frames at 48 kHz and size 1 (primes), chains A to D.
const int chainLengths[KFX_Tamsverb::numChains][KFX_Tamsverb::numStages] = {
    { 487, 719, 1069, 1567, 2309, 3407 },
    { 509, 761, 1123, 1657, 2447, 3607 },
    { 659, 971, 1433, 2113, 3119, 4603 },
    { 739, 1093, 1613, 2381, 3511, 5179 },
};

const float stageGains[KFX_Tamsverb::numStages] = { 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f };

// Six allpass stages in one chain buffer; the third stage's output comes back through third.
inline float runChain (float* buf, const int* p, float u, float& third) noexcept
{
    // Neighbouring stages share a slot: stage k reads p[k], then stage k + 1 writes its own input
    // there. In reverse order the old sample would be lost before it is read.
    for (int k = 1; k <= KFX_Tamsverb::numStages; ++k)
    {
        const float g = stageGains[k - 1];
        const float v = buf[p[k]] - g * u;
        buf[p[k - 1]] = g * v + u;
        u = v;
        if (k == 3)
            third = v;
    }
    return u;
}
} // namespace

const KFX::Names roomReverbNames { "Tamsverb", { "Mix", "", "Time", "Pre Del", "Damping", "Low EQ", "High EQ", "Size", "Shape" } };
constexpr KFX::TextTable roomReverbTexts =
    fx::textTable ({ { roomReverbPreDelay, fx::numberText ("%.1f ms", [] (float v) { return 250.0f * v * v; }) },
                     { roomReverbLowEq, fx::numberText ("%.0f Hz", [] (float v) { return 2000.0f * v; }) },
                     { roomReverbHighEq, fx::numberText ("%.0f %%", [] (float v) { return 100.0f * v - 100.0f; }) } });

KFX_Tamsverb::KFX_Tamsverb() noexcept
{
    names = &roomReverbNames;
    texts = &roomReverbTexts;
    const int32_t k[7] = { Mix, None, Rate, Depth, HFDamp, None, HFDamp };
    const float v[7] = { 0.5f, 0.0f, 0.5f, 0.5f, 0.0f, 0.5f, 0.75f };
    for (int i = 0; i < numParameters; ++i)
    {
        kinds[i] = i < 7 ? k[i] : None;
        values[i] = i < 7 ? v[i] : 0.0f;
    }
}

void KFX_Tamsverb::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    w = 0;
    aL = eL = aR = eR = 0.0f;
    tA = tB = yC = yD = 0.0f;
    // 0.33 s holds the longest pre-delay, 0.25 s, and the longest chain: at 48 kHz and size 1,
    // chain D needs 14516 of about 15840 frames.
    c = std::max (2, kalix::truncToInt (0.33f * rate));
    fx::resizeCleared (input, 2 * c);
    for (auto& chain : chains)
        fx::resizeCleared (chain, c);
    reapplyParameters();
    // Cleared after the parameters are reapplied, because the size case of setParameter starts
    // this countdown.
    sizeCountdown = 0;
    started = false;
}

void KFX_Tamsverb::setParameter (int index, float v)
{
    KFX::setParameter (index, v);
    const float u = fx::clampUnit (v);
    const float fs = sampleRate;
    switch (index)
    {
        case roomReverbMix: mix = u; break;
        // The sign pattern of the feedback in process has a gain of the square root of 2, so the
        // limit of 0.7 keeps the loop gain at about 0.99, just under 1.
        case roomReverbTime: feedback = 0.7f * u; break;
        case roomReverbPreDelay: preDelay = std::min (kalix::truncToInt (fs * 0.25f * u * u), std::max (0, c - 1)); break;
        case roomReverbDamping: damping = fx::highCutCoefficient (u, 10000.0f, 90000.0f, fs); break;
        case roomReverbLowEq: lowCut = 2000.0f * u / fs; break;
        case roomReverbHighEq: highCut = fx::highCutCoefficient (u, 10000.0f, 90000.0f, fs); break;
        // Each size change restarts the wait, so a moving control takes effect only once it rests.
        // At 48 kHz this is 9600 frames, or 19 blocks of 512 at the old size.
        case roomReverbSize: sizeCountdown = kalix::truncToInt (0.2f * fs); break;
        default: break; // 8 is read at each block
    }
}

int KFX_Tamsverb::getChainSpan (int chain) const noexcept
{
    const float g = sizeScale * sampleRate / 48000.0f;
    int span = 0;
    for (int k = 0; k < numStages; ++k)
        span += (int) (g * (float) chainLengths[std::clamp (chain, 0, numChains - 1)][k]);
    return span;
}

void KFX_Tamsverb::process (float* samples, int frames, double, char* inputSilent)
{
    if (input.empty() || ! runRingingTail (frames, inputSilent, tailLength))
        return;

    // A size change waits until 0.2 s of audio has passed since the last one.
    if (started && sizeCountdown > 0)
        sizeCountdown -= frames;
    else
        sizeScale = 0.9f * fx::clampUnit (values[roomReverbSize]) + 0.1f;
    started = true;

    const float g = sizeScale * sampleRate / 48000.0f;
    int p[numChains][numStages + 1];
    for (int x = 0; x < numChains; ++x)
    {
        p[x][0] = w;
        for (int k = 1; k <= numStages; ++k)
            p[x][k] = fx::tapAt (p[x][k - 1], (int) (g * (float) chainLengths[x][k - 1]), c);
    }
    const int N2 = 2 * c;
    int tap = fx::tapAt (2 * w, 2 * preDelay, N2);

    const float shape = fx::clampUnit (values[roomReverbShape]);
    // Shape fades from the third-stage taps to the chain ends: 0 gives early 1 and late 0, 0.5
    // gives 0.75 for both, 1 gives late alone.
    const float late = 2.0f * shape - shape * shape;
    const float early = 1.0f - shape * shape;
    const float m = mix, f = feedback, damp = damping, H = highCut, Lc = lowCut;
    const float dry = ownerModel == wetOnlyModel ? 0.0f : 1.0f - m;

    float* in = input.data();
    float* A = chains[0].data();
    float* B = chains[1].data();
    float* C = chains[2].data();
    float* D = chains[3].data();
    int wi = 2 * w;
    bool audible = false;

    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        const float xL = frame[0], xR = frame[1];
        in[wi] = xL;
        in[wi + 1] = xR;

        aL += H * (in[tap] + 1e-8f - aL);
        const float hL = aL - eL;
        eL += Lc * (aL - eL);
        aR += H * (in[tap + 1] + 1e-8f - aR);
        const float hR = aR - eR;
        eR += Lc * (aR - eR);

        float A3 = 0.0f, B3 = 0.0f, C3 = 0.0f, D3 = 0.0f;
        // All four calls must see the chain outputs of the previous frame, so these are updated
        // only after the last call.
        const float A6 = runChain (A, p[0], hL + f * (tA - tB), A3);
        const float B6 = runChain (B, p[1], hR + f * (yC - yD), B3);
        const float C6 = runChain (C, p[2], hL - f * (yC + yD), C3);
        const float D6 = runChain (D, p[3], hR + f * (tA + tB), D3);
        tA += damp * (A6 - tA);
        tB += damp * (B6 - tB);
        yC = C6;
        yD = D6;

        frame[0] = ((tA + yC) * late + (A3 + C3) * early) * m + xL * dry;
        frame[1] = ((yD + tB) * late + (B3 + D3) * early) * m + xR * dry;
        audible = audible || std::fabs (frame[0]) + std::fabs (frame[1]) > 1e-5f;

        for (auto& chain : p)
            for (int& pos : chain)
                fx::moveDown (pos, c);
        wi -= 2;
        if (wi < 0)
            wi = N2 - 2;
        tap -= 2;
        if (tap < 0)
            tap = N2 - 2;
    }

    w = p[0][0];
    // Silent input that still yields output above 1e-5 restarts the tail, so the reverb can ring
    // on until it has faded.
    if (audible && *inputSilent)
        restartTail (inputSilent, tailLength);
}

void KFX_Tamsverb::getParameterText (int index, char* out, float value)
{
    const float v = fx::askedValue (*this, index, value);
    switch (index)
    {
        case roomReverbTime:
            // The curve below gives 1.2 s at 0.5 and about 55 s at 0.99; beyond that the text is
            // fixed.
            if (v > 0.99f)
                fx::copyText (out, "60.0 s");
            else
                fx::writeNumber (out, "%.1f s", 0.3f * std::pow (16.308f, 1.95f * v * v * v * v * v) + 1.7f * v);
            break;
        default: KFX::getParameterText (index, out, value); break;
    }
}
