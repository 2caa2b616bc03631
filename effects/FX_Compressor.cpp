/*
 * Implements three stereo dynamics effects that follow the louder channel's level and turn it into
 * one gain for both channels. In each, setParameter converts a position into linear gains and
 * per-sample coefficients, and process applies them in place, carrying the envelope from block to
 * block. Attack and release coefficients depend on sampleRate, so setSampleRate clears the running
 * state and reapplies the positions once the new rate is accepted. When runTail returns false,
 * process leaves the samples untouched and drops the envelope to zero.
 */
#include "effects/FX_Compressor.h"

#include "effects/FX_DSPHelpers.h"
#include "effects/FX_EffectSetup.h"
#include "helpers/KalixHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// Kinds Mix, None, Rate, Depth, then None; values 0.5, 0, 0.5, 0.5, then 0.
void setDynamicsDefaults (KFX& effect) noexcept
{
    // Shared by three different layouts: index 4 is the release in the limiter but the attack in
    // the other two, so a change here moves different controls.
    fx::setKindsAndValues (effect, { KFX::Mix, KFX::None, KFX::Rate, KFX::Depth }, { 0.5f, 0.0f, 0.5f, 0.5f });
}

float peakOf (const float* frame) noexcept { return std::max (std::fabs (frame[0]), std::fabs (frame[1])); }
} // namespace

//==============================================================================
const KFX::Names compressorNames { "Compressor", { "Output", "", "Thresh", "Ratio", "Attack", "Release" } };
// These formulas only produce text and are separate from those in setParameter, so a changed range
// has to be changed in both places. At 0.5 the threshold reads -10.0 dB, while setParameter
// computes exp(-1.2) = 0.301, about -10.4 dB.
constexpr KFX::TextTable compressorTexts =
    fx::textTable ({ { compressorOutput, fx::gainText },
                     { compressorThreshold, fx::numberText ("%+.1f dB", [] (float v) { return 40.0f * v - 30.0f; }) },
                     { compressorRatio, fx::numberText ("%.1f : 1", [] (float v) { return 19.0f * v * v + 1.0f; }) },
                     { compressorAttack, fx::percentText },
                     { compressorRelease, fx::percentText } });

KFX_Compressor::KFX_Compressor() noexcept
{
    names = &compressorNames;
    texts = &compressorTexts;
    // The defaults must be stored before reapplyParameters derives the gains and coefficients from
    // them.
    setDynamicsDefaults (*this);
    reapplyParameters();
}

void KFX_Compressor::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    tailLength = kalix::truncToInt (0.1f * rate);
    envelope = 0.0f;
    releaseFactor = 0.0f;
    reapplyParameters();
}

void KFX_Compressor::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    switch (index)
    {
        // Position 0.5 gives exp(0) = 1, unity gain; 0 and 1 give about 0.1 and 10.
        case compressorOutput: outputGain = std::exp (4.6f * v - 2.3f); break;
        case compressorThreshold: threshold = std::exp (4.6f * v - 3.5f); break;
        // The slope k in process: 0.5 gives 0.15, 1 gives 1.2. At k = 1 a level above the
        // threshold would come out at the threshold; beyond that, the output falls as the input
        // rises.
        case compressorRatio: ratioFactor = 1.2f * v * v * v; break;
        // The inner exponential is a speed per second: 0.5 gives exp(7), about 1097, a time
        // constant near 0.9 ms. Higher positions are slower.
        case compressorAttack: attackCoefficient = 1.0f - std::exp (-std::exp (9.0f - 4.0f * v) / sampleRate); break;
        // Unlike the attack, this is a factor the envelope is multiplied by, so a slower release
        // lies closer to 1.
        case compressorRelease: releaseCoefficient = std::exp (-std::exp (3.6f - 2.6f * v) / sampleRate); break;
        default: break;
    }
}

void KFX_Compressor::process (float* samples, int frames, double, char* inputSilent)
{
    if (! runTail (frames, inputSilent))
    {
        // releaseFactor needs no reset: the first nonzero peak exceeds a zero envelope and sets it
        // back to 1.
        envelope = 0.0f;
        return;
    }
    const float k = ratioFactor;
    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        const float p = peakOf (frame);
        if (p <= envelope)
        {
            // Hold, then decay ever faster until the release coefficient is reached.
            envelope *= releaseFactor;
            releaseFactor += (releaseCoefficient - releaseFactor) * (1.0f - releaseCoefficient);
        }
        else
        {
            // A rise re-arms the hold, so the next falling sample still multiplies by 1 before the
            // factor starts to drop.
            releaseFactor = 1.0f;
            envelope += (p - envelope) * attackCoefficient;
        }
        float gain = outputGain;
        // The divisor is 1 at the threshold, so the gain has no step there. With the envelope at
        // twice the threshold and k = 0.15 it is 1.15, and the gain falls to 0.87 of outputGain.
        if (envelope > threshold)
            gain = outputGain / ((envelope / threshold) * k + 1.0f - k);
        frame[0] *= gain;
        frame[1] *= gain;
    }
}

//==============================================================================
const KFX::Names limiterNames { "Limiter", { "Output", "", "Drive", "Attack", "Release" } };
// The texts leave out the fixed offsets of the gains (-6 dB output, ×2 drive).
constexpr KFX::TextTable limiterTexts = fx::textTable ({ { limiterOutput, fx::gainText },
                                                         { limiterDrive, fx::numberText ("%+.1f dB", [] (float v) { return 30.0f * v; }) },
                                                         { limiterAttack, fx::percentText },
                                                         { limiterRelease, fx::percentText } });

KFX_Limiter::KFX_Limiter() noexcept
{
    names = &limiterNames;
    texts = &limiterTexts;
    setDynamicsDefaults (*this);
    reapplyParameters();
}

void KFX_Limiter::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    tailLength = kalix::truncToInt (0.1f * rate);
    envelope = 0.0f;
    reapplyParameters();
}

void KFX_Limiter::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    // Reversed so that higher attack and release positions are slower. At 0.5 the cube is 0.125
    // and the attack speed 6350 per second, a time constant near 0.16 ms.
    const float u = 1.0f - v;
    switch (index)
    {
        case limiterOutput: outputGain = std::exp (4.6052f * v - 3.0f); break;
        case limiterDrive: drive = 2.0f * std::exp (3.4539f * v); break;
        case limiterAttack: attackCoefficient = 1.0f - std::exp (-(50000.0f * u * u * u + 100.0f) / sampleRate); break;
        case limiterRelease: releaseCoefficient = 1.0f - std::exp (-(50.0f * u * u * u + 1.0f) / sampleRate); break;
        default: break;
    }
}

void KFX_Limiter::process (float* samples, int frames, double, char* inputSilent)
{
    if (! runTail (frames, inputSilent))
    {
        envelope = 0.0f;
        return;
    }
    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        const float l = drive * frame[0];
        const float r = drive * frame[1];
        const float p = std::max (std::fabs (l), std::fabs (r));
        const float c = p <= envelope ? releaseCoefficient : attackCoefficient;
        envelope += (p - envelope) * c;
        float gain = outputGain;
        // Up to a driven level of 1 only the output gain applies. A steady driven peak of 1.6 is
        // divided by 1.6 and lands at outputGain.
        if (envelope > 1.0f)
            gain /= envelope;
        frame[0] = gain * l;
        frame[1] = gain * r;
    }
}

//==============================================================================
const KFX::Names gateNames { "Gate", { "Output", "", "Thresh", "Range", "Attack", "Release" } };
constexpr KFX::TextTable gateTexts =
    fx::textTable ({ { gateOutput, fx::gainText },
                     { gateThreshold, fx::numberText ("%+.1f dB", [] (float v) { return 40.0f * v - 40.0f; }) },
                     { gateRange, fx::percentText },
                     { gateAttack, fx::percentText },
                     { gateRelease, fx::percentText } });

KFX_Gate::KFX_Gate() noexcept
{
    names = &gateNames;
    texts = &gateTexts;
    setDynamicsDefaults (*this);
    reapplyParameters();
}

void KFX_Gate::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    tailLength = kalix::truncToInt (0.1f * rate);
    envelope = 0.0f;
    // With gain and hold at 0 the gate starts closed and moves towards closedGain until a peak
    // crosses the threshold.
    gain = 0.0f;
    holdCounter = 0;
    reapplyParameters();
    holdLength = kalix::truncToInt (0.05f * rate);
}

void KFX_Gate::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    switch (index)
    {
        case gateOutput:
        case gateRange:
            // closedGain builds on openGain, so a change of either control recomputes both; v
            // holds just one of the two, hence the reads from values.
            openGain = std::exp (4.6f * values[gateOutput] - 2.3f);
            // open + 1e-10 − open·range, ordered so that range 1 leaves exactly the 1e-10 floor.
            closedGain = openGain * (1.0f - values[gateRange]) + 1e-10f;
            break;
        case gateThreshold: threshold = std::exp (4.6f * v - 4.6f); break;
        case gateAttack: attackCoefficient = 1.0f - std::exp (-std::exp (8.0f - 7.0f * v) / sampleRate); break;
        case gateRelease: releaseCoefficient = 1.0f - std::exp (-std::exp (7.0f - 8.0f * v) / sampleRate); break;
        default: break;
    }
}

void KFX_Gate::process (float* samples, int frames, double, char* inputSilent)
{
    if (! runTail (frames, inputSilent))
    {
        envelope = 0.0f;
        return;
    }
    // Tied to the release, so a longer release also slows the detector's fall, at about a fifth of
    // the gain's closing speed.
    const float fall = 1.0f - 0.2f * releaseCoefficient;
    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        const float p = peakOf (frame);
        envelope = p > envelope ? p : envelope * fall;

        // With a threshold of 0.1 at 44100 Hz, a level above 0.1 refills the counter to 2205
        // samples. It runs down only below 0.07, and closing begins once it reaches 0.
        if (envelope > threshold)
            holdCounter = holdLength;
        else if (envelope < 0.7f * threshold && holdCounter != 0)
            --holdCounter; // between 0.7 and 1 times the threshold the gate keeps its state

        if (holdCounter == 0)
            gain += (closedGain - gain) * releaseCoefficient;
        else
            gain += (openGain - gain) * attackCoefficient;
        frame[0] *= gain;
        frame[1] *= gain;
    }
}
