/*
 * Two gated reverbs built around one shared network. The network's process call takes two
 * callbacks, one for the pre-delayed signal and one for the wet sums; each module puts its gate in
 * one of them and leaves the other empty. Updates convert parameters into targets, process smooths
 * what should glide, and networkControls gathers the values for the network. The gate envelope is
 * kept in the state between blocks and worked on in a local while the network runs.
 */
#include "fxmodules/ModuleEntryPoints.h"
#include "fxmodules/ReverbLarge2Network.h"

namespace fxlib
{
namespace
{
// Each descriptor keeps its own records; indices 0 to 7 are those of "Reverb Large 2".
const EffectModuleParameterInfo inGateParameters[gatedReverbParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 50, 0, 100, 1.0f, 0 },     { "PreDel", EffectUnitPercent, 0, 2, 50, 1, 100, 1.0f, 0 },
    { "Early", EffectUnitPercent, 0, 2, 50, 0, 100, 1.0f, 0 },  { "Dnsity", EffectUnitPercent, 0, 3, 50, 0, 100, 1.0f, 0 },
    { "Diffus", EffectUnitPercent, 0, 4, 50, 0, 100, 1.0f, 0 }, { "Decay", EffectUnitPercent, 0, 5, 75, 0, 100, 1.0f, 0 },
    { "Lo Cut", EffectUnitPercent, 0, 6, 10, 0, 100, 1.0f, 0 }, { "Hi Cut", EffectUnitPercent, 0, 7, 10, 0, 100, 1.0f, 0 },
    { "InGate", EffectUnitPercent, 0, 9, 0, 0, 100, 1.0f, 0 },
};

const EffectModuleParameterInfo outGateParameters[gatedReverbParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 50, 0, 100, 1.0f, 0 },     { "PreDel", EffectUnitPercent, 0, 2, 50, 1, 100, 1.0f, 0 },
    { "Early", EffectUnitPercent, 0, 2, 50, 0, 100, 1.0f, 0 },  { "Dnsity", EffectUnitPercent, 0, 3, 50, 0, 100, 1.0f, 0 },
    { "Diffus", EffectUnitPercent, 0, 4, 50, 0, 100, 1.0f, 0 }, { "Decay", EffectUnitPercent, 0, 5, 75, 0, 100, 1.0f, 0 },
    { "Lo Cut", EffectUnitPercent, 0, 6, 10, 0, 100, 1.0f, 0 }, { "Hi Cut", EffectUnitPercent, 0, 7, 10, 0, 100, 1.0f, 0 },
    { "OutGate", EffectUnitPercent, 0, 9, 0, 0, 100, 1.0f, 0 },
};

const char* const inGatePageNames[] = { "." };
const char* const outGatePageNames[] = { "." };

GatedReverbState& stateOf (void* state) { return *static_cast<GatedReverbState*> (state); }

/** The gate threshold: -3 at 0, 0 at 100. */
float gateThreshold (float v) { return (v * 3.0f) - 3.0f; }

// Common part of both resets: it clears the network through large2::reset and starts the gate
// envelope at 1. Snapping the parameters is left to each caller, since the two modules treat their
// cut filters differently.
void gatedReverbReset (GatedReverbState& s)
{
    large2::reset (s);
    s.gateEnvelope = 1.0f;
    prepareReverbGateTables();
}

// The values argument decides what glides: one module passes its targets, the other its smoothed
// values. The mix always comes from the smoothed array and the pre-delay always from the targets,
// whichever array is passed.
large2::Controls networkControls (const EffectParameterBlock& block, const float* values, const ReverbCutCoefficients& cut)
{
    const float wet = block.smoothed[reverbDryWet];
    return { wet,
             1.0f - wet,
             block.target[reverbPreDelay],
             values[reverbEarly],
             values[reverbDensity],
             values[reverbDiffusion],
             values[reverbDecay],
             cut };
}

//==============================================================================
// "Reverb In Gate": the gate on the pre-delayed signal; the cut coefficients follow the
// targets at once, and only the mix glides.

void reverbInGateUpdate (GatedReverbState& s, int32_t index)
{
    // The block is const, but it gives access to the state's own arrays, so the assignments below
    // change the module's targets.
    const auto block = parameterBlock (s);
    const float v = mapParameterTarget (inGateParameters[index], block, index);
    // The cut coefficients in the state are updated along with the target, which is why process
    // can pass s.cut straight to the network.
    if (index == reverbLoCut || index == reverbHiCut)
        block.target[index] = setReverbCutTarget (s.cut, index, v);
    else if (index == reverbGate)
        block.target[index] = gateThreshold (v);
    else
        block.target[index] = large2::target (index, v);
}

int32_t reverbInGateReset (void* state)
{
    auto& s = stateOf (state);
    gatedReverbReset (s);
    effectModuleSnapParameters (parameterBlock (s), gatedReverbParameterCount);
    return 0;
}

using InGate =
    ModuleEntryPoints<FunctionSpec<GatedReverbState, gatedReverbParameterCount, inGateParameters, &reverbInGateUpdate, &reverbInGateReset>>;

void reverbInGateProcess (void* state, void*, float* frames, void*)
{
    auto& s = stateOf (state);
    const auto block = parameterBlock (s);
    // The count of 1 limits smoothing to the mix; the other values reach the network as targets
    // and change at a block boundary.
    effectModuleSmoothParameters (block, reverbDryWet, 1);
    // Read once per block and not smoothed. A control at half way gives 0.5 * 3 - 3 = -1.5.
    const float threshold = block.target[reverbGate];
    float envelope = s.gateEnvelope;
    large2::process (
        s, frames, networkControls (block, block.target, s.cut),
        [&] (float* x)
        {
            for (int32_t n = 0; n < EffectModuleBlockFrames; ++n)
            {
                // The gate follows the absolute value of the single signal the network hands over,
                // and its gain is applied sample by sample in place.
                const float level = x[n] > 0.0f ? x[n] : -x[n];
                x[n] = reverbGateGain (envelope, level, threshold) * x[n];
            }
        },
        [] (float*, float*) {});
    // The callback captured the local by reference, so it is stored only after the network has
    // run, ready for the next block.
    s.gateEnvelope = envelope;
}

//==============================================================================
// "Reverb Out Gate": the gate on the wet sums, following their level. Seven parameters
// glide, and the cut coefficients follow the smoothed positions one block behind.

void reverbOutGateCutCoefficients (GatedReverbState& s, int32_t index)
{
    // Recomputes one cut filter from its smoothed position, not its target; for any other index it
    // does nothing.
    const auto block = parameterBlock (s);
    if (index == reverbLoCut)
        setReverbLoCut (s.cut, block.smoothed[reverbLoCut]);
    else if (index == reverbHiCut)
        setReverbHiCut (s.cut, block.smoothed[reverbHiCut]);
}

void reverbOutGateUpdate (GatedReverbState& s, int32_t index)
{
    const auto block = parameterBlock (s);
    const float v = mapParameterTarget (outGateParameters[index], block, index);
    // Unlike the In Gate, only a position is stored here. The coefficients stay as they are until
    // process or snap derives them from the smoothed value.
    if (index == reverbLoCut)
        block.target[index] = reverbLoCutPosition (v);
    else if (index == reverbHiCut)
        block.target[index] = reverbHiCutPosition (v);
    else if (index == reverbGate)
        block.target[index] = gateThreshold (v);
    else
        block.target[index] = large2::target (index, v);
}

void reverbOutGateSnap (void* state)
{
    auto& s = stateOf (state);
    // Snapping has to come first, because the coefficient calls below read the smoothed values.
    // Both filters are recomputed unconditionally: after a snap the positions no longer move, so
    // process would see no change and keep the old coefficients.
    effectModuleSnapParameters (parameterBlock (s), gatedReverbParameterCount);
    reverbOutGateCutCoefficients (s, reverbLoCut);
    reverbOutGateCutCoefficients (s, reverbHiCut);
}

int32_t reverbOutGateReset (void* state)
{
    auto& s = stateOf (state);
    gatedReverbReset (s);
    // Goes through the snap function rather than only snapping the parameters, so that the cut
    // coefficients match the targets from the first block.
    reverbOutGateSnap (state);
    return 0;
}

using OutGate = ModuleEntryPoints<
    FunctionSpec<GatedReverbState, gatedReverbParameterCount, outGateParameters, &reverbOutGateUpdate, &reverbOutGateReset>>;

void reverbOutGateProcess (void* state, void*, float* frames, void*)
{
    auto& s = stateOf (state);
    const auto block = parameterBlock (s);

    // This block filters with the coefficients as they stood; new ones act from the next.
    const ReverbCutCoefficients cut = s.cut;
    // The positions are noted before smoothing, so that the comparison afterwards shows whether
    // either one moved.
    const float loCut = block.smoothed[reverbLoCut];
    const float hiCut = block.smoothed[reverbHiCut];
    effectModuleSmoothParameters (block, reverbDryWet, 1);
    // Covers the contiguous run from Early to Hi Cut, indices 2 to 7, hence six values. Pre-delay
    // and gate lie outside it and take effect at once; reordering the indices would change what
    // glides.
    effectModuleSmoothParameters (block, reverbEarly, reverbHiCut - reverbEarly + 1);
    // Coefficients are recomputed only while a position moves, so a settled control costs no
    // further work here.
    if (! (block.smoothed[reverbLoCut] == loCut))
        reverbOutGateCutCoefficients (s, reverbLoCut);
    if (! (block.smoothed[reverbHiCut] == hiCut))
        reverbOutGateCutCoefficients (s, reverbHiCut);

    // The threshold comes from the target, so a change of the gate control acts on the whole
    // block.
    const float threshold = block.target[reverbGate];
    float envelope = s.gateEnvelope;
    large2::process (
        s, frames, networkControls (block, block.smoothed, cut), [] (float*) {},
        [&] (float* wetL, float* wetR)
        {
            for (int32_t n = 0; n < EffectModuleBlockFrames; ++n)
            {
                const float l = wetL[n] > 0.0f ? wetL[n] : -wetL[n];
                const float r = wetR[n] > 0.0f ? wetR[n] : -wetR[n];
                // The louder channel drives one gain for both, so the gate does not shift the
                // stereo balance: with levels 0.2 and 0.5 the envelope is fed 0.5. It is also
                // called once per frame, not once per channel.
                const float gain = reverbGateGain (envelope, l > r ? l : r, threshold);
                wetL[n] = gain * wetL[n];
                wetR[n] = gain * wetR[n];
            }
        });
    s.gateEnvelope = envelope;
}
} // namespace

constexpr EffectModuleDescriptor reverbInGateDescriptor = InGate::descriptor (
    "Reverb In Gate", 0, inGatePageNames, sizeof (GatedReverbState), &InGate::snap, &reverbInGateProcess, effectModuleNoSync);

// Both modules have the same state type and parameter count, so the In Gate's getParameter can be
// handed to this descriptor too. Snap is the module's own function, because the cut coefficients
// must be rebuilt with it.
constexpr EffectModuleDescriptor reverbOutGateDescriptor =
    withSharedGetParameter (OutGate::descriptor ("Reverb Out Gate", 0, outGatePageNames, sizeof (GatedReverbState), &reverbOutGateSnap,
                                                 &reverbOutGateProcess, effectModuleNoSync),
                            &InGate::getParameter);

} // namespace fxlib
