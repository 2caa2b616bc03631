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
#include "tests/plugin/HeldNotification.h"
#include "tests/plugin/HostCallChecks.h"
#include "tests/plugin/XWindowTools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

// Xlib's macros clash with JUCE's names: last.
#include "tests/plugin/EditorInHostWindow.h"

namespace
{
using editorwindow::Answering;
using editorwindow::dragCutoff;
using editorwindow::idleVst2Editor;
using editorwindow::serveUntil;

// The private HOME of the tests in this program, whose home setting a skinned home takes over while
// it lives (the editor needs a page).
auto* const demoHome =
    static_cast<audiochecks::DemoHomeEnvironment*> (::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment()));

// Runs the host's loop (the plug-in's messages among its events) until the condition holds.
template <typename Condition>
bool runUntil (rawhost::Vst3Host& host, Condition&& done)
{
    return serveUntil ([&host] { host.runLoop (5); }, done);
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

// A host holds a notification the instrument delivers on its own message thread (as one that waits
// there for its user-interface thread) while that thread makes and attaches another instance's
// editor: each call is answered (refused) within its bound instead of waiting for the held
// delivery, and once the delivery has returned the same calls show the editor.
TEST (Vst3HostCalls, EditorCallsBesideANotificationHeldInTheHostAreAnsweredThenServed)
{
    ASSERT_TRUE (xwindow::haveDisplay()) << "window tests run inside tools/with-display.sh";
    const auto home = homeWithSkin();
    const rawhost::HostWindow window ("Orrinvale editor beside a held notification", 1200, 700);
    ASSERT_NE (window.getDisplay(), nullptr);
    rawhost::Vst3Host held (ORRINVALE_VST3), viewing (ORRINVALE_VST3), late (ORRINVALE_VST3);
    ASSERT_TRUE (held.isReady() && viewing.isReady() && late.isReady());
    ASSERT_TRUE (viewing.createView());

    rawhost::HeldNotification notification (held);
    ASSERT_TRUE (notification.isHeld()) << "no notification came on the message thread";
    const auto attachedWhileHeld = viewing.attachView (window.getId());
    const auto madeWhileHeld = late.createView();
    EXPECT_TRUE (notification.letGo()) << "an editor call waited for the notification the host held";
    EXPECT_FALSE (attachedWhileHeld);
    EXPECT_FALSE (madeWhileHeld);

    EXPECT_TRUE (viewing.attachView (window.getId()));
    EXPECT_TRUE (runUntil (viewing, [&] { return viewing.runLoopRegistrations() > 0; }));
    viewing.closeEditor();
    EXPECT_TRUE (late.createView());
    late.closeEditor();
}
