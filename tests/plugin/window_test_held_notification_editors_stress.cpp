// Raw hosts that take the instrument's editor out of their window while a notification the
// instrument delivers on its message thread is held in the host, as a host does whose handler waits
// there for the thread that takes the editor out (its GUI thread), or for a lock that thread
// holds. Each call returns while the notification is still held, the editor out of the host's
// window already (the host may destroy that window as soon as the call returned) and not shown on
// the screen; the editor goes once the notification has returned. A VST3 host removes the view,
// takes its frame back and lets the view go, in the orders hosts use; a VST2 host whose GUI thread
// holds the notification in its editor's idle call makes an instance and closes instances on
// another thread, the one with the editor among them, without an editor close first.
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/HeldNotification.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/plugin/XWindowTools.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Xlib's macros clash with JUCE's names: last.
#include "tests/plugin/RawHostWindow.h"

namespace
{
using Steinberg::kResultTrue;

auto* const demoHome =
    static_cast<audiochecks::DemoHomeEnvironment*> (::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment()));

audiochecks::HomeWithSkin homeWithSkin() { return { *demoHome, juce::File (ORRINVALE_DEMO_HOME), juce::File (ORRINVALE_SKIN_FOLDER) }; }

// A host's frame that offers no run loop: the instrument's own message thread serves the editor,
// and delivers the notifications the host holds. It declines to size its window.
class FrameWithoutRunLoop final : public Steinberg::IPlugFrame
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::IPlugFrame_iid)
            || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown_iid))
        {
            *object = static_cast<Steinberg::IPlugFrame*> (this);
            return Steinberg::kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView*, Steinberg::ViewRect*) override { return Steinberg::kResultFalse; }
};

// Whether the server shows the window on the screen (asked by another client: a window gone is no
// error here).
bool isShown (unsigned long window) { return xwindow::run ({ "xwininfo", "-id", xwindow::hexId (window) }).output.contains ("IsViewable"); }

// What the host does to take the editor out, each call beside the held notification.
struct Closing
{
    const char* name;
    bool attached;
    std::vector<const char*> calls; // "removed", "setFrame (nullptr)", "release"
};

// The editor's view made through the controller and put in the host's window with a frame that
// offers no run loop; each closing's calls made while a notification of another instance is held
// in the host, each returning while it is held, with the editor's window out of the host's window
// from the first and not shown; once the notification has returned the editor goes (the controller
// makes a view again).
TEST (Vst3HeldNotification, TheEditorLeavesTheHostsWindowAtOnceBesideAHeldNotification)
{
    ASSERT_TRUE (xwindow::haveDisplay()) << "window tests run inside tools/with-display.sh";
    const auto home = homeWithSkin();

    for (const auto& closing :
         { Closing { "removed, frame taken back, released", true, { "removed", "setFrame (nullptr)", "release" } },
           Closing { "frame taken back, removed, released", true, { "setFrame (nullptr)", "removed", "release" } },
           Closing { "released in the window", true, { "release" } }, Closing { "made, never attached, released", false, { "release" } } })
    {
        SCOPED_TRACE (closing.name);
        const rawhost::HostWindow window ("Orrinvale editor beside a held notification", 1200, 700);
        ASSERT_NE (window.getDisplay(), nullptr);
        FrameWithoutRunLoop frame;
        rawhost::Vst3Host held (ORRINVALE_VST3), viewing (ORRINVALE_VST3);
        ASSERT_TRUE (held.isReady() && viewing.isReady());

        auto* view = viewing.getController()->createView ("editor");
        ASSERT_NE (view, nullptr);
        ASSERT_EQ (view->setFrame (&frame), kResultTrue);
        unsigned long editorWindow = 0;
        if (closing.attached)
        {
            ASSERT_EQ (view->attached (reinterpret_cast<void*> (window.getId()), "X11EmbedWindowID"), kResultTrue);
            const auto children = window.children();
            ASSERT_EQ (children.size(), 1u) << "the editor is not in the host's window";
            editorWindow = children.front();
        }

        rawhost::HeldNotification notification (held);
        ASSERT_TRUE (notification.isHeld()) << "no notification came on the message thread";

        auto takenOut = false;
        for (const std::string call : closing.calls)
        {
            SCOPED_TRACE (call);
            const auto answer = call == "removed"   ? view->removed()
                                : call == "release" ? (view->release(), kResultTrue)
                                                    : view->setFrame (nullptr);
            const auto returnedWhileHeld = notification.isStillHeld();
            EXPECT_TRUE (returnedWhileHeld) << "the call waited for the notification the host held";
            EXPECT_EQ (answer, kResultTrue);
            takenOut = takenOut || call != "setFrame (nullptr)";
            if (! takenOut)
                continue;
            EXPECT_TRUE (window.children().empty()) << "the editor is still in the host's window";
            if (returnedWhileHeld && editorWindow != 0)
            {
                EXPECT_FALSE (isShown (editorWindow)) << "the editor's window shows on the screen outside the host's";
            }
        }

        EXPECT_TRUE (notification.letGo()) << "the notification was held until the host gave up";
        EXPECT_TRUE (testsupport::waitUntil ([&] { return viewing.createView(); })) << "the editor taken out never went";
    }
}

// A VST2 host's GUI thread serves an instance's editor with idle calls and holds a notification the
// instrument delivers in one of them (until its loader thread's call returns). Meanwhile the loader
// makes an instance and closes it, then closes the instance with the editor open: each returns
// while the notification is held, and the editor is out of the host's window once its instance's
// close returned. Instances are made and closed normally after.
TEST (Vst2HeldNotification, InstancesAreMadeAndClosedWhileTheEditorsIdleCallHoldsANotification)
{
    ASSERT_TRUE (xwindow::haveDisplay()) << "window tests run inside tools/with-display.sh";
    const auto home = homeWithSkin();
    const rawhost::HostWindow window ("Orrinvale VST2 editor beside a held notification", 1200, 700);
    ASSERT_NE (window.getDisplay(), nullptr);
    rawhost::HostedVst2Library hosted (ORRINVALE_VST2);
    ASSERT_NE (hosted.host.effect, nullptr) << hosted.library.getError();
    const auto entry = hosted.library.find<rawhost::Vst2EntryPoint> ("VSTPluginMain");
    auto* const edited = hosted.host.effect;
    ASSERT_TRUE (rawhost::openVst2Editor (edited, window.getId()));
    const auto children = window.children();
    ASSERT_EQ (children.size(), 1u) << "the editor is not in the host's window";

    std::atomic<bool> serving { true };
    std::thread gui (
        [&]
        {
            while (serving.load())
            {
                rawhost::serveVst2Editor (edited);
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        });

    {
        rawhost::HeldNotification notification (hosted.host);
        EXPECT_TRUE (notification.isHeld()) << "no notification came in the editor's idle call";

        Vst2::AEffect* made = nullptr;
        const struct
        {
            const char* name;
            std::function<void()> call;
        } steps[] = { { "an instance made", [&] { made = rawhost::openVst2Instance (entry); } },
                      { "that instance closed",
                        [&]
                        {
                            if (made != nullptr)
                                rawhost::closeVst2Instance (made);
                        } },
                      { "the instance with its editor open closed", [&] { hosted.host.close(); } } };

        for (const auto& step : steps)
        {
            step.call();
            EXPECT_TRUE (notification.isStillHeld()) << step.name << ": waited for the notification the host held";
        }
        EXPECT_NE (made, nullptr);
        EXPECT_TRUE (window.children().empty()) << "the closed instance's editor is still in the host's window";
        if (notification.isStillHeld())
        {
            EXPECT_FALSE (isShown (children.front())) << "the editor's window shows on the screen outside the host's";
        }
        EXPECT_TRUE (notification.letGo()) << "the notification was held until the host gave up";
    }

    serving = false;
    gui.join();

    auto* const after = rawhost::openVst2Instance (entry);
    ASSERT_NE (after, nullptr);
    rawhost::closeVst2Instance (after);
}
} // namespace
