// A host that hands the editor a parent window that is 0, never existed or was just destroyed,
// and keeps Xlib's default error handler (which ends the process on any X error, as many hosts
// leave it): the editor call fails, leaving nothing in a VST3 host's run loop, the host runs on,
// and the same instance then shows its editor in a good window, served through that run loop
// until the host takes it out. Also a host that destroys its window while the editor is still in
// it.
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/PageExpectations.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/plugin/XWindowTools.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

// Xlib's macros clash with JUCE's names: last.
#include "tests/plugin/RawHostWindow.h"

namespace
{
auto* const demoHome =
    static_cast<audiochecks::DemoHomeEnvironment*> (::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment()));

audiochecks::HomeWithSkin homeWithSkin() { return { *demoHome, juce::File (ORRINVALE_DEMO_HOME), juce::File (ORRINVALE_SKIN_FOLDER) }; }

// Xlib's own handler for the test's life: an X error the plug-in causes ends the test program.
class XlibDefaultErrorHandler
{
public:
    XlibDefaultErrorHandler() : before (XSetErrorHandler (nullptr)) {}
    ~XlibDefaultErrorHandler() { XSetErrorHandler (before); }

private:
    XErrorHandler before;
};

struct BadParent
{
    const char* name;
    unsigned long window;
};

// 0, an id of the host's connection that no window was ever made with, and a window just
// destroyed.
std::vector<BadParent> badParents (const rawhost::HostWindow& host)
{
    auto* display = host.getDisplay();
    const auto destroyed = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 100, 100, 0, 0, 0);
    XDestroyWindow (display, destroyed);
    XSync (display, False);
    return { { "0", 0 }, { "never existed", (unsigned long) XAllocID (display) }, { "just destroyed", (unsigned long) destroyed } };
}

// A host's top-level window that the host may destroy while the editor is still in it; the window
// manager is left out, so that the host's moves reach the editor at once.
class OwnHostWindow
{
public:
    explicit OwnHostWindow (Display* d) : display (d)
    {
        XSetWindowAttributes attributes {};
        attributes.override_redirect = True;
        window = XCreateWindow (display, DefaultRootWindow (display), 0, 0, 1000, 800, 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect, &attributes);
        XMapWindow (display, window);
        XSync (display, False);
    }

    ~OwnHostWindow() { destroy(); }

    void destroy()
    {
        if (window != 0)
            XDestroyWindow (display, window);
        window = 0;
        XSync (display, False);
    }

    unsigned long getId() const noexcept { return (unsigned long) window; }

    void moveTo (int x)
    {
        XMoveWindow (display, window, x, 0);
        XSync (display, False);
    }

    // The X input focus to it (a menu of the editor stays open only while the focus is in the
    // editor's host window), back to its parent (the root) once it is gone.
    void focus()
    {
        XSetInputFocus (display, window, RevertToParent, CurrentTime);
        XSync (display, False);
    }

    bool showsEditor() const
    {
        Window root = 0, parent = 0, *list = nullptr;
        unsigned int count = 0;
        XSync (display, False);
        const bool answered = XQueryTree (display, window, &root, &parent, &list, &count) != 0;
        if (list != nullptr)
            XFree (list);
        return answered && count > 0;
    }

private:
    Display* display;
    Window window = 0;
};

// Serves the editor the host's way for a while (an X error the plug-in caused arrives there).
template <typename Serve>
void serveFor (Serve&& serve, int rounds)
{
    for (int i = 0; i < rounds; ++i)
    {
        serve();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

// The host's window, Xlib's default error handler, and the skin the editor needs.
class BadParentWindows : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE (window.getDisplay(), nullptr) << "window tests run inside tools/with-display.sh"; }

    bool showsEditor() const { return ! window.children().empty(); }

    const audiochecks::HomeWithSkin home = homeWithSkin();
    const rawhost::HostWindow window { "Orrinvale bad parents under test", 1280, 800 };
    const XlibDefaultErrorHandler xlibDefault;
};
} // namespace

TEST_F (BadParentWindows, Vst2EditorOpenFailsAndTheHostRunsOn)
{
    rawhost::HostedVst2Library hosted (ORRINVALE_VST2);
    auto* effect = hosted.host.effect;
    ASSERT_NE (effect, nullptr) << hosted.library.getError();

    for (const auto& bad : badParents (window))
    {
        SCOPED_TRACE (bad.name);
        EXPECT_FALSE (rawhost::openVst2Editor (effect, bad.window));
        serveFor ([effect] { rawhost::serveVst2Editor (effect); }, 10);
        rawhost::closeVst2Editor (effect);
    }

    ASSERT_TRUE (rawhost::openVst2Editor (effect, window.getId()));
    EXPECT_TRUE (testsupport::waitUntil (
        [&]
        {
            rawhost::serveVst2Editor (effect);
            return showsEditor();
        }));
    rawhost::closeVst2Editor (effect);
    hosted.host.close();
}

TEST_F (BadParentWindows, Vst3ViewAttachFailsAndTheHostRunsOn)
{
    rawhost::Vst3Host host (ORRINVALE_VST3);
    ASSERT_TRUE (host.isReady());

    for (const auto& bad : badParents (window))
    {
        SCOPED_TRACE (bad.name);
        ASSERT_TRUE (host.createView());
        EXPECT_FALSE (host.attachView (bad.window));
        EXPECT_EQ (host.runLoopRegistrations(), 0u) << "a refused attach left something in the host's run loop";
        serveFor ([&host] { host.runLoop (5); }, 10);
        host.closeEditor();
    }

    ASSERT_TRUE (host.openEditor (window.getId()));
    EXPECT_GT (host.runLoopRegistrations(), 0u) << "the editor is not served through the host's run loop";
    EXPECT_TRUE (testsupport::waitUntil (
        [&]
        {
            host.runLoop (5);
            return showsEditor();
        }));
    host.closeEditor();
    EXPECT_EQ (host.runLoopRegistrations(), 0u) << "the editor taken out left something in the host's run loop";
}

// The host destroys its window with the editor still in it (the editor's window goes with it),
// with nothing up in the editor or with its preset menu open (the editor then draws into its gone
// window), then moves another of its windows, which the editor hears of and
// asks the server whether that window holds its own: it asks about a window that is gone. Then
// the host closes the editor. With Xlib's default handler the BadWindow answers ended the host
// at its first serves after the destroy.
TEST_F (BadParentWindows, TheHostDestroysItsWindowUnderTheEditorAndRunsOn)
{
    struct Format
    {
        const char* name;
        std::function<bool (unsigned long)> open;
        std::function<void()> serve, close;
    };
    rawhost::HostedVst2Library vst2 (ORRINVALE_VST2);
    ASSERT_NE (vst2.host.effect, nullptr) << vst2.library.getError();
    auto* effect = vst2.host.effect;
    rawhost::Vst3Host vst3 (ORRINVALE_VST3);
    ASSERT_TRUE (vst3.isReady());
    const Format formats[] = {
        { "VST2", [effect] (unsigned long w) { return rawhost::openVst2Editor (effect, w); },
          [effect] { rawhost::serveVst2Editor (effect); }, [effect] { rawhost::closeVst2Editor (effect); } },
        { "VST3", [&vst3] (unsigned long w) { return vst3.openEditor (w); }, [&vst3] { vst3.runLoop (5); },
          [&vst3] { vst3.closeEditor(); } },
    };
    const auto layout = pageexpect::computeLayout (juce::File (ORRINVALE_SKIN_FOLDER).getChildFile ("GUI-Popout.json"), 1.0f);
    auto* display = window.getDisplay();

    for (const auto& format : formats)
    {
        for (const bool menuUp : { false, true })
        {
            SCOPED_TRACE (std::string (format.name) + (menuUp ? ", the preset menu up" : ", nothing up"));
            // The other window first: the editor's is made above it, where the pointer finds it.
            OwnHostWindow other (display), doomed (display);
            ASSERT_TRUE (format.open (doomed.getId()));
            ASSERT_TRUE (testsupport::waitUntil (
                [&]
                {
                    format.serve();
                    return doomed.showsEditor();
                }));
            serveFor (format.serve, 10);

            if (menuUp)
            {
                doomed.focus();
                const auto known = xwindow::viewableTopLevels();
                ASSERT_TRUE (xwindow::click (doomed.getId(), pageexpect::presetBox (layout).getCentre()));
                ASSERT_TRUE (testsupport::waitUntil (
                    [&]
                    {
                        format.serve();
                        for (auto id : xwindow::viewableTopLevels())
                            if (! known.contains (id))
                                return true;
                        return false;
                    }))
                    << "the preset menu did not open";
            }

            doomed.destroy();
            for (int round = 0; round < 20; ++round)
            {
                other.moveTo (round * 10);
                serveFor (format.serve, 2);
            }
            format.close();
            serveFor (format.serve, 10);

            // The host runs on, and the same instance shows its editor in a good window.
            ASSERT_TRUE (format.open (window.getId()));
            EXPECT_TRUE (testsupport::waitUntil (
                [&]
                {
                    format.serve();
                    return showsEditor();
                }));
            format.close();
            serveFor (format.serve, 10);
        }
    }
    vst2.host.close();
}
