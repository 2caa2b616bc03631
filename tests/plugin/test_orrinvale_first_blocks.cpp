// The first blocks a raw VST3 host plays: the automation the first block carries takes the audio
// thread's way (a "Tape" change loads nothing there), and blocks without a process context, or
// with a sample rate of 0, trap nothing with floating-point exceptions unmasked and stand at time 0.
#include "shell/OrrinvaleParameterIds.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/FormatCases.h"
#include "tests/plugin/MidiFloodPlayers.h"
#include "tests/plugin/StateChunk.h"
#include "tests/plugin/fixture/FixtureSynth.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <vector>

namespace
{
const auto* const demoHome = ::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment());

using midiflood::Vst3Player;

// The instrument's state as the component saves it.
std::vector<float> savedValues (Vst3Player& player)
{
    rawhost::MemoryStream saved;
    if (player.instance.component->getState (&saved) != Steinberg::kResultOk)
        return {};
    return statechunk::payloadValues (juce::MemoryBlock (saved.data.data(), saved.data.size()));
}

// A host starting playback with "Tape" automation at its first block: the instrument takes the
// change (it is saved) and leaves the patch's load to its service timer, allocating nothing in
// that block. Without a change the first block allocates nothing either.
TEST (OrrinvaleFirstBlocks, Vst3TapeChangeInTheFirstBlockAllocatesNothing)
{
    for (const bool withChange : { true, false })
    {
        SCOPED_TRACE (withChange ? "a tape change" : "no change");
        Vst3Player player (ORRINVALE_VST3);
        ASSERT_NE (player.processor, nullptr) << player.instance.error;
        const auto parameters = rawhost::listParameters (*player.instance.controller);
        constexpr auto tape = (size_t) OrrinvaleParameter::tape;
        ASSERT_GT (parameters.ids.size(), tape);
        const auto before = savedValues (player);
        ASSERT_GT (before.size(), tape);
        const float chosen = before[tape] < 0.5f ? 1.0f : 0.0f;
        if (withChange)
            player.changes.add (parameters.ids[tape], chosen);

        std::vector<float> left (midiflood::blockFrames), right (midiflood::blockFrames);
        float* outputs[] = { left.data(), right.data() };
        const testsupport::AllocationCounter allocations;
        player.process (outputs);
        EXPECT_EQ (allocations.count(), 0);
        EXPECT_EQ (allocations.frees(), 0);
        if (testsupport::mallocsCounted())
        {
            EXPECT_EQ (allocations.mallocs(), 0);
        }

        const auto after = savedValues (player);
        ASSERT_GT (after.size(), tape);
        EXPECT_FLOAT_EQ (after[tape], withChange ? chosen : before[tape]);
    }
}

// Floating-point exceptions a host unmasks on its audio thread, for a scope.
class UnmaskedFloatingPointExceptions
{
public:
    UnmaskedFloatingPointExceptions()
    {
        std::feclearexcept (FE_ALL_EXCEPT);
        previous = feenableexcept (traps);
    }
    ~UnmaskedFloatingPointExceptions()
    {
        fedisableexcept (traps);
        feenableexcept (previous & traps);
        std::feclearexcept (FE_ALL_EXCEPT);
    }

    UnmaskedFloatingPointExceptions (const UnmaskedFloatingPointExceptions&) = delete;
    UnmaskedFloatingPointExceptions& operator= (const UnmaskedFloatingPointExceptions&) = delete;

private:
    static constexpr int traps = FE_DIVBYZERO | FE_INVALID;
    int previous = 0;
};

struct Bundle
{
    const char* path;
    bool reportsItsPosition; // the fixture tells the position its play head gave (PositionReport)
};

// A host that unmasks floating-point exceptions plays blocks without a process context (the
// interface allows it), then with one whose sample rate is 0, playing, 48000 samples in. Nothing
// traps, and no time is made up from a rate the host never gave: the blocks stand at 0 seconds.
void blocksWithoutARate (const Bundle& bundle)
{
    Vst3Player player (bundle.path);
    ASSERT_NE (player.processor, nullptr) << player.instance.error;
    const orrinvale::test::PositionReport* report = nullptr;
    if (bundle.reportsItsPosition)
    {
        void* object = nullptr;
        ASSERT_EQ (player.instance.component->queryInterface (orrinvale::test::positionReportIid, &object), Steinberg::kResultOk);
        report = static_cast<const orrinvale::test::PositionReport*> (object);
    }

    Steinberg::Vst::ProcessContext zeroRate {};
    zeroRate.state = Steinberg::Vst::ProcessContext::kPlaying;
    zeroRate.projectTimeSamples = 48000;
    zeroRate.sampleRate = 0.0;

    std::vector<float> left (midiflood::blockFrames), right (midiflood::blockFrames);
    float* outputs[] = { left.data(), right.data() };
    for (auto* context : { (Steinberg::Vst::ProcessContext*) nullptr, &zeroRate })
    {
        SCOPED_TRACE (context == nullptr ? "no process context" : "a sample rate of 0");
        player.context = context;
        const int blocksBefore = report != nullptr ? report->blocks.load() : 0;
        {
            const UnmaskedFloatingPointExceptions unmasked;
            for (int block = 0; block < 4; ++block)
                player.process (outputs);
        }
        if (report != nullptr)
        {
            EXPECT_EQ (report->blocks.load(), blocksBefore + 4);
            EXPECT_EQ (report->timeInSeconds.load(), 0.0);
            EXPECT_EQ (report->timeInSamples.load(), context != nullptr ? 48000 : 0);
        }
        for (const auto* channel : { &left, &right })
            for (const float sample : *channel)
                ASSERT_TRUE (std::isfinite (sample));
    }
}

[[maybe_unused]] const bool registered =
    formatcases::registerCase<Bundle> ("OrrinvaleFirstBlocks", blocksWithoutARate,
                                       { { "Vst3BlocksWithoutARateTrapNothing", { ORRINVALE_VST3, false } },
                                         { "Vst3BlocksWithoutARateStandAtTimeZero", { ORRINVALE_FIXTURE_VST3, true } } },
                                       __FILE__, __LINE__);
} // namespace
