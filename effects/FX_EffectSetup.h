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

// The rules of a TextTable. A number is one printf conversion of map (v); a choice the name
// choose (v) gives; a written text whatever write puts in the 32-byte buffer.
constexpr KFX::TextRule numberText (const char* format, float (*map) (float)) noexcept
{
    KFX::TextRule r;
    r.form = KFX::TextRule::number;
    r.format = format;
    r.map = map;
    return r;
}

constexpr KFX::TextRule choiceText (const char* (*choose) (float) ) noexcept
{
    KFX::TextRule r;
    r.form = KFX::TextRule::choice;
    r.choose = choose;
    return r;
}

constexpr KFX::TextRule writtenText (void (*write) (char*, float)) noexcept
{
    KFX::TextRule r;
    r.form = KFX::TextRule::written;
    r.write = write;
    return r;
}

constexpr KFX::TextRule blankText() noexcept
{
    KFX::TextRule r;
    r.form = KFX::TextRule::blank;
    return r;
}

// A TextTable from the rules of the positions listed; the rest take unlisted.
struct PositionText
{
    int position;
    KFX::TextRule rule;
};

constexpr KFX::TextTable textTable (std::initializer_list<PositionText> rules, KFX::TextRule unlisted = {}) noexcept
{
    KFX::TextTable table {};
    for (auto& r : table)
        r = unlisted;
    for (const PositionText& p : rules)
        table[(size_t) p.position] = p.rule;
    return table;
}

// The texts many positions share.
constexpr KFX::TextRule percentText = numberText ("%.0f %%", [] (float v) { return 100.0f * v; });
constexpr KFX::TextRule bipolarPercentText = numberText ("%.0f %%", [] (float v) { return 200.0f * v - 100.0f; });
constexpr KFX::TextRule signedPercentText = numberText ("%+.0f %%", [] (float v) { return 200.0f * v - 100.0f; });
constexpr KFX::TextRule gainText = numberText ("%+.1f dB", [] (float v) { return 40.0f * v - 20.0f; });
constexpr KFX::TextRule trimText = numberText ("%+.1f dB", [] (float v) { return 24.0f * v - 12.0f; });
constexpr KFX::TextRule degreesText = numberText ("%.0f deg", [] (float v) { return 360.0f * v; });
constexpr KFX::TextRule stereoText = choiceText ([] (float v) { return v > 0.5f ? "Stereo" : "Mono"; });

// One-pole coefficients kept where the filter neither rings nor diverges at low sample rates.
inline float stableOnePole (float c) noexcept { return c < 1.0f ? (c > 0.0f ? c : 0.0f) : 1.0f; }
} // namespace fx
