/*
 * Runs a stereo reverb in place on one block of interleaved samples at a time. Parameter updates
 * turn mapped values into targets, and the two cuts into filter coefficients as well; the block
 * routine reads both, through pre-delay, a diffuser per side, the cut filters and six tank
 * sections, then mixes with the dry input. Rings, write positions and filter states carry over
 * between blocks, so the reset has to run before the first one.
 */
#include "fxmodules/ReverbLarge.h"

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

// Entries 0 to 3 belong to the left side and 4 to 7 to the right, so the two sides smear
// differently. Below about 23.1 kHz the shortest entry falls under 64 samples and reverbRingTap
// holds it at 64.
constexpr float diffuserMs[8] = { 2.8117914f, 3.6054423f, 5.963719f, 8.072562f, 2.76644f, 4.058957f, 6.1224494f, 8.004536f };
constexpr float tankDelayMs[6] = { 67.67f, 91.34f, 78.73f, 103.2f, 89.02f, 129.8f };
constexpr float tankAllpassMs[12] = { 12.89f, 16.73f, 17.17f, 22.41f, 23.83f, 30.31f, 16.21f, 19.53f, 14.91f, 22.89f, 31.47f, 29.86f };
constexpr float feedbackWeights[6] = { 0.8f, 0.5454772f, 0.66892695f, 0.4502402f, 0.5663406f, 0.29278156f };
constexpr int32_t preDelayRing = ReverbLargeState::preDelayCapacity;
constexpr int32_t frameCount = EffectModuleBlockFrames;

ReverbLargeState& stateOf (void* state) { return *static_cast<ReverbLargeState*> (state); }

void reverbLargeUpdate (ReverbLargeState& s, int32_t index)
{
    const auto block = parameterBlock (s);
    const float v = mapParameterTarget (parameters[index], block, index);
    float& target = block.target[index];
    switch (index)
    {
        case reverbPreDelay:
            // Counts interleaved floats, two per frame. At 44.1 kHz the span is 8192, so v = 0
            // gives 128 floats, the 64 frames of one block, and v = 1 gives 8191.
            target = ((static_cast<float> (reverbPreDelaySpan (reverbPreDelaySpanMs, preDelayRing)) - 128.0f) - 1.0f) * v + 128.0f;
            break;
        case reverbEarly: target = (v * 0.85f) + 0.15f; break;
        case reverbDensity: target = (v * 0.52f) + 0.2f; break;
        case reverbDiffusion: target = (v * 0.3f) + 0.4f; break;
        case reverbDecay: target = (v * 1.1f) + 0.45f; break;
        case reverbLoCut:
        // Also rewrites s.cut, which is what the audio path reads; the stored target is the table
        // position. For v = 0.1 the lo cut position is about 0.5246, which picks table entry 537.
        case reverbHiCut: target = setReverbCutTarget (s.cut, index, v); break;
        default: target = v; break;
    }
}

int32_t reverbLargeReset (void* state)
{
    auto& s = stateOf (state);
    // The ring lengths take the sample rate here, while the pre-delay target takes it in
    // reverbLargeUpdate, so a new rate needs both to run.
    resetReverbRings (s, diffuserMs, tankDelayMs, tankAllpassMs);
    effectModuleSnapParameters (parameterBlock (s), reverbParameterCount);
    return 0;
}

using Large = ModuleEntryPoints<FunctionSpec<ReverbLargeState, reverbParameterCount, parameters, &reverbLargeUpdate, &reverbLargeReset>>;

void reverbLargeProcess (void* state, void*, float* frames, void*)
{
    auto& s = stateOf (state);
    const auto block = parameterBlock (s);
    effectModuleSmoothParameters (block, reverbDryWet, 1); // only the mix glides
    const float wet = block.smoothed[reverbDryWet];
    const float dry = 1.0f - wet;
    const float early = block.target[reverbEarly];
    const float density = block.target[reverbDensity];
    const float diffusion = block.target[reverbDiffusion];
    const float decay = block.target[reverbDecay];
    const ReverbCutCoefficients& cut = s.cut;

    // Stereo pre-delay, two floats per frame, read before the block is written.
    float preL[frameCount], preR[frameCount];
    {
        // Clearing the lowest bit keeps left on even slots and right on odd ones; an odd offset
        // would swap the sides. A target of 4159.5 becomes 4159, then 4158 floats, or 2079 frames.
        int32_t offset = saturatingInt32 (block.target[reverbPreDelay]) & (preDelayRing - 2);
        if (offset < 2 * frameCount)
            offset = 2 * frameCount;
        const int32_t r = (s.preDelayWrite + offset) & (preDelayRing - 1);
        for (int32_t n = 0; n < frameCount; ++n)
        {
            preL[n] = 0.5f * s.preDelayLine[(r - 2 * n) & (preDelayRing - 1)];
            preR[n] = 0.5f * s.preDelayLine[(r - 2 * n - 1) & (preDelayRing - 1)];
        }
        for (int32_t n = 0; n < frameCount; ++n)
        {
            s.preDelayLine[(s.preDelayWrite - 2 * n) & (preDelayRing - 1)] = frames[2 * n];
            s.preDelayLine[(s.preDelayWrite - 2 * n - 1) & (preDelayRing - 1)] = frames[2 * n + 1];
        }
        s.preDelayWrite = stepReverbRing (s.preDelayWrite, preDelayRing, 2 * frameCount);
    }

    // Each channel through its own diffuser, then the cut pair.
    float xL[frameCount], xR[frameCount];
    const float coefficients[4] = { density, density * -1.0f, density, density * -1.0f };
    runReverbDiffuser (&s.diffuserLines[0], &s.diffuserLengths[0], s.diffuserWrite, coefficients, preL, xL);
    runReverbDiffuser (&s.diffuserLines[4], &s.diffuserLengths[4], s.diffuserWrite, coefficients, preR, xR);
    // Both diffusers work from the same write position, so it moves once, after the second.
    s.diffuserWrite = stepReverbRing (s.diffuserWrite, reverbDiffuserRing);
    for (int32_t n = 0; n < frameCount; ++n)
    {
        xL[n] = runReverbHiCut (cut, s.filterStates[2], runReverbLoCut (cut, s.filterStates[0], xL[n]));
        xR[n] = runReverbHiCut (cut, s.filterStates[3], runReverbLoCut (cut, s.filterStates[1], xR[n]));
    }

    // The sections take the left and the right signal in turn.
    ReverbTankBlock tank;
    readReverbTank (s, cut, &s.filterStates[5], tank);
    // The delay taps were all read beforehand, so section 0 can take section 5's feedback and the
    // order of the sections does not matter. At v = 0.75 decay is 1.275, and the gains run from
    // 1.02 in section 0 to about 0.37 in section 5.
    for (int32_t k = 0; k < 6; ++k)
        runReverbTankSection (tank, k, (k % 2) == 0 ? xL : xR, diffusion, decay * feedbackWeights[k]);
    const auto& outputs = tank.outputs;

    // The left side takes section 5, the right section 0; both the diffused input of their own.
    for (int32_t n = 0; n < frameCount; ++n)
    {
        const float common = (((0.45f * outputs[2][n]) + (0.38f * outputs[1][n])) + (0.4f * outputs[3][n])) + (0.45f * outputs[4][n]);
        const float revL = ((early * xL[n]) + common) + (0.55f * outputs[5][n]);
        const float revR = ((early * xR[n]) + common) + (0.32f * outputs[0][n]);
        frames[2 * n] = (wet * revL) + (dry * frames[2 * n]);
        frames[2 * n + 1] = (wet * revR) + (dry * frames[2 * n + 1]);
    }

    writeReverbTank (s, tank);
}
} // namespace

// The extern declaration in the header gives this constexpr object external linkage; without it
// the name would stay private to this source.
constexpr EffectModuleDescriptor reverbLargeDescriptor =
    Large::descriptor ("Reverb Large", 0, pageNames, sizeof (ReverbLargeState), &Large::snap, &reverbLargeProcess, effectModuleNoSync);

} // namespace fxlib
