// The descriptor protocol as a host drives it, on a small module built on the frame.

#include "tools/fxmodules_host/LibraryHost.h"
#include "TestFilterModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace fxtest;

namespace
{
// An unchecked cast, valid for instances whose memory holds a TestFilterState. The reference lives
// no longer than the instance.
TestFilterState& stateOf (LibraryHost::Instance& instance) { return *static_cast<TestFilterState*> (instance.state); }
} // namespace

TEST (ModuleFrame, InitialiseLoadsDefaultsIntoTargetsAndSmoothed)
{
    LibraryHost host;
    LibraryHost::Instance instance (testFilterDescriptor);
    EXPECT_EQ (instance.initialiseResult, 0);
    auto block = parameterBlock (stateOf (instance));
    for (int i = 0; i < testFilterParameterCount; ++i)
    {
        EXPECT_EQ (instance.descriptor.getParameter (instance.state, i), testFilterParameters[i].defaultValue);
        EXPECT_EQ (block.modulation[i], 0.0f);
        // Starting with smoothed equal to target means the first block does not glide in from
        // zero.
        EXPECT_EQ (block.smoothed[i], block.target[i]);
    }
    // Settings are integers, but targets hold the mapped values that processing uses, such as 1.0
    // for the default mix.
    EXPECT_EQ (block.target[mixParameter], 1.0f);
    EXPECT_FLOAT_EQ (block.target[timeParameter], 4410.0f);
    EXPECT_EQ (block.target[gainParameter], 0.0f);
    EXPECT_EQ (block.target[inputParameter], 1.0f);
    EXPECT_EQ (block.target[rateParameter], 9.0f);
}

TEST (ModuleFrame, ParameterIndicesAreChecked)
{
    LibraryHost host;
    LibraryHost::Instance instance (testFilterDescriptor);
    const auto& d = instance.descriptor;
    for (int32_t bad : { int32_t (testFilterParameterCount), int32_t (testFilterParameterCount + 5), int32_t (-1), INT32_MIN })
    {
        EXPECT_EQ (d.setParameter (instance.state, bad, 3), -1) << bad;
        EXPECT_EQ (d.setParameterModulation (instance.state, bad, 0.5f), -1) << bad;
        // A refused read gives 0, which is also a legal setting, so a caller cannot tell the two
        // apart from the value alone.
        EXPECT_EQ (d.getParameter (instance.state, bad), 0) << bad;
    }
    // The refused writes above must not have landed in a neighbouring parameter.
    for (int i = 0; i < testFilterParameterCount; ++i)
        EXPECT_EQ (d.getParameter (instance.state, i), testFilterParameters[i].defaultValue);

    EXPECT_EQ (d.setParameter (instance.state, testFilterParameterCount - 1, 12), 0);
    EXPECT_EQ (d.getParameter (instance.state, testFilterParameterCount - 1), 12);
}

TEST (ModuleFrame, SettingsOutsideTheRangeAreStoredAndClampedInTheMapping)
{
    LibraryHost host;
    LibraryHost::Instance instance (testFilterDescriptor);
    ASSERT_EQ (instance.descriptor.setParameter (instance.state, mixParameter, 150), 0);
    // The raw 150 is kept and reads back as it was set; the clamp to 1.0 happens in the mapping to
    // the target.
    EXPECT_EQ (instance.descriptor.getParameter (instance.state, mixParameter), 150);
    EXPECT_EQ (parameterBlock (stateOf (instance)).target[mixParameter], 1.0f);
}

TEST (ModuleFrame, ModulationMovesTheTarget)
{
    LibraryHost host;
    LibraryHost::Instance instance (testFilterDescriptor);
    // This is a view into the state, so the later checks see the effect of the setters without
    // fetching it again.
    auto block = parameterBlock (stateOf (instance));
    instance.descriptor.setParameter (instance.state, resonanceParameter, 80);
    ASSERT_EQ (instance.descriptor.setParameterModulation (instance.state, resonanceParameter, 1.0f), 0);
    // Full upward modulation on top of a setting of 80 stops at the upper end of the range.
    EXPECT_EQ (block.target[resonanceParameter], 1.0f);
    instance.descriptor.setParameter (instance.state, resonanceParameter, 20);
    // The new modulation replaces the earlier +1 and does not add to it, so the target lands at
    // the lower end.
    instance.descriptor.setParameterModulation (instance.state, resonanceParameter, -1.0f);
    EXPECT_EQ (block.target[resonanceParameter], 0.0f);

    // A NaN from the host never reaches the target or an integer conversion.
    instance.descriptor.setParameterModulation (instance.state, rateParameter, std::numeric_limits<float>::quiet_NaN());
    // NaN counts as no modulation, which leaves the target at its default of 9.
    EXPECT_EQ (block.target[rateParameter], 9.0f);
    instance.descriptor.setParameterModulation (instance.state, rateParameter, std::numeric_limits<float>::infinity());
    // Infinity is held at the top of the parameter's range, here 14.
    EXPECT_EQ (block.target[rateParameter], 14.0f);
}

TEST (ModuleFrame, BlockSmoothing)
{
    {
        // The second host argument is the block smoothing factor. With 0 the smoothed value must
        // reach its target within the single 128-float block. The braces end this host before the
        // next one sets a different factor.
        LibraryHost host (44100.0f, 0.0f);
        LibraryHost::Instance instance (testFilterDescriptor);
        instance.descriptor.setParameter (instance.state, mixParameter, 0);
        std::vector<float> frames (128, 0.25f);
        instance.process (frames);
        EXPECT_EQ (parameterBlock (stateOf (instance)).smoothed[mixParameter], 0.0f);
    }
    {
        LibraryHost host (44100.0f, 0.9f);
        LibraryHost::Instance instance (testFilterDescriptor);
        instance.descriptor.setParameter (instance.state, mixParameter, 0);
        std::vector<float> frames (128 * 10, 0.25f);
        instance.process (frames);
        const float covered = 1.0f - parameterBlock (stateOf (instance)).smoothed[mixParameter];
        // Each block leaves 0.9 of the remaining distance, so ten blocks leave 0.9^10, about
        // 0.349, and cover about 0.651.
        EXPECT_NEAR (covered, 1.0f - std::pow (0.9f, 10.0f), 1e-5f);

        // The snap closes the remaining distance at once, without another block.
        instance.descriptor.snapToTargets (instance.state);
        EXPECT_EQ (parameterBlock (stateOf (instance)).smoothed[mixParameter], 0.0f);
    }
}

TEST (ModuleFrame, QuerySyncGivesTheSyncBlockOfSyncedModulesOnly)
{
    LibraryHost host;
    LibraryHost::Instance plain (testFilterDescriptor);
    LibraryHost::Instance synced (testFilterSyncDescriptor);
    EXPECT_EQ (plain.sync, nullptr);
    EXPECT_EQ (static_cast<void*> (synced.sync), synced.state);

    std::vector<float> frames (256, 0.1f);
    synced.process (frames);
    // 256 floats are two blocks, and the host wrapper writes the sync block once for each.
    EXPECT_EQ (synced.blocksWritten, 2);
}

TEST (ModuleFrame, ProcessFiltersThroughTheSlot)
{
    LibraryHost host;
    LibraryHost::Instance instance (testFilterDescriptor);
    instance.descriptor.setParameter (instance.state, frequencyParameter, 50000); // about 800 Hz
    // Without the snap the cutoff would still be gliding while the first blocks run.
    instance.descriptor.snapToTargets (instance.state);

    // A tone near Nyquist is removed, a constant passes.
    std::vector<float> frames (64 * 2 * 40);
    // i / 2 is the frame number, so both channels flip sign together at every frame. That is a
    // tone at half the sample rate, swinging between 0.75 and -0.25 around the constant 0.25.
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = ((i / 2) % 2 ? -0.5f : 0.5f) + 0.25f;
    instance.process (frames);
    // Only the last block is checked, which gives the filter 39 blocks to settle.
    for (size_t i = frames.size() - 128; i < frames.size(); ++i)
        EXPECT_NEAR (frames[i], 0.25f, 1e-3f);
}
