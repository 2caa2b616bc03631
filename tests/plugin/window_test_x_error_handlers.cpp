// Both formats in one host, each library with its own copy of JUCE and so of JUCE's X error
// handler: whatever the order their editors open and close in, and while both serve X events on
// their own threads, an X error that no trap of theirs claims reaches the handler the host set,
// once. Copies that chained to each other's handlers in a loop passed such an error round for
// ever: the host's GUI thread spun as it destroyed its windows at quit.
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/HangWatch.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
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

// The host's own handler, set before any plug-in is loaded: it counts the errors of requests the
// host made about a window that never existed, and lets every other error go.
class CountingHostHandler
{
public:
    explicit CountingHostHandler (Display* d) : before (XSetErrorHandler (onError)) { display() = d; }

    ~CountingHostHandler()
    {
        XSetErrorHandler (before);
        display() = nullptr;
    }

    // An error on the host's connection that nothing of the plug-ins' can claim: a request about
    // an id the host's connection never made a window with. The count it added.
    int raise()
    {
        const auto countBefore = count().load();
        const auto window = (Window) XAllocID (display());
        badWindow() = window;
        XWindowAttributes attributes {};
        XGetWindowAttributes (display(), window, &attributes);
        XSync (display(), False);
        return count().load() - countBefore;
    }

private:
    static Display*& display() noexcept
    {
        static Display* d = nullptr;
        return d;
    }
    static std::atomic<int>& count() noexcept
    {
        static std::atomic<int> n { 0 };
        return n;
    }
    static std::atomic<unsigned long>& badWindow() noexcept
    {
        static std::atomic<unsigned long> w { 0 };
        return w;
    }

    static int onError (Display* d, XErrorEvent* event)
    {
        if (d == display() && event->error_code == BadWindow && event->resourceid == badWindow())
            ++count();
        return 0;
    }

    XErrorHandler before;
};

// A host's top-level window, out of the window manager's hands: each move reaches every X client
// watching the root's children at once, the plug-ins' copies of JUCE among them.
class MovingWindow
{
public:
    explicit MovingWindow (Display* d) : display (d)
    {
        XSetWindowAttributes attributes {};
        attributes.override_redirect = True;
        window = XCreateWindow (display, DefaultRootWindow (display), 0, 0, 200, 200, 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect, &attributes);
        XMapWindow (display, window);
        XSync (display, False);
    }

    ~MovingWindow()
    {
        XDestroyWindow (display, window);
        XSync (display, False);
    }

    void moveTo (int x)
    {
        XMoveWindow (display, window, x, 0);
        XSync (display, False);
    }

private:
    Display* display;
    Window window = 0;
};

struct Format
{
    const char* name;
    std::function<bool (unsigned long)> open;
    std::function<void()> serve, close;
};
} // namespace

TEST (XErrorHandlers, AnErrorNoTrapClaimsReachesTheHostsHandlerOnceWhateverTheEditorsDo)
{
    const auto home = homeWithSkin();
    const rawhost::HostWindow window { "Orrinvale X error handlers under test", 1280, 800 };
    auto* display = window.getDisplay();
    ASSERT_NE (display, nullptr) << "window tests run inside tools/with-display.sh";

    CountingHostHandler host (display);
    std::atomic<long> steps { 0 };
    const rawhost::HangWatch watch ([&steps] { return steps.load(); },
                                    [] { return std::string ("the host went round its X error handlers"); });

    {
        rawhost::HostedVst2Library vst2 (ORRINVALE_VST2);
        ASSERT_NE (vst2.host.effect, nullptr) << vst2.library.getError();
        auto* effect = vst2.host.effect;
        rawhost::Vst3Host vst3 (ORRINVALE_VST3);
        ASSERT_TRUE (vst3.isReady());

        const Format vst2Editor { "VST2", [effect] (unsigned long w) { return rawhost::openVst2Editor (effect, w); },
                                  [effect] { rawhost::serveVst2Editor (effect); }, [effect] { rawhost::closeVst2Editor (effect); } };
        const Format vst3Editor { "VST3", [&vst3] (unsigned long w) { return vst3.openEditor (w); }, [&vst3] { vst3.runLoop (2); },
                                  [&vst3] { vst3.closeEditor(); } };
        const auto serveBoth = [&]
        {
            vst2Editor.serve();
            vst3Editor.serve();
        };

        MovingWindow moving (display);
        int x = 0;
        // The host moves a window of its own: each copy of JUCE hears of it and traps as it reads
        // the event, on the host's thread while its editor is open, on its own thread otherwise.
        const auto moveAround = [&] (int rounds, const std::function<void()>& serve)
        {
            for (int i = 0; i < rounds; ++i)
            {
                moving.moveTo ((x++ % 50) * 10);
                serve();
            }
        };

        const auto expectOneError = [&] (const std::string& when)
        {
            EXPECT_EQ (host.raise(), 1) << when;
            ++steps;
        };

        expectOneError ("with both libraries loaded, before any editor");

        struct Order
        {
            const Format *first, *second;
            bool firstClosesFirst;
        };
        const Order orders[] = { { &vst2Editor, &vst3Editor, true },
                                 { &vst2Editor, &vst3Editor, false },
                                 { &vst3Editor, &vst2Editor, true },
                                 { &vst3Editor, &vst2Editor, false } };

        for (int pass = 0; pass < 2; ++pass)
        {
            for (const auto& order : orders)
            {
                const auto what =
                    std::string (order.first->name) + " opened first, " + (order.firstClosesFirst ? "closed first" : "closed last");
                SCOPED_TRACE (what);

                ASSERT_TRUE (order.first->open (window.getId()));
                moveAround (20, order.first->serve);
                expectOneError (what + ": one editor open");

                ASSERT_TRUE (order.second->open (window.getId()));
                EXPECT_TRUE (testsupport::waitUntil (
                    [&]
                    {
                        serveBoth();
                        return window.children().size() == 2;
                    }))
                    << "both editors did not show";
                moveAround (20, serveBoth);
                expectOneError (what + ": both editors open");

                (order.firstClosesFirst ? order.first : order.second)->close();
                moveAround (20, serveBoth);
                expectOneError (what + ": one editor closed");

                (order.firstClosesFirst ? order.second : order.first)->close();
                // Both copies serve on their own threads now, at the same moments.
                moveAround (200, [] { std::this_thread::sleep_for (std::chrono::milliseconds (1)); });
                expectOneError (what + ": both editors closed");
            }
        }

        vst3.close();
        vst2.host.close();
        expectOneError ("both instances closed, the libraries loaded");
    }

    // The libraries are let go (unloaded, but under a sanitizer that keeps them mapped): no
    // handler of theirs is left between the host's and the server.
    EXPECT_EQ (host.raise(), 1) << "both libraries let go";
}
