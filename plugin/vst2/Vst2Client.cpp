// The instance a VST2 host holds: its making and closing, the dispatcher, parameters, programs,
// state chunks, buses and what the processor tells the host.

#include "plugin/vst2/Vst2Client.h"
#include "plugin/MessageThreadExclusion.h"
#include "plugin/vst2/Vst2Editor.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace OrrinvaleVST2
{
namespace
{
// The vendor version a host shows: JUCE's encoding of major.minor.patch (major 1 to 100 as is).
Vst2::VstIntPtr vendorVersion (unsigned int hexVersion) noexcept
{
    const int major = (int) ((hexVersion >> 16) & 0xff), minor = (int) ((hexVersion >> 8) & 0xff), bugfix = (int) (hexVersion & 0xff);

    if (major < 1)
        return major * 1000 + minor * 100 + bugfix * 10;

    if (major > 100)
        return major * 10000000 + minor * 100000 + bugfix * 1000;

    return (Vst2::VstIntPtr) hexVersion;
}

// Copies a text into a host's buffer of `bytes` bytes (the terminator included).
void copyForHost (const juce::String& text, void* destination, int bytes)
{
    if (destination != nullptr)
        text.copyToUTF8 (static_cast<char*> (destination), (size_t) bytes);
}

constexpr auto fourCC (const char* code) noexcept { return (int) juce::ByteOrder::bigEndianInt (code); }
} // namespace

Client::Client (InstanceSlot& s, Vst2::audioMasterCallback host, std::unique_ptr<juce::AudioProcessor> p)
    : slot (s), gate (s.gate), hostCallback (host), processor (std::move (p)),
      shortProgramNames (dynamic_cast<AudioPluginInstanceExtendedShortProgramNames*> (processor.get())),
      processSetup (dynamic_cast<AudioPluginInstanceExtendedProcessSetup*> (processor.get())),
      droppedMidi (dynamic_cast<AudioPluginInstanceExtendedDroppedMidi*> (processor.get())), effect (s.effect)
{
    // A VST2 host cannot switch buses off: all of them play.
    processor->enableAllBuses();
    findMaxTotalChannels (maxNumInChannels, maxNumOutChannels);

    if (processor->isMidiEffect())
        maxNumInChannels = maxNumOutChannels = 2;

    processor->setRateAndBufferSizeDetails (0, 0);
    processor->setPlayHead (this);
    processor->addListener (this);

    if (auto* bypass = processor->getBypassParameter())
        bypass->addListener (this);

    parameters.update (*processor, false);

    // Events may come before the first resume.
    for (auto* buffer : { &intake, &midiEvents })
        OrrinvaleClient::HostMidiEvents::reserve (*buffer);

    blockInParts.reserve();

    effect.magic = fourCC ("VstP");
    effect.dispatcher = &dispatcherCB;
    effect.process = nullptr;
    effect.setParameter = &setParameterCB;
    effect.getParameter = &getParameterCB;
    effect.numPrograms = juce::jmax (1, processor->getNumPrograms());
    effect.numParams = parameters.getNumParameters();
    effect.numInputs = maxNumInChannels;
    effect.numOutputs = maxNumOutChannels;
    effect.initialDelay = processor->getLatencySamples();
    effect.uniqueID = JucePlugin_VSTUniqueID;
    effect.version = JucePlugin_VersionCode;
    effect.processReplacing = &processReplacingCB;
    effect.processDoubleReplacing = nullptr;

    // Set whole: a slot taken again holds the flags of the instance before.
    effect.flags = Vst2::effFlagsHasEditor | Vst2::effFlagsCanReplacing | Vst2::effFlagsProgramChunks;

    // Double blocks are offered only where the processor plays them.
    if (processor->supportsDoublePrecisionProcessing())
    {
        effect.processDoubleReplacing = &processDoubleReplacingCB;
        effect.flags |= Vst2::effFlagsCanDoubleReplacing;
    }

#if JucePlugin_IsSynth
    effect.flags |= Vst2::effFlagsIsSynth;
#else
    if (processor->getTailLengthSeconds() == 0.0)
        effect.flags |= Vst2::effFlagsNoSoundInStop;
#endif
}

// Deleted by the close's end, outside the turn (end): the processor's going (its threads stopped
// and joined) is a good part of closing an instance, which a host's GUI thread serving an open
// editor in turns would otherwise wait for; ours stops its timers and messages safely from any
// thread. It goes before the client's members, which hold JUCE.
Client::~Client() { processor = nullptr; }

// Once a close has begun the host is told nothing, and the close waits for the calls already in
// the host: once it returned, the host may let go of what its callback uses. The call counts itself
// before it looks, so that either the close sees it or it sees the close.
Vst2::VstIntPtr Client::callHost (int opcode, int index, Vst2::VstIntPtr value, void* ptr, float opt, core::HostCallGate::Caller caller)
{
    const core::HostCallGate::Call call (gate, caller, core::HostCallGate::Direction::intoHost);

    if (! call.admitted() || hostCallback == nullptr || closed.load (std::memory_order_seq_cst))
        return 0;

    if (caller == core::HostCallGate::Caller::control)
    {
        const OrrinvaleClient::MessageThreadExclusion::CallIntoHost inHost;
        return hostCallback (&effect, opcode, index, value, ptr, opt);
    }

    // The block's own: counted here as well, for a close from inside it (the gate cannot see them).
    struct Counted
    {
        explicit Counted (std::atomic<int>& c) noexcept : count (c) { count.fetch_add (1, std::memory_order_relaxed); }
        ~Counted() { count.fetch_sub (1, std::memory_order_relaxed); }
        std::atomic<int>& count;
    } const counted { blockCallsIntoHost };

    return hostCallback (&effect, opcode, index, value, ptr, opt);
}

//==============================================================================
// Every entry counts itself in the gate while it runs, and a call that finds the close begun
// answers failure without touching the instance. An exception thrown inside goes no further than
// the entry: the host gets the failure value.

Vst2::VstIntPtr Client::dispatcherCB (Vst2::AEffect* e, int opcode, int index, Vst2::VstIntPtr value, void* ptr, float opt)
try
{
    auto* slot = InstanceSlot::of (e);

    if (slot == nullptr)
        return 0;

    // The events come on the audio thread, which never closes the instance from inside a call.
    const core::HostCallGate::Call call (slot->gate, opcode == Vst2::effProcessEvents ? core::HostCallGate::Caller::audio
                                                                                      : core::HostCallGate::Caller::control);
    auto* client = slot->clientFor (call);

    if (client == nullptr)
        return 0;

    // A close counts as a call too, so that another thread's close beside it is one the first
    // waits for, and not one that meets the instance freed.
    if (opcode == Vst2::effClose)
        return client->close();

    return client->dispatch (opcode, { index, value, ptr, opt });
}
ORRINVALE_HOST_CALL_FAILURE (0)

void Client::setParameterCB (Vst2::AEffect* e, int index, float value)
try
{
    if (auto* slot = InstanceSlot::of (e))
        if (const core::HostCallGate::Call call (slot->gate); auto* client = slot->clientFor (call))
            client->setParameter (index, value);
}
ORRINVALE_HOST_CALL_FAILURE()

float Client::getParameterCB (Vst2::AEffect* e, int index)
try
{
    if (auto* slot = InstanceSlot::of (e))
        if (const core::HostCallGate::Call call (slot->gate); auto* client = slot->clientFor (call))
            return client->getParameter (index);

    return 0.0f;
}
ORRINVALE_HOST_CALL_FAILURE (0.0f)

//==============================================================================
// The close makes the instance fall silent towards the host and takes an open editor's window out
// of the host's at once, on the closing thread and without a turn (the host may destroy its window
// as soon as this returns, while a delivery of ours holds the message thread); then the gate ends
// it (end). A thread holding the MessageManager's lock (a close inside a notification on the
// message thread, or with the editor open on the host's GUI thread) does not wait: a call in
// flight may be waiting for that lock. The instance then goes on a thread of ours once the last
// call has left, never on the thread of a host's call. Nor does a close from inside a block's own
// call to the host (the block is a call of this thread the gate cannot see): the block goes on over
// the instance and the instance goes once it has returned. Wherever it runs, the close returns
// only once the calls into the host that other threads have under way have come back (the gate's
// bound at most), never waiting for the block's own that it is inside. The instance's slot stays:
// its mark says closed before the instance goes, and it is given back once the instance has gone.
// A second close (a host's two threads closing at once) answers failure: the first ends the
// instance.
Vst2::VstIntPtr Client::close()
{
    const auto insideOwnBlock = isInsideOwnBlock();

    if (closed.exchange (true))
        return 0;

    if (auto inHost = std::atomic_exchange (&shownIn, std::shared_ptr<const OrrinvaleClient::EmbeddedEditor::WindowInHost>()))
        inHost->takeOut();

    gate.close ([this] { end(); }, ! insideOwnBlock && ! juce::MessageManager::existsAndIsLockedByCurrentThread(), true,
                insideOwnBlock ? blockCallsIntoHost.load (std::memory_order_relaxed) : 0);
    return 1;
}

// The close's end, once no other call is in flight. What the message thread may run of the client
// (the editor, the housekeeping timer, the updater's message, the processor's notifications to it)
// ends in a turn had within the gate's bound, or past it while the message thread runs our own work
// (MessageThreadExclusion::Patience::forAnEnd): with the editor open the calling thread serves as
// message thread while the editor goes, as on effEditClose. Where none came (a delivery held in the
// host, which may wait for the closing thread), the end goes on on the gate's thread, which tries
// again until one comes; the gate refuses calls meanwhile. The client and its processor go outside
// the turn.
void Client::end()
{
    {
        const OrrinvaleClient::MessageThreadExclusion exclusion (OrrinvaleClient::MessageThreadExclusion::Patience::forAnEnd);

        if (! exclusion)
        {
            gate.handOverAgain ([this] { end(); });
            return;
        }

        stopTimer();
        hostChangeUpdater.cancel();

        if (editor != nullptr)
        {
            const juce::HostDrivenEventLoopCall loop;
            deleteEditor (false);
        }

        processor->removeListener (this);

        if (auto* bypass = processor->getBypassParameter())
            bypass->removeListener (this);
    }

    auto& instanceSlot = slot;
    instanceSlot.client.store (nullptr, std::memory_order_release);
    delete this;
    instanceSlot.giveBack();
}

Vst2::VstIntPtr Client::dispatch (int opcode, Arguments args)
{
    switch (opcode)
    {
        case Vst2::effOpen: setHasEditorFlag (processor->hasEditor()); return 0;
        case Vst2::effSetProgram:
            if (juce::isPositiveAndBelow ((int) args.value, processor->getNumPrograms()))
                processor->setCurrentProgram ((int) args.value);
            return 0;
        case Vst2::effGetProgram: return processor->getNumPrograms() > 0 ? processor->getCurrentProgram() : 0;
        case Vst2::effSetProgramName:
            if (processor->getNumPrograms() > 0 && args.ptr != nullptr)
                processor->changeProgramName (processor->getCurrentProgram(), juce::String::fromUTF8 (static_cast<const char*> (args.ptr)));
            return 0;
        case Vst2::effGetProgramName:
            if (processor->getNumPrograms() > 0)
                copyForHost (programNameThatFits (processor->getCurrentProgram()), args.ptr, shortTextBytes + 1);
            return 0;
        case Vst2::effGetProgramNameIndexed:
            if (! juce::isPositiveAndBelow (args.index, processor->getNumPrograms()))
                return 0;
            copyForHost (programNameThatFits (args.index), args.ptr, shortTextBytes + 1);
            return 1;
        case Vst2::effGetParamLabel:
            if (auto* parameter = parameters.getParamForIndex (args.index))
                copyForHost (parameter->getLabel(), args.ptr, shortTextBytes + 1);
            return 0;
        case Vst2::effGetParamDisplay:
            if (auto* parameter = parameters.getParamForIndex (args.index))
                copyForHost (parameter->getCurrentValueAsText(), args.ptr, shortTextBytes + 1);
            return 0;
        case Vst2::effGetParamName:
            if (auto* parameter = parameters.getParamForIndex (args.index))
                copyForHost (parameter->getName (parameterNameBytes), args.ptr, parameterNameBytes + 1);
            return 0;
        case Vst2::effCanBeAutomated:
            if (auto* parameter = parameters.getParamForIndex (args.index))
            {
                const bool isMeter = (((unsigned int) parameter->getCategory() & 0xffff0000) >> 16) == 2;
                return parameter->isAutomatable() && ! isMeter ? 1 : 0;
            }
            return 0;
        case Vst2::effString2Parameter:
            if (auto* parameter = parameters.getParamForIndex (args.index); parameter != nullptr && args.ptr != nullptr)
            {
                if (juce::LegacyAudioParameter::isLegacy (parameter))
                    return 0;

                setValueFromHost (*parameter, parameter->getValueForText (juce::String::fromUTF8 (static_cast<const char*> (args.ptr))));
                return 1;
            }
            return 0;
        case Vst2::effSetSampleRate: sampleRate = args.opt; return 0;
        case Vst2::effSetBlockSize: blockSize = (int) args.value; return 0;
        case Vst2::effMainsChanged:
            if (args.value != 0)
                resume();
            else
                suspend();
            return 0;
        case Vst2::effEditGetRect: return getEditorBounds (args);
        case Vst2::effEditOpen: return openEditor (args);
        case Vst2::effEditClose: return closeEditor();
        case Vst2::effEditIdle: return editIdle();
        case Vst2::effIdentify: return (Vst2::VstIntPtr) juce::ByteOrder::bigEndianInt ("NvEf");
        case Vst2::effGetChunk: return getChunk (args);
        case Vst2::effSetChunk: return setChunk (args);
        case Vst2::effProcessEvents: return takeHostEvents (args);
        case Vst2::effGetInputProperties:
        case Vst2::effGetOutputProperties:
            return args.ptr != nullptr
                           && getPinProperties (*static_cast<Vst2::VstPinProperties*> (args.ptr), opcode == Vst2::effGetInputProperties,
                                                args.index)
                       ? 1
                       : 0;
        case Vst2::effGetPlugCategory: return Vst2::JucePlugin_VSTCategory;
        case Vst2::effSetSpeakerArrangement: return setSpeakerArrangement (args);
        case Vst2::effGetSpeakerArrangement: return getSpeakerArrangement (args);
        case Vst2::effSetBypass:
            isBypassed = args.value != 0;
            if (auto* bypass = processor->getBypassParameter())
                setValueFromHost (*bypass, isBypassed ? 1.0f : 0.0f);
            return 1;
        case Vst2::effGetEffectName: copyForHost (JucePlugin_Name, args.ptr, effectNameBufferBytes); return 1;
        case Vst2::effGetProductString: copyForHost (JucePlugin_Name, args.ptr, productBufferBytes); return 1;
        case Vst2::effGetVendorString: copyForHost (JucePlugin_Manufacturer, args.ptr, productBufferBytes); return 1;
        case Vst2::effGetVendorVersion: return vendorVersion (JucePlugin_VersionCode);
        case Vst2::effVendorSpecific: return vendorSpecific (args);
        case Vst2::effCanDo: return canDo (args);
        case Vst2::effGetTailSize: return tailSize();
        case Vst2::effKeysRequired: return JucePlugin_EditorRequiresKeyboardFocus != 0 ? 1 : 0;
        case Vst2::effGetVstVersion: return kVstVersion;
        case Vst2::effGetCurrentMidiProgram: return -1;
        case Vst2::effSetTotalSampleToProcess: return args.value;
        case Vst2::effSetProcessPrecision: return setProcessPrecision (args);
        case Vst2::effGetNumMidiInputChannels:
            return JucePlugin_WantsMidiInput || JucePlugin_IsMidiEffect ? JucePlugin_VSTNumMidiInputs : 0;
        case Vst2::effGetNumMidiOutputChannels:
            return JucePlugin_ProducesMidiOutput || JucePlugin_IsMidiEffect ? JucePlugin_VSTNumMidiOutputs : 0;
        default: return 0;
    }
}

//==============================================================================
float Client::getParameter (int index) const
{
    if (auto* parameter = parameters.getParamForIndex (index))
        return parameter->getValue();

    return 0.0f;
}

void Client::setParameter (int index, float value)
{
    if (auto* parameter = parameters.getParamForIndex (index))
        setValueFromHost (*parameter, value);
}

// The host's value, on any thread (its audio thread among them), set without JUCE's notification:
// that takes the parameter's listener lock, which the message thread holds while it tells the host
// of the parameter, and would tell the host its own value from inside its call. A value the
// processor keeps otherwise it marks for its announcer, which tells the host from the message thread.
void Client::setValueFromHost (juce::AudioProcessorParameter& parameter, float value)
{
    if (parameter.getValue() != value)
        parameter.setValue (value);
}

void Client::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    callHost (Vst2::audioMasterAutomate, index, 0, nullptr, newValue);
}

void Client::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    callHost (Vst2::audioMasterBeginEdit, index, 0, nullptr, 0.0f);
}

void Client::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    callHost (Vst2::audioMasterEndEdit, index, 0, nullptr, 0.0f);
}

void Client::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) { hostChangeUpdater.update (details); }

// The latency a host reads is written by resume on the host's thread and by the updater on whatever
// thread the processor reports a change: an atomic store.
void Client::storeInitialDelay() noexcept
{
    __atomic_store_n (&effect.initialDelay, (decltype (effect.initialDelay)) processor->getLatencySamples(), __ATOMIC_RELAXED);
}

void Client::HostChangeUpdater::update (const ChangeDetails& details)
{
    if (details.latencyChanged)
    {
        client.storeInitialDelay();
        bits |= ioChangedBit;
    }

    if (details.parameterInfoChanged || details.programChanged)
        bits |= updateDisplayBit;

    triggerAsyncUpdate();
}

// On the message thread, in a turn: a close on another thread cancels the update under the lock
// first, so the client is alive here; one from inside the first notification deletes this updater,
// which the weak reference tells.
void Client::HostChangeUpdater::handleAsyncUpdate()
{
    const auto due = bits.exchange (0);

    if (client.closed.load() || client.hostCallback == nullptr)
        return;

    const juce::WeakReference<HostChangeUpdater> self (this);

    for (const auto& [opcode, bit] : { std::pair<int, int> { Vst2::audioMasterUpdateDisplay, updateDisplayBit },
                                       std::pair<int, int> { Vst2::audioMasterIOChanged, ioChangedBit } })
    {
        if ((due & bit) == 0)
            continue;

        client.callHost (opcode, 0, 0, nullptr, 0.0f);

        if (self == nullptr || client.closed.load())
            return;
    }
}

//==============================================================================
// Programs. A host shows 24 bytes of a name: the processor's short names, which stay apart within
// the list, where it has them, else the first 24 bytes of the name.
juce::String Client::programNameThatFits (int index)
{
    if (shortProgramNames != nullptr)
        return shortProgramNames->getShortProgramName (index);

    return processor->getProgramName (index);
}

// The chunk is the processor's state, byte for byte (or the current program's, when the host asks
// for it alone). It stays with the client for the host to read after the call: in the calling
// thread's place, which its next chunk call empties, so that one host thread's save or restore
// never frees what another was handed.
Vst2::VstIntPtr Client::getChunk (Arguments args)
{
    if (args.ptr == nullptr)
        return 0;

    auto block = std::make_shared<juce::MemoryBlock>();

    if (args.index != 0)
        processor->getCurrentProgramStateInformation (*block);
    else
        processor->getStateInformation (*block);

    const auto thread = platform::currentThreadIdentity();
    const juce::ScopedLock sl (chunkLock);

    // This thread's place, else a free one, else the one handed out longest ago.
    auto* place = &handedChunks.front();

    for (auto& handed : handedChunks)
    {
        if (handed.block != nullptr && handed.thread == thread)
        {
            place = &handed;
            break;
        }

        if (place->block != nullptr && (handed.block == nullptr || handed.handedAt < place->handedAt))
            place = &handed;
    }

    *place = { thread, block, juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter()) };
    *static_cast<void**> (args.ptr) = block->getData();

    // The places are let go a while after, editor or not.
    if (! housekeeping)
    {
        housekeeping = true;
        startTimerHz (housekeepingHz);
    }

    return (Vst2::VstIntPtr) block->getSize();
}

// A host may hand back the very chunk it was given (saving and restoring at once): that chunk is
// kept while it is read, and read no further than its end.
Vst2::VstIntPtr Client::setChunk (Arguments args)
{
    auto bytes = args.value;
    std::shared_ptr<const juce::MemoryBlock> handedBack;
    const auto thread = platform::currentThreadIdentity();

    {
        const juce::ScopedLock sl (chunkLock);

        for (auto& handed : handedChunks)
        {
            if (handed.block == nullptr)
                continue;

            const auto* start = static_cast<const char*> (handed.block->getData());
            const auto* at = static_cast<const char*> (args.ptr);

            if (at != nullptr && at >= start && at < start + handed.block->getSize())
            {
                handedBack = handed.block;
                bytes = juce::jmin (bytes, (Vst2::VstIntPtr) (start + handed.block->getSize() - at));
            }

            if (handed.thread == thread)
                handed = {};
        }
    }

    if (bytes > 0 && bytes <= std::numeric_limits<int>::max() && args.ptr != nullptr)
    {
        if (args.index != 0)
            processor->setCurrentProgramStateInformation (args.ptr, (int) bytes);
        else
            processor->setStateInformation (args.ptr, (int) bytes);
    }

    return 0;
}

// On the message thread (the timer); true once no chunk is kept.
bool Client::releaseChunksHandedBefore (juce::uint32 time)
{
    const juce::ScopedLock sl (chunkLock);
    bool anyKept = false;

    for (auto& handed : handedChunks)
    {
        if (handed.block != nullptr && handed.handedAt < time)
            handed = {};

        anyKept = anyKept || handed.block != nullptr;
    }

    return ! anyKept;
}

//==============================================================================
// Buses. The VST2 host sees one input and one output bus, of as many channels as the processor's
// buses hold together (or its main buses can take), and asks for speaker arrangements of them.
void Client::findMaxTotalChannels (int& maxTotalIns, int& maxTotalOuts) const
{
    const auto numInputBuses = processor->getBusCount (true), numOutputBuses = processor->getBusCount (false);

    if (numInputBuses > 1 || numOutputBuses > 1)
    {
        maxTotalIns = maxTotalOuts = 0;

        for (int i = 0; i < numInputBuses; ++i)
            maxTotalIns += processor->getChannelCountOfBus (true, i);

        for (int i = 0; i < numOutputBuses; ++i)
            maxTotalOuts += processor->getChannelCountOfBus (false, i);

        return;
    }

    constexpr int mostChannels = 64;
    maxTotalIns = numInputBuses > 0 ? processor->getBus (true, 0)->getMaxSupportedChannels (mostChannels) : 0;
    maxTotalOuts = numOutputBuses > 0 ? processor->getBus (false, 0)->getMaxSupportedChannels (mostChannels) : 0;
}

bool Client::hasSidechainsOrAuxiliaryBuses() const { return processor->getBusCount (true) > 1 || processor->getBusCount (false) > 1; }

// Fills the fields a host's pin properties hold (the label fields within their sizes; hosts built
// on shorter layouts allocate no more than the short label's end).
bool Client::getPinProperties (Vst2::VstPinProperties& properties, bool isInput, int index) const
{
    if (processor->isMidiEffect())
        return false;

    properties.flags = 0;
    properties.label[0] = 0;
    properties.shortLabel[0] = 0;
    properties.arrangementType = Vst2::kSpeakerArrEmpty;

    int busIndex = 0;
    const auto channel = processor->getOffsetInBusBufferForAbsoluteChannelIndex (isInput, index, busIndex);

    if (channel < 0)
        return false;

    auto& bus = *processor->getBus (isInput, busIndex);
    const auto& layout = bus.getCurrentLayout();
    const auto type = layout.getTypeOfChannel (channel);

    properties.flags = Vst2::kVstPinIsActive | Vst2::kVstPinUseSpeaker;
    properties.arrangementType = juce::SpeakerMappings::channelSetToVstArrangementType (layout);

    auto label = bus.getName();

    if (layout.size() > 1)
        label += " " + juce::AudioChannelSet::getAbbreviatedChannelTypeName (type);

    label.copyToUTF8 (properties.label, sizeof (properties.label));
    label.copyToUTF8 (properties.shortLabel, sizeof (properties.shortLabel));

    using Set = juce::AudioChannelSet;

    for (const auto left : { Set::left, Set::leftSurround, Set::leftCentre, Set::leftSurroundSide, Set::topFrontLeft, Set::topRearLeft,
                             Set::leftSurroundRear, Set::wideLeft })
        if (type == left)
            properties.flags |= Vst2::kVstPinIsStereo;

    return true;
}

Vst2::VstIntPtr Client::getSpeakerArrangement (Arguments args)
{
    auto** input = reinterpret_cast<Vst2::VstSpeakerArrangement**> (args.value);
    auto** output = static_cast<Vst2::VstSpeakerArrangement**> (args.ptr);

    if (input == nullptr || output == nullptr || hasSidechainsOrAuxiliaryBuses() || processor->isMidiEffect())
        return 0;

    const auto inputLayout = processor->getChannelLayoutOfBus (true, 0);
    const auto outputLayout = processor->getChannelLayoutOfBus (false, 0);
    const auto baseSize = offsetof (Vst2::VstSpeakerArrangement, speakers);

    inArrangement.malloc (baseSize + (size_t) inputLayout.size() * sizeof (Vst2::VstSpeakerProperties), 1);
    outArrangement.malloc (baseSize + (size_t) outputLayout.size() * sizeof (Vst2::VstSpeakerProperties), 1);

    *input = inArrangement.getData();
    *output = outArrangement.getData();

    juce::SpeakerMappings::channelSetToVstArrangement (inputLayout, **input);
    juce::SpeakerMappings::channelSetToVstArrangement (outputLayout, **output);
    return 1;
}

// Only the arrangements' type and channel count are read: some hosts hand over the header alone.
Vst2::VstIntPtr Client::setSpeakerArrangement (Arguments args)
{
    const auto* input = reinterpret_cast<const Vst2::VstSpeakerArrangement*> (args.value);
    const auto* output = static_cast<const Vst2::VstSpeakerArrangement*> (args.ptr);

    if (processor->isMidiEffect())
        return 0;

    const auto numIns = processor->getBusCount (true), numOuts = processor->getBusCount (false);

    // An arrangement whose type does not hold its channel count is no request.
    for (const auto* arrangement : { input, output })
        if (arrangement != nullptr && arrangement->type >= 0
            && juce::SpeakerMappings::vstArrangementTypeToChannelSet (*arrangement).size() != arrangement->numChannels)
            return 0;

    if ((input != nullptr && input->numChannels > 0 && numIns == 0) || (output != nullptr && output->numChannels > 0 && numOuts == 0))
        return 0;

    auto layouts = processor->getBusesLayout();

    if (input != nullptr && input->numChannels >= 0 && numIns > 0)
        layouts.getChannelSet (true, 0) = juce::SpeakerMappings::vstArrangementTypeToChannelSet (*input);

    if (output != nullptr && output->numChannels >= 0 && numOuts > 0)
        layouts.getChannelSet (false, 0) = juce::SpeakerMappings::vstArrangementTypeToChannelSet (*output);

    return processor->setBusesLayout (layouts) ? 1 : 0;
}

//==============================================================================
// What the host asks of the plug-in by name, and hosts' own calls (JUCE's answers).
Vst2::VstIntPtr Client::canDo (Arguments args)
{
    if (args.ptr == nullptr)
        return 0;

    const auto* text = static_cast<const char*> (args.ptr);
    const auto matches = [text] (std::initializer_list<const char*> names)
    {
        for (const auto* name : names)
            if (std::strcmp (text, name) == 0)
                return true;

        return false;
    };

    if (matches ({ "receiveVstEvents", "receiveVstMidiEvent", "receiveVstMidiEvents" }))
        return JucePlugin_WantsMidiInput || JucePlugin_IsMidiEffect ? 1 : -1;

    if (matches ({ "sendVstEvents", "sendVstMidiEvent", "sendVstMidiEvents" }))
        return JucePlugin_ProducesMidiOutput || JucePlugin_IsMidiEffect ? 1 : -1;

    if (matches ({ "receiveVstTimeInfo", "conformsToWindowRules", "supportsViewDpiScaling", "bypass" }))
        return 1;

    // Open and close on the host's GUI thread, as hosts do.
    if (matches ({ "openCloseAnyThread" }))
        return -1;

    if (matches ({ "MPE" }))
        return processor->supportsMPE() ? 1 : 0;

    if (matches ({ "hasCockosExtensions" }))
        return (Vst2::VstIntPtr) (juce::int32) 0xbeef0000;

    if (auto* handler = dynamic_cast<juce::VSTCallbackHandler*> (processor.get()))
        return handler->handleVstPluginCanDo (args.index, args.value, args.ptr, args.opt);

    return 0;
}

Vst2::VstIntPtr Client::vendorSpecific (Arguments args)
{
    // The content scale, the only way a host sets one on Linux.
    if (args.index == fourCC ("PreS") && args.value == fourCC ("AeCs"))
        return setContentScaleFactor (args.opt);

    if (args.index == Vst2::effGetParamDisplay)
        return parameterTextForHost (args);

    if (auto* handler = dynamic_cast<juce::VSTCallbackHandler*> (processor.get()))
        return handler->handleVstManufacturerSpecific (args.index, args.value, args.ptr, args.opt);

    return 0;
}

// A host with the Cockos extensions asks the text of any value of a parameter (`value` its index,
// `opt` the value), into a buffer its own whose size the call does not say. It is the text
// effGetParamDisplay gives for the current value, so it is written within the same bytes: a host
// that gives room for the one gives it for the other.
Vst2::VstIntPtr Client::parameterTextForHost (Arguments args)
{
    constexpr Vst2::VstIntPtr answered = 0xbeef;

    if (args.ptr == nullptr)
        return 0;

    auto* parameter = parameters.getParamForIndex ((int) args.value);

    if (parameter == nullptr || juce::LegacyAudioParameter::isLegacy (parameter))
        return 0;

    copyForHost (parameter->getText (args.opt, shortTextBytes), args.ptr, shortTextBytes + 1);
    return answered;
}

// The tail in samples at the host's rate, within what the answer holds: an endless tail (or rate)
// gives the most, a rate that is no rate (NaN, 0 or less, which the processor refuses) none.
Vst2::VstIntPtr Client::tailSize() const
{
    constexpr auto most = (double) std::numeric_limits<juce::int32>::max();
    const auto samples = processor->getTailLengthSeconds() * sampleRate;

    if (! (sampleRate > 0.0) || ! (samples > 0.0))
        return 0;

    return (Vst2::VstIntPtr) juce::jmin (most, std::ceil (samples));
}

// Double precision only where double blocks play; single precision always.
Vst2::VstIntPtr Client::setProcessPrecision (Arguments args)
{
    if (isProcessing)
        return 0;

    if (args.value == Vst2::kVstProcessPrecision64)
    {
        if (effect.processDoubleReplacing == nullptr)
            return 0;

        processor->setProcessingPrecision (juce::AudioProcessor::doublePrecision);
        return 1;
    }

    if (args.value != Vst2::kVstProcessPrecision32)
        return 0;

    processor->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
    return 1;
}

bool Client::isProcessLevelOffline (core::HostCallGate::Caller caller)
{
    constexpr int offline = 4;
    return (int) callHost (Vst2::audioMasterGetCurrentProcessLevel, 0, 0, nullptr, 0.0f, caller) == offline;
}

//==============================================================================
OutgoingMidi::OutgoingMidi()
{
    constexpr auto room = (size_t) AudioPluginInstanceExtendedDroppedMidi::maxOutputEvents;
    listBlock.calloc (offsetof (Vst2::VstEvents, events) + room * sizeof (Vst2::VstEvent*));
    entries.calloc (room);
}

int OutgoingMidi::fill (const juce::MidiBuffer& events) noexcept
{
    auto* header = list();
    int sent = 0, unsent = 0;

    for (const auto event : events)
    {
        if (sent == AudioPluginInstanceExtendedDroppedMidi::maxOutputEvents)
        {
            ++unsent;
            continue;
        }

        auto& entry = entries[sent];
        juce::zerostruct (entry);

        if (event.numBytes <= 4)
        {
            entry.midi.type = Vst2::kVstMidiType;
            entry.midi.byteSize = sizeof (Vst2::VstMidiEvent);
            entry.midi.deltaFrames = event.samplePosition;
            std::memcpy (entry.midi.midiData, event.data, (size_t) event.numBytes);
        }
        else
        {
            entry.sysex.type = Vst2::kVstSysExType;
            entry.sysex.byteSize = sizeof (Vst2::VstMidiSysexEvent);
            entry.sysex.deltaFrames = event.samplePosition;
            entry.sysex.dumpBytes = event.numBytes;
            entry.sysex.sysexDump = reinterpret_cast<char*> (const_cast<juce::uint8*> (event.data));
        }

        header->events[sent++] = reinterpret_cast<Vst2::VstEvent*> (&entry);
    }

    header->numEvents = sent;
    return unsent;
}
} // namespace OrrinvaleVST2
