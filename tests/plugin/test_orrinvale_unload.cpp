// A host that does what a DAW's session load, export and close do, in a loop and on several
// threads at once: it opens the instrument's VST2 library (dlopen), creates an instance, plays
// notes in real time and offline, takes its state and restores it, changes the program, closes
// the instance and unloads the library again. Run under AddressSanitizer and ThreadSanitizer, it
// shows what a host's heap corruption at close cannot: whose write it was.
#include "tests/plugin/AudioChecks.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <thread>
#include <vector>

namespace Vst2
{
struct AEffect;
#include <pluginterfaces/vst2.x/aeffect.h>
#include <pluginterfaces/vst2.x/aeffectx.h>
} // namespace Vst2

namespace
{
// ABI opcode numbers, written out independently of platform/vst2.
enum : int32_t
{
    opOpen = 0,
    opClose = 1,
    opSetProgram = 2,
    opGetChunk = 23,
    opSetChunk = 24,
    opSetSampleRate = 10,
    opSetBlockSize = 11,
    opMainsChanged = 12,
    opProcessEvents = 25
};
enum : int32_t
{
    hostVersion = 1,
    hostGetCurrentProcessLevel = 23
};
constexpr Vst2::VstIntPtr processLevelRealtime = 2, processLevelOffline = 4;

// Each host thread says whether it is exporting (offline) or playing.
thread_local bool exporting = false;

Vst2::VstIntPtr hostCallback (Vst2::AEffect*, int32_t opcode, int32_t, Vst2::VstIntPtr, void*, float)
{
    if (opcode == hostVersion)
        return 2400;
    if (opcode == hostGetCurrentProcessLevel)
        return exporting ? processLevelOffline : processLevelRealtime;
    return 0;
}

using EntryPoint = Vst2::AEffect* (*) (Vst2::audioMasterCallback);

int countThreads()
{
    int n = 0;
    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* e = readdir (dir))
            n += e->d_name[0] != '.';
        closedir (dir);
    }
    return n;
}

struct RawMidiEvent
{
    int32_t type, byteSize, deltaFrames, flags, noteLength, noteOffset;
    uint8_t midiData[4];
    int8_t detune, noteOffVelocity, reserved1, reserved2;
};
struct RawEvents
{
    int32_t numEvents;
    intptr_t reserved;
    void* events[2];
};

// What one life of an instance found; the checks run on the test's thread.
struct Cycle
{
    bool loaded = false, created = false, unloaded = false;
    int nonFinite = 0;
    bool stateRoundTrips = false;
};

// One instance's life, from dlopen to dlclose.
Cycle liveOnce (int note)
{
    Cycle c;
    void* library = dlopen (ORRINVALE_VST2, RTLD_NOW | RTLD_LOCAL);
    c.loaded = library != nullptr;
    if (library == nullptr)
        return c;

    auto entry = reinterpret_cast<EntryPoint> (dlsym (library, "VSTPluginMain"));
    auto* effect = entry != nullptr ? entry (reinterpret_cast<Vst2::audioMasterCallback> (&hostCallback)) : nullptr;
    c.created = effect != nullptr;
    if (effect != nullptr)
    {
        auto dispatch = [effect] (int32_t op, int32_t index = 0, Vst2::VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
        { return effect->dispatcher (effect, op, index, value, ptr, opt); };

        constexpr int block = 512;
        dispatch (opOpen);
        dispatch (opSetSampleRate, 0, 0, nullptr, 48000.0f);
        dispatch (opSetBlockSize, 0, block);
        dispatch (opMainsChanged, 0, 1);

        std::vector<float> left (block), right (block);
        float* outputs[] = { left.data(), right.data() };
        float* inputs[] = { nullptr };
        auto play = [&] (int blocks, bool withNote)
        {
            for (int b = 0; b < blocks; ++b)
            {
                RawMidiEvent on { 1, 32, 10, 0, 0, 0, { 0x90, (uint8_t) note, 100, 0 }, 0, 0, 0, 0 };
                RawMidiEvent off { 1, 32, 10, 0, 0, 0, { 0x80, (uint8_t) note, 0, 0 }, 0, 0, 0, 0 };
                RawEvents events { 1, 0, { b == 0 ? &on : &off, nullptr } };
                if (withNote && (b == 0 || b == blocks / 2))
                    dispatch (opProcessEvents, 0, 0, &events);
                effect->processReplacing (effect, inputs, outputs, block);
                for (int i = 0; i < block; ++i)
                    c.nonFinite += ! std::isfinite (left[(size_t) i]) || ! std::isfinite (right[(size_t) i]);
            }
        };

        // Playing, then an export of the same at once: the host switches to offline processing.
        play (8, true);
        exporting = true;
        play (16, true);
        exporting = false;

        // The session is saved and restored.
        void* chunk = nullptr;
        const auto size = dispatch (opGetChunk, 0, 0, &chunk);
        std::vector<uint8_t> saved;
        if (size > 0 && chunk != nullptr)
            saved.assign (static_cast<uint8_t*> (chunk), static_cast<uint8_t*> (chunk) + size);
        if (! saved.empty())
        {
            dispatch (opSetChunk, 0, (Vst2::VstIntPtr) saved.size(), saved.data());
            void* again = nullptr;
            const auto againSize = dispatch (opGetChunk, 0, 0, &again);
            c.stateRoundTrips =
                againSize == (Vst2::VstIntPtr) saved.size() && again != nullptr && std::memcmp (again, saved.data(), saved.size()) == 0;
        }

        // A program change right after a restore (the instrument may ignore one this soon).
        dispatch (opSetProgram, 0, 1);
        play (4, true);

        dispatch (opMainsChanged, 0, 0);
        dispatch (opClose);
    }
    c.unloaded = dlclose (library) == 0;
    return c;
}

// The plug-in reads its home setting from the user's settings folder: a private HOME points it at
// the demo content built with the project.
class DemoHome : public ::testing::Environment
{
public:
    void SetUp() override
    {
        home =
            juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orrinvale-unload-" + juce::Uuid().toDashedString());
        previousHome = std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "";
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        const auto settings = home.getChildFile (".config/Vorn/SYNTHS.settings");
        ASSERT_TRUE (settings.getParentDirectory().createDirectory().wasOk());
        juce::XmlElement xml ("PROPERTIES");
        auto* value = xml.createNewChildElement ("VALUE");
        value->setAttribute ("name", "HomePath64");
        value->setAttribute ("val", ORRINVALE_DEMO_HOME);
        ASSERT_TRUE (xml.writeTo (settings));
    }

    void TearDown() override
    {
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        home.deleteRecursively();
    }

private:
    juce::File home;
    juce::String previousHome;
};

const auto* const demoHome = ::testing::AddGlobalTestEnvironment (new DemoHome());
} // namespace

// Instances created, played, exported, restored and destroyed on several threads at once, each
// loading and unloading the library; afterwards no thread of the plug-in's is left running.
TEST (OrrinvaleUnload, InstancesOnSeveralThreadsWithTheLibraryLoadedAndUnloaded)
{
    const int threadsBefore = countThreads();
    constexpr int threads = 4, cyclesPerThread = 3;
    std::vector<std::vector<Cycle>> results ((size_t) threads);
    std::vector<std::thread> hosts;
    for (int t = 0; t < threads; ++t)
        hosts.emplace_back (
            [t, &results]
            {
                for (int i = 0; i < cyclesPerThread; ++i)
                    results[(size_t) t].push_back (liveOnce (57 + t));
            });
    for (auto& h : hosts)
        h.join();

    for (int t = 0; t < threads; ++t)
        for (const auto& c : results[(size_t) t])
        {
            SCOPED_TRACE (t);
            ASSERT_TRUE (c.loaded) << dlerror();
            ASSERT_TRUE (c.created);
            EXPECT_TRUE (c.unloaded);
            EXPECT_EQ (c.nonFinite, 0);
            EXPECT_TRUE (c.stateRoundTrips);
        }

    // Threads the library started may take a moment to be reaped after they were joined.
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;
    while (countThreads() > threadsBefore && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_EQ (countThreads(), threadsBefore) << "threads of the plug-in outlived its last instance";
}

// The same lives one after the other on one thread: the library is unloaded between each, so
// every process-wide thing it holds is torn down and built again.
TEST (OrrinvaleUnload, LibraryLoadedAndUnloadedInSequence)
{
    const int threadsBefore = countThreads();
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        const auto c = liveOnce (60);
        ASSERT_TRUE (c.loaded && c.created);
        EXPECT_TRUE (c.unloaded);
        EXPECT_TRUE (c.stateRoundTrips);
        EXPECT_EQ (c.nonFinite, 0);
    }
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;
    while (countThreads() > threadsBefore && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_EQ (countThreads(), threadsBefore) << "threads of the plug-in outlived its last instance";
}
