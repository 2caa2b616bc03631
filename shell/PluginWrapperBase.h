#pragma once

#include "shell/ContentFolders.h"
#include "shell/AudioPluginInstanceExtended.h"
#include "shell/EditorNewsForHost.h"
#include "shell/ParameterGestureLog.h"
#include "shell/WakeableTimer.h"
#include "shell/QD42LegacyAudioParameter.h"
#include "shell/SoundReadiness.h"
#include "core/PerThreadQueues.h"
#include "core/Signals.h"
#include "platform/ThreadSlot.h"

#include <atomic>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

// The editor's page file in a skin folder: "GUI-Popout.json" drawn at 1.0, else "TUI.json" at
// 0.57; an empty file (scale 1.0) when neither exists.
struct EditorPageFile
{
    juce::File page;
    float scale = 1.0f;
};
EditorPageFile findEditorPageFile (const juce::File& folder);

// The editor subsystem installs its window factory here; without one no editor is created.
using SynthWrapperEditorFactory = juce::AudioProcessorEditor* (*) (PluginThreadQueues& queues,
                                                                   std::shared_ptr<juce::AudioPluginInstance> processor,
                                                                   const juce::File& pageFile, float scale);
void setSynthWrapperEditorFactory (SynthWrapperEditorFactory factory) noexcept;
SynthWrapperEditorFactory getSynthWrapperEditorFactory() noexcept;

// The layer between an instrument and the host: cross-thread queues (drained after each post and
// at the instrument's service ticks), one host parameter object per instrument parameter, the
// observable sample rate and block size, and the editor factory.
//
// What the host hears of changes it did not make itself (values a restore or program change set,
// values kept differently from what it sent, repeats of the editor's edits, program details) goes
// out from the message thread, never from inside a host's call: a host that waits inside its own
// call for what it holds would never get it back. It waits until the host has finished setting up
// (it played the instance, or set a value, a state or a program), and while a host's call runs: a
// host that sends a repeat back later would otherwise put an older value in place of one its call
// set. What a closed editor left untold goes out first, at the next tick on the message thread,
// without waiting for either: the editor told the host the rest itself, right after each widget's
// call, whatever the host was doing.
template <typename Instrument>
class PluginWrapperBase : public Instrument, public EditorEditAnnouncer, public AudioPluginInstanceExtendedGestureLog
{
public:
    PluginWrapperBase (bool createLegacyParameters, const juce::PluginDescription& d, ContentPathRegistry& registryToUse,
                       MemoryUsageMonitor* monitor, ConstructorTaskList::Ptr tasks)
        : Instrument (d, registryToUse, monitor, tasks), description (d)
    {
        masterReference.getSharedPointer (this); // see JUCE_DECLARE_WEAK_REFERENCEABLE below
        announcer.start();
        if (createLegacyParameters)
        {
            JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
            const int count = this->getNumParameters();
            JUCE_END_IGNORE_WARNINGS_GCC_LIKE
            // juce::AudioPluginInstance hides addParameter (it is meant for hosted plug-ins);
            // this processor owns plain parameter objects through the base interface.
            auto& processor = static_cast<juce::AudioProcessor&> (*this);
            for (int i = 0; i < count; ++i)
                processor.addParameter (new QD42LegacyAudioParameter<PluginWrapperBase> (this, i));
        }
        gestureLog = std::make_unique<ParameterGestureLog> (*this);
    }

    ~PluginWrapperBase() override
    {
        announcer.stop();
        enqueuer.waitForPendingTasks();
        // Its ticks drain this layer's queues.
        this->serviceTimer.stop();
    }

    // A host's value through a parameter object, on any thread. A value the instrument keeps
    // differently (snapped to the parameter's grid, or refused) is repeated to the host, which
    // would otherwise go on showing the one it sent: hosts do not hear of a change made while they
    // set a value (JUCE's VST3 controller keeps the value it was sent and reports that to its host).
    // Once the host holds the kept value, setting it again keeps it as it is: nothing more repeats.
    void setValueFromHost (int index, float value)
    {
        // A host that sets back the value it is being told, from inside the telling (JUCE's VST3
        // controller sets the processor to a value it is told that the processor does not hold):
        // no set of the host's. The processor holds that value, or a newer one the host set while
        // it was told, which the older word must not replace.
        if (isEchoOfTelling (index, value))
            return;
        countHostSet (index);
        const HostCall call (*this, true);
        this->noteHostValue (index, value);
        this->setParameterValue (index, value);
        if (! (this->getParameterValue (index) == value))
            mark (repeats, index);
    }

    void setStateInformation (const void* data, int sizeInBytes) override
    {
        // A program change's own restore is not the host's.
        const HostCall call (*this, ! this->isChangingProgram());
        Instrument::setStateInformation (data, sizeInBytes);
    }

    void setCurrentProgram (int index) override
    {
        const HostCall call (*this, true);
        Instrument::setCurrentProgram (index);
    }

    // The host's call as setCurrentProgram is, unless the program policy takes the set for no ask
    // (a VST3 controller's echo of the program shown): then nothing happens.
    void programParameterSet (int index, bool hostsOwnSet) override
    {
        const auto ask = this->decideAsk (ProgramAsker::host, index, ! hostsOwnSet);
        if (ask.outcome == ProgramAskOutcome::ignored)
            return;
        const HostCall call (*this, true);
        this->carryOut (ask);
    }

    // Marks the parameter; the announcer repeats it to the host from the message thread once no
    // host call runs.
    void announceEditorEdit (int parameterIndex) noexcept override { mark (repeats, parameterIndex); }

    // Told at the announcer's next tick, before anything else it tells.
    void tellHostOfEditorNewsLater (const std::vector<EditorNews>& news) override
    {
        if (news.empty())
            return;
        editorNewsLeft.addAll (news);
        announcer.wake();
    }

    // An editor's edit, told as the announcer tells a value (see isEchoOfTelling).
    void tellHostOfEdit (juce::AudioProcessorParameter& parameter, float value) override
    {
        const juce::WeakReference<PluginWrapperBase> self (this);
        beginTelling (parameter.getParameterIndex(), value);
        parameter.sendValueChangedMessageToListeners (value);
        if (self != nullptr)
            endTelling();
    }

    const ParameterGestureLog& getParameterGestureLog() const noexcept override { return *gestureLog; }

    // Tells the host and listeners now, from the message thread, of everything waiting to be
    // told: repeated edits and kept values, the values restores and program changes set, then the
    // program details (the editor reads the values on its own tick and hears none of these). What a
    // tick does once the host is quiet; a test may call it to have everything told at once.
    void announcePending()
    {
        // The host may close the instance from inside any of these notifications: nothing of it
        // is touched once one has.
        const juce::WeakReference<PluginWrapperBase> self (this);
        const auto& parameters = static_cast<juce::AudioProcessor&> (*this).getParameters();
        const auto tell = [this, &self, &parameters] (int index)
        {
            if (index >= parameters.size())
                return;
            // The host's thread may set the parameter between the read and the host hearing the
            // word, which then reaches the host after its newer set (a host shows the last word
            // it heard): a set that came meanwhile has the value kept then told again, once the
            // host is quiet.
            const auto setsBefore = countOfHostSets (index);
            const float value = parameters[index]->getValue();
            beginTelling (index, value);
            parameters[index]->sendValueChangedMessageToListeners (value);
            if (self == nullptr)
                return;
            endTelling();
            if (countOfHostSets (index) != setsBefore)
                mark (repeats, index);
        };
        takeMarks (repeats, tell);
        if (self == nullptr)
            return;
        takeMarks (changes, tell);
        if (self == nullptr)
            return;
        // The program and its name changed, never the latency: told of one, JUCE's VST2 wrapper
        // writes the latency field a host's resume writes on its own thread, and has the host
        // read its inputs and outputs again.
        if (hostCallsRunning.load() == 0 && displayChanged.exchange (false))
            this->updateHostDisplay (juce::AudioProcessor::ChangeDetails {}.withProgramChanged (true).withParameterInfoChanged (true));
        if (self != nullptr && hostCallsRunning.load() == 0 && stateShown.exchange (false))
            this->updateHostDisplay (juce::AudioProcessor::ChangeDetails {});
    }

    // The announcer's tick (message thread), which a test may also drive: true while something
    // waits to be told.
    bool announceTick()
    {
        // A closed editor's news first: the editor told the host of its earlier ones at once,
        // whatever the host was doing, and these follow them. Only on the thread JUCE takes for
        // the message thread: a host's thread that let go of it inside a dispatch may finish that
        // dispatch, and a VST3 host takes gestures on its user-interface thread alone.
        if (! editorNewsLeft.isEmpty() && juce::MessageManager::existsAndIsCurrentThread() && ! editorNewsLeft.tell (*this, this))
            return false;
        const juce::WeakReference<PluginWrapperBase> self (this);
        const bool pending = announceProcessorChanges();
        return self != nullptr && (pending || ! editorNewsLeft.isEmpty());
    }

private:
    bool announceProcessorChanges()
    {
        // Until set-up it falls quiet; becoming set up wakes it. A host that plays the instance
        // has set it up, told here rather than on the audio thread.
        if (! setUp.load())
        {
            if (! played.load())
                return false;
            becomeSetUp();
        }
        // A host's call runs, or one ran since the last tick: wait for a quiet tick.
        const bool called = hostCalled.exchange (false);
        if (hostCallsRunning.load() > 0 || (called && ++ticksWaitedForQuiet < maxTicksWaitingForQuiet))
            return hasPending();
        ticksWaitedForQuiet = 0;
        const juce::WeakReference<PluginWrapperBase> self (this);
        announcePending();
        return self != nullptr && hasPending();
    }

    // Tests read whether the announcer runs: its timer runs only while something waits to be told.
    friend struct PluginWrapperBaseTestAccess;
    bool isAnnouncerRunning() const { return announcer.isRunning() && ! announcer.isQuiet(); }

public:
    bool hasEditor() const override { return findEditorPageFile (skinFolder()).page != juce::File(); }

    juce::AudioProcessorEditor* createEditor() override
    {
        // Nothing thrown while building the editor may reach the host: it gets no editor.
        try
        {
            const auto choice = findEditorPageFile (skinFolder());
            if (choice.page == juce::File())
                return nullptr;
            auto factory = getSynthWrapperEditorFactory(); // installed at load time by plugin/EditorFactoryInstallation.cpp
            if (factory == nullptr)
                return nullptr;
            std::shared_ptr<juce::AudioPluginInstance> self (this, [] (juce::AudioPluginInstance*) {});
            return factory (queues, self, choice.page, choice.scale);
        }
        catch (...)
        {
            return nullptr;
        }
    }

    // Range operations the editor's adapter calls.
    virtual float getParameterMinimum (int) { return 0.0f; }
    virtual float getParameterMaximum (int) { return 1.0f; }

    virtual float convertFromNormalisedValue (int index, float normalised)
    {
        const float lo = getParameterMinimum (index), hi = getParameterMaximum (index);
        return lo >= hi ? normalised : lo + (hi - lo) * normalised;
    }

    virtual float convertToNormalisedValue (int index, float plain)
    {
        if (! std::isfinite (plain))
            return 0.0f;
        const float lo = getParameterMinimum (index), hi = getParameterMaximum (index);
        if (lo >= hi)
            return plain;
        if (plain < lo)
            return 0.0f;
        if (plain > hi)
            return 1.0f;
        return (plain - lo) / (hi - lo);
    }

    PluginThreadQueues& getThreadQueues() noexcept { return queues; }

    PluginThreadQueues queues { 1024 };
    Property<float, LockingPolicies::RecursiveMutexLocking> sampleRateProperty { 44100.0f };
    Property<int, LockingPolicies::RecursiveMutexLocking> blockSizeProperty { 2048 };

    static constexpr int announceIntervalMs = 20;
    // While hosts keep calling in, the announcer waits at most this many ticks for a quiet one.
    static constexpr int maxTicksWaitingForQuiet = 10;

protected:
    // The announcer's ticks read parameters through virtual calls: the final layer stops it
    // before it is taken down, or a tick would call into a layer being destroyed.
    void stopAnnouncing() { announcer.stop(); }

    bool serviceTick() override
    {
        queues.drainAll();
        return Instrument::serviceTick();
    }

    // A value a restore or program change set: the host and listeners hear of it from the message
    // thread. A VST3 host hears nothing of a state it restores itself: it hands the controller the
    // state it gave the component and reads every value from there.
    void restoredValueChanged (int index, bool byProgramChange) noexcept override
    {
        if (byProgramChange || this->wrapperType != juce::AudioProcessor::wrapperType_VST3)
            mark (changes, index);
    }

    void programDetailsChanged() override
    {
        displayChanged.store (true);
        announcer.wake();
    }

    void stateRestored() override
    {
        stateShown.store (true);
        announcer.wake();
    }

    // The host plays the instance: it has finished setting it up. Preparing to play is not enough:
    // a host may resume an instance early in its own set-up and read the instance's programs and
    // parameters after it (MusE does, and takes a value told meanwhile, on another thread, into
    // controller arrays it has not made yet).
    void hostPlays() noexcept
    {
        if (! played.load (std::memory_order_relaxed))
        {
            played.store (true);
            announcer.wake();
        }
    }

private:
    juce::File skinFolder() const
    {
        // The registry caches answers and is used from the message thread only.
        return registry.getSkinFolder (description);
    }

    // A host's call in, off the audio thread (automation in the audio call is the host's own
    // stream and needs no care): announcements wait until it has returned and a tick has passed
    // without another. A call that only the host makes (not the instrument's own restore inside a
    // program change) also says that the host has finished connecting.
    class HostCall
    {
    public:
        HostCall (PluginWrapperBase& o, bool setsUp) noexcept : owner (o), counted (! o.isAudioThread())
        {
            if (! counted)
                return;
            owner.hostCallsRunning.fetch_add (1);
            owner.hostCalled.store (true);
            if (setsUp)
                owner.becomeSetUp();
        }

        ~HostCall()
        {
            if (counted)
            {
                owner.hostCalled.store (true);
                owner.hostCallsRunning.fetch_sub (1);
            }
        }

    private:
        PluginWrapperBase& owner;
        const bool counted;
        JUCE_DECLARE_NON_COPYABLE (HostCall)
    };

    // Before a host has finished connecting (it plays the instance, or sets a value, a state or a
    // program), what it would be told waits: JUCE's own VST3 hosting installs its handler before it
    // sizes its parameter cache, and an edit reported meanwhile is written past it. Then the host
    // hears of the values construction set (a restored program among them), those that differ from
    // the defaults the parameter objects report.
    void becomeSetUp() noexcept
    {
        if (! setUp.exchange (true))
            for (auto* p : static_cast<juce::AudioProcessor&> (*this).getParameters())
                if (p->getValue() != p->getDefaultValue())
                    mark (changes, p->getParameterIndex());
        announcer.wake();
    }

    static constexpr int maxAnnouncedParameters = 256;
    using Marks = std::array<std::atomic<std::uint64_t>, maxAnnouncedParameters / 64>;

    // The host's sets of each parameter, counted as they come in, on any thread (the audio thread
    // included: an atomic add).
    void countHostSet (int index) noexcept
    {
        if (index >= 0 && index < maxAnnouncedParameters)
            hostSets[(size_t) index].fetch_add (1);
    }

    std::uint32_t countOfHostSets (int index) const noexcept
    {
        return index >= 0 && index < maxAnnouncedParameters ? hostSets[(size_t) index].load() : 0;
    }

    // The value the announcer is telling the host now, and the thread it tells on: a set of that
    // value there, from inside the telling, is the host setting back what it is told.
    void beginTelling (int index, float value) noexcept
    {
        tellingValue.store (value);
        tellingThread.store (platform::currentThreadIdentity());
        tellingIndex.store (index);
    }

    void endTelling() noexcept { tellingIndex.store (-1); }

    bool isEchoOfTelling (int index, float value) const noexcept
    {
        return tellingIndex.load() == index && tellingValue.load() == value && tellingThread.load() == platform::currentThreadIdentity();
    }

    void mark (Marks& marks, int parameterIndex) noexcept
    {
        if (parameterIndex >= 0 && parameterIndex < maxAnnouncedParameters)
        {
            marks[(size_t) parameterIndex / 64].fetch_or (std::uint64_t (1) << (parameterIndex % 64));
            announcer.wake();
        }
    }

    // Calls fn for every marked index and clears its mark; a host call that begins meanwhile
    // stops it, and what is left stays marked. Returns at once once fn has destroyed the object.
    template <typename Fn>
    void takeMarks (Marks& marks, Fn&& fn)
    {
        const juce::WeakReference<PluginWrapperBase> self (this);
        for (size_t word = 0; word < marks.size(); ++word)
        {
            auto bits = marks[word].exchange (0);
            for (int bit = 0; bits != 0; ++bit)
            {
                const auto b = std::uint64_t (1) << bit;
                if ((bits & b) == 0)
                    continue;
                if (hostCallsRunning.load() > 0)
                {
                    marks[word].fetch_or (bits);
                    return;
                }
                bits &= ~b;
                fn ((int) word * 64 + bit);
                if (self == nullptr)
                    return;
            }
        }
    }

    bool hasPending() const noexcept
    {
        for (const auto* marks : { &repeats, &changes })
            for (const auto& word : *marks)
                if (word.load() != 0)
                    return true;
        return displayChanged.load() || stateShown.load();
    }

    LifetimeAwareAudioThreadEnqueuer<LifetimeAwareUIThreadEnqueuer<>> enqueuer { queues };
    Marks repeats {}, changes {};
    std::array<std::atomic<std::uint32_t>, maxAnnouncedParameters> hostSets {};
    std::atomic<int> tellingIndex { -1 };
    std::atomic<float> tellingValue { 0.0f };
    std::atomic<std::uint64_t> tellingThread { 0 };
    std::atomic<bool> displayChanged { false }, stateShown { false }, setUp { false }, hostCalled { false }, played { false };
    std::atomic<int> hostCallsRunning { 0 };
    int ticksWaitedForQuiet = 0; // message thread only
    // What tells the host checks a weak reference after each notification (see announcePending),
    // on the message thread only. Its shared pointer is made by the constructor, before the
    // announcer can tick: made on first use, it would allocate there without a lock. Cleared
    // after the announcer has gone, which waits for a tick in flight.
    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginWrapperBase)
    // Runs only while something waits to be told.
    WakeableTimer announcer { this->getTimerWaker(), [this] { return announceTick(); }, announceIntervalMs, 0 };
    EditorNewsForHost editorNewsLeft; // message thread only
    std::unique_ptr<ParameterGestureLog> gestureLog;
    juce::PluginDescription description;
    mutable ContentPathRegistry registry;
};

// The final processor: the host's prepare and audio-block entries.
template <typename Instrument>
class SynthWrapperKalix : public PluginWrapperBase<Instrument>, public juce::VSTCallbackHandler, public soundreadiness::SoundReadiness
{
public:
    // The service timer starts once the object is whole: its ticks run on the message thread
    // and call into every layer through virtual functions, while the host's thread that
    // constructs the object would still be setting up this layer.
    SynthWrapperKalix (bool createLegacyParameters, const juce::PluginDescription& d, ContentPathRegistry& registryToUse,
                       MemoryUsageMonitor* monitor, ConstructorTaskList::Ptr tasks)
        : PluginWrapperBase<Instrument> (createLegacyParameters, d, registryToUse, monitor, tasks)
    {
        this->serviceTimer.start();
    }

    // The streaming thread, the service timer and the announcer call into every layer: they stop
    // before any layer is taken down.
    ~SynthWrapperKalix() override
    {
        this->stopAnnouncing();
        this->stopEngineThreads();
    }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override
    {
        Instrument::prepareToPlay (sampleRate, maximumBlockSize);
        {
            const typename Instrument::ScopedEngineControl control (*this);
            this->processPendingMidi();
        }
        this->sampleRateProperty.set ((float) sampleRate);
        this->blockSizeProperty.set (maximumBlockSize);
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        this->hostPlays();
        this->queues.drainAudioQueue();

        const int n = buffer.getNumSamples();
        // The engine adds into the channels it is given.
        buffer.clear();

        // Changes made since the last block reach the engine now; while a load or restore holds
        // the engine (real time only) the block stays silent and its MIDI waits for the sound.
        if (! this->beginEngineBlock())
        {
            soundReady.store (false, std::memory_order_release);
            this->skipEngineBlock (midi, n);
            return;
        }

        const double beatsPerSample = this->updateTransport (this->getPlayHead());

        // Requests made between blocks (a release of all voices before a patch load, voice
        // starts from other threads) apply to what sounded before this block; left for after
        // this block's MIDI they would drop the block's own new notes, and so would they the
        // notes held while the sound loaded, which come next.
        this->processPendingMidi();
        if (this->isSoundLoading() || ! this->playHeldMidi())
        {
            // A key played now would be lost to the load (its guard, its release of every voice),
            // or would come before keys played earlier: it waits.
            this->holdMidi (midi);
            soundReady.store (false, std::memory_order_release);
        }
        else
        {
            bool ready = true;
            int index = 0;
            for (const auto metadata : midi)
            {
                const int size = metadata.numBytes;
                if (size > 0 && size <= 4 && this->endsAKeyHeldMidiStarted (metadata.data, size))
                {
                    // Let go of a key the held MIDI starts at this block's start: it would never
                    // sound. It and what follows wait for the next block, in order.
                    this->holdMidi (midi, index);
                    ready = false;
                    break;
                }
                ++index;
                if (size <= 0 || size > 4)
                    continue;
                this->handleMidiEvent (metadata.data, size, metadata.samplePosition);
            }
            soundReady.store (ready, std::memory_order_release);
        }

        if (buffer.getNumChannels() >= 2 && n > 0)
        {
            this->processPendingMidi();
            float* channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
            this->renderEngine (channels, n);
        }
        this->advanceBeat (n, beatsPerSample);
        this->endEngineBlock();
    }

    // Whether the sound is ready as the last block found it (shell/SoundReadiness.h), asked by a
    // test through the VST3 module's entry or a VST2 host's vendor-specific call.
    bool isSoundReady() const noexcept override { return soundReady.load (std::memory_order_acquire); }

    juce::pointer_sized_int handleVstManufacturerSpecific (juce::int32 index, juce::pointer_sized_int, void*, float) override
    {
        if (index != soundreadiness::vst2Index)
            return 0;
        return isSoundReady() ? soundreadiness::ready : soundreadiness::notReady;
    }

    // The host's bypass silences the instrument but not its keys: the voices go on hearing the
    // MIDI (note-offs, the pedal, all-notes-off), or notes let go while bypassed would sound again
    // once bypass ends.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        processBlock (buffer, midi);
        buffer.clear();
    }

private:
    std::atomic<bool> soundReady { true };
};
