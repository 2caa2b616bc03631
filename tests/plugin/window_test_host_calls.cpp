// The built instrument in raw hosts with its editor in the host's window: the host's thread runs
// the plug-in's event loop and is then the plug-in's message thread, as a DAW's user interface
// thread is. A program change the host asks for on that thread (its preset list), a restore and a
// value kept on its grid must be told to the host after its call has returned: a host that holds a
// lock across its own call and takes it again when told (Ardour's program change) would never
// return (tests/plugin/HostCallChecks.h says what the host must see). Hosts that answer a
// notification at once, from inside it, with calls of their own (the editor's entries among them)
// are served there, with the editor open or not, whichever thread tells.
#include "shell/OrrinvaleParameterIds.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/HangWatch.h"
#include "tests/plugin/HostCallChecks.h"
#include "tests/plugin/PageExpectations.h"
#include "tests/plugin/XWindowTools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

// Xlib's macros clash with JUCE's names: last.
#include "tests/plugin/RawHostWindow.h"

namespace
{
// The private HOME of the tests in this program, whose home setting a skinned home takes over while
// it lives (the editor needs a page).
auto* const demoHome =
    static_cast<audiochecks::DemoHomeEnvironment*> (::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment()));

// Serves the editor the host's way (its run loop, its idle calls) until the condition holds.
template <typename Serve, typename Condition>
bool serveUntil (Serve&& serve, Condition&& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (testsupport::hangLimitMs);
    while (! done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        serve();
    }
    return true;
}

// Runs the host's loop (the plug-in's messages among its events) until the condition holds.
template <typename Condition>
bool runUntil (rawhost::Vst3Host& host, Condition&& done)
{
    return serveUntil ([&host] { host.runLoop (5); }, done);
}

// A VST2 host's GUI thread: idle calls from a timer.
void idleVst2Editor (Vst2::AEffect* effect)
{
    rawhost::serveVst2Editor (effect);
    std::this_thread::sleep_for (std::chrono::milliseconds (5));
}

std::string hostHung() { return "the host hung in a call answering the instrument's notification, or in one after it"; }

// Around a host that answers notifications: its window, and a watch that ends the process once the
// waits of the test have taken no step for the hang limit.
struct Answering
{
    const rawhost::HostWindow window { "Orrinvale host answers under test", 1280, 800 };
    std::atomic<long> steps { 0 };
    const rawhost::HangWatch watch { [this] { return steps.load(); }, hostHung };

    // Serves the editor the host's way until the condition holds: a step when it does.
    template <typename Serve, typename Condition>
    bool served (Serve&& serve, Condition&& done)
    {
        const bool ok = serveUntil (serve, done);
        steps += ok ? 1 : 0;
        return ok;
    }
};

// The middle of the Cutoff knob in the editor's window, as the skin's page file places it.
juce::Point<int> cutoffKnob()
{
    const auto layout = pageexpect::computeLayout (juce::File (ORRINVALE_SKIN_FOLDER).getChildFile ("GUI-Popout.json"), 1.0f);
    const auto* cell = pageexpect::widgetBinding (layout, { "Parameter/Named/Cutoff", "Parameter 9" });
    if (cell == nullptr)
        return {};
    const auto* knob = pageexpect::findInside (layout, *cell, { "GuiKnob", "Knob", "Slider", "EditNumberSlider" });
    return (knob != nullptr ? knob : cell)->region.getCentre();
}

// A drag on the Cutoff knob with real X pointer events, all of them sent before the host next
// serves the editor, as a quick hand on a busy host makes it: the editor then takes them in one
// pass, beginning and ending a gesture on the parameter, with the events after the press still
// waiting while the host answers the gesture's beginning.
bool dragCutoff (const rawhost::HostWindow& window)
{
    const auto from = cutoffKnob();
    const auto to = from + juce::Point<int> (0, -40);
    return ! from.isOrigin() && xwindow::drag (window.getId(), from, to, 8);
}

audiochecks::HomeWithSkin homeWithSkin() { return { *demoHome, juce::File (ORRINVALE_DEMO_HOME), juce::File (ORRINVALE_SKIN_FOLDER) }; }
} // namespace

TEST (Vst3HostCalls, WhatTheHostShowsIsToldAfterItsCallsWithTheEditorOpen)
{
    ASSERT_TRUE (xwindow::haveDisplay()) << "window tests run inside tools/with-display.sh";
    const auto home = homeWithSkin();
    const rawhost::HostWindow window ("Orrinvale host calls under test", 1200, 700);
    ASSERT_NE (window.getDisplay(), nullptr);
    rawhost::Vst3Host host (ORRINVALE_VST3);
    ASSERT_TRUE (host.isReady());
    ASSERT_TRUE (host.openEditor (window.getId()));
    hostcalls::expectTheHostToldAfterItsCalls (host, [&] (auto&& done) { return runUntil (host, done); });
    host.closeEditor();
}

// A VST2 host that answers each notification at once by reading the instrument again, the
// editor's size and idle among its calls. With the editor closed the instrument's own message
// thread tells and the host answers there; then the host's GUI thread opens the editor and serves
// it (MusE's sequence). With the editor open the instrument tells inside the host's idle calls,
// on its GUI thread, and the host answers there: its idle call inside one. A drag in the editor
// begins and ends a gesture, answered likewise. Last the host opens its editor from inside a
// notification, on the instrument's own thread, and its GUI thread serves it from then on.
TEST (Vst2HostCalls, AHostAnsweringNotificationsWithEditorCallsIsServedWithAndWithoutTheEditor)
{
    ASSERT_TRUE (xwindow::haveDisplay()) << "window tests run inside tools/with-display.sh";
    const auto home = homeWithSkin();
    Answering answering;
    const auto& window = answering.window;
    ASSERT_NE (window.getDisplay(), nullptr);
    auto& steps = answering.steps;
    rawhost::HostedVst2Library hosted (ORRINVALE_VST2);
    ASSERT_NE (hosted.host.effect, nullptr) << hosted.library.getError();
    auto& host = hosted.host;
    const auto guiThread = std::this_thread::get_id();
    const auto serve = [&host] { idleVst2Editor (host.effect); };
    const auto served = [&] (auto&& done) { return answering.served (serve, done); };
    host.answers.answerWith ([&host] (const char*) { hostcalls::answerAsAVst2Host (host); });

    // The editor closed.
    host.dispatch ("effSetProgram", rawhost::opSetProgram, 0, 2);
    auto last = std::chrono::steady_clock::now();
    ASSERT_TRUE (hostcalls::waitCounting (steps, [&] { return host.answers.answers() > 0; }));
    EXPECT_FALSE (host.answers.answeredOn (guiThread));
    ASSERT_TRUE (rawhost::openVst2Editor (host.effect, window.getId()));
    EXPECT_TRUE (served ([&] { return hostcalls::showsTheState (host); }));
    EXPECT_EQ (window.children().size(), 1u) << "the editor is not in the host's window";

    // The editor open.
    hostcalls::expectTheHostToldAfterItsCalls (host, served);
    EXPECT_TRUE (host.answers.answeredOn (guiThread));
    EXPECT_TRUE (dragCutoff (window));
    EXPECT_TRUE (served ([&] { return host.answers.count ("audioMasterEndEdit") > 0; }));
    EXPECT_GT (host.answers.count ("audioMasterBeginEdit"), 0);
    hostcalls::expectNothingToldInsideItsCalls (host.watch);
    last = std::chrono::steady_clock::now();

    // Closed, then opened from inside the first notification of a program change.
    rawhost::closeVst2Editor (host.effect);
    std::atomic<bool> opened { false };
    host.answers.answerWith (
        [&] (const char*)
        {
            if (! opened.exchange (true))
                rawhost::openVst2Editor (host.effect, window.getId());
            hostcalls::answerAsAVst2Host (host);
        });
    hostcalls::paceProgramChange (last);
    host.dispatch ("effSetProgram", rawhost::opSetProgram, 0, 1);
    ASSERT_TRUE (hostcalls::waitCounting (steps, [&] { return opened.load(); }));
    EXPECT_TRUE (served ([&] { return hostcalls::showsTheState (host) && window.children().size() == 1; }));
    host.answers.stop();
    rawhost::closeVst2Editor (host.effect);
    EXPECT_TRUE (window.children().empty());
    hostcalls::expectNothingToldInsideItsCalls (host.watch);
}

// The VST3 host answering each notification at once with calls of its own: every value, the
// state, and the size of its editor's view. The view made but not yet in a window, the
// instrument's own message thread tells (a value kept on its grid) and the host answers there;
// with the view in the host's window the instrument tells from the host's run loop, and the host
// answers on its thread, a drag's gesture among what it answers.
TEST (Vst3HostCalls, AHostAnsweringNotificationsWithCallsIsServedWithAndWithoutTheEditor)
{
    ASSERT_TRUE (xwindow::haveDisplay()) << "window tests run inside tools/with-display.sh";
    const auto home = homeWithSkin();
    Answering answering;
    const auto& window = answering.window;
    ASSERT_NE (window.getDisplay(), nullptr);
    auto& steps = answering.steps;
    rawhost::Vst3Host host (ORRINVALE_VST3);
    ASSERT_TRUE (host.isReady());
    const auto guiThread = std::this_thread::get_id();
    const auto serve = [&host] { host.runLoop (5); };
    const auto served = [&] (auto&& done) { return answering.served (serve, done); };
    host.answers.answerWith ([&host] (const char*) { hostcalls::answerAsAVst3Host (host); });

    ASSERT_TRUE (host.createView());
    constexpr auto samplePoly = (size_t) OrrinvaleParameter::samplePoly;
    host.setParamNormalized (host.parameterIds[samplePoly], 0.99);
    EXPECT_TRUE (hostcalls::waitCounting (steps, [&] { return host.shownValue (samplePoly) == 1.0 && host.answers.answers() > 0; }));
    EXPECT_TRUE (host.answers.answeredOffThread (guiThread));

    ASSERT_TRUE (host.attachView (window.getId()));
    hostcalls::expectTheHostToldAfterItsCalls (host, served);
    EXPECT_TRUE (host.answers.answeredOn (guiThread));
    EXPECT_TRUE (dragCutoff (window));
    EXPECT_TRUE (served ([&] { return host.answers.count ("endEdit") > 0; }));
    EXPECT_GT (host.answers.count ("beginEdit"), 0);
    hostcalls::expectNothingToldInsideItsCalls (host.watch);
    host.answers.stop();
    host.closeEditor();
}

namespace
{
// A host that closes the instance from inside the gesture a drag in its editor begins, on its GUI
// thread (inside its own idle call or run loop call, with the editor's pointer handling beneath):
// switched off and closed with the editor still open, as a host drops a plug-in. The close
// completes and the editor leaves the host's window.
template <typename Host, typename Serve, typename IsClosed>
void closeInsideTheGestureOfADrag (Answering& answering, Host& host, const char* gestureBegins, Serve&& serve, IsClosed&& isClosed)
{
    const auto served = [&] (auto&& done) { return answering.served (serve, done); };
    EXPECT_TRUE (served ([&] { return answering.window.children().size() == 1; }));
    std::atomic<bool> closed { false };
    host.answers.answerWith (
        [&] (const char* notification)
        {
            if (std::strcmp (notification, gestureBegins) == 0 && ! closed.exchange (true))
                host.close();
        });
    EXPECT_TRUE (dragCutoff (answering.window));
    EXPECT_TRUE (served ([&] { return closed.load() && isClosed(); })) << "never closed inside the gesture";
    EXPECT_TRUE (answering.window.children().empty()) << "the closed instance's editor is still in the host's window";
    host.answers.stop();
}

// Runs the case once with another instance of the plug-in open, once with the instance the last
// one (the plug-in's own thread and JUCE end inside the host's call).
template <typename Case>
void withAnotherInstanceAndAlone (Case&& body)
{
    ASSERT_TRUE (xwindow::haveDisplay()) << "window tests run inside tools/with-display.sh";
    const auto home = homeWithSkin();
    for (const bool alone : { false, true })
    {
        SCOPED_TRACE (alone ? "the last instance" : "another instance open");
        Answering answering;
        ASSERT_NE (answering.window.getDisplay(), nullptr);
        body (answering, alone);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}
} // namespace

// The library goes on making instances after the close.
TEST (Vst2HostCalls, AHostClosesTheInstanceInsideTheGestureOfADragInItsEditor)
{
    withAnotherInstanceAndAlone (
        [] (Answering& answering, bool alone)
        {
            rawhost::Library library (ORRINVALE_VST2);
            const auto entry = library.find<rawhost::Vst2EntryPoint> ("VSTPluginMain");
            ASSERT_NE (entry, nullptr) << library.getError();
            auto* const other = alone ? nullptr : rawhost::openVst2Instance (entry);
            {
                rawhost::Vst2Host host (entry);
                ASSERT_NE (host.effect, nullptr);
                ASSERT_TRUE (rawhost::openVst2Editor (host.effect, answering.window.getId()));
                closeInsideTheGestureOfADrag (
                    answering, host, "audioMasterBeginEdit",
                    [&host]
                    {
                        if (host.effect != nullptr)
                            idleVst2Editor (host.effect);
                    },
                    [&host] { return host.effect == nullptr; });
            }
            if (other != nullptr)
                rawhost::closeVst2Instance (other);
            auto* const next = rawhost::openVst2Instance (entry);
            EXPECT_NE (next, nullptr) << "no instance made after the close";
            if (next != nullptr)
                rawhost::closeVst2Instance (next);
        });
}

// The same in VST3, at the gesture's beginEdit, inside the host's run loop call (the plug-in's
// descriptor ready) with the view still attached.
TEST (Vst3HostCalls, AHostClosesTheInstanceInsideTheGestureOfADragInItsEditor)
{
    withAnotherInstanceAndAlone (
        [] (Answering& answering, bool alone)
        {
            std::optional<rawhost::Vst3Instance> other;
            if (! alone)
            {
                ASSERT_TRUE (other.emplace (ORRINVALE_VST3).isReady()) << other->error;
            }
            {
                rawhost::Vst3Host host (ORRINVALE_VST3);
                ASSERT_TRUE (host.isReady());
                ASSERT_TRUE (host.openEditor (answering.window.getId()));
                closeInsideTheGestureOfADrag (
                    answering, host, "beginEdit", [&host] { host.runLoop (5); }, [&host] { return ! host.isReady(); });
            }
            other.reset();
            const rawhost::Vst3Instance next (ORRINVALE_VST3);
            EXPECT_TRUE (next.isReady()) << "no instance made after the close: " << next.error;
        });
}
