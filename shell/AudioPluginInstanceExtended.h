#pragma once

#include "core/Tracking.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

// Optional features of a processor. Callers find them by dynamic type test on the processor
// and do without when it does not implement one.

class AudioPluginInstanceWithPresets;
class ParameterGestureLog;

// Reaches the preset-owning base from any of its interfaces.
class AudioPluginInstanceWithPresetsWrapper
{
public:
    virtual ~AudioPluginInstanceWithPresetsWrapper() = default;
    virtual AudioPluginInstanceWithPresets* getAudioPluginInstanceWithPresets() = 0;
};

// What the preset menu is built from.
class AudioPluginInstanceExtendedPresets
{
public:
    virtual ~AudioPluginInstanceExtendedPresets() = default;
    virtual juce::String getPresetGroup (int index) = 0;
    virtual juce::String getPresetCategory (int index) = 0;
    virtual juce::String getPresetDisplayName (int index) = 0;
};

class AudioPluginInstanceExtendedPresetsImages
{
public:
    virtual ~AudioPluginInstanceExtendedPresetsImages() = default;
    virtual juce::File getPresetImage (int index) = 0;
};

class AudioPluginInstanceExtendedParameters
{
public:
    virtual ~AudioPluginInstanceExtendedParameters() = default;
    virtual juce::String getParameterGroupName (int parameterIndex) = 0;
};

// Content-loading progress. It carries data only: the processor updates it and calls the
// callback, which a client may set.
class AudioPluginInstanceExtendedProgressFeedback : public Trackable
{
public:
    struct Progress
    {
        float fraction = 0.0f;
        bool valid = false;
    };

    using Callback = std::function<void (Progress, const juce::String&)>;

    virtual ~AudioPluginInstanceExtendedProgressFeedback() = default;

    Callback progressCallback;
    juce::String progressText;
    Progress progress;
};

// Program names for hosts that show only a few bytes of one (a VST2 host shows 24): each at most
// maxBytes of UTF-8, and no two programs of the list under the same one.
class AudioPluginInstanceExtendedShortProgramNames
{
public:
    static constexpr int maxBytes = 24;

    virtual ~AudioPluginInstanceExtendedShortProgramNames() = default;
    virtual juce::String getShortProgramName (int index) = 0;
};

// The sample rates and the largest host blocks the processor plays with. A format wrapper asks
// before it sets up what a host offers, so that it can answer the host with a refusal; the
// processor stays silent with any other rate or block size.
class AudioPluginInstanceExtendedProcessSetup
{
public:
    virtual ~AudioPluginInstanceExtendedProcessSetup() = default;
    virtual bool isSampleRateServed (double rate) const = 0;
    virtual bool isBlockSizeServed (int maximumBlockSize) const = 0;
};

// The MIDI controllers the processor reads, for a format that must name them (VST3 hands them
// over as parameters): the channel (0-15) a controller arriving on `channel` is read as, one for
// all the channels that read it alike, or -1 where the processor does not read it. Controllers
// 0-127 are MIDI's; channelPressure and pitchBend stand for those messages.
class AudioPluginInstanceExtendedMidiControllers
{
public:
    enum
    {
        channelPressure = 128,
        pitchBend = 129
    };

    virtual ~AudioPluginInstanceExtendedMidiControllers() = default;
    virtual int getControllerChannelReadAs (int channel, int controller) const = 0;
};

// A format wrapper has room for a bounded number of MIDI events in a block and drops the rest,
// and hands the host at most a bounded number of the block's MIDI output events (the input the
// instrument passes on); it tells the processor how many on the audio thread, which says so on
// the host's log later.
class AudioPluginInstanceExtendedDroppedMidi
{
public:
    // The most output events a client hands the host in a block, in both formats: what a VST3
    // host takes (as VST3 hosts' checks demand). Both clients (plugin/vst2, plugin/vst3) read it.
    static constexpr int maxOutputEvents = 2048;

    virtual ~AudioPluginInstanceExtendedDroppedMidi() = default;
    // Audio thread: neither allocates nor locks.
    virtual void midiEventsDropped (int count) noexcept = 0;
    // Audio thread: neither allocates nor locks.
    virtual void midiOutputEventsUnsent (int count) noexcept = 0;
};

// A format wrapper that applies a host's automation before its block begins (VST3) tells the
// processor first, on the audio thread, that the calling thread is its audio thread: the
// automation then takes the audio thread's way (a "Tape" change leaves its load to the service
// timer), the first block of an instance included.
class AudioPluginInstanceExtendedAudioThread
{
public:
    virtual ~AudioPluginInstanceExtendedAudioThread() = default;
    // Audio thread: neither allocates nor locks.
    virtual void audioCallbackBegins() noexcept = 0;
};

// A restore that says whether it took, for a format whose host hears an answer (VST3): true where
// the state was restored, false where it was refused and is as it was.
class AudioPluginInstanceExtendedStateRestore
{
public:
    virtual ~AudioPluginInstanceExtendedStateRestore() = default;
    // As setStateInformation, on the same threads.
    virtual bool restoreState (const void* data, int sizeInBytes) = 0;
};

// A VST3 controller's program parameter is set by a host's own call and by the controller's own
// echo (the values it hands its parameters when given a state, what a host sets back from inside
// the controller's call into it). Its wrapper passes every set on, saying which, and the
// processor's program policy decides what it asks (shell/ProgramPolicy.h).
class AudioPluginInstanceExtendedProgramParameter
{
public:
    virtual ~AudioPluginInstanceExtendedProgramParameter() = default;
    // Any thread, as setCurrentProgram.
    virtual void programParameterSet (int index, bool hostsOwnSet) = 0;
};

class AudioPluginInstanceExtendedMidiControl
{
public:
    virtual ~AudioPluginInstanceExtendedMidiControl() = default;
    virtual void processPendingMidi() = 0;
    // One event's bytes, as a block's MidiBuffer holds them, at its sample in the block.
    virtual void handleMidiEvent (const uint8_t* data, int size, int samplePosition) = 0;
};

class AudioPluginInstanceExtendedBendRange
{
public:
    virtual ~AudioPluginInstanceExtendedBendRange() = default;
    virtual void setBendRangeUp (int semitones) = 0;
    virtual void setBendRangeDown (int semitones) = 0;
    virtual void setBendRangeOverride (bool shouldOverride) = 0;
};

// The gestures the processor reported on its parameters, for readers that poll it.
class AudioPluginInstanceExtendedGestureLog
{
public:
    virtual ~AudioPluginInstanceExtendedGestureLog() = default;
    virtual const ParameterGestureLog& getParameterGestureLog() const noexcept = 0;
};

// The processor's text for any value of a parameter (not only the stored one).
class AudioPluginInstanceExtendedParameterText
{
public:
    virtual ~AudioPluginInstanceExtendedParameterText() = default;
    virtual juce::String getParameterText (int parameterIndex, float value) = 0;
};

// The step a stepped parameter's value plays, by the processor's own rule, for a processor that
// does not read values between the points of its even grid as the nearest point; -1 where the
// even grid's nearest point holds.
class AudioPluginInstanceExtendedParameterSteps
{
public:
    virtual ~AudioPluginInstanceExtendedParameterSteps() = default;
    virtual int getParameterStepForValue (int parameterIndex, float value) = 0;
};

// The normalised value for a text; without it callers read the text as a number.
class AudioPluginInstanceExtendedParameterTextToValue
{
public:
    virtual ~AudioPluginInstanceExtendedParameterTextToValue() = default;
    virtual float getValueForText (int parameterIndex, const juce::String& text) = 0;
};

// A list of information items a processor may publish (numbers, texts, lists or data
// blocks), with change counters so that readers can poll cheaply.
class AudioPluginInstanceExtendedInformation
{
public:
    enum ItemKind
    {
        numberItem = 0,
        textItem = 1,
        listItem = 2 // answered through getItemList and, as raw bytes, getItemData
    };

    virtual ~AudioPluginInstanceExtendedInformation() = default;
    virtual int getNumItems() = 0;
    virtual juce::String getItemName (int index) = 0;
    virtual int getItemKind (int index) = 0;
    virtual float getItemValue (int index) = 0;
    virtual std::pair<float, float> getItemRange (int index) = 0;
    virtual juce::String getItemText (int index) = 0;
    virtual juce::StringArray getItemList (int index) = 0;
    virtual std::unique_ptr<juce::MemoryBlock> getItemData (int index) = 0;
    virtual int getChangeCounter() = 0;
    virtual bool hasChangedSince (int counter) = 0;
    virtual bool hasItemChangedSince (int index, int counter) = 0;

    // The same question as getItemKind, under the name the data model asks it by.
    int getItemType (int index) { return getItemKind (index); }
};
