// The editor's size through the orders real hosts embed it in: whatever a host's window system
// does to the editor's X window (a socket sizing it to its allocation, 1x1 before the host's
// window is laid out, then to a strip's width), the editor keeps its size, the format's size
// answers it after every step, and once the host sizes its window from that answer the editor's
// window is whole. A host's size the view refuses changes nothing it reads. (The editor once
// followed its window down to 1x1 and answered that, and a host then showed an empty strip.)
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Xlib's macros clash with JUCE's names: last.
#include "tests/plugin/RawHostWindow.h"

namespace
{
using Steinberg::ViewRect;

auto* const demoHome =
    static_cast<audiochecks::DemoHomeEnvironment*> (::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment()));

audiochecks::HomeWithSkin homeWithSkin() { return { *demoHome, juce::File (ORRINVALE_DEMO_HOME), juce::File (ORRINVALE_SKIN_FOLDER) }; }

// What a host does with the view, in its order.
enum class Step
{
    getSize,
    canResize,
    attach,
    // The host's window system sizes the editor's X window behind the format's back.
    windowSized,
    // The host offers the view a size; `accepted` is the answer a true view gives.
    onSize,
    // The host sizes the editor's window after the view's getSize.
    windowSizedFromGetSize,
    // The host takes the view out of its window and makes a new one, as reopening an editor does.
    reopen
};

struct HostStep
{
    Step step;
    int width = 0, height = 0;
    bool accepted = false;
};

struct HostOrder
{
    const char* name;
    std::vector<HostStep> steps;
};

// Named in test lists by its name, not its bytes.
void PrintTo (const HostOrder& order, std::ostream* out) { *out << order.name; }

// A size of 0 stands for the editor's own.
constexpr int natural = 0;

const HostOrder hostOrders[] = {
    // A DAW whose plug-in window holds the view in a socket under its toolbar: it reads the size
    // twice, attaches, then its socket gets an allocation of 1x1 and of the strip it lies in, each
    // offered to the view (refused: the editor does not resize), before it sizes its window from
    // what the view answers; a second opening reuses what it read.
    { "socket sized to 1x1 and a strip after attached",
      { { Step::getSize },
        { Step::getSize },
        { Step::canResize },
        { Step::attach },
        { Step::getSize },
        { Step::canResize },
        { Step::windowSized, 1, 1 },
        { Step::onSize, 1, 1, false },
        { Step::getSize },
        { Step::windowSized, 474, 1 },
        { Step::onSize, 474, 1, false },
        { Step::getSize },
        { Step::windowSizedFromGetSize },
        { Step::reopen },
        { Step::getSize },
        { Step::windowSized, 1, 1 },
        { Step::onSize, 1, 1, false },
        { Step::windowSizedFromGetSize } } },
    // JUCE's hosting: the size read before attaching, the component sized after it, then the view
    // told the size it has.
    { "component sized from getSize, then the size told",
      { { Step::getSize },
        { Step::attach },
        { Step::canResize },
        { Step::getSize },
        { Step::windowSizedFromGetSize },
        { Step::onSize, natural, natural, true } } },
    // The example editor host of the format's own kit: a window made at the size read, attached,
    // its configure passed on as onSize.
    { "window made at getSize, its configure told",
      { { Step::getSize },
        { Step::attach },
        { Step::windowSizedFromGetSize },
        { Step::onSize, natural, natural, true },
        { Step::canResize },
        { Step::getSize } } },
    // A host whose window manager gives the window some other size before the host reads one.
    { "window sized by its manager before the host reads the size",
      { { Step::attach }, { Step::windowSized, 800, 300 }, { Step::getSize }, { Step::windowSizedFromGetSize }, { Step::getSize } } },
};

std::string describe (const HostStep& s, size_t index)
{
    static const char* const names[] = { "getSize", "canResize", "attached", "window sized", "onSize", "window sized from getSize",
                                         "reopened" };
    return "step " + std::to_string (index) + ": " + names[(int) s.step] + " " + std::to_string (s.width) + "x" + std::to_string (s.height);
}

// The editor of a fresh instance in a host's window, the host's run loop served by the test.
class EditorInHostWindowOrders : public ::testing::TestWithParam<HostOrder>
{
protected:
    void SetUp() override
    {
        ASSERT_NE (window.getDisplay(), nullptr) << "window tests run inside tools/with-display.sh";
        ASSERT_TRUE (instance.isReady()) << instance.error;
    }

    void TearDown() override { closeView(); }

    void makeView()
    {
        view = instance.controller->createView ("editor");
        ASSERT_NE (view, nullptr);
        ASSERT_EQ (view->setFrame (&frame), Steinberg::kResultTrue);
    }

    void closeView()
    {
        if (view == nullptr)
            return;
        if (attached)
            view->removed();
        view->setFrame (nullptr);
        view->release();
        view = nullptr;
        attached = false;
    }

    // The editor's X window, the one the view put in the host's.
    Window editorWindow() const
    {
        const auto children = window.children();
        return children.empty() ? 0 : children.front();
    }

    // What the X server did is seen by the plug-in once its X connection has been served empty: the
    // host's own requests are through (XSync), and the plug-in's descriptors are served until none
    // is ready.
    void serveUntilQuiet()
    {
        XSync (window.getDisplay(), False);
        EXPECT_TRUE (testsupport::waitUntil ([&] { return frame.serve (0) == 0; })) << "the plug-in's descriptors never went quiet";
    }

    void sizeWindow (int width, int height)
    {
        const auto child = editorWindow();
        ASSERT_NE (child, 0u) << "no editor window in the host's";
        XResizeWindow (window.getDisplay(), child, (unsigned) width, (unsigned) height);
        serveUntilQuiet();
    }

    ViewRect sizeNow()
    {
        ViewRect size;
        EXPECT_EQ (view->getSize (&size), Steinberg::kResultTrue);
        return size;
    }

    const audiochecks::HomeWithSkin home = homeWithSkin();
    const rawhost::HostWindow window { "Orrinvale editor in host window orders", 1280, 800 };
    rawhost::Vst3Instance instance { ORRINVALE_VST3 };
    rawhost::Vst3EditorFrame frame;
    Steinberg::IPlugView* view = nullptr;
    bool attached = false;
};

void expectSize (const ViewRect& size, int width, int height)
{
    EXPECT_EQ (size.getWidth(), width);
    EXPECT_EQ (size.getHeight(), height);
}
} // namespace

TEST_P (EditorInHostWindowOrders, TheEditorKeepsItsSizeAndShowsWhole)
{
    makeView();
    ASSERT_NE (view, nullptr);
    ViewRect first;
    ASSERT_EQ (view->getSize (&first), Steinberg::kResultTrue);
    const int w = first.getWidth(), h = first.getHeight();
    ASSERT_GE (w, 100);
    ASSERT_GE (h, 100);

    const auto& steps = GetParam().steps;
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const auto& s = steps[i];
        SCOPED_TRACE (describe (s, i));
        const int width = s.width == natural ? w : s.width, height = s.height == natural ? h : s.height;
        switch (s.step)
        {
            case Step::getSize: break;
            case Step::canResize: EXPECT_EQ (view->canResize(), Steinberg::kResultFalse); break;
            case Step::attach:
                ASSERT_EQ (view->attached (reinterpret_cast<void*> (window.getId()), Steinberg::kPlatformTypeX11EmbedWindowID),
                           Steinberg::kResultTrue);
                attached = true;
                serveUntilQuiet();
                break;
            case Step::windowSized: sizeWindow (width, height); break;
            case Step::onSize:
            {
                ViewRect offered { 0, 0, width, height };
                EXPECT_EQ (view->onSize (&offered), s.accepted ? Steinberg::kResultTrue : Steinberg::kResultFalse);
                serveUntilQuiet();
                break;
            }
            case Step::windowSizedFromGetSize:
            {
                const auto answer = sizeNow();
                sizeWindow (answer.getWidth(), answer.getHeight());
                break;
            }
            case Step::reopen:
                closeView();
                serveUntilQuiet();
                makeView();
                ASSERT_NE (view, nullptr);
                ASSERT_EQ (view->attached (reinterpret_cast<void*> (window.getId()), Steinberg::kPlatformTypeX11EmbedWindowID),
                           Steinberg::kResultTrue);
                attached = true;
                serveUntilQuiet();
                break;
        }
        expectSize (sizeNow(), w, h);
    }

    const auto shown = window.attributesOf (editorWindow());
    EXPECT_EQ (shown.width, w) << "the editor's X window";
    EXPECT_EQ (shown.height, h) << "the editor's X window";
}

INSTANTIATE_TEST_SUITE_P (HostOrders, EditorInHostWindowOrders, ::testing::ValuesIn (hostOrders),
                          [] (const ::testing::TestParamInfo<HostOrder>& info)
                          {
                              std::string name;
                              for (const char* c = info.param.name; *c != 0; ++c)
                                  if (std::isalnum ((unsigned char) *c))
                                      name += *c;
                              return name;
                          });

// A VST2 host reads the editor's rectangle after its window system sized the editor's window: the
// editor's own size, and the window whole once the host sized it after that.
TEST (Vst2EditorInHostWindow, TheRectangleIsTheEditorsAfterTheHostsWindowWasSized)
{
    const audiochecks::HomeWithSkin home = homeWithSkin();
    const rawhost::HostWindow window { "Orrinvale VST2 editor sized by its host", 1280, 800 };
    ASSERT_NE (window.getDisplay(), nullptr) << "window tests run inside tools/with-display.sh";
    rawhost::HostedVst2Library hosted (ORRINVALE_VST2);
    ASSERT_NE (hosted.host.effect, nullptr) << hosted.library.getError();
    auto* effect = hosted.host.effect;

    // effEditGetRect's opcode and rectangle, written out independently of platform/vst2.
    constexpr int32_t editGetRect = 13;
    struct EditorRect
    {
        int16_t top, left, bottom, right;
    };
    const auto rect = [&]
    {
        EditorRect* r = nullptr;
        effect->dispatcher (effect, editGetRect, 0, 0, &r, 0.0f);
        return r == nullptr ? juce::Rectangle<int>() : juce::Rectangle<int> (r->left, r->top, r->right - r->left, r->bottom - r->top);
    };
    // effEditIdle serves the plug-in's descriptors that are ready, the X connection among them.
    const auto idle = [&]
    {
        XSync (window.getDisplay(), False);
        for (int i = 0; i < 4; ++i)
            rawhost::serveVst2Editor (effect);
    };

    const auto natural = rect();
    ASSERT_GE (natural.getWidth(), 100);
    ASSERT_TRUE (rawhost::openVst2Editor (effect, window.getId()));
    idle();
    const auto children = window.children();
    ASSERT_FALSE (children.empty());

    for (const auto& [width, height] : { std::pair { 1, 1 }, std::pair { 474, 1 }, std::pair { 800, 300 } })
    {
        SCOPED_TRACE (std::to_string (width) + "x" + std::to_string (height));
        XResizeWindow (window.getDisplay(), children.front(), (unsigned) width, (unsigned) height);
        idle();
        EXPECT_EQ (rect(), natural);
    }

    XResizeWindow (window.getDisplay(), children.front(), (unsigned) natural.getWidth(), (unsigned) natural.getHeight());
    idle();
    EXPECT_EQ (rect(), natural);
    const auto shown = window.attributesOf (children.front());
    EXPECT_EQ (shown.width, natural.getWidth());
    EXPECT_EQ (shown.height, natural.getHeight());
    rawhost::closeVst2Editor (effect);
}
