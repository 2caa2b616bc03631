#pragma once

// A host that drives a built plug-in through its raw entry points, as a DAW does, without JUCE's
// hosting in between: the VST2 library's VSTPluginMain and dispatcher, the VST3 module's
// ModuleEntry, GetPluginFactory and component. Several host threads may use it at once. Vst2Host
// and Vst3Host also show parameters as a host's user interface does, from what the plug-in tells
// them, note every notification the plug-in makes from inside one of their own calls, and may
// answer a notification at once with calls of their own (NotificationAnswers).

#include "platform/Utf8.h"
#include "tests/support/Waiting.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <chrono>
#include <dirent.h>
#include <dlfcn.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <set>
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
    opGetProgram = 3,
    opGetProgramName = 5,
    opGetParamDisplay = 7,
    opGetParamName = 8,
    opGetChunk = 23,
    opSetChunk = 24,
    opSetSampleRate = 10,
    opSetBlockSize = 11,
    opMainsChanged = 12,
    opEditGetRect = 13,
    opEditOpen = 14,
    opEditClose = 15,
    opEditIdle = 19,
    opProcessEvents = 25,
    opString2Parameter = 27,
    opGetProgramNameIndexed = 29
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
// A sysex event: the common fields, then its size and data (pointer-sized fields).
constexpr int32_t sysexEventType = 6;
struct RawSysexEvent
{
    int32_t type, byteSize, deltaFrames, flags;
    intptr_t dumpBytes, reserved1;
    char* dump;
    intptr_t reserved2;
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

// An instance created and opened as a host does before it plays one (null when refused), and
// an instance's end: suspended and closed, which deletes it.
inline Vst2::AEffect* openVst2Instance (Vst2EntryPoint entry)
{
    auto* effect = entry (reinterpret_cast<Vst2::audioMasterCallback> (&hostCallback));
    if (effect != nullptr)
    {
        effect->dispatcher (effect, opOpen, 0, 0, nullptr, 0.0f);
        effect->dispatcher (effect, opSetSampleRate, 0, 0, nullptr, 48000.0f);
        effect->dispatcher (effect, opSetBlockSize, 0, 512, nullptr, 0.0f);
        effect->dispatcher (effect, opMainsChanged, 0, 1, nullptr, 0.0f);
    }
    return effect;
}

inline void closeVst2Instance (Vst2::AEffect* effect)
{
    effect->dispatcher (effect, opMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher (effect, opClose, 0, 0, nullptr, 0.0f);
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

// The library inside a VST3 bundle (Contents/x86_64-linux/<name>.so).
inline std::string vst3LibraryIn (const std::string& bundle)
{
    const auto slash = bundle.find_last_of ('/');
    const auto name = bundle.substr (slash + 1, bundle.rfind (".vst3") - slash - 1);
    return bundle + "/Contents/x86_64-linux/" + name + ".so";
}

using ModuleEntryFunction = bool (*) (void*);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = Steinberg::IPluginFactory* (*) ();

// A VST3 bundle's library loaded and its module entered, as a host holds it while it makes
// instances; `entered` is false where the library, an entry point or the entry failed.
struct Vst3Module
{
    explicit Vst3Module (const std::string& bundle) : library (vst3LibraryIn (bundle).c_str())
    {
        const auto entry = library.find<ModuleEntryFunction> ("ModuleEntry");
        exit = library.find<ModuleExitFunction> ("ModuleExit");
        getFactory = library.find<GetFactoryFunction> ("GetPluginFactory");
        entered = entry != nullptr && exit != nullptr && getFactory != nullptr && entry (nullptr);
    }

    Library library;
    ModuleExitFunction exit = nullptr;
    GetFactoryFunction getFactory = nullptr;
    bool entered = false;
};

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

// An audio component made and initialised as a host does before it plays one (null when
// refused), and a component's end: terminated and released.
inline Steinberg::Vst::IComponent* createVst3Component (Steinberg::IPluginFactory* factory)
{
    using namespace Steinberg;
    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info {};
        if (factory->getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;
        void* object = nullptr;
        if (factory->createInstance (info.cid, componentIid, &object) != kResultOk || object == nullptr)
            return nullptr;
        auto* component = static_cast<Vst::IComponent*> (object);
        if (component->initialize (nullptr) != kResultOk)
        {
            component->release();
            return nullptr;
        }
        return component;
    }
    return nullptr;
}

inline void destroyVst3Component (Steinberg::Vst::IComponent* component)
{
    component->terminate();
    component->release();
}

//==============================================================================
// Editors. A host's GUI thread shows an editor in a window of its own and serves it: a VST2
// host calls the editor's idle now and then, a VST3 host hands the editor a frame whose run loop
// calls the plug-in back when one of its descriptors is ready.
inline const Steinberg::TUID funknownIid = INLINE_UID (0x00000000, 0x00000000, 0xC0000000, 0x00000046);
inline const Steinberg::TUID editControllerIid = INLINE_UID (0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
inline const Steinberg::TUID connectionPointIid = INLINE_UID (0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
inline const Steinberg::TUID plugFrameIid = INLINE_UID (0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
inline const Steinberg::TUID runLoopIid = INLINE_UID (0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);

inline bool sameIid (const Steinberg::TUID a, const Steinberg::TUID b) { return std::memcmp (a, b, sizeof (Steinberg::TUID)) == 0; }

// The VST2 editor of an instance, opened in the host's window (an X window id) and closed again.
inline bool openVst2Editor (Vst2::AEffect* effect, unsigned long window)
{
    void* rect = nullptr;
    effect->dispatcher (effect, opEditGetRect, 0, 0, &rect, 0.0f);
    return effect->dispatcher (effect, opEditOpen, 0, 0, reinterpret_cast<void*> (window), 0.0f) != 0;
}

inline void serveVst2Editor (Vst2::AEffect* effect) { effect->dispatcher (effect, opEditIdle, 0, 0, nullptr, 0.0f); }

inline void closeVst2Editor (Vst2::AEffect* effect) { effect->dispatcher (effect, opEditClose, 0, 0, nullptr, 0.0f); }

// The frame a VST3 editor is attached to, which also hands out the host's run loop: the
// plug-in registers its descriptors there, and serve() calls it back for those that are ready,
// on the thread that calls serve(). Owned by the host, so it counts no references.
class Vst3EditorFrame final : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        if (sameIid (iid, plugFrameIid) || sameIid (iid, funknownIid))
            *object = static_cast<Steinberg::IPlugFrame*> (this);
        else if (sameIid (iid, runLoopIid))
            *object = static_cast<Steinberg::Linux::IRunLoop*> (this);
        else
        {
            *object = nullptr;
            return Steinberg::kNoInterface;
        }
        return Steinberg::kResultOk;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* size) override
    {
        return view != nullptr && size != nullptr ? view->onSize (size) : Steinberg::kInvalidArgument;
    }

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override
    {
        handlers.push_back ({ handler, fd });
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override
    {
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const Handler& h) { return h.handler == handler; }),
                        handlers.end());
        return Steinberg::kResultOk;
    }
    // The plug-in's timers run on its own (JUCE's timer thread posts to its message queue).
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler*, Steinberg::Linux::TimerInterval) override
    {
        return Steinberg::kNotImplemented;
    }
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler*) override { return Steinberg::kNotImplemented; }

    // Waits up to waitMs for a registered descriptor and calls back those that are ready.
    void serve (int waitMs)
    {
        const auto ready = handlers;
        std::vector<pollfd> fds;
        for (const auto& h : ready)
            fds.push_back ({ h.fd, POLLIN, 0 });
        if (fds.empty() || ::poll (fds.data(), (nfds_t) fds.size(), waitMs) <= 0)
            return;
        for (size_t i = 0; i < ready.size(); ++i)
        {
            // A callback may have taken another handler off the loop.
            const bool stillRegistered = std::any_of (
                handlers.begin(), handlers.end(), [&] (const Handler& h) { return h.handler == ready[i].handler && h.fd == ready[i].fd; });
            if (fds[i].revents != 0 && stillRegistered)
                ready[i].handler->onFDIsSet (ready[i].fd);
        }
    }

    bool hasHandlers() const noexcept { return ! handlers.empty(); }

private:
    struct Handler
    {
        Steinberg::Linux::IEventHandler* handler;
        Steinberg::Linux::FileDescriptor fd;
    };
    std::vector<Handler> handlers;
};

// A factory's first audio class and its edit controller, initialised and connected to each other
// as a host does. A member is null where the step that makes it failed; `error` says which.
class Vst3Pair
{
public:
    explicit Vst3Pair (Steinberg::IPluginFactory* factory)
    {
        using namespace Steinberg;
        component = factory != nullptr ? createVst3Component (factory) : nullptr;
        TUID controllerClass {};
        void* object = nullptr;
        if (component == nullptr || component->getControllerClassId (controllerClass) != kResultOk
            || factory->createInstance (controllerClass, editControllerIid, &object) != kResultOk || object == nullptr)
        {
            error = "no component or controller";
            return;
        }
        controller = static_cast<Vst::IEditController*> (object);
        if (controller->initialize (nullptr) != kResultOk)
        {
            error = "the controller did not initialise";
            return;
        }
        controllerInitialised = true;
        component->queryInterface (connectionPointIid, reinterpret_cast<void**> (&componentConnection));
        controller->queryInterface (connectionPointIid, reinterpret_cast<void**> (&controllerConnection));
        if (componentConnection == nullptr || controllerConnection == nullptr
            || componentConnection->connect (controllerConnection) != kResultOk
            || controllerConnection->connect (componentConnection) != kResultOk)
        {
            error = "component and controller did not connect";
            return;
        }
        connected = true;
    }

    ~Vst3Pair()
    {
        if (connected)
        {
            componentConnection->disconnect (controllerConnection);
            controllerConnection->disconnect (componentConnection);
        }
        for (auto* connection : { componentConnection, controllerConnection })
            if (connection != nullptr)
                connection->release();
        if (controller != nullptr)
        {
            if (controllerInitialised)
                controller->terminate();
            controller->release();
        }
        if (component != nullptr)
            destroyVst3Component (component);
    }

    Vst3Pair (const Vst3Pair&) = delete;
    Vst3Pair& operator= (const Vst3Pair&) = delete;

    bool isReady() const noexcept { return connected; }

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    std::string error;

private:
    Steinberg::Vst::IConnectionPoint *componentConnection = nullptr, *controllerConnection = nullptr;
    bool controllerInitialised = false, connected = false;
};

// An instance with its editor open in the host's window: the component, its controller
// connected to it, and the controller's view attached to the frame. The host may close the editor
// and open it again (a new view each time).
class Vst3EditedInstance
{
public:
    Vst3EditedInstance (Steinberg::IPluginFactory* factory, unsigned long window) : pair (factory) { openView (window); }

    ~Vst3EditedInstance() { closeView(); }

    bool openView (unsigned long window)
    {
        if (! pair.isReady() || view != nullptr)
            return false;
        view = pair.controller->createView ("editor");
        if (view == nullptr)
            return false;
        view->setFrame (&frame);
        attached = view->attached (reinterpret_cast<void*> (window), Steinberg::kPlatformTypeX11EmbedWindowID) == Steinberg::kResultTrue;
        return attached;
    }

    void closeView()
    {
        if (view == nullptr)
            return;
        if (attached)
            view->removed();
        view->setFrame (nullptr);
        view->release();
        view = nullptr;
        attached = false;
    }

    Vst3EditedInstance (const Vst3EditedInstance&) = delete;
    Vst3EditedInstance& operator= (const Vst3EditedInstance&) = delete;

    // The editor is in the window and its plug-in waits on the host's run loop.
    bool isOpen() const noexcept { return attached && frame.hasHandlers(); }
    void serve (int waitMs) { frame.serve (waitMs); }

private:
    Vst3Pair pair;
    Steinberg::IPlugView* view = nullptr;
    Vst3EditorFrame frame;
    bool attached = false;
};

//==============================================================================
// A VST3 bundle's module entered and its first audio class and edit controller made and
// connected (Vst3Pair): for what only the raw interfaces show (the controller's answers
// themselves, its MIDI mapping). A member is null when the step that makes it failed; `error`
// says which.
class Vst3Instance
{
public:
    explicit Vst3Instance (const std::string& bundle)
        : module (bundle), factory (module.entered ? module.getFactory() : nullptr), pair (std::in_place, factory)
    {
        if (! module.entered)
            error = "no module entry: " + module.library.getError();
        else if (! pair->isReady())
            error = pair->error;
        else
        {
            component = pair->component;
            controller = pair->controller;
            controller->queryInterface (Steinberg::Vst::IMidiMapping_iid, reinterpret_cast<void**> (&midiMapping));
        }
    }

    ~Vst3Instance()
    {
        if (midiMapping != nullptr)
            midiMapping->release();
        pair.reset();
        if (factory != nullptr)
            factory->release();
        if (module.entered)
            module.exit();
    }

    Vst3Instance (const Vst3Instance&) = delete;
    Vst3Instance& operator= (const Vst3Instance&) = delete;

    bool isReady() const noexcept { return component != nullptr; }

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IMidiMapping* midiMapping = nullptr;
    std::string error;

private:
    Vst3Module module;
    Steinberg::IPluginFactory* factory = nullptr;
    std::optional<Vst3Pair> pair;
};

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
//==============================================================================
// The notifications a plug-in makes into its host while the host is inside one of its own calls to
// the plug-in, on the same thread. A host may hold what its call needs and wait for it there (a
// lock around its plug-in's parameters, its user interface's loop): such a notification never
// returns. Notifications belong after the call, on the plug-in's message thread.
class HostCallWatch
{
public:
    // A host's call into the plug-in, for the scope, on this thread.
    class Inside
    {
    public:
        explicit Inside (const char* call) noexcept : previous (current()) { current() = call; }
        ~Inside() { current() = previous; }
        Inside (const Inside&) = delete;
        Inside& operator= (const Inside&) = delete;

    private:
        const char* previous;
    };

    // The plug-in notified the host.
    void note (const char* notification)
    {
        if (const char* call = current())
        {
            const std::lock_guard<std::mutex> lock (mutex);
            inside.push_back (std::string (notification) + " inside " + call);
        }
    }

    std::vector<std::string> notificationsInsideCalls() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return inside;
    }

private:
    static const char*& current() noexcept
    {
        static thread_local const char* call = nullptr;
        return call;
    }

    mutable std::mutex mutex;
    std::vector<std::string> inside;
};

//==============================================================================
// The notifications a host heard, and its answers: a host may answer one at once, from inside it
// on the thread it came on, with calls of its own (MusE answers a display update by reading the
// plug-in again). Whatever thread that is (the plug-in's own message thread, or the host's while
// it drives the editor), the plug-in must serve them there.
class NotificationAnswers
{
public:
    using Answer = std::function<void (const char* notification)>;

    void answerWith (Answer answer)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        current = std::make_shared<Answer> (std::move (answer));
    }

    // No more answers; returns once those running on other threads have ended, so that the host
    // may close the plug-in.
    void stop()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            current.reset();
        }
        testsupport::waitUntil ([this] { return running.load() == 0; });
    }

    // The host heard a notification, on this thread.
    void heard (const char* notification)
    {
        std::shared_ptr<Answer> answer;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            ++counts[notification];
            answer = current;
            if (answer == nullptr)
                return;
            ++running;
            threads.insert (std::this_thread::get_id());
        }
        (*answer) (notification);
        ++answered;
        --running;
    }

    int count (const std::string& notification) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto found = counts.find (notification);
        return found != counts.end() ? found->second : 0;
    }

    int answers() const { return answered.load(); }

    // Whether a notification was answered on that thread.
    bool answeredOn (std::thread::id thread) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return threads.count (thread) > 0;
    }

    bool answeredOffThread (std::thread::id thread) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return std::any_of (threads.begin(), threads.end(), [thread] (auto t) { return t != thread; });
    }

private:
    mutable std::mutex mutex;
    std::shared_ptr<Answer> current;
    std::map<std::string, int> counts;
    std::set<std::thread::id> threads;
    std::atomic<int> running { 0 }, answered { 0 };
};

//==============================================================================
// A VST2 host: it shows each parameter as it read it after opening the plug-in and as the plug-in
// told it since (audioMasterAutomate), and counts display updates. One at a time per process (the
// callback has no way to tell hosts apart while the plug-in is being created).
class Vst2Host
{
public:
    // The host's name buffer for a program: far more than the 24 bytes a plug-in may write.
    static constexpr int programNameBuffer = 256;

    explicit Vst2Host (Vst2EntryPoint entry)
    {
        current() = this;
        effect = entry != nullptr ? entry (reinterpret_cast<Vst2::audioMasterCallback> (&callback)) : nullptr;
        if (effect == nullptr)
            return;
        dispatch ("effOpen", opOpen);
        dispatch ("effSetSampleRate", opSetSampleRate, 0, 0, nullptr, 48000.0f);
        dispatch ("effSetBlockSize", opSetBlockSize, 0, 512);
        dispatch ("effMainsChanged", opMainsChanged, 0, 1);
        const std::lock_guard<std::mutex> lock (mutex);
        for (int i = 0; i < effect->numParams; ++i)
            shown[i] = effect->getParameter (effect, i);
    }

    ~Vst2Host()
    {
        answers.stop();
        close();
        current() = nullptr;
    }

    // Switches the instance off and closes it, which deletes it: once this returns the plug-in
    // tells the host nothing more.
    void close()
    {
        if (effect == nullptr)
            return;
        dispatch ("effMainsChanged", opMainsChanged, 0, 0);
        dispatch ("effClose", opClose);
        effect = nullptr;
    }

    Vst2Host (const Vst2Host&) = delete;
    Vst2Host& operator= (const Vst2Host&) = delete;

    Vst2::VstIntPtr dispatch (const char* call, int32_t op, int32_t index = 0, Vst2::VstIntPtr value = 0, void* ptr = nullptr,
                              float opt = 0.0f)
    {
        const HostCallWatch::Inside inside (call);
        return effect->dispatcher (effect, op, index, value, ptr, opt);
    }

    void setParameter (int index, float value)
    {
        const HostCallWatch::Inside inside ("setParameter");
        effect->setParameter (effect, index, value);
    }

    float getParameter (int index) { return effect->getParameter (effect, index); }

    std::string programName (int index)
    {
        char name[programNameBuffer] {};
        dispatch ("effGetProgramNameIndexed", opGetProgramNameIndexed, index, 0, name);
        return name;
    }

    std::string currentProgramName()
    {
        char name[programNameBuffer] {};
        dispatch ("effGetProgramName", opGetProgramName, 0, 0, name);
        return name;
    }

    std::vector<uint8_t> getChunk()
    {
        void* data = nullptr;
        const auto size = dispatch ("effGetChunk", opGetChunk, 0, 0, &data);
        return size > 0 && data != nullptr ? std::vector<uint8_t> (static_cast<uint8_t*> (data), static_cast<uint8_t*> (data) + size)
                                           : std::vector<uint8_t>();
    }

    void setChunk (std::vector<uint8_t> chunk) { dispatch ("effSetChunk", opSetChunk, 0, (Vst2::VstIntPtr) chunk.size(), chunk.data()); }

    // The value the host shows for a parameter.
    float shownValue (int index)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return shown[index];
    }

    int displayUpdates() const { return updates.load(); }
    int ioChanges() const { return ioChangeCount.load(); }

    Vst2::AEffect* effect = nullptr;
    HostCallWatch watch;
    NotificationAnswers answers;

private:
    enum : int32_t
    {
        hostAutomate = 0,
        hostIOChanged = 13,
        hostUpdateDisplay = 42,
        hostBeginEdit = 43,
        hostEndEdit = 44
    };

    static Vst2Host*& current() noexcept
    {
        static Vst2Host* host = nullptr;
        return host;
    }

    static Vst2::VstIntPtr callback (Vst2::AEffect* e, int32_t opcode, int32_t index, Vst2::VstIntPtr value, void* ptr, float opt)
    {
        auto* host = current();
        if (host == nullptr)
            return hostCallback (e, opcode, index, value, ptr, opt);
        const auto notified = [host] (const char* notification, Vst2::VstIntPtr result)
        {
            host->watch.note (notification);
            host->answers.heard (notification);
            return result;
        };
        switch (opcode)
        {
            case hostAutomate:
            {
                {
                    const std::lock_guard<std::mutex> lock (host->mutex);
                    host->shown[index] = opt;
                }
                return notified ("audioMasterAutomate", 0);
            }
            case hostUpdateDisplay: ++host->updates; return notified ("audioMasterUpdateDisplay", 1);
            case hostIOChanged: ++host->ioChangeCount; return notified ("audioMasterIOChanged", 0);
            case hostBeginEdit: return notified ("audioMasterBeginEdit", 0);
            case hostEndEdit: return notified ("audioMasterEndEdit", 0);
            default: return hostCallback (e, opcode, index, value, ptr, opt);
        }
    }

    std::mutex mutex;
    std::map<int, float> shown;
    std::atomic<int> updates { 0 }, ioChangeCount { 0 };
};

//==============================================================================
// A state stream in memory.
class MemoryStream final : public Steinberg::IBStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<uint8_t> d) : data (std::move (d)) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::IBStream_iid)
            || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown_iid))
        {
            *obj = this;
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        const auto n =
            (size_t) std::max<Steinberg::int64> (0, std::min<Steinberg::int64> (numBytes, (Steinberg::int64) data.size() - position));
        if (n > 0)
            std::memcpy (buffer, data.data() + position, n);
        position += (Steinberg::int64) n;
        if (numBytesRead != nullptr)
            *numBytesRead = (Steinberg::int32) n;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return Steinberg::kInvalidArgument;
        if ((size_t) position + (size_t) numBytes > data.size())
            data.resize ((size_t) position + (size_t) numBytes);
        std::memcpy (data.data() + position, buffer, (size_t) numBytes);
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        const Steinberg::int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (Steinberg::int64) data.size();
        if (base + pos < 0)
            return Steinberg::kInvalidArgument;
        position = base + pos;
        if (result != nullptr)
            *result = position;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;
        return Steinberg::kResultOk;
    }

    std::vector<uint8_t> data;

private:
    Steinberg::int64 position = 0;
};

// A string of the VST3 interfaces (UTF-16) as UTF-8.
inline std::string toUtf8 (const Steinberg::Vst::TChar* s)
{
    size_t count = 0;
    while (s != nullptr && s[count] != 0)
        ++count;
    return platform::utf16ToUtf8 (reinterpret_cast<const char16_t*> (s), count);
}

//==============================================================================
// A VST3 host: the component and its controller connected and in step (the component's state
// handed to the controller), set up and active. It shows each parameter as it read it then and as
// the controller told it since (performEdit, or every value again on restartComponent; after
// handing it a state too, if it reads the values then), and with
// an editor open it is the plug-in's run loop: the thread that calls runLoop is then the plug-in's
// message thread, as a host's user-interface thread is.
class Vst3Host final : public Steinberg::Vst::IComponentHandler, public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop
{
public:
    explicit Vst3Host (const std::string& bundle)
        : instance (bundle), component (instance.isReady() ? instance.component : nullptr),
          controller (instance.isReady() ? instance.controller : nullptr)
    {
        using namespace Steinberg;
        if (controller == nullptr)
            return;
        controller->setComponentHandler (this);
        controller->queryInterface (Vst::IUnitInfo_iid, reinterpret_cast<void**> (&units));

        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            if (controller->getParameterInfo (i, info) != kResultOk)
                continue;
            if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
                programId = info.id, programSteps = info.stepCount;
            else
                parameterIds.push_back (info.id);
        }

        // The host puts the controller in step with the component, then plays.
        setState (getState());
        component->queryInterface (audioProcessorIid, reinterpret_cast<void**> (&processor));
        if (processor != nullptr)
        {
            Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 512, 48000.0 };
            processor->setupProcessing (setup);
            active = component->setActive (true) == kResultOk;
        }
        readEveryValue();
    }

    ~Vst3Host()
    {
        answers.stop();
        closeEditor();
        if (component != nullptr && active)
            component->setActive (false);
        if (processor != nullptr)
            processor->release();
        if (units != nullptr)
            units->release();
        if (controller != nullptr)
            controller->setComponentHandler (nullptr);
    }

    Vst3Host (const Vst3Host&) = delete;
    Vst3Host& operator= (const Vst3Host&) = delete;

    bool isReady() const noexcept { return controller != nullptr && active && programId != Steinberg::Vst::kNoParamId; }

    // The host's calls into the plug-in.
    void setParamNormalized (Steinberg::Vst::ParamID id, double value)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            shown[id] = value;
        }
        const HostCallWatch::Inside inside ("setParamNormalized");
        controller->setParamNormalized (id, value);
    }

    void selectProgram (int program) { setParamNormalized (programId, programSteps > 0 ? (double) program / programSteps : 0.0); }

    std::vector<uint8_t> getState()
    {
        MemoryStream stream;
        const HostCallWatch::Inside inside ("getState");
        component->getState (&stream);
        return stream.data;
    }

    // The component restores the state, then the host hands it to the controller (the VST3 way of
    // putting the two in step). A host that reads the values after handing the state reads them
    // then; the controller asks one with the editor open to read them again once that call has
    // returned (restartComponent).
    void setState (const std::vector<uint8_t>& state)
    {
        restoreComponent (state);
        {
            MemoryStream stream (state);
            const HostCallWatch::Inside inside ("setComponentState");
            controller->setComponentState (&stream);
        }
        if (readsValuesAfterHandingState)
            readEveryValue();
    }

    // The component alone restores the state; the controller is not put in step.
    void restoreComponent (const std::vector<uint8_t>& state)
    {
        MemoryStream stream (state);
        const HostCallWatch::Inside inside ("setState");
        component->setState (&stream);
    }

    std::string programName (int index)
    {
        Steinberg::Vst::ProgramListInfo list {};
        Steinberg::Vst::String128 name {};
        if (units == nullptr || units->getProgramListInfo (0, list) != Steinberg::kResultOk
            || units->getProgramName (list.id, index, name) != Steinberg::kResultOk)
            return {};
        return toUtf8 (name);
    }

    int programCount()
    {
        Steinberg::Vst::ProgramListInfo list {};
        return units != nullptr && units->getProgramListInfo (0, list) == Steinberg::kResultOk ? list.programCount : 0;
    }

    // The value the host shows for the parameter at this position.
    double shownValue (size_t position)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return shown[parameterIds[position]];
    }

    int restarts() const { return restartCount.load(); }
    int edits() const { return editCount.load(); }

    // The editor in a window of the host's (an X window), with this host as its frame and run loop.
    bool openEditor (unsigned long window) { return createView() && attachView (window); }

    // The editor's view, not yet in a window (a host may make it early, to size its window).
    bool createView()
    {
        if (view == nullptr)
            view = controller->createView ("editor");
        return view != nullptr;
    }

    bool attachView (unsigned long window)
    {
        auto* v = view.load();
        if (v == nullptr)
            return false;
        const HostCallWatch::Inside inside ("attached");
        v->setFrame (this);
        attachedView = v->attached (reinterpret_cast<void*> (window), "X11EmbedWindowID") == Steinberg::kResultOk;
        return attachedView;
    }

    void closeEditor()
    {
        auto* v = view.exchange (nullptr);
        if (v == nullptr)
            return;
        if (attachedView)
            v->removed();
        attachedView = false;
        v->setFrame (nullptr);
        v->release();
    }

    // The editor's size, as the view gives it (false without a view).
    bool editorSize (Steinberg::ViewRect& size)
    {
        auto* v = view.load();
        const HostCallWatch::Inside inside ("getSize");
        return v != nullptr && v->getSize (&size) == Steinberg::kResultTrue;
    }

    // A parameter's value, read from the controller now.
    double readValue (Steinberg::Vst::ParamID id)
    {
        const HostCallWatch::Inside inside ("getParamNormalized");
        return controller->getParamNormalized (id);
    }

    // One pass of the run loop: waits up to the time for a registered descriptor, then hands the
    // ready ones and the due timers to their handlers.
    void runLoop (int timeoutMs)
    {
        std::vector<std::pair<Steinberg::Linux::IEventHandler*, int>> handlers;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            handlers = eventHandlers;
        }
        std::vector<pollfd> fds;
        for (const auto& h : handlers)
            fds.push_back ({ h.second, POLLIN, 0 });
        ::poll (fds.data(), (nfds_t) fds.size(), timeoutMs);
        for (size_t i = 0; i < fds.size(); ++i)
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && isRegistered (handlers[i]))
                handlers[i].first->onFDIsSet (fds[i].fd);

        const auto now = std::chrono::steady_clock::now();
        std::vector<Steinberg::Linux::ITimerHandler*> due;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            for (auto& t : timers)
                if (now >= t.next)
                    due.push_back (t.handler), t.next = now + t.interval;
        }
        for (auto* t : due)
            t->onTimer();
    }

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        using namespace Steinberg;
        if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler_iid) || FUnknownPrivate::iidEqual (iid, FUnknown_iid))
            *obj = static_cast<Vst::IComponentHandler*> (this);
        else if (FUnknownPrivate::iidEqual (iid, IPlugFrame_iid))
            *obj = static_cast<IPlugFrame*> (this);
        else if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop_iid))
            *obj = static_cast<Linux::IRunLoop*> (this);
        else
            *obj = nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    // IComponentHandler
    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override
    {
        watch.note ("beginEdit");
        answers.heard ("beginEdit");
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override
    {
        watch.note ("performEdit");
        ++editCount;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            shown[id] = value;
        }
        answers.heard ("performEdit");
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override
    {
        watch.note ("endEdit");
        answers.heard ("endEdit");
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override
    {
        watch.note ("restartComponent");
        ++restartCount;
        if ((flags & Steinberg::Vst::kParamValuesChanged) != 0)
            readEveryValue();
        answers.heard ("restartComponent");
        return Steinberg::kResultOk;
    }

    // IPlugFrame
    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* v, Steinberg::ViewRect* size) override
    {
        return v != nullptr && size != nullptr ? v->onSize (size) : Steinberg::kInvalidArgument;
    }

    // IRunLoop
    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        eventHandlers.emplace_back (handler, fd);
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        eventHandlers.erase (
            std::remove_if (eventHandlers.begin(), eventHandlers.end(), [handler] (const auto& h) { return h.first == handler; }),
            eventHandlers.end());
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler, Steinberg::Linux::TimerInterval ms) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto interval = std::chrono::milliseconds (ms);
        timers.push_back ({ handler, interval, std::chrono::steady_clock::now() + interval });
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const auto& t) { return t.handler == handler; }),
                      timers.end());
        return Steinberg::kResultOk;
    }

    HostCallWatch watch;
    NotificationAnswers answers;
    // Reads every value after handing the controller a state, as Ardour and JUCE's hosting do;
    // otherwise the host shows only what the plug-in tells it.
    bool readsValuesAfterHandingState = false;
    std::vector<Steinberg::Vst::ParamID> parameterIds; // in the controller's order, the program's left out
    Steinberg::Vst::ParamID programId = Steinberg::Vst::kNoParamId;

private:
    void readEveryValue()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        for (const auto id : parameterIds)
            shown[id] = controller->getParamNormalized (id);
    }

    bool isRegistered (const std::pair<Steinberg::Linux::IEventHandler*, int>& handler)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return std::find (eventHandlers.begin(), eventHandlers.end(), handler) != eventHandlers.end();
    }

    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point next;
    };

    Vst3Instance instance; // made, initialised and connected as a host does; null members where that failed
    Steinberg::Vst::IComponent* const component;
    Steinberg::Vst::IEditController* const controller;
    bool active = false;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IUnitInfo* units = nullptr;
    // Made and let go on the host's thread; an answer on another thread may ask its size.
    std::atomic<Steinberg::IPlugView*> view { nullptr };
    bool attachedView = false;
    Steinberg::int32 programSteps = 0;
    std::mutex mutex;
    std::map<Steinberg::Vst::ParamID, double> shown;
    std::atomic<int> restartCount { 0 }, editCount { 0 };
    std::vector<std::pair<Steinberg::Linux::IEventHandler*, int>> eventHandlers;
    std::vector<Timer> timers;
};
} // namespace rawhost
