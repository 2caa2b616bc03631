/*
 * Flanges 64-frame stereo blocks in three variants built from one template: two sweep with
 * free-running oscillators, one takes its sweep phase from syncBlockPhase. update turns a changed
 * setting into a target in working units; process moves the smoothed values towards the targets
 * once per block, reads one sweep value per channel and passes it to flangeChannel. Delay lines
 * and sweep offsets stay in the state and carry over between blocks. prepare has to run before the
 * first update, and the Rate update before reset, which restarts the oscillators with the stored
 * increment.
 */
#include "fxmodules/ModuleEntryPoints.h"
#include "fxmodules/ModulationModules.h"

#include <algorithm>

namespace fxlib
{
namespace
{
const char* const pageNames[] = { "." };

// Chosen at compile time; it selects the parameter table, the state type and the feedback path.
enum class Kind
{
    flanger,
    flanger2,
    sync
};

const EffectModuleParameterInfo flangerParameters[flangerParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 100, 0, 100, 1.0f, 0 },      { "Rate", EffectUnitPercent, 0, 6, 10, 0, 100, 1.0f, 0 },
    { "Feedbk", EffectUnitPercent, 0, 2, 0, -100, 100, 1.0f, 0 }, { "Delay", EffectUnitPercent, 0, 4, 20, 0, 100, 1.0f, 0 },
    { "Width", EffectUnitPercent, 0, 5, 80, 0, 100, 1.0f, 0 },
};

const EffectModuleParameterInfo flanger2Parameters[flangerParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 100, 0, 100, 1.0f, 0 },      { "Rate", EffectUnitPercent, 0, 6, 10, 0, 100, 1.0f, 0 },
    { "Feedbk", EffectUnitPercent, 0, 2, 0, -100, 100, 1.0f, 0 }, { "Delay", EffectUnitPercent, 0, 4, 20, 0, 100, 1.0f, 0 },
    { "Width", EffectUnitPercent, 0, 5, 80, 0, 100, 1.0f, 0 },
};

// Rate is an index from 1 to 14 here, 9 by default, and not a percentage; process hands it to
// syncCodeOf.
const EffectModuleParameterInfo flangerSyncParameters[flangerParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 100, 0, 100, 1.0f, 0 },      { "Rate", EffectUnitSyncIndex, 0, 4, 9, 1, 14, 1.0f, 0 },
    { "Feedbk", EffectUnitPercent, 0, 2, 0, -100, 100, 1.0f, 0 }, { "Delay", EffectUnitPercent, 0, 4, 20, 0, 100, 1.0f, 0 },
    { "Width", EffectUnitPercent, 0, 5, 80, 0, 100, 1.0f, 0 },
};

/** One channel's 64 samples (stride 2) through its line: two taps around the base delay, swept
    in opposite directions; the wet signal replaces the samples in `wet`. */
template <Kind kind>
float flangeChannel (DelayLine* line, const float* frames, float* wet, float m, float u, float d, float fb)
{
    for (int n = 0; n < EffectModuleBlockFrames; ++n)
    {
        const float x = frames[2 * n];
        // u is constant for the block, so m glides towards u / (1 - 0.995) = 200 * u: a u of 0.1
        // settles at 20 samples. One block covers about 27% of the remaining way (1 - 0.995^64),
        // which rounds off the steps between blocks.
        m = (0.995f * m) + u;
        // Both taps are read before the write, because the stored value depends on them. At m = 0
        // they coincide and cancel, leaving the plain input.
        const float t1 = delayLineTapWithin (line, d - m);
        const float t2 = delayLineTapWithin (line, d + m);
        if constexpr (kind == Kind::flanger2)
        {
            // The same value is stored and heard, so fb alone sets the strength; the other
            // variants mix the tap difference in at a fixed 0.707.
            const float y = x + (fb * (t1 - t2));
            delayLineWriteSample (line, y);
            wet[n] = y;
        }
        else
        {
            const float v = t1 - t2;
            delayLineWriteSample (line, (v * fb) + x);
            wet[n] = (0.707f * v) + x;
        }
    }
    // Kept by the caller as the next block's starting offset; starting from 0 again would make the
    // taps jump.
    return m;
}

template <Kind kind>
struct FlangerSpec
{
    using State = std::conditional_t<kind == Kind::sync, FlangerSyncState, FlangerState>;
    static constexpr int32_t count = flangerParameterCount;
    static constexpr const EffectModuleParameterInfo* parameters()
    {
        return kind == Kind::flanger ? flangerParameters : (kind == Kind::flanger2 ? flanger2Parameters : flangerSyncParameters);
    }
    static float* parameterArrays (State& s) { return s.parameters; }

    // Width's target is a product of Width and Delay, so each of these two cases recomputes it
    // from the other's last value, and their order of arrival does not matter.
    static void update (State& s, int32_t index)
    {
        auto block = effectParameterBlock (s.parameters, count);
        const float m = mapParameterTarget (parameters()[index], block, index);
        float target = m;
        switch (index)
        {
            case flangerRate:
                if constexpr (kind != Kind::sync)
                    s.rateIncrement = setFreeLfoRate (m, 0.5f, { &s.a, &s.b });
                break;
            // m = 1 gives 0.45 for the first variant and 0.4 for the others; the sync variant is
            // scaled again in process and ends at 0.28.
            case flangerFeedback: target = m * (kind == Kind::flanger ? 0.45f : 0.4f); break;
            case flangerDelay:
                // Delay in samples, capped at the line length. At 44100 Hz, m = 1 gives 44.1 *
                // 11.609978, about 512 samples.
                target = std::min (static_cast<float> (flangerLineLength), ((effectModuleSampleRate / 1000.0f) * m) * 11.609978f);
                block.target[flangerWidth] = target * s.widthFactor;
                break;
            case flangerWidth:
                // Keeps the width just under the delay: m = 1 with a delay of 100 samples gives
                // 98.
                s.widthFactor = m * 0.98f;
                target = s.widthFactor * block.target[flangerDelay];
                break;
            default: break;
        }
        block.target[index] = target;
    }

    static void prepare (State& s)
    {
        // A Delay update that comes before the first Width update already multiplies by this
        // factor.
        s.widthFactor = 0.0f;
        if constexpr (kind != Kind::sync)
        {
            s.a = { 0.0f, 0.0f, 0.0f, &lfoSine };
            s.b = { 0.0f, 0.0f, 0.0f, &lfoSine };
        }
    }

    static int32_t reset (void* state)
    {
        auto& s = *static_cast<State*> (state);
        delayLineReset (&s.lineL, s.ringL, flangerLineLength);
        delayLineReset (&s.lineR, s.ringR, flangerLineLength);
        s.offsetA = 0.0f;
        s.offsetB = 0.0f;
        if constexpr (kind == Kind::sync)
        {
            s.wave = &lfoTriangle;
            // The right channel's sweep runs a quarter cycle ahead of the left one's, as it does
            // in the free variants.
            s.phaseOffsetB = 0.25f;
        }
        else
        {
            restartFreeLfo (s.a, 0.0f, s.rateIncrement);
            restartFreeLfo (s.b, 0.25f, s.rateIncrement);
        }
        effectModuleSnapParameters (effectParameterBlock (s.parameters, count), count);
        return 0;
    }

    static void process (void* state, void*, float* frames, void*)
    {
        auto& s = *static_cast<State*> (state);
        const auto block = effectParameterBlock (s.parameters, count);
        effectModuleSmoothParameters (block, flangerMix, 1);
        effectModuleSmoothParameters (block, flangerFeedback, 1);
        effectModuleSmoothParameters (block, flangerWidth, 1);
        if constexpr (kind != Kind::flanger2)
            effectModuleSmoothParameters (block, flangerDelay, 1);

        const float mix = block.smoothed[flangerMix];
        const float w = block.smoothed[flangerWidth];
        // The second variant takes the target itself, so a new Delay reaches its taps at the next
        // block without a glide.
        const float d = kind == Kind::flanger2 ? block.target[flangerDelay] : block.smoothed[flangerDelay];
        float fb = block.smoothed[flangerFeedback];
        float uA, uB;
        if constexpr (kind == Kind::sync)
        {
            fb *= 0.7f;
            const float phase = syncBlockPhase (&s.sync, syncCodeOf (block.target[flangerRate]));
            uA = s.wave (phase) * w * sweepDepthFactor;
            uB = s.wave (phase + s.phaseOffsetB) * w * sweepDepthFactor;
        }
        else
        {
            uA = freeLfoValue (s.a) * w * sweepDepthFactor;
            uB = freeLfoValue (s.b) * w * sweepDepthFactor;
        }

        float wetL[EffectModuleBlockFrames], wetR[EffectModuleBlockFrames];
        s.offsetA = flangeChannel<kind> (&s.lineL, frames, wetL, s.offsetA, uA, d, fb);
        s.offsetB = flangeChannel<kind> (&s.lineR, frames + 1, wetR, s.offsetB, uB, d, fb);

        blendStereoFrames (frames, wetL, wetR, mix);

        if constexpr (kind != Kind::sync)
        {
            // The free oscillators step once per block, after both channels have used their
            // values.
            freeLfoAdvance (&s.a);
            freeLfoAdvance (&s.b);
        }
    }
};

template <Kind kind>
constexpr EffectModuleDescriptor flangerDescriptorOf (const char* name, EffectQuerySync querySync)
{
    using Spec = FlangerSpec<kind>;
    using Entries = ModuleEntryPoints<Spec>;
    return Entries::descriptor (name, 0, pageNames, sizeof (typename Spec::State), &Entries::snap, &Spec::process, querySync);
}
} // namespace

constexpr EffectModuleDescriptor flangerDescriptor = flangerDescriptorOf<Kind::flanger> ("Flanger", effectModuleNoSync);
constexpr EffectModuleDescriptor flanger2Descriptor = flangerDescriptorOf<Kind::flanger2> ("Flanger 2", effectModuleNoSync);
constexpr EffectModuleDescriptor flangerSyncDescriptor = flangerDescriptorOf<Kind::sync> ("Flanger Sync", &effectModuleReturnState);

} // namespace fxlib
