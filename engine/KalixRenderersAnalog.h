#pragma once

#include "engine/KalixVoice.h"

// The ladder filter of the analog voices (KalixRenderersAnalog.cpp), shared with the tests.
namespace AnalogRenderers
{
struct LadderCoefficients
{
    float g; // stage coefficient
    float k; // feedback
};

// From the tick's cutoff coefficient (at most 3.25) and damping.
LadderCoefficients ladderCoefficients (float cutoff, float damping) noexcept;

// One sample through the four stages; the feedback input (stage 4) is limited to +-2 before its
// soft saturation. The output is the stage the filter mode selects (synth.ladder[]).
void ladderStep (SynthVoiceState& state, float x, float g, float k) noexcept;
} // namespace AnalogRenderers
