/*
 * Composes the paths of the plug-in's fixed folders and finds where one plug-in's content, presets
 * and skins lie. The free functions join names onto the home folder or the folder environment, and
 * create only the folders under the user's documents. The registry fixes its roots when it is
 * constructed; each look-up then tries its own cache, the roots and, for presets and skins, a
 * fallback folder under home. Look-ups by description first become a ContentPathKey, by which the
 * caches are ordered.
 */
#include "shell/ContentFolders.h"

#include "shell/HomeSetting.h"

#include <tuple>

juce::File getHomeDirectory()
{
    const auto home = HomeSetting::read();
    // The setting reads as empty when it is missing, refused or not an absolute path, so
    // juce::File is only ever built from an absolute one here.
    if (home.isNotEmpty())
        return juce::File (home);

    return getFolderEnvironment().pluginFileFolder;
}

juce::File getHomeSubdirectory (const juce::String& name) { return getHomeDirectory().getChildFile (name); }

juce::File getSynthsDirectory() { return getHomeSubdirectory ("Synths"); }

juce::File getHomeResourcesDirectory() { return getHomeSubdirectory ("Resources"); }

juce::File getPagesDirectory() { return getHomeResourcesDirectory().getChildFile ("Pages"); }

juce::File getCommonResourcesDirectory()
{
    // Joined folder by folder so that the separators are the platform's own.
    return getFolderEnvironment().commonDataFolder.getChildFile ("Vorn").getChildFile ("SYNTHS").getChildFile ("Resources");
}

juce::File getSkinFallbackDirectory (const juce::String& manufacturer, const juce::String& name, const juce::String& family)
{
    // No kind folder here, unlike the presets' fallback: an instrument and an effect with the same
    // three names share one skin folder.
    return getHomeSubdirectory ("Plugin Skins").getChildFile (makePluginFolderName (manufacturer, name, family));
}

juce::File getFactoryPresetsFallbackDirectory (int kind, const juce::String& manufacturer, const juce::String& name,
                                               const juce::String& family)
{
    return getHomeSubdirectory ("Plugin Presets")
        .getChildFile (kindFolderName (kind))
        .getChildFile (makePluginFolderName (manufacturer, name, family));
}

static juce::File createdWhenMissing (const juce::File& folder)
{
    // createDirectory also makes missing parents. When it fails, the caller gets a path that is
    // not a directory.
    if (! folder.isDirectory())
        folder.createDirectory();
    return folder;
}

juce::File getUserSynthsDirectory() { return createdWhenMissing (getFolderEnvironment().documentsFolder.getChildFile ("SYNTHS")); }

juce::File getUserPluginPresetsDirectory() { return createdWhenMissing (getUserSynthsDirectory().getChildFile ("Plugin Presets")); }

juce::File getUserPresetKindDirectory (int kind)
{
    return createdWhenMissing (getUserPluginPresetsDirectory().getChildFile (kindFolderName (kind)));
}

juce::String makePluginFolderName (const juce::String& manufacturer, const juce::String& name, const juce::String& family)
{
    // "Acme", "Echo" and "VST3" as manufacturer, name and family give "Acme - VST3 - Echo";
    // without a manufacturer, "VST3 - Echo".
    const auto folderName = manufacturer.isNotEmpty() ? manufacturer + " - " + family + " - " + name : family + " - " + name;
    // Drops characters such as "/" and ":", so the result stays a single path level; names that
    // differ only in those share a folder.
    return juce::File::createLegalFileName (folderName);
}

juce::String kindFolderName (int kind)
{
    switch (kind)
    {
        case contentKindInstrument: return "Instruments";
        case contentKindInsertEffect: return "Insert Effects";
        // contentKindPlugin and any unlisted value both end here.
        default: return "Plugin";
    }
}

//==============================================================================
ContentPathKey ContentPathKey::fromDescription (const juce::PluginDescription& description)
{
    // The plug-in format's name serves as the family, so each format of a plug-in has its own key.
    // A description never yields contentKindPlugin.
    return { description.isInstrument ? contentKindInstrument : contentKindInsertEffect, description.manufacturerName,
             description.descriptiveName, description.pluginFormatName };
}

bool ContentPathKey::operator<(const ContentPathKey& other) const noexcept
{
    // Case-sensitive, field by field.
    const auto compare = [] (const juce::String& a, const juce::String& b) { return a.compare (b); };

    // The first field that differs decides: kind 0 with manufacturer "Z" sorts before kind 1 with
    // "A". Every field that operator== compares must take part, or the maps would merge different
    // keys.
    if (kind != other.kind)
        return kind < other.kind;
    if (const auto c = compare (manufacturer, other.manufacturer); c != 0)
        return c < 0;
    if (const auto c = compare (name, other.name); c != 0)
        return c < 0;
    return compare (family, other.family) < 0;
}

bool ContentPathKey::operator== (const ContentPathKey& other) const noexcept
{
    return std::tie (kind, manufacturer, name, family) == std::tie (other.kind, other.manufacturer, other.name, other.family);
}

//==============================================================================
ContentPathRegistry::ContentPathRegistry()
{
    // Looked at once: a "Synths" folder created later, or a changed home setting, does not alter
    // this registry's roots. Without a root, only the preset and skin fallbacks can answer.
    const auto synths = getSynthsDirectory();
    if (synths.isDirectory())
        roots.insert (synths);
}

juce::File ContentPathRegistry::searchRoots (const ContentPathKey& key, const juce::String& sub) const
{
    const auto pluginFolder = makePluginFolderName (key.manufacturer, key.name, key.family);

    for (const auto& root : roots)
    {
        // Most specific first, and all three are tried in one root before the next root. The last
        // uses the bare name, so it serves any kind, manufacturer or family.
        const juce::File candidates[] = {
            root.getChildFile (kindFolderName (key.kind)).getChildFile (pluginFolder).getChildFile (sub),
            root.getChildFile (pluginFolder).getChildFile (sub),
            root.getChildFile (key.name).getChildFile (sub),
        };

        for (const auto& candidate : candidates)
            if (candidate.isDirectory())
                return candidate;
    }

    return {};
}

juce::File ContentPathRegistry::getContentFolder (const ContentPathKey& key)
{
    if (const auto found = contentFolders.find (key); found != contentFolders.end())
        return found->second;

    juce::File folder;

    // The archive outranks a "Content" folder in any root: "Synths/Echo" holding "Echo.big" wins
    // over "Synths/Instruments/Acme - VST3 - Echo/Content".
    for (const auto& root : roots)
    {
        // Looked up by name, however many other names the folder holds. What only looks like the
        // file (a FIFO, a device) counts: the archive says why it refuses it.
        const auto candidate = root.getChildFile (key.name);
        if (candidate.isDirectory() && candidate.getChildFile (key.name + ".big").exists())
        {
            folder = candidate;
            break;
        }
    }

    if (folder == juce::File())
        folder = searchRoots (key, "Content");

    // An unsuccessful search leaves an empty file, which is no directory. Returning before the
    // cache is written lets a later call find content installed meanwhile.
    if (! folder.isDirectory())
        return {};

    contentFolders[key] = folder;
    return folder;
}

juce::File ContentPathRegistry::getPresetFolder (const ContentPathKey& key)
{
    if (const auto found = presetFolders.find (key); found != presetFolders.end())
        return found->second;

    // Both paths are worked out before the loop starts, so the home setting is read even when the
    // first one exists. The fallback is merely a composed path, hence the check below.
    for (const auto& folder :
         { searchRoots (key, "Presets"), getFactoryPresetsFallbackDirectory (key.kind, key.manufacturer, key.name, key.family) })
    {
        if (folder.isDirectory())
        {
            presetFolders[key] = folder;
            return folder;
        }
    }

    return {};
}

juce::File ContentPathRegistry::getSkinFolder (const ContentPathKey& key)
{
    if (const auto found = skinFolders.find (key); found != skinFolders.end())
        return found->second;

    // A skin folder inside the plug-in's own folder under a root wins over the one in home's
    // "Plugin Skins".
    for (const auto& folder : { searchRoots (key, "Plugin Skins"), getSkinFallbackDirectory (key.manufacturer, key.name, key.family) })
    {
        if (folder.isDirectory())
        {
            skinFolders[key] = folder;
            return folder;
        }
    }

    return {};
}

juce::File ContentPathRegistry::getContentFolder (const juce::PluginDescription& description)
{
    // Shares the cache with look-ups by key: descriptions that differ only in fields the key
    // leaves out get the same answer.
    return getContentFolder (ContentPathKey::fromDescription (description));
}

juce::File ContentPathRegistry::getPresetFolder (const juce::PluginDescription& description)
{
    return getPresetFolder (ContentPathKey::fromDescription (description));
}

juce::File ContentPathRegistry::getSkinFolder (const juce::PluginDescription& description)
{
    return getSkinFolder (ContentPathKey::fromDescription (description));
}
