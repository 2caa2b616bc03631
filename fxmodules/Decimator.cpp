/*
 * Lowers the sample rate and the word length of a stereo signal in place. update turns the
 * settings into a phase increment, its inverse and a bit count; process advances one phase for
 * both channels, refreshes the held values when it passes 1, then quantises and mixes them. Held
 * values and phase live in DecimatorState, so the hold pattern runs on over block edges.
 */
#include "fxmodules/LofiModules.h"

#include "filterengine/SaturatingConversion.h"
#include "fxmodules/ModuleEntryPoints.h"

namespace fxlib
{

const EffectModuleParameterInfo decimatorParameters[decimatorParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 1, 100, 0, 100, 1.0f, 0 },
    { "Decim", EffectUnitPercent, 0, 2, 0, 0, 100, 1.0f, 0 },
    { "BitReduc", EffectUnitPercent, 0, 2, 32, 4, 32, 1.0f, 0 },
};

const EffectModuleParameterInfo dravikRingParameters[decimatorParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 1, 92, 0, 100, 1.0f, 0 },
    { "Decim", EffectUnitPercent, 0, 2, 6, 0, 100, 1.0f, 0 },
    { "BitReduc", EffectUnitPercent, 0, 2, 8, 4, 32, 1.0f, 0 },
};

namespace
{
const char* const pageNames[] = { "." };

EffectParameterBlock parameterBlock (DecimatorState& s) { return effectParameterBlock (s.parameters, decimatorParameterCount); }

// Both members map alike; only their tables (defaults) differ. process reads these targets.
template <const EffectModuleParameterInfo* table>
void update (DecimatorState& s, int32_t index)
{
    auto block = parameterBlock (s);
    const float mapped = mapParameterTarget (table[index], block, index);
    float target = mapped;

    if (index == decimatorDecim)
    {
        // At "Decim" 50 this is 0.6 to the fourth power, 0.1296: a new value about every 7.7
        // samples.
        const float x = 1.0f - (0.8f * mapped);
        const float y = x * x;
        target = y * y; // 1 at "Decim" 0 down to 0.0016 at 100
        // Must change together with the target, since process uses it as the inverse of the
        // increment. x is at least 0.2 over the table's range, so the division has no zero case.
        s.holdScale = 1.0f / target;
    }
    else if (index == decimatorBitReduc)
    {
        // Undoes the percent scaling, so the target is the number of bits.
        target = mapped * 100.0f;
    }
    block.target[index] = target;
}

using Decimator = ModuleEntryPoints<
    FunctionSpec<DecimatorState, decimatorParameterCount, decimatorParameters, &update<decimatorParameters>, &decimatorReset>>;
using DravikRing = ModuleEntryPoints<
    FunctionSpec<DecimatorState, decimatorParameterCount, dravikRingParameters, &update<dravikRingParameters>, &decimatorReset>>;
} // namespace

// Gives 2 to the power bits - 1, such as 128 for 8 bits. At 32 bits the shift reaches the sign
// bit, so the negative value is spelled out; process multiplies by both the scale and its inverse,
// and the sign cancels.
float decimatorQuantiserScale (int32_t bits)
{
    const int32_t shift = (bits - 1) & 31;
    return shift == 31 ? -2147483648.0f : static_cast<float> (int32_t (1) << shift);
}

// holdScale is left alone because it belongs to the "Decim" setting, not to the running signal.
int32_t decimatorReset (void* state)
{
    auto& s = Decimator::stateOf (state);
    s.heldL = 0.0f;
    s.heldR = 0.0f;
    s.phase = 0.0f;
    Decimator::snapParameters (s);
    return 0;
}

void decimatorSnap (void* state) { Decimator::snap (state); }

void decimatorProcess (void* state, void*, float* frames, void*)
{
    auto& s = Decimator::stateOf (state);
    const auto block = parameterBlock (s);

    // Targets unsmoothed: a new setting is in full effect from the next block.
    const float wet = block.target[decimatorDryWet];
    const float increment = block.target[decimatorDecim];
    const float r = decimatorQuantiserScale (saturatingInt32 (block.target[decimatorBitReduc]));
    const float q = 1.0f / r;

    float heldL = s.heldL, heldR = s.heldR, phase = s.phase;
    const float holdScale = s.holdScale;

    for (int i = 0; i < EffectModuleBlockFrames; ++i)
    {
        float& left = frames[2 * i];
        float& right = frames[2 * i + 1];
        phase += increment;
        // Taken before the phase wraps. The phase passes 1 by at most one increment, so t stays
        // within 0 to 1. With increment 0.1296 from phase 0, the eighth step reaches 1.0368 and t
        // is 0.28. With increment 1, t is 1 on each refresh and the input is taken whole.
        const float t = (phase - 1.0f) * holdScale;
        if (phase > 1.0f)
        {
            // The new value leans toward the input by how far the phase passed 1.
            heldL = ((1.0f - t) * heldL) + (t * left);
            phase -= 1.0f;
            heldR = ((1.0f - t) * heldR) + (t * right);
        }
        // Saturating conversion: a held value beyond full scale stays at the extreme step.
        left = ((static_cast<float> (saturatingInt32 (r * heldL)) * q) * wet) + ((1.0f - wet) * left);
        right = ((static_cast<float> (saturatingInt32 (r * heldR)) * q) * wet) + ((1.0f - wet) * right);
    }

    s.heldL = heldL;
    s.heldR = heldR;
    s.phase = phase;
}

constexpr EffectModuleDescriptor decimatorModule =
    Decimator::descriptor ("Decimator", 0, pageNames, decimatorStateBytes, &decimatorSnap, &decimatorProcess, effectModuleNoSync);

// One state layout: the ring reads its settings, resets, snaps and processes as the decimator.
constexpr EffectModuleDescriptor dravikRingModule = withSharedGetParameter (
    DravikRing::descriptor ("Dravik ring", 0, pageNames, decimatorStateBytes, &decimatorSnap, &decimatorProcess, effectModuleNoSync),
    &Decimator::getParameter);

} // namespace fxlib
