/*
 * Imitates a lower sample rate: the block is low-pass filtered, the filtered signal is sampled and
 * held at a pace set by a phase accumulator, and the held value is mixed with the dry input. The
 * update function turns the two amount controls into the filter coefficient, the phase increment
 * and its reciprocal, which process uses without smoothing; only the mix glides. Filter memories,
 * held values and phase stay in the state, so blocks join seamlessly.
 */
#include "fxmodules/LofiModules.h"
#include "fxmodules/ModuleEntryPoints.h"

namespace fxlib
{

const EffectModuleParameterInfo resamplerParameters[resamplerParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 1, 100, 0, 100, 1.0f, 0 },
    { "Rate", EffectUnitPercent, 0, 2, 0, 0, 100, 1.0f, 0 },
    { "Decim", EffectUnitPercent, 0, 3, 0, 0, 100, 1.0f, 0 },
};

namespace
{
const char* const pageNames[] = { "." };

ResamplerState& stateOf (void* state) { return *static_cast<ResamplerState*> (state); }

EffectParameterBlock parameterBlock (ResamplerState& s) { return effectParameterBlock (s.parameters, resamplerParameterCount); }

void resamplerUpdate (ResamplerState& s, int32_t index)
{
    auto block = parameterBlock (s);
    float target = mapParameterTarget (resamplerParameters[index], block, index);

    if (index == resamplerRate)
    {
        target = (target * 0.45f) + 0.05f; // filter coefficient, 0.05 .. 0.5
    }
    else if (index == resamplerDecim)
    {
        // Half way, x is 0.2 and the increment 0.8^4 = 0.4096, a new value about every 2.44
        // samples. The increment never reaches 0, so its reciprocal stays finite; the two must be
        // changed together.
        const float x = target * 0.4f;
        const float y = (1.0f - x) * (1.0f - x);
        target = y * y; // phase increment, 1 .. 0.1296
        s.holdScale = 1.0f / target;
    }
    block.target[index] = target;
}

int32_t resamplerReset (void* state)
{
    auto& s = stateOf (state);
    for (int i = 0; i < resamplerSections; ++i)
    {
        s.bandL[i] = 0.0f;
        s.lowL[i] = 0.0f;
        s.bandR[i] = 0.0f;
        s.lowR[i] = 0.0f;
    }
    s.heldL = 0.0f;
    s.heldR = 0.0f;
    s.phase = 0.0f;
    effectModuleSnapParameters (parameterBlock (s), resamplerParameterCount);
    return 0;
}

/** Eight poles: four two-pole sections, each integrated in four sub-steps per sample. Each
    section inverts the sign; the four inversions cancel. */
float lowpassSample (float v, float* band, float* low, float d)
{
    for (int section = 0; section < resamplerSections; ++section)
    {
        float b = band[section], l = low[section];
        for (int step = 0; step < 4; ++step)
        {
            // The order matters: l moves with the old b, then b uses the new l. For a constant
            // input the section settles at b = 0 and l = -v, which is the sign inversion.
            l = l - (b * d);
            b = (((l + v) - b) * d) + b;
        }
        band[section] = b;
        low[section] = l;
        v = l;
    }
    return v;
}

using ResamplerEntries =
    ModuleEntryPoints<FunctionSpec<ResamplerState, resamplerParameterCount, resamplerParameters, &resamplerUpdate, &resamplerReset>>;

void resamplerProcess (void* state, void*, float* frames, void*)
{
    auto& s = stateOf (state);
    const auto block = parameterBlock (s);
    effectModuleSmoothParameters (block, resamplerDryWet, 1);
    const float wet = block.smoothed[resamplerDryWet];
    const float dry = 1.0f - wet;
    const float d = block.target[resamplerRate];
    const float increment = block.target[resamplerDecim];

    float filtered[2 * EffectModuleBlockFrames];
    for (int i = 0; i < EffectModuleBlockFrames; ++i)
    {
        filtered[2 * i] = lowpassSample (frames[2 * i], s.bandL, s.lowL, d);
        filtered[2 * i + 1] = lowpassSample (frames[2 * i + 1], s.bandR, s.lowR, d);
    }

    float heldL = s.heldL, heldR = s.heldR, phase = s.phase;
    const float holdScale = s.holdScale;
    for (int i = 0; i < EffectModuleBlockFrames; ++i)
    {
        // From phase 0.8192, an increment of 0.4096 gives 1.2288 and t = 0.2288 / 0.4096, about
        // 0.56: the part of the step lying past the wrap, used as the weight of the new value.
        phase += increment;
        const float t = (phase - 1.0f) * holdScale;
        // Phase is at most 1 before each step and the increment at most 1, so one subtraction is
        // enough and t stays at or below 1. With increment 1 after a reset, the first sample only
        // reaches 1 and holds 0; from then on every sample is taken whole.
        if (phase > 1.0f)
        {
            heldL = (t * filtered[2 * i]) + ((1.0f - t) * heldL);
            heldR = (t * filtered[2 * i + 1]) + ((1.0f - t) * heldR);
            phase -= 1.0f;
        }
        frames[2 * i] = (wet * heldL) + (dry * frames[2 * i]);
        frames[2 * i + 1] = (wet * heldR) + (dry * frames[2 * i + 1]);
    }
    s.heldL = heldL;
    s.heldR = heldR;
    s.phase = phase;
}
} // namespace

constexpr EffectModuleDescriptor resamplerModule = ResamplerEntries::descriptor (
    "Resampler", 0, pageNames, resamplerStateBytes, &ResamplerEntries::snap, &resamplerProcess, effectModuleNoSync);

} // namespace fxlib
