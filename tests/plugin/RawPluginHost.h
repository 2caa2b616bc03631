#pragma once

// A host that drives a built plug-in through its raw entry points, as a DAW does, without JUCE's
// hosting in between: the VST2 library's VSTPluginMain and dispatcher, the VST3 module's
// ModuleEntry, GetPluginFactory and component. Several host threads may use it at once. Vst2Host
// and Vst3Host also show parameters as a host's user interface does, from what the plug-in tells
// them, note every notification the plug-in makes from inside one of their own calls, and may
// answer a notification at once with calls of their own (NotificationAnswers). Built once, in the
// plugin_rawhost library.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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
    opGetProgramNameIndexed = 29,
    opGetEffectName = 45,
    opGetVendorString = 47,
    opGetProductString = 48,
    opVendorSpecific = 50,
    opCanDo = 51,
    opGetTailSize = 52,
    opSetProcessPrecision = 77
};

// The host's opcodes, likewise.
enum : int32_t
{
    hostAutomate = 0,
    hostVersion = 1,
    hostWantMidi = 6,
    hostGetTime = 7,
    hostProcessEvents = 8,
    hostIOChanged = 13,
    hostProcessLevel = 23,
    hostVendorSpecific = 35,
    hostUpdateDisplay = 42,
    hostBeginEdit = 43,
    hostEndEdit = 44
};

// Each host thread says whether it is exporting (offline) or playing.
extern thread_local bool exporting;

// A plain host's answers to a VST2 plug-in: its version, and the process level `exporting` says.
Vst2::VstIntPtr hostCallback (Vst2::AEffect*, int32_t opcode, int32_t index, Vst2::VstIntPtr value, void* ptr, float opt);

using Vst2EntryPoint = Vst2::AEffect* (*) (Vst2::audioMasterCallback);

// The process's threads once those a plug-in started and joined are reaped, which may take a
// moment after they were joined: waits until there are no more than `before`, up to the hang limit.
int threadsOnceReaped (int before);

// The process's threads before a test starts its own: a sanitizer's helper thread starts with the
// process's first thread, so one is started and joined first, and counted only once its task is
// gone (a joined thread's task can still be listed for a moment after the join returns: counted
// then, it would let a thread of the plug-in that outlives its instance pass unseen).
int countThreadsAtRest();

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
Vst2Life liveVst2Instance (Vst2EntryPoint entry, int note, int blocks = 8);

// A host's parameter changes for the next block: one value for each parameter, at its start.
class ParameterChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) queues.size(); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index >= 0 && (size_t) index < queues.size() ? &queues[(size_t) index] : nullptr;
    }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, Steinberg::int32&) override
    {
        return nullptr;
    }

    void add (Steinberg::Vst::ParamID id, double value) { queues.push_back ({ id, value }); }
    void clear() { queues.clear(); }
    bool empty() const { return queues.empty(); }

private:
    struct Queue final : Steinberg::Vst::IParamValueQueue
    {
        Queue (Steinberg::Vst::ParamID i, double v) : id (i), value (v) {}

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
        {
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, Steinberg::Vst::ParamValue& v) override
        {
            if (index != 0)
                return Steinberg::kResultFalse;
            offset = 0;
            v = value;
            return Steinberg::kResultTrue;
        }
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override
        {
            return Steinberg::kResultFalse;
        }

        Steinberg::Vst::ParamID id;
        double value;
    };
    std::vector<Queue> queues;
};

// Blocks of 512 silent samples through a set-up, active audio processor, on the calling thread;
// false when one was refused. The first block carries `changes`, when given.
bool processSilence (Steinberg::Vst::IAudioProcessor& processor, int blocks, bool offline,
                     Steinberg::Vst::IParameterChanges* changes = nullptr);

// An instance created and opened as a host does before it plays one (null when refused), and
// an instance's end: suspended and closed, which deletes it.
Vst2::AEffect* openVst2Instance (Vst2EntryPoint entry);
void closeVst2Instance (Vst2::AEffect* effect);

// A library loaded for the lifetime of this object (dlopen/dlclose, as hosts load plug-ins).
// How a library is let go at its last dlclose: as the sanitizer in use needs (see
// librariesStayMapped below), or unloaded whatever the build, for a test of the unload itself.
enum class Unloading
{
    asTheSanitizerNeeds,
    always
};

class Library
{
public:
    explicit Library (const char* path, Unloading = Unloading::asTheSanitizerNeeds);
    ~Library() { unload(); }
    Library (const Library&) = delete;
    Library& operator= (const Library&) = delete;

    bool isLoaded() const noexcept { return handle != nullptr; }
    const std::string& getError() const noexcept { return error; }

    template <typename Function>
    Function find (const char* name) const
    {
        return reinterpret_cast<Function> (symbol (name));
    }

    // True when dlclose succeeded (or nothing was loaded).
    bool unload();

private:
    void* symbol (const char* name) const;

    void* handle;
    std::string error;
};

// Whether the library at this path is still mapped into the process, after every handle a host
// had was closed (a library glibc keeps is: its threads and statics live on).
bool libraryStillLoaded (const std::string& path);

// ThreadSanitizer names a report's frames only while their library is mapped, and its suppressions
// of JUCE's races match those names: there Library keeps what it loads mapped after its last
// dlclose.
#if defined(__SANITIZE_THREAD__)
constexpr bool librariesStayMapped = true;
#else
constexpr bool librariesStayMapped = false;
#endif

// The names the library's dynamic symbol table defines for others to bind to, unique symbols
// included.
std::set<std::string> exportedNames (const std::string& path);

//==============================================================================
// The VST3 module's own entry and exit (Linux), and its factory.

// The library inside a VST3 bundle (Contents/x86_64-linux/<name>.so).
std::string vst3LibraryIn (const std::string& bundle);

using ModuleEntryFunction = bool (*) (void*);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = Steinberg::IPluginFactory* (*) ();

// A VST3 bundle's library loaded and its module entered, as a host holds it while it makes
// instances; `entered` is false where the library, an entry point or the entry failed.
struct Vst3Module
{
    explicit Vst3Module (const std::string& bundle, Unloading = Unloading::asTheSanitizerNeeds);

    Library library;
    ModuleExitFunction exit = nullptr;
    GetFactoryFunction getFactory = nullptr;
    bool entered = false;
};

// A module entered and its factory fetched, as a host holds them over its instances. When it goes
// the factory is released and the module exited; the library unloads after, with `module`.
struct HeldVst3Factory
{
    explicit HeldVst3Factory (const std::string& bundle, Unloading unloading = Unloading::asTheSanitizerNeeds)
        : module (bundle, unloading), factory (module.entered ? module.getFactory() : nullptr)
    {
    }
    ~HeldVst3Factory();

    HeldVst3Factory (const HeldVst3Factory&) = delete;
    HeldVst3Factory& operator= (const HeldVst3Factory&) = delete;

    Vst3Module module;
    Steinberg::IPluginFactory* const factory;
};

// Interface ids, written out as the SDK's headers declare them.
extern const Steinberg::TUID audioProcessorIid, componentIid, editControllerIid, connectionPointIid;

// What one VST3 life found.
struct Vst3Life
{
    bool gotFactory = false, created = false, initialised = false, activated = false, processed = false;
};

// Fetches the factory, creates the audio component, initialises, activates, sets up and plays a
// few empty blocks, then takes it all down and releases the factory: what a host's scan or a
// session load does on whatever thread it has.
Vst3Life liveVst3Instance (GetFactoryFunction getFactory, int blocks = 4);

// An audio component made and initialised as a host does before it plays one (null when
// refused), with the host's context where given, and a component's end: terminated and released.
Steinberg::Vst::IComponent* createVst3Component (Steinberg::IPluginFactory* factory, Steinberg::FUnknown* context = nullptr);
void destroyVst3Component (Steinberg::Vst::IComponent* component);

//==============================================================================
// Editors. A host's GUI thread shows an editor in a window of its own and serves it: a VST2
// host calls the editor's idle now and then, a VST3 host hands the editor a frame whose run loop
// calls the plug-in back when one of its descriptors is ready.

// The VST2 editor of an instance, opened in the host's window (an X window id) and closed again.
bool openVst2Editor (Vst2::AEffect* effect, unsigned long window);
void serveVst2Editor (Vst2::AEffect* effect);
void closeVst2Editor (Vst2::AEffect* effect);

// The frame a VST3 editor is attached to, which also hands out the host's run loop: the
// plug-in registers its descriptors there, and serve() calls it back for those that are ready,
// on the thread that calls serve(). Owned by the host, so it counts no references.
class Vst3EditorFrame final : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* size) override;

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    // The plug-in's timers run on its own (JUCE's timer thread posts to its message queue).
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler*, Steinberg::Linux::TimerInterval) override
    {
        return Steinberg::kNotImplemented;
    }
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler*) override { return Steinberg::kNotImplemented; }

    // Waits up to waitMs for a registered descriptor and calls back those that are ready: how many.
    int serve (int waitMs);

    bool hasHandlers() const noexcept { return ! handlers.empty(); }

    // Marks the host's own call into the view while it lasts: a resize the view asks for meanwhile
    // is a call back into the host from inside that call.
    struct HostCall
    {
        explicit HostCall (Vst3EditorFrame& f) : frame (f) { frame.insideHostCall = true; }
        ~HostCall() { frame.insideHostCall = false; }
        Vst3EditorFrame& frame;
    };

    // The resizes the view asked for, and how many of them came from inside a marked call.
    int resizes = 0, resizesInsideHostCalls = 0;
    Steinberg::ViewRect lastResize;

private:
    struct Handler
    {
        Steinberg::Linux::IEventHandler* handler;
        Steinberg::Linux::FileDescriptor fd;
    };
    std::vector<Handler> handlers;
    bool insideHostCall = false;
};

// A controller's editor in a host's window (an X window id), the frame its plug-in's frame and
// run loop: null where the controller made no view or the view did not attach (then released).
// Its end: taken out of the window and released.
Steinberg::IPlugView* attachVst3Editor (Steinberg::Vst::IEditController& controller, Vst3EditorFrame& frame, unsigned long window);
void detachVst3Editor (Steinberg::IPlugView* view);

// A factory's first audio class and its edit controller, initialised and connected to each other
// as a host does. A member is null where the step that makes it failed; `error` says which.
class Vst3Pair
{
public:
    // The component initialised with `componentContext` where given.
    explicit Vst3Pair (Steinberg::IPluginFactory* factory, Steinberg::FUnknown* componentContext = nullptr);
    ~Vst3Pair();

    Vst3Pair (const Vst3Pair&) = delete;
    Vst3Pair& operator= (const Vst3Pair&) = delete;

    bool isReady() const noexcept { return connected; }

    // Disconnects both, then terminates and releases them in this order (a host's, and the
    // destructor's, is the controller first); afterwards the pair holds nothing.
    enum class Release
    {
        controllerFirst,
        componentFirst
    };
    void release (Release order);

    // Disconnects both, then terminates and releases the component alone; the controller stays.
    void releaseComponent();

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    std::string error;

private:
    void disconnect();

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

    bool openView (unsigned long window);
    void closeView();

    Vst3EditedInstance (const Vst3EditedInstance&) = delete;
    Vst3EditedInstance& operator= (const Vst3EditedInstance&) = delete;

    // The editor is in the window and its plug-in waits on the host's run loop.
    bool isOpen() const noexcept { return view != nullptr && frame.hasHandlers(); }
    void serve (int waitMs) { frame.serve (waitMs); }
    // The controller a host sets and reads values through, on any thread, editor open or not.
    Steinberg::Vst::IEditController* getController() const noexcept { return pair.controller; }

private:
    Vst3Pair pair;
    Steinberg::IPlugView* view = nullptr; // attached
    Vst3EditorFrame frame;
};

//==============================================================================
// A VST3 bundle's module entered and its first audio class and edit controller made and
// connected (Vst3Pair): for what only the raw interfaces show (the controller's answers
// themselves, its MIDI mapping). A member is null when the step that makes it failed; `error`
// says which.
class Vst3Instance
{
public:
    explicit Vst3Instance (const std::string& bundle);
    ~Vst3Instance();

    Vst3Instance (const Vst3Instance&) = delete;
    Vst3Instance& operator= (const Vst3Instance&) = delete;

    bool isReady() const noexcept { return component != nullptr; }

    // Lets the component and the controller go (terminated and released); the module stays.
    void close();

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IMidiMapping* midiMapping = nullptr;
    std::string error;

private:
    HeldVst3Factory held;
    std::optional<Vst3Pair> pair;
};

//==============================================================================
// One busy thread per core while it lives: the machine a shared CI runner is, so that host
// threads are preempted at any point.
class BusyLoad
{
public:
    BusyLoad();
    ~BusyLoad();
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
        explicit Inside (const char* call) noexcept;
        ~Inside();
        Inside (const Inside&) = delete;
        Inside& operator= (const Inside&) = delete;

    private:
        const char* previous;
    };

    // The plug-in notified the host.
    void note (const char* notification);

    std::vector<std::string> notificationsInsideCalls() const;

private:
    static const char*& current() noexcept;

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

    void answerWith (Answer answer);

    // No more answers; returns once those running on other threads have ended, so that the host
    // may close the plug-in.
    void stop();

    // The host heard a notification, on this thread.
    void heard (const char* notification);

    int count (const std::string& notification) const;

    int answers() const { return answered.load(); }

    // Whether a notification was answered on that thread.
    bool answeredOn (std::thread::id thread) const;
    bool answeredOffThread (std::thread::id thread) const;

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

    explicit Vst2Host (Vst2EntryPoint entry);
    ~Vst2Host();

    // Switches the instance off and closes it, which deletes it: once this returns the plug-in
    // tells the host nothing more.
    void close();

    Vst2Host (const Vst2Host&) = delete;
    Vst2Host& operator= (const Vst2Host&) = delete;

    Vst2::VstIntPtr dispatch (const char* call, int32_t op, int32_t index = 0, Vst2::VstIntPtr value = 0, void* ptr = nullptr,
                              float opt = 0.0f);

    void setParameter (int index, float value);
    float getParameter (int index) { return effect->getParameter (effect, index); }

    // Blocks of silence on the calling thread, at the level `exporting` gives it.
    void render (int blocks);
    static constexpr int blockSize = 512;

    std::string programName (int index);
    std::string currentProgramName();

    std::vector<uint8_t> getChunk();
    void setChunk (std::vector<uint8_t> chunk);

    // The value the host shows for a parameter.
    float shownValue (int index);

    int displayUpdates() const { return updates.load(); }
    int ioChanges() const { return ioChangeCount.load(); }
    // The latency read when the plug-in last said it changed.
    int latencyRead() const { return latency.load(); }

    // The MIDI events the plug-in handed the host (audioMasterProcessEvents), taken without
    // allocating on the thread that plays: how many since the last take, and the last one handed
    // (a sysex's first bytes). Read on that thread.
    struct HandedEvent
    {
        int32_t type = 0, deltaFrames = 0;
        int size = 0; // a sysex's dump size, else 4
        uint8_t bytes[8] {};
    };
    long takeHandedEvents() noexcept { return std::exchange (handedEvents, 0); }
    const HandedEvent& lastHandedEvent() const noexcept { return lastHanded; }

    Vst2::AEffect* effect = nullptr;
    HostCallWatch watch;
    NotificationAnswers answers;

private:
    static Vst2Host*& current() noexcept;
    static Vst2::VstIntPtr callback (Vst2::AEffect* e, int32_t opcode, int32_t index, Vst2::VstIntPtr value, void* ptr, float opt);

    std::mutex mutex;
    std::map<int, float> shown;
    std::atomic<int> updates { 0 }, ioChangeCount { 0 }, latency { 0 };
    std::atomic<bool> closed { false };
    long handedEvents = 0;
    HandedEvent lastHanded;
};

// A VST2 library loaded for the object's life, and a host of an instance made through its entry
// point: the host's effect is null where either failed, and the library says why it did not load.
struct HostedVst2Library
{
    explicit HostedVst2Library (const char* path) : library (path), host (library.find<Vst2EntryPoint> ("VSTPluginMain")) {}

    Library library;
    Vst2Host host;
};

//==============================================================================
// A state stream in memory.
class MemoryStream final : public Steinberg::IBStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<uint8_t> d) : data (std::move (d)) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

    std::vector<uint8_t> data;

private:
    Steinberg::int64 position = 0;
};

// A controller's parameters as a host lists them: the program change apart from the others.
struct Vst3Parameters
{
    std::vector<Steinberg::Vst::ParamID> ids; // in the controller's order, the program's left out
    Steinberg::Vst::ParamID programId = Steinberg::Vst::kNoParamId;
    Steinberg::int32 programSteps = 0;
};

Vst3Parameters listParameters (Steinberg::Vst::IEditController& controller);

// A string of the VST3 interfaces (UTF-16) as UTF-8.
std::string toUtf8 (const Steinberg::Vst::TChar* s);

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
    explicit Vst3Host (const std::string& bundle);
    ~Vst3Host();

    Vst3Host (const Vst3Host&) = delete;
    Vst3Host& operator= (const Vst3Host&) = delete;

    bool isReady() const noexcept { return controller != nullptr && active && programId != Steinberg::Vst::kNoParamId; }

    // Closes the instance as a host drops a plug-in (from inside a notification too): the editor
    // removed and released, switched off, the handler taken back, component and controller
    // terminated and released. The module stays loaded until the host goes.
    void close();

    // The host's calls into the plug-in.
    void setParamNormalized (Steinberg::Vst::ParamID id, double value);
    void selectProgram (int program) { setParamNormalized (programId, programSteps > 0 ? (double) program / programSteps : 0.0); }

    std::vector<uint8_t> getState();

    // Blocks of silence on the calling thread; false when one was refused. The first block carries
    // `changes`, when given, as a host sends values to the processor.
    bool render (int blocks, bool offline, Steinberg::Vst::IParameterChanges* changes = nullptr);

    // The component restores the state, then the host hands it to the controller (the VST3 way of
    // putting the two in step). A host that reads the values after handing the state reads them
    // then; the controller asks one with the editor open to read them again once that call has
    // returned (restartComponent).
    void setState (const std::vector<uint8_t>& state);

    // The component alone restores the state; the controller is not put in step.
    void restoreComponent (const std::vector<uint8_t>& state);

    // The controller alone is handed the state, as a host puts it in step with its component.
    void handStateToController (const std::vector<uint8_t>& state);

    std::string programName (int index);
    int programCount();

    // The value the host shows for the parameter at this position.
    double shownValue (size_t position);

    int restarts() const { return restartCount.load(); }
    int edits() const { return editCount.load(); }

    // The editor in a window of the host's (an X window), with this host as its frame and run loop.
    bool openEditor (unsigned long window) { return createView() && attachView (window); }

    // The editor's view, not yet in a window (a host may make it early, to size its window).
    bool createView();
    bool attachView (unsigned long window);
    void closeEditor();

    // The editor's size, as the view gives it (false without a view).
    bool editorSize (Steinberg::ViewRect& size);

    // The descriptors and timers the plug-in has registered with this host's run loop.
    size_t runLoopRegistrations();

    // A parameter's value, read from the controller now.
    double readValue (Steinberg::Vst::ParamID id);
    // A value of a parameter as the controller shows it: its text (empty where refused), and its
    // plain value.
    std::string valueText (Steinberg::Vst::ParamID id, double value);
    double plainValue (Steinberg::Vst::ParamID id, double value);

    // One pass of the run loop: waits up to the time for a registered descriptor, then hands the
    // ready ones and the due timers to their handlers.
    void runLoop (int timeoutMs);

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    // IComponentHandler
    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override;
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override;
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

    // IPlugFrame
    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* v, Steinberg::ViewRect* size) override;

    // IRunLoop
    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler, Steinberg::Linux::TimerInterval ms) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    // The controller, for calls of the host's that this class does not make itself.
    Steinberg::Vst::IEditController* getController() const noexcept { return controller; }

    // The controller's answer when the host set itself as its handler.
    Steinberg::tresult handlerAnswer = Steinberg::kNotInitialized;

    HostCallWatch watch;
    NotificationAnswers answers;
    // Reads every value after handing the controller a state, as Ardour and JUCE's hosting do;
    // otherwise the host shows only what the plug-in tells it.
    bool readsValuesAfterHandingState = false;
    std::vector<Steinberg::Vst::ParamID> parameterIds; // in the controller's order, the program's left out
    Steinberg::Vst::ParamID programId = Steinberg::Vst::kNoParamId;

private:
    void readEveryValue();
    bool isRegistered (const std::pair<Steinberg::Linux::IEventHandler*, int>& handler);
    bool isTimerRegistered (Steinberg::Linux::ITimerHandler* handler);

    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point next;
    };

    Vst3Instance instance; // made, initialised and connected as a host does; null members where that failed
    Steinberg::Vst::IComponent* component;
    Steinberg::Vst::IEditController* controller;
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
