// Hosts whose GUI thread serves an open editor of the instrument (the plug-in's messages then run
// on that thread, in its calls), or opens and closes editors, while other threads create and close
// instances, in both plug-in formats, through their raw entry points, on a private X display. A
// hang ends the process with every thread's stack once no round has ended for the hang limit.
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/FormatCases.h"
#include "tests/plugin/HangWatch.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/support/Waiting.h"
#include "shell/OrrinvaleParameterIds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/plugin/RawHostWindow.h"

namespace
{
auto* const demoHome =
    static_cast<audiochecks::DemoHomeEnvironment*> (::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment()));

// Fewer rounds under ThreadSanitizer, which makes every one several times slower.
#if defined(__SANITIZE_THREAD__)
constexpr int roundsDivisor = 4;
#else
constexpr int roundsDivisor = 1;
#endif

constexpr int editorRounds = 24 / roundsDivisor;
constexpr int servesPerRound = 4;
constexpr int loaderThreads = 2;

std::string editorsThreadHung() { return "the editor's thread hung waiting for the threads that create and close instances"; }

// An instance as a host holds one: made and switched on as a host does before it plays it (null
// when refused), closed when let go, on whatever thread lets it go.
class Instance
{
public:
    virtual ~Instance() = default;
};

// An instance whose editor the host's GUI thread opens in its window, serves and closes again.
class EditedInstance
{
public:
    virtual ~EditedInstance() = default;
    // The editor is in the window, and the host serves its plug-in.
    virtual bool isOpen() const = 0;
    // Opens the editor again; whether it is in the window.
    virtual bool openEditor (unsigned long window) = 0;
    // One turn of the GUI thread for the open editor.
    virtual void serve() = 0;
    virtual void closeEditor() = 0;
    // A host's automation: sets a parameter's value, and reads one back (any thread).
    virtual void setValue (int parameter, float value) = 0;
    virtual float getValue (int parameter) = 0;
};

// A plug-in format as these hosts drive it: its library loaded (the VST3 module entered) for the
// object's life, its instances made and closed on any thread, its editors on the GUI thread.
class Format
{
public:
    virtual ~Format() = default;
    // Why no instance can be made; empty when they can.
    virtual std::string error() const = 0;
    virtual std::unique_ptr<Instance> makeInstance() const = 0;
    // An instance's whole life, as a session a loader thread opens and closes; whether it lived it.
    virtual bool liveInstance() const = 0;
    // An instance with its editor open in the window (null when the instance was refused).
    virtual std::unique_ptr<EditedInstance> makeEdited (unsigned long window) const = 0;
    // Lets the library go once every instance has; whether it went cleanly.
    virtual bool release() = 0;
};

//==============================================================================
class OpenVst2Instance final : public Instance
{
public:
    explicit OpenVst2Instance (Vst2::AEffect* e) : effect (e) {}
    ~OpenVst2Instance() override { rawhost::closeVst2Instance (effect); }

private:
    Vst2::AEffect* const effect;
};

class Vst2Edited final : public EditedInstance
{
public:
    Vst2Edited (Vst2::AEffect* e, unsigned long window) : effect (e) { openEditor (window); }
    ~Vst2Edited() override
    {
        closeEditor();
        rawhost::closeVst2Instance (effect);
    }

    bool isOpen() const override { return open; }
    bool openEditor (unsigned long window) override { return open = rawhost::openVst2Editor (effect, window); }
    // A VST2 host's GUI thread calls the editor's idle now and then.
    void serve() override
    {
        rawhost::serveVst2Editor (effect);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    void closeEditor() override
    {
        if (open)
            rawhost::closeVst2Editor (effect);
        open = false;
    }
    void setValue (int parameter, float value) override { effect->setParameter (effect, parameter, value); }
    float getValue (int parameter) override { return effect->getParameter (effect, parameter); }

private:
    Vst2::AEffect* const effect;
    bool open = false;
};

class Vst2Format final : public Format
{
public:
    Vst2Format() : library (ORRINVALE_VST2), entry (library.find<rawhost::Vst2EntryPoint> ("VSTPluginMain")) {}

    std::string error() const override { return entry != nullptr ? "" : "no VSTPluginMain: " + library.getError(); }

    std::unique_ptr<Instance> makeInstance() const override
    {
        auto* effect = rawhost::openVst2Instance (entry);
        return effect != nullptr ? std::make_unique<OpenVst2Instance> (effect) : nullptr;
    }

    bool liveInstance() const override { return makeInstance() != nullptr; }

    std::unique_ptr<EditedInstance> makeEdited (unsigned long window) const override
    {
        auto* effect = rawhost::openVst2Instance (entry);
        return effect != nullptr ? std::make_unique<Vst2Edited> (effect, window) : nullptr;
    }

    bool release() override { return library.unload(); }

private:
    rawhost::Library library;
    const rawhost::Vst2EntryPoint entry;
};

//==============================================================================
class Vst3Component final : public Instance
{
public:
    explicit Vst3Component (Steinberg::Vst::IComponent* c) : component (c) {}
    ~Vst3Component() override { rawhost::destroyVst3Component (component); }

private:
    Steinberg::Vst::IComponent* const component;
};

class Vst3Edited final : public EditedInstance
{
public:
    Vst3Edited (Steinberg::IPluginFactory* factory, unsigned long window) : instance (factory, window)
    {
        // A VST3 host addresses parameters by the ids the controller lists.
        if (auto* controller = instance.getController())
            for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
            {
                Steinberg::Vst::ParameterInfo info {};
                ids.push_back (controller->getParameterInfo (i, info) == Steinberg::kResultOk ? info.id : Steinberg::Vst::kNoParamId);
            }
    }

    bool isOpen() const override { return instance.isOpen(); }
    bool openEditor (unsigned long window) override { return instance.openView (window); }
    // A VST3 host's GUI thread runs its loop, which calls the plug-in back on its descriptors.
    void serve() override { instance.serve (1); }
    void closeEditor() override { instance.closeView(); }
    void setValue (int parameter, float value) override
    {
        instance.getController()->setParamNormalized (ids.at ((size_t) parameter), value);
    }
    float getValue (int parameter) override { return (float) instance.getController()->getParamNormalized (ids.at ((size_t) parameter)); }

private:
    rawhost::Vst3EditedInstance instance;
    std::vector<Steinberg::Vst::ParamID> ids;
};

class Vst3Format final : public Format
{
public:
    Vst3Format() : module (ORRINVALE_VST3), factory (module.entered ? module.getFactory() : nullptr) {}

    std::string error() const override
    {
        return ! module.entered ? "no module entry: " + module.library.getError() : factory == nullptr ? "no factory" : "";
    }

    std::unique_ptr<Instance> makeInstance() const override
    {
        auto* component = rawhost::createVst3Component (factory);
        return component != nullptr ? std::make_unique<Vst3Component> (component) : nullptr;
    }

    bool liveInstance() const override { return rawhost::liveVst3Instance (module.getFactory, 1).processed; }

    std::unique_ptr<EditedInstance> makeEdited (unsigned long window) const override
    {
        return std::make_unique<Vst3Edited> (factory, window);
    }

    bool release() override
    {
        std::exchange (factory, nullptr)->release();
        return module.exit();
    }

private:
    rawhost::Vst3Module module;
    Steinberg::IPluginFactory* factory;
};

using MakeFormat = std::unique_ptr<Format> (*)();
std::unique_ptr<Format> vst2() { return std::make_unique<Vst2Format>(); }
std::unique_ptr<Format> vst3() { return std::make_unique<Vst3Format>(); }

//==============================================================================
// One round on the GUI thread: starts the loader and the closer, serves the editor meanwhile or
// not, and waits for both; returns what the loader made.
std::unique_ptr<Instance> makeAndCloseBeside (const Format& format, std::unique_ptr<Instance> toClose, EditedInstance& edited,
                                              bool serveMeanwhile)
{
    std::atomic<int> done { 0 };
    std::unique_ptr<Instance> made;
    std::thread loader (
        [&]
        {
            made = format.makeInstance();
            ++done;
        });
    std::thread closer (
        [&]
        {
            toClose.reset();
            ++done;
        });
    while (serveMeanwhile && done.load() < 2)
        edited.serve();
    loader.join();
    closer.join();
    return made;
}

// The instrument has an editor only with its skin installed.
audiochecks::HomeWithSkin homeWithSkin() { return { *demoHome, juce::File (ORRINVALE_DEMO_HOME), juce::File (ORRINVALE_SKIN_FOLDER) }; }

// Threads that make, switch on and close instances, one after another, until told to stop.
class Loaders
{
public:
    Loaders (std::atomic<long>& stepsTaken, std::function<bool()> life, int count = loaderThreads) : steps (stepsTaken)
    {
        for (int i = 0; i < count; ++i)
            threads.emplace_back (
                [this, life]
                {
                    while (! stopping.load())
                    {
                        lives += life() ? 1 : 0;
                        ++steps;
                    }
                });
    }

    ~Loaders() { stop(); }

    // Stops the threads once each has ended its life; the lives they lived.
    int stop()
    {
        stopping.store (true);
        for (auto& t : threads)
            if (t.joinable())
                t.join();
        return lives.load();
    }

private:
    std::atomic<long>& steps;
    std::atomic<bool> stopping { false };
    std::atomic<int> lives { 0 };
    std::vector<std::thread> threads;
};

std::string editorRoundsHung() { return "the editor's thread or the threads making and closing instances hung"; }

// A host's GUI thread serves an open editor (the plug-in's messages then run on that thread, in
// its calls), and meanwhile has a loader thread create an instance and another thread close one,
// as a host loading or closing a session in the background does. Every other round it waits for
// both without serving the editor (a plain join): neither thread may need the GUI thread for its
// work. In the others it goes on serving the editor until both are done. Round after round, each
// closing the instance the round before created.
void instancesMadeAndClosedOnThreadsTheEditorsThreadWaitsFor (const Format& format, const rawhost::HostWindow& window)
{
    int created = 0;
    {
        const auto edited = format.makeEdited (window.getId());
        ASSERT_TRUE (edited != nullptr && edited->isOpen());
        std::atomic<long> steps { 0 };
        const rawhost::HangWatch watch ([&] { return steps.load(); }, editorsThreadHung);
        auto toClose = format.makeInstance();
        for (int round = 0; round < editorRounds && toClose != nullptr; ++round)
        {
            for (int i = 0; i < servesPerRound; ++i)
                edited->serve();
            auto made = makeAndCloseBeside (format, std::move (toClose), *edited, round % 2 == 1);
            ++steps;
            created += made != nullptr;
            toClose = std::move (made);
        }
    }
    EXPECT_EQ (created, editorRounds);
}

// A host's GUI thread opens editors of two instances in its window and closes them again, round
// after round, serving each a little while it is open (VST2: effEditGetRect, effEditOpen,
// effEditIdle, effEditClose; VST3: views attached and removed, served from the host's run loop),
// while other threads create, switch on and close instances of their own (VST3: and play them),
// as a host loading a session beside a user opening editors does. What the MessageManager's lock
// excludes must exclude the editor's entries too: no JUCE editor code runs on two threads at once
// (the wrapper's editor recursion check, ThreadSanitizer).
void editorsOpenedAndClosedWhileOtherThreadsMakeAndCloseInstances (const Format& format, const rawhost::HostWindow& window)
{
    std::atomic<long> steps { 0 };
    int opened = 0, lives = 0;
    {
        std::vector<std::unique_ptr<EditedInstance>> edited;
        for (int i = 0; i < 2; ++i)
        {
            edited.push_back (format.makeEdited (window.getId()));
            ASSERT_TRUE (edited.back() != nullptr && edited.back()->isOpen());
            edited.back()->closeEditor();
        }
        const rawhost::HangWatch watch ([&] { return steps.load(); }, editorRoundsHung);
        Loaders loaders (steps, [&format] { return format.liveInstance(); });
        for (int round = 0; round < editorRounds; ++round)
        {
            for (auto& instance : edited)
            {
                opened += instance->openEditor (window.getId()) ? 1 : 0;
                for (int i = 0; i < servesPerRound; ++i)
                    instance->serve();
                instance->closeEditor();
                ++steps;
            }
        }
        lives = loaders.stop();
    }
    EXPECT_EQ (opened, 2 * editorRounds);
    EXPECT_GT (lives, 0);
}

// A host automating an instance from a thread of its own, setting values and reading them back in
// a tight loop (a VST2 host does so from its audio thread), while its GUI thread opens and closes
// that instance's editor round after round beside a loader. The editor is made and deleted under
// the host's calls: nothing of it may be reached from them (ThreadSanitizer).
void valuesSetAndReadWhileTheEditorOpensAndCloses (const Format& format, const rawhost::HostWindow& window)
{
    using P = OrrinvaleParameter::Index;
    constexpr int automated[] = { P::age, P::cutoff, P::attack, P::release, P::reverbMix, P::level };
    std::atomic<long> steps { 0 };
    std::atomic<bool> stopping { false };
    int opened = 0;
    std::atomic<long> calls { 0 };
    {
        const auto edited = format.makeEdited (window.getId());
        ASSERT_TRUE (edited != nullptr && edited->isOpen());
        edited->closeEditor();
        const rawhost::HangWatch watch ([&] { return steps.load(); }, editorRoundsHung);
        Loaders loaders (
            steps, [&format] { return format.liveInstance(); }, 1);
        std::thread host (
            [&]
            {
                for (long k = 0; ! stopping.load(); ++k)
                {
                    const int parameter = automated[k % std::size (automated)];
                    const float value = (float) (k % 101) / 100.0f;
                    edited->setValue (parameter, value);
                    [[maybe_unused]] const float read = edited->getValue (parameter);
                    ++calls;
                }
            });
        EXPECT_TRUE (testsupport::waitUntil ([&] { return calls.load() > 0; })) << "the host calls while the editor comes and goes";
        for (int round = 0; round < editorRounds; ++round)
        {
            opened += edited->openEditor (window.getId()) ? 1 : 0;
            for (int i = 0; i < servesPerRound; ++i)
                edited->serve();
            edited->closeEditor();
            ++steps;
        }
        stopping.store (true);
        host.join();
        loaders.stop();
    }
    EXPECT_EQ (opened, editorRounds);
}

// A case's body in a format, with the home, the format's library and the host's window it needs;
// the library is let go once the body has let go of every instance.
template <void (*body) (const Format&, const rawhost::HostWindow&)>
void inTheHostsWindow (const MakeFormat& makeFormat)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "runs inside tools/with-display.sh";
    const auto home = homeWithSkin();
    const auto format = makeFormat();
    ASSERT_EQ (format->error(), "");
    rawhost::HostWindow window;
    ASSERT_TRUE (window.isOpen());
    body (*format, window);
    if (! ::testing::Test::HasFatalFailure())
    {
        EXPECT_TRUE (format->release());
    }
}

[[maybe_unused]] const bool registered =
    formatcases::registerCase<MakeFormat> ("PluginThreads", inTheHostsWindow<instancesMadeAndClosedOnThreadsTheEditorsThreadWaitsFor>,
                                           { { "Vst2InstancesMadeAndClosedOnThreadsTheEditorsThreadWaitsFor", vst2 },
                                             { "Vst3InstancesMadeAndClosedOnThreadsTheEditorsThreadWaitsFor", vst3 } },
                                           __FILE__, __LINE__)
    && formatcases::registerCase<MakeFormat> ("PluginThreads",
                                              inTheHostsWindow<editorsOpenedAndClosedWhileOtherThreadsMakeAndCloseInstances>,
                                              { { "Vst2EditorsOpenedAndClosedWhileOtherThreadsMakeAndCloseInstances", vst2 },
                                                { "Vst3EditorsOpenedAndClosedWhileOtherThreadsMakeAndCloseInstances", vst3 } },
                                              __FILE__, __LINE__)
    && formatcases::registerCase<MakeFormat> (
        "PluginThreads", inTheHostsWindow<valuesSetAndReadWhileTheEditorOpensAndCloses>,
        { { "Vst2ValuesSetAndReadWhileTheEditorOpensAndCloses", vst2 }, { "Vst3ValuesSetAndReadWhileTheEditorOpensAndCloses", vst3 } },
        __FILE__, __LINE__);
} // namespace
