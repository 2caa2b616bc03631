#pragma once

#include "shell/HomeSetting.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <memory>

// A fixture whose settings file and documents, plug-in file and common data folders lie in a
// temporary folder for the test's length, so that nothing outside it is read or written.
namespace FolderTest
{
struct PrivateFolders : ::testing::Test
{
    juce::TemporaryFile temp;
    juce::File root = temp.getFile();
    std::unique_ptr<ScopedFolderEnvironment> environment;

    void SetUp() override
    {
        root.createDirectory();
        FolderEnvironment e;
        e.settingsFile = root.getChildFile ("settings.xml");
        e.documentsFolder = root.getChildFile ("Documents");
        e.pluginFileFolder = root.getChildFile ("Plugin");
        e.commonDataFolder = root.getChildFile ("Common");
        environment = std::make_unique<ScopedFolderEnvironment> (e);
    }

    void TearDown() override
    {
        environment.reset();
        root.deleteRecursively();
    }
};
} // namespace FolderTest
