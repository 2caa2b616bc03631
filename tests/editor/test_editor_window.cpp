#include "datamodel/TestProcessor.h"

#include "editor/EditorWindow.h"

#include "PageTestUtilities.h"

#include <gtest/gtest.h>

#include <atomic>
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

TEST_F (WindowFixture, AnUnreadablePageLeavesOnlyThePresetStrip)
{
    auto window = open (temp.folder.getChildFile ("missing.json"));
    EXPECT_EQ (window->getWidth(), 0);
    EXPECT_EQ (window->getHeight(), 35);
    EXPECT_EQ (window->getPresetBar().getBounds(), juce::Rectangle<int> (-150, 3, 300, 30));

    auto garbage = open (temp.writeRaw ("broken.json", "{ not json"));
    EXPECT_EQ (garbage->getBounds(), juce::Rectangle<int> (0, 0, 0, 35));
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

    // Announced from a host thread: the box follows once the message queue has run.
    processor->currentProgram = 2;
    onOtherThread ([this] { processor->updateHostDisplay(); });
    EXPECT_EQ (combo.getSelectedId(), 1);
    onOtherThread ([this] { queues.drainAudioQueue(); });
    queues.drainAll();
    EXPECT_EQ (combo.getSelectedId(), 3);
}

TEST_F (WindowFixture, ClosingWaitsForARunningAdapterTask)
{
    struct Blocking : PluginWrapperListener
    {
        std::atomic<bool> entered { false }, release { false };
        void processorChangedOnAudioThread (PluginWrapper*) override
        {
            entered = true;
            while (! release)
                std::this_thread::yield();
        }
    } blocking;

    auto window = open (page (sizedTab (0, "0 0 300 100")));
    window->getAdapter().listeners.addListener (&blocking);
    onOtherThread ([this] { processor->updateHostDisplay(); });
    std::thread audio ([this] { queues.drainAudioQueue(); });
    while (! blocking.entered)
        std::this_thread::yield();

    std::thread releaser (
        [&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            blocking.release = true;
        });
    window.reset();
    EXPECT_TRUE (blocking.release) << "the window closed while an adapter task was still running";
    audio.join();
    releaser.join();
}

TEST_F (WindowFixture, ClosingDropsTheAdapterTasksStillQueued)
{
    struct Counting : PluginWrapperListener
    {
        std::atomic<int> calls { 0 };
        void processorChangedOnAudioThread (PluginWrapper*) override { ++calls; }
        void processorChangedOnUIThread (PluginWrapper*) override { ++calls; }
    } counting;

    // Another object's task holds the audio thread, so the adapter's tasks wait behind it.
    struct Poster : LifetimeAwareAudioThreadEnqueuer<>
    {
        using LifetimeAwareAudioThreadEnqueuer::LifetimeAwareAudioThreadEnqueuer;
    } poster (queues);
    std::atomic<bool> entered { false }, release { false };
    poster.postToAudioThread (
        [&]
        {
            entered = true;
            while (! release)
                std::this_thread::yield();
        });

    auto window = open (page (sizedTab (0, "0 0 300 100")));
    window->getAdapter().listeners.addListener (&counting);
    onOtherThread ([this] { processor->updateHostDisplay(); });
    onOtherThread ([this] { processor->updateHostDisplay(); });
    EXPECT_EQ (window->getAdapter().getNumPendingTasks(), 4);

    std::thread audio ([this] { queues.drainAudioQueue(); });
    while (! entered)
        std::this_thread::yield();
    window.reset();
    release = true;
    audio.join();
    queues.drainAll();

    EXPECT_EQ (counting.calls, 0);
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
