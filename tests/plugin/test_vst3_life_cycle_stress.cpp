// Raw VST3 hosts that take the instrument through the format's life cycle in the orders hosts use
// and in hostile ones: two instances played on two audio threads, closes and switch-offs from inside
// a block's own callback, the host's context after its close, blocks the format forbids, the
// silence flags a host keeps from block to block, controllers made, connected and let go in any order, output arrangements the instrument does not
// play, and a seeded walk through all of these with an audio thread playing throughout, every
// walk ending with the instrument playing again.
#include "shell/OrrinvaleParameterIds.h"
#include "tests/plugin/CapturedStderr.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/HeldNotification.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/plugin/StateChunk.h"
#include "tests/plugin/Vst3Blocks.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace vst3blocks;

namespace
{
const auto* const demoHome = ::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment());

namespace vst = Steinberg::Vst;
using Steinberg::kResultOk;
using Steinberg::tresult;

// The parameters a host lists of the instrument (the committed host record has them all).
constexpr Steinberg::int32 recordedParameterCount = 80;

// What the bounded waits of a close or of a processing change print once their bound passed: a
// call from inside a block's own callback that waited for that block.
bool waitedForABlock (const juce::String& log) { return log.contains ("still inside a"); }

// A component as a factory makes it (not initialized), its audio processor and connection point.
struct Component
{
    explicit Component (Steinberg::IPluginFactory& factory)
    {
        for (Steinberg::int32 i = 0; i < factory.countClasses() && component == nullptr; ++i)
        {
            Steinberg::PClassInfo info {};
            if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory.createInstance (info.cid, rawhost::componentIid, reinterpret_cast<void**> (&component));
        }
        if (component == nullptr || component->getControllerClassId (controllerClass) != kResultOk)
            return;
        component->queryInterface (rawhost::audioProcessorIid, reinterpret_cast<void**> (&processor));
        component->queryInterface (rawhost::connectionPointIid, reinterpret_cast<void**> (&point));
    }

    ~Component() { release(); }
    Component (const Component&) = delete;
    Component& operator= (const Component&) = delete;

    bool isMade() const { return processor != nullptr && point != nullptr; }

    // Lets go of the host's references, with nothing else first.
    void release()
    {
        HostCall call;
        for (Steinberg::FUnknown** held :
             { reinterpret_cast<Steinberg::FUnknown**> (&point), reinterpret_cast<Steinberg::FUnknown**> (&processor),
               reinterpret_cast<Steinberg::FUnknown**> (&component) })
            if (*held != nullptr)
                std::exchange (*held, nullptr)->release();
    }

    vst::IComponent* component = nullptr;
    vst::IAudioProcessor* processor = nullptr;
    vst::IConnectionPoint* point = nullptr;
    Steinberg::TUID controllerClass {};
};

// An edit controller of a component's class (not initialized) and its connection point.
struct Controller
{
    Controller (Steinberg::IPluginFactory& factory, const Component& of)
    {
        if (factory.createInstance (of.controllerClass, rawhost::editControllerIid, reinterpret_cast<void**> (&controller)) == kResultOk
            && controller != nullptr)
            controller->queryInterface (rawhost::connectionPointIid, reinterpret_cast<void**> (&point));
    }

    ~Controller() { release(); }
    Controller (const Controller&) = delete;
    Controller& operator= (const Controller&) = delete;

    bool isMade() const { return point != nullptr; }

    void release()
    {
        HostCall call;
        if (point != nullptr)
            std::exchange (point, nullptr)->release();
        if (controller != nullptr)
            std::exchange (controller, nullptr)->release();
    }

    vst::IEditController* controller = nullptr;
    vst::IConnectionPoint* point = nullptr;
};

// Connects or disconnects both ways; the answers, component's first.
std::pair<tresult, tresult> connect (Component& component, Controller& controller)
{
    return { component.point->connect (controller.point), controller.point->connect (component.point) };
}

std::pair<tresult, tresult> disconnect (Component& component, Controller& controller)
{
    return { component.point->disconnect (controller.point), controller.point->disconnect (component.point) };
}

bool bothOk (std::pair<tresult, tresult> answers) { return answers.first == kResultOk && answers.second == kResultOk; }

vst::ProcessSetup setupAt (double rate) { return { vst::kRealtime, vst::kSample32, 512, rate }; }

// A host's way into playing, its output bus on first; the first answer that was not ok.
tresult startPlaying (Component& c, double rate = 48000.0)
{
    auto setup = setupAt (rate);
    for (const tresult answer : { c.component->activateBus (vst::kAudio, vst::kOutput, 0, true), c.processor->setupProcessing (setup),
                                  c.component->setActive (true), c.processor->setProcessing (true) })
        if (answer != kResultOk)
            return answer;
    return kResultOk;
}

// Blocks with a note-on, on the calling thread, until one sounds: the instrument's tape loads on its
// message thread after a setup. A refused block ends it (the instance is set up and switched on).
enum class Played
{
    heard,
    refused,
    silent
};

Played playUntilHeard (vst::IAudioProcessor& processor)
{
    Played result = Played::silent;
    testsupport::waitUntil (
        [&]
        {
            NoteOnEvents note;
            float loudest = 0.0f;
            if (playBlock (processor, note, &loudest) != kResultOk)
                result = Played::refused;
            else if (loudest > audiblePeak)
                result = Played::heard;
            return result != Played::silent;
        });
    return result;
}

const char* describe (Played played)
{
    return played == Played::heard ? "heard" : played == Played::refused ? "a block was refused" : "the note stayed silent";
}

// A host's audio thread: runs what it is given, one at a time, and returns once it ran. It lives for
// the object's life, so that each instance keeps the thread it was played on.
class AudioThread
{
public:
    AudioThread() : thread ([this] { serve(); }) {}

    ~AudioThread()
    {
        {
            const std::lock_guard<std::mutex> sl (lock);
            ending = true;
        }
        changed.notify_all();
        thread.join();
    }

    void run (std::function<void()> job)
    {
        std::unique_lock<std::mutex> sl (lock);
        pending = std::move (job);
        changed.notify_all();
        changed.wait (sl, [this] { return ! pending; });
    }

    std::thread::id id() const { return thread.get_id(); }

private:
    void serve()
    {
        std::unique_lock<std::mutex> sl (lock);
        for (;;)
        {
            changed.wait (sl, [this] { return ending || pending; });
            if (! pending)
                return;
            sl.unlock();
            pending();
            sl.lock();
            pending = nullptr;
            changed.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable changed;
    std::function<void()> pending;
    bool ending = false;
    std::thread thread;
};

// Two instances of one module, each set up, switched on and heard on an audio thread of its own,
// the second one's last: the first instance's audio thread is not the latest audio thread of the
// module. The first has the host's counted context.
struct TwoPlayingInstances
{
    TwoPlayingInstances() : first (*library.factory), second (*library.factory)
    {
        if (! first.isMade() || ! second.isMade())
            return;
        HostCall call;
        if (first.component->initialize (&context) != kResultOk || second.component->initialize (nullptr) != kResultOk
            || startPlaying (first) != kResultOk || startPlaying (second) != kResultOk)
            return;
        Played played[2] { Played::silent, Played::silent };
        firstAudio.run ([&] { played[0] = playUntilHeard (*first.processor); });
        secondAudio.run ([&] { played[1] = playUntilHeard (*second.processor); });
        ready = played[0] == Played::heard && played[1] == Played::heard;
    }

    ~TwoPlayingInstances()
    {
        for (auto* c : { &first, &second })
            if (c->component != nullptr)
            {
                HostCall call;
                c->processor->setProcessing (false);
                c->component->setActive (false);
                c->component->terminate();
                c->release();
            }
    }

    const rawhost::HeldVst3Factory library { ORRINVALE_VST3 };
    CountedHostContext context;
    Component first, second;
    AudioThread firstAudio, secondAudio;
    bool ready = false;
};

// The host closes the first instance on its main thread while the first audio thread holds a
// reference of its own to the audio processor; then that thread lets go of it, the last one,
// between blocks. Nothing of the instance is deleted there (nor anything allocated or freed): the
// other instance played last on another thread, which makes the first one's audio thread no less
// an audio thread.
TEST (Vst3TwoInstances, LastReleaseOnTheEarlierAudioThreadDeletesNothingThere)
{
    TwoPlayingInstances instances;
    ASSERT_TRUE (instances.ready) << "the two instances did not play";
    auto* const processor = instances.first.processor;
    processor->addRef();
    {
        HostCall call;
        instances.first.component->setActive (false);
        instances.first.component->terminate();
        instances.first.release();
    }
    // The host's context is let go of by its terminate (nothing calls the host once its close
    // returned); what the audio thread's last release ends shows only as what it allocates or frees.
    EXPECT_TRUE (instances.context.letGo.load()) << "the host's context was kept past its close";
    long allocations = -1;
    instances.firstAudio.run (
        [&]
        {
            HostCall call;
            const testsupport::AllocationCounter counter;
            processor->release();
            allocations = counter.count() + counter.mallocs() + counter.frees();
        });
    EXPECT_NE (instances.context.lastLetGoOn.load(), instances.firstAudio.id()) << "the host's context let go of on the audio thread";
    EXPECT_EQ (allocations, 0) << "the last release allocated or freed on the audio thread";
}

// A controller the host connected to the first instance, then disconnected and never terminated,
// holds that instance last once the host has closed the component. Its last release, on the
// instance's audio thread between blocks, deletes nothing there (nor allocates or frees): the
// controller, the instance and its processor end on another thread.
TEST (Vst3TwoInstances, AControllersLastReleaseOnAnAudioThreadDeletesNothingThere)
{
    TwoPlayingInstances instances;
    ASSERT_TRUE (instances.ready) << "the two instances did not play";
    Controller controller (*instances.library.factory, instances.first);
    ASSERT_TRUE (controller.isMade());
    {
        HostCall call;
        ASSERT_EQ (controller.controller->initialize (nullptr), kResultOk);
        ASSERT_TRUE (bothOk (connect (instances.first, controller)));
        ASSERT_TRUE (bothOk (disconnect (instances.first, controller)));
        instances.first.processor->setProcessing (false);
        instances.first.component->setActive (false);
        instances.first.component->terminate();
        instances.first.release();
        std::exchange (controller.point, nullptr)->release();
    }
    long allocations = -1;
    instances.firstAudio.run (
        [&]
        {
            HostCall call;
            const testsupport::AllocationCounter counter;
            std::exchange (controller.controller, nullptr)->release();
            allocations = counter.count() + counter.mallocs() + counter.frees();
        });
    EXPECT_EQ (allocations, 0) << "the controller's last release allocated or freed on the audio thread";
}

// A host call made on the first instance's audio thread, the earlier one: its answer and whether it
// has its bounded wait for a block to show for it.
struct EarlierThreadCall
{
    const char* name;
    // On the first audio thread; returns the answer.
    tresult (*make) (TwoPlayingInstances&);
    tresult expected;
};

// Inside the first instance's block, on its audio thread, once the second instance has played a
// block on its own audio thread meanwhile (the latest block of the module is not this one's).
tresult insideTheFirstsBlockAfterTheSecondPlayed (TwoPlayingInstances& instances, std::function<tresult()> call)
{
    CallingEvents events (
        [&]
        {
            instances.secondAudio.run (
                [&]
                {
                    NoteOnEvents note;
                    playBlock (*instances.second.processor, note);
                });
            return call();
        });
    instances.firstAudio.run ([&] { playBlock (*instances.first.processor, events); });
    return events.answer.value_or (Steinberg::kInternalError);
}

tresult switchedOffInsideItsBlock (TwoPlayingInstances& instances)
{
    return insideTheFirstsBlockAfterTheSecondPlayed (instances, [&] { return instances.first.component->setActive (false); });
}

tresult terminatedInsideItsBlock (TwoPlayingInstances& instances)
{
    // The terminate leaves its end to the block's leaving, allocating nothing there: the host sees
    // it done.
    long allocations = -1;
    const auto answer = insideTheFirstsBlockAfterTheSecondPlayed (instances,
                                                                  [&]
                                                                  {
                                                                      const testsupport::AllocationCounter counter;
                                                                      const auto terminated = instances.first.component->terminate();
                                                                      allocations = counter.count() + counter.mallocs() + counter.frees();
                                                                      return terminated;
                                                                  });
    EXPECT_EQ (allocations, 0) << "the terminate allocated or freed on the audio thread";
    return answer;
}

// The first instance switched off, then set up again from the second's audio thread right after
// that thread rendered a block of the second: the first has no block in flight anywhere.
tresult setUpFromTheOtherAudioThread (TwoPlayingInstances& instances)
{
    instances.first.processor->setProcessing (false);
    instances.first.component->setActive (false);
    tresult answer = Steinberg::kInternalError;
    instances.secondAudio.run (
        [&]
        {
            NoteOnEvents note;
            playBlock (*instances.second.processor, note);
            auto setup = setupAt (44100.0);
            answer = instances.first.processor->setupProcessing (setup);
        });
    return answer;
}

// Each instance knows its own audio thread: a switch-off or a terminate from inside the first one's
// block, on its thread, is answered at once (refused, or its end left to the block's leaving)
// rather than waiting the close's bound for the block it is inside; a setup of the first, switched
// off, from the thread that just rendered the second is served.
TEST (Vst3TwoInstances, CallsOnEachInstancesOwnAudioThreadAreAnsweredAtOnce)
{
    for (const EarlierThreadCall& row :
         { EarlierThreadCall { "setActive (false) inside its block", switchedOffInsideItsBlock, Steinberg::kResultFalse },
           EarlierThreadCall { "terminate inside its block", terminatedInsideItsBlock, kResultOk },
           EarlierThreadCall { "setupProcessing on the other's audio thread", setUpFromTheOtherAudioThread, kResultOk } })
    {
        SCOPED_TRACE (row.name);
        TwoPlayingInstances instances;
        ASSERT_TRUE (instances.ready) << "the two instances did not play";
        CapturedStderr log;
        EXPECT_EQ (row.make (instances), row.expected);
        EXPECT_FALSE (waitedForABlock (log.finish())) << "it waited for a block on the thread of that block, or for another instance's";
    }
}

// A host holds a notification the instrument delivers on its message thread (as one whose handler
// waits for its own thread that is closing another instance): that other close ends without the
// message thread, each of its calls bounded, and the instrument serves both hosts again once the
// notification returns.
TEST (Vst3TwoInstances, AnotherInstancesCloseEndsWhileANotificationIsHeldInTheHost)
{
    rawhost::Vst3Host held (ORRINVALE_VST3), closing (ORRINVALE_VST3);
    ASSERT_TRUE (held.isReady() && closing.isReady());
    rawhost::HeldNotification notification (held);
    ASSERT_TRUE (notification.isHeld()) << "no notification came on the message thread";
    closing.close();
    EXPECT_TRUE (notification.letGo()) << "the other instance's close waited for the notification the host held";

    const auto program = held.programCount() - 1;
    held.selectProgram (program);
    const auto state = held.getState();
    EXPECT_EQ (statechunk::programIndex (juce::MemoryBlock (state.data(), state.size())), program);
    rawhost::Vst3Host another (ORRINVALE_VST3);
    EXPECT_TRUE (another.isReady()) << "an instance made after it";
}

// A terminate from inside a block's own callback leaves its end to the block's leaving. The host's
// main thread initializes the component again while that block is still in flight (odd rounds) or
// once it has returned (even rounds), then sets it up, switches it on and plays: every answer ok,
// and the note heard. In odd rounds the block holds the end back until the host has seen it pending
// (the component answers as closing), then lingers a moment, so that the initialize meets it still
// pending; the moment decides nothing.
TEST (Vst3LifeCycle, InitializedAgainAfterATerminateWhoseEndWasHandedOver)
{
    const rawhost::HeldVst3Factory library (ORRINVALE_VST3);
    ASSERT_NE (library.factory, nullptr) << library.module.library.getError();
    Component c (*library.factory);
    ASSERT_TRUE (c.isMade());
    ASSERT_EQ (c.component->initialize (nullptr), kResultOk);
    AudioThread audio;
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        ASSERT_EQ (startPlaying (c, round % 2 == 0 ? 48000.0 : 44100.0), kResultOk);
        Played played = Played::silent;
        audio.run ([&] { played = playUntilHeard (*c.processor); });
        ASSERT_EQ (played, Played::heard) << describe (played);
        std::atomic<bool> terminated { false }, initializing { false };
        CallingEvents events (
            [&]
            {
                const auto answer = c.component->terminate();
                terminated = true;
                if (round % 2 == 1)
                {
                    testsupport::waitUntil ([&] { return initializing.load(); });
                    std::this_thread::sleep_for (std::chrono::milliseconds (100));
                }
                return answer;
            });
        std::thread block ([&] { audio.run ([&] { playBlock (*c.processor, events); }); });
        if (round % 2 == 0)
            block.join();
        ASSERT_TRUE (testsupport::waitUntil ([&] { return terminated.load(); }));
        if (round % 2 == 1)
        {
            EXPECT_EQ (c.component->getBusCount (vst::kAudio, vst::kOutput), 0) << "the terminate's end was not pending";
        }
        initializing = true;
        const auto answer = c.component->initialize (nullptr);
        if (block.joinable())
            block.join();
        ASSERT_EQ (answer, kResultOk) << "initialize after the terminate whose end was handed over";
    }
}

// How the host's close of an instance ends up handed to the plug-in's own thread.
struct HandedOverClose
{
    const char* name;
    void (*close) (Component&, Controller&, AudioThread&);
};

// The host's main thread disconnects, terminates and releases everything but the audio thread's own
// reference to the processor; the audio thread lets go of that one last.
void lastReleaseOnTheAudioThread (Component& c, Controller& k, AudioThread& audio)
{
    auto* const processor = c.processor;
    processor->addRef();
    {
        HostCall call;
        disconnect (c, k);
        c.processor->setProcessing (false);
        c.component->setActive (false);
        k.controller->terminate();
        c.component->terminate();
        k.release();
        c.release();
    }
    audio.run (
        [&]
        {
            HostCall call;
            processor->release();
        });
}

// The component is terminated from inside a block's own callback on the audio thread; the host then
// closes the rest on its main thread.
void terminatedInsideABlock (Component& c, Controller& k, AudioThread& audio)
{
    CallingEvents events ([&] { return c.component->terminate(); });
    audio.run (
        [&]
        {
            HostCall call;
            playBlock (*c.processor, events);
        });
    HostCall call;
    disconnect (c, k);
    k.controller->terminate();
    k.release();
    c.release();
}

// The host's context, handed to the component and to the controller, is let go of by the time the
// host's close has returned: the end the plug-in finishes on its own thread afterwards calls nothing
// of the host's (whose context may be freed by then).
TEST (Vst3LifeCycle, AHandedOverCloseCallsNothingOfTheHostsOnceItsCloseReturned)
{
    for (const HandedOverClose& row : { HandedOverClose { "the last release on the audio thread", lastReleaseOnTheAudioThread },
                                        HandedOverClose { "a terminate inside a block", terminatedInsideABlock } })
    {
        SCOPED_TRACE (row.name);
        CountedHostContext context;
        {
            const rawhost::HeldVst3Factory library (ORRINVALE_VST3);
            ASSERT_NE (library.factory, nullptr) << library.module.library.getError();
            Component c (*library.factory);
            Controller k (*library.factory, c);
            ASSERT_TRUE (c.isMade() && k.isMade());
            AudioThread audio;
            {
                HostCall call;
                ASSERT_EQ (c.component->initialize (&context), kResultOk);
                ASSERT_EQ (k.controller->initialize (&context), kResultOk);
                ASSERT_TRUE (bothOk (connect (c, k)));
                ASSERT_EQ (startPlaying (c), kResultOk);
                Played played = Played::silent;
                audio.run ([&] { played = playUntilHeard (*c.processor); });
                ASSERT_EQ (played, Played::heard) << describe (played);
            }
            row.close (c, k, audio);
            context.letGoOfInstance();
            // Let go of by the time the close returned: not waited for.
            EXPECT_EQ (context.references.load(), 0) << "references to the host's context kept past its close";
        }
        EXPECT_EQ (context.callsAfterTheHostLetGo.load(), 0) << "the host's context was called after the host's close returned";
    }
}

// A block the format forbids, in the state a row leaves the component in: its answer is a refusal
// and the host's outputs hold silence, the silence flags set.
struct ForbiddenBlock
{
    const char* name;
    // Brings a made component to the state; false where a step the host needs failed.
    bool (*prepare) (Component&);
    int samples;
};

bool nothingFirst (Component&) { return true; }

bool stereoArrangedBeforeInitialize (Component& c)
{
    vst::SpeakerArrangement stereo = vst::SpeakerArr::kStereo;
    c.processor->setBusArrangements (nullptr, 0, &stereo, 1);
    return true;
}

bool initializedOnly (Component& c) { return c.component->initialize (nullptr) == kResultOk; }

// Everything a host does before it plays but the setup (which the format asks for first).
bool switchedOnNeverSetUp (Component& c)
{
    return c.component->initialize (nullptr) == kResultOk && c.component->activateBus (vst::kAudio, vst::kOutput, 0, true) == kResultOk
           && c.component->setActive (true) == kResultOk && c.processor->setProcessing (true) == kResultOk;
}

bool switchedOffAfterPlaying (Component& c)
{
    if (c.component->initialize (nullptr) != kResultOk || startPlaying (c) != kResultOk || playUntilHeard (*c.processor) != Played::heard)
        return false;
    return c.processor->setProcessing (false) == kResultOk && c.component->setActive (false) == kResultOk;
}

bool busesArrangedAfterSwitchingOff (Component& c)
{
    if (! switchedOffAfterPlaying (c))
        return false;
    vst::SpeakerArrangement stereo = vst::SpeakerArr::kStereo;
    c.processor->setBusArrangements (nullptr, 0, &stereo, 1);
    return true;
}

TEST (Vst3LifeCycle, ForbiddenBlocksAreRefusedAndLeaveSilence)
{
    const rawhost::HeldVst3Factory library (ORRINVALE_VST3);
    ASSERT_NE (library.factory, nullptr) << library.module.library.getError();
    for (const ForbiddenBlock& row :
         { ForbiddenBlock { "before initialize", nothingFirst, 256 },
           ForbiddenBlock { "never initialized, stereo arranged, one frame", stereoArrangedBeforeInitialize, 1 },
           ForbiddenBlock { "initialized, never set up", initializedOnly, 256 },
           ForbiddenBlock { "switched on and processing, never set up", switchedOnNeverSetUp, 256 },
           ForbiddenBlock { "after setActive (false)", switchedOffAfterPlaying, 256 },
           ForbiddenBlock { "after setActive (false), stereo arranged again", busesArrangedAfterSwitchingOff, 1 } })
    {
        SCOPED_TRACE (row.name);
        Component c (*library.factory);
        ASSERT_TRUE (c.isMade());
        ASSERT_TRUE (row.prepare (c));
        for (const auto& left :
             { playIntoAPattern<float> (*c.processor, row.samples), playIntoAPattern<double> (*c.processor, row.samples) })
        {
            EXPECT_NE (left.answer, kResultOk) << "a forbidden block was played";
            EXPECT_TRUE (left.silent) << "the host's buffers were left as they were";
            EXPECT_EQ (left.silenceFlags[0], 0b11u);
        }
        c.component->terminate();
    }
}

// A host that never clears the silence flags itself, playing into the same output buses from block
// to block: a block refused before setActive flags the outputs silent; once switched on, a block
// whose note is heard unflags the instrument's two channels, while the host's second bus, which
// the instrument has no channels for, stays flagged; switched off again, a refused block flags
// them all silent once more.
TEST (Vst3LifeCycle, SilenceFlagsSayWhatEachBlockLeft)
{
    const rawhost::HeldVst3Factory library (ORRINVALE_VST3);
    ASSERT_NE (library.factory, nullptr) << library.module.library.getError();
    Component c (*library.factory);
    ASSERT_TRUE (c.isMade());
    ASSERT_EQ (c.component->initialize (nullptr), kResultOk);
    auto setup = setupAt (48000.0);
    ASSERT_EQ (c.component->activateBus (vst::kAudio, vst::kOutput, 0, true), kResultOk);
    ASSERT_EQ (c.processor->setupProcessing (setup), kResultOk);

    HeldOutputs outputs;
    BlockEvents none;
    EXPECT_NE (outputs.play (*c.processor, none), kResultOk) << "a block before setActive was played";
    EXPECT_EQ (outputs.silenceFlags (0), 0b11u);
    EXPECT_EQ (outputs.silenceFlags (1), 0b1u);

    ASSERT_EQ (c.component->setActive (true), kResultOk);
    ASSERT_EQ (c.processor->setProcessing (true), kResultOk);
    Played played = Played::silent;
    testsupport::waitUntil (
        [&]
        {
            NoteOnEvents note;
            float loudest = 0.0f;
            if (outputs.play (*c.processor, note, &loudest) != kResultOk)
                played = Played::refused;
            else if (loudest > audiblePeak)
                played = Played::heard;
            return played != Played::silent;
        });
    ASSERT_EQ (played, Played::heard) << describe (played);
    EXPECT_EQ (outputs.silenceFlags (0), 0u) << "the instrument's sound is flagged as silence";
    EXPECT_EQ (outputs.silenceFlags (1), 0b1u) << "the bus the instrument has no channels for";

    ASSERT_EQ (c.processor->setProcessing (false), kResultOk);
    ASSERT_EQ (c.component->setActive (false), kResultOk);
    EXPECT_NE (outputs.play (*c.processor, none), kResultOk) << "a block after setActive (false) was played";
    EXPECT_EQ (outputs.silenceFlags (0), 0b11u);
    EXPECT_EQ (outputs.silenceFlags (1), 0b1u);
    c.component->terminate();
}

// After setActive (false) the host's audio thread goes on playing blocks while its main thread
// arranges the buses again and again, until 100 blocks came beside the arranging: every block is
// refused into silence, none plays through buffers the arrangement remakes.
TEST (Vst3LifeCycle, BlocksBesideBusArrangementsAfterTheSwitchOffAreRefused)
{
    const rawhost::HeldVst3Factory library (ORRINVALE_VST3);
    ASSERT_NE (library.factory, nullptr) << library.module.library.getError();
    Component c (*library.factory);
    ASSERT_TRUE (c.isMade());
    ASSERT_TRUE (switchedOffAfterPlaying (c));
    std::atomic<bool> arranging { true };
    std::atomic<int> played { 0 }, loud { 0 }, blocks { 0 };
    std::thread audio (
        [&]
        {
            while (arranging.load())
            {
                const auto left = playIntoAPattern<float> (*c.processor, 64);
                ++blocks;
                played += left.answer == kResultOk ? 1 : 0;
                loud += left.silent ? 0 : 1;
            }
        });
    const auto arrange = [&]
    {
        vst::SpeakerArrangement stereo = vst::SpeakerArr::kStereo;
        c.processor->setBusArrangements (nullptr, 0, &stereo, 1);
    };
    // From the first block on, the arranging goes on until 100 more came beside it.
    const auto started = testsupport::waitUntil ([&] { return blocks.load() > 0; });
    const auto first = blocks.load();
    const auto besideBlocks = started && testsupport::waitUntil ([&] { return arrange(), blocks.load() >= first + 100; });
    arranging = false;
    audio.join();
    ASSERT_TRUE (besideBlocks) << "no 100 blocks came while the buses were arranged";
    EXPECT_EQ (played.load(), 0) << "blocks were played after setActive (false)";
    EXPECT_EQ (loud.load(), 0) << "refused blocks left the host's buffers as they were";
    c.component->terminate();
}

// A controller's life beside its component's, as hosts order it; every step's fault is added.
struct ControllerSteps
{
    const char* name;
    std::string (*steps) (Steinberg::IPluginFactory&, Component&);
};

std::string faultIf (bool fault, const char* what) { return fault ? std::string (what) + "; " : std::string(); }

// Every parameter set and read through the controller.
std::string everyValueSet (vst::IEditController& controller)
{
    std::string faults;
    const auto count = controller.getParameterCount();
    faults += faultIf (count != recordedParameterCount, "the controller lists another number of parameters");
    for (Steinberg::int32 i = 0; i < count; ++i)
    {
        vst::ParameterInfo info {};
        if (controller.getParameterInfo (i, info) != kResultOk)
            return faults + "a parameter's info was refused; ";
        controller.setParamNormalized (info.id, 1.0);
        controller.setParamNormalized (info.id, info.defaultNormalizedValue);
        const auto value = controller.getParamNormalized (info.id);
        faults += faultIf (value < 0.0 || value > 1.0, "a value read back outside 0..1");
    }
    return faults;
}

// The first controller is disconnected and let go without a terminate; the component is terminated
// and initialized again; a new controller connects and sets every value.
std::string newControllerAfterTheOldOneWent (Steinberg::IPluginFactory& factory, Component& c)
{
    std::string faults;
    {
        Controller old (factory, c);
        faults += faultIf (old.controller->initialize (nullptr) != kResultOk, "the first controller did not initialize");
        faults += faultIf (! bothOk (connect (c, old)), "the first controller did not connect");
        disconnect (c, old);
    }
    faults += faultIf (c.component->terminate() != kResultOk, "the component did not terminate");
    faults += faultIf (c.component->initialize (nullptr) != kResultOk, "the component did not initialize again");
    Controller next (factory, c);
    faults += faultIf (next.controller->initialize (nullptr) != kResultOk, "the new controller did not initialize");
    faults += faultIf (! bothOk (connect (c, next)), "the new controller did not connect");
    faults += everyValueSet (*next.controller);
    disconnect (c, next);
    next.controller->terminate();
    return faults;
}

// Connected twice, disconnected, connected again: each answer ok but the repeated connect's, and
// the controller then works as one connected once.
std::string connectedTwiceDisconnectedAndAgain (Steinberg::IPluginFactory& factory, Component& c)
{
    std::string faults;
    Controller k (factory, c);
    faults += faultIf (k.controller->initialize (nullptr) != kResultOk, "the controller did not initialize");
    faults += faultIf (! bothOk (connect (c, k)), "the first connect was refused");
    connect (c, k);
    faults += faultIf (! bothOk (disconnect (c, k)), "the disconnect was refused");
    faults += faultIf (! bothOk (connect (c, k)), "the connect after a disconnect was refused");
    faults += everyValueSet (*k.controller);
    faults += faultIf (! bothOk (disconnect (c, k)), "the last disconnect was refused");
    k.controller->terminate();
    return faults;
}

// Terminated and initialized again, still connected and without a new connect: it lists its
// parameters as before.
std::string controllerInitializedAgainWithoutANewConnect (Steinberg::IPluginFactory& factory, Component& c)
{
    std::string faults;
    Controller k (factory, c);
    faults += faultIf (k.controller->initialize (nullptr) != kResultOk, "the controller did not initialize");
    faults += faultIf (! bothOk (connect (c, k)), "the connect was refused");
    faults += faultIf (k.controller->terminate() != kResultOk, "the controller did not terminate");
    faults += faultIf (k.controller->initialize (nullptr) != kResultOk, "the controller did not initialize again");
    faults += everyValueSet (*k.controller);
    disconnect (c, k);
    k.controller->terminate();
    return faults;
}

// Each sequence leaves the component able to play: a note is heard after it.
TEST (Vst3LifeCycle, ControllersConnectedAndLetGoInAnyOrder)
{
    const rawhost::HeldVst3Factory library (ORRINVALE_VST3);
    ASSERT_NE (library.factory, nullptr) << library.module.library.getError();
    for (const ControllerSteps& row :
         { ControllerSteps { "a new controller after the old one went", newControllerAfterTheOldOneWent },
           ControllerSteps { "connected twice, disconnected, connected again", connectedTwiceDisconnectedAndAgain },
           ControllerSteps { "terminated and initialized again without a new connect", controllerInitializedAgainWithoutANewConnect } })
    {
        SCOPED_TRACE (row.name);
        Component c (*library.factory);
        ASSERT_TRUE (c.isMade());
        ASSERT_EQ (c.component->initialize (nullptr), kResultOk);
        EXPECT_EQ (row.steps (*library.factory, c), "");
        ASSERT_EQ (startPlaying (c), kResultOk);
        const auto played = playUntilHeard (*c.processor);
        EXPECT_EQ (played, Played::heard) << describe (played);
        c.processor->setProcessing (false);
        c.component->setActive (false);
        c.component->terminate();
    }
}

// A controller is connected to one component after another while a host's other thread sets and
// reads a value through it; before each new connection the host has closed the component connected
// so far, which leaves that instance to the controller alone. The calls are answered throughout,
// and a value set at the end reaches the component connected last. Each instance replaced, held by
// the controller alone, goes only once no call reads it: under the sanitizers, one freed under a
// call is a read after free.
TEST (Vst3LifeCycle, AControllerConnectedToComponentAfterComponentWhileAnotherThreadSetsItsValues)
{
    const rawhost::HeldVst3Factory library (ORRINVALE_VST3);
    ASSERT_NE (library.factory, nullptr) << library.module.library.getError();
    auto current = std::make_unique<Component> (*library.factory);
    ASSERT_TRUE (current->isMade());
    ASSERT_EQ (current->component->initialize (nullptr), kResultOk);
    Controller k (*library.factory, *current);
    ASSERT_TRUE (k.isMade());
    ASSERT_EQ (k.controller->initialize (nullptr), kResultOk);
    ASSERT_TRUE (bothOk (connect (*current, k)));

    constexpr auto cutoff = (Steinberg::int32) OrrinvaleParameter::cutoff;
    vst::ParameterInfo info {};
    ASSERT_EQ (k.controller->getParameterInfo (cutoff, info), kResultOk);

    std::atomic<bool> stop { false };
    std::atomic<long> calls { 0 }, refused { 0 };
    std::thread host (
        [&]
        {
            for (long i = 0; ! stop.load(); ++i)
            {
                vst::String128 text {};
                if (k.controller->setParamNormalized (info.id, (double) (i % 100) / 100.0) != kResultOk
                    || k.controller->getParamStringByValue (info.id, 0.5, text) != kResultOk)
                    ++refused;
                ++calls;
            }
        });
    const auto afterMoreCalls = [&]
    {
        const auto now = calls.load();
        return testsupport::waitUntil ([&] { return calls.load() > now + 100; });
    };

    constexpr int connections = 12;
    for (int i = 0; i < connections; ++i)
    {
        auto next = std::make_unique<Component> (*library.factory);
        ASSERT_TRUE (next->isMade());
        ASSERT_EQ (next->component->initialize (nullptr), kResultOk);
        disconnect (*current, k);
        EXPECT_EQ (current->component->terminate(), kResultOk);
        current->release();
        EXPECT_TRUE (afterMoreCalls());
        EXPECT_TRUE (bothOk (connect (*next, k)));
        current = std::move (next);
        EXPECT_TRUE (afterMoreCalls());
    }
    stop = true;
    host.join();
    EXPECT_EQ (refused.load(), 0) << "a call was refused while the controller was connected";

    ASSERT_EQ (k.controller->setParamNormalized (info.id, 0.25), kResultOk);
    rawhost::MemoryStream saved;
    ASSERT_EQ (current->component->getState (&saved), kResultOk);
    const auto values = statechunk::payloadValues (juce::MemoryBlock (saved.data.data(), saved.data.size()));
    ASSERT_EQ (values.size(), (size_t) statechunk::numParameters);
    EXPECT_EQ (values[(size_t) cutoff], 0.25f) << "the value did not reach the component connected last";

    disconnect (*current, k);
    EXPECT_EQ (k.controller->terminate(), kResultOk);
    EXPECT_EQ (current->component->terminate(), kResultOk);
}

// Arrangements a host may offer; the instrument plays stereo out with no inputs alone. A refused
// one leaves the stereo output it had.
struct Arrangement
{
    const char* name;
    std::vector<vst::SpeakerArrangement> inputs, outputs;
    bool accepted;
};

TEST (Vst3LifeCycle, OnlyTheArrangementTheInstrumentPlaysIsAccepted)
{
    using namespace vst::SpeakerArr;
    const rawhost::HeldVst3Factory library (ORRINVALE_VST3);
    ASSERT_NE (library.factory, nullptr) << library.module.library.getError();
    Component c (*library.factory);
    ASSERT_TRUE (c.isMade());
    ASSERT_EQ (c.component->initialize (nullptr), kResultOk);
    for (const Arrangement& row :
         { Arrangement { "stereo", {}, { kStereo }, true }, Arrangement { "centre and LFE", {}, { kStereoCLfe }, false },
           Arrangement { "surround pair", {}, { kStereoSurround }, false }, Arrangement { "centre pair", {}, { kStereoCenter }, false },
           Arrangement { "side pair", {}, { kStereoSide }, false }, Arrangement { "mono", {}, { kMono }, false },
           Arrangement { "stereo with a stereo input", { kStereo }, { kStereo }, false },
           Arrangement { "two stereo outputs", {}, { kStereo, kStereo }, false } })
    {
        SCOPED_TRACE (row.name);
        auto inputs = row.inputs, outputs = row.outputs;
        const auto answer = c.processor->setBusArrangements (inputs.data(), (Steinberg::int32) inputs.size(), outputs.data(),
                                                             (Steinberg::int32) outputs.size());
        EXPECT_EQ (answer == kResultOk, row.accepted) << "answered " << answer;
        vst::SpeakerArrangement now = 0;
        EXPECT_EQ (c.processor->getBusArrangement (vst::kOutput, 0, now), kResultOk);
        EXPECT_EQ (now, kStereo);
    }
    ASSERT_EQ (startPlaying (c), kResultOk);
    const auto played = playUntilHeard (*c.processor);
    EXPECT_EQ (played, Played::heard) << describe (played);
    c.processor->setProcessing (false);
    c.component->setActive (false);
    c.component->terminate();
}
// A seeded walk through the life-cycle calls of one component and its controller while a host's
// audio thread plays blocks throughout, each with a note-on: in the format's order (each call where
// the format allows it), or in any order. Every refused block must leave silence. Each walk ends as
// a host brings an instance back to playing from wherever it is (switched off, terminated,
// initialized, set up, switched on) and a note is heard.
enum class Step
{
    initialize,
    terminate,
    setUp,
    switchOn,
    switchOff,
    processingOn,
    processingOff,
    outputOn,
    outputOff,
    arrangeStereo,
    arrangeCentreAndLfe,
    connect,
    disconnect,
    controllerInitialize,
    controllerTerminate,
    valueSet,
    stateRestored,
    controllerReplaced,
    switchOffInsideABlock,
    terminateInsideABlock,
    count
};

const char* stepName (Step step)
{
    static const char* const names[] = { "initialize",
                                         "terminate",
                                         "setupProcessing",
                                         "setActive (true)",
                                         "setActive (false)",
                                         "setProcessing (true)",
                                         "setProcessing (false)",
                                         "activateBus (out, true)",
                                         "activateBus (out, false)",
                                         "setBusArrangements (stereo)",
                                         "setBusArrangements (C+LFE)",
                                         "connect",
                                         "disconnect",
                                         "controller initialize",
                                         "controller terminate",
                                         "setParamNormalized",
                                         "getState+setState",
                                         "controller released and a new one made",
                                         "setActive (false) inside a block",
                                         "terminate inside a block" };
    static_assert (std::size (names) == (size_t) Step::count);
    return names[(size_t) step];
}

// The state the format's order tracks: what a host has asked for so far.
struct WalkState
{
    bool initialized = false, setUp = false, active = false, processing = false, connected = false, controllerInitialized = true;
};

// Whether the format allows the step in that state; the state it leaves.
bool allowed (Step step, const WalkState& s)
{
    switch (step)
    {
        case Step::initialize: return ! s.initialized;
        case Step::terminate: return s.initialized && ! s.active;
        case Step::setUp:
        case Step::outputOn:
        case Step::outputOff:
        case Step::arrangeStereo:
        case Step::stateRestored: return s.initialized && ! s.active;
        case Step::arrangeCentreAndLfe: return s.initialized && ! s.active; // refused, but a host may ask
        case Step::switchOn: return s.initialized && s.setUp && ! s.active;
        case Step::switchOff: return s.active && ! s.processing;
        case Step::processingOn: return s.active && ! s.processing;
        case Step::processingOff: return s.processing;
        case Step::connect: return ! s.connected && s.initialized && s.controllerInitialized;
        case Step::disconnect: return s.connected;
        case Step::controllerInitialize: return ! s.controllerInitialized;
        case Step::controllerTerminate: return s.controllerInitialized && ! s.connected;
        case Step::valueSet: return s.controllerInitialized;
        case Step::controllerReplaced: return ! s.connected;
        case Step::switchOffInsideABlock:
        case Step::terminateInsideABlock:
        case Step::count: return false;
    }
    return false;
}

void apply (Step step, WalkState& s)
{
    switch (step)
    {
        case Step::initialize: s.initialized = true; break;
        case Step::terminate: s = WalkState { false, false, false, false, false, s.controllerInitialized }; break;
        case Step::setUp: s.setUp = true; break;
        case Step::switchOn: s.active = true; break;
        case Step::switchOff: s.active = s.processing = false; break;
        case Step::processingOn: s.processing = true; break;
        case Step::processingOff: s.processing = false; break;
        case Step::connect: s.connected = true; break;
        case Step::disconnect: s.connected = false; break;
        case Step::controllerInitialize: s.controllerInitialized = true; break;
        case Step::controllerTerminate: s.controllerInitialized = s.connected = false; break;
        case Step::controllerReplaced:
            s.controllerInitialized = true;
            s.connected = false;
            break;
        default: break;
    }
}

struct PlannedStep
{
    Step step;
    unsigned choice; // which rate, parameter or value the step takes
};

// A walk's steps, all drawn from the seed before it runs (a host's answers change none), so that a
// seed names one walk, printed before it runs.
std::vector<PlannedStep> planWalk (unsigned seed, int steps)
{
    std::mt19937 random (seed);
    const bool inOrder = random() % 2 == 0;
    WalkState state { true, false, false, false, true, true }; // as it starts: initialized and connected
    std::vector<PlannedStep> plan;
    while ((int) plan.size() < steps)
    {
        const auto step = (Step) (random() % (unsigned) Step::count);
        const auto choice = (unsigned) random();
        if (inOrder && ! allowed (step, state))
            continue;
        apply (step, state);
        plan.push_back ({ step, choice });
    }
    return plan;
}

std::string describe (unsigned seed, const std::vector<PlannedStep>& plan)
{
    std::string text = "seed " + std::to_string (seed) + " (ORRINVALE_LIFE_CYCLE_SEED=" + std::to_string (seed) + " replays it):";
    for (const auto& planned : plan)
        text += std::string (" ") + stepName (planned.step) + ",";
    return text;
}

// The host's audio thread of a walk: plays a block with a note-on into outputs it filled with a
// pattern, over and over, until told to end. A block it is asked to make a call from inside calls
// from its first read of the events. It notes the first refused block that left the pattern, and
// the last walk point at which it heard the note.
class WalkAudio
{
public:
    explicit WalkAudio (Component& c) : component (c), thread ([this] { play(); }) {}

    ~WalkAudio()
    {
        ending = true;
        thread.join();
    }

    // Makes the call from inside the next block the instance reads the events of, and returns once
    // a block has ended after it was asked (made or not: a block refused before reading makes none).
    void callInsideTheNextBlock (std::function<tresult()> call)
    {
        {
            const std::lock_guard<std::mutex> sl (lock);
            inside = std::move (call);
        }
        const auto asked = blocks.load();
        EXPECT_TRUE (testsupport::waitUntil ([&] { return blocks.load() > asked + 1; })) << "the audio thread stopped playing";
        const std::lock_guard<std::mutex> sl (lock);
        inside = nullptr;
    }

    // From now on a note heard counts for `point`.
    void listenFrom (int point) { listening = point; }
    int heardAt() const { return heard.load(); }

    std::string fault() const
    {
        const std::lock_guard<std::mutex> sl (lock);
        return firstFault;
    }

    std::atomic<int> step { -1 };

private:
    void play()
    {
        std::vector<float> left (512), right (512);
        while (! ending.load())
        {
            std::function<tresult()> call;
            {
                const std::lock_guard<std::mutex> sl (lock);
                call = inside;
                inside = nullptr;
            }
            const int point = listening.load();
            std::fill (left.begin(), left.end(), 0.25f);
            std::fill (right.begin(), right.end(), 0.25f);
            float* channels[] = { left.data(), right.data() };
            vst::AudioBusBuffers out {};
            out.numChannels = 2;
            out.channelBuffers32 = channels;
            vst::ProcessData data {};
            data.processMode = vst::kRealtime;
            data.symbolicSampleSize = vst::kSample32;
            data.numSamples = 512;
            data.numOutputs = 1;
            data.outputs = &out;
            CallingEvents events (std::move (call), true);
            data.inputEvents = &events;
            const auto answer = component.processor->process (data);
            float loudest = 0.0f, furthestFromPattern = 0.0f;
            for (const auto* channel : { &left, &right })
                for (const auto sample : *channel)
                {
                    loudest = std::max (loudest, std::abs (sample));
                    furthestFromPattern = std::max (furthestFromPattern, std::abs (sample - 0.25f));
                }
            if (answer != kResultOk && loudest != 0.0f)
                noteFault ("a refused block left " + std::string (furthestFromPattern == 0.0f ? "the host's buffers as they were" : "sound")
                           + " after step " + std::to_string (step.load()));
            else if (answer == kResultOk && loudest > audiblePeak)
                heard.store (point);
            ++blocks;
            std::this_thread::yield();
        }
    }

    void noteFault (const std::string& fault)
    {
        const std::lock_guard<std::mutex> sl (lock);
        if (firstFault.empty())
            firstFault = fault;
    }

    Component& component;
    mutable std::mutex lock;
    std::function<tresult()> inside;
    std::string firstFault;
    std::atomic<bool> ending { false };
    std::atomic<long> blocks { 0 };
    std::atomic<int> listening { -1 }, heard { -1 };
    std::thread thread;
};

constexpr double walkRates[] = { 44100.0, 48000.0, 96000.0 };

// One walk on a new instance of the module; what went wrong.
std::string walk (Steinberg::IPluginFactory& factory, const std::vector<PlannedStep>& plan)
{
    Component c (factory);
    std::optional<Controller> k (std::in_place, factory, c);
    if (! c.isMade() || ! k->isMade())
        return "not made";
    if (c.component->initialize (nullptr) != kResultOk || k->controller->initialize (nullptr) != kResultOk || ! bothOk (connect (c, *k)))
        return "the first initialize or connect was refused";
    std::string faults;
    {
        WalkAudio audio (c);
        for (size_t i = 0; i < plan.size(); ++i)
        {
            audio.step = (int) i;
            const auto choice = plan[i].choice;
            auto& controller = *k->controller;
            switch (plan[i].step)
            {
                case Step::initialize: c.component->initialize (nullptr); break;
                case Step::terminate: c.component->terminate(); break;
                case Step::setUp:
                {
                    auto setup = setupAt (walkRates[choice % std::size (walkRates)]);
                    c.processor->setupProcessing (setup);
                    break;
                }
                case Step::switchOn: c.component->setActive (true); break;
                case Step::switchOff: c.component->setActive (false); break;
                case Step::processingOn: c.processor->setProcessing (true); break;
                case Step::processingOff: c.processor->setProcessing (false); break;
                case Step::outputOn: c.component->activateBus (vst::kAudio, vst::kOutput, 0, true); break;
                case Step::outputOff: c.component->activateBus (vst::kAudio, vst::kOutput, 0, false); break;
                case Step::arrangeStereo:
                case Step::arrangeCentreAndLfe:
                {
                    vst::SpeakerArrangement arrangement =
                        plan[i].step == Step::arrangeStereo ? vst::SpeakerArr::kStereo : vst::SpeakerArr::kStereoCLfe;
                    c.processor->setBusArrangements (nullptr, 0, &arrangement, 1);
                    break;
                }
                case Step::connect: connect (c, *k); break;
                case Step::disconnect: disconnect (c, *k); break;
                case Step::controllerInitialize: controller.initialize (nullptr); break;
                case Step::controllerTerminate: controller.terminate(); break;
                case Step::valueSet:
                {
                    const auto count = controller.getParameterCount();
                    vst::ParameterInfo info {};
                    if (count > 0 && controller.getParameterInfo ((Steinberg::int32) (choice % (unsigned) count), info) == kResultOk)
                        controller.setParamNormalized (info.id, (choice % 1001) / 1000.0);
                    break;
                }
                case Step::stateRestored:
                {
                    rawhost::MemoryStream saved;
                    if (c.component->getState (&saved) == kResultOk)
                    {
                        rawhost::MemoryStream restore (saved.data);
                        c.component->setState (&restore);
                    }
                    break;
                }
                case Step::controllerReplaced:
                    // Let go of as a host drops it, in whatever state; the new one initialized.
                    k.emplace (factory, c);
                    if (! k->isMade())
                        return faults + "no new controller";
                    k->controller->initialize (nullptr);
                    break;
                case Step::switchOffInsideABlock: audio.callInsideTheNextBlock ([&] { return c.component->setActive (false); }); break;
                case Step::terminateInsideABlock: audio.callInsideTheNextBlock ([&] { return c.component->terminate(); }); break;
                case Step::count: break;
            }
        }

        // Back to playing from wherever the walk left it, as a host does; each of these answers ok
        // from the initialize on.
        audio.step = (int) plan.size();
        c.processor->setProcessing (false);
        c.component->setActive (false);
        c.component->terminate();
        faults += faultIf (c.component->initialize (nullptr) != kResultOk, "initialize after the walk was refused");
        faults += faultIf (startPlaying (c) != kResultOk, "the way back into playing was refused");
        audio.listenFrom (1);
        if (! testsupport::waitUntil ([&] { return audio.heardAt() == 1; }))
            faults += "no note was heard after the walk; ";
        faults += audio.fault().empty() ? std::string() : audio.fault() + "; ";
        c.processor->setProcessing (false);
        c.component->setActive (false);
    }
    disconnect (c, *k);
    k->controller->terminate();
    c.component->terminate();
    return faults;
}

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr unsigned walks = 6;
#else
constexpr unsigned walks = 24;
#endif
constexpr int stepsPerWalk = 30;

// Seeds 1..walks, or the one ORRINVALE_LIFE_CYCLE_SEED names. Each walk is printed before it runs,
// so that a crash too names its seed.
TEST (Vst3LifeCycle, SeededWalksThroughTheLifeCycleWhileAnAudioThreadPlays)
{
    const rawhost::HeldVst3Factory library (ORRINVALE_VST3);
    ASSERT_NE (library.factory, nullptr) << library.module.library.getError();
    std::vector<unsigned> seeds;
    if (const char* named = std::getenv ("ORRINVALE_LIFE_CYCLE_SEED"); named != nullptr && *named != 0)
        seeds.push_back ((unsigned) std::strtoul (named, nullptr, 10));
    else
        for (unsigned seed = 1; seed <= walks; ++seed)
            seeds.push_back (seed);
    for (const auto seed : seeds)
    {
        const auto plan = planWalk (seed, stepsPerWalk);
        const auto description = describe (seed, plan);
        std::printf ("%s\n", description.c_str());
        std::fflush (stdout);
        EXPECT_EQ (walk (*library.factory, plan), "") << description;
        if (::testing::Test::HasFailure())
            break;
    }
}
} // namespace
