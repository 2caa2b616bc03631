#pragma once

// "Reverb Medium" and "Reverb Small": one algorithm with two sets of constants. A stereo
// pre-delay, a four-allpass diffuser per side whose first ring recirculates through the cut
// pair, and the six-section tank ring fed by the two sides in turn.

#include "fxmodules/ReverbRings.h"

namespace fxlib
{

using ReverbMediumState = RingReverbState<8192>;
using ReverbSmallState = RingReverbState<16384>;

extern const EffectModuleDescriptor reverbMediumDescriptor;
extern const EffectModuleDescriptor reverbSmallDescriptor;

} // namespace fxlib
