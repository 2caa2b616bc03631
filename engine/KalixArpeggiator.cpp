/*
 * Turns the keys being held into a timed stream of MIDI messages, with all timing kept in beats.
 * filterMidiMessage maintains the chord, in played and in sorted order, and starts the pattern.
 * samplesToNextEvent is then called again and again: it says how many samples pass before the next
 * message, has generateStep play a step or ends the oldest sounding note, and hands out at most
 * one message per call from a small output ring. A setting or key-up that ends the pattern only
 * raises stopRequest, which samplesToNextEvent acts on. prepare and setTempo supply the conversion
 * between beats and samples.
 */
#include "engine/KalixArpeggiator.h"

#include "helpers/KalixHelpers.h"
#include "platform/CRand.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace as = ArpeggiatorSetting;

namespace
{
// Beats per step of the tempo-sync divisions 0 (8/4) to 20 (1/64).
const float divisionBeats[21] = { 8.0f,  7.0f,        6.0f, 5.0f,   4.0f,        3.0f,  8.0f / 3.0f, 2.0f,        1.5f,   4.0f / 3.0f, 1.0f,
                                  0.75f, 2.0f / 3.0f, 0.5f, 0.375f, 1.0f / 3.0f, 0.25f, 0.1875f,     1.0f / 6.0f, 0.125f, 0.0625f };

// Defaults of globals 17-33 as the arpeggiator starts with them.
const float settingDefaults[Arpeggiator::numSettings] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.55f, 0.5f, 0.0f,
                                                          1.0f, 1.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f,  0.0f };

// A stepped setting with choices 0..steps.
int stepped (float v, int steps) noexcept
{
    // The extra 0.9 gives the top choice a nearly full share of the range: with steps = 3, v = 0.8
    // gives 3.12 and v = 1 gives 3.9, both choice 3. A switch (steps = 1) turns on only from about
    // 0.53, so 0.5 still reads as off. The clamp catches values outside 0 to 1.
    const int a = kalix::truncToInt ((double) (v * ((float) steps + 0.9f)));
    return a < 0 ? 0 : (a > steps ? steps : a);
}

int positiveMod (int a, int m) noexcept
{
    // The remainder in C++ takes the sign of a, so -1 % 12 is -1; adding m gives the 11 that
    // pitch-class arithmetic needs.
    const int r = a % m;
    return r < 0 ? r + m : r;
}
} // namespace

//==============================================================================
Arpeggiator::Arpeggiator()
{
    std::memcpy (params, settingDefaults, sizeof (params));
    // Derived from the defaults at once: an arpeggiator used before prepare would otherwise have
    // steps of zero beats and never get past its first event.
    for (int i = 0; i < numSettings; ++i)
        applySetting (i, params[i]);
    stepTable = steps;
    std::fill (std::begin (lastNotePerVoice), std::end (lastNotePerVoice), (uint8_t) 255);
}

void Arpeggiator::prepare (float rate)
{
    if (kalix::isServedSampleRate (rate))
    {
        // The tempo stays; the sample rate it is counted in changes.
        const double bpm = (double) sampleRate * 60.0 / samplesPerBeat;
        // The tempo had to be worked out with the old rate first: 22050 samples per beat at 44100
        // Hz is 120 bpm, which at 48000 Hz becomes 24000 samples per beat.
        sampleRate = rate;
        samplesPerBeat = (double) sampleRate * 60.0 / bpm;
        beatsPerSample = 1.0 / samplesPerBeat;
    }
    // Cleared before the settings are applied again: while running, Rate would move scheduled
    // events through changeRate and Swing would be deferred instead of taking effect now.
    running = false;
    for (int i = 0; i < numSettings; ++i)
        applySetting (i, params[i]);
    running = false;
    chordCount = 0;
    hasReleased = false;
}

void Arpeggiator::setParameter (int index, float v)
{
    if (index < 0 || index >= numSettings)
        return;
    params[index] = v;
    applySetting (index, v);
}

void Arpeggiator::applySetting (int index, float v)
{
    switch (index)
    {
        case as::On:
        {
            const bool nowOn = stepped (v, 1) != 0;
            if (nowOn && ! on)
                allNotesOffRequest.store (true, std::memory_order_release); // sent by the audio thread
            else if (! nowOn && on)
            {
                // The chord is emptied here, but notes already started still need their note-offs;
                // the stop request makes samplesToNextEvent send them.
                stopRequest = true;
                chordCount = 0;
                hasReleased = false;
            }
            on = nowOn;
            break;
        }
        case as::Hold:
        {
            const bool nowHold = stepped (v, 1) != 0;
            if (hold && ! nowHold)
                compactRequest = true;
            hold = nowHold;
            break;
        }
        case as::Mode:
            mode = stepped (v, 15);
            // A phrase mode without a loaded, non-empty phrase has nothing to play, so a running
            // pattern is ended rather than left to step through nothing.
            if (running && mode >= phraseMode && (phrase.record == nullptr || phrase.count == 0))
                stopRequest = true;
            break;
        case as::Octaves: octaves = stepped (v, 3) + 1; break;
        case as::PatternLength: patternLength = stepped (v, 16); break;
        case as::TriggerMode: triggerMode = stepped (v, 7); break;
        case as::Rate:
        {
            const int a = std::clamp (kalix::syncDivisionIndex (v), 0, 20);
            const float newBeats = divisionBeats[a];
            // Only a running pattern has scheduled times to move, and changeRate needs both the
            // old and the new step length, so it runs before beatsPerStep is overwritten. An
            // unchanged division leaves the grid alone.
            if (running && beatsPerStep > 0.0f && newBeats != beatsPerStep)
                changeRate (beatsPerStep, newBeats);
            beatsPerStep = newBeats;
            timeScale = 4.0f * newBeats;
            // The extra 0.001 beat makes a full gate outlast its step. With 0.25-beat steps and
            // Gate at 1, the note ends at 0.251, after the next step at 0.25, so a repeated note
            // is still sounding and can be tied; without it the note-off would come first.
            gateBeats = newBeats * params[as::Gate] + 0.001f;
            break;
        }
        case as::Gate: gateBeats = v * beatsPerStep + 0.001f; break;
        case as::Swing:
            // While running, the new swing waits in deferredSwing until nextStepTime reaches an
            // odd step, so both gaps of a pair use the same amount.
            if (running)
                deferredSwing = v;
            else
                swing = v;
            break;
        case as::Transpose: transpose = stepped (v, 48) - 24; break;
        case as::SplitNote: splitNote = stepped (v, 128); break;
        case as::SpareNote: spareNote = stepped (v, 128); break;
        case as::ScaleRoot:
        {
            const int a = stepped (v, 12);
            // Choice 0 switches the scale correction off, stored as 12; choices 1 to 12 become
            // roots 0 to 11.
            scaleRoot = a >= 1 ? a - 1 : 12;
            break;
        }
        default: break; // the phrase selection and the spares are only stored
    }
}

void Arpeggiator::setStepValue (int step, int field, float v) noexcept
{
    if (step < 0 || step >= numSteps)
        return;
    Step& s = steps[step];
    switch (field)
    {
        case ArpeggiatorStepField::Note: s.note = v; break;
        // 0.5 leaves the played velocity as it is, 1 doubles it and 0 silences the step.
        case ArpeggiatorStepField::Velocity: s.velocityFactor = 2.0f * v; break;
        case ArpeggiatorStepField::Gate: s.gate = v; break;
        case ArpeggiatorStepField::ControlA: s.controlA = kalix::truncToInt ((double) (v * 126.9f)); break;
        case ArpeggiatorStepField::ControlB: s.controlB = kalix::truncToInt ((double) (v * 126.9f)); break;
        default: break;
    }
}

void Arpeggiator::changeRate (double b0, double b1)
{
    if (mode >= phraseMode)
    {
        // Keep the loop's phase: the time already played scales with the rate.
        patternStart = nextEventTime - (nextEventTime - patternStart) * b1 / b0;
        return;
    }
    // The next step lands on the new grid, at least half an old step ahead, keeping the
    // even/odd (swing) phase of the pattern.
    const double d = position - patternStart;
    if (! std::isfinite (d))
        return;
    // Rounds down to a pair of new steps, because swing repeats every two steps. With b0 = 0.5, b1
    // = 0.25, d = 1.3 and an even step, r starts at 1.0; the target is 1.55, so two pairs of 0.5
    // are added and the step lands at 2.0.
    double r = d - std::fmod (d, 2.0 * b1);
    if (stepIndex & 1)
        r += b1 * (1.0 + (double) swing / 3.0);
    const double target = d + 0.5 * b0;
    if (r < target)
        r += std::ceil ((target - r) / (2.0 * b1)) * 2.0 * b1;
    // Catches rounding in the division above that leaves r just short of the target; the count
    // bounds the loop.
    for (int guard = 0; r < target && guard < 4; ++guard)
        r += 2.0 * b1;
    const double t = patternStart + r;
    if (noteOffNext)
    {
        // A note-off comes before the step, so the step's new time is parked for nextStepTime. If
        // the note-off was due after that time, it is pulled 0.05 beat ahead of the step to keep
        // the order.
        pendingStepTime = t;
        if (nextEventTime > t)
            nextEventTime = t - 0.05;
    }
    else
        nextEventTime = prevEventTime = t;
}

void Arpeggiator::setTempo (int flags, double bpm, double ppqPosition)
{
    // A zero or non-finite tempo would leave samplesPerBeat unusable for every later conversion,
    // so the previous tempo stays. A bad position further down still lets the new tempo through.
    if (! std::isfinite (bpm) || bpm <= 0.0)
        return;
    samplesPerBeat = (double) sampleRate * 60.0 / bpm;
    beatsPerSample = 1.0 / samplesPerBeat;
    transportPlaying = (flags & 1) != 0;
    if (! std::isfinite (ppqPosition))
        return;

    // Bit 2 stops the pattern in any case, bit 4 only when hold is on. Otherwise, bit 4 or 8
    // together with the playing bit counts as a jump.
    if ((flags & 2) != 0 || ((flags & 4) != 0 && hold))
        stopRequest = true;
    else if ((flags & 1) != 0 && (flags & 12) != 0)
    {
        // A jump of the transport: everything timed moves with it.
        const double shift = ppqPosition - position;
        // With position 4.0 and a new position of 8.0, an event due at 4.25 moves to 8.25 and
        // keeps its distance. The off times of sounding notes must move as well, or those notes
        // would end far too early or too late.
        position += shift;
        nextEventTime += shift;
        prevEventTime += shift;
        patternStart += shift;
        for (int i = 0; i < soundingCount; ++i)
            offTime[(soundingHead + i) % ringSize] += shift;
    }
    else
        position = ppqPosition;
}

void Arpeggiator::setPhraseSource (const Step* stepSource, const void* record, int32_t bytes) noexcept
{
    // Sequence lock: odd while the fields are written; the reader takes only a stable, new state.
    const uint32_t serial = mailboxSerial.load (std::memory_order_relaxed);
    mailboxSerial.store (serial + 1, std::memory_order_relaxed);
    // The fence keeps the field stores below from being seen ahead of the odd serial, and the
    // final release store publishes them before the even one. This holds for one writer at a time;
    // two would disturb each other's serial.
    std::atomic_thread_fence (std::memory_order_release);
    mailboxSteps.store (stepSource, std::memory_order_relaxed);
    mailboxRecord.store (record, std::memory_order_relaxed);
    mailboxBytes.store (bytes, std::memory_order_relaxed);
    mailboxSerial.store (serial + 2, std::memory_order_release);
}

//==============================================================================
// The chord.

void Arpeggiator::compactChord() noexcept
{
    // Both lists are filtered in place; the write index never passes the read index.
    // removeChordNote marks a note in both, so the counts agree, and the smaller one is taken
    // because a single chordCount serves both lists.
    int n = 0;
    for (int i = 0; i < chordCount; ++i)
        if (played[i].held != 0)
            played[n++] = played[i];
    int m = 0;
    for (int i = 0; i < chordCount; ++i)
        if (sorted[i].held != 0)
            sorted[m++] = sorted[i];
    chordCount = std::min (n, m);
    hasReleased = false;
}

void Arpeggiator::addChordNote (int note, int velocity) noexcept
{
    if (chordCount >= maxChord)
        return;
    // Notes kept only by hold or the pedal give way as soon as a new key goes down, so a latched
    // chord is replaced, not added to. It also lets a released key be pressed again without being
    // taken for a duplicate below.
    if (hasReleased)
        compactChord();
    int at = 0;
    while (at < chordCount && sorted[at].note < note)
        ++at;
    if (at < chordCount && sorted[at].note == note)
        return;
    for (int i = chordCount; i > at; --i)
        sorted[i] = sorted[i - 1];
    const ChordNote entry { (uint8_t) note, (uint8_t) velocity, 1 };
    sorted[at] = entry;
    played[chordCount] = entry;
    ++chordCount;
}

void Arpeggiator::removeChordNote (int note, bool keep) noexcept
{
    auto removeFrom = [this, note, keep] (ChordNote* list)
    {
        for (int i = 0; i < chordCount; ++i)
        {
            if (list[i].note != note)
                continue;
            if (keep)
            {
                // The entry stays in the chord and goes on playing; hasReleased tells addChordNote
                // that there is something to drop.
                list[i].held = 0;
                hasReleased = true;
            }
            else
                for (int j = i; j + 1 < chordCount; ++j)
                    list[j] = list[j + 1];
            return true;
        }
        return false;
    };
    // The note leaves both lists, but they share chordCount, so it is lowered once and only after
    // both were searched with the old count.
    const bool found = removeFrom (played);
    removeFrom (sorted);
    if (! keep && found)
        --chordCount;
}

//==============================================================================
bool Arpeggiator::filterMidiMessage (const uint8_t* message)
{
    // The result is true when the arpeggiator takes the message for itself and false when the
    // message should go on as ordinary MIDI.
    if (message == nullptr)
        return false;
    const int status = message[0];
    if (status != 0x80 && status != 0x90 && status != 0xB0)
        return false;
    takeOverPendingPhrase(); // before anything can read the phrase the engine may be replacing

    const int data1 = message[1] & 0x7F;
    const int data2 = message[2] & 0x7F;

    if (status == 0xB0)
    {
        if (data1 == 64)
        {
            if (! on || mode == ctrlSeq)
                return false;
            if (data2 > 63)
            {
                sustainDown = true;
                return true;
            }
            sustainDown = false;
            if (running)
                compactRequest = true;
            return false;
        }
        if (data1 == 120 || data1 == 123)
        {
            stopRequest = true;
            chordCount = 0;
            hasReleased = false;
        }
        return false;
    }

    if (status == 0x90 && data2 > 0)
    {
        if (! on)
            return false;
        if (mode == elemSeq && data1 < splitNote)
            return false;

        addChordNote (data1, data2);
        // In this mode the first key of a chord restarts the step table from step 0; clearing
        // running forces startPattern below.
        if (mode == ctrlSeq && chordCount == 1)
            running = false;
        if (mode == phraseMode)
            phraseChordChanged();

        // A key that arrives before a requested stop was carried out restarts the pattern, and
        // startPattern withdraws the stop. Notes still sounding then end at their own off times.
        // With triggerMode 1, each new key restarts the pattern.
        if (stopRequest || ! running || triggerMode == 1)
        {
            const bool missing = (mode >= phraseMode && phrase.record == nullptr) || (mode >= stepSeq && stepTable == nullptr);
            if (missing)
                return true;
            startPattern();
        }
        return ! (mode == ctrlSeq || (mode == phraseMode && passThrough));
    }

    // Note-off (or a note-on with velocity 0), whether on or not.
    const bool keep = hold || sustainDown;
    // Done even when the arpeggiator is off, so that no key stays in the chord after its release.
    removeChordNote (data1, keep);
    if (mode == phraseMode && ! hold && chordCount > 0)
        phraseChordChanged();
    if (chordCount == 0)
        stopRequest = true;
    // The same conditions as for the note-on, so that a note and its note-off take the same route.
    return on && mode != ctrlSeq && ! (mode == elemSeq && data1 < splitNote) && ! (mode == phraseMode && passThrough);
}

void Arpeggiator::startPattern()
{
    running = true;
    stopRequest = false;
    stepIndex = 0;
    // The first step lies 0.001 beat ahead of the current position, about 22 samples at 120 bpm
    // and 44100 Hz.
    const double t0 = position + 0.001;
    nextEventTime = patternStart = t0;
    if (mode >= phraseMode && triggerMode <= 1)
        nextEventTime = t0 + phraseStartOffset();
    if (triggerMode == 2 && transportPlaying)
    {
        const double r = std::fmod (position, mode >= phraseMode ? 0.25 : (double) beatsPerStep);
        if (std::isfinite (r))
        {
            nextEventTime = t0 + r + (mode >= phraseMode ? phraseStartOffset() : 0.0);
            patternStart = t0 + r;
        }
    }
    prevEventTime = nextEventTime;
    noteOffNext = false;
    // 255 is no MIDI note, so the first step cannot match it and starts a new note instead of
    // tying to one from the previous run.
    lastNote = 255;
    std::fill (std::begin (lastNotePerVoice), std::end (lastNotePerVoice), (uint8_t) 255);
    pendingStepTime = -1.0;
    clearPhrasePattern();
}

//==============================================================================
// Output and sounding rings. Both hold 32 entries; a full ring drops the newest entry, and a note
// is only started when both its note-on and its sounding entry fit, so no note is left without
// its note-off.

bool Arpeggiator::queue (int status, int data1, int data2, int data3) noexcept
{
    if (outCount >= ringSize)
        return false;
    uint8_t* m = out[(outRead + outCount) % ringSize];
    m[0] = (uint8_t) status;
    m[1] = (uint8_t) data1;
    m[2] = (uint8_t) data2;
    m[3] = (uint8_t) data3;
    ++outCount;
    return true;
}

bool Arpeggiator::give (uint32_t* message) noexcept
{
    if (outCount <= 0)
        return false;
    // The four bytes are copied in the order queue wrote them, status first. With a null pointer
    // the message is still removed from the ring.
    if (message != nullptr)
        std::memcpy (message, out[outRead], 4);
    outRead = (outRead + 1) % ringSize;
    --outCount;
    return true;
}

void Arpeggiator::queueNoteOffForOldest() noexcept
{
    if (soundingCount <= 0)
        return;
    if (! queue (0x80, soundingNote[soundingHead], 0, 0))
        return; // keep the note: its note-off goes out once the ring has room
    soundingHead = (soundingHead + 1) % ringSize;
    --soundingCount;
}

bool Arpeggiator::isSounding (int note) const noexcept
{
    for (int i = 0; i < soundingCount; ++i)
        if (soundingNote[(soundingHead + i) % ringSize] == note)
            return true;
    return false;
}

bool Arpeggiator::addSounding (int note, double off) noexcept
{
    if (soundingCount >= ringSize)
        return false;
    const int at = (soundingHead + soundingCount) % ringSize;
    soundingNote[at] = (uint8_t) note;
    offTime[at] = off;
    ++soundingCount;
    return true;
}

void Arpeggiator::extendSounding (int note, double by) noexcept
{
    // Searched from the newest entry back, since the same note may be in the ring twice and the
    // tie belongs to the latest start.
    for (int i = soundingCount - 1; i >= 0; --i)
    {
        const int at = (soundingHead + i) % ringSize;
        if (soundingNote[at] == note)
        {
            offTime[at] += by;
            return;
        }
    }
}

void Arpeggiator::sortSoundingNotes() noexcept
{
    // samplesToNextEvent looks only at the head of the ring for the next note-off, so the entries
    // must be in order of their end times. The sorted copy is written back from index 0, which
    // also undoes any wrap-around.
    uint8_t notes[ringSize];
    double times[ringSize];
    const int n = soundingCount;
    for (int i = 0; i < n; ++i)
    {
        const int at = (soundingHead + i) % ringSize;
        // Insertion sort: stable, so notes ending together keep their start order.
        int j = i;
        while (j > 0 && times[j - 1] > offTime[at])
        {
            times[j] = times[j - 1];
            notes[j] = notes[j - 1];
            --j;
        }
        times[j] = offTime[at];
        notes[j] = soundingNote[at];
    }
    soundingHead = 0;
    for (int i = 0; i < n; ++i)
    {
        soundingNote[i] = notes[i];
        offTime[i] = times[i];
    }
}

bool Arpeggiator::playNote (int note, int velocity, int data3, double off) noexcept
{
    // Both rings are checked before either is written, so the two calls below cannot fail halfway.
    if (soundingCount >= ringSize || outCount >= ringSize)
        return false;
    queue (0x90, note, velocity, data3);
    addSounding (note, off);
    return true;
}

int Arpeggiator::scaleShift (int note) const noexcept
{
    if (scaleRoot == 12)
        return note;
    // Distances 1, 3, 6, 8 and 10 from the root lie outside the major scale and move up a
    // semitone: with root 0, note 61 becomes 62.
    switch (positiveMod (note - scaleRoot, 12))
    {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10: return note + 1;
        default: return note;
    }
}

int Arpeggiator::noteInRange (int note) const noexcept
{
    // Moves by whole octaves, so the pitch class survives: 128 becomes 116, and 1 becomes 13.
    if (note < 2)
        note = 2 + positiveMod (note - 2, 12);
    else if (note > 127)
        note = 116 + positiveMod (note - 116, 12);
    return note;
}

void Arpeggiator::queueStepControllers (int j) noexcept
{
    const Step& s = stepTable[j & 15];
    // Controller numbers 128 to 130 lie above MIDI's 0 to 127, so they cannot be confused with a
    // controller sent by a keyboard. The step index goes out ahead of the step's two values.
    queue (0xB0, 130, j, 0);
    queue (0xB0, 128, std::clamp (s.controlA, 0, 127), 0);
    queue (0xB0, 129, std::clamp (s.controlB, 0, 127), 0);
}

//==============================================================================
void Arpeggiator::generateStep()
{
    if (mode >= phraseMode)
    {
        if (mode == phraseMode)
            playPhraseEvent();
        return;
    }

    const int k = stepIndex;
    const int c = std::clamp (chordCount, 0, maxChord);
    // Both bounds protect the divisions below: c is used only when above 0, and o is at least 1.
    const int o = std::max (1, octaves);
    const double swingSign = (k & 1) ? -1.0 : 1.0;
    if (stepTable == nullptr)
        stepTable = steps;

    int j = -1;
    // The note-order modes send step controllers only when a pattern length is set; the sequence
    // modes send them on each step, even when the chord is empty.
    if (mode <= random)
        j = patternLength != 0 ? k % patternLength : -1;
    else if (mode == randSeq)
        j = randomNumbers->next() % (patternLength != 0 ? patternLength : 16);
    else
        j = k % 16;
    if (j >= 0)
        queueStepControllers (j);

    // A note with its range and, unless told otherwise, the scale correction; a corrected note
    // that leaves the MIDI range goes down an octave.
    auto finalNote = [this] (int note, bool applyScale)
    {
        note = noteInRange (note);
        if (applyScale && scaleRoot != 12)
        {
            // With root 6, note 127 is one semitone above the root and would become 128, so it
            // ends up at 116.
            note = scaleShift (note);
            if (note > 127)
                note -= 12;
        }
        return note;
    };
    auto stepVelocity = [] (int chordVelocity, float factor)
    {
        int v = kalix::truncToInt ((double) ((float) chordVelocity * factor));
        v = std::min (v, 127);
        // Only a factor of exactly 0 may give velocity 0, because MIDI reads such a note-on as a
        // note-off; any other small product is raised to 1.
        if (v < 1)
            v = factor == 0.0f ? 0 : 1;
        return v;
    };

    if (c > 0)
    {
        switch (mode)
        {
            case up:
            case down:
            case upDown:
            case asPlayed:
            case random:
            {
                const ChordNote* entry = nullptr;
                int octave = 0;
                switch (mode)
                {
                    case up:
                        // The chord is walked once per octave: with three notes and two octaves, k
                        // = 4 gives the second note, one octave up.
                        entry = &sorted[k % c];
                        octave = (k / c) % o;
                        break;
                    case down:
                        entry = &sorted[c - 1 - (k % c)];
                        octave = o - 1 - ((k / c) % o);
                        break;
                    case upDown:
                    {
                        // One cycle goes up and back without repeating the ends: three notes in
                        // one octave give p = 4 and the order 0, 1, 2, 1. A single note would give
                        // p = 0, hence the lower bound of 1.
                        const int p = std::max (1, 2 * c * o - 2);
                        int i = k % p;
                        if (i >= c * o)
                            i = p - i;
                        entry = &sorted[i % c];
                        octave = (i / c) % o;
                        break;
                    }
                    case asPlayed:
                        entry = &played[k % c];
                        octave = (k / c) % o;
                        break;
                    default:
                        octave = randomNumbers->next() % o;
                        entry = &sorted[randomNumbers->next() % c];
                        break;
                }
                const int note = finalNote (entry->note + 12 * octave, true);
                // Even steps get longer notes and odd steps shorter ones, by the same share as the
                // gaps that nextStepTime makes, so the gate keeps its proportion under swing.
                const double length = gateBeats + swingSign * gateBeats / 3.0 * swing;
                // Being equal to the last note is not enough: if its note-off has already gone out
                // there is nothing to extend, and the step would stay silent.
                if (note != lastNote || ! isSounding (lastNote))
                    playNote (note, entry->velocity, 0, nextEventTime + length);
                else
                    extendSounding (note, length); // a repeated note is tied
                lastNote = (uint8_t) note;
                break;
            }
            case stepSeq:
            case randSeq:
            {
                const Step& s = stepTable[(mode == stepSeq ? k % 16 : j) & 15];
                // A step gate of 0.5 leaves the Gate setting as it is: with Gate at 0.8 the note
                // lasts 0.8 of a step. The product is capped at one step, plus the margin that
                // allows ties.
                const double l = std::min (1.0, 2.0 * s.gate * params[as::Gate]) * beatsPerStep + 0.001;
                const double length = l + swingSign * l / 3.0 * swing;
                // The stored step note covers -24 to +24 semitones with 0.5 in the middle: 0.5 ×
                // 48 gives 24, which the -24 cancels, leaving just the transpose setting.
                const int offset = transpose - 24 + kalix::truncToInt (s.note * 48.0 + 0.5);
                for (int i = 0; i < c; ++i)
                {
                    const int note = finalNote (offset + played[i].note, true);
                    const int velocity = stepVelocity (played[i].velocity, s.velocityFactor);
                    if (note != lastNotePerVoice[i] || ! isSounding (lastNotePerVoice[i]))
                        playNote (note, velocity, 0, nextEventTime + length);
                    else
                        extendSounding (note, length);
                    lastNotePerVoice[i] = (uint8_t) note;
                }
                break;
            }
            case elemSeq:
            {
                const Step& s = stepTable[k % 16];
                // Here the step picks the note, from 35 to 51, and the chord does not; the scale
                // correction is left out so that the choice stays exact.
                const int note = finalNote (kalix::truncToInt (s.note * 16.0 + 0.5) + 35, false);
                const double length = gateBeats + swingSign * gateBeats / 3.0 * swing;
                for (int i = 0; i < c; ++i)
                {
                    const int velocity = stepVelocity (played[i].velocity, s.velocityFactor);
                    // The played key travels as a signed distance from note 60 in the fourth byte:
                    // key 72 without transpose gives 12, key 48 gives -12, stored as 244.
                    const int shift = std::clamp (transpose + played[i].note - 60, -128, 127);
                    playNote (note, velocity, (int) (uint8_t) (int8_t) shift, nextEventTime + length);
                }
                break;
            }
            default: break; // "Ctrl Seq": only the step controllers; the held notes sound themselves
        }
    }

    ++stepIndex;
    // Wrapping also restarts the walk through the chord: three notes with a pattern length of 4
    // play 0, 1, 2, 0 and then begin again at 0.
    if (patternLength != 0 && stepIndex >= patternLength)
        stepIndex = 0;
}

double Arpeggiator::nextStepTime()
{
    if (mode >= phraseMode)
        return nextPhraseTime();
    double t = prevEventTime + beatsPerStep;
    // stepIndex already points to the coming step. With 0.25-beat steps and swing 0.6, the gap
    // before an odd step is 0.3 and before an even one 0.2, so each pair still lasts 0.5 beats and
    // the grid does not drift.
    const bool odd = (stepIndex & 1) != 0;
    if (odd && deferredSwing >= 0.0f)
    {
        swing = deferredSwing;
        deferredSwing = -1.0f;
    }
    // A time parked by changeRate replaces the regular one. It is kept through any note-offs in
    // between and cleared once the step itself is scheduled.
    if (pendingStepTime > 0.0)
        t = pendingStepTime;
    else
        t += (odd ? 1.0 : -1.0) * beatsPerStep / 3.0 * swing;
    return t;
}

int Arpeggiator::samplesToNextEvent (int n, double beatPosition, uint32_t* message)
{
    if (message != nullptr)
        *message = 0;
    takeOverPendingPhrase();
    if (allNotesOffRequest.exchange (false, std::memory_order_acq_rel))
        queue (0xB0, 123, 0, 0);

    // The caller's position replaces the one advanced at the end of the last call; that advance
    // matters to startPattern and setTempo when they run between calls.
    position = beatPosition;
    if (outCount > 0)
    {
        give (message);
        return 0;
    }
    if (! running)
    {
        position += n * beatsPerSample;
        return n;
    }
    if (compactRequest)
    {
        compactRequest = false;
        // Comes before the stop check, so that a chord emptied here ends the pattern within the
        // same call.
        compactChord();
        if (chordCount == 0)
            stopRequest = true;
    }
    if (stopRequest)
    {
        running = false;
        stopRequest = false;
        bool noteOffQueued = false;
        while (soundingCount > 0)
        {
            // The output ring is empty at this point, since a waiting message would have returned
            // above, and it is as large as the sounding ring, so every note-off fits.
            queue (0x80, soundingNote[soundingHead], 0, 0);
            soundingHead = (soundingHead + 1) % ringSize;
            --soundingCount;
            noteOffQueued = true;
        }
        soundingHead = 0;
        queue (0xB0, 11, 127, 0);
        octaveShift = 0;
        if (noteOffQueued)
        {
            give (message);
            return 0;
        }
        return n;
    }

    // Whole samples to the event; an event at or past the span's end waits for the next call.
    // A millionth of a sample of tolerance keeps the rounding of the beat arithmetic (which
    // depends on where the blocks were cut) from moving an event by a whole sample.
    const double x = (nextEventTime - position) * samplesPerBeat + 1.0e-6;
    // Written as a negation so that a NaN counts as no event. At 22050 samples per beat, an event
    // 0.01 beat ahead gives x = 220.5: a span of 128 returns 128, and the next call finds 92.5 and
    // returns 92.
    if (! (x < (double) n))
    {
        position += n * beatsPerSample;
        return n;
    }
    // An event that is already overdue plays at once, at offset 0.
    const int d = x > 0.0 ? (int) x : 0;

    if (noteOffNext)
        queueNoteOffForOldest();
    else
        generateStep();

    // Asked again after each note-off too: prevEventTime moves only when a step is scheduled, so
    // the answer stays the same step until the note-offs due before it are out. On a tie the
    // note-off goes first.
    double t = nextStepTime();
    if (soundingCount > 0 && t >= offTime[soundingHead])
    {
        noteOffNext = true;
        t = offTime[soundingHead];
    }
    else
    {
        pendingStepTime = -1.0;
        prevEventTime = t;
        noteOffNext = false;
    }
    nextEventTime = t;
    // A step may have queued several messages; the first goes out here and the rest at offset 0 on
    // the following calls. The message stays 0 when the step produced none.
    give (message);
    position += d * beatsPerSample;
    return d;
}
