// Switching the instance on and off, and its blocks: the host's events in, the processor played in
// parts no longer than it prepared for, its MIDI output handed to the host. Nothing here allocates,
// frees or waits while playing: what a block needs is made when the host switches the instance on.

#include "plugin/vst2/Vst2Client.h"

#include <cstring>

namespace OrrinvaleVST2
{
void Client::processReplacingCB (Vst2::AEffect* e, float** inputs, float** outputs, int numSamples)
try
{
    if (auto* client = clientOf (e))
        if (const core::HostCallGate::Call call (client->gate, core::HostCallGate::Caller::audio); call.admitted())
        {
            jassert (! client->processor->isUsingDoublePrecision());
            client->processReplacing (inputs, outputs, numSamples, client->floatScratch);
        }
}
ORRINVALE_HOST_CALL_FAILURE()

void Client::processDoubleReplacingCB (Vst2::AEffect* e, double** inputs, double** outputs, int numSamples)
try
{
    if (auto* client = clientOf (e))
        if (const core::HostCallGate::Call call (client->gate, core::HostCallGate::Caller::audio); call.admitted())
        {
            jassert (client->processor->isUsingDoublePrecision());
            client->processReplacing (inputs, outputs, numSamples, client->doubleScratch);
        }
}
ORRINVALE_HOST_CALL_FAILURE()

//==============================================================================
// The block size the host announced is served when the processor plays with it; otherwise the
// parts stay as long as the last one it served (at least one sample).
bool Client::isBlockSizeServed (int size) const { return processSetup == nullptr || processSetup->isBlockSizeServed (size); }

void Client::resume()
{
    isProcessing = true;

    const auto channelCount = (size_t) (effect.numInputs + effect.numOutputs);
    floatScratch.release();
    doubleScratch.release();
    floatScratch.channels.calloc (channelCount);
    doubleScratch.channels.calloc (channelCount);

    const auto rate = sampleRate;
    const auto size = blockSize;
    firstProcessCallback = true;

    processor->setNonRealtime (isProcessLevelOffline());
    processor->setRateAndBufferSizeDetails (rate, size);

    if (isBlockSizeServed (size))
        preparedBlockSize = juce::jmax (1, size);

    preparedInputs = effect.numInputs;
    preparedOutputs = effect.numOutputs;
    prepareScratch (floatScratch);
    prepareScratch (doubleScratch);

    processor->prepareToPlay (rate, size);

    midiEvents.clear();
    midiInput.start (midiEvents);
    storeInitialDelay();

    // Hosts still rely on being told that an instrument (or a MIDI taker) wants MIDI.
    if (JucePlugin_IsSynth || JucePlugin_WantsMidiInput || JucePlugin_IsMidiEffect)
        callHost (Vst2::audioMasterWantMidi, 0, 1, nullptr, 0.0f);
}

void Client::suspend()
{
    processor->releaseResources();
    isProcessing = false;
    floatScratch.release();
    doubleScratch.release();
}

template <typename FloatType>
void Client::prepareScratch (ScratchBuffers<FloatType>& scratch)
{
    for (int i = 0; i < preparedOutputs; ++i)
        scratch.outputChannels.emplace_back (new FloatType[(size_t) preparedBlockSize]);

    scratch.partInputs.calloc ((size_t) juce::jmax (1, preparedInputs));
    scratch.partOutputs.calloc ((size_t) juce::jmax (1, preparedOutputs));
}

template <typename FloatType>
bool Client::isPreparedFor (const ScratchBuffers<FloatType>& scratch, int numIn, int numOut) const noexcept
{
    return scratch.channels != nullptr && scratch.partOutputs != nullptr && numIn <= preparedInputs && numOut <= preparedOutputs;
}

//==============================================================================
// The events of the next block, as the host lists them: only those that hold bytes (a MIDI event's
// four, a sysex event's own, of a size a MidiBuffer holds), appended in room made before playing.
Vst2::VstIntPtr Client::takeHostEvents (Arguments args) noexcept
{
#if JucePlugin_WantsMidiInput || JucePlugin_IsMidiEffect
    if (const auto* events = static_cast<const Vst2::VstEvents*> (args.ptr))
    {
        for (int i = 0; i < events->numEvents; ++i)
        {
            const auto* event = events->events[i];

            if (event == nullptr)
                continue;

            if (event->type == Vst2::kVstMidiType)
            {
                midiInput.add (midiEvents, reinterpret_cast<const Vst2::VstMidiEvent*> (event)->midiData, 4, event->deltaFrames);
            }
            else if (event->type == Vst2::kVstSysExType)
            {
                const auto* sysex = reinterpret_cast<const Vst2::VstMidiSysexEvent*> (event);

                if (sysex->sysexDump != nullptr && sysex->dumpBytes > 0 && sysex->dumpBytes <= maxHostEventBytes)
                    midiInput.add (midiEvents, sysex->sysexDump, (int) sysex->dumpBytes, event->deltaFrames);
            }
        }
    }

    return 1;
#else
    juce::ignoreUnused (args);
    return 0;
#endif
}

template <typename FloatType>
void Client::processReplacing (FloatType** inputs, FloatType** outputs, int numSamples, ScratchBuffers<FloatType>& scratch)
{
    // A negative count is no block: its MIDI waits for the next one.
    if (numSamples < 0)
        return;

    const bool isMidiEffect = processor->isMidiEffect();

    if (firstProcessCallback)
    {
        firstProcessCallback = false;

        // A host that plays without switching the instance on: JUCE's clients switch it on here.
        if (! isProcessing)
            resume();

        processor->setNonRealtime (isProcessLevelOffline());
    }

    {
        const int numIn = processor->getTotalNumInputChannels();
        const int numOut = processor->getTotalNumOutputChannels();

        const juce::ScopedLock sl (processor->getCallbackLock());

        // Nothing is played with channels not made for it (before resume, after suspend).
        if (processor->isSuspended() || ! isPreparedFor (scratch, numIn, numOut))
        {
            for (int i = 0; i < juce::jmin (numOut, (int) effect.numOutputs); ++i)
                if (outputs != nullptr && outputs[i] != nullptr)
                    juce::FloatVectorOperations::clear (outputs[i], numSamples);
        }
        else
        {
            updatePosition();
            processInParts (inputs, outputs, numSamples, numIn, numOut, isMidiEffect, scratch);
        }
    }

    if (! midiEvents.isEmpty())
    {
#if JucePlugin_ProducesMidiOutput || JucePlugin_IsMidiEffect
        sendMidiOutput();
#endif
        midiEvents.clear();
    }

    midiInput.start (midiEvents);

    if (const auto dropped = midiInput.takeDropped(); dropped > 0 && droppedMidi != nullptr)
        droppedMidi->midiEventsDropped (dropped);
}

// The block's output, at most AudioPluginInstanceExtendedDroppedMidi::maxOutputEvents of it; the rest is counted for the
// processor to report.
void Client::sendMidiOutput() noexcept
{
    const auto unsent = outgoingMidi.fill (midiEvents);

    if (! closed.load())
        callHost (Vst2::audioMasterProcessEvents, 0, 0, outgoingMidi.list(), 0.0f);

    if (unsent > 0 && droppedMidi != nullptr)
        droppedMidi->midiOutputEventsUnsent (unsent);
}

// A block longer than the prepared size is played in parts of it, each with its slice of the
// host's channels, its MIDI events (those before the block with the first part, those after it
// with the last) and the transport moved on by its start; the parts' output goes back at the
// block's frames.
template <typename FloatType>
void Client::processInParts (FloatType** inputs, FloatType** outputs, int numSamples, int numIn, int numOut, bool isMidiEffect,
                             ScratchBuffers<FloatType>& scratch)
{
    const auto inParts = numSamples > preparedBlockSize;
    const auto wholePosition = currentPosition;

    if (inParts)
    {
        midiEvents.swapWith (wholeBlockMidi);
        partsMidiOut.clear();
        partsMidiOutAdded.start (partsMidiOut);
    }

    // A block of no samples is one part; the parts' starts never pass the block's end.
    for (int start = 0;;)
    {
        const auto length = juce::jmin (preparedBlockSize, numSamples - start);
        const auto isLast = length == numSamples - start;

        for (int i = 0; i < numIn; ++i)
            scratch.partInputs[i] = inputs != nullptr && inputs[i] != nullptr ? inputs[i] + start : nullptr;

        for (int i = 0; i < numOut; ++i)
            scratch.partOutputs[i] = outputs != nullptr && outputs[i] != nullptr ? outputs[i] + start : nullptr;

        if (inParts)
        {
            midiEvents.clear();
            partMidi.start (midiEvents);

            for (const auto event : wholeBlockMidi)
                if ((start == 0 || event.samplePosition >= start) && (isLast || event.samplePosition < start + length))
                    partMidi.add (midiEvents, event.data, event.numBytes, event.samplePosition - start);

            if (start > 0 && wholePosition.hasValue())
                movePositionOn (currentPosition.emplace (*wholePosition), start);
        }

        processPart (scratch.partInputs.get(), scratch.partOutputs.get(), length, numIn, numOut, isMidiEffect, scratch);

        if (inParts)
            for (const auto event : midiEvents)
                partsMidiOutAdded.add (partsMidiOut, event.data, event.numBytes, event.samplePosition + start);

        if (isLast)
            break;

        start += length;
    }

    if (inParts)
    {
        currentPosition = wholePosition;
        midiEvents.swapWith (partsMidiOut);
    }
}

void Client::movePositionOn (PositionInfo& info, int frames) const
{
    if (const auto samples = info.getTimeInSamples())
        info.setTimeInSamples (*samples + frames);

    if (sampleRate <= 0.0)
        return;

    const auto seconds = frames / sampleRate;

    if (const auto time = info.getTimeInSeconds())
        info.setTimeInSeconds (*time + seconds);

    if (const auto ppq = info.getPpqPosition())
        if (const auto bpm = info.getBpm())
            info.setPpqPosition (*ppq + seconds * *bpm / 60.0);

    if (const auto nanos = info.getHostTimeNs())
        info.setHostTimeNs (*nanos + (uint64_t) (seconds * 1.0e9));
}

// A part no longer than the prepared size. The processor plays in place over the host's outputs,
// the inputs copied there first; an output the host gives as null, or as a buffer another output
// uses too, plays in its scratch channel instead.
template <typename FloatType>
void Client::processPart (FloatType** inputs, FloatType** outputs, int numSamples, int numIn, int numOut, bool isMidiEffect,
                          ScratchBuffers<FloatType>& scratch)
{
    int i = 0;

    for (; i < numOut; ++i)
    {
        auto* channel = outputs[i];
        bool shared = false;

        for (int j = i; --j >= 0;)
            if (outputs[j] == channel)
                shared = true;

        if (shared || channel == nullptr)
            channel = scratch.outputChannels[(size_t) i].get();

        if (i < numIn && inputs[i] != nullptr)
        {
            if (channel != inputs[i])
                std::memcpy (channel, inputs[i], (size_t) numSamples * sizeof (FloatType));
        }
        else
        {
            juce::FloatVectorOperations::clear (channel, numSamples);
        }

        scratch.channels[i] = channel;
    }

    for (; i < numIn; ++i)
        scratch.channels[i] = inputs[i];

    {
        juce::AudioBuffer<FloatType> buffer (scratch.channels, isMidiEffect ? 0 : juce::jmax (numIn, numOut), numSamples);

        if (isBypassed.load() && processor->getBypassParameter() == nullptr)
            processor->processBlockBypassed (buffer, midiEvents);
        else
            processor->processBlock (buffer, midiEvents);
    }

    for (i = 0; i < numOut; ++i)
        if (scratch.channels[i] != outputs[i] && outputs[i] != nullptr)
            std::memcpy (outputs[i], scratch.channels[i], (size_t) numSamples * sizeof (FloatType));
}

//==============================================================================
// The host's transport for the block, as the processor's play head reports it.
void Client::updatePosition()
{
    constexpr Vst2::VstInt32 wanted = Vst2::kVstPpqPosValid | Vst2::kVstTempoValid | Vst2::kVstBarsValid | Vst2::kVstCyclePosValid
                                      | Vst2::kVstTimeSigValid | Vst2::kVstSmpteValid | Vst2::kVstClockValid | Vst2::kVstNanosValid;

    const auto* ti = reinterpret_cast<const Vst2::VstTimeInfo*> (callHost (Vst2::audioMasterGetTime, 0, wanted, nullptr, 0.0f));

    if (ti == nullptr || ti->sampleRate <= 0)
    {
        currentPosition.reset();
        return;
    }

    auto& info = currentPosition.emplace();
    const auto valid = [ti] (Vst2::VstInt32 flag) { return (ti->flags & flag) != 0; };

    info.setBpm (valid (Vst2::kVstTempoValid) ? juce::makeOptional (ti->tempo) : juce::nullopt);
    info.setTimeSignature (valid (Vst2::kVstTimeSigValid)
                               ? juce::makeOptional (juce::AudioPlayHead::TimeSignature { ti->timeSigNumerator, ti->timeSigDenominator })
                               : juce::nullopt);
    info.setTimeInSamples ((juce::int64) (ti->samplePos + 0.5));
    info.setTimeInSeconds (ti->samplePos / ti->sampleRate);
    info.setPpqPosition (valid (Vst2::kVstPpqPosValid) ? juce::makeOptional (ti->ppqPos) : juce::nullopt);
    info.setPpqPositionOfLastBarStart (valid (Vst2::kVstBarsValid) ? juce::makeOptional (ti->barStartPos) : juce::nullopt);

    if (valid (Vst2::kVstSmpteValid))
    {
        using FrameRate = juce::AudioPlayHead::FrameRate;

        info.setFrameRate (
            [ti]() -> juce::Optional<FrameRate>
            {
                switch (ti->smpteFrameRate)
                {
                    case Vst2::kVstSmpte24fps: return FrameRate().withBaseRate (24);
                    case Vst2::kVstSmpte239fps: return FrameRate().withBaseRate (24).withPullDown();
                    case Vst2::kVstSmpte25fps: return FrameRate().withBaseRate (25);
                    case Vst2::kVstSmpte249fps: return FrameRate().withBaseRate (25).withPullDown();
                    case Vst2::kVstSmpte30fps: return FrameRate().withBaseRate (30);
                    case Vst2::kVstSmpte30dfps: return FrameRate().withBaseRate (30).withDrop();
                    case Vst2::kVstSmpte2997fps: return FrameRate().withBaseRate (30).withPullDown();
                    case Vst2::kVstSmpte2997dfps: return FrameRate().withBaseRate (30).withPullDown().withDrop();
                    case Vst2::kVstSmpte60fps: return FrameRate().withBaseRate (60);
                    case Vst2::kVstSmpte599fps: return FrameRate().withBaseRate (60).withPullDown();
                    case Vst2::kVstSmpteFilm16mm:
                    case Vst2::kVstSmpteFilm35mm: return FrameRate().withBaseRate (24);
                    default: return juce::nullopt;
                }
            }());

        const auto effectiveRate = info.getFrameRate().hasValue() ? info.getFrameRate()->getEffectiveRate() : 0.0;
        info.setEditOriginTime (effectiveRate != 0.0 ? juce::makeOptional (ti->smpteOffset / (80.0 * effectiveRate)) : juce::nullopt);
    }

    info.setIsRecording (valid (Vst2::kVstTransportRecording));
    info.setIsPlaying (valid (Vst2::kVstTransportRecording | Vst2::kVstTransportPlaying));
    info.setIsLooping (valid (Vst2::kVstTransportCycleActive));
    info.setLoopPoints (valid (Vst2::kVstCyclePosValid)
                            ? juce::makeOptional (juce::AudioPlayHead::LoopPoints { ti->cycleStartPos, ti->cycleEndPos })
                            : juce::nullopt);
    info.setHostTimeNs (valid (Vst2::kVstNanosValid) ? juce::makeOptional ((uint64_t) ti->nanoSeconds) : juce::nullopt);
}
} // namespace OrrinvaleVST2
