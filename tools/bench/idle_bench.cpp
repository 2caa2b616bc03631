// What a loaded plug-in costs a host while nothing plays: a host process loads one plug-in,
// keeps its editor closed and feeds it silent blocks in real time, and its own CPU time (every
// thread, the plug-in's included) over that time is the cost, in % of one core. Ours (VST3 and
// VST2) and Debian's peers run in turn, each in a fresh process, rounds interleaved.
//
//   orrinvale_idle_bench [seconds per run] [rounds] [PLUGIN...]
//       every side, interleaved; further plug-ins (another build of ours) join them
//   orrinvale_idle_bench --child PLUGIN SECONDS              one host process (prints its cost)
//
// The machine's other load shows in every figure; compare sides within one run.

#include "shell/HomeSetting.h"
#include "tools/democontent/DemoContent.h"
#include "tools/host/PluginHost.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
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

// One host process: the plug-in loaded on this (the host's message) thread, silent blocks from an
// audio thread at the block rate. The host's own message loop stays asleep meanwhile, as a host's
// GUI loop does with nothing to show, so that only the plug-in's threads add to the cost.
int runChild (const juce::File& plugin, double seconds)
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
    p->prepareToPlay (rate, block);

    const int channels = std::max (2, std::max (p->getTotalNumInputChannels(), p->getTotalNumOutputChannels()));
    std::atomic<bool> stop { false };
    std::thread audio (
        [&]
        {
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
    const double cpu0 = processCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    const double cpu = processCpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wall0).count();

    stop = true;
    audio.join();
    p->releaseResources();
    p.reset();
    std::printf ("core-percent %.3f\n", 100.0 * cpu / wall);
    return 0;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 != 0 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// A private HOME whose home setting names freshly written demo content, for our instrument to
// load as a user's would; the children inherit it.
juce::File makePrivateHome()
{
    const auto root =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orrinvale-idle-" + juce::Uuid().toDashedString());
    const auto content = root.getChildFile ("Content");
    juce::String error;
    if (! democontent::writeInstrumentHome (content, {}, error))
    {
        std::fprintf (stderr, "cannot write the demo content: %s\n", error.toRawUTF8());
        std::exit (1);
    }
    const auto home = root.getChildFile ("home");
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    const auto settings =
        juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Vorn").getChildFile ("SYNTHS.settings");
    settings.getParentDirectory().createDirectory();
    HomeSetting::writeToSettingsFile (settings, content.getFullPathName());
    return root;
}

int runAll (double seconds, int rounds, const juce::StringArray& extraPlugins)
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
    const juce::File root = makePrivateHome();
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    std::printf ("%d frames at %.0f Hz, %.0f s per run, %d rounds; %% of one core for the whole host process\n", block, rate, seconds,
                 rounds);
    std::vector<std::vector<double>> figures (sides.size());
    for (int r = 0; r < rounds; ++r)
    {
        for (size_t i = 0; i < sides.size(); ++i)
        {
            juce::ChildProcess child;
            if (! child.start (juce::StringArray { self, "--child", sides[i].path, juce::String (seconds) }))
                continue;
            const auto output = child.readAllProcessOutput();
            const auto figure = output.fromFirstOccurrenceOf ("core-percent ", false, false).upToFirstOccurrenceOf ("\n", false, false);
            if (child.getExitCode() != 0 || figure.isEmpty())
            {
                std::printf ("  %-22s failed: %s\n", sides[i].name.toRawUTF8(), output.trim().toRawUTF8());
                continue;
            }
            figures[i].push_back (figure.getDoubleValue());
            std::printf ("  round %d  %-22s %6.2f %%\n", r + 1, sides[i].name.toRawUTF8(), figures[i].back());
            std::fflush (stdout);
        }
    }
    for (size_t i = 0; i < sides.size(); ++i)
        if (! figures[i].empty())
            std::printf ("%-22s median %6.2f %%  min %6.2f %%  max %6.2f %%\n", sides[i].name.toRawUTF8(), median (figures[i]),
                         *std::min_element (figures[i].begin(), figures[i].end()),
                         *std::max_element (figures[i].begin(), figures[i].end()));
    root.deleteRecursively();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc > 3 && std::strcmp (argv[1], "--child") == 0)
        return runChild (juce::File (argv[2]), std::max (1.0, std::atof (argv[3])));
    const double seconds = argc > 1 ? std::max (1.0, std::atof (argv[1])) : 10.0;
    const int rounds = argc > 2 ? std::max (1, std::atoi (argv[2])) : 3;
    juce::StringArray extraPlugins;
    for (int i = 3; i < argc; ++i)
        extraPlugins.add (argv[i]);
    return runAll (seconds, rounds, extraPlugins);
}
