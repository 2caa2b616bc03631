#pragma once

#include "shell/AudioPluginInstanceExtended.h"
#include "shell/ConstructorTaskList.h"
#include "shell/ContentFolders.h"
#include "shell/PresetFiles.h"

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
                                       public AudioPluginInstanceExtendedShortProgramNames
{
public:
    // Minimum time between two accepted program changes; a change that follows the last
    // accepted one by this much or less is dropped.
    static constexpr juce::int64 programChangeGuardMs = 50;

    // Whether an ask for a program loads it is decided here, by who asks, which program and after
    // what (programRules, in the .cpp file, one row per case; the first row that fits decides).
    enum class ProgramAsker
    {
        construction,          // once the whole processor exists: program 0
        host,                  // setCurrentProgram: a host's call, on any thread
        hostKeepingItsProgram, // the same from a host that keeps a program of its own (MusE)
        editor                 // pickProgram: a musician's pick in the editor
    };
    enum class ProgramAskOutcome
    {
        loads,          // the preset is loaded and becomes the current program
        loadsUnguarded, // loads, and starts no guard: nobody asked, so no ask repeats it
        keepsRestored,  // the state the host restored stays as it is
        dropped,        // nothing happens, the guard stays where it was
        startsGuard     // nothing is loaded (no such program), the guard starts
    };
    struct ProgramAsk
    {
        ProgramAsker asker;
        bool inList;           // the index names a program of the list
        bool withinGuard;      // an accepted change was programChangeGuardMs ago or less
        bool sinceHostRestore; // a host's first ask since its restore, before a block; a host
                               // keeping its program: no program loaded since its restore
        bool restoredProgram;  // the program the host's last restore left current
        bool restoreAfterAsk;  // that restore came right after the host's ask for the program it
                               // restored: the host restores its program, then the state
    };
    static ProgramAskOutcome decideProgramAsk (const ProgramAsk& ask) noexcept;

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
    // The host's ask (ProgramAsker::host).
    void setCurrentProgram (int index) override;
    // A musician's pick in the editor's preset controls (ProgramAsker::editor).
    void pickProgram (int index);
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
    // host's last ask, and a host's ask after it is no echo of a restore before it. A host echoes
    // its program as part of restoring, before it plays again; once it has played, its ask for the
    // program shown is a musician's way back to the preset. MusE keeps its rule: it sends its
    // program again whenever it sets its port up.
    void blockBegan() noexcept
    {
        if (lastHostAsk.load (std::memory_order_relaxed) != noProgram)
            lastHostAsk.store (noProgram, std::memory_order_relaxed);

        if (! hostKeepsItsProgram)
            if (auto restored = restoredProgram.load (std::memory_order_relaxed); restored != noProgram)
                restoredProgram.compare_exchange_strong (restored, noProgram, std::memory_order_relaxed);
    }

private:
    static constexpr juce::int64 noProgramChange = std::numeric_limits<juce::int64>::min();
    static constexpr int noProgram = std::numeric_limits<int>::min();

    bool isInsideList (int index) const noexcept { return index >= 0 && (size_t) index < presets.size(); }
    // The stored index brought into the program list (0 when the list is empty): a restored
    // state may carry any index, and hosts size their program lists by what they are told.
    int programInList() const noexcept;

    ContentPathRegistry registry;
    bool isInstrument;
    juce::String manufacturer, name, family;
    // Any thread may ask for a program change (hosts do it on the audio thread too).
    std::atomic<juce::int64> lastProgramChangeMs { noProgramChange };
    void askForProgram (ProgramAsker asker, int index);

    // The program a host's restore left current, until the next ask of a host, a block or a
    // program change (a host keeping its program: until a program change): a host that keeps a
    // program of its own re-sends it once it has restored a song's state (MusE, its port's
    // program), and reloading that preset would throw away the edits the state holds.
    std::atomic<int> restoredProgram { noProgram };
    // The program of the host's last ask, until its next restore, the editor's pick or a block: a
    // restore of that program right after it is the host restoring its program, then the state
    // (Ardour), and no echo follows it.
    std::atomic<int> lastHostAsk { noProgram };
    std::atomic<bool> restoreAfterAsk { false };

protected:
    // MusE keeps a program of its own for the instrument's port and sends it again, after the ask
    // that follows a song's load, whenever its ports dialog sets the port up.
    bool hostKeepsItsProgram = false;

private:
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
