// The AAX build's editor in a host's window: a real X window of a private display handed to the
// editor object through a native-window view container, and the editor's gestures as the host's
// automation hears them. The library is called by table position only, as a host calls it.

#include "plugin/aax/OrrinvaleAAXLayout.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/CapturedStderr.h"
#include "tests/plugin/XWindowTools.h"
#include "tests/support/ScopedVariable.h"
#include "FakeAcfHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <vector>

// Xlib's macros clash with JUCE's names: last.
#include "tests/plugin/RawHostWindow.h"

using namespace fakeacf;

namespace
{
namespace pos
{
// The parameter object's table.
constexpr int initialize = 3, uninitialize = 4, fillFieldData = 32;
// The editor object's table.
constexpr int guiInitialize = 3, guiUninitialize = 4, setViewContainer = 6, getViewSize = 7;
} // namespace pos

constexpr int32_t nativeWindowContainer = 3;
const Uid effectParametersId = uid ("{964E333D-334C-533F-C2C7-3834C3C23E3E}");

void* pointerIn (const std::string& text)
{
    void* p = nullptr;
    std::sscanf (text.c_str(), "%p", &p);
    return p;
}

// The host object the editor object is initialised with: the instance's context that also hands
// out the instance's parameter object, as a host does. Laid out as the library's unknown
// interface: query, add a reference, release.
class InstanceHost
{
public:
    InstanceHost (void* contextIn, void* parametersIn) : context (contextIn), parameters (parametersIn) {}

    virtual int32_t queryInterface (const void* iid, void** out)
    {
        const auto id = uidAt (iid);
        return queryInterfaceOf (id == effectParametersId ? parameters : context, id, out);
    }

    virtual uint32_t addRef() { return 1; }
    virtual uint32_t release() { return 1; }

    IACFUnknown* asUnknown() { return reinterpret_cast<IACFUnknown*> (this); }

private:
    void* context;
    void* parameters;
};

// A private user whose home setting names a home holding the demo content and the built skin,
// laid out as the setup installs them; the library reads the setting when an instance starts.
class PrivateHome
{
public:
    PrivateHome()
    {
        const auto demo = juce::File (ORRINVALE_DEMO_HOME).getChildFile ("Synths").getChildFile ("Orrinvale");
        const auto instrument = home.getChildFile ("Synths").getChildFile ("Orrinvale");
        EXPECT_TRUE (instrument.createDirectory().wasOk());
        for (const auto& child : demo.findChildFiles (juce::File::findFilesAndDirectories, false))
        {
            if (child.getFileName() != "Plugin Skins")
            {
                EXPECT_TRUE (child.createSymbolicLink (instrument.getChildFile (child.getFileName()), true));
            }
        }
        EXPECT_TRUE (juce::File (ORRINVALE_SKIN_FOLDER).copyDirectoryTo (instrument.getChildFile ("Plugin Skins")));

        const auto settings = audiochecks::userSettingsFile();
        EXPECT_TRUE (settings.isAChildOf (root)) << settings.getFullPathName();
        EXPECT_TRUE (audiochecks::writeHomeSetting (settings, home.getFullPathName()));
    }

    ~PrivateHome() { root.deleteRecursively (false); }

    const juce::File root =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orrinvale-aax-editor-" + juce::Uuid().toDashedString());
    const juce::File home = root.getChildFile ("home");

private:
    testsupport::ScopedVariable user { "HOME", root.getChildFile ("user").getFullPathName() };
};

struct ViewSize
{
    float vert = 0.0f, horz = 0.0f; // the host's layout: the height first
};

// The automation delegate's calls since the host's record was last cleared: "touch 9",
// "value 9 0.300000", "release 9".
std::vector<std::string> automationCalls (const FakeHost& host)
{
    std::vector<std::string> calls;
    for (const auto& c : host.calls())
    {
        if (c.interfaceName != "automation delegate v1")
            continue;
        if (c.method == position::automationTouch)
            calls.push_back ("touch " + c.args.at (0));
        else if (c.method == position::automationReportValue)
            calls.push_back ("value " + c.args.at (0) + " " + c.args.at (1));
        else if (c.method == position::automationRelease)
            calls.push_back ("release " + c.args.at (0));
    }
    return calls;
}

// One instance of the AAX build, loaded and called as a host does, with its editor object
// initialised and the host's window on the display.
class AaxEditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (hostWindow.getDisplay(), nullptr) << "no X display";
        handle = dlopen (ORRINVALE_AAX_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (handle, nullptr) << dlerror();
        startup = reinterpret_cast<int32_t (*) (IACFUnknown*)> (dlsym (handle, "ACFStartup"));
        shutdown = reinterpret_cast<int32_t (*) (IACFUnknown*)> (dlsym (handle, "ACFShutdown"));
        auto* registerPlugin = reinterpret_cast<int32_t (*) (IACFUnknown*, IACFUnknown**)> (dlsym (handle, "ACFRegisterPlugin"));
        canUnloadNow = reinterpret_cast<int32_t (*) (IACFUnknown*)> (dlsym (handle, "ACFCanUnloadNow"));
        ASSERT_TRUE (startup != nullptr && shutdown != nullptr && registerPlugin != nullptr && canUnloadNow != nullptr);

        host = std::make_unique<FakeHost>();
        host->registerHostServices();
        host->registerDescriptionClasses();
        host->offerDescriptionHost();
        ASSERT_EQ (startup (host->identity()), 0);
        IACFUnknown* definition = nullptr;
        ASSERT_EQ (registerPlugin (host->identity(), &definition), 0);
        if (definition != nullptr)
            releaseOf (definition);
        host->objectsNamed ("feature").at (0)->expectedLeftover = 1;

        OrrinvaleAAX::CreateProc createParameters = nullptr, createGui = nullptr;
        for (auto& c : host->callsOf ("effect descriptor v1", 7))
        {
            if (c.args[1] == "0x00000001")
                createParameters = reinterpret_cast<OrrinvaleAAX::CreateProc> (pointerIn (c.args[0]));
            if (c.args[1] == "0x00000002")
                createGui = reinterpret_cast<OrrinvaleAAX::CreateProc> (pointerIn (c.args[0]));
        }
        ASSERT_TRUE (createParameters != nullptr && createGui != nullptr);
        const auto procs = host->callsOf ("component descriptor v1", position::componentAddProcessProcNative);
        ASSERT_EQ (procs.size(), 1u);
        process = reinterpret_cast<OrrinvaleAAX::ProcessProc> (pointerIn (procs[0].args[0]));

        auto& context = host->makeContext();
        parameters = createParameters();
        ASSERT_EQ ((callAt<int32_t, IACFUnknown*> (parameters, pos::initialize, context.asUnknown())), 0);
        ASSERT_EQ ((callAt<int32_t, uint32_t, void*, uint32_t> (parameters, pos::fillFieldData, OrrinvaleAAX::privateData, &instance,
                                                                uint32_t (sizeof (instance)))),
                   0);
        for (int i = 0; i < 20; ++i)
            idle();

        instanceHost = std::make_unique<InstanceHost> (context.asUnknown(), parameters);
        gui = createGui();
        ASSERT_NE (gui, nullptr);
        ASSERT_EQ ((callAt<int32_t, IACFUnknown*> (gui, pos::guiInitialize, instanceHost->asUnknown())), 0);
    }

    void TearDown() override
    {
        host.reset(); // the reference audit
        if (handle != nullptr && ! HasFailure())
            dlclose (handle);
    }

    // The host's user-interface thread: its idle calls run the instrument's message loop. The
    // host's audio renders a silent block at each (the editor's edits reach the processor's
    // values through its audio thread).
    void idle()
    {
        float* outs[] = { left.data(), right.data() };
        const OrrinvaleAAX::MidiNode noMidi { nullptr, 0 };
        OrrinvaleAAX::Context audio { outs, &blockLength, &noMidi, &bypass, &instance };
        OrrinvaleAAX::Context* contexts[] = { &audio };
        process (contexts, contexts + 1);
        callAt<int32_t, void*> (parameters, OrrinvaleAAX::idleEntryPosition, nullptr);
    }

    // Idle calls until the condition holds; the X server and the window manager answer in
    // their own time.
    template <typename Condition>
    bool idleUntil (Condition&& done)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) testsupport::hangLimitMs;
        while (! done() && juce::Time::getMillisecondCounter() < end)
        {
            idle();
            juce::Thread::sleep (1);
        }
        return done();
    }

    bool editorShown()
    {
        return idleUntil (
            [this]
            {
                const auto children = hostWindow.children();
                return children.size() == 1 && hostWindow.attributesOf (children[0]).map_state == IsViewable;
            });
    }

    // What the fake host's containers keep: the library's container wrapper drops its two
    // references unreleased.
    FakeObject& makeContainer (int32_t type)
    {
        auto& container = host->makeViewContainer (type, reinterpret_cast<void*> (hostWindow.getId()));
        container.expectedLeftover = 2;
        return container;
    }

    PrivateHome folders;
    rawhost::HostWindow hostWindow { "AAX host window", 1200, 700 };
    void* handle = nullptr;
    int32_t (*startup) (IACFUnknown*) = nullptr;
    int32_t (*shutdown) (IACFUnknown*) = nullptr;
    int32_t (*canUnloadNow) (IACFUnknown*) = nullptr;
    std::unique_ptr<FakeHost> host;
    OrrinvaleAAX::ProcessProc process = nullptr;
    void* parameters = nullptr;
    OrrinvaleAAX::Instance* instance = nullptr;
    std::unique_ptr<InstanceHost> instanceHost;
    void* gui = nullptr;
    std::vector<float> left = std::vector<float> (256), right = std::vector<float> (256);
    const int32_t blockLength = 256;
    const float bypass = 0.0f;
};
} // namespace

TEST_F (AaxEditorWindow, BuildsTheEditorIntoTheHostWindowAndTellsTheHostOfItsGestures)
{
    // A container of another kind gets no editor.
    auto& otherKind = makeContainer (2);
    ASSERT_EQ ((callAt<int32_t, IACFUnknown*> (gui, pos::setViewContainer, otherKind.asUnknown())), 0);
    for (int i = 0; i < 20; ++i)
        idle();
    EXPECT_TRUE (hostWindow.children().empty());
    ViewSize none;
    ASSERT_EQ ((callAt<int32_t, ViewSize*> (gui, pos::getViewSize, &none)), 0);
    EXPECT_EQ (none.horz, 0.0f);
    EXPECT_EQ (none.vert, 0.0f);

    // The host's native window: the editor is built into it, shown, and its size told.
    host->clearCalls();
    auto& container = makeContainer (nativeWindowContainer);
    ASSERT_EQ ((callAt<int32_t, IACFUnknown*> (gui, pos::setViewContainer, container.asUnknown())), 0);
    const bool shown = editorShown();
    ASSERT_TRUE (shown) << hostWindow.children().size() << " child windows";

    // The popout page's first tab (1000 x 560) under the editor's 35-pixel preset strip.
    ViewSize size;
    ASSERT_EQ ((callAt<int32_t, ViewSize*> (gui, pos::getViewSize, &size)), 0);
    EXPECT_EQ (size.horz, 1000.0f);
    EXPECT_EQ (size.vert, 595.0f);
    const auto editorWindow = hostWindow.attributesOf (hostWindow.children().at (0));
    EXPECT_EQ (editorWindow.width, 1000);
    EXPECT_EQ (editorWindow.height, 595);
    const auto requests = host->callsOf ("view container v1", position::viewContainerSetViewSize);
    ASSERT_FALSE (requests.empty());
    EXPECT_EQ (requests.back().args.at (0), "595.000000 x 1000.000000");

    void* found = nullptr;
    ASSERT_EQ (queryInterfaceOf (parameters, uid (OrrinvaleAAX::processorInterface), &found), 0);
    auto* processor = static_cast<juce::AudioProcessor*> (found);
    ASSERT_NE (processor, nullptr);
    EXPECT_NE (processor->getActiveEditor(), nullptr);
    auto* cutoff = processor->getParameters()[9];

    // A hand's drag on the "Cutoff" knob through the X server: the knob's centre is at
    // 10 + 530 + 9 + 22 = 571 across and 35 + 146 + 30 + 25 + 22 = 258 down (the model section,
    // the knob cell, the knob of 44 pixels, under the preset strip).
    host->clearCalls();
    const float before = cutoff->getValue();
    const auto editorId = hostWindow.children().at (0);
    const int direction = before > 0.5f ? 1 : -1;
    ASSERT_TRUE (xwindow::drag (editorId, { 571, 258 }, { 571, 258 + direction * 48 }, 8)) << "xdotool";
    EXPECT_TRUE (idleUntil ([this] { return ! automationCalls (*host).empty() && automationCalls (*host).back() == "release 9"; }));
    EXPECT_NE (cutoff->getValue(), before);
    const auto dragged = automationCalls (*host);
    ASSERT_GE (dragged.size(), 3u);
    EXPECT_EQ (dragged.front(), "touch 9");
    EXPECT_EQ (dragged.back(), "release 9");
    for (size_t i = 1; i + 1 < dragged.size(); ++i)
        EXPECT_EQ (dragged[i].rfind ("value 9 ", 0), 0u) << dragged[i];

    // The same gesture as the editor's knobs make it, with a known value.
    host->clearCalls();
    cutoff->beginChangeGesture();
    cutoff->setValueNotifyingHost (0.3f);
    cutoff->endChangeGesture();
    using Calls = std::vector<std::string>;
    EXPECT_EQ (automationCalls (*host), (Calls { "touch 9", "value 9 0.300000", "release 9" }));

    // The container goes: the editor with it.
    ASSERT_EQ ((callAt<int32_t, IACFUnknown*> (gui, pos::setViewContainer, static_cast<IACFUnknown*> (nullptr))), 0);
    EXPECT_TRUE (idleUntil ([this] { return hostWindow.children().empty(); }));
    EXPECT_EQ (processor->getActiveEditor(), nullptr);

    // A gesture from another thread waits for the host's next call, in its order.
    host->clearCalls();
    std::thread (
        [cutoff]
        {
            cutoff->beginChangeGesture();
            cutoff->setValueNotifyingHost (0.75f);
            cutoff->endChangeGesture();
        })
        .join();
    EXPECT_TRUE (automationCalls (*host).empty());
    idle();
    EXPECT_EQ (automationCalls (*host), (Calls { "touch 9", "value 9 0.750000", "release 9" }));

    // Release of everything.
    EXPECT_EQ ((callAt<int32_t> (gui, pos::guiUninitialize)), 0);
    EXPECT_EQ (releaseOf (gui), 0u);
    releaseOf (parameters); // the reference the processor query added
    EXPECT_EQ ((callAt<int32_t> (parameters, pos::uninitialize)), 0);
    EXPECT_EQ (releaseOf (parameters), 0u);
    EXPECT_EQ (canUnloadNow (host->identity()), 0);
    EXPECT_EQ (shutdown (host->identity()), 0);
}

// A host that ends the instance while its editor is open: the editor goes with the processor,
// and closing the container afterwards finds nothing left to remove.
TEST_F (AaxEditorWindow, AnInstanceEndedBeforeItsEditorClosesTakesTheEditorAlong)
{
    auto& container = makeContainer (nativeWindowContainer);
    ASSERT_EQ ((callAt<int32_t, IACFUnknown*> (gui, pos::setViewContainer, container.asUnknown())), 0);
    ASSERT_TRUE (editorShown());

    EXPECT_EQ ((callAt<int32_t> (parameters, pos::uninitialize)), 0);
    EXPECT_TRUE (idleUntil ([this] { return hostWindow.children().empty(); }));
    ViewSize size;
    ASSERT_EQ ((callAt<int32_t, ViewSize*> (gui, pos::getViewSize, &size)), 0);
    EXPECT_EQ (size.horz, 0.0f);

    EXPECT_EQ ((callAt<int32_t, IACFUnknown*> (gui, pos::setViewContainer, static_cast<IACFUnknown*> (nullptr))), 0);
    EXPECT_EQ ((callAt<int32_t> (gui, pos::guiUninitialize)), 0);
    EXPECT_EQ (releaseOf (gui), 0u);
    EXPECT_EQ (releaseOf (parameters), 0u);
    EXPECT_EQ (canUnloadNow (host->identity()), 0);
    EXPECT_EQ (shutdown (host->identity()), 0);
}

// A host that ends the instance while a menu of its editor is open: the menu goes with the
// editor, and nothing of the editor is left in use (JUCE asserts when a look-and-feel is deleted
// while a menu still draws with it).
TEST_F (AaxEditorWindow, AnInstanceEndedWithAMenuOfItsEditorOpenLeavesNothingInUse)
{
    auto& container = makeContainer (nativeWindowContainer);
    ASSERT_EQ ((callAt<int32_t, IACFUnknown*> (gui, pos::setViewContainer, container.asUnknown())), 0);
    ASSERT_TRUE (editorShown());

    // A click on the preset box, in the middle of the 300-pixel preset bar right of its
    // 19-pixel arrows, on the 1000-pixel-wide editor; the host's window has the keyboard focus,
    // as a host's window a user works in does.
    const auto editorId = hostWindow.children().at (0);
    const auto known = xwindow::viewableTopLevels();
    ASSERT_EQ (xwindow::run ({ "xdotool", "windowfocus", "--sync", juce::String ((juce::int64) hostWindow.getId()) }).exitCode, 0);
    ASSERT_TRUE (xwindow::click (editorId, { 350 + 19 + 281 / 2, 3 + 15 }));
    unsigned long menu = 0;
    ASSERT_TRUE (idleUntil (
        [&]
        {
            for (auto id : xwindow::viewableTopLevels())
                if (! known.contains (id))
                    menu = id;
            return menu != 0;
        }))
        << "the click opened no menu";

    CapturedStderr output;
    EXPECT_EQ ((callAt<int32_t> (parameters, pos::uninitialize)), 0);
    EXPECT_TRUE (idleUntil ([this] { return hostWindow.children().empty(); }));
    EXPECT_TRUE (idleUntil (
        [menu] {
            return ! xwindow::run ({ "xwininfo", "-id", xwindow::hexId (menu) }).output.contains ("IsViewable");
        }))
        << "the menu outlived the editor";
    EXPECT_FALSE (output.finish().contains ("JUCE Assertion failure"));

    EXPECT_EQ ((callAt<int32_t, IACFUnknown*> (gui, pos::setViewContainer, static_cast<IACFUnknown*> (nullptr))), 0);
    EXPECT_EQ ((callAt<int32_t> (gui, pos::guiUninitialize)), 0);
    EXPECT_EQ (releaseOf (gui), 0u);
    EXPECT_EQ (releaseOf (parameters), 0u);
    EXPECT_EQ (canUnloadNow (host->identity()), 0);
    EXPECT_EQ (shutdown (host->identity()), 0);
}
