// The built instrument in raw hosts that show parameters from what the plug-in tells them: after a
// program change, a restore and a value the instrument keeps differently, the host shows the values
// the state holds, hears none of it from inside its own call, and lists every program once (a VST2
// host under a name that fits its 24 bytes). The VST3 host here neither opens the editor nor plays,
// as a host with its audio engine stopped: the plug-in's own message thread tells it, and it reads
// the values of a state it restores after handing the controller the state, as VST3 hosts do (the
// controller has no thread of the host's to tell it on). (With the editor open the host's thread
// is the plug-in's message thread: a window test.) Hosts that answer a notification at once, from
// inside it, with calls of their own are served there.
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/HangWatch.h"
#include "tests/plugin/HostCallChecks.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace
{
auto* const demoHome =
    static_cast<audiochecks::DemoHomeEnvironment*> (::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment()));

std::string hostHung() { return "the host hung in a call answering the instrument's notification, or in one after it"; }
} // namespace

TEST (Vst2HostCalls, WhatTheHostShowsIsToldAfterItsCallsAndProgramsStayApart)
{
    rawhost::HostedVst2Library hosted (ORRINVALE_VST2);
    ASSERT_NE (hosted.host.effect, nullptr) << hosted.library.getError();
    auto& host = hosted.host;
    hostcalls::expectTheHostToldAfterItsCalls (host, [] (auto&& done) { return testsupport::waitUntil (done); });

    // Programs change what the host shows, never the instrument's inputs, outputs or latency: a
    // host told otherwise reads them again (and may switch the instrument off and on).
    host.close();
    EXPECT_EQ (host.ioChanges(), 0);
}

// A host that answers each notification at once, from inside it on the thread it came on, by
// reading the instrument again through its entries, the editor's among them (there is no editor
// without a skin, but the calls take the same way). With the editor closed the instrument's own
// message thread tells, so that is where the host calls back. Then the host's GUI thread opens
// and idles the editor, as MusE does after answering a display update: every call returns, and
// the instrument goes on telling.
TEST (Vst2HostCalls, AHostAnsweringNotificationsWithCallsIsServed)
{
    std::atomic<long> steps { 0 };
    const rawhost::HangWatch watch ([&] { return steps.load(); }, hostHung);
    rawhost::HostedVst2Library hosted (ORRINVALE_VST2);
    ASSERT_NE (hosted.host.effect, nullptr) << hosted.library.getError();
    auto& host = hosted.host;
    host.answers.answerWith ([&host] (const char*) { hostcalls::answerAsAVst2Host (host); });

    hostcalls::expectTheHostToldAfterItsCalls (host, [&] (auto&& done) { return hostcalls::waitCounting (steps, done); });
    EXPECT_GT (host.answers.count ("audioMasterUpdateDisplay"), 0);
    EXPECT_GT (host.answers.count ("audioMasterAutomate"), 0);
    EXPECT_TRUE (host.answers.answeredOffThread (std::this_thread::get_id()));

    void* rect = nullptr;
    host.dispatch ("effEditGetRect", rawhost::opEditGetRect, 0, 0, &rect);
    host.dispatch ("effEditOpen", rawhost::opEditOpen);
    host.dispatch ("effEditIdle", rawhost::opEditIdle);
    host.dispatch ("effEditClose", rawhost::opEditClose);
    ++steps;

    const auto updates = host.displayUpdates();
    hostcalls::paceProgramChange (std::chrono::steady_clock::now());
    host.dispatch ("effSetProgram", rawhost::opSetProgram, 0, 1);
    EXPECT_TRUE (hostcalls::waitCounting (steps, [&] { return host.displayUpdates() > updates && hostcalls::showsTheState (host); }));
    host.answers.stop();
}

// The demo content's presets beside one whose name differs from another's only past a VST2 host's
// 24 bytes (made so by a longer category: "Strings-Tape Ensemble-Violins 1" and "... 2"): the
// host lists them apart, under names the instrument shortens itself (cut at 24 bytes, as JUCE's
// wrapper cuts them, the two looked alike).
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
    for (const auto* name : { "Presets/006-Strings-Tape Ensemble-Violins 1.xpl", "Presets/007-Strings-Tape Ensemble-Violins 2.xpl" })
        ASSERT_TRUE (violins.copyFileTo (instrument.getChildFile (name)));
    demoHome->setHomeSetting (root.getFullPathName());
    {
        rawhost::HostedVst2Library hosted (ORRINVALE_VST2);
        ASSERT_NE (hosted.host.effect, nullptr) << hosted.library.getError();
        auto& host = hosted.host;
        EXPECT_EQ (host.effect->numPrograms, 7);
        hostcalls::expectProgramsApart (host, "with two violin presets");
    }
}

TEST (Vst3HostCalls, WhatTheHostShowsIsToldAfterItsCallsWhileNothingPlays)
{
    rawhost::Vst3Host host (ORRINVALE_VST3);
    ASSERT_TRUE (host.isReady());
    host.readsValuesAfterHandingState = true;
    hostcalls::expectTheHostToldAfterItsCalls (host, [] (auto&& done) { return testsupport::waitUntil (done); });
}

// The VST3 host answering each notification at once with calls of its own (every value, the
// state), on the instrument's own message thread while no editor is open.
TEST (Vst3HostCalls, AHostAnsweringNotificationsWithCallsIsServed)
{
    std::atomic<long> steps { 0 };
    const rawhost::HangWatch watch ([&] { return steps.load(); }, hostHung);
    rawhost::Vst3Host host (ORRINVALE_VST3);
    ASSERT_TRUE (host.isReady());
    host.readsValuesAfterHandingState = true;
    host.answers.answerWith ([&host] (const char*) { hostcalls::answerAsAVst3Host (host); });
    hostcalls::expectTheHostToldAfterItsCalls (host, [&] (auto&& done) { return hostcalls::waitCounting (steps, done); });
    EXPECT_GT (host.answers.count ("performEdit"), 0);
    EXPECT_TRUE (host.answers.answeredOffThread (std::this_thread::get_id()));
    host.answers.stop();
}
