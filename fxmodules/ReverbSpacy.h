#pragma once

// "Reverb Spacy": an early mix of the input and its pre-delayed copy, a diffuser per channel,
// the cut pair, and a ring of six single-allpass tank sections whose output taps are weighted
// by the running power of the input.

#include "fxmodules/ReverbRings.h"

namespace fxlib
{

struct ReverbSpacyState
{
    float preDelayLine[32768]; // interleaved: left at even, right at odd slots
    int32_t preDelayWrite;
    float diffuserLines[8][reverbDiffuserRing]; // 0 to 3 left, 4 to 7 right
    int32_t diffuserWrite;
    float tankAllpassLines[6][reverbTankAllpassRing];
    int32_t tankAllpassWrite;
    float tankDelayLines[6][reverbTankDelayRing];
    int32_t tankDelayWrite;
    float diffuserLengths[8];
    float tankDelayLengths[6];
    float tankAllpassLengths[6];
    ReverbCutCoefficients cut;
    float filterStates[16]; // 0-3: cut pair of the diffuser outputs; 4 + k, 10 + k: of tank tap k
    float inputPower;
    float parameters[4 * reverbParameterCount];
};

inline EffectParameterBlock parameterBlock (ReverbSpacyState& s) { return effectParameterBlock (s.parameters, reverbParameterCount); }

extern const EffectModuleDescriptor reverbSpacyDescriptor;

} // namespace fxlib
