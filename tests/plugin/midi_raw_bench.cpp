// Not a test: blocks of MIDI floods through the built plug-ins' raw entry points, the hosts of the
// plug-in tests, which deliver every event (JUCE's VST3 hosting sends at most 2,048 a block, so
// that in its host the VST3 played only those). A 512-frame block of N note events (ons and offs
// in turn, keys and times rising through the block), the VST3 and the VST2 of one build in turn,
// each repetition one block timed by the thread's processor time; ns per event, min and median.
// Before timing, one block of each size says how many events it delivered and how many the host
// got back as the instrument's MIDI output.
//
//   orrinvale_midi_raw_bench [repetitions] [events...]    (defaults: 7; 100 1000 10000 100000)
//   valgrind --tool=callgrind --toggle-collect='*timedBlock*' orrinvale_midi_raw_bench 3 100000
#include "tests/plugin/AudioChecks.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/MidiFloodPlayers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

namespace
{
using namespace midiflood;

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

struct Format
{
    const char* name;
    std::unique_ptr<rawhost::Library> library;
    std::unique_ptr<Player> player;
    std::vector<float> left = std::vector<float> (blockFrames), right = std::vector<float> (blockFrames);
    float* outputs[2] { left.data(), right.data() };

    bool play (const std::vector<FloodEvent>& events)
    {
        player->send (events);
        player->process (outputs);
        return *std::max_element (left.begin(), left.end()) > 0.0f;
    }

    // Until the tape, which loads on the plug-in's message thread, sounds; then all notes off.
    bool waitUntilSounding()
    {
        for (int attempt = 0; ! play ({ { 0, { 0x90, 60, 100 } } }); ++attempt)
        {
            if (attempt == 200)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        play ({ { 0, { 0xb0, 123, 0 } } });
        player->takeEcho();
        return true;
    }
};

// Kept out of line, so that callgrind can count the timed blocks alone.
[[gnu::noinline]] void timedBlock (Player& player, float** outputs)
{
    player.process (outputs);
    player.takeEcho();
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    const int repetitions = argc > 1 ? std::max (1, std::atoi (argv[1])) : 7;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back (std::max (1, std::atoi (argv[i])));
    if (sizes.empty())
        sizes = { 100, 1000, 10000, 100000 };

    // A private HOME whose home setting names the demo content built with the tests.
    const auto home =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orrinvale-midi-bench-" + juce::Uuid().toDashedString());
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    if (! audiochecks::writeHomeSetting (audiochecks::userSettingsFile(), ORRINVALE_DEMO_HOME))
    {
        std::fprintf (stderr, "cannot write the home setting\n");
        return 1;
    }

    Format vst3 { "VST3", nullptr, std::make_unique<Vst3Player> (ORRINVALE_VST3) };
    Format vst2 { "VST2", std::make_unique<rawhost::Library> (ORRINVALE_VST2), nullptr };
    if (vst2.library->isLoaded())
        vst2.player = std::make_unique<Vst2Player> (*vst2.library);
    if (static_cast<Vst3Player&> (*vst3.player).processor == nullptr || vst2.player == nullptr
        || static_cast<Vst2Player&> (*vst2.player).host.effect == nullptr)
    {
        std::fprintf (stderr, "the plug-ins did not load\n");
        return 1;
    }
    for (auto* format : { &vst3, &vst2 })
        if (! format->waitUntilSounding())
        {
            std::fprintf (stderr, "the %s stays silent\n", format->name);
            return 1;
        }

    std::printf ("events a block: ns an event (min, median of %d), events delivered, events the host got back\n", repetitions);
    for (const int events : sizes)
    {
        const auto flood = midiflood::flood (events);
        long echoed[2] {};
        std::vector<double> times[2];
        Format* formats[] = { &vst3, &vst2 };
        for (int f = 0; f < 2; ++f)
        {
            formats[f]->player->replay = false;
            formats[f]->play (flood);
            echoed[f] = formats[f]->player->takeEcho().events;
            formats[f]->play ({ { 0, { 0xb0, 123, 0 } } });
            formats[f]->player->takeEcho();
            // Handed over once; each timed block replays the same events.
            formats[f]->player->send (flood);
            formats[f]->player->replay = true;
            timedBlock (*formats[f]->player, formats[f]->outputs); // untimed: warms what the sizes changed
        }
        for (int r = 0; r < repetitions; ++r)
            for (int f = 0; f < 2; ++f)
            {
                const double start = threadSeconds();
                timedBlock (*formats[f]->player, formats[f]->outputs);
                times[f].push_back ((threadSeconds() - start) * 1.0e9 / events);
            }
        for (int f = 0; f < 2; ++f)
        {
            formats[f]->player->replay = false;
            formats[f]->play ({ { 0, { 0xb0, 123, 0 } } });
            formats[f]->player->takeEcho();
            std::printf ("%7d %s: %9.1f %9.1f  delivered %d, got back %ld\n", events, formats[f]->name,
                         *std::min_element (times[f].begin(), times[f].end()), median (times[f]), events, echoed[f]);
        }
    }

    vst3.player.reset();
    vst2.player.reset();
    vst2.library.reset();
    home.deleteRecursively();
    return 0;
}
