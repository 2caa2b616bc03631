#pragma once

#include "tools/host/WavWriter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace orrinvale::host
{

// Finds and instantiates VST3 bundles and VST2 libraries through JUCE's plug-in hosting.
// Use on the message thread.
class PluginLoader
{
public:
    PluginLoader();

    // The plug-in types a file holds (empty, error set, when none).
    juce::Array<juce::PluginDescription> describe (const juce::File& file, juce::String& error);

    // The first plug-in type of the file, instantiated (null, error set, on failure).
    std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& file, double sampleRate, int blockSize, juce::String& error);

    juce::AudioPluginFormatManager& getFormatManager() { return formats; }

private:
    juce::AudioPluginFormatManager formats;
};

// Parameters by the name the plug-in reports (case-insensitive).
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name);

// Sets a parameter from a normalised number ("0.25"), from one of the texts it shows ("Flute"), or
// from a value as a host's user types it, which the plug-in reads ("1000 ms", "2 kHz").
bool setParameter (juce::AudioProcessor& processor, const juce::String& name, const juce::String& value, juce::String& error);

// What the host reads and renders at most, as `usage` states: a render (the last MIDI event plus
// the tail) of this many seconds; a MIDI file of this size and number of events (read and played
// in a time that grows with their number, a second or so at the limit); a state file of this size.
constexpr double maxRenderSeconds = 15 * 60;
constexpr std::size_t maxMidiFileBytes = 1024 * 1024;
constexpr int maxMidiEvents = 100000;
constexpr std::size_t maxStateFileBytes = 64 * 1024 * 1024;

// States to and from files. Only a regular file is read as state (a device or a FIFO never ends).
// A plug-in's state is read in the forms its format's hosts save (tools/host/SavedState.h) and
// refused, error set, when it is none of them, is damaged, or the plug-in does not take it whole:
// its state, saved again, must read as the file's.
bool saveState (juce::AudioProcessor& processor, const juce::File& file, juce::String& error);
bool loadState (juce::AudioProcessor& processor, const juce::File& file, juce::String& error);

// MIDI, with time stamps in seconds. A MIDI file is read only when it is a regular file
// within the limits above whose time division is not zero and whose events all lie within
// maxRenderSeconds.
juce::MidiMessageSequence builtInPhrase();
bool readMidiFile (const juce::File& file, juce::MidiMessageSequence& sequence, juce::String& error);

// Pairs each note-on with the next note-off of its key and channel, as
// MidiMessageSequence::updateMatchedPairs does (a note-on met again first gets a note-off put
// just before it), in one pass: JUCE's takes a time that grows with the square of the events.
void pairNotes (juce::MidiMessageSequence& sequence);

struct RenderSettings
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    double tailSeconds = 1.0; // rendered after the last event
    double bpm = 120.0;       // reported by the host's play head
    // Time the message loop runs after preparation, before the first block: plug-ins that
    // finish loading on their message-thread timers need it when rendering offline.
    double settleSeconds = 0.0;
};

// Called now and then while rendering with the fraction done (0..1).
using RenderProgress = std::function<void (double)>;

// Takes each block of a render as it comes: its output channels and how many frames it holds.
// False stops the render.
using RenderSink = std::function<bool (const juce::AudioBuffer<float>& block, int numFrames)>;

// How long a render of the sequence lasts: its last event plus the tail, in seconds and in
// frames. A render longer than maxRenderSeconds (or of times that are not finite) has no frames.
double renderSeconds (const juce::MidiMessageSequence& sequence, const RenderSettings& settings);
int renderFrames (const juce::MidiMessageSequence& sequence, const RenderSettings& settings);

// Plays the sequence through the processor offline, block by block, handing each block's output
// to the sink; false when the sink stopped it. Nothing but a block is held.
bool renderInBlocks (juce::AudioProcessor& processor, const juce::MidiMessageSequence& sequence, const RenderSettings& settings,
                     const RenderSink& sink, const RenderProgress& progress = {});

// The same, returning the whole render's output channels (a short render).
juce::AudioBuffer<float> render (juce::AudioProcessor& processor, const juce::MidiMessageSequence& sequence, const RenderSettings& settings,
                                 const RenderProgress& progress = {});

// Peak and RMS of each channel in dBFS (-inf for silence), on one line.
struct ChannelLevels
{
    float peakDb, rmsDb;
};

// The levels of a render, taken block by block.
class LevelMeter
{
public:
    void add (const juce::AudioBuffer<float>& block, int numFrames);
    std::vector<ChannelLevels> getLevels() const;

private:
    std::vector<double> peaks, sumsOfSquares;
    juce::uint64 frames = 0;
};

std::vector<ChannelLevels> measureLevels (const juce::AudioBuffer<float>& audio);
juce::String describeLevels (const std::vector<ChannelLevels>& levels);

// Below this peak a render counts as silent.
constexpr float silentPeakDb = -100.0f;

// Where an instrument that plays a content bank looks for it: the bank named after the
// instrument in the Synths folder of the home setting, and whether it is missing, present, or
// present but refused (with the reason). Empty when the plug-in is not ours.
juce::String describeContentLocation (const juce::PluginDescription& description);

// The content bank our instrument plays from the home setting; an empty file when the plug-in
// is not ours or the home setting is not set.
juce::File findContentBank (const juce::PluginDescription& description);

// Why the instrument refuses the content bank, in whole or in part; empty when it takes all of
// it or the file is missing.
juce::String describeContentRefusal (const juce::File& bank);

// Everything the command line asks for.
struct HostOptions
{
    juce::File plugin;
    juce::File midiFile; // none: the built-in phrase
    juce::File output;   // required unless only listing
    juce::File stateIn, stateOut;
    WavEncoding encoding = WavEncoding::float32;
    RenderSettings render;
    std::vector<std::pair<juce::String, juce::String>> parameters; // name, value
    bool listOnly = false;
    bool showProgress = false; // a progress line on stderr (a terminal only)
};

// Parses the command-line arguments (without the program name). False, error set, on bad input.
bool parseArguments (const juce::StringArray& args, HostOptions& options, juce::String& error);
juce::String usage();

// Loads the plug-in, restores state, sets parameters, renders and writes what was asked.
// Returns 0 on success; log receives what a user sees on the console. A render that comes out
// silent although notes were played is a failure.
int runHost (const HostOptions& options, juce::String& log);

// The plug-in's identity and parameters as text.
juce::String describeInstance (juce::AudioPluginInstance& instance);

} // namespace orrinvale::host
