// The instrument's real-time rules on the demo content: host changes of "Tape", "Clean" and the
// program from the audio thread cost no allocation there; offline renders finish every load
// before the next block and come out the same every time and at every block size; the host
// hears of every value a restore or program change sets.

#include "tests/support/MessagePump.h"
#include "PluginTestSupport.h"
#include "support/AllocationCounter.h"

#include "engine/Kalix.h"
#include "shell/OrrinvaleParameterIds.h"
#include "shell/OrrinvalePlugin.h"
#include "shell/SoundReadiness.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

// Whether the announcer's timer runs, which only tests ask.
struct PluginWrapperBaseTestAccess
{
    template <typename Dsp>
    static bool announcerRunning (const PluginWrapperBase<Dsp>& p)
    {
        return p.isAnnouncerRunning();
    }
};

namespace
{
namespace P = OrrinvaleParameter;

juce::int64 steadyMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

// The instrument with a clock the test moves (the 50 ms program-change guard reads it). It
// starts at the real clock, which the constructor's own program change used.
class ClockedProcessor : public OrrinvaleProcessor
{
public:
    using OrrinvaleProcessor::OrrinvaleProcessor;
    juce::int64 getMonotonicMillis() const override { return clockMs.load(); }
    std::atomic<juce::int64> clockMs { steadyMillis() };
};

std::unique_ptr<ClockedProcessor> makeProcessor() { return makeInstrumentOf<ClockedProcessor>(); }

using testsupport::pumpUntil;

// Records every value the host is told of, by parameter index.
struct HostValues : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const juce::ScopedLock sl (lock);
        told[index] = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::map<int, float> snapshot() const
    {
        const juce::ScopedLock sl (lock);
        return told;
    }

    juce::CriticalSection lock;
    std::map<int, float> told;
};

struct InstrumentHome : public ::testing::Test
{
    void SetUp() override { writeDemoInstrumentHome (folders, home); }

    ScopedTestFolders folders;
    const juce::File home = folders.root.getChildFile ("Home");
};

// One offline render: MIDI and automation by sample position, in blocks of `block`.
struct Automation
{
    int sample, index;
    float value;
};

std::vector<float> renderOffline (int block, const juce::MidiMessageSequence& notes, const std::vector<Automation>& automation,
                                  int totalSamples, bool messageLoopRuns = false)
{
    auto p = makeProcessor();
    p->setNonRealtime (true);
    p->prepareToPlay (48000.0, block);

    std::vector<float> out;
    out.reserve ((size_t) totalSamples);
    juce::AudioBuffer<float> buffer (2, block);
    for (int start = 0; start < totalSamples; start += block)
    {
        // Automation lands at the start of the block that holds it (as hosts deliver it).
        for (const auto& a : automation)
            if (a.sample >= start && a.sample < start + block)
                p->getParameters()[a.index]->setValue (a.value);

        juce::MidiBuffer midi;
        for (const auto* e : notes)
        {
            const int at = (int) e->message.getTimeStamp();
            if (at >= start && at < start + block)
                midi.addEvent (e->message, at - start);
        }
        p->processBlock (buffer, midi);
        for (int i = 0; i < block && start + i < totalSamples; ++i)
            out.push_back (buffer.getSample (0, i));
        // A host's message thread may run its timers during an export.
        if (messageLoopRuns)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    p->releaseResources();
    return out;
}

// The first sample at or after `from` (and before `to`) that sounds.
int onsetAfter (const std::vector<float>& audio, int from, int to)
{
    for (int i = from; i < std::min (to, (int) audio.size()); ++i)
        if (std::fabs (audio[(size_t) i]) > 1.0e-4f)
            return i;
    return -1;
}

// Runs `whileLoading` on the loading thread, holding the engine, once the next patch has loaded.
struct LoadHookedProcessor : ClockedProcessor
{
    using ClockedProcessor::ClockedProcessor;
    void patchLoaded() override
    {
        ClockedProcessor::patchLoaded();
        if (auto f = std::exchange (whileLoading, nullptr))
            f();
    }
    std::function<void()> whileLoading;
    using OrrinvaleProcessor::heldMidiEventCount;
    using OrrinvaleProcessor::maxHeldMidiEvents;
};

// The host's audio thread: each block rendered when asked, real time.
struct AudioThread
{
    explicit AudioThread (juce::AudioProcessor& p)
        : thread (
            [this, &p]
            {
                juce::AudioBuffer<float> buffer (2, 256);
                std::unique_lock<std::mutex> lock (mutex);
                for (;;)
                {
                    wake.wait (lock, [this] { return quit || asked; });
                    if (quit)
                        return;
                    if (auto call = std::exchange (job, nullptr))
                    {
                        call();
                    }
                    else
                    {
                        p.processBlock (buffer, midi);
                        peak = buffer.getMagnitude (0, 256);
                        midi.clear();
                    }
                    asked = false;
                    wake.notify_all();
                }
            })
    {
    }
    ~AudioThread()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }
    // One block, carrying a key's note-on if given; its peak.
    float block (int key = -1)
    {
        juce::MidiBuffer events;
        if (key >= 0)
            events.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
        return block (events);
    }
    // One block carrying `events`; its peak.
    float block (const juce::MidiBuffer& events)
    {
        std::unique_lock<std::mutex> lock (mutex);
        midi = events;
        asked = true;
        wake.notify_all();
        wake.wait (lock, [this] { return ! asked; });
        return peak;
    }

    // Runs `call` on this thread, as a host calls from its audio thread between blocks.
    void run (std::function<void()> call)
    {
        std::unique_lock<std::mutex> lock (mutex);
        job = std::move (call);
        asked = true;
        wake.notify_all();
        wake.wait (lock, [this] { return ! asked; });
    }

    std::mutex mutex;
    std::condition_variable wake;
    juce::MidiBuffer midi;
    std::function<void()> job;
    bool asked = false, quit = false;
    float peak = 0.0f;
    std::thread thread;
};

// A key's voices still held down, not releasing.
int gatedVoices (Kalix& engine, int key)
{
    int n = 0;
    for (int i = 0; i < engine.getActiveVoiceCount(); ++i)
    {
        const auto& slot = engine.getSlot (i);
        n += slot.key == key && slot.gateKey != 0 && engine.getVoice (slot.voice).state != KalixVoice::releasing;
    }
    return n;
}

// Whether the last block found the sound ready: no load waiting or running, no MIDI waiting.
bool soundReady (ClockedProcessor& p)
{
    return p.handleVstManufacturerSpecific (soundreadiness::vst2Index, 0, nullptr, 0.0f) == soundreadiness::ready;
}
} // namespace

//==============================================================================
TEST_F (InstrumentHome, TapeCleanAndProgramChangesOnTheAudioThreadAllocateNothing)
{
    auto p = makeProcessor();
    ASSERT_GT (p->getNumPrograms(), 3);
    p->prepareToPlay (48000.0, 256);
    ASSERT_TRUE (pumpUntil ([&] { return p->getReloadCountdown() == 0 && ! p->getEngine().isPatchLoadGuardActive(); }));

    long allocations = -1, frees = -1;
    std::atomic<bool> done { false };
    LifetimeAwareAudioThreadEnqueuer<> editor { p->getThreadQueues() };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer notes, none;
            notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
            notes.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 100);
            auto& params = p->getParameters();
            // The first block makes this thread the instrument's audio thread.
            p->processBlock (buffer, none);

            testsupport::AllocationCounter counter;
            p->processBlock (buffer, notes);
            params[P::tape]->setValue (0.5f); // between blocks, as a VST3 host inside its process call
            p->processBlock (buffer, notes);
            params[P::clean]->setValue (1.0f);
            params[P::cutoff]->setValue (0.25f);
            p->processBlock (buffer, none);
            p->clockMs += 100;
            p->setCurrentProgram (1);
            p->processBlock (buffer, notes);
            // Inside a block: through the audio queue, which the block drains first (the task sits in
            // the queue's slot; posting allocates nothing either).
            p->clockMs += 100;
            editor.postToAudioThread (
                [p = p.get()]
                {
                    p->getParameters()[P::tape]->setValueNotifyingHost (1.0f);
                    p->getParameters()[P::clean]->setValueNotifyingHost (0.0f);
                    p->setCurrentProgram (3);
                });
            for (int i = 0; i < 20; ++i)
                p->processBlock (buffer, i % 5 == 0 ? notes : none);
            // Every other parameter, across its range, on the audio thread too.
            for (float v : { 0.0f, 1.0f, 0.37f, 0.81f })
            {
                for (int i = P::firstReapplied; i < P::count; ++i)
                    params[i]->setValue (v);
                p->processBlock (buffer, notes);
                p->processBlock (buffer, none);
            }
            allocations = counter.count();
            frees = counter.frees();
            done = true;
        });

    ASSERT_TRUE (pumpUntil ([&] { return done.load(); }));
    audio.join();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);

    // The message thread then runs the program change the audio thread asked for.
    ASSERT_TRUE (pumpUntil ([&] { return p->getCurrentProgram() == 3 && p->getReloadCountdown() == 0; }));
    // Program 3 is "004-Strings-Tape-Violins 1": tape 0.6 is entry trunc (5.9 * 0.6) = 3.
    EXPECT_FLOAT_EQ (p->getParameters()[P::tape]->getValue(), 0.6f);
    EXPECT_EQ (p->getCurrentPatchName(), "TP03CL00");
    p->releaseResources();
}

TEST_F (InstrumentHome, RestoreFromTheMessageThreadWhileTheAudioThreadPlays)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 128);
    ASSERT_TRUE (pumpUntil ([&] { return p->getReloadCountdown() == 0 && ! p->getEngine().isPatchLoadGuardActive(); }));

    auto other = makeProcessor();
    other->getParameters()[P::tape]->setValue (1.0f);
    other->getParameters()[P::clean]->setValue (1.0f);
    juce::MemoryBlock state;
    other->getStateInformation (state);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 128);
            juce::MidiBuffer midi;
            while (running)
            {
                p->processBlock (buffer, midi);
                ++blocks;
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });
    ASSERT_TRUE (pumpUntil ([&] { return blocks.load() > 4; }));

    // The restore waits for the running block, loads the tape at once, and hands the engine back.
    p->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (p->getCurrentPatchName(), "TP05CL01");
    const int after = blocks.load();
    EXPECT_TRUE (pumpUntil ([&] { return blocks.load() > after + 4; })) << "the audio thread plays on";
    running = false;
    audio.join();
    p->releaseResources();
}

TEST_F (InstrumentHome, OfflineRendersAreTheSameEveryTimeAndAtEveryBlockSize)
{
    // Notes every 0.25 s; "Tape" changes at 0.5 s together with a note, "Cutoff" moves twice.
    // The automation sits on sample positions that start a block at every block size tried.
    juce::MidiMessageSequence notes;
    const int noteStarts[] = { 0, 12000, 24576, 36000, 49152, 60000 };
    for (int i = 0; i < 6; ++i)
    {
        notes.addEvent (juce::MidiMessage::noteOn (1, 57 + 2 * i, (juce::uint8) 110), noteStarts[i]);
        notes.addEvent (juce::MidiMessage::noteOff (1, 57 + 2 * i), noteStarts[i] + 6000);
    }
    notes.sort();
    const std::vector<Automation> automation {
        { 0, P::release, 0.0f }, { 12288, P::cutoff, 0.4f }, { 24576, P::tape, 0.5f }, { 47104, P::cutoff, 0.9f }
    };
    const int total = 72000;

    // No message loop runs: the fresh instance's first tape and the change both load in time.
    const auto first = renderOffline (512, notes, automation, total);
    const auto second = renderOffline (512, notes, automation, total);
    ASSERT_EQ (first.size(), second.size());
    EXPECT_TRUE (first == second) << "an offline bounce is the same every time";
    EXPECT_TRUE (renderOffline (512, notes, automation, total, true) == first) << "also while the message loop runs";

    // The note that starts with the tape change plays the new tape: it sounds as it does when
    // the tape was chosen before the render started (up to the state earlier notes left), and
    // nothing like the old tape.
    auto tapeFromTheStart = automation;
    tapeFromTheStart[2].sample = 0;
    const auto reference = renderOffline (512, notes, tapeFromTheStart, total);
    const std::vector<float> withChange (first.begin() + 24576, first.begin() + 30576);
    const std::vector<float> fromStart (reference.begin() + 24576, reference.begin() + 30576);
    auto noTapeChange = automation;
    noTapeChange.erase (noTapeChange.begin() + 2);
    const auto oldTape = renderOffline (512, notes, noTapeChange, total);
    const std::vector<float> onOldTape (oldTape.begin() + 24576, oldTape.begin() + 30576);
    auto rms = [] (const std::vector<float>& a, const std::vector<float>& b)
    {
        double sum = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
            sum += (a[i] - b[i]) * (a[i] - b[i]);
        return std::sqrt (sum / (double) a.size());
    };
    const std::vector<float> silence (withChange.size(), 0.0f);
    const double level = rms (withChange, silence);
    EXPECT_GT (level, 0.05);
    EXPECT_LT (rms (withChange, fromStart), 0.1 * level);
    EXPECT_GT (rms (withChange, onOldTape), 0.5 * level);

    std::map<int, std::vector<int>> onsets;
    for (int block : { 64, 512, 2048 })
    {
        const auto audio = block == 512 ? first : renderOffline (block, notes, automation, total);
        for (int i = 0; i < 6; ++i)
        {
            // The previous note's release is over by then (release 0).
            const int onset = onsetAfter (audio, noteStarts[i], noteStarts[i] + 2000);
            EXPECT_GE (onset, noteStarts[i]) << "note " << i << " at blocks of " << block << " is not dropped";
            onsets[block].push_back (onset);
        }
    }
    EXPECT_EQ (onsets[64], onsets[512]);
    EXPECT_EQ (onsets[2048], onsets[512]);
}

TEST_F (InstrumentHome, TheHostHearsOfEveryValueAfterConstructionProgramChangeAndRestore)
{
    // The first factory preset plays "Spring Reverb" on, "Reverb Mix" 0.25, and puts "Del Time"
    // 0.5 on its 20-step grid: trunc (19.9 * 0.5) / 19 = 9 / 19; "Sample Poly" 0.5 holds
    // trunc (34.9 * 0.5) / 34 = 17 / 34.
    auto p = makeProcessor();
    HostValues host;
    p->addListener (&host);
    auto& params = p->getParameters();
    EXPECT_FLOAT_EQ (params[P::springReverb]->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (params[P::reverbMix]->getValue(), 0.25f);
    EXPECT_FLOAT_EQ (params[P::delTime]->getValue(), 9.0f / 19.0f);
    EXPECT_FLOAT_EQ (params[P::samplePoly]->getValue(), 17.0f / 34.0f);
    EXPECT_FLOAT_EQ (params[P::samplePoly]->getDefaultValue(), 17.0f / 34.0f);

    // A host that connects after construction is told of every value that is not the default,
    // once it has finished setting up (it plays the instance): not while it is still connecting,
    // preparing included (a host may prepare early in its own set-up), and its announcer falls
    // silent meanwhile.
    ASSERT_TRUE (pumpUntil ([&] { return ! PluginWrapperBaseTestAccess::announcerRunning (*p); }));
    ASSERT_TRUE (testsupport::pumpPosted());
    EXPECT_FALSE (PluginWrapperBaseTestAccess::announcerRunning (*p));
    EXPECT_TRUE (host.snapshot().empty());
    p->prepareToPlay (48000.0, 512);
    p->announceTick();
    EXPECT_TRUE (host.snapshot().empty()) << "told while the host prepares";
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    p->processBlock (block, midi);
    ASSERT_TRUE (pumpUntil ([&] { return host.snapshot().size() >= 2; }));
    p->announcePending();
    auto told = host.snapshot();
    EXPECT_FLOAT_EQ (told[P::springReverb], 1.0f);
    EXPECT_FLOAT_EQ (told[P::reverbMix], 0.25f);
    EXPECT_EQ (told.count (P::delTime), 0u) << "a default is not announced";
    EXPECT_EQ (told.count (P::samplePoly), 0u) << "a default is not announced";

    // A program change tells the host of each value it changed, as stored on its grid, from the
    // message thread once the call has returned.
    const auto heardAfter = [&] (auto&& change)
    {
        std::vector<float> before;
        for (int i = 0; i < P::count; ++i)
            before.push_back (params[i]->getValue());
        host.told.clear();
        change();
        EXPECT_TRUE (host.snapshot().empty()) << "told inside the call";
        std::set<int> changed;
        for (int i = 0; i < P::count; ++i)
            if (params[i]->getValue() != before[(size_t) i])
                changed.insert (i);
        EXPECT_TRUE (pumpUntil ([&] { return host.snapshot().size() >= changed.size(); }));
        p->announcePending();
        const auto heard = host.snapshot();
        std::set<int> indices;
        for (const auto& [index, value] : heard)
        {
            indices.insert (index);
            EXPECT_FLOAT_EQ (value, params[index]->getValue()) << index;
        }
        EXPECT_EQ (indices, changed);
        return heard;
    };
    p->clockMs += 100;
    told = heardAfter ([&] { p->setCurrentProgram (2); }); // "003-Winds-Tape-Flute": Flavor on, timbre 0.34
    EXPECT_FLOAT_EQ (told[P::flavor], 1.0f);
    EXPECT_FLOAT_EQ (told[P::flavorTimbre], 10.0f / 31.0f); // 0.34 is step trunc (31.9 * 0.34) = 10

    // A restore of a state whose "Formant" lies between steps: the host hears the step.
    // trunc (24.9 * 0.3) = 7: 7 / 24.
    juce::MemoryBlock state;
    p->getStateInformation (state);
    const float between = 0.3f;
    std::memcpy (static_cast<char*> (state.getData()) + 8 + KalixOrrinvale::payloadHeaderBytes + 4 * P::formant, &between, 4);
    told = heardAfter ([&] { p->setStateInformation (state.getData(), (int) state.getSize()); });
    EXPECT_FLOAT_EQ (params[P::formant]->getValue(), 7.0f / 24.0f);
    EXPECT_FLOAT_EQ (told[P::formant], 7.0f / 24.0f);
    p->removeListener (&host);
    p->releaseResources();
}

// A host that has rendered on a thread asks there for a program, then restores a state or sets a
// value: the ask, left for the service tick, never replaces what the host did after it, and the
// host's next ask after its restore is not taken for a repeat of the first.
TEST_F (InstrumentHome, WhatAHostDoesAfterItsAskOnTheAudioThreadWins)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 256);
    ASSERT_TRUE (pumpUntil ([&] { return p->getReloadCountdown() == 0 && ! p->getEngine().isPatchLoadGuardActive(); }));
    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    ASSERT_EQ (p->getCurrentProgram(), 0);

    // Each call on a thread that has rendered a block first.
    const auto onAudioThread = [&] (auto&& calls)
    {
        std::thread audio (
            [&]
            {
                juce::AudioBuffer<float> buffer (2, 256);
                juce::MidiBuffer none;
                p->processBlock (buffer, none);
                calls();
            });
        audio.join();
    };
    // Once the service tick has found nothing left to do: the ask has run, or is gone.
    const auto programAfterTheTick = [&]
    {
        EXPECT_TRUE (pumpUntil ([&] { return p->isServiceQuiet(); }));
        return p->getCurrentProgram();
    };

    onAudioThread (
        [&]
        {
            p->clockMs += 100;
            p->setCurrentProgram (2);
            p->setStateInformation (saved.getData(), (int) saved.getSize());
        });
    EXPECT_EQ (programAfterTheTick(), 0);
    juce::MemoryBlock now;
    p->getStateInformation (now);
    EXPECT_EQ (now, saved) << "the restore after the ask";

    onAudioThread (
        [&]
        {
            p->clockMs += 10;
            p->setCurrentProgram (3);
        });
    EXPECT_EQ (programAfterTheTick(), 3) << "the ask after the restore";

    // "003-Winds-Tape-Flute": "Flavor" on, its timbre at step 10 of 31; the host's timbre stays.
    const float timbre = (float) (28.0 / 31.0);
    onAudioThread (
        [&]
        {
            p->clockMs += 100;
            p->setCurrentProgram (2);
            p->getParameters()[P::flavorTimbre]->setValue (timbre);
        });
    EXPECT_EQ (programAfterTheTick(), 2);
    EXPECT_EQ (p->getParameters()[P::flavor]->getValue(), 1.0f);
    EXPECT_EQ (p->getParameters()[P::flavorTimbre]->getValue(), timbre);
    p->releaseResources();
}

// A key a host plays while a restore or a tape load holds the engine (undo, an A/B compare, a
// snapshot recalled while playing, after tape changes that left the restored tape's samples to
// stream in again): its block finds the engine held and stays silent, and the key sounds from the
// first block after the load, as any key after one does.
TEST_F (InstrumentHome, AKeyPlayedWhileARestoreOrTapeLoadHoldsTheEngineSoundsRightAfter)
{
    const auto onHostThread = [] (auto&& call) { std::thread (call).join(); };
    // Blocks from a key's (the first, which carries it, counts 1) until one is heard, up to 64; 0: never.
    const auto blocksUntilHeard = [] (AudioThread& audio, int key)
    {
        for (int b = 1; b <= 64; ++b)
            if (audio.block (b == 1 ? key : -1) > 1.0e-3f)
                return b;
        return 0;
    };

    for (const bool restore : { true, false })
    {
        SCOPED_TRACE (restore ? "a restore" : "a tape load");
        auto p = makeInstrumentOf<LoadHookedProcessor>();
        juce::MemoryBlock first;
        p->getStateInformation (first);
        p->prepareToPlay (48000.0, 256);
        ASSERT_TRUE (pumpUntil ([&] { return p->getReloadCountdown() == 0 && ! p->getEngine().isPatchLoadGuardActive(); }));
        AudioThread audio (*p);
        const int firstKey = blocksUntilHeard (audio, 60);
        EXPECT_GT (firstKey, 0) << "the first tape";

        // "Tape" 2 to 6 from a host's thread, each heard as soon.
        auto& tape = *p->getParameters()[P::tape];
        int slowest = firstKey;
        for (int t = 1; t <= 5; ++t)
        {
            onHostThread ([&] { tape.setValue ((float) t / 5.0f); });
            const int heard = blocksUntilHeard (audio, 60 + t);
            EXPECT_GT (heard, 0) << "tape " << t + 1;
            slowest = std::max (slowest, heard);
        }

        p->whileLoading = [&] { EXPECT_EQ (audio.block (67), 0.0f) << "the engine is held: the block is silent"; };
        if (restore)
            onHostThread ([&] { p->setStateInformation (first.getData(), (int) first.getSize()); });
        else
            onHostThread ([&] { tape.setValue (0.4f); });
        ASSERT_EQ (p->whileLoading, nullptr) << "a patch loaded";
        EXPECT_EQ (p->getCurrentPatchName(), restore ? "TP00CL00" : "TP02CL00");
        // The key has been held since the silent block: it sounds as soon as a key after a load does.
        const int heard = blocksUntilHeard (audio, -1);
        EXPECT_GT (heard, 0) << "the key held since the block the load held up";
        EXPECT_LE (heard, slowest);
        p->releaseResources();
    }
}

// A key that sounds from the first block after a tape load, let go while what waited for the load
// is still full (a block plays one press and release of another key, and brings more): its
// note-off finds no room, yet the key ends once what waited has played.
TEST_F (InstrumentHome, AKeyLetGoWhileWhatWaitsIsFullEnds)
{
    constexpr int key = 72, other = 48;
    const auto pairs = [] (int count)
    {
        juce::MidiBuffer events;
        for (int i = 0; i < count; ++i)
        {
            events.addEvent (juce::MidiMessage::noteOn (1, other, (juce::uint8) 100), 0);
            events.addEvent (juce::MidiMessage::noteOff (1, other), 0);
        }
        return events;
    };

    auto p = makeInstrumentOf<LoadHookedProcessor>();
    p->prepareToPlay (48000.0, 256);
    ASSERT_TRUE (pumpUntil ([&] { return p->getReloadCountdown() == 0 && ! p->getEngine().isPatchLoadGuardActive(); }));
    AudioThread audio (*p);

    // The key, then more than wait for the load.
    p->whileLoading = [&]
    {
        juce::MidiBuffer keyFirst;
        keyFirst.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
        keyFirst.addEvents (pairs (150), 0, -1, 0);
        EXPECT_EQ (audio.block (keyFirst), 0.0f) << "the engine is held: the block is silent";
    };
    std::thread ([&] { p->getParameters()[P::tape]->setValue (0.4f); }).join();
    ASSERT_EQ (p->whileLoading, nullptr) << "a patch loaded";

    audio.block (pairs (4));
    ASSERT_GT (gatedVoices (p->getEngine(), key), 0) << "the key sounds from the first block after the load";
    // Controllers fill what waits (a press's release takes the press back instead), and the key
    // is let go.
    juce::MidiBuffer letGo;
    for (int i = 0; i < 8; ++i)
        letGo.addEvent (juce::MidiMessage::controllerEvent (1, 1, i), 0);
    letGo.addEvent (juce::MidiMessage::noteOff (1, key), 0);
    audio.block (letGo);
    // The note-off came last: what waits after the block is what it found, full.
    ASSERT_EQ (p->heldMidiEventCount(), LoadHookedProcessor::maxHeldMidiEvents) << "the note-off found room";
    EXPECT_FALSE (soundReady (*p)) << "what waits is still full";
    // What waits plays a pair a block: 256 events within a few hundred blocks.
    for (int b = 0; b < 400 && ! soundReady (*p); ++b)
        audio.block();
    ASSERT_TRUE (soundReady (*p)) << "what waited has played";
    EXPECT_EQ (gatedVoices (p->getEngine(), key), 0) << "the key let go is left sounding";
    p->releaseResources();
}

namespace
{
// The points in a host's program ask on a control thread where a test acts: accepted and waiting
// for the control lock, and under it once an earlier ask was let go.
struct AskHookedProcessor : ClockedProcessor
{
    using ClockedProcessor::ClockedProcessor;
    void programAskAwaitsControl() override { runOnce (whileAskWaits); }
    void programAskTakenOver() override { runOnce (whenTakenOver); }
    // The service tick's work, on a thread of its own.
    void serviceOnAnotherThread()
    {
        std::thread ([this] { runControlWork (false); }).join();
    }
    std::function<void()> whileAskWaits, whenTakenOver;

private:
    static void runOnce (std::function<void()>& hook)
    {
        if (auto f = std::exchange (hook, nullptr))
            f();
    }
};

// A key pressed while program 2, asked for on the host's audio thread, waits for the service tick
// (the message loop does not run); then the host asks for program 3 on another thread, `arm`
// setting what acts inside that ask. The key sounds on program 3 in the end: no load cut it.
constexpr int keyPressedAsAsked = 60;

void keyPressedAsTheHostAsksAgainSounds (const std::function<void (AskHookedProcessor&, AudioThread&)>& arm)
{
    constexpr int key = keyPressedAsAsked;
    auto p = makeInstrumentOf<AskHookedProcessor>();
    p->prepareToPlay (48000.0, 256);
    ASSERT_TRUE (pumpUntil ([&] { return p->getReloadCountdown() == 0 && ! p->getEngine().isPatchLoadGuardActive(); }));
    AudioThread audio (*p);
    audio.block();

    audio.run (
        [&]
        {
            p->clockMs += 100;
            p->setCurrentProgram (2);
        });
    audio.block (key);
    ASSERT_EQ (gatedVoices (p->getEngine(), key), 0) << "the key waits for the program";
    arm (*p, audio);
    std::thread (
        [&]
        {
            p->clockMs += 100;
            p->setCurrentProgram (3);
        })
        .join();
    ASSERT_TRUE (p->whileAskWaits == nullptr && p->whenTakenOver == nullptr) << "the host's ask never came where the test acts";
    EXPECT_EQ (p->getCurrentProgram(), 3);

    for (int b = 0; b < 64 && ! soundReady (*p); ++b)
        audio.block();
    ASSERT_TRUE (soundReady (*p));
    EXPECT_GT (gatedVoices (p->getEngine(), key), 0) << "the key held since before the ask was cut";
    p->releaseResources();
}

} // namespace

// The host's ask takes over from the audio thread's: a block rendered as it does still holds the
// key.
TEST_F (InstrumentHome, AKeyPressedAsAHostsProgramAskTakesOverSoundsOnTheNewProgram)
{
    keyPressedAsTheHostAsksAgainSounds ([] (AskHookedProcessor& p, AudioThread& audio) { p.whenTakenOver = [&] { audio.block(); }; });
}

// The host's ask is accepted while the service tick loads the audio thread's: a block rendered once
// that load is over, before the host's ask has the control lock, still holds the key, which the
// load of the host's program would release.
TEST_F (InstrumentHome, AKeyPressedAsAHostsProgramAskWaitsForAnEarlierLoadSoundsOnTheNewProgram)
{
    keyPressedAsTheHostAsksAgainSounds (
        [] (AskHookedProcessor& p, AudioThread& audio)
        {
            p.whileAskWaits = [&]
            {
                p.serviceOnAnotherThread();
                ASSERT_EQ (p.getCurrentProgram(), 2) << "the service tick loaded the audio thread's ask";
                audio.block();
                EXPECT_EQ (gatedVoices (p.getEngine(), keyPressedAsAsked), 0) << "the key played on the program the waiting ask replaces";
            };
        });
}

TEST_F (InstrumentHome, TwoInstancesKeepTheirOwnRestores)
{
    // One instance restoring never makes another one's "Clean" reload at once.
    auto a = makeProcessor();
    auto b = makeProcessor();
    b->prepareToPlay (48000.0, 256);
    ASSERT_TRUE (pumpUntil ([&] { return b->getReloadCountdown() == 0 && ! b->getEngine().isPatchLoadGuardActive(); }));

    juce::MemoryBlock state;
    a->getParameters()[P::clean]->setValue (1.0f);
    a->getStateInformation (state);

    std::atomic<bool> running { true };
    std::thread restorer (
        [&]
        {
            while (running)
                a->setStateInformation (state.getData(), (int) state.getSize());
        });
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer none;
    b->processBlock (buffer, none);
    b->getParameters()[P::clean]->setValue (1.0f);
    b->processBlock (buffer, none);
    running = false;
    restorer.join();
    EXPECT_EQ (b->getReloadCountdown(), 2) << "b's change waits for its timer";
    EXPECT_NE (b->getCurrentPatchName(), b->getPendingPatchName());
    b->releaseResources();
}
