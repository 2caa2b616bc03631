#pragma once

#include "effects/FX_DSPHelpers.h"
#include "effects/FX_EffectSetup.h"
#include "helpers/KalixHelpers.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

// Pieces shared by the reverbs, ambience effects, resonators and rotaries: taps set up once per
// block on buffers whose indices move down one per frame (fx::moveDown), text reading and writing.
namespace fx
{
// A tap k frames behind a write index: (base + k) modulo the length, with k kept inside the
// buffer so that no length computed from a value can reach outside it.
inline int tapAt (int base, int k, int length) noexcept
{
    if (k < 0)
        k = 0;
    if (k >= length)
        k = length - 1;
    const int p = base + k;
    return p >= length ? p - length : p;
}

using kalix::clampUnit;

// One number read the C way (leading blanks skipped, trailing text ignored), in every locale.
inline bool readNumber (const char* text, float& x) noexcept { return platform::readNumber (text, x) != nullptr; }

// The shared reverb-time text and its parse: 9.5·v³ + 0.5 seconds.
constexpr KFX::TextRule reverbTimeText = numberText ("%.2f s", [] (float v) { return 9.5f * v * v * v + 0.5f; });

inline float parseReverbTime (const char* text) noexcept
{
    float s = 0.0f;
    return readNumber (text, s) ? clampUnit (std::cbrt ((s - 0.5f) / 9.5f)) : 0.0f;
}

// High-cut coefficient of the reverbs' input filters: 1 − exp(−(base + span·v³)/fs).
inline float highCutCoefficient (float v, float base, float span, float rate) noexcept
{
    return 1.0f - std::exp (-(base + span * v * v * v) / rate);
}
} // namespace fx
