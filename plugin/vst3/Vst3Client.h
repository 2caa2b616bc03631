#pragma once

// Orrinvale's VST3 client, over the format's interface headers. A host makes two objects of an
// instance through the factory (Vst3Entry.cpp): the component (Vst3Component.cpp: buses, state,
// life cycle; Vst3Processing.cpp: setups, switching on and off, blocks) and the controller
// (Vst3Controller.cpp: parameters, programs, MIDI mapping, what the host is told; its view in
// Vst3View.cpp). Both share one Instance, the processor and what the host reads of it, found
// through their connection.
//
// Threads. A host calls any object from any thread: its user-interface thread (the controller, the
// view, often everything else), loader threads (state, setups, switching on), the audio thread
// (process). Every entry point counts itself on its object's HostCallGate while it runs; the last
// release closes the object through that gate (it waits, bounded, for other threads' calls, or
// leaves the end to the gate's own thread), and a terminate ends what initialize began the same
// way, after which the gate admits calls again: the object may be initialized again. An object's
// end runs neither on its audio thread (the thread of its last block) nor under a call of its own
// thread: the gate hands it over. The processor's notifications reach the controller only on the
// message thread, through a link whose removal waits (bounded) for a telling in flight, so a
// controller going away never meets one half told. What no delivery of ours may run beside (a
// controller's or an instance's end) waits for a turn of the message thread's within the same
// bound; an end that had none goes on on the gate's thread. The host's handler is replaced without
// any turn (HostObjectSlot): a delivery held in the host never holds up a host's call that sets it,
// and the handler a host took back is not called once that call returned.
//
// Blocks. A block plays only after a setup and a switch-on, until the switch-off: the hosts we serve
// (JUCE's hosting, Ardour, the format's validator) set up before they play. Every change of
// what blocks read (setupProcessing, setActive, setProcessing, activateBus, setBusArrangements)
// holds new blocks off through the component's BlockFence and waits (bounded) for the one in
// flight; a block refused, beside a change or outside those states, leaves silence in the host's
// outputs. Nothing on the audio thread allocates, frees, locks or waits.
//
// State. The component reads a host's stream from where the host left it, never seeking, and
// answers ok only where the processor restored what it read: a refused state changes nothing. The
// controller keeps no state: handed the component's, it takes the values of the component it is
// connected to, and refuses where it is connected to none.

// The editor's window is an X window: JUCE's X declarations come with its GUI module.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "utility/juce_IncludeModuleHeaders.h"
#include "utility/juce_LinuxMessageThread.h"

// JUCE's client utilities name Component by a macro, for its own wrappers' sake: ours write
// juce::Component.
#undef Component

#include <juce_audio_processors/format_types/juce_LegacyAudioParameter.cpp>

#include "plugin/BlockInParts.h"
#include "plugin/HostCalls.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include "core/BlockFence.h"
#include "core/HostCallGate.h"
#include "platform/ThreadSlot.h"
#include "platform/WakeSignal.h"
#include "plugin/MessageThreadExclusion.h"
#include "plugin/ModuleRuntime.h"
#include "plugin/vst3/HostObjectSlot.h"
#include "plugin/vst3/Vst3ReferenceCount.h"
#include "plugin/vst3/Vst3View.h"
#include "shell/AudioPluginInstanceExtended.h"

#include <array>
#include <cstdint>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace OrrinvaleVST3
{
namespace Vst = Steinberg::Vst;
using OrrinvaleClient::MessageThreadExclusion;
using Steinberg::int32;
using Steinberg::kInternalError, Steinberg::kInvalidArgument, Steinberg::kNoInterface, Steinberg::kNotImplemented,
    Steinberg::kNotInitialized, Steinberg::kOutOfMemory, Steinberg::kResultFalse, Steinberg::kResultOk, Steinberg::kResultTrue;
using Steinberg::tresult;
using Steinberg::TUID;
using Steinberg::uint32;

inline bool sameIid (const TUID a, const TUID b) noexcept { return std::memcmp (a, b, sizeof (TUID)) == 0; }

// The class ids hosts keep in their sessions, as the instrument always had them.
inline const TUID componentClassId = INLINE_UID (0xABCDEF01, 0x9182FAEB, JucePlugin_ManufacturerCode, JucePlugin_PluginCode);
inline const TUID controllerClassId = INLINE_UID (0xABCDEF01, 0x1234ABCD, JucePlugin_ManufacturerCode, JucePlugin_PluginCode);

// Our objects find each other by these interfaces, which only they answer to: a component and a
// controller connected directly, or through a host's proxy by a message naming the component.
inline const TUID componentLinkIid = INLINE_UID (0x4F72436C, 0x6E6B5633, 0x8E1D2A47, 0x0B9C53F1);
inline const TUID controllerLinkIid = INLINE_UID (0x4F72436C, 0x6E6B5633, 0x8E1D2A47, 0x0B9C53F2);
constexpr const char* componentMessageId = "OrrinvaleVST3Component";

// A text into a host's 128 UTF-16 characters, cut to fit, always terminated.
void copyText (Vst::String128 destination, const juce::String& text) noexcept;
juce::String textOf (const Vst::TChar* text);

class Controller;

// One parameter as a host lists it, in the order it always had: the processor's, the bypass, the
// program, then one for each MIDI controller the processor reads on each channel it reads it as.
struct HostParameter
{
    enum class Kind
    {
        plain,
        bypass,
        program,
        midiController
    };

    Vst::ParamID id = Vst::kNoParamId;
    Kind kind = Kind::plain;
    juce::AudioProcessorParameter* parameter = nullptr; // plain and bypass
    int channel = -1, controller = -1;                  // a MIDI controller's
};

// The processor and what a host reads of it, made once per instance and shared by the component,
// a connected controller and the views. It uses the module's JUCE runtime, which outlives it.
class Instance final : private juce::AudioProcessorListener, private juce::AudioProcessorParameter::Listener, private juce::AsyncUpdater
{
public:
    // The id ranges the instrument always used: the bypass and program parameters by their four
    // letters, the MIDI controllers from 'mcm\0' on, 130 a channel.
    static constexpr Vst::ParamID bypassId = 0x62797073, programId = 0x70727374, firstMidiControllerId = 0x6d636d00;
    static constexpr int midiChannels = 16;

    // Made for a component; where its last holder lets it go, it ends (see end).
    static std::shared_ptr<Instance> make()
    {
        return std::shared_ptr<Instance> (new Instance(), [] (Instance* i) { i->end(); });
    }

    juce::AudioProcessor& getProcessor() const noexcept { return *processor; }

    const std::vector<HostParameter>& getParameters() const noexcept { return parameters; }
    int indexOf (Vst::ParamID id) const noexcept;
    juce::AudioProcessorParameter& getBypass() const noexcept { return *bypass; }
    bool isBypassOwned() const noexcept { return ownedBypass != nullptr; }

    // The parameter a MIDI controller on a channel arrives as, or kNoParamId.
    Vst::ParamID midiControllerParameter (int channel, int controller) const noexcept;

    // Units: the root and one for each parameter group.
    int32 getUnitCount() const noexcept { return (int32) groups.size() + 1; }
    tresult getUnitInfo (int32 index, Vst::UnitInfo& info) const;
    Vst::UnitID unitOf (const juce::AudioProcessorParameter* parameter) const;
    tresult getProgramListInfo (int32 index, Vst::ProgramListInfo& info) const;
    tresult getProgramName (Vst::ProgramListID list, int32 index, Vst::String128 name) const;

    // A value set by the host (the controller, a block), without JUCE's notification and its lock:
    // nothing is told back to the host.
    static void setFromHost (juce::AudioProcessorParameter& parameter, float value);

    // The program a program parameter's value stands for, of programs 0..last (its step count),
    // and back: the one mapping its text, the program it picks and its plain value go through.
    static int programFor (double normalised, int last) noexcept;
    static double normalisedFor (double program, int last) noexcept;
    static double limit (double value) noexcept { return value >= 0.0 ? juce::jmin (value, 1.0) : 0.0; }

    // The controllers the processor's notifications go to, on the message thread. A link never
    // waits for the message thread; an unlink waits (bounded) for a notification in flight to
    // that controller, but for one it is made from inside.
    void link (Controller* controller);
    void unlink (const Controller* controller);

    // Values the processor reported off the message thread, for a block to hand the host.
    template <typename Callback>
    void forEachReportedValue (Callback&& callback) noexcept
    {
        for (size_t i = 0; i < reportedCount; ++i)
            if (reportedFlags[i].exchange (false, std::memory_order_acquire))
                callback (parameters[i].id, reported[i].load (std::memory_order_relaxed));
    }

    // Whether the plug-in's messages are served by a host's thread (a run loop of the host drives
    // them: an editor is shown), rather than by the module's own message thread. The format asks
    // for a restart on the host's user-interface thread, and JUCE's own hosting asserts otherwise.
    bool isServedByTheHostsThread() const noexcept { return ! OrrinvaleClient::ModuleRuntime::isOwnMessageThread(); }

    // Whether the host's transport plays (its last block said so): the controller's values then
    // reach the processor through blocks only.
    std::atomic<bool> hostPlays { false };

    // A restore on this thread: its echoes are not told to the host.
    static const Instance* restoringOnThisThread() noexcept;
    struct Restoring
    {
        explicit Restoring (const Instance& instance) noexcept;
        ~Restoring();
        Restoring (const Restoring&) = delete;
        Restoring& operator= (const Restoring&) = delete;
        const Instance* const previous;
    };

    // The processor's optional features.
    AudioPluginInstanceExtendedProcessSetup* processSetup = nullptr;
    AudioPluginInstanceExtendedDroppedMidi* droppedMidi = nullptr;
    AudioPluginInstanceExtendedAudioThread* audioThread = nullptr;
    AudioPluginInstanceExtendedProgramParameter* programParameter = nullptr;
    AudioPluginInstanceExtendedMidiControllers* midiControllers = nullptr;

private:
    Instance();
    ~Instance() override;

    void end();
    void endInTurn();

    void buildParameters();
    void report (int index, float value) noexcept;
    template <typename Tell>
    bool tellLinked (Tell&& tell);

    // juce::AudioProcessorListener
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

    // juce::AudioProcessorParameter::Listener: the bypass parameter of ours.
    void parameterValueChanged (int, float value) override;
    void parameterGestureChanged (int, bool starting) override;

    OrrinvaleClient::ModuleRuntime::Use runtime;

    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorParameter> ownedBypass;
    juce::AudioProcessorParameter* bypass = nullptr;
    juce::LegacyAudioParametersWrapper processorParameters;
    juce::Array<const juce::AudioProcessorParameterGroup*> groups;

    std::vector<HostParameter> parameters;
    std::vector<std::pair<Vst::ParamID, int>> indexById; // sorted by id
    std::array<std::array<Vst::ParamID, Vst::kCountCtrlNumber>, midiChannels> midiMapping {};

    size_t reportedCount = 0;
    std::unique_ptr<std::atomic<float>[]> reported;
    std::unique_ptr<std::atomic<bool>[]> reportedFlags;

    struct Link
    {
        explicit Link (Controller* c) noexcept : controller (c) {}
        Controller* const controller;
        std::atomic<int> telling { 0 };
        std::atomic<bool> removed { false };
        // The link's own: a controller told may end the instance, and the telling still signals.
        platform::WakeSignal left;
    };

    std::mutex linksLock;
    std::vector<std::shared_ptr<Link>> links;

    // The processor's changes told off the message thread, for it to pass on.
    static constexpr int latencyBit = 1, parameterInfoBit = 2, programBit = 4, stateBit = 8;
    std::atomic<int> pendingChanges { 0 };
    void handleAsyncUpdate() override;

    // Hands the end to the gate's thread where it may not run, or not yet; no call counts on it.
    core::HostCallGate endGate;

    JUCE_DECLARE_NON_COPYABLE (Instance)
};

// What the component and the controller share of the format's life cycle: the host's references,
// the gate every call of the host counts itself on, and what initialize begins and terminate ends
// (the host's context, and whether the object is initialized). A terminate whose end another
// thread's call outlives hands it to the gate's thread; an initialize meanwhile waits for that end.
class HostObject
{
protected:
    HostObject() = default;
    ~HostObject() = default;

    // A thread's own calls (a close from inside one of them) are never waited for.
    static bool mayWaitHere() { return ! juce::MessageManager::existsAndIsLockedByCurrentThread(); }

    // Until a terminate's end handed to the gate's thread has run, the gate's bound at most.
    void waitForHandedOverEnd() noexcept
    {
        terminateEnded.waitWhile ([this] { return gate.isClosing(); },
                                  std::chrono::steady_clock::now() + std::chrono::milliseconds (core::HostCallGate::closeWaitBoundMs));
    }

    // The host's context is counted while held; an earlier one is let go.
    void holdHostContext (Steinberg::FUnknown* context)
    {
        if (context != nullptr)
            context->addRef();

        if (auto* previous = hostContext.exchange (context))
            previous->release();
    }

    void letGoOfHostContext()
    {
        if (auto* context = hostContext.exchange (nullptr))
            context->release();
    }

    // initialize: the host's context held, then the object's own beginning, under the call.
    template <typename Begin>
    tresult initializeWith (Steinberg::FUnknown* context, Begin&& begin)
    {
        waitForHandedOverEnd();

        const core::HostCallGate::Call call (gate);

        if (! call)
            return kResultFalse;

        holdHostContext (context);
        initialized = true;
        begin();
        return kResultOk;
    }

    // terminate: `now` runs under the call and says whether it came where nothing may end or wait
    // (inside a block's own callback, on a thread that plays blocks). The object's
    // endTerminated() runs once no other call is in flight (here, or on the gate's thread), then
    // the gate admits calls again.
    // The end holds the object until it has run: the host may release it as soon as this returns.
    template <typename Object, typename Now>
    tresult terminateWith (Object& object, Now&& now)
    {
        const core::HostCallGate::Call call (gate);

        if (! call)
            return kResultFalse;

        const bool insideOwnBlock = now();
        references.add();

        // Captures fit std::function's own room: a terminate inside a block allocates nothing there.
        gate.close (
            [this, &object]
            {
                // Whatever the end throws (out of memory), the gate opens again and the end's hold
                // is let go: the object can be initialized again, or deleted.
                try
                {
                    object.endTerminated();
                }
                catch (...)
                {
                }

                gate.reopen();
                terminateEnded.notify();
                object.release();
            },
            ! insideOwnBlock && mayWaitHere(), ! insideOwnBlock);

        return kResultOk;
    }

    // A host's release: the count left; the last one runs `close`, which ends the object through
    // its gate.
    template <typename Close>
    uint32 releaseReference (Close&& close)
    {
        const auto left = references.remove();

        if (left > 0)
            return (uint32) left;

        if (left < 0)
            return 0;

        close();
        return 0;
    }

    // A call that only counts itself: ok once admitted with what it names.
    tresult answerCounted (const void* argument) noexcept
    {
        const core::HostCallGate::Call call (gate);
        return call && argument != nullptr ? kResultOk : kResultFalse;
    }

    OrrinvaleClient::ModuleRuntime::Use runtime;
    ReferenceCount references;
    core::HostCallGate gate;
    platform::WakeSignal terminateEnded;
    std::atomic<Steinberg::FUnknown*> hostContext { nullptr };
    std::atomic<bool> initialized { false };
};

// The units' answers the component and the controller give alike: no program's info, pitch names
// or data, and every bus in the root unit, which stays selected.
class UnitInfoDefaults : public Vst::IUnitInfo
{
public:
    tresult PLUGIN_API getProgramInfo (Vst::ProgramListID, int32, Vst::CString, Vst::String128) override { return kNotImplemented; }
    tresult PLUGIN_API hasProgramPitchNames (Vst::ProgramListID, int32) override { return kNotImplemented; }
    tresult PLUGIN_API getProgramPitchName (Vst::ProgramListID, int32, Steinberg::int16, Vst::String128) override
    {
        return kNotImplemented;
    }
    Vst::UnitID PLUGIN_API getSelectedUnit() override { return Vst::kRootUnitId; }
    tresult PLUGIN_API selectUnit (Vst::UnitID) override { return kNotImplemented; }
    tresult PLUGIN_API getUnitByBus (Vst::MediaType, Vst::BusDirection, int32, int32, Vst::UnitID& unit) override
    {
        unit = Vst::kRootUnitId;
        return kResultOk;
    }
    tresult PLUGIN_API setUnitProgramData (int32, int32, Steinberg::IBStream*) override { return kNotImplemented; }
};

//==============================================================================
// The threads that play blocks of the module's components, so that any of its objects can tell
// without a lock whether the thread it is on is a host's audio thread, where nothing of ours ends.
// Threads by platform::currentThreadIdentity, which no thread made later takes. Every block notes
// its thread again where it is no longer in its slot: a thread stays while it plays, past the
// number remembered; a thread a component was switched off or terminated on outside its blocks is
// forgotten (a host that plays and closes on one thread says so) until a block plays there again.
class BlockThreads
{
public:
    static constexpr size_t remembered = 64;

    // Audio thread: neither allocates, locks nor waits. Returns the thread's slot, which a later
    // note of the same thread checks first (one load while it is still there).
    static size_t note (std::uint64_t thread, size_t slot) noexcept;
    static void forget (std::uint64_t thread) noexcept;
    static bool isBlockThread (std::uint64_t thread) noexcept;
};

//==============================================================================
// The processor's side: buses, state, setups and blocks.
class Component final : public Vst::IComponent,
                        public Vst::IAudioProcessor,
                        public Vst::IProcessContextRequirements,
                        public Vst::IConnectionPoint,
                        public UnitInfoDefaults,
                        private juce::AudioPlayHead,
                        private HostObject
{
public:
    Component();

    // The component a live one's address names (a message through a host's proxy), or null.
    static std::shared_ptr<Instance> instanceOfLiveComponent (Steinberg::int64 address);

    std::shared_ptr<Instance> getInstance() const noexcept { return instance; }

    // FUnknown
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override;
    uint32 PLUGIN_API addRef() override { return references.add(); }
    uint32 PLUGIN_API release() override;

    // IPluginBase
    tresult PLUGIN_API initialize (Steinberg::FUnknown* context) override;
    tresult PLUGIN_API terminate() override;

    // IComponent
    tresult PLUGIN_API getControllerClassId (TUID classId) override;
    tresult PLUGIN_API setIoMode (Vst::IoMode) override { return kNotImplemented; }
    int32 PLUGIN_API getBusCount (Vst::MediaType type, Vst::BusDirection direction) override;
    tresult PLUGIN_API getBusInfo (Vst::MediaType type, Vst::BusDirection direction, int32 index, Vst::BusInfo& info) override;
    tresult PLUGIN_API getRoutingInfo (Vst::RoutingInfo&, Vst::RoutingInfo&) override { return kNotImplemented; }
    tresult PLUGIN_API activateBus (Vst::MediaType type, Vst::BusDirection direction, int32 index, Steinberg::TBool state) override;
    tresult PLUGIN_API setActive (Steinberg::TBool state) override;
    tresult PLUGIN_API setState (Steinberg::IBStream* state) override;
    tresult PLUGIN_API getState (Steinberg::IBStream* state) override;

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns, Vst::SpeakerArrangement* outputs,
                                           int32 numOuts) override;
    tresult PLUGIN_API getBusArrangement (Vst::BusDirection direction, int32 index, Vst::SpeakerArrangement& arrangement) override;
    tresult PLUGIN_API canProcessSampleSize (int32 symbolicSampleSize) override;
    uint32 PLUGIN_API getLatencySamples() override;
    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& setup) override;
    tresult PLUGIN_API setProcessing (Steinberg::TBool state) override;
    tresult PLUGIN_API process (Vst::ProcessData& data) override;
    uint32 PLUGIN_API getTailSamples() override;

    // IProcessContextRequirements
    uint32 PLUGIN_API getProcessContextRequirements() override;

    // IConnectionPoint
    tresult PLUGIN_API connect (Vst::IConnectionPoint* other) override;
    tresult PLUGIN_API disconnect (Vst::IConnectionPoint* other) override;
    tresult PLUGIN_API notify (Vst::IMessage* message) override;

    // IUnitInfo
    int32 PLUGIN_API getUnitCount() override;
    tresult PLUGIN_API getUnitInfo (int32 index, Vst::UnitInfo& info) override;
    int32 PLUGIN_API getProgramListCount() override;
    tresult PLUGIN_API getProgramListInfo (int32 index, Vst::ProgramListInfo& info) override;
    tresult PLUGIN_API getProgramName (Vst::ProgramListID list, int32 index, Vst::String128 name) override;

    // The most a sysex event of the host holds (a MidiBuffer holds no longer event).
    static constexpr size_t maxSysexBytes = std::numeric_limits<juce::uint16>::max();

private:
    ~Component() override;

    // Vst3Component.cpp
    void endInitialized();
    // What terminate ends (HostObject::terminateWith).
    friend class HostObject;
    void endTerminated() { endInitialized(); }
    bool isInsideOwnBlock() const noexcept;
    bool isOnBlockThread() const noexcept;
    void forgetBlockThreadIfHere() noexcept;
    bool loadState (const juce::MemoryBlock& block);
    void saveState (juce::MemoryBlock& block);
    tresult readState (Steinberg::IBStream& stream);
    template <typename Use>
    tresult withStateStream (Steinberg::IBStream* state, Use&& use);

    // Vst3Processing.cpp
    template <typename Change>
    tresult changeBlocks (Change&& change);
    void prepareScratch (int blockSize);
    void takeEvents (Vst::IEventList& events) noexcept;
    void takeParameterChanges (Vst::IParameterChanges& changes) noexcept;
    void addControllerEvent (int channel, int controller, double value, int offset) noexcept;
    void handOutputEvents (Vst::IEventList& events) noexcept;
    template <typename FloatType>
    void playBlock (Vst::ProcessData& data);
    void moveContextOn (const Vst::ProcessContext& whole, int frames) noexcept;
    template <typename FloatType>
    void playPart (Vst::ProcessData& data, int start, int length);
    juce::Optional<PositionInfo> getPosition() const override;

    core::BlockFence blockFence;
    std::shared_ptr<Instance> instance;
    juce::AudioProcessor& processor;

    bool lastReleaseOnBlockThread = false;

    // Setups and states: written by changes (under the fence), read by blocks.
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 1024, 44100.0 };
    bool setUp = false; // a setup was taken: blocks may play
    std::atomic<bool> active { false };
    bool midiInputOn = true, midiOutputOn = true;
    std::vector<bool> outputBusOn, inputBusOn;
    std::atomic<std::uint64_t> blockThread { 0 };
    size_t blockThreadSlot = BlockThreads::remembered; // the blocks' own

    // A block's room, made on the host's thread while no block plays.
    int preparedBlockSize = 1;
    std::vector<float*> channels32;
    std::vector<double*> channels64;
    juce::AudioBuffer<float> scratch32;
    juce::AudioBuffer<double> scratch64;
    juce::MidiBuffer midi;
    OrrinvaleClient::HostMidiEvents midiAdded;
    OrrinvaleClient::BlockInParts blockInParts;
    std::unique_ptr<juce::uint8[]> sysexBytes;
    Vst::ProcessContext context {};

    JUCE_DECLARE_NON_COPYABLE (Component)
};

// A change of what blocks read holds them off and waits for the one in flight, no longer than the
// gate's bound; from inside its own block's callbacks, or past the bound, it changes nothing.
template <typename Change>
tresult Component::changeBlocks (Change&& change)
{
    const core::HostCallGate::Call call (gate);

    if (! call)
        return kResultFalse;

    const core::BlockFence::Change fence (blockFence, ! isInsideOwnBlock());

    if (! fence.clear())
    {
        juce::Logger::writeToLog ("A VST3 host changed an instance's processing while one of its blocks was still playing; nothing the "
                                  "block uses is changed, and the change is refused");
        return kResultFalse;
    }

    return change();
}

//==============================================================================
// What a view holds of the controller that made it.
class ViewHold final : public ViewOwner
{
public:
    explicit ViewHold (std::shared_ptr<Instance> i) : instance (std::move (i)) {}

    juce::AudioProcessor* processorForView() noexcept override;
    core::HostCallGate& viewGate() noexcept override { return gate; }

    // Once the controller let go: the view makes no editor more. The instance stays held until the
    // view's end: an editor the view shows reads its processor until the host takes the view out.
    void letGo() noexcept;

private:
    std::mutex lock;
    std::shared_ptr<Instance> instance;
    bool letGoOf = false;
    core::HostCallGate gate;
};

// The host's side: parameters, programs, the MIDI mapping, what the host is told, the view.
class Controller final : public Vst::IEditController,
                         public Vst::IEditController2,
                         public Vst::IMidiMapping,
                         public UnitInfoDefaults,
                         public Vst::IConnectionPoint,
                         public Vst::ChannelContext::IInfoListener,
                         private juce::AsyncUpdater,
                         private HostObject
{
public:
    Controller();

    // FUnknown
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override;
    uint32 PLUGIN_API addRef() override { return references.add(); }
    uint32 PLUGIN_API release() override;

    // IPluginBase
    tresult PLUGIN_API initialize (Steinberg::FUnknown* context) override;
    tresult PLUGIN_API terminate() override;

    // IEditController
    tresult PLUGIN_API setComponentState (Steinberg::IBStream* state) override;
    tresult PLUGIN_API setState (Steinberg::IBStream*) override { return kNotImplemented; }
    tresult PLUGIN_API getState (Steinberg::IBStream*) override { return kNotImplemented; }
    int32 PLUGIN_API getParameterCount() override;
    tresult PLUGIN_API getParameterInfo (int32 index, Vst::ParameterInfo& info) override;
    tresult PLUGIN_API getParamStringByValue (Vst::ParamID id, Vst::ParamValue value, Vst::String128 text) override;
    tresult PLUGIN_API getParamValueByString (Vst::ParamID id, Vst::TChar* text, Vst::ParamValue& value) override;
    Vst::ParamValue PLUGIN_API normalizedParamToPlain (Vst::ParamID id, Vst::ParamValue value) override;
    Vst::ParamValue PLUGIN_API plainParamToNormalized (Vst::ParamID id, Vst::ParamValue value) override;
    Vst::ParamValue PLUGIN_API getParamNormalized (Vst::ParamID id) override;
    tresult PLUGIN_API setParamNormalized (Vst::ParamID id, Vst::ParamValue value) override;
    tresult PLUGIN_API setComponentHandler (Vst::IComponentHandler* handler) override;
    Steinberg::IPlugView* PLUGIN_API createView (Steinberg::FIDString name) override;

    // IEditController2
    tresult PLUGIN_API setKnobMode (Vst::KnobMode mode) override;
    tresult PLUGIN_API openHelp (Steinberg::TBool) override { return kResultFalse; }
    tresult PLUGIN_API openAboutBox (Steinberg::TBool) override { return kResultFalse; }

    // IMidiMapping
    tresult PLUGIN_API getMidiControllerAssignment (int32 bus, Steinberg::int16 channel, Vst::CtrlNumber controller,
                                                    Vst::ParamID& id) override;

    // IUnitInfo
    int32 PLUGIN_API getUnitCount() override;
    tresult PLUGIN_API getUnitInfo (int32 index, Vst::UnitInfo& info) override;
    int32 PLUGIN_API getProgramListCount() override;
    tresult PLUGIN_API getProgramListInfo (int32 index, Vst::ProgramListInfo& info) override;
    tresult PLUGIN_API getProgramName (Vst::ProgramListID list, int32 index, Vst::String128 name) override;

    // IConnectionPoint
    tresult PLUGIN_API connect (Vst::IConnectionPoint* other) override;
    tresult PLUGIN_API disconnect (Vst::IConnectionPoint* other) override;
    tresult PLUGIN_API notify (Vst::IMessage* message) override;

    // IInfoListener
    tresult PLUGIN_API setChannelContextInfos (Vst::IAttributeList* list) override;

    // From the component, on a thread counted on its gate: connect to its instance; a restore of it.
    tresult linkTo (const std::shared_ptr<Instance>& instance);

    // From the instance, on the message thread.
    void processorValueChanged (int index, float value);
    void processorGesture (int index, bool starting);
    void processorChanged (const juce::AudioProcessorListener::ChangeDetails& details);

    // Restart flags of ours: the state changed beyond the parameters (the host's setDirty).
    static constexpr int32 dirtyFlag = 1 << 16;

private:
    struct Parameter
    {
        Vst::ParameterInfo info {};
        std::atomic<double> value { 0.0 };
        HostParameter::Kind kind = HostParameter::Kind::plain;
        size_t index = 0; // in the instance's list
    };

    ~Controller() override = default;

    void makeParameters (const Instance& instance);
    Parameter* find (Vst::ParamID id) const noexcept;
    void setValue (Parameter& parameter, double value, bool hostsOwn);
    std::shared_ptr<Instance> endLinked();
    // What terminate ends (HostObject::terminateWith).
    friend class HostObject;
    void endTerminated() { endLinked(); }
    void end();
    void handleAsyncUpdate() override;

    // Our calls into the host's handler: on the message thread, in turns, counted on our gate as
    // calls into the host, each reading the handler set now.
    template <typename Call>
    void callHandler (Call&& call);

    // A read of the linked instance, lock-free: counted while it lives, so that an instance a new
    // connection replaced is let go only once no read holds it (holdInstance). A read lives inside
    // one of the host's calls, counted on the gate (the terminate's end, which lets go of the
    // instance, waits for those of other threads), and never across a call into the host, which may
    // close the controller from inside.
    class InstanceRead
    {
    public:
        InstanceRead (const Controller& c, bool admitted) noexcept : reads (c.instanceReads)
        {
            reads.fetch_add (1, std::memory_order_seq_cst);
            read = admitted ? c.linkedInstance.load (std::memory_order_seq_cst) : nullptr;
        }
        ~InstanceRead() { reads.fetch_sub (1, std::memory_order_release); }
        InstanceRead (const InstanceRead&) = delete;
        InstanceRead& operator= (const InstanceRead&) = delete;

        Instance* get() const noexcept { return read; }
        Instance* operator->() const noexcept { return read; }
        Instance& operator*() const noexcept { return *read; }
        explicit operator bool() const noexcept { return read != nullptr; }
        bool operator== (std::nullptr_t) const noexcept { return read == nullptr; }
        bool operator!= (std::nullptr_t) const noexcept { return read != nullptr; }

    private:
        std::atomic<int>& reads;
        Instance* read = nullptr;
    };

    // None where the call was refused: a close's end may be letting go of the instance.
    InstanceRead currentInstance (bool admitted = true) const noexcept { return InstanceRead (*this, admitted); }
    // A hold for what outlives the call (a message for the message thread).
    std::shared_ptr<Instance> holdOfInstance() const;
    void holdInstance (std::shared_ptr<Instance> next);
    juce::AudioProcessorParameter* parameterOf (const Parameter& p, const Instance& i) const noexcept
    {
        return p.index < i.getParameters().size() ? i.getParameters()[p.index].parameter : nullptr;
    }

    // The instance, set by a connection and let go by the terminate's end; read by any call
    // through linkedInstance. Those a new connection replaced wait in `replaced` for no read to
    // hold them. Written under holdLock, never on a thread that plays blocks.
    std::shared_ptr<Instance> instance;
    std::atomic<Instance*> linkedInstance { nullptr };
    mutable std::atomic<int> instanceReads { 0 };
    std::vector<std::shared_ptr<Instance>> replaced;
    mutable std::mutex holdLock;
    std::shared_ptr<ViewHold> viewHold;
    std::atomic<bool> listening { false };

    // Made once, at the first connection, and kept: published by their count.
    std::vector<std::unique_ptr<Parameter>> parameters;
    std::vector<std::pair<Vst::ParamID, Parameter*>> byId; // sorted by id
    std::atomic<int32> parameterCount { 0 };

    // Set by the host on any thread, without waiting for the message thread; let go by the closed
    // gate's end.
    HostObjectSlot<Vst::IComponentHandler> handler { HostObjectSlot<Vst::IComponentHandler>::Counting::counted };
    std::atomic<Vst::KnobMode> knobMode { Vst::kCircularMode };
    std::atomic<int> lastLatency { 0 };

    // What waits for the message thread: the processor's changes, restarts to ask of the host, and
    // those of a restore (delivered only while the host's thread serves the messages).
    std::atomic<int> processorChanges { 0 };
    std::atomic<int32> restartFlags { 0 }, restoreRestartFlags { 0 };

    JUCE_DECLARE_NON_COPYABLE (Controller)
};

// The thread-local marks of the controller's own calls into the host: a program set from inside
// one is the controller's echo, not the host's ask.
struct OwnCallIntoHost
{
    explicit OwnCallIntoHost (const Controller& c) noexcept;
    ~OwnCallIntoHost();
    static bool isInside (const Controller& c) noexcept;

    const Controller* const previous;
};
} // namespace OrrinvaleVST3
