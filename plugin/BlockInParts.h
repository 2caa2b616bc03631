#pragma once

#include "plugin/HostCalls.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace OrrinvaleClient
{
// A host's block longer than the processor was prepared for plays in parts of the prepared size:
// each part with its events (those timed before the block with the first part, those past its end
// with the last), the parts' MIDI output going back at the block's frames. Both format clients cut
// blocks here; each plays a part over its slice of the host's channels with the transport moved on
// by the part's start. Nothing allocates once reserve() has run.
class BlockInParts
{
public:
    // Not on the audio thread.
    void reserve()
    {
        HostMidiEvents::reserve (wholeBlockEvents);
        HostMidiEvents::reserve (partsOutput);
    }

    // playPart (start, length) plays the block's frames [start, start + length), `events` holding
    // the part's, timed from its start, and leaving the part's MIDI output there. A block no longer
    // than partSize (of no frames too) is one part, played with `events` as they are. partSize >= 1.
    template <typename PlayPart>
    void play (juce::MidiBuffer& events, int numSamples, int partSize, PlayPart&& playPart) noexcept
    {
        if (numSamples <= partSize)
        {
            playPart (0, numSamples);
            return;
        }

        events.swapWith (wholeBlockEvents);
        partsOutput.clear();
        partsOutputAdded.start (partsOutput);

        for (int start = 0; start < numSamples; start += partSize)
        {
            const auto length = juce::jmin (partSize, numSamples - start);
            const auto isLast = start + length >= numSamples;

            events.clear();
            partEvents.start (events);

            for (const auto event : wholeBlockEvents)
                if ((start == 0 || event.samplePosition >= start) && (isLast || event.samplePosition < start + length))
                    partEvents.add (events, event.data, event.numBytes, event.samplePosition - start);

            playPart (start, length);

            for (const auto event : events)
                partsOutputAdded.add (partsOutput, event.data, event.numBytes, event.samplePosition + start);
        }

        events.swapWith (partsOutput);
    }

private:
    juce::MidiBuffer wholeBlockEvents, partsOutput;
    HostMidiEvents partEvents, partsOutputAdded;
};
} // namespace OrrinvaleClient
