#pragma once

#include "effects/FX_Distortion.h"
#include "effects/FX_ParametricEQ.h"
#include "effects/FX_SpringReverb.h"

#include <initializer_list>
#include <memory>

// Typical, sounding settings (every section of an effect in use), shared by the effect benchmarks
// and the peer comparison so that both measure the same configuration.
namespace benchsettings
{
template <typename Effect>
std::unique_ptr<KFX> configured (float rate, std::initializer_list<float> settings)
{
    auto fx = std::make_unique<Effect>();
    fx->setTempo (120.0f, 2.0f / rate);
    fx->setSampleRate (rate);
    int i = 0;
    for (float v : settings)
        fx->setParameter (i++, v);
    fx->setSampleRate (rate);
    return fx;
}

// Both bands and both shelves away from flat.
inline std::unique_ptr<KFX> parametricEQ (float rate)
{
    return configured<KFX_ParaEQ> (rate, { 0.5f, 0.0f, 0.7f, 0.4f, 0.5f, 0.3f, 0.7f, 0.5f, 0.6f, 0.4f });
}

// The tone filter away from its centre (a low-pass), the bias between the curves.
inline std::unique_ptr<KFX> distortion (float rate) { return configured<KFX_Distort> (rate, { 0.7f, 0.0f, 0.6f, 0.3f, 0.6f, 0.3f }); }

// Stereo, soft clipping, both filters in use.
inline std::unique_ptr<KFX> tubeDrive (float rate)
{
    return configured<KFX_TubeDrive> (rate, { 1.0f, 0.0f, 0.5f, 1.0f, 0.5f, 0.5f, 0.5f, 1.0f, 0.71f });
}

inline std::unique_ptr<KFX> springReverb (float rate)
{
    return configured<KFX_SpringReverb> (rate, { 0.1f, 0.5f, 0.3f, 0.6f, 0.5f, 0.4f });
}
} // namespace benchsettings
