// Hosts that create, play and destroy instances of the instrument on many threads at once, with
// the library loaded once or loaded and unloaded by every thread, in both plug-in formats, while
// every core is kept busy beside them (a shared machine); a host restoring states on its own
// thread while the plug-in's message thread tells it of values; and hosts whose loader thread
// switches an instance off and on and closes it while programs and values change and the
// plug-in tells of them. A hang ends the process with a message once a bound only a hang reaches
// has passed.
#include "shell/OrrinvaleParameterIds.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/HangWatch.h"
#include "tests/plugin/HostCallChecks.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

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

// Threads before the test: a sanitizer's own helper thread starts with the process's first
// thread, so one is started and joined first.
int countThreadsAtRest()
{
    std::thread ([] {}).join();
    return rawhost::countThreads();
}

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

void expectNoThreadOutlives (int threadsBefore)
{
    EXPECT_EQ (rawhost::threadsOnceReaped (threadsBefore), threadsBefore) << "threads of the plug-in outlived its last instance";
}

// Every host thread lived all its lives, and each passed `expectOfLife`.
template <typename Life, typename Expectations>
void expectLives (const std::vector<std::vector<Life>>& results, int cycles, Expectations expectOfLife)
{
    for (size_t t = 0; t < results.size(); ++t)
    {
        SCOPED_TRACE (t);
        ASSERT_EQ (results[t].size(), (size_t) cycles);
        for (const auto& c : results[t])
            expectOfLife (c);
    }
}

void expectVst2Lives (const std::vector<std::vector<rawhost::Vst2Life>>& results, int cycles)
{
    expectLives (results, cycles,
                 [] (const rawhost::Vst2Life& c)
                 {
                     EXPECT_TRUE (c.created);
                     EXPECT_EQ (c.nonFinite, 0);
                     EXPECT_TRUE (c.stateRoundTrips);
                 });
}

void expectVst3Lives (const std::vector<std::vector<rawhost::Vst3Life>>& results, int cycles)
{
    expectLives (results, cycles,
                 [] (const rawhost::Vst3Life& c)
                 {
                     EXPECT_TRUE (c.gotFactory);
                     EXPECT_TRUE (c.created);
                     EXPECT_TRUE (c.initialised);
                     EXPECT_TRUE (c.activated);
                     EXPECT_TRUE (c.processed);
                 });
}
} // namespace

// The library stays loaded while every thread creates and destroys instances over and over: the
// last instance of a moment goes while another thread creates the next.
TEST (PluginThreads, Vst2InstancesOnManyThreadsWithTheLibraryLoadedOnce)
{
    const int threadsBefore = countThreadsAtRest();
    constexpr int cycles = 60 / livesDivisor;
    {
        rawhost::Library library (ORRINVALE_VST2);
        ASSERT_TRUE (library.isLoaded()) << library.getError();
        const auto entry = library.find<rawhost::Vst2EntryPoint> ("VSTPluginMain");
        ASSERT_NE (entry, nullptr);

        std::vector<std::vector<rawhost::Vst2Life>> results ((size_t) hostThreads);
        runTogether (hostThreads,
                     [&] (int t, Rendezvous& meet)
                     {
                         for (int i = 0; i < cycles; ++i)
                         {
                             meet.arriveAndWait();
                             results[(size_t) t].push_back (rawhost::liveVst2Instance (entry, 57 + t, 2));
                             meet.stepTaken();
                         }
                     });
        expectVst2Lives (results, cycles);
        EXPECT_TRUE (library.unload());
    }
    expectNoThreadOutlives (threadsBefore);
}

// Every life loads the library and unloads it again, on every thread at once.
TEST (PluginThreads, Vst2LibraryLoadedAndUnloadedOnManyThreads)
{
    const int threadsBefore = countThreadsAtRest();
    constexpr int cycles = 40 / livesDivisor;
    std::vector<std::vector<rawhost::Vst2Life>> results ((size_t) hostThreads);
    std::vector<int> failedLoads ((size_t) hostThreads), failedUnloads ((size_t) hostThreads);
    runTogether (hostThreads,
                 [&] (int t, Rendezvous& meet)
                 {
                     for (int i = 0; i < cycles; ++i)
                     {
                         meet.arriveAndWait();
                         rawhost::Library library (ORRINVALE_VST2);
                         failedLoads[(size_t) t] += ! library.isLoaded();
                         meet.stepTaken();
                         results[(size_t) t].push_back (
                             rawhost::liveVst2Instance (library.find<rawhost::Vst2EntryPoint> ("VSTPluginMain"), 57 + t, 2));
                         meet.stepTaken();
                         failedUnloads[(size_t) t] += ! library.unload();
                         meet.stepTaken();
                     }
                 });
    expectVst2Lives (results, cycles);
    for (int t = 0; t < hostThreads; ++t)
    {
        EXPECT_EQ (failedLoads[(size_t) t], 0) << t;
        EXPECT_EQ (failedUnloads[(size_t) t], 0) << t;
    }
    expectNoThreadOutlives (threadsBefore);
}

// The module stays loaded and entered; every thread fetches the factory, makes an instance with it
// and releases both, over and over: the factory's last release meets the next fetch.
TEST (PluginThreads, Vst3FactoryFetchedAndReleasedOnManyThreads)
{
    const int threadsBefore = countThreadsAtRest();
    constexpr int cycles = 30 / livesDivisor;
    {
        rawhost::Vst3Module module (ORRINVALE_VST3);
        ASSERT_TRUE (module.entered) << module.library.getError();
        const auto getFactory = module.getFactory;

        std::vector<std::vector<rawhost::Vst3Life>> results ((size_t) hostThreads);
        runTogether (hostThreads,
                     [&] (int t, Rendezvous& meet)
                     {
                         for (int i = 0; i < cycles; ++i)
                         {
                             meet.arriveAndWait();
                             results[(size_t) t].push_back (rawhost::liveVst3Instance (getFactory));
                             meet.stepTaken();
                         }
                     });
        expectVst3Lives (results, cycles);
        EXPECT_TRUE (module.exit());
        EXPECT_TRUE (module.library.unload());
    }
    expectNoThreadOutlives (threadsBefore);
}

// Every life loads the module, enters it, makes an instance, exits and unloads it again, on every
// thread at once.
TEST (PluginThreads, Vst3ModuleLoadedAndUnloadedOnManyThreads)
{
    const int threadsBefore = countThreadsAtRest();
    constexpr int cycles = 20 / livesDivisor;
    const auto path = rawhost::vst3LibraryIn (ORRINVALE_VST3);
    std::vector<std::vector<rawhost::Vst3Life>> results ((size_t) hostThreads);
    std::vector<int> failures ((size_t) hostThreads);
    runTogether (hostThreads,
                 [&] (int t, Rendezvous& meet)
                 {
                     for (int i = 0; i < cycles; ++i)
                     {
                         meet.arriveAndWait();
                         rawhost::Library library (path.c_str());
                         meet.stepTaken();
                         const auto moduleEntry = library.find<rawhost::ModuleEntryFunction> ("ModuleEntry");
                         const auto moduleExit = library.find<rawhost::ModuleExitFunction> ("ModuleExit");
                         const bool entered = moduleEntry != nullptr && moduleEntry (nullptr);
                         meet.stepTaken();
                         results[(size_t) t].push_back (
                             rawhost::liveVst3Instance (library.find<rawhost::GetFactoryFunction> ("GetPluginFactory")));
                         meet.stepTaken();
                         const bool exited = moduleExit != nullptr && moduleExit();
                         meet.stepTaken();
                         failures[(size_t) t] += ! entered + ! exited + ! library.unload();
                         meet.stepTaken();
                     }
                 });
    expectVst3Lives (results, cycles);
    for (int t = 0; t < hostThreads; ++t)
        EXPECT_EQ (failures[(size_t) t], 0) << t;
    expectNoThreadOutlives (threadsBefore);
}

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
// A VST3 host's component handler: counts what the instrument tells it, on whatever thread.
class CountingHandler final : public Steinberg::Vst::IComponentHandler
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        const bool known = Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::Vst::IComponentHandler_iid)
                           || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown_iid);
        *obj = known ? this : nullptr;
        return known ? Steinberg::kResultOk : Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override
    {
        ++edits;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32) override { return Steinberg::kResultOk; }

    std::atomic<int> edits { 0 };
};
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

        Vst::ParamID programId = Vst::kNoParamId;
        int32 programSteps = 0;
        std::vector<Vst::ParamID> ids;
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            if (controller->getParameterInfo (i, info) != kResultOk)
                continue;
            if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
                programId = info.id, programSteps = info.stepCount;
            else
                ids.push_back (info.id);
        }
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
