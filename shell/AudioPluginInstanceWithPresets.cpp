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
      isInstrument (isInstrumentToUse), manufacturer (manufacturerToUse), name (nameToUse), family (familyToUse)
{
    presets = buildProgramList (registry, isInstrument, manufacturer, name, family);
    hostType = (int) juce::PluginHostType().type;

    juce::StringArray composed;
    composed.ensureStorageAllocated ((int) presets.size());
    for (int i = 0; i < (int) presets.size(); ++i)
        composed.add (getComposedName (i));
    shortNames = makeShortProgramNames (composed, shortNameBytes);

    // Once the whole processor exists, select the first program: the processor's own choice, not
    // a host's (a derived layer may tell host calls apart).
    ConstructorTaskList::add (tasks, [this] { AudioPluginInstanceWithPresets::setCurrentProgram (0); });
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

void AudioPluginInstanceWithPresets::setCurrentProgram (int index)
{
    // The host's record of the program, asked for after its restore (again whenever it sets up its
    // port): the state restored is that program as the musician left it.
    if (const auto restored = restoredProgram.load(); restored != noRestoredProgram && restored == index)
        return;

    const auto now = getMonotonicMillis();

    auto last = lastProgramChangeMs.load();
    if (last != noProgramChange && now - last <= programChangeGuardMs)
        return;
    // Two threads asking at once: one of them is the accepted change.
    if (! lastProgramChangeMs.compare_exchange_strong (last, now))
        return;

    restoredProgram = noRestoredProgram;
    programChangeAccepted (index, last != noProgramChange);
}

void AudioPluginInstanceWithPresets::pickProgram (int index)
{
    restoredProgram = noRestoredProgram;
    setCurrentProgram (index);
}

void AudioPluginInstanceWithPresets::changeProgram (int index, bool afterEarlierChange)
{
    // These hosts ask again for the program they were just told about.
    if (isCubaseFamily (hostType) && afterEarlierChange && index == programInList())
        return;

    if (! isInsideList (index))
        return;

    {
        const std::lock_guard<std::mutex> lock (overrideLock);
        nameOverride.reset();
    }
    currentProgram = index;

    // The state inside the file carries a program index of its own, which the restore wrote; the
    // preset's own name still belongs to the program loaded.
    programBeingLoaded = index;
    const bool loaded = [&]
    {
        const juce::ScopeGuard endOfLoad { [this] { programBeingLoaded = -1; } };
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

std::optional<juce::String> AudioPluginInstanceWithPresets::getOverrideFor (int index) const
{
    const std::lock_guard<std::mutex> lock (overrideLock);
    if (nameOverride.has_value() && nameOverride->program == index && index == programInList())
        return nameOverride->name;
    return std::nullopt;
}

const juce::String AudioPluginInstanceWithPresets::getProgramName (int index)
{
    if (auto name = getOverrideFor (index))
        return *name;
    return getComposedName (index);
}

juce::String AudioPluginInstanceWithPresets::getShortProgramName (int index)
{
    if (! isInsideList (index))
        return cutToBytes (getProgramName (index), shortNameBytes);

    // A name set for the program, cut, may be another program's short name: the program then keeps its own.
    if (const auto name = getOverrideFor (index))
        if (const auto fitted = cutToBytes (*name, shortNameBytes); ! shortNames.contains (fitted) || shortNames[index] == fitted)
            return fitted;
    return shortNames[index];
}

void AudioPluginInstanceWithPresets::changeProgramName (int, const juce::String&) {}

void AudioPluginInstanceWithPresets::setPresetName (const juce::String& newName)
{
    const int loading = programBeingLoaded.load();
    const int program = loading >= 0 ? loading : programInList();
    {
        const std::lock_guard<std::mutex> lock (overrideLock);
        const bool shown = nameOverride.has_value() && nameOverride->program == program;
        if (newName == (shown ? nameOverride->name : getComposedName (program)))
            return;
        nameOverride = NameOverride { program, newName };
    }
    programDetailsChanged();
}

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

    const auto* bytes = static_cast<const char*> (data);

    if (sizeInBytes >= stateHeaderSize && std::memcmp (bytes, stateMagic, sizeof (stateMagic)) == 0)
    {
        currentProgram = (int) juce::ByteOrder::littleEndianInt (bytes + sizeof (stateMagic));
        readStatePayload (bytes + stateHeaderSize, sizeInBytes - stateHeaderSize);
    }
    else
    {
        readStatePayload (data, sizeInBytes);
    }

    // Whoever shows the values and the program hears that they may have changed; a program change
    // tells it itself.
    if (! isChangingProgram())
    {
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
bool AudioPluginInstanceWithPresets::isCubaseFamily (int type) noexcept
{
    using Host = juce::PluginHostType;

    switch (type)
    {
        case Host::SteinbergCubase4:
        case Host::SteinbergCubase5:
        case Host::SteinbergCubase5Bridged:
        case Host::SteinbergCubase6:
        case Host::SteinbergCubase7:
        case Host::SteinbergCubase8:
        case Host::SteinbergCubase8_5:
        case Host::SteinbergCubase9:
        case Host::SteinbergCubase9_5:
        case Host::SteinbergCubase10:
        case Host::SteinbergCubase10_5:
        case Host::SteinbergCubaseGeneric: return true;
        default: return false;
    }
}

juce::int64 AudioPluginInstanceWithPresets::getMonotonicMillis() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}
