#pragma once

#include "shell/AudioPluginInstanceExtended.h"
#include "shell/ConstructorTaskList.h"
#include "shell/ContentFolders.h"
#include "shell/PresetFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

// The common base of the system's processors: owns the program list (factory and user preset
// files), answers the host's program calls, and wraps the processor's own state payload in
// the host state chunk: "KESP", the current program index (int32, little-endian), payload.
class AudioPluginInstanceWithPresets : public juce::AudioPluginInstance,
                                       public AudioPluginInstanceWithPresetsWrapper,
                                       public AudioPluginInstanceExtendedPresets,
                                       public AudioPluginInstanceExtendedPresetsImages,
                                       public AudioPluginInstanceExtendedShortProgramNames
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
    virtual void readStatePayload (const void* data, int size) = 0;

    // Programs.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    // A musician's pick (the editor's preset controls): loaded even when it is the program a
    // host's restore has just left current, which a host's own ask for it is not.
    void pickProgram (int index);
    // A program loaded from its preset file is shown under the file's own name (setPresetName)
    // while it is the current program; every other index keeps its composed name. Any thread.
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    // At most AudioPluginInstanceExtendedShortProgramNames::maxBytes, never another program's.
    juce::String getShortProgramName (int index) override;

    // Host state chunk.
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Presets.
    juce::String getPresetGroup (int index) override;
    juce::String getPresetCategory (int index) override;
    juce::String getPresetDisplayName (int index) override;
    juce::File getPresetImage (int index) override;
    // Shows a program under this name (a loaded preset file's own name): inside a program change
    // the program being loaded, otherwise the current one.
    void setPresetName (const juce::String& name);
    const std::vector<PresetEntry>& getPresets() const noexcept { return presets; }

    AudioPluginInstanceWithPresets* getAudioPluginInstanceWithPresets() override { return this; }

    // Cubase and its versions, not Nuendo: the hosts that re-send the current program.
    static bool isCubaseFamily (int hostType) noexcept;
    int getHostType() const noexcept { return hostType; }

protected:
    // A monotonic clock for the program-change guard (wall-clock time can jump).
    virtual juce::int64 getMonotonicMillis() const;
    // Runs a program change the guard accepted; a processor may run it later on a thread that
    // may read files. afterEarlierChange: a change was accepted before this one.
    virtual void programChangeAccepted (int index, bool afterEarlierChange) { changeProgram (index, afterEarlierChange); }
    void changeProgram (int index, bool afterEarlierChange);
    // Tells the host that the program details changed (a program change, a preset's own name
    // shown). A processor that serves hosts tells it once the host's call has returned.
    virtual void programDetailsChanged() { updateHostDisplay(); }
    // A host restored a state. Only listeners that show the processor (an editor) need it: the host
    // knows what it restored, and is told nothing that would have it restart the component.
    virtual void stateRestored() { updateHostDisplay (ChangeDetails {}); }
    // True on the thread changing the program while it restores the program's preset file (the
    // restore belongs to the change). Program changes and restores run one at a time.
    bool isChangingProgram() const noexcept { return programBeingLoaded.load() >= 0; }
    // Replaces the host type detected at construction.
    void setHostType (int newHostType) noexcept { hostType = newHostType; }

private:
    static constexpr juce::int64 noProgramChange = std::numeric_limits<juce::int64>::min();
    static constexpr int noRestoredProgram = std::numeric_limits<int>::min();

    bool isInsideList (int index) const noexcept { return index >= 0 && (size_t) index < presets.size(); }
    // The stored index brought into the program list (0 when the list is empty): a restored
    // state may carry any index, and hosts size their program lists by what they are told.
    int programInList() const noexcept;

    ContentPathRegistry registry;
    bool isInstrument;
    juce::String manufacturer, name, family;
    // Any thread may ask for a program change (hosts do it on the audio thread too).
    std::atomic<juce::int64> lastProgramChangeMs { noProgramChange };
    // The program a host's restore left current, until another program is picked: a host that
    // keeps a program of its own re-sends it once it has restored a song's state (and whenever it
    // sets up its port again), and reloading that preset would throw away the edits the state holds.
    std::atomic<int> restoredProgram { noRestoredProgram };
    // The name of the program composed from its preset's name parts.
    juce::String getComposedName (int index);
    // The override, when it belongs to this index and the index is the current program.
    std::optional<juce::String> getOverrideFor (int index) const;

    // As selected or restored; written back into the state chunk unchanged.
    std::atomic<int> currentProgram { 0 };
    std::atomic<int> programBeingLoaded { -1 };
    // The program a loaded preset's own name belongs to, and the name. Under overrideLock: hosts
    // ask for names on any thread.
    struct NameOverride
    {
        int program;
        juce::String name;
    };
    std::optional<NameOverride> nameOverride;
    mutable std::mutex overrideLock;
    std::vector<PresetEntry> presets;
    // The composed names made short, one per program (the list never changes).
    juce::StringArray shortNames;
    int hostType = juce::PluginHostType::UnknownHost;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginInstanceWithPresets)
};
