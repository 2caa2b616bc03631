#pragma once

#include <cstdint>

namespace Zel::Y7M
{
// Two cascaded state-variable low-pass sections per channel, stepped at twice the sample rate to
// render band-limited square waves. Stage 0 serves the left channel, stage 1 the right.
class StateVariableFilterBank
{
public:
    struct Stage
    {
        float a = 0.0f; // previous oversampled input (plus 1e-8, so the state never goes denormal)
        float l = 0.0f; // first section: low and band
        float b = 0.0f;
        float e = 0.0f; // second section: low and band
        float f = 0.0f;
    };

    StateVariableFilterBank() noexcept { reset(); }

    void reset() noexcept;

    // cutoff as a fraction of the (oversampled) Nyquist frequency, resonance 0..1.
    void setCoefficients (float cutoff, float resonance) noexcept;

    // One oversampled step of a stage; returns the stage's output (the second section's low state).
    float step (int32_t stageIndex, float input) noexcept
    {
        Stage& s = stages[stageIndex];
        const float hp = (input + s.a) - s.l - k * s.b;
        s.f += g3 * (s.l - s.e - s.f);
        s.b += g * hp;
        s.e += g3 * s.f;
        s.l += g2 * s.b;
        s.a = input + 1e-8f;
        return s.e;
    }

    void setMode (int32_t newMode) noexcept { mode = newMode; }
    int32_t getMode() const noexcept { return mode; }
    const Stage& getStage (int32_t index) const noexcept { return stages[index]; }

    float g = 0.0f, g2 = 0.0f, k = 0.0f, g3 = 0.0f;

private:
    int32_t mode = 1;
    float dampingTracker = 1e-8f;
    Stage stages[2];
};
} // namespace Zel::Y7M
