// The built instrument in raw hosts that show parameters from what the plug-in tells them: after a
// program change, a restore and a value the instrument keeps differently, the host shows the values
// the state holds, hears none of it from inside its own call, and lists every program once (a VST2
// host under a name that fits its 24 bytes). The VST3 host here neither opens the editor nor plays,
// as a host with its audio engine stopped: the plug-in's own message thread tells it, and it reads
// the values of a state it restores after handing the controller the state, as VST3 hosts do (the
// controller has no thread of the host's to tell it on). (With the editor open the host's thread
// is the plug-in's message thread: a window test.)
#include "shell/OrrinvaleParameterIds.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/plugin/StateChunk.h"
#include "tests/plugin/HostCallChecks.h"
#include "tests/support/Waiting.h"
#include "shell/AudioPluginInstanceExtended.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

namespace
{
auto* const demoHome =
    static_cast<audiochecks::DemoHomeEnvironment*> (::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment()));

constexpr int numParameters = statechunk::numParameters;

std::vector<float> stateValues (rawhost::Vst2Host& host)
{
    const auto chunk = host.getChunk();
    return statechunk::payloadValues (juce::MemoryBlock (chunk.data(), chunk.size()));
}

// Every value the host shows is the one the state holds.
bool showsTheState (rawhost::Vst2Host& host)
{
    const auto state = stateValues (host);
    if ((int) state.size() != numParameters)
        return false;
    for (int i = 0; i < numParameters; ++i)
        if (host.shownValue (i) != state[(size_t) i])
            return false;
    return true;
}

void expectProgramsApart (rawhost::Vst2Host& host, const char* when)
{
    SCOPED_TRACE (when);
    std::set<std::string> names;
    for (int i = 0; i < host.effect->numPrograms; ++i)
    {
        const auto name = host.programName (i);
        EXPECT_FALSE (name.empty()) << i;
        EXPECT_LE ((int) name.size(), AudioPluginInstanceExtendedShortProgramNames::maxBytes) << name;
        EXPECT_TRUE (names.insert (name).second) << name << " is listed twice";
    }
    const auto current = (int) host.dispatch ("effGetProgram", rawhost::opGetProgram);
    EXPECT_EQ (host.currentProgramName(), host.programName (current));
}

} // namespace

TEST (Vst2HostCalls, WhatTheHostShowsIsToldAfterItsCallsAndProgramsStayApart)
{
    rawhost::Library library (ORRINVALE_VST2);
    ASSERT_TRUE (library.isLoaded()) << library.getError();
    {
        rawhost::Vst2Host host (library.find<rawhost::Vst2EntryPoint> ("VSTPluginMain"));
        ASSERT_NE (host.effect, nullptr);
        ASSERT_GE (host.effect->numPrograms, 4);
        expectProgramsApart (host, "after opening");

        // The demo content's presets: "Winds - Tape - Flute", "Choir - Clean - Boys Choir",
        // "Strings - Tape - Violins 1", as a host's preset list picks them.
        auto last = std::chrono::steady_clock::now();
        for (const int program : { 2, 1, 3 })
        {
            SCOPED_TRACE ("program " + std::to_string (program));
            hostcalls::paceProgramChange (last);
            host.dispatch ("effSetProgram", rawhost::opSetProgram, 0, program);
            last = std::chrono::steady_clock::now();
            EXPECT_EQ (host.dispatch ("effGetProgram", rawhost::opGetProgram), program);
            EXPECT_TRUE (testsupport::waitUntil ([&] { return showsTheState (host); }));
            expectProgramsApart (host, "after a program change");
        }

        // A restore of another state, then a value kept on its grid ("Sample Poly" 0.99 plays 40
        // voices, kept at 34 / 34).
        const auto violins = host.getChunk();
        hostcalls::paceProgramChange (last);
        host.dispatch ("effSetProgram", rawhost::opSetProgram, 0, 2);
        last = std::chrono::steady_clock::now();
        ASSERT_TRUE (testsupport::waitUntil ([&] { return showsTheState (host); }));
        host.setChunk (violins);
        EXPECT_TRUE (testsupport::waitUntil ([&] { return showsTheState (host); }));
        EXPECT_EQ (stateValues (host), statechunk::payloadValues (juce::MemoryBlock (violins.data(), violins.size())));
        constexpr int samplePoly = OrrinvaleParameter::samplePoly;
        host.setParameter (samplePoly, 0.99f);
        EXPECT_EQ (host.getParameter (samplePoly), 1.0f);
        EXPECT_TRUE (testsupport::waitUntil ([&] { return host.shownValue (samplePoly) == 1.0f; }));
        EXPECT_TRUE (testsupport::waitUntil ([&] { return showsTheState (host); }));
        EXPECT_TRUE (testsupport::waitUntil ([&] { return host.displayUpdates() > 0; })) << "the program changes were not shown";

        // Programs change what the host shows, never the instrument's inputs, outputs or latency:
        // a host told otherwise reads them again (and may switch the instrument off and on).
        host.close();
        EXPECT_EQ (host.ioChanges(), 0);

        for (const auto& call : host.watch.notificationsInsideCalls())
            ADD_FAILURE() << call;
    }
}

// The demo content's presets beside one whose name differs from another's only past a VST2 host's
// 24 bytes ("Strings - Tape - Violins 1" and "... 2"): the host lists them apart, under names the
// instrument shortens itself (cut at 24 bytes, as JUCE's wrapper cuts them, the two looked alike).
TEST (Vst2HostCalls, ProgramsWhoseNamesDifferPastTheHostsBytesStayApart)
{
    const auto demo = juce::File (ORRINVALE_DEMO_HOME).getChildFile ("Synths/Orrinvale");
    const auto root =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orrinvale-programs-" + juce::Uuid().toDashedString());
    const juce::ScopeGuard restore { [&]
                                     {
                                         demoHome->setHomeSetting (ORRINVALE_DEMO_HOME);
                                         root.deleteRecursively (false);
                                     } };
    const auto instrument = root.getChildFile ("Synths/Orrinvale");
    ASSERT_TRUE (instrument.getChildFile ("Presets").createDirectory().wasOk());
    for (const auto& child : demo.findChildFiles (juce::File::findFilesAndDirectories, false))
    {
        if (child.getFileName() == "Presets")
            continue;
        ASSERT_TRUE (child.createSymbolicLink (instrument.getChildFile (child.getFileName()), true));
    }
    for (const auto& preset : demo.getChildFile ("Presets").findChildFiles (juce::File::findFiles, false))
        ASSERT_TRUE (preset.copyFileTo (instrument.getChildFile ("Presets").getChildFile (preset.getFileName())));
    const auto violins = demo.getChildFile ("Presets/004-Strings-Tape-Violins 1.xpl");
    ASSERT_TRUE (violins.copyFileTo (instrument.getChildFile ("Presets/006-Strings-Tape-Violins 2.xpl")));
    demoHome->setHomeSetting (root.getFullPathName());
    {
        rawhost::Library library (ORRINVALE_VST2);
        ASSERT_TRUE (library.isLoaded()) << library.getError();
        rawhost::Vst2Host host (library.find<rawhost::Vst2EntryPoint> ("VSTPluginMain"));
        ASSERT_NE (host.effect, nullptr);
        EXPECT_EQ (host.effect->numPrograms, 6);
        expectProgramsApart (host, "with two violin presets");
    }
}

TEST (Vst3HostCalls, WhatTheHostShowsIsToldAfterItsCallsWhileNothingPlays)
{
    rawhost::Vst3Host host (ORRINVALE_VST3);
    ASSERT_TRUE (host.isReady());
    host.readsValuesAfterHandingState = true;
    hostcalls::expectTheHostToldAfterItsCalls (host, [] (auto&& done) { return testsupport::waitUntil (done); });
}
