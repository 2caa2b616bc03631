// The life of a plug-in module's JUCE runtime (its MessageManager, the plug-in's message thread,
// JUCE's timer thread, the thread of closes handed over), through raw hosts: made at the module's
// first instance, it stays up whatever the instances do, and ends once, at the module's exit or
// unload or at the process's exit, with the closes still handed over run or let go first; no
// thread of the module outlives its library, and a module whose instances all ended unloads.
#include "core/HostCallGate.h"
#include "tests/plugin/CapturedStderr.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/FormatCases.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/plugin/Vst3Blocks.h"
#include "tests/support/ThreadStats.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace vst3blocks;

namespace
{
const auto* const demoHome = ::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment());

using Steinberg::kResultOk;

// The name the system lists JUCE's timer thread under. (The plug-in's message thread has a name too
// long for the system, which lists it under the program's.)
const char* const timerThreadName = "JUCE Timer";

// What a host's log must never show.
bool showsAFault (const juce::String& log)
{
    return log.contains ("JUCE Assertion failure") || log.contains ("ThreadSanitizer") || log.contains ("AddressSanitizer")
           || log.contains ("runtime error:");
}

// A host that plays an instance's first blocks on its main thread (as a host renders its first
// buffers before it starts its audio thread), then on an audio thread of its own, and switches it
// off and closes it on its main thread; then it lets the module go.
struct MainThreadFirst
{
    std::string library;
    // One instance's life in a module loaded for it; onAudioThread runs its argument on an audio
    // thread and returns once it has. What went wrong.
    std::string (*live) (const std::function<void (const std::function<bool()>&)>& onAudioThread);
};

std::string vst3MainThreadFirst (const std::function<void (const std::function<bool()>&)>& onAudioThread)
{
    const rawhost::HeldVst3Factory held (ORRINVALE_VST3, rawhost::Unloading::always);
    if (held.factory == nullptr)
        return "no factory: " + held.module.library.getError();
    PlayingVst3Instance instance (held.factory, nullptr);
    if (! instance.active)
        return "not switched on: " + instance.pair.error;
    std::string faults;
    if (! instance.play (4))
        faults += "a block on the main thread was refused; ";
    bool played = false;
    onAudioThread ([&] { return played = instance.play (8); });
    if (! played)
        faults += "a block on the audio thread was refused; ";
    instance.switchOff();
    instance.close (rawhost::Vst3Pair::Release::controllerFirst);
    return faults;
}

std::string vst2MainThreadFirst (const std::function<void (const std::function<bool()>&)>& onAudioThread)
{
    const rawhost::Library library (ORRINVALE_VST2, rawhost::Unloading::always);
    auto* const effect = rawhost::openVst2Instance (library.find<rawhost::Vst2EntryPoint> ("VSTPluginMain"));
    if (effect == nullptr)
        return "no instance: " + library.getError();
    const auto render = [effect] (int blocks)
    {
        std::vector<float> left (512), right (512);
        float* outputs[] = { left.data(), right.data() };
        for (int i = 0; i < blocks; ++i)
            effect->processReplacing (effect, nullptr, outputs, 512);
        return true;
    };
    render (4);
    onAudioThread ([&] { return render (8); });
    rawhost::closeVst2Instance (effect);
    return "";
}

// The instance's end runs on the main thread as it closes (nothing is left to a call still
// inside), and the library unloads with no thread of it left.
void moduleUnloadsAfterItsFirstBlocksOnTheMainThread (const MainThreadFirst& c)
{
    const int threadsBefore = rawhost::countThreadsAtRest();
    CapturedStderr log;
    EXPECT_EQ (c.live ([] (const std::function<bool()>& play) { std::thread (play).join(); }), "");
    EXPECT_FALSE (rawhost::libraryStillLoaded (c.library)) << "the library stayed loaded";
    EXPECT_EQ (rawhost::threadsOnceReaped (threadsBefore), threadsBefore) << "threads of the plug-in outlived its unload";
    const auto text = log.finish();
    EXPECT_FALSE (text.contains ("stays loaded")) << "a close was left to a call that had returned";
    EXPECT_FALSE (showsAFault (text));
}

[[maybe_unused]] const bool mainThreadFirstRegistered = formatcases::registerCase<MainThreadFirst> (
    "ModuleRuntime", moduleUnloadsAfterItsFirstBlocksOnTheMainThread,
    { { "Vst3UnloadsAfterItsFirstBlocksPlayedOnTheMainThread", { rawhost::vst3LibraryIn (ORRINVALE_VST3), vst3MainThreadFirst } },
      { "Vst2UnloadsAfterItsFirstBlocksPlayedOnTheMainThread", { ORRINVALE_VST2, vst2MainThreadFirst } } },
    __FILE__, __LINE__);

// A host's close of an instance its audio thread plays, the audio thread holding a reference of its
// own to the audio processor: switched off, closed (controller first) on the calling thread, then
// the audio thread lets go of its reference, the last, between its blocks. Returns once that release
// has returned; false where the audio thread never played.
bool closeWithTheLastReleaseOnTheAudioThread (PlayingVst3Instance& instance)
{
    auto* const processor = instance.processor;
    processor->addRef();
    std::atomic<bool> closed { false }, released { false };
    std::atomic<int> blocks { 0 };
    std::thread audio (
        [&]
        {
            while (! closed.load())
            {
                NoteOnEvents note;
                playBlock (*processor, note);
                ++blocks;
            }
            processor->release();
            released = true;
        });
    const bool played = testsupport::waitUntil ([&] { return blocks.load() > 4; });
    instance.switchOff();
    instance.close (rawhost::Vst3Pair::Release::controllerFirst);
    closed = true;
    audio.join();
    return played && released.load();
}
} // namespace

// The host's audio thread lets go of the last reference to an instance between its blocks, which
// hands the instance's end to the plug-in's own thread, and the host exits the module and unloads
// it as soon as that release has returned. The module's end runs that close first (the host's
// context is let go of), and the unload leaves neither the library nor a thread of it behind: no
// timer thread, message thread or closes thread of the module runs on into the unmapped library.
TEST (ModuleRuntime, Vst3UnloadedAsSoonAsTheLastReleaseOnTheAudioThreadReturned)
{
    const int threadsBefore = rawhost::countThreadsAtRest();
    CapturedStderr log;
    for (int round = 0; round < 5 && ! HasFailure(); ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        CountedHostContext context;
        {
            const rawhost::HeldVst3Factory held (ORRINVALE_VST3, rawhost::Unloading::always);
            ASSERT_NE (held.factory, nullptr) << held.module.library.getError();
            PlayingVst3Instance instance (held.factory, &context);
            ASSERT_TRUE (instance.active) << instance.pair.error;
            ASSERT_TRUE (closeWithTheLastReleaseOnTheAudioThread (instance)) << "the audio thread never played";
        } // the module exits and the library unloads here
        EXPECT_TRUE (context.letGo.load()) << "the instance's end was left unrun";
        EXPECT_FALSE (rawhost::libraryStillLoaded (rawhost::vst3LibraryIn (ORRINVALE_VST3))) << "the library stayed loaded";
    }
    EXPECT_EQ (rawhost::threadsOnceReaped (threadsBefore), threadsBefore) << "threads of the plug-in outlived its unload";
    const auto text = log.finish();
    EXPECT_TRUE (text.contains ("on its audio thread")) << "the instance's end was not handed over";
    EXPECT_FALSE (text.contains ("stays loaded")) << "a close was left to a call that had returned";
    EXPECT_FALSE (showsAFault (text));
}

// A host that exits the module while the library stays mapped (it holds a second handle of its own,
// as a host whose scanner and engine each loaded it does), twice: each exit ends every thread of the
// runtime, the timer waker among them, though no static object of the library goes, and the next
// entry's instance plays on a runtime made again.
TEST (ModuleRuntime, Vst3ExitEndsEveryThreadOfTheRuntimeWhileTheLibraryStaysMapped)
{
    const int threadsBefore = rawhost::countThreadsAtRest();
    const auto path = rawhost::vst3LibraryIn (ORRINVALE_VST3);
    const rawhost::Library keeper (path.c_str(), rawhost::Unloading::always);
    ASSERT_TRUE (keeper.isLoaded()) << keeper.getError();
    for (int round = 0; round < 2 && ! HasFailure(); ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        {
            const rawhost::HeldVst3Factory held (ORRINVALE_VST3, rawhost::Unloading::always);
            ASSERT_NE (held.factory, nullptr) << held.module.library.getError();
            PlayingVst3Instance instance (held.factory, nullptr);
            ASSERT_TRUE (instance.active) << instance.pair.error;
            EXPECT_TRUE (instance.play (8));
            instance.switchOff();
            instance.close (rawhost::Vst3Pair::Release::controllerFirst);
        } // the module exits here
        EXPECT_TRUE (rawhost::libraryStillLoaded (path));
        EXPECT_EQ (rawhost::threadsOnceReaped (threadsBefore), threadsBefore) << "a thread of the runtime outlived the module's exit";
    }
}

// Instances made and closed one after another, each instance's end beside a controller of no
// instance let go of on another thread at the same moment: the module's JUCE is made once and stays
// up (JUCE's timer thread is the same thread throughout), and no instance's end deletes the
// MessageManager that the other thread's release reads.
TEST (ModuleRuntime, Vst3RuntimeOutlivesEveryInstanceWhileAnotherThreadLetsGoOfAController)
{
    const rawhost::HeldVst3Factory held (ORRINVALE_VST3);
    ASSERT_NE (held.factory, nullptr) << held.module.library.getError();
    std::optional<int> timerThread;
    for (int round = 0; round < 20 && ! HasFailure(); ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        rawhost::Vst3Pair pair (held.factory);
        ASSERT_TRUE (pair.isReady()) << pair.error;
        Steinberg::TUID controllerClass {};
        void* made = nullptr;
        ASSERT_EQ (pair.component->getControllerClassId (controllerClass), kResultOk);
        ASSERT_EQ (held.factory->createInstance (controllerClass, rawhost::editControllerIid, &made), kResultOk);
        auto* const lone = static_cast<Steinberg::Vst::IEditController*> (made);
        ASSERT_EQ (lone->initialize (nullptr), kResultOk);
        ASSERT_EQ (lone->terminate(), kResultOk);

        // The instance's timers run on JUCE's timer thread.
        std::vector<int> threads;
        ASSERT_TRUE (testsupport::waitUntil ([&] { return ! (threads = testsupport::threadsNamed (timerThreadName)).empty(); }))
            << "no timer thread";
        ASSERT_EQ (threads.size(), 1u) << "not one timer thread";
        if (! timerThread.has_value())
            timerThread = threads.front();
        EXPECT_EQ (threads.front(), *timerThread) << "JUCE was made again, its timer thread with it";

        std::atomic<int> ready { 0 };
        const auto together = [&ready]
        {
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
        };
        std::thread other (
            [&]
            {
                together();
                lone->release();
            });
        together();
        pair.release (rawhost::Vst3Pair::Release::controllerFirst);
        other.join();
    }
}

namespace
{
// A host process (module_exit_host.cpp) that closes an instance while another of its threads' save
// is stalled in the host's stream, which leaves the instance's end handed over to that call and the
// library loaded, and exits.
struct ExitBesideAClose
{
    const char* scenario;
    // Whether the save returns as the exit begins, so that the close can end during the exit.
    bool callReturns;
};

// The exit ends the module's runtime first: it runs the close once the call has left, or lets the
// close go unrun once its bound has passed, and nothing the close, the message thread or JUCE's timer
// thread uses goes before them. The exit is clean: status 0, no sanitizer's report, no assertion of
// JUCE's.
void exitBesideAClose (const ExitBesideAClose& c)
{
#if ! defined(NDEBUG)
    // A debug build's JUCE counts what an instance let go unrun still holds as leaked, and says so.
    if (! c.callReturns)
        GTEST_SKIP() << "a debug build's JUCE reports the objects of a close let go unrun as leaked";
#endif
    juce::ChildProcess host;
    ASSERT_TRUE (host.start (juce::StringArray { ORRINVALE_EXIT_HOST, ORRINVALE_VST3, c.scenario },
                             juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto log = host.readAllProcessOutput();
    ASSERT_TRUE (host.waitForProcessToFinish (testsupport::hangLimitMs)) << "the host never exited";
    EXPECT_EQ (host.getExitCode(), 0u) << log;
    EXPECT_TRUE (log.contains ("stays loaded until the process ends")) << "the close was not left to the stalled call:\n" << log;
    EXPECT_EQ (log.contains ("still waiting for a call to leave as the module ended"), ! c.callReturns) << log;
    EXPECT_FALSE (showsAFault (log)) << log;
}

[[maybe_unused]] const bool exitRegistered =
    formatcases::registerCase<ExitBesideAClose> ("ModuleRuntime", exitBesideAClose,
                                                 { { "Vst3ProcessExitsWhileACloseWaitsForAStalledCall", { "stalled", false } },
                                                   { "Vst3ProcessExitsAsTheCallAClosesWaitsForReturns", { "returns-at-exit", true } } },
                                                 __FILE__, __LINE__);
} // namespace
