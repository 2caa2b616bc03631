// Hosts whose GUI thread serves an open editor of the instrument (the plug-in's messages then run
// on that thread, in its calls), or opens and closes editors, while other threads create and close
// instances, in both plug-in formats, through their raw entry points, on a private X display. A
// hang ends the process with every thread's stack once no round has ended for the hang limit.
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/HangWatch.h"
#include "tests/plugin/RawPluginHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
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

// One round on the GUI thread: starts the loader and the closer, serves the editor meanwhile or
// not, and waits for both; returns what the loader made.
template <typename Instance, typename Make, typename Close, typename Serve>
Instance* makeAndCloseBeside (Instance* toClose, bool serveMeanwhile, Make&& make, Close&& close, Serve&& serve)
{
    std::atomic<int> done { 0 };
    Instance* made = nullptr;
    std::thread loader (
        [&]
        {
            made = make();
            ++done;
        });
    std::thread closer (
        [&]
        {
            close (toClose);
            ++done;
        });
    while (serveMeanwhile && done.load() < 2)
        serve();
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
    Loaders (std::atomic<long>& stepsTaken, std::function<bool()> life) : steps (stepsTaken)
    {
        for (int i = 0; i < loaderThreads; ++i)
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
} // namespace

// A host's GUI thread serves an open editor (the plug-in's messages then run on that thread, in
// its calls), and meanwhile has a loader thread create an instance and another thread close one,
// as a host loading or closing a session in the background does. Every other round it waits for
// both without serving the editor (a plain join): neither thread may need the GUI thread for its
// work. In the others it goes on serving the editor until both are done. Round after round, each
// closing the instance the round before created.
TEST (PluginThreads, Vst2InstancesMadeAndClosedOnThreadsTheEditorsThreadWaitsFor)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "runs inside tools/with-display.sh";
    const auto home = homeWithSkin();
    rawhost::Library library (ORRINVALE_VST2);
    ASSERT_TRUE (library.isLoaded()) << library.getError();
    const auto entry = library.find<rawhost::Vst2EntryPoint> ("VSTPluginMain");
    ASSERT_NE (entry, nullptr);
    rawhost::HostWindow window;
    ASSERT_TRUE (window.isOpen());
    auto* edited = rawhost::openVst2Instance (entry);
    ASSERT_NE (edited, nullptr);
    ASSERT_TRUE (rawhost::openVst2Editor (edited, window.getId()));

    std::atomic<long> steps { 0 };
    int created = 0;
    {
        const rawhost::HangWatch watch ([&] { return steps.load(); }, editorsThreadHung);
        auto* toClose = rawhost::openVst2Instance (entry);
        for (int round = 0; round < editorRounds && toClose != nullptr; ++round)
        {
            const auto serve = [edited]
            {
                rawhost::serveVst2Editor (edited);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            };
            for (int i = 0; i < servesPerRound; ++i)
                serve();
            auto* made = makeAndCloseBeside (
                toClose, round % 2 == 1, [entry] { return rawhost::openVst2Instance (entry); }, rawhost::closeVst2Instance, serve);
            ++steps;
            created += made != nullptr;
            toClose = made;
        }
        if (toClose != nullptr)
            rawhost::closeVst2Instance (toClose);
    }
    EXPECT_EQ (created, editorRounds);
    rawhost::closeVst2Editor (edited);
    rawhost::closeVst2Instance (edited);
}

TEST (PluginThreads, Vst3InstancesMadeAndClosedOnThreadsTheEditorsThreadWaitsFor)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "runs inside tools/with-display.sh";
    const auto home = homeWithSkin();
    rawhost::Vst3Module module (ORRINVALE_VST3);
    ASSERT_TRUE (module.entered) << module.library.getError();
    auto* factory = module.getFactory();
    ASSERT_NE (factory, nullptr);
    rawhost::HostWindow window;
    ASSERT_TRUE (window.isOpen());

    int created = 0;
    {
        rawhost::Vst3EditedInstance edited (factory, window.getId());
        ASSERT_TRUE (edited.isOpen());
        std::atomic<long> steps { 0 };
        const rawhost::HangWatch watch ([&] { return steps.load(); }, editorsThreadHung);
        auto* toClose = rawhost::createVst3Component (factory);
        for (int round = 0; round < editorRounds && toClose != nullptr; ++round)
        {
            const auto serve = [&edited] { edited.serve (1); };
            for (int i = 0; i < servesPerRound; ++i)
                serve();
            auto* made = makeAndCloseBeside (
                toClose, round % 2 == 1, [factory] { return rawhost::createVst3Component (factory); }, rawhost::destroyVst3Component,
                serve);
            ++steps;
            created += made != nullptr;
            toClose = made;
        }
        if (toClose != nullptr)
            rawhost::destroyVst3Component (toClose);
    }
    EXPECT_EQ (created, editorRounds);
    factory->release();
    EXPECT_TRUE (module.exit());
}

// A host's GUI thread opens editors of two instances in its window and closes them again, round
// after round, serving each a little while it is open (VST2: effEditGetRect, effEditOpen,
// effEditIdle, effEditClose), while other threads create, switch on and close instances of their
// own, as a host loading a session beside a user opening editors does. What the MessageManager's
// lock excludes must exclude the editor's entries too: no JUCE editor code runs on two threads at
// once (the wrapper's editor recursion check, ThreadSanitizer).
TEST (PluginThreads, Vst2EditorsOpenedAndClosedWhileOtherThreadsMakeAndCloseInstances)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "runs inside tools/with-display.sh";
    const auto home = homeWithSkin();
    rawhost::Library library (ORRINVALE_VST2);
    ASSERT_TRUE (library.isLoaded()) << library.getError();
    const auto entry = library.find<rawhost::Vst2EntryPoint> ("VSTPluginMain");
    ASSERT_NE (entry, nullptr);
    rawhost::HostWindow window;
    ASSERT_TRUE (window.isOpen());
    std::vector<Vst2::AEffect*> edited;
    for (int i = 0; i < 2; ++i)
        edited.push_back (rawhost::openVst2Instance (entry));
    ASSERT_TRUE (edited[0] != nullptr && edited[1] != nullptr);

    std::atomic<long> steps { 0 };
    int opened = 0, lives = 0;
    {
        const rawhost::HangWatch watch ([&] { return steps.load(); }, editorRoundsHung);
        Loaders loaders (steps,
                         [entry]
                         {
                             auto* effect = rawhost::openVst2Instance (entry);
                             if (effect != nullptr)
                                 rawhost::closeVst2Instance (effect);
                             return effect != nullptr;
                         });
        for (int round = 0; round < editorRounds; ++round)
        {
            for (auto* effect : edited)
            {
                opened += rawhost::openVst2Editor (effect, window.getId()) ? 1 : 0;
                for (int i = 0; i < servesPerRound; ++i)
                    rawhost::serveVst2Editor (effect);
                rawhost::closeVst2Editor (effect);
                ++steps;
            }
        }
        lives = loaders.stop();
    }
    EXPECT_EQ (opened, 2 * editorRounds);
    EXPECT_GT (lives, 0);
    for (auto* effect : edited)
        rawhost::closeVst2Instance (effect);
}

// The same with the VST3 module: the GUI thread attaches editors' views to its window and removes
// them, serving them from its run loop meanwhile, while other threads make, switch on, play and
// release instances.
TEST (PluginThreads, Vst3EditorsOpenedAndClosedWhileOtherThreadsMakeAndCloseInstances)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "runs inside tools/with-display.sh";
    const auto home = homeWithSkin();
    rawhost::Vst3Module module (ORRINVALE_VST3);
    ASSERT_TRUE (module.entered) << module.library.getError();
    auto* factory = module.getFactory();
    ASSERT_NE (factory, nullptr);
    rawhost::HostWindow window;
    ASSERT_TRUE (window.isOpen());

    std::atomic<long> steps { 0 };
    int opened = 0, lives = 0;
    {
        std::vector<std::unique_ptr<rawhost::Vst3EditedInstance>> edited;
        for (int i = 0; i < 2; ++i)
        {
            edited.push_back (std::make_unique<rawhost::Vst3EditedInstance> (factory, window.getId()));
            ASSERT_TRUE (edited.back()->isOpen());
            edited.back()->closeView();
        }
        const rawhost::HangWatch watch ([&] { return steps.load(); }, editorRoundsHung);
        Loaders loaders (steps, [getFactory = module.getFactory] { return rawhost::liveVst3Instance (getFactory, 1).processed; });
        for (int round = 0; round < editorRounds; ++round)
        {
            for (auto& instance : edited)
            {
                opened += instance->openView (window.getId()) ? 1 : 0;
                for (int i = 0; i < servesPerRound; ++i)
                    instance->serve (1);
                instance->closeView();
                ++steps;
            }
        }
        lives = loaders.stop();
    }
    EXPECT_EQ (opened, 2 * editorRounds);
    EXPECT_GT (lives, 0);
    factory->release();
    EXPECT_TRUE (module.exit());
}
