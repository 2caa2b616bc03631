#pragma once

// What both format clients (plugin/vst2, plugin/vst3) do at every host call: a call that throws
// answers its failure, and a block's MIDI events are taken in without allocating.

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstring>
#include <limits>

// An exception thrown inside a host's call (out of memory, an index out of a container's range)
// would go on into the host, which ends unless it catches it. An entry point is a function try
// block ending with this handler: the call answers its failure value instead. Nothing is
// allocated unless something was thrown.
#define ORRINVALE_HOST_CALL_FAILURE(failure) \
    catch (...) { return failure; }

namespace OrrinvaleClient
{
// MidiBuffer::addEvent looks for an event's place from the buffer's start: handed a host's events
// one by one it takes time quadratic in a block's events on the audio thread, and grows the buffer
// there. A host lists a block's events in time order, as both formats ask: each is appended after
// the one before, in room reserved before playing. An event listed after a later-timed one plays
// at that one's time, in the order listed; events beyond the room are dropped and counted, for the
// processor to report off the audio thread.
class HostMidiEvents
{
public:
    // Room for one block's events: 116,508 events of three bytes.
    static constexpr int reservedBytes = 1 << 20;

    // Not on the audio thread. Every buffer given to add() must have had this.
    static void reserve (juce::MidiBuffer& buffer) { buffer.ensureSize ((size_t) reservedBytes); }

    // Before the first add() into a buffer that was cleared or changed elsewhere: the events added
    // go after its last.
    void start (const juce::MidiBuffer& buffer) noexcept
    {
        lastTime = std::numeric_limits<int>::min();

        for (const auto event : buffer)
            lastTime = event.samplePosition;
    }

    // Appends one event, of the length MidiBuffer would read from its bytes, without allocating.
    void add (juce::MidiBuffer& buffer, const void* event, int maxBytes, int samplePosition) noexcept
    {
        const auto* bytes = static_cast<const juce::uint8*> (event);
        const auto size = eventLength (bytes, maxBytes);

        if (size <= 0 || size > std::numeric_limits<juce::uint16>::max())
            return;

        auto& data = buffer.data;
        const auto total = (int) (sizeof (juce::int32) + sizeof (juce::uint16)) + size;

        if (data.size() > reservedBytes - total)
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
            return;
        }

        const auto time = juce::jmax (samplePosition, lastTime);
        const auto end = data.size();
        data.insertMultiple (end, 0, total);

        auto* d = data.begin() + end;
        juce::writeUnaligned<juce::int32> (d, time);
        juce::writeUnaligned<juce::uint16> (d + sizeof (juce::int32), (juce::uint16) size);
        std::memcpy (d + sizeof (juce::int32) + sizeof (juce::uint16), bytes, (size_t) size);
        lastTime = time;
    }

    // The events dropped since the last call.
    int takeDropped() noexcept { return dropped.exchange (0, std::memory_order_relaxed); }

private:
    // As MidiBuffer reads it: a sysex to its end byte, a meta event by its length field, a message
    // by its status byte; 0 without a status byte.
    static int eventLength (const juce::uint8* d, int maxBytes) noexcept
    {
        if (d == nullptr || maxBytes <= 0)
            return 0;

        const auto status = (unsigned int) *d;

        if (status == 0xf0 || status == 0xf7)
        {
            int i = 1;

            while (i < maxBytes)
                if (d[i++] == 0xf7)
                    break;

            return i;
        }

        if (status == 0xff)
        {
            if (maxBytes == 1)
                return 1;

            const auto var = juce::MidiMessage::readVariableLengthValue (d + 1, maxBytes - 1);
            return juce::jmin (maxBytes, var.value + 2 + var.bytesUsed);
        }

        if (status >= 0x80)
            return juce::jmin (maxBytes, juce::MidiMessage::getMessageLengthFromFirstByte ((juce::uint8) status));

        return 0;
    }

    int lastTime = std::numeric_limits<int>::min();
    std::atomic<int> dropped { 0 };
};
} // namespace OrrinvaleClient
