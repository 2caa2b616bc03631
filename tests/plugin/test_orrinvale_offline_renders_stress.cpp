// One input rendered offline twice through the built plug-in, in both formats, through their raw
// entry points, with every core kept busy meanwhile: the bytes come out the same. The host sets
// the "Flute" tape and the "Flavor" effect's vinyl noise and flutter (which draw random numbers
// as they play) from its own thread, then exports three notes. The first render plays every block
// on one host thread; the second spreads them over a pool of two, as a host whose workers take
// whichever node is ready does under load, and stalls once after the first note, long enough for
// the plug-in's message thread to find no block running. Neither may change a byte.
#include "shell/OrrinvaleParameterIds.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/FormatCases.h"
#include "tests/plugin/MidiFloodPlayers.h"
#include "tests/plugin/RawPluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace
{
const auto* const demoHome = ::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment());

namespace P = OrrinvaleParameter;
using midiflood::blockFrames;

constexpr int renderBlocks = 200; // 2.1 s at 48 kHz

struct Note
{
    int onBlock, onFrame, offBlock;
    uint8_t key;
};
// A quarter of a second in, then every half second: well before anything a load left could
// finish in an export that runs many times faster than real time.
constexpr Note notes[] = { { 23, 224, 68, 64 }, { 70, 160, 115, 69 }, { 117, 96, 162, 72 } };

// What the host sets before it exports.
constexpr std::pair<int, float> settings[] = {
    { P::tape, 0.4f }, { P::flavor, 1.0f }, { P::flavorVinylNoise, 0.3f }, { P::flavorFlutter, 0.5f }
};

constexpr float heardPeak = 1.0e-3f;
// The second render's stall: the plug-in's message thread serves an instance whose blocks stopped
// for 200 ms as an idle one.
constexpr auto stall = std::chrono::milliseconds (300);

// A host's worker thread: runs what it is handed, one job at a time, and says it is offline.
class HostThread
{
public:
    HostThread()
        : thread (
            [this]
            {
                rawhost::exporting = true;
                loop();
            })
    {
    }

    ~HostThread()
    {
        {
            const std::lock_guard<std::mutex> sl (lock);
            quitting = true;
        }
        wake.notify_all();
        thread.join();
    }

    // Runs the job on this thread and returns once it has.
    void run (const std::function<void()>& toRun)
    {
        std::unique_lock<std::mutex> sl (lock);
        job = &toRun;
        wake.notify_all();
        wake.wait (sl, [this] { return job == nullptr; });
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> sl (lock);
        for (;;)
        {
            wake.wait (sl, [this] { return quitting || job != nullptr; });
            if (job == nullptr)
                return;
            (*job)();
            job = nullptr;
            wake.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    const std::function<void()>* job = nullptr;
    bool quitting = false;
    std::thread thread;
};

// One instance a host exports; settings made on the calling thread.
struct ExportHost
{
    virtual ~ExportHost() = default;
    virtual bool isReady() const = 0;
    virtual void setValue (int index, float value) = 0;
    virtual midiflood::Player& player() = 0;
};

struct Vst2ExportHost final : ExportHost
{
    // The host exports from the start: it says so when the instance is switched on.
    Vst2ExportHost() : exportingThread ((rawhost::exporting = true)), library (ORRINVALE_VST2), vst2 (library) {}
    ~Vst2ExportHost() override { rawhost::exporting = false; }

    bool isReady() const override { return vst2.host.effect != nullptr; }
    void setValue (int index, float value) override { vst2.host.setParameter (index, value); }
    midiflood::Player& player() override { return vst2; }

    bool exportingThread;
    rawhost::Library library;
    midiflood::Vst2Player vst2;
};

struct Vst3ExportHost final : ExportHost
{
    Vst3ExportHost() : vst3 (ORRINVALE_VST3)
    {
        vst3.offline = true;
        if (vst3.instance.controller != nullptr)
            parameters = rawhost::listParameters (*vst3.instance.controller);
    }

    bool isReady() const override { return vst3.processor != nullptr && parameters.ids.size() >= (size_t) P::count; }
    // Through the controller, as a host's own thread sets a value while its transport stands.
    void setValue (int index, float value) override
    {
        vst3.instance.controller->setParamNormalized (parameters.ids.at ((size_t) index), value);
    }
    midiflood::Player& player() override { return vst3; }

    midiflood::Vst3Player vst3;
    rawhost::Vst3Parameters parameters;
};

using MakeHost = std::unique_ptr<ExportHost> (*)();

// The left channel of one export, each block played on the host thread blockThread picks.
std::vector<float> exportOnce (MakeHost make, int threadCount, bool stallAfterFirstNote)
{
    const auto host = make();
    EXPECT_TRUE (host->isReady());
    if (! host->isReady())
        return {};
    for (const auto& [index, value] : settings)
        host->setValue (index, value);

    std::vector<HostThread> pool ((size_t) threadCount);
    auto& player = host->player();
    std::vector<float> left ((size_t) blockFrames), right ((size_t) blockFrames), out;
    out.reserve ((size_t) (renderBlocks * blockFrames));
    float* outputs[] = { left.data(), right.data() };
    for (int b = 0; b < renderBlocks; ++b)
    {
        std::vector<midiflood::FloodEvent> events;
        for (const auto& n : notes)
        {
            if (b == n.onBlock)
                events.push_back ({ n.onFrame, { 0x90, n.key, 110 } });
            if (b == n.offBlock)
                events.push_back ({ 0, { 0x80, n.key, 0 } });
        }
        pool[(size_t) (b % threadCount)].run (
            [&]
            {
                player.send (events);
                player.process (outputs);
            });
        out.insert (out.end(), left.begin(), left.end());
        if (stallAfterFirstNote && b == notes[0].onBlock + 1)
            std::this_thread::sleep_for (stall);
    }
    return out;
}

void theSameBytesOnAnyHostThreads (const MakeHost& make)
{
    const rawhost::BusyLoad load;
    const auto onOneThread = exportOnce (make, 1, false);
    const auto onAPool = exportOnce (make, 2, true);
    ASSERT_EQ (onOneThread.size(), (size_t) (renderBlocks * blockFrames));
    ASSERT_EQ (onAPool.size(), onOneThread.size());

    for (const auto& n : notes)
    {
        const auto from = onOneThread.begin() + n.onBlock * blockFrames;
        float peak = 0.0f;
        std::for_each (from, from + 10 * blockFrames, [&peak] (float x) { peak = std::max (peak, std::fabs (x)); });
        EXPECT_GT (peak, heardPeak) << "the note in block " << n.onBlock << " is silent";
    }

    const auto differs = std::mismatch (onOneThread.begin(), onOneThread.end(), onAPool.begin());
    const auto at = differs.first - onOneThread.begin();
    double largest = 0.0;
    for (size_t i = 0; i < onOneThread.size(); ++i)
        largest = std::max (largest, (double) std::fabs (onOneThread[i] - onAPool[i]));
    EXPECT_TRUE (differs.first == onOneThread.end()) << "the renders differ from block " << at / blockFrames << " (frame "
                                                     << at % blockFrames << ") on, by up to " << 20.0 * std::log10 (largest) << " dBFS";
}

const MakeHost vst2 = []() -> std::unique_ptr<ExportHost> { return std::make_unique<Vst2ExportHost>(); };
const MakeHost vst3 = []() -> std::unique_ptr<ExportHost> { return std::make_unique<Vst3ExportHost>(); };

[[maybe_unused]] const bool registered = formatcases::registerCase<MakeHost> (
    "OrrinvaleOfflineRenders", theSameBytesOnAnyHostThreads,
    { { "Vst2TheSameBytesOnAnyHostThreads", vst2 }, { "Vst3TheSameBytesOnAnyHostThreads", vst3 } }, __FILE__, __LINE__);
} // namespace
