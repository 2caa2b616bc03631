/*
 * Adds short moving echoes to a stereo signal and feeds them back. In both process loops a
 * countdown triggers the slower control work, which moves the sweep and hands the line a new
 * target through aim; each frame is then pushed, echoed and mixed before advance moves the read
 * index. The echo in lastLeft and lastRight is output now and feedback for the next frame. Until
 * setSampleRate has accepted a rate the line is not ready and process leaves the samples alone.
 */
#include "effects/FX_Flanger.h"

#include "effects/FX_DSPHelpers.h"
#include "effects/FX_EffectSetup.h"
#include "helpers/KalixHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
using kalix::clampUnit;

using fx::askedValue;

using fx::copyText;

// Follows the factor 0.012 * sampleRate in setParameter, so both must change together: 0.5 reads
// "6.00 ms".
constexpr KFX::TextRule flangerTimeText = fx::numberText ("%.2f ms", [] (float v) { return 12.0f * v; });
constexpr KFX::TextRule stepFlangerTimeText = fx::numberText ("%.2f ms", [] (float v) { return 4.0f * v; });

// Mix, None/Sync, Rate, Depth, Feedback, None...; values 0.5, 0, 0.5, 0.5, 0.75, 0.5, then 0.
void setKinds (KFX& effect, int kind1)
{
    fx::setKindsAndValues (effect, { KFX::Mix, kind1, KFX::Rate, KFX::Depth, KFX::Feedback }, { 0.5f, 0.0f, 0.5f, 0.5f, 0.75f, 0.5f });
}

} // namespace

// newSize must be even, because the wrap to size - 1 has to land on an odd left entry, and guard
// at least 2, because echoes reads up to entry size + 1. The contents are cleared even if the size
// stays the same. Equal indices mean a delay of zero.
void fx::StereoFlangeLine::prepare (int newSize, int guard)
{
    newSize = std::max (newSize, 6);
    if (newSize != size)
    {
        data.assign ((size_t) (newSize + guard), 0.0f);
        size = newSize;
    }
    std::fill (data.begin(), data.end(), 0.0f);
    write = read = 1;
    fraction = increment = 0.0f;
}

// The write index drops by one frame per frame, so a resting read index already lengthens the
// delay; hence the -1 in step. Going from 100 to 164 frames in 64, step is 1 - 1 = 0 and the
// reader waits. Going down to 36 it is -1 - 1 = -2, two frames per frame.
void fx::StereoFlangeLine::aim (float target, int interval) noexcept
{
    int k = (read - write) % size;
    if (k < 0)
        k += size;
    k /= 2;
    const float limit = (float) (size / 2 - 2);
    // The negated test also catches NaN, which becomes a delay of zero.
    if (! (target >= 0.0f))
        target = 0.0f;
    if (target > limit)
        target = limit;
    const float step = (target - fraction - (float) k) / (float) interval - 1.0f;
    increment = step < 0.0f ? step : 0.0f;
}

//==============================================================================
const KFX::Names flangerNames { "Flanger", { "Mix", "", "Rate", "Depth", "Feedback", "Pre Del" } };
constexpr KFX::TextTable flangerTexts = fx::textTable ({ { flangerDepth, flangerTimeText }, { flangerPreDelay, flangerTimeText } });

KFX_Flanger::KFX_Flanger() noexcept
{
    names = &flangerNames;
    texts = &flangerTexts;
    setKinds (*this, None);
    reapplyParameters();
}

void KFX_Flanger::setSampleRate (float fs)
{
    if (! acceptSampleRate (fs))
        return;
    countdown = 1;
    lastLeft = lastRight = 0.0f;
    phase = 0.0f;
    line.prepare (2 * (int) (0.025f * fs), 2);
    // depth, preDelay and phaseStep contain sampleRate, so they must be worked out again after it
    // changes.
    reapplyParameters();
}

void KFX_Flanger::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    const float u = clampUnit (v);
    switch (index)
    {
        case flangerMix:
            // Half mix gives wet 0.375 and dry 0.75, full mix 0.5 and 0.
            wet = (2.0f * u - u * u) * 0.5f;
            dry = 1.0f - u * u;
            break;
        case flangerSync:
        case flangerRate:
            rate = fx::sweepRate (v);
            // 1608.4955 is 2 pi times the update interval of 256 frames, as the phase moves once
            // per update: 1 Hz at 44100 Hz gives about 0.0365 radians.
            phaseStep = rate * 1608.4955f / sampleRate;
            break;
        case flangerDepth: depth = 0.012f * sampleRate * u; break;
        case flangerFeedback: feedback = -0.95f * u; break;
        case flangerPreDelay: preDelay = 0.012f * sampleRate * u; break;
        default: break;
    }
}

float KFX_Flanger::currentDelay() const noexcept
{
    // The remainder is negative when the reader has the lower index: read 1, write 2203 and size
    // 2204 give -2202, then 2, which is one frame. The line must be prepared, since size is the
    // divisor.
    int k = (line.read - line.write) % line.size;
    if (k < 0)
        k += line.size;
    return (float) (k / 2) + line.fraction;
}

void KFX_Flanger::process (float* samples, int frames, double, char* inputSilent)
{
    if (! line.ready() || ! runTail (frames, inputSilent))
        return;

    for (int i = 0; i < frames; ++i)
    {
        if (--countdown <= 0)
        {
            phase += phaseStep;
            if (phase > fx::twoPi)
                phase -= fx::twoPi;
            line.aim (std::fabs (std::sin (phase) * depth + preDelay), updateInterval);
            countdown = updateInterval;
        }
        const float inL = samples[2 * i], inR = samples[2 * i + 1];
        // The tiny offset keeps the negative-feedback loop out of denormal range.
        line.push (feedback * lastLeft + inL + 1.0e-8f, feedback * lastRight + inR + 1.0e-8f);
        // Read after the push, so that a delay of zero returns the frame just written.
        line.echoes (0, lastLeft, lastRight);
        samples[2 * i] = inL * dry - lastLeft * wet;
        samples[2 * i + 1] = inR * dry - lastRight * wet;
        line.advance();
    }
}

//==============================================================================
const KFX::Names stepFlangerNames { "Step Flanger", { "Mix", "Sync", "Rate", "Depth", "Feedback", "Pre Del", "Step Rate", "Step Depth" } };
constexpr KFX::TextTable stepFlangerTexts =
    fx::textTable ({ { stepFlangerDepth, stepFlangerTimeText }, { stepFlangerPreDelay, stepFlangerTimeText } });

KFX_StepFlange::KFX_StepFlange() noexcept
{
    names = &stepFlangerNames;
    texts = &stepFlangerTexts;
    setKinds (*this, Sync);
    kinds[6] = Rate;
    kinds[7] = Mix;
    reapplyParameters();
}

void KFX_StepFlange::setSampleRate (float fs)
{
    if (! acceptSampleRate (fs))
        return;
    countdown = 1;
    lastLeft = lastRight = 0.0f;
    sweepPhase = stepPhase = 0.0f;
    stepOffset = previousOffset = 0;
    fade = fadeStep = 0.0f;
    // Depth and pre-delay reach 4 ms each, so 12 ms leave room above the longest delay of 8 ms.
    line.prepare (2 * (int) (0.012f * fs), 4);
    reapplyParameters();
}

// The steps follow the beat position handed to process; the tempo itself is not needed.
void KFX_StepFlange::setTempo (float, float) {}

void KFX_StepFlange::updateStepRate() noexcept
{
    synced = values[stepFlangerSync] > 0.5f;
    stepRate = fx::sweepRate (values[stepFlangerStepRate]);
    stepIncrement = stepRate * 64.0f / sampleRate;
    // Squeezes the control into 0.25 to 1 of the division scale, so 0.5 becomes 0.625.
    // getParameterText repeats this mapping to name the division in use.
    cyclesPerBeat = kalix::syncDivisionRate (0.75f * clampUnit (values[stepFlangerStepRate]) + 0.25f);
}

void KFX_StepFlange::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    const float u = clampUnit (v);
    switch (index)
    {
        case stepFlangerMix:
            wet = (2.0f * u - u * u) * 0.5f;
            dry = 1.0f - u * u;
            break;
        case stepFlangerSync:
        case stepFlangerStepRate: updateStepRate(); break;
        case stepFlangerRate:
            rate = fx::sweepRate (v);
            // The sweep phase has a period of 4 and moves once in 64 frames, hence 256.
            sweepStep = rate * 256.0f / sampleRate;
            break;
        case stepFlangerDepth: depth = 0.004f * sampleRate * u; break;
        case stepFlangerFeedback: feedback = -0.95f * u; break;
        case stepFlangerPreDelay: preDelay = 0.004f * sampleRate * u; break;
        case stepFlangerStepDepth: stepShare = 2.0f * u - u * u; break;
        default: break;
    }
}

void KFX_StepFlange::process (float* samples, int frames, double beatPosition, char* inputSilent)
{
    if (! line.ready() || ! runTail (frames, inputSilent))
        return;

    if (synced)
    {
        // Put the step phase on the beat grid; a position that is not a number keeps it running freely.
        const float due = (float) std::fmod ((double) cyclesPerBeat * beatPosition, 1.0);
        // If the grid has wrapped since the last block, say from 0.98 to 0.03, the phase becomes
        // 1.03, so the next update still sees it pass 1 and takes the step.
        if (std::isfinite (due))
            stepPhase = stepPhase - due > 0.9f ? due + 1.0f : due;
    }

    const int size = line.size;
    for (int i = 0; i < frames; ++i)
    {
        if (--countdown <= 0)
        {
            sweepPhase += sweepStep;
            if (sweepPhase > 4.0f)
                sweepPhase -= 4.0f;
            // A triangle: phases 0, 1, 2 and 3 give -1, 0, 1 and 0.
            const float t = (sweepPhase > 2.0f ? 4.0f - sweepPhase : sweepPhase) - 1.0f;
            const float e = std::fabs (t * depth + preDelay);
            stepPhase += stepIncrement;
            if (stepPhase > 1.0f)
            {
                stepPhase -= 1.0f;
                previousOffset = stepOffset;
                fade = 1.0f;
                fadeStep = 1.0f / 64.0f;
                // Doubling whole frames keeps the offset even, so left stays on odd entries. With
                // e = 100 and a share of 0.75 this is 150 floats or 75 frames, and aim below gets
                // the other 25. The cap lets echoes wrap with a single subtraction.
                stepOffset = std::min (2 * (int) (e * stepShare), size - 2);
                ++stepCount;
            }
            line.aim (e - e * stepShare, updateInterval);
            countdown = updateInterval;
        }
        const float inL = samples[2 * i], inR = samples[2 * i + 1];
        line.push (feedback * lastLeft + inL + 1.0e-8f, feedback * lastRight + inR + 1.0e-8f);
        line.echoes (stepOffset, lastLeft, lastRight);
        if (fade > 0.0f)
        {
            // The old echo loses 1/64 of its weight per frame, so a fade has ended before the next
            // update can start another. The blend lands in lastLeft and lastRight, so the feedback
            // is crossfaded too.
            fade = std::max (0.0f, fade - fadeStep);
            float oldLeft, oldRight;
            line.echoes (previousOffset, oldLeft, oldRight);
            lastLeft += (oldLeft - lastLeft) * fade;
            lastRight += (oldRight - lastRight) * fade;
        }
        samples[2 * i] = inL * dry - lastLeft * wet;
        samples[2 * i + 1] = inR * dry - lastRight * wet;
        line.advance();
    }
}

void KFX_StepFlange::getParameterText (int index, char* out, float value)
{
    // The step rate reads as a division or in Hz after the sync switch.
    const float v = askedValue (*this, index, value);
    if (index == stepFlangerStepRate && synced)
    {
        char division[64] = {};
        kalix::syncDivisionText (division, 0.75f * clampUnit (v) + 0.25f);
        copyText (out, division);
    }
    else if (index == stepFlangerStepRate)
        fx::writeNumber (out, "%.2f Hz", stepRate);
    else
        KFX::getParameterText (index, out, value);
}
