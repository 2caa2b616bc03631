#pragma once

// The network of "Reverb Large 2", shared with the two gated reverbs, which hook a gate into it.

#include "fxmodules/ReverbLarge2.h"

#include <type_traits>

namespace fxlib
{
namespace large2
{
constexpr float diffuserMs[4] = { 2.8117914f, 3.6054423f, 5.963719f, 8.072562f };
constexpr float tankDelayMs[6] = { 67.67f, 91.34f, 78.73f, 103.2f, 89.02f, 129.8f };
constexpr float tankAllpassMs[12] = { 12.89f, 16.73f, 17.17f, 22.41f, 23.83f, 30.31f, 16.21f, 19.53f, 14.91f, 22.89f, 31.47f, 29.86f };
constexpr float feedbackWeights[6] = { 0.8f, 0.5454772f, 0.66892695f, 0.4502402f, 0.5663406f, 0.29278156f };
constexpr int32_t preDelayRing = 32768;

/** Targets 0 to 5 of the network (the cut positions are the caller's). */
inline float target (int32_t index, float v) noexcept
{
    switch (index)
    {
        case reverbPreDelay: return ((static_cast<float> (reverbPreDelaySpan (reverbPreDelaySpanMs, 32768) - 128) - 1.0f) * v) + 128.0f;
        case reverbEarly: return (v * 0.85f) + 0.15f;
        case reverbDensity: return (v * 0.52f) + 0.2f;
        case reverbDiffusion: return (v * 0.3f) + 0.4f;
        case reverbDecay: return (v * 1.1f) + 0.45f;
        default: return v;
    }
}

/** The values one block runs with. */
struct Controls
{
    float wet, dry;
    float preDelay; // target, in frames
    float early, density, diffusion, decay;
    ReverbCutCoefficients cut;
};

template <class State>
void reset (State& s) noexcept
{
    static_assert (std::extent_v<decltype (State::preDelayLine)> == preDelayRing, "the pre-delay ring");
    resetReverbRings (s, diffuserMs, tankDelayMs, tankAllpassMs);
}

/** One block in place. `gateInput` may rewrite the 64 pre-delayed samples before the
        diffuser; `gateOutput` the two wet sums before the mix. */
template <class State, class GateInput, class GateOutput>
void process (State& s, float* frames, const Controls& c, GateInput&& gateInput, GateOutput&& gateOutput) noexcept
{
    constexpr int32_t frameCount = EffectModuleBlockFrames;

    // Pre-delay of the mono sum; the write position stays a multiple of 64, so the delay is
    // the target rounded down to even.
    float x[frameCount];
    {
        int32_t offset = saturatingInt32 (c.preDelay);
        if (offset < frameCount)
            offset = frameCount;
        const int32_t r = (s.preDelayWrite + offset) & (preDelayRing - 2);
        for (int32_t n = 0; n < frameCount; ++n)
            x[n] = s.preDelayLine[(r - n) & (preDelayRing - 1)];
        for (int32_t n = 0; n < frameCount; ++n)
            s.preDelayLine[(s.preDelayWrite - n) & (preDelayRing - 1)] = (frames[2 * n + 1] * 0.5f) + (frames[2 * n] * 0.5f);
        s.preDelayWrite = stepReverbRing (s.preDelayWrite, preDelayRing);
    }

    gateInput (x);

    // Diffuser, four allpasses in series, then the cut pair.
    float e[frameCount];
    const float coefficients[4] = { c.density, c.density * -1.0f, c.density, c.density * -1.0f };
    runReverbDiffuser (s.diffuserLines, s.diffuserLengths, s.diffuserWrite, coefficients, x, e);
    s.diffuserWrite = stepReverbRing (s.diffuserWrite, reverbDiffuserRing);
    for (int32_t n = 0; n < frameCount; ++n)
        e[n] = runReverbHiCut (c.cut, s.filterStates[1], runReverbLoCut (c.cut, s.filterStates[0], e[n]));

    // Every section takes the same mono signal.
    ReverbTankBlock tank;
    readReverbTank (s, c.cut, &s.filterStates[3], tank);
    for (int32_t k = 0; k < 6; ++k)
        runReverbTankSection (tank, k, e, c.diffusion, c.decay * feedbackWeights[k]);
    const auto& outputs = tank.outputs;

    // Output sums: the left side takes section 5, the right section 0.
    float wetL[frameCount];
    float wetR[frameCount];
    for (int32_t n = 0; n < frameCount; ++n)
    {
        const float common =
            ((((c.early * e[n]) + (0.38f * outputs[1][n])) + (0.45f * outputs[2][n])) + (0.4f * outputs[3][n])) + (0.45f * outputs[4][n]);
        wetL[n] = (0.55f * outputs[5][n]) + common;
        wetR[n] = (0.32f * outputs[0][n]) + common;
    }

    gateOutput (wetL, wetR);

    for (int32_t n = 0; n < frameCount; ++n)
    {
        frames[2 * n] = (c.wet * wetL[n]) + (c.dry * frames[2 * n]);
        frames[2 * n + 1] = (c.wet * wetR[n]) + (c.dry * frames[2 * n + 1]);
    }

    writeReverbTank (s, tank);
}

} // namespace large2
} // namespace fxlib
