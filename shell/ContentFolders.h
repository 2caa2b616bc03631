#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <map>
#include <set>

// The folder layout that the plug-in reads from: the home folder (from the home setting, else
// the plug-in file's own folder), the fixed folders under it and under the user's documents,
// and the registry that finds a plug-in's content, presets and skin folders.

enum ContentKind
{
    contentKindInstrument = 0,
    contentKindInsertEffect = 1,
    contentKindPlugin = 2
};

// Home folder functions: they read the home setting at every call and cache nothing.
juce::File getHomeDirectory();
juce::File getHomeSubdirectory (const juce::String& name);
juce::File getSynthsDirectory();
juce::File getHomeResourcesDirectory();
juce::File getPagesDirectory();
juce::File getCommonResourcesDirectory();
juce::File getSkinFallbackDirectory (const juce::String& manufacturer, const juce::String& name, const juce::String& family);
juce::File getFactoryPresetsFallbackDirectory (int kind, const juce::String& manufacturer, const juce::String& name,
                                               const juce::String& family);

// User folders under the documents folder; each is created when missing (a failure to create
// is ignored: the folder is returned all the same).
juce::File getUserSynthsDirectory();
juce::File getUserPluginPresetsDirectory();
juce::File getUserPresetKindDirectory (int kind);

// "manufacturer - family - name" (or "family - name"), made a legal file name.
juce::String makePluginFolderName (const juce::String& manufacturer, const juce::String& name, const juce::String& family);
juce::String kindFolderName (int kind);

struct ContentPathKey
{
    int kind = contentKindInstrument;
    juce::String manufacturer;
    juce::String name;
    juce::String family;

    static ContentPathKey fromDescription (const juce::PluginDescription& description);

    bool operator<(const ContentPathKey& other) const noexcept;
    bool operator== (const ContentPathKey& other) const noexcept;
    bool operator!= (const ContentPathKey& other) const noexcept { return ! operator== (other); }
};

// Finds a plug-in's folders by searching its roots (the home "Synths" folder when it exists): the
// content folder is root / name when it holds "<name>.big", else the search's "Content" folder.
// An answer, once found, is kept for the registry's life without looking at the disk again;
// failed look-ups are not kept. Not thread-safe: one thread uses a registry at a time.
class ContentPathRegistry
{
public:
    ContentPathRegistry();

    juce::File getContentFolder (const juce::PluginDescription& description);
    juce::File getPresetFolder (const juce::PluginDescription& description);
    juce::File getSkinFolder (const juce::PluginDescription& description);

    juce::File getContentFolder (const ContentPathKey& key);
    juce::File getPresetFolder (const ContentPathKey& key);
    juce::File getSkinFolder (const ContentPathKey& key);

    // The first existing root / kind / plug-in folder / sub, root / plug-in folder / sub or
    // root / name / sub; an empty file when none exists.
    juce::File searchRoots (const ContentPathKey& key, const juce::String& sub) const;

    const std::set<juce::File>& getRoots() const noexcept { return roots; }

private:
    std::set<juce::File> roots;
    std::map<ContentPathKey, juce::File> contentFolders;
    std::map<ContentPathKey, juce::File> presetFolders;
    std::map<ContentPathKey, juce::File> skinFolders;
};
