// "Distortion Amp": tone high-pass and band-pass into an asymmetric hard clipper at 4x, a tone
// ladder after it, and a gain that follows the left input's envelope to lift attacks and decays.

#include "fxmodules/DistortionModules.h"

#include "filterengine/FilterTypes.h"
#include "fxmodules/DynamicsModules.h"
#include "fxmodules/FilterSlotSetup.h"
#include "fxmodules/ModuleEntryPoints.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace fxlib
{
namespace
{
const char* const pageNames[] = { "." };

// The rows are looked up by parameter index, in update as well as by the entry points, so their
// order has to follow the amp parameter indices.
const EffectModuleParameterInfo ampParameters[ampParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 100, 0, 100, 1.0f, 0 },    { "Drive", EffectUnitPercent, 0, 0, 50, 0, 100, 1.0f, 0 },
    { "Tone", EffectUnitPercent, 0, 0, 50, 0, 100, 1.0f, 0 },   { "Dynamics", EffectUnitPercent, 0, 0, 50, 0, 100, 1.0f, 0 },
    { "Output", EffectUnitPercent, 0, 0, 50, 0, 100, 1.0f, 0 },
};

// Fixed positions, not rescaled with the sample rate: 2390, 19.22 and 5.92 Hz on the 22050 Hz scale.
constexpr float levelLowpassPosition = 0.84029293f;
constexpr float fastEnvelopePosition = 0.49363399f;
constexpr float slowEnvelopePosition = 0.40899318f;

// The parameter arrays carry three stages: update writes scaled targets, process moves the
// smoothed values towards them once per block, and snap or reset closes the gap at once. The audio
// code reads smoothed values, so the scaling belongs in update.
struct AmpSpec
{
    using State = AmpState;
    static constexpr int32_t count = ampParameterCount;
    static constexpr const EffectModuleParameterInfo* parameters() { return ampParameters; }
    static float* parameterArrays (State& s) { return s.parameters; }

    static void update (State& s, int32_t index)
    {
        auto block = effectParameterBlock (s.parameters, count);
        const float m = mapParameterTarget (ampParameters[index], block, index);
        // DryWet and Tone keep the mapped value as it is; the other three are rescaled below.
        float target = m;
        switch (index)
        {
            // A mapped 0.5 becomes a gain of 16.25. The 0.25 offset keeps some signal going into
            // the clipper when the mapped value is 0.
            case ampDrive: target = (32.0f * m) + 0.25f; break;
            case ampDynamics: target = 16.0f * m; break;
            // Unity gain sits at a mapped 0.4, since 2.5 * 0.4 = 1; a mapped 0.5 gives 1.25.
            case ampOutput: target = 2.5f * m; break;
            default: break;
        }
        block.target[index] = target;
        if (index == ampTone) // heard at once, before the smoothing reaches it
            writeToneSlots (s, target);
    }

    static void prepare (State&) {}

    static int32_t reset (void* state)
    {
        auto& s = *static_cast<State*> (state);
        auto block = effectParameterBlock (s.parameters, count);
        setOversampledLowpass (distortionOversampledCorner);
        prepareLevelDetector (&s.detector);
        // Read from the target because the smoothed values are not snapped until further down. The
        // tone cutoffs set here are written once more after that snap.
        const float t = block.target[ampTone];
        setupFilterSlot (&s.levelLowpass, filterTypeLowpass, 1, 0, levelLowpassPosition, 0.0f, 0.0f);
        setupFilterSlot (&s.fastEnvelope, filterTypeLowpass, 0, 0, fastEnvelopePosition, 0.0f, 0.0f);
        setupFilterSlot (&s.slowEnvelope, filterTypeLowpass, 0, 0, slowEnvelopePosition, 0.0f, 0.0f);
        setupFilterSlot (&s.toneBandpass, filterTypeBandpass, 1, 1, toneBandpassPosition (t), 0.05f, 0.0f);
        setupFilterSlot (&s.toneHighpass, filterTypeHighpass, 0, 1, toneHighpassPosition (t), 0.0f, 0.0f);
        setupFilterSlot (&s.toneLowpass, filterTypeLadder4, 1, 1, toneLowpassPosition (t), 0.0f, 0.0f);
        s.oversampling = OversamplingStage {};
        effectModuleSnapParameters (block, count);
        writeToneSlots (s, block.smoothed[ampTone]);
        return 0;
    }

    // process rewrites the tone slots only when the smoothed tone moves within a block. A snap
    // moves it between blocks, so the slots have to be written here or they would keep the old
    // tone.
    static void snap (void* state)
    {
        auto& s = *static_cast<State*> (state);
        auto block = effectParameterBlock (s.parameters, count);
        effectModuleSnapParameters (block, count);
        writeToneSlots (s, block.smoothed[ampTone]);
    }

    static void process (void* state, void*, float* frames, void*)
    {
        auto& s = *static_cast<State*> (state);
        const auto block = effectParameterBlock (s.parameters, count);
        // Drive goes through a smoother of its own; the other four parameters share smoothTowards
        // in the loop below.
        block.smoothed[ampDrive] = smoothDrive (block.smoothed[ampDrive], block.target[ampDrive]);
        // Kept from before the smoothing, so that the tone slots are recomputed only in blocks
        // where the tone really moved.
        const float tone = block.smoothed[ampTone];
        for (int32_t i : { ampDryWet, ampDynamics, ampOutput, ampTone })
            block.smoothed[i] = smoothTowards (block.smoothed[i], block.target[i]);
        if (block.smoothed[ampTone] != tone)
            writeToneSlots (s, block.smoothed[ampTone]);

        const float mix = block.smoothed[ampDryWet];
        const float dynamics = block.smoothed[ampDynamics];
        const float out = block.smoothed[ampOutput];

        // The filters and the clipper work on frames in place, so the dry signal has to be copied
        // out first, for the envelope and for the final mix.
        float dryLeft[EffectModuleBlockFrames], dryRight[EffectModuleBlockFrames];
        float envelope[EffectModuleBlockFrames];
        splitStereoFrames (frames, dryLeft, dryRight);
        for (int n = 0; n < EffectModuleBlockFrames; ++n)
            envelope[n] = std::fabs (dryLeft[n]); // the left channel alone drives the dynamics

        // These three stages refine the same buffer in turn: peak tracking, smoothing, then the
        // opto follower. Each takes the previous one's result, so their order matters.
        localPeakTracker (&s.detector, envelope);
        runFilterSlotBlock (&s.levelLowpass, envelope);
        optoFollower (&s.detector, envelope, compressorOptoCoefficients[1], compressorOptoCoefficients[3]);

        // The slots filter in place, so each smoothing gets its own copy and envelope stays intact
        // for the comparison below.
        float fast[EffectModuleBlockFrames], slow[EffectModuleBlockFrames], gain[EffectModuleBlockFrames];
        std::copy (envelope, envelope + EffectModuleBlockFrames, fast);
        std::copy (envelope, envelope + EffectModuleBlockFrames, slow);
        runFilterSlotBlock (&s.fastEnvelope, fast);
        runFilterSlotBlock (&s.slowEnvelope, slow);

        // Level ahead of its 19 Hz smoothing lifts attacks; below its 5.9 Hz smoothing, decays.
        for (int n = 0; n < EffectModuleBlockFrames; ++n)
        {
            // With e = 1, fast = 0.5 and slow = 0.25, attack is 1 - 0.48 = 0.52 and decay is 0, so
            // a dynamics of 8 gives 1 + 8 * 0.78 = 7.24. On a steady level L both terms remain,
            // 0.04 L and 0.28 L, and the gain settles at 1 + 0.34 * dynamics * L.
            const float e = envelope[n];
            const float attack = std::max (0.0f, e - (0.96f * fast[n]));
            const float decay = std::max (0.0f, (1.28f * slow[n]) - e);
            gain[n] = 1.0f + (dynamics * ((1.5f * attack) + decay));
        }

        runFilterSlotBlock (&s.toneHighpass, frames);
        runFilterSlotBlock (&s.toneBandpass, frames);
        runOversamplingStage (s.oversampling, frames, block.smoothed[ampDrive],
                              [] (float v) { return v < ampClipLow ? ampClipLow : (v > ampClipHigh ? ampClipHigh : v); });
        runFilterSlotBlock (&s.toneLowpass, frames);

        for (int n = 0; n < EffectModuleBlockFrames; ++n)
        {
            // Output and the dynamics gain scale only the wet part, so a mix of 0 returns the
            // input unchanged whatever their values.
            const float wet = gain[n] * mix * out;
            frames[2 * n] = (wet * frames[2 * n]) + ((1.0f - mix) * dryLeft[n]);
            frames[2 * n + 1] = (wet * frames[2 * n + 1]) + ((1.0f - mix) * dryRight[n]);
        }
    }
};
} // namespace

constexpr EffectModuleDescriptor ampDescriptor = ModuleEntryPoints<AmpSpec>::descriptor (
    "Distortion Amp", 0, pageNames, ampStateBytes, &AmpSpec::snap, &AmpSpec::process, effectModuleNoSync);

} // namespace fxlib
