#pragma once

#include "shell/HomeSetting.h"
#include "tools/democontent/DemoContent.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

// Points HOME at `home` and its user settings' home setting at `content`: a plug-in a host loads
// then reads that content as a user's instrument would, and so do the host's children.
inline bool pointUserHomeAt (const juce::File& home, const juce::File& content)
{
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    const auto settings =
        juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Vorn").getChildFile ("SYNTHS.settings");
    return HomeSetting::writeToSettingsFile (settings, content.getFullPathName());
}

// A fresh folder in the temporary folder with the demo content (and the skin, given its folder)
// and a HOME whose home setting names that content, which this process and its children then
// load as a user's. Ends the process when it cannot be made: a bench measures nothing without it.
inline juce::File makePrivateUserHome (const juce::String& prefix, const juce::File& skinFolder = {})
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (prefix + juce::Uuid().toDashedString());
    const auto content = root.getChildFile ("Content");
    juce::String error;
    if (! democontent::writeInstrumentHome (content, {}, error))
    {
        std::fprintf (stderr, "cannot write the demo content: %s\n", error.toRawUTF8());
        std::exit (1);
    }
    if (skinFolder != juce::File() && ! skinFolder.copyDirectoryTo (content.getChildFile ("Synths/Orrinvale/Plugin Skins")))
    {
        std::fprintf (stderr, "cannot copy the skin from %s\n", skinFolder.getFullPathName().toRawUTF8());
        std::exit (1);
    }
    if (! pointUserHomeAt (root.getChildFile ("home"), content))
    {
        std::fprintf (stderr, "cannot write the home setting\n");
        std::exit (1);
    }
    return root;
}

// A private home with the full demo content, made once per process and removed at its end.
struct DemoHome
{
    DemoHome()
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orrinvale-bench-" + juce::Uuid().toDashedString());
        const auto home = root.getChildFile ("Home");
        juce::String error;
        if (! democontent::writeInstrumentHome (home, {}, error))
            std::abort();
        FolderEnvironment e;
        e.settingsFile = root.getChildFile ("SYNTHS.settings");
        e.documentsFolder = root.getChildFile ("Documents");
        e.pluginFileFolder = root.getChildFile ("Plugin");
        e.commonDataFolder = root.getChildFile ("Common");
        HomeSetting::writeToSettingsFile (e.settingsFile, home.getFullPathName());
        environment = std::make_unique<ScopedFolderEnvironment> (e);
    }
    ~DemoHome()
    {
        environment.reset();
        root.deleteRecursively();
    }

    static DemoHome& get()
    {
        static DemoHome home;
        return home;
    }

    juce::File root;
    std::unique_ptr<ScopedFolderEnvironment> environment;
};
