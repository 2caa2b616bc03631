/*
 * Builds two stereo choruses from one template whose flag picks the tap pattern and the scaling.
 * update turns a setting into a block target; process smooths the targets, sweeps delay taps with
 * two LFOs, feeds the tap sums back into both lines and mixes in place. ChorusState carries lines,
 * LFOs, sweep offsets and voice filters over, so a block continues where the last one ended.
 */
#include "fxmodules/ModuleEntryPoints.h"
#include "fxmodules/ModulationModules.h"

#include <algorithm>

namespace fxlib
{
namespace
{
const char* const pageNames[] = { "." };

// Each descriptor keeps its own table, even where the records agree.
const EffectModuleParameterInfo chorus4Parameters[chorusParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 100, 0, 100, 1.0f, 0 },      { "Delay", EffectUnitPercent, 0, 4, 20, 0, 100, 1.0f, 0 },
    { "Amount", EffectUnitPercent, 0, 5, 80, 0, 100, 1.0f, 0 },   { "Width", EffectUnitPercent, 0, 5, 80, 0, 100, 1.0f, 0 },
    { "Feedback", EffectUnitPercent, 0, 5, 50, 0, 100, 1.0f, 0 }, { "Rate", EffectUnitPercent, 0, 6, 10, 0, 100, 1.0f, 0 },
};

const EffectModuleParameterInfo chorus2Parameters[chorusParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 100, 0, 100, 1.0f, 0 },      { "Delay", EffectUnitPercent, 0, 4, 20, 0, 100, 1.0f, 0 },
    { "Amount", EffectUnitPercent, 0, 5, 80, 0, 100, 1.0f, 0 },   { "Width", EffectUnitPercent, 0, 5, 80, 0, 100, 1.0f, 0 },
    { "Feedback", EffectUnitPercent, 0, 5, 50, 0, 100, 1.0f, 0 }, { "Rate", EffectUnitPercent, 0, 6, 10, 0, 100, 1.0f, 0 },
};

template <bool twoVoice>
struct ChorusSpec
{
    using State = ChorusState;
    static constexpr int32_t count = chorusParameterCount;
    static constexpr const EffectModuleParameterInfo* parameters() { return twoVoice ? chorus2Parameters : chorus4Parameters; }
    static float* parameterArrays (State& s) { return s.parameters; }

    // Writes the target and leaves the smoothed copy alone, so process glides to a new setting.
    // Mix takes the default case and keeps its mapped value.
    static void update (State& s, int32_t index)
    {
        auto block = effectParameterBlock (s.parameters, count);
        const float m = mapParameterTarget (parameters()[index], block, index);
        float target = m;
        switch (index)
        {
            // A mapped value of 0.2 gives 31.29 ms, about 1502 samples at 48 kHz. The target is in
            // samples, so it depends on the sample rate at the time of the update.
            case chorusDelay:
                // 19.95 .. 76.64 ms, within the line
                target =
                    std::min (static_cast<float> (chorusLineLength), (((m * 56.689342f) + 19.954649f) * effectModuleSampleRate) / 1000.0f);
                break;
            case chorusAmount: target = twoVoice ? (m * 0.8f) + 0.2f : (m * 0.35f) + 0.1f; break;
            case chorusWidth: target = (m * 512.0f) + 8.0f; break;
            // Four taps of weight 1 at 0.2 make a loop gain of 0.8; the two-voice weights total 1
            // and give 0.5. Both stay below 1, so the echoes die away.
            case chorusFeedback: target = m * (twoVoice ? 0.5f : 0.2f); break;
            // The rate goes straight to both LFOs; the increment is kept because reset restarts
            // them with it.
            case chorusRate: s.rateIncrement = setFreeLfoRate (m, 0.3f, { &s.a, &s.b }); break;
            default: break;
        }
        block.target[index] = target;
    }

    static void prepare (State& s)
    {
        s.a = { 0.0f, 0.0f, 0.0f, &lfoSine };
        s.b = { 0.0f, 0.0f, 0.0f, &lfoSine };
        s.voiceL = 0.0f; // reset keeps the voice filters running
        s.voiceR = 0.0f;
    }

    static int32_t reset (void* state)
    {
        auto& s = *static_cast<State*> (state);
        delayLineReset (&s.lineL, s.ringL, chorusLineLength);
        delayLineReset (&s.lineR, s.ringR, chorusLineLength);
        restartFreeLfo (s.a, 0.0f, s.rateIncrement);
        // B starts 0.25 on from A, which keeps the left and right sweeps out of step.
        restartFreeLfo (s.b, 0.25f, s.rateIncrement);
        s.offsetA = 0.0f;
        s.offsetB = 0.0f;
        effectModuleSnapParameters (effectParameterBlock (s.parameters, count), count);
        return 0;
    }

    static void process (void* state, void*, float* frames, void*)
    {
        auto& s = *static_cast<State*> (state);
        const auto block = effectParameterBlock (s.parameters, count);
        // Rate is left out of the smoothing: process gets it through the LFOs, not from the block.
        effectModuleSmoothParameters (block, chorusMix, chorusFeedback + 1);
        const float mix = block.smoothed[chorusMix];
        const float d = block.smoothed[chorusDelay];
        const float amount = block.smoothed[chorusAmount];
        const float w = block.smoothed[chorusWidth];
        const float fb = block.smoothed[chorusFeedback];

        // The LFOs are read once per block. The 0.995 filter in the loop has a steady gain of 1 /
        // 0.005 = 200, so these are per-sample feeds: the offset drifts toward 200 times the value
        // instead of jumping at block edges.
        const float uA = freeLfoValue (s.a) * w * sweepDepthFactor;
        const float uB = freeLfoValue (s.b) * w * sweepDepthFactor;
        float mA = s.offsetA, mB = s.offsetB;
        float voiceL = s.voiceL, voiceR = s.voiceR;
        DelayLine* left = &s.lineL;
        DelayLine* right = &s.lineR;

        for (int n = 0; n < EffectModuleBlockFrames; ++n)
        {
            mA = (0.995f * mA) + uA;
            mB = (0.995f * mB) + uB;
            float sumL, sumR;
            if constexpr (twoVoice)
            {
                // The cross tap sweeps against the voice's own tap. The low-pass has unity gain at
                // rest: 0.4 * (0.7 + 0.3) + 0.6 = 1.
                voiceL =
                    (0.4f * ((0.7f * delayLineTapWithin (left, d + mA)) + (0.3f * delayLineTapWithin (right, (0.75f * d) - (0.36f * mA)))))
                    + (0.6f * voiceL);
                voiceR =
                    (0.4f * ((0.7f * delayLineTapWithin (right, d + mB)) + (0.3f * delayLineTapWithin (left, (0.73f * d) - (0.3f * mB)))))
                    + (0.6f * voiceR);
                sumL = voiceL;
                sumR = voiceR;
            }
            else
            {
                // Three taps on the channel's own line sweep together, the one on the opposite
                // line against them. The sum is not normalised, which the smaller amount and
                // feedback factors in update allow for.
                sumL = delayLineTapWithin (left, d + mA) + delayLineTapWithin (left, (0.76f * d) + (0.84f * mA))
                       + delayLineTapWithin (left, (0.58f * d) + (0.74f * mA)) + delayLineTapWithin (right, (0.35f * d) - (0.52f * mA));
                sumR = delayLineTapWithin (right, d + mB) + delayLineTapWithin (right, (0.82f * d) + (0.89f * mB))
                       + delayLineTapWithin (right, (0.52f * d) + (0.76f * mB)) + delayLineTapWithin (left, (0.42f * d) - (0.51f * mB));
            }
            float& l = frames[2 * n];
            float& r = frames[2 * n + 1];
            // Both sums are taken before either line is written, so the cross taps see both lines
            // at the same sample. l and r must still hold the input here.
            delayLineWriteSample (left, (sumL * fb) + l);
            delayLineWriteSample (right, (sumR * fb) + r);
            // Reduces to l + mix * amount * sumL, so the dry signal keeps its full level even at
            // mix 1. With l 0.5, sumL 0.5, amount 0.4 and mix 1 the result is 0.7.
            l = (mix * ((amount * sumL) + l)) + ((1.0f - mix) * l);
            r = (mix * ((amount * sumR) + r)) + ((1.0f - mix) * r);
        }

        s.offsetA = mA;
        s.offsetB = mB;
        s.voiceL = voiceL;
        s.voiceR = voiceR;
        freeLfoAdvance (&s.a);
        freeLfoAdvance (&s.b);
    }
};

using Chorus4 = ModuleEntryPoints<ChorusSpec<false>>;
using Chorus2 = ModuleEntryPoints<ChorusSpec<true>>;
} // namespace

constexpr EffectModuleDescriptor chorus4Descriptor = Chorus4::descriptor ("Chorus 4-voice", 0, pageNames, sizeof (ChorusState),
                                                                          &Chorus4::snap, &ChorusSpec<false>::process, effectModuleNoSync);
constexpr EffectModuleDescriptor chorus2Descriptor = Chorus2::descriptor ("Chorus 2-voice", 0, pageNames, sizeof (ChorusState),
                                                                          &Chorus2::snap, &ChorusSpec<true>::process, effectModuleNoSync);

} // namespace fxlib
