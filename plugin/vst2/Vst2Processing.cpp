// Switching the instance on and off, and its blocks: the host's events in, the processor played in
// parts no longer than it prepared for, its MIDI output handed to the host. Nothing here allocates,
// frees, locks or waits on the audio thread: what a block needs is made when the host switches the
// instance on, on the host's thread, while no block plays.

#include "plugin/vst2/Vst2Client.h"

#include <chrono>
#include <cmath>
#include <cstring>

namespace OrrinvaleVST2
{
void Client::processReplacingCB (Vst2::AEffect* e, float** inputs, float** outputs, int numSamples)
try
{
    if (auto* slot = InstanceSlot::of (e))
        if (const core::HostCallGate::Call call (slot->gate, core::HostCallGate::Caller::audio); auto* client = slot->clientFor (call))
        {
            jassert (! client->processor->isUsingDoublePrecision());
            client->processReplacing (inputs, outputs, numSamples, client->floatScratch);
        }
}
ORRINVALE_HOST_CALL_FAILURE()

void Client::processDoubleReplacingCB (Vst2::AEffect* e, double** inputs, double** outputs, int numSamples)
try
{
    if (auto* slot = InstanceSlot::of (e))
        if (const core::HostCallGate::Call call (slot->gate, core::HostCallGate::Caller::audio); auto* client = slot->clientFor (call))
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

// A switch first holds new blocks out (they play silence) and waits for one in flight, no longer
// than the gate waits for a call. It cannot wait for a block of its own thread (a host switching
// from inside the block's call to it) nor past the bound: it then changes nothing under the block,
// and says so on the host's log. Blocks stay silent from there until a switch-on has made all
// they use.
template <typename Switch>
bool Client::switchBlocks (Switch&& makeTheSwitch)
{
    switchedOn.store (false, std::memory_order_seq_cst);

    const core::BlockFence::Change change (blockFence, ! isInsideOwnBlock());

    if (! change.clear())
    {
        juce::Logger::writeToLog ("A host switched an instance on or off while one of its blocks was still playing; nothing the block "
                                  "uses is changed, and the instance plays silence until it is switched on again");
        return false;
    }

    makeTheSwitch();
    return true;
}

bool Client::isInsideOwnBlock() const noexcept
{
    return blockFence.hasBlockInFlight() && blockThread.load (std::memory_order_relaxed) == platform::currentThreadIdentity();
}

void Client::resume()
{
    const auto switched = switchBlocks (
        [this]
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
            storeInitialDelay();
            switchedOn.store (true, std::memory_order_seq_cst);
        });

    // Hosts still rely on being told that an instrument (or a MIDI taker) wants MIDI.
    if (switched && (JucePlugin_IsSynth || JucePlugin_WantsMidiInput || JucePlugin_IsMidiEffect))
        callHost (Vst2::audioMasterWantMidi, 0, 1, nullptr, 0.0f);
}

// What a switch-off could not free stays until the next switch-on makes it again, or the close.
void Client::suspend()
{
    switchBlocks (
        [this]
        {
            if (! isProcessing)
                return;

            processor->releaseResources();
            isProcessing = false;
            floatScratch.release();
            doubleScratch.release();
        });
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
// The intake of the host's events belongs to one taker at a time: the host's call that appends to
// it, or the block that takes what it holds. Neither calls out while it holds it. The block only
// tries (a block that finds it taken plays without new events, which wait for the next); a host's
// call that finds it taken waits for the holder's signal, bounded as a switch waits.
bool Client::takeIntake (int taker) noexcept
{
    const auto taken = [this, taker]
    {
        auto expected = intakeFree;
        return intakeTaker.compare_exchange_strong (expected, taker, std::memory_order_acquire, std::memory_order_relaxed);
    };

    if (taken())
        return true;

    if (taker == intakeBlock)
        return false;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (core::HostCallGate::closeWaitBoundMs);

    // Tried again at each wake (another waiter may take it first); once taken, it stays ours.
    bool isOurs = false;
    return intakeFreed.waitWhile ([&] { return ! (isOurs || (isOurs = taken())); }, deadline);
}

void Client::letIntakeGo() noexcept
{
    intakeTaker.store (intakeFree, std::memory_order_release);
    intakeFreed.notify();
}

// At a block's start: the intake's events become the block's, and the intake starts empty.
void Client::moveIntakeToBlock() noexcept
{
    if (! takeIntake (intakeBlock))
        return;

    midiEvents.swapWith (intake);
    intake.clear();
    intakeAdded.start (intake);
    letIntakeGo();
}

// The events of the next block, as the host lists them: only those that hold bytes (a MIDI event's
// four, a sysex event's own, of a size a MidiBuffer holds), appended in room made before playing.
// An event's type is read as the number it is: a host may send types the format does not list.
Vst2::VstIntPtr Client::takeHostEvents (Arguments args) noexcept
{
#if JucePlugin_WantsMidiInput || JucePlugin_IsMidiEffect
    const auto* events = static_cast<const Vst2::VstEvents*> (args.ptr);

    if (events == nullptr || events->numEvents <= 0)
        return 1;

    if (! takeIntake (intakeHost))
    {
        if (droppedMidi != nullptr)
            droppedMidi->midiEventsDropped (events->numEvents);

        return 1;
    }

    for (int i = 0; i < events->numEvents; ++i)
    {
        const auto* event = events->events[i];

        if (event == nullptr)
            continue;

        juce::int32 type = 0;
        std::memcpy (&type, &event->type, sizeof (type));

        if (type == (juce::int32) Vst2::kVstMidiType)
        {
            intakeAdded.add (intake, reinterpret_cast<const Vst2::VstMidiEvent*> (event)->midiData, 4, event->deltaFrames);
        }
        else if (type == (juce::int32) Vst2::kVstSysExType)
        {
            const auto* sysex = reinterpret_cast<const Vst2::VstMidiSysexEvent*> (event);

            if (sysex->sysexDump != nullptr && sysex->dumpBytes > 0 && sysex->dumpBytes <= maxHostEventBytes)
                intakeAdded.add (intake, sysex->sysexDump, (int) sysex->dumpBytes, event->deltaFrames);
        }
    }

    letIntakeGo();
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

    const auto silence = [this, outputs, numSamples]
    {
        for (int i = 0; i < effect.numOutputs; ++i)
            if (outputs != nullptr && outputs[i] != nullptr)
                juce::FloatVectorOperations::clear (outputs[i], numSamples);
    };

    // The fence counts the block before it looks for a switch, and a switch holds blocks out before
    // it looks for a block, so that one of the two sees the other. A block admitted while the
    // instance is switched off plays silence as a refused one does.
    const core::BlockFence::Block block (blockFence);

    if (! block.admitted() || ! switchedOn.load (std::memory_order_seq_cst))
    {
        // The events of a block that does not play go with it.
        if (takeIntake (intakeBlock))
        {
            intake.clear();
            intakeAdded.start (intake);
            letIntakeGo();
        }

        silence();
        return;
    }

    blockThread.store (platform::currentThreadIdentity(), std::memory_order_relaxed);
    moveIntakeToBlock();

    const bool isMidiEffect = processor->isMidiEffect();

    if (firstProcessCallback)
    {
        firstProcessCallback = false;
        processor->setNonRealtime (isProcessLevelOffline (core::HostCallGate::Caller::audio));
    }

    // Nothing is played with channels not made for it, nor once the host switched the instance off
    // from inside its answer to the block's question for the time. No lock is taken: a switch
    // holds blocks out instead (above), and nothing suspends the processor behind its callback lock.
    const int numIn = processor->getTotalNumInputChannels();
    const int numOut = processor->getTotalNumOutputChannels();

    if (processor->isSuspended() || ! isPreparedFor (scratch, numIn, numOut))
    {
        silence();
    }
    else
    {
        updatePosition();

        if (! switchedOn.load (std::memory_order_seq_cst))
            silence();
        else
            processInParts (inputs, outputs, numSamples, numIn, numOut, isMidiEffect, scratch);
    }

    if (! midiEvents.isEmpty())
    {
#if JucePlugin_ProducesMidiOutput || JucePlugin_IsMidiEffect
        sendMidiOutput();
#endif
        midiEvents.clear();
    }

    if (const auto dropped = intakeAdded.takeDropped(); dropped > 0 && droppedMidi != nullptr)
        droppedMidi->midiEventsDropped (dropped);
}

// The block's output, at most AudioPluginInstanceExtendedDroppedMidi::maxOutputEvents of it; the rest is counted for the
// processor to report.
void Client::sendMidiOutput() noexcept
{
    const auto unsent = outgoingMidi.fill (midiEvents);
    callHost (Vst2::audioMasterProcessEvents, 0, 0, outgoingMidi.list(), 0.0f, core::HostCallGate::Caller::audio);

    if (unsent > 0 && droppedMidi != nullptr)
        droppedMidi->midiOutputEventsUnsent (unsent);
}

// A block longer than the prepared size plays in parts of it (OrrinvaleClient::BlockInParts), each
// with its slice of the host's channels and the transport moved on by its start.
template <typename FloatType>
void Client::processInParts (FloatType** inputs, FloatType** outputs, int numSamples, int numIn, int numOut, bool isMidiEffect,
                             ScratchBuffers<FloatType>& scratch)
{
    const auto wholePosition = currentPosition;

    blockInParts.play (midiEvents, numSamples, preparedBlockSize,
                       [&] (int start, int length)
                       {
                           for (int i = 0; i < numIn; ++i)
                               scratch.partInputs[i] = inputs != nullptr && inputs[i] != nullptr ? inputs[i] + start : nullptr;

                           for (int i = 0; i < numOut; ++i)
                               scratch.partOutputs[i] = outputs != nullptr && outputs[i] != nullptr ? outputs[i] + start : nullptr;

                           if (start > 0 && wholePosition.hasValue())
                               movePositionOn (currentPosition.emplace (*wholePosition), start);

                           processPart (scratch.partInputs.get(), scratch.partOutputs.get(), length, numIn, numOut, isMidiEffect, scratch);
                       });

    currentPosition = wholePosition;
}

void Client::movePositionOn (PositionInfo& info, int frames) const
{
    if (const auto samples = info.getTimeInSamples())
        info.setTimeInSamples (*samples + frames);

    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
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

    const auto* ti = reinterpret_cast<const Vst2::VstTimeInfo*> (
        callHost (Vst2::audioMasterGetTime, 0, wanted, nullptr, 0.0f, core::HostCallGate::Caller::audio));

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
