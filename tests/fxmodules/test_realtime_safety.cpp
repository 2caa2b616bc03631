// Nothing the audio thread calls allocates: filter set-up, coefficients, every kernel, and a
// module's parameter and process entries.

#include "tools/fxmodules_host/LibraryHost.h"
#include "TestFilterModule.h"

#include "filterengine/FilterKernels.h"
#include "fxmodules/EnvelopeHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "support/AllocationCounter.h"

using namespace fxtest;

TEST (RealtimeSafety, FilterSlotsAndModulesDoNotAllocate)
{
    // The host, the instance and the vectors may allocate, so they are all built before the
    // counter starts.
    LibraryHost host;
    LibraryHost::Instance instance (testFilterDescriptor);
    std::vector<float> frames (128, 0.3f), other (128, -0.2f);
    fxlib::FilterSlot a {}, b {};
    fxlib::OversampledLowpassState lowpass {};
    std::vector<float> planes (256, 0.5f);

    const testsupport::AllocationCounter allocations (testsupport::AllocationCounter::Scope::anyThread);
    // Runs 16 types, 5 orders and both channel modes, 160 combinations, so that each kernel a
    // set-up can select is reached.
    for (uint32_t type = 0; type <= 15; ++type)
        for (int32_t order = 0; order <= 4; ++order)
            for (uint8_t stereo : { uint8_t (0), uint8_t (1) })
            {
                // Both slots get the same type, order and channel mode because the pair kernels
                // below are taken from slot a alone and applied to both. Only the three float
                // arguments differ.
                fxlib::setupFilterSlot (&a, type, order, stereo, 0.5f, 0.3f, 0.2f);
                fxlib::setupFilterSlot (&b, type, order, stereo, 0.6f, 0.1f, -0.2f);
                fxlib::runFilterSlotBlock (&a, frames.data());
                fxlib::runFilterSlotSample (&a, frames.data());
                fxlib::refreshFilterSlot (&b);
                a.pairBlockKernel (&a, frames.data(), &b, other.data());
                a.pairSampleKernel (&a, frames.data(), &b, other.data());
            }
    instance.descriptor.setParameter (instance.state, frequencyParameter, 40000);
    instance.descriptor.setParameterModulation (instance.state, resonanceParameter, 0.5f);
    // Runs after a new value and a new modulation, so the block includes the work those changes
    // cause.
    instance.process (frames);
    instance.descriptor.reset (instance.state);
    instance.descriptor.snapToTargets (instance.state);
    fxlib::setOversampledLowpass (16000.0f);
    fxlib::oversampledLowpass (&lowpass, planes.data());
    fxlib::LevelDetector detector {};
    fxlib::prepareLevelDetector (&detector);
    fxlib::setKneeCoefficients (&detector, -1.0f, 0.5f, 0.2f);
    // One total covers every call since the counter was made, so a failure does not tell which
    // call allocated.
    EXPECT_EQ (allocations.count(), 0);
}
