#include "effects/FX_SpringReverb.h"

#include "effects/FX_DSPHelpers.h"
#include "effects/FX_EffectSetup.h"
#include "helpers/KalixHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
// Spring impulses at a third of 44.1 and 48 kHz, about 16.6 ms each, as 16-bit samples.
//
// The first 20 taps of each are the recorded onset (a short negative swing, then the main swing
// peaking near taps 16 to 18). The rest continues that waveform as a dispersive chirp:
// a sinusoid fitted by least squares to taps 12..19 gives the frequency w0 and phase at the end
// of the onset; from tap 20 the phase runs on with a frequency gliding linearly from w0 to 2.5·w0
// at the last tap, under an envelope of two decays, (A − a)·e^(−m/τ) + a·e^(−m/τl) with m = n − 19,
// A the fitted amplitude, a = A/10 the lingering chirp level and τl set so that the envelope ends
// at 4/32768. τ was then solved so that the sum of squares of all taps is 5.49 (244 taps) and
// 5.98 (266 taps), and each tap rounded to 16 bits. Fitted: w0 0.4343 and 0.3314 rad per tap,
// A 0.922 and 0.900, τ 6.55 and 9.81 taps, τl 33.8 and 37.3 taps. The tail ends a few units
// from zero.
// The kernels exactly as tools/effect_kernels/spring_kernels.py prints them.
// clang-format off
const int16_t springKernel244[244] = {
    -1726, -3268, -3665, -1834, 2075, 6994, 11531, 14667, 15985, 15453, 13138, 8715,
    1474, -8484, -19287, -27812, -31144, -27759, -18283, -5503, 5792, 14046, 17811, 17438,
    13923, 8602, 2843, -2193, -5720, -7383, -7245, -5689, -3291, -680, 1587, 3116,
    3720, 3427, 2439, 1068, -336, -1466, -2107, -2178, -1730, -924, 13, 845,
    1383, 1522, 1261, 701, 7, -631, -1050, -1152, -932, -471, 89, 586,
    882, 903, 659, 235, -232, -601, -764, -682, -392, 4, 376, 606,
    627, 441, 120, -224, -473, -547, -429, -169, 136, 376, 469, 388,
    171, -98, -315, -403, -335, -143, 93, 281, 349, 276, 97, -111,
    -263, -299, -211, -40, 138, 249, 248, 141, -21, -165, -229, -188,
    -65, 80, 181, 194, 117, -10, -126, -176, -139, -38, 76, 147,
    142, 67, -37, -117, -133, -81, 10, 91, 120, 85, 7, -71,
    -106, -82, -15, 57, 93, 76, 17, -48, -83, -68, -15, 44,
    74, 59, 10, -42, -66, -49, -3, 43, 59, 38, -6, -43,
    -52, -27, 14, 43, 43, 14, -22, -42, -33, -2, 28, 38,
    21, -9, -31, -30, -8, 19, 31, 20, -4, -24, -26, -8,
    14, 25, 16, -4, -20, -20, -5, 14, 20, 11, -6, -18,
    -15, 0, 14, 16, 5, -9, -15, -8, 5, 13, 10, -2,
    -11, -11, -1, 9, 11, 3, -7, -10, -4, 5, 9, 5,
    -4, -9, -5, 2, 8, 5, -2, -7, -5, 1, 6, 5,
    -1, -6, -5, 1, 5, 4, -1, -5, -4, 1, 4, 3,
    -1, -4, -3, 2,
};
const int16_t springKernel266[266] = {
    -1230, -2735, -3711, -3135, -584, 3460, 8010, 12024, 14766, 15973, 15605, 13746,
    10202, 4438, -3831, -13709, -23118, -29528, -30972, -26664, -21768, -14026, -6038, 1299,
    7293, 11494, 13713, 14003, 12625, 9986, 6577, 2910, -548, -3415, -5432, -6474,
    -6550, -5783, -4383, -2611, -743, 970, 2324, 3187, 3503, 3296, 2657, 1721,
    653, -383, -1245, -1828, -2077, -1987, -1607, -1020, -335, 336, 890, 1250,
    1377, 1268, 961, 520, 29, -428, -775, -961, -966, -800, -503, -138,
    227, 526, 707, 744, 638, 418, 131, -163, -408, -557, -586, -496,
    -310, -71, 168, 360, 464, 465, 366, 193, -12, -204, -340, -393,
    -355, -238, -73, 100, 241, 319, 317, 239, 108, -42, -175, -257,
    -272, -218, -112, 17, 136, 213, 232, 188, 98, -14, -117, -183,
    -196, -155, -73, 25, 111, 162, 164, 119, 42, -43, -112, -144,
    -132, -81, -9, 63, 112, 124, 97, 42, -24, -79, -107, -98,
    -59, -2, 52, 87, 91, 65, 18, -32, -69, -81, -64, -26,
    19, 56, 70, 60, 28, -12, -46, -61, -53, -26, 9, 40,
    53, 46, 22, -9, -36, -47, -39, -17, 12, 34, 41, 32,
    10, -15, -32, -36, -24, -3, 18, 31, 30, 16, -4, -21,
    -28, -23, -8, 10, 22, 24, 15, 0, -15, -22, -19, -7,
    8, 18, 19, 11, -1, -13, -17, -14, -3, 8, 15, 14,
    6, -4, -12, -14, -8, 1, 9, 12, 9, 1, -7, -11,
    -9, -2, 5, 10, 9, 3, -4, -8, -8, -3, 3, 7,
    7, 3, -3, -7, -7, -3, 2, 6, 6, 2, -2, -5,
    -5, -2, 2, 5, 4, 1, -3, -5, -4, -1, 3, 4,
    3, 0,
};
// clang-format on

struct KernelTables
{
    float k244[244];
    float k266[266];
    KernelTables() noexcept
    {
        for (int i = 0; i < 244; ++i)
            k244[i] = (float) springKernel244[i] / 32768.0f;
        for (int i = 0; i < 266; ++i)
            k266[i] = (float) springKernel266[i] / 32768.0f;
    }
};

const KernelTables& kernels() noexcept
{
    static const KernelTables tables;
    return tables;
}

// Convolutions computed together, one per lane; each lane sums its taps in the scalar order.
typedef float Lanes __attribute__ ((vector_size (16)));
constexpr int convolutionLanes = 16;
static_assert (convolutionLanes == 16, "four groups of four lanes");

// Groups of four convolutions, each in its own accumulator; lane o of group g starts its window
// 4 g + o samples in.
template <int groups>
__attribute__ ((always_inline)) inline void convolveLanes (const float* k, const float* window, int taps, Lanes* acc) noexcept
{
    Lanes a0 = {}, a1 = {}, a2 = {}, a3 = {};
    for (int j = 0; j < taps; ++j)
    {
        const float kj = k[j];
        Lanes r;
        std::memcpy (&r, window + j, sizeof (Lanes));
        a0 += kj * r;
        if constexpr (groups > 1)
        {
            std::memcpy (&r, window + 4 + j, sizeof (Lanes));
            a1 += kj * r;
        }
        if constexpr (groups > 2)
        {
            std::memcpy (&r, window + 8 + j, sizeof (Lanes));
            a2 += kj * r;
        }
        if constexpr (groups > 3)
        {
            std::memcpy (&r, window + 12 + j, sizeof (Lanes));
            a3 += kj * r;
        }
    }
    acc[0] = a0;
    acc[1] = a1;
    acc[2] = a2;
    acc[3] = a3;
}
} // namespace

//==============================================================================
void KFX_SpringReverb::AllpassPairLowpass::setFrequency (double x) noexcept
{
    x = std::clamp (x, 0.0004, 0.999);
    const double a = x * 3.14159265358979323846 / 2.0;
    const double cs = (float) std::cos (a);
    const double sn = (float) std::sin (a);
    d = (cs - sn) / (cs + sn);
    const double dd = d * d;
    k1 = 2.0 * d * 1.1489 / (1.0 + 0.1489 * dd);
    k2 = -(dd + 0.1489) / (1.0 + 0.1489 * dd);
    k3 = 2.0 * d * 1.6017 / (1.0 + 0.6017 * dd);
    k4 = -(dd + 0.6017) / (1.0 + 0.6017 * dd);
}

void KFX_SpringReverb::AllpassPairLowpass::reset() noexcept
{
    x1 = x2 = ya1 = ya2 = yb1 = yb2 = first1 = 0.0;
    toggle = -1e-10;
}

double KFX_SpringReverb::AllpassPairLowpass::process (double v) noexcept
{
    toggle = toggle > 0.0 ? -1e-10 : 1e-10;
    const double x = v + toggle;
    const double y1 = k1 * (ya1 - x1) + x2 + k2 * (ya2 - x);
    const double y2 = k3 * (yb1 - x1) + x2 + k4 * (yb2 - x);
    const double a = d * (first1 - y2) + yb1;
    x2 = x1;
    x1 = x;
    ya2 = ya1;
    ya1 = y1;
    yb2 = yb1;
    yb1 = y2;
    first1 = a;
    return y1 + a;
}

//==============================================================================
const float* KFX_SpringReverb::kernel244() noexcept { return kernels().k244; }

const float* KFX_SpringReverb::kernel266() noexcept { return kernels().k266; }

namespace
{
const float lnTen = std::log (10.0f), lnFifty = std::log (50.0f);

// The positions past the six it has read "".
constexpr KFX::TextTable springReverbTexts = fx::textTable (
    {
        { springReverbPreDelay, fx::numberText ("%.0f ms", [] (float v) { return 250.0f * v; }) },
        { springReverbTime, fx::numberText ("%.2f s", [] (float v) { return std::exp (v * lnTen); }) },
        { springReverbLowCut, fx::numberText ("%.0f Hz", [] (float v) { return 20.0f * std::exp (v * lnFifty); }) },
        { springReverbDiffusion, fx::percentText },
        { springReverbWidth, fx::percentText },
        { springReverbMix, fx::percentText },
    },
    fx::blankText());
} // namespace

const KFX::Names springReverbNames { "Spring Reverb", { "Pre Delay", "Time", "Low Cut", "Diffusion", "Width", "Mix" } };

KFX_SpringReverb::KFX_SpringReverb() noexcept
{
    names = &springReverbNames;
    texts = &springReverbTexts;
    // The base gives the kinds; this effect's positions all start at 0.
    for (int i = 0; i < numParameters; ++i)
        values[i] = 0.0f;
    sampleRate = 44100.0f;
    kernel = kernel244();
    reapplyParameters (6);
}

void KFX_SpringReverb::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    const float fs = rate;

    diffusionWrite = 0;
    const int na = std::max (2, kalix::truncToInt (0.65f * fs) + 1);
    if ((int) diffusion.size() != na)
        diffusion.assign ((size_t) na, 0.0f);
    else
        std::fill (diffusion.begin(), diffusion.end(), 0.0f);
    diffusionLength = na;

    loopWrite = 0;
    const int nb = std::max (2, kalix::truncToInt (0.2f * fs) + 1);
    for (auto& line : loops)
    {
        if ((int) line.size() != nb)
            line.assign ((size_t) nb, 0.0f);
        else
            std::fill (line.begin(), line.end(), 0.0f);
    }
    loopLength = nb;

    tone = 0.0f;
    yB = yC = yD = yE = 0.0f;
    loopLowpass = fx::warpedOnePole (2500.0f, fs);
    antiAlias.setFrequency (11000.0 / fs);
    reconstruction.setFrequency (11000.0 / fs);
    antiAlias.reset();
    reconstruction.reset();
    held = 0.0f;
    std::fill (std::begin (ring), std::end (ring), 0.0f);
    decimationCounter = 1;
    ringIndex = 1;

    decimation = 3;
    float working = fs;
    while (working > 64000.0f)
    {
        working *= 0.5f;
        decimation *= 2;
    }
    const bool use266 = working > 46000.0f;
    kernel = use266 ? kernel266() : kernel244();
    kernelSize = use266 ? 266 : 244;

    reapplyParameters (6);
    toneCoefficient.value = toneCoefficient.target;
    toneGain.value = toneGain.target;
    feedback.value = feedback.target;
    allpass1.value = allpass1.target;
    allpass2.value = allpass2.target;
    width.value = width.target;
    dry = dryTarget;
    wet = wetTarget;

    preDelayPending = false;
    muteCountdown = 0;
    preDelay = fx::clampedIndex ((double) (std::clamp (values[springReverbPreDelay], 0.0f, 1.0f) * 0.25f * fs), 0, na - 1);
    loopSpan = (float) kalix::truncToInt (0.2f * fs);
}

void KFX_SpringReverb::setParameter (int index, float v)
{
    if (index < 0 || index >= numParameters)
        return;
    const float previous = values[index];
    values[index] = v;
    const float fs = sampleRate;
    switch (index)
    {
        case springReverbPreDelay:
            // A new pre-delay is applied behind a short mute of the wet signal.
            if (std::fabs (v - previous) > 0.001f)
            {
                preDelayPending = true;
                muteCountdown = kalix::truncToInt (0.1f * fs);
            }
            break;
        case springReverbTime:
            feedback.target = 0.5f + 0.4f * v;
            setParameter (springReverbDiffusion, values[springReverbDiffusion]);
            break;
        case springReverbLowCut:
            toneCoefficient.target = fx::warpedOnePole (100.0f + 1000.0f * v * v, fs);
            toneGain.target = 4.0f * (1.0f - v) * (1.0f - v) - 1.0f;
            break;
        case springReverbDiffusion:
            allpass1.target = 0.5f * v;
            allpass2.target = (0.25f + 0.15f * values[springReverbTime]) * (1.0f + v);
            break;
        case springReverbWidth:
            width.target = 0.5f - 0.5f * v;
            setParameter (springReverbMix, values[springReverbMix]);
            break;
        case springReverbMix:
            dryTarget = 1.0f - v * v;
            wetTarget = (0.4f - 0.07f * values[springReverbWidth]) * (v > 0.5f ? 0.5f * v : v * v);
            break;
        default: break;
    }
}

void KFX_SpringReverb::process (float* samples, int frames, double, char* inputSilent)
{
    if (diffusion.empty())
        return;

    // Tail: unlike the common contract the flag stays set here; only audible output clears it.
    const bool silentIn = *inputSilent != 0;
    if (! runRingingTail (frames, inputSilent, tailLength))
        return;

    const float fs = sampleRate;
    const int NA = diffusionLength, NB = loopLength;
    if (preDelayPending && wet < 1e-4f)
    {
        preDelayPending = false;
        preDelay = fx::clampedIndex ((double) (std::clamp (values[springReverbPreDelay], 0.0f, 1.0f) * 0.25f * fs), 0, NA - 1);
        loopSpan = (float) kalix::truncToInt (0.2f * fs);
    }
    if (muteCountdown > 0)
        muteCountdown -= frames;

    // Read positions, relative to the write indices; all move down one per frame with them.
    const float L = loopSpan;
    const int wA = diffusionWrite;
    int tap1 = (wA + preDelay) % NA;
    int tap2 = (wA + preDelay + kalix::truncToInt (0.038f * fs)) % NA;
    int s[5];
    s[0] = wA + kalix::truncToInt (0.29f * fs);
    s[1] = s[0] + (int) (0.275f * L);
    s[2] = s[1] + (int) (0.275f * 0.72f * L);
    s[3] = s[2] + (int) (0.275f * 0.72f * 0.72f * L);
    s[4] = s[3] + (int) (0.275f * 0.72f * 0.72f * 0.72f * L);
    for (int& p : s)
        p %= NA;

    const int wB0 = loopWrite;
    int rB = (wB0 + (int) L) % NB;
    int rC = (wB0 + (int) (0.72f * L)) % NB;
    int rD = (wB0 + (int) (0.72f * 0.72f * L)) % NB;
    int rE = (wB0 + (int) (0.72f * 0.72f * 0.72f * L)) % NB;
    int rEarly = (wB0 + (int) (0.05f * 0.72f * 0.72f * 0.72f * L)) % NB;

    const bool muted = preDelayPending || muteCountdown > 0;
    const float feedbackStep = rampStep (feedback.value, feedback.target, frames);
    const float ap1Step = rampStep (allpass1.value, allpass1.target, frames);
    const float ap2Step = rampStep (allpass2.value, allpass2.target, frames);
    const float toneCStep = rampStep (toneCoefficient.value, toneCoefficient.target, frames);
    const float toneGStep = rampStep (toneGain.value, toneGain.target, frames);
    const float widthStep = rampStep (width.value, width.target, frames);
    const float dryStep = rampStep (dry, dryTarget, frames);
    const float wetStep = rampStep (wet, muted ? 0.0f : wetTarget, frames);

    float* line = diffusion.data();
    float* B = loops[0].data();
    float* C = loops[1].data();
    float* D = loops[2].data();
    float* E = loops[3].data();
    const float* k = kernel;
    const int N = kernelSize;
    const float c2500 = loopLowpass;
    int w = wA;
    int wB = wB0;
    bool audible = false;

    // The input side (steps 1-4) runs ahead over a chunk so that the chunk's convolutions can
    // share a pass over the kernel. That reorders line accesses only between positions the input
    // writes and positions the allpass stages touch at least the chunk length apart, and the
    // pre-delay taps always lie closer to the write index than the first stage: same results.
    const int firstStage = kalix::truncToInt (0.29f * fs);
    const int lastStage = (s[4] - wA + NA) % NA;
    const int tapReach = (tap2 - wA + NA) % NA;
    int chunkLimit = convolutionLanes * decimation;
    if (tapReach >= firstStage || lastStage < firstStage)
        chunkLimit = 1;
    else
        chunkLimit = std::max (1, std::min (chunkLimit, NA - lastStage));

    // The running state in locals for the block: stores to the lines and samples cannot alias
    // them, so they stay in registers.
    float toneC = toneCoefficient.value, toneG = toneGain.value, ap1 = allpass1.value, ap2 = allpass2.value;
    float fbGain = feedback.value, widthGain = width.value, wetGain = wet, dryGain = dry;
    float toneState = tone, lastB = yB, lastC = yC, lastD = yD, lastE = yE, heldSample = held;
    AllpassPairLowpass inputFilter = antiAlias, outputFilter = reconstruction;
    int countdown = decimationCounter, newest = ringIndex;

    for (int chunkStart = 0; chunkStart < frames;)
    {
        const int chunkEnd = std::min (frames, chunkStart + chunkLimit);

        // 1-4. Pre-delay, anti-alias filter and the decimated samples into the ring.
        int convolutionFrame[convolutionLanes];
        int convolutions = 0;
        for (int i = chunkStart; i < chunkEnd; ++i)
        {
            const float* frame = samples + 2 * i;
            line[w] = frame[0] + frame[1] + 1e-8f;
            fx::moveDown (w, NA);
            const float p = 0.5f * line[tap2] + line[tap1];
            const double u = inputFilter.process (0.5 * (double) p);
            if (--countdown == 0)
            {
                countdown = decimation;
                fx::moveDown (newest, ringSize);
                ring[newest] = ring[newest + ringSize] = (float) u;
                convolutionFrame[convolutions++] = i;
            }
            fx::moveDown (tap1, NA);
            fx::moveDown (tap2, NA);
        }

        // 4. Convolution with the spring impulse; the newest ring sample meets tap 0. The last
        // convolution of the chunk starts its window at the ring index, each earlier one a
        // sample further up, so one straight run of the mirrored ring serves them all.
        float sums[convolutionLanes];
        if (convolutions > 0)
        {
            // Lanes without a convolution read older ring samples and are not kept.
            // (Kernels have at most ringSize / 2 taps, so every window lies within the mirror.)
            static_assert (ringSize / 2 + convolutionLanes <= ringSize, "a window outgrows the mirrored ring");
            const float* window = ring + newest;

            // Only the groups of four lanes that hold a convolution are summed: small host blocks
            // leave a chunk with few of them.
            Lanes acc[4] = {};
            switch ((convolutions + 3) / 4)
            {
                case 1: convolveLanes<1> (k, window, N, acc); break;
                case 2: convolveLanes<2> (k, window, N, acc); break;
                case 3: convolveLanes<3> (k, window, N, acc); break;
                default: convolveLanes<4> (k, window, N, acc); break;
            }
            // Lane o holds the convolution o samples older than the chunk's last.
            for (int c = 0; c < convolutions; ++c)
            {
                const int o = convolutions - 1 - c;
                sums[c] = acc[o / 4][o % 4];
            }
        }

        int nextConvolution = 0;
        for (int i = chunkStart; i < chunkEnd; ++i)
        {
            float* frame = samples + 2 * i;
            const float inL = frame[0], inR = frame[1];
            if (nextConvolution < convolutions && convolutionFrame[nextConvolution] == i)
                heldSample = sums[nextConvolution++];

            // 5-6. Reconstruction filter and toneState.
            const float sOut = (float) outputFilter.process (0.5 * (double) heldSample);
            toneState += toneC * (sOut - toneState);
            const float y = sOut + (toneG * toneState + 1e-8f);
            toneC += toneCStep;
            toneG += toneGStep;

            // 7. Four allpass stages inside the diffusion line.
            float x = y;
            for (int stage = 1; stage <= 4; ++stage)
            {
                const float g = stage <= 2 ? ap1 : ap2;
                const float v = line[s[stage]] - g * x;
                line[s[stage - 1]] = g * v + x;
                x = v;
            }
            const float z = x;
            ap1 += ap1Step;
            ap2 += ap2Step;
            const float fb = fbGain;
            fbGain += feedbackStep;

            // 8. Householder feedback network of four lines, scaled by the feedback.
            fx::moveDown (wB, NB);
            const float m = 0.5f * (z + fb * (lastB + lastC + lastD + lastE));
            B[wB] = m - fb * lastB;
            C[wB] = m - fb * lastC;
            D[wB] = m - fb * lastD;
            E[wB] = m - fb * lastE;
            fx::moveDown (rB, NB);
            fx::moveDown (rC, NB);
            fx::moveDown (rD, NB);
            fx::moveDown (rE, NB);
            fx::moveDown (rEarly, NB);
            lastB = B[rB];
            lastC = C[rC];
            lastD += c2500 * (D[rD] - lastD);
            lastE += c2500 * (E[rE] - lastE);
            const float tB = B[rEarly];
            const float tC = C[rEarly];

            // 9. Output.
            widthGain += widthStep;
            wetGain += wetStep;
            dryGain += dryStep;
            const float q = widthGain * (tC - tB);
            frame[0] = (q + y + tB) * wetGain + dryGain * inL;
            frame[1] = (y - q + tC) * wetGain + dryGain * inR;
            audible = audible || std::fabs (frame[0]) + std::fabs (frame[1]) > 1e-5f;

            // The diffusion line's read positions follow its write index.
            for (int& pos : s)
                fx::moveDown (pos, NA);
        }
        chunkStart = chunkEnd;
    }

    toneCoefficient.value = toneC;
    toneGain.value = toneG;
    allpass1.value = ap1;
    allpass2.value = ap2;
    feedback.value = fbGain;
    width.value = widthGain;
    wet = wetGain;
    dry = dryGain;
    tone = toneState;
    yB = lastB;
    yC = lastC;
    yD = lastD;
    yE = lastE;
    held = heldSample;
    antiAlias = inputFilter;
    reconstruction = outputFilter;
    decimationCounter = countdown;
    ringIndex = newest;

    diffusionWrite = w;
    loopWrite = wB;
    if (silentIn && audible)
        restartTail (inputSilent, tailLength);
}
