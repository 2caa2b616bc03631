// The delay modules allocate nothing after initialise: parameter and modulation calls, snap,
// reset and process, gliding and crossfading paths included.

#include "DelayTestSupport.h"

#include <gtest/gtest.h>

#include "support/AllocationCounter.h"

using namespace fxtest;

// Each delay module gets its own instance and its own counter, so a failure names the module. The
// noise is used up in order by runs of 2, 2 and 4 blocks, 8 in total.
TEST (DelayRealtime, ProcessAndParameterCallsDoNotAllocate)
{
    LibraryHost host;
    const fxlib::EffectModuleDescriptor* descriptors[] = {
        &fxlib::delayAnalogDescriptor,  &fxlib::delayAnalogSyncDescriptor, &fxlib::delayHighpassDescriptor,
        &fxlib::delayLowpassDescriptor, &fxlib::delayMultiTapDescriptor,   &fxlib::delayPingPongDescriptor,
        &fxlib::delayMonoDescriptor,    &fxlib::delayMonoSyncDescriptor,   &fxlib::delayStereoDescriptor,
        &fxlib::delaySyncDescriptor,    &fxlib::delayTapeSyncDescriptor,
    };
    auto frames = noise (8, 0.5f);
    for (const auto* d : descriptors)
    {
        LibraryHost::Instance instance (*d);
        // Counting must start after the instance exists. What its creation allocates is not held
        // against the module.
        const testsupport::AllocationCounter allocations;
        processAtLength (instance, frames.data(), 2, 20000.0f);
        for (int32_t i = 0; i < d->parameterCount; ++i)
        {
            // Pushing values to their maximum moves the targets away from the defaults, so the
            // next run has to travel instead of staying put.
            d->setParameter (instance.state, i, d->parameters[i].maximum);
            d->setParameterModulation (instance.state, i, -0.3f);
        }
        processAtLength (instance, frames.data() + 2 * blockFloats, 2, 30000.0f); // tempo change too
        // Snap and reset sit between two runs, so the code that resumes after them is counted as
        // well.
        d->snapToTargets (instance.state);
        d->reset (instance.state);
        processAtLength (instance, frames.data() + 4 * blockFloats, 4, 30000.0f);
        EXPECT_EQ (allocations.count(), 0) << d->name;
    }
}
