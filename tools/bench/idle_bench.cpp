// What a loaded plug-in costs a host while nothing plays: a host process loads one plug-in,
// keeps its editor closed and feeds it silent blocks in real time, and its own CPU time (every
// thread, the plug-in's included) over that time is the cost, in % of one core. Ours (VST3 and
// VST2) and Debian's peers run in turn, each in a fresh process, rounds interleaved. The display
// is the one DISPLAY names (tools/bench/idle.sh runs it without one and with a private one).
//
//   orrinvale_idle_bench [--threads] [--no-audio | --unprepared] [seconds per run] [rounds] [PLUGIN...]
//       every side, interleaved; further plug-ins (another build of ours) join them
//       --threads: also each run's threads, wake-ups per second and CPU
//       --no-audio: the host prepares the plug-in but feeds it no blocks, as a host with its
//       audio engine stopped: what is left is the plug-in's own threads
//       --unprepared: the host loads the plug-in and never prepares it, as a plug-in scan or a
//       disabled track does
//   orrinvale_idle_bench --child PLUGIN SECONDS [--no-audio | --unprepared]  one host process
//
// Wake-ups are the threads' voluntary context switches: each is a sleep that something ended.
// The machine's other load shows in every figure; compare sides within one run.

#include "tools/bench/DemoHome.h"
#include "tools/democontent/DemoContent.h"
#include "tools/host/PluginHost.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
// Loading finishes on the plug-in's timers; blocks run this long before the measured time.
constexpr double settleSeconds = 2.0;

struct Side
{
    juce::String name, path;
};

double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// What one thread of this process has done so far, from /proc.
struct ThreadCounts
{
    std::string name;
    long long wakeups = 0;  // voluntary context switches
    long long cpuTicks = 0; // user + system, in clock ticks
};

std::map<int, ThreadCounts> readThreadCounts()
{
    std::map<int, ThreadCounts> result;
    for (const auto& entry : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        const int tid = entry.getFileName().getIntValue();
        ThreadCounts c;
        std::ifstream status (entry.getChildFile ("status").getFullPathName().toStdString());
        for (std::string line; std::getline (status, line);)
        {
            if (line.rfind ("Name:", 0) == 0)
                c.name = juce::String (line.substr (5)).trim().toStdString();
            else if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                c.wakeups = std::stoll (line.substr (24));
        }
        // Fields 14 and 15 of stat, counted after the name's closing parenthesis (names may hold spaces).
        std::ifstream statFile (entry.getChildFile ("stat").getFullPathName().toStdString());
        std::string stat ((std::istreambuf_iterator<char> (statFile)), std::istreambuf_iterator<char>());
        if (const auto close = stat.rfind (')'); close != std::string::npos)
        {
            std::istringstream fields (stat.substr (close + 2));
            std::string field;
            for (int i = 3; i <= 15 && fields >> field; ++i)
                if (i == 14 || i == 15)
                    c.cpuTicks += std::stoll (field);
        }
        result[tid] = c;
    }
    return result;
}

// One line per thread that lived through the measured time: wake-ups per second, CPU in % of one
// core, and a total.
void printThreadCounts (const std::map<int, ThreadCounts>& before, const std::map<int, ThreadCounts>& after, double wall)
{
    const double ticksPerSecond = (double) sysconf (_SC_CLK_TCK);
    double totalWakeups = 0.0;
    for (const auto& [tid, a] : after)
    {
        const auto b = before.find (tid);
        if (b == before.end())
            continue;
        const double wakeups = (double) (a.wakeups - b->second.wakeups) / wall;
        const double cpu = 100.0 * (double) (a.cpuTicks - b->second.cpuTicks) / ticksPerSecond / wall;
        totalWakeups += wakeups;
        platform::printText (stdout, "thread %-16s %8.1f wake-ups/s %6.2f %%\n", a.name.c_str(), wakeups, cpu);
    }
    platform::printText (stdout, "wakeups-per-second %.1f\n", totalWakeups);
}

// How a host keeps the plug-in while it idles.
enum class Keeping
{
    playing,    // prepared, silent blocks at the block rate
    stopped,    // prepared, no blocks
    unprepared, // loaded, never prepared
};

// One host process: the plug-in loaded on this (the host's message) thread, kept as asked, silent
// blocks from an audio thread while it plays. The host's own message loop stays asleep meanwhile,
// as a host's GUI loop does with nothing to show, so that only the plug-in's threads add to the cost.
int runChild (const juce::File& plugin, double seconds, Keeping keeping)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    orrinvale::host::PluginLoader loader;
    juce::String error;
    auto p = loader.load (plugin, rate, block, error);
    if (p == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", plugin.getFullPathName().toRawUTF8(), error.toRawUTF8());
        return 1;
    }
    p->enableAllBuses();
    const bool prepared = keeping != Keeping::unprepared, audio = keeping == Keeping::playing;
    if (prepared)
        p->prepareToPlay (rate, block);

    const int channels = std::max (2, std::max (p->getTotalNumInputChannels(), p->getTotalNumOutputChannels()));
    std::atomic<bool> stop { false };
    std::thread audioThread (
        [&]
        {
            if (! audio)
                return;
            juce::AudioBuffer<float> buffer (channels, block);
            juce::MidiBuffer midi;
            const auto period =
                std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (block / rate));
            auto next = std::chrono::steady_clock::now();
            while (! stop.load())
            {
                buffer.clear();
                midi.clear();
                p->processBlock (buffer, midi);
                next += period;
                std::this_thread::sleep_until (next);
            }
        });

    std::this_thread::sleep_for (std::chrono::duration<double> (settleSeconds));
    const auto threads0 = readThreadCounts();
    const double cpu0 = processCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    const double cpu = processCpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wall0).count();
    const auto threads1 = readThreadCounts();

    stop = true;
    audioThread.join();
    if (prepared)
        p->releaseResources();
    p.reset();
    printThreadCounts (threads0, threads1, wall);
    platform::printText (stdout, "core-percent %.3f\n", 100.0 * cpu / wall);
    return 0;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 != 0 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

const char* optionFor (Keeping keeping)
{
    switch (keeping)
    {
        case Keeping::stopped: return "--no-audio";
        case Keeping::unprepared: return "--unprepared";
        case Keeping::playing: break;
    }
    return nullptr;
}

int runAll (double seconds, int rounds, const juce::StringArray& extraPlugins, bool showThreads, Keeping keeping)
{
    const juce::File ourVst3 = juce::File (ORRINVALE_VST3_SO).getParentDirectory().getParentDirectory().getParentDirectory();
    std::vector<Side> all = {
        { "ours VST3", ourVst3.getFullPathName() },
        { "ours VST2", ORRINVALE_VST2 },
        // An instrument and an effect of Debian's, as VST2 libraries.
        { "peer LSP sampler", "/usr/lib/vst/lsp-plugins/sampler-stereo.so" },
        { "peer Dragonfly plate", "/usr/lib/lxvst/DragonflyPlateReverb-vst.so" },
    };
    for (const auto& path : extraPlugins)
        all.push_back ({ path, juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName() });
    std::vector<Side> sides;
    for (const auto& s : all)
    {
        if (juce::File (s.path).exists())
            sides.push_back (s);
        else
            std::printf ("%s skipped: no %s\n", s.name.toRawUTF8(), s.path.toRawUTF8());
    }

    const juce::ScopedJuceInitialiser_GUI juceInit;
    const juce::File root = makePrivateUserHome ("orrinvale-idle-");
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const char* display = std::getenv ("DISPLAY");
    const auto blocks = keeping == Keeping::playing   ? juce::String (block) + " frames at " + juce::String (rate, 0) + " Hz"
                        : keeping == Keeping::stopped ? juce::String ("prepared, no audio")
                                                      : juce::String ("never prepared");
    platform::printText (stdout, "%s, display %s, %.0f s per run, %d rounds; %% of one core for the whole host process\n",
                         blocks.toRawUTF8(), display != nullptr && *display != 0 ? display : "none", seconds, rounds);
    std::vector<std::vector<double>> figures (sides.size()), wakeups (sides.size());
    for (int r = 0; r < rounds; ++r)
    {
        for (size_t i = 0; i < sides.size(); ++i)
        {
            juce::ChildProcess child;
            juce::StringArray args { self, "--child", sides[i].path, juce::String (seconds) };
            if (const auto* option = optionFor (keeping))
                args.add (option);
            if (! child.start (args))
                continue;
            const auto output = child.readAllProcessOutput();
            const auto figure = output.fromFirstOccurrenceOf ("core-percent ", false, false).upToFirstOccurrenceOf ("\n", false, false);
            if (child.getExitCode() != 0 || figure.isEmpty())
            {
                std::printf ("  %-22s failed: %s\n", sides[i].name.toRawUTF8(), output.trim().toRawUTF8());
                continue;
            }
            figures[i].push_back (figure.getDoubleValue());
            wakeups[i].push_back (output.fromFirstOccurrenceOf ("wakeups-per-second ", false, false)
                                      .upToFirstOccurrenceOf ("\n", false, false)
                                      .getDoubleValue());
            platform::printText (stdout, "  round %d  %-22s %6.2f %%  %7.1f wake-ups/s\n", r + 1, sides[i].name.toRawUTF8(),
                                 figures[i].back(), wakeups[i].back());
            if (showThreads)
                for (const auto& line : juce::StringArray::fromLines (output))
                    if (line.startsWith ("thread "))
                        std::printf ("      %s\n", line.fromFirstOccurrenceOf ("thread ", false, false).toRawUTF8());
            std::fflush (stdout);
        }
    }
    for (size_t i = 0; i < sides.size(); ++i)
        if (! figures[i].empty())
            platform::printText (stdout, "%-22s median %6.2f %%  min %6.2f %%  max %6.2f %%  wake-ups/s median %7.1f\n",
                                 sides[i].name.toRawUTF8(), median (figures[i]), *std::min_element (figures[i].begin(), figures[i].end()),
                                 *std::max_element (figures[i].begin(), figures[i].end()), median (wakeups[i]));
    root.deleteRecursively();
    return 0;
}

// Seconds given on the command line, at least one.
double secondsArgument (const char* text)
{
    double seconds = 0.0;
    platform::readNumber (text, seconds);
    return std::max (1.0, seconds);
}
} // namespace

int main (int argc, char** argv)
{
    const auto keepingNamed = [] (const char* option)
    {
        return std::strcmp (option, "--no-audio") == 0     ? Keeping::stopped
               : std::strcmp (option, "--unprepared") == 0 ? Keeping::unprepared
                                                           : Keeping::playing;
    };
    if (argc > 3 && std::strcmp (argv[1], "--child") == 0)
        return runChild (juce::File (argv[2]), secondsArgument (argv[3]), argc > 4 ? keepingNamed (argv[4]) : Keeping::playing);
    bool showThreads = false;
    auto keeping = Keeping::playing;
    int first = 1;
    for (; first < argc && std::strncmp (argv[first], "--", 2) == 0; ++first)
    {
        if (std::strcmp (argv[first], "--threads") == 0)
            showThreads = true;
        else if (keepingNamed (argv[first]) != Keeping::playing)
            keeping = keepingNamed (argv[first]);
        else
        {
            std::fprintf (stderr, "usage: %s [--threads] [--no-audio | --unprepared] [seconds per run] [rounds] [PLUGIN...]\n", argv[0]);
            return 2;
        }
    }
    const double seconds = argc > first ? secondsArgument (argv[first]) : 10.0;
    const int rounds = argc > first + 1 ? std::max (1, std::atoi (argv[first + 1])) : 3;
    juce::StringArray extraPlugins;
    for (int i = first + 2; i < argc; ++i)
        extraPlugins.add (argv[i]);
    return runAll (seconds, rounds, extraPlugins, showThreads, keeping);
}
