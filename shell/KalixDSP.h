#pragma once

#include "engine/KalixEngineHost.h"
#include "engine/VoiceManageable.h"
#include "shell/AudioPluginInstanceWithPresets.h"
#include "shell/WakeableTimer.h"
#include "shell/UserFileReports.h"
#include "core/MemoryUsage.h"
#include "platform/WakeSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class Kalix;
class KalixContent;

// A thread that calls a tick at a settable rate; setRate wakes it so one tick follows at once.
// With a work test it only ticks while the test says there is work, and otherwise sleeps without
// waking until whoever made work calls wake() (any thread, the audio thread too).
class BackgroundTimer : public juce::Thread, private juce::Thread::Listener
{
public:
    BackgroundTimer (const juce::String& name, int priority, std::function<void()> tick, std::function<bool()> hasWork = {});
    ~BackgroundTimer() override;

    // Below 1 Hz stops the thread (waiting for it without limit).
    void setRate (int hz);
    int getIntervalMs() const noexcept { return intervalMs.load(); }
    // Ends a sleep: there may be work. Never locks or waits.
    void wake() noexcept { wakeSignal.notify(); }
    platform::WakeSignal& getWakeSignal() noexcept { return wakeSignal; }

    void run() override;

private:
    void exitSignalSent() override { wakeSignal.notify(); }

    std::function<void()> tick;
    std::function<bool()> hasWork;
    int priority;
    std::atomic<int> intervalMs { 50 };
    platform::WakeSignal wakeSignal;
};

// Who may use the engine: the audio thread for the length of one block, or one control thread
// (the message thread, a host's thread, the offline render thread) for a load, a restore or a
// program change. The audio thread only ever tries, so it never waits; control threads wait for
// the end of the block that is running. Control ownership nests on the thread that holds it.
class EngineHandOver
{
public:
    bool tryAcquireForAudio() noexcept
    {
        int expected = freeState;
        return state.compare_exchange_strong (expected, audioState, std::memory_order_acquire, std::memory_order_relaxed);
    }

    void releaseFromAudio() noexcept { state.store (freeState, std::memory_order_release); }

    // Waits while a block is running (allowed off the audio thread, and offline).
    void acquireForControl() noexcept;
    // Takes control only when nobody holds the engine; false leaves nothing held.
    bool tryAcquireForControl() noexcept;
    void releaseFromControl() noexcept;

    bool isControlledByThisThread() const noexcept;
    // The controlling thread's outermost hold, the one whose release frees the engine.
    bool isOutermostControl() const noexcept { return isControlledByThisThread() && depth == 1; }
    bool isControlWaiting() const noexcept { return waiting.load (std::memory_order_acquire) > 0; }
    // How often a control thread found the engine held and had to wait for it.
    uint64_t getControlWaits() const noexcept { return controlWaits.load (std::memory_order_relaxed); }

private:
    enum
    {
        freeState = 0,
        audioState = 1,
        controlState = 2
    };
    std::atomic<int> state { freeState };
    std::atomic<juce::Thread::ThreadID> controller { nullptr };
    std::atomic<int> waiting { 0 };
    std::atomic<uint64_t> controlWaits { 0 };
    int depth = 0; // written only by the controlling thread
};

// The instrument host: owns the engine and the content archive, indexes the bank's patch
// names, runs the message-thread service timer and the content-streaming thread, and forwards
// MIDI, bend ranges and the voice budget between the processor and the engine. Parameter
// storage and routing belong to the instrument derived from it.
class KalixDSP : public AudioPluginInstanceWithPresets,
                 public AudioPluginInstanceExtendedParameters,
                 public AudioPluginInstanceExtendedProgressFeedback,
                 public VoiceManageable,
                 public AudioPluginInstanceExtendedMidiControl,
                 public AudioPluginInstanceExtendedBendRange,
                 public AudioPluginInstanceExtendedProcessSetup,
                 public AudioPluginInstanceExtendedMidiControllers,
                 public AudioPluginInstanceExtendedDroppedMidi,
                 public AudioPluginInstanceExtendedAudioThread,
                 public KalixEngineHost,
                 public RefusedUserFiles
{
public:
    KalixDSP (const juce::String& name, const juce::PluginDescription& description, ContentPathRegistry& registry,
              MemoryUsageMonitor* monitor, ConstructorTaskList::Ptr tasks, int parameterCount, int voiceWeight,
              const juce::String& contentName);
    ~KalixDSP() override;

    // Instrument side.
    virtual void setParameterValue (int index, float value) = 0;
    virtual float getParameterValue (int index) = 0;
    virtual int getParameterGroup (int index);
    virtual juce::String getGroupName (int group);
    virtual void patchLoaded() {}
    virtual void handleRawMidi (const uint8_t* data, int length);
    virtual void timerTick();

    // Stops the streaming thread and the service timer, waiting for a tick either may be running.
    void stopEngineThreads();

    // The message thread's service of this instance (the engine tick, and what derived layers
    // add): it ticks every serviceIntervalMs while there is work and goes quiet once there is
    // none, keeping only a tick every quietServiceIntervalMs. Any thread that leaves work for it
    // calls requestService (lock-free, the audio thread included).
    static constexpr int serviceIntervalMs = 50;
    static constexpr int quietServiceIntervalMs = 1000;
    void requestService() noexcept { serviceTimer.wake(); }
    bool isServiceQuiet() const noexcept { return serviceTimer.isQuiet(); }
    TimerWaker& getTimerWaker() noexcept { return timerWaker; }

    // A content file that exists but is refused, in whole or in part, is reported with the reason.
    void openContent (const juce::File& file);
    juce::String getRefusedUserFilesText() const override { return refusedFilesText; }

    // Counted on the audio thread, said on the host's log at the next service tick.
    void midiEventsDropped (int count) noexcept override;
    void midiOutputEventsUnsent (int count) noexcept override;
    // Loads on the calling thread, which takes the engine for it (waiting for a running block).
    bool loadPatchByName (const juce::String& name);

    // KalixEngineHost
    int getBendRangeUp() const override { return bendRangeUp; }
    int getBendRangeDown() const override { return bendRangeDown; }
    bool isBendRangeOverridden() const override { return bendRangeOverride; }
    VoiceManageable* getVoiceBudget() override { return this; }

    // Mix-ins
    juce::String getParameterGroupName (int parameterIndex) override;
    void processPendingMidi() override;
    void handleMidiEvent (const uint8_t* data, int size, int samplePosition) override;
    void setBendRangeUp (int semitones) override { bendRangeUp = semitones; }
    void setBendRangeDown (int semitones) override { bendRangeDown = semitones; }
    void setBendRangeOverride (bool shouldOverride) override { bendRangeOverride = shouldOverride; }

    // Whether the calling thread has rendered blocks of this instance (hosts may render on any of
    // a pool of threads), or begun one (audioCallbackBegins). A host thread that never rendered is
    // not one, and neither is a thread made after an audio thread ended, which glibc gives the
    // ended thread's handle: threads are told apart by platform::currentThreadIdentity. Between its
    // blocks an audio thread stays one (a VST2 host sets values and restores there).
    bool isAudioThread() const noexcept;
    void audioCallbackBegins() noexcept override { noteAudioThread(); }
    void stealVoice (int levelClass) override;

    // Rates outside kalix::isServedSampleRate and block sizes outside kalix::isServedBlockSize are
    // refused at prepare: a log line, nothing sized, the last served rate kept, and silence until
    // a served setup is prepared.
    bool isSampleRateServed (double rate) const override;
    bool isBlockSizeServed (int maximumBlockSize) const override;
    // The controllers the engine reads under the model this host supplies its patches, every
    // channel alike but the arpeggiator's controllers on the first channel (the only one it
    // reads) apart from the others.
    int getControllerChannelReadAs (int channel, int controller) const override;

    // juce::AudioProcessor
    // Out of memory for the setup's buffers, the instance stays silent until a later prepare
    // succeeds, and says why on the host's log; nothing is thrown into the host.
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void releaseResources() override {}
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    float getParameter (int index) override { return getParameterValue (index); }
    void setParameter (int index, float value) override { setParameterValue (index, value); }
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    void fillInPluginDescription (juce::PluginDescription& d) const override { d = description; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    const juce::String getInputChannelName (int channelIndex) const override { return juce::String (channelIndex + 1); }
    const juce::String getOutputChannelName (int channelIndex) const override { return juce::String (channelIndex + 1); }
    bool isInputChannelStereoPair (int) const override { return false; }
    bool isOutputChannelStereoPair (int) const override { return true; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool supportsDoublePrecisionProcessing() const override { return false; }

    Kalix& getEngine() noexcept { return *engine; }
    KalixContent& getContent() noexcept { return *content; }
    int getPatchCount() const noexcept { return patchCount; }
    const juce::StringArray& getPatchNames() const noexcept { return patchNames; }
    const juce::String& getCurrentPatchName() const noexcept { return currentPatchName; }
    double getBeatPosition() const noexcept { return beatPosition; }
    const EngineHandOver& getEngineHandOver() const noexcept { return handOver; }

    // One pass of content streaming with progress reporting (the background thread's tick).
    void streamingStep();

protected:
    // Holds the control lock and the engine for a scope (a load, a restore, a program change).
    class ScopedEngineControl
    {
    public:
        explicit ScopedEngineControl (KalixDSP& d) : dsp (d), lock (d.controlLock) { dsp.handOver.acquireForControl(); }
        ~ScopedEngineControl()
        {
            dsp.disposeWhatNoBlockHolds();
            dsp.noteEngineService();
            dsp.handOver.releaseFromControl();
        }

    private:
        KalixDSP& dsp;
        std::lock_guard<std::recursive_mutex> lock;
        JUCE_DECLARE_NON_COPYABLE (ScopedEngineControl)
    };

    // The start of every block, on the audio thread. Offline it first finishes every pending
    // program change, tape load and content load (waiting is allowed there); then it takes the
    // engine. False: a control thread holds the engine (real time only), the block is silent.
    bool beginEngineBlock();
    void endEngineBlock() noexcept;
    // A block the engine does not render (a load or restore holds it): its MIDI is held
    // (holdMidi), not given to the engine, whose holder would play it under the load's note guard
    // and then release it with every other voice.
    void skipEngineBlock (juce::MidiBuffer& midi, int numSamples);
    // Whether a key played now would miss its sound, which is on its way: a tape or program load
    // asked for on the audio thread waits or runs, a host's program ask on another thread is
    // accepted and not yet loaded, or the engine's guard after a load is up (the new tape streams
    // in). Audio thread, engine held.
    bool isSoundLoading() const noexcept;
    // While the sound loads, a block's MIDI waits, after what waits already: every event, note-offs
    // and controllers too, so that the order played holds; from its event `from` on, the events
    // before it played. Up to maxHeldMidiEvents; the newest past that are dropped and counted for
    // the host's log, but for a note-off: one whose note-on waits takes it back (both go), and one
    // of a key whose note-on played before still waits, after everything held, so that no key is
    // left sounding. Audio thread.
    void holdMidi (const juce::MidiBuffer& midi, int from = 0);
    // The first block with the sound ready, once the requests made meanwhile are applied (a load's
    // release of every voice): the MIDI held, in the order it came, at the block's start, up to
    // the note-off of a key it starts, which waits for the next block. False while some waits:
    // the block's own MIDI comes after it (holdMidi). Audio thread, engine held.
    bool playHeldMidi();
    // Whether a block's own message lets go of a key the held MIDI started in this block: the
    // engine drops a start that ends at or before its frame, so that note-off, and what follows
    // it, waits for the next block (holdMidi from it), as held note-offs do. Audio thread.
    bool endsAKeyHeldMidiStarted (const uint8_t* message, int size) const noexcept;
    static constexpr int maxHeldMidiEvents = 256;
    // How many events wait in the held MIDI now (a test's check between blocks).
    int heldMidiEventCount() const noexcept { return heldMidiCount.load (std::memory_order_acquire); }

    // A restore (byProgramChange: the one inside a program change) set this parameter to a new
    // value. The host and listeners hear of it from the processor that serves them, after the
    // host's call; values set during construction are nobody's news yet. Any thread.
    virtual void restoredValueChanged (int index, bool byProgramChange) noexcept { juce::ignoreUnused (index, byProgramChange); }
    // A host's program ask on a control thread, under the control lock, once it has let go of any
    // earlier ask and before its load: a block may render here (tests render one).
    virtual void programAskTakenOver() {}
    // A host's program ask on a control thread, accepted and not yet under the control lock, which
    // another thread's control work may hold until then: a block may render here (tests render one).
    virtual void programAskAwaitsControl() {}

    // What the engine's owner does with changes made since the last time (host parameters,
    // tape choices); `restoring` is true inside a state restore. Derived instruments route.
    virtual void applyPendingChanges (bool restoring) { juce::ignoreUnused (restoring); }
    // One tick of the service timer on the message thread; true while work is left for later ticks.
    virtual bool serviceTick();
    // Work a derived layer leaves for the service timer (a load counting down, values no block
    // has taken yet). Any thread.
    virtual bool hasDeferredWork() const noexcept { return false; }
    // A patch load of a derived layer asked for on the audio thread and not yet done. Any thread.
    virtual bool hasLoadWaiting() const noexcept { return false; }

    // A deferred patch load that is due now, on a control thread; false when none is due.
    virtual bool runDueLoad (bool offline)
    {
        juce::ignoreUnused (offline);
        return false;
    }
    // A host set a value (any thread, before it is stored): kept over a program change the host
    // asked for before, that waits or is loading.
    void noteHostValue (int index, float value) noexcept;

    // Runs the control work that waits: a program change asked for on the audio thread, a load
    // that is due; offline also every load still pending, and the content a load needs.
    void runControlWork (bool offline);
    // With the engine held off the audio thread, right after a patch load: the content the patch
    // needs and the end of its note guard, at once rather than tick by tick, so that a host that
    // renders faster than real time straight afterwards hears its first notes.
    void completePatchLoad();
    bool isOffline() noexcept { return isNonRealtime(); }

    // The tempo/transport part of a block: remembers tempo and bar length, advances or jumps
    // the beat position, and tells the engine when the tempo changed. Returns beatsPerSample.
    double updateTransport (juce::AudioPlayHead* playHead);
    void renderEngine (float** channels, int numSamples);
    void advanceBeat (int numSamples, double beatsPerSample) noexcept { beatPosition += numSamples * beatsPerSample; }

    juce::PluginDescription description;
    std::unique_ptr<KalixContent> content;
    std::unique_ptr<Kalix> engine;
    int parameterCount;
    double sampleRate = -1.0;
    double beatPosition = 0.0;
    int patchCount = 0;
    juce::HashMap<juce::String, std::pair<int, int>> patchNameIndex { 101 };
    juce::String currentPatchName;
    juce::String contentFilePath;
    juce::String instrumentName; // the constructor's: the virtual getName is not there yet
    std::atomic<int> droppedMidiEvents { 0 };
    std::atomic<int> unsentMidiOutputEvents { 0 };
    std::atomic<bool> unsentMidiOutputLogged { false };
    juce::String refusedFilesText;
    juce::StringArray patchNames;
    char stateName[64] {};
    int32_t stateVersion = 0;
    uint8_t midiScratch[7] {};
    double previousBpm = std::numeric_limits<double>::quiet_NaN();
    double previousBarLength = 4.0;
    // The tempo used while the host reports none (before any host tempo: the engine's own).
    double lastKnownBpm = 120.0;
    bool backgroundStreaming = true;
    // Written under the control lock; the streaming thread reads it to know whether to sleep.
    std::atomic<bool> wasLoading { false };
    std::atomic<int32_t> bendRangeUp { 2 }, bendRangeDown { 2 };
    std::atomic<bool> bendRangeOverride { false };
    bool releaseAllOnPatchLoad = true;
    int64_t contentMemory = 0;
    int64_t memoryBudget = 0;
    bool guardNotesOnPatchLoad = false;
    MemoryUsageTracker memoryTracker;

    // Engine ownership, and the lock that serialises control work (loads, restores, program
    // changes, content streaming) among the threads that may wait. The real-time audio thread
    // never takes the lock.
    std::recursive_mutex controlLock;
    EngineHandOver handOver;

    BackgroundTimer backgroundTimer;
    // The service timer: stopping it from a host's thread waits for a tick in flight. Its engine
    // work takes the engine hand-over like every other control-side change. It and the announcer
    // are started again by the library's waker, which every instance shares.
    TimerWaker& timerWaker { TimerWaker::ofThisLibrary() };
    WakeableTimer serviceTimer { timerWaker, [this] { return serviceTick(); }, serviceIntervalMs, quietServiceIntervalMs };

private:
    void rebuildPatchIndex();
    void programChangeAccepted (int index) override;
    void programChangeSuperseded() override;
    // A program change asked for on the audio thread, once the control lock is had.
    void runWaitingProgramChange();
    // Under the control lock: loads the program, then sets again the values a host set after
    // asking for it (marked since the ask, or while it loads).
    void changeProgramKeepingLaterValues (int program);
    void serviceEngine();
    bool hasServiceWork() const;
    // The outermost control hold, before letting go (off the real-time audio thread): what a load
    // or restore replaced is freed at once. No block runs while the engine is held, and the next
    // reads the replacements, so a host setting values back to back, on as many threads as it
    // likes, leaves nothing waiting for the service timer.
    void disposeWhatNoBlockHolds() noexcept;
    // Whoever holds the engine, before letting go: records whether the engine needs serving
    // (unload requests, a patch load's guard), and asks for the service timer when anything waits.
    void noteEngineService() noexcept;

    void noteAudioThread() noexcept;
    bool isAudioThread (std::uint64_t identity) const noexcept;

    // A note-off that finds no room: the latest note-on of its key and channel that waits, if no
    // note-off follows it there, is taken out (tookBackNoteOn); when nothing of its key waits, the
    // key sounds from before and its note-off must still come (nothingOfItsKeyWaits).
    enum class HeldNoteOff
    {
        notANoteOff,
        tookBackNoteOn,
        alreadyEnded,
        nothingOfItsKeyWaits
    };
    HeldNoteOff takeBackHeldNoteOn (const uint8_t* message, int size, int& count) noexcept;
    // A note-off's channel and key as one bit of a KeyBits; -1 when the message is no note-off.
    static int noteOffBit (const uint8_t* message, int size) noexcept;

    // The MIDI held while the sound loads, packets as handleRawMidi takes them; written and read
    // by the blocks alone, one at a time (a host's pool may hand them to different threads).
    struct HeldMidiEvent
    {
        uint8_t bytes[7];
        int size;
    };
    std::array<HeldMidiEvent, maxHeldMidiEvents> heldMidi {};
    std::atomic<int> heldMidiCount { 0 };
    // One bit per channel and key.
    using KeyBits = std::array<std::uint64_t, 16 * 128 / 64>;
    // Note-offs that found the held MIDI full, of keys whose note-ons played before: they come
    // after everything held, and nothing more is held until they played. Blocks alone.
    KeyBits heldNoteOffsPastBound {};
    bool noteOffsPastBoundWait = false;
    // The keys the held MIDI started in the block that played it. Blocks alone.
    KeyBits keysStartedByHeldMidi {};
    // Events past the bound, said on the host's log at the next service tick.
    std::atomic<int> heldMidiDropped { 0 };

    // The threads that rendered, by platform::currentThreadIdentity (0: none).
    static constexpr int maxAudioThreads = 16;
    std::atomic<std::uint64_t> audioThreads[maxAudioThreads] {};
    std::atomic<unsigned int> nextAudioThreadSlot { 0 };
    // A program change asked for on the audio thread: its index, or -1.
    std::atomic<int> pendingProgram { -1 };
    std::atomic<bool> programLoading { false };
    // Host's asks accepted off the audio thread whose load has not ended (it may still wait for the
    // control lock).
    std::atomic<int> programAsksComing { 0 };
    // The values a host set while a program change it asked for earlier waited or ran, marked.
    static constexpr int maxValuesSetAfterAsk = 256;
    std::array<std::atomic<std::uint64_t>, maxValuesSetAfterAsk / 64> valuesSetAfterAsk {};
    std::atomic<float> hostValuesSetAfterAsk[maxValuesSetAfterAsk] {};
    std::atomic<bool> engineServiceRequested { false };
    std::atomic<bool> engineNeedsService { false };
    std::atomic<bool> enginePrepared { false };
    std::atomic<juce::uint32> lastBlockEndMs { 0 };
    std::atomic<bool> blockSeen { false };
    double lastBeatsPerSample = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KalixDSP)
};
