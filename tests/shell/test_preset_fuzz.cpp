#include "PluginTestSupport.h"
#include "tests/plugin/HangWatch.h"
#include "tests/support/LogCapture.h"

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using testsupport::LogCapture;

class PresetInput : public ::testing::Test
{
protected:
    void SetUp() override { folders.setHome (home); }

    // The user's presets: scanned at each construction (the factory list is kept per process).
    // With no factory presets installed, they are the first programs.
    juce::File presetFolder() const
    {
        return folders.documents()
            .getChildFile ("SYNTHS")
            .getChildFile ("Plugin Presets")
            .getChildFile ("Instruments")
            .getChildFile ("Zelphonic - TLX - Orrinvale");
    }

    // Builds a processor the way the factory does: once built, program 0 is selected, which
    // reads the first preset file.
    static std::unique_ptr<TestPresetProcessor> construct()
    {
        auto tasks = ConstructorTaskList::create();
        auto processor = std::make_unique<TestPresetProcessor> (nullptr, tasks);
        processor->payload = juce::MemoryBlock ("current", 7);
        tasks.reset();
        return processor;
    }

    static std::string bytesOf (const juce::String& text) { return text.toStdString(); }

    static juce::File write (const juce::File& file, const std::string& bytes)
    {
        EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        return file;
    }

    const std::string goodPreset = bytesOf (makePresetXml (toBase64 (makeStateChunk (0, "new"))));
    ScopedTestFolders folders;
    const juce::File home = folders.root.getChildFile ("Home");
};
} // namespace

// Files that once crashed or hung every instance at construction when they were the first
// preset: each is now refused (the state stays, one log line names the file and the reason),
// and the second preset still loads when asked for.
TEST_F (PresetInput, HostileFirstPresetsLeaveConstructionAndStateIntact)
{
    std::string deep = "<preset>";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    const auto cutUtf8 = goodPreset + "<!-- \xe2\x82";

    const struct
    {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        { "100,000 levels", deep, "nesting deeper than 256 levels" },
        { "UTF-8 cut at the end", cutUtf8, "invalid UTF-8" },
        { "reference cut at the end", goodPreset + "&#x", "an invalid reference" },
        { "document type", "<!DOCTYPE p [<!ENTITY a SYSTEM \"/dev/zero\">]>" + goodPreset, "a document type declaration" },
    };

    for (const auto& c : cases)
    {
        const auto first = write (presetFolder().getChildFile (juce::String ("001-") + c.what + ".xpl"), c.bytes);
        write (presetFolder().getChildFile (juce::String ("002-") + c.what + ".xpl"), goodPreset);

        LogCapture log;
        const auto p = construct();
        EXPECT_EQ (p->payloadReads, 0) << c.what;
        EXPECT_EQ (p->payload, juce::MemoryBlock ("current", 7)) << c.what;
        ASSERT_EQ (log.lines.size(), 1) << c.what;
        EXPECT_TRUE (log.lines[0].contains (first.getFullPathName())) << log.lines[0];
        EXPECT_TRUE (log.lines[0].contains (c.reason)) << log.lines[0];

        p->clockMs += 1000;
        p->setCurrentProgram (1);
        EXPECT_EQ (p->payload, juce::MemoryBlock ("new", 3)) << c.what;
        presetFolder().deleteRecursively();
    }
}

TEST_F (PresetInput, FifoInThePresetsFolderIsNeverOpened)
{
    const auto fifo = presetFolder().getChildFile ("001-Pipe.xpl");
    ASSERT_TRUE (presetFolder().createDirectory().wasOk());
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    write (presetFolder().getChildFile ("002-Good.xpl"), goodPreset);

    // Opening the FIFO would wait for a writer for ever; construction must finish.
    const auto p = construct();
    ASSERT_EQ (p->getNumPrograms(), 1);
    EXPECT_EQ (p->getPresets()[0].name, "002-Good");
    EXPECT_EQ (p->payload, juce::MemoryBlock ("new", 3));

    // Named directly, it is refused with the reason.
    LogCapture log;
    EXPECT_FALSE (loadPresetFile (fifo, p.get()));
    ASSERT_EQ (log.lines.size(), 1);
    EXPECT_EQ (log.lines[0], p->getName() + " refused the preset " + fifo.getFullPathName() + ": not a regular file");
}

// A link out of the user's preset folder, here to "/", is not followed. JUCE's walk followed it,
// past its cycle check, through /proc (whose links lead back into the tree without a cycle by
// name) and never ended, nor did construction: a host's scan or session load hung. The hang watch
// reports a construction that does not end.
TEST_F (PresetInput, ALinkToTheRootInThePresetFolderIsNotFollowed)
{
    write (presetFolder().getChildFile ("001-Good.xpl"), goodPreset);
    ASSERT_TRUE (juce::File ("/").createSymbolicLink (presetFolder().getChildFile ("everything"), true));

    LogCapture log;
    std::atomic<long> constructed { 0 };
    std::unique_ptr<TestPresetProcessor> p;
    {
        const rawhost::HangWatch watch ([&] { return constructed.load(); },
                                        [] { return std::string ("constructing with a link to / among the user's presets"); });
        p = construct();
        ++constructed;
    }
    ASSERT_EQ (p->getNumPrograms(), 1);
    EXPECT_EQ (p->payload, juce::MemoryBlock ("new", 3));
    ASSERT_EQ (log.lines.size(), 1) << log.lines.joinIntoString ("\n");
    EXPECT_EQ (log.lines[0], "Preset folder " + presetFolder().getFullPathName() + ": left out 1 link to a folder outside it");
}

// A tree deeper than the walk goes, or holding more names than it reads, is listed to those
// limits, and what is left out is said once.
TEST_F (PresetInput, DeepAndWidePresetFoldersAreListedToTheirLimits)
{
    auto level = presetFolder();
    for (int depth = 0; depth <= maxPresetFolderDepth + 3; ++depth)
    {
        write (level.getChildFile ("Level " + juce::String (depth) + ".xpl"), goodPreset);
        level = level.getChildFile ("deeper");
    }
    {
        LogCapture log;
        EXPECT_EQ (scanPresetFolder (presetFolder(), true).size(), (size_t) maxPresetFolderDepth + 1);
        ASSERT_EQ (log.lines.size(), 1);
        EXPECT_EQ (log.lines[0], "Preset folder " + presetFolder().getFullPathName() + ": left out 1 folder more than 8 levels down");
    }

    // Empty files: the list names them, nothing reads them. At the limit every name is listed.
    const auto wide = folders.root.getChildFile ("wide");
    ASSERT_TRUE (wide.createDirectory().wasOk());
    const auto fill = [&] (size_t names)
    {
        for (size_t i = 0; i < names; ++i)
        {
            const int fd = ::open (wide.getChildFile (juce::String ((juce::int64) i) + ".xpl").getFullPathName().toRawUTF8(),
                                   O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            ASSERT_GE (fd, 0);
            ::close (fd);
        }
    };
    fill (maxPresetFolderEntries);
    {
        LogCapture log;
        EXPECT_EQ (scanPresetFolder (wide, true).size(), maxPresetFolderEntries);
        EXPECT_TRUE (log.lines.isEmpty()) << log.lines.joinIntoString ("\n");
    }
    fill (maxPresetFolderEntries + 100);
    LogCapture log;
    EXPECT_EQ (scanPresetFolder (wide, true).size(), maxPresetFolderEntries);
    ASSERT_EQ (log.lines.size(), 1);
    EXPECT_EQ (log.lines[0], "Preset folder " + wide.getFullPathName() + ": left out every name after the first 20000");
}

// Damaged preset files from a seed corpus made here (a stored preset, one with a UTF-16 text,
// one with deep but allowed nesting): cut at any length, bytes replaced by ones that matter to
// the reader (markup, references, bytes of multi-byte sequences, NUL), spans repeated. A fixed
// number of cases from a fixed seed. A preset is either loaded whole or refused with the
// processor's state untouched and one log line; the sanitizers judge every read.
TEST_F (PresetInput, DamagedPresetFilesAreLoadedOrRefusedWhole)
{
    std::string utf16 = "\xff\xfe";
    for (const auto c : makePresetXml (toBase64 (makeStateChunk (0, "new"))).replace ("UTF-8", "UTF-16"))
    {
        utf16 += (char) (c & 0xff);
        utf16 += (char) ((c >> 8) & 0xff);
    }
    auto nested = goodPreset;
    std::string levels;
    for (int i = 0; i < 200; ++i)
        levels += "<x k='&#x41;'>";
    for (int i = 0; i < 200; ++i)
        levels += "</x>";
    nested.insert (nested.find ("</preset>"), levels);

    const std::vector<std::string> seeds { goodPreset, utf16, nested };
    static const char replacements[] = "<>/='\"&#x;!-?[]\xc3\xa9\xe2\x82\xf0\x9f\x80\xff\xfe";

    constexpr int casesPerSeed = 400;
    juce::Random random (20240612);
    const auto file = folders.root.getChildFile ("fuzz").getChildFile ("preset.xpl");
    int loaded = 0, refused = 0;

    TestPresetProcessor p;
    for (const auto& seed : seeds)
    {
        for (int n = 0; n < casesPerSeed; ++n)
        {
            auto bytes = seed;
            switch (n % 3)
            {
                case 0: bytes.resize ((size_t) random.nextInt ((int) seed.size())); break;
                case 1:
                    for (int k = 1 + random.nextInt (4); --k >= 0;)
                        bytes[(size_t) random.nextInt ((int) bytes.size())] =
                            random.nextInt (8) == 0 ? '\0' : replacements[random.nextInt ((int) sizeof (replacements) - 1)];
                    break;
                default:
                {
                    const auto from = (size_t) random.nextInt ((int) seed.size());
                    const auto length = (size_t) random.nextInt (64);
                    bytes.insert ((size_t) random.nextInt ((int) bytes.size()), seed.substr (from, length));
                    break;
                }
            }
            write (file, bytes);

            p.payload = juce::MemoryBlock ("current", 7);
            p.payloadReads = 0;
            LogCapture log;
            if (loadPresetFile (file, &p))
            {
                ++loaded;
                EXPECT_EQ (p.payloadReads, 1);
                EXPECT_TRUE (log.lines.isEmpty());
            }
            else
            {
                ++refused;
                EXPECT_EQ (p.payloadReads, 0);
                EXPECT_EQ (p.payload, juce::MemoryBlock ("current", 7));
                ASSERT_EQ (log.lines.size(), 1) << log.lines.joinIntoString ("\n");
                EXPECT_TRUE (log.lines[0].startsWith (p.getName() + " refused the preset " + file.getFullPathName() + ": "))
                    << log.lines[0];
            }
        }
    }

    // The corpus reaches both outcomes.
    EXPECT_GT (loaded, 50);
    EXPECT_GT (refused, 300);
}
