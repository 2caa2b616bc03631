#include "shell/AudioPluginInstanceWithPresets.h"

#include <chrono>
#include <utility>

namespace
{
constexpr char stateMagic[4] = { 'K', 'E', 'S', 'P' };
constexpr int stateHeaderSize = 8;

constexpr int shortNameBytes = AudioPluginInstanceExtendedShortProgramNames::maxBytes;

// The restore restoreState runs on this thread, and whether it took: setStateInformation is
// virtual, and the layers over it give no answer.
struct RestoreOutcome
{
    const AudioPluginInstanceWithPresets* instance = nullptr;
    bool restored = false;
};
thread_local RestoreOutcome restoreOutcome;
} // namespace

AudioPluginInstanceWithPresets::AudioPluginInstanceWithPresets (bool isInstrumentToUse, const juce::String& manufacturerToUse,
                                                                const juce::String& nameToUse, const juce::String& familyToUse,
                                                                ContentPathRegistry* registryToUse, ConstructorTaskList::Ptr tasks,
                                                                const BusesProperties& buses)
    : juce::AudioPluginInstance (buses), registry (registryToUse != nullptr ? *registryToUse : ContentPathRegistry()),
      isInstrument (isInstrumentToUse), manufacturer (manufacturerToUse), name (nameToUse), family (familyToUse),
      programList (getProgramList (registry, isInstrument, manufacturer, name, family, shortNameBytes)), presets (programList->presets),
      shortNames (programList->shortNames)
{
    const auto namedProfile = juce::SystemStats::getEnvironmentVariable (hostProfileVariable, {});
    if (namedProfile.isNotEmpty() && ! hostProfileNamed (namedProfile))
        juce::Logger::writeToLog (name + ": " + hostProfileVariable + " \"" + namedProfile + "\" names no host profile (\""
                                  + getHostProfileName (HostProfile::none) + "\" or \""
                                  + getHostProfileName (HostProfile::resendsPortProgram) + "\"); the host's executable chooses it");
    hostProfile = chooseHostProfile (namedProfile, juce::PluginHostType::getHostPath());

    // Program 0, once the whole processor exists: before any host can read a value, so that what
    // it reads first is program 0's.
    ConstructorTaskList::add (tasks, [this] { askForProgram (ProgramAsker::construction, 0); });
}

AudioPluginInstanceWithPresets::~AudioPluginInstanceWithPresets() = default;

//==============================================================================
int AudioPluginInstanceWithPresets::getNumPrograms() { return (int) presets.size(); }

int AudioPluginInstanceWithPresets::getCurrentProgram() { return programInList(); }

int AudioPluginInstanceWithPresets::programInList() const noexcept
{
    if (presets.empty())
        return 0;
    return juce::jlimit (0, (int) presets.size() - 1, currentProgram.load());
}

//==============================================================================
void AudioPluginInstanceWithPresets::setCurrentProgram (int index) { askForProgram (ProgramAsker::host, index); }

void AudioPluginInstanceWithPresets::pickProgram (int index) { askForProgram (ProgramAsker::editor, index); }

void AudioPluginInstanceWithPresets::programParameterSet (int index, bool hostsOwnSet)
{
    carryOut (decideAsk (ProgramAsker::host, index, ! hostsOwnSet));
}

AudioPluginInstanceWithPresets::ProgramAsk AudioPluginInstanceWithPresets::decideAsk (ProgramAsker asker, int index, bool controllerEcho)
{
    ProgramAsk ask;
    ask.asker = asker;
    ask.index = index;
    ask.now = getMonotonicMillis();
    ask.lastChange = lastProgramChangeMs.load();

    ProgramAskFacts facts;
    facts.asker = asker;
    facts.inList = isInsideList (index);
    facts.withinGuard = ask.lastChange != noProgramChange && ask.now - ask.lastChange <= programChangeGuardMs;
    facts.controllerEcho = controllerEcho;
    facts.asksProgramShown = index == programInList();
    if (asker == ProgramAsker::host)
        ask.outcome = hostRestore.hostAsks (facts, index, [this] (const ProgramAskFacts& f) { return decideProgramAsk (f, hostProfile); });
    else
    {
        hostRestore.otherAsks (facts, index);
        ask.outcome = decideProgramAsk (facts, hostProfile);
    }
    return ask;
}

void AudioPluginInstanceWithPresets::carryOut (const ProgramAsk& ask)
{
    const auto [asker, index, now, lastChange, outcome] = ask;
    auto last = lastChange;
    // No ask at all: nothing notes it.
    if (outcome == ProgramAskOutcome::ignored)
        return;

    // A restore of the program of the host's own ask, right after it, is the host restoring its
    // program, then the state; its echo of a restore is no such ask, and an editor's pick between
    // the two makes the restore a restore alone.
    if (asker == ProgramAsker::host && outcome != ProgramAskOutcome::keepsRestored)
        hostsLastAsk.hostAsked (index);
    else if (asker != ProgramAsker::construction)
        hostsLastAsk.forget();

    switch (outcome)
    {
        case ProgramAskOutcome::ignored:
        case ProgramAskOutcome::keepsRestored:
        case ProgramAskOutcome::dropped: return;
        case ProgramAskOutcome::startsGuard: lastProgramChangeMs.compare_exchange_strong (last, now); return;
        case ProgramAskOutcome::loads:
            // Two threads asking at once: one of them is the accepted change.
            if (! lastProgramChangeMs.compare_exchange_strong (last, now))
                return;
            break;
        case ProgramAskOutcome::loadsUnguarded: break;
    }

    hostRestore.programLoaded();
    programChangeAccepted (index);
}

void AudioPluginInstanceWithPresets::changeProgram (int index)
{
    if (! isInsideList (index))
        return;

    currentProgram = index;

    // The state inside the file carries a program index of its own, which the restore wrote.
    programLoader = juce::Thread::getCurrentThreadId();
    const bool loaded = [&]
    {
        const juce::ScopeGuard endOfLoad { [this] { programLoader = nullptr; } };
        return loadPresetFile (presets[(size_t) index].file, this);
    }();
    if (loaded)
        currentProgram = index;

    programDetailsChanged();
}

juce::String AudioPluginInstanceWithPresets::getComposedName (int index)
{
    if (index < 0)
        return {};

    return composeProgramName (getPresetGroup (index), getPresetCategory (index), getPresetDisplayName (index));
}

const juce::String AudioPluginInstanceWithPresets::getProgramName (int index) { return getComposedName (index); }

juce::String AudioPluginInstanceWithPresets::getShortProgramName (int index)
{
    return isInsideList (index) ? shortNames[index] : cutToBytes (getProgramName (index), shortNameBytes);
}

void AudioPluginInstanceWithPresets::changeProgramName (int, const juce::String&) {}

//==============================================================================
void AudioPluginInstanceWithPresets::getStateInformation (juce::MemoryBlock& destination)
{
    destination.reset();
    destination.append (stateMagic, sizeof (stateMagic));

    const auto program = juce::ByteOrder::swapIfBigEndian ((juce::uint32) currentProgram.load());
    destination.append (&program, sizeof (program));

    juce::MemoryBlock payload;
    writeStatePayload (payload);
    destination.append (payload.getData(), payload.getSize());
}

void AudioPluginInstanceWithPresets::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 0)
        sizeInBytes = 0;
    if (sizeInBytes > maxStateBytes)
        return;

    const auto* bytes = static_cast<const char*> (data);

    // The restore of a program's preset file is the program change's, not a host's.
    const bool byHost = ! isChangingProgram();
    const auto askedBefore = byHost ? hostsLastAsk.takeForRestore() : std::nullopt;

    if (sizeInBytes >= stateHeaderSize && std::memcmp (bytes, stateMagic, sizeof (stateMagic)) == 0)
    {
        // The index is stored whatever becomes of the payload: a host saving again gets it back.
        currentProgram = (int) juce::ByteOrder::littleEndianInt (bytes + sizeof (stateMagic));
        if (! readStatePayload (bytes + stateHeaderSize, sizeInBytes - stateHeaderSize))
            return;
    }
    else if (! readStatePayload (data, sizeInBytes))
    {
        return;
    }

    if (restoreOutcome.instance == this)
        restoreOutcome.restored = true;

    // A program change tells of itself; a host's restore is the host's latest word on the state.
    if (byHost)
    {
        programChangeSuperseded();
        lastProgramChangeMs = noProgramChange;
        hostRestore.restored (programInList(), askedBefore == programInList());
        stateRestored();
    }
}

bool AudioPluginInstanceWithPresets::restoreState (const void* data, int sizeInBytes)
{
    const auto outer = std::exchange (restoreOutcome, { this, false });
    const auto putBack = [&] { return std::exchange (restoreOutcome, outer).restored; };
    try
    {
        setStateInformation (data, sizeInBytes);
    }
    catch (...)
    {
        putBack();
        throw;
    }
    return putBack();
}

//==============================================================================
juce::String AudioPluginInstanceWithPresets::getPresetGroup (int index)
{
    return isInsideList (index) ? presets[(size_t) index].group : juce::String();
}

juce::String AudioPluginInstanceWithPresets::getPresetCategory (int index)
{
    return isInsideList (index) ? presets[(size_t) index].category : juce::String();
}

juce::String AudioPluginInstanceWithPresets::getPresetDisplayName (int index)
{
    return isInsideList (index) ? splitPresetFileName (presets[(size_t) index].name).third : juce::String();
}

juce::File AudioPluginInstanceWithPresets::getPresetImage (int index)
{
    if (! isInsideList (index))
        return {};

    const auto presetFolder = registry.getPresetFolder (getPluginDescription());

    // Without a presets folder there is no image, rather than a path under the file system root.
    if (presetFolder == juce::File())
        return {};

    return presetFolder.getChildFile ("[Selectors]").getChildFile (getProgramName (index) + ".png");
}

//==============================================================================
juce::int64 AudioPluginInstanceWithPresets::getMonotonicMillis() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}
