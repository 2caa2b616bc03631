/*
 * Builds a stereo distortion by throwing away the waveform and keeping its envelope with a sign
 * attached, so the wet level follows the input while its shape comes from sign flips. setContext
 * sizes the scratch buffers, resets the running state and replays the stored parameters through
 * applyParameter, which turns 0..1 positions into filter designs, coefficients and switches.
 * process decides whether there is anything to render and hands bounded pieces to processChunk,
 * which carries envelope, hold and gain state from one piece to the next. setContext has to come
 * first, since the coefficients divide by the sample rate.
 */
#include "enginemodule/DiodeClip.h"

#include "enginemodule/EffectParameterTypes.h"

#include <cmath>

namespace Zel::Y7M
{
namespace DiodeClipTypes
{
const kzParameterTypeFloat inputHighPass (200.0f, 800.0f, "Hz", "%.0f");
const kzParameterTypeFloat outputHighPass (1000.0f, 4000.0f, "Hz", "%.0f");
const kzParameterTypeFloat outputLowPass (1000.0f, 12000.0f, "Hz", "%.0f");
const kzParameterTypedB level (-100.0f, 12.0f, "dB", "%+.1f");
const kzParameterTypeSquared quantiseLsb (0.001f, 0.5f, "lsb", "%.2f");
} // namespace DiodeClipTypes

// Rows stand in the order of the Parameter enum, because applyParameter switches on the same
// index, and their number has to match numParameters.
const ParameterInfo diodeClipParameters[8] = {
    { 0, "InHP", 0, 0.5f, "Input HP", &DiodeClipTypes::inputHighPass, nullptr, 0, nullptr },
    { 1, "EnvRate", 0, 0.5f, "Env Speed", &EffectTypes::percent, nullptr, 0, nullptr },
    { 2, "OutHP", 0, 0.33333f, "Output HP", &DiodeClipTypes::outputHighPass, nullptr, 0, nullptr },
    { 3, "OutLP", 0, 0.4545f, "Output LP", &DiodeClipTypes::outputLowPass, nullptr, 0, nullptr },
    { 4, "Wide", 0, 0.0f, "Wide", &EffectTypes::onOff, nullptr, 0, nullptr },
    { 5, "Solo", 0, 0.0f, "Solo", &EffectTypes::onOff, nullptr, 0, nullptr },
    { 6, "Oversampling", 0, 1.0f, "Oversampling", &EffectTypes::onOff, nullptr, 0, nullptr },
    { 7, "Level", 0, 0.5f, "Level", &DiodeClipTypes::level, nullptr, 0, nullptr },
};

DiodeClip::DiodeClip (uint64_t id, ProcessingContext* context) : Y7Effect (id, context)
{
    setParameterInfo (diodeClipParameters, numParameters, numParameters);
}

bool DiodeClip::setContext (ProcessingContext* newContext)
{
    Y7Effect::setContext (newContext);

    // Checked after the base call, since context and sampleRate are read from here on. Having no
    // context counts as success, with nothing prepared.
    if (context == nullptr)
        return true;

    // The clipper rings on for a full second after its input falls silent.
    tailLength = ParameterText::truncateToInt (sampleRate);

    // At least 1, so the loop in process advances with each chunk.
    bufferLength = context->maxBlockSize + 1 > 1 ? context->maxBlockSize + 1 : 1;
    bufferLeft.resize (bufferLength, 0, true);
    bufferRight.resize (bufferLength, 0, true);

    for (auto* section : { &inputHighPass1, &inputHighPass2, &outputHighPass, &outputLowPass })
    {
        section->reset (sampleRate);
        section->setSmooth (false);
    }

    oversampler.reset();
    oversampler.setMode (0);
    oversampler.setCoefficients (0.45f, 0.0f);

    // A count of 1 runs out on the first sample, so holdRate is computed before its first use.
    rateCountdown = 1;
    holdPhase = 0.5f;
    trackLeft = trackRight = 0.0f;
    maxHoldRate = sampleRate / 440.0f;
    // At 44100 Hz this is 32.19, truncated to 32 samples between rate updates.
    ratePeriod = ParameterText::truncateToInt (sampleRate * 0.00073);
    trackCoefficient = 100.0f / sampleRate;
    // 4.60517 is ln 100, so exp (logRate) equals sampleRate / 50000: 0.88 at 44100 Hz, which
    // processChunk lifts to 1, and 1.92 at 96000 Hz.
    logRate = std::log (sampleRate / 500.0f) - 4.60517f;
    quantiseOffset = 100.0f + DiodeClipTypes::quantiseLsb.toValue (0.5f);
    quantiseScale = std::exp (15.942f);
    quantiseStep = quantiseScale < 4.0f ? 0.25f : 1.0f / quantiseScale;
    heldLeft = heldRight = 0.0f;

    // Re-apply the stored values so the filters take their designs at once, before gliding is on.
    for (int32_t index = 0; index < numParameters; ++index)
        setParameter (index, values[index]);

    for (auto* section : { &inputHighPass1, &inputHighPass2, &outputHighPass, &outputLowPass })
        section->setSmooth (true);

    envelopeLeft = envelopeRight = 1e-8f;
    // Has to follow the loop that sets gainTarget; the level then starts in place instead of
    // gliding from an old value.
    gain = gainTarget;
    previousErrorLeft = previousErrorRight = 0.0f;
    return true;
}

void DiodeClip::setParameter (int32_t index, float value)
{
    kzDSP::setParameter (index, value);
    applyParameter (index, value);
}

void DiodeClip::applyParameter (int32_t index, float x) noexcept
{
    switch (index)
    {
        case inputHighPassParameter:
        {
            // The filters take frequency as a fraction of half the sample rate: 441 Hz at 44100 Hz
            // gives 0.02.
            const float w = 2.0f * DiodeClipTypes::inputHighPass.toValue (x) / sampleRate;
            inputHighPass1.design (w, 1.414f, 0.0f, SmoothedBiquad::highPass1, true);
            inputHighPass2.design (w, 1.111f, 0.0f, SmoothedBiquad::highPass2, true);
            break;
        }

        // A higher x makes the follower slower: at 44100 Hz, 0 gives a step of 0.975, 0.5 gives
        // 0.0091 and 1 gives 0.000023. The outer exponential keeps the step below 1, so the
        // envelope can't overshoot.
        case envelopeRateParameter: envelopeCoefficient = 1.0f - std::exp (-std::exp (12.0f - 12.0f * x) / sampleRate); break;

        case outputHighPassParameter:
            outputHighPass.design (2.0f * DiodeClipTypes::outputHighPass.toValue (x) / sampleRate, 1.414f, 0.0f, SmoothedBiquad::highPass2,
                                   true);
            break;

        case outputLowPassParameter:
            outputLowPass.design (2.0f * DiodeClipTypes::outputLowPass.toValue (x) / sampleRate, 1.414f, 0.0f, SmoothedBiquad::lowPass1,
                                  true);
            break;

        case wideParameter: wide = x > 0.5f; break;
        case soloParameter: dryGain = x > 0.5f ? 0.0f : 1.0f; break;
        case oversamplingParameter: oversampling = x > 0.5f; break;
        // Square law: 0.5 gives 2.5, 1 gives 10, and unity lies near 0.316.
        case levelParameter: gainTarget = 10.0f * x * x; break;
        default: break;
    }
}

void DiodeClip::process (float** inputs, float** outputs, int32_t numSamples, uint32_t* flags, int32_t offset)
{
    uint32_t ignoredFlags = 0;
    if (flags == nullptr)
        flags = &ignoredFlags;

    if ((*flags & inputSilent) != 0)
    {
        // Once the tail is spent the output buffers are left unwritten, so the caller has to go by
        // the outputSilent flag.
        if (tailCounter <= 0)
        {
            *flags |= outputSilent;
            envelopeLeft = envelopeRight = 1e-8f;
            return;
        }

        // Subtracted after the check, so the block in which the tail runs out is still rendered in
        // full.
        tailCounter -= numSamples;
    }
    else
    {
        tailCounter = tailLength;
    }

    *flags &= ~(uint32_t) outputSilent;

    // bufferLength is 0 until a context has been prepared, and the loop below would then never
    // advance.
    if (bufferLength <= 0 || inputs == nullptr || outputs == nullptr)
        return;

    // Longer calls than the prepared block would overrun the scratch buffers: take them a block at a time.
    for (int32_t done = 0; done < numSamples;)
    {
        const int32_t chunk = numSamples - done < bufferLength ? numSamples - done : bufferLength;
        processChunk (inputs, outputs, chunk, offset + done);
        done += chunk;
    }
}

void DiodeClip::processChunk (float** inputs, float** outputs, int32_t n, int32_t offset) noexcept
{
    const float* inLeft = inputs[0] + offset;
    const float* inRight = inputs[1] + offset;
    float* wetLeft = bufferLeft.getData();
    float* wetRight = bufferRight.getData();

    for (int32_t i = 0; i < n; ++i)
    {
        wetLeft[i] = inLeft[i];
        wetRight[i] = inRight[i];
    }

    inputHighPass1.process (wetLeft, wetRight, n);
    inputHighPass2.process (wetLeft, wetRight, n);

    // Takes the size from the envelope and only the sign from the error; an error of zero counts
    // as positive.
    const auto signedEnvelope = [] (float envelope, float error) { return error < 0.0f ? -envelope : envelope; };

    for (int32_t i = 0; i < n; ++i)
    {
        const float xL = wetLeft[i];
        const float xR = wetRight[i];

        envelopeLeft += (std::fabs (xL) + 1e-8f - envelopeLeft) * envelopeCoefficient;
        envelopeRight += (std::fabs (xR) + 1e-8f - envelopeRight) * envelopeCoefficient;

        if (--rateCountdown <= 0)
        {
            rateCountdown = ratePeriod;
            const float rate = std::exp (logRate);
            holdRate = rate < 1.0f ? 1.0f : (rate > maxHoldRate ? maxHoldRate : rate);
        }

        // Counts down in fractions of a sample. A holdRate of 1 goes from 0.5 to -0.5 and back to
        // 0.5, capturing every sample; 1.92 carries its remainder over and captures every 1.92
        // samples on average.
        holdPhase -= 1.0f;
        if (holdPhase < 0.0f)
        {
            holdPhase += holdRate;
            heldLeft = (std::trunc (quantiseScale * xL + quantiseOffset) - quantiseOffset) * quantiseStep;
            heldRight = (std::trunc (quantiseScale * xR + quantiseOffset) - quantiseOffset) * quantiseStep;
        }

        trackLeft += (heldLeft - trackLeft) * trackCoefficient;
        trackRight += (heldRight - trackRight) * trackCoefficient;
        // When every sample is captured, held and input nearly cancel, which leaves the sign of
        // minus the slow average.
        const float eL = heldLeft - trackLeft - xL;
        const float eR = heldRight - trackRight - xR;

        if (oversampling)
        {
            // Fed the midpoint between the last error and this one. Its output is dropped to
            // return to the original rate, but the step still has to run to advance the filter.
            oversampler.step (0, signedEnvelope (envelopeLeft, (eL + previousErrorLeft) * 0.5f));
            wetLeft[i] = 0.5f * oversampler.step (0, signedEnvelope (envelopeLeft, eL));
            oversampler.step (1, signedEnvelope (envelopeRight, (eR + previousErrorRight) * 0.5f));
            wetRight[i] = 0.5f * oversampler.step (1, signedEnvelope (envelopeRight, eR));
            previousErrorLeft = eL;
            previousErrorRight = eR;
        }
        else
        {
            wetLeft[i] = signedEnvelope (envelopeLeft, eL);
            wetRight[i] = signedEnvelope (envelopeRight, eR);
        }
    }

    outputHighPass.process (wetLeft, wetRight, n);
    outputLowPass.process (wetLeft, wetRight, n);

    float* outLeft = outputs[0] + offset;
    float* outRight = outputs[1] + offset;
    const float rightSign = wide ? -1.0f : 1.0f;

    for (int32_t i = 0; i < n; ++i)
    {
        gain += (gainTarget - gain) * smoothingStep;
        // Both dry samples are read before either output is written, so inputs and outputs may
        // share buffers.
        const float dryL = inLeft[i], dryR = inRight[i];
        outLeft[i] = gain * wetLeft[i] + dryGain * dryL;
        outRight[i] = gain * (rightSign * wetRight[i]) + dryGain * dryR;
    }

    // Stops a decaying average from sinking into denormal floats, which are slow on many
    // processors.
    if (std::fabs (trackLeft) < 1e-8f)
        trackLeft = 0.0f;
    if (std::fabs (trackRight) < 1e-8f)
        trackRight = 0.0f;
}
} // namespace Zel::Y7M
