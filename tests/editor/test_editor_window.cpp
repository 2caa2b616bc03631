#include "datamodel/TestProcessor.h"

#include "editor/EditorWindow.h"
#include "shell/UserFileReports.h"
#include "touch/PaletteColours.h"

#include "PageTestUtilities.h"
#include "tests/plugin/HangWatch.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/PlainTempFolder.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace
{
using namespace PageTest;

// Counts the program changes asked of it; `programs` programs.
class ProgramsProcessor : public TestProcessor
{
public:
    int getNumPrograms() override { return programs; }
    void setCurrentProgram (int index) override
    {
        ++programRequests;
        TestProcessor::setCurrentProgram (index);
    }

    int programs = 3;
    int programRequests = 0;
};

struct WindowFixture : ::testing::Test
{
    TempFolder temp;
    PluginThreadQueues queues;
    std::shared_ptr<ProgramsProcessor> processor = std::make_shared<ProgramsProcessor>();

    void SetUp() override { queues.handleUpdateNowIfNeeded(); }

    juce::File page (const std::string& tabs)
    {
        return temp.write ("GUI-Popout.json", pageFile (tabs, locals ({ { "Root", customDefinition() } })));
    }

    std::unique_ptr<AudioProcessorEditorSynthWrappers> open (const juce::File& file, float scale = 1.0f)
    {
        return std::make_unique<AudioProcessorEditorSynthWrappers> (queues, processor, file, scale);
    }

    static void onOtherThread (std::function<void()> f)
    {
        std::thread t (std::move (f));
        t.join();
    }
};
} // namespace

TEST_F (WindowFixture, OneTabMakesTheWindowThatTabPlusThePresetStrip)
{
    auto window = open (page (sizedTab (0, "0 0 420 180")));
    EXPECT_EQ (window->getWidth(), 420);
    EXPECT_EQ (window->getHeight(), 215);
    EXPECT_EQ (window->getPage().getViewport()->getBounds(), juce::Rectangle<int> (0, 35, 420, 180));
    EXPECT_FALSE (window->getPage().getViewportObject().isHorizontalScrollBarShown());
    EXPECT_EQ (window->getPresetBar().getBounds(), juce::Rectangle<int> (60, 3, 300, 30));
    EXPECT_TRUE (window->getPresetBar().isVisible());
    EXPECT_NE (dynamic_cast<TlxLookAndFeel*> (&window->getLookAndFeel()), nullptr);
}

TEST_F (WindowFixture, TwoTabsMakeTheWindowOneTabWideAndTallEnoughForTheScrollBar)
{
    auto window = open (page (sizedTab (0, "0 0 500 300") + ", " + sizedTab (1, "0 0 400 350")));
    EXPECT_EQ (window->getWidth(), 500);
    EXPECT_EQ (window->getHeight(), 399);
    EXPECT_EQ (window->getPage().getViewport()->getBounds(), juce::Rectangle<int> (0, 35, 500, 364));
    EXPECT_EQ (window->getPresetBar().getBounds(), juce::Rectangle<int> (100, 3, 300, 30));

    // The touch page's scale reaches the tabs.
    auto scaled = open (page (sizedTab (0, "0 0 500 300")), 0.5f);
    EXPECT_EQ (scaled->getWidth(), 250);
    EXPECT_EQ (scaled->getHeight(), 185);
}

namespace
{
// Pixels of the area that differ from the window's background, as the window draws itself.
int drawnPixels (juce::Component& window, juce::Rectangle<int> area)
{
    const auto image = window.createComponentSnapshot (area, true, 1.0f);
    const auto background = getPaletteColour (AudioProcessorEditorSynthWrappers::backgroundPaletteColour);
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y) != background;
    return n;
}

// A processor that refused files of the user's.
struct RefusingProcessor : ProgramsProcessor, RefusedUserFiles
{
    juce::String getRefusedUserFilesText() const override { return "Content file Test.big refused: it holds no banks"; }
};
} // namespace

// A page that cannot be read, or that lays out to nothing, gives a window that says why in the
// page's place, with the preset bar working above it; never an empty window.
TEST_F (WindowFixture, APageThatCannotBeShownGivesAWindowThatSaysWhy)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> text; // written raw; none: the file is missing
        const char* reason;
    };
    const std::string rootOnly = locals ({ { "Root", customDefinition() } });
    const Case cases[] = {
        { "missing.json", std::nullopt, "does not exist" },
        { "broken.json", "{ not json", "it is not valid JSON: Missing a name for object member. (at byte 2)" },
        { "empty.json", "", "it is not valid JSON: The document is empty. (at byte 0)" },
        { "blank.json", "   ", "it is not valid JSON: The document is empty. (at byte 3)" },
        { "wrong.json", json ("{'pageData': {'version': 7}}"), "cannot be read (Unsupported version)" },
        { "notabs.json", json (pageFile ("", rootOnly)), "lists no tabs" },
        { "zero.json", json (pageFile (sizedTab (0, "0 0 0 0"), rootOnly)), "no area to draw" },
        { "flat.json", json (pageFile (sizedTab (0, "0 0 400 0") + ", " + sizedTab (1, "0 0 0 300"), rootOnly)), "no area to draw" },
        { "page.xml", "<NotAPanelFile/>", "cannot be read" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = c.text ? temp.writeRaw (c.name, *c.text) : temp.folder.getChildFile (c.name);
        if (c.text && c.text->empty())
        {
            ASSERT_TRUE (file.create()); // writing nothing deletes the file
        }
        auto window = open (file);

        EXPECT_FALSE (window->hasPage());
        EXPECT_TRUE (window->getPageProblem().contains (file.getFullPathName())) << window->getPageProblem();
        EXPECT_TRUE (window->getPageProblem().contains (c.reason)) << window->getPageProblem();
        EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (0, 0, 600, 35 + 160));
        EXPECT_EQ (window->getPresetBar().getBounds(), juce::Rectangle<int> (150, 3, 300, 30));
        EXPECT_GT (drawnPixels (*window, { 0, 35, 600, 160 }), 100) << "the reason is drawn";

        // The preset bar still changes programs.
        processor->programRequests = 0;
        window->getPresetBar().getComboBox().setSelectedId (2, juce::sendNotificationSync);
        EXPECT_EQ (processor->programRequests, 1);
        window->selectNextProgram();
        EXPECT_EQ (processor->currentProgram, 2);
        window->getPresetBar().getComboBox().setSelectedId (1, juce::sendNotificationSync);
    }
}

// A page file that blocks an open (a FIFO), never ends (a link to /dev/zero) or is no file at
// all gives the same window, its reason from the one guarded read. Explaining the failure once
// read the file again unguarded: the host's GUI thread blocked for ever on a FIFO, and read
// gigabytes of /dev/zero before it crashed. The hang watch reports a window that never opens.
TEST_F (WindowFixture, HostilePageFilesGiveAWindowThatSaysWhy)
{
    const testsupport::PlainTempFolder hostileFolder;
    std::atomic<long> windowsOpened { 0 };
    const rawhost::HangWatch watch ([&] { return windowsOpened.load(); },
                                    [] { return std::string ("opening an editor on a hostile page"); });

    int index = 0;
    for (const auto& hostile : testsupport::hostileFiles())
    {
        SCOPED_TRACE (hostile.what);
        const juce::File file (hostileFolder.file (std::to_string (index++) + ".json"));
        ASSERT_TRUE (hostile.make (file.getFullPathName().toStdString()));

        auto window = open (file);
        ++windowsOpened;
        EXPECT_FALSE (window->hasPage());
        const bool missing = juce::String (hostile.reason) == "No such file or directory";
        EXPECT_TRUE (window->getPageProblem().contains (missing ? "the file does not exist" : hostile.reason)) << window->getPageProblem();
        EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (0, 0, 600, 35 + 160));
    }
}

// What the processor refused is named in a strip under the page, which is there only then.
TEST_F (WindowFixture, RefusedFilesAreNamedInAStripUnderThePage)
{
    auto refusing = std::make_shared<RefusingProcessor>();
    const auto file = page (sizedTab (0, "0 0 420 180"));
    AudioProcessorEditorSynthWrappers window (queues, refusing, file, 1.0f);
    EXPECT_EQ (window.getStatusText(), "Content file Test.big refused: it holds no banks");
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (0, 0, 420, 35 + 180 + 24));
    EXPECT_EQ (window.getPage().getViewport()->getBounds(), juce::Rectangle<int> (0, 35, 420, 180));
    EXPECT_GT (drawnPixels (window, { 0, 215, 420, 24 }), 20);

    // Beside a page that cannot be shown, both say what is wrong.
    AudioProcessorEditorSynthWrappers broken (queues, refusing, temp.writeRaw ("broken.json", "{"), 1.0f);
    EXPECT_EQ (broken.getBounds(), juce::Rectangle<int> (0, 0, 600, 35 + 160 + 24));
    EXPECT_GT (drawnPixels (broken, { 0, 195, 600, 24 }), 20);

    // A processor that refused nothing, or cannot say, shows no strip.
    auto window2 = open (file);
    EXPECT_EQ (window2->getStatusText(), "");
    EXPECT_EQ (window2->getHeight(), 215);
}

TEST_F (WindowFixture, TheBackgroundIsPaletteColour72)
{
    auto window = open (page (sizedTab (0, "0 0 60 20")));
    juce::Image image (juce::Image::ARGB, window->getWidth(), window->getHeight(), true);
    juce::Graphics g (image);
    window->paint (g);
    EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), 0xFF2D2F33u);
    EXPECT_EQ (image.getPixelAt (59, 54).getARGB(), 0xFF2D2F33u);
}

TEST_F (WindowFixture, ThePresetBarStepsThroughProgramsWithoutWrapping)
{
    auto window = open (page (sizedTab (0, "0 0 300 100")));
    auto& combo = window->getPresetBar().getComboBox();
    EXPECT_EQ (combo.getNumItems(), 3);
    EXPECT_EQ (combo.getSelectedId(), 1);

    // At the first program stepping back asks nothing of the processor but refreshes the box.
    combo.setSelectedId (3, juce::dontSendNotification);
    window->selectPreviousProgram();
    EXPECT_EQ (processor->programRequests, 0);
    EXPECT_EQ (processor->currentProgram, 0);
    EXPECT_EQ (combo.getSelectedId(), 1);

    window->selectNextProgram();
    window->selectNextProgram();
    EXPECT_EQ (processor->currentProgram, 2);
    EXPECT_EQ (combo.getSelectedId(), 3);

    combo.setSelectedId (1, juce::dontSendNotification);
    window->selectNextProgram();
    EXPECT_EQ (processor->programRequests, 2);
    EXPECT_EQ (processor->currentProgram, 2);
    EXPECT_EQ (combo.getSelectedId(), 3);

    window->selectPreviousProgram();
    EXPECT_EQ (processor->currentProgram, 1);
    EXPECT_EQ (combo.getSelectedId(), 2);
}

TEST_F (WindowFixture, ChoosingItemNSetsProgramNMinusOne)
{
    auto window = open (page (sizedTab (0, "0 0 300 100")));
    auto& combo = window->getPresetBar().getComboBox();

    combo.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (processor->currentProgram, 2);
    EXPECT_EQ (processor->programRequests, 1);

    // No selected item asks for nothing.
    combo.setSelectedId (0, juce::sendNotificationSync);
    EXPECT_EQ (processor->programRequests, 1);
}

// A musician picks the preset the box shows to get its sound back after edits: a pick from the
// menu asks the processor for the program picked, the one shown or another.
TEST_F (WindowFixture, PickingTheProgramShownAsksForItAgain)
{
    auto window = open (page (sizedTab (0, "0 0 300 100")));
    auto& combo = window->getPresetBar().getComboBox();
    ASSERT_EQ (combo.getSelectedId(), 1);

    for (const int id : { 1, 3, 3 })
    {
        SCOPED_TRACE (id);
        const int requests = processor->programRequests;
        combo.pick (id);
        ASSERT_TRUE (testsupport::pumpPosted());
        EXPECT_EQ (processor->programRequests, requests + 1);
        EXPECT_EQ (processor->currentProgram, id - 1);
        EXPECT_EQ (combo.getSelectedId(), id);
    }
}

TEST_F (WindowFixture, WithoutProgramsTheBoxIsEmptyAndSaysSo)
{
    processor->programs = 0;
    auto window = open (page (sizedTab (0, "0 0 300 100")));
    auto& combo = window->getPresetBar().getComboBox();
    EXPECT_EQ (combo.getNumItems(), 0);
    EXPECT_EQ (combo.getTextWhenNoChoicesAvailable(), "(no presets available)");

    window->selectNextProgram();
    window->selectPreviousProgram();
    EXPECT_EQ (processor->programRequests, 0);
}

TEST_F (WindowFixture, AProgramChangeOfTheProcessorRefreshesThePresetBar)
{
    auto window = open (page (sizedTab (0, "0 0 300 100")));
    auto& combo = window->getPresetBar().getComboBox();

    // Announced from a host thread: the box follows at the adapter's next tick.
    processor->currentProgram = 2;
    onOtherThread ([this] { processor->updateHostDisplay(); });
    EXPECT_EQ (combo.getSelectedId(), 1);
    window->getAdapter().deliverProcessorChanges();
    EXPECT_EQ (combo.getSelectedId(), 3);
}

TEST_F (WindowFixture, ClosingDropsTheProcessorChangesNotDeliveredYet)
{
    struct Counting : PluginWrapperListener
    {
        int calls = 0;
        void parameterChanged (PluginWrapper*, int, float, float) override { ++calls; }
        void processorChangedOnUIThread (PluginWrapper*) override { ++calls; }
    } counting;

    auto window = open (page (sizedTab (0, "0 0 300 100")));
    window->getAdapter().listeners.addListener (&counting);
    onOtherThread (
        [this]
        {
            processor->updateHostDisplay();
            processor->parameter (0).setValueNotifyingHost (0.9f);
        });
    window.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (3 * ProcessorAdapter::deliveryIntervalMs);
    queues.drainAll();

    EXPECT_EQ (counting.calls, 0);
    EXPECT_FLOAT_EQ (processor->parameter (0).getValue(), 0.9f);
}

TEST_F (WindowFixture, TheInstalledFactoryBuildsTheWindow)
{
    auto instance = std::static_pointer_cast<juce::AudioPluginInstance> (processor);
    std::unique_ptr<juce::AudioProcessorEditor> editor (
        createSynthWrapperEditor (queues, instance, page (sizedTab (0, "0 0 200 80")), 1.0f));
    ASSERT_NE (dynamic_cast<AudioProcessorEditorSynthWrappers*> (editor.get()), nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 200, 115));
}

namespace
{
struct FocusableChild : juce::Component, TouchHWFocusable
{
};

juce::Colour backgroundDrawnBy (AudioProcessorEditorSynthWrappers& window)
{
    juce::Image image (juce::Image::ARGB, window.getWidth(), window.getHeight(), true);
    juce::Graphics g (image);
    window.paintEntireComponent (g, true);
    return image.getPixelAt (1, 1);
}
} // namespace

// Two instances' editors open in one process: each keeps its own hardware focus owner and its
// own look-and-feel, and closing one leaves the other's.
TEST_F (WindowFixture, TwoEditorsKeepTheirOwnFocusAndColours)
{
    const auto file = page (sizedTab (0, "0 0 300 100"));
    auto first = open (file);
    auto second = open (file);
    FocusableChild inFirst, inSecond;
    first->addAndMakeVisible (inFirst);
    second->addAndMakeVisible (inSecond);

    inFirst.grabHWFocus();
    inSecond.grabHWFocus();
    EXPECT_TRUE (inFirst.hasHWFocus());
    EXPECT_TRUE (inSecond.hasHWFocus());
    EXPECT_EQ (first->getHWFocusOwner(), &inFirst);
    EXPECT_EQ (second->getHWFocusOwner(), &inSecond);

    auto* firstLook = dynamic_cast<TlxSimpleLookAndFeel*> (&first->getLookAndFeel());
    auto* secondLook = dynamic_cast<TlxSimpleLookAndFeel*> (&second->getLookAndFeel());
    ASSERT_NE (firstLook, nullptr);
    ASSERT_NE (secondLook, nullptr);
    EXPECT_NE (firstLook, secondLook);
    const auto secondGrey = secondLook->paletteColour (17);
    firstLook->setPaletteTint ({ 0.1f, 0.8f });
    EXPECT_NE (firstLook->paletteColour (17), secondGrey);
    EXPECT_EQ (secondLook->paletteColour (17), secondGrey);

    const auto secondBackground = backgroundDrawnBy (*second);
    first->removeChildComponent (&inFirst);
    first.reset();
    EXPECT_TRUE (inSecond.hasHWFocus());
    EXPECT_EQ (backgroundDrawnBy (*second), secondBackground);
    EXPECT_EQ (secondBackground.getARGB(), 0xFF2D2F33u);
}
