#include "effects/FX_Utility.h"

#include "effects/FX_EffectSetup.h"
#include "helpers/KalixHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const char* const crossModeNames[4] = { "Ring Mod", "Env Mod", "Env Duck", "Vocoder" };
const char* const thruNames[3] = { "Left", "Stereo", "Right" };
const char* const routingNames[5] = { "L>L, L>R", "L>L, R>R", "No Delay", "R>L, L>R", "R>L, R>R" };

int crossModeIndex (float v) noexcept { return fx::clampedIndex (v * 3.9, 0, 3); }
int thruIndex (float v) noexcept { return fx::clampedIndex (v * 2.9, 0, 2); }
int routingIndex (float v) noexcept { return fx::clampedIndex (v * 4.9, 0, 4); }
} // namespace

//==============================================================================
const KFX::Names volNames { "Volume", { "Volume", "", "", "" } };
constexpr KFX::TextTable volTexts = fx::textTable ({ { volVolume, fx::writtenText (kalix::volumeText) } }, fx::blankText());

KFX_Vol::KFX_Vol() noexcept
{
    names = &volNames;
    texts = &volTexts;
    reapplyParameters();
    gain = targetGain;
}

void KFX_Vol::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    tailLength = kalix::truncToInt (0.05f * rate);
    reapplyParameters();
    gain = targetGain;
}

void KFX_Vol::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    if (index == volVolume)
        targetGain = 4.0f * v * v;
}

void KFX_Vol::process (float* samples, int frames, double, char*)
{
    const float step = rampStep (gain, targetGain, frames);
    for (int i = 0; i < frames; ++i)
    {
        gain += step;
        samples[2 * i] *= gain;
        samples[2 * i + 1] *= gain;
    }
}

//==============================================================================
const KFX::Names modulateLRNames { "Modulate L->R", { "Mix", "", "Mode", "Smooth", "Drive", "Thru" } };
constexpr KFX::TextTable modulateLRTexts =
    fx::textTable ({ { modulateLRMix, fx::percentText }, { modulateLRSmooth, fx::percentText }, { modulateLRDrive, fx::gainText } });

KFX_Mod_L_R::KFX_Mod_L_R() noexcept
{
    names = &modulateLRNames;
    texts = &modulateLRTexts;
    fx::setKindsAndValues (*this, { Mix, None, Rate, Depth }, { 0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f });
    reapplyParameters();
}

void KFX_Mod_L_R::clearBank() noexcept
{
    std::memset (bank, 0, sizeof (bank));
    previousRight = 0.0f;
}

void KFX_Mod_L_R::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    bandCounter = 0;
    envelope = 0.0f;
    tailLength = kalix::truncToInt (0.5f * rate);
    clearBank();
    // The band filters' top corner is held where it sits at 44.1 kHz: above it they diverge.
    outerCoefficient = std::min (32000.0f / rate, 32000.0f / 44100.0f);
    innerCoefficient = 0.805f * outerCoefficient;
    reapplyParameters();
}

void KFX_Mod_L_R::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    switch (index)
    {
        case modulateLRMix:
            mix = v;
            dryGain = 1.0f - v * v;
            break;
        case modulateLRMode: mode = crossModeIndex (v); break;
        case modulateLRSmooth:
        {
            const float s = 1.0f - v;
            ringCoefficient = 1.0f - std::exp (-(200000.0f * s * s * s + 200.0f) / sampleRate);
            envelopeCoefficient = 1.0f - std::exp (-(600.0f * s * s + 2.0f) / sampleRate);
            bandCoefficient = 1.0f - std::exp (-std::exp (8.0f * s + 0.6f) / sampleRate);
            break;
        }
        case modulateLRDrive: drive = std::exp (4.6052f * v); break;
        case modulateLRThru: thru = thruIndex (v); break;
        default: break;
    }
}

void KFX_Mod_L_R::stepBand (int k, float& x, float& y) noexcept
{
    Band& b = bank[k];
    const float t = innerCoefficient, o = outerCoefficient;
    b.b1 -= (b.l1 + x + 0.2f * b.b1) * t;
    b.l1 += b.b1 * t;
    b.b2 -= (b.l1 + b.l2 + 0.2f * b.b2) * o;
    b.l2 += b.b2 * o;
    b.b3 -= (b.l3 + y + 0.2f * b.b3) * t;
    b.l3 += b.b3 * t;
    b.b4 -= (b.l3 + b.l4 + 0.2f * b.b4) * o;
    b.l4 += b.b4 * o;
    b.envelope += (std::fabs (b.b2) - b.envelope) * bandCoefficient;
    const float p = b.envelope * b.b4 - 0.5f * bank[k + 1].lo;
    b.s -= (p + b.previousP + b.lo + b.s) * t;
    b.lo += b.s * t;
    b.previousP = p;
    x = b.l2;
    y = b.l4;
}

void KFX_Mod_L_R::process (float* samples, int frames, double, char* inputSilent)
{
    if (! runTail (frames, inputSilent))
        return;
    if (mode != seenMode)
    {
        seenMode = mode;
        envelope = 0.0f;
        if (mode == 3)
            clearBank();
    }
    const float md = mix * drive;
    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        const float left = frame[0], right = frame[1];
        float w = 0.0f;
        switch (mode)
        {
            case 0:
                envelope += (left + 1.0e-8f - envelope) * ringCoefficient;
                w = envelope * md * right;
                break;
            case 1:
            {
                const float a = std::fabs (left);
                envelope += (a - envelope) * (a > envelope ? envelopeCoefficient : 0.1f * envelopeCoefficient);
                w = envelope * md * right;
                break;
            }
            case 2:
            {
                const float q = 2.0f - std::fabs (left * drive);
                const float target = q >= 0.0f ? q * q : 0.0f;
                envelope += (target - envelope) * (target > envelope ? envelopeCoefficient : 0.1f * envelopeCoefficient);
                w = envelope * mix * right;
                break;
            }
            default:
            {
                bandCounter = bandCounter == 0 ? 127 : bandCounter - 1;
                float x = left, y = right;
                const int bands = bandsRunAt (bandCounter);
                for (int k = 0; k < bands; ++k)
                    stepBand (k, x, y);
                w = drive * 0.5f * bank[0].envelope * (right - previousRight) + md * 0.03f * bank[0].lo;
                previousRight = right;
                break;
            }
        }
        const float dryLeft = thru == 2 ? right : left;
        const float dryRight = thru == 0 ? left : right;
        frame[0] = dryGain * dryLeft + w;
        frame[1] = dryGain * dryRight + w;
    }
    if (std::fabs (envelope) < 1.0e-8f)
        envelope = 0.0f;
}

// The mode and thru texts read the current ones, whatever value is asked about.
void KFX_Mod_L_R::getParameterText (int index, char* out, float value)
{
    if (index == modulateLRMode)
        fx::copyText (out, crossModeNames[mode]);
    else if (index == modulateLRThru)
        fx::copyText (out, thruNames[thru]);
    else
        KFX::getParameterText (index, out, value);
}

//==============================================================================
const KFX::Names pitchShiftNames { "Pitch Shift", { "Mix", "Sync", "Left", "Right", "Latency", "Delay", "Feedback", "Routing" } };
const KFX::Names detuneNames { "Detune", { "Mix", "", "Detune", "Latency" } };
constexpr KFX::TextRule latencyText = fx::numberText ("%4.0f ms", [] (float v) { return 35.0f * v + 5.0f; });
constexpr KFX::TextRule pitchText = fx::numberText ("%4.2f", [] (float v) { return 24.0f * v - 12.0f; });
constexpr KFX::TextTable pitchShiftTexts = fx::textTable ({ { pitchShiftMix, fx::percentText },
                                                            { pitchShiftSync, fx::percentText },
                                                            { pitchShiftFeedback, fx::percentText },
                                                            { pitchShiftLeft, pitchText },
                                                            { pitchShiftRight, pitchText },
                                                            { pitchShiftLatency, latencyText } });
constexpr KFX::TextTable detuneTexts =
    fx::textTable ({ { detuneMix, fx::percentText },
                     { detuneAmount, fx::numberText ("%4.1f cent", [] (float v) { return 50.0f * v * v; }) },
                     { detuneLatency, latencyText } });

template <bool isPitchShift>
PitchShifter<isPitchShift>::PitchShifter() noexcept
{
    names = isPitchShift ? &pitchShiftNames : &detuneNames;
    texts = isPitchShift ? &pitchShiftTexts : &detuneTexts;
    fx::setKindsAndValues (*this, { Mix, None, Rate, Delay }, { 0.5f, 0.0f, 0.5f, 0.5f });
}

template <bool isPitchShift>
void PitchShifter<isPitchShift>::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    writePosition = 0;
    phase[0] = phase[1] = last[0] = last[1] = 0.0f;
    const int length = std::max (4, kalix::truncToInt (1.2f * rate));
    if (length != lineLength)
    {
        line[0].assign ((size_t) length + 2, 0.0f);
        line[1].assign ((size_t) length + 2, 0.0f);
        lineLength = length;
    }
    else
    {
        std::fill (line[0].begin(), line[0].end(), 0.0f);
        std::fill (line[1].begin(), line[1].end(), 0.0f);
    }
    reapplyParameters();
    wet = 2.0f * mix - mix * mix;
    dry = 1.0f - mix * mix;
}

template <bool isPitchShift>
void PitchShifter<isPitchShift>::setTempo (float, float beatsPerSample)
{
    if constexpr (isPitchShift)
    {
        samplesPerBeat = fx::beatLength (beatsPerSample, samplesPerBeat);
        setParameter (pitchShiftDelay, values[pitchShiftDelay]);
    }
}

template <bool isPitchShift>
void PitchShifter<isPitchShift>::updateExtraDelay() noexcept
{
    const float D = kalix::clampUnit (values[pitchShiftDelay]);
    double d;
    if (values[pitchShiftSync] > 0.5f)
    {
        const double fs = sampleRate;
        d = fx::halveWhile ((double) samplesPerBeat / kalix::syncDivisionRate (1.0f - D), [fs] (double x) { return x > fs; });
    }
    else
    {
        d = (0.999 * D * D + 0.001) * sampleRate;
    }
    const int whole = kalix::truncToInt (d);
    extraDelay = whole < window ? 0 : whole - window / 2;
}

template <bool isPitchShift>
void PitchShifter<isPitchShift>::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    const auto windowOf = [this] (float u)
    { return std::max (1, kalix::truncToInt ((0.035f * kalix::clampUnit (u) + 0.005f) * sampleRate)); };
    if (index == pitchShiftMix) // also the detune's mix
    {
        mix = v;
        return;
    }
    if constexpr (isPitchShift)
    {
        switch (index)
        {
            case pitchShiftSync:
            case pitchShiftDelay: updateExtraDelay(); break;
            // 1 - 2^(2v - 1): exactly 0 at the centre, where e^(1.38629 v - 0.693147) in single
            // precision leaves a creeping rate of 2e-6.
            case pitchShiftLeft:
            case pitchShiftRight: rate[index - pitchShiftLeft] = 1.0f - std::exp2 (2.0f * v - 1.0f); break;
            case pitchShiftLatency: window = windowOf (v); break;
            case pitchShiftFeedback: feedback = -0.999f * v; break;
            case pitchShiftRouting: routing = routingIndex (v); break;
            default: break;
        }
    }
    else
    {
        if (index == detuneAmount)
        {
            const float r = std::exp (0.028881133f * v * v);
            rate[0] = r - 1.0f;
            rate[1] = 1.0f / r - 1.0f;
        }
        else if (index == detuneLatency)
        {
            window = windowOf (v);
        }
    }
}

template <bool isPitchShift>
float PitchShifter<isPitchShift>::read (const float* data, int i, float f) const noexcept
{
    return data[i] + (data[i + 1] - data[i]) * f;
}

template <bool isPitchShift>
void PitchShifter<isPitchShift>::process (float* samples, int frames, double, char* inputSilent)
{
    if (lineLength == 0 || ! runTail (frames, inputSilent))
        return;
    const float wetStep = rampStep (wet, 2.0f * mix - mix * mix, frames);
    const float dryStep = rampStep (dry, 1.0f - mix * mix, frames);
    if (routing == 2)
        last[0] = last[1] = 0.0f;
    const int L = lineLength;
    const int N = std::min (window, L - 1);
    const float n = (float) N;
    const int extra = routing == 2 ? 0 : std::min (extraDelay, L - 1);
    float* data[2] = { line[0].data(), line[1].data() };

    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        if (--writePosition < 0)
        {
            writePosition = L - 1;
            data[0][L] = data[0][0];
            data[1][L] = data[1][0];
        }
        float sourceL, sourceR;
        switch (routing)
        {
            case 0: sourceL = sourceR = last[0]; break;
            case 2: sourceL = sourceR = 0.0f; break;
            case 3:
                sourceL = last[1];
                sourceR = last[0];
                break;
            case 4: sourceL = sourceR = last[1]; break;
            default:
                sourceL = last[0];
                sourceR = last[1];
                break;
        }
        data[0][writePosition] = frame[0] + feedback * sourceL;
        data[1][writePosition] = frame[1] + feedback * sourceR;
        if (writePosition == 0)
        {
            data[0][L] = data[0][0];
            data[1][L] = data[1][0];
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            float p = phase[ch] + rate[ch];
            if (p >= n)
                p -= n;
            else if (p < 0.0f)
                p += n;
            if (! (p >= 0.0f && p < n)) // a shortened window: start the cycle over
                p = 0.0f;
            phase[ch] = p;
            const float g = (1.0f - p / n) * (1.0f - p / n);
            const int whole = (int) p;
            const float f = p - (float) whole;
            const int ia = (whole + writePosition + extra) % L;
            const int ib = (ia + N) % L;
            const float a = read (data[ch], ia, f);
            const float b = read (data[ch], ib, f);
            const float out = a + (b - a) * (2.0f * g - g * g);
            if (routing != 2)
                last[ch] = out;
            frame[ch] = frame[ch] * dry + out * wet;
        }
        wet += wetStep;
        dry += dryStep;
    }
}

template <bool isPitchShift>
void PitchShifter<isPitchShift>::getParameterText (int index, char* out, float value)
{
    // The delay follows the sync switch; the routing reads the current one.
    if constexpr (isPitchShift)
    {
        if (index == pitchShiftDelay)
        {
            const float v = fx::askedValue (*this, index, value);
            if (values[pitchShiftSync] > 0.5f)
                kalix::syncDivisionText (out, 1.0f - v);
            else
                fx::writeNumber (out, "%.3f s", v * v);
            return;
        }
        if (index == pitchShiftRouting)
            return fx::copyText (out, routingNames[routing]);
    }
    KFX::getParameterText (index, out, value);
}

template class PitchShifter<false>;
template class PitchShifter<true>;
