#include "shell/KalixDSP.h"

#include "engine/EngineGlobals.h"
#include "engine/Kalix.h"
#include "engine/KalixPatch.h"
#include "content/KalixContent.h"
#include "content/KalixFile.h"
#include "effects/EffectFactory.h"
#include "helpers/KalixHelpers.h"
#include "platform/NumberText.h"
#include "platform/ThreadSlot.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

//==============================================================================
void EngineHandOver::acquireForControl() noexcept
{
    if (isControlledByThisThread())
    {
        ++depth;
        return;
    }

    waiting.fetch_add (1, std::memory_order_acq_rel);
    for (int attempt = 0;; ++attempt)
    {
        int expected = freeState;
        if (state.compare_exchange_strong (expected, controlState, std::memory_order_acquire, std::memory_order_relaxed))
            break;
        if (attempt == 0)
            controlWaits.fetch_add (1, std::memory_order_relaxed);
        // A block lasts a few milliseconds at most.
        if (attempt < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    waiting.fetch_sub (1, std::memory_order_acq_rel);
    controller.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    depth = 1;
}

bool EngineHandOver::tryAcquireForControl() noexcept
{
    if (isControlledByThisThread())
    {
        ++depth;
        return true;
    }

    int expected = freeState;
    if (! state.compare_exchange_strong (expected, controlState, std::memory_order_acquire, std::memory_order_relaxed))
        return false;
    controller.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    depth = 1;
    return true;
}

void EngineHandOver::releaseFromControl() noexcept
{
    jassert (isControlledByThisThread());
    if (--depth > 0)
        return;
    controller.store (nullptr, std::memory_order_relaxed);
    state.store (freeState, std::memory_order_release);
}

bool EngineHandOver::isControlledByThisThread() const noexcept
{
    return controller.load (std::memory_order_relaxed) == juce::Thread::getCurrentThreadId();
}

//==============================================================================
BackgroundTimer::BackgroundTimer (const juce::String& name, int priorityToUse, std::function<void()> tickToUse,
                                  std::function<bool()> hasWorkToUse)
    : juce::Thread (name), tick (std::move (tickToUse)), hasWork (std::move (hasWorkToUse)), priority (priorityToUse)
{
    addListener (this);
}

BackgroundTimer::~BackgroundTimer()
{
    stopThread (-1);
    removeListener (this);
}

void BackgroundTimer::setRate (int hz)
{
    if (hz < 1)
    {
        stopThread (-1);
        return;
    }

    intervalMs.store (std::max (1, 1000 / hz));
    if (isThreadRunning())
        wakeSignal.notify();
    else
        startThread (priority >= 8 ? juce::Thread::Priority::high : juce::Thread::Priority::normal);
}

void BackgroundTimer::run()
{
    while (! threadShouldExit())
    {
        // Idle, the thread sleeps until woken instead of ticking for nothing.
        if (hasWork)
            while (! threadShouldExit() && ! hasWork())
                wakeSignal.sleepWhile ([this] { return ! threadShouldExit() && ! hasWork(); });

        wakeSignal.sleepWhile ([this] { return ! threadShouldExit(); }, intervalMs.load());
        if (threadShouldExit())
            break;
        if (tick)
            tick();
    }
}

//==============================================================================
namespace
{
MemoryUsageMonitor& monitorOrNull (MemoryUsageMonitor* monitor)
{
    static NullMemoryUsageMonitor fallback;
    return monitor != nullptr ? *monitor : fallback;
}
} // namespace

KalixDSP::KalixDSP (const juce::String& name, const juce::PluginDescription& descriptionToUse, ContentPathRegistry& registry,
                    MemoryUsageMonitor* monitor, ConstructorTaskList::Ptr tasks, int parameterCountToUse, int voiceWeight,
                    const juce::String& contentName)
    : AudioPluginInstanceWithPresets (true, "Zelphonic", name, "TLX", &registry, tasks,
                                      BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      VoiceManageable (voiceWeight), description (descriptionToUse), parameterCount (parameterCountToUse),
      memoryTracker (monitorOrNull (monitor)),
      backgroundTimer (
          "Plugin support: " + name, 5, [this] { streamingStep(); }, [this] { return content->hasStreamingWork() || wasLoading.load(); })
{
    instrumentName = name;
    content = std::make_unique<KalixContent>();
    content->setFileFactory (new TLXKalixFileFactory());
    content->setStreamingWake (&backgroundTimer.getWakeSignal());
    engine = std::make_unique<Kalix> (content.get(), 1, 0, nullptr, this);
    engine->setEffectFactory (&createEffect);

    const juce::String fileName = contentName.isNotEmpty() ? contentName : name;
    auto key = description;
    if (contentName.isNotEmpty())
        key.descriptiveName = contentName;
    const auto folder = registry.getContentFolder (key);
    // Without a content folder there is nothing to open (a bare file name would be looked up
    // relative to the host's working folder).
    if (folder != juce::File())
        openContent (juce::File (folder.getFullPathName() + "/" + fileName + ".big"));
}

KalixDSP::~KalixDSP()
{
    // Nothing may reach the engine once its deletion starts: the streaming thread and the
    // service timer both call into it.
    stopEngineThreads();
    engine.reset();
    content.reset();
    memoryTracker.request (0);
}

void KalixDSP::stopEngineThreads()
{
    backgroundTimer.stopThread (-1);
    serviceTimer.stop();
}

void KalixDSP::openContent (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path == contentFilePath)
        return;
    contentFilePath = path;
    if (content->open (path.toRawUTF8()))
    {
        rebuildPatchIndex();
        content->sharedEngineValue = 0.5f;
    }
    // A missing file is an install without content; one that is there and refused is damaged.
    if (const auto& problem = content->getProblem(); ! problem.empty() && file.exists())
        refusedFilesText = reportRefusedUserFile (instrumentName, "content file", file, juce::String::fromUTF8 (problem.c_str()));
}

void KalixDSP::rebuildPatchIndex()
{
    patchCount = 0;
    patchNames.clear();
    patchNameIndex.clear();
    for (int bank = 0; bank < 127; ++bank)
    {
        if (content->getItemName (1, bank, -1).empty())
            continue;
        for (int index = 0; index < 128; ++index)
        {
            const auto itemName = content->getItemName (1, bank, index);
            if (itemName.empty())
                continue;
            const auto patchName = juce::String::fromUTF8 (itemName.c_str());
            patchNames.add (patchName);
            ++patchCount;
            patchNameIndex.set (patchName, { bank, index });
        }
    }
}

bool KalixDSP::loadPatchByName (const juce::String& name)
{
    if (name == currentPatchName || ! patchNameIndex.contains (name))
        return false;

    const auto where = patchNameIndex[name];
    auto* bank = content->getBank (where.first, 1);
    if (bank == nullptr)
        return false;
    int32_t bytes = 0;
    void* item = bank->readItemData (where.second, &bytes);
    if (item == nullptr)
        return false;

    const ScopedEngineControl control (*this);
    engine->setParameter (0, EngineGlobal::ArpeggiatorOn, 0.0f);
    if (releaseAllOnPatchLoad)
        engine->requestReleaseAll();
    const PatchRecord record { item, bytes };
    engine->loadPatch (&record, guardNotesOnPatchLoad);
    KalixContent::freeItem (item);

    currentPatchName = name;
    patchLoaded();
    return true;
}

int KalixDSP::getParameterGroup (int) { return 0; }

juce::String KalixDSP::getGroupName (int) { return {}; }

juce::String KalixDSP::getParameterGroupName (int parameterIndex)
{
    const int group = getParameterGroup (parameterIndex);
    return group < 0 ? juce::String() : getGroupName (group);
}

void KalixDSP::handleRawMidi (const uint8_t* data, int length)
{
    if (length <= 7)
        engine->handleMidiMessage (data, false);
}

void KalixDSP::processPendingMidi() { engine->processPendingNotes(); }

void KalixDSP::handleMidiEvent (const uint8_t* data, int size, int samplePosition)
{
    if (data == nullptr || size <= 0 || size > 4)
        return;

    // The packet carries the offset as two 7-bit digits; later events in very long blocks
    // play at the last offset it can express.
    const int offset = juce::jlimit (0, 16383, samplePosition);
    midiScratch[0] = 0x70;
    midiScratch[1] = (uint8_t) (offset / 128);
    midiScratch[2] = (uint8_t) (offset % 128);
    std::memcpy (midiScratch + 3, data, (size_t) size);
    handleRawMidi (midiScratch, 3 + size);
}

void KalixDSP::stealVoice (int levelClass) { engine->stealVoice (levelClass, false, 0); }

bool KalixDSP::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();
    return out.size() == description.numOutputChannels && in.size() <= description.numInputChannels;
}

void KalixDSP::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    enginePrepared.store (true);
    serviceTimer.start();
    if (backgroundStreaming)
        backgroundTimer.setRate (20);
    setPlayConfigDetails (0, 2, newSampleRate, maximumBlockSize);

    const ScopedEngineControl control (*this);
    beatPosition = 0.0;
    const bool blockSizeServed = isBlockSizeServed (maximumBlockSize);
    // A host short of memory gets a silent instance and a reason, not an exception in its call.
    bool outOfMemory = false;
    try
    {
        if (isSampleRateServed (newSampleRate) && blockSizeServed)
        {
            sampleRate = newSampleRate;
            content->prepareBuses ((float) newSampleRate, maximumBlockSize);
        }
        // The engine refuses a rate or a block size it does not serve, keeps the last rate and
        // stays silent.
        if (engine->prepare (newSampleRate, maximumBlockSize))
            return;
    }
    catch (const std::bad_alloc&)
    {
        engine->unprepare();
        outOfMemory = true;
    }
    if (outOfMemory)
        juce::Logger::writeToLog (instrumentName + " could not get the memory to play at "
                                  + juce::String (platform::formatString ("%g", newSampleRate)) + " Hz with blocks of up to "
                                  + juce::String (maximumBlockSize) + " frames and stays silent until it is prepared again.");
    else if (! blockSizeServed)
        juce::Logger::writeToLog (instrumentName + " does not play with a maximum block size of " + juce::String (maximumBlockSize)
                                  + " frames and stays silent until it is given one from " + juce::String (kalix::minBlockSize) + " to "
                                  + juce::String (kalix::maxBlockSize) + " frames.");
    else
        juce::Logger::writeToLog (instrumentName + " does not play at a sample rate of "
                                  + juce::String (platform::formatString ("%g", newSampleRate))
                                  + " Hz and stays silent until it is given a rate from " + juce::String ((int) kalix::minSampleRate)
                                  + " to " + juce::String ((int) kalix::maxSampleRate) + " Hz.");
}

bool KalixDSP::isSampleRateServed (double rate) const { return kalix::isServedSampleRate (rate); }

bool KalixDSP::isBlockSizeServed (int maximumBlockSize) const { return kalix::isServedBlockSize (maximumBlockSize); }

int KalixDSP::getControllerChannelReadAs (int channel, int controller) const
{
    if (channel < 0 || channel > 15)
        return -1;
    // The engine reads pressure and bend, as every controller, whatever their channel.
    if (controller == channelPressure || controller == pitchBend)
        return 0;
    // The instrument's own patches run the model it supplies them.
    if (! Kalix::readsController (controller, engine->getFallbackModel()))
        return -1;
    return channel > 0 && Arpeggiator::readsController (controller) ? 1 : 0;
}

bool KalixDSP::serviceTick()
{
    if (! enginePrepared.load())
        return false;
    timerTick();
    return hasServiceWork();
}

bool KalixDSP::hasServiceWork() const
{
    return content->hasDisposalsPending() || pendingProgram.load() >= 0 || engineServiceRequested.load() || engineNeedsService.load()
           || engine->hasServedUnloadRequests() || hasDeferredWork() || (! backgroundStreaming && content->hasStreamingWork());
}

void KalixDSP::disposeWhatNoBlockHolds() noexcept
{
    // The real-time audio thread frees nothing (a restore a host makes there): the service tick does.
    if (handOver.isOutermostControl() && content->hasDisposalsPending() && (isOffline() || ! isAudioThread()))
        content->disposeUnused();
}

void KalixDSP::noteEngineService() noexcept
{
    const bool needsService = engine->isPatchLoadGuardActive() || engine->hasUnservedUnloadRequests();
    engineNeedsService.store (needsService);
    if (needsService || content->hasDisposalsPending() || hasDeferredWork())
        requestService();
}

void KalixDSP::midiEventsDropped (int count) noexcept
{
    droppedMidiEvents.fetch_add (count, std::memory_order_relaxed);
    requestService();
}

void KalixDSP::midiOutputEventsUnsent (int count) noexcept
{
    // Said once, with the count up to then: a host that floods every block would have a line a tick.
    if (unsentMidiOutputLogged.load (std::memory_order_relaxed))
        return;
    if (unsentMidiOutputEvents.fetch_add (count, std::memory_order_relaxed) == 0)
        requestService();
}

void KalixDSP::timerTick()
{
    if (const auto dropped = droppedMidiEvents.exchange (0, std::memory_order_relaxed); dropped > 0)
        juce::Logger::writeToLog (instrumentName + " dropped " + juce::String (dropped)
                                  + " MIDI events: a block held more than the host's format has room for");
    if (const auto dropped = heldMidiDropped.exchange (0, std::memory_order_relaxed); dropped > 0)
        juce::Logger::writeToLog (instrumentName + " dropped " + juce::String (dropped)
                                  + " MIDI events played while a tape, program or state loaded: at most " + juce::String (maxHeldMidiEvents)
                                  + " wait for it");
    if (const auto unsent = unsentMidiOutputEvents.load (std::memory_order_relaxed); unsent > 0 && ! unsentMidiOutputLogged.exchange (true))
    {
        juce::Logger::writeToLog (instrumentName + " did not pass on " + juce::String (unsent)
                                  + " MIDI events: a block's MIDI output holds at most " + juce::String (maxOutputEvents)
                                  + " events, what a host takes (said once)");
    }
    // What was replaced during a block that has ended since, or by a hold that could not free it.
    content->disposeUnused();
    if (! backgroundStreaming)
        streamingStep();
    runControlWork (false);
    serviceEngine();
}

void KalixDSP::programChangeAccepted (int index)
{
    // The audio thread may not read preset files: the change runs at the message thread's next
    // tick (in real time) or before the next block (offline).
    if (isAudioThread() && ! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Values the host sets from now on are set after this change: they are kept over it.
        for (auto& word : valuesSetAfterAsk)
            word.store (0);
        pendingProgram.store (index, std::memory_order_release);
        requestService();
        return;
    }

    // Coming from its acceptance on: until it has the control lock, another thread's load of an
    // earlier ask may end, and a block then would play its held keys on the program this replaces.
    programAsksComing.fetch_add (1, std::memory_order_acq_rel);
    const juce::ScopeGuard loadEnded { [this] { programAsksComing.fetch_sub (1, std::memory_order_acq_rel); } };
    programAskAwaitsControl();
    const std::lock_guard<std::recursive_mutex> lock (controlLock);
    // Loading before the earlier ask is let go, as runWaitingProgramChange does: a block in
    // between would play its held keys on the old program, which the load then releases.
    programLoading = true;
    // This ask is the host's latest: a change asked for earlier and still waiting gives way, and
    // so do the values set after that one.
    pendingProgram.store (-1);
    for (auto& word : valuesSetAfterAsk)
        word.store (0);
    programAskTakenOver();
    changeProgramKeepingLaterValues (index);
}

void KalixDSP::setStateInformation (const void* data, int sizeInBytes)
{
    // A waiting program change runs before or not at all, never in the middle of a restore.
    const std::lock_guard<std::recursive_mutex> lock (controlLock);
    AudioPluginInstanceWithPresets::setStateInformation (data, sizeInBytes);
}

void KalixDSP::programChangeSuperseded() { pendingProgram.store (-1); }

void KalixDSP::noteHostValue (int index, float value) noexcept
{
    if (index < 0 || index >= maxValuesSetAfterAsk || (pendingProgram.load() < 0 && ! programLoading.load()))
        return;
    hostValuesSetAfterAsk[index].store (value);
    valuesSetAfterAsk[(size_t) index / 64].fetch_or (std::uint64_t (1) << (index % 64));
}

void KalixDSP::runWaitingProgramChange()
{
    if (pendingProgram.load() < 0)
        return;

    const std::lock_guard<std::recursive_mutex> lock (controlLock);
    // Loading before the ask is taken: a block in between holds its keys for either.
    programLoading = true;
    if (const int program = pendingProgram.exchange (-1, std::memory_order_acq_rel); program >= 0)
        changeProgramKeepingLaterValues (program);
    programLoading = false;
}

void KalixDSP::changeProgramKeepingLaterValues (int program)
{
    // Values a host sets from now on, on any thread, are marked as they come.
    programLoading = true;
    changeProgram (program);
    // What the host set after its ask is its latest word on those values.
    for (size_t word = 0; word < valuesSetAfterAsk.size(); ++word)
        for (auto bits = valuesSetAfterAsk[word].exchange (0); bits != 0; bits &= bits - 1)
        {
            const int index = (int) word * 64 + __builtin_ctzll (bits);
            setParameterValue (index, hostValuesSetAfterAsk[index].load());
        }
    programLoading = false;
}

void KalixDSP::runControlWork (bool offline)
{
    runWaitingProgramChange();

    if (! offline)
    {
        // Offline the render thread loads before its next block; a timer that counted down
        // meanwhile could leave that block on the old patch.
        if (! isOffline())
            runDueLoad (false);
        return;
    }

    // Offline every change completes before the block renders: the host may render much faster
    // than real time, and a bounce must come out the same each time.
    const ScopedEngineControl control (*this);
    applyPendingChanges (false);
    const bool loaded = runDueLoad (true);
    if (loaded || engine->isPatchLoadGuardActive())
        completePatchLoad();
}

void KalixDSP::completePatchLoad()
{
    jassert (handOver.isControlledByThisThread());
    // Voice clears posted by other threads go first, so that no old voice holds the old content.
    engine->processPendingNotes();
    for (int pass = 0; pass < 1000 && engine->isPatchLoadGuardActive(); ++pass)
    {
        streamingStep();
        engine->serviceUnloadRequests();
    }
}

void KalixDSP::serviceEngine()
{
    engine->freeServedUnloadRequests();

    // While blocks are being rendered, the audio thread serves at the start of its next block;
    // otherwise (not playing yet, or the host stopped) the engine is free to serve here.
    const bool rendering = blockSeen.load (std::memory_order_acquire)
                           && juce::Time::getMillisecondCounter() - lastBlockEndMs.load (std::memory_order_acquire) < 200;
    if (! rendering && handOver.tryAcquireForControl())
    {
        // No block takes the changes made meanwhile (editor edits, host changes): this tick does.
        applyPendingChanges (false);
        engine->serviceUnloadRequests();
        engineServiceRequested.store (false, std::memory_order_release);
        noteEngineService();
        handOver.releaseFromControl();
        engine->freeServedUnloadRequests();
        return;
    }
    // The next block serves, when there is something to serve: while blocks run, an idle engine
    // leaves this timer nothing to do and it goes quiet.
    if (! rendering || engineNeedsService.load())
        engineServiceRequested.store (true, std::memory_order_release);
}

bool KalixDSP::isAudioThread() const noexcept { return isAudioThread (platform::currentThreadIdentity()); }

bool KalixDSP::isAudioThread (std::uint64_t self) const noexcept
{
    for (const auto& slot : audioThreads)
        if (slot.load (std::memory_order_relaxed) == self)
            return true;
    return false;
}

void KalixDSP::noteAudioThread() noexcept
{
    const auto self = platform::currentThreadIdentity();
    if (isAudioThread (self))
        return;
    // The oldest entry makes way: a host's pool rarely has more threads than there are slots. An
    // ended thread's identity stays until then, matching no thread.
    const auto slot = nextAudioThreadSlot.fetch_add (1, std::memory_order_relaxed) % (unsigned int) maxAudioThreads;
    audioThreads[slot].store (self, std::memory_order_relaxed);
}

bool KalixDSP::beginEngineBlock()
{
    noteAudioThread();
    blockBegan();

    if (isOffline())
    {
        runControlWork (true);
        // Offline the render thread may wait: control work asked for meanwhile goes first.
        while (handOver.isControlWaiting())
            std::this_thread::yield();
        while (! handOver.tryAcquireForAudio())
            std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
    else if (! handOver.tryAcquireForAudio())
    {
        return false;
    }

    content->blockBegan();
    applyPendingChanges (false);
    if (engineServiceRequested.exchange (false, std::memory_order_acq_rel))
        engine->serviceUnloadRequests();
    return true;
}

void KalixDSP::endEngineBlock() noexcept
{
    content->blockEnded();
    noteEngineService();
    handOver.releaseFromAudio();
    lastBlockEndMs.store (juce::Time::getMillisecondCounter(), std::memory_order_release);
    blockSeen.store (true, std::memory_order_release);
}

void KalixDSP::skipEngineBlock (juce::MidiBuffer& midi, int numSamples)
{
    holdMidi (midi);
    advanceBeat (numSamples, lastBeatsPerSample);
    lastBlockEndMs.store (juce::Time::getMillisecondCounter(), std::memory_order_release);
    blockSeen.store (true, std::memory_order_release);
}

bool KalixDSP::isSoundLoading() const noexcept
{
    return engine->isPatchLoadGuardActive() || hasLoadWaiting() || pendingProgram.load (std::memory_order_acquire) >= 0
           || programLoading.load (std::memory_order_acquire) || programAsksComing.load (std::memory_order_acquire) > 0;
}

void KalixDSP::holdMidi (const juce::MidiBuffer& midi, int from)
{
    int count = heldMidiCount.load (std::memory_order_acquire);
    int dropped = 0, index = 0;
    for (const auto metadata : midi)
    {
        if (index++ < from)
            continue;
        const int size = metadata.numBytes;
        if (size <= 0 || size > 4)
            continue;
        if (count == maxHeldMidiEvents || noteOffsPastBoundWait)
        {
            // Full: a note-off still ends its key. One whose note-on waits takes it back, so that
            // neither plays; one of a key that sounds from before waits after everything held.
            switch (takeBackHeldNoteOn (metadata.data, size, count))
            {
                case HeldNoteOff::tookBackNoteOn: dropped += 2; break;
                case HeldNoteOff::nothingOfItsKeyWaits:
                {
                    const int bit = noteOffBit (metadata.data, size);
                    heldNoteOffsPastBound[(size_t) bit / 64] |= std::uint64_t (1) << (bit % 64);
                    noteOffsPastBoundWait = true;
                    break;
                }
                case HeldNoteOff::notANoteOff:
                case HeldNoteOff::alreadyEnded: ++dropped; break;
            }
            continue;
        }
        // Played at the start of the block that plays them, where their order is the order played
        // (an offset from a block of their own could put a later note-off before its note-on).
        auto& event = heldMidi[(size_t) count++];
        event.bytes[0] = 0x70;
        event.bytes[1] = 0;
        event.bytes[2] = 0;
        std::memcpy (event.bytes + 3, metadata.data, (size_t) size);
        event.size = 3 + size;
    }
    heldMidiCount.store (count, std::memory_order_release);
    if (dropped > 0)
    {
        heldMidiDropped.fetch_add (dropped, std::memory_order_relaxed);
        requestService();
    }
}

int KalixDSP::noteOffBit (const uint8_t* message, int size) noexcept
{
    const auto kind = message[0] & 0xf0;
    if (size < 3 || ! (kind == 0x80 || (kind == 0x90 && message[2] == 0)))
        return -1;
    return (message[0] & 0x0f) * 128 + (message[1] & 0x7f);
}

KalixDSP::HeldNoteOff KalixDSP::takeBackHeldNoteOn (const uint8_t* message, int size, int& count) noexcept
{
    if (noteOffBit (message, size) < 0)
        return HeldNoteOff::notANoteOff;
    const int channel = message[0] & 0x0f, key = message[1];
    for (int i = count; --i >= 0;)
    {
        const auto* held = heldMidi[(size_t) i].bytes + 3;
        const int heldKind = held[0] & 0xf0;
        if (heldMidi[(size_t) i].size < 6 || (heldKind != 0x80 && heldKind != 0x90) || (held[0] & 0x0f) != channel || held[1] != key)
            continue;
        if (heldKind == 0x80 || held[2] == 0)
            return HeldNoteOff::alreadyEnded;
        std::move (heldMidi.begin() + i + 1, heldMidi.begin() + count, heldMidi.begin() + i);
        --count;
        return HeldNoteOff::tookBackNoteOn;
    }
    return HeldNoteOff::nothingOfItsKeyWaits;
}

bool KalixDSP::playHeldMidi()
{
    keysStartedByHeldMidi = {};
    const int count = heldMidiCount.load (std::memory_order_acquire);
    if (count == 0 && ! noteOffsPastBoundWait)
        return true;

    // The keys this block starts, by channel and key: a key let go while it waited sounds for
    // this block, and its note-off waits for the next (the engine drops a start and its end at
    // the same frame).
    auto& started = keysStartedByHeldMidi;
    int played = 0;
    for (; played < count; ++played)
    {
        const auto& event = heldMidi[(size_t) played];
        if (event.size >= 6)
        {
            const int kind = event.bytes[3] & 0xf0;
            const int bit = (event.bytes[3] & 0x0f) * 128 + (event.bytes[4] & 0x7f);
            const auto mask = std::uint64_t (1) << (bit % 64);
            auto& word = started[(size_t) bit / 64];
            if (kind == 0x90 && event.bytes[5] != 0)
                word |= mask;
            else if ((kind == 0x80 || kind == 0x90) && (word & mask) != 0)
                break;
        }
        handleRawMidi (event.bytes, event.size);
    }
    if (played < count)
        std::move (heldMidi.begin() + played, heldMidi.begin() + count, heldMidi.begin());
    heldMidiCount.store (count - played, std::memory_order_release);
    if (played < count)
        return false;

    // The note-offs that found no room come after everything held. Their keys sounded from before
    // (none of their note-ons waited), so none of them starts in this block.
    if (noteOffsPastBoundWait)
    {
        for (size_t word = 0; word < heldNoteOffsPastBound.size(); ++word)
            for (auto bits = heldNoteOffsPastBound[word]; bits != 0; bits &= bits - 1)
            {
                const int bit = (int) word * 64 + __builtin_ctzll (bits);
                const uint8_t noteOff[6] = { 0x70, 0, 0, (uint8_t) (0x80 | (bit / 128)), (uint8_t) (bit % 128), 0 };
                handleRawMidi (noteOff, (int) sizeof (noteOff));
            }
        heldNoteOffsPastBound = {};
        noteOffsPastBoundWait = false;
    }
    return true;
}

bool KalixDSP::endsAKeyHeldMidiStarted (const uint8_t* message, int size) const noexcept
{
    const int bit = noteOffBit (message, size);
    return bit >= 0 && (keysStartedByHeldMidi[(size_t) bit / 64] & (std::uint64_t (1) << (bit % 64))) != 0;
}

void KalixDSP::streamingStep()
{
    // The background thread and an offline render thread may both stream.
    const std::lock_guard<std::recursive_mutex> lock (controlLock);
    bool loading = false;
    int loaded = 0, waiting = 0;
    contentMemory = content->stream (loading, loaded, waiting);
    memoryTracker.setInUse ((uint64_t) std::max<int64_t> (0, contentMemory));

    if (loading != wasLoading)
    {
        wasLoading = loading;
        if (loading)
        {
            progressText = getProgramName (getCurrentProgram());
            progress = { 0.0f, true };
        }
        else
        {
            progress.valid = false;
        }
        if (progressCallback)
            progressCallback (progress, progressText);
    }

    if (wasLoading)
    {
        const int sum = loaded + waiting;
        progress = { sum > 0 ? (float) loaded / (float) sum : 0.0f, true };
        const auto programName = getProgramName (getCurrentProgram());
        if (programName.isNotEmpty())
            progressText = programName;
        if (progressCallback)
            progressCallback (progress, progressText);
    }
}

double KalixDSP::updateTransport (juce::AudioPlayHead* playHead)
{
    juce::Optional<juce::AudioPlayHead::PositionInfo> position;
    if (playHead != nullptr)
        position = playHead->getPosition();

    double bpm = lastKnownBpm;
    double barLength = previousBarLength;
    if (position.hasValue())
    {
        // A missing, non-finite or non-positive tempo keeps the last one; a missing position
        // means a stopped transport.
        if (auto hostBpm = position->getBpm(); hostBpm.hasValue() && std::isfinite (*hostBpm) && *hostBpm > 0.0)
            bpm = *hostBpm;
        if (auto sig = position->getTimeSignature(); sig.hasValue() && sig->numerator > 0 && sig->denominator > 0)
            barLength = 4.0 / sig->denominator * sig->numerator;
        if (auto ppq = position->getPpqPosition(); position->getIsPlaying() && ppq.hasValue() && std::isfinite (*ppq))
            beatPosition = *ppq;
    }
    lastKnownBpm = bpm;

    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const double beatsPerSample = bpm / (rate * 60.0);
    lastBeatsPerSample = beatsPerSample;
    const int flags = barLength == previousBarLength ? 0 : 0x40;
    if (! (bpm == previousBpm))
        engine->setTempo (bpm, beatsPerSample, barLength, beatPosition, 0.0, flags);
    previousBpm = bpm;
    previousBarLength = barLength;
    return beatsPerSample;
}

void KalixDSP::renderEngine (float** channels, int numSamples) { engine->render (channels, numSamples, beatPosition); }
