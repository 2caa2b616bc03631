/*
 * Echoes a stereo signal through one interleaved ring buffer, with filtering and limiting inside
 * the feedback path. Control values arrive in setParameter, which turns them into coefficients or,
 * through computeTaps, into a packed pair of tap offsets. At the start of a block process picks up
 * what has changed, works out per-frame ramps and hands the frames to one of four processFrames
 * variants. New offsets and new peak filters are announced by atomic counters, which process
 * compares with the values it last acknowledged. setSampleRate sizes the buffer and recomputes
 * what depends on the rate, ending with the taps already in place.
 */
#include "effects/FX_DelayMKII.h"

#include "effects/FX_EffectSetup.h"
#include "helpers/KalixHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
struct Division
{
    // Length in quarter notes: "1/4" is 1.0, a T entry is two thirds and a D entry one and a half
    // times the plain value.
    float beats;
    const char* name;
};

// Kept in ascending order of length, so that a rising Time value gives a longer echo.
const Division divisions[FX_DelayMKII::numDivisions] = {
    { 0.25f, "1/16" },     { 0.333333f, "1/8T" }, { 0.375f, "1/16D" },   { 0.5f, "1/8" },   { 0.666667f, "1/4T" },
    { 0.75f, "1/8D" },     { 1.0f, "1/4" },       { 1.333333f, "1/2T" }, { 1.5f, "1/4D" },  { 2.0f, "1/2" },
    { 2.666667f, "1/1T" }, { 3.0f, "1/2D" },      { 4.0f, "4/4" },       { 5.0f, "5/4" },   { 6.0f, "6/4" },
    { 7.0f, "7/4" },       { 8.0f, "8/4" },       { 10.0f, "10/4" },     { 12.0f, "12/4" }, { 16.0f, "16/4" },
};

// Host values outside 0..1 (or NaN) would turn filters unstable or taps negative; the stored
// value stays as given, only what is derived from it is kept in range (kalix::clampUnit).

// Above half the sample rate the warped coefficient passes 1 and the one-pole rings or explodes
// (the 16 kHz top of the feedback low-pass at rates below 32 kHz).
inline float onePole (float frequency, float rate) noexcept { return fx::warpedOnePole (std::min (frequency, 0.49f * rate), rate); }

// Converting a double that does not fit an int is undefined in C++, hence the cap on e in
// computeTaps before this is called.
inline int toInt (double x) noexcept
{
    return (int) x; // callers keep x within 0..line size
}

// Filter states that decay towards zero would end in denormals, which are slow on many processors.
inline float flushed (float x) noexcept { return std::fabs (x) < 1.0e-8f ? 0.0f : x; }

// Read position of a tap: an odd offset lands on a right sample by itself, an even one is moved
// onto the right sample of its frame. Offsets lie in -1..M, so one wrap either way is enough.
inline int readPosition (int w, int offset, bool right, int M) noexcept
{
    // w is even and points at a left sample. For the right channel with w = 100, offset 9 gives 91
    // and offset 10 gives 100 - 10 + 1 = 91, the right sample of the same frame.
    int p = w - offset + ((right && (offset & 1) == 0) ? 1 : 0);
    if (p < 0)
        p += M;
    else if (p >= M)
        p -= M;
    return p;
}

// Steps one frame. M is even, so an index keeps its parity across the wrap and a left position
// stays on left samples.
inline void advance (int& p, int M) noexcept
{
    p += 2;
    if (p >= M)
        p -= M;
}
} // namespace

const char* FX_DelayMKII::divisionName (int index) noexcept { return divisions[std::clamp (index, 0, numDivisions - 1)].name; }

float FX_DelayMKII::divisionBeats (int index) noexcept { return divisions[std::clamp (index, 0, numDivisions - 1)].beats; }

// The delay syncs from 0.5 up, so the text says so from there too.
constexpr KFX::TextRule syncText = fx::choiceText ([] (float v) { return v >= 0.5f ? "ON" : "OFF"; });
// The same curve as in setParameter: 0 reads 100 Hz, 0.5 about 1265 Hz and 1 reads 16000 Hz.
constexpr KFX::TextRule feedbackFrequencyText = fx::numberText ("%.0f Hz", [] (float v) { return 100.0f * std::pow (160.0f, v); });

const KFX::Names deZorezNames {
    "DeZorez", { "Gain", "Sync", "Time", "Ratio", "Width", "Feedback", "Fddk LP Freq", "Fdbk Reso Freq", "Fdbk Reso", "Lowcut Freq" }
};
// Time and Ratio have no entry because getParameterText writes them itself; the text for Time
// depends on the sync state.
constexpr KFX::TextTable deZorezTexts = fx::textTable (
    { { deZorezSync, syncText }, { deZorezFeedbackLowpass, feedbackFrequencyText }, { deZorezFeedbackResonance, feedbackFrequencyText } });

FX_DelayMKII::FX_DelayMKII()
{
    names = &deZorezNames;
    texts = &deZorezTexts;
    fx::setKindsAndValues (*this, { Depth, Sync, Rate, Depth, Depth, Feedback }, { 1.0f, 1.0f, 0.5f, 0.5f, 1.0f, 0.5f, 1.0f });

    // A usable state at the construction rate (the line of 352800 floats is made here); the engine
    // configures the effect again before it runs it.
    FX_DelayMKII::setSampleRate (sampleRate);
    // Costs nothing on the first block as long as lineClear still holds, because process then
    // skips the fill.
    pendingClear = true;
}

// Also true while a change has been published but no block has picked it up yet.
bool FX_DelayMKII::isCrossfading() const noexcept
{
    return crossfade != 0.0f || changeCounter.load (std::memory_order_relaxed) != acknowledgedCounter;
}

//==============================================================================
void FX_DelayMKII::setSampleRate (float fs)
{
    if (! acceptSampleRate (fs))
        return;
    reapplyParameters();

    // The step makes a crossfade last 1/32 s at any rate: 44100 / 32 is about 1378 frames.
    crossfadeStep = 32.0f / fs;
    lowpassLeft = lowpassRight = 0.0f;
    lowcutLeft = lowcutRight = 0.0f;
    // Restarts the fade of what is written to the line, which rises to 1 over the next processed
    // block.
    fadeIn = 0.0f;
    // Must be set before the second parameter pass, since computeTaps limits the taps to it.
    // Doubling after the truncation keeps it even, which readPosition and advance rely on.
    lineSize = 2 * (int) (4.0f * fs);
    samplesPerBeat = 60.0f * fs / bpm;
    // One second more than the longest tap of 4 s, so the tail does not run out before a late
    // first echo arrives.
    tailLength = (int) (5.0f * fs);

    if ((int) line.size() != lineSize)
        line = std::vector<float> ((size_t) lineSize, 0.0f);
    else if (! lineClear)
        std::fill (line.begin(), line.end(), 0.0f);
    lineClear = true;
    pendingClear = false; // just cleared
    writeIndex = 0;

    changeCounter.store (0, std::memory_order_relaxed);
    acknowledgedCounter = 0;
    // Second pass: lineSize and samplesPerBeat now belong to the new rate, so the taps come out
    // right.
    reapplyParameters (10);

    // Start on the taps of the new rate and tempo without a crossfade: the offsets of the first
    // pass above were computed for the old line and may lie beyond the new one.
    const int64_t targets = targetOffsets.load (std::memory_order_relaxed);
    newLeft = currentLeft = unpackLeft (targets);
    newRight = currentRight = unpackRight (targets);
    acknowledgedCounter = changeCounter.load (std::memory_order_relaxed);
    crossfade = 0.0f;

    // Feedback and width start on their targets, so the first block after a rate change has no
    // ramp left over from the old state.
    feedbackCurrent = feedbackTarget;
    widthCurrent = widthTarget;
    limiterEnvelope = 0.0f;
    // Time constants of 0.5 ms for the attack and 100 ms for the release; at 44.1 kHz the
    // coefficients are about 0.044 and 0.00023.
    limiterAttack = 1.0f - std::exp (-1.0f / (0.0005f * fs));
    limiterRelease = 1.0f - std::exp (-1.0f / (0.1f * fs));
    // Installs the new design at once and clears the filter states; a glide would start from
    // coefficients made for the old rate.
    designPeak (true);
}

void FX_DelayMKII::setTempo (float newBpm, float beatsPerSample)
{
    // A host reporting tempo 0 or NaN would give an endless beat; keep the last usable tempo.
    if (std::isfinite (newBpm) && newBpm > 0.0f)
        bpm = newBpm;
    samplesPerBeat = fx::beatLength (beatsPerSample, samplesPerBeat);
    // Runs the stored time through computeTaps with the new beat length. With sync off the offsets
    // come out unchanged and no crossfade starts.
    setParameter (deZorezTime, values[deZorezTime]);
}

// Stores the raw value, then derives the working values from the clamped u. Parameters that feed a
// shared result (taps, balance, peak filter) call the method that recomputes it as a whole.
void FX_DelayMKII::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    const float u = kalix::clampUnit (v);

    switch (index)
    {
        case deZorezGain: echoLevel = u * u; break;
        case deZorezSync:
            syncOn = v >= 0.5f;
            computeTaps();
            break;
        case deZorezTime: computeTaps(); break;
        case deZorezRatio:
            // Within 0.01 of the centre the ratio is off: both taps get the same offset and each
            // channel feeds back into itself.
            ratioOn = std::fabs (v - 0.5f) > 0.01f;
            computeTaps();
            break;
        case deZorezWidth:
            // The share of the left/right difference moved across in processFrames: 0 at full
            // width leaves the channels alone, 0.5 at zero width turns both into their mean.
            widthTarget = 0.5f - 0.5f * u * u;
            rebalance();
            break;
        case deZorezFeedback:
            // Can reach 1, where the limiter in the loop is what holds the level.
            feedbackTarget = u;
            rebalance();
            break;
        case deZorezFeedbackLowpass: lowpassCoefficient = onePole (100.0f * std::pow (160.0f, u), sampleRate); break;
        case deZorezFeedbackResonance:
            resonanceFrequency = 100.0f * std::pow (160.0f, u);
            designPeak (false);
            break;
        case deZorezFeedbackResonanceAmount:
            resonanceGain = 3.0f * u * u + 1.0f;
            designPeak (false);
            break;
        case deZorezLowCut: lowcutCoefficient = onePole (20.0f * std::pow (50.0f, u), sampleRate); break;
        default: break;
    }
}

// Finds one delay e in frames, shortens it for one channel according to the ratio, and publishes
// both as offsets in floats, hence the factor 2.
void FX_DelayMKII::computeTaps() noexcept
{
    const int M = lineSize;
    const float t = values[deZorezTime];

    // In double: a huge beat length (a nearly stopped host tempo) must not overflow to infinity,
    // or the halving below would never end.
    double e;
    if (syncOn)
    {
        e = (double) divisionBeats (fx::clampedIndex ((double) (t * 19.9f), 0, numDivisions - 1)) * (double) samplesPerBeat;
        // Halving keeps the echo on the beat. 16 beats of 44100 frames are 705600; two halvings
        // give 176400, which just fits a line of 352800 floats.
        e = fx::halveWhile (e, [M] (double x) { return 2.0 * std::floor (x) > (double) M; });
    }
    else
    {
        const float u = kalix::clampUnit (t);
        e = (double) ((3999.0f * u * u + 1.0f) * 0.001f * sampleRate);
    }
    // Rounding in the free time could end slightly beyond the line; the cap also keeps toInt in
    // range.
    e = std::min (e, 0.5 * (double) M);

    const float q = kalix::clampUnit (values[deZorezRatio]);
    // Maps q to r with a flat centre: 0..0.495 stretches to 0..0.5, 0.505..1 to 0.5..1, and what
    // lies between stays at 0.5.
    float r = 0.5f;
    if (q < 0.495f)
        r = 1.010101f * q;
    else if (q >= 0.505f)
        r = 1.0f - 1.010101f * (1.0f - q);

    // One tap keeps the full e and the other shrinks to no less than half of it. With e = 44100
    // and r = 0.25, left is 2 * 33075 = 66150 and right 2 * 44100 - 1 = 88199.
    const int left = std::clamp (2 * toInt (r > 0.5f ? e : (double) (r + 0.5f) * e), 0, M);
    int right = left;
    if (ratioOn)
        right = std::clamp (2 * toInt (r < 0.5f ? e : (double) (1.5f - r) * e) - 1, -1, M - 1);

    // Only a real change starts a crossfade; hosts resend the tempo every block.
    const int64_t packed = packOffsets (left, right);
    if (targetOffsets.load (std::memory_order_relaxed) != packed)
    {
        // The offsets go in before the counter is raised with release order, so a process that
        // sees the new count with acquire also sees these offsets.
        targetOffsets.store (packed, std::memory_order_relaxed);
        changeCounter.fetch_add (1, std::memory_order_release);
    }
    rebalance();
}

// Turns down the output of the channel with the longer tap; the other stays at 1. More width
// strengthens the effect, more feedback weakens it. It reads the published targets, so computeTaps
// calls it after storing them.
void FX_DelayMKII::rebalance() noexcept
{
    balanceLeft = balanceRight = 1.0f;
    if (! ratioOn)
        return;

    const int64_t targets = targetOffsets.load (std::memory_order_relaxed);
    const int left = unpackLeft (targets), right = unpackRight (targets);
    if (left <= 0 || right <= 0)
        return; // only for a beat of a sample or two
    // For a left tap twice as long as the right one, full width (h = 0.5) and feedback 0.5,
    // balanceLeft is 1 - 1 * 0.5 * 0.5 = 0.75.
    const float b = (float) left / (float) right;
    const float h = 0.5f * kalix::clampUnit (values[deZorezWidth]);
    const float f = feedbackTarget;
    if (b >= 1.0f)
        balanceLeft = 1.0f - (b - 1.0f) * h * (1.0f - f);
    else
        balanceRight = 1.0f - (1.0f / b - 1.0f) * h * (1.0f - f);
}

void FX_DelayMKII::designPeak (bool resetFilters) noexcept
{
    fx::designBiquad (peakDesign, fx::BiquadShape::peak, resonanceFrequency, resonanceGain, 0.8f, 1.0f, sampleRate, true);
    if (resetFilters)
    {
        for (auto* f : { &peakLeft, &peakRight })
        {
            f->copyTargetsFrom (peakDesign);
            f->reset();
        }
        // Marks the design as taken, so the next block does not start a glide to it.
        peakAcknowledged = peakChange.load (std::memory_order_relaxed);
    }
    else
    {
        peakChange.fetch_add (1, std::memory_order_release);
    }
}

//==============================================================================
void FX_DelayMKII::process (float* samples, int frames, double, char* inputSilent)
{
    // The ramp and crossfade steps divide by the number of frames, so an empty block has to leave
    // here.
    if (line.empty() || frames <= 0)
        return;
    if (pendingClear)
    {
        pendingClear = false;
        if (! lineClear)
            std::fill (line.begin(), line.end(), 0.0f);
        lineClear = true;
    }

    // The flag is left alone here: only an audible output clears it (below).
    if (! runRingingTail (frames, inputSilent, tailLength))
        return;
    lineClear = false; // the frames below write it

    const float widthStep = rampStep (widthCurrent, widthTarget, frames);
    const float feedbackStep = rampStep (feedbackCurrent, feedbackTarget, frames);
    const float fadeStep = rampStep (fadeIn, 1.0f, frames);
    const float dryGain = ownerModel == 7 ? 0.0f : 1.0f;

    const int peakCount = peakChange.load (std::memory_order_acquire);
    if (peakCount != peakAcknowledged)
    {
        peakAcknowledged = peakCount;
        // The filters keep their running state here, unlike in designPeak (true), so the echoes in
        // progress go on.
        for (auto* f : { &peakLeft, &peakRight })
        {
            f->copyTargetsFrom (peakDesign);
            f->gliding = true;
        }
    }

    const int counter = changeCounter.load (std::memory_order_acquire);
    const bool crossfading = counter != acknowledgedCounter || crossfade != 0.0f;
    float step = 0.0f;
    if (crossfading)
    {
        // A change that arrives during a crossfade is left unacknowledged. Once the running fade
        // has ended, the counters still differ and the next block starts a fade to the latest
        // targets.
        if (crossfade == 0.0f)
        {
            const int64_t targets = targetOffsets.load (std::memory_order_relaxed);
            newLeft = std::clamp (unpackLeft (targets), 0, lineSize);
            newRight = std::clamp (unpackRight (targets), -1, lineSize);
            acknowledgedCounter = counter;
        }
        step = crossfadeStep;
        // Shrinks the step so that the fade ends with the block. At 0.95 with 128 frames, a step
        // of 0.000726 would reach 1.043, so it becomes 0.05 / 128.
        if (crossfade + step * (float) frames > 1.0f)
            step = (1.0f - crossfade) / (float) frames;
    }

    const bool ratio = ratioOn;
    if (crossfading)
    {
        if (ratio)
            processFrames<true, true> (samples, frames, dryGain, widthStep, feedbackStep, fadeStep, step);
        else
            processFrames<true, false> (samples, frames, dryGain, widthStep, feedbackStep, fadeStep, step);
    }
    else
    {
        if (ratio)
            processFrames<false, true> (samples, frames, dryGain, widthStep, feedbackStep, fadeStep, step);
        else
            processFrames<false, false> (samples, frames, dryGain, widthStep, feedbackStep, fadeStep, step);
    }

    // Tests against 0.99 because the summed float steps may stop just short of 1. Resetting
    // crossfade to 0 is what allows the next targets to be taken.
    if (crossfading && crossfade > 0.99f)
    {
        currentLeft = newLeft;
        currentRight = newRight;
        crossfade = 0.0f;
    }

    lowpassLeft = flushed (lowpassLeft);
    lowpassRight = flushed (lowpassRight);
    lowcutLeft = flushed (lowcutLeft);
    lowcutRight = flushed (lowcutRight);

    restartTailIfAudible (samples, frames, inputSilent, tailLength);
}

// Runs the frames with both mode choices fixed at compile time. Members are copied to locals and
// written back after the loop. Each frame reads its taps before it writes, so an offset of M gets
// the oldest frame just before it is overwritten.
template <bool crossfading, bool ratioMode>
void FX_DelayMKII::processFrames (float* samples, int frames, float dryGain, float widthStep, float feedbackStep, float fadeStep,
                                  float xfStep) noexcept
{
    float* const buffer = line.data();
    const int M = lineSize;
    int w = writeIndex;

    const int cL = std::clamp (currentLeft, 0, M), cR = std::clamp (currentRight, -1, M);
    int pL = readPosition (w, cL, false, M), pR = readPosition (w, cR, true, M);
    int qL = 0, qR = 0;
    if constexpr (crossfading)
    {
        qL = readPosition (w, newLeft, false, M);
        qR = readPosition (w, newRight, true, M);
    }
    // With a ratio the longer tap feeds both channels.
    const bool currentLeftLonger = cL > cR;
    const bool newLeftLonger = newLeft > newRight;

    const float lpc = lowpassCoefficient, lcc = lowcutCoefficient;
    const float att = limiterAttack, rel = limiterRelease;
    const float gainL = echoLevel * (ratioMode ? balanceLeft : 1.0f);
    const float gainR = echoLevel * (ratioMode ? balanceRight : 1.0f);
    float lpL = lowpassLeft, lpR = lowpassRight;
    float hL = lowcutLeft, hR = lowcutRight;
    float env = limiterEnvelope;
    float fade = fadeIn, feedback = feedbackCurrent, width = widthCurrent;
    float x = crossfade;

    for (int i = 0; i < frames; ++i)
    {
        float* frame = samples + 2 * i;
        const float inL = frame[0], inR = frame[1];

        float sL, sR;
        if constexpr (crossfading)
        {
            x += xfStep;
            const float oL = buffer[pL], oR = buffer[pR];
            sL = oL + (buffer[qL] - oL) * x;
            sR = oR + (buffer[qR] - oR) * x;
        }
        else
        {
            sL = buffer[pL];
            sR = buffer[pR];
        }

        lpL += lpc * (sL - lpL);
        lpR += lpc * (sR - lpR);
        float yL = peakLeft.process (lpL);
        float yR = peakRight.process (lpR);

        // The louder channel drives one envelope for both, so limiting does not shift the stereo
        // image. The added 0.01 stops the envelope from dying away to zero in silence.
        const float level = std::max (std::fabs (yR), std::fabs (yL) + 0.01f);
        if (level > env)
            env += (level - env) * att;
        else
            env += (0.0f - env) * rel;
        // An envelope of 1 gives a gain of 0.5. This happens before the feedback write, so it also
        // restrains the loop when the resonance boosts it.
        if (env > 0.5f)
        {
            const float g = 0.5f / env;
            yL *= g;
            yR *= g;
        }

        fade += fadeStep;
        const float F = feedback;
        if constexpr (ratioMode)
        {
            float src = currentLeftLonger ? yL : yR;
            if constexpr (crossfading)
            {
                // While the taps change, the longer one may switch sides, so the feedback source
                // fades along with them.
                const float srcNew = newLeftLonger ? yL : yR;
                src += (srcNew - src) * x;
            }
            // The small constant keeps the decaying line contents away from denormals.
            buffer[w] = (F * src + inL) * fade + 1.0e-8f;
            buffer[w + 1] = (F * src + inR) * fade + 1.0e-8f;
        }
        else
        {
            buffer[w] = (F * yL + inL) * fade + 1.0e-8f;
            buffer[w + 1] = (F * yR + inR) * fade + 1.0e-8f;
        }

        advance (w, M);
        feedback += feedbackStep;
        width += widthStep;

        // Applied after the line has been written, so width and low cut shape what is heard
        // without building up over the repeats.
        const float delta = (yL - yR) * width;
        yL -= delta;
        yR += delta;

        hL += lcc * (yL - hL);
        hR += lcc * (yR - hR);
        const float zL = yL - hL, zR = yR - hR;

        frame[0] = inL * dryGain + zL * gainL;
        frame[1] = inR * dryGain + zR * gainR;

        advance (pL, M);
        advance (pR, M);
        if constexpr (crossfading)
        {
            advance (qL, M);
            advance (qR, M);
        }
    }

    writeIndex = w;
    lowpassLeft = lpL;
    lowpassRight = lpR;
    lowcutLeft = hL;
    lowcutRight = hR;
    limiterEnvelope = env;
    fadeIn = fade;
    feedbackCurrent = feedback;
    widthCurrent = width;
    crossfade = x;
}

//==============================================================================
void FX_DelayMKII::getParameterText (int index, char* out, float value)
{
    const float v = fx::askedValue (*this, index, value);
    switch (index)
    {
        case deZorezTime:
            // Names the chosen division even where computeTaps had to halve it to fit the line.
            if (syncOn)
                fx::copyText (out, divisionName (fx::clampedIndex ((double) (v * 19.9f), 0, numDivisions - 1)));
            else
                fx::writeNumber (out, "%.0f ms", 3999.0f * v * v + 1.0f);
            break;
        case deZorezRatio:
            // Left against right in percent: 0 reads 50:100, the centre 100:100 and 1 reads
            // 100:50.
            if (v > 0.5f)
                fx::writeNumber (out, "100:%.0f", 150.0f - 100.0f * v);
            else
                fx::writeNumber (out, "%.0f:100", 100.0f * v + 50.0f);
            break;
        default: KFX::getParameterText (index, out, value); break;
    }
}
