// What every reverb of the library shares: the descriptor contract, the dry path, silence, reset
// and parameter storage.

#include "ReverbTestSupport.h"

#include "fxmodules/EffectModuleList.h"
#include "fxmodules/Reverbs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <cstring>
#include <string>

#include "support/AllocationCounter.h"

using namespace fxtest;

namespace
{
// One row of expected facts per reverb. They are written out here instead of being read from the
// descriptor, so a changed name, list position or parameter count makes a test fail.
struct ReverbCase
{
    const fxlib::EffectModuleDescriptor* descriptor;
    // Index that effectModuleMember must resolve to this same descriptor.
    int member;
    const char* name;
    int32_t parameterCount;
};

// The indices run from 42 to 48 without a gap, and the two gated reverbs have 9 parameters because
// of their extra gate setting. A new row is picked up by each TEST_P below and by the low sample
// rate test.
const ReverbCase reverbCases[] = {
    { &fxlib::reverbSpacyDescriptor, 42, "Reverb Spacy", 8 },      { &fxlib::reverbLargeDescriptor, 43, "Reverb Large", 8 },
    { &fxlib::reverbLarge2Descriptor, 44, "Reverb Large 2", 8 },   { &fxlib::reverbInGateDescriptor, 45, "Reverb In Gate", 9 },
    { &fxlib::reverbOutGateDescriptor, 46, "Reverb Out Gate", 9 }, { &fxlib::reverbMediumDescriptor, 47, "Reverb Medium", 8 },
    { &fxlib::reverbSmallDescriptor, 48, "Reverb Small", 8 },
};

class Reverb : public ::testing::TestWithParam<ReverbCase>
{
protected:
    const fxlib::EffectModuleDescriptor& descriptor() const { return *GetParam().descriptor; }
};

// GoogleTest accepts only letters, digits and underscores in a test name and wants each one
// unique. Dropping the spaces turns "Reverb Large 2" into "ReverbLarge2", which still differs from
// "ReverbLarge".
std::string caseName (const ::testing::TestParamInfo<ReverbCase>& info)
{
    std::string name;
    for (const char* c = info.param.name; *c != 0; ++c)
        if (std::isalnum (static_cast<unsigned char> (*c)))
            name += *c;
    return name;
}
} // namespace

TEST_P (Reverb, DescriptorJoinsTheMemberList)
{
    const auto& d = descriptor();
    EXPECT_STREQ (d.name, GetParam().name);
    EXPECT_EQ (d.parameterCount, GetParam().parameterCount);
    EXPECT_EQ (d.pageCount, 0);
    EXPECT_STREQ (d.pageNames[0], ".");
    // Both lookups are compared by address, so they must return the very descriptor in the table
    // and not an equal copy.
    EXPECT_EQ (fxlib::effectModuleMember (GetParam().member), &d);
    EXPECT_EQ (fxlib::findEffectModule (GetParam().name), &d);

    LibraryHost host;
    LibraryHost::Instance instance (d);
    EXPECT_EQ (instance.initialiseResult, 0);
    EXPECT_EQ (instance.sync, nullptr);
    // Read before anything is set, so a new instance must already hold its defaults.
    for (int32_t i = 0; i < d.parameterCount; ++i)
        EXPECT_EQ (d.getParameter (instance.state, i), d.parameters[i].defaultValue) << i;
}

TEST_P (Reverb, DryWetZeroPassesTheInputExactly)
{
    LibraryHost host;
    LibraryHost::Instance instance (descriptor());
    // Decay and early level are at 100 so that any wet signal leaking into the output would be
    // large enough to change it.
    setParameters (instance, { { fxlib::reverbDryWet, 0 }, { fxlib::reverbDecay, 100 }, { fxlib::reverbEarly, 100 } });
    auto io = noise (64 * 20);
    // The buffer is processed in place, so the input has to be copied first. The comparison below
    // has no tolerance.
    const auto input = io;
    instance.process (io);
    EXPECT_EQ (io, input);
}

TEST_P (Reverb, SilenceAfterResetStaysSilent)
{
    LibraryHost host;
    LibraryHost::Instance instance (descriptor());
    // Fully wet with the longest decay, so anything left in a ring would be heard instead of being
    // hidden by the dry signal.
    setParameters (instance, { { fxlib::reverbDryWet, 100 }, { fxlib::reverbDecay, 100 } });
    std::vector<float> io (2 * 64 * 40, 0.0f);
    instance.process (io);
    EXPECT_TRUE (allZero (io));
}

TEST_P (Reverb, ResetInTheMiddleOfATailSilencesIt)
{
    LibraryHost host;
    LibraryHost::Instance instance (descriptor());
    setParameters (instance, { { fxlib::reverbDryWet, 100 }, { fxlib::reverbDecay, 100 }, { fxlib::reverbPreDelay, 1 } });
    auto sound = noise (64 * 30);
    instance.process (sound);
    std::vector<float> tail (2 * 64 * 10, 0.0f);
    instance.process (tail);
    // Without a tail the check after the reset would pass even if reset did nothing, so the test
    // stops here.
    ASSERT_FALSE (allZero (tail)) << "the tail must ring before the reset";

    EXPECT_EQ (descriptor().reset (instance.state), 0);
    // 400 blocks of 64 frames make 25600 frames, enough for a leftover sample anywhere in a ring
    // to come round to the output.
    std::vector<float> after (2 * 64 * 400, 0.0f); // longer than every ring of every reverb
    instance.process (after);
    EXPECT_TRUE (allZero (after)) << "first sound at frame " << firstSoundingFrame (after);
}

TEST_P (Reverb, ParameterIndicesAndStoredValues)
{
    LibraryHost host;
    LibraryHost::Instance instance (descriptor());
    const auto& d = descriptor();
    const int32_t count = GetParam().parameterCount;
    // For a reverb with 8 parameters these are 8, 9 and -1: the first index past the end, the next
    // one, and a negative one.
    for (int32_t bad : { count, count + 1, int32_t (-1) })
    {
        EXPECT_EQ (d.setParameter (instance.state, bad, 5), -1) << bad;
        EXPECT_EQ (d.setParameterModulation (instance.state, bad, 0.5f), -1) << bad;
    }
    // The getter has no error code: a bad index reads as 0, the same as a stored 0.
    EXPECT_EQ (d.getParameter (instance.state, -1), 0);
    for (int32_t i = 0; i < count; ++i)
    {
        EXPECT_EQ (d.setParameter (instance.state, i, 37), 0);
        EXPECT_EQ (d.getParameter (instance.state, i), 37) << i;
    }
    EXPECT_EQ (d.setParameter (instance.state, count - 1, 150), 0);
    EXPECT_EQ (d.getParameter (instance.state, count - 1), 150); // stored unclamped
    EXPECT_EQ (d.setParameterModulation (instance.state, count - 1, 0.25f), 0);
    // Modulation is kept apart from the setting, so reading back gives 150 and not a modulated
    // value.
    EXPECT_EQ (d.getParameter (instance.state, count - 1), 150);
}

TEST_P (Reverb, EntriesDoNotAllocate)
{
    LibraryHost host;
    LibraryHost::Instance instance (descriptor());
    const auto& d = descriptor();
    auto io = noise (64 * 4);
    // Starts after the host, the instance and the noise buffer exist, so only the descriptor's
    // entries are counted.
    const testsupport::AllocationCounter allocations;
    for (int32_t i = 0; i < d.parameterCount; ++i)
    {
        d.setParameter (instance.state, i, 80);
        d.setParameterModulation (instance.state, i, -0.3f);
    }
    instance.process (io);
    d.snapToTargets (instance.state);
    d.reset (instance.state);
    // Processes again so that the first block after a reset is covered too.
    instance.process (io);
    EXPECT_EQ (allocations.count(), 0);
}

INSTANTIATE_TEST_SUITE_P (AllSeven, Reverb, ::testing::ValuesIn (reverbCases), caseName);

//==============================================================================

TEST (ReverbRings, TapsAreTruncatedWrappedAndNeverShorterThanABlock)
{
    struct Case
    {
        float length;
        int32_t capacity, tap;
    };
    // The steps are truncate, wrap by the power-of-two capacity, then raise to at least 64. The
    // order matters: 4100 wraps to 4 and only then becomes 64. A length of -3 wraps to 32768 - 3 =
    // 32765, and NaN counts as 0.
    const Case cases[] = {
        { 355.99997f, 4096, 355 }, // truncated, never rounded
        { 133.0f, 4096, 133 },
        { 64.0f, 4096, 64 },
        { 48.48f, 4096, 64 }, // 3.03 ms at 16 kHz
        { 0.0f, 8192, 64 },
        { 4100.0f, 4096, 64 },  // wraps to 4: held at one block
        { 5000.0f, 4096, 904 }, // wraps as the mask does
        { std::nanf (""), 32768, 64 },
        { -3.0f, 32768, 32765 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (fxlib::reverbRingTap (c.length, c.capacity), c.tap) << c.length;
}

TEST (ReverbRings, CutPoleReadsTheTruncatedEntryHeldInsideTheTable)
{
    LibraryHost host;
    // Gives each entry a value that indexPole can compute from its index, so the result shows
    // which entry was read.
    fillIndexCutTable();
    struct Case
    {
        float position;
        int entry;
    };
    // The entry is the position times 1024, truncated: 0.99298644 gives 1016.8 and so 1016. Index
    // 1024 is valid, which means the table needs 1025 entries.
    const Case cases[] = {
        { 0.52461079f, 537 }, { 0.99298644f, 1016 }, { 0.8274887f, 847 },   { 1.0f, 1024 },
        { 1.5f, 1024 },       { -0.25f, 0 },         { std::nanf (""), 0 }, { std::numeric_limits<float>::infinity(), 1024 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (fxlib::reverbCutPole (c.position), indexPole (c.entry)) << c.position;
}

TEST (ReverbRings, AtLowSampleRatesEveryReverbStaysFiniteAndRings)
{
    // Below about 41.5 kHz some lengths fall under one block; the taps are held at 64.
    for (const auto& c : reverbCases)
    {
        LibraryHost host (16000.0f);
        LibraryHost::Instance instance (*c.descriptor);
        setParameters (instance, { { fxlib::reverbDryWet, 100 }, { fxlib::reverbPreDelay, 1 } });
        auto io = noise (64 * 50);
        instance.process (io);
        bool finite = true;
        // Gathers the result in one flag so that a bad run gives one failure per reverb instead of
        // thousands.
        for (float x : io)
            finite = finite && std::isfinite (x);
        EXPECT_TRUE (finite) << c.name;
        std::vector<float> tail (2 * 64 * 20, 0.0f);
        instance.process (tail);
        EXPECT_FALSE (allZero (tail)) << c.name;
    }
}
