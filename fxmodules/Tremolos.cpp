/*
 * Two tremolos, one free-running and one synced, share a routine that turns a single LFO value per
 * block into a gain gliding from frame to frame. update passes Rate on to the LFO and stores the
 * shape as a drive factor. The gain lives in the state between blocks, so one block continues
 * where the last one ended. Parameters have to be updated before a reset, which takes its rate
 * from them.
 */
#include "fxmodules/ModuleEntryPoints.h"
#include "fxmodules/ModulationModules.h"

#include <algorithm>

namespace fxlib
{
namespace
{
const char* const pageNames[] = { "." };

const EffectModuleParameterInfo tremoloParameters[tremoloParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 100, 0, 100, 1.0f, 0 },
    { "Rate", EffectUnitPercent, 0, 6, 10, 0, 100, 1.0f, 0 },
    { "Sin->Sqr", EffectUnitPercent, 0, 2, 0, 0, 100, 1.0f, 0 },
};

// Shares its index constants and count with the free-running table, so rows must stay in the same
// order. Rate is a sync index from 6 to 14 here, not a percentage.
const EffectModuleParameterInfo tremoloSyncParameters[tremoloParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 100, 0, 100, 1.0f, 0 },
    { "Rate", EffectUnitSyncIndex, 0, 1, 9, 6, 14, 1.0f, 0 },
    { "Sin->Sqr", EffectUnitPercent, 0, 3, 0, 0, 100, 1.0f, 0 },
};

/** Sin->Sqr 0..1 to the drive that pushes the sine towards a square before the clamp. */
inline float shapeDrive (float m) { return (m * 10.0f) + 1.0f; }

/** One block of tremolo from the block's LFO value: one gain for both channels of a frame. */
void tremoloFrames (float* frames, float lfoValue, float drive, float wet, float& gain)
{
    // A drive of 1 leaves the sine as it is. At the full drive of 11 an LFO value beyond about
    // 0.09 either way hits the clamp, so the wave is nearly square.
    const float v = std::clamp (lfoValue * drive, -1.0f, 1.0f);
    // Moves -1..1 to 0..1. The recurrence below settles at a / (1 - modulationGainPole), so the
    // step and pole constants have to be changed together.
    const float a = (v + 1.0f) * 0.5f * modulationGainStep;
    const float dry = 1.0f - wet;
    float g = gain;
    for (int n = 0; n < EffectModuleBlockFrames; ++n)
    {
        // Smooths per frame because the LFO value changes only once per block; without it each new
        // value, above all a square's edge, would be a jump in level.
        g = (g * modulationGainPole) + a;
        // Adding 1e-18 rounds a far smaller g away, and the subtraction then leaves exactly 0; a
        // gain of normal size is unaffected. Build options that let floating-point terms be
        // regrouped would remove the effect.
        g = (g + 1e-18f) - 1e-18f; // flushes vanishing values
        float& left = frames[2 * n];
        float& right = frames[2 * n + 1];
        left = (left * g * wet) + (left * dry);
        right = (right * g * wet) + (right * dry);
    }
    gain = g;
}

//==============================================================================
struct TremoloSpec
{
    using State = TremoloState;
    static constexpr int32_t count = tremoloParameterCount;
    static constexpr const EffectModuleParameterInfo* parameters() { return tremoloParameters; }
    static float* parameterArrays (State& s) { return s.parameters; }

    static void update (State& s, int32_t index)
    {
        auto block = effectParameterBlock (s.parameters, count);
        block.target[index] = mapParameterTarget (tremoloParameters[index], block, index);
        if (index == tremoloRate)
        {
            // The rate is kept in the state as well, since reset restarts the LFO with it.
            s.rate = setFreeLfoRate (block.target[index], 0.65f, { &s.lfo });
        }
        else if (index == tremoloShape)
        {
            // The target now holds the drive, 1 to 11. It is read unsmoothed in the process
            // function, where the gain's own smoothing softens a change.
            block.target[index] = shapeDrive (block.target[index]);
        }
    }

    // Sets the waveform, which reset does not pass when it restarts the LFO.
    static void prepare (State& s) { s.lfo = { 0.0f, 0.0f, 0.0f, &lfoSine }; }

    static int32_t reset (void* state)
    {
        auto& s = *static_cast<State*> (state);
        restartFreeLfo (s.lfo, 0.0f, s.rate);
        // From 0 the wet signal fades in after a reset instead of starting at full level.
        s.gain = 0.0f;
        effectModuleSnapParameters (effectParameterBlock (s.parameters, count), count);
        return 0;
    }
};

using Tremolo = ModuleEntryPoints<TremoloSpec>;

void tremoloProcess (void* state, void*, float* frames, void*)
{
    auto& s = Tremolo::stateOf (state);
    const auto block = Tremolo::parameterBlock (s);
    effectModuleSmoothParameters (block, tremoloMix, 1);
    // The value is read before the LFO advances, so the first block after a reset uses the
    // starting phase.
    tremoloFrames (frames, freeLfoValue (s.lfo), block.target[tremoloShape], block.smoothed[tremoloMix], s.gain);
    freeLfoAdvance (&s.lfo);
}

//==============================================================================
struct TremoloSyncSpec
{
    using State = TremoloSyncState;
    static constexpr int32_t count = tremoloParameterCount;
    static constexpr const EffectModuleParameterInfo* parameters() { return tremoloSyncParameters; }
    static float* parameterArrays (State& s) { return s.parameters; }

    static void update (State& s, int32_t index)
    {
        auto block = effectParameterBlock (s.parameters, count);
        block.target[index] = mapParameterTarget (tremoloSyncParameters[index], block, index);
        // Only requests the new division; syncLfoStep in the process function carries the LFO on
        // from there.
        if (index == tremoloRate)
            syncLfoRequest (&s.lfo, syncCodeOf (block.target[index]));
        else if (index == tremoloShape)
            block.target[index] = shapeDrive (block.target[index]);
    }

    // A zeroed LFO: the first Rate sets every division code at once.
    static void prepare (State& s) { syncLfoSettle (&s.lfo, &lfoSine, 0); }

    // Brings the LFO straight to the target division and snaps the parameters. Reset and snap
    // share it, but only reset also clears the gain, so a snap leaves the current level in place.
    static void settle (State& s)
    {
        auto block = effectParameterBlock (s.parameters, count);
        syncLfoSettle (&s.lfo, &lfoSine, syncCodeOf (block.target[tremoloRate]));
        effectModuleSnapParameters (block, count);
    }

    static int32_t reset (void* state)
    {
        auto& s = *static_cast<State*> (state);
        s.gain = 0.0f;
        settle (s);
        return 0;
    }
};

using TremoloSync = ModuleEntryPoints<TremoloSyncSpec>;

// Used in place of the template's own snap because the LFO has to be settled along with the
// parameters.
void tremoloSyncSnap (void* state) { TremoloSyncSpec::settle (TremoloSync::stateOf (state)); }

void tremoloSyncProcess (void* state, void*, float* frames, void*)
{
    auto& s = TremoloSync::stateOf (state);
    const auto block = TremoloSync::parameterBlock (s);
    effectModuleSmoothParameters (block, tremoloMix, 1);
    // Here the LFO is stepped before its value is read, the reverse of the free-running version.
    syncLfoStep (&s.lfo);
    tremoloFrames (frames, syncLfoValue (&s.sync, &s.lfo, 0.0f), block.target[tremoloShape], block.smoothed[tremoloMix], s.gain);
}
} // namespace

constexpr EffectModuleDescriptor tremoloDescriptor =
    Tremolo::descriptor ("Tremolo", 0, pageNames, sizeof (TremoloState), &Tremolo::snap, &tremoloProcess, effectModuleNoSync);
constexpr EffectModuleDescriptor tremoloSyncDescriptor = TremoloSync::descriptor (
    "Tremolo Sync", 0, pageNames, sizeof (TremoloSyncState), &tremoloSyncSnap, &tremoloSyncProcess, &effectModuleReturnState);

} // namespace fxlib
