#include "PluginTestSupport.h"

namespace
{
TEST (PresetNames, SplitIntoGroupCategoryAndDisplayName)
{
    struct Case
    {
        const char* name;
        const char* first;
        const char* second;
        const char* third;
    };

    const Case cases[] = {
        { "012-Choir-Studio-Boys Choir", "Choir", "Studio", "Boys Choir" },
        { "012-Studio-Boys Choir", "", "Studio", "Boys Choir" },
        { "012-Boys Choir", "", "", "Boys Choir" },
        { "Boys Choir", "", "", "Boys Choir" },
        { "012--Studio---Boys Choir", "", "Studio", "Boys Choir" }, // empty tokens dropped
        { "1-2-3-4-5", "3", "4", "5" },                             // tokens before the last three dropped
        { "007", "", "", "007" },
        { "12 -Studio-Pad", "", "", "12 -Studio-Pad" }, // digits and a blank do not count
        { "A1-Studio-Pad", "", "", "A1-Studio-Pad" },
        { "01- Studio -Pad ", "", " Studio ", "Pad " }, // tokens are not trimmed
        { "", "", "", "" },
        { "---", "", "", "---" },
    };

    for (const auto& c : cases)
    {
        const auto parts = splitPresetFileName (c.name);
        EXPECT_EQ (parts.first, c.first) << c.name;
        EXPECT_EQ (parts.second, c.second) << c.name;
        EXPECT_EQ (parts.third, c.third) << c.name;
    }
}

class PresetFolders : public ::testing::Test
{
protected:
    void SetUp() override { folders.setHome (home); }

    // Each test gets its own factory folder, so the process-wide cache never mixes them.
    juce::File factoryFolder() const { return home.getChildFile ("Synths").getChildFile ("Orrinvale").getChildFile ("Presets"); }

    juce::File userFolder() const
    {
        return folders.documents()
            .getChildFile ("SYNTHS")
            .getChildFile ("Plugin Presets")
            .getChildFile ("Instruments")
            .getChildFile ("Zelphonic - TLX - Orrinvale");
    }

    // A preset whose state restores `payload` with program index `programInState`.
    static juce::File writePreset (const juce::File& file, const juce::String& payload, int programInState = 9)
    {
        return ScopedTestFolders::makeFile (file, makePresetXml (toBase64 (makeStateChunk (programInState, payload))));
    }

    ScopedTestFolders folders;
    const juce::File home = folders.root.getChildFile ("Home");
};

TEST_F (PresetFolders, ScanSkipsResourceForksAndSortsAcrossSubfolders)
{
    writePreset (factoryFolder().getChildFile ("010-Choir-Tape-Boys Choir.xpl"), "choir");
    writePreset (factoryFolder().getChildFile ("._010-Choir-Tape-Boys Choir.xpl"), "fork");
    writePreset (factoryFolder().getChildFile ("sub").getChildFile ("002-Flute.xpl"), "flute");
    ScopedTestFolders::makeFile (factoryFolder().getChildFile ("notes.txt"));

    TestPresetProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), 2);
    EXPECT_EQ (processor.getPresets()[0].name, "002-Flute");
    EXPECT_EQ (processor.getPresets()[1].name, "010-Choir-Tape-Boys Choir");
    EXPECT_EQ (processor.getProgramName (0), "Flute");
    EXPECT_EQ (processor.getProgramName (1), "Choir - Tape - Boys Choir");
    EXPECT_EQ (processor.getPresetGroup (1), "Choir");
    EXPECT_EQ (processor.getPresetCategory (1), "Tape");
    EXPECT_EQ (processor.getPresetDisplayName (1), "Boys Choir");

    for (const auto index : { -1, 2 })
    {
        EXPECT_EQ (processor.getPresetGroup (index), "");
        EXPECT_EQ (processor.getPresetCategory (index), "");
        EXPECT_EQ (processor.getPresetDisplayName (index), "");
        EXPECT_EQ (processor.getProgramName (index), "");
    }
}

TEST_F (PresetFolders, SortIgnoresCase)
{
    writePreset (factoryFolder().getChildFile ("beta.xpl"), "b");
    writePreset (factoryFolder().getChildFile ("Alpha.xpl"), "a");

    const auto entries = scanPresetFolder (factoryFolder(), false);
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].name, "Alpha");
    EXPECT_EQ (entries[1].name, "beta");
}

TEST_F (PresetFolders, UserPresetsComeLastInCategoryUser)
{
    writePreset (factoryFolder().getChildFile ("020-Choir-Tape-Zeta.xpl"), "z");
    writePreset (userFolder().getChildFile ("My Pad.xpl"), "pad");
    writePreset (userFolder().getChildFile ("001-Bank-Sub-Lead.xpl"), "lead");

    TestPresetProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), 3);
    EXPECT_EQ (processor.getPresets()[0].name, "020-Choir-Tape-Zeta");

    EXPECT_EQ (processor.getPresetGroup (1), "");
    EXPECT_EQ (processor.getPresetCategory (1), "User");
    EXPECT_EQ (processor.getProgramName (1), "User - Lead");
    EXPECT_EQ (processor.getProgramName (2), "User - My Pad");
}

TEST_F (PresetFolders, MissingFoldersGiveNoProgramsAndUserFoldersAreMade)
{
    TestPresetProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 0);
    // The kind folder is made for the user; the plug-in's own folder in it is not.
    EXPECT_TRUE (userFolder().getParentDirectory().isDirectory());
    EXPECT_FALSE (userFolder().exists());
}

TEST_F (PresetFolders, FactoryListIsCachedForTheProcessUserListIsNot)
{
    writePreset (factoryFolder().getChildFile ("001-A.xpl"), "a");
    TestPresetProcessor first;
    ASSERT_EQ (first.getNumPrograms(), 1);

    writePreset (factoryFolder().getChildFile ("002-B.xpl"), "b");
    writePreset (userFolder().getChildFile ("Mine.xpl"), "m");

    TestPresetProcessor second;
    ASSERT_EQ (second.getNumPrograms(), 2);
    EXPECT_EQ (second.getPresets()[0].name, "001-A");
    EXPECT_EQ (second.getPresets()[1].name, "Mine");
}

//==============================================================================
class ProgramChanges : public PresetFolders
{
protected:
    void SetUp() override
    {
        PresetFolders::SetUp();
        writePreset (factoryFolder().getChildFile ("001-Pads-Warm-One.xpl"), "one");
        writePreset (factoryFolder().getChildFile ("002-Pads-Warm-Two.xpl"), "two");
        writePreset (factoryFolder().getChildFile ("003-Three.xpl"), "three");
        writePreset (factoryFolder().getChildFile ("010-Choir-Tape-Boys Choir.xpl"), "choir");
        processor = std::make_unique<TestPresetProcessor>();
        processor->addListener (&hostDisplay);
    }

    void TearDown() override { processor->removeListener (&hostDisplay); }

    void selectAt (juce::int64 timeMs, int index)
    {
        processor->clockMs = timeMs;
        processor->setCurrentProgram (index);
    }

    HostDisplayCounter hostDisplay;
    std::unique_ptr<TestPresetProcessor> processor;
};

TEST_F (ProgramChanges, LoadRestoresTheStateAndNamesTheProgramAfterTheFile)
{
    selectAt (1000, 3);

    EXPECT_EQ (processor->getCurrentProgram(), 3); // not the 9 stored inside the file
    EXPECT_EQ (processor->payload, juce::MemoryBlock ("choir", 5));
    EXPECT_EQ (processor->getProgramName (3), "Choir-Tape-Boys Choir");
    EXPECT_EQ (processor->getProgramName (0), "Pads - Warm - One");
    EXPECT_GE (hostDisplay.changes, 1);
}

TEST_F (ProgramChanges, OverrideOnlyWhenTheNameDiffers)
{
    // "003-Three" composes to "Three", the same as the name after its first dash. The name is
    // compared while the program index is the one stored in the file, so store 2 there.
    writePreset (processor->getPresets()[2].file, "three", 2);
    selectAt (1000, 2);
    EXPECT_EQ (hostDisplay.changes, 1);
    EXPECT_EQ (processor->getProgramName (2), "Three");

    processor->setPresetName ("Renamed");
    EXPECT_EQ (processor->getProgramName (2), "Renamed");
    EXPECT_EQ (hostDisplay.changes, 2);

    processor->setPresetName ("Renamed");
    EXPECT_EQ (hostDisplay.changes, 2);

    processor->changeProgramName (2, "Other");
    EXPECT_EQ (processor->getProgramName (2), "Renamed");
    EXPECT_EQ (processor->getProgramName (0), "Pads - Warm - One");
}

// A restored state may carry any index: the host is told one inside the program list (the
// nearest), names and overrides follow that one, and the chunk keeps the stored index.
TEST_F (ProgramChanges, RestoredIndexIsReportedWithinTheList)
{
    ASSERT_EQ (processor->getNumPrograms(), 4);
    struct Case
    {
        int stored, reported;
    };
    for (const auto& c : { Case { 2, 2 }, Case { 3, 3 }, Case { 4, 3 }, Case { 1920073728, 3 }, Case { -1, 0 },
                           Case { std::numeric_limits<int>::min(), 0 } })
    {
        const auto chunk = makeStateChunk (c.stored, "p");
        processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_EQ (processor->getCurrentProgram(), c.reported) << c.stored;
        EXPECT_FALSE (processor->getProgramName (processor->getCurrentProgram()).isEmpty()) << c.stored;

        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        EXPECT_EQ (saved, chunk) << c.stored;
    }

    // A name override belongs to the program the host is shown.
    processor->setStateInformation (makeStateChunk (1920073728, "p").getData(), 9);
    processor->setPresetName ("Loaded");
    EXPECT_EQ (processor->getProgramName (3), "Loaded");
    EXPECT_EQ (processor->getProgramName (0), "Pads - Warm - One");
}

TEST_F (ProgramChanges, GuardDropsChangesWithin50Ms)
{
    struct Case
    {
        juce::int64 gapMs;
        int expectedProgram;
    };

    for (const auto& c : { Case { 20, 0 }, Case { 50, 0 }, Case { 51, 1 }, Case { 60, 1 } })
    {
        TestPresetProcessor p;
        p.clockMs = 5000;
        p.setCurrentProgram (0);
        p.clockMs += c.gapMs;
        p.setCurrentProgram (1);
        EXPECT_EQ (p.getCurrentProgram(), c.expectedProgram) << c.gapMs;
        EXPECT_EQ (p.payloadReads, c.expectedProgram + 1) << c.gapMs;
    }
}

TEST_F (ProgramChanges, DroppedChangeDoesNotMoveTheGuard)
{
    selectAt (1000, 0);
    selectAt (1040, 1); // dropped
    selectAt (1060, 2); // 60 ms after the accepted one
    EXPECT_EQ (processor->getCurrentProgram(), 2);
}

TEST_F (ProgramChanges, IndicesOutsideTheListOnlyStartTheGuard)
{
    for (const auto index : { -1, 4 })
    {
        TestPresetProcessor p;
        HostDisplayCounter counter;
        p.addListener (&counter);

        p.clockMs = 1000;
        p.setCurrentProgram (index);
        EXPECT_EQ (p.getCurrentProgram(), 0);
        EXPECT_EQ (p.payloadReads, 0);
        EXPECT_EQ (counter.changes, 0);

        p.clockMs = 1020;
        p.setCurrentProgram (1);
        EXPECT_EQ (p.getCurrentProgram(), 0) << index;
        p.removeListener (&counter);
    }
}

TEST_F (ProgramChanges, CubaseFamilyDoesNotReloadTheCurrentProgram)
{
    processor->useHostType (juce::PluginHostType::SteinbergCubase10);
    selectAt (1000, 1);
    ASSERT_EQ (processor->payloadReads, 1);

    processor->payload = juce::MemoryBlock ("edited", 6);
    selectAt (2000, 1);
    EXPECT_EQ (processor->payloadReads, 1);
    EXPECT_EQ (processor->payload, juce::MemoryBlock ("edited", 6));

    selectAt (3000, 0);
    EXPECT_EQ (processor->payloadReads, 2);
}

TEST_F (ProgramChanges, OtherHostsReloadTheCurrentProgram)
{
    for (const auto host : { juce::PluginHostType::SteinbergNuendo5, juce::PluginHostType::UnknownHost })
    {
        TestPresetProcessor p;
        p.useHostType (host);
        p.clockMs = 1000;
        p.setCurrentProgram (1);
        p.payload = juce::MemoryBlock ("edited", 6);
        p.clockMs = 2000;
        p.setCurrentProgram (1);
        EXPECT_EQ (p.payloadReads, 2);
        EXPECT_EQ (p.payload, juce::MemoryBlock ("two", 3));
    }
}

TEST_F (ProgramChanges, CubaseRuleNeedsAnEarlierAcceptedChange)
{
    processor->useHostType (juce::PluginHostType::SteinbergCubaseGeneric);
    selectAt (1000, 0); // current program already 0, but nothing was accepted before
    EXPECT_EQ (processor->payloadReads, 1);

    EXPECT_TRUE (AudioPluginInstanceWithPresets::isCubaseFamily (juce::PluginHostType::SteinbergCubase5Bridged));
    EXPECT_FALSE (AudioPluginInstanceWithPresets::isCubaseFamily (juce::PluginHostType::SteinbergNuendoGeneric));
    EXPECT_FALSE (AudioPluginInstanceWithPresets::isCubaseFamily (juce::PluginHostType::SteinbergWavelab8));
}

TEST_F (ProgramChanges, PresetImageFromTheProcessorsOwnRegistry)
{
    auto presets = std::make_unique<ContentPathRegistry>();
    auto p = std::make_unique<TestPresetProcessor> (presets.get());
    presets.reset(); // the factory's registry ends with construction

    EXPECT_EQ (p->getPresetImage (0), factoryFolder().getChildFile ("[Selectors]").getChildFile ("Pads - Warm - One.png"));
    EXPECT_EQ (p->getPresetImage (4), juce::File());
    EXPECT_EQ (p->getPresetImage (-1), juce::File());
}

//==============================================================================
class PresetFileInput : public ProgramChanges
{
protected:
    // Selects program 0 after its file was replaced with `content` and reports whether the
    // processor's state stayed as it was.
    void expectRefused (const juce::String& content, const char* what)
    {
        TestPresetProcessor p;
        HostDisplayCounter counter;
        p.addListener (&counter);
        p.payload = juce::MemoryBlock ("current", 7);
        p.setPresetName ("Old Name");

        ScopedTestFolders::makeFile (p.getPresets()[0].file, content);
        EXPECT_FALSE (loadPresetFile (p.getPresets()[0].file, &p)) << what;

        p.clockMs = 1000;
        p.setCurrentProgram (0);

        EXPECT_EQ (p.payloadReads, 0) << what;
        EXPECT_EQ (p.payload, juce::MemoryBlock ("current", 7)) << what;
        // The program still changes, its name override is cleared, and the host is told.
        EXPECT_EQ (p.getCurrentProgram(), 0) << what;
        EXPECT_EQ (p.getProgramName (0), "Pads - Warm - One") << what;
        EXPECT_EQ (counter.changes, 2) << what;
        p.removeListener (&counter);
    }

    const juce::String goodState = toBase64 (makeStateChunk (0, "new"));
};

TEST_F (PresetFileInput, ForeignOrBrokenFilesAreRefused)
{
    const auto goodPlugin = "<PLUGIN name=\"Orrinvale\" file=\"TLX:Orrinvale\" uid=\"4f727269\"/>";

    expectRefused (makePresetXml (goodState, "TLX:Other"), "other identifier");
    expectRefused (makePresetXml (goodState, "TLX:Orrinvale", "4f727268"), "other code");
    expectRefused ("this is not XML", "not XML");
    expectRefused ("", "empty file");
    expectRefused ("<preset><version file=\"1\"/><PLUGIN", "truncated XML");
    expectRefused (juce::String ("<preset>") + goodPlugin + "<state>" + goodState + "</state></preset>", "no version");
    expectRefused ("<preset><version/><state>" + goodState + "</state></preset>", "no PLUGIN");
    expectRefused (juce::String ("<preset><version/>") + goodPlugin + "</preset>", "no state");
    expectRefused (makePresetXml ("S0VTUAAAAABuZXc*"), "invalid base64 character");
    expectRefused (makePresetXml (goodState.dropLastCharacters (1)), "truncated base64");
    expectRefused (makePresetXml ("=AAA"), "misplaced padding");
}

TEST_F (PresetFileInput, MissingFileIsRefused)
{
    const auto file = processor->getPresets()[0].file;
    ASSERT_TRUE (file.deleteFile());
    EXPECT_FALSE (loadPresetFile (file, processor.get()));
    EXPECT_FALSE (loadPresetFile (file.getParentDirectory(), processor.get()));
    EXPECT_FALSE (loadPresetFile (processor->getPresets()[1].file, nullptr));
    EXPECT_EQ (processor->payloadReads, 0);
}

TEST_F (PresetFileInput, DocumentKeepsVersionAndDescription)
{
    const auto file = ScopedTestFolders::makeFile (folders.root.getChildFile ("x.xpl"), makePresetXml ("  \n" + goodState + "\n  "));
    PresetDocument document;
    ASSERT_TRUE (document.readPresetDocument (file, true));
    EXPECT_EQ (document.versionFile, "1");
    EXPECT_EQ (document.versionDate, "2019-05-01");
    EXPECT_EQ (document.description.fileOrIdentifier, "TLX:Orrinvale");
    EXPECT_EQ (document.description.manufacturerName, "Zelphonic");
    EXPECT_EQ (document.state, makeStateChunk (0, "new"));

    // Without the state, a file lacking it still reads.
    ScopedTestFolders::makeFile (file, "<p><version/><PLUGIN file=\"TLX:Orrinvale\"/></p>");
    EXPECT_TRUE (PresetDocument().readPresetDocument (file, false));
    EXPECT_FALSE (PresetDocument().readPresetDocument (file, true));
}

TEST_F (PresetFileInput, PresetNameIsTheFileNameAfterItsFirstDash)
{
    struct Case
    {
        const char* fileName;
        const char* shownName;
    };

    // Loaded outside the program list: the state inside (program 0) makes program 0 current,
    // and a non-empty name after the first dash overrides its composed name.
    for (const auto& c : { Case { "010-Choir-Tape-Boys Choir.xpl", "Choir-Tape-Boys Choir" }, Case { "Plain Name.xpl", "Plain Name" },
                           Case { "007-.xpl", "Pads - Warm - One" } })
    {
        TestPresetProcessor p;
        const auto file =
            ScopedTestFolders::makeFile (folders.root.getChildFile ("loose").getChildFile (c.fileName), makePresetXml (goodState));
        ASSERT_TRUE (loadPresetFile (file, &p)) << c.fileName;
        EXPECT_EQ (p.getProgramName (0), c.shownName) << c.fileName;
        EXPECT_EQ (p.payload, juce::MemoryBlock ("new", 3));
    }
}
} // namespace
