#pragma once

#include "effects/FX_DSPHelpers.h"
#include "effects/KFX.h"

#include <initializer_list>

// Construction tables of the insert effects that answer their names and texts
// from switch statements: kinds and values are given from position 0 on, the rest are None and 0.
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

// Kept only until the last effect writes its texts through copyText and askedValue.
inline void writeName (char* out, const char* name) noexcept { copyText (out, name); }
inline float shownValue (const KFX& effect, int index, float value) noexcept { return askedValue (effect, index, value); }

// One-pole coefficients kept where the filter neither rings nor diverges at low sample rates.
inline float stableOnePole (float c) noexcept { return c < 1.0f ? (c > 0.0f ? c : 0.0f) : 1.0f; }
} // namespace fx
