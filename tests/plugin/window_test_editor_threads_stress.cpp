// Hosts whose GUI thread serves an open editor of the instrument (the plug-in's messages then run
// on that thread, in its calls) while other threads create and close instances, in both plug-in
// formats, through their raw entry points, on a private X display. A hang ends the process with
// every thread's stack once no round has ended for the hang limit.
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/HangWatch.h"
#include "tests/plugin/RawPluginHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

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
