#pragma once

#include "plugin/vst2/Vst2Juce.h"

#include "core/BlockFence.h"
#include "core/HostCallGate.h"
#include "platform/ThreadSlot.h"
#include "platform/WakeSignal.h"
#include "plugin/BlockInParts.h"
#include "plugin/EmbeddedEditor.h"
#include "plugin/ModuleRuntime.h"
#include "shell/AudioPluginInstanceExtended.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// Orrinvale's VST2 client: one instance is a Client, which holds the processor and the AEffect the
// host calls it through. Files: Vst2Client.cpp (calls, parameters, programs, state, buses),
// Vst2Processing.cpp (switching on and off, blocks, MIDI), Vst2Editor.cpp (the editor),
// Vst2Entry.cpp (the library's entry point).
//
// Threads. A host calls from any thread: its GUI thread (editor calls, and often everything else),
// loader threads (state, programs, switching on), the audio thread (process, events, automation).
// Every entry point counts itself in the instance's HostCallGate while it runs; effClose goes
// through the gate, which refuses calls from then on, waits (bounded) for those of other threads
// and frees the instance, or leaves the freeing to a thread of ours once the last call has left.
// The AEffect and the gate are not the instance's but its slot's (InstanceSlot), which outlives
// it, so that a call reaching a closed instance is answered without reading anything freed.
// The editor calls take the MessageManager's lock (a turn, see ARCHITECTURE.md) and make the
// calling thread the message thread while they run. Neither the making nor the close waits for the
// message thread past the gate's bound: the making takes no turn, and the close takes an open
// editor's window out of the host's at once, on its own thread, then ends the instance in a turn
// had within the bound (or past it while the message thread runs our own code), or leaves the end
// to the gate's thread, which takes the turn once it comes.
//
// Blocks. A block plays only while the instance is switched on; before that (a host that plays
// without effMainsChanged 1) and after a switch-off it plays silence and touches nothing the switch
// makes or frees. A switch, on or off, first holds new blocks out and waits for the one in flight
// (bounded, on an event); one made from inside the block's own call to the host, or whose block
// stays in the host past the bound, frees nothing and leaves the blocks silent. A close from inside
// the block's own call to the host leaves the freeing to the gate's thread. Once a close has begun
// the host is called no more, and the close returns only once the calls into the host that other
// threads had under way have come back (bounded, as the gate waits). A host's events go through an
// intake the block takes at its start, whatever thread hands them.
namespace OrrinvaleVST2
{
class EditorHolder;
class Client;

// What a host holds of an instance, readable from its making to the library's unload: the AEffect
// it calls through, the gate every entry counts itself in, and the live client, null from the
// close's end on: the instance's validity mark. A host's call that reaches a closed instance (a
// second close, or another thread's call once the close returned: outside the format's contract,
// but the handle is ours to check) is refused by the gate while the close runs and finds no client
// after, and answers failure. The close's end gives the slot back for a later instance to take:
// the slots kept are as many as instances were ever alive at once. Once a later instance has taken
// it, such a call reaches that instance, whose handle is the same.
class InstanceSlot
{
public:
    // A slot given back, else a new one; nullptr where none can be made. Never on the audio thread.
    static InstanceSlot* take() noexcept;

    // The slot of an AEffect this library made (its object, set once with the slot).
    static InstanceSlot* of (Vst2::AEffect* effect) noexcept
    {
        return effect != nullptr ? static_cast<InstanceSlot*> (effect->object) : nullptr;
    }

    // The client, while the call holds it alive: none for a call the gate refused, nor once closed.
    Client* clientFor (const core::HostCallGate::Call& call) const noexcept
    {
        return call.admitted() ? client.load (std::memory_order_acquire) : nullptr;
    }

    // At the close's end, once the client has gone (or was never made): calls are admitted again
    // and find no client, and a later take may hand the slot out.
    void giveBack() noexcept;

    Vst2::AEffect effect {};
    core::HostCallGate gate;
    std::atomic<Client*> client { nullptr };

private:
    friend class InstanceSlots;
    InstanceSlot* nextFree = nullptr;
};

// The block's MIDI output as the host takes it (audioMasterProcessEvents): room for
// AudioPluginInstanceExtendedDroppedMidi::maxOutputEvents events, made with the instance. A sysex points at its bytes
// in the block's buffer, which outlives the host's call.
class OutgoingMidi
{
public:
    OutgoingMidi();

    // Lists the buffer's events in order, as many as there is room for; returns how many did not fit.
    int fill (const juce::MidiBuffer& events) noexcept;

    Vst2::VstEvents* list() noexcept { return reinterpret_cast<Vst2::VstEvents*> (listBlock.get()); }

private:
    union Entry
    {
        Vst2::VstMidiEvent midi;
        Vst2::VstMidiSysexEvent sysex;
    };

    juce::HeapBlock<char> listBlock;
    juce::HeapBlock<Entry> entries;
};

// What playing needs for one sample type, made at resume (never on the audio thread): the channel
// list handed to the processor, a scratch channel per output (for outputs the host gives as null or
// shared), and a part's channels (the host's, moved on by the part's start).
template <typename FloatType>
struct ScratchBuffers
{
    juce::HeapBlock<FloatType*> channels, partInputs, partOutputs;
    std::vector<std::unique_ptr<FloatType[]>> outputChannels;

    void release() noexcept
    {
        channels.free();
        partInputs.free();
        partOutputs.free();
        outputChannels.clear();
    }
};

class Client : private juce::AudioProcessorListener,
               private juce::AudioPlayHead,
               private juce::Timer,
               private juce::AudioProcessorParameter::Listener
{
public:
    // Fills the slot's AEffect; the slot's client is set by the maker once this is made.
    Client (InstanceSlot& slot, Vst2::audioMasterCallback host, std::unique_ptr<juce::AudioProcessor> processor);
    ~Client() override;

    Vst2::AEffect* getAEffect() noexcept { return &effect; }

    // The AEffect's entries.
    static Vst2::VstIntPtr dispatcherCB (Vst2::AEffect*, int opcode, int index, Vst2::VstIntPtr value, void* ptr, float opt);
    static void setParameterCB (Vst2::AEffect*, int index, float value);
    static float getParameterCB (Vst2::AEffect*, int index);
    static void processReplacingCB (Vst2::AEffect*, float** inputs, float** outputs, int numSamples);
    static void processDoubleReplacingCB (Vst2::AEffect*, double** inputs, double** outputs, int numSamples);

    // The most bytes of a host's sysex event taken (a MidiBuffer holds no longer event).
    static constexpr Vst2::VstIntPtr maxHostEventBytes = std::numeric_limits<juce::uint16>::max();

    // The most bytes of a name a host shows: programs, parameters' texts and labels take 24 of
    // them (JUCE's measure: hosts' own buffers are longer than the format's 8), a parameter's name
    // 32. The format's own buffers, terminator included: the effect's name 32 bytes, the vendor's
    // and the product's 64.
    static constexpr int shortTextBytes = 24, parameterNameBytes = 32;
    static constexpr int effectNameBufferBytes = 32, productBufferBytes = 64;

    // Host threads whose last chunk is kept for them at once; a further thread's chunk takes the
    // place of the one handed out longest ago.
    static constexpr int maxHandedChunks = 16;

    // The housekeeping timer's rate (an editor left to delete, chunks to let go), and how long a
    // chunk handed out is kept at least.
    static constexpr int housekeepingHz = 4;
    static constexpr juce::uint32 chunkKeptMs = 2000;

private:
    struct Arguments
    {
        int index;
        Vst2::VstIntPtr value;
        void* ptr;
        float opt;
    };

    // Tells the host, on the message thread, what the processor reports changed (display, latency).
    // A host may close the instance from inside the first notification: the second is then not made.
    class HostChangeUpdater : private juce::AsyncUpdater
    {
    public:
        explicit HostChangeUpdater (Client& c) : client (c) { masterReference.getSharedPointer (this); }
        ~HostChangeUpdater() override { cancelPendingUpdate(); }

        void update (const ChangeDetails& details);
        void cancel() { cancelPendingUpdate(); }

    private:
        void handleAsyncUpdate() override;

        static constexpr int updateDisplayBit = 1 << 0, ioChangedBit = 1 << 1;

        Client& client;
        std::atomic<int> bits { 0 };

        JUCE_DECLARE_WEAK_REFERENCEABLE (HostChangeUpdater)
    };

    // Counted on the gate as a call into the host: the block's own calls (its questions, its MIDI)
    // as Caller::audio, which keeps no record on the audio thread.
    Vst2::VstIntPtr callHost (int opcode, int index, Vst2::VstIntPtr value, void* ptr, float opt,
                              core::HostCallGate::Caller caller = core::HostCallGate::Caller::control);

    // Vst2Client.cpp
    Vst2::VstIntPtr dispatch (int opcode, Arguments args);
    Vst2::VstIntPtr close();
    void end();
    float getParameter (int index) const;
    void setParameter (int index, float value);
    void setValueFromHost (juce::AudioProcessorParameter& parameter, float value);
    juce::String programNameThatFits (int index);
    Vst2::VstIntPtr getChunk (Arguments args);
    Vst2::VstIntPtr setChunk (Arguments args);
    bool releaseChunksHandedBefore (juce::uint32 time);
    bool getPinProperties (Vst2::VstPinProperties& properties, bool isInput, int index) const;
    Vst2::VstIntPtr getSpeakerArrangement (Arguments args);
    Vst2::VstIntPtr setSpeakerArrangement (Arguments args);
    Vst2::VstIntPtr canDo (Arguments args);
    Vst2::VstIntPtr vendorSpecific (Arguments args);
    Vst2::VstIntPtr parameterTextForHost (Arguments args);
    Vst2::VstIntPtr tailSize() const;
    Vst2::VstIntPtr setProcessPrecision (Arguments args);
    void findMaxTotalChannels (int& maxTotalIns, int& maxTotalOuts) const;
    bool hasSidechainsOrAuxiliaryBuses() const;
    void storeInitialDelay() noexcept;
    bool isProcessLevelOffline (core::HostCallGate::Caller caller = core::HostCallGate::Caller::control);

    // Vst2Processing.cpp
    void resume();
    void suspend();
    template <typename Switch>
    bool switchBlocks (Switch&& makeTheSwitch);
    bool isInsideOwnBlock() const noexcept;
    bool takeIntake (int taker) noexcept;
    void letIntakeGo() noexcept;
    void moveIntakeToBlock() noexcept;
    bool isBlockSizeServed (int size) const;
    Vst2::VstIntPtr takeHostEvents (Arguments args) noexcept;
    template <typename FloatType>
    void processReplacing (FloatType** inputs, FloatType** outputs, int numSamples, ScratchBuffers<FloatType>& scratch);
    template <typename FloatType>
    bool isPreparedFor (const ScratchBuffers<FloatType>& scratch, int numIn, int numOut) const noexcept;
    template <typename FloatType>
    void processInParts (FloatType** inputs, FloatType** outputs, int numSamples, int numIn, int numOut, bool isMidiEffect,
                         ScratchBuffers<FloatType>& scratch);
    template <typename FloatType>
    void processPart (FloatType** inputs, FloatType** outputs, int numSamples, int numIn, int numOut, bool isMidiEffect,
                      ScratchBuffers<FloatType>& scratch);
    template <typename FloatType>
    void prepareScratch (ScratchBuffers<FloatType>& scratch);
    void sendMidiOutput() noexcept;
    void updatePosition();
    void movePositionOn (PositionInfo& info, int frames) const;

    // Vst2Editor.cpp
    Vst2::VstIntPtr getEditorBounds (Arguments args);
    Vst2::VstIntPtr openEditor (Arguments args);
    Vst2::VstIntPtr closeEditor();
    Vst2::VstIntPtr editIdle();
    Vst2::VstIntPtr setContentScaleFactor (float scale);
    void setHasEditorFlag (bool hasEditor);
    void createEditor();
    void deleteEditor (bool canDeleteLaterIfModal);
    void timerCallback() override;
    friend class EditorHolder;

    // juce::AudioPlayHead
    juce::Optional<PositionInfo> getPosition() const override { return currentPosition; }

    // juce::AudioProcessorListener
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

    // juce::AudioProcessorParameter::Listener: the bypass parameter's.
    void parameterValueChanged (int, float newValue) override { isBypassed = newValue >= 0.5f; }
    void parameterGestureChanged (int, bool) override {}

    // The module's JUCE runtime outlives the instance.
    OrrinvaleClient::ModuleRuntime::Use runtime;

    InstanceSlot& slot;
    core::HostCallGate& gate;
    const Vst2::audioMasterCallback hostCallback;
    std::unique_ptr<juce::AudioProcessor> processor;
    // The processor's optional features the client asks for (AudioPluginInstanceExtended.h).
    AudioPluginInstanceExtendedShortProgramNames* const shortProgramNames;
    AudioPluginInstanceExtendedProcessSetup* const processSetup;
    AudioPluginInstanceExtendedDroppedMidi* const droppedMidi;

    juce::LegacyAudioParametersWrapper parameters;
    Vst2::AEffect& effect;

    // Set by effClose: the host hears nothing more, and editor calls under way find nothing to do
    // once they have their turn.
    std::atomic<bool> closed { false };

    double sampleRate = 44100.0;
    int blockSize = 1024;
    int maxNumInChannels = 0, maxNumOutChannels = 0;
    bool isProcessing = false, firstProcessCallback = true;
    std::atomic<bool> isBypassed { false };

    // The fence a switch holds blocks out with; whether blocks play (false, so silent, until the
    // first switch-on and from each switch on or off); the thread of the last block that began
    // playing.
    core::BlockFence blockFence;
    std::atomic<bool> switchedOn { false };
    // The block's calls into the host in flight: a close from inside them does not wait for them.
    std::atomic<int> blockCallsIntoHost { 0 };
    std::atomic<std::uint64_t> blockThread { 0 }; // platform::currentThreadIdentity

    // What the scratch channels were made for at resume (processInParts).
    int preparedBlockSize = 1, preparedInputs = 0, preparedOutputs = 0;
    ScratchBuffers<float> floatScratch;
    ScratchBuffers<double> doubleScratch;

    // The host's events as they come (the intake), which a block takes at its start; the block's
    // events: the host's, then the processor's output (an over-long block's are cut into its parts
    // by blockInParts). The intake belongs to whoever set `intakeTaker`.
    // A host's call that finds the intake taken sleeps on `intakeFreed` until the holder lets go.
    static constexpr int intakeFree = 0, intakeHost = 1, intakeBlock = 2;
    std::atomic<int> intakeTaker { intakeFree };
    platform::WakeSignal intakeFreed;
    juce::MidiBuffer intake, midiEvents;
    OrrinvaleClient::HostMidiEvents intakeAdded;
    OrrinvaleClient::BlockInParts blockInParts;
    OutgoingMidi outgoingMidi;
    juce::Optional<PositionInfo> currentPosition;

    // The chunks handed to the host, one per host thread: each stays until that thread's next
    // chunk call, or until the timer lets it go a while after (a host copies it at once), or the
    // instance goes. A restore handed one of them keeps it while it reads.
    struct HandedChunk
    {
        std::uint64_t thread = 0; // platform::currentThreadIdentity
        std::shared_ptr<const juce::MemoryBlock> block;
        juce::uint32 handedAt = 0;
    };
    juce::CriticalSection chunkLock;
    std::array<HandedChunk, maxHandedChunks> handedChunks;
    bool housekeeping = false;

    juce::HeapBlock<Vst2::VstSpeakerArrangement> inArrangement, outArrangement;

    std::unique_ptr<EditorHolder> editor;
    // The editor's window while in the host's, which effClose takes out without a turn (read and
    // written atomically).
    std::shared_ptr<const OrrinvaleClient::EmbeddedEditor::WindowInHost> shownIn;
    Vst2::ERect editorRect {};
    float editorScaleFactor = 1.0f;
    bool shouldDeleteEditor = false, deletingEditor = false;

    HostChangeUpdater hostChangeUpdater { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Client)
};
} // namespace OrrinvaleVST2
