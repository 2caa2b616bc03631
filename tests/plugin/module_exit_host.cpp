// A host process that plays an instance of a VST3 bundle and closes it while another of its threads'
// save is stalled in the host's stream, which leaves the instance's end handed over to that call,
// then exits, neither exiting the module nor unloading it (as a host quitting does): what the
// process's exit does beside that close is the plug-in's alone. The module runtime tests
// (test_module_runtime_stress.cpp) run it and read its standard error and status.
//
//   plugin_module_exit_host <bundle> stalled | returns-at-exit
//
// stalled: the save stays stalled for good. returns-at-exit: the host lets the save go as its exit
// begins (from what it registered to run at the exit once it had closed), so that the close can
// end during the exit. Exits 0 once it has played and closed, else with the step that failed.

#include "tests/plugin/Vst3Blocks.h"
#include "tests/support/Waiting.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

namespace
{
enum : int
{
    noModule = 2,
    notPlaying = 3,
    notStalled = 4,
    badArguments = 5
};

// A state stream whose writes stall until the host lets them go: a host's save stalled in its own code.
class StalledStream final : public Steinberg::IBStream
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::tresult PLUGIN_API read (void*, Steinberg::int32, Steinberg::int32*) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API write (void*, Steinberg::int32, Steinberg::int32*) override
    {
        stalled = true;
        gone.wait();
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64, Steinberg::int32, Steinberg::int64*) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        if (pos != nullptr)
            *pos = 0;
        return Steinberg::kResultOk;
    }

    // Lets the stalled write return.
    void letGo() { going.set_value(); }

    std::atomic<bool> stalled { false };

private:
    std::promise<void> going;
    const std::shared_future<void> gone = going.get_future().share();
};

// Never destroyed: the save stays stalled through the exit.
StalledStream& stream = *new StalledStream();

} // namespace

int main (int argc, char** argv)
{
    if (argc != 3 || (std::strcmp (argv[2], "stalled") != 0 && std::strcmp (argv[2], "returns-at-exit") != 0))
        return badArguments;

    const bool returnsAtExit = std::strcmp (argv[2], "returns-at-exit") == 0;

    // Held to the exit: neither the module's exit nor its unload comes.
    auto* const module = new rawhost::Vst3Module (argv[1]);
    auto* const factory = module->entered ? module->getFactory() : nullptr;

    if (factory == nullptr)
        return noModule;

    auto* const instance = new vst3blocks::PlayingVst3Instance (factory, nullptr);

    if (! instance->active || ! instance->play (4))
        return notPlaying;

    std::thread ([component = instance->pair.component] { component->getState (&stream); }).detach();

    if (! testsupport::waitUntil ([] { return stream.stalled.load(); }))
        return notStalled;

    instance->switchOff();
    instance->close (rawhost::Vst3Pair::Release::controllerFirst);

    // Registered after everything the plug-in made: it runs first at the exit.
    if (returnsAtExit)
        std::atexit ([] { stream.letGo(); });

    std::fflush (stderr);
    std::exit (0);
}
