// The sizes a VST3 host gives the instrument's editor, in a host's window: the editor stays within
// its own size times the scales a user reaches (0.25 to 8, the VST2 content scale's range), each
// side on its own. A size outside is refused and leaves the editor as it was (JUCE took any size:
// 0x0, negative and inverted rectangles, 32767x32767, which crashed in its renderer); the size a
// host asks to check is answered with the nearest within the limits (JUCE answered the current
// size whatever was asked); a content scale outside that range is refused, and one taken has the
// host asked to size its window once the host's call has returned, not from inside it.
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include <cmath>
#include <limits>

// Xlib's macros clash with JUCE's names: last.
#include "tests/plugin/RawHostWindow.h"

namespace
{
using Steinberg::ViewRect;

auto* const demoHome =
    static_cast<audiochecks::DemoHomeEnvironment*> (::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment()));

audiochecks::HomeWithSkin homeWithSkin() { return { *demoHome, juce::File (ORRINVALE_DEMO_HOME), juce::File (ORRINVALE_SKIN_FOLDER) }; }

constexpr double smallestScale = 0.25, largestScale = 8.0;

// The editor of a fresh instance in the host's window, served by the host's run loop.
class Vst3EditorSizes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (window.getDisplay(), nullptr) << "window tests run inside tools/with-display.sh";
        ASSERT_TRUE (instance.isReady()) << instance.error;
        view = rawhost::attachVst3Editor (*instance.controller, frame, window.getId());
        ASSERT_NE (view, nullptr);
        serve();
        ASSERT_EQ (view->getSize (&natural), Steinberg::kResultTrue);
        ASSERT_GT (natural.getWidth(), 100);
        ASSERT_GT (natural.getHeight(), 100);
    }

    void TearDown() override
    {
        if (view != nullptr)
            rawhost::detachVst3Editor (view);
    }

    void serve()
    {
        for (int i = 0; i < 10; ++i)
            frame.serve (5);
    }

    ViewRect sizeNow()
    {
        ViewRect size;
        EXPECT_EQ (view->getSize (&size), Steinberg::kResultTrue);
        return size;
    }

    static ViewRect sized (int width, int height) { return { 0, 0, width, height }; }

    const audiochecks::HomeWithSkin home = homeWithSkin();
    const rawhost::HostWindow window { "Orrinvale editor sizes under test", 1280, 800 };
    rawhost::Vst3Instance instance { ORRINVALE_VST3 };
    rawhost::Vst3EditorFrame frame;
    Steinberg::IPlugView* view = nullptr;
    ViewRect natural;
};

void expectSize (const ViewRect& size, int width, int height)
{
    EXPECT_EQ (size.getWidth(), width);
    EXPECT_EQ (size.getHeight(), height);
}
} // namespace

// onSize: sizes outside the limits are refused and the editor keeps its size; one inside is taken.
TEST_F (Vst3EditorSizes, AHostSizeOutsideTheLimitsIsRefused)
{
    const int w = natural.getWidth(), h = natural.getHeight();
    const int smallestW = (int) std::floor (w * smallestScale), smallestH = (int) std::floor (h * smallestScale);
    const int largestW = (int) std::ceil (w * largestScale), largestH = (int) std::ceil (h * largestScale);
    constexpr int most = std::numeric_limits<int>::max();
    struct Case
    {
        const char* name;
        ViewRect size;
    };
    const Case refused[] = {
        { "0x0", sized (0, 0) },
        { "-100x-100", sized (-100, -100) },
        { "inverted", { 500, 400, 100, 100 } },
        { "narrower than the smallest", sized (smallestW - 1, h) },
        { "lower than the smallest", sized (w, smallestH - 1) },
        { "wider than the largest", sized (largestW + 1, h) },
        { "higher than the largest", sized (w, largestH + 1) },
        { "32767x32767", sized (32767, 32767) },
        { "100000x100000", sized (100000, 100000) },
        { "from the most negative to the most positive", { -most - 1, -most - 1, most, most } },
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.name);
        auto size = c.size;
        EXPECT_EQ (view->onSize (&size), Steinberg::kResultFalse);
        expectSize (sizeNow(), w, h);
    }

    auto twice = sized (2 * w, 2 * h);
    EXPECT_EQ (view->onSize (&twice), Steinberg::kResultTrue);
    expectSize (sizeNow(), 2 * w, 2 * h);
    serve();
    auto back = natural;
    EXPECT_EQ (view->onSize (&back), Steinberg::kResultTrue);
    expectSize (sizeNow(), w, h);
}

// checkSizeConstraint: the nearest size within the limits, at the same top left.
TEST_F (Vst3EditorSizes, AHostSizeCheckedIsAnsweredWithTheNearestWithinTheLimits)
{
    const int w = natural.getWidth(), h = natural.getHeight();
    const int smallestW = (int) std::floor (w * smallestScale), smallestH = (int) std::floor (h * smallestScale);
    const int largestW = (int) std::ceil (w * largestScale), largestH = (int) std::ceil (h * largestScale);
    struct Case
    {
        const char* name;
        ViewRect asked, answer;
    };
    const Case cases[] = {
        { "within", { 10, 20, 10 + 2 * w, 20 + h / 2 }, { 10, 20, 10 + 2 * w, 20 + h / 2 } },
        { "0x0", sized (0, 0), sized (smallestW, smallestH) },
        { "inverted", { 500, 400, 100, 100 }, { 500, 400, 500 + smallestW, 400 + smallestH } },
        { "100000x100000", { 10, 20, 100010, 100020 }, { 10, 20, 10 + largestW, 20 + largestH } },
        { "wide and flat", sized (100000, 1), sized (largestW, smallestH) },
        { "the smallest", sized (smallestW, smallestH), sized (smallestW, smallestH) },
        { "the largest", sized (largestW, largestH), sized (largestW, largestH) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto size = c.asked;
        EXPECT_EQ (view->checkSizeConstraint (&size), Steinberg::kResultTrue);
        EXPECT_EQ (size.left, c.answer.left);
        EXPECT_EQ (size.top, c.answer.top);
        EXPECT_EQ (size.right, c.answer.right);
        EXPECT_EQ (size.bottom, c.answer.bottom);
        expectSize (sizeNow(), w, h);
    }
}

// setContentScaleFactor: a scale outside the range is refused and the editor keeps its size; one
// inside scales it.
TEST_F (Vst3EditorSizes, AContentScaleOutsideTheRangeIsRefused)
{
    Steinberg::IPlugViewContentScaleSupport* scaling = nullptr;
    ASSERT_EQ (view->queryInterface (Steinberg::IPlugViewContentScaleSupport::iid, reinterpret_cast<void**> (&scaling)),
               Steinberg::kResultOk);
    const int w = natural.getWidth(), h = natural.getHeight();

    for (const float scale : { 8.5f, 0.2f, 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        SCOPED_TRACE (scale);
        EXPECT_EQ (scaling->setContentScaleFactor (scale), Steinberg::kResultFalse);
        serve();
        expectSize (sizeNow(), w, h);
    }

    EXPECT_EQ (scaling->setContentScaleFactor (2.0f), Steinberg::kResultTrue);
    serve();
    expectSize (sizeNow(), 2 * w, 2 * h);
    EXPECT_EQ (scaling->setContentScaleFactor (1.0f), Steinberg::kResultTrue);
    serve();
    expectSize (sizeNow(), w, h);
    scaling->release();
}

// The host's window follows a content scale: the editor asks the host to size it after the host's
// call returned (JUCE asked from inside it, a call back into the host in the middle of its own).
TEST_F (Vst3EditorSizes, AContentScaleTakenAsksTheHostForItsSizeOnceItsCallReturned)
{
    Steinberg::IPlugViewContentScaleSupport* scaling = nullptr;
    ASSERT_EQ (view->queryInterface (Steinberg::IPlugViewContentScaleSupport::iid, reinterpret_cast<void**> (&scaling)),
               Steinberg::kResultOk);
    const int w = natural.getWidth(), h = natural.getHeight();

    for (const float scale : { 2.0f, 1.0f })
    {
        SCOPED_TRACE (scale);
        const int resizesBefore = frame.resizes;
        {
            const rawhost::Vst3EditorFrame::HostCall inside (frame);
            EXPECT_EQ (scaling->setContentScaleFactor (scale), Steinberg::kResultTrue);
        }
        EXPECT_EQ (frame.resizesInsideHostCalls, 0);
        EXPECT_TRUE (testsupport::waitUntil (
            [&]
            {
                frame.serve (5);
                return frame.resizes > resizesBefore;
            }))
            << "the host was never asked to size its window";
        expectSize (frame.lastResize, (int) (w * scale), (int) (h * scale));
        expectSize (sizeNow(), (int) (w * scale), (int) (h * scale));
    }

    scaling->release();
}
