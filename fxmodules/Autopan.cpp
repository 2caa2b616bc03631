/*
 * Implements two autopans and an envelope-driven wah, all working on interleaved stereo blocks.
 * The autopans share one gain loop and differ in what drives it: a pair of free-running
 * oscillators, or one tempo-synced oscillator read at two phases half a cycle apart. The wah
 * follows the louder channel's level and moves a band-pass with it on every sample. In each module
 * update turns host values into targets, reset and snap bring the running state in line with them,
 * and the process function carries gains, phases or level over in the state between blocks.
 */
#include "fxmodules/FilterSlotSetup.h"
#include "fxmodules/ModuleEntryPoints.h"
#include "fxmodules/ModulationModules.h"

#include "filterengine/FilterTypes.h"

#include <algorithm>
#include <cmath>

namespace fxlib
{
namespace
{
const char* const pageNames[] = { "." };

const EffectModuleParameterInfo autopanParameters[autopanParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 100, 0, 100, 1.0f, 0 },
    { "Rate", EffectUnitPercent, 0, 6, 10, 0, 100, 1.0f, 0 },
};

// Rate is a sync index from 1 to 15 here, where the free-running autopan takes a percentage.
const EffectModuleParameterInfo autopanSyncParameters[autopanParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 100, 0, 100, 1.0f, 0 },
    { "Rate", EffectUnitSyncIndex, 0, 1, 9, 1, 15, 1.0f, 0 },
};

const EffectModuleParameterInfo autoWahParameters[autoWahParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 100, 0, 100, 1.0f, 0 },    { "Res", EffectUnitPercent, 0, 1, 75, 0, 100, 1.0f, 0 },
    { "Attack", EffectUnitPercent, 0, 2, 30, 0, 100, 1.0f, 0 }, { "Rels", EffectUnitPercent, 0, 3, 30, 0, 100, 1.0f, 0 },
    { "Center", EffectUnitPercent, 0, 4, 50, 0, 100, 1.0f, 0 }, { "Sens", EffectUnitPercent, 0, 4, 50, 0, 100, 1.0f, 0 },
};

/** The per-frame pan of both autopans: each channel's gain glides towards its oscillator's
    level, the block's value held for all 64 frames. */
void autopanFrames (float* frames, float f, float g, float mix, float& gainL, float& gainR)
{
    // Maps an oscillator value from -1..1 to a level from 0 to 1, so that 0 gives 0.5. Both steps
    // are computed once because the oscillator value stays fixed for the block.
    const float stepL = ((f + 1.0f) * 0.5f) * modulationGainStep;
    const float stepR = ((g + 1.0f) * 0.5f) * modulationGainStep;
    const float dry = 1.0f - mix;
    float gl = gainL, gr = gainR;
    for (int n = 0; n < EffectModuleBlockFrames; ++n)
    {
        // One-pole smoothing turns the block-wise oscillator steps into a continuous gain; applied
        // directly, they would be heard as a click at block boundaries.
        gl = (modulationGainPole * gl) + stepL;
        gr = (modulationGainPole * gr) + stepR;
        const float left = frames[2 * n];
        const float right = frames[2 * n + 1];
        // With left = 1, a gain of 0.2 and a mix of 0.5 this gives 0.1 + 0.5 = 0.6; the dry share
        // is not panned.
        frames[2 * n] = (left * gl * mix) + (left * dry);
        frames[2 * n + 1] = (right * gr * mix) + (right * dry);
    }
    // Handed back to the state so the next block goes on from the same gain.
    gainL = gl;
    gainR = gr;
}

//==============================================================================
struct AutopanSpec
{
    using State = AutopanState;
    static constexpr int32_t count = autopanParameterCount;
    static constexpr const EffectModuleParameterInfo* parameters() { return autopanParameters; }
    static float* parameterArrays (State& s) { return s.parameters; }

    static void update (State& s, int32_t index)
    {
        auto block = effectParameterBlock (s.parameters, count);
        block.target[index] = mapParameterTarget (autopanParameters[index], block, index);
        // The rate acts on both oscillators directly instead of through smoothing. The increment
        // is kept as well because reset rebuilds the oscillators and needs it to restore their
        // speed.
        if (index == autopanRate)
            s.rateIncrement = setFreeLfoRate (block.target[index], 0.65f, { &s.left, &s.right });
    }

    // Gives both oscillators a waveform and a standstill rate before update sets a rate on them.
    static void prepare (State& s)
    {
        s.left = { 0.0f, 0.0f, 0.0f, &lfoSine };
        s.right = { 0.0f, 0.0f, 0.0f, &lfoSine };
    }

    static int32_t reset (void* state)
    {
        auto& s = *static_cast<State*> (state);
        const float increment = s.rateIncrement;
        // The second value is the advance for a whole block of 64 frames, the third that for one
        // frame: an increment of 0.001 gives 0.064 per block.
        s.left = { 0.0f, increment * 64.0f, increment, &lfoSine };
        s.right = { 0.5f, increment * 64.0f, increment, &lfoSine };
        // Starting from zero lets the panned signal fade in after a reset.
        s.gainL = 0.0f;
        s.gainR = 0.0f;
        effectModuleSnapParameters (effectParameterBlock (s.parameters, count), count);
        return 0;
    }
};

using Autopan = ModuleEntryPoints<AutopanSpec>;

void autopanProcess (void* state, void*, float* frames, void*)
{
    auto& s = Autopan::stateOf (state);
    const auto block = Autopan::parameterBlock (s);
    effectModuleSmoothParameters (block, autopanMix, 1);
    // Both values are read before the oscillators advance, so the first block after a reset uses
    // the starting phases.
    const float f = freeLfoValue (s.left);
    const float g = freeLfoValue (s.right);
    autopanFrames (frames, f, g, block.smoothed[autopanMix], s.gainL, s.gainR);
    freeLfoAdvance (&s.left);
    freeLfoAdvance (&s.right);
}

//==============================================================================
struct AutopanSyncSpec
{
    using State = AutopanSyncState;
    static constexpr int32_t count = autopanParameterCount;
    static constexpr const EffectModuleParameterInfo* parameters() { return autopanSyncParameters; }
    static float* parameterArrays (State& s) { return s.parameters; }

    static void update (State& s, int32_t index)
    {
        auto block = effectParameterBlock (s.parameters, count);
        block.target[index] = mapParameterTarget (autopanSyncParameters[index], block, index);
        // While running, a new rate is only requested from the oscillator; settle is the path that
        // sets it outright, for snap and reset.
        if (index == autopanRate)
            syncLfoRequest (&s.lfo, syncCodeOf (block.target[index]));
    }

    static void prepare (State& s) { syncLfoSettle (&s.lfo, &lfoSine, 0); }

    // Shared by snap and reset. The two differ only in that reset also zeroes the channel gains,
    // so a snap leaves the current pan gain running.
    static void settle (State& s)
    {
        auto block = effectParameterBlock (s.parameters, count);
        effectModuleSnapParameters (block, count);
        syncLfoSettle (&s.lfo, &lfoSine, syncCodeOf (block.target[autopanRate]));
    }

    static int32_t reset (void* state)
    {
        auto& s = *static_cast<State*> (state);
        settle (s);
        s.gainL = 0.0f;
        s.gainR = 0.0f;
        return 0;
    }
};

using AutopanSync = ModuleEntryPoints<AutopanSyncSpec>;

void autopanSyncSnap (void* state) { AutopanSyncSpec::settle (AutopanSync::stateOf (state)); }

void autopanSyncProcess (void* state, void*, float* frames, void*)
{
    auto& s = AutopanSync::stateOf (state);
    const auto block = AutopanSync::parameterBlock (s);
    effectModuleSmoothParameters (block, autopanMix, 1);
    // Stepped once for both channels, ahead of the two reads, so they see the same oscillator
    // state and differ only by the 0.5 phase offset.
    syncLfoStep (&s.lfo);
    const float f = syncLfoValue (&s.sync, &s.lfo, 0.0f);
    const float g = syncLfoValue (&s.sync, &s.lfo, 0.5f);
    autopanFrames (frames, f, g, block.smoothed[autopanMix], s.gainL, s.gainR);
}

//==============================================================================
struct AutoWahSpec
{
    using State = AutoWahState;
    static constexpr int32_t count = autoWahParameterCount;
    static constexpr const EffectModuleParameterInfo* parameters() { return autoWahParameters; }
    static float* parameterArrays (State& s) { return s.parameters; }

    static void update (State& s, int32_t index)
    {
        auto block = effectParameterBlock (s.parameters, count);
        const float m = mapParameterTarget (autoWahParameters[index], block, index);
        const float* poles = autoWahCoefficients; // attack slow, attack fast, release slow, release fast
        float target = m;
        switch (index)
        {
            case autoWahResonance: s.filter.resonance = 0.8f * m; break; // the slot is refreshed every frame
            // A mapped 0 selects the fast pole and a mapped 1 the slow one; 0.25 lies three
            // quarters of the way to the fast pole. Release below works the same way with its own
            // pair.
            case autoWahAttack: target = poles[0] + ((poles[1] - poles[0]) * (1.0f - m)); break;
            case autoWahRelease: target = poles[2] + ((poles[3] - poles[2]) * (1.0f - m)); break;
            // A mapped 0.5 becomes 0, which leaves the envelope alone to set the filter position.
            case autoWahCenter: target = m - 0.5f; break;
            case autoWahSensitivity: target = (m * 16.0f) + 0.25f; break;
            default: break;
        }
        block.target[index] = target;
    }

    // The attack and release targets read the shared pole sets: fill them first.
    static void prepare (State& s) { prepareLevelDetector (&s.envelope); }

    static int32_t reset (void* state)
    {
        auto& s = *static_cast<State*> (state);
        auto block = effectParameterBlock (s.parameters, count);
        prepareLevelDetector (&s.envelope);
        // The resonance target holds the unscaled mapped value, so the 0.8 from update is applied
        // again here. The cutoff of 0 is just a starting value, as autoWahProcess sets one before
        // each sample it filters.
        setupFilterSlot (&s.filter, filterTypeBandpass, 1, 1, 0.0f, 0.8f * block.target[autoWahResonance], 0.0f);
        effectModuleSnapParameters (block, count);
        return 0;
    }
};

using AutoWah = ModuleEntryPoints<AutoWahSpec>;

void autoWahProcess (void* state, void*, float* frames, void*)
{
    auto& s = AutoWah::stateOf (state);
    const auto block = AutoWah::parameterBlock (s);
    effectModuleSmoothParameters (block, autoWahMix, 1);
    const float mix = block.smoothed[autoWahMix];
    // Only the mix is smoothed; the other settings are taken from their targets and apply from the
    // start of the block.
    const float attack = block.target[autoWahAttack];
    const float release = block.target[autoWahRelease];
    const float center = block.target[autoWahCenter];
    const float sensitivity = block.target[autoWahSensitivity];
    FilterSlot& filter = s.filter;
    float level = s.envelope.detectorState1;

    for (int n = 0; n < EffectModuleBlockFrames; ++n)
    {
        float* frame = frames + 2 * n;
        // Taking the louder channel gives both sides one common filter position, so the sweep does
        // not shift the stereo image.
        const float x = std::max (std::fabs (frame[0]), std::fabs (frame[1])) * sensitivity;
        // A falling level uses the release pole, a rising one the attack pole. With r = 0.9, a
        // level of 0.5 and x = 1, the new level is 0.1 + 0.45 = 0.55.
        const float r = level > x ? release : attack;
        level = ((1.0f - r) * x) + (r * level);
        // Center shifts the sweep and the clamp holds it within the range: -0.2 with a level of
        // 0.5 gives 0.3, while a loud input stays at 1.
        const float t = std::clamp (center + level, 0.0f, 1.0f);
        filter.cutoff = (t * autoWahPositionScale) + autoWahPositionBase;
        // The coefficients are recomputed by the direct call below, so no refresh is left pending.
        // The cutoff has to be set before that call, and the call made before the kernel runs.
        filter.dirty = 0;
        filter.coefficientFunction (&filter);
        // The kernel filters in place, so it gets a copy while frame still holds the dry sample
        // for the mix.
        float wet[2] = { frame[0], frame[1] };
        filter.sampleKernel (&filter, wet);
        frame[0] = (mix * wet[0]) + ((1.0f - mix) * frame[0]);
        frame[1] = (mix * wet[1]) + ((1.0f - mix) * frame[1]);
    }

    s.envelope.detectorState1 = level;
}
} // namespace

constexpr EffectModuleDescriptor autopanDescriptor =
    Autopan::descriptor ("Autopan", 0, pageNames, sizeof (AutopanState), &Autopan::snap, &autopanProcess, effectModuleNoSync);
// Uses its own snap so that the oscillator is settled along with the parameters.
constexpr EffectModuleDescriptor autopanSyncDescriptor = AutopanSync::descriptor (
    "Autopan Sync", 0, pageNames, sizeof (AutopanSyncState), &autopanSyncSnap, &autopanSyncProcess, &effectModuleReturnState);
constexpr EffectModuleDescriptor autoWahDescriptor =
    AutoWah::descriptor ("Auto Wah", 0, pageNames, sizeof (AutoWahState), &AutoWah::snap, &autoWahProcess, effectModuleNoSync);

} // namespace fxlib
