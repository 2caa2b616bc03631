#pragma once

#include <cstdint>

// What the AAX build of Orrinvale tells the host and how its processing context is laid out.
// The host (and the fake host of the tests) reads these; nothing here may change once shipped.
namespace OrrinvaleAAX
{
constexpr const char* effectId = "com.Zelm.Orrinvale";
constexpr const char* manufacturerName = "Zelphonic";
constexpr const char* packageName = "Orrinvale";
constexpr uint32_t packageVersion = 0x10000;

// Context fields, by index. The bypass port's index is the port its packets are posted on.
enum Field : uint32_t
{
    audioOutputs = 0,
    bufferLength = 1,
    midiNode = 2,
    bypassPort = 3,
    privateData = 4
};

constexpr int32_t outputChannels = 2;
constexpr int32_t maximumBlockSize = 1024;
constexpr int32_t midiNodeKind = 0; // a local MIDI input
constexpr uint16_t allMidiChannels = 0xFFFF;

// Selectors of the procedures registered with the effect.
enum Procedure : uint32_t
{
    createEffectParameters = 1,
    createEffectGUI = 2
};

// The parameter object's host entry at this position is the host's idle call on its user-interface
// thread: the instrument's message-thread work (content loading among it) runs there.
constexpr int idleEntryPosition = 40;

// Chunk index 1: the processor's own state.
constexpr uint32_t stateChunkId = 0x4F737474; // 'Ostt'

// A private interface of the parameter object, for code in this process built against the same
// JUCE (the editor object; tests acting as the instrument's own editor would): the answer is the
// instance's juce::AudioProcessor, and the reference it adds is the parameter object's, given
// back through that object's Release.
constexpr char processorInterface[] = "{6F72726E-6161-7800-8C1E-0B5E7A7E1A01}";

struct MidiEvent
{
    uint32_t sampleOffset;
    uint32_t size; // 1 to 3
    uint8_t bytes[4];
};

struct MidiNode
{
    const MidiEvent* events;
    uint32_t count;
};

class Instance;

// One instance's processing context: a pointer per field, in field order.
struct Context
{
    float* const* outputs; // outputChannels buffers of *bufferLength samples
    const int32_t* bufferLength;
    const MidiNode* midi;
    const float* bypass;          // the bypass packet's value
    Instance* const* privateData; // filled by the parameter object's field-data entry
};

// The process procedure: every context from first up to end.
using ProcessProc = void (*) (Context* const* first, const void* end);
// Creation procedures hand out a new object with one reference.
using CreateProc = void* (*) ();
} // namespace OrrinvaleAAX
