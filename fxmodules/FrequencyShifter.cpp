/*
 * Shifts all frequencies of a stereo signal by the same number of hertz, so harmonic ratios
 * change. process low-passes each channel, sends copies through two all-pass chains that end 90
 * degrees apart, and multiplies them by two oscillators; the sum and difference of the products
 * are the signals A and B, shifted in opposite directions, then panned and blended with the dry
 * input. update sets the oscillator increments from targets, and process glides to them sample by
 * sample. The pan and gain weights come from smoothed values, so they are recomputed after a snap
 * and whenever one of those values moves.
 */
#include "fxmodules/CutoffPosition.h"
#include "fxmodules/FilterSlotSetup.h"
#include "fxmodules/ModuleEntryPoints.h"
#include "fxmodules/ModulationModules.h"

#include "filterengine/FilterTypes.h"

#include <cmath>

namespace fxlib
{
namespace
{
const char* const pageNames[] = { "." };

// Rows are read by parameter index, so the unnamed ones must stay in place to keep later rows,
// such as the gains, aligned.
const EffectModuleParameterInfo shifterParameters[shifterParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 100, 0, 100, 1.0f, 0 },
    { "Frequency", EffectUnitPercent, 0, 3, 0, -1000, 1000, 1.0f, 0 },
    { "Async", EffectUnitPercent, 0, 3, 0, 0, 1000, 1.0f, 0 },
    { "", EffectUnitNone, 0, 7, 0, 0, 0, 1.0f, 0 },
    { "", EffectUnitNone, 0, 7, 0, 0, 0, 1.0f, 0 },
    { "A Pan", EffectUnitPercent, 0, 2, 0, 0, 100, 1.0f, 0 },
    { "B Pan", EffectUnitPercent, 0, 2, 100, 0, 100, 1.0f, 0 },
    { "", EffectUnitNone, 0, 7, 0, 0, 0, 1.0f, 0 },
    { "", EffectUnitNone, 0, 7, 0, 0, 0, 1.0f, 0 },
    { "A Gain", EffectUnitPercent, 0, 2, 75, 0, 100, 1.0f, 0 },
    { "B Gain", EffectUnitPercent, 0, 2, 75, 0, 100, 1.0f, 0 },
    { "", EffectUnitNone, 0, 7, 0, 0, 0, 1.0f, 0 },
};

// All-pass constants of the two chains, in stage order: 90 degrees apart across the band.
const float inPhaseConstants[allpassChainStages] = { 60281.367f, 17563.03f, 5345.7114f, 1631.5994f, 491.68674f, 126.92355f };
const float quadratureConstants[allpassChainStages] = { 32116.947f, 9678.524f, 2954.0447f, 899.13135f, 261.96295f, 37.75923f };

/** Band limit ahead of the split: 10 kHz. */
constexpr float shifterLowpassRatio = 500000.0f;

/** frequencyShiftCurve at position p, held inside the table (NaN reads the first entry). */
float shiftCurveRead (float p)
{
    if (! (p > 0.0f))
        p = 0.0f;
    // One short of the last index, so that i + 1 stays inside the table. p = 2.25 reads 0.75 of
    // entry 2 plus 0.25 of entry 3.
    const float top = static_cast<float> (effectModuleCurveEntries - 2);
    if (p > top)
        p = top;
    const int32_t i = static_cast<int32_t> (p);
    const float f = p - static_cast<float> (i);
    return ((1.0f - f) * frequencyShiftCurve[i]) + (f * frequencyShiftCurve[i + 1]);
}

void computeShift (FrequencyShifterState& s)
{
    const auto block = effectParameterBlock (s.parameters, shifterParameterCount);
    const float f = block.target[shifterFrequency];
    // This is 10.24 * f * f, so small settings move finely through the table: f = 1 reads at
    // 10.24, f = 5 and f = -5 both at 256. The sign lost by squaring is put back below.
    const float p = f * 0.01f * f * 1024.0f;
    const float sign = f < 0.0f ? -1.0f : 1.0f;
    s.incrementA = shiftCurveRead (p) * sign * 0.0625f;
    // Async slows only the second oscillator: 0 leaves both increments equal, 10 halves this one.
    s.incrementB = (1.0f - (0.05f * block.target[shifterAsync])) * s.incrementA;
}

void computeWeights (FrequencyShifterState& s)
{
    const auto block = effectParameterBlock (s.parameters, shifterParameterCount);
    const float panA = block.smoothed[shifterPanA], panB = block.smoothed[shifterPanB];
    const float gainA = block.smoothed[shifterGainA], gainB = block.smoothed[shifterGainB];
    s.weightAL = (1.0f - panA) * 2.0f * gainA;
    s.weightAR = panA * 2.0f * gainA;
    s.weightBL = (1.0f - panB) * 2.0f * gainB;
    s.weightBR = panB * 2.0f * gainB;
}

/** Six first-order all-pass stages in series over 64 samples, in place. */
void allpassChain (float* samples, float* memories, const float* coefficients)
{
    for (int n = 0; n < EffectModuleBlockFrames; ++n)
    {
        float x = samples[n];
        for (int k = 0; k < allpassChainStages; ++k)
        {
            const float a = coefficients[k];
            // The memory holds a * y + x, all that the next sample needs from this one. The gain
            // is 1 at every frequency and only the phase turns. Memories belong to one chain of
            // one channel, while coefficients can be shared between channels.
            const float y = memories[k] - (a * x);
            memories[k] = (a * y) + x;
            x = y;
        }
        samples[n] = x;
    }
}

// Negative increments run the phase backwards, hence the range from -1 to 1. One correction is
// enough only while an increment stays below a full cycle per sample; 1.25 becomes 0.25.
inline float wrapShiftPhase (float phase)
{
    if (phase >= 1.0f)
        return phase - 1.0f;
    if (phase <= -1.0f)
        return phase + 1.0f;
    return phase;
}

struct ShifterSpec
{
    using State = FrequencyShifterState;
    static constexpr int32_t count = shifterParameterCount;
    static constexpr const EffectModuleParameterInfo* parameters() { return shifterParameters; }
    static float* parameterArrays (State& s) { return s.parameters; }

    static void update (State& s, int32_t index)
    {
        auto block = effectParameterBlock (s.parameters, count);
        block.target[index] = mapParameterTarget (shifterParameters[index], block, index);
        if (index == shifterFrequency || index == shifterAsync)
        {
            // Async back at 0 puts the oscillators a quarter cycle apart again.
            if (block.target[shifterAsync] == 0.0f && block.smoothed[shifterAsync] != 0.0f)
            {
                s.phaseA = 0.0f;
                s.phaseB = 0.25f;
            }
            // process does not smooth Async, so this entry remembers the value last applied. Going
            // from 3 to 0 realigns the phases once; a later Frequency change finds 0 here and
            // leaves them running.
            block.smoothed[shifterAsync] = block.target[shifterAsync];
            computeShift (s);
        }
    }

    static void prepare (State& s)
    {
        // The realignment test reads the Async entries before the defaults reach them.
        auto block = effectParameterBlock (s.parameters, count);
        block.target[shifterAsync] = 0.0f;
        block.smoothed[shifterAsync] = 0.0f;
        // computeShift reads both targets whichever of the two settings is updated first, so
        // Frequency needs a defined value as well.
        block.target[shifterFrequency] = 0.0f;
    }

    static int32_t reset (void* state)
    {
        auto& s = *static_cast<State*> (state);
        for (int k = 0; k < allpassChainStages; ++k)
        {
            s.inPhaseCoefficients[k] = shifterAllpassCoefficient (inPhaseConstants[k]);
            s.quadratureCoefficients[k] = shifterAllpassCoefficient (quadratureConstants[k]);
        }
        computeShift (s);
        s.phaseA = 0.0f;
        s.phaseB = 0.25f;
        for (float* memories : { s.inPhaseL, s.quadratureL, s.inPhaseR, s.quadratureR })
            for (int k = 0; k < allpassChainStages; ++k)
                memories[k] = 0.0f;
        // The ratio counts in units of 0.02 Hz: 500000 * 0.02 = 10000 Hz.
        const float cutoff = slotCutoffPosition (shifterLowpassRatio);
        setupFilterSlot (&s.lowpassL, filterTypeLowpass, 4, 0, cutoff, 0.0f, 0.0f);
        setupFilterSlot (&s.lowpassR, filterTypeLowpass, 4, 0, cutoff, 0.0f, 0.0f);
        // Starting the increments at 0 lets the shift glide in after a reset.
        s.smoothedA = 0.0f;
        s.smoothedB = 0.0f;
        effectModuleSnapParameters (effectParameterBlock (s.parameters, count), count);
        // Has to follow the snap, because the weights are built from the smoothed values.
        computeWeights (s);
        return 0;
    }

    // process recomputes the weights only when a smoothed value moves. Snapped values have already
    // arrived, so without the call here the old weights would stay.
    static void snap (void* state)
    {
        auto& s = *static_cast<State*> (state);
        effectModuleSnapParameters (effectParameterBlock (s.parameters, count), count);
        computeWeights (s);
    }

    static void process (void* state, void*, float* frames, void*)
    {
        auto& s = *static_cast<State*> (state);
        const auto block = effectParameterBlock (s.parameters, count);

        bool weightsChanged = false;
        for (int32_t i : { shifterMix, shifterPanA, shifterGainA, shifterPanB, shifterGainB })
        {
            const float before = block.smoothed[i];
            effectModuleSmoothParameters (block, i, 1);
            // Mix is left out because no weight depends on it.
            weightsChanged = weightsChanged || (i != shifterMix && block.smoothed[i] != before);
        }
        if (weightsChanged)
            computeWeights (s);
        const float mix = block.smoothed[shifterMix];

        float il[EffectModuleBlockFrames], ir[EffectModuleBlockFrames], ql[EffectModuleBlockFrames], qr[EffectModuleBlockFrames];
        splitStereoFrames (frames, il, ir);
        runFilterSlotBlock (&s.lowpassL, il);
        runFilterSlotBlock (&s.lowpassR, ir);
        for (int n = 0; n < EffectModuleBlockFrames; ++n)
        {
            // Copied after the low-pass, so both chains start from the same band-limited signal.
            ql[n] = il[n];
            qr[n] = ir[n];
        }
        allpassChain (il, s.inPhaseL, s.inPhaseCoefficients);
        allpassChain (ql, s.quadratureL, s.quadratureCoefficients);
        allpassChain (ir, s.inPhaseR, s.inPhaseCoefficients);
        allpassChain (qr, s.quadratureR, s.quadratureCoefficients);

        const float glide = effectModuleSampleSmoothing;
        float phaseA = s.phaseA, phaseB = s.phaseB, smoothedA = s.smoothedA, smoothedB = s.smoothedB;
        for (int n = 0; n < EffectModuleBlockFrames; ++n)
        {
            // A quarter cycle apart, the oscillators act as sine and cosine, and the sum and
            // difference below each keep one sideband: a 1000 Hz tone with oscillators at 100 Hz
            // gives 1100 Hz in one and 900 Hz in the other. Async makes the phases drift, and the
            // unwanted sideband is then no longer cancelled.
            const float cA = static_cast<float> (std::sin (static_cast<double> (6.2831855f * phaseA)));
            const float cB = static_cast<float> (std::sin (static_cast<double> (6.2831855f * phaseB)));
            const float aL = (il[n] * cA) + (ql[n] * cB);
            const float bL = (il[n] * cA) - (ql[n] * cB);
            const float aR = (ir[n] * cA) + (qr[n] * cB);
            const float bR = (ir[n] * cA) - (qr[n] * cB);
            const float shiftedL = (bL * s.weightBL) + (aL * s.weightAL);
            const float shiftedR = (bR * s.weightBR) + (aR * s.weightAR);
            // Gliding the increment rather than the phase keeps the oscillators continuous while
            // Frequency changes.
            smoothedA = (glide * smoothedA) + ((1.0f - glide) * s.incrementA);
            phaseA = wrapShiftPhase (phaseA + smoothedA);
            smoothedB = (glide * smoothedB) + ((1.0f - glide) * s.incrementB);
            phaseB = wrapShiftPhase (phaseB + smoothedB);

            float& l = frames[2 * n];
            float& r = frames[2 * n + 1];
            // l and r still hold the unfiltered input here, so the dry part bypasses the low-pass;
            // the 1.25 applies to the wet part only.
            l = (mix * shiftedL * 1.25f) + ((1.0f - mix) * l);
            r = (mix * shiftedR * 1.25f) + ((1.0f - mix) * r);
        }
        s.phaseA = phaseA;
        s.phaseB = phaseB;
        s.smoothedA = smoothedA;
        s.smoothedB = smoothedB;
    }
};

using Shifter = ModuleEntryPoints<ShifterSpec>;
} // namespace

// Puts the stage's 90 degree point at k radians per second, x being the angle per sample. At 44100
// Hz, k = 5345.7114 (about 851 Hz) gives x = 0.121 and a coefficient near 0.886. x must not land
// on pi / 2, where the cosine is zero.
float shifterAllpassCoefficient (float k)
{
    const float x = k / effectModuleSampleRate;
    const float sine = static_cast<float> (std::sin (static_cast<double> (x)));
    const float cosine = static_cast<float> (std::cos (static_cast<double> (x)));
    return (1.0f - sine) / cosine;
}

constexpr EffectModuleDescriptor frequencyShifterDescriptor = Shifter::descriptor (
    "Frequency Shifter", 0, pageNames, sizeof (FrequencyShifterState), &ShifterSpec::snap, &ShifterSpec::process, effectModuleNoSync);

} // namespace fxlib
