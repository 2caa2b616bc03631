#include "shell/AudioPluginInstanceWithPresets.h"

#include <chrono>

namespace
{
constexpr char stateMagic[4] = { 'K', 'E', 'S', 'P' };
constexpr int stateHeaderSize = 8;

constexpr int shortNameBytes = AudioPluginInstanceExtendedShortProgramNames::maxBytes;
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
    hostKeepsItsProgram = juce::PluginHostType::getHostPath().isNotEmpty()
                          && juce::File (juce::PluginHostType::getHostPath()).getFileNameWithoutExtension().equalsIgnoreCase ("muse");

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
namespace
{
using Asker = AudioPluginInstanceWithPresets::ProgramAsker;
using Outcome = AudioPluginInstanceWithPresets::ProgramAskOutcome;

enum class Which
{
    any,
    outsideList,
    restoredProgram // the program the host's last restore left current
};
enum class After
{
    anything,
    changeWithinGuard, // an accepted change programChangeGuardMs ago or less
    hostRestore,       // the host's restore, with no ask of the host's since
    hostRestoreAlone   // the same, when that restore did not come right after the host's ask
};

struct ProgramRule
{
    Asker asker;
    Which which;
    After after;
    Outcome outcome;
};

// The program-change policy; the first row that fits an ask decides it. A host restore ends the
// guard (an ask after it repeats nothing) and is cancelled by nothing asked before it: a change
// still waiting for the service tick is dropped (programChangeSuperseded). A restore that is
// refused changes nothing, here as anywhere.
constexpr ProgramRule programRules[] = {
    // Construction: program 0, nobody's ask.
    { Asker::construction, Which::any, After::anything, Outcome::loadsUnguarded },
    // Hosts may send an ask several times over.
    { Asker::host, Which::any, After::changeWithinGuard, Outcome::dropped },
    { Asker::editor, Which::any, After::changeWithinGuard, Outcome::dropped },
    // The echo: a host that keeps a program of its own (MusE) asks for it right after it restored
    // a song's state, which holds that program as the musician left it. A host that restores its
    // program first and then the state (Ardour) sends no echo: its next ask is a musician's pick,
    // as is any host's ask once a block has played since its restore.
    { Asker::host, Which::restoredProgram, After::hostRestoreAlone, Outcome::keepsRestored },
    // MusE sends its program again whenever it sets up its port: every such ask until a program
    // loads is the echo (and so a pick of the program shown, from its list, keeps the state too).
    { Asker::hostKeepingItsProgram, Which::restoredProgram, After::hostRestore, Outcome::keepsRestored },
    { Asker::host, Which::outsideList, After::anything, Outcome::startsGuard },
    { Asker::editor, Which::outsideList, After::anything, Outcome::startsGuard },
    // Any other ask loads, the program shown among them: a musician's way back to the preset
    // after edits, from the host's list or the editor's.
    { Asker::host, Which::any, After::anything, Outcome::loads },
    { Asker::editor, Which::any, After::anything, Outcome::loads },
};

bool fits (const ProgramRule& rule, const AudioPluginInstanceWithPresets::ProgramAsk& ask) noexcept
{
    const bool which = rule.which == Which::any || (rule.which == Which::outsideList && ! ask.inList)
                       || (rule.which == Which::restoredProgram && ask.restoredProgram);
    const bool after = rule.after == After::anything || (rule.after == After::changeWithinGuard && ask.withinGuard)
                       || (rule.after == After::hostRestore && ask.sinceHostRestore)
                       || (rule.after == After::hostRestoreAlone && ask.sinceHostRestore && ! ask.restoreAfterAsk);
    // A host keeping its program is a host in every other row.
    const bool asker = rule.asker == ask.asker || (rule.asker == Asker::host && ask.asker == Asker::hostKeepingItsProgram);
    return asker && which && after;
}
} // namespace

AudioPluginInstanceWithPresets::ProgramAskOutcome AudioPluginInstanceWithPresets::decideProgramAsk (const ProgramAsk& ask) noexcept
{
    for (const auto& rule : programRules)
        if (fits (rule, ask))
            return rule.outcome;
    return Outcome::dropped;
}

void AudioPluginInstanceWithPresets::setCurrentProgram (int index)
{
    lastHostAsk = index;
    askForProgram (hostKeepsItsProgram ? ProgramAsker::hostKeepingItsProgram : ProgramAsker::host, index);
}

void AudioPluginInstanceWithPresets::pickProgram (int index)
{
    lastHostAsk = noProgram;
    askForProgram (ProgramAsker::editor, index);
}

void AudioPluginInstanceWithPresets::askForProgram (ProgramAsker asker, int index)
{
    const auto now = getMonotonicMillis();
    auto last = lastProgramChangeMs.load();
    // Only the host's first ask after its restore can be its echo; a host keeping its program
    // echoes it until a program loads.
    const int restored = asker == ProgramAsker::host ? restoredProgram.exchange (noProgram) : restoredProgram.load();

    const auto outcome = decideProgramAsk ({ asker, isInsideList (index), last != noProgramChange && now - last <= programChangeGuardMs,
                                             restored != noProgram, restored != noProgram && restored == index, restoreAfterAsk.load() });
    switch (outcome)
    {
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

    restoredProgram = noProgram;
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
    const int askedBefore = byHost ? lastHostAsk.exchange (noProgram) : noProgram;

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

    // A program change tells of itself; a host's restore is the host's latest word on the state.
    if (byHost)
    {
        programChangeSuperseded();
        lastProgramChangeMs = noProgramChange;
        restoreAfterAsk = askedBefore != noProgram && askedBefore == programInList();
        restoredProgram = programInList();
        stateRestored();
    }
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
