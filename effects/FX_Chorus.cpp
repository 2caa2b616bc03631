/*
 * Implements four choruses on one scheme: each frame feeds the input, filtered in two of them,
 * into a backward delay line, reads it through moving taps and mixes the result with the dry
 * signal in place. setParameter turns stored values into gains, coefficients and delays in frames,
 * which process then uses. A countdown advances the sweep phases and aims the taps anew once per
 * updateInterval; in between, the taps glide linearly. Since delays and steps depend on the sample
 * rate, setSampleRate clears the lines and reapplies the parameters, and process leaves the block
 * alone until its lines are sized.
 */
#include "effects/FX_Chorus.h"
#include "helpers/KalixHelpers.h"

#include "effects/FX_DSPHelpers.h"
#include "effects/FX_EffectSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
using kalix::clampUnit;

// The two-integrator filter's coefficient stays below the point where it turns unstable (about
// 1.24), which only the highest settings reach, and only at rates below 44.1 kHz.
inline float filterCoefficient (float c) noexcept { return std::min (c, 1.0f); }

// Triangle of a phase 0..2.
inline float triangle (float x) noexcept { return x <= 1.0f ? x : 2.0f - x; }

constexpr KFX::TextRule preDelayText = fx::numberText ("%4.1f ms", [] (float v) { return 24.0f * v; });

// The entries follow parameter indexes 0 to 3, which mean the same in each chorus enum; indexes
// from 4 up differ and get nothing here.
void setKinds (KFX& effect) { fx::setKindsAndValues (effect, { KFX::Mix, KFX::None, KFX::Rate, KFX::Depth }, { 0.5f, 0.0f, 0.5f, 0.5f }); }
} // namespace

void fx::BackwardLine::prepare (int newLength)
{
    // ready() needs a length above 2, and a tap's longest delay is length - 2, so three entries is
    // the least that works.
    newLength = std::max (newLength, 3);
    if (newLength != length)
    {
        data.assign ((size_t) newLength + 2, 0.0f);
        length = newLength;
    }
    // assign has already zeroed a resized line; this clears one whose length stayed the same, so
    // no old sound comes back.
    std::fill (data.begin(), data.end(), 0.0f);
    write = 0;
}

//==============================================================================
fx::ModulatedChorus::ModulatedChorus (const Names& effectNames, const TextTable* effectTexts) noexcept
{
    // Only the addresses are kept, so both tables must outlive the effect. The sweep cannot be set
    // up in this constructor: setSweepRate calls updateDepth, which is still pure virtual here, so
    // the derived constructors apply the parameters.
    names = &effectNames;
    texts = effectTexts;
    setKinds (*this);
}

void fx::ModulatedChorus::setSweepRate (float v, float phaseScale) noexcept
{
    // Set rate before calling updateDepth, because some choruses divide by it. Dividing the step
    // by sampleRate keeps the sweep time the same at any rate: with rate 1 and a scale of
    // 677.2988, a cycle of 2 pi in 256-frame updates takes about 2.37 s.
    rate = fx::sweepRate (v);
    phaseStep = rate * phaseScale / sampleRate;
    updateDepth();
}

//==============================================================================
const KFX::Names chorusNames { "Chorus", { "Mix", "", "Rate", "Depth", "Pre Del" } };
constexpr KFX::TextTable chorusTexts = fx::textTable ({ { chorusPreDelay, preDelayText } });

KFX_Chorus::KFX_Chorus() noexcept : ModulatedChorus (chorusNames, &chorusTexts)
{
    reapplyParameters();
    // Start at the targets, so the first block does not ramp up from wet 0 and dry 1.
    wet = wetTarget;
    dry = dryTarget;
}

void KFX_Chorus::setSampleRate (float fs)
{
    if (! acceptSampleRate (fs))
        return;
    left.reset();
    right.reset();
    phaseLeft = phaseRight = 0.0f;
    // The first frame counts down to 0 and aims the taps at once, instead of after a full
    // interval.
    countdown = 1;
    // 50 ms holds the longest delay: 24 ms of pre-delay, a 24 ms sweep and one frame. At 44.1 kHz
    // that is about 2118 frames, below the tap limit of 2203.
    line.prepare ((int) (0.05f * fs));
    reapplyParameters();
    wet = wetTarget;
    dry = dryTarget;
}

void KFX_Chorus::updateDepth() noexcept
{
    const float d = clampUnit (values[chorusDepth]);
    // This is half the sweep, since process multiplies it by sine + 1. Above a rate of about 0.83
    // the 0.02 / rate term takes over, so faster sweeps get shallower and the pitch shift stays
    // bounded. With rate 1, d 0.5 and 44.1 kHz the depth is 110.25 frames, a sweep of 5 ms.
    depth = std::min (0.024f, 0.02f / rate) * sampleRate * 0.5f * d * d;
}

void KFX_Chorus::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    const float u = clampUnit (v);
    switch (index)
    {
        case chorusMix:
            // At u = 0.5 this gives wet 0.375 and dry 0.75. The half makes up for the line holding
            // left plus right: with equal inputs, full wet comes out at the input's level.
            wetTarget = (2.0f * u - u * u) * 0.5f;
            dryTarget = 1.0f - u * u;
            break;
        case chorusSync:
        case chorusRate: setSweepRate (v, 677.2988f); break;
        case chorusDepth: updateDepth(); break;
        case chorusPreDelay: setPreDelay (u); break;
        default: break;
    }
}

void KFX_Chorus::process (float* samples, int frames, double, char* inputSilent)
{
    if (! line.ready() || ! runTail (frames, inputSilent))
        return;
    // The gains move by a small step per frame, so a new mix setting does not click.
    const float wetStep = rampStep (wet, wetTarget, frames);
    const float dryStep = rampStep (dry, dryTarget, frames);
    const int n = line.length;
    float* data = line.data.data();

    for (int i = 0; i < frames; ++i)
    {
        if (--countdown <= 0)
        {
            phaseLeft += phaseStep;
            // One subtraction is enough only while a step stays shorter than a whole cycle.
            if (phaseLeft > fx::twoPi)
                phaseLeft -= fx::twoPi;
            phaseRight += 1.41f * phaseStep;
            if (phaseRight > fx::twoPi)
                phaseRight -= fx::twoPi;
            // The delay runs from preDelay to preDelay + 2 * depth. It must stay at 1 or more
            // because the taps read before the push: the entry at write still holds the oldest
            // sample, and the one above it the previous frame's.
            left.aim (preDelay + (std::sin (phaseLeft) + 1.0f) * depth, line.write, n, updateInterval);
            right.aim (preDelay + (std::cos (phaseRight) + 1.0f) * depth, line.write, n, updateInterval);
            countdown = updateInterval;
        }
        wet += wetStep;
        dry += dryStep;
        // Keep the dry input first: the outputs overwrite it in place, and the push below still
        // needs both channels.
        const float inL = samples[2 * i], inR = samples[2 * i + 1];
        samples[2 * i] = left.read (data) * wet + inL * dry;
        left.advance (n);
        samples[2 * i + 1] = right.read (data) * wet + inR * dry;
        right.advance (n);
        line.push (inL + inR);
    }
}

//==============================================================================
const KFX::Names quadChorusNames { "Quad Chorus", { "Mix", "", "Rate", "Depth", "Pre Del", "Tone", "Feedback" } };
constexpr KFX::TextTable quadChorusTexts =
    fx::textTable ({ { quadChorusPreDelay, preDelayText }, { quadChorusTone, fx::bipolarPercentText } });

KFX_QuadChorus::KFX_QuadChorus() noexcept : ModulatedChorus (quadChorusNames, &quadChorusTexts) { reapplyParameters(); }

void KFX_QuadChorus::setSampleRate (float fs)
{
    if (! acceptSampleRate (fs))
        return;
    left1.reset();
    left2.reset();
    right1.reset();
    right2.reset();
    phaseLeft = phaseRight = 0.0f;
    lowState = bandState = 0.0f;
    countdown = 1;
    // The longest delay is 24 ms of pre-delay plus a 48 ms sweep and one frame, so 100 ms leaves
    // room.
    line.prepare ((int) (0.1f * fs));
    reapplyParameters();
}

void KFX_QuadChorus::updateDepth() noexcept
{
    const float d = clampUnit (values[quadChorusDepth]);
    // Uses the rate setting itself, not the sweep rate: the full sweep shrinks from 48 ms at
    // setting 0 to 16 ms at 1. The triangle runs 0 to 1, so this is the whole sweep, not half of
    // it.
    depth = (0.048f - 0.032f * clampUnit (values[quadChorusRate])) * sampleRate * d * d;
}

void KFX_QuadChorus::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    const float u = clampUnit (v);
    switch (index)
    {
        case quadChorusMix:
            // Half of KFX_Chorus's wet gain, because two taps are added per channel. These gains
            // are not ramped and apply from the next block.
            wet = (2.0f * u - u * u) * 0.25f;
            dry = 1.0f - u * u;
            break;
        case quadChorusSync:
        case quadChorusRate: setSweepRate (v, 108.8f); break;
        case quadChorusDepth: updateDepth(); break;
        case quadChorusPreDelay: setPreDelay (u); break;
        case quadChorusTone:
            // The middle is the most open setting. Up to 0.5 the low-pass opens, its coefficient
            // at 44.1 kHz going from 0.09 to 0.998; above that the high-pass starts at 0.001 and
            // rises to 0.18 at full.
            highPass = u > 0.5f;
            toneCoefficient = filterCoefficient (highPass ? ((u - 0.5f) * (u - 0.5f) * 32000.0f + 50.0f) / sampleRate
                                                          : (u * u * 160000.0f + 4000.0f) / sampleRate);
            break;
        // Runs from -0.01 to -0.24. Four taps are summed into the loop, so the largest total is
        // 0.96 before the tone filter; a wider range would pass 1.
        case quadChorusFeedback: feedback = -0.01f - 0.23f * u; break;
        default: break;
    }
}

void KFX_QuadChorus::process (float* samples, int frames, double, char* inputSilent)
{
    if (! line.ready() || ! runTail (frames, inputSilent))
        return;
    const int n = line.length;
    float* data = line.data.data();
    const float c = toneCoefficient;

    for (int i = 0; i < frames; ++i)
    {
        if (--countdown <= 0)
        {
            phaseLeft += phaseStep;
            if (phaseLeft > 2.0f)
                phaseLeft -= 2.0f;
            phaseRight += 1.41f * phaseStep;
            if (phaseRight > 2.0f)
                phaseRight -= 2.0f;
            const float tl = triangle (phaseLeft), tr = triangle (phaseRight);
            // The paired taps mirror each other: with depth 400 and tl 0.25 they sit 100 and 300
            // frames past the pre-delay, so one rises in pitch while the other falls.
            left1.aim (preDelay + depth * tl, line.write, n, updateInterval);
            left2.aim (preDelay + depth * (1.0f - tl), line.write, n, updateInterval);
            right1.aim (preDelay + depth * tr, line.write, n, updateInterval);
            right2.aim (preDelay + depth * (1.0f - tr), line.write, n, updateInterval);
            countdown = updateInterval;
        }
        const float inL = samples[2 * i], inR = samples[2 * i + 1];
        const float sL = left1.read (data) + left2.read (data);
        const float sR = right1.read (data) + right2.read (data);
        samples[2 * i] = sL * wet + inL * dry;
        samples[2 * i + 1] = sR * wet + inR * dry;
        left1.advance (n);
        left2.advance (n);
        right1.advance (n);
        right2.advance (n);

        // h is the high-pass output, taken from last frame's states. The band state must be
        // updated before the low state, which uses the new value. From rest with input 1 and c =
        // 0.5: h = 1, band = 0.5, low = 0.25.
        const float h = inL + inR - lowState - bandState + (sL + sR) * feedback;
        bandState += c * h;
        lowState += c * bandState;
        line.push (highPass ? h : lowState);
    }
}

//==============================================================================
const KFX::Names spaceChorusNames { "Space Chorus", { "Mix", "", "Rate", "Depth", "Pre Del", "Crossover" } };
constexpr KFX::TextTable spaceChorusTexts = fx::textTable ({ { spaceChorusPreDelay, preDelayText } });

KFX_SpaceChorus::KFX_SpaceChorus() noexcept : ModulatedChorus (spaceChorusNames, &spaceChorusTexts)
{
    reapplyParameters();
    wet = wetTarget;
    dry = dryTarget;
}

void KFX_SpaceChorus::setSampleRate (float fs)
{
    if (! acceptSampleRate (fs))
        return;
    left.reset();
    right.reset();
    phase = 0.0f;
    lowLeft = bandLeft = lowRight = bandRight = 0.0f;
    countdown = 1;
    // Both lines need equal lengths, because process wraps both taps with the left line's length.
    lineLeft.prepare ((int) (0.1f * fs));
    lineRight.prepare ((int) (0.1f * fs));
    reapplyParameters();
    wet = wetTarget;
    dry = dryTarget;
}

void KFX_SpaceChorus::updateDepth() noexcept
{
    // Even at depth 0 the factor is 0.3, squared to 0.09, so the taps keep moving: about 190
    // frames at 44.1 kHz with the rate setting at 0.
    const float d = 0.7f * clampUnit (values[spaceChorusDepth]) + 0.3f;
    depth = (0.048f - 0.032f * clampUnit (values[spaceChorusRate])) * sampleRate * d * d;
}

void KFX_SpaceChorus::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    const float u = clampUnit (v);
    switch (index)
    {
        case spaceChorusMix:
            wetTarget = u;
            dryTarget = 1.0f - u * u;
            break;
        case spaceChorusSync:
        case spaceChorusRate: setSweepRate (v, 116.352f); break;
        case spaceChorusDepth: updateDepth(); break;
        case spaceChorusPreDelay: setPreDelay (u); break;
        // Squaring gives finer steps at the low end: at 44.1 kHz, u = 0.5 gives 2550 / 44100,
        // about 0.058.
        case spaceChorusCrossover: crossover = filterCoefficient ((10000.0f * u * u + 50.0f) / sampleRate); break;
        default: break;
    }
}

void KFX_SpaceChorus::process (float* samples, int frames, double, char* inputSilent)
{
    if (! lineLeft.ready() || ! lineRight.ready() || ! runTail (frames, inputSilent))
        return;
    const float wetStep = rampStep (wet, wetTarget, frames);
    const float dryStep = rampStep (dry, dryTarget, frames);
    const int n = lineLeft.length;
    float* dataL = lineLeft.data.data();
    float* dataR = lineRight.data.data();
    const float c = crossover;

    for (int i = 0; i < frames; ++i)
    {
        if (--countdown <= 0)
        {
            phase += phaseStep;
            if (phase > 2.0f)
                phase -= 2.0f;
            const float t = triangle (phase);
            left.aim (preDelay + depth * t, lineLeft.write, n, updateInterval);
            right.aim (preDelay + depth * (1.0f - t), lineRight.write, n, updateInterval);
            countdown = updateInterval;
        }
        const float l = left.read (dataL);
        const float r = right.read (dataR);
        left.advance (n);
        right.advance (n);

        const float inL = samples[2 * i], inR = samples[2 * i + 1];
        // Only the highs enter the line; the lows remain in lowLeft and reach the output
        // undelayed.
        const float hL = inL - lowLeft - bandLeft;
        bandLeft += c * hL;
        lowLeft += c * bandLeft;
        const float hR = inR - lowRight - bandRight;
        bandRight += c * hR;
        lowRight += c * bandRight;
        lineLeft.push (hL);
        lineRight.push (hR);

        wet += wetStep;
        dry += dryStep;
        // The delayed highs enter the two outputs with opposite signs, so they cancel when the
        // channels are summed to mono, leaving the lows and the dry signal.
        samples[2 * i] = (r - l + lowLeft) * wet + inL * dry;
        samples[2 * i + 1] = (l - r + lowRight) * wet + inR * dry;
    }
}

//==============================================================================
const KFX::Names ensembleNames { "Ensemble", { "Mix", "", "Rate", "Depth", "Shimmer", "Width" } };

KFX_Ensemble::KFX_Ensemble() noexcept : ModulatedChorus (ensembleNames, nullptr) { reapplyParameters(); }

void KFX_Ensemble::setSampleRate (float fs)
{
    if (! acceptSampleRate (fs))
        return;
    tap1.reset();
    tap2.reset();
    tap3.reset();
    phase = 0.0f;
    countdown = 1;
    line.prepare ((int) (0.05f * fs));
    reapplyParameters();
}

void KFX_Ensemble::updateDepth() noexcept
{
    const float d = clampUnit (values[ensembleDepth]);
    // A quarter, not a half, because a tap can reach 3 * depth: 1.5 plus 1 from the slow sine plus
    // 0.5 from full shimmer. That is 18 ms at most, well inside the 50 ms line.
    depth = std::min (0.024f, 0.02f / rate) * sampleRate * 0.25f * d * d;
}

void KFX_Ensemble::setParameter (int index, float v)
{
    if (! storeValue (index, v))
        return;
    const float u = clampUnit (v);
    switch (index)
    {
        case ensembleMix:
            wet = (2.0f * u - u * u) * 0.2f;
            dry = 1.0f - u * u;
            break;
        case ensembleSync:
        case ensembleRate: setSweepRate (v, 169.3247f); break;
        case ensembleDepth: updateDepth(); break;
        case ensembleShimmer: shimmer = 0.25f * u * u; break;
        case ensembleWidth: width = 1.2f * u; break;
        default: break;
    }
}

void KFX_Ensemble::process (float* samples, int frames, double, char* inputSilent)
{
    if (! line.ready() || ! runTail (frames, inputSilent))
        return;
    const int n = line.length;
    float* data = line.data.data();

    for (int i = 0; i < frames; ++i)
    {
        if (--countdown <= 0)
        {
            phase += phaseStep;
            // The shimmer sines multiply the phase by whole numbers (9, 8 and 7), so taking off a
            // full turn leaves them continuous; a fractional factor would make the taps jump here.
            if (phase > fx::twoPi)
                phase -= fx::twoPi;
            const float s = shimmer, d = depth;
            tap1.aim (((std::sin (9.0f * phase) + 1.0f) * s + std::sin (phase) + 1.5f) * d, line.write, n, updateInterval);
            tap2.aim (((std::sin (8.0f * (phase + 2.0f)) + 1.0f) * s + std::sin (phase + 2.0f) + 1.5f) * d, line.write, n, updateInterval);
            tap3.aim (((std::sin (7.0f * (phase + 4.0f)) + 1.0f) * s + std::sin (phase + 4.0f) + 1.0f) * d, line.write, n, updateInterval);
            countdown = updateInterval;
        }
        const float inL = samples[2 * i], inR = samples[2 * i + 1];
        // Pushed before the reads, unlike in the other choruses, because tap3's target can fall to
        // 0: its entry must already hold this frame's input, not the oldest sample.
        line.push (inL + inR);
        const float t1 = tap1.read (data), t2 = tap2.read (data), t3 = tap3.read (data);
        tap1.advance (n);
        tap2.advance (n);
        tap3.advance (n);
        const float sum = t1 + t2 + t3;
        // Added on the left and taken off on the right, so width changes the stereo image but
        // drops out of a mono sum.
        const float spread = (t1 - t2) * width;
        samples[2 * i] = (sum + spread) * wet + inL * dry;
        samples[2 * i + 1] = (sum - spread) * wet + inR * dry;
    }
}
