#include "tools/host/PluginHost.h"

#include "tools/host/SavedState.h"

#include "content/KalixContent.h"
#include "platform/FileWriting.h"
#include "platform/NumberText.h"
#include "platform/RegularFiles.h"
#include "shell/HomeSetting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace Vst2
{
#include <pluginterfaces/vst2.x/aeffect.h>
} // namespace Vst2

namespace orrinvale::host
{

namespace
{
// A transport that plays from the start at a fixed tempo, in 4/4.
class OfflinePlayHead final : public juce::AudioPlayHead
{
public:
    OfflinePlayHead (double rate, double tempo) : sampleRate (rate), bpm (tempo) {}

    void setPosition (juce::int64 samples) { position = samples; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const auto seconds = (double) position / sampleRate;
        const auto ppq = seconds * bpm / 60.0;
        info.setTimeInSamples (position);
        info.setTimeInSeconds (seconds);
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        info.setIsPlaying (true);
        return info;
    }

private:
    double sampleRate, bpm;
    juce::int64 position = 0;
};

// The distinct texts a parameter shows over its range, in order; empty when there are too many
// to be a list of choices. Each candidate is set and read back, since formats differ in whether
// a value's text can be asked for without setting it (VST2 cannot).
juce::StringArray valueTexts (juce::AudioProcessorParameter& parameter, int candidates)
{
    constexpr int maxChoices = 32;
    const auto original = parameter.getValue();
    juce::StringArray texts;
    for (int i = 0; i < candidates && texts.size() <= maxChoices; ++i)
    {
        parameter.setValue ((float) i / (float) (candidates - 1));
        texts.addIfNotAlreadyThere (parameter.getCurrentValueAsText().trim());
    }
    parameter.setValue (original);
    if (texts.size() > maxChoices)
        return {};
    for (auto& t : texts)
        t = "\"" + t + "\"";
    return texts;
}

juce::String mebibytes (std::size_t bytes) { return juce::String ((juce::int64) (bytes >> 20)) + " MiB"; }

bool isNumber (const juce::String& text)
{
    const auto t = text.trim();
    return t.isNotEmpty() && t.containsOnly ("0123456789.+-eE") && t.containsAnyOf ("0123456789");
}

// A number followed by something else, as a value in a unit is typed ("1.5 s", "-3dB", "100:80").
bool isNumberWithUnit (const juce::String& text)
{
    const auto t = text.trim();
    double number = 0.0;
    return ! isNumber (t) && platform::readNumber (t.toRawUTF8(), number, platform::NumberSyntax::decimal) != nullptr;
}

// The VST2 plug-in behind an instance; null for other formats.
Vst2::AEffect* vst2Effect (juce::AudioProcessor& processor)
{
    struct EffectOf final : juce::ExtensionsVisitor
    {
        void visitVSTClient (const VSTClient& client) override { effect = reinterpret_cast<Vst2::AEffect*> (client.getAEffectPtr()); }
        Vst2::AEffect* effect = nullptr;
    } visitor;
    if (auto* instance = dynamic_cast<juce::AudioPluginInstance*> (&processor))
        instance->getExtensions (visitor);
    return visitor.effect;
}

// The value the plug-in itself reads a text as, as a host's user types it into the parameter's
// field: a VST3 host asks the controller (getParamValueByString), a VST2 host hands the plug-in
// the text (effString2Parameter), which sets the value. That takes what no list of texts holds:
// another unit of the same kind ("1000 ms" where "1.00 s" shows), a number between two texts.
// A text that names no value leaves the value as it is, so the plug-in is asked with the parameter
// at each end of its range, beside a text that names nothing ("?"): a text names a value when both
// answers are that value and it is not the answer to nothing. (A VST3 plug-in that is playing
// takes a host's value only with a block, and answers with the value it plays at both ends; a
// text naming just that value is then refused.) -1 when the text names no value.
float typedValue (juce::AudioProcessor& processor, juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    auto* effect = vst2Effect (processor);
    const auto read = [&] (const juce::String& typed)
    {
        if (effect == nullptr)
            return parameter.getValueForText (typed);
        juce::MemoryBlock bytes (typed.toRawUTF8(), typed.getNumBytesAsUTF8() + 1);
        effect->dispatcher (effect, Vst2::effString2Parameter, parameter.getParameterIndex(), 0, bytes.getData(), 0.0f);
        return parameter.getValue();
    };

    const auto original = parameter.getValue();
    float answers[2] {}, nothing[2] {};
    for (int end = 0; end < 2; ++end)
    {
        parameter.setValue ((float) end);
        nothing[end] = read ("?");
        answers[end] = read (text);
    }
    parameter.setValue (original);
    const bool named = answers[0] == answers[1] && (answers[0] != nothing[0] || answers[1] != nothing[1]);
    return named && answers[0] >= 0.0f && answers[0] <= 1.0f ? answers[0] : -1.0f;
}
} // namespace

//==============================================================================
PluginLoader::PluginLoader()
{
    formats.addFormat (new juce::VST3PluginFormat());
    formats.addFormat (new juce::VSTPluginFormat());
}

juce::Array<juce::PluginDescription> PluginLoader::describe (const juce::File& file, juce::String& error)
{
    juce::Array<juce::PluginDescription> found;
    if (! file.exists())
    {
        error = "no such plug-in: " + file.getFullPathName();
        return found;
    }

    juce::OwnedArray<juce::PluginDescription> types;
    for (auto* format : formats.getFormats())
        if (format->fileMightContainThisPluginType (file.getFullPathName()))
            format->findAllTypesForFile (types, file.getFullPathName());

    for (auto* t : types)
        found.add (*t);
    if (found.isEmpty())
        error = "not a VST3 or VST2 plug-in: " + file.getFullPathName();
    return found;
}

std::unique_ptr<juce::AudioPluginInstance> PluginLoader::load (const juce::File& file, double sampleRate, int blockSize,
                                                               juce::String& error)
{
    const auto types = describe (file, error);
    if (types.isEmpty())
        return nullptr;

    auto instance = formats.createPluginInstance (types.getReference (0), sampleRate, blockSize, error);
    if (instance == nullptr && error.isEmpty())
        error = "the plug-in could not be created";
    return instance;
}

//==============================================================================
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* p : processor.getParameters())
        if (p->getName (1024).equalsIgnoreCase (name.trim()))
            return p;
    return nullptr;
}

bool setParameter (juce::AudioProcessor& processor, const juce::String& name, const juce::String& value, juce::String& error)
{
    auto* parameter = findParameter (processor, name);
    if (parameter == nullptr)
    {
        error = "no parameter named \"" + name + "\"";
        return false;
    }

    // The value whose text the plug-in shows as the one asked for. Formats differ in whether
    // a parameter can name an arbitrary value (VST2 cannot), so each candidate is set and read
    // back; stepped parameters are tried step by step, others in 1/1000ths.
    auto findText = [parameter, wanted = value.trim()] (int candidates)
    {
        const auto original = parameter->getValue();
        for (int i = 0; i < candidates; ++i)
        {
            const auto v = (float) i / (float) (candidates - 1);
            parameter->setValue (v);
            if (parameter->getCurrentValueAsText().trim().equalsIgnoreCase (wanted))
                return v;
        }
        parameter->setValue (original);
        return -1.0f;
    };

    // Numbers from 0 to 1 are normalised values, except that stepped parameters take their
    // own texts first ("0" is an octave shift, not the bottom of the range). Anything else is
    // looked up among the texts (VST2 reports no steps, so its choices are searched finely), and
    // failing that read by the plug-in as a typed value (a number with a unit).
    const auto steps = parameter->getNumSteps();
    const bool stepped = steps > 1 && steps <= 4096;
    const auto number = value.trim().getFloatValue();
    const bool isNormalised = isNumber (value) && number >= 0.0f && number <= 1.0f;

    float normalised = stepped ? findText (steps) : -1.0f;
    if (normalised < 0.0f && isNormalised)
        normalised = number;
    if (normalised < 0.0f && ! stepped)
        normalised = findText (1001);
    if (normalised < 0.0f && isNumberWithUnit (value))
        normalised = typedValue (processor, *parameter, value.trim());
    if (normalised < 0.0f)
    {
        error = isNumber (value) ? "\"" + name + "\": normalised values run from 0 to 1, not " + value
                                 : "\"" + name + "\" has no value \"" + value + "\"";
        // Name what it does take, when that is a short list of choices.
        const auto valid = valueTexts (*parameter, stepped ? steps : 1001);
        if (! valid.isEmpty())
            error << "; it takes " << valid.joinIntoString (", ", 0, -1) << ", or a number from 0 to 1";
        return false;
    }

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
    return true;
}

bool saveState (juce::AudioProcessor& processor, const juce::File& file, juce::String& error)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // A device named as the output (/dev/stdout) is written into, not replaced.
    const auto written = platform::writeWholeFile (file.getFullPathName().toStdString(), state.getData(), state.getSize(),
                                                   platform::SpecialFiles::writeInto);
    if (! written.ok)
        error = juce::String::fromUTF8 (written.error.c_str());
    return written.ok;
}

namespace
{
// The VST3 plug-in's class id as its own preset writes it (32 hex digits); empty where it has none.
juce::String vst3ClassId (juce::AudioPluginInstance& instance)
{
    struct ClassIdOf final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { preset = client.getPreset(); }
        juce::MemoryBlock preset;
    } visitor;
    instance.getExtensions (visitor);
    constexpr std::size_t classIdAt = 8, classIdBytes = 32;
    if (visitor.preset.getSize() < classIdAt + classIdBytes)
        return {};
    return juce::String (juce::CharPointer_UTF8 (static_cast<const char*> (visitor.preset.getData()) + classIdAt), classIdBytes);
}

// Hands a state file's bytes to the plug-in in its format's way. False, error set, when the bytes
// are no state the format's hosts save or are damaged; `given` is then what the plug-in's own
// state must read as once it has taken them (its component state, its chunk), and `saved` how
// to read that back.
bool restoreInFormat (juce::AudioPluginInstance& instance, const std::string& bytes, juce::MemoryBlock& given,
                      std::function<juce::MemoryBlock()>& saved, juce::String& error)
{
    const auto format = instance.getPluginDescription().pluginFormatName;
    if (format == "VST3")
    {
        savedstate::Vst3State state;
        error = savedstate::readVst3 (bytes.data(), bytes.size(), vst3ClassId (instance), state);
        if (error.isNotEmpty())
            return false;
        // The trailer holds JUCE's own data (the bypass), written anew at each save.
        given = savedstate::withoutJuceTrailer (state.component);
        saved = [&instance]
        {
            juce::MemoryBlock hosted;
            instance.getStateInformation (hosted);
            return savedstate::withoutJuceTrailer (savedstate::componentOfHostedVst3State (hosted));
        };
        const auto hosted = savedstate::toHostedVst3State (state);
        instance.setStateInformation (hosted.getData(), (int) hosted.getSize());
        return true;
    }
    if (format == "VST")
    {
        savedstate::Vst2Chunk chunk;
        error = savedstate::readVst2 (bytes.data(), bytes.size(), instance.getPluginDescription().uniqueId, chunk);
        if (error.isNotEmpty())
            return false;
        if (chunk.chunk.getSize() > (std::size_t) std::numeric_limits<int>::max()
            || ! juce::VSTPluginFormat::setChunkData (&instance, chunk.chunk.getData(), (int) chunk.chunk.getSize(), chunk.isProgram))
        {
            error = "the plug-in keeps no chunk, and this host restores a VST2 plug-in's state as a chunk";
            return false;
        }
        given = chunk.chunk;
        saved = [&instance, isProgram = chunk.isProgram]
        {
            juce::MemoryBlock back;
            juce::VSTPluginFormat::getChunkData (&instance, back, isProgram);
            return back;
        };
        return true;
    }
    // A processor of this process: its own state, as it is.
    instance.setStateInformation (bytes.data(), (int) bytes.size());
    given.reset();
    saved = nullptr;
    return true;
}
} // namespace

bool loadState (juce::AudioProcessor& processor, const juce::File& file, juce::String& error)
{
    if (! file.exists())
    {
        error = "no such state file: " + file.getFullPathName();
        return false;
    }
    const auto read = platform::readRegularFile (file.getFullPathName().toRawUTF8(), maxStateFileBytes);
    if (! read.ok)
    {
        error = "cannot read the state file " + file.getFullPathName() + ": " + juce::String::fromUTF8 (read.error.c_str());
        return false;
    }
    if (read.contents.empty())
    {
        error = "the state file " + file.getFullPathName() + " is empty";
        return false;
    }

    auto* instance = dynamic_cast<juce::AudioPluginInstance*> (&processor);
    if (instance == nullptr)
    {
        processor.setStateInformation (read.contents.data(), (int) read.contents.size());
        return true;
    }

    // A plug-in given bytes it cannot read, in whole or in part, says nothing: the host looks.
    // It took the state when its own state then reads as the file's, as a plug-in saves again
    // what it took.
    juce::MemoryBlock before, after;
    instance->getStateInformation (before);
    juce::MemoryBlock given;
    std::function<juce::MemoryBlock()> saved;
    juce::String problem;
    const auto name = instance->getPluginDescription().name;
    if (! restoreInFormat (*instance, read.contents, given, saved, problem))
    {
        error = "cannot restore the state file " + file.getFullPathName() + " into " + name + ": " + problem;
        return false;
    }
    if (saved == nullptr || saved() == given)
        return true;
    instance->getStateInformation (after);
    error = after == before ? name + " did not take the state in " + file.getFullPathName()
                                  + ": given it, the plug-in kept the state it had (the file holds no state it reads)"
                            : name + " took the state in " + file.getFullPathName()
                                  + " only in part: its own state now reads otherwise than the file's";
    return false;
}

//==============================================================================
namespace
{
// A MIDI file's ticks in seconds, as MidiFile::convertTimestampTicksToSeconds has them: JUCE walks
// every tempo and time-signature event before each event of the file, a time that grows with the
// square of the events (a minute for a file of tempo changes within the host's limits). The same
// sums are made once here, in the same order, and each event finds its place by bisection.
class TickClock
{
public:
    explicit TickClock (const juce::MidiFile& midi) : timeFormat (midi.getTimeFormat())
    {
        if (timeFormat <= 0)
            return;

        // Every tempo and time signature of every track, in time order (tracks in order at one
        // instant), the tempo at each instant being the last one there.
        struct Change
        {
            double tick;
            bool isTempo;
            double secondsPerQuarter;
        };
        std::vector<Change> changes;
        for (int t = 0; t < midi.getNumTracks(); ++t)
            for (const auto* e : *midi.getTrack (t))
                if (e->message.isTempoMetaEvent() || e->message.isTimeSignatureMetaEvent())
                    changes.push_back ({ e->message.getTimeStamp(), e->message.isTempoMetaEvent(),
                                         e->message.isTempoMetaEvent() ? e->message.getTempoSecondsPerQuarterNote() : 0.0 });
        std::stable_sort (changes.begin(), changes.end(), [] (const Change& a, const Change& b) { return a.tick < b.tick; });

        double seconds = 0.0, lastTick = 0.0, secondsPerTick = 0.5 * tickLength();
        for (size_t i = 0; i < changes.size();)
        {
            const auto tick = changes[i].tick;
            seconds += (tick - lastTick) * secondsPerTick;
            lastTick = tick;
            for (; i < changes.size() && changes[i].tick == tick; ++i)
                if (changes[i].isTempo)
                    secondsPerTick = tickLength() * changes[i].secondsPerQuarter;
            instants.push_back ({ tick, seconds, secondsPerTick });
        }
    }

    double toSeconds (double tick) const
    {
        if (timeFormat < 0)
            return tick / (-(timeFormat >> 8) * (timeFormat & 0xff));

        // The last change before the tick (one at the tick itself would add nothing).
        const auto after =
            std::lower_bound (instants.begin(), instants.end(), tick, [] (const Instant& i, double t) { return i.tick < t; });
        if (after == instants.begin())
            return tick * 0.5 * tickLength();
        const auto& at = *std::prev (after);
        return at.seconds + (tick - at.tick) * at.secondsPerTick;
    }

private:
    double tickLength() const { return 1.0 / (timeFormat & 0x7fff); }

    struct Instant
    {
        double tick, seconds, secondsPerTick;
    };
    const int timeFormat;
    std::vector<Instant> instants;
};
} // namespace

juce::MidiMessageSequence builtInPhrase()
{
    // A short phrase: a rising line, then a held chord, at 120 bpm.
    juce::MidiMessageSequence phrase;
    const int line[] = { 60, 64, 67, 72 };
    double t = 0.0;
    for (auto note : line)
    {
        phrase.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), t);
        phrase.addEvent (juce::MidiMessage::noteOff (1, note), t + 0.45);
        t += 0.5;
    }
    for (auto note : { 48, 60, 64, 67 })
    {
        phrase.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), t);
        phrase.addEvent (juce::MidiMessage::noteOff (1, note), t + 1.5);
    }
    phrase.updateMatchedPairs();
    return phrase;
}

bool readMidiFile (const juce::File& file, juce::MidiMessageSequence& sequence, juce::String& error)
{
    const auto path = file.getFullPathName();
    const auto read = platform::readRegularFile (path.toRawUTF8(), maxMidiFileBytes);
    if (! read.ok)
    {
        error = "cannot read MIDI file " + path + ": " + juce::String::fromUTF8 (read.error.c_str());
        return false;
    }
    juce::MemoryInputStream in (read.contents.data(), read.contents.size(), false);
    juce::MidiFile midi;
    // Notes are paired below, once the number of events is known to be within the limit.
    if (! midi.readFrom (in, false))
    {
        error = "not a readable MIDI file: " + path;
        return false;
    }

    // JUCE leaves the times of division 0 in ticks, taken as seconds, and divides SMPTE times
    // by a subframe count of 0.
    const auto division = midi.getTimeFormat();
    if (division == 0 || (division < 0 && (division & 0xff) == 0))
    {
        error = "the MIDI file " + path + " has a time division of 0";
        return false;
    }

    int events = 0;
    for (int i = 0; i < midi.getNumTracks(); ++i)
        events += midi.getTrack (i)->getNumEvents();
    if (events > maxMidiEvents)
    {
        error =
            "the MIDI file " + path + " has " + juce::String (events) + " events; the host plays at most " + juce::String (maxMidiEvents);
        return false;
    }

    const TickClock clock (midi);
    juce::MidiMessageSequence merged;
    for (int i = 0; i < midi.getNumTracks(); ++i)
    {
        juce::MidiMessageSequence track (*midi.getTrack (i));
        for (auto* event : track)
            event->message.setTimeStamp (clock.toSeconds (event->message.getTimeStamp()));
        // Each track's notes paired within the track first, as JUCE's reader pairs them.
        pairNotes (track);
        merged.addSequence (track, 0.0);
    }
    pairNotes (merged);

    const auto end = merged.getNumEvents() > 0 ? merged.getEndTime() : 0.0;
    if (! (end <= maxRenderSeconds))
    {
        error = "the MIDI file " + path + " has events " + juce::String (end, 1) + " s from its start; the host renders at most "
                + juce::String (maxRenderSeconds, 0) + " s";
        return false;
    }
    sequence.swapWith (merged);
    return true;
}

void pairNotes (juce::MidiMessageSequence& sequence)
{
    constexpr int channels = 16, keys = 128;
    // The note-on of each channel and key that waits for its note-off.
    std::vector<juce::MidiMessageSequence::MidiEventHolder*> waiting ((size_t) (channels * keys), nullptr);
    const auto slotOf = [] (const juce::MidiMessage& m) { return (size_t) ((m.getChannel() - 1) * keys + m.getNoteNumber()); };

    juce::MidiMessageSequence paired;
    for (const auto* event : sequence)
    {
        const auto& message = event->message;
        if (message.isNoteOn())
        {
            auto& earlier = waiting[slotOf (message)];
            if (earlier != nullptr)
                earlier->noteOffObject = paired.addEvent (
                    juce::MidiMessage::noteOff (message.getChannel(), message.getNoteNumber()).withTimeStamp (message.getTimeStamp()));
            earlier = paired.addEvent (message);
        }
        else if (message.isNoteOff())
        {
            auto* off = paired.addEvent (message);
            if (auto& on = waiting[slotOf (message)]; on != nullptr)
                std::exchange (on, nullptr)->noteOffObject = off;
        }
        else
        {
            paired.addEvent (message);
        }
    }
    sequence.swapWith (paired);
}

//==============================================================================
double renderSeconds (const juce::MidiMessageSequence& sequence, const RenderSettings& settings)
{
    const auto end = sequence.getNumEvents() > 0 ? sequence.getEndTime() : 0.0;
    return juce::jmax (0.0, end) + juce::jmax (0.0, settings.tailSeconds);
}

int renderFrames (const juce::MidiMessageSequence& sequence, const RenderSettings& settings)
{
    const auto seconds = renderSeconds (sequence, settings);
    const auto frames = seconds * settings.sampleRate;
    return seconds <= maxRenderSeconds && frames < (double) std::numeric_limits<int>::max() ? (int) std::ceil (frames) : 0;
}

namespace
{
// Adds an event after every other of the buffer. MidiBuffer::addEvent looks for an event's place
// from the start, so the n events of one block took n²/2 steps: a MIDI file's 100,000 notes at one
// instant took about a minute. Events come in time order here, so they go at the end, in the
// buffer's own layout (time, size, bytes). The messages are whole ones from JUCE's MIDI file reader;
// one of no bytes, or of more than the layout's size field holds, is dropped.
void addEventInOrder (juce::MidiBuffer& buffer, const juce::MidiMessage& message, int sample)
{
    const auto size = message.getRawDataSize();
    if (size <= 0 || size > (int) std::numeric_limits<juce::uint16>::max())
        return;
    auto& data = buffer.data;
    const auto at = data.size();
    data.insertMultiple (at, 0, (int) (sizeof (juce::int32) + sizeof (juce::uint16)) + size);
    auto* d = data.begin() + at;
    juce::writeUnaligned<juce::int32> (d, sample);
    juce::writeUnaligned<juce::uint16> (d + sizeof (juce::int32), (juce::uint16) size);
    std::memcpy (d + sizeof (juce::int32) + sizeof (juce::uint16), message.getRawData(), (size_t) size);
}
} // namespace

bool renderInBlocks (juce::AudioProcessor& processor, const juce::MidiMessageSequence& sequence, const RenderSettings& settings,
                     const RenderSink& sink, const RenderProgress& progress)
{
    const auto rate = settings.sampleRate;
    const auto blockSize = juce::jmax (1, settings.blockSize);
    const auto total = renderFrames (sequence, settings);
    const auto outputs = processor.getTotalNumOutputChannels();
    const auto channels = juce::jmax (processor.getTotalNumInputChannels(), outputs);

    OfflinePlayHead playHead (rate, settings.bpm);
    processor.setPlayHead (&playHead);
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    if (settings.settleSeconds > 0.0)
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
            mm->runDispatchLoopUntil ((int) std::lround (settings.settleSeconds * 1000.0));

    juce::AudioBuffer<float> block (juce::jmax (1, channels), blockSize);
    juce::MidiBuffer midi;

    bool taken = true;
    int next = 0; // next event of the sequence
    for (int position = 0; position < total && taken; position += blockSize)
    {
        const auto n = juce::jmin (blockSize, total - position);
        midi.clear();
        for (; next < sequence.getNumEvents(); ++next)
        {
            const auto& message = sequence.getEventPointer (next)->message;
            const auto at = juce::jmax (0, (int) std::llround (message.getTimeStamp() * rate));
            if (at >= position + n)
                break;
            addEventInOrder (midi, message, at - position);
        }

        block.setSize (block.getNumChannels(), n, false, false, true);
        block.clear();
        playHead.setPosition (position);
        processor.processBlock (block, midi);

        // The output channels only (a silent one for a processor without outputs), without a copy.
        const juce::AudioBuffer<float> output (block.getArrayOfWritePointers(), juce::jmax (1, outputs), n);
        taken = sink (output, n);

        if (progress && total > 0)
            progress ((double) (position + n) / (double) total);
    }

    processor.releaseResources();
    processor.setPlayHead (nullptr);
    return taken;
}

juce::AudioBuffer<float> render (juce::AudioProcessor& processor, const juce::MidiMessageSequence& sequence, const RenderSettings& settings,
                                 const RenderProgress& progress)
{
    juce::AudioBuffer<float> result (juce::jmax (1, processor.getTotalNumOutputChannels()), renderFrames (sequence, settings));
    result.clear();
    int position = 0;
    renderInBlocks (
        processor, sequence, settings,
        [&] (const juce::AudioBuffer<float>& block, int n)
        {
            for (int c = 0; c < result.getNumChannels(); ++c)
                result.copyFrom (c, position, block, c, 0, n);
            position += n;
            return true;
        },
        progress);
    return result;
}

//==============================================================================
void LevelMeter::add (const juce::AudioBuffer<float>& block, int numFrames)
{
    const auto channels = (size_t) block.getNumChannels();
    if (peaks.size() < channels)
    {
        peaks.resize (channels, 0.0);
        sumsOfSquares.resize (channels, 0.0);
    }
    for (size_t c = 0; c < channels; ++c)
    {
        const auto* x = block.getReadPointer ((int) c);
        for (int i = 0; i < numFrames; ++i)
        {
            peaks[c] = std::max (peaks[c], (double) std::fabs (x[i]));
            sumsOfSquares[c] += (double) x[i] * (double) x[i];
        }
    }
    frames += (juce::uint64) numFrames;
}

std::vector<ChannelLevels> LevelMeter::getLevels() const
{
    auto toDb = [] (double x) { return x > 0.0 ? (float) (20.0 * std::log10 (x)) : -std::numeric_limits<float>::infinity(); };
    std::vector<ChannelLevels> levels;
    for (size_t c = 0; c < peaks.size(); ++c)
    {
        const auto rms = frames > 0 ? std::sqrt (sumsOfSquares[c] / (double) frames) : 0.0;
        levels.push_back ({ toDb (peaks[c]), toDb (rms) });
    }
    return levels;
}

std::vector<ChannelLevels> measureLevels (const juce::AudioBuffer<float>& audio)
{
    LevelMeter meter;
    meter.add (audio, audio.getNumSamples());
    return meter.getLevels();
}

juce::String describeLevels (const std::vector<ChannelLevels>& levels)
{
    auto db = [] (float v) { return std::isfinite (v) ? juce::String (v, 1) : juce::String ("-inf"); };
    juce::StringArray parts;
    for (size_t c = 0; c < levels.size(); ++c)
    {
        const auto name = levels.size() == 2 ? juce::String (c == 0 ? "L" : "R") : juce::String ((int) c + 1);
        parts.add (name + ": peak " + db (levels[c].peakDb) + " dBFS, RMS " + db (levels[c].rmsDb) + " dBFS");
    }
    return parts.joinIntoString ("; ");
}

namespace
{
bool playsOurContent (const juce::PluginDescription& description)
{
    return description.manufacturerName == "Zelphonic" && description.isInstrument;
}

juce::String contentBankPath (const juce::PluginDescription& description)
{
    return "Synths/" + description.name + "/" + description.name + ".big";
}
} // namespace

juce::String describeContentLocation (const juce::PluginDescription& description)
{
    // Only our own instrument plays from a content bank whose place we know.
    if (! playsOurContent (description))
        return {};
    const auto bank = contentBankPath (description);
    const auto home = HomeSetting::read();
    if (home.isEmpty())
        return "the home setting (" + FolderEnvironment::getDefaultSettingsFile().getFullPathName() + ") is not set, so " + description.name
               + " looks for " + bank + " beside the plug-in file; run ./setup.sh to install the content";
    const auto file = juce::File (home).getChildFile (bank);
    if (! file.exists())
        return description.name + " looks for its content in " + file.getFullPathName() + " (missing: run ./setup.sh to install it)";
    const auto refusal = describeContentRefusal (file);
    return description.name + " looks for its content in " + file.getFullPathName()
           + (refusal.isEmpty() ? juce::String (" (present)") : " (present but refused: " + refusal + ")");
}

juce::File findContentBank (const juce::PluginDescription& description)
{
    const auto home = HomeSetting::read();
    return playsOurContent (description) && home.isNotEmpty() ? juce::File (home).getChildFile (contentBankPath (description))
                                                              : juce::File();
}

juce::String describeContentRefusal (const juce::File& bank)
{
    if (! bank.exists())
        return {};
    // The instrument's own reader, so the reason is the one the instrument met.
    KalixContent content;
    content.open (bank.getFullPathName().toRawUTF8());
    return juce::String::fromUTF8 (content.getProblem().c_str());
}

//==============================================================================
juce::String usage()
{
    juce::String text ("usage: orrinvale_host <plug-in .vst3 or .so> [options]\n"
                       "  --midi <file.mid>      play this MIDI file (default: a built-in phrase)\n"
                       "  --out <file.wav>       write the rendered audio (required unless --list)\n"
                       "  --bits 32|24           32-bit float (default) or 24-bit integer WAV\n"
                       "  --rate <Hz>            sample rate (default 48000)\n"
                       "  --block <frames>       block size (default 512)\n"
                       "  --tail <seconds>       time rendered after the last event (default 1)\n"
                       "  --settle <seconds>     run the message loop this long before playing (default 0)\n"
                       "  --param <name>=<value> set a parameter: normalised 0..1, or a value as typed in a host (\"1.5 s\")\n"
                       "  --tape <value>         same as --param Tape=<value>\n"
                       "  --clean <value>        same as --param Clean=<value>\n"
                       "  --state-in <file>      restore this state before playing (the states read are below)\n"
                       "  --state-out <file>     save the state after playing\n"
                       "  --list                 print identity and parameters, render nothing\n"
                       "Renders offline; a tape change or state restore completes before the first note.\n"
                       "Ends with the peak and RMS level of each channel. A silent render is an error.\n"
                       "States read by --state-in, in the plug-in's format:\n"
                       "  VST3: what --state-out writes; a VST3 preset (.vstpreset), as hosts also keep a plug-in's\n"
                       "        state in a session; the component's state itself (IComponent::getState), with the\n"
                       "        trailer JUCE's plug-ins end it with where present.\n"
                       "  VST2: a bank or program file holding a chunk (.fxb, .fxp), as --state-out writes; the\n"
                       "        chunk itself, as the plug-in hands it to a host (effGetChunk).\n"
                       "  A state that is damaged, of another plug-in, or that the plug-in does not take whole is an error.\n");
    text << "Limits: a render lasts at most " << juce::String (maxRenderSeconds, 0) << " s (the last MIDI event plus the tail).\n"
         << "  A MIDI file is a regular file of at most " << mebibytes (maxMidiFileBytes) << " and " << maxMidiEvents
         << " events, with a time division other than 0.\n"
         << "  A state file is a regular file of at most " << mebibytes (maxStateFileBytes) << ".\n";
    return text;
}

bool parseArguments (const juce::StringArray& args, HostOptions& options, juce::String& error)
{
    auto cwd = juce::File::getCurrentWorkingDirectory();
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        auto value = [&] (juce::String& out)
        {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        juce::String v;

        if (arg == "--list")
            options.listOnly = true;
        else if (arg == "--midi" || arg == "--out" || arg == "--state-in" || arg == "--state-out")
        {
            if (! value (v))
                return false;
            auto file = cwd.getChildFile (v);
            (arg == "--midi"       ? options.midiFile
             : arg == "--out"      ? options.output
             : arg == "--state-in" ? options.stateIn
                                   : options.stateOut) = file;
        }
        else if (arg == "--bits")
        {
            if (! value (v))
                return false;
            if (v == "32")
                options.encoding = WavEncoding::float32;
            else if (v == "24")
                options.encoding = WavEncoding::pcm24;
            else
            {
                error = "--bits takes 32 or 24";
                return false;
            }
        }
        else if (arg == "--settle")
        {
            if (! value (v))
                return false;
            if (! isNumber (v) || ! (v.getDoubleValue() >= 0.0 && v.getDoubleValue() <= 60.0))
            {
                error = "--settle runs from 0 to 60 seconds";
                return false;
            }
            options.render.settleSeconds = v.getDoubleValue();
        }
        else if (arg == "--rate" || arg == "--block" || arg == "--tail")
        {
            if (! value (v))
                return false;
            if (! isNumber (v))
            {
                error = arg + " needs a number, not " + v;
                return false;
            }
            const auto number = v.getDoubleValue();
            if (arg == "--rate")
            {
                if (! (number >= 8000.0 && number <= 768000.0))
                {
                    error = "--rate runs from 8000 to 768000";
                    return false;
                }
                options.render.sampleRate = number;
            }
            else if (arg == "--block")
            {
                if (! (number >= 1.0 && number <= 65536.0) || number != std::floor (number))
                {
                    error = "--block takes a whole number from 1 to 65536";
                    return false;
                }
                options.render.blockSize = (int) number;
            }
            else
            {
                if (! (number >= 0.0 && number <= 600.0))
                {
                    error = "--tail runs from 0 to 600 seconds";
                    return false;
                }
                options.render.tailSeconds = number;
            }
        }
        else if (arg == "--param")
        {
            if (! value (v))
                return false;
            const auto eq = v.indexOfChar ('=');
            if (eq <= 0)
            {
                error = "--param takes <name>=<value>";
                return false;
            }
            options.parameters.emplace_back (v.substring (0, eq), v.substring (eq + 1));
        }
        else if (arg == "--tape" || arg == "--clean")
        {
            if (! value (v))
                return false;
            options.parameters.emplace_back (arg == "--tape" ? "Tape" : "Clean", v);
        }
        else if (arg.startsWith ("--"))
        {
            error = "unknown option " + arg;
            return false;
        }
        else if (options.plugin == juce::File())
            options.plugin = cwd.getChildFile (arg);
        else
        {
            error = "more than one plug-in given: " + arg;
            return false;
        }
    }
    if (options.plugin == juce::File())
    {
        error = "no plug-in given";
        return false;
    }
    if (options.output == juce::File() && ! options.listOnly)
    {
        error = "no output file given (--out <file.wav>), nor --list";
        return false;
    }
    return true;
}

juce::String describeInstance (juce::AudioPluginInstance& instance)
{
    const auto d = instance.getPluginDescription();
    // Wrappers add parameters of their own that hosts cannot automate (a VST3 instrument
    // gets one per MIDI controller and channel); those are counted, not listed.
    juce::String list;
    int listed = 0, notAutomatable = 0;
    for (auto* p : instance.getParameters())
    {
        if (! p->isAutomatable())
        {
            ++notAutomatable;
            continue;
        }
        ++listed;
        // A parameter that declares no steps of its own reports JUCE's default count (the largest
        // int): it is continuous.
        const int steps = p->getNumSteps();
        const auto kind =
            steps >= juce::AudioProcessor::getDefaultNumParameterSteps() ? juce::String ("continuous") : juce::String (steps) + " steps";
        list << "  " << p->getParameterIndex() << " \"" << p->getName (1024) << "\" = " << p->getCurrentValueAsText() << " ("
             << platform::formatString ("%.4f", (double) p->getValue()) << ", " << kind << ")\n";
    }

    juce::String text;
    text << "name: " << d.name << "\n"
         << "manufacturer: " << d.manufacturerName << "\n"
         << "format: " << d.pluginFormatName << "\n"
         << "identifier: " << d.createIdentifierString() << "\n"
         << "instrument: " << (d.isInstrument ? "yes" : "no") << "\n"
         << "inputs: " << instance.getTotalNumInputChannels() << ", outputs: " << instance.getTotalNumOutputChannels() << "\n"
         << "MIDI: " << (instance.acceptsMidi() ? "in" : "no in") << ", " << (instance.producesMidi() ? "out" : "no out") << "\n"
         << "parameters: " << listed;
    if (notAutomatable > 0)
        text << " (and " << notAutomatable << " that hosts cannot automate, not listed)";
    text << "\n" << list;
    return text;
}

int runHost (const HostOptions& options, juce::String& log)
{
    juce::String error;
    auto fail = [&] (const juce::String& message)
    {
        log << "error: " << message << "\n";
        return 1;
    };

    PluginLoader loader;
    auto instance = loader.load (options.plugin, options.render.sampleRate, options.render.blockSize, error);
    if (instance == nullptr)
        return fail (error);

    if (options.stateIn != juce::File() && ! loadState (*instance, options.stateIn, error))
        return fail (error);
    for (const auto& [name, value] : options.parameters)
        if (! setParameter (*instance, name, value, error))
            return fail (error);

    if (options.listOnly)
    {
        log << describeInstance (*instance);
        return 0;
    }

    juce::MidiMessageSequence sequence;
    if (options.midiFile != juce::File())
    {
        if (! readMidiFile (options.midiFile, sequence, error))
            return fail (error);
    }
    else
    {
        sequence = builtInPhrase();
    }

    // Refused before anything is rendered: a render that is too long, or too large to write.
    const auto seconds = renderSeconds (sequence, options.render);
    if (! (seconds <= maxRenderSeconds))
        return fail ("the render would last " + juce::String (seconds, 1) + " s (the last MIDI event and a tail of "
                     + juce::String (options.render.tailSeconds, 1) + " s); the host renders at most " + juce::String (maxRenderSeconds, 0)
                     + " s");
    const auto frames = (juce::uint64) renderFrames (sequence, options.render);
    const auto channels = (juce::uint64) juce::jmax (1, instance->getTotalNumOutputChannels());
    if (const auto problem = describeWavProblem (channels, frames, options.render.sampleRate, options.encoding); problem.isNotEmpty())
        return fail (problem);

    // Progress only where someone watches, and only when the wait is noticeable.
    RenderProgress progress;
    int shown = -1;
    if (options.showProgress && seconds > 5.0)
        progress = [&shown] (double done)
        {
            const auto percent = (int) (done * 100.0);
            if (percent != shown)
            {
                shown = percent;
                std::fprintf (stderr, "\rrendering %3d %%", percent);
                std::fflush (stderr);
            }
        };
    // The file is written as the audio is rendered: a long render at a high rate would not fit
    // in memory (15 minutes of stereo at 384 kHz are 2.8 GB of samples).
    WavFileWriter wav;
    if (! wav.open (options.output, channels, frames, options.render.sampleRate, options.encoding, error))
        return fail (error);
    LevelMeter meter;
    const bool rendered = renderInBlocks (
        *instance, sequence, options.render,
        [&] (const juce::AudioBuffer<float>& block, int n)
        {
            meter.add (block, n);
            return wav.write (block, n, error);
        },
        progress);
    if (shown >= 0)
        std::fprintf (stderr, "\r               \r");

    if (! rendered || ! wav.finish (error))
        return fail (error);
    log << "wrote " << options.output.getFullPathName() << " ("
        << platform::formatString ("%.2f", (double) frames / options.render.sampleRate) << " s)\n";
    const auto levels = meter.getLevels();
    log << describeLevels (levels) << "\n";
    if (const auto bank = findContentBank (instance->getPluginDescription()); bank != juce::File())
        if (const auto refusal = describeContentRefusal (bank); refusal.isNotEmpty())
            log << "warning: the content bank " << bank.getFullPathName() << " is refused: " << refusal << "\n";

    bool notes = false;
    for (int i = 0; i < sequence.getNumEvents() && ! notes; ++i)
        notes = sequence.getEventPointer (i)->message.isNoteOn();
    float loudest = -std::numeric_limits<float>::infinity();
    for (const auto& l : levels)
        loudest = std::max (loudest, l.peakDb);
    if (notes && ! (loudest > silentPeakDb))
    {
        auto message = "the render is silent although notes were played";
        const auto where = describeContentLocation (instance->getPluginDescription());
        return fail (where.isEmpty() ? juce::String (message) : juce::String (message) + "; " + where);
    }
    if (options.stateOut != juce::File())
    {
        if (! saveState (*instance, options.stateOut, error))
            return fail (error);
        log << "saved state to " << options.stateOut.getFullPathName() << " (" << (juce::int64) options.stateOut.getSize() << " bytes)\n";
    }
    return 0;
}

} // namespace orrinvale::host
