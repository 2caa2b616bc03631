// Blocks holding many MIDI events, as a host floods them in, through both formats' raw entry
// points: the wrapper takes them in room made before playing (JUCE grew its buffer on the audio
// thread, inserting each event after a search from the buffer's start), and what is beyond that
// room is dropped and said on the host's log; without the room's bound nothing is ever dropped.
// The instrument passes its input on as its MIDI output: at most 2,048 events a block in both
// formats (the VST2 wrapper grew its outgoing list on the audio thread to every event), the rest
// counted and said once. A sysex goes in and out without allocating in either format. The cost
// per event is measured by tools/bench/midi.sh and tools/bench/peers.sh (midi-*). A VST3 host's
// lists that claim more entries than they give are read no further than they give. Also the host's
// bypass in both formats: the MIDI of bypassed blocks still reaches the voices.
#include "tests/plugin/CapturedStderr.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/FormatCases.h"
#include "tests/plugin/AudioChecks.h"
#include "shell/OrrinvaleParameterIds.h"
#include "tests/plugin/MidiFloodPlayers.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace
{
const auto* const demoHome = ::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment());

using namespace midiflood;

// Plays `events` in one block and expects nothing allocated on the way: neither through operator
// new nor through malloc, calloc or realloc (JUCE's buffers, the VST2 wrapper's outgoing list).
void expectPlayedWithoutAllocating (Player& player, const std::vector<FloodEvent>& events, float** outputs)
{
    player.send (events);
    const testsupport::AllocationCounter allocations;
    player.process (outputs);
    EXPECT_EQ (allocations.count(), 0);
    EXPECT_EQ (allocations.frees(), 0);
    if (testsupport::mallocsCounted())
    {
        EXPECT_EQ (allocations.mallocs(), 0);
    }
}

// Blocks until the tape, which loads on the plug-in's message thread, sounds; then all notes off.
void waitUntilSounding (Player& player, float** outputs)
{
    ASSERT_TRUE (testsupport::waitUntil (
        [&]
        {
            player.send ({ { 0, { 0x90, 60, 100 } } });
            player.process (outputs);
            return *std::max_element (outputs[0], outputs[0] + blockFrames) > 0.0f;
        }));
    player.send ({ { 0, { 0xb0, 123, 0 } } });
    player.process (outputs);
    player.takeEcho();
}

// A block of `events` events is taken and played with no allocation; past the room a wrapper has
// (116,508 events of three bytes), the rest are dropped and the log says how many.
void expectFloodsPlayed (Player& player)
{
    std::vector<float> left (blockFrames), right (blockFrames);
    float* outputs[] = { left.data(), right.data() };
    waitUntilSounding (player, outputs);
    ASSERT_FALSE (::testing::Test::HasFatalFailure());

    struct Case
    {
        int events;
        const char* logged; // nullptr: nothing dropped
    };
    for (const auto& c : { Case { 100000, nullptr }, Case { 120000, "dropped 3492 MIDI events" } })
    {
        SCOPED_TRACE (c.events);
        const auto events = flood (c.events);
        CapturedStderr log;
        expectPlayedWithoutAllocating (player, events, outputs);
        EXPECT_GT (*std::max_element (left.begin(), left.end()), 0.0f) << "the last note did not sound";
        player.send ({ { 0, { 0xb0, 123, 0 } } });
        player.process (outputs);

        if (c.logged != nullptr)
            EXPECT_TRUE (testsupport::waitUntil ([&] { return log.peek().contains (c.logged); })) << log.peek();
        else
            EXPECT_FALSE (log.finish().contains ("dropped")) << "nothing was to be dropped";
    }
}

// The block's input goes out again, its first 2,048 events in their order; what is past that
// bound is not sent, and the log says so once, with how many were left out of the first block.
void expectOutputBounded (Player& player)
{
    constexpr int bound = 2048;
    std::vector<float> left (blockFrames), right (blockFrames);
    float* outputs[] = { left.data(), right.data() };
    waitUntilSounding (player, outputs);
    ASSERT_FALSE (::testing::Test::HasFatalFailure());

    CapturedStderr log;
    for (const int events : { 1, bound, bound + 1, 100000 })
    {
        SCOPED_TRACE (events);
        const auto flooded = flood (events);
        expectPlayedWithoutAllocating (player, flooded, outputs);
        const auto echo = player.takeEcho();
        const auto& last = flooded[(size_t) std::min (events, bound) - 1];
        EXPECT_EQ (echo.events, std::min (events, bound));
        EXPECT_EQ (echo.frame, last.frame);
        EXPECT_EQ (echo.status, last.bytes[0]);
        EXPECT_EQ (echo.key, last.bytes[1]);
        player.send ({ { 0, { 0xb0, 123, 0 } } });
        player.process (outputs);
        player.takeEcho();
        if (events == bound)
        {
            EXPECT_FALSE (log.peek().contains ("did not pass on")) << log.peek();
        }
        if (events == bound + 1)
        {
            EXPECT_TRUE (testsupport::waitUntil ([&] { return log.peek().contains ("did not pass on 1 MIDI events"); })) << log.peek();
        }
    }

    // A block past the input's room is said at the next service tick, and by then the output's
    // line has not come again.
    player.send (flood (120000));
    player.process (outputs);
    EXPECT_TRUE (testsupport::waitUntil ([&] { return log.peek().contains ("dropped 3492 MIDI events"); })) << log.peek();
    const auto text = log.finish();
    EXPECT_EQ (text.indexOf ("did not pass on"), text.lastIndexOf ("did not pass on")) << text;
}

// Each format's player, made as its host makes it, for a check run alike in both.
struct Format
{
    void (*withPlayer) (void (*check) (Player&));
};

void withVst2Player (void (*check) (Player&))
{
    rawhost::Library library (ORRINVALE_VST2);
    ASSERT_TRUE (library.isLoaded()) << library.getError();
    Vst2Player player (library);
    ASSERT_NE (player.host.effect, nullptr);
    check (player);
}

void withVst3Player (void (*check) (Player&))
{
    Vst3Player player (ORRINVALE_VST3);
    ASSERT_NE (player.processor, nullptr) << player.instance.error;
    check (player);
}

const Format vst2 { withVst2Player }, vst3 { withVst3Player };

[[maybe_unused]] const bool floods = formatcases::registerCase<Format> (
    "OrrinvaleMidiBlocks", [] (const Format& format) { format.withPlayer (expectFloodsPlayed); },
    { { "Vst2BlocksOfManyEventsPlayWithoutAllocating", vst2 }, { "Vst3BlocksOfManyEventsPlayWithoutAllocating", vst3 } }, __FILE__,
    __LINE__);

[[maybe_unused]] const bool bounded = formatcases::registerCase<Format> (
    "OrrinvaleMidiBlocks", [] (const Format& format) { format.withPlayer (expectOutputBounded); },
    { { "Vst2OutputIsBoundedWithoutAllocating", vst2 }, { "Vst3OutputIsBoundedWithoutAllocating", vst3 } }, __FILE__, __LINE__);

// A VST2 host automates by setting values from its audio thread: a thread new to the library sets
// one and plays a block without allocating: nothing the library keeps per thread is made there (a
// library's thread-local block is malloc'ed for a thread at its first touch).
TEST (OrrinvaleMidiBlocks, Vst2ValueSetOnANewAudioThreadAllocatesNothing)
{
    rawhost::Library library (ORRINVALE_VST2);
    ASSERT_TRUE (library.isLoaded()) << library.getError();
    Vst2Player player (library);
    ASSERT_NE (player.host.effect, nullptr);
    std::vector<float> left (blockFrames), right (blockFrames);
    float* outputs[] = { left.data(), right.data() };
    waitUntilSounding (player, outputs);
    ASSERT_FALSE (::testing::Test::HasFatalFailure());

    long allocated = -1, mallocs = -1;
    std::thread audio (
        [&]
        {
            auto* effect = player.host.effect;
            float* inputs[] = { nullptr, nullptr };
            const testsupport::AllocationCounter allocations;
            effect->setParameter (effect, OrrinvaleParameter::cutoff, 0.25f);
            effect->processReplacing (effect, inputs, outputs, blockFrames);
            allocated = allocations.count();
            mallocs = allocations.mallocs();
        });
    audio.join();

    EXPECT_EQ (allocated, 0);
    if (testsupport::mallocsCounted())
    {
        EXPECT_EQ (mallocs, 0);
    }
    EXPECT_FLOAT_EQ (player.host.effect->getParameter (player.host.effect, OrrinvaleParameter::cutoff), 0.25f);
}

// A sysex the VST2 host sent comes back whole, without the wrapper copying it on the audio thread.
TEST (OrrinvaleMidiBlocks, Vst2SysexGoesOutWithoutAllocating)
{
    rawhost::Library library (ORRINVALE_VST2);
    ASSERT_TRUE (library.isLoaded()) << library.getError();
    Vst2Player player (library);
    ASSERT_NE (player.host.effect, nullptr);
    std::vector<float> left (blockFrames), right (blockFrames);
    float* outputs[] = { left.data(), right.data() };
    waitUntilSounding (player, outputs);
    ASSERT_FALSE (::testing::Test::HasFatalFailure());

    char dump[] = { '\xf0', 0x7e, 0x7f, 0x06, 0x01, '\xf7' };
    for (int round = 0; round < 2; ++round) // the second reuses the list's entry the first lent out
    {
        rawhost::RawSysexEvent sysex {
            rawhost::sysexEventType, (int32_t) sizeof (rawhost::RawSysexEvent), 7, 0, sizeof (dump), 0, dump, 0
        };
        rawhost::RawMidiEvent note { 1, 32, 3, 0, 0, 0, { 0x90, 64, 100, 0 }, 0, 0, 0, 0 };
        rawhost::RawEvents list { 2, 0, { &note, &sysex } };
        player.host.effect->dispatcher (player.host.effect, rawhost::opProcessEvents, 0, 0, &list, 0.0f);
        float* inputs[] = { nullptr, nullptr };
        const testsupport::AllocationCounter allocations;
        player.host.effect->processReplacing (player.host.effect, inputs, outputs, blockFrames);
        EXPECT_EQ (allocations.count(), 0);
        if (testsupport::mallocsCounted())
        {
            EXPECT_EQ (allocations.mallocs(), 0);
        }

        EXPECT_EQ (player.host.takeHandedEvents(), 2);
        const auto& last = player.host.lastHandedEvent();
        EXPECT_EQ (last.type, rawhost::sysexEventType);
        EXPECT_EQ (last.deltaFrames, 7);
        ASSERT_EQ (last.size, (int) sizeof (dump));
        EXPECT_EQ (std::memcmp (last.bytes, dump, sizeof (dump)), 0);
    }
}
// A sysex the VST3 host sent is taken and comes back whole, without JUCE's conversion making a
// message of it on the audio thread.
TEST (OrrinvaleMidiBlocks, Vst3SysexGoesInAndOutWithoutAllocating)
{
    Vst3Player player (ORRINVALE_VST3);
    ASSERT_NE (player.processor, nullptr) << player.instance.error;
    std::vector<float> left (blockFrames), right (blockFrames);
    float* outputs[] = { left.data(), right.data() };
    waitUntilSounding (player, outputs);
    ASSERT_FALSE (::testing::Test::HasFatalFailure());

    const uint8_t dump[] = { 0x7e, 0x7f, 0x06, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55 };
    Steinberg::Vst::Event sysex {};
    sysex.type = Steinberg::Vst::Event::kDataEvent;
    sysex.sampleOffset = 7;
    sysex.data = { sizeof (dump), Steinberg::Vst::DataEvent::kMidiSysEx, dump };
    player.list.events.reserve (4);
    for (int round = 0; round < 2; ++round)
    {
        player.list.events.assign (1, sysex);
        const testsupport::AllocationCounter allocations;
        player.process (outputs);
        EXPECT_EQ (allocations.count(), 0);
        if (testsupport::mallocsCounted())
        {
            EXPECT_EQ (allocations.mallocs(), 0);
        }

        ASSERT_EQ (player.output.events.size(), 1u);
        const auto& out = player.output.events.front();
        EXPECT_EQ (out.type, Steinberg::Vst::Event::kDataEvent);
        EXPECT_EQ (out.sampleOffset, 7);
        ASSERT_EQ (out.data.size, sizeof (dump));
        EXPECT_EQ (std::memcmp (out.data.bytes, dump, sizeof (dump)), 0);
        player.takeEcho();
    }
}

// A host's lists that claim more entries than they give: `claimed`, of which the first `given` are
// served and every other read is refused (an event not given, a queue of changes null, a point
// not given). Every read is counted.
struct ClaimingLists final : Steinberg::Vst::IEventList, Steinberg::Vst::IParameterChanges, Steinberg::Vst::IParamValueQueue
{
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    // IEventList: note-ons.
    Steinberg::int32 PLUGIN_API getEventCount() override { return events.claimed; }
    Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index, Steinberg::Vst::Event& e) override
    {
        ++events.reads;
        if (index < 0 || index >= events.given)
            return Steinberg::kResultFalse;
        e = {};
        e.type = Steinberg::Vst::Event::kNoteOnEvent;
        e.noteOn = { 0, (Steinberg::int16) (60 + index), 0.0f, 0.8f, 0, -1 };
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API addEvent (Steinberg::Vst::Event&) override { return Steinberg::kResultFalse; }

    // IParameterChanges: every queue given is this one.
    Steinberg::int32 PLUGIN_API getParameterCount() override { return queues.claimed; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        ++queues.reads;
        return index >= 0 && index < queues.given ? this : nullptr;
    }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, Steinberg::int32&) override
    {
        return nullptr;
    }

    // IParamValueQueue: points of `id`.
    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return points.claimed; }
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, Steinberg::Vst::ParamValue& value) override
    {
        ++points.reads;
        if (index < 0 || index >= points.given)
            return Steinberg::kResultFalse;
        offset = index;
        value = 0.5;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override
    {
        return Steinberg::kResultFalse;
    }

    struct Entries
    {
        Steinberg::int32 claimed = 0, given = 0;
        long long reads = 0;
    };
    Entries events, queues, points;
    Steinberg::Vst::ParamID id = Steinberg::Vst::kNoParamId;
};

// A host's lists claiming far more entries than they give (INT_MAX: a read of each kept the block
// busy for most of a minute) are read up to the first entry they refuse, and the block plays: an
// event list, a list of parameter changes, and the points of a MIDI controller's changes.
TEST (OrrinvaleMidiBlocks, Vst3ListsAreReadUpToTheFirstEntryTheyRefuse)
{
    Vst3Player player (ORRINVALE_VST3);
    ASSERT_NE (player.processor, nullptr) << player.instance.error;
    Steinberg::Vst::ParamID modulation = Steinberg::Vst::kNoParamId;
    ASSERT_NE (player.instance.midiMapping, nullptr);
    ASSERT_EQ (player.instance.midiMapping->getMidiControllerAssignment (0, 0, 1, modulation), Steinberg::kResultTrue);

    constexpr Steinberg::int32 most = std::numeric_limits<Steinberg::int32>::max();
    enum class Claims
    {
        events,
        queues,
        points
    };
    const struct
    {
        const char* name;
        Claims claims;
    } cases[] = { { "events", Claims::events }, { "parameter changes", Claims::queues }, { "a controller's points", Claims::points } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ClaimingLists lists;
        lists.id = modulation;
        lists.events = { c.claims == Claims::events ? most : 2, 2 };
        lists.queues = { c.claims == Claims::queues ? most : 1, 1 };
        lists.points = { c.claims == Claims::points ? most : 2, 2 };
        auto& claiming = c.claims == Claims::events ? lists.events : c.claims == Claims::queues ? lists.queues : lists.points;

        std::vector<float> left (blockFrames), right (blockFrames);
        float* channels[] = { left.data(), right.data() };
        Steinberg::Vst::AudioBusBuffers out {};
        out.numChannels = 2;
        out.channelBuffers32 = channels;
        Steinberg::Vst::ProcessData data {};
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = blockFrames;
        data.numOutputs = 1;
        data.outputs = &out;
        data.inputEvents = &lists;
        data.inputParameterChanges = &lists;
        EXPECT_EQ (player.processor->process (data), Steinberg::kResultTrue);
        EXPECT_EQ (claiming.reads, claiming.given + 1) << "read on past the first entry refused";
    }
}

// A host's script, block by block: the events it sends, and whether the instrument is bypassed.
struct ScriptBlock
{
    std::vector<FloodEvent> events;
    bool bypassed = false;
};
using Script = std::vector<ScriptBlock>;

FloodEvent noteOn (int key) { return { 0, { 0x90, (uint8_t) key, 100 } }; }
FloodEvent noteOff (int key) { return { 0, { 0x80, (uint8_t) key, 0 } }; }
FloodEvent controller (int number, int value) { return { 0, { 0xb0, (uint8_t) number, (uint8_t) value } }; }

float peakOf (const std::vector<float>& left, const std::vector<float>& right)
{
    float peak = 0.0f;
    for (const auto* channel : { &left, &right })
        for (const auto s : *channel)
            peak = std::max (peak, std::abs (s));
    return peak;
}

// A chord held, the instrument bypassed, then `during` sent while bypassed; bypass ends 100
// blocks (about a second) later.
Script chordThenBypassed (std::vector<FloodEvent> before, std::vector<FloodEvent> during)
{
    Script script (140);
    script[0].events = { noteOn (60), noteOn (64), noteOn (67) };
    script[10].events = std::move (before);
    for (size_t b = 20; b < 120; ++b)
        script[b].bypassed = true;
    script[22].events = std::move (during);
    return script;
}

// Bypass switched every block while keys come and go: each key is let go five blocks after it was
// pressed, in a bypassed block when it was pressed in a played one and the other way round.
Script bypassToggledEveryBlock()
{
    Script script (300);
    for (int b = 0; b < (int) script.size(); ++b)
    {
        script[(size_t) b].bypassed = b % 2 == 1 && b < 280;
        if (b % 9 == 0 && b < 260)
            script[(size_t) b].events.push_back (noteOn (48 + (b / 9) % 24));
        if (b % 9 == 5 && b < 265)
            script[(size_t) b].events.push_back (noteOff (48 + (b / 9) % 24));
    }
    return script;
}

class Bypassing
{
public:
    explicit Bypassing (Player& p) : player (p) {}

    // The tape loads on the plug-in's message thread: blocks until a note sounds, then silence.
    void waitUntilPlaying()
    {
        ASSERT_TRUE (testsupport::waitUntil (
            [&]
            {
                player.send ({ noteOn (60) });
                player.process (outputs);
                return peakOf (left, right) > 0.0f;
            }));
        silence();
    }

    // Everything let go, then blocks until the release and the effects' tails have died away.
    void silence()
    {
        player.send ({ controller (64, 0), controller (123, 0) });
        int quiet = 0;
        for (int block = 0; block < 20000 && quiet < 50; ++block)
        {
            player.process (outputs);
            quiet = peakOf (left, right) < 1.0e-4f ? quiet + 1 : 0;
        }
        ASSERT_EQ (quiet, 50) << "the instrument never fell silent";
    }

    // Plays the script (the host switches bypass where a block's differs from the one before),
    // then blocks of nothing: the loudest sample of the script's blocks, and of those from
    // `tailFrom` to `tailTo` after its end.
    std::pair<float, float> play (const Script& script, bool withBypass)
    {
        const int length = (int) script.size();
        float during = 0.0f, tail = 0.0f;
        bool bypassed = false;
        for (int b = 0; b < length + tailTo; ++b)
        {
            const bool wanted = withBypass && b < length && script[(size_t) b].bypassed;
            if (wanted != bypassed)
                player.bypass (bypassed = wanted);
            if (b < length)
                player.send (script[(size_t) b].events);
            player.process (outputs);
            const auto peak = peakOf (left, right);
            if (b < length)
                during = std::max (during, peak);
            else if (b >= length + tailFrom)
                tail = std::max (tail, peak);
        }
        return { during, tail };
    }

    static constexpr int tailFrom = 50, tailTo = 100;

private:
    Player& player;
    std::vector<float> left = std::vector<float> (blockFrames), right = std::vector<float> (blockFrames);
    float* outputs[2] = { left.data(), right.data() };
};

// What was let go while the host bypassed the instrument stays let go once bypass ends: after the
// script the instrument sounds no louder than when the same script played with no bypass at all.
void expectBypassLetsGo (Player& player)
{
    Bypassing bypassing (player);
    bypassing.waitUntilPlaying();

    struct Case
    {
        const char* name;
        Script script;
    };
    const Case cases[] = {
        { "a chord let go while bypassed", chordThenBypassed ({}, { noteOff (60), noteOff (64), noteOff (67) }) },
        { "the pedal let go while bypassed",
          chordThenBypassed ({ controller (64, 127), noteOff (60), noteOff (64), noteOff (67) }, { controller (64, 0) }) },
        { "all notes off while bypassed", chordThenBypassed ({}, { controller (123, 0) }) },
        { "bypass switched every block while keys come and go", bypassToggledEveryBlock() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto unbypassed = bypassing.play (c.script, false);
        bypassing.silence();
        const auto bypassed = bypassing.play (c.script, true);
        bypassing.silence();

        EXPECT_GT (unbypassed.first, 0.05f) << "the script sounds nothing";
        EXPECT_LT (unbypassed.second, 0.01f) << "the script's notes ring on without any bypass";
        EXPECT_LT (bypassed.second, 0.01f) << "notes let go while bypassed sound after it (" << unbypassed.second << " without bypass)";
    }
}

TEST (OrrinvaleBypass, Vst2NotesLetGoWhileBypassedStaySilent)
{
    rawhost::Library library (ORRINVALE_VST2);
    ASSERT_TRUE (library.isLoaded()) << library.getError();
    Vst2Player player (library);
    ASSERT_NE (player.host.effect, nullptr);
    expectBypassLetsGo (player);
}

TEST (OrrinvaleBypass, Vst3NotesLetGoWhileBypassedStaySilent)
{
    Vst3Player player (ORRINVALE_VST3);
    ASSERT_NE (player.processor, nullptr) << player.instance.error;
    ASSERT_NE (player.bypassId, Steinberg::Vst::kNoParamId) << "the controller names no bypass parameter";
    expectBypassLetsGo (player);
}
} // namespace
