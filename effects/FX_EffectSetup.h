#pragma once

#include "effects/FX_DSPHelpers.h"
#include "effects/KFX.h"

#include <initializer_list>

// Construction tables of the insert effects: kinds and values are given from position 0 on, the
// rest are None and 0.
namespace fx
{
inline void setKindsAndValues (KFX& effect, std::initializer_list<int> kinds, std::initializer_list<float> values) noexcept
{
    for (int i = 0; i < KFX::numParameters; ++i)
    {
        effect.kinds[i] = KFX::None;
        effect.values[i] = 0.0f;
    }
    int i = 0;
    for (int k : kinds)
        effect.kinds[i++] = k;
    i = 0;
    for (float v : values)
        effect.values[i++] = v;
}

// One-pole coefficients kept where the filter neither rings nor diverges at low sample rates.
inline float stableOnePole (float c) noexcept { return c < 1.0f ? (c > 0.0f ? c : 0.0f) : 1.0f; }
} // namespace fx
