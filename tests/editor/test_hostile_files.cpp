// Every reader of a file a user puts in place, met with every hostile file. Here because the
// editor's tests link every layer that reads one: the content archive, presets, the settings
// file, pages, definitions files, images and resources.

#include "content/KalixContent.h"
#include "content/KalixFile.h"
#include "editor/DefinitionsFiles.h"
#include "editor/PageLoading.h"
#include "editor/ResourceIO.h"
#include "shell/ContentFolders.h"
#include "shell/HomeSetting.h"
#include "shell/PresetFiles.h"
#include "touch/ImageDecoding.h"

#include "tests/plugin/HangWatch.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PlainTempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace
{
// What a reader made of a file: nothing when it took the file; else its refusal, which is empty
// for a reader that gives no reason (the caller treats the file as absent).
using Outcome = std::optional<juce::String>;

struct Reader
{
    const char* name;
    const char* extension;
    // False for a reader that only opens (and so takes a huge regular file).
    bool readsWhole;
    // What it says of a missing file, when not the system's own words.
    const char* missingSays;
    std::function<Outcome (const juce::File&)> read;
};

Outcome refusedSilently() { return juce::String(); }

// Pages in either format go through the one loader.
Outcome readPage (const juce::File& file)
{
    juce::String why;
    const auto description = loadPageDescription (file, 1.0f, &why);
    if (description.getPageData() != nullptr)
        return std::nullopt;
    return describeUnusablePage (description, why);
}

std::vector<Reader> readers()
{
    return {
        { "content archive", "big", true, nullptr,
          [] (const juce::File& file) -> Outcome
          {
              KalixContent content;
              if (content.open (file.getFullPathName().toRawUTF8()))
                  return std::nullopt;
              return juce::String (content.getProblem());
          } },
        { "content file", "big", true, nullptr,
          [] (const juce::File& file) -> Outcome
          {
              std::string why;
              std::unique_ptr<KalixFile_stdio> opened (KalixFile_stdio::openForReading (file.getFullPathName().toRawUTF8(), &why));
              if (opened != nullptr)
                  return std::nullopt;
              return juce::String (why);
          } },
        { "bank's own file", "bnk", true, nullptr,
          [] (const juce::File& file) -> Outcome
          {
              for (const auto* mode : { "rb", "r" })
                  if (TLXKalixFile (file.getFullPathName().toRawUTF8(), mode).isOpen())
                      return std::nullopt;
              return refusedSilently();
          } },
        { "byte file reader", "bin", false, nullptr,
          [] (const juce::File& file) -> Outcome
          {
              testsupport::LogCapture log;
              PosixFileIO io;
              if (io.FOpen (file.getFullPathName().toRawUTF8(), "rb").ok())
                  return std::nullopt;
              return log.lines.joinIntoString ("\n");
          } },
        { "preset", "xpl", true, nullptr,
          [] (const juce::File& file) -> Outcome
          {
              PresetDocument document;
              if (document.readPresetDocument (file, true))
                  return std::nullopt;
              return document.error;
          } },
        { "settings file", "settings", true, nullptr,
          [] (const juce::File& file) -> Outcome
          {
              auto environment = getFolderEnvironment();
              environment.settingsFile = file;
              const ScopedFolderEnvironment scoped (environment);
              return HomeSetting::read().isEmpty() ? refusedSilently() : Outcome();
          } },
        { "page", "json", true, "the file does not exist", readPage },
        { "legacy page", "xml", true, nullptr, readPage },
        { "definitions file", "json", true, nullptr,
          [] (const juce::File& file) -> Outcome
          {
              try
              {
                  loadComponentDefinitionsFile (file.getFullPathName());
                  return std::nullopt;
              }
              catch (const std::exception&)
              {
                  return refusedSilently();
              }
          } },
        { "image", "png", true, nullptr,
          [] (const juce::File& file) -> Outcome
          {
              juce::String error;
              if (ImageDecoding::fromFile (file, &error).isValid())
                  return std::nullopt;
              return error;
          } },
        { "resource", "png", true, nullptr,
          [] (const juce::File& file) -> Outcome
          {
              ResourceIO resources;
              try
              {
                  if (resources.getResource (file.getRelativePathFrom (getCommonResourcesDirectory())).getSize() > 0)
                      return std::nullopt;
              }
              catch (const ResourceMissing&)
              {
              }
              return refusedSilently();
          } },
    };
}
} // namespace

// None blocks (the hang watch ends the process with every thread's stack if one does), none
// reads a device without end, none crashes; each refuses with the reason it has, and a reader
// that opens without reading takes only the huge file, which is a regular file. A FIFO once
// blocked every instance's construction where the content archive explained its refusal, and a
// FIFO or /dev/zero under a page's name blocked the editor or read gigabytes where the page
// explained its own: both opened the file again, unguarded, only to say why.
TEST (HostileFiles, EveryReaderRefusesEveryHostileFileWithItsReason)
{
    // Every folder the readers look in is private to the test.
    const testsupport::PlainTempFolder temp;
    FolderEnvironment environment;
    environment.settingsFile = juce::File (temp.file ("settings.xml"));
    environment.documentsFolder = juce::File (temp.file ("Documents"));
    environment.pluginFileFolder = juce::File (temp.file ("Plugin"));
    environment.commonDataFolder = juce::File (temp.file ("Common"));
    const ScopedFolderEnvironment scoped (environment);

    // Where the resources are looked for, so one folder serves every reader.
    const auto folder = getCommonResourcesDirectory();
    ASSERT_TRUE (folder.createDirectory().wasOk());

    std::atomic<long> reads { 0 };
    std::mutex readingLock;
    std::string reading;
    const rawhost::HangWatch watch ([&] { return reads.load(); },
                                    [&]
                                    {
                                        const std::lock_guard<std::mutex> lock (readingLock);
                                        return "reading " + reading;
                                    });

    int index = 0;
    for (const auto& hostile : testsupport::hostileFiles())
    {
        for (const auto& reader : readers())
        {
            const auto file = folder.getChildFile (juce::String (index++) + "." + reader.extension);
            SCOPED_TRACE (juce::String (reader.name) + " given " + hostile.what);
            {
                const std::lock_guard<std::mutex> lock (readingLock);
                reading = (file.getFullPathName() + " (" + hostile.what + ") as a " + reader.name).toStdString();
            }
            ASSERT_TRUE (hostile.make (file.getFullPathName().toStdString()));

            const auto outcome = reader.read (file);
            ++reads;

            const bool huge = juce::String (hostile.reason) == "larger than";
            if (huge && ! reader.readsWhole)
            {
                EXPECT_FALSE (outcome.has_value()) << *outcome;
                continue;
            }
            ASSERT_TRUE (outcome.has_value());
            const bool missing = juce::String (hostile.reason) == "No such file or directory";
            const auto expected = missing && reader.missingSays != nullptr ? reader.missingSays : hostile.reason;
            if (outcome->isNotEmpty())
            {
                EXPECT_TRUE (outcome->contains (expected)) << *outcome;
            }
        }
    }
}
