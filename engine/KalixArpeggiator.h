#pragma once

#include "engine/EngineGlobals.h"
#include "engine/KalixPhrasePlayer.h"
#include "platform/CRand.h"

#include <atomic>
#include <cstdint>

// The engine's arpeggiator: it keeps the held chord and plays it back in time as its own stream
// of four-byte MIDI messages {status, data1, data2, data3}: note-ons (data3 a signed semitone
// offset), note-offs, all-notes-off, expression on stop and the step pseudo-controllers 128-130.
// The renderer asks samplesToNextEvent again and again and feeds each message back into the MIDI
// dispatch. Mode 9 plays a phrase from the content bank (KalixPhrasePlayer.cpp).
//
// Times are in beats (double). Audio thread only, except setParameter and setPhraseSource, which
// may also come from the host's automation thread: the phrase is handed over through a small
// lock-free mailbox and the all-notes-off of switching on is queued by the audio thread.
class Arpeggiator
{
public:
    struct Step
    {
        float note = 0.0f;                  // 0..1
        float velocityFactor = 0.0f;        // 0..2
        float gate = 0.0f;                  // 0..1
        int32_t controlA = 0, controlB = 0; // 0..126
    };

    struct ChordNote
    {
        uint8_t note = 0, velocity = 0, held = 0;
    };

    enum Mode
    {
        up = 0,
        down,
        upDown,
        asPlayed,
        random,
        stepSeq,
        randSeq,
        ctrlSeq,
        elemSeq,
        phraseMode
    };

    static constexpr int numSettings = ArpeggiatorSetting::Count;
    static constexpr int numSteps = EngineGlobal::ArpeggiatorSteps;
    static constexpr int maxChord = 16;
    static constexpr int ringSize = 32;

    Arpeggiator();

    void prepare (float sampleRate);
    // index: an ArpeggiatorSetting.
    void setParameter (int index, float v);
    // field: an ArpeggiatorStepField.
    void setStepValue (int step, int field, float v) noexcept;
    void setTempo (int flags, double bpm, double ppqPosition);

    // message: status byte first (no offset prefix). True when the message was consumed.
    bool filterMidiMessage (const uint8_t* message);
    // The controllers filterMidiMessage reads, on the first MIDI channel only: the sustain pedal
    // and the two that stop every note.
    static bool readsController (int cc) noexcept { return cc == 64 || cc == 120 || cc == 123; }
    // The samples to render before *message is due; numSamples when nothing is due within the
    // span. A due event that carries no message (a tied note) writes status 0.
    int samplesToNextEvent (int numSamples, double beatPosition, uint32_t* message);

    // Hands over a phrase record (the content item, bytes long) that the arpeggiator takes at its
    // next call; null record: no phrase. steps, when given, become the step table. The record must
    // stay alive until the arpeggiator's next call, which takes over the newest record before it
    // reads any (a record replaced before that call is never read again).
    void setPhraseSource (const Step* steps, const void* record, int32_t bytes) noexcept;

    // The generator its random patterns and phrase chances draw from: the engine's, so that they
    // follow the engine's input alone. Kept; null is the arpeggiator's own.
    void setRandomSource (platform::CRand* source) noexcept { randomNumbers = source != nullptr ? source : &ownRandomNumbers; }

    bool isRunning() const noexcept { return running; }
    int getMode() const noexcept { return mode; }
    float getSetting (int index) const noexcept { return params[(unsigned) index % numSettings]; }
    const Step& getStep (int i) const noexcept { return steps[(unsigned) i % numSteps]; }
    int getChordCount() const noexcept { return chordCount; }
    const ChordNote& getSortedNote (int i) const noexcept { return sorted[(unsigned) i % maxChord]; }
    const ChordNote& getPlayedNote (int i) const noexcept { return played[(unsigned) i % maxChord]; }
    int getSoundingCount() const noexcept { return soundingCount; }
    int getSoundingNote (int i) const noexcept { return soundingNote[(soundingHead + i) % ringSize]; }
    double getSoundingOffTime (int i) const noexcept { return offTime[(soundingHead + i) % ringSize]; }
    double getBeatsPerStep() const noexcept { return beatsPerStep; }
    double getPosition() const noexcept { return position; }
    const PhraseView& getPhrase() const noexcept { return phrase; }
    bool hasPhrase() const noexcept { return phrase.record != nullptr; }
    int getChordPointer() const noexcept { return chordPointer; }
    int getDoubling() const noexcept { return doubling; }
    int getOctaveShift() const noexcept { return octaveShift; }

    // Pure helpers of the phrase player, public for the tests.
    static int phraseVelocity (bool channel16, int eventVelocity, int chordVelocity) noexcept;
    bool phraseChance (bool channel16, int chordVelocity, int eventVelocity) const noexcept;
    double phraseSwingOffset (double time) const noexcept;
    int scaleShift (int note) const noexcept;

private:
    platform::CRand ownRandomNumbers;
    platform::CRand* randomNumbers = &ownRandomNumbers;
    Step steps[numSteps];
    float params[numSettings] {};

    bool on = false, hold = false, running = false, compactRequest = false, sustainDown = false, stopRequest = false;
    int32_t mode = 0, octaves = 1, patternLength = 0, triggerMode = 0, transpose = 0, splitNote = 0, spareNote = 0, scaleRoot = 12;
    float beatsPerStep = 0.0f, gateBeats = 0.0f, swing = 0.0f;

    int32_t chordCount = 0;
    bool hasReleased = false;
    ChordNote played[maxChord], sorted[maxChord];

    uint8_t soundingNote[ringSize] {};
    double offTime[ringSize] {};
    int32_t soundingCount = 0, soundingHead = 0;

    uint8_t out[ringSize][4] {};
    int32_t outCount = 0, outRead = 0;

    float sampleRate = 44100.0f;
    double position = 0.0, samplesPerBeat = 22050.0, beatsPerSample = 1.0 / 22050.0;

    const Step* stepTable = nullptr;
    PhraseView phrase;

    double nextEventTime = 0.0;
    int32_t stepIndex = 0;
    bool noteOffNext = false;
    uint8_t lastNote = 255;
    uint8_t lastNotePerVoice[maxChord] {};
    double prevEventTime = 0.0, patternStart = 0.0;
    float deferredSwing = -1.0f;
    double pendingStepTime = -1.0;

    // Phrase player.
    bool flushAtLoop = false, transportPlaying = false, passThrough = false;
    int32_t chordPointer = 0, octaveShift = 0;
    int8_t pattern[4] {};
    int8_t patternCounter[3] {};
    bool patternActive = false;
    int32_t patternSelector = 0, doubling = 0;
    bool pingPongDown = false;
    float timeScale = 1.0f;

    // The phrase mailbox: a sequence counter that is odd while a writer fills the fields; the
    // audio thread takes a complete, new hand-over and never waits.
    std::atomic<uint32_t> mailboxSerial { 0 };
    std::atomic<const void*> mailboxRecord { nullptr };
    std::atomic<int32_t> mailboxBytes { 0 };
    std::atomic<const Step*> mailboxSteps { nullptr };
    uint32_t takenSerial = 0;
    std::atomic<bool> allNotesOffRequest { false };

    void applySetting (int index, float v);
    void changeRate (double oldBeats, double newBeats);
    void compactChord() noexcept;
    void addChordNote (int note, int velocity) noexcept;
    void removeChordNote (int note, bool keep) noexcept;
    void startPattern();
    void clearPhrasePattern() noexcept;

    bool queue (int status, int data1, int data2, int data3) noexcept;
    bool give (uint32_t* message) noexcept;
    void queueNoteOffForOldest() noexcept;
    bool isSounding (int note) const noexcept;
    bool addSounding (int note, double off) noexcept;
    void extendSounding (int note, double by) noexcept;
    void sortSoundingNotes() noexcept;
    int noteInRange (int note) const noexcept;
    void queueStepControllers (int j) noexcept;
    bool playNote (int note, int velocity, int data3, double off) noexcept;
    void generateStep();
    double nextStepTime();

    // Phrase player (KalixPhrasePlayer.cpp).
    void takeOverPendingPhrase() noexcept;
    double phraseStartOffset() const noexcept;
    double nextPhraseTime() noexcept;
    void playPhraseEvent();
    void emitPhraseNote (int eventIndex, int note, bool applyScale, int velocity) noexcept;
    void chordCommand (int command, int data2, bool channel16, int eventIndex) noexcept;
    // The kinds of chord command (c: the chord's size): octave shift and doubling, pointer moves
    // and patterns (true when the command was one), and notes played from the chord.
    bool applyShiftCommand (int command, int data2) noexcept;
    bool moveChordPointer (int command, int c) noexcept;
    void choosePattern (int selector, int c) noexcept;
    void playChordCommand (int command, int c, int data2, bool channel16, int eventIndex) noexcept;
    void playChordNote (int x, bool channel16, int data2, int eventIndex) noexcept;
    void phraseChordChanged() noexcept;
    void advancePhraseLoop() noexcept;

    Arpeggiator (const Arpeggiator&) = delete;
    Arpeggiator& operator= (const Arpeggiator&) = delete;
};
