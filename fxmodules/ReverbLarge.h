#pragma once

// "Reverb Large": a stereo pre-delay and a four-allpass diffuser per channel, the cut pair, and
// the six-section tank ring fed by the left and right diffused signals in turn.

#include "fxmodules/ReverbRings.h"

namespace fxlib
{

struct ReverbLargeState
{
    float preDelayLine[32768];                         // interleaved: left at even, right at odd slots
    float diffuserLines[8][reverbDiffuserRing];        // 0 to 3 left, 4 to 7 right
    float tankAllpassLines[12][reverbTankAllpassRing]; // 2k and 2k + 1 belong to section k
    float tankDelayLines[6][reverbTankDelayRing];
    int32_t preDelayWrite;
    int32_t diffuserWrite;
    int32_t tankAllpassWrite;
    int32_t tankDelayWrite;
    float diffuserLengths[8];
    float tankDelayLengths[6];
    float tankAllpassLengths[12];
    ReverbCutCoefficients cut;
    float filterStates[16]; // 0, 1: lo-cut left, right; 2, 3: hi-cut left, right; 5 + 2k: shelf of section k
    float parameters[4 * reverbParameterCount];
};

inline EffectParameterBlock parameterBlock (ReverbLargeState& s) { return effectParameterBlock (s.parameters, reverbParameterCount); }

extern const EffectModuleDescriptor reverbLargeDescriptor;

} // namespace fxlib
