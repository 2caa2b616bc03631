#include "enginemodule/StateVariableFilterBank.h"

#include <cmath>

namespace Zel::Y7M
{
void StateVariableFilterBank::reset() noexcept
{
    mode = 1;
    dampingTracker = 1e-8f;
    for (auto& stage : stages)
        stage = Stage {};
}

void StateVariableFilterBank::setCoefficients (float cutoff, float resonance) noexcept
{
    // Cubic approximation of the prewarped gain, then limits that keep the loop stable when the
    // cutoff is high and the damping low.
    const float x = cutoff * 3.14159265f;
    float gain = x - 0.0416f * x * x * x;

    const float r = resonance < 0.0f ? 0.0f : (resonance > 1.0f ? 1.0f : resonance);
    const float open = 1.0f - r;
    float damping = (4.4f - 3.4f * open) * 1.5f * open * open * open;

    const float margin = 1.95f - 0.8f * damping;
    if (gain > margin)
    {
        const float over = gain - margin;
        damping += (0.72f - damping) * (over < 1.0f ? over : 1.0f);
    }

    if (gain > 1.95f - 0.8f * damping)
        gain = 1.95f - 0.8f * damping;

    g = gain;
    k = damping;
    g2 = damping > 1.0f ? (2.1f - 1.1f * damping) * gain : gain;
    g3 = gain < 1.0f ? gain : 1.0f;
}
} // namespace Zel::Y7M
