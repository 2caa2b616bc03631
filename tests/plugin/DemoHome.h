#pragma once

// A private HOME for tests that load the built instrument, so that nothing of the real user is
// read or written.

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace audiochecks
{
// The settings file the plug-in reads its home setting from, under the current HOME.
inline juce::File userSettingsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Vorn").getChildFile ("SYNTHS.settings");
}

// Writes the home setting as the plug-in reads it (a properties file with one value).
inline bool writeHomeSetting (const juce::File& settings, const juce::String& folder)
{
    if (! settings.getParentDirectory().createDirectory().wasOk())
        return false;
    juce::XmlElement xml ("PROPERTIES");
    auto* value = xml.createNewChildElement ("VALUE");
    value->setAttribute ("name", "HomePath64");
    value->setAttribute ("val", folder);
    return xml.writeTo (settings);
}

// The plug-in reads its home setting from the user's settings folder: point a private HOME at
// the demo content built with the project, so that nothing of the real user is read.
class DemoHomeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { setHomeSetting (ORRINVALE_DEMO_HOME); }

    // Points the private HOME's home setting at a folder (the plug-in reads it per instance).
    void setHomeSetting (const juce::String& folder)
    {
        if (fakeHome != juce::File())
        {
            writeSetting (folder);
            return;
        }
        fakeHome =
            juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orrinvale-e2e-" + juce::Uuid().toDashedString());
        ASSERT_TRUE (fakeHome.createDirectory().wasOk());
        previousHome = std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "";
        ::setenv ("HOME", fakeHome.getFullPathName().toRawUTF8(), 1);
        writeSetting (folder);
    }

    void writeSetting (const juce::String& folder) { ASSERT_TRUE (writeHomeSetting (userSettingsFile(), folder)); }

    void TearDown() override
    {
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        fakeHome.deleteRecursively();
    }

private:
    juce::File fakeHome;
    juce::String previousHome;
};

// A home holding the demo content and a skin, as the setup installs them, for tests that open the
// instrument's editor: the home setting points at it while it lives, and back at the demo content
// afterwards.
class HomeWithSkin
{
public:
    HomeWithSkin (DemoHomeEnvironment& environment, const juce::File& demoContent, const juce::File& skin) : home (environment)
    {
        root =
            juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orrinvale-skinned-" + juce::Uuid().toDashedString());
        const auto instrument = root.getChildFile ("Synths/Orrinvale");
        EXPECT_TRUE (instrument.createDirectory().wasOk());
        for (const auto& child : demoContent.getChildFile ("Synths/Orrinvale").findChildFiles (juce::File::findFilesAndDirectories, false))
            EXPECT_TRUE (child.createSymbolicLink (instrument.getChildFile (child.getFileName()), true));
        EXPECT_TRUE (skin.copyDirectoryTo (instrument.getChildFile ("Plugin Skins")));
        home.setHomeSetting (root.getFullPathName());
        restoreTo = demoContent.getFullPathName();
    }

    ~HomeWithSkin()
    {
        home.setHomeSetting (restoreTo);
        root.deleteRecursively (false);
    }

    HomeWithSkin (const HomeWithSkin&) = delete;
    HomeWithSkin& operator= (const HomeWithSkin&) = delete;

private:
    DemoHomeEnvironment& home;
    juce::File root;
    juce::String restoreTo;
};

} // namespace audiochecks
