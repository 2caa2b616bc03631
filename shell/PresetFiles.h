#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

class ContentPathRegistry;

// One program of the host's program list: a preset file and the parts of its name.
struct PresetEntry
{
    juce::String name; // the file name without its extension
    juce::File file;
    juce::String group;    // empty for user presets
    juce::String category; // "User" for user presets
};

struct PresetNameParts
{
    juce::String first, second, third;
};

// "012-Choir-Studio-Boys Choir" -> {"Choir", "Studio", "Boys Choir"}; a name that does not
// start with a number is all third part.
PresetNameParts splitPresetFileName (const juce::String& name);

// How far a preset folder is walked: sub-folders down to this many levels below it, and no more
// than this many names (files and folders) in all. Links to folders are followed only to folders
// inside it, each folder walked once. Bounded by count, so an instance's construction (a host's
// scan, a session load) never waits long on a folder, whatever it holds.
constexpr int maxPresetFolderDepth = 8;
constexpr std::size_t maxPresetFolderEntries = 20000;

// Every "*.xpl" regular file below the folder (sub-folders too, "._" files skipped), sorted by
// name without regard to case. What the walk's bounds left out is said in one log line.
std::vector<PresetEntry> scanPresetFolder (const juce::File& folder, bool isUser);

// The user's presets in a folder, as scanPresetFolder lists them. The list is kept for the
// process and served again while no folder it walked has changed (a preset added, removed or
// renamed anywhere in it is seen by the next instance); a folder changed moments before its walk
// is walked again next time. `walks`, when given, counts the walks made.
std::vector<PresetEntry> getUserPresets (const juce::File& folder, std::atomic<int>* walks = nullptr);

// The factory presets of a folder, scanned once per process and then served from a cache
// shared by every processor (it is never refreshed). A missing folder gives an empty list.
std::vector<PresetEntry> getFactoryPresets (const juce::File& folder);

// The program list of a plug-in: its factory presets, then the user's own presets, and the
// programs' names made short (makeShortProgramNames of their composed names, shortNameBytes each).
struct ProgramList
{
    std::vector<PresetEntry> presets;
    juce::StringArray shortNames;
};

// Made once per state of the folders and shared by every instance of the process that lists
// them, as getUserPresets serves its walk: an instance over an unchanged folder costs what one
// over an empty folder does. `made`, when given, counts the lists made.
std::shared_ptr<const ProgramList> getProgramList (ContentPathRegistry& registry, bool isInstrument, const juce::String& manufacturer,
                                                   const juce::String& name, const juce::String& family, int shortNameBytes,
                                                   std::atomic<int>* made = nullptr);

// The program names joined from a preset's parts: "Choir-Tape-Boys Choir", the file's own
// spelling without its number, which every list a host shows keeps.
juce::String composeProgramName (const juce::String& group, const juce::String& category, const juce::String& displayName);
// The same of a preset of the list.
juce::String composeProgramName (const PresetEntry& preset);

// The name cut to at most `bytes` bytes of UTF-8, at a character, without trailing blanks.
juce::String cutToBytes (const juce::String& name, int bytes);

// Names of at most maxBytes bytes, two programs never under the same one: a name that fits is
// kept, a longer one cut; every name shared by several programs gets its program's number, then
// so does any other name that one of those became. In n log n comparisons of names; `comparisons`,
// when given, counts them.
juce::StringArray makeShortProgramNames (const juce::StringArray& names, int maxBytes, std::size_t* comparisons = nullptr);

// A preset file (read only): an XML document with the children "version", "PLUGIN" (the
// writing plug-in's description) and "state" (a host state chunk in base64).
class PresetDocument
{
public:
    // False, with the reason in `error`, when the file is missing or not a regular file, fails
    // the checks of UserXml (size, text encoding, nesting), is not XML, lacks "version" or
    // "PLUGIN", or (with withState) lacks "state" or holds invalid base64 in it.
    bool readPresetDocument (const juce::File& file, bool withState);

    juce::String error;
    juce::String versionFile, versionDate;
    juce::PluginDescription description;
    juce::MemoryBlock state;
};

// True when the description names the same plug-in as ours: same identifier and code.
bool isPresetForPlugin (const juce::PluginDescription& presetPlugin, const juce::PluginDescription& ownPlugin);

// Restores the state stored in a preset file into the processor. Refused (false, processor
// untouched, one line naming the file and the reason on JUCE's Logger) when the file cannot be
// read or was written by another plug-in.
bool loadPresetFile (const juce::File& file, juce::AudioProcessor* processor);
