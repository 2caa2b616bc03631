// The built VST3 instrument in a raw host with its editor open in the host's window: the host's
// thread runs the plug-in's event loop and is then the plug-in's message thread, as a DAW's user
// interface thread is. A program change the host asks for on that thread (its preset list), a
// restore and a value kept on its grid must be told to the host after its call has returned: a
// host that holds a lock across its own call and takes it again when told (Ardour's program change)
// would never return (tests/plugin/HostCallChecks.h says what the host must see).
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/HostCallChecks.h"
#include "tests/plugin/XWindowTools.h"

#include <gtest/gtest.h>

#include <chrono>

// Xlib's macros clash with JUCE's names: last.
#include "tests/plugin/RawHostWindow.h"

namespace
{
// The private HOME of the tests in this program, whose home setting a skinned home takes over while
// it lives (the editor needs a page).
auto* const demoHome =
    static_cast<audiochecks::DemoHomeEnvironment*> (::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment()));

// Runs the host's loop (the plug-in's messages among its events) until the condition holds.
template <typename Condition>
bool runUntil (rawhost::Vst3Host& host, Condition&& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (testsupport::hangLimitMs);
    while (! done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        host.runLoop (5);
    }
    return true;
}

} // namespace

TEST (Vst3HostCalls, WhatTheHostShowsIsToldAfterItsCallsWithTheEditorOpen)
{
    ASSERT_TRUE (xwindow::haveDisplay()) << "window tests run inside tools/with-display.sh";
    const audiochecks::HomeWithSkin home { *demoHome, juce::File (ORRINVALE_DEMO_HOME), juce::File (ORRINVALE_SKIN_FOLDER) };
    const rawhost::HostWindow window ("Orrinvale host calls under test", 1200, 700);
    ASSERT_NE (window.getDisplay(), nullptr);
    rawhost::Vst3Host host (ORRINVALE_VST3);
    ASSERT_TRUE (host.isReady());
    ASSERT_TRUE (host.openEditor (window.getId()));
    hostcalls::expectTheHostToldAfterItsCalls (host, [&] (auto&& done) { return runUntil (host, done); });
    host.closeEditor();
}
