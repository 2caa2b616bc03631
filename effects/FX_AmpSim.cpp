/*
 * Implements two amplifier effects that distort the input, filter it, add short delay taps for the
 * speaker's colour and feed part of the output back through a longer delay line. setSampleRate
 * must come first: it sizes the lines, and process does nothing while their lengths are zero.
 * setParameter turns 0 to 1 values into coefficients, which process uses frame by frame through
 * runChannel. The first effect applies them at once and tunes its feedback to a pitch; the second
 * ramps its gains over a block and fades in after a rate change. Delay lines are written
 * backwards, so a higher index, modulo the length, is an older sample.
 */
#include "effects/FX_AmpSim.h"

#include "effects/FX_EffectSetup.h"
#include "helpers/KalixHelpers.h"

#include <algorithm>
#include <cmath>

namespace
{
// Settings of one amplifier voicing, independent of the sample rate: f1 and f2 are in Hz, t1 and
// t2 in seconds. The Model case of setParameter converts them for the current rate.
struct AmpModel
{
    const char* name;
    float filter3, damping2, preDamping, f1, f2, tap1Gain, tap2Gain, t1, t2;
};

// The row number is what the Model value selects, so reordering rows changes the sound of stored
// settings. A change in the number of rows must be matched in ampModelIndex.
const AmpModel ampModels[8] = {
    { "Brit", 0.5f, 0.8f, 1.0f, 628.0f, 22000.0f, 1.41f, 1.03f, 0.00034f, 0.00056f },
    { "Vint", 1.0f, 0.84f, 0.38f, 208.0f, 17200.0f, 1.57f, -0.18f, 0.0004f, 0.00036f },
    { "2x12", 0.42f, 0.48f, 0.55f, 424.0f, 22000.0f, 0.952f, 0.952f, 0.0004f, 0.00036f },
    { "4x12", 0.5f, 0.5f, 0.28f, 126.0f, 22000.0f, 0.76f, 1.41f, 0.00088f, 0.00048f },
    { "Scoop", 1.0f, 0.43f, 0.22f, 628.0f, 15000.0f, 0.8f, 0.4f, 0.0018f, 0.001f },
    { "Bass1", 0.25f, 0.53f, 0.83f, 1500.0f, 20200.0f, 1.52f, 0.0f, 0.0f, 0.0f },
    { "Bass2", 0.33f, 0.73f, 0.44f, 733.0f, 22000.0f, 0.8f, 1.0f, 0.0011f, 0.00008f },
    { "Radio", 1.0f, 0.74f, 0.54f, 5600.0f, 17200.0f, 0.0f, -1.0f, 0.00072f, 0.00048f },
};

// A speaker cabinet as twelve control positions between 0 and 1; applyCabinet holds the formulas
// that turn them into corners, dampings, gains and delays.
struct Cabinet
{
    const char* name;
    float c[12];
};

const Cabinet cabinets[11] = {
    { "D.I.", { 0.0f, 0.5f, 1.0f, 0.0f, 0.477f, 0.758f, 1.0f, 1.0f, 0.5f, 0.697f, 0.636f, 0.386f } },
    { "Brit", { 0.152f, 0.47f, 0.455f, 0.106f, 0.492f, 0.515f, 0.303f, 0.886f, 0.621f, 0.394f, 0.4f, 0.5f } },
    { "1x8\"", { 0.235f, 0.886f, 0.318f, 0.409f, 0.0f, 0.477f, 0.735f, 0.705f, 0.697f, 0.477f, 0.697f, 0.55f } },
    { "1x12\"", { 0.212f, 0.818f, 0.477f, 0.348f, 0.076f, 0.53f, 0.614f, 0.258f, 0.333f, 0.402f, 0.652f, 0.5f } },
    { "2x10\"", { 0.242f, 0.886f, 0.591f, 0.894f, 0.439f, 0.5f, 0.848f, 0.818f, 0.833f, 0.5f, 0.303f, 0.5f } },
    { "2x12\"", { 0.205f, 0.689f, 0.455f, 0.0f, 0.379f, 0.561f, 0.697f, 0.598f, 0.697f, 0.5f, 0.303f, 0.5f } },
    { "4x10\"", { 0.167f, 0.886f, 0.227f, 0.545f, 0.515f, 0.47f, 0.629f, 0.826f, 0.379f, 0.5f, 0.879f, 0.5f } },
    { "4x12\"", { 0.333f, 0.886f, 0.477f, 0.455f, 0.371f, 0.515f, 0.735f, 0.75f, 0.735f, 0.402f, 0.78f, 0.5f } },
    { "1x15\" Bass", { 0.212f, 0.6f, 0.045f, 0.523f, 0.53f, 0.386f, 0.659f, 0.326f, 0.53f, 0.417f, 0.182f, 1.0f } },
    { "4x10\" Bass", { 0.288f, 0.386f, 0.045f, 0.523f, 0.53f, 0.386f, 0.644f, 0.242f, 0.545f, 0.0f, 0.0f, 1.0f } },
    { "Radio", { 0.947f, 0.545f, 0.318f, 0.409f, 0.485f, 0.477f, 0.682f, 0.652f, 0.402f, 0.5f, 0.553f, 0.5f } },
};

// The factor stays just under 8, so the full value 1.0 gives 7.9 and ends in row 7, the last one.
int ampModelIndex (float v) noexcept { return fx::clampedIndex (v * 7.9, 0, 7); }

int cabinetIndex (float v) noexcept { return fx::clampedIndex (v * 10.9, 0, 10); }

// Warped coefficients whose frequency is kept to a fraction of the rate: one-poles stay below
// ringing, the state-variable filters inside their stable range. Below fs/2 (one-poles) and
// 0.14 fs (state-variable filters) nothing is limited, which covers every corner at 44.1 kHz.
float onePoleW (float frequency, float rate) noexcept { return fx::warpedOnePole (std::min (frequency, 0.5f * rate), rate); }

// At 44.1 kHz the limit is 6174 Hz, just above the highest corner applyCabinet can ask for, 6000 +
// 100 = 6100 Hz.
float filterW (float frequency, float rate) noexcept { return fx::warpedOnePole (std::min (frequency, 0.14f * rate), rate); }

// The state-variable coefficient tuned by the cosine of the frequency, with damping r.
float cosineCoefficient (float frequency, float rate, float r) noexcept
{
    // The result g is the positive root of g² + c·r·g − 2c = 0. At a quarter of the rate with r =
    // 1, c is 1 and h is 0.5, so g = 1.5 − 0.5 = 1. Because the cosine is bounded, g stays finite
    // even for a frequency above half the rate.
    const float c = 1.0f - std::cos (fx::twoPi * frequency / rate);
    const float h = c * 0.5f * r;
    return std::sqrt (h * h + 2.0f * c) - h;
}

} // namespace

//==============================================================================
const KFX::Names ampSimulatorNames { "Amp Simulator", { "Mix", "", "Model", "Drive", "Feedback", "Treble", "Mode" } };
// The model's name is looked up through the same ampModelIndex that setParameter uses, so the text
// and the sounding model agree. Treble has no row because getParameterText writes it itself.
constexpr KFX::TextTable ampSimulatorTexts =
    fx::textTable ({ { ampSimulatorMix, fx::percentText },
                     { ampSimulatorDrive, fx::percentText },
                     { ampSimulatorFeedback, fx::percentText },
                     { ampSimulatorModel, fx::choiceText ([] (float v) { return ampModels[ampModelIndex (v)].name; }) },
                     { ampSimulatorMode, fx::stereoText } });

KFX_AmpSim::KFX_AmpSim() noexcept
{
    names = &ampSimulatorNames;
    texts = &ampSimulatorTexts;
    fx::setKindsAndValues (*this, { Mix, None, Depth, Depth, Depth }, { 0.5f, 0.0f, 0.5f, 0.5f });
    reapplyParameters();
}

void KFX_AmpSim::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    channel[0] = channel[1] = Channel();
    smoother = 0.0f;
    feedbackDamping = 0.0f;
    tailLength = kalix::truncToInt (0.1f * rate);
    smootherCoefficient = fx::stableOnePole (2000.0f / rate);

    // At 44.1 kHz this is 220 + 2 = 222 frames; the longest tap in the model table, 0.0018 s,
    // needs 79.
    combLength = kalix::truncToInt (0.005f * rate) + 2;
    fx::resizeCleared (comb[0], combLength);
    fx::resizeCleared (comb[1], combLength);
    combWrite = 0;

    feedbackLength = kalix::truncToInt (0.05f * rate) + 1;
    // The extra element mirrors element 0, so interpolation at the last index can read one past it
    // without wrapping.
    fx::resizeCleared (feedbackLine, feedbackLength + 1);
    feedbackWrite = 0;
    readDelay = 1;
    fraction = 0.0f;
    // Lies below the −9 limit that process tests, so feedback stays off until a real pitch
    // arrives, and that pitch then counts as new and gets a delay for the new rate.
    lastPitch = -10.0f;
    // Comes after the lines are sized because the Model case limits its taps by combLength and
    // scales them by the rate.
    reapplyParameters();
}

void KFX_AmpSim::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    switch (index)
    {
        case ampSimulatorMix: mix = v; break;
        case ampSimulatorModel:
        {
            model = ampModelIndex (v);
            const AmpModel& m = ampModels[model];
            filter3 = m.filter3;
            damping2 = m.damping2;
            preDamping = m.preDamping;
            // Corners above half the rate (22 kHz at low rates) would make the filters diverge.
            f1 = std::min (m.f1, 0.5f * sampleRate) / sampleRate;
            f2 = std::min (m.f2, 0.5f * sampleRate) / sampleRate;
            tap1Gain = m.tap1Gain;
            tap2Gain = m.tap2Gain;
            // Keeps a tap inside the line; with combLength still 0 the limit becomes 0 instead of
            // −1.
            const int limit = std::max (0, combLength - 1);
            // Truncates to whole frames: "Brit" at 44.1 kHz gives 14.99, so 14. "Bass1" has times
            // of 0, which make its taps read the current sample.
            tap1 = std::min (kalix::truncToInt (sampleRate * m.t1), limit);
            tap2 = std::min (kalix::truncToInt (sampleRate * m.t2), limit);
            break;
        }
        // Exponential, so equal steps of the control multiply the gain equally: 0 gives 1, 0.5
        // about 20, and 1 about 403.
        case ampSimulatorDrive: drive = std::exp (6.0f * v); break;
        case ampSimulatorFeedback: feedback = 0.06f * v * v; break;
        // A square that keeps its sign: 0.5 gives 0, 1 gives 0.025 and 0 gives −0.025, so the two
        // halves add the treble part with opposite polarity.
        case ampSimulatorTreble: treble = std::fabs (v - 0.5f) * (v - 0.5f) * 0.1f; break;
        case ampSimulatorMode: stereo = v > 0.5f; break;
        default: break;
    }
}

float KFX_AmpSim::runChannel (Channel& c, float* line, float x) noexcept
{
    // The driven signal is clipped unevenly, at −0.3 and 0.6, and added to the high-pass node of
    // the first filter. With a drive of 20, an input of 0.1 becomes 2 and is cut to 0.6.
    const float pre = std::max (-0.3f, std::min (0.6f, drive * x)) + (x - c.low - preDamping * c.band);
    c.band += f1 * pre;
    c.low += f1 * c.band;
    // Written before the taps are read, since a tap of 0 must find the current sample here.
    line[combWrite] = pre;
    const float y = tap1Gain * line[combTap1] + pre + tap2Gain * line[combTap2];
    // Signs are plus throughout, so low2 settles at minus the sum of the last two y values; the
    // third filter below inverts once more and restores the polarity.
    const float u = c.band2 * damping2 + y + c.low2 + c.previousY;
    c.band2 -= f2 * u;
    c.low2 += f2 * c.band2;
    c.previousY = y;
    c.band3 -= (c.low2 + c.band3 + c.low3) * filter3;
    c.low3 += c.band3 * filter3;
    return c.low3 * 0.05f - u * treble;
}

void KFX_AmpSim::process (float* samples, int frames, double, char* inputSilent)
{
    // Leaving here also avoids the modulo by a zero length further down. At mix 0 the filters and
    // lines simply stand still.
    if (mix == 0.0f || combLength == 0 || feedbackLength == 0)
        return;

    if (pitchSource != nullptr && *pitchSource != lastPitch)
    {
        lastPitch = *pitchSource;
        const float period = sampleRate / (std::exp (lastPitch) * 16.351599f);
        // Phrased as a negated comparison so that a NaN pitch also lands here. Feedback then stops
        // being fed, while what the line already holds still plays out.
        if (! (lastPitch > -9.0f) || ! std::isfinite (period))
        {
            feedbackDamping = 0.0f;
        }
        else
        {
            // The delay is one period of the pitch, held to the line's length. For 440 Hz at 44.1
            // kHz it is 100.23 frames, split into a readDelay of 100 and a fraction of 0.23.
            const float p = std::min (period, (float) (feedbackLength - 1));
            feedbackDamping = 0.99f;
            readDelay = (int) p;
            fraction = p - (float) readDelay;
            *inputSilent = 0; // a new note makes the amp sound
        }
    }
    const float feedbackAmount = lastPitch > -9.0f ? feedback : 0.0f;

    // Must follow the pitch check, which may clear the silence flag that is passed on here. When
    // it returns false the samples stay as they came.
    if (! runTail (frames, inputSilent))
        return;

    const int n = feedbackLength;
    float* fbLine = feedbackLine.data();
    // Read positions are rebuilt from the write positions once per block, which is how a new pitch
    // or model takes effect; inside the loop they only step along together.
    int r = (feedbackWrite + readDelay) % n;
    combTap1 = (combWrite + tap1) % combLength;
    combTap2 = (combWrite + tap2) % combLength;
    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        const float fb = fbLine[r] + (fbLine[r + 1] - fbLine[r]) * fraction;
        float outL, outR, forSmoother;
        if (stereo)
        {
            // The factor 2 matches the left plus right sum of the mono branch, so a centred signal
            // drives the amp equally hard in both modes. Both channels receive the same feedback.
            outL = runChannel (channel[0], comb[0].data(), 2.0f * frame[0] + fb);
            outR = runChannel (channel[1], comb[1].data(), 2.0f * frame[1] + fb);
            forSmoother = 0.5f * (outL + outR);
        }
        else
        {
            outL = outR = forSmoother = runChannel (channel[0], comb[0].data(), frame[0] + frame[1] + fb);
        }
        smoother += (forSmoother - smoother) * smootherCoefficient;
        // The old feedback returns with the factor −0.99, so it flips sign and loses one percent
        // on each pass. The tiny constant keeps the loop out of denormal numbers.
        fbLine[feedbackWrite] = smoother * feedbackAmount - fb * feedbackDamping + 1.0e-8f;
        if (feedbackWrite == 0)
            fbLine[n] = fbLine[0];

        frame[0] = (outL - frame[0]) * mix + frame[0];
        frame[1] = (outR - frame[1]) * mix + frame[1];

        feedbackWrite = feedbackWrite == 0 ? n - 1 : feedbackWrite - 1;
        r = r == 0 ? n - 1 : r - 1;
        combWrite = combWrite == 0 ? combLength - 1 : combWrite - 1;
        combTap1 = combTap1 == 0 ? combLength - 1 : combTap1 - 1;
        combTap2 = combTap2 == 0 ? combLength - 1 : combTap2 - 1;
    }
    // Clears filter states that have decayed to almost nothing, so a fading tail does not leave
    // them in slow denormal arithmetic.
    for (auto& c : channel)
        for (float* s : { &c.band, &c.low, &c.band2, &c.low2, &c.band3, &c.low3 })
            if (std::fabs (*s) < 1.0e-8f)
                *s = 0.0f;
}

// The treble reads as inverted below the middle.
void KFX_AmpSim::getParameterText (int index, char* out, float value)
{
    if (index != ampSimulatorTreble)
        return KFX::getParameterText (index, out, value);
    // Rescales the distance from the middle to 0 to 100: 0.75 reads "50 %" and 0.25 reads "Inv 50
    // %".
    const float v = fx::askedValue (*this, index, value);
    if (v > 0.5f)
        fx::writeNumber (out, "%.0f %%", 200.0f * v - 100.0f);
    else
        fx::writeNumber (out, "Inv %.0f %%", 100.0f - 200.0f * v);
}

//==============================================================================
const KFX::Names ampCabNames {
    "Amp-Cab", { "Drive", "Soft Clip", "Top Boost", "Bias", "Feedback", "Bass", "Mid", "Mid Freq", "Treble", "Output", "Cab", "Stereo" }
};
constexpr KFX::TextTable ampCabTexts =
    fx::textTable ({ { ampCabBass, fx::bipolarPercentText },
                     { ampCabMid, fx::bipolarPercentText },
                     { ampCabTreble, fx::bipolarPercentText },
                     { ampCabMidFrequency, fx::numberText ("%.0f Hz", [] (float v) { return 3750.0f * v * v + 250.0f; }) },
                     { ampCabOutput, fx::numberText ("%.1f dB", [] (float v) { return 24.0f * v - 12.0f; }) },
                     { ampCabCabinet, fx::choiceText ([] (float v) { return cabinets[cabinetIndex (v)].name; }).withMaxStep (11) },
                     { ampCabStereo, fx::stereoText.withMaxStep (2) } },
                   fx::percentText);

KFX_Y7AmpSim::KFX_Y7AmpSim() noexcept
{
    names = &ampCabNames;
    texts = &ampCabTexts;
    fx::setKindsAndValues (*this, { Mix, Sync, Rate, Depth }, { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f });
    reapplyParameters();
}

void KFX_Y7AmpSim::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    feedbackLength = kalix::truncToInt (0.05f * rate) + 1;
    // One element longer than the loop length, again for the mirrored first sample.
    fx::resizeCleared (feedbackLine, feedbackLength + 1);
    cabLength = kalix::truncToInt (0.01f * rate) + 1;
    fx::resizeCleared (cab[0], cabLength);
    fx::resizeCleared (cab[1], cabLength);
    feedbackWrite = cabWrite = 0;
    // A fixed delay of 1/220 s instead of a pitch: 200.45 frames at 44.1 kHz.
    const float delay = std::min (rate / 220.0f, (float) (feedbackLength - 1));
    readDelay = (int) delay;
    fraction = delay - (float) readDelay;
    channel[0] = channel[1] = Channel();
    toneStackCoefficient = filterW (5500.0f, rate);
    dcCoefficient = onePoleW (60.0f, rate);
    reapplyParameters();
    // The ramped gains jump to the targets that reapplyParameters has just set, so the first block
    // does not glide from old values.
    preampDrive = preampDriveTarget;
    topBoost = topBoostTarget;
    powerGain = powerGainTarget;
    powerCurve = powerCurveTarget;
    outputLevel = outputLevelTarget;
    fade = 0.0f;
    // Reaches 1 after a quarter of a second, 11025 frames at 44.1 kHz; until then process blends
    // the dry input with the amp.
    fadeStep = 4.0f / rate;
    bias = bias2 = 0.0f;
    biasCoefficient = onePoleW (1.0f, rate);
}

void KFX_Y7AmpSim::updateAmp() noexcept
{
    // Soft Clip shifts the drive from the power stage (g) to the preamp (f). At full drive, a
    // value of 0 gives f = 0 and g = 1, while 1 gives f = 1 and g = 0.5. More f also darkens the
    // tone, from 22000 Hz down to 4000 Hz.
    const float d = values[ampCabDrive], s = values[ampCabSoftClip];
    const float f = (2.0f * s - s * s) * d;
    const float g = (1.0f - s * 0.5f) * d;
    preampDriveTarget = 16.0f * f * f + 0.25f;
    const float u = 1.0f - f;
    toneCoefficient = onePoleW (u * u * 18000.0f + 4000.0f, sampleRate);
    powerGainTarget = 8.0f * g * g + 0.5f;
    powerCurveTarget = g * 0.083333f;
    clip = g > 0.01f;
}

void KFX_Y7AmpSim::updateOutput() noexcept
{
    // The exponent spans a quarter to four times, which is the −12 to +12 dB of the parameter's
    // text. The cabinet's own level is a factor too, so applyCabinet must call this again.
    outputLevelTarget = std::exp (2.7726f * (values[ampCabOutput] - 0.5f)) * cabinetLevel * 0.087f;
}

void KFX_Y7AmpSim::applyCabinet() noexcept
{
    const float* c = cabinets[cabinet].c;
    const float fs = sampleRate;
    aCoefficient = filterW (1000.0f * c[0] * c[0] + 20.0f, fs);
    aDamping = 2.0f - 1.8f * c[1];
    bCoefficient = filterW (6000.0f * c[2] * c[2] + 100.0f, fs);
    bDamping = 2.0f - 1.8f * c[3];
    bandGain = 8.0f * c[4] * c[4] - 2.0f;
    highPassGain = 8.0f * c[5] * c[5] - 2.0f;
    // A smaller c[6] means longer taps, and c[7] shortens the second. "Brit" at 44.1 kHz gives
    // 214.2 and 24.4, so 214 and 24 frames. The maximum, a hundredth of a second, fits in the
    // line; the minimum is 1.
    const float u = 1.0f - c[6];
    const float d = u * u * fs * 0.01f;
    tap1 = d > 1.5f ? (int) (d + 0.5f) : 1;
    const float d2 = d - d * c[7];
    tap2 = d2 > 1.5f ? (int) (d2 + 0.5f) : 1;
    tapGain = c[8] - 0.5f;
    presenceDamping = 1.0f - 0.8f * c[10];
    presenceCoefficient = cosineCoefficient (18000.0f * c[9] * c[9] + 2000.0f, fs, presenceDamping);
    cabinetLevel = c[11];
    updateOutput();
    // The level skips its ramp because the cabinet's filters also switch at once; a ramp would
    // play the new cabinet at the old one's level for a while.
    outputLevel = outputLevelTarget;
}

void KFX_Y7AmpSim::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    switch (index)
    {
        case ampCabDrive:
        case ampCabSoftClip: updateAmp(); break;
        case ampCabTopBoost: topBoostTarget = 8.0f * v * v; break;
        case ampCabBias: biasTarget = 0.9f * v + 0.1f; break;
        case ampCabFeedback: feedbackAmount = 0.01f * v * v * v; break;
        case ampCabBass:
        {
            // Below the middle the low-passed signal is subtracted, which makes a high-pass whose
            // corner falls from 270 Hz at 0 to 20 Hz at 0.5. Above it the corner stays at 150 Hz
            // and the gain rises from 0 to 3.
            const float corner = v <= 0.5f ? (0.5f - v) * (0.5f - v) * 1000.0f + 20.0f : 150.0f;
            bassGain = v <= 0.5f ? -1.0f : 4.0f * v * v - 1.0f;
            bassCoefficient = onePoleW (corner, sampleRate);
            break;
        }
        // Gain of the band added to the signal: −1 removes it, 0.5 on the control gives 0 and
        // leaves it flat, and 1 gives 3.
        case ampCabMid: midGain = 4.0f * v * v - 1.0f; break;
        case ampCabMidFrequency: midCoefficient = cosineCoefficient (3750.0f * v * v + 250.0f, sampleRate, 1.0f); break;
        case ampCabTreble: trebleCoefficient = cosineCoefficient (5000.0f * v * v + 2000.0f, sampleRate, 1.0f); break;
        case ampCabOutput: updateOutput(); break;
        case ampCabCabinet:
            cabinet = cabinetIndex (v);
            applyCabinet();
            break;
        case ampCabStereo: stereo = v > 0.5f; break;
        default: break;
    }
}

float KFX_Y7AmpSim::runChannel (Channel& c, float* line, float x, float drive, float boost, float power, float curve, float k) noexcept
{
    // The bias moves the signal off the centre of the curve, so its two halves clip differently.
    // The cubic below turns over at 2, where it gives 1.33, so the value is clamped first. c.e1
    // slowly follows the stage's offset and is subtracted to remove it.
    float a = ((drive * x - (c.e1 + 2.0f) * bias) + c.e1) * 0.5f;
    a = fx::clampTwo (a);
    a -= a * a * a * 0.083333f + c.e1;
    c.p1 += (a - c.p1) * toneCoefficient;
    c.e1 += a * dcCoefficient;

    const float h = c.p1 - c.toneBand - c.toneLow;
    c.toneBand += toneStackCoefficient * h;
    c.toneLow += toneStackCoefficient * c.toneBand;

    // The second stage multiplies by drive again, after adding the boosted band around 5500 Hz;
    // its bias settles at a fixed 0.5 whatever the Bias control says.
    float b = (c.toneBand * boost + c.p1) * drive - bias2;
    b = fx::clampTwo (b);
    b -= b * b * b * 0.083333f + c.e2;
    c.e2 += b * dcCoefficient;
    c.p2 += (b - c.p2) * toneCoefficient;

    float p = k * power * c.p2;
    // Without the clamp a large p would run past the turning point of the cubic below. At very low
    // power drive the curve is nearly straight and the clamp is left out.
    if (clip)
        p = fx::clampTwo (p);
    p = 2.0f * (p - curve * p * p * p);
    c.dc += (p - c.dc) * dcCoefficient;
    const float d = p - c.dc + 1.0e-8f;

    c.bassLow += (d - c.bassLow) * bassCoefficient;
    c.midBand += (d - c.midBand - c.midLow) * midCoefficient;
    c.midLow += c.midBand * midCoefficient;
    const float e = c.bassLow * bassGain + d + c.midBand * midGain;
    c.trebleBand += (e - c.trebleBand - c.trebleLow) * trebleCoefficient;
    c.trebleLow += c.trebleBand * trebleCoefficient;
    const float eq = c.trebleLow;

    const float u = eq - c.bBand * bDamping - c.bLow;
    c.bBand += bCoefficient * u;
    c.bLow += c.bBand * bCoefficient;
    // Stores the filter's high-pass node before the taps are read; since taps are at least 1, they
    // pick up earlier values of it.
    line[cabWrite] = u;
    const float v = (line[cabTap2] + line[cabTap1]) * tapGain + u * highPassGain + bandGain * c.bBand + eq;
    c.presenceBand += ((v + c.previousV) - c.presenceBand * presenceDamping - c.presenceLow) * presenceCoefficient;
    c.presenceLow += c.presenceBand * presenceCoefficient;
    c.previousV = v;
    // The result is the high-pass node of the last filter, so the cabinet's low corner, 20 Hz for
    // "D.I." and about 917 Hz for "Radio", is applied last.
    const float o = c.presenceLow - c.aBand * aDamping - c.aLow;
    c.aBand += o * aCoefficient;
    c.aLow += c.aBand * aCoefficient;
    return o;
}

void KFX_Y7AmpSim::process (float* samples, int frames, double, char* inputSilent)
{
    if (feedbackLength == 0 || cabLength == 0)
        return;
    // Counts its tail but never clears the silence flag.
    if (! runRingingTail (frames, inputSilent, tailLength))
        return;

    // Steps are computed once per block and added in each frame, so the gains move gradually. This
    // follows the early return, so a skipped block leaves the ramps where they were.
    const float driveStep = rampStep (preampDrive, preampDriveTarget, frames);
    const float boostStep = rampStep (topBoost, topBoostTarget, frames);
    const float powerStep = rampStep (powerGain, powerGainTarget, frames);
    const float curveStep = rampStep (powerCurve, powerCurveTarget, frames);
    const float outputStep = rampStep (outputLevel, outputLevelTarget, frames);

    const int n = feedbackLength;
    float* fbLine = feedbackLine.data();
    int r = (feedbackWrite + readDelay) % n;
    const int c = cabLength;
    cabTap1 = (cabWrite + tap1) % c;
    cabTap2 = (cabWrite + tap2) % c;
    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        preampDrive += driveStep;
        topBoost += boostStep;
        powerGain += powerStep;
        powerCurve += curveStep;
        outputLevel += outputStep;
        // The signal meets the drive twice, so its level grows with the square. Up to a drive of 4
        // this factor cancels that: 0.25 gives 256, and 256 × 0.0625 = 16. Above 4 it stays at 1
        // and the amp gets louder.
        const float k = preampDrive <= 4.0f ? 16.0f / (preampDrive * preampDrive) : 1.0f;
        bias += (biasTarget - bias) * biasCoefficient;
        bias2 += (0.5f - bias2) * biasCoefficient;
        fade = std::min (1.0f, fade + fadeStep);

        const float fb = (fbLine[r] + (fbLine[r + 1] - fbLine[r]) * fraction) * feedbackAmount;
        // The cabinet positions step before the channels run and move together, which preserves
        // the tap distances set up before the loop.
        cabWrite = cabWrite == 0 ? c - 1 : cabWrite - 1;
        cabTap1 = cabTap1 == 0 ? c - 1 : cabTap1 - 1;
        cabTap2 = cabTap2 == 0 ? c - 1 : cabTap2 - 1;
        const float dry = 1.0f - fade, wet = fade * outputLevel;
        float toLine;
        if (stereo)
        {
            const float oL = runChannel (channel[0], cab[0].data(), fb + 2.0f * frame[0], preampDrive, topBoost, powerGain, powerCurve, k);
            const float oR = runChannel (channel[1], cab[1].data(), fb + 2.0f * frame[1], preampDrive, topBoost, powerGain, powerCurve, k);
            frame[0] = oL * wet + dry * frame[0];
            frame[1] = oR * wet + dry * frame[1];
            toLine = 0.5f * (oL + oR);
        }
        else
        {
            const float o =
                runChannel (channel[0], cab[0].data(), fb + frame[0] + frame[1], preampDrive, topBoost, powerGain, powerCurve, k);
            frame[0] = frame[1] = o * wet + dry * frame[0];
            toLine = o;
        }
        // Takes the amp's output before fade and output level, so the Output control does not
        // change the strength of the feedback; feedbackAmount is applied on reading.
        fbLine[feedbackWrite] = toLine;
        if (feedbackWrite == 0)
            fbLine[n] = fbLine[0];
        feedbackWrite = feedbackWrite == 0 ? n - 1 : feedbackWrite - 1;
        r = r == 0 ? n - 1 : r - 1;
    }
}
