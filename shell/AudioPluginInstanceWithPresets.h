#pragma once

#include "shell/AudioPluginInstanceExtended.h"
#include "shell/ConstructorTaskList.h"
#include "shell/ContentFolders.h"
#include "shell/PresetFiles.h"
#include "shell/ProgramPolicy.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <limits>
#include <vector>

// The common base of the system's processors: owns the program list (factory and user preset
// files), answers the host's program calls, and wraps the processor's own state payload in
// the host state chunk: "KESP", the current program index (int32, little-endian), payload.
class AudioPluginInstanceWithPresets : public juce::AudioPluginInstance,
                                       public AudioPluginInstanceWithPresetsWrapper,
                                       public AudioPluginInstanceExtendedPresets,
                                       public AudioPluginInstanceExtendedPresetsImages,
                                       public AudioPluginInstanceExtendedShortProgramNames,
                                       public AudioPluginInstanceExtendedProgramParameter,
                                       public AudioPluginInstanceExtendedStateRestore
{
public:
    // Minimum time between two accepted program changes; a change that follows the last
    // accepted one by this much or less is dropped.
    static constexpr juce::int64 programChangeGuardMs = 50;

    // `registry` is only read during construction (it may be a temporary); the processor
    // keeps a copy of its own for later look-ups.
    AudioPluginInstanceWithPresets (bool isInstrument, const juce::String& manufacturer, const juce::String& name,
                                    const juce::String& family, ContentPathRegistry* registry, ConstructorTaskList::Ptr tasks,
                                    const BusesProperties& buses);
    ~AudioPluginInstanceWithPresets() override;

    // The processor's own state, after the chunk header.
    virtual void writeStatePayload (juce::MemoryBlock& out) = 0;
    // False: the payload was refused and the state is as it was.
    virtual bool readStatePayload (const void* data, int size) = 0;

    // Programs.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    // The host's ask (ProgramAsker::host); decideProgramAsk decides whether it loads.
    void setCurrentProgram (int index) override;
    // A musician's pick in the editor's preset controls (ProgramAsker::editor).
    void pickProgram (int index);
    // A VST3 controller's program parameter set: the host's ask, or the controller's echo
    // (ProgramAskFacts::controllerEcho).
    void programParameterSet (int index, bool hostsOwnSet) override;
    // The preset file's name without its number. Any thread.
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    // At most AudioPluginInstanceExtendedShortProgramNames::maxBytes, never another program's.
    juce::String getShortProgramName (int index) override;

    // Host state chunk. A state larger than maxStateBytes is refused unread (each format's
    // wrapper also stops reading a host's stream past it).
    static constexpr int maxStateBytes = 100 * 1024 * 1024;
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // setStateInformation, with its answer.
    bool restoreState (const void* data, int sizeInBytes) override;

    // Presets.
    juce::String getPresetGroup (int index) override;
    juce::String getPresetCategory (int index) override;
    juce::String getPresetDisplayName (int index) override;
    juce::File getPresetImage (int index) override;
    const std::vector<PresetEntry>& getPresets() const noexcept { return presets; }
    // The same list, as every instance over the same folders shares it: an editor keeps what it
    // builds from it while it is the same.
    const std::shared_ptr<const ProgramList>& getSharedProgramList() const noexcept { return programList; }

    AudioPluginInstanceWithPresets* getAudioPluginInstanceWithPresets() override { return this; }

protected:
    // A monotonic clock for the program-change guard (wall-clock time can jump).
    virtual juce::int64 getMonotonicMillis() const;
    // An ask put as facts and decided (decideProgramAsk), then carried out: a processor that
    // counts a host's calls counts one around carrying out an ask that is one
    // (ProgramAskOutcome::ignored is none).
    struct ProgramAsk
    {
        ProgramAsker asker = ProgramAsker::host;
        int index = 0;
        juce::int64 now = 0, lastChange = 0;
        ProgramAskOutcome outcome = ProgramAskOutcome::ignored;
    };
    ProgramAsk decideAsk (ProgramAsker asker, int index, bool controllerEcho);
    void carryOut (const ProgramAsk& ask);
    // Runs a program change decideProgramAsk let load; a processor may run it later on a thread
    // that may read files.
    virtual void programChangeAccepted (int index) { changeProgram (index); }
    void changeProgram (int index);
    // A host restored a state after asking for a program: a change still waiting to run must not
    // replace the restored state (the host's latest call wins).
    virtual void programChangeSuperseded() {}
    // Tells the host that the program details changed (a program change). A processor that serves
    // hosts tells it once the host's call has returned.
    virtual void programDetailsChanged() { updateHostDisplay(); }
    // A host restored a state. The host knows what it restored: listeners hear a change with no
    // details, which tells it nothing that would have it restart the component.
    virtual void stateRestored() { updateHostDisplay (ChangeDetails {}); }
    // True on the thread changing this instance's program while it restores the program's preset
    // file (the restore belongs to the change); false on every other thread, whose restore is a
    // host's.
    bool isChangingProgram() const noexcept { return programLoader.load() == juce::Thread::getCurrentThreadId(); }
    // A block began (the audio thread): a host's restore after it no longer comes right after the
    // host's last ask, and what a host asks after it may be no echo of a restore before it (its
    // profile says).
    void blockBegan() noexcept
    {
        hostsLastAsk.blockBegan();
        hostRestore.blockBegan();
    }
    // Chosen once, at construction (chooseHostProfile); a test may set another before asking.
    HostProfile hostProfile = HostProfile::none;

private:
    static constexpr juce::int64 noProgramChange = std::numeric_limits<juce::int64>::min();

    bool isInsideList (int index) const noexcept { return index >= 0 && (size_t) index < presets.size(); }
    // The stored index brought into the program list (0 when the list is empty): a restored
    // state may carry any index, and hosts size their program lists by what they are told.
    int programInList() const noexcept;

    ContentPathRegistry registry;
    bool isInstrument;
    juce::String manufacturer, name, family;
    // Any thread may ask for a program change (hosts do it on the audio thread too).
    std::atomic<juce::int64> lastProgramChangeMs { noProgramChange };
    // Puts the ask as facts, has decideProgramAsk decide, and does what it decided.
    void askForProgram (ProgramAsker asker, int index) { carryOut (decideAsk (asker, index, false)); }

    // What the host's last restore left current and what has come since, until a program loads.
    HostRestoreRecord hostRestore;
    // The host's last ask that was no echo: a restore of its program right after it is the host
    // restoring its program, then the state (Ardour), and no echo follows it.
    HostAskRecord hostsLastAsk;

    // The name of the program composed from its preset's name parts.
    juce::String getComposedName (int index);

    // As selected or restored; written back into the state chunk unchanged.
    std::atomic<int> currentProgram { 0 };
    // The thread loading a program's preset file, while it does.
    std::atomic<juce::Thread::ThreadID> programLoader { nullptr };
    // The program list, shared with every instance over the same folders, and its parts.
    std::shared_ptr<const ProgramList> programList;
    const std::vector<PresetEntry>& presets;
    // The composed names made short, one per program (the list never changes).
    const juce::StringArray& shortNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginInstanceWithPresets)
};
