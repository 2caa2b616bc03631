// The built VST3 bundle's editor, hosted as a host does it: audio blocks on a thread of their
// own, the editor in a real top-level window on a private X display, looked at through X
// screenshots and worked with real X pointer events. What the window must look like comes from
// the skin's page files (tests/plugin/PageExpectations.h) and from reviewed reference images
// (tests/plugin/references, changed only by tools/update-editor-references.sh).
#include "tests/plugin/CapturedStderr.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/PageExpectations.h"
#include "tests/plugin/StateChunk.h"
#include "tests/plugin/XWindowTools.h"
#include "tools/host/PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace orrinvale::host;

namespace
{
auto* const demoHome =
    static_cast<audiochecks::DemoHomeEnvironment*> (::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment()));

juce::File screenshotFolder()
{
    const juce::File folder (ORRINVALE_EDITOR_SCREENSHOTS);
    folder.createDirectory();
    return folder;
}

juce::File referenceFile (const juce::String& name) { return juce::File (ORRINVALE_EDITOR_REFERENCES).getChildFile (name + ".png"); }

// Saves a screenshot for review under its name and tells where.
juce::File keep (const juce::File& shot, const juce::String& name)
{
    const auto kept = screenshotFolder().getChildFile (name + ".png");
    shot.copyFileTo (kept);
    std::cout << "screenshot: " << kept.getFullPathName() << std::endl;
    return kept;
}

void keep (const juce::Image& shot, const juce::String& name)
{
    const auto kept = screenshotFolder().getChildFile (name + ".png");
    kept.deleteFile();
    juce::FileOutputStream out (kept);
    juce::PNGImageFormat().writeImageToStream (shot, out);
    std::cout << "screenshot: " << kept.getFullPathName() << std::endl;
}

void pump (int ms) { xwindow::pump (ms); }

using xwindow::pumpUntil;

// The whole screen once the tooltip the pointer asked for is drawn: its window (new among the
// `known` top-level windows) mapped and its area changed from `before`.
// A screenshot of the whole screen once the tooltip window that appeared has been drawn, and what
// changed inside that window: the editor beside it may still be drawing (a content load's progress
// bar), which is no part of the tooltip.
struct TooltipShot
{
    juce::Image screen;
    juce::Rectangle<int> changed;
};

TooltipShot shootTooltip (const juce::Array<unsigned long>& known, const juce::Image& before)
{
    const auto tip = xwindow::waitForNewTopLevel (known);
    EXPECT_NE (tip, 0u) << "no tooltip window appeared";
    const auto area = xwindow::serverGeometry (tip);
    TooltipShot shot;
    EXPECT_TRUE (pumpUntil (
        [&]
        {
            const auto file = juce::File::createTempFile (".png");
            xwindow::run ({ "import", "-window", "root", "png:" + file.getFullPathName() });
            shot.screen = juce::ImageFileFormat::loadFrom (file).convertedToFormat (juce::Image::ARGB);
            file.deleteFile();
            return tip == 0 || (shot.screen.isValid() && xwindow::differingPixels (before, shot.screen, area, 8) > 0);
        }))
        << "the tooltip was never drawn";

    const auto inside = area.getIntersection (shot.screen.getBounds()).getIntersection (before.getBounds());
    for (int y = inside.getY(); y < inside.getBottom(); ++y)
        for (int x = inside.getX(); x < inside.getRight(); ++x)
            if (xwindow::channelDistance (before.getPixelAt (x, y), shot.screen.getPixelAt (x, y)) > 8)
                shot.changed = shot.changed.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : shot.changed.getUnion ({ x, y, 1, 1 });
    return shot;
}

// A home holding the demo content and the skin, laid out as the setup installs them; with
// `touchOnly` the skin folder keeps only the touch page, so that it is the one drawn.
class PrivateHome
{
public:
    PrivateHome (const juce::File& skinSource, bool touchOnly)
    {
        root =
            juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orrinvale-editor-" + juce::Uuid().toDashedString());
        const auto demo = juce::File (ORRINVALE_DEMO_HOME).getChildFile ("Synths").getChildFile ("Orrinvale");
        const auto instrument = root.getChildFile ("Synths").getChildFile ("Orrinvale");
        EXPECT_TRUE (instrument.createDirectory().wasOk());
        for (const auto& child : demo.findChildFiles (juce::File::findFilesAndDirectories, false))
        {
            if (child.getFileName() != skinFolderName)
            {
                EXPECT_TRUE (child.createSymbolicLink (instrument.getChildFile (child.getFileName()), true));
            }
        }
        skin = instrument.getChildFile (skinFolderName);
        EXPECT_TRUE (skinSource.copyDirectoryTo (skin));
        if (touchOnly)
        {
            EXPECT_TRUE (skin.getChildFile ("GUI-Popout.json").deleteFile());
        }
        demoHome->setHomeSetting (root.getFullPathName());
    }

    ~PrivateHome()
    {
        demoHome->setHomeSetting (ORRINVALE_DEMO_HOME);
        root.deleteRecursively (false);
    }

    static constexpr const char* skinFolderName = "Plugin Skins";
    juce::File root, skin;
};

// A host's audio thread: a block of 512 frames about every 10 ms, no notes.
class HostAudio
{
public:
    explicit HostAudio (juce::AudioProcessor& p) : processor (p)
    {
        processor.prepareToPlay (48000.0, 512);
        thread = std::thread ([this] { run(); });
    }

    ~HostAudio()
    {
        running = false;
        thread.join();
        processor.releaseResources();
    }

    // Lets the message loop run until the audio thread has rendered n more blocks.
    bool waitForBlocks (int n, int timeoutMs = testsupport::hangLimitMs)
    {
        const int target = blocks.load() + n;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (blocks.load() < target && juce::Time::getMillisecondCounter() < end)
            pump (10);
        return blocks.load() >= target;
    }

private:
    void run()
    {
        const int channels = std::max ({ 2, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels() });
        juce::AudioBuffer<float> buffer (channels, 512);
        juce::MidiBuffer midi;
        while (running.load())
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

// The host's top-level window around the editor (the window manager draws the frame).
class HostWindow final : public juce::DocumentWindow
{
public:
    HostWindow (juce::AudioProcessorEditor* editor, juce::Point<int> topLeft)
        : DocumentWindow ("Orrinvale editor under test", juce::Colours::black, 0, false)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (editor, true);
        setTopLeftPosition (topLeft);
        xwindow::showOnDesktop (*this);
    }

    void closeButtonPressed() override {}
};

// Counts what the host's parameter listener hears of one parameter.
struct HeardChanges final : juce::AudioProcessorListener
{
    explicit HeardChanges (int i) : index (i) {}
    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float v) override
    {
        if (i == index)
        {
            ++count;
            last = v;
        }
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    const int index;
    std::atomic<int> count { 0 };
    std::atomic<float> last { -1.0f };
};

// One hosted instrument with its editor open in a real window.
struct EditorSession
{
    std::unique_ptr<PrivateHome> home;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<HostAudio> audio;
    std::unique_ptr<HostWindow> window;
    unsigned long windowId = 0;
    bool raised = false; // shots are then meant to show it above every other window
    juce::Image settled; // the window as it first settled, the pointer away
    juce::File pageFile;
    float scale = 1.0f;
    pageexpect::PageLayout layout;
    PluginLoader loader;

    ~EditorSession()
    {
        window.reset(); // the editor goes first, as a host closes it
        pump (50);
        audio.reset();
        instance.reset();
        home.reset();
    }

    // The pointer rests on the strip's corner, where nothing reacts to hovering.
    void pointerAway() { xwindow::pointerTo (windowId, { 1, 1 }); }

    // Above any other window, so that what is shot or clicked is this one's. What another window
    // covered is drawn again in the editor's own time: shots after a raise wait for what they
    // look for (shootOnceLike, shootWhen).
    void raise()
    {
        EXPECT_TRUE (xwindow::raise (windowId)) << "the window did not come to the top";
        raised = true;
    }

    // A screenshot, kept for review under its name when it has one. The window manager may still
    // restack a window it saw clicked a moment ago (late under load), after our raise was served,
    // and a tooltip shown over the window goes only once the editor has heard the pointer leave:
    // a shot counts only when no other window stood above both before and after it (a window
    // raised is raised again meanwhile), up to the hang limit.
    juce::Image shoot (const juce::String& name = {})
    {
        juce::String error;
        const juce::TemporaryFile file (".png");
        juce::Image image;
        const bool alone = pumpUntil (
            [&]
            {
                if (! xwindow::isOnTop (windowId))
                {
                    if (raised)
                        xwindow::raise (windowId);
                    return false;
                }
                image = xwindow::capture (windowId, file.getFile(), error);
                return ! image.isValid() || xwindow::isOnTop (windowId);
            });
        EXPECT_TRUE (alone) << "another window stays above the editor's: "
                            << xwindow::run ({ "xwininfo", "-id", xwindow::hexId (xwindow::viewableTopLevels().getFirst()) }).output;
        EXPECT_TRUE (image.isValid()) << error;
        if (image.isValid() && name.isNotEmpty())
            keep (file.getFile(), name);
        return image;
    }

    // A screenshot once it shows what `looksRight` asks of it, up to the hang limit (the last one
    // taken then, for the test to report on); kept under its name when it has one.
    template <typename Condition>
    juce::Image shootWhen (Condition&& looksRight, const juce::String& name = {})
    {
        juce::Image image;
        pumpUntil (
            [&]
            {
                image = shoot();
                return image.isValid() && looksRight (image);
            });
        if (image.isValid() && name.isNotEmpty())
            keep (image, name);
        return image;
    }

    // A screenshot once the window looks as it did in `before`: after a raise or the close of a
    // window that covered it, once the editor has drawn again what was covered.
    juce::Image shootOnceLike (const juce::Image& before, const juce::String& name = {})
    {
        return shootWhen ([&] (const juce::Image& shot) { return xwindow::differingPixels (before, shot, before.getBounds(), 24) == 0; },
                          name);
    }

    // A screenshot once the window has settled: two shots in a row agree, and the condition holds.
    template <typename Condition>
    juce::Image shootSettled (Condition&& looksRight, const juce::String& name = {})
    {
        auto previous = shoot();
        juce::Image image;
        EXPECT_TRUE (pumpUntil (
            [&]
            {
                image = shoot();
                const bool same = image.isValid() && previous.isValid()
                                  && xwindow::differingPixels (previous, image, image.getBounds(), 0) == 0 && looksRight (image);
                previous = image;
                return same;
            }))
            << "the window does not settle";
        if (image.isValid() && name.isNotEmpty())
            keep (image, name);
        return image;
    }

    std::vector<float> processorValues()
    {
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        return statechunk::payloadValues (state);
    }

    int processorProgram()
    {
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        return statechunk::programIndex (state);
    }
};

// The widgets that show a parameter (bound by name or by number) on the page.
juce::StringArray namesOf (const juce::String& name, int index)
{
    return { "Parameter/Named/" + name, "Parameter " + juce::String (index) };
}

// The knob of the widget that shows Cutoff on the page (null where there is none).
const pageexpect::Widget* cutoffKnob (const pageexpect::PageLayout& layout)
{
    const auto* cell = pageexpect::widgetBinding (layout, namesOf ("Cutoff", 9));
    return cell != nullptr ? pageexpect::findInside (layout, *cell, { "GuiKnob" }) : nullptr;
}

// Everything the page files say of a screenshot of the whole window.
void expectDrawnAsThePageSays (const juce::Image& shot, const pageexpect::PageLayout& layout)
{
    EXPECT_EQ (pageexpect::differencesFromThePage (shot, layout), "");
}

void expectLikeReference (const juce::Image& shot, const juce::String& name)
{
    const auto reference = referenceFile (name);
    const auto image = juce::ImageFileFormat::loadFrom (reference).convertedToFormat (juce::Image::ARGB);
    const auto difference = xwindow::compareWithReference (shot, image);
    EXPECT_TRUE (difference.isEmpty()) << name << ": " << difference << "; reference " << reference.getFullPathName()
                                       << ". Review the screenshot and run tools/update-editor-references.sh " << name
                                       << " when the change is meant.";
}

class OrrinvaleEditorWindow : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (xwindow::haveDisplay()) << "window tests run inside tools/with-display.sh"; }

    // Two instances' editors, in windows that overlap on the screen.
    void openTwo (EditorSession& first, EditorSession& second)
    {
        open (first, false);
        if (! HasFatalFailure())
            open (second, false, { 270, 200 });
    }

    // Loads the bundle in a home with the skin, starts the audio thread, opens the editor in a
    // window and waits until the X server shows it.
    void open (EditorSession& s, bool touchOnly, juce::Point<int> topLeft = { 20, 20 })
    {
        s.home = std::make_unique<PrivateHome> (juce::File (ORRINVALE_SKIN_FOLDER), touchOnly);
        ASSERT_NE (s.home, nullptr);
        s.pageFile = s.home->skin.getChildFile (touchOnly ? "TUI.json" : "GUI-Popout.json");
        s.scale = touchOnly ? 0.57f : 1.0f;
        ASSERT_TRUE (s.pageFile.existsAsFile()) << s.pageFile.getFullPathName();
        s.layout = pageexpect::computeLayout (s.pageFile, s.scale);

        juce::String error;
        s.instance = s.loader.load (juce::File (ORRINVALE_VST3), 48000.0, 512, error);
        ASSERT_NE (s.instance, nullptr) << error;
        s.audio = std::make_unique<HostAudio> (*s.instance);
        ASSERT_TRUE (pumpUntil ([&] { return s.instance->hasEditor(); }))
            << "the plug-in finds no page in " << s.home->skin.getFullPathName();
        auto* editor = s.instance->createEditorIfNeeded();
        ASSERT_NE (editor, nullptr) << "the plug-in has a page but created no editor";
        s.window = std::make_unique<HostWindow> (editor, topLeft);
        s.windowId = xwindow::windowIdOf (*s.window);
        ASSERT_NE (s.windowId, 0u);
        ASSERT_TRUE (xwindow::waitUntilViewable (s.windowId));
        EXPECT_TRUE (xwindow::findWindowsNamed ("Orrinvale editor under test").contains (s.windowId));
        s.pointerAway();
        // The first paint, then the images the page loads in the background: wait for the page
        // and for two screenshots in a row to agree. Before its first paint the editor shows the
        // host's background, and two screenshots of that agree as well.
        s.settled =
            s.shootSettled ([&] (const juce::Image& shot) { return pageexpect::differencesFromThePage (shot, s.layout).isEmpty(); });
        expectDrawnAsThePageSays (s.settled, s.layout);
    }
};

TEST_F (OrrinvaleEditorWindow, PopoutPageAtFullScale)
{
    EditorSession s;
    open (s, false);
    if (HasFatalFailure())
        return;
    const auto server = xwindow::serverGeometry (s.windowId);
    EXPECT_EQ (server.getWidth(), s.layout.windowWidth);
    EXPECT_EQ (server.getHeight(), s.layout.windowHeight);
    const auto shot = s.shoot ("popout");
    ASSERT_TRUE (shot.isValid());
    expectDrawnAsThePageSays (shot, s.layout);
    expectLikeReference (shot, "popout");
}

TEST_F (OrrinvaleEditorWindow, TouchPageAtReducedScale)
{
    EditorSession s;
    open (s, true);
    if (HasFatalFailure())
        return;
    const auto shot = s.shoot ("touch");
    ASSERT_TRUE (shot.isValid());
    expectDrawnAsThePageSays (shot, s.layout);
    expectLikeReference (shot, "touch");
}

TEST_F (OrrinvaleEditorWindow, DraggingCutoffReachesProcessorAndHost)
{
    EditorSession s;
    open (s, false);
    if (HasFatalFailure())
        return;
    constexpr int cutoff = 9;
    const auto* cell = pageexpect::widgetBinding (s.layout, namesOf ("Cutoff", cutoff));
    ASSERT_NE (cell, nullptr) << "no widget on the page is bound to \"Cutoff\"";
    // The knob itself when the widget is a group around one.
    const auto* knob = pageexpect::findInside (s.layout, *cell, { "GuiKnob", "Knob", "Slider", "EditNumberSlider" });
    if (knob == nullptr)
        knob = cell;
    auto& parameters = s.instance->getParameters();
    ASSERT_GT (parameters.size(), cutoff);
    ASSERT_EQ (parameters[cutoff]->getName (64), "Cutoff");

    HeardChanges heard (cutoff);
    s.instance->addListener (&heard);
    const float hostBefore = parameters[cutoff]->getValue();
    const float processorBefore = s.processorValues().at (cutoff);

    // From the middle of the knob, by about its own height, up or down to where there is room.
    const auto centre = knob->region.getCentre();
    const int distance = std::max (30, knob->region.getHeight()) * (hostBefore > 0.5f ? 1 : -1);
    EXPECT_TRUE (xwindow::drag (s.windowId, centre, centre + juce::Point<int> (0, distance)));
    // The next gesture waits until the editor has had this one: released, the knob puts the
    // pointer back on itself, which would otherwise land after the pointer went away.
    EXPECT_TRUE (pumpUntil ([&] { return heard.count.load() > 0; })) << "the host's parameter listener heard nothing";
    s.pointerAway();
    EXPECT_TRUE (s.audio->waitForBlocks (4));
    EXPECT_TRUE (pumpUntil ([&] { return s.processorValues().at (cutoff) != processorBefore; }));

    const float hostAfter = parameters[cutoff]->getValue();
    const float processorAfter = s.processorValues().at (cutoff);
    s.instance->removeListener (&heard);
    EXPECT_NE (hostAfter, hostBefore) << "the host's value did not move";
    EXPECT_NE (processorAfter, processorBefore) << "the processor's value did not move";
    EXPECT_NEAR (processorAfter, hostAfter, 1.0e-4f);
    EXPECT_GT (heard.count.load(), 0) << "the host's parameter listener heard nothing";
    EXPECT_NEAR (heard.last.load(), hostAfter, 1.0e-4f);
    s.shoot ("popout-after-cutoff-drag");
}

TEST_F (OrrinvaleEditorWindow, HoveringAKnobShowsItsValueInATooltip)
{
    EditorSession s;
    open (s, false);
    if (HasFatalFailure())
        return;
    const auto* knob = cutoffKnob (s.layout);
    ASSERT_NE (knob, nullptr) << "no Cutoff widget with a knob on the page";

    // The tooltip is a window of its own on the desktop: look at the whole screen.
    auto shootScreen = []
    {
        const auto file = juce::File::createTempFile (".png");
        const auto result = xwindow::run ({ "import", "-window", "root", "png:" + file.getFullPathName() });
        auto image = juce::ImageFileFormat::loadFrom (file).convertedToFormat (juce::Image::ARGB);
        EXPECT_TRUE (image.isValid()) << result.output;
        file.deleteFile();
        return image;
    };
    const auto before = shootScreen();
    ASSERT_TRUE (before.isValid());
    const auto known = xwindow::viewableTopLevels();
    ASSERT_TRUE (xwindow::pointerTo (s.windowId, knob->region.getCentre()));
    const auto [after, changed] = shootTooltip (known, before);
    s.pointerAway();
    ASSERT_TRUE (after.isValid());
    keep (after, "popout-knob-tooltip");
    ASSERT_FALSE (changed.isEmpty()) << "no tooltip appeared";
    EXPECT_LT (changed.getHeight(), 40) << changed.toString();

    // A light box with the value text in dark strokes on it.
    const auto inside = changed.reduced (1);
    EXPECT_GT (xwindow::shareOfColour (after, inside, juce::Colour (0xfffcf9eb), 8), 0.5) << changed.toString();
    const int dark = inside.getWidth() * inside.getHeight() - xwindow::pixelsDifferingFrom (after, inside, juce::Colours::black, 120);
    EXPECT_GT (dark, 10) << "the tooltip shows no text";
    EXPECT_LT (dark, inside.getWidth() * inside.getHeight() / 2) << "the tooltip is a dark box";
}

// A knob's value tooltip is a window of its own on the desktop, above every other: it goes with
// the editor however the host ends the editor's showing with the pointer resting on the knob
// (a window closed from the keyboard): the host hides its window and keeps the editor, or closes
// the editor. Nothing moves the pointer, so the knob hears of no exit.
TEST_F (OrrinvaleEditorWindow, AKnobsTooltipGoesWithTheEditorHoweverTheHostEndsIt)
{
    struct Case
    {
        const char* name;
        bool editorKept;
    };
    for (const auto& c : { Case { "the host hides its window", true }, Case { "the host closes the editor", false } })
    {
        SCOPED_TRACE (c.name);
        EditorSession s;
        open (s, false);
        if (HasFatalFailure())
            return;
        const auto* knob = cutoffKnob (s.layout);
        ASSERT_NE (knob, nullptr) << "no Cutoff widget with a knob on the page";

        const auto known = xwindow::viewableTopLevels();
        ASSERT_TRUE (xwindow::pointerTo (s.windowId, knob->region.getCentre()));
        const auto tip = xwindow::waitForNewTopLevel (known);
        ASSERT_NE (tip, 0u) << "hovering the knob showed no tooltip";

        if (c.editorKept)
            s.window->setVisible (false);
        else
            s.window.reset();
        EXPECT_TRUE (xwindow::waitUntilGone (tip)) << "the tooltip stayed on the desktop";
    }
}

TEST_F (OrrinvaleEditorWindow, TapeSetByTheHostShowsOnItsWidget)
{
    EditorSession s;
    open (s, false);
    if (HasFatalFailure())
        return;
    constexpr int tapeIndex = 0;
    const auto widgets = pageexpect::widgetsShowing (s.layout, namesOf ("Tape", tapeIndex));
    ASSERT_FALSE (widgets.empty()) << "no widget on the page shows \"Tape\"";
    auto* tape = findParameter (*s.instance, "Tape");
    ASSERT_NE (tape, nullptr);

    // The normalised value whose text is "Flute", asked of the plug-in without setting it.
    float flute = -1.0f;
    const int steps = tape->getNumSteps() > 1 && tape->getNumSteps() <= 4096 ? tape->getNumSteps() : 1001;
    for (int i = 0; i < steps && flute < 0.0f; ++i)
        if (tape->getText ((float) i / (float) (steps - 1), 64).trim() == "Flute")
            flute = (float) i / (float) (steps - 1);
    ASSERT_GE (flute, 0.0f) << "\"Tape\" has no value shown as \"Flute\"";
    ASSERT_NE (tape->getCurrentValueAsText().trim(), "Flute") << "the test needs another tape to start from";

    // Every widget showing "Tape" is to look as in the reviewed picture of the window showing
    // "Flute". The loop runs in 10 ms steps with a screenshot between them; how long that took is
    // told, not judged (a loaded machine gives the loop less time).
    const auto reference = juce::ImageFileFormat::loadFrom (referenceFile ("popout-flute")).convertedToFormat (juce::Image::ARGB);
    ASSERT_TRUE (reference.isValid()) << "missing reference " << referenceFile ("popout-flute").getFullPathName();
    auto showsFlute = [&] (const juce::Image& shot, const pageexpect::Widget& w)
    { return xwindow::differingPixels (shot, reference, w.region, 24) <= w.region.getWidth() * w.region.getHeight() / 50; };

    const auto before = s.shoot ("popout-before-flute");
    ASSERT_TRUE (before.isValid());
    for (const auto* w : widgets)
        ASSERT_FALSE (showsFlute (before, *w)) << w->name << " looks as with \"Flute\" before the change";

    tape->setValueNotifyingHost (flute);
    juce::Image after;
    int loopMs = 0;
    bool allShowFlute = false;
    pumpUntil (
        [&]
        {
            pump (10);
            loopMs += 10;
            after = s.shoot();
            allShowFlute =
                after.isValid() && std::all_of (widgets.begin(), widgets.end(), [&] (const auto* w) { return showsFlute (after, *w); });
            return allShowFlute;
        });
    ASSERT_TRUE (after.isValid());
    keep (after, "popout-flute");
    for (const auto* w : widgets)
    {
        EXPECT_GT (xwindow::differingPixels (before, after, w->region, 24), 0)
            << w->name << " at " << w->region.toString() << " did not change";
        EXPECT_TRUE (showsFlute (after, *w)) << w->name << " at " << w->region.toString()
                                             << " does not show what the reviewed picture with \"Flute\" shows after " << loopMs
                                             << " ms of message-loop time";
    }
    std::cout << "\"Flute\" shown after " << loopMs << " ms of message-loop time" << std::endl;
}

TEST_F (OrrinvaleEditorWindow, PresetBarButtonsChangeTheProgram)
{
    EditorSession s;
    open (s, false);
    if (HasFatalFailure())
        return;
    ASSERT_GT (s.instance->getNumPrograms(), 1);
    const auto bar = s.layout.presetBar.translated (0, 0);
    // The step buttons: the bar's first 18 pixels, back above, forward below.
    const juce::Point<int> back (bar.getX() + 9, bar.getY() + bar.getHeight() / 4);
    const juce::Point<int> forward (bar.getX() + 9, bar.getY() + bar.getHeight() * 3 / 4);
    const int start = s.processorProgram();
    ASSERT_GE (start, 0);
    const auto first = s.shoot ("popout-program-start");

    auto step = [&s] (juce::Point<int> p, int expected)
    {
        EXPECT_TRUE (xwindow::click (s.windowId, p));
        s.pointerAway();
        EXPECT_TRUE (s.audio->waitForBlocks (4));
        EXPECT_TRUE (pumpUntil ([&] { return s.processorProgram() == expected && s.instance->getCurrentProgram() == expected; }));
        pump (200); // past the instrument's minimum time between program changes
    };

    // The combo box refreshes on the message thread in its own time: the bar is shot (and kept
    // for review) until it shows what is expected, up to the hang limit.
    const auto barDiffers = [&] (const juce::String& name) { return xwindow::differingPixels (first, s.shoot (name), bar, 24); };

    step (forward, start + 1);
    EXPECT_EQ (s.processorProgram(), start + 1);
    EXPECT_EQ (s.instance->getCurrentProgram(), start + 1);
    EXPECT_TRUE (pumpUntil ([&] { return barDiffers ("popout-program-next") > 0; })) << "the combo box still shows the old program";

    step (back, start);
    EXPECT_EQ (s.processorProgram(), start);
    EXPECT_EQ (s.instance->getCurrentProgram(), start);
    EXPECT_TRUE (pumpUntil ([&] { return barDiffers ("popout-program-back") == 0; }))
        << "the combo box does not show the first program again";

    if (start == 0)
    {
        step (back, 0); // nothing before the first program
        EXPECT_EQ (s.processorProgram(), 0);
    }
}

// The preset menu as a user works it: a click on the preset bar's box opens it, hovering a
// category opens its list, and a click on a preset there loads it. The menu's levels follow the
// program names the host sees ("Group-Category-Name", as the preset files are named: a dash
// only ever separates), each entry in order of first use.
// Every program is picked once through its categories, the last first, so that each pick
// changes the program.
TEST_F (OrrinvaleEditorWindow, PresetMenuOpensEveryCategoryAndLoadsThePick)
{
    EditorSession s;
    open (s, false);
    if (HasFatalFailure())
        return;
    const int count = s.instance->getNumPrograms();
    ASSERT_GT (count, 1);
    std::vector<juce::StringArray> paths;
    for (int i = 0; i < count; ++i)
    {
        auto path = juce::StringArray::fromTokens (s.instance->getProgramName (i), "-", "");
        path.trim();
        path.removeEmptyStrings();
        paths.push_back (path);
    }
    ASSERT_GT (paths.front().size(), 1) << "the demo programs are to lie in categories: " << s.instance->getProgramName (0);
    ASSERT_NE (s.processorProgram(), count - 1) << "the test needs another program to start from";

    // The row of an entry among those below the path's first `depth` parts.
    auto rowOf = [&paths] (const juce::StringArray& path, int depth)
    {
        juce::StringArray entries;
        for (const auto& other : paths)
        {
            bool below = other.size() > depth;
            for (int d = 0; below && d < depth; ++d)
                below = other[d] == path[d];
            if (below)
                entries.addIfNotAlreadyThere (other[depth]);
        }
        return entries.indexOf (path[depth]);
    };
    // The centre of a row of a menu window: JUCE's 2-pixel border, then items 25 pixels high.
    auto rowCentre = [] (unsigned long menu, int row)
    { return juce::Point<int> (xwindow::serverGeometry (menu).getWidth() / 2, 2 + 25 * row + 12); };

    const auto box = pageexpect::presetBox (s.layout).getCentre();
    for (int program = count - 1; program >= 0; --program)
    {
        const auto& path = paths[(size_t) program];
        SCOPED_TRACE (s.instance->getProgramName (program).toStdString());
        auto known = xwindow::viewableTopLevels();
        ASSERT_TRUE (xwindow::click (s.windowId, box));
        auto menu = xwindow::waitForNewTopLevel (known);
        ASSERT_NE (menu, 0u) << "a click on the preset box opened no menu";
        for (int depth = 0; depth + 1 < path.size(); ++depth)
        {
            ASSERT_TRUE (xwindow::pointerTo (menu, rowCentre (menu, rowOf (path, depth))));
            known.add (menu);
            const auto sub = xwindow::waitForNewTopLevel (known);
            if (sub == 0)
            {
                ADD_FAILURE() << "hovering \"" << path[depth] << "\" opened no list";
                const juce::TemporaryFile screen (".png");
                xwindow::run ({ "import", "-window", "root", "png:" + screen.getFile().getFullPathName() });
                keep (screen.getFile(), "preset-menu-unopened");
                s.pointerAway();
                xwindow::click (s.windowId, { 1, 1 });
                xwindow::waitUntilGone (menu);
                return;
            }
            menu = sub;
        }
        ASSERT_TRUE (xwindow::pointerTo (menu, rowCentre (menu, rowOf (path, path.size() - 1))));
        pump (xwindow::menuClickDelayMs);
        ASSERT_TRUE (xwindow::click (menu, rowCentre (menu, rowOf (path, path.size() - 1))));
        EXPECT_TRUE (xwindow::waitUntilGone (menu)) << "the menu stayed open after the pick";
        s.pointerAway();
        EXPECT_TRUE (s.audio->waitForBlocks (4));
        EXPECT_TRUE (pumpUntil ([&] { return s.processorProgram() == program && s.instance->getCurrentProgram() == program; }))
            << "the program picked did not load: " << s.instance->getCurrentProgram();
        pump (200); // past the instrument's minimum time between program changes
    }
}

// The host closes the editor while one of its menus is open: the menu goes with it, and nothing
// of the editor is left in use (JUCE asserts when a look-and-feel is deleted while a component or
// a menu still uses it).
TEST_F (OrrinvaleEditorWindow, ClosingTheEditorWithAMenuOpenLeavesNothingInUse)
{
    for (const juce::String parameter : { "", "Formant" })
    {
        SCOPED_TRACE (parameter.isEmpty() ? "preset menu" : "page menu");
        EditorSession s;
        open (s, false);
        if (HasFatalFailure())
            return;
        auto at = pageexpect::presetBox (s.layout).getCentre();
        if (parameter.isNotEmpty())
        {
            const auto* box = pageexpect::comboBoxShowing (s.layout, "Parameter/Named/" + parameter);
            ASSERT_NE (box, nullptr) << "no combo box on the page shows " << parameter;
            at = box->region.getCentre();
        }
        const auto known = xwindow::viewableTopLevels();
        ASSERT_TRUE (xwindow::click (s.windowId, at));
        const auto menu = xwindow::waitForNewTopLevel (known);
        ASSERT_NE (menu, 0u) << "the click opened no menu";

        CapturedStderr output;
        s.window.reset();
        EXPECT_TRUE (xwindow::waitUntilGone (menu)) << "the menu outlived the editor";
        testsupport::pumpPosted(); // the plug-in's message loop deletes what the editor left it
        EXPECT_FALSE (output.finish().contains ("JUCE Assertion failure"));
    }
}

// The keys the host's window hears: those the editor leaves to it.
struct HeardKeys final : juce::KeyListener
{
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        keys.add (key);
        return true;
    }

    juce::Array<juce::KeyPress> keys;
};

// The knob and the number below it are dragged and clicked, never typed at: after a drag and a
// click on either, keys typed with the pointer still over it reach the host's window (its
// transport's space bar), which X passes up from the window under the pointer when the editor's
// window does not ask for keys, and the X input focus stays with the host. X delivers keys in
// order, so once the host has heard the space typed last it has heard every key before it.
TEST_F (OrrinvaleEditorWindow, KeysTypedOverWidgetsWithoutKeysReachTheHost)
{
    EditorSession s;
    open (s, false);
    if (HasFatalFailure())
        return;
    const auto* cell = pageexpect::widgetBinding (s.layout, namesOf ("Cutoff", 9));
    ASSERT_NE (cell, nullptr);
    const auto* knob = pageexpect::findInside (s.layout, *cell, { "GuiKnob" });
    const auto* number = pageexpect::findInside (s.layout, *cell, { "EditNumberSlider" });
    ASSERT_NE (knob, nullptr);
    ASSERT_NE (number, nullptr) << "the cutoff cell shows no number";

    const auto editorWindows = xwindow::foreignWindowsIn (s.windowId);
    ASSERT_FALSE (editorWindows.isEmpty()) << "the editor's window is not inside the host's";
    auto editorHasTheKeys = [&] { return editorWindows.contains (xwindow::focusedWindow()); };
    auto describeFocus = []
    {
        const auto id = xwindow::focusedWindow();
        return xwindow::hexId (id) + " " + xwindow::run ({ "xwininfo", "-events", "-id", xwindow::hexId (id) }).output.trim();
    };
    ASSERT_FALSE (editorHasTheKeys()) << describeFocus();

    HeardKeys heard;
    s.window->addKeyListener (&heard);
    HeardChanges heardCutoff (9);
    s.instance->addListener (&heardCutoff);
    const juce::KeyPress space (juce::KeyPress::spaceKey), left (juce::KeyPress::leftKey);
    for (const auto* widget : { knob, number })
    {
        SCOPED_TRACE (widget->type.toStdString());
        const auto centre = widget->region.getCentre();
        const int changesBefore = heardCutoff.count.load();
        EXPECT_TRUE (xwindow::drag (s.windowId, centre, centre + juce::Point<int> (0, 20)));
        EXPECT_TRUE (pumpUntil ([&] { return heardCutoff.count.load() > changesBefore; })) << "the drag moved nothing";
        EXPECT_TRUE (xwindow::click (s.windowId, centre));
        heard.keys.clear();
        EXPECT_TRUE (xwindow::keys ({ "Left", "space" }));
        EXPECT_TRUE (pumpUntil ([&] { return heard.keys.contains (space); }))
            << "a space typed over the widget did not reach the host: " << describeFocus();
        EXPECT_EQ (heard.keys, (juce::Array<juce::KeyPress> { left, space }));
        EXPECT_FALSE (editorHasTheKeys()) << "the editor took the keys from the host: " << describeFocus();
    }
    s.window->removeKeyListener (&heard);
    s.instance->removeListener (&heardCutoff);
}

// Two instances with their editors open at once in one host: working one (a drag, a tooltip)
// changes nothing the other shows or holds, and closing one leaves the other drawing as before
// and responding. The windows overlap on the 1280 x 800 screen, so each is raised before it is
// shot or worked. (Hardware focus and colours per editor are checked in-process.)
TEST_F (OrrinvaleEditorWindow, TwoEditorsOpenAtOnceWorkApart)
{
    auto first = std::make_unique<EditorSession>();
    EditorSession second;
    openTwo (*first, second);
    if (HasFatalFailure())
        return;
    constexpr int cutoff = 9;
    // Copied out of the first session's layout, which goes when the first one closes.
    juce::Rectangle<int> cellRegion, knobRegion;
    {
        const auto* cell = pageexpect::widgetBinding (first->layout, namesOf ("Cutoff", cutoff));
        ASSERT_NE (cell, nullptr);
        const auto* knob = pageexpect::findInside (first->layout, *cell, { "GuiKnob" });
        ASSERT_NE (knob, nullptr);
        cellRegion = cell->region;
        knobRegion = knob->region;
    }
    const auto centre = knobRegion.getCentre();

    auto shootScreen = []
    {
        const auto file = juce::File::createTempFile (".png");
        xwindow::run ({ "import", "-window", "root", "png:" + file.getFullPathName() });
        auto image = juce::ImageFileFormat::loadFrom (file).convertedToFormat (juce::Image::ARGB);
        file.deleteFile();
        return image;
    };

    second.raise();
    const auto secondBefore = second.shootOnceLike (second.settled, "two-second-before");
    expectDrawnAsThePageSays (secondBefore, second.layout);
    expectLikeReference (secondBefore, "popout");
    const auto secondValues = second.processorValues();

    // A tooltip shows beside the knob hovered, in the first editor only.
    first->raise();
    first->pointerAway();
    first->shootOnceLike (first->settled); // drawn again where the second one covered it
    const auto screenBefore = shootScreen();
    const auto known = xwindow::viewableTopLevels();
    ASSERT_TRUE (xwindow::pointerTo (first->windowId, centre));
    const auto [screenHovered, tooltip] = shootTooltip (known, screenBefore);
    first->pointerAway();
    keep (screenHovered, "two-first-tooltip");
    const auto knobOnScreen = knobRegion + xwindow::serverGeometry (first->windowId).getPosition();
    ASSERT_FALSE (tooltip.isEmpty()) << "no tooltip appeared";
    EXPECT_LT (tooltip.getHeight(), 40) << tooltip.toString();
    EXPECT_LT (tooltip.getCentre().getDistanceFrom (knobOnScreen.getCentre()), 200)
        << "a tooltip at " << tooltip.toString() << ", away from the hovered knob at " << knobOnScreen.toString();

    // A drag in the first editor moves the first instance's cutoff alone. It goes in one motion:
    // the second editor is dragged as far in many, which the editor has all had before the host
    // hears of the first step (the message thread waits for the gesture's program).
    HeardChanges heardFirst (cutoff), heardSecond (cutoff);
    first->instance->addListener (&heardFirst);
    second.instance->addListener (&heardSecond);
    const float firstBefore = first->instance->getParameters()[cutoff]->getValue();
    EXPECT_TRUE (xwindow::drag (first->windowId, centre, centre + juce::Point<int> (0, firstBefore > 0.5f ? 40 : -40), 1));
    EXPECT_TRUE (pumpUntil ([&] { return heardFirst.count.load() > 0; })) << "the first editor's drag reached nobody";
    first->pointerAway();
    first->instance->removeListener (&heardFirst);
    EXPECT_NE (first->instance->getParameters()[cutoff]->getValue(), firstBefore);
    const auto firstDragged = first->shoot ("two-first-dragged");

    second.raise();
    EXPECT_EQ (
        xwindow::differingPixels (secondBefore, second.shootOnceLike (secondBefore, "two-second-untouched"), secondBefore.getBounds(), 24),
        0)
        << "the second editor changed while the first one was worked";
    EXPECT_EQ (heardSecond.count.load(), 0);
    EXPECT_EQ (second.processorValues(), secondValues);

    // Each one answers its own knob: a drag in the second moves the second instance's cutoff.
    auto dragMoves = [&] (EditorSession& session)
    {
        session.raise();
        auto& parameter = *session.instance->getParameters()[cutoff];
        const float start = parameter.getValue();
        const float startInState = session.processorValues().at (cutoff);
        EXPECT_TRUE (xwindow::drag (session.windowId, centre, centre + juce::Point<int> (0, start > 0.5f ? 40 : -40)));
        bool moved = pumpUntil ([&] { return parameter.getValue() != start; });
        session.pointerAway();
        moved = moved && pumpUntil ([&] { return session.processorValues().at (cutoff) != startInState; });
        EXPECT_TRUE (moved) << "the editor no longer responds";
        return moved;
    };
    dragMoves (second);
    second.instance->removeListener (&heardSecond);
    // From the same value by the same distance, each instance ends where its own knob was left, in
    // the host's view and its own: the host writes back each step it hears, and the first step's
    // value does not stay.
    EXPECT_TRUE (testsupport::pumpPosted());
    EXPECT_NEAR (second.instance->getParameters()[cutoff]->getValue(), first->instance->getParameters()[cutoff]->getValue(), 1.0e-4f);
    EXPECT_NEAR (second.processorValues().at (cutoff), first->processorValues().at (cutoff), 1.0e-4f);
    // The knob shows its new value once the editor hears it back, and nothing outside its cell
    // changed (the value shown beside the knob while the pointer stood on it is gone once the
    // editor has drawn again where it stood).
    const auto secondWorked = second.shootSettled (
        [&] (const juce::Image& shot)
        {
            const auto everywhere = xwindow::differingPixels (secondBefore, shot, secondBefore.getBounds(), 24);
            return xwindow::differingPixels (secondBefore, shot, knobRegion, 24) > 0
                   && everywhere == xwindow::differingPixels (secondBefore, shot, cellRegion, 24);
        },
        "two-second-worked");
    EXPECT_EQ (xwindow::differingPixels (firstDragged, secondWorked, knobRegion, 24), 0)
        << "the second editor's knob does not show the value the first one shows after the same drag";

    // Closed: the first editor, then its instance. The second draws as before and still works.
    first.reset();
    second.raise();
    second.pointerAway();
    const auto alone = second.shootOnceLike (secondWorked, "two-second-alone");
    ASSERT_TRUE (alone.isValid());
    expectDrawnAsThePageSays (alone, second.layout);
    EXPECT_EQ (xwindow::differingPixels (secondWorked, alone, alone.getBounds(), 24), 0) << "closing the first editor changed the second";
    EXPECT_TRUE (dragMoves (second)) << "closing the first editor stopped the second from responding";
    // The knob shows its new value once the editor hears it back.
    EXPECT_TRUE (pumpUntil ([&] { return xwindow::differingPixels (alone, second.shoot(), knobRegion, 24) > 0; }))
        << "the knob did not redraw";
    second.shoot ("two-second-dragged");
}

// Two instances' editors open at once: the pointer over one reaches that editor's widgets alone,
// whichever of them was worked last, and closing the other takes nothing from it. The value shown
// beside a hovered knob is its own instance's, and stays while the pointer rests there.
TEST_F (OrrinvaleEditorWindow, ThePointerOverOneOfTwoEditorsReachesItsOwnKnob)
{
    auto first = std::make_unique<EditorSession>();
    EditorSession second;
    openTwo (*first, second);
    if (HasFatalFailure())
        return;
    constexpr int cutoff = 9;
    const auto* knob = cutoffKnob (second.layout);
    ASSERT_NE (knob, nullptr);
    const auto centre = knob->region.getCentre();

    // The pointer rests on the knob until the value window beside it shows; then it goes.
    auto valueShownOnHover = [&] (EditorSession& session)
    {
        session.raise();
        const auto known = xwindow::viewableTopLevels();
        EXPECT_TRUE (xwindow::pointerTo (session.windowId, centre));
        return xwindow::waitForNewTopLevel (known);
    };
    auto isViewable = [] (unsigned long id) {
        return xwindow::run ({ "xwininfo", "-id", xwindow::hexId (id) }).output.contains ("IsViewable");
    };

    // What the second one's knob shows of its own value, before the first one is worked.
    const auto secondsOwn = valueShownOnHover (second);
    ASSERT_NE (secondsOwn, 0u) << "no value shown beside the second editor's knob";
    const auto secondsOwnSize = xwindow::serverGeometry (secondsOwn).getWidth();
    second.pointerAway();
    EXPECT_TRUE (pumpUntil ([&] { return ! isViewable (secondsOwn); }));

    // Worked last, the first editor is the one its plug-in brought to front last: its knob turns
    // to another value than the second's.
    first->raise();
    auto& firstCutoff = *first->instance->getParameters()[cutoff];
    const float firstBefore = firstCutoff.getValue();
    EXPECT_TRUE (xwindow::drag (first->windowId, centre, centre + juce::Point<int> (0, firstBefore > 0.5f ? 40 : -40)));
    EXPECT_TRUE (pumpUntil ([&] { return firstCutoff.getValue() != firstBefore; })) << "the first editor's drag reached nobody";
    first->pointerAway();

    const auto secondValues = second.processorValues();
    const auto shown = valueShownOnHover (second);
    ASSERT_NE (shown, 0u) << "no value shown beside the second editor's knob once the first was worked";
    EXPECT_EQ (xwindow::serverGeometry (shown).getWidth(), secondsOwnSize)
        << "the value shown over the second editor's knob is not the second instance's";

    // Closed: the first editor and its instance. What the pointer rests on in the second stays.
    first.reset();
    EXPECT_TRUE (isViewable (shown)) << "closing the first editor took away what the second one shows";
    EXPECT_EQ (second.processorValues(), secondValues);
    second.pointerAway();
}
} // namespace
