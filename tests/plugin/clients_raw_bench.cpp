// What the plug-in clients cost a host, each driven through its raw entry points by the plug-in
// tests' raw hosts (tests/plugin/RawPluginHost.*): VST3 bundles and VST2 libraries given by path,
// so that two builds of a format, or two clients of it, are measured side by side in one process.
//
//   orrinvale_clients_bench blocks [options] [PLUGIN...]
//     Plays the instrument at equal work through each plug-in: blocks of 32 and 512 frames at
//     48 kHz, a note on and the previous one's note off every 512 frames, and every block four
//     parameters automated as a host does (VST3: setParamNormalized on the controller and the
//     same values in the block's IParameterChanges; VST2: setParameter). Each block's cost is the
//     processor time of the thread that makes those calls (CLOCK_THREAD_CPUTIME_ID); the plug-ins
//     take turns round by round. Per plug-in: median, 10th and 90th percentile of a block, the
//     process's processor time a block (every thread), and the median over the rounds of its
//     round median over the first plug-in's. A VST2 takes the automated parameters' indices from
//     the first VST3 given.
//     Options: --frames N (repeatable; default 32 and 512), --blocks N a round (2000),
//     --rounds N (7), --idle (blocks of silence: no notes, nothing automated, what a client
//     costs a host around an instrument with nothing to do).
//     Instruction counts of the timed calls alone (the warming round's blocks included), one
//     format's at a time:
//       valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*clientBlockVst3*'
//           orrinvale_clients_bench blocks --frames 32 --rounds 1 BUNDLE
//       ... --toggle-collect='*clientBlockVst2*' ... BUNDLE LIBRARY
//
//   orrinvale_clients_bench lives [options] [PLUGIN...]
//     An instance made and ended, over and over, as a validator that makes one for each of its
//     tests does: VST3, the component and its controller made, initialised and connected, then
//     disconnected, terminated and released (the module entered and its factory held throughout);
//     VST2, the entry point's instance opened and closed. Each series beside a first instance of
//     the same plug-in, held meanwhile, then alone (the module's JUCE made and ended with each).
//     Per plug-in and series: the wall time and the calling thread's processor time of an
//     instance, median (10th-90th percentile), in ms.
//     Options: --instances N a series (200; alone a quarter of it).
//     Instruction counts of the lives alone (the warming ones included):
//       valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*LivingClient::live*'
//           orrinvale_clients_bench lives --instances 20 PLUGIN
//
//   orrinvale_clients_bench editor [options] [PLUGIN...]
//     The editor of one instance opened after its first opening, with no user presets and with
//     20,000 (empty files in the instrument's user preset folder, in a private HOME), on a host
//     window of an X display (tools/with-display.sh): the host's GUI thread's processor time in
//     the calls that open it (VST3: createView, attached; VST2: effEditGetRect, effEditOpen), then
//     the same plus what it serves of the editor over the next 300 ms (VST3: its run loop; VST2:
//     effEditIdle every 10 ms), the close, and every thread's time over the whole. Each round
//     makes a new instance for each folder, the folders in turn. Per plug-in: medians, and
//     20,000 over none.
//     Options: --openings N an instance (10), --rounds N (5), --presets N (20000).
//     Instruction counts of the GUI thread's calls, each folder apart (timedEditorOpen<true> is
//     with the presets):
//       valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*timedEditor*'
//           orrinvale_clients_bench editor --rounds 2 --openings 4 PLUGIN
//
// A PLUGIN is a VST3 bundle (a path ending in .vst3) or a VST2 library. Without any: the build's
// VST3 bundle, the second bundle of our own VST3 client while the build makes one, and the VST2
// library.
// The demo content (and the skin) are written into a private HOME, removed at the end.
#include "platform/NumberText.h"
#include "tests/plugin/MidiFloodPlayers.h"
#include "tests/plugin/RawPluginHost.h"
#include "tools/bench/DemoHome.h"
#include "tools/bench/UserPresets.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

// Xlib's macros clash with JUCE's names: included last.
#include "tests/plugin/RawHostWindow.h"

namespace
{
using Clock = std::chrono::steady_clock;

double threadCpuMicros()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return 1.0e6 * (double) t.tv_sec + 1.0e-3 * (double) t.tv_nsec;
}

double processCpuMicros()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return 1.0e6 * (double) t.tv_sec + 1.0e-3 * (double) t.tv_nsec;
}

double percentile (std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    return v[std::min (v.size() - 1, (size_t) (p * (double) (v.size() - 1) + 0.5))];
}

double median (const std::vector<double>& v) { return percentile (v, 0.5); }

bool isVst3 (const std::string& path) { return juce::File (path).hasFileExtension ("vst3"); }

std::string shortName (const std::string& path)
{
    const juce::File f (path);
    return (f.getParentDirectory().getFileName() + "/" + f.getFileName()).toStdString();
}

//==============================================================================
// Blocks.

constexpr double sampleRate = 48000.0;
// A note on (and the previous note's off) every this many frames, whatever the block size: the
// same music a second for every size.
constexpr int framesBetweenNotes = 512;
// The parameters automated every block, by their titles: continuous ones, none that loads a tape.
constexpr const char* automatedTitles[] = { "Cutoff", "Age", "Del Mix", "Reverb Mix" };
constexpr int automatedCount = (int) std::size (automatedTitles);

// One plug-in at one block size, playing.
struct BlockClient
{
    std::string path;
    std::unique_ptr<rawhost::Library> library; // a VST2's
    std::unique_ptr<midiflood::Player> player;
    std::vector<float> left, right;
    float* outputs[2] {};
    // Per automated parameter: the VST3 id, or the VST2 index.
    Steinberg::Vst::ParamID ids[automatedCount] {};
    int indices[automatedCount] {};
    std::string error;

    BlockClient (const std::string& p, int frames) : path (p), left ((size_t) frames), right ((size_t) frames)
    {
        outputs[0] = left.data();
        outputs[1] = right.data();
        if (isVst3 (path))
        {
            auto vst3 = std::make_unique<midiflood::Vst3Player> (path, frames);
            if (vst3->processor == nullptr)
            {
                error = "the VST3 did not load or set up: " + vst3->instance.error;
                return;
            }
            if (! findVst3Parameters (*vst3->instance.controller))
                return;
            player = std::move (vst3);
        }
        else
        {
            library = std::make_unique<rawhost::Library> (path.c_str());
            if (! library->isLoaded())
            {
                error = "the VST2 did not load: " + library->getError();
                return;
            }
            auto vst2 = std::make_unique<midiflood::Vst2Player> (*library, frames);
            if (vst2->host.effect == nullptr)
            {
                error = "the VST2 made no instance";
                return;
            }
            player = std::move (vst2);
        }
    }

    // Both formats list the processor's parameters in its order, the VST3 before its own: a
    // parameter's VST2 index is its VST3 position, which its VST2 name confirms.
    bool findVst3Parameters (Steinberg::Vst::IEditController& controller)
    {
        for (int k = 0; k < automatedCount; ++k)
        {
            bool found = false;
            for (Steinberg::int32 i = 0; i < controller.getParameterCount() && ! found; ++i)
            {
                Steinberg::Vst::ParameterInfo info {};
                if (controller.getParameterInfo (i, info) == Steinberg::kResultOk && rawhost::toUtf8 (info.title) == automatedTitles[k])
                    ids[k] = info.id, indices[k] = i, found = true;
            }
            if (! found)
            {
                error = std::string ("no parameter titled ") + automatedTitles[k];
                return false;
            }
        }
        return true;
    }

    bool checkVst2Names (const BlockClient& vst3)
    {
        auto& host = static_cast<midiflood::Vst2Player&> (*player).host;
        for (int k = 0; k < automatedCount; ++k)
        {
            char name[rawhost::Vst2Host::programNameBuffer] {};
            indices[k] = vst3.indices[k];
            host.dispatch ("effGetParamName", rawhost::opGetParamName, indices[k], 0, name);
            const std::string title = automatedTitles[k];
            if (std::strlen (name) == 0 || title.compare (0, std::strlen (name), name) != 0)
            {
                error = "VST2 parameter " + std::to_string (indices[k]) + " is \"" + name + "\", not " + title;
                return false;
            }
        }
        return true;
    }

    bool play (const std::vector<midiflood::FloodEvent>& events)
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
            if (attempt == 400)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (25));
        }
        play ({ { 0, { 0xb0, 123, 0 } } });
        player->takeEcho();
        return true;
    }
};

// A block's calls from the host, as a host makes them for that block: the automation, then the
// block with its events. Out of line, so that callgrind can count them alone.
[[gnu::noinline]] void clientBlockVst3 (midiflood::Vst3Player& player, const Steinberg::Vst::ParamID* ids, const double* values,
                                        int automated, float** outputs)
{
    for (int k = 0; k < automated; ++k)
        player.instance.controller->setParamNormalized (ids[k], values[k]);
    player.process (outputs);
}

[[gnu::noinline]] void clientBlockVst2 (midiflood::Vst2Player& player, const int* indices, const double* values, int automated,
                                        float** outputs)
{
    for (int k = 0; k < automated; ++k)
        player.host.effect->setParameter (player.host.effect, indices[k], (float) values[k]);
    player.process (outputs);
}

// Block b of the scene: its events, and the automated values; none idle.
void sceneBlock (long b, int frames, bool idle, std::vector<midiflood::FloodEvent>& events, double* values)
{
    events.clear();
    if (idle)
        return;
    const long first = b * frames;
    for (long at = (first + framesBetweenNotes - 1) / framesBetweenNotes * framesBetweenNotes; at < first + frames;
         at += framesBetweenNotes)
    {
        const long note = at / framesBetweenNotes;
        const auto key = [] (long n) { return (uint8_t) (48 + (n * 5) % 36); };
        if (note > 0)
            events.push_back ({ (int) (at - first), { 0x80, key (note - 1), 64 } });
        events.push_back ({ (int) (at - first), { 0x90, key (note), 100 } });
    }
    for (int k = 0; k < automatedCount; ++k)
        values[k] = 0.5 + 0.4 * std::sin (0.002 * (double) first / 32.0 + k);
}

// One round of blocks through a client; its blocks' times (µs) appended, its process time returned.
double playRound (BlockClient& client, int frames, int blocks, bool idle, long& position, std::vector<double>& times)
{
    const int automated = idle ? 0 : automatedCount;
    std::vector<midiflood::FloodEvent> events;
    events.reserve (8);
    double values[automatedCount] {};
    auto* vst3 = dynamic_cast<midiflood::Vst3Player*> (client.player.get());
    auto* vst2 = dynamic_cast<midiflood::Vst2Player*> (client.player.get());
    const double processStart = processCpuMicros();
    for (int i = 0; i < blocks; ++i, ++position)
    {
        sceneBlock (position, frames, idle, events, values);
        client.player->send (events);
        if (vst3 != nullptr)
        {
            for (int k = 0; k < automated; ++k)
                vst3->changes.add (client.ids[k], values[k]);
            const double start = threadCpuMicros();
            clientBlockVst3 (*vst3, client.ids, values, automated, client.outputs);
            times.push_back (threadCpuMicros() - start);
        }
        else
        {
            const double start = threadCpuMicros();
            clientBlockVst2 (*vst2, client.indices, values, automated, client.outputs);
            times.push_back (threadCpuMicros() - start);
        }
        client.player->takeEcho();
    }
    return processCpuMicros() - processStart;
}

int runBlocks (const std::vector<std::string>& plugins, std::vector<int> sizes, int blocks, int rounds, bool idle)
{
    if (sizes.empty())
        sizes = { 32, 512 };
    if (idle)
        platform::printText (stdout, "%d rounds of %d blocks a plug-in, idle: no notes, nothing automated\n", rounds, blocks);
    else
        platform::printText (stdout, "%d rounds of %d blocks a plug-in, a note every %d frames, %d parameters automated every block\n",
                             rounds, blocks, framesBetweenNotes, automatedCount);
    for (const int frames : sizes)
    {
        std::vector<std::unique_ptr<BlockClient>> clients;
        const BlockClient* firstVst3 = nullptr;
        for (const auto& path : plugins)
        {
            clients.push_back (std::make_unique<BlockClient> (path, frames));
            auto& c = *clients.back();
            if (c.error.empty() && isVst3 (path) && firstVst3 == nullptr)
                firstVst3 = &c;
        }
        for (auto& c : clients)
        {
            if (c->error.empty() && ! isVst3 (c->path))
            {
                if (firstVst3 == nullptr)
                    c->error = "a VST2 takes its parameters' indices from a VST3 given before it";
                else
                    c->checkVst2Names (*firstVst3);
            }
            if (c->error.empty() && ! c->waitUntilSounding())
                c->error = "it stays silent";
            if (! c->error.empty())
            {
                std::fprintf (stderr, "%s: %s\n", c->path.c_str(), c->error.c_str());
                return 1;
            }
        }

        std::vector<std::vector<double>> times (clients.size()), roundMedians (clients.size());
        std::vector<double> processTime (clients.size());
        std::vector<long> positions (clients.size());
        for (int r = 0; r < rounds + 1; ++r)
            for (size_t c = 0; c < clients.size(); ++c)
            {
                // The first round warms each client and is not counted.
                std::vector<double> round;
                const double process = playRound (*clients[c], frames, blocks, idle, positions[c], round);
                if (r == 0)
                    continue;
                roundMedians[c].push_back (median (round));
                times[c].insert (times[c].end(), round.begin(), round.end());
                processTime[c] += process;
            }

        platform::printText (stdout,
                             "\n%d frames: a block's calls, thread processor time in us: median (10th-90th percentile); the "
                             "process's processor time a block; median of the round medians' ratios to the first\n",
                             frames);
        for (size_t c = 0; c < clients.size(); ++c)
        {
            std::vector<double> ratios;
            for (size_t r = 0; r < roundMedians[c].size(); ++r)
                ratios.push_back (roundMedians[c][r] / roundMedians[0][r]);
            platform::printText (stdout, "  %-40s %8.2f (%8.2f-%8.2f)  process %8.2f  ratio %.3f\n", shortName (clients[c]->path).c_str(),
                                 median (times[c]), percentile (times[c], 0.1), percentile (times[c], 0.9),
                                 processTime[c] / (double) times[c].size(), median (ratios));
        }
        std::fflush (stdout);
    }
    return 0;
}

//==============================================================================
// Editors.

// One instance with the editor a host shows, in either format.
struct EditedClient
{
    virtual ~EditedClient() = default;
    virtual bool ready() const = 0;
    virtual bool open (unsigned long window) = 0;
    // What the host's GUI thread does for the editor over this time.
    virtual void serve (int ms) = 0;
    virtual void close() = 0;
};

struct EditedVst3 final : EditedClient
{
    explicit EditedVst3 (const std::string& bundle) : host (bundle) {}
    bool ready() const override { return host.isReady(); }
    bool open (unsigned long window) override { return host.createView() && host.attachView (window); }
    void serve (int ms) override
    {
        const auto end = Clock::now() + std::chrono::milliseconds (ms);
        while (Clock::now() < end)
            host.runLoop (std::max (1, (int) std::chrono::duration_cast<std::chrono::milliseconds> (end - Clock::now()).count()));
    }
    void close() override { host.closeEditor(); }

    rawhost::Vst3Host host;
};

struct EditedVst2 final : EditedClient
{
    explicit EditedVst2 (const std::string& path) : hosted (path.c_str()) {}
    bool ready() const override { return hosted.host.effect != nullptr; }
    bool open (unsigned long window) override { return rawhost::openVst2Editor (hosted.host.effect, window); }
    void serve (int ms) override
    {
        const auto end = Clock::now() + std::chrono::milliseconds (ms);
        while (Clock::now() < end)
        {
            rawhost::serveVst2Editor (hosted.host.effect);
            std::this_thread::sleep_for (std::chrono::milliseconds (idleEveryMs));
        }
    }
    void close() override { rawhost::closeVst2Editor (hosted.host.effect); }

    static constexpr int idleEveryMs = 10;
    rawhost::HostedVst2Library hosted;
};

constexpr int settleMs = 300;

struct Opening
{
    double open, served, close, whole; // µs of the GUI thread
    double everyThread;                // µs of the process, the whole opening and closing
};

// The GUI thread's calls of a timed opening, out of line and apart for each folder (noipa: the
// two bodies are the same, and identical functions would be folded into one), so that callgrind
// can count them alone (--toggle-collect='*timedEditor*'): the first opening of an instance runs
// outside them.
template <bool withPresets>
[[gnu::noipa]] bool timedEditorOpen (EditedClient& client, unsigned long window)
{
    return client.open (window);
}

template <bool withPresets>
[[gnu::noipa]] void timedEditorServe (EditedClient& client)
{
    client.serve (settleMs);
}

template <bool withPresets>
[[gnu::noipa]] void timedEditorClose (EditedClient& client)
{
    client.close();
}

// The openings of one instance's editor after its first, timed.
template <bool withPresets>
bool openEditors (const std::string& path, unsigned long window, int openings, std::vector<Opening>& found)
{
    std::unique_ptr<EditedClient> client;
    if (isVst3 (path))
        client = std::make_unique<EditedVst3> (path);
    else
        client = std::make_unique<EditedVst2> (path);
    if (! client->ready())
        return false;
    if (! client->open (window))
        return false;
    client->serve (settleMs);
    client->close();
    client->serve (settleMs / 3);
    for (int i = 0; i < openings; ++i)
    {
        const double processStart = processCpuMicros();
        const double start = threadCpuMicros();
        if (! timedEditorOpen<withPresets> (*client, window))
            return false;
        const double opened = threadCpuMicros();
        timedEditorServe<withPresets> (*client);
        const double served = threadCpuMicros();
        timedEditorClose<withPresets> (*client);
        const double closed = threadCpuMicros();
        found.push_back ({ opened - start, served - start, closed - served, closed - start, processCpuMicros() - processStart });
        client->serve (settleMs / 3);
    }
    return true;
}

int runEditors (const std::vector<std::string>& plugins, int openings, int rounds, int presets)
{
    const rawhost::HostWindow window ("Orrinvale clients bench");
    if (! window.isOpen())
    {
        std::fprintf (stderr, "no X display: run inside tools/with-display.sh (tools/bench/clients.sh does)\n");
        return 1;
    }
    // The full folder is made once and moved in and out of place: a rename keeps its presets.
    const auto folder = userPresetFolder();
    const auto away = folder.getSiblingFile ("presets-away");
    if (! makeUserPresets (away, presets) || ! makeUserPresets (folder, 0))
    {
        std::fprintf (stderr, "cannot make the user's presets in %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }
    const auto placePresets = [&] (bool full)
    {
        if (full == folder.isDirectory())
            return true;
        return full ? away.moveFileTo (folder) : folder.moveFileTo (away);
    };

    platform::printText (stdout,
                         "%d rounds, %d openings an instance after its first, %d ms served after each; the GUI thread's "
                         "processor time in ms, medians: the calls that open, those and %d ms of serving, the close\n",
                         rounds, openings, settleMs, settleMs);
    for (const auto& path : plugins)
    {
        std::vector<Opening> none, full;
        for (int r = 0; r < rounds; ++r)
            for (const bool withPresets : { r % 2 == 1, r % 2 == 0 })
            {
                if (! placePresets (withPresets))
                {
                    std::fprintf (stderr, "cannot move the presets\n");
                    return 1;
                }
                if (! (withPresets ? openEditors<true> (path, window.getId(), openings, full)
                                   : openEditors<false> (path, window.getId(), openings, none)))
                {
                    std::fprintf (stderr, "%s: the editor did not open (is the skin in place?)\n", path.c_str());
                    return 1;
                }
            }
        const auto column = [] (const std::vector<Opening>& v, double Opening::*m)
        {
            std::vector<double> ms;
            for (const auto& o : v)
                ms.push_back (o.*m / 1000.0);
            return ms;
        };
        platform::printText (stdout, "%s\n", shortName (path).c_str());
        for (const auto& [name, v] : { std::pair { "none", &none }, std::pair { "presets", &full } })
        {
            const auto open = column (*v, &Opening::open), served = column (*v, &Opening::served), close = column (*v, &Opening::close),
                       whole = column (*v, &Opening::whole);
            platform::printText (stdout, "  %-8s open %7.2f (%6.2f-%6.2f)  open+served %7.2f (%6.2f-%6.2f)  close %6.2f  all %7.2f\n", name,
                                 median (open), percentile (open, 0.1), percentile (open, 0.9), median (served), percentile (served, 0.1),
                                 percentile (served, 0.9), median (close), median (whole));
            platform::printText (stdout, "  %-8s every thread of the process, the whole: %7.2f\n", "",
                                 median (column (*v, &Opening::everyThread)));
        }
        const auto ratio = [&] (double Opening::*m) { return median (column (full, m)) / median (column (none, m)); };
        platform::printText (stdout, "  %d presets over none: open %.3f, open+served %.3f, close %.3f, all %.3f; every thread %.3f\n",
                             presets, ratio (&Opening::open), ratio (&Opening::served), ratio (&Opening::close), ratio (&Opening::whole),
                             ratio (&Opening::everyThread));
        std::fflush (stdout);
    }
    placePresets (false);
    away.deleteRecursively();
    return 0;
}

//==============================================================================
// Lives.

// One instance made and ended through the raw entry points; false where a step was refused.
class LivingClient
{
public:
    explicit LivingClient (const std::string& path)
    {
        if (isVst3 (path))
        {
            factory = std::make_unique<rawhost::HeldVst3Factory> (path);
            if (factory->factory == nullptr)
                error = "the module did not enter";
        }
        else
        {
            library = std::make_unique<rawhost::Library> (path.c_str());
            entry = library->find<rawhost::Vst2EntryPoint> ("VSTPluginMain");
            if (entry == nullptr)
                error = "no VST2 entry point: " + library->getError();
        }
    }

    // An instance kept for the object's life, beside which the others are made.
    bool holdFirst()
    {
        if (factory != nullptr)
        {
            firstPair = std::make_unique<rawhost::Vst3Pair> (factory->factory);
            return firstPair->isReady();
        }
        firstEffect = open();
        return firstEffect != nullptr;
    }

    void releaseFirst()
    {
        if (firstPair != nullptr)
            firstPair->release (rawhost::Vst3Pair::Release::controllerFirst);
        firstPair.reset();
        if (auto* effect = std::exchange (firstEffect, nullptr))
            effect->dispatcher (effect, rawhost::opClose, 0, 0, nullptr, 0.0f);
    }

    ~LivingClient() { releaseFirst(); }

    // Out of line, so that callgrind can count it alone (--toggle-collect='*LivingClient::live*').
    [[gnu::noipa]] bool live()
    {
        if (factory != nullptr)
        {
            rawhost::Vst3Pair pair (factory->factory);
            const bool ready = pair.isReady();
            pair.release (rawhost::Vst3Pair::Release::controllerFirst);
            return ready;
        }
        auto* effect = open();
        if (effect == nullptr)
            return false;
        effect->dispatcher (effect, rawhost::opClose, 0, 0, nullptr, 0.0f);
        return true;
    }

    std::string error;

private:
    Vst2::AEffect* open()
    {
        auto* effect = entry (reinterpret_cast<Vst2::audioMasterCallback> (&rawhost::hostCallback));
        if (effect != nullptr)
            effect->dispatcher (effect, rawhost::opOpen, 0, 0, nullptr, 0.0f);
        return effect;
    }

    std::unique_ptr<rawhost::HeldVst3Factory> factory;
    std::unique_ptr<rawhost::Library> library;
    rawhost::Vst2EntryPoint entry = nullptr;
    std::unique_ptr<rawhost::Vst3Pair> firstPair;
    Vst2::AEffect* firstEffect = nullptr;
};

int runLives (const std::vector<std::string>& plugins, int instances)
{
    platform::printText (stdout,
                         "an instance made and ended, %d beside a first held meanwhile, then %d alone: wall time and the calling "
                         "thread's processor time in ms, median (10th-90th percentile)\n",
                         instances, std::max (1, instances / 4));
    for (const auto& path : plugins)
    {
        LivingClient client (path);
        if (client.error.empty() && ! client.holdFirst())
            client.error = "the first instance was refused";
        if (! client.error.empty())
        {
            std::fprintf (stderr, "%s: %s\n", path.c_str(), client.error.c_str());
            return 1;
        }
        platform::printText (stdout, "%s\n", shortName (path).c_str());
        for (const bool beside : { true, false })
        {
            if (! beside)
                client.releaseFirst();
            std::vector<double> wall, thread;
            const int count = beside ? instances : std::max (1, instances / 4);
            // The first of a series warms it and is not counted.
            for (int i = 0; i <= count; ++i)
            {
                const auto start = Clock::now();
                const double cpuStart = threadCpuMicros();
                if (! client.live())
                {
                    std::fprintf (stderr, "%s: an instance was refused\n", path.c_str());
                    return 1;
                }
                if (i == 0)
                    continue;
                thread.push_back ((threadCpuMicros() - cpuStart) / 1000.0);
                wall.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
            }
            platform::printText (stdout, "  %-7s wall %7.3f (%7.3f-%7.3f)  thread %7.3f (%7.3f-%7.3f)\n", beside ? "beside" : "alone",
                                 median (wall), percentile (wall, 0.1), percentile (wall, 0.9), median (thread), percentile (thread, 0.1),
                                 percentile (thread, 0.9));
            std::fflush (stdout);
        }
    }
    return 0;
}

bool readCount (const char* text, int& value)
{
    double v = 0.0;
    const char* end = text != nullptr ? platform::readNumber (text, v, platform::NumberSyntax::decimal) : nullptr;
    if (end == nullptr || *end != '\0' || v < 1.0)
        return false;
    value = (int) v;
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    int blocks = 2000, rounds = -1, openings = 10, presets = 20000, instances = 200;
    std::vector<int> sizes;
    std::vector<std::string> plugins;
    bool idle = false;
    bool usable = mode == "blocks" || mode == "editor" || mode == "lives";
    for (int i = 2; i < argc && usable; ++i)
    {
        const std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        int value = 0;
        if (a == "--frames" && readCount (next, value))
            sizes.push_back (value), ++i;
        else if (a == "--blocks" && readCount (next, blocks))
            ++i;
        else if (a == "--rounds" && readCount (next, rounds))
            ++i;
        else if (a == "--openings" && readCount (next, openings))
            ++i;
        else if (a == "--presets" && readCount (next, presets))
            ++i;
        else if (a == "--instances" && readCount (next, instances))
            ++i;
        else if (a == "--idle" && mode == "blocks")
            idle = true;
        else if (a.rfind ("--", 0) == 0)
            usable = false;
        else
            plugins.push_back (juce::File::getCurrentWorkingDirectory().getChildFile (a).getFullPathName().toStdString());
    }
    if (! usable)
    {
        std::fprintf (stderr,
                      "usage: %s blocks [--frames N]... [--blocks N] [--rounds N] [--idle] [PLUGIN...]\n"
                      "       %s editor [--openings N] [--rounds N] [--presets N] [PLUGIN...]\n"
                      "       %s lives [--instances N] [PLUGIN...]\n",
                      argv[0], argv[0], argv[0]);
        return 2;
    }
    if (plugins.empty())
    {
        // A bundle's library is <bundle>/Contents/x86_64-linux/<name>.so.
        const auto bundleOf = [] (const char* library)
        { return juce::File (library).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName().toStdString(); };
        plugins.push_back (bundleOf (ORRINVALE_VST3_SO));
        plugins.push_back (ORRINVALE_VST2);
    }

    juce::File root;
    {
        const juce::ScopedJuceInitialiser_GUI juceInit;
        root = makePrivateUserHome ("orrinvale-clients-", juce::File (ORRINVALE_SKIN_FOLDER));
    }
    double load[3] {};
    if (getloadavg (load, 3) == 3)
        platform::printText (stdout, "load average at start: %.1f %.1f %.1f on %u cores\n", load[0], load[1], load[2],
                             std::thread::hardware_concurrency());
    const int result = mode == "blocks"  ? runBlocks (plugins, sizes, blocks, rounds > 0 ? rounds : 7, idle)
                       : mode == "lives" ? runLives (plugins, instances)
                                         : runEditors (plugins, openings, rounds > 0 ? rounds : 5, presets);
    root.deleteRecursively();
    return result;
}
