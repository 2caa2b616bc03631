#pragma once

#include "fxmodules/EffectModule.h"

#include <cmath>

namespace fxlib
{

/** A filter slot's cutoff position for a corner of `ratio` times 0.02 Hz at the current sample
    rate (the engine's log scale runs from 0.02 Hz to 22050 Hz or half the sample rate). */
inline float slotCutoffPosition (float ratio)
{
    const float top = std::fmin (22050.0f, effectModuleSampleRate * 0.5f);
    return std::log (ratio) / std::log (top / 0.02f);
}

} // namespace fxlib
