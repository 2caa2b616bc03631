#pragma once

// "Reverb Large 2": a mono-summed input through a pre-delay, a four-allpass diffuser and the cut
// pair into a ring of six tank sections, stereo out. "Reverb In Gate" and "Reverb Out Gate" run
// the same network with a gate before the diffuser or after the output sums.

#include "fxmodules/ReverbRings.h"

namespace fxlib
{

struct ReverbLarge2State
{
    float preDelayLine[32768]; // mono
    float diffuserLines[4][reverbDiffuserRing];
    float tankAllpassLines[12][reverbTankAllpassRing]; // 2k and 2k + 1 belong to section k
    float tankDelayLines[6][reverbTankDelayRing];
    int32_t preDelayWrite;
    int32_t diffuserWrite;
    int32_t tankAllpassWrite;
    int32_t tankDelayWrite;
    float diffuserLengths[4];
    float tankDelayLengths[6];
    float tankAllpassLengths[12];
    ReverbCutCoefficients cut;
    float filterStates[14]; // 0, 1: cut pair of the diffuser output; 2k + 3: shelf of section k
    float parameters[4 * reverbParameterCount];
};

/** The same network with the gate's envelope and a ninth parameter; both gated reverbs. */
struct GatedReverbState
{
    float preDelayLine[32768];
    float diffuserLines[4][reverbDiffuserRing];
    float tankAllpassLines[12][reverbTankAllpassRing];
    float tankDelayLines[6][reverbTankDelayRing];
    int32_t preDelayWrite;
    int32_t diffuserWrite;
    int32_t tankAllpassWrite;
    int32_t tankDelayWrite;
    float gateEnvelope;
    float diffuserLengths[4];
    float tankDelayLengths[6];
    float tankAllpassLengths[12];
    ReverbCutCoefficients cut;
    float filterStates[14];
    float parameters[4 * gatedReverbParameterCount];
};

inline EffectParameterBlock parameterBlock (ReverbLarge2State& s) { return effectParameterBlock (s.parameters, reverbParameterCount); }
inline EffectParameterBlock parameterBlock (GatedReverbState& s) { return effectParameterBlock (s.parameters, gatedReverbParameterCount); }

extern const EffectModuleDescriptor reverbLarge2Descriptor;
extern const EffectModuleDescriptor reverbInGateDescriptor;
extern const EffectModuleDescriptor reverbOutGateDescriptor;

} // namespace fxlib
