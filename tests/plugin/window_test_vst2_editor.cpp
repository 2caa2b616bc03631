// The VST2 library's editor as a VST2 host on Linux shows it: the host opens the library itself,
// hands the editor the X window of its own top-level window (effEditOpen) and calls the editor's
// idle (effEditIdle) from a timer of its GUI thread, which then runs the plug-in's message loop;
// it may delete the instance with the editor still open, as a host quitting does. Worked with
// real X pointer events and looked at through X screenshots, on a private X display.
#include "tests/plugin/CapturedStderr.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/HangWatch.h"
#include "tests/plugin/PageExpectations.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/plugin/XWindowTools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <dlfcn.h>
#include <limits>
#include <memory>

namespace Vst2
{
struct AEffect;
#include <pluginterfaces/vst2.x/aeffect.h>
#include <pluginterfaces/vst2.x/aeffectx.h>
} // namespace Vst2

namespace
{
auto* const demoHome =
    static_cast<audiochecks::DemoHomeEnvironment*> (::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment()));

using xwindow::pump;
using xwindow::pumpUntil;

// ABI opcode numbers, written out independently of platform/vst2.
enum : int32_t
{
    opOpen = 0,
    opClose = 1,
    opGetParamName = 8,
    opSetSampleRate = 10,
    opSetBlockSize = 11,
    opMainsChanged = 12,
    opEditGetRect = 13,
    opEditOpen = 14,
    opEditClose = 15,
    opEditIdle = 19,
    opVendorSpecific = 50
};
enum : int32_t
{
    hostVersion = 1
};

Vst2::VstIntPtr hostCallback (Vst2::AEffect*, int32_t opcode, int32_t, Vst2::VstIntPtr, void*, float)
{
    return opcode == hostVersion ? 2400 : 0;
}

using EntryPoint = Vst2::AEffect* (*) (Vst2::audioMasterCallback);

struct EditorRect
{
    int16_t top, left, bottom, right;
};

// A home holding the demo content and the built skin, as the setup installs them.
class PrivateHome
{
public:
    PrivateHome()
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orrinvale-vst2-" + juce::Uuid().toDashedString());
        const auto demo = juce::File (ORRINVALE_DEMO_HOME).getChildFile ("Synths/Orrinvale");
        const auto instrument = root.getChildFile ("Synths/Orrinvale");
        EXPECT_TRUE (instrument.createDirectory().wasOk());
        for (const auto& child : demo.findChildFiles (juce::File::findFilesAndDirectories, false))
            EXPECT_TRUE (child.createSymbolicLink (instrument.getChildFile (child.getFileName()), true));
        pageFile = instrument.getChildFile ("Plugin Skins/GUI-Popout.json");
        EXPECT_TRUE (juce::File (ORRINVALE_SKIN_FOLDER).copyDirectoryTo (pageFile.getParentDirectory()));
        demoHome->setHomeSetting (root.getFullPathName());
    }

    ~PrivateHome()
    {
        demoHome->setHomeSetting (ORRINVALE_DEMO_HOME);
        root.deleteRecursively (false);
    }

    juce::File root, pageFile;
};

// The host's top-level window, the editor's parent.
class HostWindow final : public juce::DocumentWindow
{
public:
    HostWindow (int width, int height) : DocumentWindow ("Orrinvale VST2 editor under test", juce::Colours::black, 0, false)
    {
        setUsingNativeTitleBar (true);
        content.setSize (width, height);
        setContentNonOwned (&content, true);
        setTopLeftPosition (20, 20);
        xwindow::showOnDesktop (*this);
    }

    void closeButtonPressed() override {}

    juce::Component content;
};

// The host GUI thread's timer that gives the editor its idle calls.
struct EditorIdle final : juce::Timer
{
    std::function<void()> idle;
    void timerCallback() override { idle(); }
};

class Vst2EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (xwindow::haveDisplay()) << "window tests run inside tools/with-display.sh";
        open();
    }

    void TearDown() override { unload(); }

    // Loads the library in a home with the skin, creates an instance and opens its editor in the
    // host's window, and waits until the editor has drawn.
    void open()
    {
        home = std::make_unique<PrivateHome>();
        layout = pageexpect::computeLayout (home->pageFile, 1.0f);

        library = dlopen (ORRINVALE_VST2, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (library, nullptr) << dlerror();
        auto entry = reinterpret_cast<EntryPoint> (dlsym (library, "VSTPluginMain"));
        ASSERT_NE (entry, nullptr);
        effect = entry (reinterpret_cast<Vst2::audioMasterCallback> (&hostCallback));
        ASSERT_NE (effect, nullptr);
        dispatch (opOpen);
        dispatch (opSetSampleRate, 0, 0, nullptr, 48000.0f);
        dispatch (opSetBlockSize, 0, 512);
        dispatch (opMainsChanged, 0, 1);

        // The plug-in finds its page on its own message thread: ask until it has an editor.
        EditorRect* rect = nullptr;
        ASSERT_TRUE (pumpUntil ([&] { return dispatch (opEditGetRect, 0, 0, &rect) != 0 && rect != nullptr; }))
            << "the plug-in has no editor";
        window = std::make_unique<HostWindow> (rect->right - rect->left, rect->bottom - rect->top);
        windowId = xwindow::windowIdOf (*window);
        ASSERT_TRUE (xwindow::waitUntilViewable (windowId));
        dispatch (opEditOpen, 0, 0, (void*) (juce::pointer_sized_uint) windowId);
        editorOpen = true;
        idle.idle = [this] { dispatch (opEditIdle); };
        idle.startTimer (30);
        ASSERT_TRUE (pumpUntil ([this] { return ! xwindow::foreignWindowsIn (windowId).isEmpty(); }))
            << "the editor's window did not appear in the host's";
        // The first paint, then the images the page loads in the background: wait for the page
        // and for two screenshots in a row to agree. Before its first paint the editor shows the
        // host's black, and two screenshots of that agree as well.
        pointerAway();
        auto previous = shoot();
        ASSERT_TRUE (pumpUntil (
            [&]
            {
                auto next = shoot();
                const bool same = next.isValid() && previous.isValid() && pageexpect::differencesFromThePage (next, layout).isEmpty()
                                  && xwindow::differingPixels (previous, next, next.getBounds(), 0) == 0;
                previous = next;
                return same;
            }))
            << "the window does not settle";
    }

    // Closes the editor and the instance as a host does, and unloads the library.
    void unload()
    {
        if (effect != nullptr)
        {
            if (editorOpen)
                dispatch (opEditClose);
            closeInstance();
        }
        idle.stopTimer();
        window.reset();
        if (library != nullptr)
            dlclose (library);
        library = nullptr;
        home.reset();
    }

    Vst2::VstIntPtr dispatch (int32_t op, int32_t index = 0, Vst2::VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher (effect, op, index, value, ptr, opt);
    }

    // The host deletes the instance, its editor open or not, as a host quitting does.
    void closeInstance()
    {
        idle.stopTimer();
        dispatch (opMainsChanged, 0, 0);
        dispatch (opClose);
        effect = nullptr;
        editorOpen = false;
    }

    int parameterIndex (const juce::String& name)
    {
        for (int i = 0; i < effect->numParams; ++i)
        {
            char text[64] = {};
            dispatch (opGetParamName, i, 0, text);
            if (name == text)
                return i;
        }
        return -1;
    }

    // The pointer rests on the strip's corner, where nothing reacts to hovering.
    void pointerAway() { xwindow::pointerTo (windowId, { 1, 1 }); }

    juce::Image shoot (const juce::String& name = {})
    {
        juce::String error;
        const juce::TemporaryFile file (".png");
        auto image = xwindow::capture (windowId, file.getFile(), error);
        EXPECT_TRUE (image.isValid()) << error;
        if (image.isValid() && name.isNotEmpty())
        {
            const auto kept = juce::File (ORRINVALE_EDITOR_SCREENSHOTS).getChildFile (name + ".png");
            kept.getParentDirectory().createDirectory();
            file.getFile().copyFileTo (kept);
            std::cout << "screenshot: " << kept.getFullPathName() << std::endl;
        }
        return image;
    }

    // Clicks the point and waits for the pop-up menu it opens; 0 when none opened.
    unsigned long openMenuAt (juce::Point<int> p)
    {
        const auto known = xwindow::viewableTopLevels();
        if (! xwindow::click (windowId, p))
            return 0;
        return xwindow::waitForNewTopLevel (known);
    }

    std::unique_ptr<PrivateHome> home;
    pageexpect::PageLayout layout;
    void* library = nullptr;
    Vst2::AEffect* effect = nullptr;
    bool editorOpen = false;
    std::unique_ptr<HostWindow> window;
    unsigned long windowId = 0;
    EditorIdle idle;
};

// A pick from a page's menu: the menu closes and the editor draws again where it stood, with the
// pointer left where it clicked (nothing under it moves, so nothing else asks for a repaint).
TEST_F (Vst2EditorWindow, APickFromAMenuLeavesNoImageOfIt)
{
    const auto* box = pageexpect::comboBoxShowing (layout, "Parameter/Named/Formant");
    ASSERT_NE (box, nullptr) << "no combo box on the page shows \"Formant\"";
    const int formant = parameterIndex ("Formant");
    ASSERT_GE (formant, 0);
    const float before = effect->getParameter (effect, formant);
    const auto shotBefore = shoot ("vst2-before-menu");

    const auto menu = openMenuAt (box->region.getCentre());
    ASSERT_NE (menu, 0u) << "a click on the Formant box opened no menu";
    const auto menuArea = xwindow::serverGeometry (menu) - xwindow::serverGeometry (windowId).getPosition();
    pump (xwindow::menuClickDelayMs);

    // The top entry; the box shows one in the middle of the list.
    ASSERT_TRUE (xwindow::click (menu, { menuArea.getWidth() / 2, 2 + 12 }));
    ASSERT_TRUE (xwindow::waitUntilGone (menu)) << "the menu stayed open after the pick";
    EXPECT_TRUE (pumpUntil ([&] { return effect->getParameter (effect, formant) != before; })) << "the pick did not reach the parameter";

    // Where the menu stood, apart from the box itself (it shows the new value), the editor looks
    // as before.
    juce::RectangleList<int> uncovered (menuArea.getIntersection (shotBefore.getBounds()));
    uncovered.subtract (box->region.expanded (2));
    auto differing = [&] (const juce::Image& shot)
    {
        int n = 0;
        for (const auto& r : uncovered)
            n += xwindow::differingPixels (shotBefore, shot, r, 24);
        return n;
    };
    juce::Image after;
    const bool redrawn = pumpUntil (
        [&]
        {
            after = shoot();
            return after.isValid() && differing (after) == 0;
        });
    shoot ("vst2-after-menu-pick");
    EXPECT_TRUE (redrawn) << differing (after) << " pixels where the menu stood still differ from the editor before it opened";
}

// A host deletes the instance while its editor is open (as one quitting does), with a menu of the
// editor open, or after one was opened and closed again: the editor and its menus go with the
// instance, and nothing of them is left in use (JUCE asserts when a look-and-feel is deleted
// while a component or a menu still uses it).
TEST_F (Vst2EditorWindow, DeletingTheInstanceWithItsEditorOpenLeavesNothingInUse)
{
    const auto* formant = pageexpect::comboBoxShowing (layout, "Parameter/Named/Formant");
    ASSERT_NE (formant, nullptr);
    const auto presetBox = pageexpect::presetBox (layout).getCentre();

    struct Case
    {
        const char* name;
        juce::Point<int> menuAt; // where the click opens a menu; none at (0, 0)
        bool closedAgain;        // the menu closed before the instance goes
    };
    for (const auto& c :
         { Case { "no menu", {}, false }, Case { "preset menu open", presetBox, false },
           Case { "page menu open", formant->region.getCentre(), false }, Case { "preset menu opened and closed", presetBox, true } })
    {
        SCOPED_TRACE (c.name);
        if (effect == nullptr)
        {
            open();
            if (HasFatalFailure())
                return;
        }
        unsigned long menu = 0;
        if (! c.menuAt.isOrigin())
        {
            menu = openMenuAt (c.menuAt);
            ASSERT_NE (menu, 0u) << "the click opened no menu";
            if (c.closedAgain)
            {
                pointerAway();
                ASSERT_TRUE (xwindow::click (windowId, { 1, 1 }));
                ASSERT_TRUE (xwindow::waitUntilGone (menu));
            }
        }

        CapturedStderr output;
        closeInstance();
        if (menu != 0)
        {
            EXPECT_TRUE (xwindow::waitUntilGone (menu)) << "the menu outlived the instance";
        }
        // The plug-in's own message thread deletes what the instance left it: once the library is
        // unloaded, every thread of it has ended, and whatever it had to say is said.
        unload();
        EXPECT_FALSE (rawhost::libraryStillLoaded (ORRINVALE_VST2)) << "the library stayed loaded after its last instance closed";
        EXPECT_FALSE (output.finish().contains ("JUCE Assertion failure"));
    }
}

// Content scales a host hands over through the vendor-specific scale call: one that is not finite
// or not within bounds is refused, the editor open or not. With the editor open its idle calls go
// on (NaN hung the host's GUI thread in them) and it keeps its size; before it opens, the size a
// host reads and sizes its window to stays the editor's (0 gave 0 x 0, and the X error of a
// window of no pixels ended a host keeping Xlib's default handler).
TEST_F (Vst2EditorWindow, ContentScalesOutOfBoundsAreRefused)
{
    auto setScale = [this] (float scale)
    {
        return dispatch (opVendorSpecific, (int32_t) juce::ByteOrder::bigEndianInt ("PreS"),
                         (int32_t) juce::ByteOrder::bigEndianInt ("AeCs"), nullptr, scale);
    };
    auto editorSize = [this]
    {
        EditorRect* rect = nullptr;
        dispatch (opEditGetRect, 0, 0, &rect);
        return rect == nullptr ? juce::Rectangle<int>() : juce::Rectangle<int> (rect->right - rect->left, rect->bottom - rect->top);
    };
    auto editorWindowSize = [this]
    {
        const auto editors = xwindow::foreignWindowsIn (windowId);
        return editors.isEmpty() ? juce::Rectangle<int>() : xwindow::serverGeometry (editors.getFirst()).withZeroOrigin();
    };
    const auto size = editorSize();
    ASSERT_FALSE (size.isEmpty());
    ASSERT_EQ (editorWindowSize(), size);

    // Counted where the fixture's timer may still reach it after a failed assertion.
    const auto idles = std::make_shared<std::atomic<long>> (0);
    idle.idle = [this, idles]
    {
        dispatch (opEditIdle);
        ++*idles;
    };
    const rawhost::HangWatch watch ([idles] { return idles->load(); }, [] { return std::string ("the editor's idle call"); });
    auto idleAFewTimes = [&]
    {
        const auto before = idles->load();
        return pumpUntil ([&] { return idles->load() >= before + 3; });
    };

    constexpr auto inf = std::numeric_limits<float>::infinity();
    const float refused[] = { std::numeric_limits<float>::quiet_NaN(), 0.0f, -1.0f, inf, -inf, 0.2f, 8.5f, 1.0e9f };
    for (const auto scale : refused)
    {
        SCOPED_TRACE ("scale " + juce::String (scale));
        EXPECT_EQ (setScale (scale), 0);
        ASSERT_TRUE (idleAFewTimes());
        EXPECT_EQ (editorSize(), size);
        EXPECT_EQ (editorWindowSize(), size);
    }
    EXPECT_EQ (setScale (1.0f), 1) << "a scale within bounds is taken";

    idle.stopTimer();
    dispatch (opEditClose);
    editorOpen = false;
    for (const auto scale : refused)
    {
        SCOPED_TRACE ("before the editor opens, scale " + juce::String (scale));
        EXPECT_EQ (setScale (scale), 0);
        EXPECT_EQ (editorSize(), size);
    }
    dispatch (opEditOpen, 0, 0, (void*) (juce::pointer_sized_uint) windowId);
    editorOpen = true;
    idle.startTimer (30);
    EXPECT_TRUE (pumpUntil ([&] { return editorWindowSize() == size; })) << "the editor opened at " << editorWindowSize().toString();
    idle.stopTimer();
}

// A knob's value tooltip, a window of its own above every other, goes with the editor however
// the host ends the editor's showing while the pointer rests on the knob (nothing moves the
// pointer, so the knob hears of no exit): the host hides its window and keeps the editor open (a
// window closed from the keyboard), closes the editor, or deletes the instance with it open.
TEST_F (Vst2EditorWindow, AKnobsTooltipGoesWithTheEditorHoweverTheHostEndsIt)
{
    const auto* cell = pageexpect::widgetBinding (layout, { "Parameter/Named/Cutoff", "Parameter 9" });
    ASSERT_NE (cell, nullptr);
    const auto* knob = pageexpect::findInside (layout, *cell, { "GuiKnob" });
    ASSERT_NE (knob, nullptr) << "the Cutoff widget holds no knob";
    const auto knobCentre = knob->region.getCentre(); // the layout is made again with each editor

    enum class End
    {
        windowHidden,
        editorClosed,
        instanceDeleted
    };
    struct Case
    {
        const char* name;
        End end;
    };
    for (const auto& c :
         { Case { "the host hides its window", End::windowHidden }, Case { "the host closes the editor", End::editorClosed },
           Case { "the host deletes the instance", End::instanceDeleted } })
    {
        SCOPED_TRACE (c.name);
        if (effect == nullptr)
        {
            open();
            if (HasFatalFailure())
                return;
        }
        const auto known = xwindow::viewableTopLevels();
        ASSERT_TRUE (xwindow::pointerTo (windowId, knobCentre));
        const auto tip = xwindow::waitForNewTopLevel (known);
        ASSERT_NE (tip, 0u) << "hovering the knob showed no tooltip";

        switch (c.end)
        {
            case End::windowHidden: window->setVisible (false); break;
            case End::editorClosed:
                dispatch (opEditClose);
                editorOpen = false;
                break;
            case End::instanceDeleted: closeInstance(); break;
        }
        EXPECT_TRUE (xwindow::waitUntilGone (tip)) << "the tooltip stayed on the desktop";
        unload();
    }
}

} // namespace
