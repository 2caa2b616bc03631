/*
 * Computes three stereo effects in place on interleaved left/right frames: two reverbs and a
 * chorus that feeds one of them. Both reverbs sum the input to mono, pass it through a pre-delay,
 * a high cut and a low cut, smear it with chained allpass stages, then recirculate it in a bank of
 * delay lines. The chorus runs over the whole block first and hands the same samples to a hall
 * reverb it owns. setSampleRate must succeed before process does anything, because it sizes the
 * buffers and reapplies the parameters whose results scale with the rate. Delay lines are written
 * at falling indices, so older samples lie at higher ones.
 */
#include "effects/FX_HallReverb.h"

#include "effects/FX_EffectSetup.h"
#include "effects/FX_ReverbHelpers.h"
#include "helpers/KalixHelpers.h"

#include <algorithm>
#include <cmath>

namespace
{
// Both seven-entry arrays are shorter than the loop may run, so positions past the seventh get
// kind None and value 0.
void setHallKinds (KFX& fx, const float (&defaults)[7]) noexcept
{
    const int32_t kinds[7] = { KFX::Mix, KFX::None, KFX::Rate, KFX::Depth, KFX::HFDamp, KFX::None, KFX::HFDamp };
    for (int i = 0; i < KFX::numParameters; ++i)
    {
        fx.kinds[i] = i < 7 ? kinds[i] : KFX::None;
        fx.values[i] = i < 7 ? defaults[i] : 0.0f;
    }
}

constexpr KFX::TextRule preDelayText = fx::numberText ("%.0f ms", [] (float v) { return 400.0f * v * v; });

// Inverts the square law of the displayed text: "100" gives sqrt (100 / 400) = 0.5, which reads
// back as 100 ms. Unreadable, zero or negative input gives 0, and the negated comparison sends NaN
// the same way.
float parsePreDelay (const char* text) noexcept
{
    float t = 0.0f;
    if (! fx::readNumber (text, t) || ! (t > 0.0f))
        return 0.0f;
    return fx::clampUnit (std::sqrt (t / 400.0f));
}

constexpr KFX::TextRule timeText = fx::reverbTimeText.parsedBy (fx::parseReverbTime);
constexpr KFX::TextTable hallTexts =
    fx::textTable ({ { hallReverbTime, timeText }, { hallReverbPreDelay, preDelayText.parsedBy (parsePreDelay) } });
constexpr KFX::TextTable plateTexts =
    fx::textTable ({ { plateReverbTime, timeText }, { plateReverbPreDelay, preDelayText.parsedBy (parsePreDelay) } });

// The four allpass diffusers of the hall (and the plate's first four) with gains 0.833, 0.833,
// 0.65, 0.65: stage k writes at q[k − 1] and reads at q[k].
inline float diffuse (float* buf, const int* q, int stages, float u) noexcept
{
    // One buffer serves the whole chain: the cell stage k reads is the one stage k + 1 writes. The
    // stages must therefore run in rising order, so that each old value is read before it is
    // replaced.
    for (int k = 1; k <= stages; ++k)
    {
        const float g = k <= 2 ? 0.833f : 0.65f;
        const float v = buf[q[k]] - g * u;
        buf[q[k - 1]] = g * v + u;
        u = v;
    }
    return u;
}
} // namespace

// Clears the audio history but leaves preDelay, highCut and lowCut alone; the callers derive those
// again by reapplying their parameters. The argument is the length of 0.1 s in samples, hence the
// factor of 4.
void PreDelayFrontEnd::prepare (int c)
{
    inputLength = 4 * c;
    wI = 0;
    a = e = 0.0f;
    fx::resizeCleared (input, inputLength);
}

//==============================================================================
const KFX::Names hallReverbNames { "Hall Reverb", { "Mix", "", "Time", "Pre Del", "HF Damp", "Low EQ", "Hi EQ" } };

KFX_HallRev::KFX_HallRev() noexcept
{
    names = &hallReverbNames;
    texts = &hallTexts;
    setHallKinds (*this, { 0.5f, 0.0f, 0.5f, 0.5f, 0.75f, 0.0f, 0.0f });
}

void KFX_HallRev::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    wD = 0;
    for (float& v : s)
        v = 0.0f;
    // The longest comb is 0.09 s, so lines of 0.1 s hold every tap: at 48 kHz that is 4320 samples
    // in a line of 4800.
    c = std::max (2, kalix::truncToInt (0.1f * rate));
    front.prepare (c);
    fx::resizeCleared (diffuser, c);
    for (auto& line : lines)
        fx::resizeCleared (line, c);
    ready = true;
    reapplyParameters();
}

void KFX_HallRev::setParameter (int index, float v)
{
    KFX::setParameter (index, v);
    const float u = fx::clampUnit (v);
    const float fs = sampleRate;
    switch (index)
    {
        case hallReverbMix: mix = u; break;
        case hallReverbTime:
            G = 0.09f * fs;
            // The setting changes only the loop gain, not the line lengths: 0 gives -0.58, 0.5
            // gives -0.78 and 1 gives -0.98. The magnitude has to stay below 1 for the combs to
            // die away.
            combFeedback = -0.58f - 0.4f * u;
            break;
        // The factor 0.399 keeps the longest delay just inside the 0.4 s input buffer: at 48 kHz
        // it is 19152 samples out of 19200.
        case hallReverbPreDelay: front.preDelay = kalix::truncToInt (fs * 0.399f * u * u); break;
        case hallReverbHfDamp: damping = fx::highCutCoefficient (u, 10000.0f, 90000.0f, fs); break;
        case hallReverbLowEq: front.lowCut = 2000.0f * u / fs; break;
        case hallReverbHighEq: front.highCut = fx::highCutCoefficient (u, 10000.0f, 90000.0f, fs); break;
        default: break;
    }
}

// Derives all six lengths from G by fixed ratios, so they follow the sample rate alone. At 48 kHz,
// G = 4320 gives 4320, 3987, 3766, 3378, 3101 and 2769. Even entries feed the left output and odd
// ones the right.
void KFX_HallRev::getLineLengths (int out[6]) const noexcept
{
    const float V = 0.9231f * 0.9444f * G;
    const float W = 0.918f * 0.8971f * V;
    const float lengths[6] = { G, 0.9231f * G, V, 0.8971f * V, W, 0.8929f * W };
    for (int k = 0; k < 6; ++k)
        out[k] = (int) lengths[k];
}

void KFX_HallRev::process (float* samples, int frames, double, char* inputSilent)
{
    if (! ready || ! runRingingTail (frames, inputSilent, tailLength))
        return;

    const int NI = front.inputLength;
    int tapI = fx::tapAt (front.wI, front.preDelay, NI);
    // The four diffuser delays add up to about 0.915 G, which fits in a buffer of c samples. At 48
    // kHz they are 619, 467, 1209 and 1654, or 3949 of 4800.
    const float l = 0.383f * G;
    int q[5];
    q[0] = wD;
    q[1] = fx::tapAt (q[0], (int) (0.3747f * l), c);
    q[2] = fx::tapAt (q[1], (int) (0.2823f * l), c);
    q[3] = fx::tapAt (q[2], (int) (0.7309f * l), c);
    q[4] = fx::tapAt (q[3], (int) l, c);
    int lengths[6], tap[6];
    getLineLengths (lengths);
    for (int k = 0; k < 6; ++k)
        tap[k] = fx::tapAt (wD, lengths[k], c);

    const float m = mix, b = combFeedback, damp = damping, H = front.highCut, Lc = front.lowCut;
    float* in = front.input.data();
    float* buf = diffuser.data();
    float* line[6];
    for (int k = 0; k < 6; ++k)
        line[k] = lines[k].data();
    int wI = front.wI, w = wD;
    float a = front.a, e = front.e;
    bool audible = false;

    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        const float inL = frame[0], inR = frame[1];

        // Writing before the tap is read lets a pre-delay of 0 pick up the current frame. The tiny
        // offset gives the high cut a nonzero value to settle at in silence, instead of decaying
        // into denormals.
        in[wI] = inL + inR + 1e-8f;
        a += H * (0.2f * in[tapI] - a);
        // e follows the slow part of a, and subtracting it removes the lows. The difference is
        // taken before e moves; with lowCut at 0, e stands still.
        const float d = a - e;
        e += Lc * (a - e);
        const float D = diffuse (buf, q, 4, d);

        float t[6];
        for (int k = 0; k < 6; ++k)
        {
            t[k] = line[k][tap[k]];
            // The one-pole filter sits inside the feedback path, so highs lose more on each pass
            // round the comb. The outputs below use the unfiltered tap instead.
            s[k] += damp * (b * t[k] - s[k]);
            line[k][w] = s[k] + D;
        }

        // Both sides share the diffused signal D; the stereo width comes from each side summing
        // its own three combs.
        frame[0] = m * (b * (t[4] + t[2] + t[0]) + D) + (1.0f - m) * inL;
        frame[1] = m * (b * (t[5] + t[3] + t[1]) + D) + (1.0f - m) * inR;
        audible = audible || std::fabs (frame[0]) + std::fabs (frame[1]) > 1e-5f;

        fx::moveDown (wI, NI);
        fx::moveDown (tapI, NI);
        fx::moveDown (w, c);
        for (int& p : q)
            fx::moveDown (p, c);
        for (int& p : tap)
            fx::moveDown (p, c);
    }

    front.wI = wI;
    front.a = a;
    front.e = e;
    wD = w;
    // One frame above the threshold is enough to count the block as audible, so a reverb still
    // ringing after the input went silent gets its tail restarted.
    if (audible && *inputSilent)
        restartTail (inputSilent, tailLength);
}

//==============================================================================
const KFX::Names plateReverbNames { "Plate Reverb", { "Mix", "", "Time", "Pre Del", "HF Damp", "Low EQ", "Hi EQ" } };

KFX_PlateRev::KFX_PlateRev() noexcept
{
    names = &plateReverbNames;
    texts = &plateTexts;
    setHallKinds (*this, { 0.5f, 0.0f, 0.5f, 0.25f, 0.75f, 0.0f, 0.25f });
}

// Adds the six delays with the same truncations that process uses, so the sum matches the tap
// chain to the sample. At 48 kHz it is 5603, more than the 4800 of one network line.
int KFX_PlateRev::getDiffuserSpan() const noexcept
{
    const float l = 0.39f * G;
    return (int) (0.3747f * l) + (int) (0.2823f * l) + (int) (0.7309f * l) + (int) (0.15f * l) + (int) (0.79f * l) + (int) l;
}

void KFX_PlateRev::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    wD = wP = 0;
    for (float& v : y)
        v = 0.0f;
    c = std::max (2, kalix::truncToInt (0.1f * rate));
    // getDiffuserSpan reads G, so it must be set before the buffer is sized. The Time parameter
    // later assigns the same value, which keeps the span and the buffer in step.
    G = 0.09f * rate;
    // The extra cell keeps the last tap off the write position. With a length equal to the span,
    // q[6] would wrap onto q[0], which stage 1 has already overwritten in that frame.
    diffuserLength = getDiffuserSpan() + 1;
    front.prepare (c);
    fx::resizeCleared (diffuser, diffuserLength);
    for (auto& line : lines)
        fx::resizeCleared (line, c);
    reapplyParameters();
}

void KFX_PlateRev::setParameter (int index, float v)
{
    KFX::setParameter (index, v);
    const float u = fx::clampUnit (v);
    const float fs = sampleRate;
    switch (index)
    {
        case plateReverbMix: mix = u; break;
        case plateReverbTime:
            G = 0.09f * fs;
            // The cubic curve rises fast and then flattens: 0 gives 0.16, 0.5 gives 0.5975 and 1
            // gives 0.66.
            feedback = 0.66f - 0.5f * (1.0f - u) * (1.0f - u) * (1.0f - u);
            break;
        case plateReverbPreDelay: front.preDelay = kalix::truncToInt (fs * 0.399f * u * u); break;
        case plateReverbHfDamp: damping = fx::highCutCoefficient (u, 10000.0f, 90000.0f, fs); break;
        case plateReverbLowEq: front.lowCut = 2000.0f * u / fs; break;
        case plateReverbHighEq: front.highCut = fx::highCutCoefficient (u, 10000.0f, 90000.0f, fs); break;
        default: break;
    }
}

void KFX_PlateRev::process (float* samples, int frames, double, char* inputSilent)
{
    if (diffuser.empty() || ! runRingingTail (frames, inputSilent, tailLength))
        return;

    const int NI = front.inputLength, NP = diffuserLength;
    int tapI = fx::tapAt (front.wI, front.preDelay, NI);
    const float l = 0.39f * G;
    int q[7];
    q[0] = wP;
    q[1] = fx::tapAt (q[0], (int) (0.3747f * l), NP);
    q[2] = fx::tapAt (q[1], (int) (0.2823f * l), NP);
    q[3] = fx::tapAt (q[2], (int) (0.7309f * l), NP);
    q[4] = fx::tapAt (q[3], (int) (0.15f * l), NP);
    q[5] = fx::tapAt (q[4], (int) (0.79f * l), NP);
    q[6] = fx::tapAt (q[5], (int) l, NP);
    int tap[4];
    float length = G;
    for (int k = 0; k < 4; ++k)
    {
        tap[k] = fx::tapAt (wD, (int) length, c);
        // Each line is 0.91 times the one before: at 48 kHz 4320, 3931, 3577 and 3255 samples.
        length *= 0.91f;
    }

    const float m = mix, fb = feedback, H = front.highCut, Lc = front.lowCut;
    float* in = front.input.data();
    float* buf = diffuser.data();
    float* L1 = lines[0].data();
    float* L2 = lines[1].data();
    float* L3 = lines[2].data();
    float* L4 = lines[3].data();
    float y1 = y[0], y2 = y[1], y3 = y[2], y4 = y[3];
    int wI = front.wI, w = wD, wp = wP;
    float a = front.a, e = front.e;
    bool audible = false;

    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        const float inL = frame[0], inR = frame[1];

        in[wI] = inL + inR + 1e-8f;
        a += H * (0.2f * in[tapI] - a);
        const float d = a - e;
        e += Lc * (a - e);
        float u = diffuse (buf, q, 4, d);
        // Carries on the recurrence of diffuse; stage 5 overwrites q[4], which stage 4 has just
        // read.
        for (int k = 5; k <= 6; ++k)
        {
            const float v = buf[q[k]] - 0.65f * u;
            buf[q[k - 1]] = 0.65f * v + u;
            u = v;
        }
        const float D = u;

        const float n1 = L1[tap[0]] * fb + D;
        L1[w] = y3 + y2;
        const float n2 = L2[tap[1]] * fb + D;
        L2[w] = y4 + n1;
        const float r3 = L3[tap[2]];
        const float n3 = r3 * fb + D;
        L3[w] = n1 - y4;
        const float r4 = L4[tap[3]];
        const float n4 = r4 * fb + D;
        L4[w] = n2 - n3;
        y1 = n1;
        y2 = n2;
        y3 = n3;
        y4 = n4;

        frame[0] = m * (D + y2 + r3) + (1.0f - m) * inL;
        frame[1] = m * (y1 + r4 + D) + (1.0f - m) * inR;
        audible = audible || std::fabs (frame[0]) + std::fabs (frame[1]) > 1e-5f;

        fx::moveDown (wI, NI);
        fx::moveDown (tapI, NI);
        // The diffuser has its own length, so its position wraps separately from that of the
        // lines.
        fx::moveDown (wp, NP);
        for (int& p : q)
            fx::moveDown (p, NP);
        fx::moveDown (w, c);
        for (int& p : tap)
            fx::moveDown (p, c);
    }

    front.wI = wI;
    front.a = a;
    front.e = e;
    wD = w;
    wP = wp;
    y[0] = y1;
    y[1] = y2;
    y[2] = y3;
    y[3] = y4;
    if (audible && *inputSilent)
        restartTail (inputSilent, tailLength);
}

//==============================================================================
const KFX::Names chorusAndReverbNames { "Cho+Rev",
                                        { "Mix", "", "Rate", "Depth", "Cho<>Rev", "Rev Time", "Pre Del", "Damping", "Lo Cut", "Hi Cut" } };
constexpr KFX::TextTable chorusAndReverbTexts =
    fx::textTable ({ { chorusAndReverbReverbTime, fx::reverbTimeText }, { chorusAndReverbPreDelay, preDelayText } });

KFX_ChoRev::KFX_ChoRev() : reverb (std::make_unique<KFX_HallRev>())
{
    names = &chorusAndReverbNames;
    texts = &chorusAndReverbTexts;
    fx::setKindsAndValues (*this, { Mix, None, Rate, Depth, None, None, None, HFDamp, None, HFDamp }, { 0.5f, 0.0f, 0.5f, 0.5f });
}

void KFX_ChoRev::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    reverb->setSampleRate (rate);
    write = readL = readR = 0;
    fracL = fracR = incL = incR = 0.0f;
    phase = 0.0f;
    // A count of 1 makes the first frame compute the read increments at once.
    countdown = 1;
    base = 0.006f * rate + 1.0f;
    const int n = std::max (2, kalix::truncToInt (0.05f * rate));
    if (n != N || (int) buffer.size() != n + 2)
        buffer.assign ((size_t) n + 2, 0.0f);
    else
        std::fill (buffer.begin(), buffer.begin() + n, 0.0f);
    N = n;
    reapplyParameters();
}

void KFX_ChoRev::setRate (float v) noexcept
{
    // Gives 0.05 at 0, 1 at 0.5 and 20 at 1. A full sweep spans two units of phase, so at 1 it
    // takes two seconds.
    rate = std::exp (5.991464f * fx::clampUnit (v) - 2.995732f);
    phaseStep = 256.0f * rate / sampleRate;
}

void KFX_ChoRev::setMixes() noexcept
{
    // Reads the stored values, so the new one must be stored first. Mix 0.5 with balance 0.5 gives
    // the reverb 0.25 and the chorus 0.375; balance 1 silences the chorus and balance 0 the
    // reverb.
    const float mixValue = fx::clampUnit (values[chorusAndReverbMix]), cr = fx::clampUnit (values[chorusAndReverbBalance]);
    reverb->setParameter (chorusAndReverbMix, mixValue * cr);
    amount = (1.0f - cr * cr) * mixValue;
}

void KFX_ChoRev::setParameter (int index, float v)
{
    KFX::setParameter (index, v);
    switch (index)
    {
        case chorusAndReverbMix:
        case chorusAndReverbBalance: setMixes(); break;
        case chorusAndReverbSync:
        case chorusAndReverbRate:
            setRate (v);
            // The depth limit depends on the rate, so depth is worked out again after each rate
            // change.
            setParameter (chorusAndReverbDepth, values[chorusAndReverbDepth]);
            break;
        case chorusAndReverbDepth:
        {
            const float u = fx::clampUnit (v);
            // Above a rate of about 0.83 the sweep shrinks as the rate grows, which holds the
            // change in read speed to about 1 percent.
            depth = std::min (0.024f, 0.02f / rate) * sampleRate * 0.5f * u * u;
            break;
        }
        case chorusAndReverbReverbTime:
        case chorusAndReverbPreDelay:
        case chorusAndReverbDamping:
        case chorusAndReverbLowCut:
        // Positions 5 to 9 map to the hall's 2 to 6, so the two enums must keep the same order.
        case chorusAndReverbHighCut: reverb->setParameter (index - 3, v); break;
        default: break;
    }
}

void KFX_ChoRev::process (float* samples, int frames, double beatPosition, char* inputSilent)
{
    if (buffer.empty() || ! runTail (frames, inputSilent))
        return;

    const float c = amount;
    const float w = (2.0f * c - c * c) * 0.5f;
    const float dry = 1.0f - c * c;
    float* buf = buffer.data();
    const float maxStep = -(float) N;

    for (int i = 0; i < frames; ++i)
    {
        if (countdown == 1)
        {
            countdown = 256;
            phase += phaseStep;
            if (phase > 2.0f)
                phase -= 2.0f;
            const float t = phase <= 1.0f ? phase : 2.0f - phase;
            const int dl = readL - write;
            const float distL = (float) (dl < 0 ? dl + N : dl) + fracL;
            // An increment of -1 keeps pace with the writer, and the rest spreads the distance
            // error over 256 frames. The upper bound stops the reader from moving back up. After a
            // reset at 48 kHz with depth 0, the target is 289 and the distance 0, so the reader
            // waits for 256 frames, then moves by about -0.87.
            incL = std::clamp ((base + depth * t - distL) / 256.0f - 1.0f, maxStep, 0.0f);
            const int dr = readR - write;
            const float distR = (float) (dr < 0 ? dr + N : dr) + fracR;
            // The right side uses the mirrored triangle, so its delay shortens while the left one
            // grows.
            incR = std::clamp ((base + depth * (1.0f - t) - distR) / 256.0f - 1.0f, maxStep, 0.0f);
        }
        else
        {
            --countdown;
        }

        float* frame = samples + 2 * i;
        const float inL = frame[0], inR = frame[1];
        frame[0] = (buf[readL] + fracL * (buf[readL + 1] - buf[readL])) * w + inL * dry;
        fracL += incL;
        while (fracL < 0.0f)
        {
            fracL += 1.0f;
            fx::moveDown (readL, N);
        }
        frame[1] = (buf[readR] + fracR * (buf[readR + 1] - buf[readR])) * w + inR * dry;
        fracR += incR;
        while (fracR < 0.0f)
        {
            fracR += 1.0f;
            fx::moveDown (readR, N);
        }

        buf[write] = inL + inR;
        if (--write < 0)
        {
            // Interpolation at N - 1 reads cell N, so that cell must repeat cell 0.
            buf[N] = buf[0];
            write = N - 1;
        }
    }

    reverb->process (samples, frames, beatPosition, inputSilent);
}
