/*
 * Wraps one stereo filter slot in the module interface a host drives, so a setting travels the
 * same route as in a library module. Setting or modulating a parameter only rewrites its target;
 * the process function moves the smoothed values towards the targets, passes cutoff and resonance
 * to the slot when they change, then filters in place and blends with the dry input. Both variants
 * share these template functions and differ in state layout and in what their sync query returns.
 * Initialise has to run before the first block, since it loads the defaults and sets up the slot.
 */
#pragma once

// A small module built on the library frame, used to drive the frame and the filter slot
// through a host as a real module would: a stereo low-pass with dry/wet, in a plain and a
// tempo-synced variant.

#include "fxmodules/EffectModule.h"
#include "fxmodules/FilterSlotSetup.h"

#include <cstddef>
#include <type_traits>

namespace fxtest
{

// The values index the parameter table and the parameter block alike. The audio path reads only
// the first three; the others pass through mapping and smoothing alone, each with its own unit.
enum TestFilterParameter
{
    mixParameter,
    frequencyParameter,
    resonanceParameter,
    timeParameter,
    gainParameter,
    inputParameter,
    rateParameter,
    testFilterParameterCount
};

// Rows must keep the order of TestFilterParameter, because testFilterUpdate uses one index for
// both the row and the target it writes.
inline const fxlib::EffectModuleParameterInfo testFilterParameters[testFilterParameterCount] = {
    { "DryWet", fxlib::EffectUnitMix, 0, 0, 100, 0, 100, 1.0f, 0 },
    { "Freq", fxlib::EffectUnitFrequencyCode, 0, 1, 65535, 0, 65535, 1.0f, 0 },
    { "Reso", fxlib::EffectUnitPercent, 0, 2, 0, 0, 100, 1.0f, 0 },
    { "Time", fxlib::EffectUnitMilliseconds, 0, 3, 100, 2, 2000, 1.0f, 0 },
    { "Gain", fxlib::EffectUnitDecibelsBoost, 0, 4, 0, -180, 180, 0.1f, 0 },
    { "Input", fxlib::EffectUnitDecibels, 0, 5, 0, -24, 24, 1.0f, 0 },
    { "Rate", fxlib::EffectUnitSyncIndex, 0, 6, 9, 6, 14, 1.0f, 0 },
};

struct TestFilterState
{
    fxlib::FilterSlot slot;
    // Four floats per parameter, 28 in all, viewed through effectParameterBlock; writes through
    // that view land here.
    float parameters[4 * testFilterParameterCount];
};

struct TestFilterSyncState
{
    // Must stay the first member: the sync query answers with the state pointer itself, which is
    // then used as the address of this block.
    fxlib::SyncBlock sync;
    TestFilterState body;
};

template <class State>
TestFilterState& body (void* state)
{
    if constexpr (std::is_same_v<State, TestFilterSyncState>)
        return static_cast<TestFilterSyncState*> (state)->body;
    else
        return *static_cast<TestFilterState*> (state);
}

inline fxlib::EffectParameterBlock parameterBlock (TestFilterState& s)
{
    return fxlib::effectParameterBlock (s.parameters, testFilterParameterCount);
}

// Recomputes one target and leaves the smoothed value alone, so the change reaches the sound in
// testFilterProcess.
inline void testFilterUpdate (TestFilterState& s, int32_t index)
{
    auto block = parameterBlock (s);
    block.target[index] = fxlib::mapParameterTarget (testFilterParameters[index], block, index);
}

template <class State>
int32_t testFilterGetParameter (void* state, int32_t index)
{
    return fxlib::effectModuleGetParameter (parameterBlock (body<State> (state)), testFilterParameterCount, index);
}

template <class State>
int32_t testFilterSetParameter (void* state, int32_t index, int32_t value)
{
    auto& s = body<State> (state);
    return fxlib::effectModuleSetParameter (parameterBlock (s), testFilterParameterCount, index, value,
                                            [&s] (int32_t i) { testFilterUpdate (s, i); });
}

template <class State>
int32_t testFilterSetModulation (void* state, int32_t index, float amount)
{
    auto& s = body<State> (state);
    return fxlib::effectModuleSetModulation (parameterBlock (s), testFilterParameterCount, index, amount,
                                             [&s] (int32_t i) { testFilterUpdate (s, i); });
}

template <class State>
int32_t testFilterReset (void* state)
{
    auto& s = body<State> (state);
    auto block = parameterBlock (s);
    // The slot takes the smoothed values as they stand before the snap below. If the snap moves
    // them, the comparison in testFilterProcess notices in the next block and marks the slot
    // dirty.
    fxlib::setupFilterSlot (&s.slot, 1, 2, 1, block.smoothed[frequencyParameter], block.smoothed[resonanceParameter], 0.0f);
    fxlib::effectModuleSnapParameters (block, testFilterParameterCount);
    return 0;
}

template <class State>
int32_t testFilterInitialise (void* state)
{
    auto& s = body<State> (state);
    fxlib::effectModuleLoadDefaults (parameterBlock (s), testFilterParameters, testFilterParameterCount,
                                     [&s] (int32_t i) { testFilterUpdate (s, i); });
    return testFilterReset<State> (state);
}

template <class State>
void testFilterSnap (void* state)
{
    fxlib::effectModuleSnapParameters (parameterBlock (body<State> (state)), testFilterParameterCount);
}

template <class State>
void testFilterProcess (void* state, void*, float* frames, void*)
{
    auto& s = body<State> (state);
    auto block = parameterBlock (s);
    fxlib::effectModuleSmoothParameters (block, 0, testFilterParameterCount);
    // An exact comparison is enough because the slot holds copies of these same floats; once a
    // glide has settled, the slot is no longer marked dirty.
    if (block.smoothed[frequencyParameter] != s.slot.cutoff || block.smoothed[resonanceParameter] != s.slot.resonance)
    {
        s.slot.cutoff = block.smoothed[frequencyParameter];
        s.slot.resonance = block.smoothed[resonanceParameter];
        s.slot.dirty = 1;
    }

    // The filter overwrites `frames`, so the input has to be kept for the dry part of the mix.
    float dry[2 * fxlib::EffectModuleBlockFrames];
    for (int i = 0; i < 2 * fxlib::EffectModuleBlockFrames; ++i)
        dry[i] = frames[i];
    fxlib::runFilterSlotBlock (&s.slot, frames);
    const float wet = block.smoothed[mixParameter];
    for (int i = 0; i < 2 * fxlib::EffectModuleBlockFrames; ++i)
        frames[i] = (frames[i] * wet) + (dry[i] * (1.0f - wet));
}

inline const char* const testFilterPageNames[] = { "." };

template <class State>
constexpr fxlib::EffectModuleDescriptor makeTestFilterDescriptor (const char* name, fxlib::EffectQuerySync querySync)
{
    return { name,
             testFilterParameters,
             testFilterParameterCount,
             0,
             testFilterPageNames,
             sizeof (State),
             &testFilterGetParameter<State>,
             &testFilterSetParameter<State>,
             &testFilterInitialise<State>,
             &testFilterReset<State>,
             &testFilterSnap<State>,
             &testFilterProcess<State>,
             &testFilterSetModulation<State>,
             &fxlib::effectModuleNoOp,
             querySync };
}

// The null sync query tells a host that this variant has no sync block, which is why
// writeSyncLength skips it.
inline const fxlib::EffectModuleDescriptor testFilterDescriptor =
    makeTestFilterDescriptor<TestFilterState> ("Test Filter", static_cast<void* (*) (void*)> (&fxlib::effectModuleReturnZero));
inline const fxlib::EffectModuleDescriptor testFilterSyncDescriptor =
    makeTestFilterDescriptor<TestFilterSyncState> ("Test Filter Sync", &fxlib::effectModuleReturnState);

} // namespace fxtest
