/*
 * Five stereo effects that shape the signal in place: a clipper with a tone filter, a squaring
 * overdrive, a sample-and-hold quantiser, a level-following wavefolder and a tube-like drive
 * stage. In each, the constructor sets names and defaults and reapplies the parameters, so that
 * setParameter derives the working values; setSampleRate does this again because some coefficients
 * depend on the rate, and clears the filter or follower state. process leaves early when runTail
 * reports nothing to do. Where ramps are used, setParameter moves the target, snap skips the
 * glide, and process calls begin before the ramp is read frame by frame.
 */
#include "effects/FX_Distortion.h"

#include "effects/FX_EffectSetup.h"
#include "helpers/KalixHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Shared by the first four effects, whose slot 1 is unused. The kind of slot 2 is passed in
// because it is a rate in the bit reduction and a depth in the others.
void setShaperDefaults (KFX& effect, int rateOrDepth) noexcept
{
    fx::setKindsAndValues (effect, { KFX::Mix, KFX::None, rateOrDepth, KFX::Depth, KFX::Depth }, { 0.5f, 0.0f, 0.5f, 0.5f });
}
} // namespace

//==============================================================================
const KFX::Names distortionNames { "Distortion", { "Mix", "", "Drive", "Bias", "Out", "Tone" } };
constexpr KFX::TextTable distortionTexts = fx::textTable ({ { distortionMix, fx::percentText },
                                                            { distortionDrive, fx::percentText },
                                                            { distortionOutput, fx::percentText },
                                                            { distortionBias, fx::signedPercentText },
                                                            { distortionTone, fx::signedPercentText } });

KFX_Distort::KFX_Distort() noexcept
{
    names = &distortionNames;
    texts = &distortionTexts;
    setShaperDefaults (*this, Depth);
    // Has to come before the snaps: it sets the ramp targets that they then jump to.
    reapplyParameters();
    mix.snap();
    drive.snap();
    bias.snap();
    outputLevel.snap();
}

void KFX_Distort::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    // The tail lasts 0.1 s, 4410 frames at 44.1 kHz.
    tailLength = kalix::truncToInt (0.1f * rate);
    reapplyParameters();
    tone[0] = tone[1] = 0.0f;
    mix.snap();
    drive.snap();
    bias.snap();
    outputLevel.snap();
}

void KFX_Distort::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    switch (index)
    {
        case distortionMix: mix.target = v; break;
        // Exponential gain from 1 at 0 through about 31.5 at 0.5 to about 992 at 1.
        case distortionDrive: drive.target = std::exp (6.9f * v); break;
        // Runs from -1 to 3 and weighs the linear against the cubic part in shapeBlock: 0.25 gives
        // 0, a pure cube, and 0.5 gives 1, plain clipping.
        case distortionBias: bias.target = 4.0f * v - 1.0f; break;
        case distortionOutput: outputLevel.target = 0.5f * v * v; break;
        case distortionTone:
            // The upper part of the range selects the high-pass, whose corner rises from 50 rad/s
            // in proportion to the cube of the distance from 0.51.
            if (v > 0.51f)
            {
                const float d = v - 0.51f;
                highMode = true;
                toneCoefficient = 1.0f - std::exp (-(50000.0f * d * d * d + 50.0f) / sampleRate);
            }
            else
            {
                highMode = false;
                // Below 0.49 a low-pass closes towards 500 rad/s. From 0.49 to 0.51 the
                // coefficient is 1, so the filter state equals the input and the tone is neutral.
                toneCoefficient = v < 0.49f ? 1.0f - std::exp (-(300000.0f * v * v * v + 500.0f) / sampleRate) : 1.0f;
            }
            break;
        default: break;
    }
}

void KFX_Distort::process (float* samples, int frames, double, char* inputSilent)
{
    // With the mix target at 0 the buffer is left as it is, and runTail is not called for that
    // block.
    if (mix.target == 0.0f || ! runTail (frames, inputSilent))
        return;
    mix.begin (frames);
    drive.begin (frames);
    bias.begin (frames);
    outputLevel.begin (frames);
    // The tone mode is fixed for the block, which keeps the choice out of the frame loop.
    if (highMode)
        shapeBlock<true> (samples, frames);
    else
        shapeBlock<false> (samples, frames);
}

// Filters, amplifies, clips, shapes and mixes both channels at once. The ramps must have been
// started with begin, as their steps are read here.
template <bool high>
void KFX_Distort::shapeBlock (float* samples, int frames) noexcept
{
    // Ramps and filter state in locals: stores to the samples cannot alias them, so they stay in
    // registers. Both channels go through the same lane operations the per-channel code did.
    float m = mix.current, dr = drive.current, b = bias.current, o = outputLevel.current;
    const float mStep = mix.step, drStep = drive.step, bStep = bias.step, oStep = outputLevel.step;
    // Audio sits in the first two of the four lanes; the other two just fill the vector.
    const fx::StereoLanes k = { toneCoefficient, toneCoefficient, toneCoefficient, toneCoefficient };
    fx::StereoLanes t = { tone[0], tone[1], 0.0f, 0.0f };
    for (int i = 0; i < frames; ++i)
    {
        m += mStep;
        dr += drStep;
        b += bStep;
        o += oStep;
        float* frame = samples + 2 * i;
        // The small offset keeps the tone state from decaying into denormals.
        const fx::StereoLanes x = fx::loadStereo (frame) + 1.0e-8f;
        t += (x - t) * k;
        // In high mode t - x is the part the low-pass leaves out, with its sign turned.
        const fx::StereoLanes c = fx::clampBipolar ((high ? t - x : t) * dr);
        const fx::StereoLanes c3 = c * c * c;
        // A blend of b parts c and 1 - b parts c cubed. An input at the limit, c = 1, gives 1 for
        // every b; c = 0.5 gives 1.25 with b = 3 and -0.25 with b = -1.
        const fx::StereoLanes shaped = (c - c3) * b + c3;
        const fx::StereoLanes y = (shaped * o - x) * m + x;
        frame[0] = y[0];
        frame[1] = y[1];
    }
    // Written back so that the next block continues the ramps and the filter where this one ends.
    mix.current = m;
    drive.current = dr;
    bias.current = b;
    outputLevel.current = o;
    tone[0] = t[0];
    tone[1] = t[1];
}

//==============================================================================
const KFX::Names overdriveNames { "Overdrive", { "Mix", "", "Drive", "Bias", "Out" } };
constexpr KFX::TextTable overdriveTexts = fx::textTable ({ { overdriveMix, fx::percentText },
                                                           { overdriveDrive, fx::percentText },
                                                           { overdriveOutput, fx::percentText },
                                                           { overdriveBias, fx::signedPercentText } });

KFX_Overdrive::KFX_Overdrive() noexcept
{
    names = &overdriveNames;
    texts = &overdriveTexts;
    setShaperDefaults (*this, Depth);
    reapplyParameters();
    mix.snap();
    drive.snap();
    bias.snap();
    // Snapped together with bias: both come from one parameter, and the offset cancels the shift
    // that the bias causes.
    biasOffset.snap();
    outputLevel.snap();
}

void KFX_Overdrive::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    tailLength = kalix::truncToInt (0.1f * rate);
    reapplyParameters();
    dc[0] = dc[1] = 0.0f;
    // Not tied to a parameter, so it is set here. The corner of 300 rad/s is about 48 Hz.
    dcCoefficient = 1.0f - std::exp (-300.0f / rate);
    mix.snap();
    drive.snap();
    bias.snap();
    biasOffset.snap();
    outputLevel.snap();
}

void KFX_Overdrive::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    switch (index)
    {
        case overdriveMix: mix.target = v; break;
        // Exponential gain from 1 to about 33.
        case overdriveDrive: drive.target = std::exp (3.5f * v); break;
        case overdriveBias:
        {
            bias.target = v;
            // Runs the bias alone through the curve used in process, giving the output for a
            // silent input. A value of 1 gives w = 0.5 and an offset of 0.25; 0.5 gives -0.25. If
            // the curve in process changes, this has to follow.
            const float w = v * v - 0.5f;
            biasOffset.target = w > 0.0f ? w - w * w : w;
            break;
        }
        case overdriveOutput: outputLevel.target = v * v; break;
        default: break;
    }
}

void KFX_Overdrive::process (float* samples, int frames, double, char* inputSilent)
{
    if (mix.target == 0.0f || ! runTail (frames, inputSilent))
        return;
    mix.begin (frames);
    drive.begin (frames);
    bias.begin (frames);
    biasOffset.begin (frames);
    outputLevel.begin (frames);
    const float k = dcCoefficient;
    for (int i = 0; i < frames; ++i)
    {
        // Taken once per frame, outside the channel loop, so both channels use the same values and
        // the ramps advance at the frame rate.
        const float m = mix.next(), dr = drive.next(), b = bias.next(), off = biasOffset.next(), o = outputLevel.next();
        for (int ch = 0; ch < 2; ++ch)
        {
            float& sample = samples[2 * i + ch];
            const float x = sample;
            const float u = dr * x + b;
            // Squaring folds negative peaks upwards, which makes the sound asymmetric. Above 0 the
            // curve bends over and meets the flat top of 0.25 at y = 0.5 with zero slope: u = 0.9
            // gives 0.31 and then about 0.214, u = 2 gives 0.25.
            float y = u * u - 0.5f;
            if (y > 0.0f)
                y = y <= 0.5f ? y - y * y : 0.25f;
            // off removes the constant shift of the bias at rest; dc slowly follows what remains,
            // such as the shift that squaring a loud signal adds.
            y -= dc[ch] + off;
            dc[ch] += y * k;
            sample = (o * y - x) * m + x;
        }
    }
}

//==============================================================================
const KFX::Names bitReductionNames { "Bit Reduction", { "Mix", "", "Rate", "Depth", "Slew Rate", "Mode" } };
// Rate is missing here because getParameterText writes it itself.
constexpr KFX::TextTable bitReductionTexts = fx::textTable (
    { { bitReductionMix, fx::percentText },
      { bitReductionDepth, fx::numberText ("%.0f bit", [] (float v) { return (float) (16 - fx::clampedIndex (10.9 * v, 0, 10)); }) },
      { bitReductionSlewRate, fx::numberText ("%.3f ms",
                                              [] (float v)
                                              {
                                                  const float u = 1.0f - v;
                                                  return 4.95f * u * u * u + 0.05f;
                                              }) },
      { bitReductionMode, fx::choiceText ([] (float v) { return v > 0.5f ? "Compand" : "Linear"; }) } });

KFX_Degrade::KFX_Degrade() noexcept
{
    names = &bitReductionNames;
    texts = &bitReductionTexts;
    setShaperDefaults (*this, Rate);
    // Replaces the kind that setShaperDefaults gave to slot 4.
    kinds[4] = None;
    reapplyParameters();
}

void KFX_Degrade::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    tailLength = kalix::truncToInt (0.1f * rate);
    reapplyParameters();
    held[0] = held[1] = slope[0] = slope[1] = 0.0f;
}

// Works out how many low bits of a sample's float pattern are cleared, up to 16 in linear and 24
// in compand mode; up to a depth of 0.1 none are. Both Depth and Mode feed this, so a change of
// either comes here.
void KFX_Degrade::updateMask() noexcept
{
    const float d = values[3];
    const bool compand = values[5] > 0.5f;
    const int bits = d > 0.1f ? (compand ? 14 : 6) + fx::clampedIndex (10.9 * d, 0, 10) : 0;
    // The shift stays below 32, as C++ requires. At 24 it clears the whole 23-bit mantissa and the
    // lowest exponent bit.
    mask = bits > 0 ? 0xffffffffu << bits : 0xffffffffu;
    // Compand mode adds no offset, so the step size follows each sample's own exponent: fine for
    // quiet samples, coarse for loud ones. In linear mode the extra 0.0001 makes up for the mask
    // rounding down: when bits are cleared, a zero input lands on exactly 12.5 and comes out as 0.
    offsetBefore = compand ? 0.0f : 12.5001f;
    offsetAfter = compand ? 0.0f : 12.5f;
}

void KFX_Degrade::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    switch (index)
    {
        case bitReductionMix: mix = v; break;
        case bitReductionRate:
        {
            const float u = kalix::clampUnit (v);
            // Frames between two samples taken, at 44.1 kHz 45 for a rate of 0 and 1 for a rate of
            // 1. The added 1 keeps it from being zero, as the next line divides by it.
            holdLength = kalix::truncToInt (sampleRate / (48000.0f * u * u * u + 1000.0f)) + 1;
            // The factor 1.5 makes the output run past the sampled value by half the distance over
            // one hold period, unless the slew limit holds it back.
            slopeFactor = 1.5f / (float) holdLength;
            break;
        }
        case bitReductionDepth:
        case bitReductionMode: updateMask(); break;
        // Largest change per frame, about 0.061 at 0.5 and 44.1 kHz. Above 0.95 the limit of 10 is
        // out of reach for samples in -1..1.
        case bitReductionSlewRate: slewLimit = v <= 0.95f ? (19800.0f * v * v * v + 200.0f) / sampleRate : 10.0f; break;
        default: break;
    }
}

void KFX_Degrade::process (float* samples, int frames, double, char* inputSilent)
{
    if (mix == 0.0f || ! runTail (frames, inputSilent))
        return;
    for (int i = 0; i < frames; ++i)
    {
        // A new hold length is loaded when the counter runs out, so a rate change waits for the
        // current period to end.
        if (--holdCounter <= 0)
        {
            holdCounter = holdLength;
            for (int ch = 0; ch < 2; ++ch)
            {
                // Quantise by clearing low bits of the float's pattern: with the 12.5 offset every
                // sample in -1..1 shares one exponent, so the steps are equal.
                float shifted = offsetBefore + samples[2 * i + ch];
                uint32_t bits;
                // Copying the bytes is the well-defined way to reach a float's bit pattern; a
                // pointer cast would break the aliasing rules.
                std::memcpy (&bits, &shifted, sizeof (bits));
                bits &= mask;
                std::memcpy (&shifted, &bits, sizeof (bits));
                const float q = shifted - offsetAfter;
                // Aims from where the output really is, not from the previous sample, so a
                // distance left over by the slew limit is made up in later periods.
                float s = (q - held[ch]) * slopeFactor;
                s = std::max (-slewLimit, std::min (slewLimit, s));
                // A tiny slope is dropped, so the held value comes to rest rather than creeping
                // on.
                slope[ch] = std::fabs (s) < 1.0e-8f ? 0.0f : s;
            }
        }
        // Runs on every frame: the output moves in straight lines between the sampled points
        // instead of in steps.
        for (int ch = 0; ch < 2; ++ch)
        {
            float& sample = samples[2 * i + ch];
            held[ch] += slope[ch];
            sample = (held[ch] - sample) * mix + sample;
        }
    }
}

// The rate reads as the hold length's frequency at the current sample rate.
void KFX_Degrade::getParameterText (int index, char* out, float value)
{
    // Reads the current hold length and not the value passed in: 45 frames at 44.1 kHz show as
    // 1470 Hz.
    if (index == bitReductionRate)
        fx::writeNumber (out, "%.0f Hz", 1.5f * sampleRate / (float) holdLength);
    else
        KFX::getParameterText (index, out, value);
}

//==============================================================================
const KFX::Names waveshaperNames { "Waveshaper", { "Mix", "", "Drive", "Rate", "Out" } };
constexpr KFX::TextTable waveshaperTexts = fx::textTable ({ { waveshaperMix, fx::percentText },
                                                            { waveshaperDrive, fx::percentText },
                                                            { waveshaperRate, fx::percentText },
                                                            { waveshaperOutput, fx::percentText } });

KFX_Waveshaper::KFX_Waveshaper() noexcept
{
    names = &waveshaperNames;
    texts = &waveshaperTexts;
    setShaperDefaults (*this, Depth);
    // This effect has no ramps, so nothing needs snapping afterwards.
    reapplyParameters();
}

void KFX_Waveshaper::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    tailLength = kalix::truncToInt (0.1f * rate);
    reapplyParameters();
    envelope = 0.0f;
}

void KFX_Waveshaper::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    switch (index)
    {
        case waveshaperMix: mix = v; break;
        // From 0.5 to 33.5. Since the signal is divided by its envelope first, this sets how many
        // times a peak folds.
        case waveshaperDrive: drive = 33.0f * v * v * v + 0.5f; break;
        case waveshaperRate:
            // In double: at high Rate the coefficient is far below single precision's 1 - e^-x.
            envelopeCoefficient = (float) -std::expm1 (-std::exp (12.0 - 24.0 * (double) v) / (double) sampleRate);
            break;
        case waveshaperOutput: outputLevel = v * v; break;
        default: break;
    }
}

void KFX_Waveshaper::process (float* samples, int frames, double, char* inputSilent)
{
    if (mix == 0.0f || ! runTail (frames, inputSilent))
        return;
    // The fold divides by the envelope, which starts at 0 after a rate change.
    constexpr float envelopeFloor = 1.0e-6f;
    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        // One peak for both channels, so they are scaled alike.
        const float p = std::max (std::fabs (frame[0]), std::fabs (frame[1]));
        // Follows the peak plus 0.01, so in silence the envelope settles at 0.01 rather than at
        // zero and faint noise is not blown up to full folding.
        envelope += (p + 0.01f - envelope) * envelopeCoefficient;
        const float e = std::max (envelope, envelopeFloor);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float x = frame[ch];
            // The +101 keeps fmod's argument positive for moderate inputs; beyond that a negative
            // remainder would leave -1..1 (up to 24× louder), so it is wrapped up by one period.
            float folded = std::fmod (drive * x / e + 101.0f, 2.0f);
            if (folded < 0.0f)
                folded += 2.0f;
            // 101 is odd, so a zero input gives a remainder of 1 and w = 0. With drive 0.5 and x
            // equal to e, 101.5 leaves 1.5 and w = 0.5. The curve w - w³ is 0 at both -1 and 1, so
            // the wrap makes no jump; multiplying by the envelope brings the level back.
            const float w = folded - 1.0f;
            frame[ch] = ((w - w * w * w) * envelope * outputLevel - x) * mix + x;
        }
    }
}

//==============================================================================
const KFX::Names tubeDriveNames { "Tube Drive", { "Mix", "", "Drive", "Clip", "Bias", "Hi Cut", "Lo Cut", "Mode", "Gain" } };
constexpr KFX::TextTable tubeDriveTexts =
    fx::textTable ({ { tubeDriveSoftClip, fx::choiceText ([] (float v) { return v > 0.5f ? "Soft" : "Hard"; }) },
                     { tubeDriveStereo, fx::stereoText },
                     { tubeDriveMix, fx::percentText },
                     { tubeDriveDrive, fx::percentText },
                     { tubeDriveBias, fx::percentText },
                     { tubeDriveHighCut, fx::percentText },
                     { tubeDriveLowCut, fx::percentText },
                     { tubeDriveGain, fx::percentText } });

KFX_TubeDrive::KFX_TubeDrive() noexcept
{
    names = &tubeDriveNames;
    texts = &tubeDriveTexts;
    // The gain of 0.71 becomes 2 * 0.71² in setParameter, about 1.
    fx::setKindsAndValues (*this, { Mix, None, Depth, Depth, Depth, Depth, Depth },
                           { 1.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0.71f });
    reapplyParameters();
    mix.snap();
    drive.snap();
    gain.snap();
}

void KFX_TubeDrive::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    tailLength = kalix::truncToInt (0.1f * rate);
    reapplyParameters();
    drive.snap();
    gain.snap();
    mix.snap();
    low[0] = low[1] = high[0] = high[1] = 0.0f;
}

void KFX_TubeDrive::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    switch (index)
    {
        case tubeDriveMix: mix.target = v; break;
        // From 8 to 108. At 8 the hard shape, which scales by 0.125, passes small signals at
        // unity.
        case tubeDriveDrive: drive.target = 100.0f * v * v * v + 8.0f; break;
        case tubeDriveSoftClip: softClip = v > 0.5f; break;
        // Shifts the signal down by up to 2 before the clamp, so that one side clips earlier than
        // the other.
        case tubeDriveBias: bias = -2.0f * v; break;
        // Both corners reach the sample rate below 44 kHz: kept at 1, where the filter still follows.
        case tubeDriveHighCut: highCoefficient = fx::stableOnePole ((34000.0f * v + 10000.0f) / sampleRate); break;
        case tubeDriveLowCut: lowCoefficient = fx::stableOnePole ((10000.0f * v * v + 20.0f) / sampleRate); break;
        case tubeDriveStereo: stereo = v > 0.5f; break;
        // Takes effect for owner model 7 alone; process uses a gain of 1 otherwise.
        case tubeDriveGain: gain.target = 2.0f * v * v; break;
        default: break;
    }
}

namespace
{
// A template over the value type too, so the scalar rest offset and the audio lanes go through the
// same curve. Both shapes reach 0.25 at y = 2, where the soft one has flattened to zero slope.
template <bool soft, typename T>
T tubeShape (T y) noexcept
{
    if constexpr (soft)
        return (y - y * y * y / 12.0f) * 0.1875f;
    else
        return y * 0.125f;
}
} // namespace

void KFX_TubeDrive::process (float* samples, int frames, double, char* inputSilent)
{
    if (! runTail (frames, inputSilent))
    {
        // While idle the drive jumps to its target, so a change made in silence does not glide
        // into the next sound.
        drive.snap();
        return;
    }
    // A copy handed to driveBlock, so the loop can multiply by a gain in every case; for owner
    // model 7 its position is stored back after the block.
    fx::SlowRamp blockGain;
    if (ownerModel == 7)
    {
        gain.begin (frames);
        blockGain = gain;
    }
    else
    {
        blockGain.current = blockGain.target = 1.0f;
    }
    mix.begin (frames);
    drive.begin (frames);
    if (softClip)
        stereo ? driveBlock<true, true> (samples, frames, blockGain) : driveBlock<true, false> (samples, frames, blockGain);
    else
        stereo ? driveBlock<false, true> (samples, frames, blockGain) : driveBlock<false, false> (samples, frames, blockGain);
    if (ownerModel == 7)
        gain.current = blockGain.current;
    // Ends the glide exactly on the target once the rest is negligible.
    if (std::fabs (drive.target - drive.current) < 1.0e-5f)
        drive.snap();
    if (std::fabs (low[0]) < 1.0e-8f)
        low[0] = 0.0f;
    if (std::fabs (high[0]) < 1.0e-8f)
        high[0] = 0.0f;
}

template <bool soft, bool twoChannels>
void KFX_TubeDrive::driveBlock (float* samples, int frames, fx::SlowRamp& blockGain) noexcept
{
    // Both channels in lanes, state in locals (see KFX_Distort::shapeBlock). In mono the left
    // channel feeds both outputs and the right channel's lane is computed but neither written nor
    // kept.
    using Lanes = fx::StereoLanes;
    // The shaped value of the bias alone. Subtracting it makes a silent input give zero: with bias
    // -1 the hard shape yields -0.125, which cancels.
    const float o = tubeShape<soft> (fx::clampTwo (bias));
    float m = mix.current, g = blockGain.current, dr = drive.current;
    const float mStep = mix.step, gStep = blockGain.step, drStep = drive.step;
    const Lanes lowK = { lowCoefficient, lowCoefficient, lowCoefficient, lowCoefficient };
    const Lanes highK = { highCoefficient, highCoefficient, highCoefficient, highCoefficient };
    Lanes lo = { low[0], low[1], 0.0f, 0.0f }, hi = { high[0], high[1], 0.0f, 0.0f };
    for (int i = 0; i < frames; ++i)
    {
        m += mStep;
        g += gStep;
        float* frame = samples + 2 * i;
        const Lanes x = fx::loadStereo (frame);
        const Lanes y = fx::clampTwo (dr * x + bias);
        dr += drStep;
        const Lanes d = tubeShape<soft> (y) - o;
        // Follows the slow part of the difference between shaped and dry signal. Taking it away
        // from d leaves the dry signal below the corner and the shaped one above it, so the bass
        // stays undistorted.
        lo += (d - x - lo) * lowK;
        // A low-pass over the result, which rounds off the highest harmonics of the clipping.
        hi += (d - lo - hi) * highK;
        const Lanes out = ((hi - x) * m + x) * g;
        frame[0] = out[0];
        frame[1] = out[twoChannels ? 1 : 0];
    }
    mix.current = m;
    blockGain.current = g;
    drive.current = dr;
    low[0] = lo[0];
    high[0] = hi[0];
    if (twoChannels)
    {
        low[1] = lo[1];
        high[1] = hi[1];
    }
}
