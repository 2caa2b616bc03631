/*
 * Three stereo phasers that run interleaved samples through chains of allpass stages and blend the
 * result with the input. Parameter values are turned into ready-made factors as they are set;
 * several are divided by the sample rate, so a new rate clears the filters and derives them again.
 * While processing, an update every 32 frames picks target coefficients and the frames in between
 * glide towards them. The first two effects share one sweep object and differ in their chains; the
 * third has its own sweep code, with an envelope and a mono chain.
 */
#include "effects/FX_Phaser.h"
#include "helpers/KalixHelpers.h"

#include "effects/FX_DSPHelpers.h"
#include "effects/FX_EffectSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
using kalix::clampUnit;

// The cube gives finer steps at the low end of the control. At 44100 Hz, u = 0 gives 500 / 44100 -
// 1 = -0.989 and u = 1 gives 26172 / 44100 - 1 = -0.407.
inline float centreOf (float u, float fs) noexcept
{
    const float x = 29.5f * u;
    return (x * x * x + 500.0f) / fs - 1.0f;
}

// An allpass coefficient beyond ±1 turns the stage unstable; only low rates get there.
inline float stableCoefficient (float k) noexcept { return k > -1.0f ? (k < 1.0f ? k : 1.0f) : -1.0f; }

// One more of the parabolic sweep's cycle of 2, from −1 to 1.
inline float wrapped (float x) noexcept { return x > 1.0f ? x - 2.0f : x; }

// Mix, None, Rate, Depth, Feedback, Phase, then None; values 0.5, 0, 0.5, 0.5, 0, 0.5, 0.5, then 0.
void setKinds (KFX& effect)
{
    fx::setKindsAndValues (effect, { KFX::Mix, KFX::None, KFX::Rate, KFX::Depth, KFX::Feedback, KFX::Phase },
                           { 0.5f, 0.0f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f });
}

} // namespace

//==============================================================================
void fx::PhaserSweep::restart() noexcept
{
    // Starting at 1 makes the next step() count down to 0 and update at once, instead of idling 32
    // frames on zero steps.
    countdown = 1;
    phase = 0.0f;
    coefficientLeft = coefficientRight = stepLeft = stepRight = 0.0f;
    lastLeft = lastRight = 0.0f;
}

// The phaser's positions; the bi-phaser's are the same.
void fx::PhaserSweep::set (int index, float v, float fs) noexcept
{
    const float u = clampUnit (v);
    switch (index)
    {
        case phaserMix:
            // At u = 0.5 both factors are 0.75; the ends give dry 1 with wet 0, and dry 0 with wet
            // 1.
            wet = 2.0f * u - u * u;
            dry = 1.0f - u * u;
            break;
        case phaserSync:
        // The phase moves once per 32 frames through a cycle of 2, so the factor 64 makes
        // sweepRate's result count as cycles per second.
        case phaserRate: phaseStep = 64.0f * fx::sweepRate (v) / fs; break;
        case phaserDepth: depth = (160.0f * u) * (160.0f * u) / fs; break;
        // An allpass chain has unit gain at a steady coefficient, so the factor must stay below 1
        // for the feedback to die away.
        case phaserFeedback: feedback = 0.97f * u; break;
        // The middle gives 1, half a cycle: the right sweep peaks when the left one is at its
        // lowest.
        case phaserStereo: rightOffset = 2.0f * u; break;
        case phaserCentre: centre = centreOf (u, fs); break;
        default: break;
    }
}

// The squared phase puts the target at centre for phase 0 and at centre + depth for ±1, so
// wrapping from 1 to -1 causes no jump. Steps are measured from the coefficient actually reached,
// which keeps rounding errors of the glide from adding up.
void fx::PhaserSweep::update() noexcept
{
    phase = wrapped (phase + phaseStep);
    const float phaseRight = wrapped (phase + rightOffset);
    const float targetLeft = stableCoefficient (phase * phase * depth + centre);
    const float targetRight = stableCoefficient (phaseRight * phaseRight * depth + centre);
    stepLeft = (targetLeft - coefficientLeft) / (float) updateInterval;
    stepRight = (targetRight - coefficientRight) / (float) updateInterval;
}

//==============================================================================
template <int stages>
fx::SweptPhaser<stages>::SweptPhaser (const Names& effectNames) noexcept
{
    // Only the address is kept, so the names must outlive the effect.
    names = &effectNames;
    setKinds (*this);
    reapplyParameters();
}

// A refused rate leaves sweep and filters untouched. The reapply comes last because the rate step,
// depth and centre are divided by the new rate.
template <int stages>
void fx::SweptPhaser<stages>::setSampleRate (float fs)
{
    if (! acceptSampleRate (fs))
        return;
    sweep.restart();
    for (auto& s : left)
        s.state = 0.0f;
    for (auto& s : right)
        s.state = 0.0f;
    reapplyParameters();
}

template <int stages>
void fx::SweptPhaser<stages>::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    sweep.set (index, v, sampleRate);
}

// The template's members are defined in this source file, so a phaser with another stage count
// needs its own instantiation here.
template class fx::SweptPhaser<4>;
template class fx::SweptPhaser<8>;

//==============================================================================
const KFX::Names phaserNames { "Phaser", { "Mix", "", "Rate", "Depth", "Feedback", "Stereo", "Centre" } };

KFX_Phaser::KFX_Phaser() noexcept : SweptPhaser (phaserNames) {}

void KFX_Phaser::process (float* samples, int frames, double, char* inputSilent)
{
    if (! runTail (frames, inputSilent))
        return;
    auto& s = sweep;
    for (int i = 0; i < frames; ++i)
    {
        s.step();

        const float inL = samples[2 * i], inR = samples[2 * i + 1];
        // The feedback is the chain's output from the frame before, since this frame's is not
        // known yet.
        float x = inL + s.feedback * s.lastLeft;
        for (auto& stage : left)
            x = stage.process (x, s.coefficientLeft);
        s.lastLeft = x;
        float y = inR + s.feedback * s.lastRight;
        for (auto& stage : right)
            y = stage.process (y, s.coefficientRight);
        s.lastRight = y;

        samples[2 * i] = inL * s.dry + s.lastLeft * s.wet;
        samples[2 * i + 1] = inR * s.dry + s.lastRight * s.wet;
    }
}

//==============================================================================
const KFX::Names biPhaserNames { "Bi-Phaser", { "Mix", "", "Rate", "Depth", "Feedback", "Stereo", "Centre" } };

KFX_BiPhaser::KFX_BiPhaser() noexcept : SweptPhaser (biPhaserNames) {}

// The first four stages work as in the phaser and close the feedback loop; the last four lie
// outside it. With full mix the output is the plain chain of eight, with zero mix the input.
void KFX_BiPhaser::process (float* samples, int frames, double, char* inputSilent)
{
    if (! runTail (frames, inputSilent))
        return;
    auto& s = sweep;
    for (int i = 0; i < frames; ++i)
    {
        s.step();
        const float kL = s.coefficientLeft, kR = s.coefficientRight;

        const float inL = samples[2 * i], inR = samples[2 * i + 1];
        float x = inL + s.feedback * s.lastLeft;
        for (int n = 0; n < 4; ++n)
            x = left[n].process (x, kL);
        s.lastLeft = x;
        const float pL = inL * s.dry + x * s.wet;
        float qL = pL;
        for (int n = 4; n < 8; ++n)
            qL = left[n].process (qL, kL);

        float y = inR + s.feedback * s.lastRight;
        for (int n = 0; n < 4; ++n)
            y = right[n].process (y, kR);
        s.lastRight = y;
        const float pR = inR * s.dry + y * s.wet;
        float qR = pR;
        for (int n = 4; n < 8; ++n)
            qR = right[n].process (qR, kR);

        // The same mix factors apply a second time, now between the first half's mix and its
        // filtered form.
        samples[2 * i] = pL * s.dry + qL * s.wet;
        samples[2 * i + 1] = pR * s.dry + qR * s.wet;
    }
}

//==============================================================================
const KFX::Names deepPhaserNames { "Deep Phaser", { "Mix", "", "Rate", "Depth", "Feedback", "Centre", "Env Mod", "Env Rate" } };
constexpr KFX::TextTable deepPhaserTexts =
    fx::textTable ({ { deepPhaserCentre, fx::degreesText }, { deepPhaserEnvMod, fx::bipolarPercentText } });

KFX_DeepPhaser::KFX_DeepPhaser() noexcept
{
    names = &deepPhaserNames;
    texts = &deepPhaserTexts;
    // The shared defaults meet other parameters here: position 5 is Centre at 0.5, position 6 is
    // Env Mod at 0.5, which means no modulation, and position 7 is Env Rate at 0.
    setKinds (*this);
    reapplyParameters();
}

void KFX_DeepPhaser::setSampleRate (float fs)
{
    if (! acceptSampleRate (fs))
        return;
    countdown = 1;
    phase = 0.0f;
    coefficientLeft = coefficientRight = stepLeft = stepRight = 0.0f;
    last = 0.0f;
    for (auto& s : stages)
        s.state = 0.0f;
    rightStage.state = 0.0f;
    envelopeSum = envelope = 0.0f;
    upperLimit = 20000.0f / fs;
    reapplyParameters();
}

void KFX_DeepPhaser::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    const float u = clampUnit (v);
    switch (index)
    {
        case deepPhaserMix:
            // Halved because the chain is fed the sum of both channels.
            wet = (2.0f * u - u * u) * 0.5f;
            dry = 1.0f - u * u;
            break;
        case deepPhaserSync:
        case deepPhaserRate: phaseStep = 64.0f * fx::sweepRate (v) / sampleRate; break;
        case deepPhaserDepth: depth = (160.0f * u) * (160.0f * u) / sampleRate; break;
        case deepPhaserFeedback: feedback = 0.8f * u; break;
        case deepPhaserCentre: centre = centreOf (u, sampleRate); break;
        case deepPhaserEnvMod: envelopeAmount = u - 0.5f; break;
        // Higher values give a slower envelope: at 44100 Hz the coefficient is about 0.107 for u =
        // 0 and 0.00023 for u = 1. It is applied once per update, not per frame.
        case deepPhaserEnvRate: envelopeCoefficient = 1.0f - std::exp (-(5000.0f * (1.0f - u) * (1.0f - u) + 10.0f) / sampleRate); break;
        default: break;
    }
}

void KFX_DeepPhaser::process (float* samples, int frames, double, char* inputSilent)
{
    if (! runTail (frames, inputSilent))
        return;
    for (int i = 0; i < frames; ++i)
    {
        if (--countdown <= 0)
        {
            phase = wrapped (phase + phaseStep);
            const float phaseRight = wrapped (phase + 1.0f);
            const float w = phase * phase * depth + centre;
            // Smooths the summed level of the frames since the last update, so the sweep reacts up
            // to 32 frames late.
            envelope += (envelopeSum - envelope) * envelopeCoefficient;
            envelopeSum = 0.0f;
            // One infinite or NaN input would otherwise stay in this recursive value for good.
            if (! std::isfinite (envelope))
                envelope = 0.0f;
            float targetLeft = w;
            // A louder input shrinks the distance to -1 for negative amounts, or to upperLimit for
            // positive ones. With envelope 2 and amount -0.5 the factor is exp(-1) = 0.368, so w =
            // -0.5 becomes 0.368 * 0.5 - 1 = -0.816.
            if (envelopeAmount < 0.0f)
                targetLeft = std::exp (envelope * envelopeAmount) * (w + 1.0f) - 1.0f;
            else if (envelopeAmount > 0.0f)
                targetLeft = std::exp (-envelope * envelopeAmount) * (w - upperLimit) + upperLimit;
            stepLeft = (stableCoefficient (targetLeft) - coefficientLeft) / (float) updateInterval;
            // The right coefficient runs half a cycle apart and ignores the envelope.
            stepRight = (stableCoefficient (phaseRight * phaseRight * depth + centre) - coefficientRight) / (float) updateInterval;
            countdown = updateInterval;
        }
        coefficientLeft += stepLeft;
        coefficientRight += stepRight;

        const float inL = samples[2 * i], inR = samples[2 * i + 1];
        const float sum = inL + inR;
        envelopeSum += std::fabs (sum);
        float x = sum - feedback * last;
        float y11 = 0.0f;
        for (int n = 0; n < 12; ++n)
        {
            // Keeps the output of the first eleven stages, from which the right channel branches
            // off into its own last stage.
            if (n == 11)
                y11 = x;
            x = stages[n].process (x, coefficientLeft);
        }
        last = x;
        samples[2 * i] = inL * dry + last * wet;
        samples[2 * i + 1] = inR * dry + rightStage.process (y11, coefficientRight) * wet;
    }
}
