#pragma once

#include "shell/ContentFolders.h"
#include "shell/EditorEditAnnouncer.h"
#include "shell/WakeableTimer.h"
#include "shell/QD42LegacyAudioParameter.h"
#include "core/PerThreadQueues.h"
#include "core/Signals.h"

#include <atomic>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cmath>
#include <cstdint>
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
template <typename Instrument>
class PluginWrapperBase : public Instrument, public EditorEditAnnouncer
{
public:
    PluginWrapperBase (bool createLegacyParameters, const juce::PluginDescription& d, ContentPathRegistry& registryToUse,
                       MemoryUsageMonitor* monitor, ConstructorTaskList::Ptr tasks)
        : Instrument (d, registryToUse, monitor, tasks), description (d)
    {
        this->serviceTimer.start();
        editAnnouncer.start();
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
            // The values the constructor set (a restored program among them) were set before
            // these objects existed; the host hears of them once it has finished setting up.
            announcer.start (10);
        }
    }

    ~PluginWrapperBase() override
    {
        editAnnouncer.stop();
        announcer.stop();
        enqueuer.waitForPendingTasks();
        // Its ticks drain this layer's queues.
        this->serviceTimer.stop();
    }

    // Tells the host and listeners of every value that differs from the default the parameter
    // objects report, through the objects (the path a VST3 controller listens to).
    void announceParameterValues()
    {
        for (auto* p : static_cast<juce::AudioProcessor&> (*this).getParameters())
            if (const float v = p->getValue(); v != p->getDefaultValue())
                p->sendValueChangedMessageToListeners (v);
    }

    // Marks the parameter; the message thread tells the host within editAnnounceIntervalMs.
    void announceEditorEdit (int parameterIndex) noexcept override { markForRepeat (parameterIndex); }

    // A value set through a parameter object that the instrument keeps differently (a host's
    // value snapped to the parameter's grid). Hosts do not hear of a change made while they set
    // a value (JUCE's VST3 controller keeps the value it was sent and reports that to its host),
    // so the kept value is repeated like an editor edit, from the message thread. Any thread.
    void announceKeptValue (int parameterIndex) noexcept { markForRepeat (parameterIndex); }

    // Tells the host and listeners the current value of every parameter an edit or a kept value
    // was announced for, from the message thread (where a VST3 controller reports it as the
    // user's edit). The editor ignores these repeats: an edit of its own may still be on its way.
    void announceEditorEdits()
    {
        const auto& parameters = static_cast<juce::AudioProcessor&> (*this).getParameters();
        const juce::ScopedValueSetter<bool> repeating (repeatingEditorEdits, true);
        for (size_t word = 0; word < editsToAnnounce.size(); ++word)
        {
            auto bits = editsToAnnounce[word].exchange (0, std::memory_order_relaxed);
            for (int bit = 0; bits != 0; ++bit, bits >>= 1)
                if ((bits & 1) != 0)
                    if (const int index = (int) word * 64 + bit; index < parameters.size())
                        parameters[index]->sendValueChangedMessageToListeners (parameters[index]->getValue());
        }
    }

    bool isRepeatingEditorEdits() const noexcept override { return repeatingEditorEdits; }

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
    ThreadEnqueuer& getEnqueuer() noexcept { return enqueuer; }
    const juce::PluginDescription& getWrapperDescription() const noexcept { return description; }

    PluginThreadQueues queues { 1024 };
    Property<float, LockingPolicies::RecursiveMutexLocking> sampleRateProperty { 44100.0f };
    Property<int, LockingPolicies::RecursiveMutexLocking> blockSizeProperty { 2048 };

protected:
    bool serviceTick() override
    {
        queues.drainAll();
        return Instrument::serviceTick();
    }

private:
    juce::File skinFolder() const
    {
        // The registry caches answers and is used from the message thread only.
        return registry.getSkinFolder (description);
    }

    void announceOnceHostIsSetUp()
    {
        // A host is set up once it prepares to play. Before that an edit reported from this
        // thread can reach a host half way through connecting: JUCE's own VST3 hosting installs
        // its handler before it sizes its parameter cache, and writes past it.
        if (! hostSetUp.load())
            return;
        announcer.stop();
        announceParameterValues();
    }

    void markForRepeat (int parameterIndex) noexcept
    {
        if (parameterIndex >= 0 && parameterIndex < maxAnnouncedParameters)
        {
            editsToAnnounce[(size_t) parameterIndex / 64].fetch_or (std::uint64_t (1) << (parameterIndex % 64));
            editAnnouncer.wake();
        }
    }

    bool hasEditsToAnnounce() const noexcept
    {
        for (const auto& word : editsToAnnounce)
            if (word.load() != 0)
                return true;
        return false;
    }

    LifetimeAwareAudioThreadEnqueuer<LifetimeAwareUIThreadEnqueuer<>> enqueuer { queues };
    static constexpr int maxAnnouncedParameters = 256;
    std::array<std::atomic<std::uint64_t>, maxAnnouncedParameters / 64> editsToAnnounce {};
    static constexpr int editAnnounceIntervalMs = 20;
    // Runs only while edits wait to be announced.
    WakeableTimer editAnnouncer { this->getTimerWaker(),
                                  [this]
                                  {
                                      announceEditorEdits();
                                      return hasEditsToAnnounce();
                                  },
                                  editAnnounceIntervalMs, 0 };
    bool repeatingEditorEdits = false; // message thread only
    juce::PluginDescription description;
    mutable ContentPathRegistry registry;
    // A host may destroy the instance on any thread: stopping waits for a tick in flight.
    MessageThreadTimer announcer { [this] { announceOnceHostIsSetUp(); } };
    std::atomic<bool> hostSetUp { false };

protected:
    void hostHasSetUp() noexcept { hostSetUp.store (true); }
};

// The final processor: the host's prepare and audio-block entries.
template <typename Instrument>
class SynthWrapperKalix : public PluginWrapperBase<Instrument>
{
public:
    using PluginWrapperBase<Instrument>::PluginWrapperBase;

    // The streaming thread and the service timer call into every layer: they stop before any
    // layer is taken down.
    ~SynthWrapperKalix() override { this->stopEngineThreads(); }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override
    {
        Instrument::prepareToPlay (sampleRate, maximumBlockSize);
        {
            const typename Instrument::ScopedEngineControl control (*this);
            this->processPendingMidi();
        }
        this->sampleRateProperty.set ((float) sampleRate);
        this->blockSizeProperty.set (maximumBlockSize);
        this->hostHasSetUp();
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        this->queues.drainAudioQueue();

        const int n = buffer.getNumSamples();
        // The engine adds into the channels it is given.
        buffer.clear();

        // Changes made since the last block reach the engine now; while a load or restore holds
        // the engine (real time only) the block stays silent and its MIDI waits for the next.
        if (! this->beginEngineBlock())
        {
            this->skipEngineBlock (midi, n);
            return;
        }

        const double beatsPerSample = this->updateTransport (this->getPlayHead());

        // Requests made between blocks (a release of all voices before a patch load, voice
        // starts from other threads) apply to what sounded before this block; left for after
        // this block's MIDI they would drop the block's own new notes.
        this->processPendingMidi();

        for (const auto metadata : midi)
        {
            const int size = metadata.numBytes;
            if (size <= 0 || size > 4)
                continue;
            this->handleMidiEvent (juce::MidiMessage (metadata.data, size, (double) metadata.samplePosition));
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
};
