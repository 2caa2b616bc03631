#pragma once

// "Velmar" and "Corvane": the output stages of two vintage samplers, a converter's quantiser
// followed by its reconstruction filtering in double precision. The module state holds only a
// pointer to a stage object that initialise allocates and destroy frees.

#include "fxmodules/EffectModule.h"
#include "fxmodules/OutputStageFilters.h"

namespace fxlib
{

struct VelmarStage
{
    BiquadSection peak;
    BiquadState peakState[2];
    BiquadSection lowpass;
    BiquadState lowpassState[2];
    SectionCascade cascade;
    RootList digital;
    PrototypeRootList prototype;
    BiquadSection sectionStore[3];
    RootPair prototypeStore[3];
    RootPair digitalStore[3];
    CascadeStateWith<3> channelState[2];
    float* left;
    float* right;
};

struct CorvaneStage
{
    SectionCascade cascade;
    RootList digital;
    PrototypeRootList prototype;
    BiquadSection sectionStore[4];
    RootPair prototypeStore[4];
    RootPair digitalStore[4];
    CascadeStateWith<4> channelState[2];
    float* left;
    float* right;
};

/** The module state: the stage object, null when initialise could not allocate it. */
template <class Stage>
struct OutputStageState
{
    Stage* stage;
};

constexpr uint64_t outputStageStateBytes = 8;
static_assert (sizeof (OutputStageState<VelmarStage>) == outputStageStateBytes, "published state size");

/** Peak, low-pass and cascade of "Velmar" for sample rate fs; memories are kept. */
void designVelmarStage (VelmarStage* stage, float fs);
void designCorvaneStage (CorvaneStage* stage, float fs);

/** The converters' word conversions: 16 bits with steps of 4, 8 or 16 by level; plain 16 bits. */
float velmarQuantise (float v);
float corvaneQuantise (float v);

extern const EffectModuleDescriptor velmarDescriptor;
extern const EffectModuleDescriptor corvaneDescriptor;

} // namespace fxlib
