#include "shell/HomeSetting.h"

#include "core/UserXml.h"

#include <juce_data_structures/juce_data_structures.h>

#include <mutex>

namespace
{
std::mutex environmentLock;
FolderEnvironment* installedEnvironment = nullptr; // guarded by environmentLock

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "SYNTHS";
    options.filenameSuffix = "settings";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

// The file as JUCE's PropertiesFile stores it (<PROPERTIES><VALUE name=".." val=".."/>),
// read through the checks for user files: JUCE's own reader parses whatever the file holds.
juce::String readSettingsFile (const juce::File& file)
{
    if (! file.exists())
        return {};

    // Read at every folder look-up: a file that fails the checks counts as no setting, silently.
    const auto read = UserXml::readFile (file);
    if (read.document == nullptr || ! read.document->hasTagName ("PROPERTIES"))
        return {};

    // The last of repeated names wins, as in JUCE's reader.
    juce::String result;
    for (const auto* value : read.document->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == HomeSetting::settingsKey)
            result = value->getStringAttribute ("val");
    return result;
}
} // namespace

juce::File FolderEnvironment::getDefaultSettingsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Vorn").getChildFile ("SYNTHS.settings");
}

FolderEnvironment FolderEnvironment::fromSystem()
{
    FolderEnvironment e;
#if ! JUCE_WINDOWS
    e.settingsFile = getDefaultSettingsFile();
#endif
    e.documentsFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // In a plug-in this is the plug-in's own shared library, not the host's executable.
    e.pluginFileFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    e.commonDataFolder = juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory);
    return e;
}

FolderEnvironment getFolderEnvironment()
{
    {
        const std::lock_guard<std::mutex> lock (environmentLock);
        if (installedEnvironment != nullptr)
            return *installedEnvironment;
    }
    return FolderEnvironment::fromSystem();
}

ScopedFolderEnvironment::ScopedFolderEnvironment (const FolderEnvironment& environment)
{
    auto installed = std::make_unique<FolderEnvironment> (environment);
    const std::lock_guard<std::mutex> lock (environmentLock);
    previous.reset (installedEnvironment);
    installedEnvironment = installed.release();
}

ScopedFolderEnvironment::~ScopedFolderEnvironment()
{
    const std::lock_guard<std::mutex> lock (environmentLock);
    delete installedEnvironment;
    installedEnvironment = previous.release();
}

namespace HomeSetting
{
juce::String read()
{
    const auto environment = getFolderEnvironment();
    juce::String value;

#if JUCE_WINDOWS
    if (environment.settingsFile == juce::File())
        value = juce::WindowsRegistry::getValue (registryValuePath);
    else
#endif
        value = readSettingsFile (environment.settingsFile);

    // A relative or empty path cannot name the home folder; callers then use their default.
    if (! juce::File::isAbsolutePath (value))
        return {};

    return value;
}

bool writeToSettingsFile (const juce::File& settingsFile, const juce::String& homePath)
{
    if (! settingsFile.getParentDirectory().createDirectory())
        return false;

    // JUCE loads the old file before it writes: one that fails the checks is not given to it.
    if (settingsFile.exists() && UserXml::readFile (settingsFile).document == nullptr && ! settingsFile.deleteFile())
        return false;

    juce::PropertiesFile properties (settingsFile, settingsOptions());
    properties.setValue (settingsKey, homePath);
    return properties.save();
}
} // namespace HomeSetting
