#pragma once

#include "engine/EngineGlobals.h"
#include "engine/EngineSharedState.h"
#include "engine/KZH.h"
#include "engine/KalixArpeggiator.h"
#include "engine/KalixEditMaps.h"
#include "engine/KalixElement.h"
#include "engine/KalixVoice.h"
#include "engine/Modulation.h"
#include "content/KalixContent.h"
#include "content/KalixContentBank.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

class KalixEngineHost;
struct PatchRecord;

// A queued controller, pressure or bend message that plays at its offset within the block.
struct TimedMidiEvent
{
    int32_t offset = 0;
    uint8_t bytes[4] {};
};

// One active voice: which voice, which element, and its bookkeeping.
struct VoiceSlot
{
    int8_t voice = 0;
    int8_t element = 0;
    int8_t key = 0;
    uint8_t gateKey = 0;
    int32_t chokeGroup = 0;
    int32_t weight = 0;
    int32_t sequence = 0;
    float loudnessWeight = 1.0f;
};

// A voice start waiting for the audio thread (from the pending ring at the next block).
struct PendingNoteStart
{
    int32_t serial = 0, key = 0, cents = 0, velocity = 0;
    float gain = 0.0f;
    int32_t unison = 0, slot = 0, offset = 0, lineStart = 0;
};

// The synthesis engine: global parameters, 64 elements (sound layers and effect slots), two
// global LFOs, the controller map and the block renderer, which cuts host blocks at timed MIDI
// events and mixes through the content archive's ten stereo buses into the output.
//
// Threads: the engine takes no lock. One thread at a time owns it (the instrument hands it
// between the audio thread and the thread that loads patches at block boundaries); MIDI,
// voice steals and clears from other threads wait in the inbox for the next block. Nothing
// here allocates or locks while rendering.
class Kalix : public KZH
{
public:
    static constexpr int numGlobals = 252;
    static constexpr int numElements = 64;
    static constexpr int numVoices = 96;
    static constexpr int timedRingSize = 100;
    // A held key's age (samples since its note-on) stops growing here (about 22 s at 48 kHz), so
    // that a key held for hours cannot overflow it; readers only ask whether a key went down
    // moments ago.
    static constexpr int32_t heldAgeLimit = 1 << 20;

    // The host passes (content, 1, 0, null, itself). patch: a patch record, loaded when given.
    Kalix (KalixContent* content, int busLimit, uint64_t reserved, const PatchRecord* patch, KalixEngineHost* host);
    ~Kalix() override;

    // For a host's rate and block size. A rate or block size the instrument does not serve
    // (kalix::isServedSampleRate, kalix::isServedBlockSize) is refused: false, the rates stay as
    // they were, every voice ends and render mixes nothing until a served setup is prepared.
    bool prepare (double sampleRate, int maxBlockSize);
    // Every voice ends and render mixes nothing until a prepare succeeds: what a prepare that
    // threw (out of memory) leaves behind is never played.
    void unprepare();
    void setTempo (double bpm, double beatsPerSample, double barLength, double ppqPosition, double barStartPpq, int flags);
    bool render (float** outputs, int numSamples, double beatPosition);

    void requestContentUnload (int packedItemId) override;
    // Serves the unload requests no voice still plays and counts down the note guard after a
    // patch load. Runs on whichever thread owns the engine at the time (never concurrently
    // with render); it frees nothing: served requests wait for freeServedUnloadRequests.
    void serviceUnloadRequests();
    // Frees the records of served unload requests (one thread at a time; may run while another
    // thread renders or serves).
    void freeServedUnloadRequests();
    // Unload requests not served yet: the engine's holder, or the thread that frees served ones.
    bool hasUnservedUnloadRequests() const noexcept
    {
        return unloadHead.load (std::memory_order_acquire)->next.load (std::memory_order_acquire) != nullptr;
    }
    // Served requests freeServedUnloadRequests has still to free; its thread only.
    bool hasServedUnloadRequests() const noexcept { return unloadRetired != unloadHead.load (std::memory_order_acquire); }

    // MIDI entry: an optional 0x70, hi, lo prefix gives the sample offset hi × 128 + lo.
    void handleMidiMessage (const uint8_t* bytes, bool fromArpeggiator);
    void queueTimedMidiMessage (int sampleOffset, const uint8_t* bytes, int length) noexcept;

    void setParameter (int part, int index, float value);
    float getParameter (int part, int index) const;
    void getParameterText (int part, int index, char* out, float value);
    void getKnobParameterText (int part, int index, char* out, float value);
    const char* getKnobName (int global) const noexcept;

    void resetControllerMap (int model) noexcept;
    // Whether the engine reads MIDI controller cc (0-127) under `model`: through the model's
    // controller map or as one of the controllers applyController reads itself. Formats that must
    // name the controllers they take (VST3 hands them over as parameters) declare these.
    static bool readsController (int cc, int model) noexcept;
    int findFirstElement (int type, int effectIndex, bool includeMuted) const;
    int findLastElement (int type, int effectIndex, bool includeMuted) const;
    int findElementFromEnd (int type, int n, bool includeMuted) const;
    void resolveElementSelector (int selector, int row, int targets[24]) const;
    void recallPhraseScene (int index);

    // The model a patch record selecting model 15 gets.
    void setFallbackModel (int m) noexcept { fallbackModel = m; }
    int getFallbackModel() const noexcept { return fallbackModel; }
    // How voices are shared and how many the stealer keeps free.
    void setVoicePolicy (int newPolyMode, int newStealHeadroom) noexcept
    {
        polyMode = newPolyMode;
        stealHeadroom = newStealHeadroom;
    }
    int getPolyMode() const noexcept { return polyMode; }
    int getStealHeadroom() const noexcept { return stealHeadroom; }
    // True from a guarded patch load until its content is in memory: notes are not played.
    bool isPatchLoadGuardActive() const noexcept { return patchLoadCountdown >= 0; }

    // The factory every element builds its effects with (the insert-effect suite's by default).
    void setEffectFactory (EffectFactoryFunction factory) noexcept;

    KalixElement* getElement (int i) const noexcept { return (i >= 0 && i < numElements) ? elements[i].get() : nullptr; }
    const EngineSharedState& getSharedState() const noexcept { return shared; }
    const int16_t* getControllerMap() const noexcept { return controllerMap; }
    const float* getLfoValues() const noexcept { return lfoValues.get(); }
    const LfoState& getGlobalLfo (int i) const noexcept { return lfos[i & 1]; }
    float getGlobalLfoRate (int i) const noexcept { return lfoRate[i & 1]; }

    //==========================================================================
    // Notes and voices (audio thread unless said otherwise).
    static constexpr int pendingRingSize = 64;

    void processPendingNotes();
    int allocateVoiceSlot (int element, int key);
    void startNote (int key, int cents, int velocity, float gain, int element, int slot, int unison, int offset, bool lineStart);
    void startVoice (int serial, int key, int cents, int velocity, float gain, int unison, int slot, int offset, bool lineStart);
    void releaseVoiceSlot (int slot);
    void removeVoiceSlot (int slot);
    void legatoRetrigger (int key, int cents, int velocity, int slot, int legatoMode, int offset);
    // Model 14: moves a line voice to a new key with a pitch glide toward glideTarget and a fade.
    void legatoGlide (int key, int cents, int velocity, int slot, float glideTarget);
    int countHeldKeysAboveSplit() const noexcept;
    // From the voice budget, on any thread: queued for the audio thread when another thread asks.
    void stealVoice (int levelClass, bool fast, int sequenceLimit);
    int voiceWeight (int element) const noexcept;
    // From the host's thread: queued for the audio thread.
    void clearVoices();
    void requestReleaseAll() noexcept { releaseAllRequested = true; }
    int monoPriorityKey (int element, int mode) const noexcept;
    const float* resolveModSource (int code, KalixVoice& voice) noexcept;
    float* resolveModDestination (int code, KalixVoice& voice) noexcept;
    // Each voice's loudness estimate (getNoteLoudness), from slot `from` on.
    void updateLoudness (int from = 0) noexcept;
    inline void updateSlotLoudness (VoiceSlot& s, const KalixVoice& v) noexcept; // KalixNotes.cpp, its only user

    // MIDI from a thread other than the audio thread: waits in the inbox ring and is dispatched
    // at the start of the next block. Returns false when the inbox is full (the message is dropped).
    bool postMidiMessage (const uint8_t* bytes, int length) noexcept;

    const VoiceSlot& getSlot (int i) const noexcept { return slots[(unsigned) i % (unsigned) numVoices]; }
    KalixVoice& getVoice (int i) noexcept { return voices[(unsigned) i % (unsigned) numVoices]; }
    int getHeldCount() const noexcept { return heldCount; }
    int getHeldKey (int i) const noexcept { return heldKeys[i & 127]; }
    int getHeldAge (int i) const noexcept
    {
        // Frames since the key went down, as a count grown by every rendered segment would read;
        // kept as the key's start on one clock so that no segment has to visit every held key.
        return (int) std::min<int64_t> (heldFrames - heldSince[i & 127], heldAgeLimit);
    }
    int getPendingCount() const noexcept { return pendingCount; }
    float getNoteLoudness (int sequence) const noexcept { return noteLoudness[(unsigned) sequence % (unsigned) numVoices]; }

    Arpeggiator& getArpeggiator() noexcept { return *arpeggiator; }

    // What the engine's state reads as from outside.
    int getModel() const noexcept { return model; }
    int getElementsInUse() const noexcept { return elementsInUse; }
    bool isMultiPartLayout() const noexcept { return multiPartLayout; }
    bool isLayoutModel16() const noexcept { return layoutModel16; }
    // Counts of host-visible parameter changes and of MIDI messages handled.
    int getChangeCount() const noexcept { return changeCount; }
    int getMidiCount() const noexcept { return midiCount; }
    int getPatchWord() const noexcept { return patchWord; }
    int getVoiceLimit() const noexcept { return voiceLimit; }
    int getActiveVoiceCount() const noexcept { return activeSlots; }
    int getTranspose() const noexcept { return transpose; }
    int getEffectReturnBus() const noexcept { return effectReturnBus; }
    int getKeyCurve (int key) const noexcept { return keyCurve[key & 127]; }
    float getArpStep (int step, int field) const noexcept
    {
        return arpSteps[step & 15][(unsigned) field % (unsigned) ArpeggiatorStepField::Count];
    }
    float getMasterTune() const noexcept { return masterTune; }
    float getBendSemitones() const noexcept { return bendSemitones; }
    float getPitchOffset() const noexcept { return pitchOffset; }
    float getMasterGain() const noexcept { return masterGain; }
    float getMasterGainTarget() const noexcept { return masterGainTarget; }
    double getBpm() const noexcept { return bpm; }
    double getBeatsPerSample() const noexcept { return beatsPerSample; }
    bool isIdle() const noexcept { return idle; }
    bool isSustainHeld() const noexcept { return sustain != 0; }
    float getExpression() const noexcept { return expression; }
    float getBreath() const noexcept { return breath; }
    const char* getPatchName() const noexcept { return patchName; }
    const char* getPatchText (int i) const noexcept { return patchTexts[i & 3]; }
    const char* getPatchKnobName (int knob) const noexcept { return knobNames[(unsigned) knob % 6u]; }

    // Voices of one element render in pairs where they can (the same sum as one after the other,
    // faster); off renders them one by one. Set before rendering, on the audio thread's side.
    void setVoicePairing (bool on) noexcept { voicePairing = on; }

    // The guard offset every effect element of the walk adds to the first frame, `count` times:
    // the sample that many adds, one by one, would leave.
    static float addGuardOffsets (float sample, int count) noexcept;

private:
    bool voicePairing = true;

    // Every voice and pending start ends, and the voice budget hears it: a prepare starts afresh.
    void endVoicesForPrepare();

    // Engine state: only the engine reads and writes it.
    int32_t fallbackModel = -1, polyMode = 0, stealHeadroom = 6;
    int32_t changeCount = 0, midiCount = 0, patchWord = 0;
    int32_t model = 0;
    bool multiPartLayout = false, layoutModel7 = false, layoutModel16 = false;
    int32_t elementsInUse = 52;
    float sampleRate = 44100.0f, invSampleRate = 1.0f / 44100.0f;
    float tickRate = 32.0f / 44100.0f, smoothRate = 10.0f / 44100.0f;
    float globals[256] {};
    int16_t keyCurve[128] {}, velocityCurve[128] {};

    float masterGainTarget = 0.0f, masterGain = 0.0f;
    float balance = 0.5f;
    float sendLevel[4] {};
    int32_t notesOff = 0, effectReturnBus = 0, busLimit = 1;
    int32_t voiceLimit = 96, transpose = 0, bendRangeUp = 0, bendRangeDown = 0;
    int32_t global3Mode = 0, lfoSyncFlags = 0, sustainDrop = 0;
    bool insertsFirst = false;
    float masterTune = 0.0f, bendSemitones = 0.0f, pitchOffset = 0.0f;
    float fxFeedTarget = 0.0f, fxFeed = 0.0f, fxFeedRate = 100.0f / 44100.0f;
    float knobModulation[6] {};
    double beatsPerSample = 120.0 / 60.0 / 44100.0, bpm = 120.0;
    int32_t activeSlots = 0;
    bool idle = false, releaseAllRequested = false;
    // An effect of this block rings on under a silent flag (a delay's echo not yet out): the
    // engine stays awake for it.
    bool effectRinging = false;
    int32_t patchLoadCountdown = -1;
    float outputGain = 2.0f;

    // Tunings: A and B (bank, item, key shift, loaded item), B with a depth.
    int32_t tuningBank[2] {}, tuningItem[2] { 128, 128 }, tuningShift[2] {};
    ContentDataHandle tuningData[2] {};
    float tuningDepthB = 0.0f;

    // Knob routing selections of the edit-map builders (globals 126-141).
    int32_t knobRouting[EngineGlobal::KnobRoutingSlots][2] {};
    float knobRoutingDepth[EngineGlobal::KnobRoutingSlots] {};

    // Arpeggiator settings as the arpeggiator reads them: globals 17-33 and its 16 steps.
    float arpSettings[Arpeggiator::numSettings] {};
    float arpSteps[Arpeggiator::numSteps][ArpeggiatorStepField::Count] {};

    // Controller values the renderer smooths per segment.
    float modWheel = 0.0f, modWheelSmoothed = 0.0f, pressure = 0.0f, pressureSmoothed = 0.0f;
    float breath = 0.0f, expression = 1.0f, portamento = 1.0e-8f, portamentoSmoothed = 1.0e-8f;
    float softPedal = 0.0f, pseudo128 = 0.0f, pseudo129 = 0.0f, modWheelCopy = 0.0f, bend = 0.0f;
    int32_t sustain = 0;

    char knobNames[6][17] {};

public:
    //==============================================================================
    // Patches (KalixPatch.cpp) and edit maps (KalixEditMaps.cpp).
    static constexpr int maxEditMapEntries = 70;
    static constexpr int firstEditParameter = 256;

    // Null unloads the patch. False only for a record that is refused (magic, version, or a
    // size or count the record cannot hold); a refused record leaves the engine's sound as it was.
    bool loadPatch (const PatchRecord* record, bool guardNotes);
    // 0 patch name; -9, -10, -7, -8 patch texts 1-4; -6 to -1 knob names 1-6; 1-64 element names.
    void setNameField (int which, const char* text);
    void setContentFlag (bool unloadFirst);

    void setEditParameter (int index, float value);
    // out must hold 128 characters; "-" for an index outside the map or an entry without targets.
    void getEditParameterText (int index, char* out, float value);
    // The entry of edit parameter index (256 + entry), or null outside the map.
    const EditMapEntry* getEditMapEntry (int index) const noexcept;
    int getEditMapCount() const noexcept { return editMapCount; }
    void clearEditMap() noexcept;
    void buildEditMap();

private:
    char patchName[33] {};
    char patchTexts[4][129] {};
    int32_t lastPhraseEntry = 0;

    // Every builder clears the map, builds its entries and sets the count.
    void buildEditMapModel101();
    void buildEditMapKnobs (int textFormat);
    void buildEditMapModel7();
    void buildEditMapModel11();
    void buildEditMapModel12();
    void buildEditMapModel14();
    void buildEditMapModel16();
    void buildEditMapModel100();
    void buildEditMapModel102();
    void buildEditMapModel103();
    int findEditMapSampleElement() const;

    EditMapEntry editMap[maxEditMapEntries] {};
    int32_t editMapCount = 0;

    void applyGlobal (int index, float v);
    // The groups of applyGlobal: true when the global is the group's.
    bool applyVoicingGlobal (int index, float v);
    bool applyPitchGlobal (int index, float v);
    bool applyMixGlobal (int index, float v);
    bool applyModulationGlobal (int index, float v);
    bool applyKnobRoutingGlobal (int index, float v);
    bool applyArpeggiatorGlobal (int index, float v);
    void applyVoiceLimit (float v);
    void applyModel (float v);
    void writeGlobalText (int index, char* out, float v);
    // The groups of writeGlobalText: true when the global is the group's.
    bool writeVoicingText (int index, char* out, float v);
    bool writePitchText (int index, char* out, float v);
    bool writeMixText (int index, char* out, float v);
    bool writeModulationText (int index, char* out, float v);
    bool writeArpeggiatorText (int index, char* out, float v);
    void renderSegment (float** outputs, int n, double beat, int offset);
    void renderSegmentChunk (float** outputs, int n, double beat, int offset);
    void tickGlobalLfos (int n) noexcept;
    void processElement (int e, int n, double beat, char& silent, bool& quiet, bool afterVoices) noexcept;
    // Every effect of a block runs through here, which notes one whose tail still rings.
    void runEffect (KFX& fx, float* bus, int n, double beat, char& silent) noexcept;
    void runTailEffect (int e, float* bus, int n, double beat, char& silent) noexcept;
    void scaleBus0 (int n) noexcept;
    void markBusWritten (int bus, int n) noexcept;
    // The layout order of the element walk and the element searches.
    int nextInWalk (int e) const noexcept;
    // Only effect elements do anything in the block's walk, and most of those (no effect
    // running, no output) only add the guard offset: the effect elements in walk order, each
    // marked when it only adds the offset. Rebuilt when the layout or an element's type, mute,
    // output or effect changes, so a block reads only the elements that run or send.
    void rebuildEffectWalk() noexcept;
    int8_t walkEffects[numElements] {};
    // How many entries from this one on only add the guard offset (0: this one runs).
    int8_t walkGuardRun[numElements] {};
    int32_t walkEffectCount = 0;
    uint32_t walkVersion = 0;
    bool walkStale = true;
    void updateLfoRate (int lfo) noexcept;
    void applyKnob (int knob, float v);
    void applyController (int controller, int value);
    void updateMasterTune() noexcept;
    void updateRangeValue();
    void changeTuning (int which, int bank, int item);
    void selectPhrase (float v);
    bool elementMatches (int e, int type, int effectIndex, bool includeMuted, bool checkEffect) const;

    // The parts of startVoice, in the order it runs them.
    void resetVoiceReader (KalixVoice& v) noexcept;
    void restartGlobalLfos() noexcept;
    void startVoiceLfo (KalixVoice& v, const KalixElement& el) noexcept;
    void setVoiceKeyPitch (KalixVoice& v, int key, int cents) noexcept;
    int voiceStartDelay (const KalixVoice& v, int offset) noexcept;
    void setVoicePitchOffset (KalixVoice& v, int cents, float spread) noexcept;
    void setVoiceFilterAndLevel (KalixVoice& v, int unison, float spread, bool lineStart) noexcept;
    void setVoiceModulationSlots (KalixVoice& v);
    bool setVoiceGenerator (KalixVoice& v, int transposedKey, int velocityIn, bool lineStart);
    void addPreAttackImpulse (KalixVoice& v) noexcept;
    void startLineGlide (KalixVoice& v, int velocityIn) noexcept;

    void noteOn (int key, int velocity, int cents, int offset, bool fromArpeggiator);
    // A model-14 note that continues the sounding line: the velocity it plays with and the pitch
    // it glides from.
    struct LineContinuation
    {
        bool active = false, originValid = false;
        float origin = -200.0f;
        int velocity = 0;
    };
    // The parts of noteOn.
    void addHeldKey (int key, int offset) noexcept;
    void findLineContinuation (int key, int split, LineContinuation& lineNote) noexcept;
    void chokeVoices (int e, int key, int choke);
    void startMonoNote (int e, int key, int cents, int velocity, float gain, int offset);
    void startLineVoice (int e, int key, int cents, float gain, int offset, const LineContinuation& lineNote);
    void moveLineToKey (int key, int cents, int offset, int lineVel, int noteOnCount, int split);
    void noteOff (int key, int offset, bool fromArpeggiator);
    void applyBend (int lsb, int msb);
    int startElementVoice (int e, int key, int cents, int velocity, float gain, int unison, int offset, bool lineStart);
    void releaseSlotVoice (int slot, int offset);
    void pedalRelease();
    void allSoundOff();
    void allNotesOff();
    // Removes the voices that ended or rang out and updates every slot's loudness.
    void voiceHousekeeping();
    void refreshHighestKeyPitch() noexcept;
    void removeHeldKey (int key) noexcept;
    void fixPendingSlots (int from, int to) noexcept;
    void drainInbox();
    bool onAudioThread() const noexcept;
    void notifyBudget (int kind, int weight);
    bool itemInUse (int packedItemId) const noexcept;

    PendingNoteStart pendingStarts[pendingRingSize];
    int32_t pendingCount = 0, pendingRead = 0;
    bool startsPending = false;
    int32_t voiceStartSerial = 0;
    // Whether a voice may hold an older modulation stamp than its element: set by a voice start and
    // by a slot set up anew, cleared by a housekeeping pass that looked at every slot.
    bool modulationRefreshDue = true;
    uint32_t modulationSetupsSeen = 0;
    float elementWeight[numElements] {};
    float noteLoudness[numVoices] {};
    int32_t noteSequence = 0;
    int32_t heldCount = 0;
    uint8_t heldKeys[128] {};
    int64_t heldSince[128] {}; // on heldFrames, the frames of the segments rendered so far
    int64_t heldFrames = 0;
    uint8_t sortedHeldKeys[128] {};
    int32_t noteOnCounter = 0, legatoCounter = 0;
    // Model 14's single line: the last line key and velocity, whether a new line may form, and
    // whether chords keep it.
    int32_t lineKey = -1, lineVelocity = 100, lineArmed = 1, alwaysLegato = 0;
    std::unique_ptr<KalixVoice[]> voices;

    // Messages and requests from other threads: a bounded multi-producer ring that only the
    // audio thread drains. Kind 0 is a MIDI message, 1 a voice steal, 2 clear voices.
    struct InboxEntry
    {
        std::atomic<uint32_t> sequence { 0 };
        int32_t kind = 0, length = 0, a = 0, b = 0, c = 0;
        uint8_t bytes[8] {};
    };
    static constexpr int inboxSize = 256;
    InboxEntry inbox[inboxSize];
    std::atomic<uint32_t> inboxWrite { 0 };
    uint32_t inboxRead = 0;
    bool inboxReady = false;
    bool postToInbox (int kind, const uint8_t* bytes, int length, int a, int b, int c) noexcept;
    // The thread that last drained the inbox, by platform::currentThreadIdentity (0: none yet, when
    // any thread may play): a thread made after it ended takes its handle but not its identity.
    std::atomic<uint64_t> audioThreadIdentity { 0 };

    KalixContent* content;
    KalixEngineHost* host;
    EngineSharedState shared;

    std::unique_ptr<KalixElement> elements[numElements];
    int16_t controllerMap[128] {};
    static void fillControllerMap (int16_t (&map)[128], int forModel) noexcept;
    VoiceSlot slots[numVoices];

    LfoState lfos[2];
    std::unique_ptr<float[]> lfoValues;
    int lfoValueCount = 0;
    float lfoRate[2] {}, lfoPhase[2] {}, lfoCyclesPerBeat[2] {}, lfoSyncFactor[2] {};
    int32_t lfoShape[2] {}, lfoMode[2] {};

    float** busTable = nullptr;
    bool* busUsed = nullptr;
    int busFrames = 0;
    // Per bus, the leading frames that may hold samples since it was last cleared: a block clears
    // only those, so the buses no element feeds cost nothing. Bus 0 is cleared every block.
    int busDirtyFrames[KalixContent::numBuses] {};

    TimedMidiEvent timedEvents[timedRingSize];
    int32_t timedCount = 0, timedRead = 0;
    bool replayingTimedEvent = false;

    struct UnloadNode
    {
        int32_t packedItemId = 0;
        std::atomic<UnloadNode*> next { nullptr };
    };
    // Single producer (whoever changes a selection), single consumer (the engine's owner);
    // the tail is always an empty sentinel. Served records stay linked from unloadRetired up to
    // unloadHead until freeServedUnloadRequests frees them, so the consumer never frees.
    std::atomic<UnloadNode*> unloadHead { nullptr };
    UnloadNode* unloadTail = nullptr;
    UnloadNode* unloadRetired = nullptr;
    bool serveUnloadQueue (bool stopAtPlayingItem);

    void* phraseData[64] {};
    int32_t phraseBytes[64] {};
    int32_t phraseScene = 0;

    // The arpeggiator, and the phrase record it plays: usually phraseData[0], but a selected
    // phrase without events leaves the previous one playing, so its record stays alive here.
    std::unique_ptr<Arpeggiator> arpeggiator { new Arpeggiator() };
    void* arpPhraseRecord = nullptr;
    void handPhraseToArpeggiator (void* record, int32_t bytes);
    void releasePhraseRecord (void* record);

    Kalix (const Kalix&) = delete;
    Kalix& operator= (const Kalix&) = delete;
};
