/*
 * Checks the preset menu and the bar that holds it: how programs are sorted into sub-menus, what
 * the combo box shows after a refill, how often the menu is built, and how the bar is laid out and
 * drawn. Menus are turned into lists of strings by describe, so a whole tree can be compared at
 * once. An item's ID is the program's index plus the first ID, which is 1 for the box, and a
 * selected ID of 0 means that no item is selected. Processors reach the menu code through a
 * ProcessorAdapter, which may also be empty.
 */
#include "datamodel/TestProcessor.h"

#include "editor/PresetBar.h"
#include "editor/ProcessorAdapter.h"
#include "shell/AudioPluginInstanceWithPresets.h"
#include "shell/ContentFolders.h"
#include "shell/HomeSetting.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
// Presets from a plain list. An index outside it gives empty strings, which lets a test ask for
// more programs than there are presets.
struct FakePresets : AudioPluginInstanceExtendedPresets
{
    struct Preset
    {
        juce::String group, category, name;
    };
    std::vector<Preset> presets;

    const Preset* at (int i) const { return i >= 0 && (size_t) i < presets.size() ? &presets[(size_t) i] : nullptr; }
    juce::String getPresetGroup (int i) override { return at (i) ? at (i)->group : juce::String(); }
    juce::String getPresetCategory (int i) override { return at (i) ? at (i)->category : juce::String(); }
    juce::String getPresetDisplayName (int i) override { return at (i) ? at (i)->name : juce::String(); }
};

// "text" for items, "text>" for sub-menus, with the nesting as indentation; " (disabled)" after
// an entry that cannot be opened or picked.
void describe (const juce::PopupMenu& menu, juce::StringArray& out, const juce::String& indent = {})
{
    // The false keeps the iterator on one level. The function calls itself for sub-menus, which
    // gives the indentation; an iterator that also descended would list their items twice.
    for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
    {
        const auto& item = it.getItem();
        const juce::String disabled = item.isEnabled ? "" : " (disabled)";
        if (item.subMenu != nullptr)
        {
            out.add (indent + item.text + ">" + disabled);
            describe (*item.subMenu, out, indent + "  ");
        }
        else
        {
            // The ID follows a # and a * marks a ticked item, so a wrong ID or an unexpected tick
            // shows up in the comparison.
            out.add (indent + item.text + "#" + juce::String (item.itemID) + (item.isTicked ? "*" : "") + disabled);
        }
    }
}

juce::StringArray describe (const juce::PopupMenu& menu)
{
    juce::StringArray out;
    describe (menu, out);
    return out;
}
} // namespace

TEST (PresetMenu, ProgramsAreGroupedByGroupAndCategory)
{
    FakePresets presets;
    // No programs give an empty menu, not one with a blank item.
    EXPECT_EQ (buildCategorisedPresetMenu (presets, 0, 1).getNumItems(), 0);

    // Viola comes after Horn on purpose: it has to join the Strings menu that Cello opened instead
    // of starting a second one.
    presets.presets = { { "", "", "Plain" },
                        { "", "Keys", "Piano" },
                        { "Factory", "Strings", "Cello" },
                        { "Factory", "Brass", "Horn" },
                        { "Factory", "Strings", "Viola" } };
    // Six programs are asked for with only five presets, and the sixth still gets an item with
    // empty text. IDs follow the program's index and not the place in the menu, so Viola, at index
    // 4, is 14 and stands before Horn, which is 13. Sub-menus stand in the order in which their
    // first preset appears, and an empty group or category adds no level.
    EXPECT_EQ (describe (buildCategorisedPresetMenu (presets, 6, 10)),
               juce::StringArray ({ "Plain#10", "Keys>", "  Piano#11", "Factory>", "  Strings>", "    Cello#12", "    Viola#14", "  Brass>",
                                    "    Horn#13", "#15" }));
}

TEST (PresetMenu, FlatMenuAndRefillFromTheAdapter)
{
    auto processor = std::make_shared<TestProcessor>();
    processor->currentProgram = 2;
    ProcessorAdapter adapter (processor);

    EXPECT_EQ (describe (buildPresetMenu (adapter)), juce::StringArray ({ "Program 0#1", "Program 1#2", "Program 2#3" }));

    ExtendedComboBox combo ("presetCombo", ExtendedComboBox::Style::simple, juce::Colours::white, juce::Font (12.0f));
    refreshPresetMenu (combo, adapter);
    EXPECT_EQ (combo.getNumItems(), 3);
    // The ID of program 2, since IDs start at 1.
    EXPECT_EQ (combo.getSelectedId(), 3);
    EXPECT_EQ (combo.getText(), "Program 2");

    ProcessorAdapter empty (nullptr);
    EXPECT_EQ (buildPresetMenu (empty).getNumItems(), 0);
    refreshPresetMenu (combo, empty); // no processor: left as it was
    EXPECT_EQ (combo.getNumItems(), 3);
}

// What the box shows after a refill: the current program's item where the menu has it, the
// program's name where there is no menu, nothing of the menu for a program it lacks; across
// program changes and a list that shrank.
TEST (PresetMenu, TheBoxShowsTheCurrentProgram)
{
    struct Case
    {
        const char* what;
        int programs, current;
        // 0 where no item is to be selected. The text then separates the two reasons: the
        // program's name if there is no menu, nothing if the menu lacks the program.
        int selectedId;
        const char* text;
    };
    for (const auto& c : { Case { "first program", 3, 0, 1, "Program 0" }, Case { "last program", 3, 2, 3, "Program 2" },
                           Case { "no programs", 0, 0, 0, "Program 0" }, Case { "a program past the list", 3, 5, 0, "" },
                           Case { "a program before the list", 3, -1, 0, "" } })
    {
        SCOPED_TRACE (c.what);
        auto processor = std::make_shared<TestProcessor>();
        processor->numPrograms = c.programs;
        processor->currentProgram = c.current;
        ProcessorAdapter adapter (processor);
        ExtendedComboBox combo ("presetCombo", ExtendedComboBox::Style::simple, juce::Colours::white, juce::Font (12.0f));
        refreshPresetMenu (combo, adapter);
        EXPECT_EQ (combo.getNumItems(), c.programs);
        EXPECT_EQ (combo.getSelectedId(), c.selectedId);
        EXPECT_EQ (combo.getText(), c.text);

        // The same box after the program changed, and after the list shrank below the program.
        processor->currentProgram = 1;
        refreshPresetMenu (combo, adapter);
        // With three programs this is the second item. In the case without programs there is still
        // no menu, so nothing is selected, but the box shows the name of the new program.
        EXPECT_EQ (combo.getSelectedId(), c.programs > 1 ? 2 : 0);
        EXPECT_EQ (combo.getText(), "Program 1");
        processor->numPrograms = 1;
        refreshPresetMenu (combo, adapter);
        EXPECT_EQ (combo.getNumItems(), 1);
        // Program 1 is now past a list of one. The name shown before has to disappear, or the box
        // would show a program that its menu does not offer.
        EXPECT_EQ (combo.getSelectedId(), 0);
        EXPECT_EQ (combo.getText(), "");
    }
}

namespace
{
// A processor over the user's preset folder of a private folder tree, counting the presets'
// names the menu is built from.
struct CountingPresetsProcessor final : AudioPluginInstanceWithPresets
{
    // The three names have to match those from which the test below makes the folder name;
    // otherwise the processor would look for its presets in another folder.
    CountingPresetsProcessor()
        : AudioPluginInstanceWithPresets (true, "Zelphonic", "Orrinvale", "TLX", nullptr, {},
                                          BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    // Counts the call and passes it on, so the menu still gets the real names.
    juce::String getPresetDisplayName (int index) override
    {
        ++namesRead;
        return AudioPluginInstanceWithPresets::getPresetDisplayName (index);
    }

    void writeStatePayload (juce::MemoryBlock&) override {}
    bool readStatePayload (const void*, int) override { return true; }
    void fillInPluginDescription (juce::PluginDescription&) const override {}
    const juce::String getName() const override { return "Orrinvale"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    // Shared by all instances, because the test has to notice a name read through either of its
    // two processors.
    static inline std::atomic<int> namesRead { 0 };
};
} // namespace

// The menu of a program list is built once while the list lives: another box, another instance
// over the same folder, and a program change only take it or keep it. At 20,000 presets building
// it cost each opening of an editor several times the rest of the opening.
TEST (PresetMenu, BuiltOncePerProgramList)
{
    const testsupport::TempFolder temp;
    FolderEnvironment environment;
    environment.settingsFile = temp.folder.getChildFile ("SYNTHS.settings");
    environment.documentsFolder = temp.folder.getChildFile ("Documents");
    environment.pluginFileFolder = temp.folder.getChildFile ("Plugin");
    environment.commonDataFolder = temp.folder.getChildFile ("Common");
    // Has to be in place before any folder is asked for, so that the user folder below lies in the
    // private tree. It is declared after temp and so ends before temp does.
    const ScopedFolderEnvironment folders (environment);
    const auto user =
        getUserPresetKindDirectory (contentKindInstrument).getChildFile (makePluginFolderName ("Zelphonic", "Orrinvale", "TLX"));
    // Empty files are enough, as the menu is made from the names and nothing here loads a preset.
    for (const auto* name : { "Alto.xpl", "Bass.xpl", "Cello.xpl" })
        ASSERT_TRUE (user.getChildFile (name).create().wasOk());
    // Done after the files are created, since adding an entry to a folder renews its time.
    ASSERT_TRUE (user.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));

    const auto first = std::make_shared<CountingPresetsProcessor>();
    const auto second = std::make_shared<CountingPresetsProcessor>();
    // Makes sure the presets are found at all; with an empty list the counts below would prove
    // nothing.
    ASSERT_EQ (first->getNumPrograms(), 3);
    ProcessorAdapter firstAdapter (first), secondAdapter (second);
    // Makes a new box each time, as every newly opened editor does, so nothing can be left over
    // from an earlier box.
    const auto box = [] {
        return std::make_unique<ExtendedComboBox> ("presetCombo", ExtendedComboBox::Style::simple, juce::Colours::white,
                                                   juce::Font (12.0f));
    };
    const juce::StringArray menu { "User>", "  Alto#1", "  Bass#2", "  Cello#3" };

    // Names may have been read while the processors were set up; the count starts with the first
    // refill.
    CountingPresetsProcessor::namesRead = 0;
    auto shown = box();
    refreshPresetMenu (*shown, firstAdapter);
    EXPECT_EQ (describe (*shown->getRootMenu()), menu);
    // Each of the three presets for the menu; the box shows the current program's item.
    EXPECT_EQ (CountingPresetsProcessor::namesRead, 3);

    // The editor closed and opened again, another instance's editor, the processor's news.
    shown = box();
    refreshPresetMenu (*shown, firstAdapter);
    auto other = box();
    refreshPresetMenu (*other, secondAdapter);
    refreshPresetMenu (*shown, firstAdapter);
    EXPECT_EQ (CountingPresetsProcessor::namesRead, 3) << "no name is read again";
    // The names not being read again is not enough: each box must also have the complete menu.
    EXPECT_EQ (describe (*other->getRootMenu()), menu);
    EXPECT_EQ (describe (*shown->getRootMenu()), menu);
    EXPECT_EQ (shown->getSelectedId(), 1);
}

TEST (PresetBar, LayoutArrowsAndSignals)
{
    PluginPresetComponent bar;
    bar.setBounds (0, 0, 300, 30);
    EXPECT_EQ (bar.getUpDownButton().getBounds(), juce::Rectangle<int> (0, 0, 18, 30));
    // The arrows take 18 pixels and a gap of 1 follows, so the box starts at 19 and gets the
    // remaining 281 of 300.
    EXPECT_EQ (bar.getComboBox().getBounds(), juce::Rectangle<int> (19, 0, 281, 30));
    EXPECT_EQ (bar.getComboBox().getName(), "presetCombo");
    EXPECT_EQ (bar.getComboBox().getStyle(), ExtendedComboBox::Style::simple);

    auto& arrows = bar.getUpDownButton();
    // An odd height: 31 halves to 15, both buttons get 15 rows and the last row stays free.
    arrows.setBounds (0, 0, 18, 31);
    EXPECT_EQ (arrows.getUpButton().getBounds(), juce::Rectangle<int> (0, 0, 18, 15));
    EXPECT_EQ (arrows.getDownButton().getBounds(), juce::Rectangle<int> (0, 15, 18, 15));
    EXPECT_EQ (arrows.getUpButton().getTooltip(), "Previous preset");

    // Declared before receiver, so the counters still exist when it is destroyed. Both are checked
    // after each click, which would reveal swapped or doubled connections.
    int previous = 0, next = 0;
    Trackable receiver;
    arrows.previousClicked.connect (&receiver, [&] { ++previous; });
    arrows.nextClicked.connect (&receiver, [&] { ++next; });
    // A triggered click is posted to the message loop.
    arrows.getUpButton().triggerClick();
    ASSERT_TRUE (testsupport::pumpPosted());
    EXPECT_EQ (previous, 1);
    EXPECT_EQ (next, 0);
    arrows.getDownButton().triggerClick();
    ASSERT_TRUE (testsupport::pumpPosted());
    EXPECT_EQ (next, 1);
    EXPECT_EQ (previous, 1);
}

TEST (PresetBar, ArrowImagesAreTheSevenByFourTables)
{
    const auto dark = juce::Colour::fromRGB (71, 72, 74);
    const auto clear = juce::Colours::transparentBlack;
    auto down = UpDownButton::createDownArrow();
    // Checked before the pixels, because reading outside an image gives transparent black and a
    // smaller image could then pass for the clear corners.
    ASSERT_EQ (down.getBounds(), juce::Rectangle<int> (0, 0, 7, 4));
    // One string for each row from the top, with X for the dark colour and a dot for a clear
    // pixel.
    const char* downRows[] = { "XXXXXXX", ".XXXXX.", "..XXX..", "...X..." };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ (down.getPixelAt (x, y), downRows[y][x] == 'X' ? dark : clear) << x << "," << y;

    // Unlike the down arrow, this one is shaded, so single points are checked: the tip at 3, 0,
    // both edges and the middle of the second row, the left edge of the third, and the two dark
    // ends of the base with its lighter inside.
    auto up = UpDownButton::createUpArrow();
    const auto in = juce::Colour::fromRGB (150, 152, 154);
    EXPECT_EQ (up.getPixelAt (3, 0), juce::Colour::fromRGB (138, 140, 142));
    EXPECT_EQ (up.getPixelAt (2, 0), clear);
    EXPECT_EQ (up.getPixelAt (2, 1), juce::Colour::fromRGB (126, 128, 130));
    EXPECT_EQ (up.getPixelAt (3, 1), in);
    EXPECT_EQ (up.getPixelAt (4, 1), juce::Colour::fromRGB (126, 128, 130));
    EXPECT_EQ (up.getPixelAt (1, 2), juce::Colour::fromRGB (96, 97, 99));
    EXPECT_EQ (up.getPixelAt (0, 2), clear);
    EXPECT_EQ (up.getPixelAt (0, 3), dark);
    EXPECT_EQ (up.getPixelAt (1, 3), in);
    EXPECT_EQ (up.getPixelAt (6, 3), dark);
}
