/*
 * Three phasers share one signal path: the block is split, each channel runs through its own
 * all-pass chain with a coefficient that an LFO sets once per block, and the result is added to
 * the dry signal still held in the frames. Two of them come from one template with free-running
 * sines, and its compile-time flag decides whether a band filter follows the chain; the third
 * takes its movement from a synchronised triangle. Parameter updates write targets and pass the
 * rate on to the LFO, while process smooths only the mix. Chain memories and LFO positions live in
 * the module state and carry over from block to block.
 */
#include "fxmodules/CutoffPosition.h"
#include "fxmodules/FilterSlotSetup.h"
#include "fxmodules/ModuleEntryPoints.h"
#include "fxmodules/ModulationModules.h"

#include "filterengine/FilterTypes.h"

namespace fxlib
{
namespace
{
const char* const pageNames[] = { "." };

const EffectModuleParameterInfo phaser1Parameters[phaserParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 100, 0, 100, 1.0f, 0 },
    { "Rate", EffectUnitPercent, 0, 6, 10, 0, 100, 1.0f, 0 },
};

const EffectModuleParameterInfo phaser2Parameters[phaserParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 100, 0, 100, 1.0f, 0 },
    { "Rate", EffectUnitPercent, 0, 6, 10, 0, 100, 1.0f, 0 },
};

const EffectModuleParameterInfo phaserSyncParameters[phaserParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 100, 0, 100, 1.0f, 0 },
    { "Rate", EffectUnitSyncIndex, 0, 4, 9, 6, 14, 1.0f, 0 },
};

/** Phaser 2's unused band limits: 40 Hz high-passes and 12 kHz low-passes. */
constexpr float phaserHighpassRatio = 2000.0f;
constexpr float phaserLowpassRatio = 600000.0f;

/** Fourteen all-pass stages with one coefficient, each sample through all of them in turn. */
void phaseChannel (AllPassChain& chain, float* samples, float a)
{
    // The stage memories are worked on in a local array and written back after the block, so the
    // next block continues without a break.
    float s[phaserStages];
    for (int k = 0; k < phaserStages; ++k)
        s[k] = chain.s[k];
    for (int n = 0; n < EffectModuleBlockFrames; ++n)
    {
        float x = samples[n];
        for (int k = 0; k < phaserStages; ++k)
        {
            // Each stage computes H(z) = (z^-1 - a) / (1 - a z^-1), which changes phase but not
            // level as long as a stays between -1 and 1. With a = 0.5 and empty memory, an input
            // of 1 gives y = -0.5 and leaves 0.75, which is the next output when the following
            // input is 0.
            const float y = s[k] - (a * x);
            // The memory needs this stage's input and its new output, so it must be updated before
            // x is overwritten with y for the next stage.
            s[k] = x + (a * y);
            x = y;
        }
        samples[n] = x;
    }
    for (int k = 0; k < phaserStages; ++k)
        chain.s[k] = s[k];
}

// Clears both channels' memories, so that nothing of the earlier signal rings on after a reset.
void clearChains (AllPassChain& left, AllPassChain& right)
{
    for (int k = 0; k < phaserStages; ++k)
    {
        left.s[k] = 0.0f;
        right.s[k] = 0.0f;
    }
}

/** The phasers' output: the dry signal plus the phased one, at 0.707. */
void mixPhased (float* frames, const float* phasedL, const float* phasedR, float mix)
{
    for (int n = 0; n < EffectModuleBlockFrames; ++n)
    {
        float& l = frames[2 * n];
        float& r = frames[2 * n + 1];
        // At mix 0 the dry signal passes unchanged. At mix 1 a frequency whose phase came back
        // unchanged reaches 2 * 0.707 = 1.414 times its level, and one that came back inverted
        // cancels, which makes the notches.
        l = ((l + phasedL[n]) * 0.707f * mix) + (l * (1.0f - mix));
        r = ((r + phasedR[n]) * 0.707f * mix) + (r * (1.0f - mix));
    }
}

//==============================================================================
// "Phaser 1" and "Phaser 2": free-running sines a quarter cycle apart.
template <class PhaserState, bool bands>
struct FreePhaserSpec
{
    using State = PhaserState;
    static constexpr int32_t count = phaserParameterCount;
    static constexpr const EffectModuleParameterInfo* parameters() { return bands ? phaser1Parameters : phaser2Parameters; }
    static float* parameterArrays (State& s) { return s.parameters; }

    static void update (State& s, int32_t index)
    {
        auto block = effectParameterBlock (s.parameters, count);
        block.target[index] = mapParameterTarget (parameters()[index], block, index);
        // One call sets the rate for both oscillators, so they keep their distance. The returned
        // increment is stored because reset needs it to restart them.
        if (index == phaserRate)
            s.rateIncrement = setFreeLfoRate (block.target[index], 0.5f, { &s.lfoL, &s.lfoR });
    }

    static void prepare (State& s)
    {
        // The first value is the starting phase in cycles; reset restarts the oscillators from the
        // same 0 and 0.25.
        s.lfoL = { 0.0f, 0.0f, 0.0f, &lfoSine };
        s.lfoR = { 0.25f, 0.0f, 0.0f, &lfoSine };
    }

    static int32_t reset (void* state)
    {
        auto& s = *static_cast<State*> (state);
        if constexpr (bands)
        {
            // Reset only configures the band slots here; their cutoff is a placeholder that
            // process overwrites before the kernels first run.
            setupFilterSlot (&s.bandL, filterTypeBank3, 1, 0, 0.0f, 0.3f, 0.0f);
            setupFilterSlot (&s.bandR, filterTypeBank3, 1, 0, 0.0f, 0.3f, 0.0f);
        }
        else
        {
            const float high = slotCutoffPosition (phaserHighpassRatio);
            const float low = slotCutoffPosition (phaserLowpassRatio);
            setupFilterSlot (&s.highpassL, filterTypeHighpass, 0, 0, high, 0.0f, 0.0f);
            setupFilterSlot (&s.highpassR, filterTypeHighpass, 0, 0, high, 0.0f, 0.0f);
            setupFilterSlot (&s.lowpassL, filterTypeLowpass, 0, 0, low, 0.0f, 0.0f);
            setupFilterSlot (&s.lowpassR, filterTypeLowpass, 0, 0, low, 0.0f, 0.0f);
        }
        clearChains (s.chainL, s.chainR);
        // Both oscillators restart together, with the increment from the last rate update, which
        // restores the quarter-cycle offset exactly.
        restartFreeLfo (s.lfoL, 0.0f, s.rateIncrement);
        restartFreeLfo (s.lfoR, 0.25f, s.rateIncrement);
        // Snapping makes the first block start at the set mix instead of gliding towards it.
        effectModuleSnapParameters (effectParameterBlock (s.parameters, count), count);
        return 0;
    }

    static void process (void* state, void*, float* frames, void*)
    {
        auto& s = *static_cast<State*> (state);
        const auto block = effectParameterBlock (s.parameters, count);
        effectModuleSmoothParameters (block, phaserMix, 1);
        // The LFOs are read once, so the coefficient is constant within a block and moves in steps
        // between blocks.
        const float lL = freeLfoValue (s.lfoL);
        const float lR = freeLfoValue (s.lfoR);

        if constexpr (bands)
        {
            // The band stages move against the all-pass coefficient, every block.
            s.bandL.cutoff = ((1.0f - lL) * 0.5f * 0.34409979f) + 0.19f;
            s.bandL.dirty = 0;
            s.bandL.coefficientFunction (&s.bandL);
            s.bandR.cutoff = ((1.0f - lR) * 0.5f * 0.34409979f) + 0.19f;
            s.bandR.dirty = 0;
            s.bandR.coefficientFunction (&s.bandR);
        }

        // The chains work on these copies, which leaves the dry signal in frames untouched until
        // the final mix needs it.
        float left[EffectModuleBlockFrames], right[EffectModuleBlockFrames];
        splitStereoFrames (frames, left, right);
        phaseChannel (s.chainL, left, phaserCoefficient (lL));
        phaseChannel (s.chainR, right, phaserCoefficient (lR));
        if constexpr (bands)
        {
            // The band filters sit behind the all-pass chains and shape only the phased part, not
            // the dry one.
            s.bandL.blockKernel (&s.bandL, left);
            s.bandR.blockKernel (&s.bandR, right);
        }
        mixPhased (frames, left, right, block.smoothed[phaserMix]);
        // Advancing after the block means that the first block after a reset uses the starting
        // phases themselves.
        freeLfoAdvance (&s.lfoL);
        freeLfoAdvance (&s.lfoR);
    }
};

using Phaser1Spec = FreePhaserSpec<Phaser1State, true>;
using Phaser2Spec = FreePhaserSpec<Phaser2State, false>;
using Phaser1 = ModuleEntryPoints<Phaser1Spec>;
using Phaser2 = ModuleEntryPoints<Phaser2Spec>;

//==============================================================================
struct PhaserSyncSpec
{
    using State = PhaserSyncState;
    static constexpr int32_t count = phaserParameterCount;
    static constexpr const EffectModuleParameterInfo* parameters() { return phaserSyncParameters; }
    static float* parameterArrays (State& s) { return s.parameters; }

    // A rate change is only handed to the LFO as a request here, unlike in settle, which passes
    // the code directly to syncLfoSettle.
    static void update (State& s, int32_t index)
    {
        auto block = effectParameterBlock (s.parameters, count);
        block.target[index] = mapParameterTarget (phaserSyncParameters[index], block, index);
        if (index == phaserRate)
            syncLfoRequest (&s.lfo, syncCodeOf (block.target[index]));
    }

    static void prepare (State& s) { syncLfoSettle (&s.lfo, &lfoTriangle, 0); }

    // Shared by reset and snap: puts the LFO on the code of the current rate target and ends any
    // glide of the mix.
    static void settle (State& s)
    {
        auto block = effectParameterBlock (s.parameters, count);
        syncLfoSettle (&s.lfo, &lfoTriangle, syncCodeOf (block.target[phaserRate]));
        effectModuleSnapParameters (block, count);
    }

    static int32_t reset (void* state)
    {
        auto& s = *static_cast<State*> (state);
        // Only reset clears the chains; snap leaves them alone, so the all-pass memories survive a
        // jump of the parameters.
        clearChains (s.chainL, s.chainR);
        settle (s);
        return 0;
    }

    static void snap (void* state) { settle (*static_cast<State*> (state)); }

    static void process (void* state, void*, float* frames, void*)
    {
        auto& s = *static_cast<State*> (state);
        const auto block = effectParameterBlock (s.parameters, count);
        effectModuleSmoothParameters (block, phaserMix, 1);
        // The LFO is stepped once, before both reads, so the two channels see the same position
        // and differ only by the 0.25 offset. The free-running phasers advance after the block
        // instead.
        syncLfoStep (&s.lfo);
        const float lL = syncLfoValue (&s.sync, &s.lfo, 0.0f);
        const float lR = syncLfoValue (&s.sync, &s.lfo, 0.25f);

        float left[EffectModuleBlockFrames], right[EffectModuleBlockFrames];
        splitStereoFrames (frames, left, right);
        phaseChannel (s.chainL, left, phaserCoefficient (lL));
        phaseChannel (s.chainR, right, phaserCoefficient (lR));
        mixPhased (frames, left, right, block.smoothed[phaserMix]);
    }
};
} // namespace

constexpr EffectModuleDescriptor phaser1Descriptor =
    Phaser1::descriptor ("Phaser 1", 0, pageNames, phaser1StateBytes, &Phaser1::snap, &Phaser1Spec::process, effectModuleNoSync);
constexpr EffectModuleDescriptor phaser2Descriptor =
    Phaser2::descriptor ("Phaser 2", 0, pageNames, phaser2StateBytes, &Phaser2::snap, &Phaser2Spec::process, effectModuleNoSync);
constexpr EffectModuleDescriptor phaserSyncDescriptor = ModuleEntryPoints<PhaserSyncSpec>::descriptor (
    "Phaser Sync", 0, pageNames, phaserSyncStateBytes, &PhaserSyncSpec::snap, &PhaserSyncSpec::process, &effectModuleReturnState);

} // namespace fxlib
