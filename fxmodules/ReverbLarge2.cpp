/*
 * Adapts the shared large2 network to the module interface as a reverb without a gate. Updates
 * store network targets, with the cuts also setting filter coefficients in the state; each block
 * gathers these into one set of controls and hands it to the network, which works in place on the
 * frames. The reset must come before the first block, since it sets the ring lengths and clears
 * the rings.
 */
#include "fxmodules/ReverbLarge2Network.h"
#include "fxmodules/ModuleEntryPoints.h"

namespace fxlib
{
namespace
{
const EffectModuleParameterInfo parameters[reverbParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 50, 0, 100, 1.0f, 0 },     { "PreDel", EffectUnitPercent, 0, 2, 50, 1, 100, 1.0f, 0 },
    { "Early", EffectUnitPercent, 0, 2, 50, 0, 100, 1.0f, 0 },  { "Dnsity", EffectUnitPercent, 0, 3, 50, 0, 100, 1.0f, 0 },
    { "Diffus", EffectUnitPercent, 0, 4, 50, 0, 100, 1.0f, 0 }, { "Decay", EffectUnitPercent, 0, 5, 75, 0, 100, 1.0f, 0 },
    { "Lo Cut", EffectUnitPercent, 0, 6, 10, 0, 100, 1.0f, 0 }, { "Hi Cut", EffectUnitPercent, 0, 7, 10, 0, 100, 1.0f, 0 },
};

const char* const pageNames[] = { "." };

ReverbLarge2State& stateOf (void* state) { return *static_cast<ReverbLarge2State*> (state); }

void reverbLarge2Update (ReverbLarge2State& s, int32_t index)
{
    const auto block = parameterBlock (s);
    const float v = mapParameterTarget (parameters[index], block, index);
    // large2::target has no case for the cuts and would hand back v itself, so they go through
    // setReverbCutTarget, which also refreshes s.cut for the next block.
    if (index == reverbLoCut || index == reverbHiCut)
        block.target[index] = setReverbCutTarget (s.cut, index, v);
    else
        block.target[index] = large2::target (index, v);
}

int32_t reverbLarge2Reset (void* state)
{
    auto& s = stateOf (state);
    large2::reset (s);
    effectModuleSnapParameters (parameterBlock (s), reverbParameterCount);
    return 0;
}

using Large2 =
    ModuleEntryPoints<FunctionSpec<ReverbLarge2State, reverbParameterCount, parameters, &reverbLarge2Update, &reverbLarge2Reset>>;

void reverbLarge2Process (void* state, void*, float* frames, void*)
{
    auto& s = stateOf (state);
    const auto block = parameterBlock (s);
    effectModuleSmoothParameters (block, reverbDryWet, 1); // only the mix glides
    const float wet = block.smoothed[reverbDryWet];
    // Filled by position, so the order has to match large2::Controls. The pre-delay counts mono
    // frames here: at 44.1 kHz v = 0.5 gives 4159.5, which the network reads as 4158.
    const large2::Controls controls { wet,
                                      1.0f - wet,
                                      block.target[reverbPreDelay],
                                      block.target[reverbEarly],
                                      block.target[reverbDensity],
                                      block.target[reverbDiffusion],
                                      block.target[reverbDecay],
                                      s.cut };
    // The empty hooks leave the pre-delayed input and the wet sums as they are.
    large2::process (
        s, frames, controls, [] (float*) {}, [] (float*, float*) {});
}
} // namespace

constexpr EffectModuleDescriptor reverbLarge2Descriptor = Large2::descriptor ("Reverb Large 2", 0, pageNames, sizeof (ReverbLarge2State),
                                                                              &Large2::snap, &reverbLarge2Process, effectModuleNoSync);

} // namespace fxlib
