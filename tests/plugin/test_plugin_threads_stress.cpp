// Hosts that create, play and destroy instances of the instrument on many threads at once, with
// the library loaded once or loaded and unloaded by every thread, in both plug-in formats, while
// every core is kept busy beside them (a shared machine); a host restoring states on its own
// thread while the plug-in's message thread tells it of values; and hosts whose loader thread
// switches an instance off and on and closes it while programs and values change and the
// plug-in tells of them; and hosts that close an instance while another of their threads is inside
// one of its calls (a restore, a parameter's text, a setup, a block, a call stalled in the host's
// own code); hosts that change the processing beside a block, or release on their audio thread;
// and a raw VST3 host taking an instance through the format's life-cycle steps, then unloading.
// A hang ends the process with a message once a bound only a hang reaches has passed.
#include "shell/OrrinvaleParameterIds.h"
#include "tests/plugin/CapturedStderr.h"
#include "tests/plugin/ClosingHosts.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/FormatCases.h"
#include "tests/plugin/HangWatch.h"
#include "tests/plugin/HostCallChecks.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/plugin/Vst3Blocks.h"
#include "core/HostCallGate.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ThreadStats.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivsthostapplication.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace vst3blocks;

namespace
{
const auto* const demoHome = ::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment());

constexpr int hostThreads = 8;

// The sanitizers make every life several times slower: fewer lives keep each case within tens
// of seconds there (ThreadSanitizer also runs the load's busy threads through its own checks).
#if defined(__SANITIZE_THREAD__)
constexpr int livesDivisor = 10;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int livesDivisor = 2;
#else
constexpr int livesDivisor = 1;
#endif

// The host threads meet here before each life, so that their entry points, and their closes,
// run at the same moments. Each thread also reports every step of a life it has taken: a life
// is several steps, and a loaded machine may stretch a whole life a long way, but not a step.
class Rendezvous
{
public:
    explicit Rendezvous (int n) : count (n) {}

    void arriveAndWait()
    {
        std::unique_lock<std::mutex> sl (lock);
        const auto round = generation;
        if (++arrived == count)
        {
            arrived = 0;
            ++generation;
            steps.fetch_add (1);
            changed.notify_all();
            return;
        }
        changed.wait (sl, [&] { return generation != round; });
    }

    void stepTaken() { steps.fetch_add (1); }

    // The steps every thread has taken and the times they have met: the progress a hang stops.
    long progress() const { return steps.load(); }

private:
    std::atomic<long> steps { 0 };
    std::mutex lock;
    std::condition_variable changed;
    const int count;
    int arrived = 0;
    long generation = 0;
};

// Runs body (thread index, rendezvous) on `threads` threads at once, with every core busy
// meanwhile; aborts the process once no thread has taken a step for the hang limit, however slow
// a loaded machine makes each life.
void runTogether (int threads, const std::function<void (int, Rendezvous&)>& body)
{
    Rendezvous meet (threads);
    rawhost::BusyLoad load;
    std::mutex lock;
    std::condition_variable changed;
    int ready = 0;
    bool go = false;
    std::atomic<int> finished { 0 };
    const rawhost::HangWatch watch (
        [&] { return meet.progress(); },
        [&] { return "host threads hung: " + std::to_string (finished.load()) + " of " + std::to_string (threads) + " finished"; });

    std::vector<std::thread> hosts;
    for (int t = 0; t < threads; ++t)
        hosts.emplace_back (
            [&, t]
            {
                {
                    std::unique_lock<std::mutex> sl (lock);
                    ++ready;
                    changed.notify_all();
                    changed.wait (sl, [&] { return go; });
                }
                body (t, meet);
                ++finished;
            });

    {
        std::unique_lock<std::mutex> sl (lock);
        changed.wait (sl, [&] { return ready == threads; });
        go = true;
    }
    changed.notify_all();
    for (auto& h : hosts)
        h.join();
}

// The threads of a module's JUCE runtime, which lives as long as the module: the thread of closes
// handed over, the library's timer waker, the plug-in's message thread and JUCE's timer thread.
constexpr int moduleRuntimeThreads = 4;

// Once the host let the library go. A module with no exit call (VST2) whose library the process
// keeps mapped (the ThreadSanitizer run's) keeps its runtime until the process exits.
void expectNoThreadOutlives (int threadsBefore, bool moduleHasExitCall = true)
{
    const int kept = rawhost::librariesStayMapped && ! moduleHasExitCall ? moduleRuntimeThreads : 0;
    EXPECT_EQ (rawhost::threadsOnceReaped (threadsBefore + kept), threadsBefore + kept)
        << "threads of the plug-in outlived its last instance";
}

// What went wrong in one instance's life; empty when nothing did.
std::string faultsOf (const rawhost::Vst2Life& life)
{
    std::string faults;
    if (! life.created)
        faults += "no instance; ";
    if (life.nonFinite != 0)
        faults += std::to_string (life.nonFinite) + " samples not finite; ";
    if (! life.stateRoundTrips)
        faults += "its state did not come back as saved; ";
    return faults;
}

std::string faultsOf (const rawhost::Vst3Life& life)
{
    std::string faults;
    if (! life.gotFactory)
        faults += "no factory; ";
    if (! life.created)
        faults += "no component; ";
    if (! life.initialised)
        faults += "not initialised; ";
    if (! life.activated)
        faults += "not activated; ";
    if (! life.processed)
        faults += "did not process; ";
    return faults;
}

// A plug-in format as these hosts load it: its library loaded (the VST3 module entered) for the
// object's life, and instances lived through it on any host thread.
class LoadedFormat
{
public:
    virtual ~LoadedFormat() = default;
    // Why it is not loaded; empty when it is.
    virtual std::string error() const = 0;
    // One instance's whole life on host thread t; what went wrong in it.
    virtual std::string live (int thread) const = 0;
    // Lets the library go (the VST3 module exits first); what failed.
    virtual std::string unload() = 0;
};

class Vst2Library final : public LoadedFormat
{
public:
    Vst2Library() : library (ORRINVALE_VST2), entry (library.find<rawhost::Vst2EntryPoint> ("VSTPluginMain")) {}

    std::string error() const override { return entry != nullptr ? "" : "no VSTPluginMain: " + library.getError() + "; "; }
    // Each thread plays a note of its own.
    std::string live (int thread) const override { return faultsOf (rawhost::liveVst2Instance (entry, 57 + thread, 2)); }
    std::string unload() override { return library.unload() ? "" : "the library did not unload; "; }

private:
    rawhost::Library library;
    const rawhost::Vst2EntryPoint entry;
};

class Vst3Library final : public LoadedFormat
{
public:
    Vst3Library() : module (ORRINVALE_VST3) {}

    std::string error() const override { return module.entered ? "" : "no module entry: " + module.library.getError() + "; "; }
    // Fetches the factory, makes an instance with it and releases both.
    std::string live (int) const override { return faultsOf (rawhost::liveVst3Instance (module.getFactory)); }
    std::string unload() override
    {
        std::string faults;
        if (module.entered && ! module.exit())
            faults += "the module did not exit; ";
        if (! module.library.unload())
            faults += "the library did not unload; ";
        return faults;
    }

private:
    rawhost::Vst3Module module;
};

// A format and the lives each host thread lives in a case, before the sanitizers' divisor.
struct Lives
{
    std::unique_ptr<LoadedFormat> (*load)();
    int count;
    std::string library;
    bool moduleHasExitCall;
};

std::unique_ptr<LoadedFormat> vst2() { return std::make_unique<Vst2Library>(); }
std::unique_ptr<LoadedFormat> vst3() { return std::make_unique<Vst3Library>(); }

// Every host thread lived all its lives, and nothing went wrong in any.
void expectLives (const std::vector<std::vector<std::string>>& results, int cycles)
{
    for (size_t t = 0; t < results.size(); ++t)
    {
        SCOPED_TRACE (t);
        ASSERT_EQ (results[t].size(), (size_t) cycles);
        for (const auto& faults : results[t])
            EXPECT_EQ (faults, "");
    }
}

// The library stays loaded while every thread creates and destroys instances over and over: the
// last instance of a moment goes while another thread creates the next. In VST3 every life fetches
// the factory and releases it again: the factory's last release meets the next fetch.
void instancesOnManyThreadsWithTheLibraryLoadedOnce (const Lives& lives)
{
    const int threadsBefore = rawhost::countThreadsAtRest();
    const int cycles = lives.count / livesDivisor;
    {
        const auto format = lives.load();
        ASSERT_EQ (format->error(), "");
        std::vector<std::vector<std::string>> results ((size_t) hostThreads);
        runTogether (hostThreads,
                     [&] (int t, Rendezvous& meet)
                     {
                         for (int i = 0; i < cycles; ++i)
                         {
                             meet.arriveAndWait();
                             results[(size_t) t].push_back (format->live (t));
                             meet.stepTaken();
                         }
                     });
        expectLives (results, cycles);
        EXPECT_EQ (format->unload(), "");
    }
    expectNoThreadOutlives (threadsBefore, lives.moduleHasExitCall);
    hostcalls::expectUnloaded (lives.library);
}

// Every life loads the library (VST3: and enters the module), lives an instance and unloads it
// again, on every thread at once.
void libraryLoadedAndUnloadedOnManyThreads (const Lives& lives)
{
    const int threadsBefore = rawhost::countThreadsAtRest();
    const int cycles = lives.count / livesDivisor;
    std::vector<std::vector<std::string>> results ((size_t) hostThreads);
    std::vector<std::string> loadFaults ((size_t) hostThreads);
    runTogether (hostThreads,
                 [&] (int t, Rendezvous& meet)
                 {
                     for (int i = 0; i < cycles; ++i)
                     {
                         meet.arriveAndWait();
                         const auto format = lives.load();
                         loadFaults[(size_t) t] += format->error();
                         meet.stepTaken();
                         results[(size_t) t].push_back (format->live (t));
                         meet.stepTaken();
                         loadFaults[(size_t) t] += format->unload();
                         meet.stepTaken();
                     }
                 });
    expectLives (results, cycles);
    for (int t = 0; t < hostThreads; ++t)
        EXPECT_EQ (loadFaults[(size_t) t], "") << t;
    expectNoThreadOutlives (threadsBefore, lives.moduleHasExitCall);
    hostcalls::expectUnloaded (lives.library);
}

[[maybe_unused]] const bool registered =
    formatcases::registerCase<Lives> (
        "PluginThreads", instancesOnManyThreadsWithTheLibraryLoadedOnce,
        { { "Vst2InstancesOnManyThreadsWithTheLibraryLoadedOnce", { vst2, 60, ORRINVALE_VST2, false } },
          { "Vst3FactoryFetchedAndReleasedOnManyThreads", { vst3, 30, rawhost::vst3LibraryIn (ORRINVALE_VST3), true } } },
        __FILE__, __LINE__)
    && formatcases::registerCase<Lives> (
        "PluginThreads", libraryLoadedAndUnloadedOnManyThreads,
        { { "Vst2LibraryLoadedAndUnloadedOnManyThreads", { vst2, 40, ORRINVALE_VST2, false } },
          { "Vst3ModuleLoadedAndUnloadedOnManyThreads", { vst3, 20, rawhost::vst3LibraryIn (ORRINVALE_VST3), true } } },
        __FILE__, __LINE__);
} // namespace

// A host restores its component's state on its own thread, over and over, while the plug-in's
// message thread tells it of a value the instrument keeps differently from the one it sent. The
// controller keeps back only the restore's own echoes, on the thread that restores: what the
// message thread tells meanwhile reaches the host, every time. (The controller is not put in step
// here: it would take values the message thread writes too, a race of JUCE's controller of its own.)
TEST (PluginThreads, Vst3StatesRestoredOnAHostThreadWhileTheMessageThreadTells)
{
    rawhost::Vst3Host host (ORRINVALE_VST3);
    ASSERT_TRUE (host.isReady());
    const auto state = host.getState();
    // "Sample Poly" 0.99 plays 40 voices, kept at 34 / 34: the message thread repeats it.
    constexpr auto samplePoly = (size_t) OrrinvaleParameter::samplePoly;
    ASSERT_GT (host.parameterIds.size(), samplePoly);
    constexpr int rounds = 40 / livesDivisor + 4;
    for (int round = 0; round < rounds; ++round)
    {
        const int edits = host.edits();
        host.setParamNormalized (host.parameterIds[samplePoly], 0.99);
        EXPECT_TRUE (testsupport::waitUntil (
            [&]
            {
                host.restoreComponent (state);
                return host.edits() > edits;
            }))
            << "round " << round;
        if (HasFailure())
            return;
    }
}

namespace
{
using Clock = std::chrono::steady_clock;

// A host's loader thread that works an instance while the host's own thread changes it: `step`
// over and over until told to end, then `end` once.
class LoaderThread
{
public:
    LoaderThread (std::function<void()> step, std::function<void()> end)
        : thread (
            [this, s = std::move (step), e = std::move (end)]
            {
                while (! ending.load())
                {
                    s();
                    ++steps;
                }
                e();
            })
    {
    }

    ~LoaderThread() { finish(); }

    // Ends the loop at its next step, runs `end` and waits for it.
    void finish()
    {
        ending.store (true);
        if (thread.joinable())
            thread.join();
    }

    int stepsTaken() const { return steps.load(); }

private:
    std::atomic<bool> ending { false };
    std::atomic<int> steps { 0 };
    std::thread thread;
};

constexpr int announcedLives = 8 / (livesDivisor > 1 ? 2 : 1);
constexpr int changesPerLife = 3;
} // namespace

// JUCE's own VST2 wrapper, without the instrument's message thread: a plug-in that reports a
// change on the host's thread (the fixture does on a program change) while a loader thread
// switches the same instance off and on. Both calls set the latency the host reads.
TEST (PluginThreads, Vst2ChangeReportedOnOneHostThreadWhileAnotherSwitchesTheInstanceOn)
{
    rawhost::Library library (ORRINVALE_FIXTURE_VST2);
    ASSERT_TRUE (library.isLoaded()) << library.getError();
    const auto entry = library.find<rawhost::Vst2EntryPoint> ("VSTPluginMain");
    ASSERT_NE (entry, nullptr);
    auto* const effect = rawhost::openVst2Instance (entry);
    ASSERT_NE (effect, nullptr);
    const auto dispatch = [effect] (int32_t op, int32_t index, Vst2::VstIntPtr value)
    { return effect->dispatcher (effect, op, index, value, nullptr, 0.0f); };
    {
        LoaderThread loader (
            [&]
            {
                dispatch (rawhost::opMainsChanged, 0, 0);
                dispatch (rawhost::opMainsChanged, 0, 1);
            },
            [] {});
        int change = 0;
        EXPECT_TRUE (testsupport::waitUntil (
            [&]
            {
                dispatch (rawhost::opSetProgram, 0, ++change % 2);
                return loader.stepsTaken() >= 200 / livesDivisor;
            }));
    }
    rawhost::closeVst2Instance (effect);
}

namespace
{
using closinghosts::CountingHandler;
} // namespace

// The same in VST3: while a host's loader thread deactivates the component, sets up processing
// at another rate and activates it again, and finally terminates the controller and the
// component, the host's own thread picks programs and sets values through the controller. The
// instrument's message thread tells the controller and the host of each (values, program details)
// meanwhile; the controller is terminated, which frees what it tells through, as soon as the host
// has heard the first value of the last change, while the message thread tells the others.
TEST (PluginThreads, Vst3ActivatedAndTerminatedOnAHostThreadWhileTheInstrumentTells)
{
    using namespace Steinberg;
    rawhost::Vst3Module module (ORRINVALE_VST3);
    ASSERT_TRUE (module.entered) << module.library.getError();
    auto* factory = module.getFactory();
    ASSERT_NE (factory, nullptr);

    Clock::time_point last;
    for (int life = 0; life < announcedLives && ! HasFailure(); ++life)
    {
        SCOPED_TRACE ("life " + std::to_string (life));
        CountingHandler handler;
        std::optional<rawhost::Vst3Pair> pair (std::in_place, factory);
        ASSERT_TRUE (pair->isReady()) << pair->error;
        last = Clock::now(); // the instance selected its first program
        auto* const component = pair->component;
        auto* const controller = pair->controller;
        controller->setComponentHandler (&handler);

        const auto [ids, programId, programSteps] = rawhost::listParameters (*controller);
        ASSERT_NE (programId, Vst::kNoParamId);
        ASSERT_GE (programSteps, 3);
        ASSERT_GT (ids.size(), (size_t) OrrinvaleParameter::samplePoly);

        Vst::IAudioProcessor* processor = nullptr;
        component->queryInterface (rawhost::audioProcessorIid, reinterpret_cast<void**> (&processor));
        ASSERT_NE (processor, nullptr);
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 512, 48000.0 };
        processor->setupProcessing (setup);
        ASSERT_EQ (component->setActive (true), kResultOk);

        int rate = 0;
        std::atomic<int> editsBeforeLastChange { 0 };
        LoaderThread loader (
            [&]
            {
                component->setActive (false);
                setup.sampleRate = (rate++ % 2) == 0 ? 44100.0 : 48000.0;
                processor->setupProcessing (setup);
                component->setActive (true);
            },
            [&]
            {
                EXPECT_TRUE (testsupport::waitUntil ([&] { return handler.edits.load() > editsBeforeLastChange.load(); }))
                    << "the last change was never told";
                controller->terminate();
                component->setActive (false);
                component->terminate();
            });

        for (int change = 0; change <= changesPerLife; ++change)
        {
            const int edits = handler.edits.load();
            editsBeforeLastChange.store (edits);
            hostcalls::paceProgramChange (last);
            controller->setParamNormalized (programId, (double) (1 + (life + change) % 3) / programSteps);
            last = Clock::now();
            // "Sample Poly" 0.99 is kept at 1.0: the message thread repeats it.
            controller->setParamNormalized (ids[(size_t) OrrinvaleParameter::samplePoly], 0.99);
            if (change == changesPerLife)
                break; // the termination meets this change's announcement
            EXPECT_TRUE (testsupport::waitUntil ([&] { return handler.edits.load() > edits; })) << "change " << change << " was never told";
        }
        loader.finish();
        EXPECT_GT (loader.stepsTaken(), 0);
        processor->release();
        pair.reset();
    }
    factory->release();
    EXPECT_TRUE (module.exit());
}

// A host connects a second controller to an instance while the message thread is telling the
// first one of a program's values: the host's handler holds the message thread inside the first
// value it hears until the second controller is connected (as a host thread answering that
// notification only once its loader thread has made another controller would). The values told
// after that reach the second controller too, and read the parameters it made as it connected.
TEST (PluginThreads, Vst3ControllerConnectedWhileTheMessageThreadTellsAnother)
{
    using namespace Steinberg;
    rawhost::Vst3Module module (ORRINVALE_VST3);
    ASSERT_TRUE (module.entered) << module.library.getError();
    auto* factory = module.getFactory();
    ASSERT_NE (factory, nullptr);
    {
        rawhost::Vst3Pair pair (factory);
        ASSERT_TRUE (pair.isReady()) << pair.error;
        const auto [ids, programId, programSteps] = rawhost::listParameters (*pair.controller);
        ASSERT_NE (programId, Vst::kNoParamId);
        ASSERT_GE (programSteps, 2);

        TUID controllerClass {};
        ASSERT_EQ (pair.component->getControllerClassId (controllerClass), kResultOk);
        void* object = nullptr;
        ASSERT_EQ (factory->createInstance (controllerClass, rawhost::editControllerIid, &object), kResultOk);
        auto* second = static_cast<Vst::IEditController*> (object);
        CountingHandler secondHandler;
        ASSERT_EQ (second->initialize (nullptr), kResultOk);
        second->setComponentHandler (&secondHandler);
        Vst::IConnectionPoint *secondConnection = nullptr, *componentConnection = nullptr;
        second->queryInterface (rawhost::connectionPointIid, reinterpret_cast<void**> (&secondConnection));
        pair.component->queryInterface (rawhost::connectionPointIid, reinterpret_cast<void**> (&componentConnection));
        ASSERT_TRUE (secondConnection != nullptr && componentConnection != nullptr);

        // Relaxed on purpose: the message thread learns of the connection without any order
        // between the two threads, as it would from a host's thread that tells it nothing.
        std::atomic<bool> holding { false }, connected { false }, released { false };
        CountingHandler handler;
        handler.heard = [&] (const char* notification)
        {
            if (std::strcmp (notification, "performEdit") != 0 || holding.exchange (true))
                return;
            released = testsupport::waitUntil ([&] { return connected.load (std::memory_order_relaxed); });
        };
        pair.controller->setComponentHandler (&handler);

        pair.controller->setParamNormalized (programId, 1.0 / programSteps);
        ASSERT_TRUE (testsupport::waitUntil ([&] { return holding.load(); })) << "the program's values were never told";
        EXPECT_EQ (secondConnection->connect (componentConnection), kResultOk);
        connected.store (true, std::memory_order_relaxed);

        EXPECT_TRUE (testsupport::waitUntil ([&] { return secondHandler.edits.load() > 0; }))
            << "the controller connected meanwhile was never told the rest of the program";
        EXPECT_TRUE (released.load());

        secondConnection->disconnect (componentConnection);
        second->terminate();
        secondConnection->release();
        componentConnection->release();
        second->release();
    }
    factory->release();
    EXPECT_TRUE (module.exit());
}

// While a host's loader thread switches an instance off and on again (effMainsChanged, with a
// new sample rate and block size each time) and finally closes it, the host's own thread changes
// programs and values: the instrument's message thread tells the host of each change meanwhile
// (display updates, the value it keeps of one the host sent). The last change's announcement
// meets the close. What the message thread tells never touches what those calls write.
TEST (PluginThreads, Vst2SwitchedOnAndOffAndClosedOnAHostThreadWhileTheInstrumentTells)
{
    rawhost::Library library (ORRINVALE_VST2);
    ASSERT_TRUE (library.isLoaded()) << library.getError();
    const auto entry = library.find<rawhost::Vst2EntryPoint> ("VSTPluginMain");
    ASSERT_NE (entry, nullptr);
    constexpr int samplePoly = (int) OrrinvaleParameter::samplePoly;

    Clock::time_point last;
    for (int life = 0; life < announcedLives; ++life)
    {
        SCOPED_TRACE ("life " + std::to_string (life));
        std::optional<rawhost::Vst2Host> host (std::in_place, entry);
        ASSERT_NE (host->effect, nullptr);
        last = Clock::now(); // the instance selected its first program
        auto* const h = &*host;
        int rate = 0;
        LoaderThread loader (
            [h, &rate]
            {
                h->dispatch ("effMainsChanged", rawhost::opMainsChanged, 0, 0);
                h->dispatch ("effSetSampleRate", rawhost::opSetSampleRate, 0, 0, nullptr, (rate++ % 2) == 0 ? 44100.0f : 48000.0f);
                h->dispatch ("effSetBlockSize", rawhost::opSetBlockSize, 0, 256 + 256 * (rate % 2));
                h->dispatch ("effMainsChanged", rawhost::opMainsChanged, 0, 1);
            },
            [&host] { host.reset(); });

        for (int change = 0; change <= changesPerLife; ++change)
        {
            const int updates = h->displayUpdates();
            hostcalls::paceProgramChange (last);
            h->dispatch ("effSetProgram", rawhost::opSetProgram, 0, 1 + (life + change) % 3);
            last = Clock::now();
            // "Sample Poly" 0.99 plays 40 voices, kept at 34 / 34: the message thread repeats it.
            h->setParameter (samplePoly, 0.99f);
            if (change == changesPerLife)
                break; // the close meets this change's announcement
            EXPECT_TRUE (testsupport::waitUntil ([&] { return h->displayUpdates() > updates && h->shownValue (samplePoly) == 1.0f; }))
                << "change " << change << " was never told";
        }
        loader.finish();
        EXPECT_GT (loader.stepsTaken(), 0);
        EXPECT_FALSE (host.has_value());
        if (HasFailure())
            return;
    }
}

namespace
{
using closinghosts::CloseInside;
using closinghosts::ClosingHost;
using closinghosts::ClosingVst2Host;
using closinghosts::ClosingVst3Host;
using closinghosts::Vst3Provocation;

std::unique_ptr<ClosingHost> closingVst2() { return std::make_unique<ClosingVst2Host> (ORRINVALE_VST2, false); }
std::unique_ptr<ClosingHost> closingLastVst2() { return std::make_unique<ClosingVst2Host> (ORRINVALE_VST2, true); }
std::unique_ptr<ClosingHost> closingFixtureVst2() { return std::make_unique<ClosingVst2Host> (ORRINVALE_FIXTURE_VST2, false); }
std::unique_ptr<ClosingHost> closingVst3() { return std::make_unique<ClosingVst3Host> (ORRINVALE_VST3, Vst3Provocation::keptValue); }
std::unique_ptr<ClosingHost> closingLastVst3()
{
    return std::make_unique<ClosingVst3Host> (ORRINVALE_VST3, Vst3Provocation::keptValue, ClosingVst3Host::alone);
}
std::unique_ptr<ClosingHost> closingVst3UndoingAProgram()
{
    return std::make_unique<ClosingVst3Host> (ORRINVALE_VST3, Vst3Provocation::programUndone);
}
std::unique_ptr<ClosingHost> closingFixtureVst3()
{
    return std::make_unique<ClosingVst3Host> (ORRINVALE_FIXTURE_VST3, Vst3Provocation::programPicked);
}

[[maybe_unused]] const bool closingRegistered = formatcases::registerCase<CloseInside> (
    "PluginThreads", closinghosts::instanceClosedInsideItsNotification,
    { { "Vst2InstanceClosedInsideAValueNotification", { closingVst2, "audioMasterAutomate", false } },
      { "Vst2InstanceClosedInsideAValueNotificationOnAHostThread", { closingVst2, "audioMasterAutomate", true } },
      { "Vst2InstanceClosedInsideADisplayNotificationBeforeALatencyOne", { closingFixtureVst2, "audioMasterUpdateDisplay", false } },
      { "Vst2InstanceClosedInsideADisplayNotificationBeforeALatencyOneOnAHostThread",
        { closingFixtureVst2, "audioMasterUpdateDisplay", true } },
      { "Vst2InstanceClosedInsideALatencyNotification", { closingFixtureVst2, "audioMasterIOChanged", false } },
      { "Vst3InstanceClosedInsideAValueNotification", { closingVst3, "performEdit", false } },
      { "Vst3InstanceClosedInsideAProgramGestureBegin", { closingVst3UndoingAProgram, "beginEdit", false } },
      { "Vst3InstanceClosedInsideAProgramNotification", { closingVst3UndoingAProgram, "performEdit of the program", false } },
      { "Vst3InstanceClosedInsideAProgramGestureEnd", { closingVst3UndoingAProgram, "endEdit", false } },
      { "Vst3InstanceClosedInsideARestartRequest", { closingVst3UndoingAProgram, "restartComponent", false } },
      { "Vst3InstanceClosedInsideADirtyNotificationBeforeARestartRequest", { closingFixtureVst3, "setDirty", false } },
      { "Vst2LastInstanceClosedInsideAValueNotification", { closingLastVst2, "audioMasterAutomate", false } },
      { "Vst3LastInstanceClosedInsideAValueNotification", { closingLastVst3, "performEdit", false } } },
    __FILE__, __LINE__);
} // namespace

namespace
{
// A VST2 host's callback that tells the test when the instance, being switched on, asks for the
// process level (JUCE asks first, then prepares the processor), and, where the test armed it,
// waits there until a close of the instance has begun; it closes the instance inside the first
// value notification the test arms it for.
std::atomic<bool> askedForTheProcessLevel { false }, waitForTheCloseWhenAsked { false }, closingInsideANotification { false },
    closedInsideANotification { false };
// Where armed, the question stalls in the host until let go.
std::atomic<bool> stallWhenAsked { false }, stalledQuestionLetGo { false };
std::atomic<Vst2::AEffect*> closeInsideTheNextValueNotification { nullptr };

Vst2::VstIntPtr tellingCallback (Vst2::AEffect*, int32_t opcode, int32_t, Vst2::VstIntPtr, void*, float)
{
    constexpr int32_t hostAutomate = 0, hostVersion = 1, hostGetCurrentProcessLevel = 23, realtime = 2;
    if (opcode == hostVersion)
        return 2400;
    if (opcode == hostGetCurrentProcessLevel)
    {
        askedForTheProcessLevel.store (true);
        if (waitForTheCloseWhenAsked.exchange (false))
        {
            EXPECT_TRUE (testsupport::waitUntil ([] { return closingInsideANotification.load(); })) << "never closed";
        }
        if (stallWhenAsked.exchange (false))
        {
            EXPECT_TRUE (testsupport::waitUntil ([] { return stalledQuestionLetGo.load(); })) << "never let go";
        }
        return realtime;
    }
    if (opcode == hostAutomate)
        if (auto* const effect = closeInsideTheNextValueNotification.exchange (nullptr))
        {
            closingInsideANotification.store (true);
            effect->dispatcher (effect, rawhost::opClose, 0, 0, nullptr, 0.0f);
            closedInsideANotification.store (true);
        }
    return 0;
}

// An instance made with that callback, opened and set up as a host does before it switches it on.
Vst2::AEffect* openWithTellingCallback (rawhost::Vst2EntryPoint entry)
{
    auto* const effect = entry (reinterpret_cast<Vst2::audioMasterCallback> (&tellingCallback));
    if (effect != nullptr)
    {
        effect->dispatcher (effect, rawhost::opOpen, 0, 0, nullptr, 0.0f);
        effect->dispatcher (effect, rawhost::opSetSampleRate, 0, 0, nullptr, 48000.0f);
        effect->dispatcher (effect, rawhost::opSetBlockSize, 0, 512, nullptr, 0.0f);
    }
    return effect;
}
} // namespace

// A host out of the format's order: its loader thread switches an instance on while its own
// thread closes it, once the switch-on has begun (the instance asked the host for its process
// level, from inside it). The close waits for the call in flight instead of deleting the instance
// under it, round after round.
TEST (PluginThreads, Vst2InstanceClosedWhileAnotherHostThreadIsInsideOneOfItsCalls)
{
    rawhost::Library library (ORRINVALE_VST2);
    ASSERT_TRUE (library.isLoaded()) << library.getError();
    const auto entry = library.find<rawhost::Vst2EntryPoint> ("VSTPluginMain");
    ASSERT_NE (entry, nullptr);
    std::atomic<long> steps { 0 };
    const rawhost::HangWatch watch ([&] { return steps.load(); }, [] { return std::string ("the close beside a call hung"); });
    constexpr int rounds = 40 / livesDivisor + 4;
    for (int round = 0; round < rounds && ! HasFailure(); ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        auto* const effect = openWithTellingCallback (entry);
        ASSERT_NE (effect, nullptr);
        askedForTheProcessLevel.store (false);
        std::thread loader ([effect] { effect->dispatcher (effect, rawhost::opMainsChanged, 0, 1, nullptr, 0.0f); });
        EXPECT_TRUE (hostcalls::waitCounting (steps, [] { return askedForTheProcessLevel.load(); }));
        effect->dispatcher (effect, rawhost::opClose, 0, 0, nullptr, 0.0f);
        loader.join();
        ++steps;
    }
}

// The same close from inside a value notification on the instrument's message thread, which
// holds the MessageManager's lock there: the switch-on in flight waits inside the host's
// callback until the close has begun (a call that may wait for the closing thread; the close
// waits for the instance's calls into the host, no longer than its bound). The close does not
// wait for the switch-on, and the instance goes once that call has returned.
TEST (PluginThreads, Vst2InstanceClosedOnItsMessageThreadWhileAnotherHostThreadIsInsideOneOfItsCalls)
{
    rawhost::Library library (ORRINVALE_VST2);
    ASSERT_TRUE (library.isLoaded()) << library.getError();
    const auto entry = library.find<rawhost::Vst2EntryPoint> ("VSTPluginMain");
    ASSERT_NE (entry, nullptr);
    std::atomic<long> steps { 0 };
    const rawhost::HangWatch watch ([&] { return steps.load(); },
                                    [] { return std::string ("the close on the message thread beside a call hung"); });
    constexpr int rounds = 20 / livesDivisor + 4;
    for (int round = 0; round < rounds && ! HasFailure(); ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        auto* const effect = openWithTellingCallback (entry);
        ASSERT_NE (effect, nullptr);
        askedForTheProcessLevel.store (false);
        closingInsideANotification.store (false);
        closedInsideANotification.store (false);
        waitForTheCloseWhenAsked.store (true);
        std::thread loader ([effect] { effect->dispatcher (effect, rawhost::opMainsChanged, 0, 1, nullptr, 0.0f); });
        EXPECT_TRUE (hostcalls::waitCounting (steps, [] { return askedForTheProcessLevel.load(); }));
        // "Sample Poly" 0.99 is kept at 1.0: the message thread tells the value it keeps.
        closeInsideTheNextValueNotification.store (effect);
        effect->setParameter (effect, (int) OrrinvaleParameter::samplePoly, 0.99f);
        loader.join();
        EXPECT_TRUE (hostcalls::waitCounting (steps, [] { return closedInsideANotification.load(); })) << "the close never returned";
        ++steps;
    }
}

namespace
{
// A host's stream over a state that, at the instance's first read, tells the test and waits there
// until the host has closed the instance, for as long as `holdMs` at most: a close that waits for
// the call in flight cannot end while it holds.
class HoldingStream final : public Steinberg::IBStream
{
public:
    HoldingStream (std::vector<uint8_t> data, std::atomic<bool>& reading, const std::atomic<bool>& closed)
        : inner (std::move (data)), firstRead (reading), hostClosed (closed)
    {
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        const auto result = inner.queryInterface (iid, obj);
        if (result == Steinberg::kResultOk)
            *obj = static_cast<Steinberg::IBStream*> (this);
        return result;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        if (! firstRead.exchange (true))
            testsupport::waitUntil ([this] { return hostClosed.load(); }, holdMs);
        return inner.read (buffer, numBytes, numBytesRead);
    }
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
    {
        return inner.write (buffer, numBytes, numBytesWritten);
    }
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        return inner.seek (pos, mode, result);
    }
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override { return inner.tell (pos); }

    static constexpr int holdMs = 1500;

private:
    rawhost::MemoryStream inner;
    std::atomic<bool>& firstRead;
    const std::atomic<bool>& hostClosed;
};
} // namespace

// A VST3 host out of the format's order: its loader thread restores a state while its own thread
// closes the instance (disconnects, terminates and releases the controller and the component, in
// either order), once the restore has begun reading the host's stream. The close waits for the
// restore instead of freeing the component and the processor under it.
TEST (PluginThreads, Vst3InstanceClosedWhileAnotherHostThreadRestoresItsState)
{
    const rawhost::HeldVst3Factory library (ORRINVALE_VST3);
    ASSERT_NE (library.factory, nullptr) << library.module.library.getError();
    auto* const factory = library.factory;
    std::atomic<long> steps { 0 };
    const rawhost::HangWatch watch ([&] { return steps.load(); }, [] { return std::string ("the close beside a restore hung"); });
    for (const auto order : { rawhost::Vst3Pair::Release::controllerFirst, rawhost::Vst3Pair::Release::componentFirst })
        for (int round = 0; round < 3 && ! HasFailure(); ++round)
        {
            SCOPED_TRACE ("round " + std::to_string (round)
                          + (order == rawhost::Vst3Pair::Release::controllerFirst ? ", controller first" : ", component first"));
            auto pair = std::make_unique<rawhost::Vst3Pair> (factory);
            ASSERT_TRUE (pair->isReady()) << pair->error;
            rawhost::MemoryStream saved;
            ASSERT_EQ (pair->component->getState (&saved), Steinberg::kResultOk);
            std::atomic<bool> reading { false }, closed { false };
            HoldingStream stream (saved.data, reading, closed);
            std::atomic<Steinberg::tresult> restored { Steinberg::kInternalError };
            std::thread loader ([&] { restored.store (pair->component->setState (&stream)); });
            EXPECT_TRUE (hostcalls::waitCounting (steps, [&] { return reading.load(); }));
            pair->release (order);
            closed.store (true);
            loader.join();
            EXPECT_EQ (restored.load(), Steinberg::kResultOk);
            pair.reset();
            ++steps;
        }
}

// The same close from inside a value notification on the instrument's message thread, which holds
// the MessageManager's lock there, while the restore holds at its first read until that close has
// returned (a call that may wait for the closing thread). The close does not wait for it; the
// restore ends over what it uses, and the instance goes once it has returned.
TEST (PluginThreads, Vst3InstanceClosedOnItsMessageThreadWhileAnotherHostThreadRestoresItsState)
{
    const rawhost::HeldVst3Factory library (ORRINVALE_VST3);
    ASSERT_NE (library.factory, nullptr) << library.module.library.getError();
    auto* const factory = library.factory;
    std::atomic<long> steps { 0 };
    const rawhost::HangWatch watch ([&] { return steps.load(); },
                                    [] { return std::string ("the close on the message thread beside a restore hung"); });
    for (const auto order : { rawhost::Vst3Pair::Release::controllerFirst, rawhost::Vst3Pair::Release::componentFirst })
        for (int round = 0; round < 3 && ! HasFailure(); ++round)
        {
            SCOPED_TRACE ("round " + std::to_string (round)
                          + (order == rawhost::Vst3Pair::Release::controllerFirst ? ", controller first" : ", component first"));
            auto pair = std::make_unique<rawhost::Vst3Pair> (factory);
            ASSERT_TRUE (pair->isReady()) << pair->error;
            const auto parameters = rawhost::listParameters (*pair->controller);
            ASSERT_GT (parameters.ids.size(), (size_t) OrrinvaleParameter::samplePoly);
            rawhost::MemoryStream saved;
            ASSERT_EQ (pair->component->getState (&saved), Steinberg::kResultOk);
            std::atomic<bool> reading { false }, closed { false }, armed { true };
            closinghosts::CountingHandler handler;
            handler.heard = [&] (const char* notification)
            {
                if (std::strcmp (notification, "performEdit") == 0 && armed.exchange (false))
                {
                    pair->release (order);
                    closed.store (true);
                }
            };
            pair->controller->setComponentHandler (&handler);
            HoldingStream stream (saved.data, reading, closed);
            std::atomic<Steinberg::tresult> restored { Steinberg::kInternalError };
            std::thread loader ([&, component = pair->component] { restored.store (component->setState (&stream)); });
            EXPECT_TRUE (hostcalls::waitCounting (steps, [&] { return reading.load(); }));
            // "Sample Poly" 0.99 is kept at 1.0: the message thread tells the value it keeps.
            pair->controller->setParamNormalized (parameters.ids[(size_t) OrrinvaleParameter::samplePoly], 0.99);
            loader.join();
            EXPECT_TRUE (closed.load()) << "not closed inside the notification";
            EXPECT_EQ (restored.load(), Steinberg::kResultOk);
            pair.reset();
            ++steps;
        }
}

// A VST3 host may let the component go before the controller, which still holds the processor,
// and pick a program through the controller meanwhile. The program's work (its content loaded, the
// instrument's timers woken) finds the plug-in still running: the host hears the program's values
// through the controller, and the processor goes cleanly with the controller.
TEST (PluginThreads, Vst3ControllerPicksAProgramAfterItsComponentWent)
{
    const rawhost::HeldVst3Factory library (ORRINVALE_VST3);
    ASSERT_NE (library.factory, nullptr) << library.module.library.getError();
    auto* const factory = library.factory;
    for (int program = 1; program <= 3 && ! HasFailure(); ++program)
    {
        SCOPED_TRACE ("program " + std::to_string (program));
        closinghosts::CountingHandler handler;
        rawhost::Vst3Pair pair (factory);
        ASSERT_TRUE (pair.isReady()) << pair.error;
        const auto parameters = rawhost::listParameters (*pair.controller);
        ASSERT_GT (parameters.programSteps, 3);
        pair.controller->setComponentHandler (&handler);
        pair.releaseComponent();
        const int before = handler.notifications.load();
        EXPECT_EQ (pair.controller->setParamNormalized (parameters.programId, (double) program / parameters.programSteps),
                   Steinberg::kResultOk);
        EXPECT_TRUE (testsupport::waitUntil ([&] { return handler.notifications.load() > before; }))
            << "the host never heard of the program's values";
        pair.controller->setComponentHandler (nullptr);
        pair.release (rawhost::Vst3Pair::Release::controllerFirst);
    }
}

namespace
{
// Holds the first call that reaches it, on whatever thread, until `over` holds or `limitMs`
// passes, whichever comes first; says when that call has arrived and whether it was let go
// because `over` held.
class FirstCallHold
{
public:
    FirstCallHold (std::function<bool()> overIn, int limitMs) : over (std::move (overIn)), limit (limitMs) {}

    void hold()
    {
        if (arrived.exchange (true))
            return;
        held.store (std::this_thread::get_id());
        endedByOver.store (testsupport::waitUntil (over, limit));
    }

    std::atomic<bool> arrived { false }, endedByOver { false };
    std::atomic<std::thread::id> held;

private:
    const std::function<bool()> over;
    const int limit;
};

// A host's stream whose first write holds (FirstCallHold): a save stalled in the host's own code.
class StallingStream final : public Steinberg::IBStream
{
public:
    explicit StallingStream (FirstCallHold& h) : stall (h) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        return inner.queryInterface (iid, obj);
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        return inner.read (buffer, numBytes, numBytesRead);
    }
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
    {
        stall.hold();
        return inner.write (buffer, numBytes, numBytesWritten);
    }
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        return inner.seek (pos, mode, result);
    }
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override { return inner.tell (pos); }

private:
    FirstCallHold& stall;
    rawhost::MemoryStream inner;
};

// A block's event list that holds the instrument's first read of it (FirstCallHold): a block in
// flight on the host's audio thread. It has no events.
class HoldingEvents final : public BlockEvents
{
public:
    explicit HoldingEvents (FirstCallHold& h) : hold (h) {}

    Steinberg::int32 PLUGIN_API getEventCount() override
    {
        hold.hold();
        return 0;
    }

private:
    FirstCallHold& hold;
};

constexpr rawhost::Vst3Pair::Release bothOrders[] = { rawhost::Vst3Pair::Release::controllerFirst,
                                                      rawhost::Vst3Pair::Release::componentFirst };

std::string orderName (rawhost::Vst3Pair::Release order)
{
    return order == rawhost::Vst3Pair::Release::controllerFirst ? "controller first" : "component first";
}

// The instrument loaded once and, for each order of a host's close, an instance set up and active
// on a host context that counts its references; `test` closes it in that order.
void forEachCloseOrder (const std::function<void (rawhost::Vst3Pair::Release, CountedHostContext&, PlayingVst3Instance&)>& test)
{
    const rawhost::HeldVst3Factory library (ORRINVALE_VST3);
    ASSERT_NE (library.factory, nullptr) << library.module.library.getError();
    for (const auto order : bothOrders)
    {
        SCOPED_TRACE (orderName (order));
        CountedHostContext context;
        auto instance = std::make_unique<PlayingVst3Instance> (library.factory, &context);
        ASSERT_TRUE (instance->active) << instance->pair.error;
        test (order, context, *instance);
        instance.reset();
        if (::testing::Test::HasFatalFailure())
            return;
    }
}
} // namespace

// A host's worker threads ask the controller for parameter texts (a generic editor filling in)
// while the host's own thread terminates it. The terminate waits for the queries in flight
// instead of freeing the parameters under them, and a query that comes once it has begun is
// refused without touching the controller.
TEST (PluginThreads, Vst3ParameterTextsAskedOnWorkerThreadsWhileTheControllerTerminates)
{
    const rawhost::HeldVst3Factory library (ORRINVALE_VST3);
    ASSERT_NE (library.factory, nullptr) << library.module.library.getError();
    std::atomic<long> steps { 0 };
    const rawhost::HangWatch watch ([&] { return steps.load(); }, [] { return std::string ("parameter texts beside a terminate hung"); });
    constexpr int rounds = 60 / livesDivisor + 4;
    constexpr int workers = 3;
    for (int round = 0; round < rounds && ! HasFailure(); ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        rawhost::Vst3Pair pair (library.factory);
        ASSERT_TRUE (pair.isReady()) << pair.error;
        const auto parameters = rawhost::listParameters (*pair.controller);
        ASSERT_FALSE (parameters.ids.empty());
        auto* const controller = pair.controller;
        std::atomic<bool> terminated { false };
        std::atomic<int> asked { 0 }, answeredAfterTheTerminate { 0 };
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w)
            threads.emplace_back (
                [&, w]
                {
                    for (size_t i = (size_t) w;; i = (i + 1) % parameters.ids.size())
                    {
                        const bool afterTheTerminate = terminated.load();
                        Steinberg::Vst::String128 text {};
                        Steinberg::Vst::ParamValue value = 0.0;
                        const auto shown = controller->getParamStringByValue (parameters.ids[i], 0.37, text);
                        const auto read = controller->getParamValueByString (parameters.ids[i], text, value);
                        ++asked;
                        if (afterTheTerminate)
                        {
                            answeredAfterTheTerminate += (shown == Steinberg::kResultOk ? 1 : 0) + (read == Steinberg::kResultOk ? 1 : 0);
                            return;
                        }
                    }
                });
        EXPECT_TRUE (hostcalls::waitCounting (steps, [&] { return asked.load() >= 2 * workers; }));
        controller->terminate();
        terminated.store (true);
        for (auto& t : threads)
            t.join();
        EXPECT_EQ (answeredAfterTheTerminate.load(), 0) << "a query after the terminate was answered";
        pair.release (rawhost::Vst3Pair::Release::controllerFirst);
        ++steps;
    }
}

// A host's loader thread sets up processing over and over (rates changing) while the host's own
// thread terminates the component. The terminate waits for a setup in flight instead of releasing
// the processor's resources under it; afterwards the component initializes again and is set up.
TEST (PluginThreads, Vst3ProcessingSetUpOnALoaderThreadWhileTheComponentCloses)
{
    const rawhost::HeldVst3Factory library (ORRINVALE_VST3);
    ASSERT_NE (library.factory, nullptr) << library.module.library.getError();
    std::atomic<long> steps { 0 };
    const rawhost::HangWatch watch ([&] { return steps.load(); }, [] { return std::string ("a setup beside a close hung"); });
    constexpr int rounds = 20 / livesDivisor + 4;
    for (int round = 0; round < rounds && ! HasFailure(); ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        PlayingVst3Instance instance (library.factory, nullptr);
        ASSERT_TRUE (instance.active) << instance.pair.error;
        std::atomic<bool> terminated { false };
        std::atomic<int> setups { 0 };
        std::thread loader (
            [&]
            {
                Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 512, 48000.0 };
                for (int i = 0; ! terminated.load(); ++i)
                {
                    setup.sampleRate = i % 2 == 0 ? 44100.0 : 48000.0;
                    instance.processor->setupProcessing (setup);
                    ++setups;
                }
            });
        EXPECT_TRUE (hostcalls::waitCounting (steps, [&] { return setups.load() >= 2; }));
        EXPECT_EQ (instance.pair.component->terminate(), Steinberg::kResultOk);
        terminated.store (true);
        loader.join();
        Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 512, 48000.0 };
        EXPECT_EQ (instance.pair.component->initialize (nullptr), Steinberg::kResultOk);
        EXPECT_EQ (instance.processor->setupProcessing (setup), Steinberg::kResultOk);
        instance.close (rawhost::Vst3Pair::Release::componentFirst);
        ++steps;
    }
}

// The host's audio thread is inside a block, calling through the audio processor's reference
// alone, when the host's own thread closes the instance and lets go of every reference it has,
// that one among them. The close waits for the block instead of deleting the component under it,
// and the component goes once the block has returned, on the closing thread.
TEST (PluginThreads, Vst3BlockInFlightWhileTheHostClosesTheInstance)
{
    const rawhost::HeldVst3Factory library (ORRINVALE_VST3);
    ASSERT_NE (library.factory, nullptr) << library.module.library.getError();
    std::atomic<long> steps { 0 };
    const rawhost::HangWatch watch ([&] { return steps.load(); }, [] { return std::string ("the close beside a block hung"); });
    for (const auto order : bothOrders)
        for (int round = 0; round < 2 && ! HasFailure(); ++round)
        {
            SCOPED_TRACE ("round " + std::to_string (round) + ", " + orderName (order));
            CountedHostContext context;
            auto instance = std::make_unique<PlayingVst3Instance> (library.factory, &context);
            ASSERT_TRUE (instance->active) << instance->pair.error;
            std::atomic<bool> closed { false };
            // Long enough that the close could only end first by not waiting; well inside its bound.
            FirstCallHold hold ([&] { return closed.load(); }, 1500);
            HoldingEvents events (hold);
            std::atomic<Steinberg::tresult> played { Steinberg::kInternalError };
            std::thread audio ([&, processor = instance->processor] { played.store (playBlock (*processor, events)); });
            EXPECT_TRUE (hostcalls::waitCounting (steps, [&] { return hold.arrived.load(); }));
            instance->close (order);
            closed.store (true);
            audio.join();
            EXPECT_EQ (played.load(), Steinberg::kResultOk);
            EXPECT_FALSE (hold.endedByOver.load()) << "the close ended while the block was in flight";
            EXPECT_TRUE (context.letGo.load()) << "the component was not deleted with the close";
            EXPECT_EQ (context.lastLetGoOn.load(), std::this_thread::get_id());
            instance.reset();
            ++steps;
        }
}

namespace
{
// A host call that stalls in the host's own code until the host's close has returned.
struct StalledCall
{
    // Makes the call through the instance, stalling at the hold; its result.
    Steinberg::tresult (*make) (PlayingVst3Instance&, FirstCallHold&);
};

Steinberg::tresult saveStalledInItsWrite (PlayingVst3Instance& instance, FirstCallHold& hold)
{
    StallingStream stream (hold);
    return instance.pair.component->getState (&stream);
}

Steinberg::tresult blockStalledInItsEvents (PlayingVst3Instance& instance, FirstCallHold& hold)
{
    HoldingEvents events (hold);
    return playBlock (*instance.processor, events);
}

// The host closes the instance while another of its threads is stalled inside a call, in the
// host's own code, until that close has returned. The close waits a bounded time (hosts call a
// close of 10 s a hang), returns and says so on the log; the instance goes once the stalled call
// has returned, on a thread of the plug-in's own: neither the closing thread nor the stalled
// call's (a block's is the audio thread).
void closeBesideAStalledCall (const StalledCall& stalled)
{
    forEachCloseOrder (
        [&] (rawhost::Vst3Pair::Release order, CountedHostContext& context, PlayingVst3Instance& instance)
        {
            std::atomic<bool> closed { false };
            FirstCallHold hold ([&] { return closed.load(); }, testsupport::hangLimitMs);
            std::atomic<Steinberg::tresult> result { Steinberg::kInternalError };
            CapturedStderr log;
            std::thread caller ([&] { result.store (stalled.make (instance, hold)); });
            ASSERT_TRUE (testsupport::waitUntil ([&] { return hold.arrived.load(); }));
            instance.close (order);
            closed.store (true);
            caller.join();
            EXPECT_TRUE (hold.endedByOver.load()) << "the close waited for the stalled call to return";
            EXPECT_EQ (result.load(), Steinberg::kResultOk);
            EXPECT_TRUE (testsupport::waitUntil ([&] { return context.letGo.load(); })) << "the instance was never freed";
            EXPECT_NE (context.lastLetGoOn.load(), hold.held.load()) << "freed on the stalled call's thread";
            EXPECT_NE (context.lastLetGoOn.load(), std::this_thread::get_id()) << "freed on the closing thread, under the call";
            EXPECT_TRUE (log.finish().contains ("the instance is freed once that call returns"));
        });
}

[[maybe_unused]] const bool stalledRegistered =
    formatcases::registerCase<StalledCall> ("PluginThreads", closeBesideAStalledCall,
                                            { { "Vst3InstanceClosedBesideASaveStalledInTheHostsStream", { saveStalledInItsWrite } },
                                              { "Vst3InstanceClosedBesideABlockStalledInTheHostsEventList", { blockStalledInItsEvents } } },
                                            __FILE__, __LINE__);
} // namespace

namespace
{
// A host that closes an instance while another of its threads is stalled inside a call, in the
// host's own code, and unloads the library as soon as the close has returned; the stalled call
// returns into the library after that.
class StallingHost
{
public:
    virtual ~StallingHost() = default;
    virtual std::string error() const = 0;
    // The library as the process maps it, loaded or not.
    virtual std::string library() const = 0;
    // Makes an instance's call on a thread of its own and returns once it is stalled in the host.
    virtual void stallACall() = 0;
    virtual void close() = 0;
    // Every handle of the host let go, module exited.
    virtual void unload() = 0;
    // Lets the stalled call go and joins its thread; checks the instance went off the threads of
    // the host's calls, where the format tells it.
    virtual void letGo() = 0;
};

class StallingVst2Host final : public StallingHost
{
public:
    StallingVst2Host()
    {
        stallWhenAsked = false;
        stalledQuestionLetGo = false;
        askedForTheProcessLevel = false;
        if (loaded.isLoaded())
            effect = openWithTellingCallback (loaded.find<rawhost::Vst2EntryPoint> ("VSTPluginMain"));
    }
    ~StallingVst2Host() override
    {
        stalledQuestionLetGo = true;
        if (caller.joinable())
            caller.join();
    }

    std::string error() const override { return effect != nullptr ? "" : "no instance: " + loaded.getError(); }
    std::string library() const override { return ORRINVALE_VST2; }

    void stallACall() override
    {
        stallWhenAsked = true;
        caller = std::thread ([e = effect] { e->dispatcher (e, rawhost::opMainsChanged, 0, 1, nullptr, 0.0f); });
        EXPECT_TRUE (testsupport::waitUntil ([] { return askedForTheProcessLevel.load() && ! stallWhenAsked.load(); }))
            << "the switch-on never asked the host";
    }
    void close() override { effect->dispatcher (effect, rawhost::opClose, 0, 0, nullptr, 0.0f); }
    void unload() override { EXPECT_TRUE (loaded.unload()); }
    void letGo() override
    {
        stalledQuestionLetGo = true;
        caller.join();
    }

private:
    rawhost::Library loaded { ORRINVALE_VST2, rawhost::Unloading::always };
    Vst2::AEffect* effect = nullptr;
    std::thread caller;
};

class StallingVst3Host final : public StallingHost
{
public:
    StallingVst3Host()
    {
        if (module->factory != nullptr)
            instance = std::make_unique<PlayingVst3Instance> (module->factory, &context);
    }
    ~StallingVst3Host() override
    {
        released = true;
        if (caller.joinable())
            caller.join();
    }

    std::string error() const override
    {
        return instance == nullptr ? "no factory: " + module->module.library.getError() : instance->active ? "" : instance->pair.error;
    }
    std::string library() const override { return rawhost::vst3LibraryIn (ORRINVALE_VST3); }

    void stallACall() override
    {
        caller = std::thread ([this, i = instance.get()] { saved.store (saveStalledInItsWrite (*i, hold)); });
        EXPECT_TRUE (testsupport::waitUntil ([this] { return hold.arrived.load(); })) << "the save never wrote to the host's stream";
    }
    void close() override
    {
        instance->close (rawhost::Vst3Pair::Release::controllerFirst);
        closedOn = std::this_thread::get_id();
    }
    void unload() override { module.reset(); }
    void letGo() override
    {
        released = true;
        caller.join();
        EXPECT_EQ (saved.load(), Steinberg::kResultOk);
        EXPECT_TRUE (testsupport::waitUntil ([this] { return context.letGo.load(); })) << "the instance was never freed";
        EXPECT_NE (context.lastLetGoOn.load(), hold.held.load()) << "freed on the stalled call's thread";
        EXPECT_NE (context.lastLetGoOn.load(), closedOn) << "freed on the closing thread, under the call";
    }

private:
    std::optional<rawhost::HeldVst3Factory> module { std::in_place, ORRINVALE_VST3, rawhost::Unloading::always };
    CountedHostContext context;
    std::unique_ptr<PlayingVst3Instance> instance;
    std::atomic<bool> released { false };
    FirstCallHold hold { [this] { return released.load(); }, testsupport::hangLimitMs };
    std::atomic<Steinberg::tresult> saved { Steinberg::kInternalError };
    std::thread caller;
    std::thread::id closedOn;
};

// The threads that run closes handed over (one a library), once every one is asleep: how many
// times each has gone to sleep.
std::map<int, long> closesThreadsOnceAsleep()
{
    std::map<int, long> slept;
    EXPECT_TRUE (testsupport::waitUntil (
        [&]
        {
            slept.clear();
            for (const int tid : testsupport::threadsNamed (core::HostCallGate::closesThreadName))
            {
                const auto stats = testsupport::statsOfThread (tid);
                if (! stats || ! stats->asleep)
                    return false;
                slept[tid] = stats->timesPutToSleep;
            }
            return ! slept.empty();
        }))
        << "no thread runs the close, or it never slept";
    return slept;
}

// The close waits for the stalled call no longer than its bound and leaves the instance to the
// library's own thread; the host then unloads the library. The library stays loaded (the host's log
// says so) with that thread asleep, which the unload does not wake (nothing spins waiting for the
// call); once the call returns into the library, the instance goes off the host's threads and the
// instance's own threads end. The module's runtime stays with the library, for the process's exit
// to end: the thread that ran the close, the timer waker, the plug-in's message thread and JUCE's
// timer thread.
void unloadBesideAStalledCall (std::unique_ptr<StallingHost> (*const& make)())
{
    const int threadsBefore = rawhost::countThreadsAtRest();
    {
        const auto host = make();
        ASSERT_EQ (host->error(), "");
        CapturedStderr log;
        host->stallACall();
        host->close();
        const auto beforeUnload = closesThreadsOnceAsleep();

        host->unload();
        EXPECT_TRUE (rawhost::libraryStillLoaded (host->library())) << "unloaded under a call still inside it";
        EXPECT_EQ (closesThreadsOnceAsleep(), beforeUnload) << "the unload woke the thread that runs the close";
        EXPECT_TRUE (log.peek().contains ("stays loaded until the process ends")) << "the host's log does not say why";

        host->letGo();
        EXPECT_EQ (rawhost::threadsOnceReaped (threadsBefore + moduleRuntimeThreads), threadsBefore + moduleRuntimeThreads)
            << "threads of the instance outlived it";
        EXPECT_EQ (testsupport::threadsNamed (core::HostCallGate::closesThreadName).size(), 1u);
        EXPECT_EQ (testsupport::threadsNamed ("JUCE Timer").size(), 1u);
        log.finish();
    }
}

[[maybe_unused]] const bool unloadRegistered = formatcases::registerCase<std::unique_ptr<StallingHost> (*)()> (
    "PluginThreads", unloadBesideAStalledCall,
    { { "Vst2LibraryUnloadedWhileASwitchOnStallsInTheHost",
        []() -> std::unique_ptr<StallingHost> { return std::make_unique<StallingVst2Host>(); } },
      { "Vst3LibraryUnloadedWhileASaveStallsInTheHostsStream",
        []() -> std::unique_ptr<StallingHost> { return std::make_unique<StallingVst3Host>(); } } },
    __FILE__, __LINE__);
} // namespace

namespace
{
// A raw host driving an instance's life-cycle steps one at a time: the component, its audio
// processor and the controller, connected to each other directly. Blocks run on a thread of their
// own, as a host's audio thread; everything else on the test's.
class LifeCycleHost
{
public:
    explicit LifeCycleHost (Steinberg::IPluginFactory& factory)
    {
        using namespace Steinberg;
        for (int32 i = 0; i < factory.countClasses() && component == nullptr; ++i)
        {
            PClassInfo info {};
            if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory.createInstance (info.cid, rawhost::componentIid, reinterpret_cast<void**> (&component));
        }
        TUID controllerClass {};
        if (component == nullptr || component->getControllerClassId (controllerClass) != kResultOk
            || factory.createInstance (controllerClass, rawhost::editControllerIid, reinterpret_cast<void**> (&controller)) != kResultOk)
            return;
        component->queryInterface (rawhost::audioProcessorIid, reinterpret_cast<void**> (&processor));
        component->queryInterface (rawhost::connectionPointIid, reinterpret_cast<void**> (&componentConnection));
        controller->queryInterface (rawhost::connectionPointIid, reinterpret_cast<void**> (&controllerConnection));
    }

    ~LifeCycleHost() { releaseAll(); }

    bool isMade() const { return processor != nullptr && componentConnection != nullptr && controllerConnection != nullptr; }

    // Each step adds what went wrong in it to `faults`.
    void initialize()
    {
        expect (component->initialize (nullptr) == Steinberg::kResultOk, "the component did not initialize; ");
        expect (controller->initialize (nullptr) == Steinberg::kResultOk, "the controller did not initialize; ");
    }

    void terminate()
    {
        expect (component->terminate() == Steinberg::kResultOk, "the component did not terminate; ");
        expect (controller->terminate() == Steinberg::kResultOk, "the controller did not terminate; ");
    }

    void connect()
    {
        expect (componentConnection->connect (controllerConnection) == Steinberg::kResultOk, "the component did not connect; ");
        expect (controllerConnection->connect (componentConnection) == Steinberg::kResultOk, "the controller did not connect; ");
        expect (shownParameters (controller->getParameterCount()), "the controller shows other parameters than at first; ");
    }

    void disconnect()
    {
        expect (componentConnection->disconnect (controllerConnection) == Steinberg::kResultOk, "the component did not disconnect; ");
        expect (controllerConnection->disconnect (componentConnection) == Steinberg::kResultOk, "the controller did not disconnect; ");
    }

    // The host's way into playing: its output bus on, the setup, the switch-on, processing.
    void start (double rate)
    {
        using namespace Steinberg;
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 512, rate };
        expect (component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) == kResultOk, "the output bus did not switch on; ");
        expect (processor->setupProcessing (setup) == kResultOk, "the setup was refused; ");
        expect (component->setActive (true) == kResultOk, "it did not switch on; ");
        expect (processor->setProcessing (true) == kResultOk, "processing did not start; ");
    }

    void stop()
    {
        using namespace Steinberg;
        expect (processor->setProcessing (false) == kResultOk, "processing did not stop; ");
        expect (component->setActive (false) == kResultOk, "it did not switch off; ");
        expect (component->activateBus (Vst::kAudio, Vst::kOutput, 0, false) == kResultOk, "the output bus did not switch off; ");
    }

    // Blocks with a note-on until one sounds, each answered: the fixture sounds in the first, the
    // instrument once its tape, which loads on its message thread, is in. A note already found
    // silent in an earlier step is given one block, not waited for again.
    void play()
    {
        bool answered = true, sounded = false;
        std::thread audio (
            [&]
            {
                sounded = testsupport::waitUntil (
                    [&]
                    {
                        NoteOnEvents note;
                        float loudest = 0.0f;
                        answered = playBlock (*processor, note, &loudest) == Steinberg::kResultOk;
                        return ! answered || loudest > audiblePeak;
                    },
                    faults.empty() ? testsupport::hangLimitMs : 0);
            });
        audio.join();
        expect (answered, "the block was refused; ");
        expect (! answered || sounded, "the note was silent; ");
    }

    // Lets go of every reference the host holds, with nothing else first.
    void releaseAll()
    {
        for (Steinberg::FUnknown** held :
             { reinterpret_cast<Steinberg::FUnknown**> (&componentConnection),
               reinterpret_cast<Steinberg::FUnknown**> (&controllerConnection), reinterpret_cast<Steinberg::FUnknown**> (&processor),
               reinterpret_cast<Steinberg::FUnknown**> (&component), reinterpret_cast<Steinberg::FUnknown**> (&controller) })
            if (*held != nullptr)
                std::exchange (*held, nullptr)->release();
    }

    std::string faults;

private:
    void expect (bool holds, const char* fault)
    {
        if (! holds)
            faults += fault;
    }

    // The parameters the controller shows once connected: those it showed the first time.
    bool shownParameters (Steinberg::int32 count)
    {
        if (parametersAtFirst < 0)
            parametersAtFirst = count;
        return count == parametersAtFirst;
    }

    Steinberg::int32 parametersAtFirst = -1;

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IConnectionPoint *componentConnection = nullptr, *controllerConnection = nullptr;
};

// A sequence of life-cycle steps from a made, initialized and connected instance.
using LifeCycleSteps = void (*) (LifeCycleHost&);

// Switched on at `rate`, a note played until it sounds, switched off.
void playedAt (LifeCycleHost& host, double rate)
{
    host.start (rate);
    host.play();
    host.stop();
}

// Terminated and initialized again, disconnected around the two.
void initializedAgain (LifeCycleHost& host)
{
    host.disconnect();
    host.terminate();
    host.initialize();
    host.connect();
}

void initializedTwice (LifeCycleHost& host)
{
    host.initialize();
    playedAt (host, 48000.0);
}

void terminatedThenInitialized (LifeCycleHost& host)
{
    playedAt (host, 48000.0);
    initializedAgain (host);
    playedAt (host, 44100.0);
}

// Each round ends in a terminate and a new initialize, the two disconnected around them.
void setUpAndTakenDownFourTimes (LifeCycleHost& host)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 22050.0 })
    {
        playedAt (host, rate);
        initializedAgain (host);
    }
    playedAt (host, 48000.0);
}

// Switched off and on again around new setups, its bus off and on around them, as a host's suspend
// and resume.
void suspendedAndResumed (LifeCycleHost& host)
{
    host.start (48000.0);
    host.play();
    for (const double rate : { 44100.0, 96000.0, 48000.0 })
    {
        host.stop();
        host.start (rate);
        host.play();
    }
    host.stop();
}

// Let go of while switched on, processing and connected: no terminate, no disconnect.
void releasedWhileConnected (LifeCycleHost& host)
{
    host.start (48000.0);
    host.play();
    host.releaseAll();
}

struct LifeCycle
{
    LifeCycleSteps steps;
};

// Each sequence runs on each bundle in a module entered for it alone, every note it plays sounding,
// and the host closes the instance (disconnects, terminates, releases) where the sequence left it;
// the module then exits and its library unloads, and neither the instance nor JUCE is left behind.
void lifeCycleOnBothBundles (const LifeCycle& lifeCycle)
{
    for (const char* bundle : { ORRINVALE_FIXTURE_VST3, ORRINVALE_VST3 })
    {
        SCOPED_TRACE (bundle);
        const int threadsBefore = rawhost::countThreadsAtRest();
        {
            const rawhost::HeldVst3Factory library (bundle);
            ASSERT_NE (library.factory, nullptr) << library.module.library.getError();
            LifeCycleHost host (*library.factory);
            ASSERT_TRUE (host.isMade());
            host.initialize();
            host.connect();
            ASSERT_EQ (host.faults, "");
            lifeCycle.steps (host);
            if (host.isMade()) // a host's close, where the steps left it to one
            {
                host.disconnect();
                host.terminate();
            }
            EXPECT_EQ (host.faults, "");
            host.releaseAll();
        }
        expectNoThreadOutlives (threadsBefore);
        hostcalls::expectUnloaded (rawhost::vst3LibraryIn (bundle));
    }
}

[[maybe_unused]] const bool lifeCyclesRegistered =
    formatcases::registerCase<LifeCycle> ("Vst3LifeCycle", lifeCycleOnBothBundles,
                                          { { "InitializedTwice", { initializedTwice } },
                                            { "TerminatedThenInitializedAgainAndPlayed", { terminatedThenInitialized } },
                                            { "SetUpSwitchedOnAndBackFourTimesEachEndingInATerminate", { setUpAndTakenDownFourTimes } },
                                            { "SuspendedAndResumedAtOtherRates", { suspendedAndResumed } },
                                            { "ReleasedWhileConnectedThenTheModuleUnloads", { releasedWhileConnected } } },
                                          __FILE__, __LINE__);
} // namespace

namespace
{
// A change of what blocks use that the host's main thread makes while its audio thread is inside a
// block; its answer.
struct ProcessingChange
{
    Steinberg::tresult (*make) (PlayingVst3Instance&);
};

Steinberg::tresult setUpWithLongerBlocks (PlayingVst3Instance& instance)
{
    Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 4096, 44100.0 };
    return instance.processor->setupProcessing (setup);
}

Steinberg::tresult switchedOff (PlayingVst3Instance& instance) { return instance.pair.component->setActive (false); }

Steinberg::tresult switchedOnAgain (PlayingVst3Instance& instance) { return instance.pair.component->setActive (true); }

// The host's audio thread is inside a block (held in the host's event list) when its main thread
// changes the processing. The change waits for the block instead of freeing and making again the
// buffers the block plays into, and is served once the block has returned.
void processingChangedBesideABlock (const ProcessingChange& change)
{
    const rawhost::HeldVst3Factory library (ORRINVALE_VST3);
    ASSERT_NE (library.factory, nullptr) << library.module.library.getError();
    std::atomic<long> steps { 0 };
    const rawhost::HangWatch watch ([&] { return steps.load(); }, [] { return std::string ("a change beside a block hung"); });
    for (int round = 0; round < 3 && ! ::testing::Test::HasFailure(); ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        PlayingVst3Instance instance (library.factory, nullptr);
        ASSERT_TRUE (instance.active) << instance.pair.error;
        std::atomic<bool> changed { false };
        // Long enough that the change could only end first by not waiting; well inside its bound.
        FirstCallHold hold ([&] { return changed.load(); }, 1500);
        HoldingEvents events (hold);
        std::atomic<Steinberg::tresult> played { Steinberg::kInternalError };
        std::thread audio ([&] { played.store (playBlock (*instance.processor, events)); });
        EXPECT_TRUE (hostcalls::waitCounting (steps, [&] { return hold.arrived.load(); }));
        const auto answer = change.make (instance);
        changed.store (true);
        audio.join();
        EXPECT_EQ (answer, Steinberg::kResultOk);
        EXPECT_EQ (played.load(), Steinberg::kResultOk);
        EXPECT_FALSE (hold.endedByOver.load()) << "the change went ahead while the block was in flight";
        instance.close (rawhost::Vst3Pair::Release::controllerFirst);
        ++steps;
    }
}

[[maybe_unused]] const bool changesRegistered =
    formatcases::registerCase<ProcessingChange> ("PluginThreads", processingChangedBesideABlock,
                                                 { { "Vst3ProcessingSetUpAgainWhileABlockIsInFlight", { setUpWithLongerBlocks } },
                                                   { "Vst3SwitchedOffWhileABlockIsInFlight", { switchedOff } },
                                                   { "Vst3SwitchedOnAgainWhileABlockIsInFlight", { switchedOnAgain } } },
                                                 __FILE__, __LINE__);
} // namespace

// The host's audio thread holds a reference of its own to the audio processor and plays through
// it; the host's main thread closes the instance and lets go of everything else; then the audio
// thread lets go of its reference, the last, between blocks. Nothing of the instance is deleted on
// the audio thread: the deletion goes to the plug-in's own thread, and the host's log says so. The
// release hands it over without allocating or freeing anything there, the first time in the
// process too (the first order's).
TEST (PluginThreads, Vst3LastReleaseOnTheAudioThreadDeletesNothingThere)
{
    forEachCloseOrder (
        [] (rawhost::Vst3Pair::Release order, CountedHostContext& context, PlayingVst3Instance& instance)
        {
            CapturedStderr log;
            std::mutex lock;
            std::condition_variable turn;
            bool closed = false;
            std::atomic<Steinberg::tresult> played { Steinberg::kInternalError };
            std::atomic<std::thread::id> audioThread;
            std::atomic<long> releaseAllocations { -1 }, releaseMallocs { -1 }, releaseFrees { -1 };
            auto* const processor = instance.processor;
            processor->addRef();
            std::thread audio (
                [&]
                {
                    audioThread.store (std::this_thread::get_id());
                    NoteOnEvents note;
                    played.store (playBlock (*processor, note));
                    std::unique_lock<std::mutex> sl (lock);
                    turn.wait (sl, [&] { return closed; });
                    sl.unlock();
                    const testsupport::AllocationCounter allocations;
                    processor->release();
                    releaseAllocations.store (allocations.count());
                    releaseMallocs.store (allocations.mallocs());
                    releaseFrees.store (allocations.frees());
                });
            ASSERT_TRUE (testsupport::waitUntil ([&] { return played.load() != Steinberg::kInternalError; }));
            EXPECT_EQ (played.load(), Steinberg::kResultOk);
            instance.close (order);
            // The host's context is let go of by its close (nothing calls the host once the close
            // returned); what the audio thread's last release ends shows only as what it allocates
            // or frees there, and in the host's log.
            EXPECT_TRUE (context.letGo.load()) << "the host's context was kept past its close";
            {
                const std::lock_guard<std::mutex> sl (lock);
                closed = true;
            }
            turn.notify_all();
            audio.join();
            EXPECT_NE (context.lastLetGoOn.load(), audioThread.load()) << "the host's context let go of on the audio thread";
            EXPECT_EQ (releaseAllocations.load(), 0) << "the release allocated on the audio thread";
            EXPECT_EQ (releaseMallocs.load(), 0) << "the release called malloc on the audio thread";
            EXPECT_EQ (releaseFrees.load(), 0) << "the release freed on the audio thread";
            // Told by the thread that ends the instance, once it has.
            EXPECT_TRUE (testsupport::waitUntil ([&] { return log.peek().contains ("on its audio thread"); })) << log.finish();
        });
}

// Two host threads let go of their references to one object at the same moment, the last two:
// exactly one of them is told it let go of the last (the other, that one reference was left).
TEST (PluginThreads, Vst3TwoReleasesAtOnceDecideTheLastOnce)
{
    const rawhost::HeldVst3Factory library (ORRINVALE_VST3);
    ASSERT_NE (library.factory, nullptr) << library.module.library.getError();
    constexpr int rounds = 100 / livesDivisor + 10;
    for (int round = 0; round < rounds && ! HasFailure(); ++round)
    {
        rawhost::Vst3Pair pair (library.factory);
        ASSERT_TRUE (pair.isReady()) << pair.error;
        std::vector<Steinberg::FUnknown*> objects { pair.component, pair.controller };
        for (auto* object : objects)
        {
            object->addRef();
            object->addRef();
        }
        // The component first: it holds the controller until it goes.
        pair.release (rawhost::Vst3Pair::Release::controllerFirst);
        for (auto* object : objects)
        {
            std::atomic<int> ready { 0 };
            Steinberg::uint32 answers[2] {};
            std::vector<std::thread> threads;
            for (int t = 0; t < 2; ++t)
                threads.emplace_back (
                    [&, t]
                    {
                        ++ready;
                        while (ready.load() < 2)
                            std::this_thread::yield();
                        answers[t] = object->release();
                    });
            for (auto& t : threads)
                t.join();
            EXPECT_EQ (std::min (answers[0], answers[1]), 0u) << "round " << round;
            EXPECT_EQ (std::max (answers[0], answers[1]), 1u) << "round " << round;
        }
    }
}

// The host switches the instance off from inside a block's own callback, on its audio thread. The
// block's buffers cannot be freed under it and the audio thread cannot wait for itself: the
// switch-off is refused at once, the block plays on, and a switch-off after it is served.
TEST (PluginThreads, Vst3SwitchedOffFromInsideTheBlocksOwnCallback)
{
    const rawhost::HeldVst3Factory library (ORRINVALE_VST3);
    ASSERT_NE (library.factory, nullptr) << library.module.library.getError();
    PlayingVst3Instance instance (library.factory, nullptr);
    ASSERT_TRUE (instance.active) << instance.pair.error;
    // A host answering the block's own callback with a switch-off.
    CallingEvents events ([&] { return instance.pair.component->setActive (false); });
    Steinberg::tresult played = Steinberg::kInternalError;
    std::thread audio ([&] { played = playBlock (*instance.processor, events); });
    audio.join();
    EXPECT_EQ (played, Steinberg::kResultOk);
    ASSERT_TRUE (events.answer.has_value());
    EXPECT_EQ (*events.answer, Steinberg::kResultFalse) << "switched off under its own block";
    EXPECT_EQ (instance.pair.component->setActive (false), Steinberg::kResultOk);
    instance.close (rawhost::Vst3Pair::Release::controllerFirst);
}

namespace
{
// A block's event list whose first read terminates the instance and then plays more blocks, all
// from inside the block, on the audio thread: the close waits for the block, and the blocks that
// come meanwhile are refused. The last two carry buffers no host could write into.
class TerminatingThenPlayingEvents final : public BlockEvents
{
public:
    TerminatingThenPlayingEvents (Steinberg::Vst::IComponent& c, Steinberg::Vst::IAudioProcessor& p) : component (c), processor (p) {}

    Steinberg::int32 PLUGIN_API getEventCount() override
    {
        if (std::exchange (first, false))
        {
            component.terminate();
            in32 = playIntoAPattern<float> (processor);
            in64 = playIntoAPattern<double> (processor);
            Steinberg::Vst::AudioBusBuffers noChannels {};
            noChannels.numChannels = 2;
            Steinberg::Vst::ProcessData hostile {};
            hostile.symbolicSampleSize = Steinberg::Vst::kSample32;
            hostile.numSamples = 256;
            hostile.numOutputs = 1;
            hostile.outputs = &noChannels;
            withoutChannels = processor.process (hostile);
            hostile.numOutputs = 4;
            hostile.outputs = nullptr;
            withoutBuses = processor.process (hostile);
        }
        return 0;
    }

    OutputsLeft in32, in64;
    Steinberg::tresult withoutChannels = Steinberg::kInternalError, withoutBuses = Steinberg::kInternalError;

private:
    Steinberg::Vst::IComponent& component;
    Steinberg::Vst::IAudioProcessor& processor;
    bool first = true;
};
} // namespace

// A host plays a block the instance refuses, and may play its buffers regardless: what it had in
// them (the last block's sound, or garbage) must not be heard. A refused block leaves silence in
// every channel of every output bus, at either sample size, and says so in the silence flags.
TEST (PluginThreads, Vst3RefusedBlockLeavesItsOutputsSilent)
{
    const rawhost::HeldVst3Factory library (ORRINVALE_VST3);
    ASSERT_NE (library.factory, nullptr) << library.module.library.getError();
    PlayingVst3Instance instance (library.factory, nullptr);
    ASSERT_TRUE (instance.active) << instance.pair.error;
    TerminatingThenPlayingEvents events (*instance.pair.component, *instance.processor);
    Steinberg::tresult played = Steinberg::kInternalError;
    CapturedStderr log;
    std::thread audio ([&] { played = playBlock (*instance.processor, events); });
    audio.join();
    EXPECT_EQ (played, Steinberg::kResultOk);
    // The terminate came from inside the block, on the audio thread: it left its end to the block's
    // leaving rather than wait there for the block it was inside.
    EXPECT_FALSE (log.finish().contains ("still inside a call after")) << "the terminate waited on the audio thread";
    for (const auto* left : { &events.in32, &events.in64 })
    {
        SCOPED_TRACE (left == &events.in32 ? "32-bit" : "64-bit");
        EXPECT_EQ (left->answer, Steinberg::kResultFalse) << "played while its close was under way";
        EXPECT_TRUE (left->silent) << "the host's buffers were left as they were";
        EXPECT_EQ (left->silenceFlags[0], 0b11u);
        EXPECT_EQ (left->silenceFlags[1], 0b1u);
    }
    EXPECT_EQ (events.withoutChannels, Steinberg::kResultFalse);
    EXPECT_EQ (events.withoutBuses, Steinberg::kResultFalse);
    instance.close (rawhost::Vst3Pair::Release::controllerFirst);
}
