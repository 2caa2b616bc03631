// A session saved with the VST2 instrument reopens unchanged: saved/orrinvale-vst2-program2.chunk
// is the chunk the instrument's earlier VST2 build (JUCE's client) handed a host after program 2 was
// picked and two values set (parameter 3 to 0.25, parameter 7 to 0.8). The same identity, parameter
// order and chunk format load it into the same state, which the instrument saves again byte for
// byte.
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/plugin/StateChunk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
const auto* const demoHome = ::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment());

constexpr int32_t savedProgram = 2;

std::vector<uint8_t> savedChunk()
{
    juce::MemoryBlock block;
    EXPECT_TRUE (juce::File (ORRINVALE_SAVED_STATES).getChildFile ("orrinvale-vst2-program2.chunk").loadFileAsData (block));
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    return { bytes, bytes + block.getSize() };
}

constexpr int32_t fourCC (const char* c)
{
    return (int32_t) (((uint32_t) (uint8_t) c[0] << 24) | ((uint32_t) (uint8_t) c[1] << 16) | ((uint32_t) (uint8_t) c[2] << 8)
                      | (uint32_t) (uint8_t) c[3]);
}
} // namespace

TEST (Vst2SavedSessions, AChunkSavedByTheEarlierBuildLoadsUnchanged)
{
    const auto chunk = savedChunk();
    ASSERT_EQ (chunk.size(), 276u);
    const juce::MemoryBlock saved (chunk.data(), chunk.size());
    const auto values = statechunk::payloadValues (saved);
    ASSERT_EQ (values.size(), (size_t) statechunk::numParameters);
    EXPECT_EQ (statechunk::programIndex (saved), savedProgram);
    EXPECT_FLOAT_EQ (values[3], 0.25f);
    EXPECT_FLOAT_EQ (values[7], 0.8f);

    rawhost::HostedVst2Library hosted (ORRINVALE_VST2);
    auto& host = hosted.host;
    ASSERT_NE (host.effect, nullptr) << hosted.library.getError();

    // What a session records of the plug-in besides its chunk.
    EXPECT_EQ (host.effect->uniqueID, fourCC ("Orri"));
    EXPECT_EQ (host.effect->numParams, statechunk::numParameters);
    char name[80] = {};
    host.dispatch ("effGetEffectName", 45, 0, 0, name);
    EXPECT_STREQ (name, "Orrinvale");

    host.setChunk (chunk);
    EXPECT_EQ (host.dispatch ("effGetProgram", rawhost::opGetProgram), savedProgram);
    EXPECT_EQ (host.currentProgramName(), "Winds-Tape-Flute");
    for (int i = 0; i < statechunk::numParameters; ++i)
        EXPECT_EQ (host.getParameter (i), values[(size_t) i]) << "parameter " << i;
    EXPECT_EQ (host.getChunk(), chunk);
}
