// What every reverb of the library shares: the descriptor contract, the dry path, silence, reset
// and parameter storage.

#include "ReverbTestSupport.h"

#include "fxmodules/EffectModuleList.h"
#include "fxmodules/Reverbs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "support/AllocationCounter.h"

using namespace fxtest;

namespace
{
struct ReverbCase
{
    const fxlib::EffectModuleDescriptor* descriptor;
    int member;
    const char* name;
    int32_t parameterCount;
};

const ReverbCase reverbCases[] = {
    { &fxlib::reverbSpacyDescriptor, 42, "Reverb Spacy", 8 },
    { &fxlib::reverbLargeDescriptor, 43, "Reverb Large", 8 },
    { &fxlib::reverbLarge2Descriptor, 44, "Reverb Large 2", 8 },
    { &fxlib::reverbInGateDescriptor, 45, "Reverb In Gate", 9 },
    { &fxlib::reverbOutGateDescriptor, 46, "Reverb Out Gate", 9 },
    { &fxlib::reverbMediumDescriptor, 47, "Reverb Medium", 8 },
    { &fxlib::reverbSmallDescriptor, 48, "Reverb Small", 8 },
};

class Reverb : public ::testing::TestWithParam<ReverbCase>
{
protected:
    const fxlib::EffectModuleDescriptor& descriptor() const { return *GetParam().descriptor; }
};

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
    EXPECT_EQ (fxlib::effectModuleMember (GetParam().member), &d);
    EXPECT_EQ (fxlib::findEffectModule (GetParam().name), &d);

    LibraryHost host;
    LibraryHost::Instance instance (d);
    EXPECT_EQ (instance.initialiseResult, 0);
    EXPECT_EQ (instance.sync, nullptr);
    for (int32_t i = 0; i < d.parameterCount; ++i)
        EXPECT_EQ (d.getParameter (instance.state, i), d.parameters[i].defaultValue) << i;
}

TEST_P (Reverb, DryWetZeroPassesTheInputExactly)
{
    LibraryHost host;
    LibraryHost::Instance instance (descriptor());
    setParameters (instance, { { fxlib::reverbDryWet, 0 }, { fxlib::reverbDecay, 100 }, { fxlib::reverbEarly, 100 } });
    auto io = noise (64 * 20);
    const auto input = io;
    instance.process (io);
    EXPECT_EQ (io, input);
}

TEST_P (Reverb, SilenceAfterResetStaysSilent)
{
    LibraryHost host;
    LibraryHost::Instance instance (descriptor());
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
    ASSERT_FALSE (allZero (tail)) << "the tail must ring before the reset";

    EXPECT_EQ (descriptor().reset (instance.state), 0);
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
    for (int32_t bad : { count, count + 1, int32_t (-1) })
    {
        EXPECT_EQ (d.setParameter (instance.state, bad, 5), -1) << bad;
        EXPECT_EQ (d.setParameterModulation (instance.state, bad, 0.5f), -1) << bad;
    }
    EXPECT_EQ (d.getParameter (instance.state, -1), 0);
    for (int32_t i = 0; i < count; ++i)
    {
        EXPECT_EQ (d.setParameter (instance.state, i, 37), 0);
        EXPECT_EQ (d.getParameter (instance.state, i), 37) << i;
    }
    EXPECT_EQ (d.setParameter (instance.state, count - 1, 150), 0);
    EXPECT_EQ (d.getParameter (instance.state, count - 1), 150); // stored unclamped
    EXPECT_EQ (d.setParameterModulation (instance.state, count - 1, 0.25f), 0);
    EXPECT_EQ (d.getParameter (instance.state, count - 1), 150);
}

TEST_P (Reverb, EntriesDoNotAllocate)
{
    LibraryHost host;
    LibraryHost::Instance instance (descriptor());
    const auto& d = descriptor();
    auto io = noise (64 * 4);
    const testsupport::AllocationCounter allocations;
    for (int32_t i = 0; i < d.parameterCount; ++i)
    {
        d.setParameter (instance.state, i, 80);
        d.setParameterModulation (instance.state, i, -0.3f);
    }
    instance.process (io);
    d.snapToTargets (instance.state);
    d.reset (instance.state);
    instance.process (io);
    EXPECT_EQ (allocations.count(), 0);
}

INSTANTIATE_TEST_SUITE_P (AllSeven, Reverb, ::testing::ValuesIn (reverbCases), caseName);
