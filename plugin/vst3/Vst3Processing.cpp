// Setups, switching on and off, and blocks: the host's events converted once into the processor's
// MIDI, its automation, the processor played in parts no longer than it prepared for, its MIDI and
// the values it reported handed back. What a block uses is made on the host's thread while the
// fence holds blocks off; on the audio thread nothing allocates, frees, locks or waits, and a block
// that does not play leaves silence, flagged so. A block that plays unflags the channels it plays
// into: a host that keeps the flags between blocks would otherwise skip the sound as silence.

#include "plugin/vst3/Vst3Client.h"

namespace OrrinvaleVST3
{
namespace
{
// The most buses and channels a host's block can mean: anything past them is no block.
constexpr int32 mostBuses = 64, mostChannels = 64;

template <typename FloatType>
FloatType** channelsOf (Vst::AudioBusBuffers& bus) noexcept
{
    if constexpr (std::is_same_v<FloatType, float>)
        return bus.channelBuffers32;
    else
        return bus.channelBuffers64;
}

// A bus's silence flags for its first `count` channels (a flag a channel, up to 64).
Steinberg::uint64 channelFlags (int32 count) noexcept
{
    if (count <= 0)
        return 0;

    return count >= 64 ? ~(Steinberg::uint64) 0 : (((Steinberg::uint64) 1 << count) - 1);
}

// Zeros every output channel the host's data names, and flags them silent: a block refused, or
// thrown out of, leaves no stale audio. Reads nothing but the host's data.
void silence (Vst::ProcessData& data) noexcept
{
    if (data.outputs == nullptr || data.numSamples <= 0 || data.numOutputs <= 0 || data.numOutputs > mostBuses)
        return;

    for (int32 b = 0; b < data.numOutputs; ++b)
    {
        auto& bus = data.outputs[b];

        if (bus.numChannels <= 0 || bus.numChannels > mostChannels)
            continue;

        for (int32 c = 0; c < bus.numChannels; ++c)
        {
            if (data.symbolicSampleSize == Vst::kSample64)
            {
                if (bus.channelBuffers64 != nullptr && bus.channelBuffers64[c] != nullptr)
                    juce::FloatVectorOperations::clear (bus.channelBuffers64[c], data.numSamples);
            }
            else if (bus.channelBuffers32 != nullptr && bus.channelBuffers32[c] != nullptr)
            {
                juce::FloatVectorOperations::clear (bus.channelBuffers32[c], data.numSamples);
            }
        }

        bus.silenceFlags = channelFlags (bus.numChannels);
    }
}

struct SilenceUnlessPlayed
{
    explicit SilenceUnlessPlayed (Vst::ProcessData& d) noexcept : data (d) {}
    ~SilenceUnlessPlayed()
    {
        if (! played)
            silence (data);
    }

    Vst::ProcessData& data;
    bool played = false;
};

int midiChannel (int channel) noexcept { return juce::jlimit (0, 15, channel); }
juce::uint8 midiByte (int value) noexcept { return (juce::uint8) juce::jlimit (0, 127, value); }
juce::uint8 midiValue (float normalised) noexcept
{
    return (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 127.0f, normalised * 127.0f));
}
float normalisedOf (int value) noexcept { return juce::jlimit (0.0f, 1.0f, (float) value / 127.0f); }
} // namespace

//==============================================================================
tresult PLUGIN_API Component::canProcessSampleSize (int32 size)
{
    const core::HostCallGate::Call call (gate);

    if (! call)
        return kResultFalse;

    return size == Vst::kSample32 || (size == Vst::kSample64 && processor.supportsDoublePrecisionProcessing()) ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API Component::getLatencySamples()
{
    const core::HostCallGate::Call call (gate);
    return call ? (uint32) juce::jmax (0, processor.getLatencySamples()) : 0;
}

uint32 PLUGIN_API Component::getTailSamples()
{
    const core::HostCallGate::Call call (gate);

    if (! call)
        return 0;

    const auto seconds = processor.getTailLengthSeconds();

    if (seconds <= 0.0 || setup.sampleRate <= 0.0)
        return Vst::kNoTail;

    if (std::isinf (seconds))
        return Vst::kInfiniteTail;

    return (uint32) juce::roundToIntAccurate (seconds * setup.sampleRate);
}

uint32 PLUGIN_API Component::getProcessContextRequirements()
{
    using R = Vst::IProcessContextRequirements;
    return R::kNeedSystemTime | R::kNeedContinousTimeSamples | R::kNeedProjectTimeMusic | R::kNeedBarPositionMusic | R::kNeedCycleMusic
           | R::kNeedSamplesToNextClock | R::kNeedTempo | R::kNeedTimeSignature | R::kNeedChord | R::kNeedFrameRate
           | R::kNeedTransportState;
}

// A setup the processor does not serve is refused (the host can tell its user); it is kept, with
// nothing sized for it, and the processor stays silent with it.
tresult PLUGIN_API Component::setupProcessing (Vst::ProcessSetup& newSetup)
try
{
    // On a host's thread ahead of blocks: a last release on the audio thread may hand its end
    // over, but not start the thread that runs it.
    if (! isInsideOwnBlock())
        core::HostCallGate::startClosesThread();

    return changeBlocks (
        [&]
        {
            if (newSetup.symbolicSampleSize != Vst::kSample32
                && ! (newSetup.symbolicSampleSize == Vst::kSample64 && processor.supportsDoublePrecisionProcessing()))
                return kResultFalse;

            setup = newSetup;
            setUp = true;
            processor.setProcessingPrecision (setup.symbolicSampleSize == Vst::kSample64 ? juce::AudioProcessor::doublePrecision
                                                                                         : juce::AudioProcessor::singlePrecision);
            processor.setNonRealtime (setup.processMode == Vst::kOffline);
            processor.setRateAndBufferSizeDetails (setup.sampleRate, (int) setup.maxSamplesPerBlock);
            prepareScratch ((int) setup.maxSamplesPerBlock);

            const auto* served = instance->processSetup;
            const auto isServed =
                served == nullptr
                || (served->isSampleRateServed (setup.sampleRate) && served->isBlockSizeServed ((int) setup.maxSamplesPerBlock));
            return isServed ? kResultTrue : kResultFalse;
        });
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

tresult PLUGIN_API Component::setActive (Steinberg::TBool state)
try
{
    if (! isInsideOwnBlock())
        core::HostCallGate::startClosesThread();

    return changeBlocks (
        [&]
        {
            if (state == 0)
            {
                // A host that plays and closes on one thread says so by switching off there.
                forgetBlockThreadIfHere();

                if (active.exchange (false))
                    processor.releaseResources();

                return kResultOk;
            }

            active = false;
            const auto rate = setup.sampleRate > 0.0 ? setup.sampleRate : processor.getSampleRate();
            const auto size = setup.maxSamplesPerBlock > 0 ? (int) setup.maxSamplesPerBlock : processor.getBlockSize();

            processor.setRateAndBufferSizeDetails (rate, size);
            prepareScratch (size);
            processor.prepareToPlay (rate, size);
            midi.clear();
            active = true;
            return kResultOk;
        });
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

tresult PLUGIN_API Component::setProcessing (Steinberg::TBool state)
try
{
    return changeBlocks (
        [&]
        {
            if (state == 0)
                processor.reset();

            return kResultOk;
        });
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

// The room blocks play in, for the largest block the processor serves (at least one sample): a
// longer block plays in parts of it.
void Component::prepareScratch (int blockSize)
{
    const auto* served = instance->processSetup;

    if (served == nullptr || served->isBlockSizeServed (blockSize))
        preparedBlockSize = juce::jmax (1, blockSize);

    const auto numChannels = juce::jmax (1, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());

    if (processor.supportsDoublePrecisionProcessing() && setup.symbolicSampleSize == Vst::kSample64)
    {
        scratch64.setSize (numChannels, preparedBlockSize);
        scratch32.setSize (numChannels, 1);
    }
    else
    {
        scratch32.setSize (numChannels, preparedBlockSize);
        scratch64.setSize (numChannels, 1);
    }

    channels32.assign ((size_t) numChannels, nullptr);
    channels64.assign ((size_t) numChannels, nullptr);
}

//==============================================================================
tresult PLUGIN_API Component::process (Vst::ProcessData& data)
try
{
    SilenceUnlessPlayed silent (data);

    const core::HostCallGate::Call call (gate, core::HostCallGate::Caller::audio);

    if (! call)
        return kResultFalse;

    // Before the block is in flight: a change on the thread that played before is then not taken
    // for one from inside this block.
    const auto self = platform::currentThreadIdentity();
    blockThread.store (self, std::memory_order_relaxed);
    blockThreadSlot = BlockThreads::note (self, blockThreadSlot);

    const core::BlockFence::Block block (blockFence);

    if (! block)
        return kResultFalse;

    // The format sets a component up before it processes: a block before any setup is refused.
    if (! active.load (std::memory_order_acquire) || ! setUp)
        return kNotInitialized;

    // Before the block's automation: the processor knows this thread for its audio thread.
    if (auto* audioThread = instance->audioThread)
        audioThread->audioCallbackBegins();

    const auto isDouble = setup.symbolicSampleSize == Vst::kSample64;

    if (data.symbolicSampleSize != setup.symbolicSampleSize || isDouble != processor.isUsingDoublePrecision())
        return kResultFalse;

    if (data.processContext != nullptr)
        context = *data.processContext;
    else
        context = {};

    instance->hostPlays.store ((context.state & Vst::ProcessContext::kPlaying) != 0, std::memory_order_relaxed);

    if (const auto offline = data.processMode == Vst::kOffline; offline != processor.isNonRealtime())
        processor.setNonRealtime (offline);

    midi.clear();
    midiAdded.start (midi);

    if (midiInputOn && data.inputEvents != nullptr)
        takeEvents (*data.inputEvents);

    if (data.inputParameterChanges != nullptr)
        takeParameterChanges (*data.inputParameterChanges);

    if (const auto dropped = midiAdded.takeDropped(); dropped > 0 && instance->droppedMidi != nullptr)
        instance->droppedMidi->midiEventsDropped (dropped);

    // A block of nothing at all only carries automation.
    if (data.numSamples != 0 || data.numInputs != 0 || data.numOutputs != 0)
    {
        if (isDouble)
            playBlock<double> (data);
        else
            playBlock<float> (data);
    }

    if (auto* changes = data.outputParameterChanges)
    {
        instance->forEachReportedValue (
            [changes] (Vst::ParamID id, float value)
            {
                int32 queueIndex = 0, pointIndex = 0;

                if (auto* queue = changes->addParameterData (id, queueIndex))
                    queue->addPoint (0, value, pointIndex);
            });
    }

    if (midiOutputOn && data.outputEvents != nullptr)
        handOutputEvents (*data.outputEvents);

    silent.played = true;
    return kResultTrue;
}
ORRINVALE_HOST_CALL_FAILURE (kResultFalse)

// The host's events, each straight into the processor's MIDI bytes, appended in the order listed
// (hosts list them in time order) into room made before playing. The count a host claims is read
// no further than the first event its list refuses.
void Component::takeEvents (Vst::IEventList& events) noexcept
{
    const auto count = events.getEventCount();

    for (int32 i = 0; i < count; ++i)
    {
        Vst::Event e {};

        if (events.getEvent (i, e) != kResultOk)
            break;

        juce::uint8 bytes[3] {};
        int size = 0;

        const auto keyMessage = [&] (int status, int channel, int pitch, float value)
        {
            bytes[0] = (juce::uint8) (status | midiChannel (channel));
            bytes[1] = midiByte (pitch);
            bytes[2] = midiValue (value);
            size = 3;
        };

        switch (e.type)
        {
            case Vst::Event::kNoteOnEvent: keyMessage (0x90, e.noteOn.channel, e.noteOn.pitch, e.noteOn.velocity); break;
            case Vst::Event::kNoteOffEvent: keyMessage (0x80, e.noteOff.channel, e.noteOff.pitch, e.noteOff.velocity); break;
            case Vst::Event::kPolyPressureEvent:
                keyMessage (0xa0, e.polyPressure.channel, e.polyPressure.pitch, e.polyPressure.pressure);
                break;

            case Vst::Event::kDataEvent:
            {
                const auto length = (size_t) e.data.size;

                if (e.data.type == Vst::DataEvent::kMidiSysEx && (e.data.bytes != nullptr || length == 0) && length + 2 <= maxSysexBytes)
                {
                    sysexBytes[0] = 0xf0;

                    if (length > 0)
                        std::memcpy (sysexBytes.get() + 1, e.data.bytes, length);

                    sysexBytes[length + 1] = 0xf7;
                    midiAdded.add (midi, sysexBytes.get(), (int) length + 2, e.sampleOffset);
                }

                continue;
            }

            case Vst::Event::kLegacyMIDICCOutEvent:
            {
                const auto& cc = e.midiCCOut;
                const auto channel = midiChannel (cc.channel);
                size = 3;

                if (cc.controlNumber <= 127)
                {
                    bytes[0] = (juce::uint8) (0xb0 | channel);
                    bytes[1] = midiByte (cc.controlNumber);
                    bytes[2] = midiByte (cc.value);
                }
                else if (cc.controlNumber == Vst::kAfterTouch)
                {
                    bytes[0] = (juce::uint8) (0xd0 | channel);
                    bytes[1] = midiByte (cc.value);
                    size = 2;
                }
                else if (cc.controlNumber == Vst::kPitchBend)
                {
                    bytes[0] = (juce::uint8) (0xe0 | channel);
                    bytes[1] = (juce::uint8) (cc.value & 0x7f);
                    bytes[2] = (juce::uint8) (cc.value2 & 0x7f);
                }
                else if (cc.controlNumber == Vst::kCtrlProgramChange)
                {
                    bytes[0] = (juce::uint8) (0xc0 | channel);
                    bytes[1] = midiByte (cc.value);
                    size = 2;
                }
                else if (cc.controlNumber == Vst::kCtrlQuarterFrame)
                {
                    bytes[0] = 0xf1;
                    bytes[1] = (juce::uint8) (((channel + 1) << 4) | midiByte (cc.value));
                    size = 2;
                }
                else if (cc.controlNumber == Vst::kCtrlPolyPressure)
                {
                    bytes[0] = (juce::uint8) (0xa0 | channel);
                    bytes[1] = midiByte (cc.value);
                    bytes[2] = midiByte (cc.value2);
                }
                else
                {
                    size = 0;
                }

                break;
            }

            default: break;
        }

        if (size > 0)
            midiAdded.add (midi, bytes, size, e.sampleOffset);
    }
}

// Automation: a MIDI controller's parameter becomes its MIDI message at each point, any other
// parameter takes its last point before the block. A block never picks a program. The counts a
// host claims are read no further than the first queue or point its lists refuse.
void Component::takeParameterChanges (Vst::IParameterChanges& changes) noexcept
{
    const auto& parameters = instance->getParameters();
    const auto count = changes.getParameterCount();

    for (int32 i = 0; i < count; ++i)
    {
        auto* queue = changes.getParameterData (i);

        if (queue == nullptr)
            break;

        const auto index = instance->indexOf (queue->getParameterId());

        if (index < 0)
            continue;

        const auto& parameter = parameters[(size_t) index];
        const auto points = queue->getPointCount();

        if (parameter.kind == HostParameter::Kind::midiController)
        {
            for (int32 p = 0; p < points; ++p)
            {
                int32 offset = 0;
                Vst::ParamValue value = 0.0;

                if (queue->getPoint (p, offset, value) != kResultTrue)
                    break;

                addControllerEvent (parameter.channel, parameter.controller, value, offset);
            }
        }
        else if (parameter.parameter != nullptr && points > 0)
        {
            int32 offset = 0;
            Vst::ParamValue value = 0.0;

            if (queue->getPoint (points - 1, offset, value) == kResultTrue)
                Instance::setFromHost (*parameter.parameter, (float) value);
        }
    }
}

// In its place in time among the host's events, within the room made before playing.
void Component::addControllerEvent (int channel, int controller, double value, int offset) noexcept
{
    juce::uint8 bytes[3] {};
    int size = 3;
    const auto ch = midiChannel (channel);

    if (controller == Vst::kAfterTouch)
    {
        bytes[0] = (juce::uint8) (0xd0 | ch);
        bytes[1] = (juce::uint8) juce::jlimit (0, 127, (int) (value * 128.0));
        size = 2;
    }
    else if (controller == Vst::kPitchBend)
    {
        const auto position = juce::jlimit (0, 0x3fff, (int) (value * 0x4000));
        bytes[0] = (juce::uint8) (0xe0 | ch);
        bytes[1] = (juce::uint8) (position & 0x7f);
        bytes[2] = (juce::uint8) (position >> 7);
    }
    else
    {
        bytes[0] = (juce::uint8) (0xb0 | ch);
        bytes[1] = midiByte (controller);
        bytes[2] = (juce::uint8) juce::jlimit (0, 127, (int) (value * 128.0));
    }

    constexpr int eventHeaderBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));

    if (midi.data.size() + eventHeaderBytes + size > OrrinvaleClient::HostMidiEvents::reservedBytes)
    {
        if (instance->droppedMidi != nullptr)
            instance->droppedMidi->midiEventsDropped (1);

        return;
    }

    midi.addEvent (bytes, size, offset);
}

// The processor's MIDI output, each event converted alone, up to the number a host takes; the
// rest are counted for the processor to report.
void Component::handOutputEvents (Vst::IEventList& events) noexcept
{
    int sent = 0, unsent = 0;

    for (const auto event : midi)
    {
        if (event.numBytes <= 0)
            continue;

        if (sent >= AudioPluginInstanceExtendedDroppedMidi::maxOutputEvents)
        {
            ++unsent;
            continue;
        }

        const auto* d = event.data;
        const auto status = d[0] & 0xf0;
        const auto channel = (Steinberg::int16) (d[0] & 0x0f);
        const auto byte = [&] (int i) { return i < event.numBytes ? (int) d[i] : 0; };

        Vst::Event e {};
        e.busIndex = 0;
        e.sampleOffset = event.samplePosition;

        const auto legacy = [&] (int controlNumber, int value, int value2)
        {
            e.type = Vst::Event::kLegacyMIDICCOutEvent;
            e.midiCCOut.channel = (Steinberg::int8) channel;
            e.midiCCOut.controlNumber = (juce::uint8) controlNumber;
            e.midiCCOut.value = (Steinberg::int8) value;
            e.midiCCOut.value2 = (Steinberg::int8) value2;
        };

        if (d[0] == 0xf0)
        {
            e.type = Vst::Event::kDataEvent;
            e.data.type = Vst::DataEvent::kMidiSysEx;
            e.data.bytes = d + 1;
            e.data.size = (uint32) juce::jmax (0, event.numBytes - 2);
        }
        else if (status == 0x90 && byte (2) > 0)
        {
            e.type = Vst::Event::kNoteOnEvent;
            e.noteOn = { channel, (Steinberg::int16) byte (1), 0.0f, normalisedOf (byte (2)), 0, -1 };
        }
        else if (status == 0x80 || status == 0x90)
        {
            e.type = Vst::Event::kNoteOffEvent;
            e.noteOff = { channel, (Steinberg::int16) byte (1), normalisedOf (byte (2)), -1, 0.0f };
        }
        else if (status == 0xb0)
            legacy (byte (1), byte (2), 0);
        else if (status == 0xd0)
            legacy (Vst::kAfterTouch, byte (1), 0);
        else if (status == 0xe0)
            legacy (Vst::kPitchBend, byte (1), byte (2));
        else if (status == 0xc0)
            legacy (Vst::kCtrlProgramChange, byte (1), 0);
        else if (status == 0xa0)
            legacy (Vst::kCtrlPolyPressure, byte (1), byte (2));
        else if (d[0] == 0xf1)
        {
            legacy (Vst::kCtrlQuarterFrame, byte (1) & 0x0f, 0);
            e.midiCCOut.channel = 0;
        }
        else
            continue;

        ++sent;
        events.addEvent (e);
    }

    if (unsent > 0 && instance->droppedMidi != nullptr)
        instance->droppedMidi->midiOutputEventsUnsent (unsent);
}

//==============================================================================
// A block longer than the prepared size plays in parts of it (OrrinvaleClient::BlockInParts), each
// with its slice of the channels and the transport moved on by its start.
template <typename FloatType>
void Component::playBlock (Vst::ProcessData& data)
{
    if (data.numSamples < 0)
        return;

    // Every output channel counts as silent until a part plays the processor's sound into it.
    if (data.outputs != nullptr)
        for (int32 b = 0; b < juce::jmin (data.numOutputs, mostBuses); ++b)
            data.outputs[b].silenceFlags = channelFlags (juce::jmin (data.outputs[b].numChannels, mostChannels));

    const auto wholeContext = context;

    blockInParts.play (midi, data.numSamples, preparedBlockSize,
                       [&] (int start, int length)
                       {
                           if (start > 0)
                               moveContextOn (wholeContext, start);

                           playPart<FloatType> (data, start, length);
                       });

    context = wholeContext;
}

// The host's transport as it stands `frames` into the block.
void Component::moveContextOn (const Vst::ProcessContext& whole, int frames) noexcept
{
    context = whole;
    context.projectTimeSamples += frames;
    context.continousTimeSamples += frames;

    if (! (context.sampleRate > 0.0))
        return;

    const auto seconds = frames / context.sampleRate;

    if ((context.state & Vst::ProcessContext::kProjectTimeMusicValid) != 0 && (context.state & Vst::ProcessContext::kTempoValid) != 0)
        context.projectTimeMusic += seconds * context.tempo / 60.0;

    if ((context.state & Vst::ProcessContext::kSystemTimeValid) != 0)
        context.systemTime += (Steinberg::int64) (seconds * 1.0e9);
}

// One part: the processor plays in place over the host's output channels (its inputs copied there
// first); a channel the host gives as null, gives twice, or not at all plays in scratch. Host
// channels the processor has none for are silent.
template <typename FloatType>
void Component::playPart (Vst::ProcessData& data, int start, int length)
{
    auto& channels = [this]() -> std::vector<FloatType*>&
    {
        if constexpr (std::is_same_v<FloatType, float>)
            return channels32;
        else
            return channels64;
    }();

    auto& scratch = [this]() -> juce::AudioBuffer<FloatType>&
    {
        if constexpr (std::is_same_v<FloatType, float>)
            return scratch32;
        else
            return scratch64;
    }();

    const auto numIn = processor.getTotalNumInputChannels(), numOut = processor.getTotalNumOutputChannels();
    const auto numChannels = juce::jmax (numIn, numOut);

    if (numChannels > (int) channels.size() || numChannels > scratch.getNumChannels() || length > scratch.getNumSamples())
    {
        silence (data);
        return;
    }

    const auto hostChannel = [&] (bool isInput, int busIndex, int channel) -> FloatType*
    {
        const auto numBuses = isInput ? data.numInputs : data.numOutputs;
        auto* buses = isInput ? data.inputs : data.outputs;
        const auto& on = isInput ? inputBusOn : outputBusOn;

        if (buses == nullptr || busIndex >= numBuses || busIndex >= mostBuses || ! on[(size_t) busIndex])
            return nullptr;

        auto& bus = buses[busIndex];
        auto** list = channelsOf<FloatType> (bus);

        if (list == nullptr || channel >= bus.numChannels || channel >= mostChannels || list[channel] == nullptr)
            return nullptr;

        return list[channel] + start;
    };

    // The processor's channels, bus by bus, as the host's.
    int k = 0;

    for (int b = 0; b < processor.getBusCount (false); ++b)
    {
        for (int c = 0; c < processor.getChannelCountOfBus (false, b); ++c, ++k)
        {
            auto* channel = hostChannel (false, b, c);

            for (int j = 0; j < k && channel != nullptr; ++j)
                if (channels[(size_t) j] == channel)
                    channel = nullptr;

            channels[(size_t) k] = channel != nullptr ? channel : scratch.getWritePointer (k);
        }
    }

    for (; k < numChannels; ++k)
        channels[(size_t) k] = scratch.getWritePointer (k);

    k = 0;

    for (int b = 0; b < processor.getBusCount (true); ++b)
    {
        for (int c = 0; c < processor.getChannelCountOfBus (true, b); ++c, ++k)
        {
            const auto* input = hostChannel (true, b, c);

            if (input == nullptr)
                juce::FloatVectorOperations::clear (channels[(size_t) k], length);
            else if (input != channels[(size_t) k])
                std::memmove (channels[(size_t) k], input, (size_t) length * sizeof (FloatType));
        }
    }

    for (; k < numOut; ++k)
        juce::FloatVectorOperations::clear (channels[(size_t) k], length);

    const auto suspended = processor.isSuspended();

    {
        juce::AudioBuffer<FloatType> buffer (channels.data(), numChannels, length);

        if (suspended)
            buffer.clear();
        else if (instance->isBypassOwned() && instance->getBypass().getValue() >= 0.5f)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
    }

    // The processor's channels carry its sound, unflagged (a host may skip a channel flagged
    // silent); host channels beyond them hear nothing, and stay flagged.
    if (data.outputs == nullptr)
        return;

    for (int32 b = 0; b < juce::jmin (data.numOutputs, mostBuses); ++b)
    {
        const auto processorChannels =
            b < processor.getBusCount (false) && outputBusOn[(size_t) b] ? processor.getChannelCountOfBus (false, b) : 0;
        auto& bus = data.outputs[b];
        auto** list = channelsOf<FloatType> (bus);

        if (! suspended)
            bus.silenceFlags &= ~channelFlags (juce::jmin (processorChannels, bus.numChannels));

        for (int32 c = processorChannels; list != nullptr && c < juce::jmin (bus.numChannels, mostChannels); ++c)
            if (list[c] != nullptr)
                juce::FloatVectorOperations::clear (list[c] + start, length);
    }
}

//==============================================================================
// The host's transport for the block, as the processor's play head reports it. Without a rate
// (none given, 0, or not a number) the time stands at 0 seconds.
juce::Optional<juce::AudioPlayHead::PositionInfo> Component::getPosition() const
{
    using Context = Vst::ProcessContext;
    const auto has = [this] (uint32 flag) { return (context.state & flag) != 0; };

    PositionInfo info;
    info.setTimeInSamples (juce::jmax ((juce::int64) 0, context.projectTimeSamples));
    info.setTimeInSeconds (context.sampleRate > 0.0 ? (double) *info.getTimeInSamples() / context.sampleRate : 0.0);
    info.setIsRecording (has (Context::kRecording));
    info.setIsPlaying (has (Context::kPlaying));
    info.setIsLooping (has (Context::kCycleActive));
    info.setBpm (has (Context::kTempoValid) ? juce::makeOptional (context.tempo) : juce::nullopt);
    info.setTimeSignature (has (Context::kTimeSigValid)
                               ? juce::makeOptional (TimeSignature { context.timeSigNumerator, context.timeSigDenominator })
                               : juce::nullopt);
    info.setLoopPoints (has (Context::kCycleValid) ? juce::makeOptional (LoopPoints { context.cycleStartMusic, context.cycleEndMusic })
                                                   : juce::nullopt);
    info.setPpqPosition (has (Context::kProjectTimeMusicValid) ? juce::makeOptional (context.projectTimeMusic) : juce::nullopt);
    info.setPpqPositionOfLastBarStart (has (Context::kBarPositionValid) ? juce::makeOptional (context.barPositionMusic) : juce::nullopt);
    info.setFrameRate (has (Context::kSmpteValid)
                           ? juce::makeOptional (FrameRate()
                                                     .withBaseRate ((int) context.frameRate.framesPerSecond)
                                                     .withDrop ((context.frameRate.flags & Vst::FrameRate::kDropRate) != 0)
                                                     .withPullDown ((context.frameRate.flags & Vst::FrameRate::kPullDownRate) != 0))
                           : juce::nullopt);
    info.setEditOriginTime (info.getFrameRate().hasValue() && info.getFrameRate()->getEffectiveRate() > 0.0 ? juce::makeOptional (
                                (double) context.smpteOffsetSubframes / (80.0 * info.getFrameRate()->getEffectiveRate()))
                                                                                                            : juce::nullopt);
    info.setHostTimeNs (has (Context::kSystemTimeValid) ? juce::makeOptional ((uint64_t) context.systemTime) : juce::nullopt);
    return info;
}
} // namespace OrrinvaleVST3
