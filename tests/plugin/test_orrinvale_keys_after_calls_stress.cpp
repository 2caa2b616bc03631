// Keys a host plays right after it restores a state, picks a program or sets "Tape", through the
// raw entry points of both formats in real time (blocks of 512 at 48 kHz, paced as a sound card
// paces them): whatever thread made the call and whatever came before, each key sounds, at once
// when the sound is ready, else as soon as it is, in the order played, and for as long as it is
// held. A key is heard when its block's peak is. Hosts that make their calls on the thread that
// renders (a one-thread host, a VST3 host's automation, a VST2 host's setParameter between blocks)
// and a host whose worker thread got the id of an audio thread that had ended.
#include "shell/OrrinvaleParameterIds.h"
#include "shell/SoundReadiness.h"
#include "tests/plugin/CapturedStderr.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/FormatCases.h"
#include "tests/plugin/MidiFloodPlayers.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/plugin/StateChunk.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iterator>
#include <memory>
#include <pthread.h>
#include <thread>
#include <vector>

namespace
{
const auto* const demoHome = ::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment());

namespace P = OrrinvaleParameter;
using midiflood::blockFrames;

constexpr float heardPeak = 1.0e-3f;
constexpr float silentPeak = 1.0e-4f;
// A key still heard this long after the instrument said its sound was ready (a load's release of
// every voice is over by then) is held as long as it is down.
constexpr int heldBlocks = 10;

// The value of "Tape" that picks tape t (0-5), on its step's grid.
float tapeValue (int t) { return (float) t / 5.0f; }

// One instance a host plays in real time; every call on the calling thread.
struct KeyHost
{
    virtual ~KeyHost() = default;
    virtual bool isReady() const = 0;
    // A "Tape" change for the next block, as a host makes it on the thread that renders: VST3
    // automation inside the block, VST2 setParameter just before it.
    virtual void tapeInNextBlock (float value) = 0;
    // A program change made on the thread that renders, between its blocks: VST2 effSetProgram,
    // VST3 the controller's program parameter (the processor's copy of it, sent inside a block,
    // changes nothing: a host sends the controller its change too).
    void programWhereRendered (int program) { pickProgram (program); }
    // A host's own calls.
    virtual void setTape (float value) = 0;
    virtual void pickProgram (int program) = 0;
    virtual std::vector<uint8_t> state() = 0;
    virtual void restore (const std::vector<uint8_t>& state) = 0;
    // The instrument's answer: its last block found no tape, program or state loading or waiting,
    // and no MIDI waiting for one.
    virtual bool soundReady() = 0;

    // One block, a key pressed (on) or let go (off) at its start when given; its peak. Paced as
    // real time: the instrument's service timer runs beside the blocks as it does in a host.
    float block (int on = -1, int off = -1)
    {
        std::vector<midiflood::FloodEvent> events;
        if (off >= 0)
            events.push_back ({ 0, { 0x80, (uint8_t) off, 0 } });
        if (on >= 0)
            events.push_back ({ 0, { 0x90, (uint8_t) on, 100 } });
        return blockWith (events);
    }

    float blockWith (const std::vector<midiflood::FloodEvent>& events)
    {
        player().send (events);
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        float* outputs[] = { left.data(), right.data() };
        player().process (outputs);
        std::this_thread::sleep_for (std::chrono::microseconds (1000000 * blockFrames / 48000));
        float peak = 0.0f;
        for (const auto* channel : { &left, &right })
            for (const float s : *channel)
                peak = std::max (peak, std::abs (s));
        return peak;
    }

    virtual midiflood::Player& player() = 0;
    std::vector<float> left = std::vector<float> (blockFrames), right = std::vector<float> (blockFrames);
};

struct Vst2KeyHost final : KeyHost
{
    Vst2KeyHost() : library (ORRINVALE_VST2), vst2 (library) {}

    bool isReady() const override { return vst2.host.effect != nullptr; }
    void tapeInNextBlock (float value) override { vst2.host.setParameter (P::tape, value); }
    void setTape (float value) override { vst2.host.setParameter (P::tape, value); }
    void pickProgram (int program) override { vst2.host.dispatch ("effSetProgram", rawhost::opSetProgram, 0, program); }
    std::vector<uint8_t> state() override { return vst2.host.getChunk(); }
    void restore (const std::vector<uint8_t>& s) override { vst2.host.setChunk (s); }
    bool soundReady() override
    {
        const auto answer = vst2.host.dispatch ("effVendorSpecific", rawhost::opVendorSpecific, soundreadiness::vst2Index);
        EXPECT_NE (answer, 0) << "the instrument does not say whether its sound is ready";
        return answer == soundreadiness::ready;
    }
    midiflood::Player& player() override { return vst2; }

    rawhost::Library library;
    midiflood::Vst2Player vst2;
};

struct Vst3KeyHost final : KeyHost
{
    Vst3KeyHost() : module (rawhost::vst3LibraryIn (ORRINVALE_VST3).c_str()), vst3 (ORRINVALE_VST3)
    {
        if (vst3.instance.controller != nullptr)
            parameters = rawhost::listParameters (*vst3.instance.controller);
    }

    bool isReady() const override { return vst3.processor != nullptr && parameters.ids.size() > (size_t) P::tape; }
    void tapeInNextBlock (float value) override { vst3.changes.add (parameters.ids[P::tape], value); }
    void setTape (float value) override { vst3.instance.controller->setParamNormalized (parameters.ids[P::tape], value); }
    void pickProgram (int program) override
    {
        vst3.instance.controller->setParamNormalized (parameters.programId, (double) program / parameters.programSteps);
    }
    std::vector<uint8_t> state() override
    {
        rawhost::MemoryStream saved;
        EXPECT_EQ (vst3.instance.component->getState (&saved), Steinberg::kResultOk);
        return saved.data;
    }
    // The component restores, then the controller is put in step, as a host restores a session.
    void restore (const std::vector<uint8_t>& s) override
    {
        rawhost::MemoryStream forComponent (s), forController (s);
        EXPECT_EQ (vst3.instance.component->setState (&forComponent), Steinberg::kResultOk);
        vst3.instance.controller->setComponentState (&forController);
    }
    // Asked through the module's entry for tests, of the component the host holds.
    bool soundReady() override
    {
        const auto entry = module.find<soundreadiness::Vst3Entry> (soundreadiness::vst3EntryName);
        const auto answer = entry != nullptr ? entry (vst3.instance.component) : 0;
        if (answer == 0)
        {
            ADD_FAILURE() << "the instrument does not say whether its sound is ready";
            return true;
        }
        return answer == soundreadiness::ready;
    }
    midiflood::Player& player() override { return vst3; }

    rawhost::Library module; // the instance's own, held once more: outlives it
    midiflood::Vst3Player vst3;
    rawhost::Vst3Parameters parameters;
};

using MakeHost = std::unique_ptr<KeyHost> (*)();
const MakeHost vst2 = []() -> std::unique_ptr<KeyHost> { return std::make_unique<Vst2KeyHost>(); };
const MakeHost vst3 = []() -> std::unique_ptr<KeyHost> { return std::make_unique<Vst3KeyHost>(); };

// Blocks from the one that presses the key (1) until one is heard; 0: none up to the hang limit.
int blocksUntilHeard (KeyHost& host, int key)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (testsupport::hangLimitMs);
    for (int b = 1; std::chrono::steady_clock::now() < end; ++b)
        if (host.block (b == 1 ? key : -1) > heardPeak)
            return b;
    return 0;
}

// Every block is heard while the key stays down, until the instrument says its sound is ready
// (a load that ends later would release the key), and heldBlocks more after that.
bool heardWhileHeld (KeyHost& host)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (testsupport::hangLimitMs);
    while (! host.soundReady())
    {
        if (std::chrono::steady_clock::now() >= end)
        {
            ADD_FAILURE() << "the sound never became ready";
            return false;
        }
        if (host.block() <= heardPeak)
            return false;
    }
    for (int b = 0; b < heldBlocks; ++b)
        if (host.block() <= heardPeak)
            return false;
    return true;
}

// Lets the key go; true once a block is silent (a key that never ends is a stuck note).
bool endsOnceLetGo (KeyHost& host, int key)
{
    host.block (-1, key);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (testsupport::hangLimitMs);
    while (std::chrono::steady_clock::now() < end)
        if (host.block() < silentPeak)
            return true;
    return false;
}

// A key pressed now: heard (within `within` blocks, when given), held, and let go.
void expectKeyHeard (KeyHost& host, int key, int within = 0)
{
    const int heard = blocksUntilHeard (host, key);
    EXPECT_GT (heard, 0) << "never heard";
    if (within > 0)
    {
        EXPECT_LE (heard, within);
    }
    if (heard > 0)
    {
        EXPECT_TRUE (heardWhileHeld (host)) << "cut off while held";
    }
    EXPECT_TRUE (endsOnceLetGo (host, key));
}

//==============================================================================
// A one-thread host: tapes 2 to 6 picked in turn on the thread that renders, each key heard, then
// the session's first state restored there and a key pressed at once.
void keyRightAfterARestoreOnTheRenderingThread (const MakeHost& make)
{
    const auto host = make();
    ASSERT_TRUE (host->isReady());
    host->block();
    const auto first = host->state();
    ASSERT_EQ (statechunk::payloadValues (juce::MemoryBlock (first.data(), first.size())).at (P::tape), 0.0f);
    {
        SCOPED_TRACE ("the first tape");
        expectKeyHeard (*host, 60);
    }
    for (int t = 1; t <= 5; ++t)
    {
        SCOPED_TRACE ("tape " + std::to_string (t + 1));
        host->tapeInNextBlock (tapeValue (t));
        expectKeyHeard (*host, 60 + t);
    }

    host->restore (first);
    SCOPED_TRACE ("the key right after the restore");
    expectKeyHeard (*host, 67);
}

[[maybe_unused]] const bool restores = formatcases::registerCase<MakeHost> (
    "OrrinvaleKeysAfterCalls", keyRightAfterARestoreOnTheRenderingThread,
    { { "Vst2KeyRightAfterARestoreOnTheRenderingThreadSounds", vst2 }, { "Vst3KeyRightAfterARestoreOnTheRenderingThreadSounds", vst3 } },
    __FILE__, __LINE__);

//==============================================================================
// A "Tape" change on the thread that renders, then a key some blocks later: before the tape has
// loaded, while its content streams in, and after. A key let go before its sound is ready plays in
// the order played: it sounds, then ends.
void keysAfterATapeChangeOnTheRenderingThread (const MakeHost& make)
{
    struct Case
    {
        int blocksAfter;
        bool letGoAtOnce;
    };
    const Case cases[] = { { 0, false },  { 4, false },  { 9, false },  { 14, false }, { 20, false },
                           { 26, false }, { 32, false }, { 40, false }, { 1, true } };

    const auto host = make();
    ASSERT_TRUE (host->isReady());
    ASSERT_GT (blocksUntilHeard (*host, 60), 0) << "the first tape";
    ASSERT_TRUE (endsOnceLetGo (*host, 60));

    int tape = 0;
    for (const auto& c : cases)
    {
        tape = (tape + 1) % 6;
        SCOPED_TRACE ("tape " + std::to_string (tape + 1) + ", a key " + std::to_string (c.blocksAfter) + " blocks after"
                      + (c.letGoAtOnce ? ", let go in the next block" : ""));
        host->tapeInNextBlock (tapeValue (tape));
        for (int b = 0; b < c.blocksAfter; ++b)
            host->block();
        const int key = 60 + tape;
        if (! c.letGoAtOnce)
        {
            expectKeyHeard (*host, key);
            continue;
        }
        host->block (key);
        host->block (-1, key);
        EXPECT_TRUE (testsupport::waitUntil ([&] { return host->block() > heardPeak; })) << "never heard";
        // Cannot fail on a note-off lost or played before its note-on: the key falls silent once its tape runs out (2.5 s).
        EXPECT_TRUE (testsupport::waitUntil ([&] { return host->block() < silentPeak; })) << "it never ended";
    }
}

// More events than wait while a tape loads: the host's log says how many were dropped, and every
// key ends: once the last key is let go, the output falls silent.
void eventsPastTheBoundAreToldOnTheLog (const MakeHost& make)
{
    constexpr int held = 256, sent = 300;
    const auto host = make();
    ASSERT_TRUE (host->isReady());
    ASSERT_GT (blocksUntilHeard (*host, 60), 0) << "the first tape";
    ASSERT_TRUE (endsOnceLetGo (*host, 60));

    CapturedStderr log;
    // In the block that carries the change, which waits for the tape and so is silent. A VST2
    // host's change comes just before its block: a host thread held up there for longer than the
    // instrument takes to call the host stopped has the tape loaded before the block, and the
    // flood plays at once; it is let go, and the tape changed again.
    const auto events = midiflood::flood (sent);
    int tape = 3;
    ASSERT_TRUE (testsupport::waitUntil (
        [&]
        {
            host->tapeInNextBlock (tapeValue (tape));
            if (host->blockWith (events) < heardPeak)
                return true;
            tape = tape == 3 ? 4 : 3;
            endsOnceLetGo (*host, events.back().bytes[1]);
            return false;
        }))
        << "the flood never waited for a tape";
    const auto line = "dropped " + juce::String (sent - held) + " MIDI events played while";
    EXPECT_TRUE (testsupport::waitUntil (
        [&]
        {
            host->block();
            return log.peek().contains (line);
        }))
        << log.peek();

    host->block (-1, events.back().bytes[1]);
    // Cannot fail on a note-off lost past the bound: a key left sounding falls silent once its tape runs out (2.5 s).
    EXPECT_TRUE (testsupport::waitUntil ([&] { return host->block() < silentPeak; })) << "a key left sounding";
}

[[maybe_unused]] const bool tapeChanges = formatcases::registerCase<MakeHost> (
    "OrrinvaleKeysAfterCalls", keysAfterATapeChangeOnTheRenderingThread,
    { { "Vst2KeysAfterATapeChangeOnTheRenderingThreadSound", vst2 }, { "Vst3KeysAfterATapeChangeOnTheRenderingThreadSound", vst3 } },
    __FILE__, __LINE__);

[[maybe_unused]] const bool bound = formatcases::registerCase<MakeHost> (
    "OrrinvaleKeysAfterCalls", eventsPastTheBoundAreToldOnTheLog,
    { { "Vst2EventsPastTheBoundAreToldOnTheLog", vst2 }, { "Vst3EventsPastTheBoundAreToldOnTheLog", vst3 } }, __FILE__, __LINE__);

//==============================================================================
// A key pressed in the block that changes "Tape" and let go early in the block whose start plays
// what waited for the tape: it sounds for that block, then ends. Which block that is varies with
// the machine: each round lets go in the block the round before first heard its key in, or one
// either side, so that some rounds let go in that very block.
void aKeyLetGoAsTheTapeLoadsSounds (const MakeHost& make)
{
    const auto host = make();
    ASSERT_TRUE (host->isReady());
    ASSERT_GT (blocksUntilHeard (*host, 60), 0) << "the first tape";
    ASSERT_TRUE (endsOnceLetGo (*host, 60));

    // At least this many rounds, and more until one let go in the very block (a slow machine, or a
    // sanitizer, moves the load's end by more than a block between rounds), up to the hang limit.
    constexpr int rounds = 24;
    const int shifts[] = { 0, 0, -1, 0, 0, 1, 0, -2, 0, 2 };
    const auto hangAt = std::chrono::steady_clock::now() + std::chrono::milliseconds (testsupport::hangLimitMs);
    int tape = 0, lastHeard = 0, letGoWhereHeard = 0;
    for (int r = 0; r < rounds || (letGoWhereHeard == 0 && std::chrono::steady_clock::now() < hangAt); ++r)
    {
        tape = (tape + 1) % 6;
        const int key = 60 + tape;
        host->tapeInNextBlock (tapeValue (tape));
        // Block 1 presses the key with the change. A VST2 host's change comes before its block,
        // and a loaded machine can have the tape loaded by then: nothing waited, no round.
        if (host->block (key) > heardPeak)
        {
            ASSERT_TRUE (endsOnceLetGo (*host, key));
            continue;
        }
        const int letGo = std::max (2, (lastHeard > 0 ? lastHeard : 8) + shifts[(size_t) r % std::size (shifts)]);
        SCOPED_TRACE ("round " + std::to_string (r) + ", let go at the start of block " + std::to_string (letGo));
        int heardAt = 0;
        for (int b = 2; b <= letGo; ++b)
            if (host->block (-1, b == letGo ? key : -1) > heardPeak && heardAt == 0)
                heardAt = b;
        if (heardAt == 0)
        {
            int b = letGo;
            if (testsupport::waitUntil (
                    [&]
                    {
                        ++b;
                        return host->block() > heardPeak;
                    }))
                heardAt = b;
        }
        EXPECT_GT (heardAt, 0) << "never heard";
        if (heardAt == 0)
            continue;
        letGoWhereHeard += heardAt == letGo ? 1 : 0;
        lastHeard = heardAt;
        EXPECT_TRUE (testsupport::waitUntil ([&] { return host->block() < silentPeak; })) << "it never ended";
    }
    // What the rounds show: some let go in the block that first played the key.
    EXPECT_GT (letGoWhereHeard, 0);
}

[[maybe_unused]] const bool letGoAsLoaded = formatcases::registerCase<MakeHost> (
    "OrrinvaleKeysAfterCalls", aKeyLetGoAsTheTapeLoadsSounds,
    { { "Vst2AKeyLetGoAsTheTapeLoadsSounds", vst2 }, { "Vst3AKeyLetGoAsTheTapeLoadsSounds", vst3 } }, __FILE__, __LINE__);

// Note-ons and their note-offs of one key at a block's start: what waits plays one pair a block (a
// key's note-off waits for the block after its start), so that a few more a block keep full what
// waits. The lowest key, outside every tape's range: no voice, nothing heard, nothing stolen.
std::vector<midiflood::FloodEvent> pairs (int count)
{
    constexpr uint8_t pairKey = 0;
    std::vector<midiflood::FloodEvent> events;
    for (int i = 0; i < count; ++i)
    {
        events.push_back ({ 0, { 0x90, pairKey, 100 } });
        events.push_back ({ 0, { 0x80, pairKey, 0 } });
    }
    return events;
}

// A key pressed while a tape loads, first of more events than wait for it, sounds once the tape has
// loaded; let go while what waited is still full, it still ends: the output falls silent once what
// waited has played.
void aKeyLetGoPastTheBoundEnds (const MakeHost& make)
{
    constexpr int key = 72;
    const auto host = make();
    ASSERT_TRUE (host->isReady());
    ASSERT_GT (blocksUntilHeard (*host, 60), 0) << "the first tape";
    ASSERT_TRUE (endsOnceLetGo (*host, 60));

    auto first = pairs (150);
    first.insert (first.begin(), { 0, { 0x90, (uint8_t) key, 100 } });
    // A VST2 host's change comes before its block, which a loaded machine can let the tape load
    // before: then nothing waited; the keys are let go, and the tape changed again.
    int tape = 3;
    ASSERT_TRUE (testsupport::waitUntil (
        [&]
        {
            host->tapeInNextBlock (tapeValue (tape));
            if (host->blockWith (first) < heardPeak)
                return true;
            tape = tape == 3 ? 4 : 3;
            host->block (-1, key);
            return testsupport::waitUntil ([&] { return host->block() < silentPeak; });
        }))
        << "the keys never waited for a tape";

    // The key is the first event that waited: heard, it has started.
    ASSERT_TRUE (testsupport::waitUntil ([&] { return host->blockWith (pairs (4)) > heardPeak; })) << "never heard";
    auto letGo = pairs (4);
    letGo.push_back ({ 0, { 0x80, (uint8_t) key, 0 } });
    host->blockWith (letGo);

    // What waited plays a pair a block, then the note-off, and the key rings out. (A key whose
    // note-off was lost falls silent too once its tape has run out, 2.5 s after its start with
    // this content, within the effects' tail of a released one: the output cannot tell them apart.)
    ASSERT_TRUE (testsupport::waitUntil (
        [&]
        {
            host->block();
            return host->soundReady();
        }))
        << "what waited never played";
    EXPECT_TRUE (testsupport::waitUntil ([&] { return host->block() < silentPeak; })) << "a key left sounding";
}

[[maybe_unused]] const bool letGoPastTheBound = formatcases::registerCase<MakeHost> (
    "OrrinvaleKeysAfterCalls", aKeyLetGoPastTheBoundEnds,
    { { "Vst2AKeyLetGoPastTheBoundEnds", vst2 }, { "Vst3AKeyLetGoPastTheBoundEnds", vst3 } }, __FILE__, __LINE__);

//==============================================================================
// A program asked for on the thread that renders, with a key pressed in that block, and while it
// waits another asked for on a host thread, beside the blocks: the later ask replaces the earlier,
// and the key, which waited for a program, sounds once it has loaded, for as long as it is down.
// A key heard before the host's ask returned may have sounded before the ask reached the
// instrument, and the ask's load may release it, as a program change does a key it finds down:
// that round is not judged (a loaded machine can load the first program that soon), and rounds go
// on until one kept the key waiting through the host's ask.
void aKeyPressedAsProgramAsksRaceSounds (const MakeHost& make)
{
    const auto host = make();
    ASSERT_TRUE (host->isReady());
    ASSERT_GT (blocksUntilHeard (*host, 60), 0) << "the first program";
    ASSERT_TRUE (endsOnceLetGo (*host, 60));

    constexpr int rounds = 8;
    const auto hangAt = std::chrono::steady_clock::now() + std::chrono::milliseconds (testsupport::hangLimitMs);
    int raced = 0;
    for (int r = 0; r < rounds || (raced == 0 && std::chrono::steady_clock::now() < hangAt); ++r)
    {
        SCOPED_TRACE ("round " + std::to_string (r));
        const int key = 60 + r % 6;
        host->programWhereRendered (1 + r % 2);
        host->block (key);
        std::atomic<bool> asked { false };
        std::thread hostThread (
            [&]
            {
                host->pickProgram (3 + r % 2);
                asked = true;
            });
        bool heardBeforeAsked = false;
        while (! asked)
            heardBeforeAsked = host->block() > heardPeak || heardBeforeAsked;
        hostThread.join();
        if (heardBeforeAsked)
        {
            EXPECT_TRUE (endsOnceLetGo (*host, key));
            continue;
        }
        ++raced;
        EXPECT_TRUE (testsupport::waitUntil ([&] { return host->block() > heardPeak; })) << "never heard";
        EXPECT_TRUE (heardWhileHeld (*host)) << "cut off while held";
        EXPECT_TRUE (endsOnceLetGo (*host, key));
    }
    EXPECT_GT (raced, 0) << "no ask came while the key waited";
}

[[maybe_unused]] const bool racingAsks = formatcases::registerCase<MakeHost> (
    "OrrinvaleKeysAfterCalls", aKeyPressedAsProgramAsksRaceSounds,
    { { "Vst2AKeyPressedAsProgramAsksRaceSounds", vst2 }, { "Vst3AKeyPressedAsProgramAsksRaceSounds", vst3 } }, __FILE__, __LINE__);

//==============================================================================
// A key down when a tape or a program change comes ends there, whichever format and thread made
// the change: the change replaces the sound it plays (a tape's change cuts it, a program's releases
// it). The key played next sounds with the new sound.
void aSoundingKeyEndsAtATapeOrProgramChange (const MakeHost& make)
{
    enum class Change
    {
        tapeWhereRendered,
        tapeOnAHostThread,
        programWhereRendered,
        programOnAHostThread
    };
    const struct
    {
        Change change;
        const char* name;
    } changes[] = { { Change::tapeWhereRendered, "a tape change on the thread that renders" },
                    { Change::tapeOnAHostThread, "a tape change on a host thread" },
                    { Change::programWhereRendered, "a program change on the thread that renders" },
                    { Change::programOnAHostThread, "a program change on a host thread" } };

    const auto host = make();
    ASSERT_TRUE (host->isReady());
    int tape = 0, program = 0;
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.name);
        constexpr int key = 60;
        ASSERT_GT (blocksUntilHeard (*host, key), 0);
        tape = (tape + 1) % 6;
        program = program == 1 ? 2 : 1;
        switch (c.change)
        {
            case Change::tapeWhereRendered: host->tapeInNextBlock (tapeValue (tape)); break;
            case Change::tapeOnAHostThread: std::thread ([&] { host->setTape (tapeValue (tape)); }).join(); break;
            case Change::programWhereRendered: host->programWhereRendered (program); break;
            case Change::programOnAHostThread: std::thread ([&] { host->pickProgram (program); }).join(); break;
        }
        host->block();
        EXPECT_TRUE (testsupport::waitUntil (
            [&]
            {
                host->block();
                return host->soundReady();
            }))
            << "the sound never became ready";
        // Cannot fail on a change that leaves the key sounding: it falls silent once its tape runs out (2.5 s).
        EXPECT_TRUE (testsupport::waitUntil ([&] { return host->block() < silentPeak; })) << "the key sounded on";
        host->block (-1, key);
        expectKeyHeard (*host, key + 2);
    }
}

[[maybe_unused]] const bool keysAtChanges = formatcases::registerCase<MakeHost> (
    "OrrinvaleKeysAfterCalls", aSoundingKeyEndsAtATapeOrProgramChange,
    { { "Vst2ASoundingKeyEndsAtATapeOrProgramChange", vst2 }, { "Vst3ASoundingKeyEndsAtATapeOrProgramChange", vst3 } }, __FILE__, __LINE__);

//==============================================================================
// A host renders on a thread and ends it (a device change, an engine restart), and its next thread
// gets the ended thread's id from glibc. A restore, a program pick or a "Tape" set made there is
// a worker's call: it loads before it returns, and the key played at once, on that thread, sounds
// in its first block, with the new sound, for as long as it is held.
void aThreadWithAnEndedAudioThreadsIdIsAWorker (const MakeHost& make)
{
    enum class Call
    {
        restore,
        program,
        tape
    };
    const struct
    {
        Call call;
        const char* name;
    } calls[] = { { Call::restore, "a restore" }, { Call::program, "a program pick" }, { Call::tape, "a tape set" } };

    for (const auto& c : calls)
    {
        SCOPED_TRACE (c.name);
        const auto host = make();
        ASSERT_TRUE (host->isReady());
        // A state with another tape than the instance has.
        host->setTape (tapeValue (4));
        const auto other = host->state();
        host->setTape (tapeValue (0));

        pthread_t ended {};
        std::thread (
            [&]
            {
                ended = pthread_self();
                expectKeyHeard (*host, 60);
            })
            .join();

        // glibc reuses the stack, and with it the id, of the thread that ended last.
        bool reused = false;
        for (int attempt = 0; attempt < 100 && ! reused; ++attempt)
            std::thread (
                [&]
                {
                    if (! pthread_equal (pthread_self(), ended))
                        return;
                    reused = true;
                    switch (c.call)
                    {
                        case Call::restore: host->restore (other); break;
                        case Call::program: host->pickProgram (2); break;
                        case Call::tape: host->setTape (tapeValue (3)); break;
                    }
                    expectKeyHeard (*host, 64, 1);
                })
                .join();
        ASSERT_TRUE (reused) << "no thread got the ended thread's id";

        const auto after = host->state();
        const auto values = statechunk::payloadValues (juce::MemoryBlock (after.data(), after.size()));
        ASSERT_GT (values.size(), (size_t) P::tape);
        if (c.call == Call::program)
            EXPECT_EQ (statechunk::programIndex (juce::MemoryBlock (after.data(), after.size())), 2);
        else
            EXPECT_FLOAT_EQ (values[P::tape], tapeValue (c.call == Call::restore ? 4 : 3));
    }
}

[[maybe_unused]] const bool reusedIds = formatcases::registerCase<MakeHost> (
    "OrrinvaleKeysAfterCalls", aThreadWithAnEndedAudioThreadsIdIsAWorker,
    { { "Vst2AThreadWithAnEndedAudioThreadsIdIsAWorker", vst2 }, { "Vst3AThreadWithAnEndedAudioThreadsIdIsAWorker", vst3 } }, __FILE__,
    __LINE__);
} // namespace
