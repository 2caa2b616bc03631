/*
 * Two ambience effects feed a mono, band-limited sum of the input through allpass stages laid end
 * to end in one circular buffer. The parameter setters turn knob values into a base delay and
 * coefficients; process turns that delay into buffer positions once per block, then runs the
 * stages sample by sample. What survives between blocks is the buffer, the write position w and
 * the filter memories a and e. Until setSampleRate has accepted a rate the buffer is empty and
 * process returns at once.
 */
#include "effects/FX_EarlyReflections.h"

#include "effects/FX_ReverbHelpers.h"
#include "helpers/KalixHelpers.h"

#include <algorithm>
#include <cmath>

namespace
{
void setAmbienceKinds (KFX& fx) noexcept
{
    fx.kinds[1] = KFX::None;
    fx.kinds[4] = KFX::HFDamp;
    fx.values[4] = 0.75f;
}

// Inverse of the curve in timeText: typing 90 gives sqrt (90 / 250) = 0.6, which reads back as 90
// ms. The negated comparison also sends a NaN to 0.
float parseTime (const char* text) noexcept
{
    float t = 0.0f;
    if (! fx::readNumber (text, t) || ! (t > 0.0f))
        return 0.0f;
    return fx::clampUnit (std::sqrt (t / 250.0f));
}

constexpr KFX::TextRule timeText = fx::numberText ("%.0f ms", [] (float v) { return 250.0f * v * v; }).parsedBy (parseTime);

// At 44100 Hz and v = 1 this is floor (1102.5) + 10 = 1112 samples. The added 10 keeps the length
// above zero at v = 0.
int baseLengthFor (float v, float rate) noexcept { return kalix::truncToInt (std::floor (0.025f * rate * v * v)) + 10; }

// The near cell is also the far cell of the stage before, so stages must run in chain order: the
// earlier one reads its oldest sample there before this one overwrites it. With g = 0.5, an
// impulse of 1 into an empty stage returns -0.5 and stores 0.75, which comes out one delay later.
inline float allpass (float* buf, int near, int far, float g, float u) noexcept
{
    const float v = buf[far] - g * u;
    buf[near] = g * v + u;
    return v;
}

} // namespace

//==============================================================================
const KFX::Names earlyReflectionsNames { "Early Reflections", { "Mix", "", "Time", "Low EQ", "High EQ" } };
constexpr KFX::TextTable earlyReflectionsTexts = fx::textTable ({ { earlyReflectionsTime, timeText } });

KFX_EarlyRef::KFX_EarlyRef() noexcept
{
    names = &earlyReflectionsNames;
    texts = &earlyReflectionsTexts;
    setAmbienceKinds (*this);
}

void KFX_EarlyRef::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    w = 0;
    a = e = 0.0f;
    // The five delays in process add up to about 3.3 base lengths, 3668 samples at 44100 Hz and
    // full Time, which fits in the 8820 reserved here.
    length = std::max (2, kalix::truncToInt (0.2f * rate));
    fx::resizeCleared (buffer, length);
    reapplyParameters();
}

void KFX_EarlyRef::setParameter (int index, float v)
{
    KFX::setParameter (index, v);
    const float u = fx::clampUnit (v);
    switch (index)
    {
        case earlyReflectionsMix: mix = u; break;
        case earlyReflectionsTime:
            baseLength = baseLengthFor (u, sampleRate);
            // Longer delays get a lower allpass gain, from 0.9 down to 0.5.
            gain = 0.9f - 0.4f * u;
            break;
        case earlyReflectionsLowEq: lowCut = 2000.0f * u / sampleRate; break;
        case earlyReflectionsHighEq: highCut = fx::highCutCoefficient (u, 10000.0f, 90000.0f, sampleRate); break;
        default: break;
    }
}

void KFX_EarlyRef::process (float* samples, int frames, double, char* inputSilent)
{
    if (buffer.empty() || ! runTail (frames, inputSilent))
        return;

    const float d = (float) baseLength;
    const int N = length;
    int p[6];
    p[0] = w;
    p[1] = fx::tapAt (p[0], (int) (0.3747f * d), N);
    p[2] = fx::tapAt (p[1], (int) (0.2823f * d), N);
    p[3] = fx::tapAt (p[2], (int) (0.7309f * d), N);
    p[4] = fx::tapAt (p[3], (int) d, N);
    p[5] = fx::tapAt (p[4], (int) (0.913f * d), N);

    const float g = gain, b = 0.83333f * gain, m = mix, H = highCut, Lc = lowCut;
    float* buf = buffer.data();

    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        const float inL = frame[0], inR = frame[1];
        a += H * (inL + inR - a);
        // Subtracting the slow follower e from the low-passed a removes the lows; at Low EQ 0 the
        // follower stands still.
        const float h = a - e;
        e += Lc * (a - e);

        const float s1 = allpass (buf, p[0], p[1], b, h);
        const float s2 = allpass (buf, p[1], p[2], b, s1);
        const float s3 = allpass (buf, p[2], p[3], g, s2);
        // Both last stages take s3. The right one must run first, since the left one overwrites
        // the cell at p[4] that it reads.
        const float right = allpass (buf, p[3], p[4], g, s3);
        const float left = allpass (buf, p[4], p[5], g, s3);

        frame[0] = inL + (left - inL) * m;
        frame[1] = inR + (right - inR) * m;
        for (int& pos : p)
            fx::moveDown (pos, N);
    }
    w = p[0];
}

//==============================================================================
const KFX::Names overheadsNames { "Overheads", { "Mix", "", "Time", "Low EQ", "High EQ", "Diffusion", "Room Size" } };
constexpr KFX::TextTable overheadsTexts = fx::textTable ({ { overheadsTime, timeText } });

KFX_Overheads::KFX_Overheads() noexcept
{
    names = &overheadsNames;
    texts = &overheadsTexts;
    setAmbienceKinds (*this);
}

void KFX_Overheads::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    w = 0;
    a = e = 0.0f;
    // At 44100 Hz with Time and Room Size full, the eight steps add up to 12835 samples, within
    // the 22050 reserved here.
    length = std::max (2, kalix::truncToInt (0.5f * rate));
    fx::resizeCleared (buffer, length);
    reapplyParameters();
}

void KFX_Overheads::setParameter (int index, float v)
{
    KFX::setParameter (index, v);
    const float u = fx::clampUnit (v);
    switch (index)
    {
        case overheadsMix: mix = u; break;
        case overheadsTime: baseLength = baseLengthFor (u, sampleRate); break;
        case overheadsLowEq: lowCut = 4000.0f * u / sampleRate; break;
        case overheadsHighEq: highCut = fx::highCutCoefficient (u, 10000.0f, 90000.0f, sampleRate); break;
        case overheadsDiffusion: gain = 0.3f + 0.3f * u; break;
        case overheadsRoomSize: size = 0.75f + 0.4f * u; break;
        default: break;
    }
}

void KFX_Overheads::getStageOffsets (int out[9]) const noexcept
{
    // The steps are scaled as floats and truncated one by one, so rounding does not build up from
    // stage to stage; out holds their running sum.
    const float r = size;
    const float e0 = (float) baseLength;
    const float e1 = e0 * r;
    const float e2 = e1 * (r - 0.03f);
    const float e3 = e2 * r * (0.807f * r);
    const float e4 = e3 * r * (r - 0.07f);
    const int steps[8] = { (int) e0, (int) e1, (int) e2, (int) (e2 * r), (int) e3, (int) (e3 * r), (int) e4, (int) (r * e4) };
    out[0] = 0;
    for (int k = 0; k < 8; ++k)
        out[k + 1] = out[k] + steps[k];
}

void KFX_Overheads::process (float* samples, int frames, double, char* inputSilent)
{
    if (buffer.empty() || ! runTail (frames, inputSilent))
        return;

    const int N = length;
    int offsets[9], q[9];
    getStageOffsets (offsets);
    q[0] = w;
    for (int k = 1; k < 9; ++k)
        q[k] = fx::tapAt (q[k - 1], offsets[k] - offsets[k - 1], N);

    const float g = gain, m = mix, H = highCut, Lc = lowCut;
    float* buf = buffer.data();

    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        const float inL = frame[0], inR = frame[1];
        a += H * (0.5f * (inL + inR) - a);
        const float h = a - e;
        e += Lc * (a - e);

        const float c1 = allpass (buf, q[0], q[1], g, h);
        const float c2 = allpass (buf, q[1], q[2], g, c1);
        const float c3 = allpass (buf, q[2], q[3], g, c2);
        const float c4 = allpass (buf, q[3], q[4], g, c3);
        // The second chain starts again from h. It has to follow c4, which reads the cell at q[4]
        // that this stage overwrites.
        const float k1 = allpass (buf, q[4], q[5], g, h);
        const float k2 = allpass (buf, q[5], q[6], g, k1);
        const float k3 = allpass (buf, q[6], q[7], g, k2);
        const float k4 = allpass (buf, q[7], q[8], g, k3);

        // Left becomes 1.5 P - 0.5 Q and right 1.5 Q - 0.5 P, so P = 1 with Q = 0 gives 1.5 and
        // -0.5.
        const float P = k4 - c3, Q = c4 + k3, M = 0.5f * (P - Q);
        frame[0] = inL + (P + M - inL) * m;
        frame[1] = inR + (Q - M - inR) * m;
        for (int& pos : q)
            fx::moveDown (pos, N);
    }
    w = q[0];
}
