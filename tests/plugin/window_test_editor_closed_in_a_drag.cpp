// The instrument's editor in a raw host's window, closed by the host at the wrong moment of a drag
// on the Cutoff knob made with real X pointer events: inside the gesture's beginning, reopened
// inside the first value it is told, with the button still held (as a window manager's close
// button does), or right after the drag before the host heard of it. Or the host hides its window
// with the button held and keeps the editor (a window manager's close in Ardour): the gesture ends
// then, not at a release that never reaches the editor. Whatever the moment, the host hears an end
// for every gesture begun and the value the instrument holds, and a drag in the reopened (or shown
// again) editor is heard. With two instances' editors open, another editor's window going in a
// drag ends nothing of it.
#include "shell/OrrinvaleParameterIds.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/HostCallChecks.h"
#include "tests/plugin/XWindowTools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Xlib's macros clash with JUCE's names: last.
#include "tests/plugin/EditorInHostWindow.h"

namespace
{
using editorwindow::Answering;

auto* const demoHome =
    static_cast<audiochecks::DemoHomeEnvironment*> (::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment()));

constexpr int cutoff = OrrinvaleParameter::cutoff;

// A VST2 host: idle calls serve the open editor; with it closed the instrument's own thread tells.
struct Vst2Side
{
    static constexpr const char* began = "audioMasterBeginEdit";
    static constexpr const char* ended = "audioMasterEndEdit";
    static constexpr const char* told = "audioMasterAutomate";

    rawhost::HostedVst2Library hosted { ORRINVALE_VST2 };
    rawhost::Vst2Host& host = hosted.host;
    bool editorOpen = false;

    std::string error() const { return host.effect != nullptr ? "" : hosted.library.getError(); }
    bool open (unsigned long window) { return editorOpen = rawhost::openVst2Editor (host.effect, window); }
    void close()
    {
        editorOpen = false;
        rawhost::closeVst2Editor (host.effect);
    }
    void serve()
    {
        if (editorOpen)
            editorwindow::idleVst2Editor (host.effect);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    double shown() { return host.shownValue (cutoff); }
    // What the instrument holds.
    double held() { return host.getParameter (cutoff); }
    void set (double value) { host.setParameter (cutoff, (float) value); }
    // Where the instrument holds the value it held when this was last called.
    bool holdsAsBefore()
    {
        const auto now = held();
        return std::exchange (last, now) == now;
    }
    double last = -1.0;
};

// A VST3 host: its run loop serves the editor. What it reads is the controller's.
struct Vst3Side
{
    static constexpr const char* began = "beginEdit";
    static constexpr const char* ended = "endEdit";
    static constexpr const char* told = "performEdit";

    rawhost::Vst3Host host { ORRINVALE_VST3 };

    std::string error() const { return host.isReady() ? "" : "no VST3 instance"; }
    bool open (unsigned long window) { return host.openEditor (window); }
    void close() { host.closeEditor(); }
    void serve() { host.runLoop (5); }
    double shown() { return host.shownValue ((size_t) cutoff); }
    double held() { return host.readValue (host.parameterIds[(size_t) cutoff]); }
    void set (double value) { host.setParamNormalized (host.parameterIds[(size_t) cutoff], value); }
    // Where the component's state is the one it had when this was last called.
    bool holdsAsBefore()
    {
        auto now = host.getState();
        return std::exchange (last, now) == now;
    }
    std::vector<uint8_t> last;
};

enum class Moment
{
    insideTheGestureBegin,
    reopenedInsideTheFirstValue,
    withTheButtonHeld,
    hiddenWithTheButtonHeld,
    rightAfterTheDrag
};

const char* describe (Moment m)
{
    switch (m)
    {
        case Moment::insideTheGestureBegin: return "closed inside the gesture's beginning";
        case Moment::reopenedInsideTheFirstValue: return "closed and reopened inside the first value told";
        case Moment::withTheButtonHeld: return "closed with the button held";
        case Moment::hiddenWithTheButtonHeld: return "the host's window hidden with the button held, the editor kept";
        case Moment::rightAfterTheDrag: return "closed right after the drag";
    }
    return "";
}

// Drags on the Cutoff knob turn it down (it starts at its top): all of one, or the press and the
// moves without the release.
constexpr int dragLength = 40, dragSteps = 8;

bool dragBy (const rawhost::HostWindow& window, int dy)
{
    const auto from = editorwindow::cutoffKnob();
    return ! from.isOrigin() && xwindow::drag (window.getId(), from, from + juce::Point<int> (0, dy), dragSteps);
}

bool pressAndMoveDown (const rawhost::HostWindow& window)
{
    const auto from = editorwindow::cutoffKnob();
    if (from.isOrigin())
        return false;
    auto steps = xwindow::moveStep (window.getId(), from);
    steps.addArray ({ "mousedown", "1" });
    for (int i = 1; i <= dragSteps; ++i)
        steps.addArray (xwindow::moveStep (window.getId(), from + juce::Point<int> (0, dragLength * i / dragSteps)));
    return xwindow::pressingGesture (steps);
}

template <typename Side>
void closeTheEditorInADrag (Moment moment)
{
    SCOPED_TRACE (describe (moment));
    const audiochecks::HomeWithSkin home { *demoHome, juce::File (ORRINVALE_DEMO_HOME), juce::File (ORRINVALE_SKIN_FOLDER) };
    Answering answering;
    const auto& window = answering.window;
    ASSERT_NE (window.getDisplay(), nullptr);
    Side side;
    ASSERT_EQ (side.error(), "");
    auto& answers = side.host.answers;
    const auto served = [&] (auto&& done) { return answering.served ([&side] { side.serve(); }, done); };
    const auto count = [&answers] (const char* n) { return answers.count (n); };
    // The host shows what the instrument holds, every gesture it heard begin has ended, and it
    // heard more gestures than `gestures`.
    const auto settled = [&] (int gestures) {
        return count (Side::began) > gestures && count (Side::ended) == count (Side::began)
               && std::abs (side.shown() - side.held()) < 1.0e-6;
    };

    ASSERT_TRUE (side.open (window.getId()));
    EXPECT_TRUE (served ([&] { return window.children().size() == 1; }));
    const double before = side.held();
    side.holdsAsBefore();

    std::atomic<bool> done { false };
    if (moment == Moment::insideTheGestureBegin || moment == Moment::reopenedInsideTheFirstValue)
    {
        const char* const at = moment == Moment::insideTheGestureBegin ? Side::began : Side::told;
        answers.answerWith (
            [&, at] (const char* notification)
            {
                // The drag's (a VST3 host is told other values too: those set up before it).
                if (std::strcmp (notification, at) != 0 || answers.count (Side::began) == 0 || done.exchange (true))
                    return;
                side.close();
                if (moment == Moment::reopenedInsideTheFirstValue)
                    side.open (window.getId());
            });
        ASSERT_TRUE (dragBy (window, dragLength));
        EXPECT_TRUE (served ([&] { return done.load(); })) << "the host was never told";
        answers.stop();
    }
    else if (moment == Moment::withTheButtonHeld)
    {
        ASSERT_TRUE (pressAndMoveDown (window));
        EXPECT_TRUE (served ([&] { return count (Side::began) > 0 && count (Side::told) > 0; })) << "the drag was not heard";
        side.close();
        EXPECT_TRUE (xwindow::gesture ({ "mouseup", "1" }));
    }
    else if (moment == Moment::hiddenWithTheButtonHeld)
    {
        ASSERT_TRUE (pressAndMoveDown (window));
        EXPECT_TRUE (served ([&] { return count (Side::began) > 0 && count (Side::told) > 0; })) << "the drag was not heard";
        window.setShown (false);
        // The release goes to whatever is under the pointer now: the gesture ends with the hiding.
        EXPECT_TRUE (served ([&] { return count (Side::ended) == count (Side::began); }))
            << "hidden with the button held: " << count (Side::began) << " gestures began, " << count (Side::ended) << " ended";
        EXPECT_TRUE (xwindow::gesture ({ "mouseup", "1" }));
    }
    else
    {
        ASSERT_TRUE (dragBy (window, dragLength));
        EXPECT_TRUE (served ([&] { return ! side.holdsAsBefore() || count (Side::began) > 0; })) << "the drag never reached the instrument";
        side.close();
    }

    EXPECT_TRUE (served ([&] { return settled (0); }))
        << count (Side::began) << " gestures began, " << count (Side::ended) << " ended; the host shows " << side.shown()
        << ", the instrument holds " << side.held();
    EXPECT_NE (side.held(), before) << "the drag changed nothing";

    // The host's next value is the instrument's: back to where it was before the drag.
    side.holdsAsBefore();
    side.set (before);
    EXPECT_NEAR (side.held(), before, 1.0e-6);
    EXPECT_FALSE (side.holdsAsBefore()) << "the host's value was ignored";

    // The reopened editor's drag is heard like any.
    if (moment == Moment::hiddenWithTheButtonHeld)
    {
        window.setShown (true);
        EXPECT_TRUE (served ([&] { return window.isViewable(); }));
    }
    else if (moment != Moment::reopenedInsideTheFirstValue)
    {
        ASSERT_TRUE (side.open (window.getId()));
    }
    EXPECT_TRUE (served ([&] { return window.children().size() == 1; }));
    const int gestures = count (Side::began);
    ASSERT_TRUE (dragBy (window, dragLength));
    EXPECT_TRUE (served ([&] { return settled (gestures) && side.held() != before; }))
        << "the reopened editor's drag: " << count (Side::began) - gestures << " gestures began, " << count (Side::ended) - gestures
        << " ended";
    side.close();
    EXPECT_TRUE (window.children().empty());
}

constexpr Moment allMoments[] = { Moment::insideTheGestureBegin, Moment::reopenedInsideTheFirstValue, Moment::withTheButtonHeld,
                                  Moment::hiddenWithTheButtonHeld, Moment::rightAfterTheDrag };

template <typename Side>
void closeTheEditorInADragAtEveryMoment()
{
    ASSERT_TRUE (xwindow::haveDisplay()) << "window tests run inside tools/with-display.sh";
    for (const auto moment : allMoments)
    {
        closeTheEditorInADrag<Side> (moment);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// Tells the window that the pointer left it with the left button held, as X tells a window that
// went from under the pointer (its host hid it): the event itself, whatever the moment the server
// would send it, so that what the instrument does with it is seen at the moment chosen here.
void tellPointerLeftWithTheButtonHeld (const rawhost::HostWindow& host, Window window, juce::Point<int> where)
{
    auto* display = host.getDisplay();
    XEvent leave {};
    auto& crossing = leave.xcrossing;
    crossing.type = LeaveNotify;
    crossing.display = display;
    crossing.window = window;
    crossing.root = DefaultRootWindow (display);
    crossing.time = CurrentTime;
    crossing.x = where.x;
    crossing.y = where.y;
    crossing.mode = NotifyNormal;
    crossing.detail = NotifyNonlinear;
    crossing.same_screen = True;
    crossing.state = Button1Mask;
    XSendEvent (display, window, False, LeaveWindowMask, &leave);
    XSync (display, False);
}

// Two instances' editors open at once, each in a host window of its own, and the button held on
// the second one's Cutoff knob: the first one's window goes (its host hides it) and the pointer's
// leave of it is told. The release JUCE then makes for the first window ends no drag of the second
// one: its knob follows the pointer on to the button's own release, and its host hears the gesture
// end then, once. The first instance is left as it was.
template <typename Side>
void hideAnotherEditorInADrag()
{
    ASSERT_TRUE (xwindow::haveDisplay()) << "window tests run inside tools/with-display.sh";
    const audiochecks::HomeWithSkin home { *demoHome, juce::File (ORRINVALE_DEMO_HOME), juce::File (ORRINVALE_SKIN_FOLDER) };
    const rawhost::HostWindow firstWindow { "Orrinvale first editor under test", 1280, 800 };
    const rawhost::HostWindow secondWindow { "Orrinvale second editor under test", 1280, 800 };
    ASSERT_NE (firstWindow.getDisplay(), nullptr);
    ASSERT_NE (secondWindow.getDisplay(), nullptr);
    Side first, second;
    ASSERT_EQ (first.error(), "");
    ASSERT_EQ (second.error(), "");
    const auto served = [&] (auto&& done)
    {
        return editorwindow::serveUntil (
            [&]
            {
                first.serve();
                second.serve();
            },
            done);
    };
    const auto count = [&second] (const char* n) { return second.host.answers.count (n); };

    ASSERT_TRUE (first.open (firstWindow.getId()));
    ASSERT_TRUE (second.open (secondWindow.getId()));
    EXPECT_TRUE (served ([&] { return firstWindow.children().size() == 1 && secondWindow.children().size() == 1; }));
    const auto firstEditor = firstWindow.children().front();
    first.holdsAsBefore();
    EXPECT_TRUE (xwindow::raise (secondWindow.getId()));

    ASSERT_TRUE (pressAndMoveDown (secondWindow));
    EXPECT_TRUE (served ([&] { return count (Side::began) > 0 && count (Side::told) > 0; })) << "the drag was not heard";
    const int began = count (Side::began);

    firstWindow.setShown (false);
    EXPECT_TRUE (served ([&] { return ! firstWindow.isViewable(); }));
    tellPointerLeftWithTheButtonHeld (firstWindow, firstEditor, editorwindow::cutoffKnob());

    // The pointer goes on down with the button held: the second knob follows it.
    const double held = second.held();
    EXPECT_TRUE (
        xwindow::gesture (xwindow::moveStep (secondWindow.getId(), editorwindow::cutoffKnob() + juce::Point<int> (0, 2 * dragLength))));
    EXPECT_TRUE (served ([&] { return second.held() != held; })) << "the second knob's drag ended with the first window's leave";
    EXPECT_LT (count (Side::ended), count (Side::began)) << "the second knob's gesture ended before its button was released";

    EXPECT_TRUE (xwindow::gesture ({ "mouseup", "1" }));
    EXPECT_TRUE (served ([&] { return count (Side::ended) == count (Side::began) && std::abs (second.shown() - second.held()) < 1.0e-6; }))
        << count (Side::began) << " gestures began, " << count (Side::ended) << " ended";
    EXPECT_EQ (count (Side::began), began) << "the rest of the drag began a gesture of its own";
    EXPECT_TRUE (first.holdsAsBefore()) << "the first instance changed";

    second.close();
    first.close();
}
} // namespace

TEST (Vst2HostCalls, AnEditorClosedInADragEndsItsGesturesAndTellsItsEdits) { closeTheEditorInADragAtEveryMoment<Vst2Side>(); }

TEST (Vst3HostCalls, AnEditorClosedInADragEndsItsGesturesAndTellsItsEdits) { closeTheEditorInADragAtEveryMoment<Vst3Side>(); }

TEST (Vst2HostCalls, AnotherEditorsWindowGoingLeavesAHeldKnobToItsOwnRelease) { hideAnotherEditorInADrag<Vst2Side>(); }

TEST (Vst3HostCalls, AnotherEditorsWindowGoingLeavesAHeldKnobToItsOwnRelease) { hideAnotherEditorInADrag<Vst3Side>(); }
