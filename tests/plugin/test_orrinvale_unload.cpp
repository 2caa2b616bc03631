// A host that does what a DAW's session load, export and close do, in a loop and on several
// threads at once: it opens the instrument's VST2 library (dlopen), creates an instance, plays
// notes in real time and offline, takes its state and restores it, changes the program, closes
// the instance and unloads the library again. Run under AddressSanitizer and ThreadSanitizer, it
// shows what a host's heap corruption at close cannot: whose write it was.
#include "shell/SoundReadiness.h"
#include "tests/plugin/AudioChecks.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/HostCallChecks.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/support/ThreadStats.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using testsupport::threadCount;

// What one life of an instance found; the checks run on the test's thread.
struct Cycle
{
    bool loaded = false, created = false, unloaded = false;
    int nonFinite = 0;
    bool stateRoundTrips = false;
};

// One instance's life, from dlopen to dlclose.
Cycle liveOnce (int note)
{
    Cycle c;
    rawhost::Library library (ORRINVALE_VST2);
    c.loaded = library.isLoaded();
    if (! c.loaded)
        return c;

    const auto life = rawhost::liveVst2Instance (library.find<rawhost::Vst2EntryPoint> ("VSTPluginMain"), note);
    c.created = life.created;
    c.nonFinite = life.nonFinite;
    c.stateRoundTrips = life.stateRoundTrips;
    c.unloaded = library.unload();
    return c;
}

const auto* const demoHome = ::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment());
} // namespace

// Instances created, played, exported, restored and destroyed on several threads at once, each
// loading and unloading the library; afterwards no thread of the plug-in's is left running.
TEST (OrrinvaleUnload, InstancesOnSeveralThreadsWithTheLibraryLoadedAndUnloaded)
{
    const int threadsBefore = threadCount();
    constexpr int threads = 4, cyclesPerThread = 3;
    std::vector<std::vector<Cycle>> results ((size_t) threads);
    std::vector<std::thread> hosts;
    for (int t = 0; t < threads; ++t)
        hosts.emplace_back (
            [t, &results]
            {
                for (int i = 0; i < cyclesPerThread; ++i)
                    results[(size_t) t].push_back (liveOnce (57 + t));
            });
    for (auto& h : hosts)
        h.join();

    for (int t = 0; t < threads; ++t)
        for (const auto& c : results[(size_t) t])
        {
            SCOPED_TRACE (t);
            ASSERT_TRUE (c.loaded);
            ASSERT_TRUE (c.created);
            EXPECT_TRUE (c.unloaded);
            EXPECT_EQ (c.nonFinite, 0);
            EXPECT_TRUE (c.stateRoundTrips);
        }

    EXPECT_EQ (rawhost::threadsOnceReaped (threadsBefore), threadsBefore) << "threads of the plug-in outlived its last instance";
    hostcalls::expectUnloaded (ORRINVALE_VST2);
}

// The same lives one after the other on one thread: the library is unloaded between each, so
// every process-wide thing it holds is torn down and built again.
TEST (OrrinvaleUnload, LibraryLoadedAndUnloadedInSequence)
{
    const int threadsBefore = threadCount();
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        const auto c = liveOnce (60);
        ASSERT_TRUE (c.loaded && c.created);
        EXPECT_TRUE (c.unloaded);
        EXPECT_TRUE (c.stateRoundTrips);
        EXPECT_EQ (c.nonFinite, 0);
    }
    EXPECT_EQ (rawhost::threadsOnceReaped (threadsBefore), threadsBefore) << "threads of the plug-in outlived its last instance";
    hostcalls::expectUnloaded (ORRINVALE_VST2);
}

// Each format's library exports its entry points and nothing else but the entry by which the
// copies of JUCE in a process find each other's X error handler, and the VST3 module's entry tests
// ask whether a sound is ready: glibc never unloads a library that exports a unique symbol (which
// a function-local static of a library template becomes), and a host's own definition of any
// other exported name would replace ours.
TEST (OrrinvaleUnload, EachLibraryExportsItsEntryPointsAlone)
{
    using Names = std::set<std::string>;
    EXPECT_EQ (rawhost::exportedNames (ORRINVALE_VST2), (Names { "VSTPluginMain", "main", "orrinvale_x_error_handler_link_v1" }));
    EXPECT_EQ (
        rawhost::exportedNames (rawhost::vst3LibraryIn (ORRINVALE_VST3)),
        (Names { "GetPluginFactory", "ModuleEntry", "ModuleExit", "orrinvale_x_error_handler_link_v1", soundreadiness::vst3EntryName }));
}
