// The distortions' shared 4x stage and knee clipper, "Distortion Fuzz" (four driven bands
// saturated at the base rate) and "Distortion Overdrive" (tone band-pass, oversampled
// saturation, tone high-pass and ladder low-pass).

#include "fxmodules/DistortionModules.h"

#include "filterengine/FilterTypes.h"
#include "fxmodules/CutoffPosition.h"
#include "fxmodules/FilterSlotSetup.h"
#include "fxmodules/ModuleEntryPoints.h"

#include <initializer_list>

namespace fxlib
{

// Interpolates linearly from the previous driven sample to the current one and writes four planes
// of EffectModuleBlockFrames, so planes needs room for 256 floats. With a previous value of 0 and
// a driven input of 1, the frame yields 0, 0.25, 0.5 and 0.75; the 1 itself appears as plane 0 of
// the next frame.
void upsampleDriven (const float* frames, int channel, float drive, float& previous, float* planes)
{
    float p = previous;
    for (int n = 0; n < EffectModuleBlockFrames; ++n)
    {
        const float u = drive * frames[2 * n + channel];
        planes[n] = p;
        planes[EffectModuleBlockFrames + n] = (0.75f * p) + (0.25f * u);
        planes[2 * EffectModuleBlockFrames + n] = (0.5f * p) + (0.5f * u);
        planes[3 * EffectModuleBlockFrames + n] = (0.25f * p) + (0.75f * u);
        p = u;
    }
    // The stored value already carries this block's drive, so the next block must not multiply it
    // by its own drive again.
    previous = p;
}

// The tests run from the top down, so each branch relies on v being at or below the edge before
// it. Between the two kneeLow edges the signal passes unchanged, inside a knee a quadratic bends
// it, and past kneeHigh it continues with a slope of 0.001. The negative detector holds its edges
// as positive magnitudes, and the two sides may have different shapes.
float kneeClip (float v, const LevelDetector& positive, const LevelDetector& negative, float positiveClip, float negativeClip)
{
    if (v > positive.kneeHigh)
        return (0.001f * v) + positiveClip;
    if (v > positive.kneeLow)
        return (positive.kneeA * v * v) + (positive.kneeB * v) + positive.kneeC;
    if (v >= -negative.kneeLow)
        return v;
    // This is the positive formula applied to -v and then negated: squaring removes the sign, so
    // just the linear term flips.
    if (v >= -negative.kneeHigh)
        return -((negative.kneeA * v * v) - (negative.kneeB * v) + negative.kneeC);
    return (0.001f * v) - negativeClip;
}

namespace
{
const char* const pageNames[] = { "." };

//==============================================================================
const EffectModuleParameterInfo fuzzParameters[fuzzParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 100, 0, 100, 1.0f, 0 },      { "Drive", EffectUnitPercent, 0, 1, 50, 0, 100, 1.0f, 0 },
    { "Output", EffectUnitPercent, 0, 9, 50, 0, 100, 1.0f, 0 },   { "", EffectUnitNone, 1, 8, 0, 0, 1, 1.0f, 0 },
    { "Low", EffectUnitPercent, 1, 4, 50, 0, 100, 1.0f, 0 },      { "Lo-Mid", EffectUnitPercent, 1, 5, 50, 0, 100, 1.0f, 0 },
    { "High-Mid", EffectUnitPercent, 1, 6, 50, 0, 100, 1.0f, 0 }, { "High", EffectUnitPercent, 1, 7, 50, 0, 100, 1.0f, 0 },
};

struct FuzzBand
{
    float ratio; // corner over 0.02 Hz
    float resonance;
};

// On the 0.02 Hz scale these ratios are 50, 180, 3000 and 7000 Hz. The order has to follow the
// band parameters, because process reads the gain of band b at index fuzzLow + b.
const FuzzBand fuzzBandSettings[fuzzBands] = { { 2500.0f, 0.1f }, { 9000.0f, 0.05f }, { 150000.0f, 0.075f }, { 350000.0f, 0.05f } };

/** Gain of a band at full "Low" .. "High". */
constexpr float fuzzBandGain = 16.0f;

struct FuzzSpec
{
    using State = FuzzState;
    static constexpr int32_t count = fuzzParameterCount;
    static constexpr const EffectModuleParameterInfo* parameters() { return fuzzParameters; }
    static float* parameterArrays (State& s) { return s.parameters; }

    // Writes the target alone; the smoothed value catches up block by block in process. At a
    // setting of 50, m is 0.5, which gives a drive of 2.125, an output of 0.375 and a band gain of
    // 8. The offset of 0.125 keeps some signal flowing into the bands at zero drive.
    static void update (State& s, int32_t index)
    {
        auto block = effectParameterBlock (s.parameters, count);
        const float m = mapParameterTarget (fuzzParameters[index], block, index);
        float target = m;
        switch (index)
        {
            case fuzzDrive: target = (4.0f * m) + 0.125f; break;
            case fuzzOutput: target = (m * m) + (0.25f * m); break;
            case fuzzLow:
            case fuzzLoMid:
            case fuzzHighMid:
            case fuzzHigh: target = fuzzBandGain * m; break;
            default: break;
        }
        block.target[index] = target;
    }

    static void prepare (State&) {}

    // The band corners are fixed, so the filters are set up here and update never has to touch
    // them. The snap makes the next block start at the targets instead of gliding from old values.
    static int32_t reset (void* state)
    {
        auto& s = *static_cast<State*> (state);
        for (int b = 0; b < fuzzBands; ++b)
        {
            const float position = slotCutoffPosition (fuzzBandSettings[b].ratio);
            setupFilterSlot (&s.bandLeft[b], filterTypeBandpass, 1, 0, position, fuzzBandSettings[b].resonance, 0.0f);
            setupFilterSlot (&s.bandRight[b], filterTypeBandpass, 1, 0, position, fuzzBandSettings[b].resonance, 0.0f);
        }
        effectModuleSnapParameters (effectParameterBlock (s.parameters, count), count);
        return 0;
    }

    static void process (void* state, void*, float* frames, void*)
    {
        auto& s = *static_cast<State*> (state);
        const auto block = effectParameterBlock (s.parameters, count);
        block.smoothed[fuzzDrive] = smoothDrive (block.smoothed[fuzzDrive], block.target[fuzzDrive]);
        for (int32_t i : { fuzzDryWet, fuzzOutput, fuzzLow, fuzzLoMid, fuzzHighMid, fuzzHigh })
            block.smoothed[i] = smoothTowards (block.smoothed[i], block.target[i]);

        const float drive = block.smoothed[fuzzDrive];
        const float mix = block.smoothed[fuzzDryWet];
        const float out = block.smoothed[fuzzOutput];

        // The driven signal needs its own buffers because frames must still hold the input for the
        // dry part of the mix.
        float drivenLeft[EffectModuleBlockFrames], drivenRight[EffectModuleBlockFrames];
        for (int n = 0; n < EffectModuleBlockFrames; ++n)
        {
            drivenLeft[n] = frames[2 * n] * drive;
            drivenRight[n] = frames[2 * n + 1] * drive;
        }

        float sumLeft[EffectModuleBlockFrames] = {}, sumRight[EffectModuleBlockFrames] = {};
        for (int b = 0; b < fuzzBands; ++b)
        {
            // The gain acts ahead of the filter and the clipper, so a band control changes how
            // hard its band saturates as well as how loud it is.
            const float gain = block.smoothed[fuzzLow + b];
            float left[EffectModuleBlockFrames], right[EffectModuleBlockFrames];
            for (int n = 0; n < EffectModuleBlockFrames; ++n)
            {
                left[n] = drivenLeft[n] * gain;
                right[n] = drivenRight[n] * gain;
            }
            runFilterSlotBlock (&s.bandLeft[b], left);
            runFilterSlotBlock (&s.bandRight[b], right);
            for (int n = 0; n < EffectModuleBlockFrames; ++n)
            {
                sumLeft[n] += softClip (left[n]);
                sumRight[n] += softClip (right[n]);
            }
        }

        for (int n = 0; n < EffectModuleBlockFrames; ++n)
        {
            // The summed bands are saturated a second time. Output scales the wet part alone, so
            // with mix at 0 the input passes unchanged.
            frames[2 * n] = (out * mix * softClip (sumLeft[n])) + ((1.0f - mix) * frames[2 * n]);
            frames[2 * n + 1] = (out * mix * softClip (sumRight[n])) + ((1.0f - mix) * frames[2 * n + 1]);
        }
    }
};

//==============================================================================
const EffectModuleParameterInfo overdriveParameters[overdriveParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 100, 0, 100, 1.0f, 0 },
    { "Drive", EffectUnitPercent, 0, 0, 50, 0, 100, 1.0f, 0 },
    { "Tone", EffectUnitPercent, 0, 0, 50, 0, 100, 1.0f, 0 },
    { "Output", EffectUnitPercent, 0, 0, 50, 0, 100, 1.0f, 0 },
};

struct OverdriveSpec
{
    using State = OverdriveState;
    static constexpr int32_t count = overdriveParameterCount;
    static constexpr const EffectModuleParameterInfo* parameters() { return overdriveParameters; }
    static float* parameterArrays (State& s) { return s.parameters; }

    // A setting of 50 gives a drive of 32.25 and an output of 0.875. Tone and mix keep the mapped
    // value as it is.
    static void update (State& s, int32_t index)
    {
        auto block = effectParameterBlock (s.parameters, count);
        const float m = mapParameterTarget (overdriveParameters[index], block, index);
        float target = m;
        switch (index)
        {
            case overdriveDrive: target = (64.0f * m) + 0.25f; break;
            case overdriveOutput: target = 1.75f * m; break;
            default: break;
        }
        block.target[index] = target;
    }

    static void prepare (State&) {}

    static int32_t reset (void* state)
    {
        auto& s = *static_cast<State*> (state);
        auto block = effectParameterBlock (s.parameters, count);
        setOversampledLowpass (distortionOversampledCorner);
        // The target is used because the smoothed tone may hold an old value until the snap
        // further down.
        const float t = block.target[overdriveTone];
        setupFilterSlot (&s.toneBandpass, filterTypeBandpass, 1, 1, toneBandpassPosition (t), 0.05f, 0.0f);
        setupFilterSlot (&s.toneHighpass, filterTypeHighpass, 0, 1, toneHighpassPosition (t), 0.1f, 0.0f);
        setupFilterSlot (&s.toneLowpass, filterTypeLadder3, 1, 1, toneLowpassPosition (t), 0.1f, 0.0f);
        s.oversampling = OversamplingStage {};
        effectModuleSnapParameters (block, count);
        writeToneSlots (s, block.smoothed[overdriveTone]);
        return 0;
    }

    // Copying the targets is not enough here. Process rewrites the tone filters just in blocks
    // where the smoothed tone moves, and after a snap it already sits at its target, so the
    // filters would stay at their former positions.
    static void snap (void* state)
    {
        auto& s = *static_cast<State*> (state);
        auto block = effectParameterBlock (s.parameters, count);
        effectModuleSnapParameters (block, count);
        writeToneSlots (s, block.smoothed[overdriveTone]);
    }

    static void process (void* state, void*, float* frames, void*)
    {
        auto& s = *static_cast<State*> (state);
        const auto block = effectParameterBlock (s.parameters, count);
        block.smoothed[overdriveDrive] = smoothDrive (block.smoothed[overdriveDrive], block.target[overdriveDrive]);
        // Kept from before the smoothing so that the filters are rewritten while the tone glides
        // and left alone once it has settled.
        const float tone = block.smoothed[overdriveTone];
        for (int32_t i : { overdriveOutput, overdriveDryWet, overdriveTone })
            block.smoothed[i] = smoothTowards (block.smoothed[i], block.target[i]);
        if (block.smoothed[overdriveTone] != tone)
            writeToneSlots (s, block.smoothed[overdriveTone]);

        const float out = block.smoothed[overdriveOutput];
        const float mix = block.smoothed[overdriveDryWet];

        float dryLeft[EffectModuleBlockFrames], dryRight[EffectModuleBlockFrames];
        splitStereoFrames (frames, dryLeft, dryRight);

        runFilterSlotBlock (&s.toneBandpass, frames);
        runOversamplingStage (s.oversampling, frames, block.smoothed[overdriveDrive], [] (float v) { return softClip (v); });
        runFilterSlotBlock (&s.toneHighpass, frames);
        runFilterSlotBlock (&s.toneLowpass, frames);

        for (int n = 0; n < EffectModuleBlockFrames; ++n)
        {
            // Loud input turns the factor negative and inverts the wet signal: kept as designed.
            const float sum = dryLeft[n] + dryRight[n];
            // Both channels share one factor, taken from the sum of the dry channels. With 0.5 on
            // each side the sum is 1 and the bracket gives 0.3; it crosses zero at a sum of about
            // 1.195. Channels of opposite sign cancel and leave it at 1.
            const float k = (1.0f - (0.7f * sum * sum)) * out * mix;
            frames[2 * n] = (k * frames[2 * n]) + ((1.0f - mix) * dryLeft[n]);
            frames[2 * n + 1] = (k * frames[2 * n + 1]) + ((1.0f - mix) * dryRight[n]);
        }
    }
};

using Fuzz = ModuleEntryPoints<FuzzSpec>;
using Overdrive = ModuleEntryPoints<OverdriveSpec>;
} // namespace

constexpr EffectModuleDescriptor fuzzDescriptor =
    Fuzz::descriptor ("Distortion Fuzz", 0, pageNames, fuzzStateBytes, &Fuzz::snap, &FuzzSpec::process, effectModuleNoSync);
// This descriptor takes the spec's own snap routine, since its filters depend on a parameter; the
// fuzz has no such filters and uses the shared one.
constexpr EffectModuleDescriptor overdriveDescriptor = Overdrive::descriptor (
    "Distortion Overdrive", 0, pageNames, overdriveStateBytes, &OverdriveSpec::snap, &OverdriveSpec::process, effectModuleNoSync);

} // namespace fxlib
