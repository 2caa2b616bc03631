/*
 * Two reverbs built on one core: the mono sum of the input is band-limited, smeared by delays in
 * one circular buffer, then fed into four lines that feed each other, and the line signals make up
 * the stereo wet sound. FourLineReverb handles the sample rate, Mix and Time and hands other
 * parameters to the derived class, which also supplies process. There the indices and line outputs
 * are copied to locals, run frame by frame and stored back, so the sound continues across blocks.
 * setSampleRate has to prepare the core first.
 */
#include "effects/FX_Reverb.h"

#include "effects/FX_EffectSetup.h"
#include "effects/FX_ReverbHelpers.h"
#include "helpers/KalixHelpers.h"

#include <algorithm>
#include <cmath>

namespace
{
// The engine model whose effects give no dry signal.
constexpr int wetOnlyModel = 7;

void setReverbKinds (KFX& effect) noexcept
{
    fx::setKindsAndValues (effect, { KFX::Mix, KFX::None, KFX::Rate, KFX::Depth, KFX::HFDamp }, { 0.5f, 0.0f, 0.5f, 0.5f, 0.75f });
}

// Gives 0.16 at 0, 0.535 at 0.5 and 0.66 at 1. The cross-coupling of the lines has a gain of √2,
// so the result must stay below 1/√2 = 0.707 for the reverb to die away; 0.66 makes a loop gain of
// 0.93.
float feedbackFor (float v) noexcept { return 0.66f - 0.5f * (1.0f - v) * (1.0f - v); }
} // namespace

//==============================================================================
void FourLineReverbCore::prepare (float rate)
{
    wA = wB = 0;
    a1 = b1 = a2 = b2 = 0.0f;
    for (float& v : y)
        v = 0.0f;
    diffuserLength = std::max (2, kalix::truncToInt (0.5f * rate));
    lineLength = std::max (2, kalix::truncToInt (0.2f * rate));
    fx::resizeCleared (diffuser, diffuserLength);
    for (auto& line : lines)
        fx::resizeCleared (line, lineLength);
}

void FourLineReverbCore::setBaseLengths (float rate) noexcept
{
    // Base delays in whole frames, 2500 and 7358 at 48 kHz. o0 is about 0.153 s and has to stay
    // below the 0.2 s of a line, or tapAt would clamp the longest tap.
    m0 = std::floor (0.05209f * rate);
    o0 = std::floor (0.15331f * rate);
}

//==============================================================================
static_assert ((int) voRudaMix == (int) reverbMix && (int) voRudaTime == (int) reverbTime,
               "both reverbs keep Mix and Time in the same positions");

// Both reverbs read their time the same way.
constexpr KFX::TextTable fourLineReverbTexts = fx::textTable ({ { reverbTime, fx::reverbTimeText.parsedBy (fx::parseReverbTime) } });

FourLineReverb::FourLineReverb (const Names& effectNames) noexcept
{
    names = &effectNames;
    texts = &fourLineReverbTexts;
    setReverbKinds (*this);
}

void FourLineReverb::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    core.prepare (rate);
    clearState();
    // Filter coefficients and base lengths depend on the rate, so the parameters are applied again
    // once the new rate is accepted.
    reapplyParameters();
}

void FourLineReverb::setParameter (int index, float v)
{
    KFX::setParameter (index, v);
    const float u = fx::clampUnit (v);
    if (index == reverbMix)
        core.mix = u;
    else if (index == reverbTime)
        core.feedback = feedbackFor (u);
    else
        setOwnParameter (index, u);
    core.setBaseLengths (sampleRate);
}

//==============================================================================
const KFX::Names reverbNames { "Reverb", { "Mix", "", "Time", "Low EQ", "High EQ" } };

KFX_Reverb::KFX_Reverb() noexcept : FourLineReverb (reverbNames) {}

void KFX_Reverb::setOwnParameter (int index, float u) noexcept
{
    switch (index)
    {
        case reverbLowEq: core.lowCut = 2000.0f * u / sampleRate; break;
        // The default 0.75 at 48 kHz gives 1 - exp(-47969 / 48000) = 0.63.
        case reverbHighEq: core.highCut = fx::highCutCoefficient (u, 10000.0f, 90000.0f, sampleRate); break;
        default: break;
    }
}

void KFX_Reverb::process (float* samples, int frames, double, char* inputSilent)
{
    if (! core.ready() || ! runRingingTail (frames, inputSilent, tailLength))
        return;

    const float m = core.mix, fb = core.feedback;
    const float dry = ownerModel == wetOnlyModel ? 0.0f : 1.0f - m * m;
    // More feedback builds up more sound, so the wet gain falls as fb rises: at full mix from 0.38
    // at fb = 0.16 to 0.22 at fb = 0.66.
    const float wet = 0.25f * m / (fb + 0.5f);

    const int NA = core.diffuserLength, NB = core.lineLength;
    int p[5];
    p[0] = core.wA;
    float length = core.m0;
    // The stages lie end to end in the buffer, each tap counted from the one before: at 48 kHz
    // they are 2500, 1967, 1548 and 1218 frames long.
    for (int k = 1; k < 5; ++k)
    {
        p[k] = fx::tapAt (p[k - 1], (int) length, NA);
        length *= 0.787f;
    }
    int t[4];
    length = core.o0;
    for (int k = 0; k < 4; ++k)
    {
        t[k] = fx::tapAt (core.wB, (int) length, NB);
        length *= 0.79f;
    }

    float* buf = core.diffuser.data();
    float* L1 = core.lines[0].data();
    float* L2 = core.lines[1].data();
    float* L3 = core.lines[2].data();
    float* L4 = core.lines[3].data();
    float y1 = core.y[0], y2 = core.y[1], y3 = core.y[2], y4 = core.y[3];
    int wB = core.wB;
    bool audible = false;

    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        const float inL = frame[0], inR = frame[1];
        float u = core.filter (inL + inR + 1e-8f);

        // Each pass is an allpass stage that reads p[k] and writes p[k - 1]. Going upwards in k
        // matters: the slot at p[k] is read here before the next stage overwrites it.
        for (int k = 1; k < 5; ++k)
        {
            const float v = buf[p[k]] - 0.6f * u;
            buf[p[k - 1]] = 0.6f * v + u;
            u = v;
        }
        const float P = u;
        for (int& pos : p)
            fx::moveDown (pos, NA);

        fx::moveDown (wB, NB);
        for (int& tap : t)
            fx::moveDown (tap, NB);
        const float n1 = L1[t[0]] * fb + P;
        // n2 and n3 are not known yet, so this line takes y2 and y3 from the previous frame; that
        // is why y has to survive between blocks.
        L1[wB] = y3 + y2;
        const float n2 = L2[t[1]] * fb + P;
        L2[wB] = y4 + n1;
        const float r3 = L3[t[2]];
        const float n3 = r3 * fb + P;
        L3[wB] = n1 - y4;
        const float r4 = L4[t[3]];
        const float n4 = r4 * fb + P;
        L4[wB] = n2 - n3;
        y1 = n1;
        y2 = n2;
        y3 = n3;
        y4 = n4;

        // The sides draw on different lines, and the right one subtracts its wet part, which keeps
        // the channels from sounding alike.
        frame[0] = (y2 + r3) * wet + inL * dry;
        frame[1] = inR * dry - (r4 + y1) * wet;
        audible = audible || std::fabs (frame[0]) + std::fabs (frame[1]) > 1e-5f;
    }

    core.wA = p[0];
    core.wB = wB;
    core.y[0] = y1;
    core.y[1] = y2;
    core.y[2] = y3;
    core.y[3] = y4;
    if (audible && *inputSilent)
        restartTail (inputSilent, tailLength);
}

//==============================================================================
const KFX::Names voRudaNames { "VoRuda",
                               { "Mix", "", "Time", "Pre Delay", "HF Damping", "Low EQ", "High EQ", "ER Length", "Diffusion", "Size" } };

KFX_VoRuda::KFX_VoRuda() noexcept : FourLineReverb (voRudaNames) {}

void KFX_VoRuda::setOwnParameter (int index, float u) noexcept
{
    switch (index)
    {
        case voRudaHfDamp: damping = fx::highCutCoefficient (u, 5000.0f, 95000.0f, sampleRate); break;
        case voRudaLowEq: core.lowCut = 4000.0f * u / sampleRate; break;
        case voRudaHighEq: core.highCut = fx::highCutCoefficient (u, 5000.0f, 95000.0f, sampleRate); break;
        default: break; // 3, 7, 8 and 9 are read at each block
    }
}

// Truncates each stage length separately, as process does, so that the sum matches its taps. At 48
// kHz with Pre Delay at 0, T is 250 and the span is 250 + 182 + 93 + 70 = 595.
int KFX_VoRuda::getDiffuserSpan() const noexcept
{
    const float T = (1.3f * fx::clampUnit (values[voRudaPreDelay]) + 0.1f) * core.m0;
    return (int) T + (int) (0.7309f * T) + (int) (0.7309f * 0.5127f * T) + (int) (0.7534f * 0.7309f * 0.5127f * T);
}

void KFX_VoRuda::process (float* samples, int frames, double, char* inputSilent)
{
    if (! core.ready() || ! runRingingTail (frames, inputSilent, tailLength))
        return;

    const float Tm = fx::clampUnit (values[voRudaTime]), Pd = fx::clampUnit (values[voRudaPreDelay]),
                Er = fx::clampUnit (values[voRudaErLength]);
    const float Df = fx::clampUnit (values[voRudaDiffusion]), Sz = fx::clampUnit (values[voRudaSize]);
    const float m = core.mix, fb = core.feedback, Dc = damping;
    const float dry = ownerModel == wetOnlyModel ? 0.0f : 1.0f - m * m;
    const float wet = 0.25f * m / (fb + 0.5f);
    const float g = 0.8f * Df;
    const float q = 0.7f * Tm + 0.1f;

    const int NA = core.diffuserLength, NB = core.lineLength;
    const float T = (1.3f * Pd + 0.1f) * core.m0;
    int p[5];
    p[0] = core.wA;
    p[1] = fx::tapAt (p[0], (int) T, NA);
    p[2] = fx::tapAt (p[1], (int) (0.7309f * T), NA);
    p[3] = fx::tapAt (p[2], (int) (0.7309f * 0.5127f * T), NA);
    p[4] = fx::tapAt (p[3], (int) (0.7534f * 0.7309f * 0.5127f * T), NA);

    const float B = (0.7f * Sz + 0.3f) * core.o0;
    // Distance of the split from the write index: 95 % of the line with Er at 0, 5 % with Er at 1.
    // D enters at the split, so it reaches the far end after the remaining 5 % to 95 %.
    const float S = (0.95f - 0.9f * Er) * B;
    int far[4], split[4];
    float f = 1.0f;
    for (int k = 0; k < 4; ++k)
    {
        far[k] = fx::tapAt (core.wB, (int) (f * B), NB);
        split[k] = fx::tapAt (core.wB, (int) (f * S), NB);
        f *= 0.78f;
    }

    float* buf = core.diffuser.data();
    float* L[4] = { core.lines[0].data(), core.lines[1].data(), core.lines[2].data(), core.lines[3].data() };
    float y1 = core.y[0], y2 = core.y[1], y3 = core.y[2], y4 = core.y[3];
    int wB = core.wB;
    bool audible = false;

    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        const float inL = frame[0], inR = frame[1];
        const float d = core.filter (inL + inR + 1e-8f);

        // Pre-delay, then three diffusers; with no diffusion they are plain delays.
        const float r = buf[p[1]];
        buf[p[0]] = d;
        const float v = buf[p[2]] - g * r;
        buf[p[1]] = g * v + r;
        const float v2 = buf[p[3]] - g * v;
        buf[p[2]] = g * v2 + v;
        const float D = buf[p[4]] - g * v2;
        buf[p[3]] = g * D + v2;
        for (int& pos : p)
            fx::moveDown (pos, NA);

        fx::moveDown (wB, NB);
        float a[4];
        for (int k = 0; k < 4; ++k)
        {
            fx::moveDown (far[k], NB);
            fx::moveDown (split[k], NB);
            float* line = L[k];
            const float s = line[split[k]];
            // An allpass between the split and the far end, with its state held in the line
            // itself. The diffused input D joins where the split slot is written back.
            a[k] = line[far[k]] - q * s;
            line[split[k]] = q * a[k] + s + D;
        }
        const float n1 = a[0] * fb, n2 = a[1] * fb, n3 = a[2] * fb, n4 = a[3] * fb;
        L[0][wB] = y2 + y3;
        L[1][wB] = y4 + n1;
        // A one-pole low-pass on what the third line takes in, as e2 is for the fourth; the
        // smaller Dc is, the duller the feedback becomes.
        e1 += Dc * (n1 - y4 - e1);
        L[2][wB] = e1;
        e2 += Dc * (n2 - n3 - e2);
        L[3][wB] = e2;
        y1 = n1;
        y2 = n2;
        y3 = n3;
        y4 = n4;

        frame[0] = (a[3] + D + a[1]) * wet + inL * dry;
        frame[1] = inR * dry - (a[0] + a[2] + D) * wet;
        audible = audible || std::fabs (frame[0]) + std::fabs (frame[1]) > 1e-5f;
    }

    // Tiny leftovers are cut to zero after the block, so that the damping filters do not linger in
    // slow denormal numbers.
    if (std::fabs (e1) < 1e-8f)
        e1 = 0.0f;
    if (std::fabs (e2) < 1e-8f)
        e2 = 0.0f;
    core.wA = p[0];
    core.wB = wB;
    core.y[0] = y1;
    core.y[1] = y2;
    core.y[2] = y3;
    core.y[3] = y4;
    if (audible && *inputSilent)
        restartTail (inputSilent, tailLength);
}
