// VST2 hosts that close an instance while another of their threads is inside one of its calls: a
// value set or read, a block played, a switch-on whose question to the host stalls in the host's
// own code. The host's callback holds the call where the fixture instrument tells it it is (from
// inside the call, after which the call goes on over the instance), and the fixture tells it on
// which thread the instance was deleted. The close waits for such a call, for a few seconds at
// most, or leaves the deletion to a thread of the plug-in's own once the call has left; the instance
// is never deleted under a call, nor on the thread of a host's call.
#include "tests/plugin/CapturedStderr.h"
#include "tests/plugin/FormatCases.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/plugin/fixture/FixtureSynth.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using orrinvale::test::FixtureSynth;

constexpr int gainIndex = 0;

// What the host's callback does, set by each test before the calls it scripts.
struct Script
{
    // The next question of each kind is held until `release` (or the hold's limit).
    std::atomic<bool> holdNextTimeQuestion { false }, holdNextMidiWish { false }, holdNextFixtureCall { false },
        holdNextLevelQuestion { false }, holdNextAutomate { false };

    // Switched off (and closed too, where asked) from inside the next question for the time, on
    // the block's own thread.
    std::atomic<Vst2::AEffect*> switchOffInsideNextTimeQuestion { nullptr };
    std::atomic<bool> closeAfterSwitchingOff { false };

    // The instance whose close returned to the host, and the host's callbacks for it since (the
    // fixture's word of its deletion aside).
    std::atomic<Vst2::AEffect*> closeReturned { nullptr };
    std::atomic<int> callsAfterClose { 0 }, lastCallAfterClose { 0 };
    // A call is held now; one was held since the reset (a short hold may end before a loaded
    // machine lets the test look).
    std::atomic<bool> holding { false }, held { false }, release { false };

    // Where set, the held call is let go once a close of this instance has begun (or on release),
    // and says whether it saw that close begin while it was held.
    std::atomic<Vst2::AEffect*> holdUntilCloseBegins { nullptr };
    std::atomic<bool> closeBeganWhileHeld { false };

    // Closed from inside the next display update (on the plug-in's message thread), and whether a
    // call held in the host was still held when that close returned.
    std::atomic<Vst2::AEffect*> closeInsideNextDisplayUpdate { nullptr };
    std::atomic<bool> closedInside { false }, closeReturnedWhileHolding { false };

    // Where and when the fixture said it was deleted.
    std::atomic<bool> deleted { false }, deletedWhileHolding { false };
    std::atomic<int> deletions { 0 };
    std::mutex lock;
    std::thread::id deletedOn;

    void reset()
    {
        holdNextTimeQuestion = holdNextMidiWish = holdNextFixtureCall = holdNextLevelQuestion = holdNextAutomate = false;
        holding = held = release = closeBeganWhileHeld = closedInside = closeReturnedWhileHolding = deleted = deletedWhileHolding =
            closeAfterSwitchingOff = false;
        deletions = callsAfterClose = lastCallAfterClose = 0;
        closeInsideNextDisplayUpdate = switchOffInsideNextTimeQuestion = closeReturned = holdUntilCloseBegins = nullptr;
        const std::lock_guard<std::mutex> sl (lock);
        deletedOn = {};
    }

    std::thread::id deletionThread()
    {
        const std::lock_guard<std::mutex> sl (lock);
        return deletedOn;
    }
};

Script script;

// Whether a close of the instance has begun: from then on its calls are refused (no vendor is
// named), which before they are not. Asked from inside a call the close waits for, so the instance
// is still there.
bool closeHasBegun (Vst2::AEffect* effect)
{
    char vendor[80] = {};
    return effect->dispatcher (effect, rawhost::opGetVendorString, 0, 0, vendor, 0.0f) == 0;
}

void holdIf (std::atomic<bool>& armed)
{
    if (! armed.exchange (false))
        return;
    script.holding = true;
    script.held = true;

    if (auto* const closing = script.holdUntilCloseBegins.load())
        testsupport::waitUntil ([closing] { return script.release.load() || (script.closeBeganWhileHeld = closeHasBegun (closing)); });
    else
        testsupport::waitUntil ([] { return script.release.load(); });

    script.holding = false;
}

Vst2::VstIntPtr scriptedHost (Vst2::AEffect* calling, int32_t opcode, int32_t index, Vst2::VstIntPtr value, void*, float)
{
    if (calling != nullptr && calling == script.closeReturned.load()
        && ! (opcode == rawhost::hostVendorSpecific && index == FixtureSynth::tellsHostCode))
    {
        ++script.callsAfterClose;
        script.lastCallAfterClose = opcode;
    }

    switch (opcode)
    {
        case rawhost::hostAutomate: holdIf (script.holdNextAutomate); return 0;
        case rawhost::hostVersion: return 2400;
        case rawhost::hostGetTime:
            if (auto* const effect = script.switchOffInsideNextTimeQuestion.exchange (nullptr))
            {
                effect->dispatcher (effect, rawhost::opMainsChanged, 0, 0, nullptr, 0.0f);
                if (script.closeAfterSwitchingOff)
                {
                    effect->dispatcher (effect, rawhost::opClose, 0, 0, nullptr, 0.0f);
                    script.closeReturned = effect;
                }
            }
            holdIf (script.holdNextTimeQuestion);
            return 0;
        case rawhost::hostProcessLevel: holdIf (script.holdNextLevelQuestion); return 0;
        case rawhost::hostWantMidi: holdIf (script.holdNextMidiWish); return 0;
        case rawhost::hostUpdateDisplay:
            if (auto* const effect = script.closeInsideNextDisplayUpdate.exchange (nullptr))
            {
                effect->dispatcher (effect, rawhost::opClose, 0, 0, nullptr, 0.0f);
                script.closeReturnedWhileHolding = script.holding.load();
                script.closeReturned = effect;
                script.closedInside = true;
            }
            return 0;
        case rawhost::hostVendorSpecific:
            if (index != FixtureSynth::tellsHostCode)
                return 0;
            if (value == FixtureSynth::deleted)
            {
                script.deletedWhileHolding = script.holding.load();
                {
                    const std::lock_guard<std::mutex> sl (script.lock);
                    script.deletedOn = std::this_thread::get_id();
                }
                script.deleted = true;
                ++script.deletions;
            }
            else
            {
                holdIf (script.holdNextFixtureCall);
            }
            return 0;
        default: return 0;
    }
}

// The fixture instrument as these hosts load it: opened, set up, and armed to tell its deletion.
class ScriptedInstance
{
public:
    explicit ScriptedInstance (rawhost::Vst2EntryPoint entry)
        : effect (entry != nullptr ? entry (reinterpret_cast<Vst2::audioMasterCallback> (&scriptedHost)) : nullptr)
    {
        if (effect == nullptr)
            return;
        dispatch (rawhost::opOpen);
        dispatch (rawhost::opSetSampleRate, 0, 0, nullptr, 48000.0f);
        dispatch (rawhost::opSetBlockSize, 0, blockSize);
        ask (FixtureSynth::tellsHostWhenDeletedQuestion);
    }

    Vst2::VstIntPtr dispatch (int32_t op, int32_t index = 0, Vst2::VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher (effect, op, index, value, ptr, opt);
    }

    Vst2::VstIntPtr ask (const char* question)
    {
        std::string text (question);
        return dispatch (rawhost::opCanDo, 0, 0, text.data());
    }

    // One block; true if it was not silent.
    bool play()
    {
        std::vector<float> left (blockSize), right (blockSize);
        float* outputs[] = { left.data(), right.data() };
        effect->processReplacing (effect, nullptr, outputs, blockSize);
        return std::any_of (left.begin(), left.end(), [] (float s) { return s != 0.0f; });
    }

    // Blocks played, or releases made under a block, while the instrument was not prepared.
    Vst2::VstIntPtr playedUnprepared() { return ask (FixtureSynth::playedUnpreparedQuestion); }

    void sendNote (uint8_t status, uint8_t note)
    {
        rawhost::RawMidiEvent event {};
        event.type = 1;
        event.byteSize = sizeof (event);
        event.midiData[0] = status;
        event.midiData[1] = note;
        event.midiData[2] = 100;
        rawhost::RawEvents events {};
        events.numEvents = 1;
        events.events[0] = &event;
        dispatch (rawhost::opProcessEvents, 0, 0, &events);
    }

    static constexpr int blockSize = 256;
    Vst2::AEffect* const effect;
};

// Switches the instance on and plays a block on a thread of its own, held in the host's answer to
// the question `hold` arms; returns that thread once the block is held there.
std::thread playBlockHeldIn (ScriptedInstance& instance, std::atomic<bool>& hold)
{
    instance.dispatch (rawhost::opMainsChanged, 0, 1);
    hold = true;
    std::thread audio ([&instance] { instance.play(); });
    EXPECT_TRUE (testsupport::waitUntil ([] { return script.holding.load(); })) << "the block never reached the host";
    return audio;
}

// Waits for the fixture's word that it was deleted; checks it was deleted neither under a call held
// in the host's callback nor on the thread of a host's call.
void expectDeletedOffTheCallsThread (std::thread::id callThread)
{
    ASSERT_TRUE (testsupport::waitUntil ([] { return script.deleted.load(); })) << "the instance was never deleted";
    EXPECT_FALSE (script.deletedWhileHolding.load()) << "the instance was deleted while a call was held inside the host";
    EXPECT_NE (script.deletionThread(), callThread) << "the instance was deleted on the thread of a host's call";
}

// After a close on the plug-in's own message thread: the plug-in goes on serving, and a new
// instance opens and closes (JUCE shut down on that thread, and the new instance waits for it).
void expectANewInstanceServes (rawhost::Vst2EntryPoint entry)
{
    script.reset();
    ScriptedInstance fresh (entry);
    ASSERT_NE (fresh.effect, nullptr);
    EXPECT_EQ (fresh.dispatch (rawhost::opClose), 1);
    EXPECT_TRUE (testsupport::waitUntil ([] { return script.deleted.load(); }));
}

// The fixture library loaded for a test, with a fresh script; anything still held is let go when it
// goes.
struct ScriptedLibrary
{
    ScriptedLibrary() { script.reset(); }
    ~ScriptedLibrary() { script.release = true; }

    rawhost::Library library { ORRINVALE_FIXTURE_VST2 };
    const rawhost::Vst2EntryPoint entry = library.find<rawhost::Vst2EntryPoint> ("VSTPluginMain");
};

// The fixture library loaded for a test, with a fresh script, and one instance of it as a host opens
// it, switched on where asked.
struct OpenedInstance
{
    explicit OpenedInstance (bool switchedOn = false)
    {
        if (switchedOn && instance.effect != nullptr)
            instance.dispatch (rawhost::opMainsChanged, 0, 1);
    }

    const ScriptedLibrary loaded;
    ScriptedInstance instance { loaded.entry };
};

// A call of a host's thread, and how the instance (or the host's script) is armed to hold it inside
// the host's callback.
struct CallBesideAClose
{
    std::function<void (ScriptedInstance&)> arm;
    std::function<void (ScriptedInstance&)> call;
};

// A host's thread is inside a call of the instance, held in the host's own callback, when another
// of its threads closes the instance. The close waits for the call to leave: the instance is not
// deleted while the call is held, and the call goes on over an instance that is still there (the
// AddressSanitizer run reads nothing freed).
void closeBesideACall (const CallBesideAClose& c)
{
    constexpr int rounds = 2;
    const ScriptedLibrary loaded;
    ASSERT_NE (loaded.entry, nullptr) << loaded.library.getError();

    for (int round = 0; round < rounds && ! ::testing::Test::HasFailure(); ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        script.reset();
        ScriptedInstance instance (loaded.entry);
        ASSERT_NE (instance.effect, nullptr);
        script.holdUntilCloseBegins = instance.effect;
        c.arm (instance);

        std::thread caller ([&] { c.call (instance); });
        const auto callerId = caller.get_id();
        EXPECT_TRUE (testsupport::waitUntil ([] { return script.held.load(); })) << "the call never reached the host";
        EXPECT_EQ (instance.dispatch (rawhost::opClose), 1);
        EXPECT_TRUE (script.closeBeganWhileHeld.load()) << "the close returned without having begun while the call was held";
        caller.join();
        expectDeletedOffTheCallsThread (callerId);
    }
}

[[maybe_unused]] const bool closesBesideCallsRegistered = formatcases::registerCase<CallBesideAClose> (
    "Vst2ClosesBesideCalls", closeBesideACall,
    { // Held where the set reads the value it replaces, before the value is set and told.
      { "ACloseWaitsForAValueSetOnAnotherThread",
        { [] (ScriptedInstance& i)
          {
              EXPECT_EQ (i.ask (FixtureSynth::tellsHostInsideNextGainReadQuestion), 1);
              script.holdNextFixtureCall = true;
          },
          [] (ScriptedInstance& i) { i.effect->setParameter (i.effect, gainIndex, 0.25f); } } },
      { "ACloseWaitsForAValueReadOnAnotherThread",
        { [] (ScriptedInstance& i)
          {
              EXPECT_EQ (i.ask (FixtureSynth::tellsHostInsideNextGainReadQuestion), 1);
              script.holdNextFixtureCall = true;
          },
          [] (ScriptedInstance& i) { EXPECT_FLOAT_EQ (i.effect->getParameter (i.effect, gainIndex), 0.5f); } } },
      { "ACloseWaitsForABlockOnTheAudioThread",
        { [] (ScriptedInstance& i)
          {
              i.dispatch (rawhost::opMainsChanged, 0, 1);
              script.holdNextTimeQuestion = true;
          },
          [] (ScriptedInstance& i) { i.play(); } } } },
    __FILE__, __LINE__);

// Another thread's call into the host is held in the host's callback when the host closes the
// instance on its message thread, from inside a notification there (holding the MessageManager's
// lock, as a host's GUI thread with the editor open does). The close does not wait there for the
// host's calls into the instance, but it returns only once that call has come back from the host,
// which may let go of what its callback uses as soon as the close returned; and nothing calls the
// host after that.
void closeOnTheMessageThreadBesideACallIntoTheHost (const CallBesideAClose& c)
{
    const ScriptedLibrary loaded;
    ASSERT_NE (loaded.entry, nullptr) << loaded.library.getError();
    ScriptedInstance instance (loaded.entry);
    ASSERT_NE (instance.effect, nullptr);
    script.holdUntilCloseBegins = instance.effect;
    c.arm (instance);

    std::thread caller ([&] { c.call (instance); });
    const auto callerId = caller.get_id();
    EXPECT_TRUE (testsupport::waitUntil ([] { return script.held.load(); })) << "the call never reached the host";
    // The fixture reports a program change, which its client tells from the message thread.
    script.closeInsideNextDisplayUpdate = instance.effect;
    instance.dispatch (rawhost::opSetProgram, 0, 1);
    EXPECT_TRUE (testsupport::waitUntil ([] { return script.closedInside.load(); })) << "never closed";
    EXPECT_FALSE (script.closeReturnedWhileHolding.load()) << "the close returned while a call into the host was still inside it";
    caller.join();
    EXPECT_TRUE (script.closeBeganWhileHeld.load()) << "the call into the host was let go before the close began";
    expectDeletedOffTheCallsThread (callerId);
    EXPECT_EQ (script.callsAfterClose.load(), 0) << "the host was called (" << script.lastCallAfterClose.load() << ") after the close";
    expectANewInstanceServes (loaded.entry);
}

[[maybe_unused]] const bool closesBesideCallsIntoTheHostRegistered = formatcases::registerCase<CallBesideAClose> (
    "Vst2ClosesBesideCalls", closeOnTheMessageThreadBesideACallIntoTheHost,
    { // The block's first question, on the audio thread.
      { "ACloseOnTheMessageThreadReturnsOnceABlocksQuestionHasComeBack",
        { [] (ScriptedInstance& i)
          {
              i.dispatch (rawhost::opMainsChanged, 0, 1);
              script.holdNextLevelQuestion = true;
          },
          [] (ScriptedInstance& i) { i.play(); } } },
      // The octave a host's set of the gain moves, told from inside that set on the host's thread.
      { "ACloseOnTheMessageThreadReturnsOnceAValueToldInsideAHostsSetHasComeBack",
        { [] (ScriptedInstance& i)
          {
              EXPECT_EQ (i.ask (FixtureSynth::movesOctaveInsideNextGainSetQuestion), 1);
              script.holdNextAutomate = true;
          },
          [] (ScriptedInstance& i) { i.effect->setParameter (i.effect, gainIndex, 0.875f); } } } },
    __FILE__, __LINE__);

// The host closes the instance from inside its answer to one of the instance's own calls into it:
// a display update on the message thread, or the block's question for the time on the audio
// thread (switched off there first). The close does not wait for the call it is inside, nor for
// anything else (the host's log says no call into the host held it), and the instance goes, off
// that call's thread.
struct CloseInsideACallIntoTheHost
{
    std::function<void (ScriptedInstance&)> closeInside;
};

void aCloseInsideACallIntoTheHostWaitsForNothing (const CloseInsideACallIntoTheHost& c)
{
    const ScriptedLibrary loaded;
    ASSERT_NE (loaded.entry, nullptr) << loaded.library.getError();
    ScriptedInstance instance (loaded.entry);
    ASSERT_NE (instance.effect, nullptr);

    CapturedStderr log;
    c.closeInside (instance);
    EXPECT_TRUE (testsupport::waitUntil ([] { return script.closeReturned.load() != nullptr; })) << "never closed";
    expectDeletedOffTheCallsThread (std::this_thread::get_id());
    EXPECT_FALSE (log.finish().contains ("had not returned")) << "the close waited for its own call into the host";
    expectANewInstanceServes (loaded.entry);
}

[[maybe_unused]] const bool closesInsideCallsIntoTheHostRegistered =
    formatcases::registerCase<CloseInsideACallIntoTheHost> ("Vst2ClosesBesideCalls", aCloseInsideACallIntoTheHostWaitsForNothing,
                                                            { { "ACloseInsideADisplayUpdateWaitsForNothing",
                                                                { [] (ScriptedInstance& i)
                                                                  {
                                                                      script.closeInsideNextDisplayUpdate = i.effect;
                                                                      i.dispatch (rawhost::opSetProgram, 0, 1);
                                                                  } } },
                                                              { "ACloseInsideTheBlocksQuestionForTheTimeWaitsForNothing",
                                                                { [] (ScriptedInstance& i)
                                                                  {
                                                                      i.dispatch (rawhost::opMainsChanged, 0, 1);
                                                                      script.closeAfterSwitchingOff = true;
                                                                      script.switchOffInsideNextTimeQuestion = i.effect;
                                                                      i.play();
                                                                  } } } },
                                                            __FILE__, __LINE__);
} // namespace

// The instance is closed from inside a notification on its message thread, which holds the
// MessageManager's lock there (as a host's GUI thread does with the editor open), while the audio
// thread is inside a block, held in the host's callback. The close cannot wait there for the block
// (it waits for the block's call into the host no longer than its bound): the instance stays while
// the block is held and goes once it has returned, on neither thread.
TEST (Vst2ClosesBesideCalls, AnInstanceClosedOnItsMessageThreadBesideABlockGoesOffTheAudioThread)
{
    OpenedInstance opened;
    ASSERT_NE (opened.instance.effect, nullptr) << opened.loaded.library.getError();
    auto& instance = opened.instance;
    std::thread audio = playBlockHeldIn (instance, script.holdNextTimeQuestion);
    const auto audioId = audio.get_id();

    // The fixture reports a program change, which its client tells from the message thread.
    script.closeInsideNextDisplayUpdate = instance.effect;
    instance.dispatch (rawhost::opSetProgram, 0, 1);
    EXPECT_TRUE (testsupport::waitUntil ([] { return script.closedInside.load(); })) << "never closed";
    EXPECT_FALSE (script.deleted.load()) << "deleted under the block in flight";

    script.release = true;
    audio.join();
    expectDeletedOffTheCallsThread (audioId);
}

// A switch-on stalls inside the host's own callback (its answer to the instrument's wish for MIDI
// never comes) while another host thread closes the instance. The close waits for it no longer than
// its bound: it returns with the switch-on still stalled, the host's log says why, calls made from
// then on are refused without touching the instance, and the instance goes once the switch-on has
// returned, off its thread.
TEST (Vst2ClosesBesideCalls, ACallStalledInsideTheHostHoldsTheCloseNoLongerThanItsBound)
{
    // Far more than the close's bound, far less than a hang.
    constexpr int closeReturnsWithinMs = 30000;
    OpenedInstance opened;
    ASSERT_NE (opened.instance.effect, nullptr) << opened.loaded.library.getError();
    auto& instance = opened.instance;

    script.holdNextMidiWish = true;
    std::thread loader ([&] { instance.dispatch (rawhost::opMainsChanged, 0, 1); });
    const auto loaderId = loader.get_id();
    ASSERT_TRUE (testsupport::waitUntil ([] { return script.holding.load(); })) << "the switch-on never asked for MIDI";

    CapturedStderr log;
    std::atomic<bool> closeReturned { false };
    std::thread closer (
        [&]
        {
            instance.dispatch (rawhost::opClose);
            closeReturned = true;
        });
    const bool returnedInTime = testsupport::waitUntil ([&] { return closeReturned.load(); }, closeReturnsWithinMs);
    EXPECT_TRUE (returnedInTime) << "the close waited for the stalled call";
    EXPECT_TRUE (script.holding.load() || ! returnedInTime);

    if (returnedInTime)
    {
        EXPECT_FALSE (script.deleted.load()) << "deleted under the stalled call";
        EXPECT_EQ (instance.effect->getParameter (instance.effect, gainIndex), 0.0f) << "a call after the close was answered";
        char vendor[80] = {};
        EXPECT_EQ (instance.dispatch (rawhost::opGetVendorString, 0, 0, vendor), 0);
        EXPECT_STREQ (vendor, "");
    }

    script.release = true;
    loader.join();
    closer.join();
    expectDeletedOffTheCallsThread (loaderId);
    EXPECT_TRUE (log.finish().contains ("still inside a call")) << "the host's log does not say why the close did not wait";
}

// Two threads of a host close one instance at once, while a third is inside a value set, held in
// the host's callback, so that neither close can end before both have begun. One close frees the
// instance, once, after the held call has left; the other answers failure at once (the sanitizer
// runs see nothing read beside the free).
TEST (Vst2ClosesBesideCalls, TwoThreadsClosingOneInstanceAtOnceFreeItOnce)
{
    constexpr int rounds = 10;
    const ScriptedLibrary loaded;
    ASSERT_NE (loaded.entry, nullptr) << loaded.library.getError();

    for (int round = 0; round < rounds && ! ::testing::Test::HasFailure(); ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        script.reset();
        ScriptedInstance instance (loaded.entry);
        ASSERT_NE (instance.effect, nullptr);
        EXPECT_EQ (instance.ask (FixtureSynth::tellsHostInsideNextGainReadQuestion), 1);
        script.holdNextFixtureCall = true;
        std::thread setter ([&] { instance.effect->setParameter (instance.effect, gainIndex, 0.25f); });
        ASSERT_TRUE (testsupport::waitUntil ([] { return script.holding.load(); })) << "the set never reached the host";

        constexpr Vst2::VstIntPtr unanswered = -1;
        std::atomic<Vst2::VstIntPtr> answers[2] = { unanswered, unanswered };
        const auto closer = [&] (int i) { answers[i] = instance.dispatch (rawhost::opClose); };
        std::thread first (closer, 0), second (closer, 1);
        // The one that did not close answers while the set is still held.
        EXPECT_TRUE (testsupport::waitUntil ([&] { return answers[0].load() == 0 || answers[1].load() == 0; }))
            << "no close answered failure while the other waited";
        script.release = true;
        setter.join();
        first.join();
        second.join();

        EXPECT_EQ (answers[0] + answers[1], 1) << "both closes, or neither, said they closed it";
        expectDeletedOffTheCallsThread (std::this_thread::get_id());
        EXPECT_EQ (script.deletions.load(), 1);
    }
}

// A host's GUI thread switches the instance off and on again while its audio thread plays blocks.
// A switch waits for the block in flight: no block plays on an instrument that was let go, nothing
// is let go under a block, and the block's own buffers are never freed under it (the
// AddressSanitizer run reads nothing freed).
TEST (Vst2ClosesBesideCalls, SwitchesBesideBlocksLetNothingGoUnderThem)
{
    constexpr int switches = 500;
    OpenedInstance opened (true);
    ASSERT_NE (opened.instance.effect, nullptr) << opened.loaded.library.getError();
    auto& instance = opened.instance;

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio (
        [&]
        {
            while (! stop.load())
            {
                instance.play();
                ++blocks;
            }
        });

    for (int i = 0; i < switches; ++i)
    {
        // Each switch lands while blocks are being played.
        const auto before = blocks.load();
        testsupport::waitUntil ([&] { return blocks.load() > before; });
        instance.dispatch (rawhost::opMainsChanged, 0, i % 2);
    }

    stop = true;
    audio.join();
    EXPECT_EQ (instance.playedUnprepared(), 0);
    instance.dispatch (rawhost::opMainsChanged, 0, 0);
    instance.dispatch (rawhost::opClose);
}

// The host switches the instance off while its block waits in the host's answer to its question
// for the time, on another thread, for longer than a switch waits: the switch returns, says why on
// the host's log, and lets nothing go under the block, which plays on when the host answers. The
// instance plays again once switched on.
TEST (Vst2ClosesBesideCalls, ASwitchOffBesideABlockHeldInTheHostLetsNothingGo)
{
    OpenedInstance opened;
    ASSERT_NE (opened.instance.effect, nullptr) << opened.loaded.library.getError();
    auto& instance = opened.instance;
    std::thread audio = playBlockHeldIn (instance, script.holdNextTimeQuestion);

    CapturedStderr log;
    instance.dispatch (rawhost::opMainsChanged, 0, 0);
    EXPECT_TRUE (script.holding.load());
    script.release = true;
    audio.join();
    EXPECT_EQ (instance.playedUnprepared(), 0) << "the switch-off let the instrument go under the block";
    EXPECT_TRUE (log.finish().contains ("still playing")) << "the host's log does not say why nothing was let go";

    instance.dispatch (rawhost::opMainsChanged, 0, 1);
    instance.sendNote (0x90, 69);
    EXPECT_TRUE (instance.play()) << "silent once switched on again";
    EXPECT_EQ (instance.playedUnprepared(), 0);
    instance.dispatch (rawhost::opMainsChanged, 0, 0);
    instance.dispatch (rawhost::opClose);
}

// The host switches the instance off from inside its answer to the block's question for the time,
// on the block's own thread, and closes it there too or not. Neither waits for the block (it is
// the caller's), nothing is let go under it, the rest of the block is silent, the host hears
// nothing more once the close returned, and the instance goes once the block has returned, off
// that thread.
TEST (Vst2ClosesBesideCalls, ASwitchOffFromInsideTheBlocksOwnQuestionLetsNothingGo)
{
    for (const bool closeToo : { false, true })
    {
        SCOPED_TRACE (closeToo ? "switched off and closed" : "switched off");
        OpenedInstance opened (true);
        ASSERT_NE (opened.instance.effect, nullptr) << opened.loaded.library.getError();
        auto& instance = opened.instance;
        instance.sendNote (0x90, 69);
        script.closeAfterSwitchingOff = closeToo;
        script.switchOffInsideNextTimeQuestion = instance.effect;

        EXPECT_FALSE (instance.play()) << "the block played on after the host switched the instance off";
        EXPECT_EQ (script.switchOffInsideNextTimeQuestion.load(), nullptr) << "the block never asked for the time";

        if (closeToo)
        {
            expectDeletedOffTheCallsThread (std::this_thread::get_id());
            EXPECT_EQ (script.callsAfterClose.load(), 0)
                << "the host was called (" << script.lastCallAfterClose.load() << ") after the close";
            continue;
        }

        EXPECT_EQ (instance.playedUnprepared(), 0);
        instance.dispatch (rawhost::opMainsChanged, 0, 1);
        instance.sendNote (0x90, 69);
        EXPECT_TRUE (instance.play()) << "silent once switched on again";
        instance.dispatch (rawhost::opMainsChanged, 0, 0);
        instance.dispatch (rawhost::opClose);
    }
}

// A close that could not wait for a block (on the instance's message thread, or on another host
// thread) returns past its bound while the block is held in the host's answer to its first
// question. When the host lets it go the block ends without calling the host again: once the close
// returned, the host may have let go of what its callback uses.
struct CloseThatLeavesABlock
{
    std::function<void (ScriptedInstance&)> close;
};

void nothingCallsTheHostOnceACloseReturned (const CloseThatLeavesABlock& c)
{
    OpenedInstance opened;
    ASSERT_NE (opened.instance.effect, nullptr) << opened.loaded.library.getError();
    auto& instance = opened.instance;
    std::thread audio = playBlockHeldIn (instance, script.holdNextLevelQuestion);
    const auto audioId = audio.get_id();

    c.close (instance);
    ASSERT_NE (script.closeReturned.load(), nullptr) << "never closed";
    EXPECT_TRUE (script.holding.load());
    script.release = true;
    audio.join();
    expectDeletedOffTheCallsThread (audioId);
    EXPECT_EQ (script.callsAfterClose.load(), 0) << "the host was called (" << script.lastCallAfterClose.load() << ") after the close";
}

[[maybe_unused]] const bool closesThatLeaveABlockRegistered = formatcases::registerCase<CloseThatLeavesABlock> (
    "Vst2ClosesBesideCalls", nothingCallsTheHostOnceACloseReturned,
    { { "NothingCallsTheHostOnceACloseOnTheMessageThreadReturned",
        { [] (ScriptedInstance& i)
          {
              // The fixture reports a program change, which its client tells from the message thread.
              script.closeInsideNextDisplayUpdate = i.effect;
              i.dispatch (rawhost::opSetProgram, 0, 1);
              EXPECT_TRUE (testsupport::waitUntil ([] { return script.closedInside.load(); }));
          } } },
      { "NothingCallsTheHostOnceACloseOnAnotherThreadReturned",
        { [] (ScriptedInstance& i)
          {
              i.dispatch (rawhost::opClose);
              script.closeReturned = i.effect;
          } } } },
    __FILE__, __LINE__);

// A host hands events from a thread of its own while its audio thread plays (a virtual keyboard's
// thread): they never race the block's (the ThreadSanitizer run sees no race), and they sound.
TEST (Vst2ClosesBesideCalls, EventsFromAnotherThreadBesideBlocksSound)
{
    constexpr int notes = 2000;
    OpenedInstance opened (true);
    ASSERT_NE (opened.instance.effect, nullptr) << opened.loaded.library.getError();
    auto& instance = opened.instance;

    std::atomic<bool> sent { false };
    std::thread keyboard (
        [&]
        {
            for (int i = 0; i < notes; ++i)
            {
                instance.sendNote (0x90, (uint8_t) (40 + i % 40));
                instance.sendNote (0x80, (uint8_t) (40 + i % 40));
            }
            instance.sendNote (0x90, 69);
            sent = true;
        });

    // Plays until the last note has been sent and a block after it sounded.
    EXPECT_TRUE (testsupport::waitUntil (
        [&]
        {
            const auto wasSent = sent.load();
            return instance.play() && wasSent;
        }));
    keyboard.join();
    instance.dispatch (rawhost::opMainsChanged, 0, 0);
    instance.dispatch (rawhost::opClose);
}

// A host outside the format's contract calls an instance after one of its other threads closed it:
// a second close, or any other call, once that close returned. Each is answered as a refused call
// is (failure, nothing played, nothing told to the host), and nothing freed is read (the
// AddressSanitizer run).
namespace
{
struct CallAfterAClose
{
    std::function<void (ScriptedInstance&)> callAndCheck;
};

void aCallAfterACloseOnAnotherThreadIsRefused (const CallAfterAClose& c)
{
    const ScriptedLibrary loaded;
    ASSERT_NE (loaded.entry, nullptr) << loaded.library.getError();
    ScriptedInstance instance (loaded.entry);
    ASSERT_NE (instance.effect, nullptr);
    instance.dispatch (rawhost::opMainsChanged, 0, 1);
    instance.sendNote (0x90, 69);
    ASSERT_TRUE (instance.play()) << "silent while open";
    EXPECT_EQ (instance.ask (FixtureSynth::movesOctaveInsideNextGainSetQuestion), 1);

    std::thread closer ([&] { EXPECT_EQ (instance.dispatch (rawhost::opClose), 1); });
    closer.join();
    script.closeReturned = instance.effect;
    ASSERT_TRUE (script.deleted.load()) << "the close returned before the instance was deleted";

    c.callAndCheck (instance);
    EXPECT_EQ (script.deletions.load(), 1);
    EXPECT_EQ (script.callsAfterClose.load(), 0) << "the host was called (" << script.lastCallAfterClose.load() << ") after the close";
}

[[maybe_unused]] const bool callsAfterACloseRegistered = formatcases::registerCase<CallAfterAClose> (
    "Vst2ClosesBesideCalls", aCallAfterACloseOnAnotherThreadIsRefused,
    { { "ASecondCloseAfterACloseOnAnotherThreadIsRefused", { [] (ScriptedInstance& i) { EXPECT_EQ (i.dispatch (rawhost::opClose), 0); } } },
      { "AQuestionAfterACloseOnAnotherThreadIsRefused",
        { [] (ScriptedInstance& i)
          {
              char vendor[80] = {};
              EXPECT_EQ (i.dispatch (rawhost::opGetVendorString, 0, 0, vendor), 0);
              EXPECT_STREQ (vendor, "");
          } } },
      { "AValueReadAfterACloseOnAnotherThreadIsRefused",
        { [] (ScriptedInstance& i) { EXPECT_EQ (i.effect->getParameter (i.effect, gainIndex), 0.0f); } } },
      // Armed to move the octave, which the host would be told of.
      { "AValueSetAfterACloseOnAnotherThreadIsRefused",
        { [] (ScriptedInstance& i) { i.effect->setParameter (i.effect, gainIndex, 0.875f); } } },
      { "EventsAndABlockAfterACloseOnAnotherThreadPlayNothing",
        { [] (ScriptedInstance& i)
          {
              i.sendNote (0x90, 72);
              EXPECT_FALSE (i.play());
          } } } },
    __FILE__, __LINE__);
} // namespace

// A host's thread keeps calling an instance while another closes it, and goes on a while after the
// close returned: each call is served, refused while the close runs, or refused once it has, and
// none reads the instance freed beside it (the AddressSanitizer run).
TEST (Vst2ClosesBesideCalls, CallsBesideACloseOnAnotherThreadReadNothingFreed)
{
    constexpr int rounds = 100, callsAfterTheClose = 20;
    const ScriptedLibrary loaded;
    ASSERT_NE (loaded.entry, nullptr) << loaded.library.getError();

    for (int round = 0; round < rounds && ! ::testing::Test::HasFailure(); ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        script.reset();
        ScriptedInstance instance (loaded.entry);
        ASSERT_NE (instance.effect, nullptr);
        instance.dispatch (rawhost::opMainsChanged, 0, 1);

        std::atomic<bool> closeReturned { false }, calling { false };
        std::thread caller (
            [&]
            {
                for (int after = 0; after < callsAfterTheClose;)
                {
                    const bool wasClosed = closeReturned.load();
                    char vendor[80] = {};
                    instance.dispatch (rawhost::opGetVendorString, 0, 0, vendor);
                    instance.effect->setParameter (instance.effect, gainIndex, 0.25f);
                    instance.effect->getParameter (instance.effect, gainIndex);
                    instance.sendNote (0x90, 69);
                    instance.play();
                    calling = true;

                    if (wasClosed)
                    {
                        EXPECT_EQ (instance.dispatch (rawhost::opClose), 0);
                        ++after;
                    }
                }
            });

        ASSERT_TRUE (testsupport::waitUntil ([&] { return calling.load(); }));
        EXPECT_EQ (instance.dispatch (rawhost::opClose), 1);
        closeReturned = true;
        caller.join();
        EXPECT_TRUE (testsupport::waitUntil ([] { return script.deleted.load(); })) << "the instance was never deleted";
        EXPECT_EQ (script.deletions.load(), 1);
    }
}

// What a closed instance leaves is taken again by the next instance made, so that a host making and
// closing instances all along keeps no more than it ever had open at once; the next starts as new
// (the fields a host keeps its own in empty) and plays. Instances open together have handles of their own.
TEST (Vst2ClosesBesideCalls, AClosedInstancesHandleIsTakenAgainByTheNextOneMade)
{
    const ScriptedLibrary loaded;
    ASSERT_NE (loaded.entry, nullptr) << loaded.library.getError();
    int hostsOwn = 0;
    Vst2::AEffect* closedHandle = nullptr;

    {
        ScriptedInstance first (loaded.entry);
        ASSERT_NE (first.effect, nullptr);
        first.effect->user = &hostsOwn;
        first.effect->resvd1 = first.effect->resvd2 = (Vst2::VstIntPtr) &hostsOwn;
        closedHandle = first.effect;
        ASSERT_EQ (first.dispatch (rawhost::opClose), 1);
        ASSERT_TRUE (script.deleted.load());
    }

    ScriptedInstance next (loaded.entry), beside (loaded.entry);
    ASSERT_NE (next.effect, nullptr);
    ASSERT_NE (beside.effect, nullptr);
    EXPECT_EQ (next.effect, closedHandle);
    EXPECT_NE (beside.effect, next.effect);
    EXPECT_EQ (next.effect->user, nullptr);
    EXPECT_EQ (next.effect->resvd1, 0);
    EXPECT_EQ (next.effect->resvd2, 0);

    for (auto* instance : { &next, &beside })
    {
        instance->dispatch (rawhost::opMainsChanged, 0, 1);
        instance->sendNote (0x90, 69);
        EXPECT_TRUE (instance->play()) << "silent";
        instance->dispatch (rawhost::opMainsChanged, 0, 0);
        EXPECT_EQ (instance->dispatch (rawhost::opClose), 1);
    }
}
