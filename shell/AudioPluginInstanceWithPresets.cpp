#include "shell/AudioPluginInstanceWithPresets.h"

#include <chrono>

namespace
{
constexpr char stateMagic[4] = { 'K', 'E', 'S', 'P' };
constexpr int stateHeaderSize = 8;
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

    // Once the whole processor exists, select the first program.
    ConstructorTaskList::add (tasks, [this] { setCurrentProgram (0); });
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
    const auto now = getMonotonicMillis();

    auto last = lastProgramChangeMs.load();
    if (last != noProgramChange && now - last <= programChangeGuardMs)
        return;
    // Two threads asking at once: one of them is the accepted change.
    if (! lastProgramChangeMs.compare_exchange_strong (last, now))
        return;

    programChangeAccepted (index, last != noProgramChange);
}

void AudioPluginInstanceWithPresets::changeProgram (int index, bool afterEarlierChange)
{
    // These hosts ask again for the program they were just told about.
    if (isCubaseFamily (hostType) && afterEarlierChange && index == programInList())
        return;

    if (! isInsideList (index))
        return;

    nameOverride.reset();
    currentProgram = index;

    // The state inside the file carries a program index of its own, which the restore wrote.
    if (loadPresetFile (presets[(size_t) index].file, this))
        currentProgram = index;

    updateHostDisplay();
}

const juce::String AudioPluginInstanceWithPresets::getProgramName (int index)
{
    if (index == programInList() && nameOverride.has_value())
        return *nameOverride;

    if (index < 0)
        return {};

    juce::String result;
    if (const auto group = getPresetGroup (index); group.isNotEmpty())
        result << group << " - ";
    if (const auto category = getPresetCategory (index); category.isNotEmpty())
        result << category << " - ";
    return result + getPresetDisplayName (index);
}

void AudioPluginInstanceWithPresets::changeProgramName (int, const juce::String&) {}

void AudioPluginInstanceWithPresets::setPresetName (const juce::String& newName)
{
    if (newName == getProgramName (programInList()))
        return;

    nameOverride = newName;
    updateHostDisplay();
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
        return;
    }

    readStatePayload (data, sizeInBytes);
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
