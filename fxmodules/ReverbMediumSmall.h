#pragma once

// "Reverb Medium" and "Reverb Small": one algorithm with two sets of constants. A stereo
// pre-delay, a four-allpass diffuser per side whose first ring recirculates through the cut
// pair, and the six-section tank ring fed by the two sides in turn.

#include "fxmodules/ReverbRings.h"

namespace fxlib
{

template <int32_t PreDelayCapacity>
struct RingReverbState
{
    static constexpr int32_t preDelayCapacity = PreDelayCapacity;

    float preDelayLine[PreDelayCapacity];       // interleaved: left at even, right at odd slots
    float diffuserLines[8][reverbDiffuserRing]; // 0 to 3 left, 4 to 7 right
    float tankAllpassLines[12][reverbTankAllpassRing];
    float tankDelayLines[6][reverbTankDelayRing];
    int32_t preDelayWrite;
    int32_t diffuserWrite;
    int32_t tankAllpassWrite;
    int32_t tankDelayWrite;
    float diffuserLengths[8];
    float tankDelayLengths[6];
    float tankAllpassLengths[12];
    ReverbCutCoefficients cut;
    float filterStates[16]; // 0, 2: cut pair of ring 0; 1, 3: of ring 4; 5 + 2k: shelf of section k
    float parameters[4 * reverbParameterCount];
};

using ReverbMediumState = RingReverbState<8192>;
using ReverbSmallState = RingReverbState<16384>;

template <int32_t C>
EffectParameterBlock parameterBlock (RingReverbState<C>& s)
{
    return effectParameterBlock (s.parameters, reverbParameterCount);
}

extern const EffectModuleDescriptor reverbMediumDescriptor;
extern const EffectModuleDescriptor reverbSmallDescriptor;

} // namespace fxlib
