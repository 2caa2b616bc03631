/*
 * Checks where the instrument looks for its pages, skins, presets and sample content, starting
 * from the home path kept in a shared settings file. The free functions build a path from that
 * setting at the time of the call, and fall back to the plugin file's own folder when the setting
 * cannot be used. ContentPathRegistry goes further and searches the disk below home's "Synths"
 * folder, remembering a folder once found. The tests therefore change files between calls, and
 * take a fresh registry wherever a remembered answer would hide the change.
 */
#include "PluginTestSupport.h"

#include "core/UserXml.h"
#include "shell/ContentFolders.h"
#include "tests/support/LogCapture.h"

#include <sys/stat.h>

#include <functional>

namespace
{
// GoogleTest builds a new fixture for each test, so a settings file damaged or folders deleted in
// one test do not reach the next.
class ContentFolders : public ::testing::Test
{
protected:
    // Has to stay the first member: home is initialised from folders.root and synths from home,
    // and members are initialised in the order they are declared.
    ScopedTestFolders folders;
    const juce::File home = folders.root.getChildFile ("Home");
    const juce::File synths = home.getChildFile ("Synths");
    const juce::PluginDescription description = makeTestDescription();

    void SetUp() override
    {
        // Home is made but "Synths" is not. Tests that need a registry root create it themselves,
        // and others rely on its absence.
        ScopedTestFolders::makeFolder (home);
        folders.setHome (home);
    }
};

TEST (PluginFolderNames, MadeFromManufacturerFamilyAndName)
{
    EXPECT_EQ (makePluginFolderName ("Zelphonic", "Orrinvale", "TLX"), "Zelphonic - TLX - Orrinvale");
    EXPECT_EQ (makePluginFolderName ("", "Orrinvale", "TLX"), "TLX - Orrinvale");
    EXPECT_EQ (makePluginFolderName ("Zel:phonic", "Orrinvale", "TLX"), "Zelphonic - TLX - Orrinvale");
    EXPECT_EQ (makePluginFolderName ("Zel/pho\\nic", "Orr*in?vale", "TLX"), "Zelphonic - TLX - Orrinvale");
    // Uncut, this would be 200 + 18 = 218 characters, the 18 being " - TLX - Orrinvale"; the
    // result has to stop at 128.
    EXPECT_EQ (makePluginFolderName (juce::String::repeatedString ("m", 200), "Orrinvale", "TLX").length(), 128);
}

// Just 0 and 1 have folders of their own. Other numbers, negative ones included, must give the
// generic name and not index past a list.
TEST (PluginFolderNames, KindFolders)
{
    EXPECT_EQ (kindFolderName (0), "Instruments");
    EXPECT_EQ (kindFolderName (1), "Insert Effects");
    EXPECT_EQ (kindFolderName (2), "Plugin");
    EXPECT_EQ (kindFolderName (5), "Plugin");
    EXPECT_EQ (kindFolderName (-1), "Plugin");
}

TEST_F (ContentFolders, HomeSettingPlacesTheHomeFolders)
{
    // The test itself makes no folder "D": these functions name a path and do not need it to
    // exist.
    const auto d = folders.root.getChildFile ("D");
    folders.setHome (d);

    EXPECT_EQ (HomeSetting::read(), d.getFullPathName());
    EXPECT_EQ (getPagesDirectory(), d.getChildFile ("Resources").getChildFile ("Pages"));
    EXPECT_EQ (getHomeResourcesDirectory(), d.getChildFile ("Resources"));
    EXPECT_EQ (getSynthsDirectory(), d.getChildFile ("Synths"));
    EXPECT_EQ (getSkinFallbackDirectory ("Zelphonic", "Orrinvale", "TLX"),
               d.getChildFile ("Plugin Skins").getChildFile ("Zelphonic - TLX - Orrinvale"));
    // Presets have a level for the kind (1 gives "Insert Effects") above the plugin's folder; the
    // skin path before has none.
    EXPECT_EQ (getFactoryPresetsFallbackDirectory (1, "Zelphonic", "Orrinvale", "TLX"),
               d.getChildFile ("Plugin Presets").getChildFile ("Insert Effects").getChildFile ("Zelphonic - TLX - Orrinvale"));
}

// The same call before and after the setting changes must give different folders, so the path
// functions may not keep an earlier answer as the registry does.
TEST_F (ContentFolders, HomeIsReadAtEveryCall)
{
    const auto other = folders.root.getChildFile ("Other");
    EXPECT_EQ (getPagesDirectory(), home.getChildFile ("Resources").getChildFile ("Pages"));
    folders.setHome (other);
    EXPECT_EQ (getPagesDirectory(), other.getChildFile ("Resources").getChildFile ("Pages"));
}

TEST_F (ContentFolders, WithoutUsableSettingHomeIsThePluginFileFolder)
{
    for (const auto* stored : { "", "relative/folder" })
    {
        // Storing either value succeeds. It is reading that turns a relative path into "no
        // setting", so callers need to test for an empty string alone.
        ASSERT_TRUE (HomeSetting::writeToSettingsFile (folders.settingsFile(), stored));
        EXPECT_EQ (HomeSetting::read(), "") << stored;
        EXPECT_EQ (getSynthsDirectory(), folders.pluginFileFolder().getChildFile ("Synths")) << stored;
    }

    ASSERT_TRUE (folders.settingsFile().deleteFile());
    EXPECT_EQ (getPagesDirectory(), folders.pluginFileFolder().getChildFile ("Resources").getChildFile ("Pages"));
}

TEST_F (ContentFolders, DamagedOrOddSettingsFileMeansNoHomeSetting)
{
    const auto settings = folders.settingsFile();
    // 12 bytes and 100000 times 7 make 700012 bytes, well below the 8388608 byte limit, so this
    // text gets past the size check and it is the nesting that must be dealt with.
    std::string deep = "<PROPERTIES>";
    for (int i = 0; i < 100000; ++i)
        deep += "<VALUE>";

    // Deep nesting once overflowed the parser's stack; a FIFO would block every instance.
    for (const auto& bytes : { deep, std::string ("<PROPERTIES><VALUE name='home' val='/x\xe2\x82") })
    {
        // Written as raw bytes because the second text is not valid UTF-8: it ends after two bytes
        // of a three-byte character, inside an attribute that is never closed.
        ASSERT_TRUE (settings.replaceWithData (bytes.data(), bytes.size()));
        EXPECT_EQ (HomeSetting::read(), "");
        EXPECT_EQ (getSynthsDirectory(), folders.pluginFileFolder().getChildFile ("Synths"));
        // Writing the setting replaces a file that could not be read.
        ASSERT_TRUE (HomeSetting::writeToSettingsFile (settings, home.getFullPathName()));
        EXPECT_EQ (HomeSetting::read(), home.getFullPathName());
    }

    ASSERT_TRUE (settings.deleteFile());
    // mkfifo fails if the path exists, hence the delete before it. Nobody writes to this FIFO, so
    // a plain blocking open for reading would hang the test here.
    ASSERT_EQ (::mkfifo (settings.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (HomeSetting::read(), "");
    // The write has to put a regular file in the FIFO's place. Opening the FIFO itself for writing
    // would block as well, as nobody reads from it.
    ASSERT_TRUE (HomeSetting::writeToSettingsFile (settings, home.getFullPathName()));
    EXPECT_EQ (HomeSetting::read(), home.getFullPathName());
}

// A settings file that is refused counts as no setting, and the host's log says why, once however
// often the folders are looked up: at its size limit it is read, one byte past it is refused.
TEST_F (ContentFolders, RefusedSettingsFileIsSaidOnceOnTheHostsLog)
{
    const auto settings = folders.settingsFile();
    const auto valid = "<PROPERTIES><VALUE name=\"HomePath64\" val=\"" + home.getFullPathName().toStdString() + "\"/></PROPERTIES>";
    // Spaces after the root element leave the XML valid, so size is the one thing that differs.
    // The size asked for must be at least valid.size(), or the unsigned subtraction wraps round.
    const auto padded = [&] (std::size_t size) { return valid + std::string (size - valid.size(), ' '); };
    // A failed ASSERT inside a lambda leaves the lambda alone: the failure is recorded, but the
    // test goes on with the case.
    const auto write = [&] (const std::string& bytes) { ASSERT_TRUE (settings.replaceWithData (bytes.data(), bytes.size())); };
    const auto prefix = "The home setting refused the settings file " + settings.getFullPathName() + ": ";

    struct Case
    {
        const char* what;
        std::function<void()> make;
        const char* reason; // nullptr: read
    };
    // The limit is inclusive: 8388608 bytes are read, 8388609 are refused. The cases run in this
    // order on one path, so a new reason must be logged although that path was refused before.
    const Case cases[] = {
        { "at the size limit", [&] { write (padded (UserXml::maxFileBytes)); }, nullptr },
        { "one byte past it", [&] { write (padded (UserXml::maxFileBytes + 1)); }, "larger than 8388608 bytes" },
        { "not XML", [&] { write ("HomePath64=/x"); }, "not XML" },
        { "other XML", [&] { write ("<SETTINGS/>"); }, "no \"PROPERTIES\" element" },
        { "a FIFO",
          [&]
          {
              ASSERT_TRUE (settings.deleteFile());
              ASSERT_EQ (::mkfifo (settings.getFullPathName().toRawUTF8(), 0600), 0);
          },
          "not a regular file" },
    };
    for (const auto& c : cases)
    {
        // Removes what the previous case left. JUCE also reports success when there is no file, so
        // the FIFO case can delete again.
        ASSERT_TRUE (settings.deleteFile());
        c.make();
        // Made anew for each case and after the file is in place, so the count below covers the
        // three look-ups of this case and nothing earlier.
        testsupport::LogCapture log;
        for (int lookUp = 0; lookUp < 3; ++lookUp)
            EXPECT_EQ (getSynthsDirectory(), (c.reason == nullptr ? home : folders.pluginFileFolder()).getChildFile ("Synths")) << c.what;
        if (c.reason == nullptr)
        {
            EXPECT_TRUE (log.lines.isEmpty()) << c.what << ": " << log.lines.joinIntoString ("\n");
            continue;
        }
        ASSERT_EQ (log.lines.size(), 1) << c.what << ": " << log.lines.joinIntoString ("\n");
        // Compares the beginning alone, which leaves room for further detail after the reason.
        EXPECT_TRUE (log.lines[0].startsWith (prefix + c.reason)) << log.lines[0];
    }
}

// The settings file is shared with the maker's other instruments: writing the setting changes
// its own value alone (repeated ones become the one read) and keeps every other value as it was,
// one stored as XML included. A file that cannot be written is reported with its reason.
TEST_F (ContentFolders, WritingTheSettingKeepsTheOtherValues)
{
    const auto settings = folders.settingsFile();
    ASSERT_TRUE (settings.replaceWithText ("<PROPERTIES>\n"
                                           "  <VALUE name=\"HomePath64\" val=\"/first\"/>\n"
                                           "  <VALUE name=\"OtherSynth\" val=\"/opt/other\"/>\n"
                                           "  <VALUE name=\"Window\"><BOUNDS x=\"10\" y=\"20\"/></VALUE>\n"
                                           "  <VALUE name=\"HomePath64\" val=\"/second\"/>\n"
                                           "</PROPERTIES>\n"));
    juce::String error;
    ASSERT_TRUE (HomeSetting::writeToSettingsFile (settings, home.getFullPathName(), error)) << error;
    EXPECT_EQ (HomeSetting::read(), home.getFullPathName());

    // Parsed with JUCE directly, not through HomeSetting, to see the elements that reading the
    // setting would not show.
    const auto written = juce::parseXML (settings);
    ASSERT_NE (written, nullptr);
    juce::StringArray names;
    for (const auto* value : written->getChildWithTagNameIterator ("VALUE"))
        names.add (value->getStringAttribute ("name"));
    // Both old "HomePath64" entries are gone and one new entry stands at the end; the others keep
    // their order.
    EXPECT_EQ (names.joinIntoString (","), "OtherSynth,Window,HomePath64");
    EXPECT_EQ (written->getChildByAttribute ("name", "OtherSynth")->getStringAttribute ("val"), "/opt/other");
    const auto* bounds = written->getChildByAttribute ("name", "Window")->getChildByName ("BOUNDS");
    ASSERT_NE (bounds, nullptr);
    EXPECT_EQ (bounds->getIntAttribute ("y"), 20);

    // A file too large to read is not taken for a damaged one: it stays, and the caller hears why.
    const std::string large (UserXml::maxFileBytes + 1, ' ');
    // Unlike the damaged files of the earlier test, which a write replaces, this one may hold
    // other instruments' values that were never read, so overwriting it could lose them.
    ASSERT_TRUE (settings.replaceWithData (large.data(), large.size()));
    EXPECT_FALSE (HomeSetting::writeToSettingsFile (settings, "/elsewhere", error));
    EXPECT_TRUE (error.startsWith ("cannot read " + settings.getFullPathName() + ", left as it is: ")) << error;
    EXPECT_EQ (settings.getSize(), (juce::int64) UserXml::maxFileBytes + 1);

    // Its folder is a file: nothing can be written, and the caller hears why.
    const auto blocked = ScopedTestFolders::makeFile (folders.root.getChildFile ("blocked")).getChildFile ("SYNTHS.settings");
    // The string still holds the previous refusal, so the function must replace the text and not
    // append to it for the check below to pass.
    EXPECT_FALSE (HomeSetting::writeToSettingsFile (blocked, home.getFullPathName(), error));
    EXPECT_TRUE (error.startsWith ("cannot write " + blocked.getFullPathName() + ": ")) << error;
}

TEST_F (ContentFolders, CommonResourcesUnderCommonData)
{
    EXPECT_EQ (getCommonResourcesDirectory(),
               folders.commonData().getChildFile ("Vorn").getChildFile ("SYNTHS").getChildFile ("Resources"));
}

TEST_F (ContentFolders, UserFoldersAreCreatedInDocuments)
{
    const auto expected = folders.documents().getChildFile ("SYNTHS").getChildFile ("Plugin Presets").getChildFile ("Instruments");
    // Must come before the call: getUserPresetKindDirectory creates the folder and its missing
    // parents, unlike the home functions, which just name a path.
    ASSERT_FALSE (expected.exists());

    EXPECT_EQ (getUserPresetKindDirectory (0), expected);
    EXPECT_TRUE (expected.isDirectory());
    EXPECT_EQ (getUserPresetKindDirectory (1).getFileName(), "Insert Effects");
    EXPECT_EQ (getUserPluginPresetsDirectory(), expected.getParentDirectory());
    EXPECT_EQ (getUserSynthsDirectory(), expected.getParentDirectory().getParentDirectory());
}

TEST_F (ContentFolders, RegistryRootIsTheSynthsFolderWhenPresent)
{
    // Home is set, but its "Synths" folder does not exist yet, and a missing folder must not be
    // listed as a root.
    EXPECT_TRUE (ContentPathRegistry().getRoots().empty());

    ScopedTestFolders::makeFolder (synths);
    ContentPathRegistry registry;
    // An ASSERT, since the next line dereferences begin(), which an empty set does not allow.
    ASSERT_EQ (registry.getRoots().size(), 1u);
    EXPECT_EQ (*registry.getRoots().begin(), synths);
}

TEST_F (ContentFolders, ContentFolderHoldingABankBeatsItsContentSubfolder)
{
    const auto named = synths.getChildFile ("Orrinvale");
    ScopedTestFolders::makeFile (named.getChildFile ("Orrinvale.big"));
    ScopedTestFolders::makeFolder (named.getChildFile ("Content"));

    // Both folders could answer. The bank named after the plugin, lying directly in the named
    // folder, decides for that folder.
    ContentPathRegistry registry;
    EXPECT_EQ (registry.getContentFolder (description), named);
}

// The bank is looked up by its name, not among the folder's first names: thousands of other
// files beside it (made after it, so a listing in any order may put it last) change nothing, and
// another bank's name does not make the folder the content folder.
TEST_F (ContentFolders, BankIsFoundHoweverManyNamesLieBesideIt)
{
    const auto named = synths.getChildFile ("Orrinvale");
    ScopedTestFolders::makeFile (named.getChildFile ("Orrinvale.big"));
    for (int i = 0; i < 5000; ++i)
        ScopedTestFolders::makeFile (named.getChildFile ("take " + juce::String (i) + ".wav"));
    EXPECT_EQ (ContentPathRegistry().getContentFolder (description), named);

    // The folder still holds a .big file, but not under the plugin's name, so the search must pass
    // on to "Content". A new registry asks, free of the answer found before.
    ASSERT_TRUE (named.getChildFile ("Orrinvale.big").moveFileTo (named.getChildFile ("Other.big")));
    const auto content = ScopedTestFolders::makeFolder (named.getChildFile ("Content"));
    EXPECT_EQ (ContentPathRegistry().getContentFolder (description), content);
}

TEST_F (ContentFolders, BankOnlyInASubfolderDoesNotCount)
{
    const auto named = synths.getChildFile ("Orrinvale");
    const auto content = named.getChildFile ("Content");
    ScopedTestFolders::makeFile (content.getChildFile ("Orrinvale.big"));

    ContentPathRegistry registry;
    // Not the named folder (no bank directly inside): the search finds its "Content" child.
    EXPECT_EQ (registry.getContentFolder (description), content);

    ASSERT_TRUE (content.deleteRecursively());
    // With "Content" gone, a bank in a subfolder of another name counts neither for the named
    // folder nor for "deep", and the result is an empty File.
    ScopedTestFolders::makeFile (named.getChildFile ("deep").getChildFile ("Orrinvale.big"));
    EXPECT_EQ (ContentPathRegistry().getContentFolder (description), juce::File());
}

TEST_F (ContentFolders, SkinFolderSearchOrderAndCaching)
{
    const auto pluginFolder = "Zelphonic - TLX - Orrinvale";
    // Listed from highest to lowest priority. All four exist at first and each round deletes the
    // winner, so round two must find the second, and so on until none is left.
    const juce::File candidates[] = {
        synths.getChildFile ("Instruments").getChildFile (pluginFolder).getChildFile ("Plugin Skins"),
        synths.getChildFile (pluginFolder).getChildFile ("Plugin Skins"),
        synths.getChildFile ("Orrinvale").getChildFile ("Plugin Skins"),
        home.getChildFile ("Plugin Skins").getChildFile (pluginFolder),
    };

    for (const auto& c : candidates)
        ScopedTestFolders::makeFolder (c);

    for (const auto& expected : candidates)
    {
        // A new registry each round, because the old one goes on giving the folder it remembered,
        // as the end of the round checks.
        ContentPathRegistry registry;
        EXPECT_EQ (registry.getSkinFolder (description), expected);

        // The answer stays even after the folder disappears.
        ASSERT_TRUE (expected.deleteRecursively());
        EXPECT_EQ (registry.getSkinFolder (description), expected);
    }

    EXPECT_EQ (ContentPathRegistry().getSkinFolder (description), juce::File());
}

TEST_F (ContentFolders, FailedLookUpIsNotRemembered)
{
    ScopedTestFolders::makeFolder (synths);
    // The same registry is asked before and after the folder appears. Were a failure remembered
    // too, content installed while the plugin is open would stay unfound.
    ContentPathRegistry registry;
    EXPECT_EQ (registry.getPresetFolder (description), juce::File());

    const auto presets = ScopedTestFolders::makeFolder (synths.getChildFile ("Orrinvale").getChildFile ("Presets"));
    EXPECT_EQ (registry.getPresetFolder (description), presets);
}

TEST_F (ContentFolders, PresetFolderFallsBackUnderHome)
{
    // No "Synths" folder: no roots, only the fallback can answer.
    const auto fallback = ScopedTestFolders::makeFolder (
        home.getChildFile ("Plugin Presets").getChildFile ("Instruments").getChildFile ("Zelphonic - TLX - Orrinvale"));
    EXPECT_EQ (ContentPathRegistry().getPresetFolder (description), fallback);

    // This also creates "Synths", which gives the new registry a root. The fallback folder still
    // exists, so the check shows that a match below a root wins over it.
    const auto inRoot = ScopedTestFolders::makeFolder (synths.getChildFile ("Zelphonic - TLX - Orrinvale").getChildFile ("Presets"));
    EXPECT_EQ (ContentPathRegistry().getPresetFolder (description), inRoot);
}

TEST_F (ContentFolders, KeysSeparateKindsAndNames)
{
    ScopedTestFolders::makeFolder (
        synths.getChildFile ("Instruments").getChildFile ("Zelphonic - TLX - Orrinvale").getChildFile ("Presets"));
    const auto effectPresets = ScopedTestFolders::makeFolder (
        synths.getChildFile ("Insert Effects").getChildFile ("Zelphonic - TLX - Orrinvale").getChildFile ("Presets"));

    auto effect = description;
    effect.isInstrument = false;

    // One registry answers for both kinds. The instrument is asked first, so if the kind were
    // missing from the key, the effect would be given the instrument's remembered folder.
    ContentPathRegistry registry;
    EXPECT_NE (registry.getPresetFolder (description), effectPresets);
    EXPECT_EQ (registry.getPresetFolder (effect), effectPresets);

    const ContentPathKey a { 0, "Zelphonic", "Orrinvale", "TLX" };
    EXPECT_EQ (a, ContentPathKey::fromDescription (description));
    EXPECT_NE (a, (ContentPathKey { 0, "Zelphonic", "orrinvale", "TLX" }));
    // The two keys differ in the kind alone, so the ordering must take it into account; otherwise
    // a sorted container would treat them as the same key.
    EXPECT_TRUE (a < ContentPathKey::fromDescription (effect));
}
} // namespace
