/*
 * Sweeps the cutoff of a high-pass or low-pass filter between two frequency positions with an
 * oscillator. SweepSpec uses a free-running sine oscillator per channel and filters whole blocks;
 * SyncSpec uses one triangle oscillator tied to sync data for both channels and filters sample by
 * sample. In both, process smooths parameters, turns the oscillator value into a cutoff, retunes
 * the left and right slots and then blends filtered with dry sound. The cutoff is thus fixed
 * within a block, and resonance changes have to reach the slots before the retuning to count in
 * that block.
 */
#include "fxmodules/FilterModules.h"
#include "fxmodules/FilterSlotSetup.h"
#include "fxmodules/ModuleEntryPoints.h"

#include "filterengine/FilterTypes.h"

namespace fxlib
{
namespace
{
const char* const pageNames[] = { "." };

// The order of rows matters beyond lookup: process smooths runs of neighbouring parameters, from
// the mix up to the resonance or the high frequency, and leaves out the rate at the end.
const EffectModuleParameterInfo highpassSweepParameters[sweepParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 80, 0, 100, 1.0f, 0 },      { "LowFreq", EffectUnitPercent, 0, 1, 50, 0, 100, 1.0f, 0 },
    { "HiFreq", EffectUnitPercent, 0, 1, 100, 0, 100, 1.0f, 0 }, { "Res", EffectUnitPercent, 0, 2, 33, 0, 100, 1.0f, 0 },
    { "Rate", EffectUnitPercent, 0, 6, 10, 0, 100, 1.0f, 0 },
};

const EffectModuleParameterInfo lowpassSweepParameters[sweepParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 80, 0, 100, 1.0f, 0 },      { "LowFreq", EffectUnitPercent, 0, 1, 0, 0, 100, 1.0f, 0 },
    { "HiFreq", EffectUnitPercent, 0, 1, 100, 0, 100, 1.0f, 0 }, { "Res", EffectUnitPercent, 0, 2, 33, 0, 100, 1.0f, 0 },
    { "Rate", EffectUnitPercent, 0, 6, 10, 0, 100, 1.0f, 0 },
};

// Here the rate is an index from 1 to 15, turned into a sync code by syncCodeOf, rather than the
// percentage of the free sweeps.
const EffectModuleParameterInfo highpassSyncParameters[sweepParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 100, 0, 100, 1.0f, 0 },     { "LowFreq", EffectUnitPercent, 0, 1, 0, 0, 100, 1.0f, 0 },
    { "HiFreq", EffectUnitPercent, 0, 2, 100, 0, 100, 1.0f, 0 }, { "Res", EffectUnitPercent, 0, 3, 50, 0, 100, 1.0f, 0 },
    { "Rate", EffectUnitSyncIndex, 0, 4, 9, 1, 15, 1.0f, 0 },
};

const EffectModuleParameterInfo lowpassSyncParameters[sweepParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 100, 0, 100, 1.0f, 0 },     { "LowFreq", EffectUnitPercent, 0, 1, 0, 0, 100, 1.0f, 0 },
    { "HiFreq", EffectUnitPercent, 0, 2, 100, 0, 100, 1.0f, 0 }, { "Res", EffectUnitPercent, 0, 3, 50, 0, 100, 1.0f, 0 },
    { "Rate", EffectUnitSyncIndex, 0, 4, 9, 1, 15, 1.0f, 0 },
};

/** The cutoff of an oscillator value v (-1..1) between the two sweep ends. */
inline float sweepPosition (float v, float lo, float hi)
{
    // Maps -1..1 to 0..1 and interpolates before converting to a cutoff. With lo = 0.2, hi = 0.8
    // and v = 0.5, w is 0.75 and the position 0.65. Nothing requires lo to be below hi; swapped
    // ends just turn the sweep round.
    const float w = (v + 1.0f) / 2.0f;
    return sweepCutoff (((1.0f - w) * lo) + (w * hi));
}

/** New coefficients for a cutoff, whatever the slot's mark. */
inline void retune (FilterSlot& slot, float cutoff)
{
    // The mark is cleared because the coefficients are computed right here. This also picks up a
    // resonance that writeResonance has just stored, so its mark needs no separate handling.
    slot.cutoff = cutoff;
    slot.dirty = 0;
    slot.coefficientFunction (&slot);
}

//==============================================================================
template <bool lowpass>
struct SweepSpec
{
    using State = SweepFilterState;
    static constexpr int32_t count = sweepParameterCount;
    static constexpr FilterType type = lowpass ? filterTypeLowpass : filterTypeHighpass;
    static constexpr const EffectModuleParameterInfo* parameters() { return lowpass ? lowpassSweepParameters : highpassSweepParameters; }
    static float* parameterArrays (State& s) { return s.parameters; }

    // The low-pass gets a scaled-down resonance, the high-pass the plain value. Slots should
    // receive resonance through this function so that both paths agree.
    static float slotResonance (float res) { return lowpass ? lowpassSweepResonanceScale * res : res; }

    static void update (State& s, int32_t index)
    {
        auto block = effectParameterBlock (s.parameters, count);
        block.target[index] = mapParameterTarget (parameters()[index], block, index);
        // The increment is kept in the state because reset needs it to restart the oscillators at
        // the current rate. The rate is not smoothed, so it takes effect as soon as it is set.
        if (index == sweepRate)
            s.rateIncrement = setFreeLfoRate (block.target[index], 0.5f, { &s.lfoL, &s.lfoR });
    }

    static void prepare (State& s)
    {
        // Selects the sine for both oscillators; reset passes no waveform when it restarts them,
        // so it relies on this having been done.
        s.lfoL = { 0.0f, 0.0f, 0.0f, &lfoSine };
        s.lfoR = { 0.0f, 0.0f, 0.0f, &lfoSine };
    }

    static void writeResonance (State& s)
    {
        // Reads the smoothed value, so callers must smooth or snap first.
        const float r = slotResonance (effectParameterBlock (s.parameters, count).smoothed[sweepResonance]);
        for (FilterSlot* slot : { &s.slotL, &s.slotR })
        {
            slot->resonance = r;
            slot->dirty = 1;
        }
    }

    static int32_t reset (void* state)
    {
        auto& s = *static_cast<State*> (state);
        auto block = effectParameterBlock (s.parameters, count);
        // Cutoff and resonance are provisional here: writeResonance below stores the scaled
        // resonance, and process retunes both slots before their kernels run.
        for (FilterSlot* slot : { &s.slotL, &s.slotR })
            setupFilterSlot (slot, type, 1, 0, block.target[sweepLowFrequency], block.target[sweepResonance], 0.0f);
        restartFreeLfo (s.lfoL, 0.0f, s.rateIncrement);
        restartFreeLfo (s.lfoR, 0.0f, s.rateIncrement);
        effectModuleSnapParameters (block, count);
        writeResonance (s);
        return 0;
    }

    // Leaves the oscillators running where they are; only reset restarts them.
    static void snap (void* state)
    {
        auto& s = *static_cast<State*> (state);
        effectModuleSnapParameters (effectParameterBlock (s.parameters, count), count);
        writeResonance (s);
    }

    static void process (void* state, void*, float* frames, void*)
    {
        auto& s = *static_cast<State*> (state);
        const auto block = effectParameterBlock (s.parameters, count);
        const float resonance = block.smoothed[sweepResonance];
        // The last argument is a count; starting from the mix at index 0, sweepResonance + 1
        // covers the first four parameters and stops before the rate.
        effectModuleSmoothParameters (block, sweepMix, sweepResonance + 1);
        if (block.smoothed[sweepResonance] != resonance)
            writeResonance (s);
        const float mix = block.smoothed[sweepMix];
        const float lo = block.smoothed[sweepLowFrequency];
        const float hi = block.smoothed[sweepHighFrequency];

        retune (s.slotL, sweepPosition (freeLfoValue (s.lfoL), lo, hi));
        retune (s.slotR, sweepPosition (freeLfoValue (s.lfoR), lo, hi));

        // The filters work on copies, so frames still holds the dry signal when blendStereoFrames
        // mixes the two.
        float left[EffectModuleBlockFrames], right[EffectModuleBlockFrames];
        splitStereoFrames (frames, left, right);
        s.slotL.blockKernel (&s.slotL, left);
        s.slotR.blockKernel (&s.slotR, right);
        blendStereoFrames (frames, left, right, mix);
        // Advancing comes last, so the first block after a reset uses the oscillators' starting
        // value.
        freeLfoAdvance (&s.lfoL);
        freeLfoAdvance (&s.lfoR);
    }
};

//==============================================================================
// The high-pass smooths "Res" and hands it on as it is; the ladder low-pass takes 0.84 of the
// target at once.
template <bool lowpass>
struct SyncSpec
{
    using State = SyncFilterState;
    static constexpr int32_t count = sweepParameterCount;
    // The low-pass uses a ladder filter here, not the type used by the free sweep.
    static constexpr FilterType type = lowpass ? filterTypeLadder3 : filterTypeHighpass;
    static constexpr const EffectModuleParameterInfo* parameters() { return lowpass ? lowpassSyncParameters : highpassSyncParameters; }
    static float* parameterArrays (State& s) { return s.parameters; }

    // Takes the value as an argument because the two variants have different sources: the smoothed
    // value for the high-pass, the scaled target for the low-pass.
    static void writeResonance (State& s, float r)
    {
        for (FilterSlot* slot : { &s.slotL, &s.slotR })
        {
            slot->resonance = r;
            slot->dirty = 1;
        }
    }

    static void update (State& s, int32_t index)
    {
        auto block = effectParameterBlock (s.parameters, count);
        block.target[index] = mapParameterTarget (parameters()[index], block, index);
        // A new rate is only requested from the oscillator, whereas settle imposes it directly.
        // The low-pass resonance goes straight to the slots and is picked up by the next retune.
        if (index == sweepRate)
            syncLfoRequest (&s.lfo, syncCodeOf (block.target[index]));
        else if (lowpass && index == sweepResonance)
            writeResonance (s, lowpassSweepResonanceScale * block.target[index]);
    }

    // Gives the oscillator its triangle and a defined state with code 0, until settle applies the
    // code of the actual rate.
    static void prepare (State& s) { syncLfoSettle (&s.lfo, &lfoTriangle, 0); }

    // Shared end of reset and snap. The low-pass is left out of the resonance write because update
    // or reset has already stored its scaled value in the slots.
    static void settle (State& s)
    {
        auto block = effectParameterBlock (s.parameters, count);
        effectModuleSnapParameters (block, count);
        if constexpr (! lowpass)
            writeResonance (s, block.smoothed[sweepResonance]);
        syncLfoSettle (&s.lfo, &lfoTriangle, syncCodeOf (block.target[sweepRate]));
    }

    static int32_t reset (void* state)
    {
        auto& s = *static_cast<State*> (state);
        auto block = effectParameterBlock (s.parameters, count);
        // The low-pass value must be scaled already at this point, since settle will not correct
        // it afterwards.
        const float r = lowpass ? lowpassSweepResonanceScale * block.target[sweepResonance] : block.target[sweepResonance];
        for (FilterSlot* slot : { &s.slotL, &s.slotR })
            setupFilterSlot (slot, type, 1, 0, block.target[sweepLowFrequency], r, 0.0f);
        settle (s);
        return 0;
    }

    static void snap (void* state) { settle (*static_cast<State*> (state)); }

    static void process (void* state, void*, float* frames, void*)
    {
        auto& s = *static_cast<State*> (state);
        const auto block = effectParameterBlock (s.parameters, count);
        // Covers the mix and the two sweep ends; resonance is handled separately because just the
        // high-pass smooths it.
        effectModuleSmoothParameters (block, sweepMix, sweepHighFrequency + 1);
        if constexpr (! lowpass)
        {
            const float before = block.smoothed[sweepResonance];
            effectModuleSmoothParameters (block, sweepResonance, 1);
            if (block.smoothed[sweepResonance] != before)
                writeResonance (s, block.smoothed[sweepResonance]);
        }
        const float mix = block.smoothed[sweepMix];

        // The oscillator steps before it is read, the reverse of the free sweep, which reads first
        // and advances at the end.
        syncLfoStep (&s.lfo);
        const float cutoff =
            sweepPosition (syncLfoValue (&s.sync, &s.lfo, 0.0f), block.smoothed[sweepLowFrequency], block.smoothed[sweepHighFrequency]);
        // Both slots get the same cutoff, so left and right sweep together; two slots are still
        // needed because each channel has its own filter memory.
        retune (s.slotL, cutoff);
        retune (s.slotR, cutoff);

        for (int n = 0; n < EffectModuleBlockFrames; ++n)
        {
            float& l = frames[2 * n];
            float& r = frames[2 * n + 1];
            // l and r refer to the output itself, so the kernels run on copies and the dry sample
            // survives for the blend. At mix = 0.8 the result is 0.2 dry plus 0.8 filtered.
            float filteredL = l, filteredR = r;
            s.slotL.sampleKernel (&s.slotL, &filteredL);
            s.slotR.sampleKernel (&s.slotR, &filteredR);
            l = ((1.0f - mix) * l) + (mix * filteredL);
            r = ((1.0f - mix) * r) + (mix * filteredR);
        }
    }
};

template <class Spec>
constexpr EffectModuleDescriptor sweepDescriptor (const char* name, uint64_t stateBytes, EffectQuerySync querySync)
{
    // The sync query is the one entry that differs in kind between the two families, so it is
    // passed in along with name and size.
    return ModuleEntryPoints<Spec>::descriptor (name, 0, pageNames, stateBytes, &Spec::snap, &Spec::process, querySync);
}
} // namespace

constexpr EffectModuleDescriptor highpassSweepDescriptor =
    sweepDescriptor<SweepSpec<false>> ("HP Filter Sweep", sweepFilterStateBytes, effectModuleNoSync);
constexpr EffectModuleDescriptor lowpassSweepDescriptor =
    sweepDescriptor<SweepSpec<true>> ("LP Filter Sweep", sweepFilterStateBytes, effectModuleNoSync);
// The synced pair supplies a query function where the free sweeps have effectModuleNoSync, since
// their process passes s.sync to the oscillator and none of SyncSpec's methods fills it.
constexpr EffectModuleDescriptor highpassSyncDescriptor =
    sweepDescriptor<SyncSpec<false>> ("HP Filter Sync", highpassSyncFilterStateBytes, &effectModuleReturnState);
constexpr EffectModuleDescriptor lowpassSyncDescriptor =
    sweepDescriptor<SyncSpec<true>> ("LP Filter Sync", lowpassSyncFilterStateBytes, &effectModuleReturnState);

} // namespace fxlib
