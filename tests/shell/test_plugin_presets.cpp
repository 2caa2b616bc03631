#include "PluginTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedVariable.h"

#include <atomic>
#include <functional>
#include <iterator>
#include <set>
#include <thread>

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

// A folder of 20000 presets is named at each instance's construction: the short names take
// n log n comparisons of names, whether the names are all apart, all cut to one, or half shared.
TEST (ShortProgramNames, MadeInNLogNComparisons)
{
    constexpr int n = 4096;
    const auto longName = juce::String::repeatedString ("x", 40);
    struct Case
    {
        const char* what;
        std::function<juce::String (int)> name;
    };
    const Case cases[] = {
        { "apart", [] (int i) { return "Pad " + juce::String (i); } },
        { "all cut to one", [&] (int i) { return longName + juce::String (i); } },
        { "half shared", [] (int i) { return "Pad " + juce::String (i / 2); } },
    };
    for (const auto& c : cases)
    {
        juce::StringArray names;
        for (int i = 0; i < n; ++i)
            names.add (c.name (i));
        std::size_t comparisons = 0;
        const auto shortNames = makeShortProgramNames (names, 24, &comparisons);
        EXPECT_LE (comparisons, (std::size_t) (4 * n * 12)) << c.what; // 4 n log2 n; every pair would be 8 million

        ASSERT_EQ (shortNames.size(), n) << c.what;
        std::set<juce::String> apart;
        for (const auto& name : shortNames)
        {
            EXPECT_LE ((int) name.getNumBytesAsUTF8(), 24) << name;
            apart.insert (name);
        }
        EXPECT_EQ ((int) apart.size(), n) << c.what;
    }
    EXPECT_EQ (makeShortProgramNames ({ longName + "1", longName + "2", "Pad" }, 24),
               juce::StringArray (longName.substring (0, 22) + " 1", longName.substring (0, 22) + " 2", "Pad"));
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
    EXPECT_EQ (processor.getProgramName (1), "Choir-Tape-Boys Choir");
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
    EXPECT_EQ (processor.getProgramName (1), "User-Lead");
    EXPECT_EQ (processor.getProgramName (2), "User-My Pad");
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

// Instances of one process share the user's list while nothing in the folder changed; a preset
// added or removed anywhere in it is seen by the next. A folder changed moments before its walk
// (its time may not tell a change made during the walk) is walked again.
TEST_F (PresetFolders, UserListIsWalkedAgainOnlyWhenItsFoldersChange)
{
    const auto sub = userFolder().getChildFile ("sub");
    writePreset (userFolder().getChildFile ("A.xpl"), "a");
    writePreset (sub.getChildFile ("B.xpl"), "b");
    const auto settle = [&]
    {
        const auto anHourAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
        for (const auto& folder : { userFolder(), sub, sub.getChildFile ("deeper") })
        {
            if (folder.isDirectory())
            {
                ASSERT_TRUE (folder.setLastModificationTime (anHourAgo));
            }
        }
    };
    const auto names = [] (const std::vector<PresetEntry>& list)
    {
        juce::StringArray result;
        for (const auto& entry : list)
            result.add (entry.name);
        return result.joinIntoString (",");
    };

    std::atomic<int> walks { 0 };
    settle();
    EXPECT_EQ (names (getUserPresets (userFolder(), &walks)), "A,B");
    EXPECT_EQ (names (getUserPresets (userFolder(), &walks)), "A,B");
    EXPECT_EQ (walks, 1);

    struct Change
    {
        const char* what;
        std::function<void()> make;
        const char* listed;
    };
    const Change changes[] = {
        { "added in a sub-folder", [&] { writePreset (sub.getChildFile ("C.xpl"), "c"); }, "A,B,C" },
        { "removed", [&] { ASSERT_TRUE (userFolder().getChildFile ("A.xpl").deleteFile()); }, "B,C" },
        { "renamed", [&] { ASSERT_TRUE (sub.getChildFile ("B.xpl").moveFileTo (sub.getChildFile ("D.xpl"))); }, "C,D" },
        { "a sub-folder added", [&] { writePreset (sub.getChildFile ("deeper").getChildFile ("E.xpl"), "e"); }, "C,D,E" },
    };
    for (const auto& change : changes)
    {
        change.make();
        walks = 0;
        EXPECT_EQ (names (getUserPresets (userFolder(), &walks)), change.listed) << change.what;
        EXPECT_EQ (names (getUserPresets (userFolder(), &walks)), change.listed) << change.what;
        EXPECT_EQ (walks, 2) << change.what << ": changed moments ago, so walked each time";

        settle();
        walks = 0;
        EXPECT_EQ (names (getUserPresets (userFolder(), &walks)), change.listed) << change.what;
        EXPECT_EQ (names (getUserPresets (userFolder(), &walks)), change.listed) << change.what;
        EXPECT_EQ (walks, 1) << change.what << ": settled, so walked once";
    }
}

// The program list with its short names is made once per state of the folders and shared by the
// instances after that (at 20,000 presets, making the short names cost each instance far more than
// the rest of its construction); a change of the user's folder makes a new one for the next.
TEST_F (PresetFolders, ProgramListIsMadeOncePerFolderState)
{
    const auto longName = juce::String::repeatedString ("x", 30);
    writePreset (factoryFolder().getChildFile ("001-Pads-Warm-One.xpl"), "one");
    writePreset (userFolder().getChildFile (longName + "1.xpl"), "a");
    writePreset (userFolder().getChildFile (longName + "2.xpl"), "b");
    const auto settle = [&]
    { ASSERT_TRUE (userFolder().setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1))); };
    const auto list = [] (std::atomic<int>& made)
    {
        ContentPathRegistry registry;
        return getProgramList (registry, true, "Zelphonic", "Orrinvale", "TLX", AudioPluginInstanceExtendedShortProgramNames::maxBytes,
                               &made);
    };

    settle();
    std::atomic<int> made { 0 };
    const auto first = list (made);
    TestPresetProcessor one, two;
    EXPECT_EQ (list (made), first);
    EXPECT_EQ (made, 1);
    EXPECT_EQ (one.getSharedProgramList(), first);
    EXPECT_EQ (two.getSharedProgramList(), first);
    // Cut to one name, the two user presets are told apart by their numbers.
    EXPECT_EQ (two.getShortProgramName (1), cutToBytes ("User-" + longName, 22) + " 2");
    EXPECT_EQ (two.getShortProgramName (2), cutToBytes ("User-" + longName, 22) + " 3");

    writePreset (userFolder().getChildFile ("Added.xpl"), "c");
    settle();
    made = 0;
    const auto changed = list (made);
    EXPECT_NE (changed, first);
    EXPECT_EQ (list (made), changed);
    EXPECT_EQ (made, 1);
    TestPresetProcessor three;
    ASSERT_EQ (three.getNumPrograms(), 4);
    EXPECT_EQ (three.getShortProgramName (1), "User-Added");
    EXPECT_EQ (three.getShortProgramName (3), cutToBytes ("User-" + longName, 22) + " 4");
    EXPECT_EQ (one.getNumPrograms(), 3) << "an instance keeps the list it was made with";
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
    EXPECT_EQ (processor->getProgramName (0), "Pads-Warm-One");
    EXPECT_GE (hostDisplay.changes, 1);
}

TEST_F (ProgramChanges, AHostCannotRenameAProgram)
{
    // "003-Three" composes to "Three": the name of the program loaded, whatever index the state
    // inside the file carries.
    selectAt (1000, 2);
    EXPECT_EQ (hostDisplay.changes, 1);
    EXPECT_EQ (processor->getProgramName (2), "Three");

    processor->changeProgramName (2, "Other");
    EXPECT_EQ (processor->getProgramName (2), "Three");
    EXPECT_EQ (processor->getShortProgramName (2), "Three");
    EXPECT_EQ (processor->getProgramName (0), "Pads-Warm-One");
}

// A restored state may carry any index: the host is told one inside the program list (the
// nearest), and the chunk keeps the stored index.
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
}

// Every list a host shows (the full names, the short ones) spells each program one way, the
// preset file's own spelling without its number: while a program loads, after it, and after a
// restore (a host reopening its song), for factory and user presets alike.
TEST_F (ProgramChanges, EveryProgramListedUnderOneSpellingWhateverLoadedIt)
{
    writePreset (userFolder().getChildFile ("001-Bank-Sub-Lead.xpl"), "p", 0);
    writePreset (userFolder().getChildFile ("My Pad.xpl"), "p", 0);
    processor = std::make_unique<TestPresetProcessor>();
    // The states inside the files carry program 0 (the first program's slot).
    for (int i = 0; i < processor->getNumPrograms(); ++i)
        writePreset (processor->getPresets()[(size_t) i].file, "p", 0);

    struct Lister : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails&) override { listings.push_back (list (*p)); }
        static juce::StringArray list (juce::AudioProcessor& p)
        {
            juce::StringArray names;
            for (int i = 0; i < p.getNumPrograms(); ++i)
                names.add (p.getProgramName (i));
            return names;
        }
        std::vector<juce::StringArray> listings;
    } lister;
    processor->addListener (&lister);

    const juce::StringArray spelled { "Pads-Warm-One", "Pads-Warm-Two", "Three", "Choir-Tape-Boys Choir", "User-Lead", "User-My Pad" };
    const auto expectOneSpelling = [&] (const juce::StringArray& names, const juce::String& when)
    {
        EXPECT_EQ (names, spelled) << when << ": " << names.joinIntoString (", ");
        for (int i = 0; i < spelled.size(); ++i)
            EXPECT_EQ (processor->getShortProgramName (i), spelled[i]) << when;
    };
    expectOneSpelling (Lister::list (*processor), "at construction");

    juce::int64 clock = 1000;
    for (const int program : { 3, 1, 4, 0, 3 })
    {
        lister.listings.clear();
        selectAt (clock += 100, program);
        EXPECT_EQ (processor->getCurrentProgram(), program);
        ASSERT_FALSE (lister.listings.empty());
        for (const auto& names : lister.listings)
            expectOneSpelling (names, "while loading program " + juce::String (program));
        expectOneSpelling (Lister::list (*processor), "once program " + juce::String (program) + " is loaded");
    }

    // A host reopens a song saved with program 3, then one saved with program 4, in a new instance.
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    expectOneSpelling (Lister::list (*processor), "after the restore");
    processor->removeListener (&lister);

    TestPresetProcessor reopened;
    const auto chunk = makeStateChunk (4, "q");
    reopened.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (Lister::list (reopened), spelled);
    EXPECT_EQ (reopened.getShortProgramName (4), "User-Lead");
}

// Hosts that show 24 bytes of a program name still tell the programs apart: a name that fits is
// kept, a longer one is cut, and names that would be the same get their program's number.
TEST_F (PresetFolders, ShortProgramNamesFitAndStayApart)
{
    const char* const files[] = {
        "001-Pads-Warm-One",                                             // "Pads - Warm - One" fits
        "002-Strings-Tape-Violins 1",                                    // 26 bytes; 22 without the blanks
        "003-Strings-Tape-Violins 2",                                    //
        "004-Orchestra-Tape-Violins Ensemble Alpha",                     // the same once cut
        "005-Orchestra-Tape-Violins Ensemble Beta",                      //
        "006-Orchestra-Tape-Violins Ensemble Gamma",                     //
        "007-Orchestra-Tape-Violins 5",                                  // what a numbered one becomes
        "008-Ch\xc5\x93ur-Bande-\xc3\x89l\xc3\xa9ments \xc3\xa0 cordes", // cut inside no character
    };
    for (const auto* f : files)
        writePreset (factoryFolder().getChildFile (juce::String::fromUTF8 (f) + ".xpl"), "x", 0);
    TestPresetProcessor p;
    ASSERT_EQ (p.getNumPrograms(), (int) std::size (files));

    const auto maxBytes = AudioPluginInstanceExtendedShortProgramNames::maxBytes;
    juce::StringArray shortNames;
    for (int i = 0; i < p.getNumPrograms(); ++i)
    {
        const auto name = p.getShortProgramName (i);
        EXPECT_LE ((int) name.getNumBytesAsUTF8(), maxBytes) << name;
        EXPECT_TRUE (name.isNotEmpty() && juce::CharPointer_UTF8::isValidString (name.toRawUTF8(), maxBytes + 1)) << i;
        EXPECT_FALSE (shortNames.contains (name)) << name << " is listed twice";
        shortNames.add (name);
    }
    EXPECT_EQ (shortNames[0], "Pads-Warm-One");
    EXPECT_EQ (shortNames[1], "Strings-Tape-Violins 1");
    EXPECT_EQ (shortNames[2], "Strings-Tape-Violins 2");

    // Loading a program leaves its names as listed.
    p.clockMs = 1000;
    p.setCurrentProgram (1);
    EXPECT_EQ (p.getProgramName (1), "Strings-Tape-Violins 1");
    EXPECT_EQ (p.getShortProgramName (1), "Strings-Tape-Violins 1");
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

// Who asks, which program, after what: whether it loads. Each case starts from a processor made
// as the plug-in makes it (program 0 loaded at construction) at 1000 ms, with program 1's preset
// loaded by a host at 2000 ms and a block played, then runs what came before the ask, and asks at
// 5000 ms.
TEST_F (ProgramChanges, WhoAsksWhichProgramAfterWhat)
{
    // A host resending its port's program (HostProfile::resendsPortProgram) asks as a host. A
    // VST3 client passes on each set of its program parameter, the host's own or its controller's
    // echo.
    enum class Asker
    {
        host,
        editor,
        hostResendingPortProgram,
        vst3HostsSet,
        vst3ControllerEcho
    };
    const auto restoredOne = makeStateChunk (1, "restored");
    const auto refusedTwo = makeStateChunk (2, TestPresetProcessor::refusedPayload);

    struct Case
    {
        const char* after;
        std::function<void (TestPresetProcessor&)> before;
        Asker asker;
        int program;
        bool loads;
    };
    const auto restore = [] (const juce::MemoryBlock& state)
    { return [state] (TestPresetProcessor& p) { p.setStateInformation (state.getData(), (int) state.getSize()); }; };
    const auto hostAsks = [] (juce::int64 atMs, int program)
    {
        return [=] (TestPresetProcessor& p)
        {
            p.clockMs = atMs;
            p.setCurrentProgram (program);
        };
    };
    const auto nothing = [] (TestPresetProcessor&) {};
    const auto playABlock = [] (TestPresetProcessor& p)
    {
        juce::AudioBuffer<float> buffer (2, 16);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
    };
    // A host restoring its program, then the state, as Ardour reopens a session.
    const auto programThenState = [&] (TestPresetProcessor& p)
    {
        hostAsks (4000, 1) (p);
        restore (restoredOne) (p);
    };
    // A host restoring twice, each restore with its echo, with no block between.
    const auto restoreEchoRestore = [&] (TestPresetProcessor& p)
    {
        restore (restoredOne) (p);
        hostAsks (4000, 1) (p);
        restore (restoredOne) (p);
    };

    const Case cases[] = {
        { "nothing more", nothing, Asker::host, 2, true },
        { "nothing more: the program shown, from the host's list", nothing, Asker::host, 1, true },
        { "nothing more: the program shown, picked in the editor", nothing, Asker::editor, 1, true },
        { "a host's change 20 ms before", hostAsks (4980, 2), Asker::host, 3, false },
        { "a host's change 20 ms before (editor)", hostAsks (4980, 2), Asker::editor, 3, false },
        { "a host's change 60 ms before", hostAsks (4940, 2), Asker::host, 3, true },
        { "a host's restore: its echo", restore (restoredOne), Asker::host, 1, false },
        { "a host's restore: another program", restore (restoredOne), Asker::host, 2, true },
        { "a host's restore: the editor's pick of the restored program", restore (restoredOne), Asker::editor, 1, true },
        // A host that has played since its restore sends no echo: the program shown is a pick.
        { "a host's restore, then a block: the program shown",
          [&] (TestPresetProcessor& p)
          {
              restore (restoredOne) (p);
              playABlock (p);
          },
          Asker::host, 1, true },
        { "a host's restore and its echo: the host asks again",
          [&] (TestPresetProcessor& p)
          {
              restore (restoredOne) (p);
              hostAsks (4000, 1) (p);
          },
          Asker::host, 1, true },
        { "a host's restore and another of its asks first",
          [&] (TestPresetProcessor& p)
          {
              restore (restoredOne) (p);
              hostAsks (4000, 9) (p); // outside the list
          },
          Asker::host, 1, true },
        { "a host's restore refused", restore (refusedTwo), Asker::host, 2, true },
        { "a host's change 10 ms before, then its restore",
          [&] (TestPresetProcessor& p)
          {
              hostAsks (4990, 2) (p);
              restore (restoredOne) (p);
          },
          Asker::host, 3, true },
        { "a host's change outside the list 20 ms before", hostAsks (4980, 9), Asker::host, 3, false },
        // Its restore names the program it has just asked for: there is no echo to come, and the
        // ask of the program shown is the musician's way back to the preset.
        { "a host's ask, then its restore of that program", programThenState, Asker::host, 1, true },
        { "a host's ask, then its restore of that program, then the editor's pick", programThenState, Asker::editor, 1, true },
        { "a host's ask, then its restore of another program: its echo",
          [&] (TestPresetProcessor& p)
          {
              hostAsks (4000, 2) (p);
              restore (restoredOne) (p);
          },
          Asker::host, 1, false },
        { "a host's ask, a block, then its restore of that program: its echo",
          [&] (TestPresetProcessor& p)
          {
              hostAsks (4000, 1) (p);
              playABlock (p);
              restore (restoredOne) (p);
          },
          Asker::host, 1, false },
        { "a host's ask, the editor's pick, then the host's restore of the program asked: its echo",
          [&] (TestPresetProcessor& p)
          {
              hostAsks (4000, 1) (p);
              p.clockMs = 4100;
              p.pickProgram (2);
              restore (restoredOne) (p);
          },
          Asker::host, 1, false },
        // Its echo is no ask of its own: a restore after it is a restore alone, and its echo follows.
        { "a host's restore and its echo, then its restore again: its echo", restoreEchoRestore, Asker::host, 1, false },
        { "a host's restore and its echo, then its restore again: another program", restoreEchoRestore, Asker::host, 2, true },
        // MusE: its echo, then its ports dialog's ask for the same program, keep the song's state.
        { "MusE: a restore: its echo", restore (restoredOne), Asker::hostResendingPortProgram, 1, false },
        { "MusE: a restore and its echo: the port set up again",
          [&] (TestPresetProcessor& p)
          {
              restore (restoredOne) (p);
              hostAsks (4000, 1) (p);
          },
          Asker::hostResendingPortProgram, 1, false },
        { "MusE: a restore: another program", restore (restoredOne), Asker::hostResendingPortProgram, 2, true },
        { "MusE: a restore, then a block: its echo",
          [&] (TestPresetProcessor& p)
          {
              restore (restoredOne) (p);
              playABlock (p);
          },
          Asker::hostResendingPortProgram, 1, false },
        { "MusE: a restore, then the editor's pick of the restored program",
          [&] (TestPresetProcessor& p)
          {
              restore (restoredOne) (p);
              p.clockMs = 4000;
              p.pickProgram (1);
          },
          Asker::hostResendingPortProgram, 1, true },
        { "MusE: nothing more: the program shown", nothing, Asker::hostResendingPortProgram, 1, true },
        { "MusE: its ask, then its restore of that program: its echo", programThenState, Asker::hostResendingPortProgram, 1, false },
        { "MusE: a restore and its echo, then its restore again: its echo", restoreEchoRestore, Asker::hostResendingPortProgram, 1, false },
        // A VST3 host's own set asks as setCurrentProgram does. The controller's echo of the
        // program shown asks nothing, and is no ask of the host's: the host's echo of its restore
        // after it is still that echo. Its echo of another program is the host's ask.
        { "nothing more: the program shown, a VST3 host's set", nothing, Asker::vst3HostsSet, 1, true },
        { "a host's restore: a VST3 host's set of the restored program, its echo", restore (restoredOne), Asker::vst3HostsSet, 1, false },
        { "nothing more: the program shown, the VST3 controller's echo", nothing, Asker::vst3ControllerEcho, 1, false },
        { "nothing more: another program, the VST3 controller's echo", nothing, Asker::vst3ControllerEcho, 2, true },
        { "a host's change 20 ms before: the VST3 controller's echo of another program", hostAsks (4980, 2), Asker::vst3ControllerEcho, 3,
          false },
        { "a host's restore: the VST3 controller's echo of it", restore (restoredOne), Asker::vst3ControllerEcho, 1, false },
        { "a host's restore: the VST3 controller's echo of another program", restore (restoredOne), Asker::vst3ControllerEcho, 2, true },
        { "a host's restore and the VST3 controller's echo of it: the host's echo",
          [&] (TestPresetProcessor& p)
          {
              restore (restoredOne) (p);
              p.clockMs = 4000;
              p.programParameterSet (1, false);
          },
          Asker::host, 1, false },
    };

    for (const auto& c : cases)
    {
        auto tasks = ConstructorTaskList::create();
        TestPresetProcessor p (nullptr, tasks);
        p.hostProfile = c.asker == Asker::hostResendingPortProgram ? HostProfile::resendsPortProgram : HostProfile::none;
        p.clockMs = 1000;
        tasks.reset();
        ASSERT_EQ (p.payloadReads, 1) << "program 0, once, at construction";
        p.clockMs = 2000;
        p.setCurrentProgram (1);
        ASSERT_EQ (p.payload, juce::MemoryBlock ("two", 3));
        playABlock (p);
        c.before (p);
        const auto payloadBefore = p.payload;
        const int readsBefore = p.payloadReads;

        p.clockMs = 5000;
        if (c.asker == Asker::editor)
            p.pickProgram (c.program);
        else if (c.asker == Asker::vst3HostsSet || c.asker == Asker::vst3ControllerEcho)
            p.programParameterSet (c.program, c.asker == Asker::vst3HostsSet);
        else
            p.setCurrentProgram (c.program);

        EXPECT_EQ (p.payloadReads - readsBefore, c.loads ? 1 : 0) << c.after;
        if (c.loads)
            EXPECT_EQ (p.getCurrentProgram(), c.program) << c.after;
        else
            EXPECT_EQ (p.payload, payloadBefore) << c.after;
    }
}

// A user names the profile in the environment the host starts in: each instance made after takes
// it, and a name that is no profile's is said on the host's log (the executable chooses then).
TEST_F (ProgramChanges, AnInstanceTakesTheProfileTheEnvironmentNames)
{
    {
        const testsupport::ScopedVariable named (hostProfileVariable, "resends-port-program");
        TestPresetProcessor p;
        EXPECT_EQ (p.hostProfile, HostProfile::resendsPortProgram);

        // Its rule: after a restore and a block, the host's ask for the program restored is its echo.
        const auto state = makeStateChunk (1, "restored");
        p.setStateInformation (state.getData(), (int) state.getSize());
        juce::AudioBuffer<float> buffer (2, 16);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        p.clockMs = 3000;
        p.setCurrentProgram (1);
        EXPECT_EQ (p.payload, juce::MemoryBlock ("restored", 8));
    }
    {
        const testsupport::ScopedVariable named (hostProfileVariable, "sometimes");
        const testsupport::LogCapture log;
        EXPECT_EQ (TestPresetProcessor().hostProfile, HostProfile::none);
        ASSERT_EQ (log.lines.size(), 1);
        EXPECT_TRUE (log.lines[0].contains ("\"sometimes\"")) << log.lines[0];
        EXPECT_TRUE (log.lines[0].contains (hostProfileVariable)) << log.lines[0];
    }
}

// Only the thread loading a program restores as part of the change: a host's restore on another
// thread meanwhile is the host's, and ends the change's guard as any host restore does.
TEST_F (ProgramChanges, AHostsRestoreOnAnotherThreadWhileAProgramLoadsIsTheHosts)
{
    struct RestoredWhileLoading : public TestPresetProcessor
    {
        bool readStatePayload (const void* data, int size) override
        {
            if (juce::MemoryBlock (data, (size_t) size) == juce::MemoryBlock ("two", 3))
            {
                const auto state = makeStateChunk (3, "host");
                std::thread ([&] { setStateInformation (state.getData(), (int) state.getSize()); }).join();
            }
            return TestPresetProcessor::readStatePayload (data, size);
        }
    } p;

    p.clockMs = 5000;
    p.setCurrentProgram (1);
    ASSERT_EQ (p.payloadReads, 2) << "the host's state, then the program's";
    p.clockMs = 5010;
    p.setCurrentProgram (2);
    EXPECT_EQ (p.payload, juce::MemoryBlock ("three", 5));
}

// Construction's program 0 is nobody's ask: a host's first ask is never dropped for it.
TEST_F (ProgramChanges, AHostsFirstAskLoadsHoweverSoonAfterConstruction)
{
    auto tasks = ConstructorTaskList::create();
    TestPresetProcessor p (nullptr, tasks);
    tasks.reset();
    ASSERT_EQ (p.payload, juce::MemoryBlock ("one", 3));
    p.setCurrentProgram (2); // the same clock reading
    EXPECT_EQ (p.payload, juce::MemoryBlock ("three", 5));
}

TEST_F (ProgramChanges, PresetImageFromTheProcessorsOwnRegistry)
{
    auto presets = std::make_unique<ContentPathRegistry>();
    auto p = std::make_unique<TestPresetProcessor> (presets.get());
    presets.reset(); // the factory's registry ends with construction

    EXPECT_EQ (p->getPresetImage (0), factoryFolder().getChildFile ("[Selectors]").getChildFile ("Pads-Warm-One.png"));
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

        ScopedTestFolders::makeFile (p.getPresets()[0].file, content);
        EXPECT_FALSE (loadPresetFile (p.getPresets()[0].file, &p)) << what;

        p.clockMs = 1000;
        p.setCurrentProgram (0);

        EXPECT_EQ (p.payloadReads, 0) << what;
        EXPECT_EQ (p.payload, juce::MemoryBlock ("current", 7)) << what;
        // The program still changes, and the host is told.
        EXPECT_EQ (p.getCurrentProgram(), 0) << what;
        EXPECT_EQ (p.getProgramName (0), "Pads-Warm-One") << what;
        EXPECT_EQ (counter.changes, 1) << what;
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

// A preset file restores a state; the program keeps the name the host's lists show, whatever
// the file is called.
TEST_F (PresetFileInput, LoadedFileLeavesTheProgramNameAsListed)
{
    for (const auto* fileName : { "010-Choir-Tape-Boys Choir.xpl", "Plain Name.xpl", "007-.xpl" })
    {
        TestPresetProcessor p;
        const auto file =
            ScopedTestFolders::makeFile (folders.root.getChildFile ("loose").getChildFile (fileName), makePresetXml (goodState));
        ASSERT_TRUE (loadPresetFile (file, &p)) << fileName;
        EXPECT_EQ (p.getProgramName (0), "Pads-Warm-One") << fileName;
        EXPECT_EQ (p.payload, juce::MemoryBlock ("new", 3));
    }
}
} // namespace
