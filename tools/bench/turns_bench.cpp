// How long a host's GUI thread waits in the instrument's editor calls while other threads of the
// host make and close instances, as a host loading a session in the background does. The VST2
// library is driven through its raw entry point, as a Linux VST2 host drives it: the GUI thread
// keeps one instance's editor open in a window of its own and serves it in rounds (the editor's
// size, then its idle, then a pause), while loader threads create, open and resume instances and
// close them (or hand them to a closer thread that does). Every editor call and every
// construction is timed; an editor call that cannot be served at once waits for the threads that
// hold the plug-in's message lock (its turn) before it, so its wait shows how long they hold it.
// A construction's processor time (its loader thread's) tells its own work from its waits (for a
// turn, or for a processor on a loaded machine).
//
//   orrinvale_turns_bench [seconds per scenario]
//
// Runs on an X display (tools/bench/turns.sh starts a private one), in a private HOME with the
// demo content and the skin. The machine's other load shows in every figure.

#include "tools/bench/DemoHome.h"
#include "tools/democontent/DemoContent.h"
#include "platform/NumberText.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <dlfcn.h>
#include <mutex>
#include <thread>
#include <vector>

namespace Vst2
{
#include <pluginterfaces/vst2.x/aeffect.h>
#include <pluginterfaces/vst2.x/aeffectx.h>
} // namespace Vst2

// Xlib's macros clash with JUCE's names: included last.
#include <X11/Xlib.h>

namespace
{
using Clock = std::chrono::steady_clock;
using EntryPoint = Vst2::AEffect* (*) (Vst2::audioMasterCallback);

constexpr float sampleRate = 48000.0f;
constexpr int blockSize = 512;
// A host's editor timer: a round every this many milliseconds.
constexpr int roundPauseMs = 10;

double millisSince (Clock::time_point start) { return std::chrono::duration<double, std::milli> (Clock::now() - start).count(); }

// The processor time the calling thread has used, in milliseconds.
double threadCpuMillis()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return 1000.0 * (double) t.tv_sec + 1.0e-6 * (double) t.tv_nsec;
}

Vst2::VstIntPtr hostCallback (Vst2::AEffect*, Vst2::VstInt32 opcode, Vst2::VstInt32, Vst2::VstIntPtr, void*, float)
{
    return opcode == Vst2::audioMasterVersion ? 2400 : 0;
}

Vst2::VstIntPtr dispatch (Vst2::AEffect* effect, Vst2::VstInt32 opcode, Vst2::VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
{
    return effect->dispatcher (effect, opcode, 0, value, ptr, opt);
}

// Durations in milliseconds, from any thread.
class Times
{
public:
    void add (double ms)
    {
        const std::lock_guard<std::mutex> sl (lock);
        values.push_back (ms);
    }

    void print (const char* what) const
    {
        const std::lock_guard<std::mutex> sl (lock);
        if (values.empty())
        {
            platform::printText (stdout, "  %-34s none\n", what);
            return;
        }
        auto sorted = values;
        std::sort (sorted.begin(), sorted.end());
        double sum = 0.0;
        for (auto v : sorted)
            sum += v;
        platform::printText (stdout, "  %-34s %6zu  mean %8.2f ms  99 %% %8.2f ms  longest %8.2f ms\n", what, sorted.size(),
                             sum / (double) sorted.size(), sorted[(sorted.size() - 1) * 99 / 100], sorted.back());
    }

    double longest() const
    {
        const std::lock_guard<std::mutex> sl (lock);
        return values.empty() ? 0.0 : *std::max_element (values.begin(), values.end());
    }

private:
    mutable std::mutex lock;
    std::vector<double> values;
};

struct Figures
{
    Times editorCalls, constructions, constructionWork, setUps, closes;
    int rounds = 0;
    double seconds = 0.0;
};

// Instances the loaders made, for the closer.
class Handover
{
public:
    void put (Vst2::AEffect* effect)
    {
        {
            const std::lock_guard<std::mutex> sl (lock);
            made.push_back (effect);
        }
        changed.notify_one();
    }

    // Null once finished and empty.
    Vst2::AEffect* take()
    {
        std::unique_lock<std::mutex> sl (lock);
        changed.wait (sl, [this] { return ! made.empty() || finished; });
        if (made.empty())
            return nullptr;
        auto* effect = made.front();
        made.pop_front();
        return effect;
    }

    void finish()
    {
        {
            const std::lock_guard<std::mutex> sl (lock);
            finished = true;
        }
        changed.notify_all();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Vst2::AEffect*> made;
    bool finished = false;
};

void closeInstance (Vst2::AEffect* effect, Times& closes)
{
    const auto start = Clock::now();
    dispatch (effect, Vst2::effMainsChanged, 0);
    dispatch (effect, Vst2::effClose);
    closes.add (millisSince (start));
}

// One scenario: `loaders` threads make instances for `seconds`, closing them themselves or, with
// a closer, handing them to it; the GUI thread serves `edited`'s editor meanwhile.
void runScenario (EntryPoint entry, Vst2::AEffect* edited, int loaders, bool withCloser, double seconds, Figures& f)
{
    std::atomic<bool> running { true };
    Handover handover;
    std::vector<std::thread> threads;
    for (int i = 0; i < loaders; ++i)
        threads.emplace_back (
            [&]
            {
                while (running.load())
                {
                    const auto start = Clock::now();
                    const auto cpuStart = threadCpuMillis();
                    auto* effect = entry (&hostCallback);
                    f.constructions.add (millisSince (start));
                    f.constructionWork.add (threadCpuMillis() - cpuStart);
                    if (effect == nullptr)
                        continue;
                    const auto setUpStart = Clock::now();
                    dispatch (effect, Vst2::effOpen);
                    dispatch (effect, Vst2::effSetSampleRate, 0, nullptr, sampleRate);
                    dispatch (effect, Vst2::effSetBlockSize, blockSize);
                    dispatch (effect, Vst2::effMainsChanged, 1);
                    f.setUps.add (millisSince (setUpStart));
                    if (withCloser)
                        handover.put (effect);
                    else
                        closeInstance (effect, f.closes);
                }
            });
    std::thread closer;
    if (withCloser)
        closer = std::thread (
            [&]
            {
                while (auto* effect = handover.take())
                    closeInstance (effect, f.closes);
            });

    Vst2::ERect* rect = nullptr;
    const auto start = Clock::now();
    while (millisSince (start) < seconds * 1000.0)
    {
        auto callStart = Clock::now();
        dispatch (edited, Vst2::effEditGetRect, 0, &rect);
        f.editorCalls.add (millisSince (callStart));
        callStart = Clock::now();
        dispatch (edited, Vst2::effEditIdle);
        f.editorCalls.add (millisSince (callStart));
        ++f.rounds;
        std::this_thread::sleep_for (std::chrono::milliseconds (roundPauseMs));
    }
    f.seconds = millisSince (start) / 1000.0;

    running = false;
    for (auto& t : threads)
        t.join();
    handover.finish();
    if (closer.joinable())
        closer.join();
}

void printFigures (const char* name, const Figures& f)
{
    platform::printText (stdout, "%s: %d editor rounds in %.1f s (%.1f a second)\n", name, f.rounds, f.seconds, f.rounds / f.seconds);
    f.editorCalls.print ("GUI thread's editor calls");
    f.constructions.print ("constructions (entry point)");
    f.constructionWork.print ("  their loader's processor time");
    f.setUps.print ("open and resume");
    f.closes.print ("suspend and close");
    const auto longestConstruction = f.constructions.longest();
    if (longestConstruction > 0.0)
        platform::printText (stdout, "  longest editor call / longest construction: %.2f\n", f.editorCalls.longest() / longestConstruction);
}

} // namespace

int main (int argc, char** argv)
{
    double seconds = 20.0;
    if (argc > 1 && (! platform::readNumber (argv[1], seconds) || seconds < 1.0))
    {
        std::fprintf (stderr, "usage: %s [seconds per scenario]\n", argv[0]);
        return 2;
    }

    juce::File root;
    {
        const juce::ScopedJuceInitialiser_GUI juceInit;
        root = makePrivateUserHome ("orrinvale-turns-", juce::File (ORRINVALE_SKIN_FOLDER));
    }

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "no X display: run inside tools/with-display.sh (tools/bench/turns.sh does)\n");
        return 1;
    }
    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1000, 800, 0, 0, 0);
    XMapWindow (display, window);
    XSync (display, False);

    auto* library = dlopen (ORRINVALE_VST2, RTLD_NOW | RTLD_LOCAL);
    const auto entry = library != nullptr ? reinterpret_cast<EntryPoint> (dlsym (library, "VSTPluginMain")) : nullptr;
    if (entry == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", ORRINVALE_VST2, dlerror());
        return 1;
    }

    auto* edited = entry (&hostCallback);
    if (edited == nullptr)
    {
        std::fprintf (stderr, "the plug-in made no instance\n");
        return 1;
    }
    dispatch (edited, Vst2::effOpen);
    dispatch (edited, Vst2::effSetSampleRate, 0, nullptr, sampleRate);
    dispatch (edited, Vst2::effSetBlockSize, blockSize);
    dispatch (edited, Vst2::effMainsChanged, 1);
    Vst2::ERect* rect = nullptr;
    dispatch (edited, Vst2::effEditGetRect, 0, &rect);
    if (dispatch (edited, Vst2::effEditOpen, 0, reinterpret_cast<void*> (window)) == 0)
    {
        std::fprintf (stderr, "the editor did not open (is the skin installed?)\n");
        return 1;
    }

    platform::printText (stdout, "VST2, %.0f s per scenario, editor rounds every %d ms; load average at start: ", seconds, roundPauseMs);
    double load[3] {};
    if (getloadavg (load, 3) == 3)
        platform::printText (stdout, "%.1f %.1f %.1f on %u cores\n", load[0], load[1], load[2], std::thread::hardware_concurrency());
    std::fflush (stdout);

    struct Scenario
    {
        const char* name;
        int loaders;
        bool withCloser;
        double seconds;
    };
    for (const auto& s : { Scenario { "no loader", 0, false, seconds / 4.0 }, Scenario { "one loader", 1, false, seconds },
                           Scenario { "two loaders and a closer", 2, true, seconds } })
    {
        Figures f;
        runScenario (entry, edited, s.loaders, s.withCloser, s.seconds, f);
        printFigures (s.name, f);
        std::fflush (stdout);
    }

    dispatch (edited, Vst2::effEditClose);
    dispatch (edited, Vst2::effMainsChanged, 0);
    dispatch (edited, Vst2::effClose);
    dlclose (library);
    XDestroyWindow (display, window);
    XCloseDisplay (display);
    root.deleteRecursively();
    return 0;
}
