#include "shell/HomeSetting.h"

#include "shell/UserFileReports.h"

#include "core/UserXml.h"
#include "platform/FileWriting.h"
#include "platform/RegularFiles.h"

#include <mutex>

namespace
{
std::mutex environmentLock;
FolderEnvironment* installedEnvironment = nullptr; // guarded by environmentLock

// A refused settings file counts as no setting. The file is read at every folder look-up: each
// refusal is said once, until the file is read or refused otherwise.
void reportRefusal (const juce::File& file, const juce::String& why)
{
    static std::mutex reportLock;
    static juce::String lastReported;

    const auto line = file.getFullPathName() + "\n" + why;
    {
        const std::lock_guard<std::mutex> lock (reportLock);
        if (line == lastReported)
            return;
        lastReported = line;
    }
    if (why.isNotEmpty())
        reportRefusedUserFile ("The home setting", "settings file", file, why + "; the plug-in's own folder is the home folder");
}

// The file as JUCE's PropertiesFile stores it (<PROPERTIES><VALUE name=".." val=".."/>),
// read through the checks for user files: JUCE's own reader parses whatever the file holds.
juce::String readSettingsFile (const juce::File& file)
{
    if (! file.exists())
        return {};

    const auto read = UserXml::readFile (file);
    if (read.document == nullptr || ! read.document->hasTagName ("PROPERTIES"))
    {
        reportRefusal (file, read.document == nullptr ? read.error : juce::String ("no \"PROPERTIES\" element"));
        return {};
    }
    reportRefusal (file, {});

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

namespace
{
// The tags of the file JUCE's PropertiesFile writes, which readSettingsFile reads.
constexpr const char* propertiesTag = "PROPERTIES";
constexpr const char* valueTag = "VALUE";
} // namespace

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

bool writeToSettingsFile (const juce::File& settingsFile, const juce::String& homePath, juce::String& error)
{
    if (const auto made = settingsFile.getParentDirectory().createDirectory(); made.failed())
    {
        error = "cannot write " + settingsFile.getFullPathName() + ": " + made.getErrorMessage();
        return false;
    }

    // The maker's other instruments keep their own values in this file: everything but this
    // value stays as it was. A file whose contents fail the checks is replaced, but one that
    // cannot be read (or is too large to read) is left alone rather than lost.
    const auto path = settingsFile.getFullPathName().toStdString();
    std::unique_ptr<juce::XmlElement> document;
    if (platform::isRegularFile (path.c_str()))
    {
        const auto read = platform::readRegularFile (path.c_str(), UserXml::maxFileBytes);
        if (! read.ok)
        {
            error = "cannot read " + settingsFile.getFullPathName() + ", left as it is: " + juce::String::fromUTF8 (read.error.c_str());
            return false;
        }
        if (auto parsed = UserXml::parse (read.contents.data(), read.contents.size());
            parsed.document != nullptr && parsed.document->hasTagName (propertiesTag))
            document = std::move (parsed.document);
    }
    if (document == nullptr)
        document = std::make_unique<juce::XmlElement> (propertiesTag);

    // The last of repeated names is the one read: it takes the value, the others go.
    juce::XmlElement* kept = nullptr;
    for (auto* value : document->getChildWithTagNameIterator (valueTag))
        if (value->getStringAttribute ("name") == settingsKey)
            kept = value;
    for (auto* value = document->getFirstChildElement(); value != nullptr;)
    {
        auto* next = value->getNextElement();
        if (value != kept && value->hasTagName (valueTag) && value->getStringAttribute ("name") == settingsKey)
            document->removeChildElement (value, true);
        value = next;
    }
    if (kept == nullptr)
    {
        kept = document->createNewChildElement (valueTag);
        kept->setAttribute ("name", settingsKey);
    }
    kept->deleteAllChildElements();
    kept->setAttribute ("val", homePath);

    // As JUCE's PropertiesFile lays it out, written whole or not at all.
    const auto text = document->toString();
    const auto written = platform::writeWholeFile (path, text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (! written.ok)
        error = juce::String::fromUTF8 (written.error.c_str());
    return written.ok;
}

bool writeToSettingsFile (const juce::File& settingsFile, const juce::String& homePath)
{
    juce::String error;
    return writeToSettingsFile (settingsFile, homePath, error);
}
} // namespace HomeSetting
