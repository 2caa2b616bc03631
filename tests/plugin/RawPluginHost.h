#pragma once

// A host that drives a built plug-in through its raw entry points, as a DAW does, without JUCE's
// hosting in between: the VST2 library's VSTPluginMain and dispatcher, the VST3 module's
// ModuleEntry, GetPluginFactory and component. Several host threads may use it at once.

#include "tests/support/Waiting.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Vst2
{
struct AEffect;
#include <pluginterfaces/vst2.x/aeffect.h>
#include <pluginterfaces/vst2.x/aeffectx.h>
} // namespace Vst2

namespace rawhost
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
inline thread_local bool exporting = false;

inline Vst2::VstIntPtr hostCallback (Vst2::AEffect*, int32_t opcode, int32_t, Vst2::VstIntPtr, void*, float)
{
    if (opcode == hostVersion)
        return 2400;
    if (opcode == hostGetCurrentProcessLevel)
        return exporting ? processLevelOffline : processLevelRealtime;
    return 0;
}

using Vst2EntryPoint = Vst2::AEffect* (*) (Vst2::audioMasterCallback);

inline int countThreads()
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

// The process's threads once those a plug-in started and joined are reaped, which may take a
// moment after they were joined: waits until there are no more than `before`, up to the hang limit.
inline int threadsOnceReaped (int before)
{
    testsupport::waitUntil ([&] { return countThreads() <= before; });
    return countThreads();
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

// What one VST2 instance's life found; the checks run on the test's thread.
struct Vst2Life
{
    bool created = false;
    int nonFinite = 0;
    bool stateRoundTrips = false;
};

// One instance's life through a library's entry point: it plays notes in real time and offline,
// takes its state and restores it, changes the program and closes. `blocks` scales the playing.
inline Vst2Life liveVst2Instance (Vst2EntryPoint entry, int note, int blocks = 8)
{
    Vst2Life c;
    auto* effect = entry != nullptr ? entry (reinterpret_cast<Vst2::audioMasterCallback> (&hostCallback)) : nullptr;
    c.created = effect != nullptr;
    if (effect == nullptr)
        return c;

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
    auto play = [&] (int count, bool withNote)
    {
        for (int b = 0; b < count; ++b)
        {
            RawMidiEvent on { 1, 32, 10, 0, 0, 0, { 0x90, (uint8_t) note, 100, 0 }, 0, 0, 0, 0 };
            RawMidiEvent off { 1, 32, 10, 0, 0, 0, { 0x80, (uint8_t) note, 0, 0 }, 0, 0, 0, 0 };
            RawEvents events { 1, 0, { b == 0 ? &on : &off, nullptr } };
            if (withNote && (b == 0 || b == count / 2))
                dispatch (opProcessEvents, 0, 0, &events);
            effect->processReplacing (effect, inputs, outputs, block);
            for (int i = 0; i < block; ++i)
                c.nonFinite += ! std::isfinite (left[(size_t) i]) || ! std::isfinite (right[(size_t) i]);
        }
    };

    // Playing, then an export of the same at once: the host switches to offline processing.
    play (blocks, true);
    exporting = true;
    play (2 * blocks, true);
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
    play (blocks / 2, true);

    dispatch (opMainsChanged, 0, 0);
    dispatch (opClose);
    return c;
}

// A library loaded for the lifetime of this object (dlopen/dlclose, as hosts load plug-ins).
// ThreadSanitizer names a report's frames only while their library is mapped, and its suppressions
// of JUCE's races match those names: there the library stays mapped after its last dlclose.
#if defined(__SANITIZE_THREAD__)
constexpr int libraryOpenFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
#else
constexpr int libraryOpenFlags = RTLD_NOW | RTLD_LOCAL;
#endif

class Library
{
public:
    explicit Library (const char* path) : handle (dlopen (path, libraryOpenFlags))
    {
        if (handle == nullptr)
            error = dlerror();
    }
    ~Library() { unload(); }
    Library (const Library&) = delete;
    Library& operator= (const Library&) = delete;

    bool isLoaded() const noexcept { return handle != nullptr; }
    const std::string& getError() const noexcept { return error; }

    template <typename Function>
    Function find (const char* name) const
    {
        return handle != nullptr ? reinterpret_cast<Function> (dlsym (handle, name)) : nullptr;
    }

    // True when dlclose succeeded (or nothing was loaded).
    bool unload()
    {
        if (handle == nullptr)
            return true;
        return dlclose (std::exchange (handle, nullptr)) == 0;
    }

private:
    void* handle;
    std::string error;
};

//==============================================================================
// The VST3 module's own entry and exit (Linux), and its factory.
using ModuleEntryFunction = bool (*) (void*);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = Steinberg::IPluginFactory* (*) ();

// Interface ids, written out as the SDK's headers declare them (no SDK source compiled here).
inline const Steinberg::TUID componentIid = INLINE_UID (0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
inline const Steinberg::TUID audioProcessorIid = INLINE_UID (0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);

// What one VST3 life found.
struct Vst3Life
{
    bool gotFactory = false, created = false, initialised = false, activated = false, processed = false;
};

// Fetches the factory, creates the audio component, initialises, activates, sets up and plays a
// few empty blocks, then takes it all down and releases the factory: what a host's scan or a
// session load does on whatever thread it has.
inline Vst3Life liveVst3Instance (GetFactoryFunction getFactory, int blocks = 4)
{
    using namespace Steinberg;
    Vst3Life c;
    auto* factory = getFactory != nullptr ? getFactory() : nullptr;
    c.gotFactory = factory != nullptr;
    if (factory == nullptr)
        return c;

    for (int32 i = 0; i < factory->countClasses() && ! c.created; ++i)
    {
        PClassInfo info {};
        if (factory->getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;
        void* object = nullptr;
        if (factory->createInstance (info.cid, componentIid, &object) != kResultOk || object == nullptr)
            break;
        c.created = true;
        auto* component = static_cast<Vst::IComponent*> (object);
        c.initialised = component->initialize (nullptr) == kResultOk;
        if (c.initialised)
        {
            void* processorObject = nullptr;
            if (component->queryInterface (audioProcessorIid, &processorObject) == kResultOk && processorObject != nullptr)
            {
                auto* processor = static_cast<Vst::IAudioProcessor*> (processorObject);
                Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 512, 48000.0 };
                processor->setupProcessing (setup);
                c.activated = component->setActive (true) == kResultOk;
                if (c.activated)
                {
                    processor->setProcessing (true);
                    std::vector<float> left (512), right (512);
                    float* channels[] = { left.data(), right.data() };
                    Vst::AudioBusBuffers out {};
                    out.numChannels = 2;
                    out.channelBuffers32 = channels;
                    Vst::ProcessData data {};
                    data.processMode = Vst::kRealtime;
                    data.symbolicSampleSize = Vst::kSample32;
                    data.numSamples = 512;
                    data.numOutputs = 1;
                    data.outputs = &out;
                    bool allOk = true;
                    for (int b = 0; b < blocks; ++b)
                        allOk = processor->process (data) == kResultOk && allOk;
                    c.processed = allOk;
                    processor->setProcessing (false);
                    component->setActive (false);
                }
                processor->release();
            }
            component->terminate();
        }
        component->release();
    }
    factory->release();
    return c;
}

//==============================================================================
// One busy thread per core while it lives: the machine a shared CI runner is, so that host
// threads are preempted at any point.
class BusyLoad
{
public:
    BusyLoad()
    {
        const unsigned n = std::max (1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i)
            threads.emplace_back (
                [this]
                {
                    volatile unsigned long spin = 0;
                    while (! stopping.load (std::memory_order_relaxed))
                        spin = spin + 1;
                });
    }
    ~BusyLoad()
    {
        stopping.store (true);
        for (auto& t : threads)
            t.join();
    }
    BusyLoad (const BusyLoad&) = delete;
    BusyLoad& operator= (const BusyLoad&) = delete;

private:
    std::atomic<bool> stopping { false };
    std::vector<std::thread> threads;
};
} // namespace rawhost
