/*
 * Multiplies stereo samples by a gain that dips on a tempo grid. The beat position of a block is
 * turned into a countdown in frames; when it runs out, the stages attack, hold and release follow
 * one another until the gain idles at unity. The stages produce a curve between 0.01 and 1, which
 * base and range scale into the gain. The countdown carries over from block to block and is worked
 * out afresh when the position jumps, after a reset and when it runs out.
 */
#include "effects/FX_Pumper.h"
#include "helpers/KalixHelpers.h"

#include "effects/FX_DSPHelpers.h"
#include "effects/FX_EffectSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
using kalix::clampUnit;

using fx::copyText;

// Marks that no frame has run since a reset, which makes process compute the countdown. It must
// equal the initial value of framesSinceTrigger in the class.
constexpr int64_t justReset = 10000000;

struct Speed
{
    const char* name;
    float triggersPerBeat;
};

const Speed speeds[FX_Pumper::numSpeeds] = { { "Bar", 0.25f },  { "1/2", 0.5f },  { "1/2T", 0.75f }, { "1/4", 1.0f },
                                             { "1/4T", 1.5f },  { "1/8", 2.0f },  { "1/8T", 3.0f },  { "1/16", 4.0f },
                                             { "1/16T", 6.0f }, { "1/32", 8.0f }, { "1/32T", 12.0f } };

// 0 selects "Bar"; 1 gives 10.9, which is limited to the last entry, index 10.
inline int speedIndex (float v) noexcept { return fx::clampedIndex (10.9 * (double) v, 0, FX_Pumper::numSpeeds - 1); }

inline float shiftOf (float v) noexcept
{
    const float b = 2.0f * clampUnit (v) - 1.0f;
    return b < 0.0f ? b * b * -80.0f - 20.0f : b * b * 120.0f - 20.0f;
}

// Truncation towards zero that cannot overflow.
inline int64_t truncated (double x) noexcept
{
    // The negated comparison also catches NaN, whose conversion to an integer is undefined.
    if (! (x > -1.0e12))
        return -1000000000000LL;
    if (x > 1.0e12)
        return 1000000000000LL;
    return (int64_t) x;
}
} // namespace

const KFX::Names pumperNames { "Pumper", { "Depth", "Attack", "Hold", "Release", "Shape", "Shift", "Speed" } };
constexpr KFX::TextTable pumperTexts =
    fx::textTable ({ { pumperShift, fx::numberText ("%.0f ms", shiftOf) },
                     { pumperSpeed, fx::choiceText ([] (float v) { return speeds[speedIndex (v)].name; }) } });

FX_Pumper::FX_Pumper() noexcept
{
    names = &pumperNames;
    texts = &pumperTexts;
    for (int i = 0; i < numParameters; ++i)
    {
        kinds[i] = i < 5 ? Depth : None;
        values[i] = 0.0f;
    }
    values[pumperDepth] = values[pumperHold] = values[pumperRelease] = 0.5f;
    reapplyParameters();
    // Taken after the reapply, which sets floorGain. Base and range add up to 1, so a curve value
    // of 1 means unity gain.
    base = floorGain;
    range = 1.0f - floorGain;
}

void FX_Pumper::setTempo (float bpm, float)
{
    beatsPerBar = 4.0f;
    // A stopped, reversed or missing tempo keeps the last usable beat length.
    const double length = (double) sampleRate * 60.0 / (double) bpm;
    if (std::isfinite (length) && length >= 1.0 && length < 1.0e9)
    {
        tempo = bpm;
        samplesPerBeat = (float) length;
        beatsPerSample = 1.0f / samplesPerBeat;
    }
}

void FX_Pumper::setSampleRate (float fs)
{
    if (! acceptSampleRate (fs))
        return;
    beatsPerBar = 4.0f;
    stage = idle;
    progress = 1.0f;
    framesSinceTrigger = justReset;
    gain = 1.0f;
    range = 1.0f;
    tailLength = (int) (0.05f * fs);
    // The beat length depends on both tempo and rate, so it is rebuilt from the last accepted
    // tempo: 44100 * 60 / 120 = 22050 frames.
    const double length = (double) fs * 60.0 / (double) tempo;
    if (std::isfinite (length) && length >= 1.0 && length < 1.0e9)
    {
        samplesPerBeat = (float) length;
        beatsPerSample = 1.0f / samplesPerBeat;
    }
    previousCurve = 1.0f;
    shiftMs = 0.0f;
    countdown = (int) samplesPerBeat;
    // The stage rates are per frame and have to follow the new sample rate.
    reapplyParameters (7);
    base = floorGain;
    range = 1.0f - floorGain;
    gain = 1.0f;
}

void FX_Pumper::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    const float u = clampUnit (v);
    switch (index)
    {
        case pumperDepth: floorGain = (1.0f - u) * (1.0f - u); break;
        // Progress per frame for an attack of 1 to 101 ms; the added 0.01 keeps the divisor above
        // zero. Hold lasts 0.5 to 500.5 ms and release 10 ms to 1.01 s in the same way.
        case pumperAttack: attackRate = 1.0f / ((u + 0.01f) * 0.1f * sampleRate); break;
        case pumperHold: holdRate = 1.0f / ((u * u + 0.001f) * 0.5f * sampleRate); break;
        case pumperRelease: releaseRate = 1.0f / ((u * u + 0.01f) * sampleRate); break;
        case pumperShape: shape = std::pow (100.0f, u); break;
        case pumperShift: shiftMs = shiftOf (v); break;
        case pumperSpeed: triggersPerBeat = speeds[speedIndex (v)].triggersPerBeat; break;
        default: break;
    }
}

int FX_Pumper::framesToTrigger (double p) const noexcept
{
    // Negative positions come up by whole bars (in one step, however far below zero they are).
    if (! std::isfinite (p))
        p = 0.0;
    else if (p < 0.0)
        p -= std::floor (p / beatsPerBar) * beatsPerBar;
    const double period = 1.0 / triggersPerBeat;
    // A position at the very start triggers without waiting; on a later grid point the distance is
    // a whole period. With period 4 and p = 2.5, 1.5 beats remain, or 33075 frames at 22050 per
    // beat.
    const double remaining = p < 1.0e-6 ? 0.0 : period - std::fmod (p, period);
    const int64_t shift = truncated ((double) shiftMs * sampleRate / 1000.0);
    int64_t n = truncated (remaining * samplesPerBeat) + shift;
    if (n < 0)
    {
        // An early shift already passed for this grid point: aim at the next one rather than
        // triggering again at once (the tenth-of-a-period guard is shorter than a long shift).
        const int64_t periodFrames = truncated (period * samplesPerBeat);
        // Adds just enough whole periods to reach 0 or more. With 88200 frames per period, n =
        // -2205 gives (88199 + 2205) / 88200 = 1 period, so n becomes 85995.
        if (periodFrames > 0)
            n += ((periodFrames - 1 - n) / periodFrames) * periodFrames;
    }
    // The upper limit keeps the value within int.
    return n <= 0 ? 1 : (int) std::min<int64_t> (n, 1000000000);
}

void FX_Pumper::process (float* samples, int frames, double beatPosition, char*)
{
    blockBeat = beatPosition;
    // Small deviations up to 0.01 beat keep the running countdown; a jump or a NaN position fails
    // the negated test and restarts it. A changed Speed or Shift does not reset the countdown by
    // itself.
    if (! (std::fabs (beatPosition - expectedBeat) <= 0.01) || framesSinceTrigger == justReset)
        countdown = framesToTrigger (blockBeat);

    const double period = 1.0 / triggersPerBeat;
    for (int i = 0; i < frames; ++i)
    {
        if (countdown <= 0)
        {
            countdown = framesToTrigger (blockBeat + (double) i * beatsPerSample);
            // A shifted grid can ask for a trigger on consecutive frames; one per tenth of a period.
            if ((double) framesSinceTrigger * beatsPerSample > 0.1 * period)
            {
                // The floor is latched here, so a Depth change during a dip waits for the next
                // trigger. Raising gain to the floor keeps range from going negative, and the dive
                // is scaled from the current level, not from unity.
                base = floorGain;
                if (floorGain > gain)
                    gain = floorGain;
                range = gain - floorGain;
                stage = attack;
                progress = 0.0f;
                framesSinceTrigger = 0;
            }
        }

        float f = 1.0f;
        switch (stage)
        {
            // Falls by 40 dB over the stage, evenly in decibels. The minimum keeps the curve from
            // rising when a trigger cuts into a release.
            case attack: f = std::min (previousCurve, std::pow (0.01f, progress)); break;
            case hold: f = 0.01f; break;
            case release:
                if (segmentPosition >= 1.0f)
                {
                    // The release curve is evaluated every 20 frames and interpolated in between.
                    segmentStart = segmentEnd;
                    // Looks 20 frames ahead to get the segment's end. Half way through, shape 1
                    // gives 0.01^0.5 = 0.1, while shape 10 gives 0.01^0.00098 = 0.996, a much
                    // quicker recovery.
                    const float m = std::pow (std::max (0.0f, 1.0f - (progress + 20.0f * releaseRate)), shape);
                    segmentEnd = std::pow (0.01f, m);
                    segmentPosition = 0.0f;
                }
                f = (1.0f - segmentPosition) * segmentStart + segmentPosition * segmentEnd;
                segmentPosition += 0.05f;
                break;
            case idle: break;
        }
        previousCurve = f;
        gain = f * range + base;
        samples[2 * i] *= gain;
        samples[2 * i + 1] *= gain;

        if (progress < 1.0f && stage != idle)
            progress += stage == attack ? attackRate : stage == hold ? holdRate : releaseRate;
        if (progress >= 1.0f)
        {
            switch (stage)
            {
                case attack:
                    stage = hold;
                    progress = 0.0f;
                    range = 1.0f - gain;
                    break;
                case hold:
                    stage = release;
                    progress = 0.0f;
                    segmentStart = segmentEnd = 0.01f;
                    // A full position forces a new segment on the first release frame, starting
                    // from the hold level of 0.01.
                    segmentPosition = 1.0f;
                    // Measured from base, so the curve's end value of 1 lands on unity gain.
                    range = 1.0f - base;
                    break;
                case release:
                    stage = idle;
                    progress = 0.0f;
                    range = 1.0f - base;
                    break;
                case idle: range = 1.0f - base; break;
            }
        }
        --countdown;
        ++framesSinceTrigger;
    }
    // Where the next block should start if playback runs on without a jump.
    expectedBeat = blockBeat + (double) frames * beatsPerSample;
}

// The text of index -1 is the effect's name, as its name is.
void FX_Pumper::getParameterText (int index, char* out, float value)
{
    if (index == -1)
        copyText (out, "Pumper");
    else
        KFX::getParameterText (index, out, value);
}
