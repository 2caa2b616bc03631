// The component a VST3 host holds: its life cycle (initialized again after a terminate, ended by
// the last release, never on its audio thread), its connection to the controller, its buses and
// their arrangements, and its state, byte for byte as the instrument always saved it (the
// processor's state, then JUCE's trailer with the bypass).

#include "plugin/vst3/Vst3Client.h"

#include "shell/AudioPluginInstanceWithPresets.h"
#include "shell/SoundReadiness.h"

namespace OrrinvaleVST3
{
namespace
{
// The components alive, so that a message through a host's proxy naming one is checked before
// anything of it is read.
std::mutex liveComponentsLock;
std::vector<const Component*> liveComponents;

// What the trailer of a saved state says: JUCE's private data (the bypass), then its size and this
// text, after a zero word that older readers stop at.
constexpr const char* privateDataText = "JUCEPrivateData";
constexpr size_t privateDataTextBytes = 15;

bool endsWithTrailer (const void* data, size_t size) noexcept
{
    return size >= privateDataTextBytes + sizeof (juce::int64)
           && std::memcmp (juce::addBytesToPointer (data, size - privateDataTextBytes), privateDataText, privateDataTextBytes) == 0;
}

juce::MemoryBlock privateDataFor (bool bypassed)
{
    juce::MemoryOutputStream out;
    juce::ValueTree privateData (privateDataText);
    privateData.setProperty ("Bypass", juce::var (bypassed), nullptr);
    privateData.writeToStream (out);
    return out.getMemoryBlock();
}

} // namespace

namespace
{
std::array<std::atomic<std::uint64_t>, BlockThreads::remembered> blockThreads {};
std::atomic<size_t> nextBlockThread { 0 };
} // namespace

size_t BlockThreads::note (std::uint64_t thread, size_t slot) noexcept
{
    if (slot < remembered && blockThreads[slot].load (std::memory_order_relaxed) == thread)
        return slot;

    for (size_t i = 0; i < remembered; ++i)
        if (blockThreads[i].load (std::memory_order_relaxed) == thread)
            return i;

    const auto taken = nextBlockThread.fetch_add (1, std::memory_order_relaxed) % remembered;
    blockThreads[taken].store (thread, std::memory_order_relaxed);
    return taken;
}

void BlockThreads::forget (std::uint64_t thread) noexcept
{
    for (auto& known : blockThreads)
    {
        auto expected = thread;
        known.compare_exchange_strong (expected, 0, std::memory_order_relaxed);
    }
}

bool BlockThreads::isBlockThread (std::uint64_t thread) noexcept
{
    for (const auto& known : blockThreads)
        if (known.load (std::memory_order_relaxed) == thread)
            return true;

    return false;
}

//==============================================================================
Component::Component() : instance (Instance::make()), processor (instance->getProcessor())
{
    processor.setPlayHead (this);
    processor.setRateAndBufferSizeDetails (setup.sampleRate, (int) setup.maxSamplesPerBlock);

    outputBusOn.assign ((size_t) processor.getBusCount (false), true);
    inputBusOn.assign ((size_t) processor.getBusCount (true), true);

    sysexBytes = std::make_unique<juce::uint8[]> (maxSysexBytes);

    // Events may come before the first switch-on.
    OrrinvaleClient::HostMidiEvents::reserve (midi);
    blockInParts.reserve();

    const std::lock_guard<std::mutex> sl (liveComponentsLock);
    liveComponents.push_back (this);
}

Component::~Component()
{
    {
        const std::lock_guard<std::mutex> sl (liveComponentsLock);
        liveComponents.erase (std::remove (liveComponents.begin(), liveComponents.end(), this), liveComponents.end());
    }

    // A controller or a view may keep the processor after us.
    processor.setPlayHead (nullptr);
    letGoOfHostContext();
}

std::shared_ptr<Instance> Component::instanceOfLiveComponent (Steinberg::int64 address)
{
    const std::lock_guard<std::mutex> sl (liveComponentsLock);

    for (const auto* component : liveComponents)
        if ((Steinberg::int64) (juce::pointer_sized_int) component == address)
            return component->instance;

    return {};
}

tresult PLUGIN_API Component::queryInterface (const TUID iid, void** object)
{
    if (object == nullptr)
        return kInvalidArgument;

    *object = nullptr;

    // What the processor answers itself (its sound's readiness).
    if (auto* extensions = dynamic_cast<juce::VST3ClientExtensions*> (&processor))
        if (extensions->queryIAudioProcessor (iid, object) == kResultOk && *object != nullptr)
            return kResultOk;

    *object = nullptr;
    Steinberg::FUnknown* found = nullptr;

    if (sameIid (iid, Steinberg::FUnknown_iid) || sameIid (iid, Steinberg::IPluginBase_iid) || sameIid (iid, Vst::IComponent_iid)
        || sameIid (iid, componentLinkIid))
        found = static_cast<Vst::IComponent*> (this);
    else if (sameIid (iid, Vst::IAudioProcessor_iid))
        found = static_cast<Vst::IAudioProcessor*> (this);
    else if (sameIid (iid, Vst::IProcessContextRequirements_iid))
        found = static_cast<Vst::IProcessContextRequirements*> (this);
    else if (sameIid (iid, Vst::IConnectionPoint_iid))
        found = static_cast<Vst::IConnectionPoint*> (this);
    else if (sameIid (iid, Vst::IUnitInfo_iid))
        found = static_cast<Vst::IUnitInfo*> (this);

    if (found == nullptr)
        return kNoInterface;

    addRef();
    *object = found;
    return kResultOk;
}

// The last release ends the component through its gate: not on its audio thread, nor where a
// call of its own thread is under way (the gate then hands the end to its own thread).
uint32 PLUGIN_API Component::release()
{
    // A release that follows a terminate still ending (one made inside a block ends once the block
    // has left) returns once that end has let go of the host's context: nothing calls the host
    // after its close returned. Bounded, and never on the thread that plays.
    if (gate.isClosing() && ! isOnBlockThread() && mayWaitHere())
        waitForHandedOverEnd();

    return releaseReference (
        [this]
        {
            // Told on the host's log from the thread that ends us: the audio thread neither
            // allocates nor writes.
            const auto onBlockThread = isOnBlockThread();
            lastReleaseOnBlockThread = onBlockThread;

            gate.close (
                [this]
                {
                    if (lastReleaseOnBlockThread)
                        juce::Logger::writeToLog ("A VST3 host let go of an instance's last reference on its audio thread: it is "
                                                  "deleted on "
                                                  + juce::String (core::HostCallGate::closesThreadName) + " instead");

                    delete this;
                },
                ! onBlockThread && mayWaitHere(), ! onBlockThread);
        });
}

bool Component::isOnBlockThread() const noexcept
{
    return blockThread.load (std::memory_order_relaxed) == platform::currentThreadIdentity();
}

bool Component::isInsideOwnBlock() const noexcept { return blockFence.hasBlockInFlight() && isOnBlockThread(); }

// The thread is forgotten whether or not it played this component's latest block: a host that
// played its first blocks on its main thread, then on an audio thread, and switches off or
// terminates on its main thread says its main thread plays no more. Remembered, it would have the
// controller's close there handed over as if on an audio thread.
void Component::forgetBlockThreadIfHere() noexcept
{
    if (! isInsideOwnBlock())
    {
        const auto here = platform::currentThreadIdentity();
        auto expected = here;
        blockThread.compare_exchange_strong (expected, 0, std::memory_order_relaxed);
        BlockThreads::forget (here);
    }
}

//==============================================================================
// A terminate whose end another thread's call outlives leaves it to the gate's thread; an
// initialize meanwhile waits for that end (the gate's bound at most).
tresult PLUGIN_API Component::initialize (Steinberg::FUnknown* context)
try
{
    return initializeWith (context, [this] { processor.setRateAndBufferSizeDetails (setup.sampleRate, (int) setup.maxSamplesPerBlock); });
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

tresult PLUGIN_API Component::terminate()
try
{
    return terminateWith (*this,
                          [this]
                          {
                              // A terminate from inside a block's own callback neither waits for that block nor ends
                              // anything under it; one on the thread that played, outside a block, says that thread
                              // plays no more.
                              const auto insideOwnBlock = isInsideOwnBlock();
                              forgetBlockThreadIfHere();
                              return insideOwnBlock;
                          });
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

// What terminate ends, once no other call is in flight: the processor switched off, the host's
// context let go. The processor itself stays, for a later initialize.
void Component::endInitialized()
{
    initialized = false;

    if (active.exchange (false))
    {
        try
        {
            processor.releaseResources();
        }
        catch (...)
        {
        }
    }

    letGoOfHostContext();
}

tresult PLUGIN_API Component::getControllerClassId (TUID classId)
{
    if (classId == nullptr)
        return kInvalidArgument;

    std::memcpy (classId, controllerClassId, sizeof (TUID));
    return kResultOk;
}

//==============================================================================
// The controller finds the processor through us: directly where the host connects us to it, else
// by a message naming us, which the controller checks against the components alive.
tresult PLUGIN_API Component::connect (Vst::IConnectionPoint* other)
try
{
    const core::HostCallGate::Call call (gate);

    if (! call || other == nullptr)
        return kResultFalse;

    void* ours = nullptr;

    if (other->queryInterface (controllerLinkIid, &ours) == kResultOk && ours != nullptr)
    {
        auto* controller = static_cast<Controller*> (static_cast<Vst::IEditController*> (static_cast<Steinberg::FUnknown*> (ours)));
        const auto answer = controller->linkTo (instance);
        controller->release();
        return answer;
    }

    // Through the host's proxy: a message, made by the host.
    Vst::IHostApplication* application = nullptr;
    auto* context = hostContext.load();

    if (context == nullptr || context->queryInterface (Vst::IHostApplication_iid, (void**) &application) != kResultOk
        || application == nullptr)
        return kResultOk;

    Vst::IMessage* message = nullptr;
    TUID messageIid;
    std::memcpy (messageIid, Vst::IMessage_iid, sizeof (TUID));

    if (application->createInstance (messageIid, messageIid, (void**) &message) == kResultOk && message != nullptr)
    {
        message->setMessageID (componentMessageId);

        if (auto* attributes = message->getAttributes())
            attributes->setInt (componentMessageId, (Steinberg::int64) (juce::pointer_sized_int) this);

        other->notify (message);
        message->release();
    }

    application->release();
    return kResultOk;
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

// Nothing of the controller is held: the connection lives in the controller.
tresult PLUGIN_API Component::disconnect (Vst::IConnectionPoint* other) { return answerCounted (other); }

tresult PLUGIN_API Component::notify (Vst::IMessage* message) { return answerCounted (message); }

//==============================================================================
// Buses: the processor's audio buses, a MIDI input and a MIDI output.
int32 PLUGIN_API Component::getBusCount (Vst::MediaType type, Vst::BusDirection direction)
{
    const core::HostCallGate::Call call (gate);

    if (! call)
        return 0;

    if (type == Vst::kAudio)
        return processor.getBusCount (direction == Vst::kInput);

    if (type == Vst::kEvent)
        return (direction == Vst::kInput ? JucePlugin_WantsMidiInput : JucePlugin_ProducesMidiOutput) ? 1 : 0;

    return 0;
}

tresult PLUGIN_API Component::getBusInfo (Vst::MediaType type, Vst::BusDirection direction, int32 index, Vst::BusInfo& info)
try
{
    const core::HostCallGate::Call call (gate);

    if (! call)
        return kResultFalse;

    const auto isInput = direction == Vst::kInput;

    if (type == Vst::kAudio && index >= 0 && index < processor.getBusCount (isInput))
    {
        if (auto* bus = processor.getBus (isInput, index))
        {
            info.mediaType = Vst::kAudio;
            info.direction = direction;
            info.channelCount = bus->getLastEnabledLayout().size();
            copyText (info.name, bus->getName());
            info.busType = (index == 0 || (! isInput && JucePlugin_IsSynth)) ? Vst::kMain : Vst::kAux;
            info.flags = bus->isEnabledByDefault() ? Vst::BusInfo::kDefaultActive : 0;
            return kResultTrue;
        }
    }

    if (type == Vst::kEvent && index == 0 && (isInput ? JucePlugin_WantsMidiInput : JucePlugin_ProducesMidiOutput))
    {
        info.mediaType = Vst::kEvent;
        info.direction = direction;
        info.channelCount = isInput ? JucePlugin_VSTNumMidiInputs : JucePlugin_VSTNumMidiOutputs;
        copyText (info.name, isInput ? "MIDI Input" : "MIDI Output");
        info.busType = Vst::kMain;
        info.flags = Vst::BusInfo::kDefaultActive;
        return kResultTrue;
    }

    info = {};
    return kResultFalse;
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

tresult PLUGIN_API Component::activateBus (Vst::MediaType type, Vst::BusDirection direction, int32 index, Steinberg::TBool state)
try
{
    return changeBlocks (
        [&]
        {
            const auto isInput = direction == Vst::kInput;

            if (type == Vst::kEvent)
            {
                if (index != 0 || ! (isInput ? JucePlugin_WantsMidiInput : JucePlugin_ProducesMidiOutput))
                    return kResultFalse;

                (isInput ? midiInputOn : midiOutputOn) = state != 0;
                return kResultTrue;
            }

            auto& buses = isInput ? inputBusOn : outputBusOn;

            if (type != Vst::kAudio || ! juce::isPositiveAndBelow (index, (int32) buses.size()))
                return kResultFalse;

            buses[(size_t) index] = state != 0;
            return kResultTrue;
        });
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

namespace
{
// The speakers of a layout, as VST3 names them; 0 where one has no VST3 name.
Vst::SpeakerArrangement arrangementOf (const juce::AudioChannelSet& layout)
{
    using Set = juce::AudioChannelSet;

    if (layout == Set::mono())
        return Vst::SpeakerArr::kMono;

    static const std::pair<Set::ChannelType, Vst::Speaker> speakers[] = {
        { Set::left, Vst::kSpeakerL },
        { Set::right, Vst::kSpeakerR },
        { Set::centre, Vst::kSpeakerC },
        { Set::LFE, Vst::kSpeakerLfe },
        { Set::leftSurround, Vst::kSpeakerLs },
        { Set::rightSurround, Vst::kSpeakerRs },
        { Set::leftCentre, Vst::kSpeakerLc },
        { Set::rightCentre, Vst::kSpeakerRc },
        { Set::centreSurround, Vst::kSpeakerCs },
        { Set::leftSurroundSide, Vst::kSpeakerSl },
        { Set::rightSurroundSide, Vst::kSpeakerSr },
    };

    Vst::SpeakerArrangement arrangement = 0;

    for (const auto type : layout.getChannelTypes())
    {
        const auto* found = std::find_if (std::begin (speakers), std::end (speakers), [type] (const auto& s) { return s.first == type; });

        if (found == std::end (speakers))
            return 0;

        arrangement |= found->second;
    }

    return arrangement;
}
} // namespace

// Only the arrangements the instrument plays are taken: each bus as it is (stereo out).
tresult PLUGIN_API Component::setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns, Vst::SpeakerArrangement* outputs,
                                                  int32 numOuts)
try
{
    return changeBlocks (
        [&]
        {
            if (active.load() || numIns != processor.getBusCount (true) || numOuts != processor.getBusCount (false)
                || (numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr))
                return kResultFalse;

            for (int32 i = 0; i < numIns; ++i)
                if (inputs[i] != arrangementOf (processor.getBus (true, i)->getLastEnabledLayout()))
                    return kResultFalse;

            for (int32 i = 0; i < numOuts; ++i)
                if (outputs[i] != arrangementOf (processor.getBus (false, i)->getLastEnabledLayout()))
                    return kResultFalse;

            return kResultTrue;
        });
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

tresult PLUGIN_API Component::getBusArrangement (Vst::BusDirection direction, int32 index, Vst::SpeakerArrangement& arrangement)
try
{
    const core::HostCallGate::Call call (gate);

    if (! call)
        return kResultFalse;

    const auto isInput = direction == Vst::kInput;

    if (! juce::isPositiveAndBelow (index, processor.getBusCount (isInput)))
        return kResultFalse;

    arrangement = arrangementOf (processor.getBus (isInput, index)->getLastEnabledLayout());
    return kResultTrue;
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

//==============================================================================
// The state: the processor's, then the trailer. Only a trailer that fits, and private data that is
// exactly what is written for "bypassed" or not, are read; a damaged one leaves the state as it was.
void Component::saveState (juce::MemoryBlock& block)
{
    processor.getStateInformation (block);

    juce::MemoryOutputStream trailer;
    trailer.writeInt64 (0);

    if (instance->isBypassOwned())
        trailer << privateDataFor (instance->getBypass().getValue() >= 0.5f);

    trailer.writeInt64 ((juce::int64) (trailer.getDataSize() - sizeof (juce::int64)));
    trailer.write (privateDataText, privateDataTextBytes);
    block.append (trailer.getData(), trailer.getDataSize());
}

// True only where the processor restored the state; the bypass of the trailer is taken with it,
// and a refused state changes neither.
bool Component::loadState (const juce::MemoryBlock& block)
{
    const Instance::Restoring restoring (*instance);
    const auto* data = static_cast<const char*> (block.getData());
    auto size = (juce::uint64) block.getSize();
    std::optional<bool> bypassed;

    if (endsWithTrailer (data, (size_t) size))
    {
        juce::uint64 privateSize = 0;
        std::memcpy (&privateSize, data + size - privateDataTextBytes - sizeof (juce::uint64), sizeof (privateSize));
        privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);

        const auto trailerSize = (juce::uint64) privateDataTextBytes + 2 * sizeof (juce::uint64);

        if (size < trailerSize || privateSize > size - trailerSize)
            return false;

        size -= privateSize + privateDataTextBytes + sizeof (juce::uint64);

        if (privateSize > 0 && instance->isBypassOwned())
        {
            for (const auto bypass : { false, true })
            {
                const auto expected = privateDataFor (bypass);

                if (expected.getSize() == privateSize && std::memcmp (expected.getData(), data + size, (size_t) privateSize) == 0)
                    bypassed = bypass;
            }
        }

        size -= sizeof (juce::uint64);
    }

    if (size == 0)
        return false;

    if (auto* restore = dynamic_cast<AudioPluginInstanceExtendedStateRestore*> (&processor))
    {
        if (! restore->restoreState (data, (int) size))
            return false;
    }
    else
    {
        // A processor that cannot say is taken at its word.
        processor.setStateInformation (data, (int) size);
    }

    if (bypassed.has_value())
        Instance::setFromHost (instance->getBypass(), *bypassed ? 1.0f : 0.0f);

    return true;
}

// A restore reads the host's stream from where the host left it to the state's end: to the size
// the stream declares it has left (its size less where it stands, where it tells both), or to its
// clean end. It never seeks: a stream that only reads on is read as any other. A stream that fails
// or gives less loads nothing, unless what it gave ends with the trailer (a whole state). Nothing
// past the processor's limit is read.
tresult Component::readState (Steinberg::IBStream& stream)
{
    constexpr auto limit = (size_t) AudioPluginInstanceWithPresets::maxStateBytes;
    constexpr size_t firstRead = 4096;

    Steinberg::ISizeableStream* sizeable = nullptr;
    Steinberg::int64 declared = 0;

    if (stream.queryInterface (Steinberg::ISizeableStream_iid, (void**) &sizeable) == kResultOk && sizeable != nullptr)
    {
        Steinberg::int64 size = 0, at = 0;

        if (sizeable->getStreamSize (size) == kResultOk && stream.tell (&at) == kResultOk && at >= 0 && at <= size)
            declared = size - at;

        sizeable->release();
    }

    const bool sized = declared > 0 && (size_t) declared <= limit;
    juce::MemoryBlock block;
    size_t length = 0;
    bool cleanEnd = true;

    for (;;)
    {
        if (length == block.getSize())
        {
            if (sized ? length >= (size_t) declared : length > limit)
                break;

            // Zeroed: a stream that says it read more than it copied leaves nothing of an earlier
            // use of the memory in the state.
            block.setSize (sized ? (size_t) declared : juce::jmin (limit + 1, juce::jmax (firstRead, length + length / 2)), true);
        }

        const auto room = (int32) juce::jmin (block.getSize() - length, (size_t) std::numeric_limits<int32>::max());
        int32 read = 0;

        if (stream.read (juce::addBytesToPointer (block.getData(), length), room, &read) != kResultOk || read < 0 || read > room)
        {
            cleanEnd = false;
            break;
        }

        if (read == 0)
            break;

        length += (size_t) read;
    }

    if (! sized && length > limit)
        return kResultFalse;

    block.setSize (length);

    if (length == 0 || (sized && length < (size_t) declared && ! endsWithTrailer (block.getData(), length))
        || (! cleanEnd && ! endsWithTrailer (block.getData(), length)))
        return kResultFalse;

    return loadState (block) ? kResultOk : kResultFalse;
}

// A host's call with a stream of the state: refused once closed, kInvalidArgument without one.
template <typename Use>
tresult Component::withStateStream (Steinberg::IBStream* state, Use&& use)
{
    const core::HostCallGate::Call call (gate);

    if (! call)
        return kResultFalse;

    if (state == nullptr)
        return kInvalidArgument;

    return use (*state);
}

tresult PLUGIN_API Component::setState (Steinberg::IBStream* state)
try
{
    return withStateStream (state, [this] (Steinberg::IBStream& stream) { return readState (stream); });
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

// The whole state in one write; a stream that takes less has no save.
tresult PLUGIN_API Component::getState (Steinberg::IBStream* state)
try
{
    return withStateStream (state,
                            [this] (Steinberg::IBStream& stream)
                            {
                                juce::MemoryBlock block;
                                saveState (block);

                                int32 written = 0;
                                const auto answer = stream.write (block.getData(), (int32) block.getSize(), &written);
                                return answer == kResultOk && written == (int32) block.getSize() ? kResultOk : kResultFalse;
                            });
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

//==============================================================================
int32 PLUGIN_API Component::getUnitCount()
{
    const core::HostCallGate::Call call (gate);
    return call ? instance->getUnitCount() : 0;
}

tresult PLUGIN_API Component::getUnitInfo (int32 index, Vst::UnitInfo& info)
try
{
    const core::HostCallGate::Call call (gate);
    return call ? instance->getUnitInfo (index, info) : kResultFalse;
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

int32 PLUGIN_API Component::getProgramListCount()
{
    const core::HostCallGate::Call call (gate);
    return call && processor.getNumPrograms() > 0 ? 1 : 0;
}

tresult PLUGIN_API Component::getProgramListInfo (int32 index, Vst::ProgramListInfo& info)
try
{
    const core::HostCallGate::Call call (gate);
    return call ? instance->getProgramListInfo (index, info) : kResultFalse;
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

tresult PLUGIN_API Component::getProgramName (Vst::ProgramListID list, int32 index, Vst::String128 name)
try
{
    const core::HostCallGate::Call call (gate);
    return call ? instance->getProgramName (list, index, name) : kResultFalse;
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)
} // namespace OrrinvaleVST3

// A test's question, not one of the format's interfaces (shell/SoundReadiness.h): whether the sound
// of a component this module made, and the host still holds, is ready.
extern "C" __attribute__ ((visibility ("default"))) intptr_t orrinvale_vst3_sound_ready_v1 (const void* component);
extern "C" __attribute__ ((visibility ("default"))) intptr_t orrinvale_vst3_sound_ready_v1 (const void* component)
{
    using namespace OrrinvaleVST3;
    std::shared_ptr<Instance> instance;

    {
        const std::lock_guard<std::mutex> sl (liveComponentsLock);

        for (const auto* live : liveComponents)
            if (static_cast<const Vst::IComponent*> (live) == component)
                instance = live->getInstance();
    }

    const auto* readiness = instance != nullptr ? dynamic_cast<const soundreadiness::SoundReadiness*> (&instance->getProcessor()) : nullptr;

    if (readiness == nullptr)
        return 0;

    return readiness->isSoundReady() ? soundreadiness::ready : soundreadiness::notReady;
}
