// Mode 9 of the arpeggiator: phrases from the content bank, transposed onto the held chord, with
// the chord-command channels 15 and 16.

#include "engine/KalixPhrasePlayer.h"

#include "engine/KalixArpeggiator.h"
#include "platform/CRand.h"
#include "content/ContentBankFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fmt = ContentBankFormat;

// The second index is the selector behind commands '0' to '3', the third the selector's step
// counter. The values in each row stay below that row's chord size, so row 3 (four notes) goes no
// higher than 3. Lookups use (c - 1) % 10, so a chord of 11 notes falls back to the all-zero first
// row.
const int8_t chordPatternTable[10][4][4] = {
    { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } }, { { 0, 0, 0, 0 }, { 1, 1, 1, 1 }, { 1, 1, 1, 1 }, { 1, 1, 1, 1 } },
    { { 0, 0, 0, 0 }, { 1, 1, 1, 1 }, { 1, 1, 1, 1 }, { 2, 2, 2, 2 } }, { { 0, 0, 0, 0 }, { 1, 1, 1, 1 }, { 1, 2, 1, 2 }, { 3, 3, 3, 3 } },
    { { 0, 0, 0, 0 }, { 1, 1, 1, 1 }, { 1, 2, 1, 2 }, { 3, 4, 3, 4 } }, { { 0, 1, 0, 1 }, { 1, 1, 1, 1 }, { 2, 3, 2, 3 }, { 4, 5, 4, 5 } },
    { { 0, 1, 0, 1 }, { 1, 1, 1, 1 }, { 2, 3, 4, 3 }, { 5, 6, 5, 6 } }, { { 0, 1, 0, 1 }, { 1, 1, 1, 1 }, { 2, 3, 4, 3 }, { 5, 6, 7, 6 } },
    { { 0, 1, 2, 1 }, { 1, 2, 1, 2 }, { 3, 4, 5, 4 }, { 6, 7, 8, 7 } }, { { 0, 1, 2, 1 }, { 1, 2, 1, 2 }, { 3, 4, 5, 6 }, { 7, 8, 9, 8 } },
};

namespace
{
double readF64 (const uint8_t* p) noexcept
{
    // Built from two little-endian words, low word first, and copied by memcpy because p need not
    // be aligned for a double.
    const uint64_t bits = (uint64_t) fmt::readU32 (p) | ((uint64_t) fmt::readU32 (p + 4) << 32);
    double d;
    std::memcpy (&d, &bits, sizeof (d));
    return d;
}

// C++ gives the remainder the sign of a, so -1 % 4 is -1; adding m turns it into 3. m must be
// positive, which the callers ensure by returning early on an empty chord.
int positiveMod (int a, int m) noexcept
{
    const int r = a % m;
    return r < 0 ? r + m : r;
}

// Selectors 0 and 1 share the first counter.
int counterOfSelector (int selector) noexcept { return selector <= 1 ? 0 : std::min (selector - 1, 2); }
} // namespace

//==============================================================================
PhraseFormat::Event PhraseFormat::readEvent (const uint8_t* record, int index) noexcept
{
    // Nothing is checked against the record's size here. The index must be below the count that
    // fromRecord has settled.
    const uint8_t* p = record + eventsOffset + eventBytes * index;
    Event e;
    e.time = readF64 (p);
    e.length = readF64 (p + 8);
    e.status = p[16];
    e.data1 = p[17];
    e.data2 = p[18];
    e.passThrough = p[19];
    return e;
}

// The view points into the caller's bytes without copying them, so they must stay alive and
// unchanged for as long as the view is used.
PhraseView PhraseView::fromRecord (const void* recordIn, int32_t bytes) noexcept
{
    PhraseView v;
    v.record = static_cast<const uint8_t*> (recordIn);
    if (v.record == nullptr || bytes < PhraseFormat::headerBytes)
        return v; // a phrase item without events

    const float loop = fmt::readF32 (v.record + PhraseFormat::loopLengthOffset);
    int32_t count = fmt::readI32 (v.record + PhraseFormat::eventCountOffset);
    // The negated comparison also catches a NaN loop length. A count above the maximum empties the
    // phrase instead of being cut down to it.
    if (! (loop >= 0.0f) || count > PhraseFormat::maxEvents || count < 0)
        count = 0;
    // Only the events that lie inside the record.
    count = std::min (count, (bytes - PhraseFormat::eventsOffset) / PhraseFormat::eventBytes);
    // A loop without length would repeat its events without time passing.
    if (count > 0 && ! (std::isfinite (loop) && loop >= PhraseFormat::minLoopLength))
        count = 0;
    // One unusable event empties the whole phrase.
    for (int i = 0; i < count; ++i)
    {
        const auto e = PhraseFormat::readEvent (v.record, i);
        // Times before the loop start would lie in the past on every loop: the player would
        // replay them without time passing.
        if (! std::isfinite (e.time) || e.time < 0.0 || ! std::isfinite (e.length))
        {
            count = 0;
            break;
        }
    }
    v.count = count;
    v.loopLength = count > 0 ? (double) loop : 0.0;
    return v;
}

// An index outside the phrase reads as 0.0, so an empty phrase can be asked for a time without
// touching the record.
double PhraseView::time (int index) const noexcept { return (record != nullptr && index >= 0 && index < count) ? event (index).time : 0.0; }

double PhraseView::length (int index) const noexcept
{
    return (record != nullptr && index >= 0 && index < count) ? event (index).length : 0.0;
}

//==============================================================================
int Arpeggiator::phraseVelocity (bool channel16, int eventVelocity, int chordVelocity) noexcept
{
    if (channel16)
        return chordVelocity;
    // 64 is unity gain: an event at 100 over a chord note at 80 gives 100 * 80 / 64 = 125, and 127
    // over 127 would give 252, so it is capped.
    return std::min (127, eventVelocity * chordVelocity / 64);
}

bool Arpeggiator::phraseChance (bool channel16, int a, int b) const noexcept
{
    if (! channel16)
        return true;
    const double u = (double) randomNumbers->next() / 32767.0;
    if (a == 127 || b == 127)
        return u < 1.0;
    // a is the chord note's velocity and b the event's data2. With both at 64, g is about 0.496
    // and the chance about 0.504 * 0.754 = 0.38. A zero in either gives chance 0, unless the other
    // is 127.
    const double g = 1.0 - (double) a / 127.0;
    return u < ((double) b / 127.0) * (1.0 - g * g);
}

double Arpeggiator::phraseSwingOffset (double time) const noexcept
{
    // The delay is a triangle over each half unit: zero at 0 and 0.5, largest at 0.25. With swing
    // 0.6, time 0.25 moves by 0.05 and time 0.5 stays put.
    const double m = std::fmod (time, 0.5);
    return (double) swing * (m <= 0.25 ? m : 0.5 - m) / 3.0;
}

double Arpeggiator::phraseStartOffset() const noexcept { return phrase.count > 0 ? (double) timeScale * phrase.time (0) : 0.0; }

void Arpeggiator::clearPhrasePattern() noexcept
{
    chordPointer = 0;
    octaveShift = 0;
    std::memset (pattern, 0, sizeof (pattern));
    std::memset (patternCounter, 0, sizeof (patternCounter));
    patternActive = false;
    patternSelector = 0;
    doubling = 0;
    pingPongDown = false;
}

// The reading side of a sequence lock: an odd serial marks a hand-over in progress, and a serial
// that changes during the reads means the fields may not belong together. In both cases
// takenSerial stays as it was, so a later call tries again.
void Arpeggiator::takeOverPendingPhrase() noexcept
{
    const uint32_t serial = mailboxSerial.load (std::memory_order_acquire);
    if (serial == takenSerial || (serial & 1) != 0)
        return; // nothing new, or a hand-over being written: take it at a later call
    const Step* newSteps = mailboxSteps.load (std::memory_order_relaxed);
    const void* record = mailboxRecord.load (std::memory_order_relaxed);
    const int32_t bytes = mailboxBytes.load (std::memory_order_relaxed);
    // Keeps the three field loads ahead of the second look at the serial; without it a mixed set
    // of fields could pass the comparison.
    std::atomic_thread_fence (std::memory_order_acquire);
    if (mailboxSerial.load (std::memory_order_relaxed) != serial)
        return;
    takenSerial = serial;

    // A null step table keeps the current one, whereas a null record does replace the phrase, with
    // an empty one.
    if (newSteps != nullptr)
        stepTable = newSteps;
    phrase = PhraseView::fromRecord (record, bytes);
    passThrough = phrase.count > 0 && phrase.event (0).passThrough == 1;

    if (! running || mode < phraseMode)
        return;
    // Continue at the matching place of the new loop; the notes of the old one end at the next
    // note event.
    flushAtLoop = true;
    if (phrase.count == 0)
    {
        stepIndex = 0;
        return;
    }
    const double loopBeats = (double) timeScale * phrase.loopLength;
    double d = position - patternStart;
    if (! std::isfinite (d))
        d = 0.0;
    // With an 8-beat loop and d = 13, ceil (5 / 4) = 2 bars come off and d becomes 5. A loop
    // shorter than a bar can make d negative, which then matches the first event.
    if (d > loopBeats)
        d -= 4.0 * std::ceil ((d - loopBeats) / 4.0); // whole bars back into the loop
    for (int guard = 0; d > loopBeats && guard < 4; ++guard)
        d -= 4.0;
    for (int i = 0; i < phrase.count; ++i)
    {
        // The margin of 0.01 beats keeps an event that lies right at the current place from being
        // passed over.
        if ((double) timeScale * phrase.time (i) > d - 0.01)
        {
            nextEventTime = std::max (patternStart + (double) timeScale * phrase.time (i), position);
            stepIndex = i;
            return;
        }
    }
    // No event is left in this pass of the loop, so playing resumes with the first event of the
    // next pass.
    stepIndex = 0;
    patternStart += loopBeats;
    nextEventTime = patternStart + (double) timeScale * phrase.time (0);
}

double Arpeggiator::nextPhraseTime() noexcept
{
    // An empty phrase still yields a time, one beat after the last, so that the sequence keeps
    // advancing.
    if (phrase.record == nullptr || phrase.count == 0)
        return nextEventTime + 1.0;
    if (stepIndex >= phrase.count || stepIndex < 0)
        stepIndex = 0;
    // A negative value means no change is waiting, so 0 is a valid new swing. It has to be taken
    // over before the offset below is computed.
    if (deferredSwing >= 0.0f)
    {
        swing = deferredSwing;
        deferredSwing = -1.0f;
    }
    const double time = phrase.time (stepIndex);
    // Swing is added in phrase units, before scaling. Time 0.25 with swing 0.6, timeScale 2 and
    // patternStart 8 gives (0.25 + 0.05) * 2 + 8 = 8.6.
    return (time + phraseSwingOffset (time)) * (double) timeScale + patternStart;
}

void Arpeggiator::advancePhraseLoop() noexcept
{
    ++stepIndex;
    if (stepIndex <= phrase.count - 1)
        return;
    stepIndex = 0;
    const double loopBeats = (double) timeScale * phrase.loopLength;
    patternStart += loopBeats;
    // More than a whole loop behind (after a jump, or a much shorter phrase than the last): catch
    // up by whole loops instead of replaying every missed loop at once.
    const double behind = position - patternStart;
    // With 4-beat loops, patternStart 8 and position 21, behind is 13 and three whole loops are
    // added, giving 20. Whole loops keep the phrase in phase.
    if (loopBeats > 0.0 && behind > loopBeats)
        patternStart += std::floor (behind / loopBeats) * loopBeats;
}

void Arpeggiator::playPhraseEvent()
{
    if (phrase.record == nullptr || phrase.count == 0)
        return;
    const int k = std::clamp ((int) stepIndex, 0, phrase.count - 1);
    stepIndex = k;
    const auto e = phrase.event (k);

    if ((e.status & 0xF0) != 0x90)
    {
        // Anything but a note-on plays as it stands; a byte that is no status byte is skipped.
        if (e.status >= 0x80)
            queue (e.status, e.data1, e.data2, 0);
        advancePhraseLoop();
        return;
    }

    if (flushAtLoop)
    {
        flushAtLoop = false;
        while (soundingCount > 0)
        {
            // If the queue refuses a note-off, the remaining notes stay in the ring, so they are
            // not forgotten while still sounding.
            if (! queue (0x80, soundingNote[soundingHead], 0, 0))
                break;
            soundingHead = (soundingHead + 1) % ringSize;
            --soundingCount;
        }
    }

    // Doubling applies to the chord-command channels alone. It is cleared here and put back in the
    // last branch, so a note on another channel also cancels a doubling set earlier.
    const int d = doubling;
    doubling = 0;
    const int channel = e.status & 15;
    const int c = std::clamp (chordCount, 0, maxChord);
    const int data1 = e.data1, data2 = e.data2;

    if (channel <= 8)
    {
        // Note 60 in the phrase stands for the chord note itself: data1 67 over a held 48 plays
        // 55.
        for (int i = 0; i < c; ++i)
            emitPhraseNote (k, played[i].note + data1 - 60, true, std::min (127, data2 * played[i].velocity / 64));
    }
    else if (channel == 9)
    {
        // Drums: the note as it stands.
        const int velocity = c > 0 ? sorted[0].velocity : 0;
        emitPhraseNote (k, data1, false, std::min (127, data2 * velocity / 64));
    }
    else if (channel <= 13)
    {
        if (c > 0)
        {
            const ChordNote& n = channel == 10 ? sorted[0] : (channel == 11 ? sorted[c - 1] : (channel == 12 ? played[0] : played[c - 1]));
            emitPhraseNote (k, n.note + data1 - 60, true, std::min (127, data2 * n.velocity / 64));
        }
    }
    else
    {
        doubling = d;
        chordCommand (data1, data2, channel == 15, k);
    }
    advancePhraseLoop();
}

void Arpeggiator::emitPhraseNote (int eventIndex, int note, bool applyScale, int velocity) noexcept
{
    // The end gets its own swing offset instead of the start's, so a note that ends where the next
    // one begins still meets it after swing.
    const double end = phrase.time (eventIndex) + phrase.length (eventIndex);
    const double off = (end + phraseSwingOffset (end)) * (double) timeScale + patternStart;
    auto emit = [&] (int n)
    {
        // Kept inside the MIDI range like the other modes' notes (a byte would wrap).
        n = noteInRange (n);
        if (applyScale)
        {
            // The scale shift can push a note past 127; dropping an octave keeps its pitch class.
            n = scaleShift (n);
            if (n > 127)
                n -= 12;
        }
        if (playNote (n, std::clamp (velocity, 0, 127), 0, off))
            sortSoundingNotes();
    };
    emit (note);
    if (doubling != 0)
        emit (note + doubling);
}

void Arpeggiator::playChordNote (int x, bool channel16, int data2, int eventIndex) noexcept
{
    // The clamp protects the array, not the chord size; callers pass indices below the current
    // chord count.
    const ChordNote& n = sorted[std::clamp (x, 0, maxChord - 1)];
    emitPhraseNote (eventIndex, n.note + 12 * octaveShift, false, phraseVelocity (channel16, data2, n.velocity));
}

void Arpeggiator::chordCommand (int command, int data2, bool channel16, int eventIndex) noexcept
{
    // Octave and doubling commands come first because they must work even with no chord held.
    if (applyShiftCommand (command, data2))
        return;
    const int c = std::clamp (chordCount, 0, maxChord);
    if (c == 0)
    {
        chordPointer = 0; // no chord: nothing to point at or play
        return;
    }
    // The chord may have shrunk since the last command, and the moves below assume a pointer
    // inside it.
    chordPointer = std::clamp (chordPointer, 0, c - 1);
    if (! moveChordPointer (command, c))
        playChordCommand (command, c, data2, channel16, eventIndex);
}

bool Arpeggiator::applyShiftCommand (int command, int data2) noexcept
{
    switch (command)
    {
        case '6': octaveShift = std::min (octaveShift + 1, 1); return true;
        case '7': octaveShift = std::max (octaveShift - 1, -1); return true;
        // 64 is the centre: data2 71 doubles a fifth above (+7), and values outside 40 to 88 are
        // held at two octaves either way.
        case '8': doubling = data2 > 88 ? 24 : (data2 < 40 ? -24 : data2 - 64); return true;
        case '9': doubling = 0; return true;
        default: return false;
    }
}

bool Arpeggiator::moveChordPointer (int command, int c) noexcept
{
    const int h = c - 1;
    int& p = chordPointer;
    auto wrap = [c] (int x) { return positiveMod (x, c); };
    auto randomUnit = [this] { return (double) randomNumbers->next() / 32767.0; };

    switch (command)
    {
        case '$': p = 0; break;
        case '%': p = h < 1 ? h : 1; break;
        case '&': p = h; break;
        case '\'': p = std::max (h - 1, 0); break;
        case '(': p = wrap (p + 1); break;
        case ')': p = wrap (p + 2); break;
        case '*': p = wrap (p - 1); break;
        case '+': p = wrap (p - 2); break;
        case ',':
        case '-':
            // These moves skip the lowest index: with four notes, ',' from 3 wraps to 0 and lands
            // on 1. A one-note chord is brought back to 0 afterwards.
            p = wrap (p + (command == ',' ? 1 : 2));
            if (p == 0)
                p = 1;
            if (p > h)
                p = h;
            break;
        case '.':
        case '/':
            p = wrap (p - (command == '.' ? 1 : 2));
            if (p == 0)
                p = h;
            break;
        case '0':
        case '1':
        case '2':
        // Returns at once, since the common exit below would switch off the pattern just chosen.
        case '3': choosePattern (command - '0', c); return true;
        // Taking 0.1 off the count keeps the index in range even when the draw is 1.0: four notes
        // give at most (int) 3.9 = 3.
        case '4': p = std::clamp ((int) (randomUnit() * (c - 0.1)), 0, h); break;
        case '5': p = c == 1 ? 0 : std::clamp (1 + (int) (randomUnit() * (c - 1.1)), 0, h); break;
        case ':':
            // Bounces without repeating the end notes: three notes starting from 0 give 1, 2, 1,
            // 0, 1.
            if (! pingPongDown)
            {
                if (++p > h)
                {
                    p = std::max (h - 1, 0);
                    pingPongDown = true;
                }
            }
            else if (--p < 0)
            {
                p = h == 0 ? 0 : 1;
                pingPongDown = false;
            }
            break;
        default: return false;
    }
    // A pointer the phrase moves itself ends the chord pattern.
    patternActive = false;
    return true;
}

void Arpeggiator::choosePattern (int selector, int c) noexcept
{
    std::memcpy (pattern, chordPatternTable[(c - 1) % 10][selector], sizeof (pattern));
    patternSelector = selector;
    int8_t& counter = patternCounter[counterOfSelector (selector)];
    // The step is read before the counter moves on, so the counter always names the step to be
    // used next. Selectors 0 and 1 advance the same one, so switching between them continues the
    // cycle.
    chordPointer = std::clamp ((int) pattern[counter & 3], 0, c - 1);
    counter = (int8_t) ((counter + 1) % 4);
    patternActive = true;
    if (selector == 1 && chordPointer == 0 && c >= 2)
        chordPointer = 1;
}

void Arpeggiator::playChordCommand (int command, int c, int data2, bool channel16, int eventIndex) noexcept
{
    const int h = c - 1;
    const int p = chordPointer;
    auto wrap = [c] (int x) { return positiveMod (x, c); };

    // The chance is drawn once per command, from the pointed note's velocity.
    bool drawn = false, chance = true;
    // All notes of one command share a single draw, so a two-note or full-chord command sounds
    // complete or not at all.
    auto play = [&] (int x)
    {
        if (! drawn)
        {
            chance = phraseChance (channel16, sorted[p].velocity, data2);
            drawn = true;
        }
        if (chance)
            playChordNote (x, channel16, data2, eventIndex);
    };

    switch (command)
    {
        case '<':
        case '=': play (p); break;
        case '>':
        case '?':
            play (p);
            if (c >= 2)
                play (p + 1 > h ? 0 : p + 1);
            break;
        case '@':
        case 'A':
            play (p);
            if (c >= 2)
                play (wrap (p + 2));
            break;
        case 'B':
        case 'C':
        {
            play (p);
            if (c >= 2)
            {
                // The neighbour above wraps past the top but avoids index 0: with three notes and
                // the pointer at 2, the second note is index 1.
                const int q = p + 1 > h ? 0 : p + 1;
                play (q == 0 ? 1 : q);
            }
            break;
        }
        case 'D':
        case 'E':
        {
            play (p);
            if (c >= 2)
            {
                const int q = wrap (p + 2);
                play (q == 0 ? 1 : q);
            }
            break;
        }
        case 'F':
        case 'G':
            play (p);
            if (c >= 2 && p >= 1)
                play (0);
            break;
        case 'H':
        case 'I':
            play (p);
            if (c >= 2 && p < h)
                play (h);
            break;
        case 'J':
            for (int i = 0; i < c; ++i)
                play (i);
            break;
        case 'K':
            // Plays everything but index 0, except that a one-note chord still sounds its only
            // note.
            if (c == 1)
                play (0);
            else
                for (int i = 1; i < c; ++i)
                    play (i);
            break;
        case '_': play (h); break;
        default:
            // 84 is 'T', so 'T' plays index 0, 'U' index 1 and '^' index 10. An index the chord
            // does not have stays silent.
            if (command >= 'T' && command <= '^' && command - 84 < c)
                play (command - 84);
            break;
    }
}

void Arpeggiator::phraseChordChanged() noexcept
{
    const int c = std::clamp (chordCount, 0, maxChord);
    // Releasing the chord leaves pointer and pattern untouched, so the next chord picks up from
    // there.
    if (c == 0)
        return;
    const int h = c - 1;
    if (chordPointer > h)
        chordPointer = h;
    if (patternActive)
    {
        // The patterns depend on chord size, so the row is loaded again for the new one. The
        // counter is read but not advanced, because only a pattern command moves the cycle on.
        std::memcpy (pattern, chordPatternTable[(c - 1) % 10][patternSelector & 3], sizeof (pattern));
        chordPointer = std::clamp ((int) pattern[patternCounter[counterOfSelector (patternSelector)] & 3], 0, h);
    }
}
