#pragma once

#include <juce_core/juce_core.h>

// The folders that the plug-in's own folder layout hangs from. Normally they come from the
// operating system; a ScopedFolderEnvironment replaces them (tests use it so that nothing is
// read from or written into the real home, documents or settings folders).
struct FolderEnvironment
{
    // Where the home setting is stored when not in the Windows registry. When set explicitly
    // (through a ScopedFolderEnvironment) it is used on every platform.
    juce::File settingsFile;
    // The user's documents folder; the user folder "SYNTHS" lives in it.
    juce::File documentsFolder;
    // The folder that holds the plug-in file: the home folder when no home setting exists.
    juce::File pluginFileFolder;
    // The common (all users) application-data folder.
    juce::File commonDataFolder;

    // The per-user settings file used in place of the registry outside Windows.
    static juce::File getDefaultSettingsFile();
    static FolderEnvironment fromSystem();
};

// The environment in force: the innermost ScopedFolderEnvironment, else the system's.
FolderEnvironment getFolderEnvironment();

// Installs an environment for its lifetime (process-wide; restores the previous one after).
class ScopedFolderEnvironment
{
public:
    explicit ScopedFolderEnvironment (const FolderEnvironment& environment);
    ~ScopedFolderEnvironment();

    ScopedFolderEnvironment (const ScopedFolderEnvironment&) = delete;
    ScopedFolderEnvironment& operator= (const ScopedFolderEnvironment&) = delete;

private:
    std::unique_ptr<FolderEnvironment> previous;
};

namespace HomeSetting
{
// The string value "HomePath64" under HKEY_CURRENT_USER\Software\Vorn\SYNTHS on Windows; the
// key "HomePath64" of the settings file elsewhere (or when a test supplies a settings file).
// Empty when absent, or when the stored value is not an absolute path.
juce::String read();

// Stores the value in the settings file (not the registry); tools and tests use it. The file is
// replaced whole or not at all, its other values kept; false, with the path and the reason in
// error, when it could not be written.
bool writeToSettingsFile (const juce::File& settingsFile, const juce::String& homePath, juce::String& error);
bool writeToSettingsFile (const juce::File& settingsFile, const juce::String& homePath);

inline constexpr const char* registryValuePath = "HKEY_CURRENT_USER\\Software\\Vorn\\SYNTHS\\HomePath64";
inline constexpr const char* settingsKey = "HomePath64";
} // namespace HomeSetting
