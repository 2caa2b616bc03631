// What the dynamics and lo-fi members share as library members: their place and record in the
// member list, published state sizes, the index guard, start-up from any memory, the dry path,
// and no allocation on the audio path.

#include "tools/fxmodules_host/LibraryHost.h"
#include "ModuleSignals.h"

#include "fxmodules/DynamicsModules.h"
#include "fxmodules/EffectModuleList.h"
#include "fxmodules/LofiModules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "support/AllocationCounter.h"

using namespace fxtest;

namespace
{
struct Member
{
    int number;
    const char* name;
    int32_t parameterCount;
    uint64_t stateBytes;
};

// Sizes as published for hosts that allocate by them.
const Member members[] = {
    { 7, "Compressor Opto", 8, 1040 }, { 8, "Compressor VCA", 8, 608 }, { 9, "Compressor Vintage", 8, 608 },
    { 10, "Bus Compressor", 7, 616 },  { 11, "Decimator", 3, 64 },      { 17, "Transient Shaper", 4, 1192 },
    { 41, "Resampler", 3, 128 },       { 53, "Dravik", 0, 312 },        { 54, "Dravik ring", 3, 64 },
};

/** An instance whose memory starts as NaN everywhere, to show initialise sets what process reads. */
struct PoisonedInstance
{
    explicit PoisonedInstance (const fxlib::EffectModuleDescriptor& d) : descriptor (d)
    {
        // 2048 bytes exceed the largest published state of 1192 and are a multiple of the
        // alignment, as aligned_alloc expects.
        state = std::aligned_alloc (64, 2048);
        // All bits set reads as NaN in a float and as -1 in a signed integer. A field that
        // initialise forgets therefore shows up in the output.
        std::memset (state, 0xFF, 2048);
        descriptor.initialise (state);
    }
    ~PoisonedInstance()
    {
        // Destroy works on the state, so it has to come before the memory is freed.
        descriptor.destroy (state);
        std::free (state);
    }
    const fxlib::EffectModuleDescriptor& descriptor;
    void* state;
};
} // namespace

TEST (DynamicsLofiMembers, RecordsInTheMemberList)
{
    for (const auto& m : members)
    {
        SCOPED_TRACE (m.name);
        const auto* d = fxlib::effectModuleMember (m.number);
        // A fatal check, because the lines below dereference the pointer.
        ASSERT_NE (d, nullptr);
        EXPECT_STREQ (d->name, m.name);
        // Lookup by number and lookup by name must lead to the same object.
        EXPECT_EQ (fxlib::findEffectModule (m.name), d);
        EXPECT_EQ (d->parameterCount, m.parameterCount);
        EXPECT_EQ (d->stateBytes, m.stateBytes);
        EXPECT_EQ (d->pageCount, 0);
        EXPECT_STREQ (d->pageNames[0], ".");

        LibraryHost host;
        LibraryHost::Instance instance (*d);
        EXPECT_EQ (instance.initialiseResult, 0);
        EXPECT_EQ (instance.sync, nullptr);
        // Defaults have to be readable straight after initialise, before any block has run.
        for (int32_t i = 0; i < m.parameterCount; ++i)
            EXPECT_EQ (d->getParameter (instance.state, i), d->parameters[i].defaultValue) << i;
    }
}

TEST (DynamicsLofiMembers, ParameterIndicesAreGuarded)
{
    for (const auto& m : members)
    {
        SCOPED_TRACE (m.name);
        const auto& d = *fxlib::effectModuleMember (m.number);
        LibraryHost host;
        LibraryHost::Instance instance (d);
        // Modules without parameters answer 0 to everything.
        const int32_t refused = m.parameterCount == 0 ? 0 : -1;
        // The parameter count is the first index past the end, and INT32_MIN is the far negative
        // extreme. A guard that tests only the upper bound would let the negative ones through.
        for (int32_t bad : { m.parameterCount, m.parameterCount + 1, int32_t (-1), INT32_MIN })
        {
            EXPECT_EQ (d.setParameter (instance.state, bad, 1), refused) << bad;
            EXPECT_EQ (d.setParameterModulation (instance.state, bad, 0.5f), refused) << bad;
            // A refused read returns 0, which a caller cannot tell from a stored 0. Only the
            // setters report the refusal.
            EXPECT_EQ (d.getParameter (instance.state, bad), 0) << bad;
        }
        if (m.parameterCount > 0)
        {
            // The last valid index must still be accepted, which catches a guard that is one too
            // strict. The value reads back as it was set, not as a smoothed or mapped one.
            EXPECT_EQ (d.setParameter (instance.state, m.parameterCount - 1, 7), 0);
            EXPECT_EQ (d.getParameter (instance.state, m.parameterCount - 1), 7);
        }
    }
}

TEST (DynamicsLofiMembers, InitialiseSetsEverythingProcessReads)
{
    for (const auto& m : members)
    {
        SCOPED_TRACE (m.name);
        const auto& d = *fxlib::effectModuleMember (m.number);
        LibraryHost host;
        PoisonedInstance poisoned (d);
        // The reference instance uses the same descriptor and defaults, so the starting memory is
        // the only intended difference.
        LibraryHost::Instance clean (d);
        auto a = noiseFrames (20, 0.8f);
        auto b = a;
        // Process handles one block of 128 floats per call, in place. Both copies advance
        // together, so their states stay comparable block by block.
        for (size_t start = 0; start < a.size(); start += 128)
        {
            d.process (poisoned.state, nullptr, a.data() + start, nullptr);
            d.process (clean.state, nullptr, b.data() + start, nullptr);
        }
        for (size_t i = 0; i < a.size(); ++i)
        {
            // Checked before equality so that leaked NaN is reported as such. NaN would fail the
            // next line too, but with a less telling message.
            ASSERT_TRUE (std::isfinite (a[i])) << i;
            ASSERT_EQ (a[i], b[i]) << i;
        }
    }
}

TEST (DynamicsLofiMembers, DryWetZeroGivesTheInput)
{
    for (const auto& m : members)
    {
        // Dravik has no DryWet, and its converter is always in the path, so it cannot return its
        // input.
        if (m.parameterCount == 0)
            continue;
        SCOPED_TRACE (m.name);
        const auto& d = *fxlib::effectModuleMember (m.number);
        // The test addresses DryWet by index 0, so the name is confirmed first.
        ASSERT_STREQ (d.parameters[0].name, "DryWet");
        LibraryHost host;
        LibraryHost::Instance instance (d);
        setParameters (instance, { { 0, 0 } });
        // Noise at 1.5 goes beyond full scale, so clipping anywhere on the dry path would break
        // the exact match.
        const auto in = noiseFrames (30, 1.5f);
        const auto out = run (instance, in);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ (out[i], in[i]) << i;
    }
}

TEST (DynamicsLofiMembers, AudioPathDoesNotAllocate)
{
    LibraryHost host;
    // The instances and the noise are created before the counter, which leaves only the audio
    // calls to be counted.
    std::vector<std::unique_ptr<LibraryHost::Instance>> instances;
    for (const auto& m : members)
        instances.push_back (std::make_unique<LibraryHost::Instance> (*fxlib::effectModuleMember (m.number)));
    auto frames = noiseFrames (4, 1.2f);

    const testsupport::AllocationCounter allocations;
    for (auto& instance : instances)
    {
        const auto& d = instance->descriptor;
        for (int32_t i = 0; i < d.parameterCount; ++i)
        {
            // Maximum values together with a modulation move the targets, so the following block
            // runs with changing parameters.
            d.setParameter (instance->state, i, d.parameters[i].maximum);
            d.setParameterModulation (instance->state, i, -0.3f);
            d.getParameter (instance->state, i);
        }
        // The buffer is processed in place and handed from module to module, so each one receives
        // the output of the one before.
        instance->process (frames);
        d.snapToTargets (instance->state);
        d.reset (instance->state);
        instance->process (frames);
    }
    // One count covers the whole list, so a failure does not tell which module allocated.
    EXPECT_EQ (allocations.count(), 0);
}
