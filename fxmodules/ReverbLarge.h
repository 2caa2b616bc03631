#pragma once

// "Reverb Large": a stereo pre-delay and a four-allpass diffuser per channel, the cut pair, and
// the six-section tank ring fed by the left and right diffused signals in turn.

#include "fxmodules/ReverbRings.h"

namespace fxlib
{

using ReverbLargeState = RingReverbState<32768>;

extern const EffectModuleDescriptor reverbLargeDescriptor;

} // namespace fxlib
