/*
 * Builds two stereo reverbs from one set of templates, each bound at compile time to its own
 * constants, parameter records and state type. Updates write targets and cut coefficients into the
 * state, and the block routine reads them while it runs pre-delay, diffusers and tank in place on
 * the interleaved frames. The cuts sit inside the first diffuser loop of each side, so they act
 * again on every pass. A reset must precede the first block, because it sets the ring lengths and
 * clears what the blocks carry over.
 */
#include "fxmodules/ReverbMediumSmall.h"

#include "fxmodules/ModuleEntryPoints.h"

namespace fxlib
{
namespace
{
constexpr int32_t frameCount = EffectModuleBlockFrames;

/** What sets the two modules apart. */
struct RingReverbConstants
{
    // Measured in interleaved floats, so the longest delay is half this time. At 44.1 kHz Medium's
    // 46.43991 ms is 2048 floats, which ends as 1023 frames or about 23.2 ms.
    float preDelaySpanMs;
    float densityScale, densityOffset;
    float diffusionScale, diffusionOffset;
    // Medium's decay runs from 0.2 to 0.7 and is the feedback gain as it stands. Small's runs from
    // 1.0 to 1.6 and becomes a gain once multiplied by a section's weight.
    float decayScale, decayOffset;
    bool weightedFeedback; // Small weighs each section's feedback; Medium uses "Decay" itself
    float feedbackWeights[6];
    float rightWeightOfSection0;
    float diffuserMs[8];
    float tankDelayMs[6];
    float tankAllpassMs[12];
};

// Both sets are filled by position, so a new member needs its value at the same place in each. The
// weights of 1 are not read while weightedFeedback is false.
constexpr RingReverbConstants medium {
    46.43991f,
    0.25f,
    0.55f,
    0.25f,
    0.25f,
    0.5f,
    0.2f,
    false,
    { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f },
    0.42f,
    { 2.0181406f, 2.1315193f, 2.7437642f, 3.3333335f, 1.7006804f, 2.0861678f, 2.9705217f, 3.4240365f },
    { 55.163265f, 57.0f, 63.530613f, 71.081635f, 75.36735f, 68.22449f },
    { 24.845806f, 26.659864f, 26.115646f, 28.70068f, 29.380953f, 29.743765f, 31.10431f, 30.877552f, 33.099773f, 33.734695f, 33.55329f,
      33.87075f },
};

// At v = 0.5 decay is 1.3, which makes the gain 1.04 in section 0 and about 0.51 in section 5.
constexpr RingReverbConstants small {
    92.87982f,
    0.45f,
    0.35f,
    0.25f,
    0.32f,
    0.6f,
    1.0f,
    true,
    { 0.8f, 0.53682685f, 0.61973536f, 0.4613144f, 0.5158324f, 0.3901482f },
    0.32f,
    { 1.5419502f, 2.0861678f, 2.7437642f, 2.4263039f, 1.7006804f, 2.2902496f, 2.7891157f, 2.7437642f },
    { 19.222221f, 20.356009f, 19.947845f, 20.786848f, 20.469387f, 21.263039f },
    { 7.9229026f, 8.829932f, 8.557823f, 9.85034f, 10.190476f, 10.371882f, 11.052155f, 10.938776f, 12.049887f, 12.367347f, 12.276645f,
      12.435374f },
};

// Each module keeps its own records.
const EffectModuleParameterInfo mediumParameters[reverbParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 50, 0, 100, 1.0f, 0 },     { "PreDel", EffectUnitPercent, 0, 2, 50, 1, 100, 1.0f, 0 },
    { "Early", EffectUnitPercent, 0, 2, 50, 0, 100, 1.0f, 0 },  { "Dnsity", EffectUnitPercent, 0, 3, 50, 0, 100, 1.0f, 0 },
    { "Diffus", EffectUnitPercent, 0, 4, 50, 0, 100, 1.0f, 0 }, { "Decay", EffectUnitPercent, 0, 5, 50, 0, 100, 1.0f, 0 },
    { "Lo Cut", EffectUnitPercent, 0, 6, 15, 0, 100, 1.0f, 0 }, { "Hi Cut", EffectUnitPercent, 0, 7, 10, 0, 100, 1.0f, 0 },
};

const EffectModuleParameterInfo smallParameters[reverbParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 50, 0, 100, 1.0f, 0 },     { "PreDel", EffectUnitPercent, 0, 2, 50, 1, 100, 1.0f, 0 },
    { "Early", EffectUnitPercent, 0, 2, 50, 0, 100, 1.0f, 0 },  { "Dnsity", EffectUnitPercent, 0, 3, 50, 0, 100, 1.0f, 0 },
    { "Diffus", EffectUnitPercent, 0, 4, 50, 0, 100, 1.0f, 0 }, { "Decay", EffectUnitPercent, 0, 5, 50, 0, 100, 1.0f, 0 },
    { "Lo Cut", EffectUnitPercent, 0, 6, 15, 0, 100, 1.0f, 0 }, { "Hi Cut", EffectUnitPercent, 0, 7, 10, 0, 100, 1.0f, 0 },
};

const char* const mediumPageNames[] = { "." };
const char* const smallPageNames[] = { "." };

template <class State>
void update (State& s, const RingReverbConstants& k, const EffectModuleParameterInfo* infos, int32_t index)
{
    const auto block = parameterBlock (s);
    const float v = mapParameterTarget (infos[index], block, index);
    float& target = block.target[index];
    switch (index)
    {
        case reverbPreDelay:
            // The span is capped at the ring's capacity, so the target ends at capacity - 1 at the
            // most. At 192 kHz Medium's span would be 8916 floats and is held at 8192.
            target = (static_cast<float> (reverbPreDelaySpan (k.preDelaySpanMs, State::preDelayCapacity) - 128) - 1.0f) * v + 128.0f;
            break;
        case reverbEarly: target = (v * 0.85f) + 0.15f; break;
        // With these constants density tops out at 0.8 for both modules; an allpass coefficient
        // has to stay below 1 in size for its loop to die away.
        case reverbDensity: target = (v * k.densityScale) + k.densityOffset; break;
        case reverbDiffusion: target = (v * k.diffusionScale) + k.diffusionOffset; break;
        case reverbDecay: target = (v * k.decayScale) + k.decayOffset; break;
        case reverbLoCut:
        // The filters run from s.cut, which this call sets at once, so a cut change is heard from
        // the next block without a glide.
        case reverbHiCut: target = setReverbCutTarget (s.cut, index, v); break;
        default: target = v; break;
    }
}

template <class State>
void reset (State& s, const RingReverbConstants& k)
{
    resetReverbRings (s, k.diffuserMs, k.tankDelayMs, k.tankAllpassMs);
    effectModuleSnapParameters (parameterBlock (s), reverbParameterCount);
}

template <class State>
void process (State& s, const RingReverbConstants& k, float* frames)
{
    constexpr int32_t capacity = State::preDelayCapacity;
    const auto block = parameterBlock (s);
    effectModuleSmoothParameters (block, reverbDryWet, 1); // only the mix glides
    const float wet = block.smoothed[reverbDryWet];
    const float dry = 1.0f - wet;
    const float early = block.target[reverbEarly];
    const float density = block.target[reverbDensity];
    const float diffusion = block.target[reverbDiffusion];
    const float decay = block.target[reverbDecay];

    // Stereo pre-delay: the block's 128 floats go in as they are; the read halves them.
    float xL[frameCount], xR[frameCount];
    {
        int32_t offset = saturatingInt32 (block.target[reverbPreDelay]);
        // A shorter offset would make the read run into slots that this block has yet to fill.
        if (offset < 2 * frameCount)
            offset = 2 * frameCount;
        // The write position moves in steps of 128 and stays even, so dropping the lowest bit
        // rounds an odd offset down and keeps the sides apart. For Medium at 44.1 kHz, v = 0.5
        // gives 1087.5, read as 1086 floats or 543 frames.
        const int32_t r = (s.preDelayWrite + offset) & (capacity - 2);
        for (int32_t n = 0; n < frameCount; ++n)
        {
            xL[n] = 0.5f * s.preDelayLine[(r - 2 * n) & (capacity - 1)];
            xR[n] = 0.5f * s.preDelayLine[(r - 2 * n - 1) & (capacity - 1)];
        }
        for (int32_t j = 0; j < 2 * frameCount; ++j)
            s.preDelayLine[(s.preDelayWrite - j) & (capacity - 1)] = frames[j];
        s.preDelayWrite = stepReverbRing (s.preDelayWrite, capacity, 2 * frameCount);
    }

    // Per side four allpasses in series; the first ring recirculates through the cut pair.
    float eL[frameCount], eR[frameCount];
    const float coefficients[4] = { density, density * -1.0f, density, density * -1.0f };
    // The hook filters the first ring's taps before the allpass uses them, so the filtered signal
    // both leaves the stage and goes back into its ring. The filter states advance with each
    // sample, so the hook has to run once per block and side.
    runReverbDiffuser (&s.diffuserLines[0], &s.diffuserLengths[0], s.diffuserWrite, coefficients, xL, eL,
                       [&s] (float* taps)
                       {
                           for (int32_t n = 0; n < frameCount; ++n)
                               taps[n] = runReverbHiCut (s.cut, s.filterStates[2], runReverbLoCut (s.cut, s.filterStates[0], taps[n]));
                       });
    runReverbDiffuser (&s.diffuserLines[4], &s.diffuserLengths[4], s.diffuserWrite, coefficients, xR, eR,
                       [&s] (float* taps)
                       {
                           for (int32_t n = 0; n < frameCount; ++n)
                               taps[n] = runReverbHiCut (s.cut, s.filterStates[3], runReverbLoCut (s.cut, s.filterStates[1], taps[n]));
                       });
    // Moving this between the two calls would make the right side read and write 64 slots away
    // from the left.
    s.diffuserWrite = stepReverbRing (s.diffuserWrite, reverbDiffuserRing);

    // The sections take the left and the right side in turn.
    ReverbTankBlock tank;
    // Gathers the whole tank's taps before a section runs, with the odd allpass taps already
    // shelved. The states used are 5, 7 and so on up to 15, clear of the four cut states above.
    readReverbTank (s, s.cut, &s.filterStates[5], tank);
    // Each section's feedback is the delayed output of the one before it, taken from taps already
    // read, so the sections could run in another order with the same result.
    for (int32_t i = 0; i < 6; ++i)
        runReverbTankSection (tank, i, (i % 2) == 0 ? eL : eR, diffusion, k.weightedFeedback ? decay * k.feedbackWeights[i] : decay);
    const auto& outputs = tank.outputs;

    // The left side takes section 5, the right section 0, each its own diffused input.
    for (int32_t n = 0; n < frameCount; ++n)
    {
        // Sections 1 to 4 reach both sides equally; the stereo difference comes from the early
        // signals and from sections 5 and 0.
        const float common = (((0.38f * outputs[1][n]) + (0.45f * outputs[2][n])) + (0.4f * outputs[3][n])) + (0.45f * outputs[4][n]);
        const float wetL = ((early * eL[n]) + common) + (0.55f * outputs[5][n]);
        const float wetR = ((early * eR[n]) + common) + (k.rightWeightOfSection0 * outputs[0][n]);
        frames[2 * n] = (wet * wetL) + (dry * frames[2 * n]);
        frames[2 * n + 1] = (wet * wetR) + (dry * frames[2 * n + 1]);
    }

    // Stores the section outputs as feedback for later blocks and moves the tank's write
    // positions, so it has to follow the last section.
    writeReverbTank (s, tank);
}

//==============================================================================
template <class StateType, const RingReverbConstants& k, const EffectModuleParameterInfo (&infos)[reverbParameterCount]>
struct RingReverbSpec
{
    using State = StateType;
    static constexpr int32_t count = reverbParameterCount;
    static constexpr const EffectModuleParameterInfo* parameters() { return infos; }
    static float* parameterArrays (State& s) { return s.parameters; }
    // The fxlib:: prefix is needed because the member of the same name hides the free template.
    // The same goes for reset and process below.
    static void update (State& s, int32_t index) { fxlib::update (s, k, infos, index); }
    // Nothing to do here, since reset sets the ring lengths and positions.
    static void prepare (State&) {}

    static int32_t reset (void* state)
    {
        fxlib::reset (*static_cast<State*> (state), k);
        return 0;
    }

    static void process (void* state, void*, float* frames, void*) { fxlib::process (*static_cast<State*> (state), k, frames); }
};

using MediumSpec = RingReverbSpec<ReverbMediumState, medium, mediumParameters>;
using SmallSpec = RingReverbSpec<ReverbSmallState, small, smallParameters>;
using Medium = ModuleEntryPoints<MediumSpec>;
using Small = ModuleEntryPoints<SmallSpec>;
} // namespace

// The block routine comes straight from the spec, whose template arguments fix the constants and
// records, so the state passed in has to be a ReverbMediumState.
constexpr EffectModuleDescriptor reverbMediumDescriptor = Medium::descriptor (
    "Reverb Medium", 0, mediumPageNames, sizeof (ReverbMediumState), &Medium::snap, &MediumSpec::process, effectModuleNoSync);

// Small needs the larger state of the two: its pre-delay span is twice Medium's, and so is its
// ring.
constexpr EffectModuleDescriptor reverbSmallDescriptor =
    Small::descriptor ("Reverb Small", 0, smallPageNames, sizeof (ReverbSmallState), &Small::snap, &SmallSpec::process, effectModuleNoSync);

} // namespace fxlib
