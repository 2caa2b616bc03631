#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// The states hosts save for a plug-in, as the example host reads them from a file. Each reader
// takes the forms one format's hosts write, checks every size and offset against the bytes it was
// given, and says what is wrong with bytes that are none of them or are damaged (empty when they
// were read).
namespace orrinvale::host::savedstate
{
// What a VST3 state file gives the plug-in: the component's state and, where the file holds one,
// the controller's.
struct Vst3State
{
    juce::MemoryBlock component, controller;
    bool hasController = false;
};

// The forms read, tried in this order:
// - the state this host saves (JUCE's hosting: XML, VST3PluginState, the component's and the
//   controller's states in base64);
// - a VST3 preset's layout ("VST3", version, class id in 32 hex digits, offset of the chunk
//   list; the 'Comp' and 'Cont' chunks), as hosts keep a plug-in's state in a session; its class
//   id must be `classId` (32 hex digits, as the plug-in's own preset writes it);
// - the component's state itself, as IComponent::getState writes it. A JUCE plug-in ends it with
//   a trailer of private data (a zero word, the data, its size, "JUCEPrivateData"), checked to
//   fit where it is present; other bytes go to the plug-in as they are.
juce::String readVst3 (const void* data, std::size_t size, const juce::String& classId, Vst3State& state);

// A component state without JUCE's trailer, where it ends with a whole one: the processor's own
// state, which a plug-in saves again as it took it.
juce::MemoryBlock withoutJuceTrailer (const juce::MemoryBlock& component);

// The same state in the form JUCE's hosting takes it (AudioPluginInstance::setStateInformation).
juce::MemoryBlock toHostedVst3State (const Vst3State& state);

// The component state inside a state JUCE's hosting saved; empty when it holds none.
juce::MemoryBlock componentOfHostedVst3State (const juce::MemoryBlock& hosted);

// What a VST2 state file gives the plug-in: a chunk for effSetChunk, of the bank or of the
// current program.
struct Vst2Chunk
{
    juce::MemoryBlock chunk;
    bool isProgram = false;
};

// The forms read: a bank or program file holding a chunk ("CcnK" with "FBCh" or "FPCh", as this
// host saves and hosts export), whose plug-in id must be `uniqueId`; or the chunk itself, as the
// plug-in hands it out (effGetChunk) and hosts keep it in a session. Files of parameter values
// ("FxBk", "FxCk") are refused: the plug-ins this host plays keep chunks.
juce::String readVst2 (const void* data, std::size_t size, int uniqueId, Vst2Chunk& chunk);

// A VST2 plug-in id as its four characters where they are printable ("Orri"), else the number.
juce::String describeVst2Id (int uniqueId);
} // namespace orrinvale::host::savedstate
