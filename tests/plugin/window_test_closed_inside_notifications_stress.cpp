// A VST3 host that closes an instance from inside a notification of that instance while both its
// instances have their editors open in its windows: the host's GUI thread runs their loop and is
// the plug-in's message thread, so the notifications come on it, and it takes the closing
// instance's editor out of its window as it closes the instance (tests/plugin/ClosingHosts.h).
// And hosts of both formats that close the instance inside the gesture of a drag in its editor,
// and that unload the library as soon as they closed its last instance inside a notification.
#include "tests/plugin/ClosingHosts.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/FormatCases.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>

// Xlib's macros clash with JUCE's names: last.
#include "tests/plugin/EditorInHostWindow.h"

namespace
{
auto* const demoHome =
    static_cast<audiochecks::DemoHomeEnvironment*> (::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment()));

// The instrument has an editor only with its skin installed, which it looks for as it is made;
// the windows outlive the editors.
struct SkinnedHomeAndWindows
{
    const audiochecks::HomeWithSkin home { *demoHome, juce::File (ORRINVALE_DEMO_HOME), juce::File (ORRINVALE_SKIN_FOLDER) };
    const rawhost::HostWindow closingWindow { "Orrinvale instance closed inside a notification", 1200, 700 };
    const rawhost::HostWindow otherWindow { "Orrinvale instance left open", 1200, 700 };
};

class ClosingVst3HostWithEditors final : private SkinnedHomeAndWindows, public closinghosts::ClosingVst3Host
{
public:
    explicit ClosingVst3HostWithEditors (closinghosts::Vst3Provocation p) : ClosingVst3Host (ORRINVALE_VST3, p)
    {
        showEditorsIn (closingWindow.getId(), otherWindow.getId());
    }
};

std::unique_ptr<closinghosts::ClosingHost> keepingAValue()
{
    return std::make_unique<ClosingVst3HostWithEditors> (closinghosts::Vst3Provocation::keptValue);
}
std::unique_ptr<closinghosts::ClosingHost> undoingAProgram()
{
    return std::make_unique<ClosingVst3HostWithEditors> (closinghosts::Vst3Provocation::programUndone);
}

[[maybe_unused]] const bool registered = formatcases::registerCase<closinghosts::CloseInside> (
    "PluginThreads", closinghosts::instanceClosedInsideItsNotification,
    { { "Vst3InstanceClosedInsideAValueNotificationWithTheEditorsOpen", { keepingAValue, "performEdit", true } },
      { "Vst3InstanceClosedInsideAProgramGestureBeginWithTheEditorsOpen", { undoingAProgram, "beginEdit", true } },
      { "Vst3InstanceClosedInsideAProgramNotificationWithTheEditorsOpen", { undoingAProgram, "performEdit of the program", true } },
      { "Vst3InstanceClosedInsideAProgramGestureEndWithTheEditorsOpen", { undoingAProgram, "endEdit", true } },
      { "Vst3InstanceClosedInsideARestartRequestWithTheEditorsOpen", { undoingAProgram, "restartComponent", true } } },
    __FILE__, __LINE__);
} // namespace

namespace
{
using editorwindow::Answering;

audiochecks::HomeWithSkin homeWithSkin() { return { *demoHome, juce::File (ORRINVALE_DEMO_HOME), juce::File (ORRINVALE_SKIN_FOLDER) }; }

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
    EXPECT_TRUE (editorwindow::dragCutoff (answering.window));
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
                            editorwindow::idleVst2Editor (host.effect);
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

namespace
{
// A host that closes its only instance inside a notification of it and unloads the library as
// soon as the close has returned, as a scanner or a host dropping the plug-in from the
// notification does. With a display, as a host has: JUCE's shut-down then lets X go too.
struct UnloadAfterClose
{
    std::unique_ptr<closinghosts::ClosingHost> (*host)();
    const char* notification;
    std::string library;
};

// The close ends the plug-in's message thread and JUCE from inside one of that thread's own
// deliveries, which are still unwinding when the host unloads (in the ThreadSanitizer run too: the
// library is unloaded there as well). Round after round the unload neither hangs nor asserts, and
// leaves neither the library nor a thread of it behind.
void libraryUnloadedAtOnceAfterTheLastCloseInsideANotification (const UnloadAfterClose& c)
{
    ASSERT_TRUE (xwindow::haveDisplay()) << "window tests run inside tools/with-display.sh";
    const int threadsBefore = rawhost::countThreadsAtRest();
    {
        std::atomic<long> steps { 0 };
        const rawhost::HangWatch watch ([&] { return steps.load(); }, [&]
                                        { return "the host hung unloading the library in round " + std::to_string (steps.load() / 2); });
        constexpr int rounds = 30;
        for (int round = 0; round < rounds && ! ::testing::Test::HasFailure(); ++round)
        {
            SCOPED_TRACE ("round " + std::to_string (round));
            {
                const auto host = c.host();
                ASSERT_EQ (host->error(), "");
                host->closeAt (c.notification);
                host->provokeOnce();
                EXPECT_TRUE (hostcalls::waitCounting (steps, [&] { return host->closed(); })) << "never closed inside " << c.notification;
            } // unloaded here
            ++steps;
            EXPECT_FALSE (rawhost::libraryStillLoaded (c.library)) << "the library stayed loaded";
        }
    }
    EXPECT_EQ (rawhost::threadsOnceReaped (threadsBefore), threadsBefore) << "threads of the plug-in outlived its unload";
}

std::unique_ptr<closinghosts::ClosingHost> lastVst2Unloaded()
{
    return std::make_unique<closinghosts::ClosingVst2Host> (ORRINVALE_VST2, true, rawhost::Unloading::always);
}
std::unique_ptr<closinghosts::ClosingHost> lastVst3Unloaded()
{
    return std::make_unique<closinghosts::ClosingVst3Host> (ORRINVALE_VST3, closinghosts::Vst3Provocation::keptValue,
                                                            closinghosts::ClosingVst3Host::alone, rawhost::Unloading::always);
}

[[maybe_unused]] const bool unloadRegistered =
    formatcases::registerCase<UnloadAfterClose> ("PluginThreads", libraryUnloadedAtOnceAfterTheLastCloseInsideANotification,
                                                 { { "Vst2LibraryUnloadedAtOnceAfterTheLastInstanceClosedInsideAValueNotification",
                                                     { lastVst2Unloaded, "audioMasterAutomate", ORRINVALE_VST2 } },
                                                   { "Vst3LibraryUnloadedAtOnceAfterTheLastInstanceClosedInsideAValueNotification",
                                                     { lastVst3Unloaded, "performEdit", rawhost::vst3LibraryIn (ORRINVALE_VST3) } } },
                                                 __FILE__, __LINE__);
} // namespace

namespace
{
// A VST3 host that terminates and releases an instance's controller and component (in either
// order) while the instance's editor is still attached in its window, and takes the view out and
// releases it only afterwards, serving it meanwhile: out of the format's order, but the host goes
// on, and the editor, its processor with it, stays until the host lets the view go.
void viewOutlivesItsInstance (rawhost::Vst3Pair::Release order)
{
    ASSERT_TRUE (xwindow::haveDisplay()) << "window tests run inside tools/with-display.sh";
    const auto home = homeWithSkin();
    rawhost::Vst3Module module (ORRINVALE_VST3);
    ASSERT_TRUE (module.entered) << module.library.getError();
    auto* const factory = module.getFactory();
    ASSERT_NE (factory, nullptr);
    {
        const rawhost::HostWindow window { "Orrinvale view outliving its instance", 1200, 700 };
        rawhost::Vst3EditorFrame frame;
        rawhost::Vst3Pair pair (factory);
        ASSERT_TRUE (pair.isReady()) << pair.error;
        auto* const view = rawhost::attachVst3Editor (*pair.controller, frame, window.getId());
        ASSERT_NE (view, nullptr);
        const auto serveUntil = [&] (auto&& done)
        {
            return testsupport::waitUntil (
                [&]
                {
                    frame.serve (2);
                    return done();
                });
        };
        EXPECT_TRUE (serveUntil ([&] { return window.children().size() == 1; })) << "the editor never showed";

        pair.release (order);
        // The editor's ticks read the processor meanwhile.
        int turns = 0;
        (void) serveUntil ([&] { return ++turns == 100; });
        EXPECT_EQ (window.children().size(), 1u) << "the editor left before the host took the view out";

        rawhost::detachVst3Editor (view);
        EXPECT_TRUE (serveUntil ([&] { return window.children().empty(); })) << "the editor stayed after the view was released";
    }
    factory->release();
    EXPECT_TRUE (module.exit());
}
} // namespace

TEST (Vst3HostCalls, AViewOutlivingItsControllerAndComponentKeepsItsEditorUntilTheHostReleasesIt)
{
    for (const auto order : { rawhost::Vst3Pair::Release::controllerFirst, rawhost::Vst3Pair::Release::componentFirst })
    {
        SCOPED_TRACE (order == rawhost::Vst3Pair::Release::controllerFirst ? "controller released first" : "component released first");
        viewOutlivesItsInstance (order);
        if (HasFatalFailure())
            return;
    }
}
