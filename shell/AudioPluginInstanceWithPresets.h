#pragma once

#include "shell/AudioPluginInstanceExtended.h"
#include "shell/ConstructorTaskList.h"
#include "shell/ContentFolders.h"
#include "shell/PresetFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <limits>
#include <optional>
#include <vector>

// The common base of the system's processors: owns the program list (factory and user preset
// files), answers the host's program calls, and wraps the processor's own state payload in
// the host state chunk: "KESP", the current program index (int32, little-endian), payload.
class AudioPluginInstanceWithPresets : public juce::AudioPluginInstance,
                                       public AudioPluginInstanceWithPresetsWrapper,
                                       public AudioPluginInstanceExtendedPresets,
                                       public AudioPluginInstanceExtendedPresetsImages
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
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    // Host state chunk.
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Presets.
    juce::String getPresetGroup (int index) override;
    juce::String getPresetCategory (int index) override;
    juce::String getPresetDisplayName (int index) override;
    juce::File getPresetImage (int index) override;
    // Shows the current program under this name (a loaded preset file's own name).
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
    // Replaces the host type detected at construction.
    void setHostType (int newHostType) noexcept { hostType = newHostType; }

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
    // As selected or restored; written back into the state chunk unchanged.
    std::atomic<int> currentProgram { 0 };
    std::optional<juce::String> nameOverride;
    std::vector<PresetEntry> presets;
    int hostType = juce::PluginHostType::UnknownHost;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginInstanceWithPresets)
};
