/*
 * Derives gains from the signal level and multiplies them into interleaved stereo frames, in
 * place, for three effects. In each, setSampleRate clears running state and then reapplies the
 * parameters, setParameter turns a stored value into coefficients, and process combines those with
 * envelopes kept between blocks. KFX_Punch only marks its curve stale in setParameter and rebuilds
 * it at the next processed block. KFX_Maximizer also delays the sound through a line sized in
 * setSampleRate, and passes its input untouched until a rate has been accepted.
 */
#include "effects/FX_Dynamics.h"

#include "effects/FX_EffectSetup.h"
#include "helpers/KalixHelpers.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>

namespace
{
// Lists slots 0 to 3 only; slots from 4 up, such as the attack times, are not covered here.
void setDynamicsDefaults (KFX& effect, bool withSync) noexcept
{
    fx::setKindsAndValues (effect, { KFX::Mix, withSync ? KFX::Sync : KFX::None, KFX::Rate, KFX::Depth }, { 0.5f, 0.0f, 0.5f, 0.5f });
}

// Turns decaying state into exact zero before it sinks into denormal floats, which are slow on
// many processors.
float flushed (float x) noexcept { return std::fabs (x) < 1.0e-8f ? 0.0f : x; }
} // namespace

//==============================================================================
const KFX::Names multibandNames { "Multiband Comp", { "Output", "", "Drive", "Lo/Hi", "Mid", "Attack", "Release" } };
constexpr KFX::TextTable multibandTexts =
    fx::textTable ({ { multibandOutput, fx::gainText },
                     { multibandDrive, fx::numberText ("%+.1f dB", [] (float v) { return 30.0f * v; }) },
                     { multibandMid, fx::percentText },
                     { multibandAttack, fx::percentText },
                     { multibandRelease, fx::percentText } });

KFX_MultiBand::KFX_MultiBand() noexcept
{
    names = &multibandNames;
    texts = &multibandTexts;
    setDynamicsDefaults (*this, false);
    reapplyParameters();
}

void KFX_MultiBand::setSampleRate (float rate)
{
    // A refused rate returns before anything is cleared, so sound in progress is not disturbed.
    if (! acceptSampleRate (rate))
        return;
    for (int b = 0; b < 3; ++b)
        envelope[b] = 0.0f;
    wide[0] = wide[1] = narrow[0] = narrow[1] = 0.0f;
    tailLength = kalix::truncToInt (0.5f * rate);
    // The wide split sits at 18 kHz: kept stable when that is above the Nyquist frequency.
    narrowCoefficient = fx::stableOnePole (250.0f / rate);
    wideCoefficient = fx::stableOnePole (18000.0f / rate);
    // Attack and release divide by sampleRate, so they go stale when the rate changes.
    reapplyParameters();
}

void KFX_MultiBand::updateGains() noexcept
{
    const float p0 = values[multibandOutput], p2 = values[multibandDrive], p3 = values[multibandLowHigh], p4 = values[multibandMid];
    // The cube keeps low Drive settings gentle: 0.5 gives 3.75, 1 gives 30. At 0 the envelope
    // drops out of the gain formula in process and the bands are only scaled.
    driveFactor = 30.0f * p2 * p2 * p2;
    const float g = 2.0f * std::exp (4.6f * p0 + 2.4f * p2 - 2.3f);
    // High and low share one balance value, so their gains add up to g. The mid gain matches them
    // when Mid is 1 and the balance 0.5.
    bandGain[2] = g * p3;
    bandGain[0] = g * (1.0f - p3);
    bandGain[1] = 0.5f * g * p4;
}

void KFX_MultiBand::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    switch (index)
    {
        case multibandOutput:
        case multibandDrive:
        case multibandLowHigh:
        case multibandMid: updateGains(); break;
        // Higher values are slower: exp(9), about 8100 per second, at 0 falls to exp(5), about
        // 148, at 1. The 1 - exp(-x) form keeps the coefficient between 0 and 1 at any positive
        // sample rate.
        case multibandAttack: attackCoefficient = 1.0f - std::exp (-std::exp (9.0f - 4.0f * v) / sampleRate); break;
        case multibandRelease: releaseCoefficient = 1.0f - std::exp (-std::exp (3.6f - 2.6f * v) / sampleRate); break;
        default: break;
    }
}

void KFX_MultiBand::process (float* samples, int frames, double, char* inputSilent)
{
    if (! runTail (frames, inputSilent))
    {
        // Lets the next sound start without gain reduction left over from the last one; the split
        // filters keep their state.
        envelope[0] = envelope[1] = envelope[2] = 0.0f;
        return;
    }
    const float c1 = narrowCoefficient, c2 = wideCoefficient;
    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        float band[3][2]; // low, mid, high per channel
        for (int ch = 0; ch < 2; ++ch)
        {
            const float x = frame[ch];
            // The split is subtractive: low, mid and high add up to x again, so equal factors
            // would only scale the signal. The 1e-8 offset keeps the filters from fading into
            // denormals on silence.
            wide[ch] += (x + 1.0e-8f - wide[ch]) * c2;
            band[2][ch] = x - wide[ch];
            narrow[ch] += (wide[ch] - narrow[ch]) * c1;
            band[0][ch] = narrow[ch];
            band[1][ch] = wide[ch] - narrow[ch];
        }
        float factor[3];
        for (int b = 2; b >= 0; --b) // high, mid, low
        {
            // Both channels share one detector and one factor, so reduction does not shift the
            // stereo balance. The sum is not halved: 0.5 in each channel reads as 1.
            const float s = std::fabs (band[b][0] + band[b][1]);
            const float c = s <= envelope[b] ? releaseCoefficient : attackCoefficient;
            envelope[b] += (s - envelope[b]) * c;
            // A silent band gets its full band gain, as the divisor is then 1. An envelope of 1
            // with a driveFactor of 3.75 leaves 1 / 4.75, about 0.21 of it.
            factor[b] = bandGain[b] / (envelope[b] * driveFactor + 1.0f);
        }
        for (int ch = 0; ch < 2; ++ch)
            frame[ch] = band[0][ch] * factor[0] + band[2][ch] * factor[2] + band[1][ch] * factor[1];
    }
    for (int b = 0; b < 3; ++b)
        envelope[b] = flushed (envelope[b]);
    wide[0] = flushed (wide[0]);
    wide[1] = flushed (wide[1]);
    narrow[0] = flushed (narrow[0]);
    narrow[1] = flushed (narrow[1]);
}

// The low/high balance reads as two shares.
void KFX_MultiBand::getParameterText (int index, char* out, float value)
{
    if (index != multibandLowHigh)
        return KFX::getParameterText (index, out, value);
    const float v = fx::askedValue (*this, index, value);
    // Low comes first: 0.25 reads 75 : 25, in step with updateGains, where low gets 1 - p3.
    platform::formatText (out, fx::textSize, "%.0f : %.0f", (double) (100.0f - 100.0f * v), (double) (100.0f * v));
}

//==============================================================================
const KFX::Names punchNames { "Punch", { "Output", "", "Drive", "Ratio", "Attack", "Release" } };
// The 0.95 in the ratio text keeps the divisor at 0.05 or more, so a value of 1 reads 20.0 : 1
// instead of dividing by zero.
constexpr KFX::TextTable punchTexts =
    fx::textTable ({ { punchOutput, fx::gainText },
                     { punchDrive, fx::numberText ("%+.1f dB", [] (float v) { return 60.0f * v; }) },
                     { punchRatio, fx::numberText ("%1.1f : 1", [] (float v) { return 1.0f / (1.0f - 0.95f * v); }) } });

KFX_Punch::KFX_Punch() noexcept
{
    names = &punchNames;
    texts = &punchTexts;
    setDynamicsDefaults (*this, false);
    reapplyParameters();
}

void KFX_Punch::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    envelope = 0.0f;
    smoothedGain = 1.0f;
    tailLength = kalix::truncToInt (0.1f * rate);
    // Per-frame fall of the peak envelope, 0.99 at 44000 Hz. The max stops it turning negative at
    // rates below 440.
    envelopeDecay = std::max (0.0f, 1.0f - 440.0f / rate);
    reapplyParameters();
}

void KFX_Punch::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    switch (index)
    {
        case punchOutput:
        case punchDrive:
        case punchRatio: ++changeCount; break;
        case punchAttack:
        {
            const double ms = std::exp ((double) v * std::log (1000.99)) - 0.99;
            // 2200 / ms is 2.2 over the time in seconds, the 10 to 90 percent rise of a one-pole
            // filter. At 48 kHz, 0.01 ms would give 4.58 and overshoot, hence the cap.
            attackCoefficient = (float) std::min (2200.0 / ms / (double) sampleRate, 0.99);
            break;
        }
        case punchRelease:
        {
            const double ms = std::exp ((double) v * std::log (10000.0));
            releaseCoefficient = (float) std::min (2200.0 / ms / (double) sampleRate, 0.99);
            break;
        }
        default: break;
    }
}

void KFX_Punch::updateCurve() noexcept
{
    const double p0 = values[punchOutput], p2 = values[punchDrive], p3 = values[punchRatio];
    // The constant is -ln 1000, so full Drive takes the threshold from 0.25 down to 0.00025.
    // Keeping t negative holds the divisor 1 - thresholdD above 0.75.
    const double t = std::min (-6.90775527898214 * p2, -0.0001);
    const double thresholdD = 0.25 * std::exp (t);
    const double r = std::exp (0.95 * p3 * t);
    // Above the threshold the output level is a * level + b, a line that gives a gain of 1 at the
    // threshold and r at level 1. Drive and Ratio at 0.5 give a threshold near 0.0079, r 0.194, a
    // 0.187 and b 0.0064.
    const double k = (1.0 - r) / (1.0 - thresholdD);
    const double a = 1.0 - k;
    const double b = k * thresholdD;
    threshold = (float) thresholdD;
    curveA = (float) a;
    curveB = (float) b;
    // a + b equals r, so a full-scale peak comes back to its own level before the output gain,
    // which spans 0.1 to 10.
    overallGain = (float) (std::exp (4.60517 * (p0 - 0.5)) / (a + b));
}

void KFX_Punch::process (float* samples, int frames, double, char* inputSilent)
{
    if (! runTail (frames, inputSilent))
        return;
    // Sits after the early return, so a change made while blocks are skipped waits for the next
    // processed one.
    if (changeCount != seenChangeCount)
    {
        seenChangeCount = changeCount;
        updateCurve();
    }
    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        const float p = std::max (std::fabs (frame[0]), std::fabs (frame[1]));
        envelope = p > envelope ? p : envelope * envelopeDecay;
        // The threshold is above zero, so the division never meets an empty envelope.
        const float target = envelope >= threshold ? curveB / envelope + curveA : 1.0f;
        smoothedGain += (target - smoothedGain) * (target <= smoothedGain ? attackCoefficient : releaseCoefficient);
        const float g = smoothedGain * overallGain;
        frame[0] *= g;
        frame[1] *= g;
    }
    if (envelope < 1.0e-8f)
        envelope = 0.0f;
    if (smoothedGain < 1.0e-8f)
        smoothedGain = 0.0f;
}

// The times are worked out in double precision.
void KFX_Punch::getParameterText (int index, char* out, float value)
{
    const float v = fx::askedValue (*this, index, value);
    switch (index)
    {
        case punchAttack: fx::writeNumber (out, "%1.2f ms", std::exp ((double) v * std::log (1000.99)) - 0.99); break;
        case punchRelease: fx::writeNumber (out, "%1.2f ms", std::exp ((double) v * std::log (10000.0)) - 0.99); break;
        default: KFX::getParameterText (index, out, value); break;
    }
}

//==============================================================================
const KFX::Names maximizerNames { "Maximizer", { "Drive", "Sync", "Output", "Look-Ahead", "Release" } };
constexpr KFX::TextTable maximizerTexts =
    fx::textTable ({ { maximizerDrive, fx::numberText ("%.1f dB", [] (float v) { return 30.0f * v; }) },
                     { maximizerOutput, fx::numberText ("%.1f dB", [] (float v) { return 20.0f * v - 20.0f; }) },
                     { maximizerLookAhead, fx::numberText ("%.1f ms", [] (float v) { return 20.0f * v * v; }) },
                     { maximizerRelease, fx::percentText } });

KFX_Maximizer::KFX_Maximizer() noexcept
{
    names = &maximizerNames;
    texts = &maximizerTexts;
    setDynamicsDefaults (*this, true);
    reapplyParameters();
}

void KFX_Maximizer::setSampleRate (float rate)
{
    if (! acceptSampleRate (rate))
        return;
    frameCount = segmentIndex = writePosition = 0;
    runningPeak = 0.0f;
    gain = 1.0f;
    gainStep = 0.0f;
    outputGain = 1.0f;
    releaseFactor = 0.0f;
    for (int j = 0; j < 8; ++j)
    {
        // After each close segmentIndex points at the oldest segment, so j = 1 is the newest.
        // Weights climb from 2/7 there to 1 at j = 6 and 7, as the segment nears the output; j = 0
        // is just leaving it and counts 1/7.
        weight[j] = j < 6 ? (float) (j + 1) / 7.0f : 1.0f;
        segmentPeak[j] = 0.0f;
    }
    // At least the shortest look-ahead (7 frames) plus one, whatever the rate.
    const int frames = std::max (8, kalix::truncToInt (0.025f * rate));
    fx::resizeCleared (line, frames * 2);
    lineFrames = frames;
    // Longer than the longest delay, so the sound still held in the line plays out after the input
    // stops.
    tailLength = lineFrames;
    reapplyParameters();
}

void KFX_Maximizer::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    switch (index)
    {
        case maximizerDrive: drive = std::exp (3.45f * v); break;
        case maximizerOutput: outputLevel = 2.0f * std::exp (2.3f * (v - 1.0f)); break;
        case maximizerLookAhead:
        {
            const float u = kalix::clampUnit (v);
            // At 48 kHz a value of 0.5 gives 240 / 8 = 30 frames and a delay of 210; 1 gives 120
            // and 840, inside the 1200-frame line. The minimum of 1 matters because process
            // divides by this.
            segmentLength = std::max (1, kalix::truncToInt (0.02f * sampleRate * u * u) / 8);
            lookAheadDelay = 7 * segmentLength;
            break;
        }
        case maximizerRelease: releaseCoefficient = 1.0f - std::exp (-std::exp (4.0f - 4.0f * v) / sampleRate); break;
        default: break;
    }
}

void KFX_Maximizer::process (float* samples, int frames, double, char* inputSilent)
{
    // The line is still empty here, and the modulo below would divide by zero.
    if (lineFrames == 0)
        return;
    // Counts its tail but never clears the silence flag.
    if (! runRingingTail (frames, inputSilent, tailLength))
        return;

    float* const data = line.data();
    const int n = lineFrames;
    // Writing runs backwards, so older frames lie at higher positions. Both positions step down
    // together, which holds the delay constant through the block.
    int readPosition = (writePosition + std::min (lookAheadDelay, n - 1)) % n;
    // Dividing by outputLevel lets the limiter work against a fixed ceiling of 1. Multiplying by
    // it again at the end cancels the scaling, so Output moves the ceiling and not the level of
    // unlimited sound.
    const float inputScale = drive / outputLevel;
    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        const float l = frame[0] * inputScale, r = frame[1] * inputScale;
        data[2 * writePosition] = l;
        data[2 * writePosition + 1] = r;
        writePosition = writePosition == 0 ? n - 1 : writePosition - 1;
        runningPeak = std::max (runningPeak, std::max (std::fabs (l), std::fabs (r)));

        // "At or above": a segment shortened mid-count still closes.
        if (++frameCount >= segmentLength)
        {
            frameCount = 0;
            segmentPeak[segmentIndex] = runningPeak;
            runningPeak = 0.0f;
            segmentIndex = (segmentIndex + 7) & 7;
            // A peak of 2 first asks for a gain of 0.875 at weight 4/7, then for 0.7, 0.58 and 0.5
            // as it ages, so the gain is down before the peak is heard.
            float m = 0.0f;
            for (int j = 0; j < 8; ++j)
                m = std::max (m, weight[j] * segmentPeak[(segmentIndex + j) & 7]);
            const float target = m > 1.0f ? 1.0f / m : 1.0f;
            // Spread over one segment, so gain arrives at target by the time the next one closes.
            gainStep = (target - gain) / (float) segmentLength;
        }
        gain += gainStep;

        if (outputGain <= gain)
        {
            // releaseFactor itself grows from 0 towards releaseCoefficient, so recovery sets in
            // softly after each reduction.
            outputGain += (1.0f - outputGain) * releaseFactor;
            releaseFactor += (releaseCoefficient - releaseFactor) * releaseCoefficient;
        }
        else
        {
            releaseFactor = 0.0f;
            outputGain = gain;
        }

        const float g = outputGain * outputLevel;
        frame[0] = g * data[2 * readPosition];
        frame[1] = g * data[2 * readPosition + 1];
        readPosition = readPosition == 0 ? n - 1 : readPosition - 1;
    }
}
