// The engine's notes: held keys, note-on and note-off through the elements, voice slots with
// allocation and stealing, the pending ring of voice starts and the voice start itself.

#include "engine/ElementParameters.h"
#include "engine/EngineGlobals.h"
#include "engine/Kalix.h"

#include "engine/KalixEngineHost.h"
#include "helpers/KalixHelpers.h"
#include "engine/VoiceManageable.h"
#include "content/ContentBankFormat.h"
#include "content/KalixContent.h"
#include "platform/ThreadSlot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using kalix::truncToInt;

namespace ep = ElementParameter;

namespace
{
constexpr float lnTwelfth = kalix::lnTwelfth;

enum BudgetEvent
{
    budgetStarted,
    budgetEnded,
    budgetAllEnded
};

} // namespace

//==============================================================================
bool Kalix::onAudioThread() const noexcept
{
    // Until drainInbox has stored an identity the value is 0 and any caller counts as the audio
    // thread, so requests made before then act directly instead of being queued.
    const uint64_t h = audioThreadIdentity.load (std::memory_order_relaxed);
    return h == 0 || h == platform::currentThreadIdentity();
}

// A bounded ring that takes requests from several threads. An entry's sequence tells whose turn it
// is: equal to pos it is free for position pos, pos + 1 means filled, and drainInbox sets pos +
// inboxSize, which is the position that uses the same entry on the next lap. Returns false when
// the ring is full.
bool Kalix::postToInbox (int kind, const uint8_t* bytes, int length, int a, int b, int c) noexcept
{
    uint32_t pos = inboxWrite.load (std::memory_order_relaxed);
    for (;;)
    {
        InboxEntry& entry = inbox[pos % inboxSize];
        const uint32_t seq = entry.sequence.load (std::memory_order_acquire);
        // The signed difference keeps the comparison right when the 32-bit counters wrap: a
        // sequence of 0 against a position of 0xFFFFFFFF gives 1, not a huge negative distance.
        const int32_t diff = (int32_t) (seq - pos);
        if (diff == 0)
        {
            // Winning this exchange reserves the entry for this thread. A failed exchange,
            // spurious ones included, puts the current write position into pos, and the loop tries
            // again from there.
            if (inboxWrite.compare_exchange_weak (pos, pos + 1, std::memory_order_relaxed))
                break;
        }
        else if (diff < 0)
            return false; // full: the newest request is dropped
        else
            pos = inboxWrite.load (std::memory_order_relaxed);
    }
    // From here to the sequence store the entry belongs to this thread alone, which is why its
    // fields can be plain writes.
    InboxEntry& entry = inbox[pos % inboxSize];
    entry.kind = kind;
    entry.length = std::max (0, std::min (length, (int) sizeof (entry.bytes)));
    if (bytes != nullptr)
        std::memcpy (entry.bytes, bytes, (size_t) entry.length);
    entry.a = a;
    entry.b = b;
    entry.c = c;
    // The release store publishes the fields written above and pairs with the acquire load in
    // drainInbox. Moved any earlier, the reader could see a half-written entry.
    entry.sequence.store (pos + 1, std::memory_order_release);
    return true;
}

bool Kalix::postMidiMessage (const uint8_t* bytes, int length) noexcept
{
    if (bytes == nullptr || length <= 0)
        return false;
    return postToInbox (0, bytes, length, 0, 0, 0);
}

void Kalix::drainInbox()
{
    // The calling thread becomes the audio thread. This has to come before the loop: stealVoice
    // and clearVoices ask onAudioThread, and with another identity stored they would post
    // themselves back into the inbox instead of acting.
    audioThreadIdentity.store (platform::currentThreadIdentity(), std::memory_order_relaxed);
    // At most one ring's worth of entries per call, so threads that keep posting cannot hold the
    // audio thread in this loop.
    for (int guard = 0; guard < inboxSize; ++guard)
    {
        InboxEntry& entry = inbox[inboxRead % inboxSize];
        // Stops at an empty entry and also at one that is reserved but not yet published. Later
        // entries then wait too, which keeps requests in the order they were reserved.
        if (entry.sequence.load (std::memory_order_acquire) != inboxRead + 1)
            break;
        switch (entry.kind)
        {
            case 0:
            {
                // The zeroed buffer makes bytes past a short message's length read as 0.
                uint8_t message[8] {};
                std::memcpy (message, entry.bytes, (size_t) entry.length);
                handleMidiMessage (message, false);
                break;
            }
            case 1: stealVoice (entry.a, entry.b != 0, entry.c); break;
            case 2: clearVoices(); break;
            default: break;
        }
        // The entry is handed back after it has been handled, not before, since a writer may
        // refill it as soon as this store is visible.
        entry.sequence.store (inboxRead + inboxSize, std::memory_order_release);
        ++inboxRead;
    }
}

// Does nothing without a host or without a budget. The default case serves budgetAllEnded and
// ignores the weight. Starts and ends carry the slot's weight, so what is reported as ended
// matches what was reported as started.
void Kalix::notifyBudget (int kind, int weight)
{
    if (host == nullptr)
        return;
    VoiceManageable* budget = host->getVoiceBudget();
    if (budget == nullptr)
        return;
    switch (kind)
    {
        case budgetStarted: budget->listener.notify (&VoiceManageableListener::voiceStarted, budget, weight); break;
        case budgetEnded: budget->listener.notify (&VoiceManageableListener::voiceEnded, budget, weight); break;
        default: budget->listener.notify (&VoiceManageableListener::allVoicesEnded, budget); break;
    }
}

//==============================================================================
void Kalix::refreshHighestKeyPitch() noexcept
{
    // With no key held but the pedal down, the previous pitch is left standing. The -10 marker is
    // written when both keys and pedal are gone.
    if (heldCount > 0)
        shared.highestKeyPitch = (float) (sortedHeldKeys[heldCount - 1] + transpose) * lnTwelfth + pitchOffset;
    else if (sustain == 0)
        shared.highestKeyPitch = -10.0f;
}

// Held keys are kept twice: heldKeys in the order of pressing, with heldSince beside it, and
// sortedHeldKeys ascending. Both must hold the same set, as they share heldCount, so the gap is
// closed in both before the count drops. A key that is not listed changes nothing.
void Kalix::removeHeldKey (int key) noexcept
{
    for (int i = 0; i < heldCount; ++i)
    {
        if (heldKeys[i] != key)
            continue;
        for (int j = i; j + 1 < heldCount; ++j)
        {
            heldKeys[j] = heldKeys[j + 1];
            heldSince[j] = heldSince[j + 1];
        }
        for (int s = 0; s < heldCount; ++s)
            if (sortedHeldKeys[s] == key)
            {
                for (int j = s; j + 1 < heldCount; ++j)
                    sortedHeldKeys[j] = sortedHeldKeys[j + 1];
                break;
            }
        --heldCount;
        return;
    }
}

// Walks the held keys in the order the mode prefers and returns the first one that both the key
// curve and the element's key weights let sound, or -1. With 64, 60 and 67 pressed in that order,
// mode 2 tries 67, 64, 60; mode 3 tries 64, 60, 67; mode 4 tries 67, 60, 64; other modes try 60,
// 64, 67.
int Kalix::monoPriorityKey (int e, int mode) const noexcept
{
    const KalixElement& el = *elements[e & 63];
    auto playable = [this, &el] (int k) { return keyCurve[k & 127] != 0 && el.keyWeights[k & 127] != 0; };
    for (int i = 0; i < heldCount; ++i)
    {
        int k;
        switch (mode)
        {
            case 2: k = sortedHeldKeys[heldCount - 1 - i]; break;
            case 3: k = heldKeys[i]; break;
            case 4: k = heldKeys[heldCount - 1 - i]; break;
            default: k = sortedHeldKeys[i]; break;
        }
        if (playable (k))
            return k;
    }
    return -1;
}

// What one voice costs in the budget. The model is looked at before the element type, so an analog
// element costs 10 in model 12 but 33 in a model without a rule of its own. A wavetable voice
// costs 20 with one oscillator, 25 with two and 40 with five.
int Kalix::voiceWeight (int e) const noexcept
{
    const KalixElement& el = *elements[e & 63];
    if (model >= 11 && model <= 14)
        return 10;
    if (model == 16)
        return (el.pn[ep::FilterMode] == 1 || el.pn[ep::FilterMode] == 3) ? 10 : 9;
    switch (el.type)
    {
        case KalixElement::drawbarType:
        case KalixElement::fmType: return 25;
        case KalixElement::sampleType:
        case KalixElement::analogType: return 33;
        case KalixElement::wavetableType: return el.oscCount < 2 ? 20 : 5 * el.oscCount + 15;
        default: return 1;
    }
}

//==============================================================================
// Slot order: moving a slot from one position to another shifts those between and keeps every
// pending start pointing at its own slot.
void Kalix::fixPendingSlots (int from, int to) noexcept
{
    // Has to mirror moveSlot exactly. For a move from 5 to 2, a start queued for slot 5 now names
    // 2, and those for 2, 3 and 4 name 3, 4 and 5. Every moveSlot call is therefore followed by
    // this with the same two positions.
    for (int i = 0; i < pendingCount; ++i)
    {
        int32_t& s = pendingStarts[(pendingRead + i) % pendingRingSize].slot;
        if (s == from)
            s = to;
        else if (from < to && s > from && s <= to)
            --s;
        else if (to < from && s >= to && s < from)
            ++s;
    }
}

namespace
{
// The whole slot moves, its voice index included, so the voices themselves stay where they are and
// the slot array remains a permutation of them. The ranges overlap, hence memmove.
void moveSlot (VoiceSlot* slots, int from, int to) noexcept
{
    const VoiceSlot moving = slots[from];
    if (from < to)
        std::memmove (slots + from, slots + from + 1, sizeof (VoiceSlot) * (size_t) (to - from));
    else if (to < from)
        std::memmove (slots + to + 1, slots + to, sizeof (VoiceSlot) * (size_t) (from - to));
    slots[to] = moving;
}
} // namespace

// Finds a slot for a new voice of element e and returns its position, with the active slots kept
// in ascending element order. It surveys the active slots, then opens a new one, reuses a quiet
// released voice or steals by priority. The returned position holds until the next slot move; the
// voice to use is the one the slot names.
int Kalix::allocateVoiceSlot (int e, int key)
{
    const int n = activeSlots;
    auto placeSlot = [this] (int from, int element, int count)
    {
        // Leave the old place, then insert behind the last slot of an element not above ours.
        slots[from].element = (int8_t) element;
        // Slots after from slide down by one once it leaves, so a match behind it counts as i and
        // a match before it as i + 1. Elements 0, 0, 2 plus a new slot for element 1 at position 3
        // give to = 2, and the order becomes 0, 0, 1, 2.
        int to = 0;
        for (int i = 0; i < count; ++i)
            if (i != from && slots[i].element <= element)
                to = i < from ? i + 1 : i;
        moveSlot (slots, from, to);
        fixPendingSlots (from, to);
        return to;
    };
    auto openNew = [this, e, &placeSlot]()
    {
        // The slot just past the active ones already names an idle voice, because removeVoiceSlot
        // parks removed slots there.
        const int position = activeSlots;
        ++activeSlots;
        return placeSlot (position, e, activeSlots);
    };

    if (n == 0)
    {
        activeSlots = 1;
        slots[0].element = (int8_t) e;
        return 0;
    }

    int priority[numVoices];
    int countOfE = 0, sameKey = 0;
    float heldLevel = 0.0f;
    int quietE = -1, quietAll = -1;
    float quietELevel = 0.03f, quietAllLevel = 0.03f;

    for (int i = 0; i < n; ++i)
        if (slots[i].element == e && slots[i].key == key)
            ++sameKey;

    for (int i = 0; i < n; ++i)
    {
        const VoiceSlot& s = slots[i];
        const KalixVoice& v = voices[s.voice];
        // Lower numbers are stolen first. A voice waiting for its note-off (negative startDelay)
        // gets 2 less, so it goes earlier than a sounding one of equal standing.
        int p = elements[s.element]->pn[ep::Priority] - (v.startDelay < 0 ? 2 : 0);
        if (v.state == KalixVoice::freeState)
            p += 20;
        else if (v.state == KalixVoice::fastRelease)
            p += 10;
        else
        {
            // In models 11 and 13 the voices of the low-numbered elements are protected by 2 extra
            // points.
            if ((model == 11 && s.element < 6) || (model == 13 && s.element < 2))
                p += 2;
            // From three active voices on the same key of this element upwards, those repeats lose
            // 2 points and give way before other notes.
            if (sameKey > 2 && s.element == e && s.key == key)
                p -= 2;
            // Held means by a key or by the pedal, the latter marked by gateKey 255. With an
            // element priority of 5, a key-held voice scores 7, a pedal-held one 6 and a released
            // one 5, so released voices go first.
            const bool held = v.state != KalixVoice::releasing && s.gateKey != 0;
            if (held)
                p += s.gateKey == 255 ? 1 : 2;
            // For the new note's element this gathers the loudest held level and the quietest
            // voice that is no longer held. The quiet searches start at 0.03, so a released voice
            // at or above that level does not count as quiet.
            if (s.element == e)
            {
                ++countOfE;
                if (held)
                    heldLevel = std::max (heldLevel, v.ampLevel);
                else if (v.ampLevel < quietELevel)
                {
                    quietELevel = v.ampLevel;
                    quietE = i;
                }
            }
            if (! held && v.ampLevel < quietAllLevel)
            {
                quietAllLevel = v.ampLevel;
                quietAll = i;
            }
        }
        priority[i] = p;
    }

    auto chooseByPriority = [&] (bool onlyE)
    {
        int best = -1;
        for (int i = 0; i < n; ++i)
        {
            if (onlyE && slots[i].element != e)
                continue;
            const KalixVoice& v = voices[slots[i].voice];
            if (v.noteCounterValue >= noteOnCounter && v.state != KalixVoice::freeState)
                continue; // started or released by this very note-on
            // Among equal priorities the voice with the older note-on counter loses. If the new
            // note-on's own voices are all there is, best stays -1 and steal falls back to slot 0.
            if (best < 0 || priority[i] < priority[best]
                || (priority[i] == priority[best] && v.noteCounterValue < voices[slots[best].voice].noteCounterValue))
                best = i;
        }
        return best;
    };
    auto steal = [&] (int s)
    {
        const bool forced = s < 0; // no candidate: slot 0 is reused in place
        if (forced)
            s = 0;
        // While there are spare slots above the voice limit, the victim is released and keeps
        // fading in its own slot, and the new note gets another. Past that headroom the victim's
        // voice is taken over at once.
        if (! forced && n < stealHeadroom + voiceLimit && n < numVoices)
        {
            releaseVoiceSlot (s);
            return openNew();
        }
        // The old weight is reported as ended here because startElementVoice will report the new
        // one as started. Clearing noteId makes startVoice drop a start still queued for the old
        // note.
        notifyBudget (budgetEnded, slots[s].weight);
        voices[slots[s].voice].noteId = 0xFFFFFFFFu;
        return placeSlot (s, e, n);
    };

    const KalixElement& el = *elements[e];
    // The element may grow if it is below its voice limit and has no released voice quieter than a
    // hundredth of its loudest held one. With a held level of 1.0, a released voice at 0.005 fails
    // the test (0.01 is above 0.005) and is reused below, while one at 0.02 passes.
    const float quietEnd = quietE >= 0 ? quietELevel : 0.03f;
    if (countOfE < el.maxVoices && 0.01f * heldLevel <= quietEnd)
    {
        if (quietAll >= 0)
            return steal (quietAll);
        if (n < voiceLimit && n < numVoices)
            return openNew();
        return steal (chooseByPriority (false));
    }
    // The element is full or has a voice nobody would miss, so it first gives up its own quiet
    // voice, then any quiet voice, and last the one of its own that ranks lowest.
    if (quietE >= 0)
        return steal (quietE);
    if (quietAll >= 0)
        return steal (quietAll);
    return steal (chooseByPriority (true));
}

// Claims the slot and its voice for the note right away, but leaves the sound's setup to
// startVoice. That runs from processPendingNotes, or directly while a timed event is being
// replayed. The slot must already be placed by allocateVoiceSlot.
void Kalix::startNote (int key, int cents, int velocity, float gain, int e, int slot, int unison, int offset, bool lineStart)
{
    // The mask keeps the serial to 31 bits, so it can never equal 0xFFFFFFFF, the noteId of a
    // voice without a note.
    voiceStartSerial = (voiceStartSerial + 1) & 0x7FFFFFFF;
    VoiceSlot& s = slots[slot];
    KalixElement& el = *elements[e];
    s.element = (int8_t) e;
    s.chokeGroup = el.pn[ep::MuteCondition];
    s.key = (int8_t) key;
    s.gateKey = (uint8_t) key;

    KalixVoice& v = voices[s.voice];
    v.releaseKey = -1;
    v.releaseCountdown = 0;
    v.releaseFlag = 0;
    v.state = KalixVoice::gateHeld;
    v.lineStart = 0;
    v.glideOrigin = -200.0f;
    v.glideOriginValid = 0;
    v.repitchCountdown = -1;
    v.element = &el;
    modulationRefreshDue = true;
    v.velocityByte = velocity;
    v.noteCounterValue = noteOnCounter;
    // Full level until the real start. A stale low value would make allocateVoiceSlot take the
    // waiting voice for a quiet one if it were released, and voiceHousekeeping compares the same
    // field.
    v.ampLevel = 1.0f;
    v.noteId = (uint32_t) voiceStartSerial;
    v.startPending = 0;
    v.lineStart = lineStart ? 1 : 0;
    v.releaseGlideTarget = -200.0f;

    if (replayingTimedEvent)
    {
        startVoice (voiceStartSerial, key, cents, velocity, gain, unison, slot, offset, lineStart);
        return;
    }
    // There is room here because startElementVoice refuses a note when the ring is full, except
    // during a replay, which has already returned above.
    PendingNoteStart& p = pendingStarts[(pendingRead + pendingCount) % pendingRingSize];
    p.serial = voiceStartSerial;
    p.key = key;
    p.cents = cents;
    p.velocity = velocity;
    p.gain = gain;
    p.unison = unison;
    p.slot = slot;
    p.offset = offset;
    p.lineStart = lineStart ? 1 : 0;
    ++pendingCount;
    startsPending = true;
    v.startPending = 1;
}

void Kalix::releaseVoiceSlot (int slot) { releaseSlotVoice (slot, -1); }

// offset < 0: a release without note-off semantics (stealing, all notes off).
void Kalix::releaseSlotVoice (int slot, int offset)
{
    // Cleared even when the release itself is put off, so a second note-off for the same key no
    // longer finds this slot.
    VoiceSlot& s = slots[slot];
    s.gateKey = 0;
    KalixVoice& v = voices[s.voice];
    if (v.state == KalixVoice::freeState)
        return;

    if (v.startPending)
    {
        // A note-off later in the same block than its note-on still lets the note sound up to
        // the note-off; one at or before the start drops the start.
        int startOffset = -1;
        // The queue entry is matched by serial, not by slot, as entries of dropped notes may still
        // be in the ring.
        for (int i = 0; i < pendingCount; ++i)
        {
            const auto& p = pendingStarts[(pendingRead + i) % pendingRingSize];
            if ((uint32_t) p.serial == v.noteId)
                startOffset = p.offset;
        }
        // With a start at sample 100 and a note-off at 300, the countdown becomes 200, the
        // distance from the start and not from the beginning of the block.
        if (offset > 0 && startOffset >= 0 && offset > startOffset)
        {
            v.releaseKey = s.key;
            v.releaseFlag = 1;
            v.releaseCountdown = offset - startOffset;
            return;
        }
        // The queue entry stays in the ring. When its turn comes, startVoice finds a noteId that
        // no longer matches and leaves the voice alone.
        v.noteId = 0xFFFFFFFFu;
        v.state = KalixVoice::freeState;
        v.startPending = 0;
        return;
    }

    // A startDelay above 0 counts towards a late start, and a negative one marks a voice that
    // waits for its note-off. Releases without an offset skip this block and go straight to
    // release().
    if (offset >= 0 && v.startDelay != 0)
    {
        if (v.startDelay > 0 && offset > v.startDelay)
        {
            // Released after its start within this block: it sounds until then.
            v.releaseKey = s.key;
            v.releaseFlag = 1;
            v.releaseCountdown = offset - v.startDelay;
            return;
        }
        if (v.startDelay > 0)
        {
            // Released before it was due to sound: all levels go to zero, and with startDelay set
            // to 0 below, voiceHousekeeping sees an ended voice and frees the slot.
            v.ampLevel = v.ampCoefficient = v.ampTarget = 0.0f;
            v.ampUpper = 999.0f;
            v.ampLower = -999.0f;
            v.state = KalixVoice::fastRelease;
        }
        else
        {
            // Waiting for its note-off: sounds now, softer the longer the key was held.
            const KalixElement& el = *v.element;
            if (el.pv[ep::DelayTime] > 0.01f)
            {
                const float t = kalix::envelopeTime (el.pv[ep::DelayTime]);
                // The exponent is negative because startDelay is. When its size equals t seconds
                // of samples the factor is exp(-3.45), about 0.03. Target, upper limit and peak
                // are scaled together so that the envelope keeps its shape.
                const float f = t > 0.0f ? std::exp (3.45f * (float) v.startDelay * invSampleRate / t) : 1.0f;
                v.ampTarget *= f;
                v.ampUpper *= f;
                v.ampPeak *= f;
            }
        }
        v.startDelay = 0;
        return;
    }

    if (offset > 0)
    {
        // The voice is sounding and the note-off lies inside the block, so the release is left to
        // the countdown. Offset 0 and negative offsets release at once below.
        v.releaseKey = s.key;
        v.releaseFlag = 1;
        v.releaseCountdown = offset;
        return;
    }

    v.noteId = 0xFFFFFFFFu;
    v.releaseKey = s.key;
    v.releaseCountdown = 0;
    v.release();
    // Stamping the current note-on keeps chooseByPriority from stealing a voice that this same
    // note-on has just released.
    v.noteCounterValue = noteOnCounter;
}

// The slot moves behind the last active one before the count drops, which keeps the element order
// and the voice index of the idle slot. The slots after it move down by one, so a loop that
// removes while counting up will find a different slot at the same position.
void Kalix::removeVoiceSlot (int slot)
{
    if (slot < 0 || slot >= activeSlots)
        return;
    notifyBudget (budgetEnded, slots[slot].weight);
    KalixVoice& v = voices[slots[slot].voice];
    v.state = KalixVoice::freeState;
    v.noteId = 0xFFFFFFFFu;
    v.startPending = 0;
    moveSlot (slots, slot, activeSlots - 1);
    fixPendingSlots (slot, activeSlots - 1);
    --activeSlots;
}

// Moves a sounding voice to another key without starting a new one. The request, with the
// controller values of this moment, is stored in the voice and waits for repitchCountdown: 0 means
// due now, while the -1 written by startNote means no request. A release that was scheduled
// earlier is cancelled.
void Kalix::legatoRetrigger (int key, int cents, int velocity, int slot, int legatoMode, int offset)
{
    VoiceSlot& s = slots[slot];
    s.key = (int8_t) key;
    s.gateKey = (uint8_t) key;
    KalixVoice& v = voices[s.voice];
    v.repitchCountdown = offset > 0 ? offset : 0;
    v.repitchMode = legatoMode;
    v.repitchCents = cents;
    v.repitchVelocity = velocity;
    v.repitchGlobal3 = global3Mode;
    v.repitchSustain = (float) sustain;
    v.repitchPressure = pressureSmoothed;
    v.repitchSoft = softPedal;
    v.noteCounterValue = noteOnCounter;
    v.repitchKey = (float) (key + transpose);
    v.releaseKey = -1;
    v.releaseCountdown = 0;
}

// Ends at most one voice on request. A sequenceLimit from 0 to 95 picks the first slot whose
// sequence number is below it, whatever its loudness; any other value picks the quietest voice.
// From another thread the request goes through the inbox.
void Kalix::stealVoice (int levelClass, bool fast, int sequenceLimit)
{
    if (! onAudioThread())
    {
        postToInbox (1, nullptr, 0, levelClass, fast ? 1 : 0, sequenceLimit);
        return;
    }
    int candidate = -1;
    float loudness = 100000.0f;
    // The unsigned comparison sends negative limits here too, together with those above 95.
    if ((unsigned) sequenceLimit > 95u)
    {
        for (int i = 0; i < activeSlots; ++i)
        {
            const float l = noteLoudness[(unsigned) slots[i].sequence % numVoices];
            if (l < loudness)
            {
                loudness = l;
                candidate = i;
            }
        }
    }
    else
    {
        for (int i = 0; i < activeSlots; ++i)
            if (slots[i].sequence < sequenceLimit)
            {
                candidate = i;
                loudness = 0.0f;
                break;
            }
    }
    if (candidate < 0)
        return;
    // How loud a victim may be: with the quietest voice at 0.2, classes 0 and 1 leave it alone,
    // while class 2 and above take it. Voices found by sequence number carry loudness 0 and pass
    // for any class.
    const float limit = levelClass == 0 ? 0.01f : (levelClass == 1 ? 0.1f : (levelClass == 2 ? 0.5f : 1.0e30f));
    if (loudness > limit)
        return;
    if (fast)
        removeVoiceSlot (candidate);
    else
        releaseVoiceSlot (candidate);
}

// Silences all voices at once but keeps the list of held keys, unlike allSoundOff. The budget gets
// a single event instead of one for each voice.
void Kalix::clearVoices()
{
    if (! onAudioThread())
    {
        postToInbox (2, nullptr, 0, 0, 0, 0);
        return;
    }
    for (int i = 0; i < activeSlots; ++i)
    {
        KalixVoice& v = voices[slots[i].voice];
        v.state = KalixVoice::freeState;
        v.noteId = 0xFFFFFFFFu;
        v.startPending = 0;
    }
    activeSlots = 0;
    pendingCount = 0;
    notifyBudget (budgetAllEnded, 0);
}

//==============================================================================
void Kalix::processPendingNotes()
{
    // Posted messages come first, so that notes they queue are started by this same call.
    drainInbox();
    if (releaseAllRequested)
    {
        // Voices still waiting for their start are set free here, so the queue can be emptied
        // afterwards without leaving a slot that waits for an entry.
        for (int i = 0; i < activeSlots; ++i)
            releaseVoiceSlot (i);
        pendingCount = 0;
        pendingRead = 0;
        heldCount = 0;
        releaseAllRequested = false;
    }
    else
    {
        while (pendingCount > 0)
        {
            // The entry is copied and taken off the ring before its voice starts. Starts run in
            // the order they were queued, which matters because an element's last glide pitch
            // passes from one start to the next.
            const PendingNoteStart p = pendingStarts[pendingRead];
            pendingRead = (pendingRead + 1) % pendingRingSize;
            --pendingCount;
            startVoice (p.serial, p.key, p.cents, p.velocity, p.gain, p.unison, p.slot, p.offset, p.lineStart != 0);
        }
        pendingRead = 0;
    }
    startsPending = false;
}

//==============================================================================
const float* Kalix::resolveModSource (int code, KalixVoice& v) noexcept
{
    static const float one = 1.0f;
    switch (code)
    {
        case 1: return &one;
        case 2: return &v.randomValue;
        case 3: return &v.velocity;
        case 4: return &v.keyPitch;
        case 5: return &v.lastPitch;
        case 6: return &modWheelSmoothed;
        case 7: return &pressureSmoothed;
        case 8: return &bend;
        case 9: return &breath;
        case 10: return &expression;
        case 11: return &portamentoSmoothed;
        case 12: return &v.sustainSnapshot;
        case 13: return &v.pressureSnapshot;
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19: return &knobModulation[code - 14];
        case 20: return &v.tuningOffset;
        case 21: return model == 2 ? &shared.velocityMapShift : &pseudo128;
        case 22: return &pseudo129;
        case 23: return &v.globalLfo[0];
        case 24: return &v.globalLfo[1];
        case 25: return &v.lfoValue;
        case 26: return &v.pitchLevel;
        case 27: return &v.filterLevel;
        case 28: return &v.ampLevel;
        case 99: return &v.filter[0].prev;
        default:
            // Codes 29 to 43 read the last output of the voice's own slots 0 to 14, which lets one
            // modulation slot drive another. Unknown codes point at a zero word, so a slot gets a
            // readable address in any case.
            if (code >= 29 && code <= 43)
                return &v.slots[code - 29].lastOutput;
            return &KalixVoice::zeroWord;
    }
}

float* Kalix::resolveModDestination (int code, KalixVoice& v) noexcept
{
    // Unknown codes write to the voice's spare word, which takes the output of slots that lead
    // nowhere.
    switch (code)
    {
        case 1: return &v.pitchDestination;
        case 2: return &v.paramA;
        case 3: return &v.cutoffDestination;
        case 4: return &v.resonanceDestination;
        case 5: return &v.amplitudeModulation;
        case 6: return &v.pan;
        case 7: return &v.lfoRateModulation;
        case 8: return &v.pitchRate;
        case 9: return &v.paramB;
        case 10: return &v.waveWidth;
        case 11: return &v.waveSpread;
        case 12: return &v.waveDetune;
        case 13: return &v.driveModulated;
        case 14: return &v.eqFrequencyModulated[0];
        case 15: return &v.eqFrequencyModulated[1];
        default: return &v.spareWord;
    }
}

namespace
{
void setupSlot (ModOperator& slot, const KalixElement::ModulationSlot& entry, Kalix& engine, KalixVoice& v)
{
    // The words differ between the two sides: the entry's source becomes the operator's
    // scaleSource, and the entry's modifier becomes its source. Sources and destination are stored
    // as pointers, so the operator sees later changes of a controller without being set up again.
    slot.scaleSource = engine.resolveModSource (entry.source, v);
    slot.source = engine.resolveModSource (entry.modifier, v);
    slot.destination = engine.resolveModDestination (entry.destination, v);
    slot.offset = entry.a;
    slot.depth = entry.b;
    slot.state = entry.c;
    slot.kind = entry.operation;
    slot.lastOutput = 0.0f;
}

// A key through a tuning table: the count word, then deviations in semitones. Wraps small tables
// and clamps large ones, so the lookup stays inside the table.
float tuningCents (const void* table, int index) noexcept
{
    const auto* words = static_cast<const uint8_t*> (table);
    int32_t count = ContentBankFormat::readI32 (words);
    if (count <= 0 || count > 128)
        return 0.0f;
    // In a table of 12, index -1 wraps to 11 and 13 to 1. In a table of 128, index 130 is held at
    // 127.
    if (count > 100)
        index = index < 0 ? 0 : (index >= count ? count - 1 : index);
    else
        index = ((index % count) + count) % count;
    const float semis = ContentBankFormat::readF32 (words + 4 + 4 * index);
    return std::isfinite (semis) ? semis * 100.0f : 0.0f;
}
} // namespace

// Sets up the sound of a note that startNote has claimed. The steps depend on each other: key
// pitch and velocity come first because delay, pitch, filter and level are computed from them, and
// the modulation slots precede the generator because a sample's start point is evaluated through
// them.
void Kalix::startVoice (int serial, int key, int cents, int velocityIn, float gain, int unison, int slot, int offset, bool lineStart)
{
    if (slot < 0 || slot >= activeSlots)
        return;
    VoiceSlot& s = slots[slot];
    KalixVoice& v = voices[s.voice];
    if (v.noteId != (uint32_t) serial || v.element == nullptr)
        return; // released or reused since
    v.startPending = 0;
    KalixElement& el = *v.element;

    resetVoiceReader (v);
    restartGlobalLfos();
    startVoiceLfo (v, el);

    // What the controllers and the note hold at the start.
    v.randomValue = kalix::randomBipolar (shared.random);
    v.sustainSnapshot = (float) sustain;
    v.pressureSnapshot = pressureSmoothed;
    v.softSnapshot = softPedal;
    v.noteLevel = gain;

    setVoiceKeyPitch (v, key, cents);
    // A nonzero noteFlag replaces the played velocity for the sound's response. The zone choice
    // and velocityByte keep the played one.
    const int noteVelocity = el.noteFlag != 0 ? el.noteFlag : velocityIn;
    // Maps velocity 1 to -1, 64 to about 0 and 127 to about 1. An element that ignores velocity
    // gets 0, the middle.
    v.velocity = el.pn[ep::ReceiveVelocity] ? (float) (noteVelocity - 1) * 0.015873f - 1.0f : 0.0f;
    v.velocityByte = velocityIn;
    v.startDelay = voiceStartDelay (v, offset);
    v.unisonIndex = unison;
    // A pointer and not a copy, so a held voice follows the wheel or the tuning as they change.
    v.bendValue = el.pn[ep::ReceivePitchBend] ? &pitchOffset : &masterTune;

    // The voice's place in its unison spread (-0.5 to 0.5; 0 without unison), for pitch and pan.
    const float spread = unison > 0 ? (float) (unison - 1) * el.unisonSpacing - 0.5f : 0.0f;
    setVoicePitchOffset (v, cents, spread);
    setVoiceFilterAndLevel (v, unison, spread, lineStart);
    setVoiceModulationSlots (v);
    // The zone of the transposed key, as the note filter chose it.
    if (! setVoiceGenerator (v, key + transpose, velocityIn, lineStart))
        return; // no data: silent until released

    // Pan law.
    v.levelFactor *= 1.0f - std::fmin (0.5f, std::fabs (el.pv[ep::OutputPan] + v.panOffset - 0.5f)) * 0.5858f;
    addPreAttackImpulse (v);

    // Bases, cutoff and glide.
    v.refreshFromElement();
    v.cutoffBase = el.pv[ep::Cutoff] + v.cutoffOffset;
    v.cutoffEnvelopeAmount = el.pv[ep::FilterEnvDepth];
    v.glideCoefficient = std::fmin (1.0f, std::exp (el.velToTime * v.velocity) * el.pv[ep::GlideTime]);
    v.setupExtraStages (sampleRate);

    // Model 14: a line continuation glides from the line's previous pitch and fades in. Only the
    // line-glide renderer moves the glide position, so only its voices take the glide.
    if (model == 14 && v.glideOriginValid && v.renderCode == 20)
        startLineGlide (v, velocityIn);

    updateLoudness();
}

void Kalix::resetVoiceReader (KalixVoice& v) noexcept
{
    v.maxIncrement = 1.0f;
    v.baseLogRate = v.element->basePitch;
    v.glideFlag = 1;
    v.levelGlide = 1.0f;
    v.pitchGlideRate = 0.0f;
    v.levelGlideRate = 0.0f;
    // Position 1 with both rates at 0 is the state of a voice without a line glide. startLineGlide
    // overwrites it when the voice continues a line.
    v.pitchGlidePosition = 1.0f;
    v.globalLfoBlock = v.globalLfoRead = lfoValues.get();
    v.globalLfoEnd = lfoValues.get() + lfoValueCount;
    v.shared = &shared;
    v.tickCountdown = 0;
    v.engineModel = model;
    v.lineElement = elements[0].get();
}

void Kalix::restartGlobalLfos() noexcept
{
    for (int i = 0; i < 2; ++i)
    {
        const int mode = lfoMode[i];
        // The two LFOs read the mode differently: mode 3 restarts the first on every voice start,
        // but the second only while no more than one key is held. Mode 1 treats both like that.
        // addHeldKey has already counted the new key, so a first key sees 1.
        const bool restart = i == 0 ? (mode == 2 || mode == 3 || (mode == 1 && heldCount <= 1))
                                    : (mode == 2 || ((mode == 1 || mode == 3) && heldCount <= 1));
        if (restart)
        {
            // Settings up to 0.9 are stretched over the whole cycle, 0.45 giving a phase of 0.5,
            // and the cap keeps the result below 1. Settings above 0.9 ask for a random phase.
            const float p = lfoPhase[i];
            lfos[i].setShape (p > 0.9f ? kalix::randomUnipolar (shared.random) : std::fmin (p * 1.1111f, 0.999999f), lfoShape[i],
                              shared.random);
        }
    }
}

void Kalix::startVoiceLfo (KalixVoice& v, const KalixElement& el) noexcept
{
    const float p = el.pv[ep::Lfo3Phase];
    const float phase = (p > 0.9f || el.pn[ep::Lfo3Sync] == 0) ? kalix::randomUnipolar (shared.random) : std::fmin (p * 1.1111f, 0.999999f);
    v.lfo = LfoState();
    v.lfoValue = v.lfo.setShape (phase, el.pn[ep::Lfo3Wave], shared.random);
    // Sync values 0 to 2 run at the element's free rate, and from 3 on the rate follows the tempo.
    // Value 0 also draws a random phase above.
    v.lfoRate = el.pn[ep::Lfo3Sync] < 3 ? el.lfoFreeRate : shared.bpm * el.lfoSyncRate;
    v.lfoRateModulation = 1.0f;
}

void Kalix::setVoiceKeyPitch (KalixVoice& v, int key, int cents) noexcept
{
    // The tunings look the untransposed key up.
    float m = 0.0f;
    v.tuningOffset = 0.0f;
    if (const void* b = tuningData[1] != nullptr ? tuningData[1]->load (std::memory_order_acquire) : nullptr)
    {
        // The deviation in semitones is kept unscaled in tuningOffset, where modulation source 20
        // reads it, and the depth is applied just to its share of the pitch. The other table
        // counts in full.
        m = tuningCents (b, key - tuningShift[1]);
        v.tuningOffset = m * 0.01f;
        m *= tuningDepthB;
    }
    if (const void* a = tuningData[0] != nullptr ? tuningData[0]->load (std::memory_order_acquire) : nullptr)
        m += tuningCents (a, key - tuningShift[0]);
    const int k = key + transpose;
    // Semitones from key 60: key 67 with 50 cents and no transpose or tuning gives 7.5.
    const float semis = ((float) (k - 60) * 100.0f + (float) cents + m) * 0.01f;
    v.key = semis;
    v.glideTarget = semis;
    v.keyPitch = semis * lnTwelfth;
}

// Returns the samples to wait before sounding, with the note's place in the block included. Mode 1
// is a time that random lengthens and velocity scales, mode 2 one tempo division, and mode 3
// returns -1, which holds the voice silent until releaseSlotVoice sees its note-off.
int Kalix::voiceStartDelay (const KalixVoice& v, int offset) noexcept
{
    const KalixElement& el = *v.element;
    switch (el.pn[ep::NoteDelay])
    {
        case 1:
        {
            const float d =
                kalix::envelopeTime (el.pv[ep::DelayTime]) * (1.0f + kalix::randomUnipolar (shared.random) * el.pv[ep::RandomDelay]);
            const int samples = truncToInt ((d - d * el.pv[ep::VelocityToDelay] * v.velocity) * sampleRate);
            return samples < 0 ? offset : offset + samples;
        }
        case 2:
        {
            const double beats = kalix::syncDivisionRate (1.0f - el.pv[ep::DelayTime]);
            const double perSample = beats * beatsPerSample;
            return offset + (perSample > 0.0 ? truncToInt (1.0 / perSample) : 0);
        }
        case 3: return -1;
        default: return offset;
    }
}

void Kalix::setVoicePitchOffset (KalixVoice& v, int cents, float spread) noexcept
{
    KalixElement& el = *v.element;
    // The difference of two random numbers centres on 0 and makes small deviations more frequent
    // than large ones.
    float o = (kalix::randomUnipolar (shared.random) - kalix::randomUnipolar (shared.random)) * el.pv[ep::RandomPitch]
              + v.keyPitch * el.pv[ep::PitchKeytrack] + spread * el.pv[ep::UnisonDetune] * (float) el.pn[ep::UnisonVoices];
    if (std::abs (cents) > 99 && el.pn[ep::ReceivePitchBend])
        o += (float) cents * (lnTwelfth / 100.0f);
    v.currentPitch = v.targetPitch = o;
    // Glide from the previous note of this element.
    const bool receive = el.receiveKnobMix != 0;
    if ((receive && global3Mode == 3) || ((! receive || global3Mode == 1) && el.pn[ep::Glide] == 2 && model != 14))
        v.currentPitch = el.lastGlidePitch;
    // Stored after the glide has read the previous value. Written earlier, currentPitch would
    // equal the target and the glide would vanish.
    el.lastGlidePitch = o;
    // With velToDepth at 0.5 the factor runs from 0 at the softest note to 1 at the hardest; with
    // -0.5 it runs the other way. At 0 the full depth applies to all velocities.
    v.sweep = (1.0f - std::fabs (el.velToDepth) + el.velToDepth * v.velocity) * el.attackBendDepth;
    v.sweepTarget = 0.0f;
}

void Kalix::setVoiceFilterAndLevel (KalixVoice& v, int unison, float spread, bool lineStart) noexcept
{
    const KalixElement& el = *v.element;
    v.stage2Scale = 0.63f;
    v.filter[0] = v.filter[1] = KalixVoice::FilterState();
    v.resonanceLevel = 0.0f;
    v.setupFilterMode (el.pn[ep::FilterMode]);
    v.paramAOffset = el.pv[ep::VelocityToWave] * v.velocity + el.pv[ep::KeyToWave] * v.keyPitch
                     + kalix::randomBipolar (shared.random) * el.pv[ep::RandomWave];
    // The velocity part is zero at full velocity and falls below it, so a positive amount darkens
    // soft notes and leaves hard ones as they are.
    v.cutoffOffset =
        ((v.velocity - 1.0f) * el.pv[ep::VelocityToCutoff] + kalix::randomBipolar (shared.random) * el.pv[ep::RandomCutoff]) * 6.931472f;
    v.resonanceOffset = v.velocity * el.pv[ep::VelocityToResonance];
    if (v.resonanceOffset + el.pv[ep::Resonance] > 0.98f)
        v.filter[0].band = v.filter[0].band2 = 2.0f;
    // The lowest bit of the note counter puts successive notes at -0.5 and +0.5 of the alternating
    // amount.
    v.panOffset = ((float) (el.noteCounter & 1) - 0.5f) * el.pv[ep::AlternatingPan] + el.pv[ep::PanKeytrack] * v.keyPitch
                  + kalix::randomBipolar (shared.random) * el.pv[ep::RandomPan] + spread * el.pv[ep::UnisonPan];
    // Unison voices are turned down to make up for their number: UnisonVoices 1 gives 25 * 0.0067
    // + 0.6, about 0.77, and 6 gives 0.6. A voice with unison index 0 keeps full level.
    v.levelFactor = (el.pn[ep::UnisonVoices] > 0 && unison != 0)
                        ? (float) ((el.pn[ep::UnisonVoices] + 1 - 7) * (el.pn[ep::UnisonVoices] + 1 - 7)) * 0.0067f + 0.6f
                        : 1.0f;
    v.computePeaks();
    v.pitchLevel = el.pv[ep::ModEnvLevel1];
    v.enterPitchStage (KalixVoice::pitchToLevel2);
    v.filterLevel = 0.0f;
    v.enterFilterStage (KalixVoice::filterAttack);
    const bool spikeStart = el.pv[ep::NoteOnClick] > 0.0f && el.glitchSpike && el.pv[ep::AmpAttack] < 5.0e-4f;
    if (spikeStart)
    {
        // The level grows with the square of the click amount: 0.5 gives 5 times the peak. The
        // gains are set directly too, so that the click is there from the first sample and not
        // ramped in.
        v.ampLevel = 20.0f * el.pv[ep::NoteOnClick] * el.pv[ep::NoteOnClick] * v.ampPeak;
        v.enterAmpStage (KalixVoice::ampSpike, false);
        v.gainL = v.gainR = v.ampLevel * el.pv[ep::OutputLevel];
    }
    else
    {
        v.ampLevel = 0.0f;
        v.enterAmpStage (KalixVoice::ampAttack, lineStart);
        v.gainL = v.gainR = 0.0f;
    }
    v.gainStepL = v.gainStepR = 0.0f;
}

void Kalix::setVoiceModulationSlots (KalixVoice& v)
{
    const KalixElement& el = *v.element;
    const int count = std::min (el.activeModulationSlots, KalixElement::numModulationSlots);
    // All slots first point at the spare word, so those above count hold valid addresses and not
    // the ones of the voice's previous note.
    for (int i = 0; i < KalixVoice::numModulationSlots; ++i)
        v.slots[i].init (&v.spareWord);
    for (int i = 0; i < count; ++i)
        setupSlot (v.slots[i], el.modulationSlots[i], *this, v);
    v.slotCount = count;
    v.slotsChanged();
    // Taking over the element's stamp tells voiceHousekeeping that these slots are up to date.
    v.modulationStamp = el.modulationStamp;
}

bool Kalix::setVoiceGenerator (KalixVoice& v, int transposedKey, int velocityIn, bool lineStart)
{
    KalixElement& el = *v.element;
    // Cleared before anything can fail, so a voice that ends up without data neither keeps its
    // previous item marked as in use nor counts as a sample that has rung out.
    v.contentReference = 0;
    v.data = nullptr;
    v.renderCode = el.type;
    v.modulationVersion = el.modulationVersion;
    v.refreshFromElement();
    if (el.type != KalixElement::sampleType)
    {
        // Organ, wavetable, FM and analog generators (KalixRenderersSynth/Analog.cpp); a drawbar
        // element without its set stays silent.
        return v.setupGenerator (voices.get(), numVoices, globals[EngineGlobal::DrawbarPercussion]);
    }
    if (! el.findSampleZone (transposedKey, velocityIn))
        return false;
    // Start amount: parameter A after the slots, start point, velocity, random and legato.
    const float base = (el.waveToFormant ? 0.0f : el.pv[ep::Wave]) + v.paramAOffset;
    float startAmount = v.evaluateStartModulation (base) + el.pv[ep::StartPoint] - el.pv[ep::VelocityToStart] * v.velocity
                        + el.pv[ep::RandomStart] * 0.5f * kalix::randomBipolar (shared.random);
    if ((heldCount > 1 && el.pn[ep::MonoMode] != 0) || lineStart)
        startAmount += el.legToStart;
    if (! v.setupSampleReader (el.currentZone, static_cast<const uint8_t*> (el.currentItemData), startAmount, sampleRate, transpose,
                               el.pn[ep::FilterMode], model))
        return false;
    // The selection fills the low 24 bits and the type the top byte. itemInUse compares this
    // packed form, so both must be built alike.
    v.contentReference = (el.sampleSelection & 0xFFFFFF) + (KalixElement::sampleType << 24);
    // Replaces the attack stage that setVoiceFilterAndLevel entered, so it depends on running
    // after it.
    if (heldCount > 1 && el.pn[ep::MonoMode] != 0)
        v.enterAmpStage (KalixVoice::ampLegatoAttack, false);
    return true;
}

void Kalix::addPreAttackImpulse (KalixVoice& v) noexcept
{
    // An instant attack with a click: one loud first gain step, in place of the spike start.
    const KalixElement& el = *v.element;
    if (! (el.pv[ep::AmpAttack] < 5.0e-4f && el.pv[ep::NoteOnClick] > 0.01f && ! el.glitchSpike))
        return;
    float amp = v.evaluateAmplitudeModulation();
    v.enterAmpStage (KalixVoice::ampAttack, true);
    // The impulse shrinks as the attack grows: the last two factors give 4 at attack 0, 2 at
    // 0.00025 and reach 0 at 0.0005, where the condition above ends.
    amp *= el.pv[ep::OutputLevel] * v.ampPeak * el.pv[ep::NoteOnClick] * 8000.0f * (5.0e-4f - el.pv[ep::AmpAttack]);
    v.gainR = (el.pv[ep::OutputPan] + v.panOffset) * amp;
    v.gainL = amp - v.gainR;
    if (el.type == KalixElement::analogType)
        v.analogPreAttack (amp);
}

void Kalix::startLineGlide (KalixVoice& v, int velocityIn) noexcept
{
    const KalixElement& line = *elements[0];
    // A note softer than the threshold stays on the pitch the line came from, and a harder one
    // glides from there to its own key. The line's settings are read from element 0.
    v.glideTarget = velocityIn < line.velToTimeSteps ? v.glideOrigin : v.key;
    v.glideFlag = 0;
    const bool fast = velocityIn > line.velToDepthSteps;
    const float r = std::fmax (fast ? line.bendTimeShort : line.releaseBend, 1.0e-6f);
    v.pitchGlidePosition = 0.0f;
    // The position runs from 0 to 1 in r seconds. The lower bound on r keeps the division finite
    // when the time is set to 0.
    v.pitchGlideRate = invSampleRate / r;
    const float x = std::fmax (2.0f * (fast ? line.attackBend : line.glideTime), 1.0e-6f);
    // Fades of up to 0.4 seconds begin at 0.3 of the level. Longer ones begin lower: 0.9 seconds
    // gives 0.15, and from 1.4 seconds on it is 0.
    v.levelGlideFloor = x > 0.4f ? std::fmax (0.0f, 0.3f - (x - 0.4f) * 0.3f) : 0.3f;
    v.levelGlide = 0.0f;
    v.levelGlideRate = invSampleRate / x;
}

inline void Kalix::updateSlotLoudness (VoiceSlot& s, const KalixVoice& v) noexcept
{
    // Each update takes a thousandth off the weight that startElementVoice set to 1, so older
    // notes count as less loud. After about 693 updates it is half. A held voice is rated by this
    // weight alone, without its envelope level.
    s.loudnessWeight *= 0.999f;
    const float l = v.ampLevel, w = s.loudnessWeight;
    float estimate;
    if (v.state == KalixVoice::freeState)
        estimate = 0.0f;
    else if (v.state == KalixVoice::fastRelease)
        estimate = 0.1f * l * w;
    else if (v.state == KalixVoice::releasing || s.gateKey == 0)
        estimate = 0.5f * l * w;
    else
        estimate = w;
    // Sequence numbers run 0-95 already; the modulo only guards the table.
    const unsigned index = (unsigned) s.sequence < (unsigned) numVoices ? (unsigned) s.sequence : (unsigned) s.sequence % numVoices;
    // Capped before the element's weight is applied, as a click can lift ampLevel well above 1.
    noteLoudness[index] = std::min (1.0f, estimate) * elementWeight[s.element & 63];
}

void Kalix::updateLoudness (int from) noexcept
{
    for (int i = from; i < activeSlots; ++i)
        updateSlotLoudness (slots[i], voices[slots[i].voice]);
}

//==============================================================================
int Kalix::startElementVoice (int e, int key, int cents, int velocity, float gain, int unison, int offset, bool lineStart)
{
    // Both refusals, a full start queue and a budget that says no, must come before
    // allocateVoiceSlot, since that may already release or take over another voice. Returns the
    // slot, or -1 when refused.
    const int weight = voiceWeight (e);
    if (pendingCount >= pendingRingSize && ! replayingTimedEvent)
        return -1;
    if (host != nullptr)
        if (VoiceManageable* budget = host->getVoiceBudget())
            if (! budget->mayStartVoice (weight))
                return -1;
    const int slot = allocateVoiceSlot (e, key);
    VoiceSlot& s = slots[slot];
    s.weight = weight;
    s.sequence = noteSequence;
    // Numbers are handed out in a circle and index the loudness table, so they have to stay below
    // numVoices.
    noteSequence = (noteSequence + 1) % numVoices;
    s.loudnessWeight = 1.0f;
    notifyBudget (budgetStarted, weight);
    startNote (key, cents, velocity, gain, e, slot, unison, offset, lineStart);
    return slot;
}

int Kalix::countHeldKeysAboveSplit() const noexcept
{
    const int split = elements[0]->glideTypeSteps;
    int n = 0;
    for (int i = 0; i < heldCount; ++i)
        n += heldKeys[i] >= split;
    return n;
}

void Kalix::legatoGlide (int key, int cents, int velocity, int slot, float target)
{
    (void) cents;
    VoiceSlot& s = slots[slot];
    s.key = (int8_t) key;
    // No key holds the voice any more: it slides towards the new key while it fades, and the voice
    // just started carries the line on.
    s.gateKey = 0;
    KalixVoice& v = voices[s.voice];
    const KalixElement& line = *elements[0];
    const bool fast = velocity > line.velToDepthSteps;
    if (v.pitchGlideRate == 0.0f)
    {
        // Without a target, or with the byte switched off, the voice keeps its own pitch and just
        // fades.
        if (target > -200.0f && line.legatoRetrigByte)
        {
            v.glideTarget = target;
            v.glideFlag = 1;
            const float r = std::fmax (fast ? line.bendTimeShort : line.releaseBend, 1.0e-6f);
            // Negative, as the position now runs back down from the 1 that resetVoiceReader or a
            // finished glide left.
            v.pitchGlideRate = -invSampleRate / r;
        }
        else
        {
            v.glideTarget = v.key;
            v.pitchGlideRate = 0.0f;
        }
    }
    // A fully faded-in voice begins its fade at the top. One still rising converts its progress x
    // to the level 0.7x + 0.3, so 0.5 becomes 0.65, and from that to a place on the falling curve,
    // so that the fade picks up near the level it had.
    if (v.levelGlideRate == 0.0f)
        v.levelGlide = 1.0f;
    else if (v.levelGlideRate > 0.0f)
        v.levelGlide = KalixVoice::fadeLevelToPosition (0.7f * v.levelGlide + 0.3f);
    const float t = KalixVoice::lineTime (fast ? line.attackBend : line.glideTime);
    // The fade from 1 to 0 takes five times t, with t capped at 0.3 seconds: 0.1 gives half a
    // second and the longest is 1.5 seconds.
    v.levelGlideRate = -0.2f * invSampleRate / std::fmin (0.3f, t);
}

// Registers the key, then offers it to the elements. Each one that accepts chokes other voices if
// asked to and starts its note as a mono note, a line continuation or a plain voice. Older line
// voices move to the key after the loop, once the new ones exist.
void Kalix::noteOn (int key, int velocity, int cents, int offset, bool)
{
    if (patchLoadCountdown >= 0)
        return; // a patch is loading: not even counted

    const bool lineModel = model == 14;
    const KalixElement& line = *elements[0];
    const int split = line.glideTypeSteps;
    // Tested before addHeldKey, as the new key would otherwise be counted. The first line key
    // after a gap arms the line again, which a chord may have disarmed.
    if (lineModel && countHeldKeysAboveSplit() == 0)
        lineArmed = 1;

    // Comes before the curve test, so a key that makes no sound is still listed as held and its
    // note-off finds it.
    addHeldKey (key, offset);

    const int curve = (int) velocityCurve[velocity] * (int) keyCurve[key];
    if (curve == 0 || notesOff)
    {
        ++midiCount;
        return;
    }
    // Bit 0 alternates from note to note, bit 1 says the wheel is past half and bit 2 that the
    // pedal is down. The counter is read before it advances.
    const int flags = (noteOnCounter & 1) | (modWheel > 0.5f ? 2 : 0) | (sustain != 0 ? 4 : 0);
    // Must advance before any slot is allocated: voices stamped with the new count are recognised
    // as this note's own and are not stolen by its later elements.
    ++noteOnCounter;

    LineContinuation lineNote;
    lineNote.velocity = velocity;
    if (lineModel && lineArmed && line.glideSwitch && key >= split)
        findLineContinuation (key, split, lineNote);
    const int noteOnCount = noteOnCounter;

    int first = 0, stepDir = 1;
    if (model == 11)
    {
        // Models 11 and 13 offer the note from the top element downwards. If elementsInUse does
        // not reach the starting element, the loop ends at once and nothing sounds.
        first = 9;
        stepDir = -1;
    }
    else if (model == 13)
    {
        first = 5;
        stepDir = -1;
    }

    for (int e = first; e >= 0 && e < elementsInUse && e < numElements; e += stepDir)
    {
        KalixElement& el = *elements[e];
        const bool mono = el.pn[ep::MonoMode] != 0 && model != 14;
        bool ownsSlot = false;
        for (int i = 0; i < activeSlots && ! ownsSlot; ++i)
            ownsSlot = slots[i].element == e;
        const int accepted = el.acceptsNote (key + transpose, velocity, flags, mono && ownsSlot);
        if (accepted == 0)
            continue;
        // Computed in double because the product of the tables' integers is too large for an int.
        // The start in noteOff multiplies accepted by 1.0e-8, which equals a curve product of
        // 100000000 here.
        const float gain = (float) ((double) curve * (double) accepted * 1.0e-16);

        const int choke = el.pn[ep::MuteCondition];
        // Before the element's own voice starts, which would otherwise be choked along with the
        // rest.
        if (model != 14 && choke != 0)
            chokeVoices (e, key, choke);

        if (mono)
        {
            startMonoNote (e, key, cents, velocity, gain, offset);
            continue;
        }

        // legatoArm works once: the first plain note clears it and notes its count. startMonoNote
        // also clears it, after letting it turn one legato move into a fresh start.
        if (shared.legatoArm == 1.0f)
        {
            shared.legatoArm = 0.0f;
            legatoCounter = noteOnCounter;
        }
        if (lineNote.active)
        {
            startLineVoice (e, key, cents, gain, offset, lineNote);
            continue;
        }
        startElementVoice (e, key, cents, velocity, gain, 0, offset, false);
    }

    if (lineNote.active)
        moveLineToKey (key, cents, offset, lineNote.velocity, noteOnCount, split);
    ++midiCount;
}

void Kalix::addHeldKey (int key, int offset) noexcept
{
    // A repeated key resets its age and is not listed twice.
    bool held = false;
    // The key keeps its old place in the order of pressing, so a repeat does not make it the
    // newest key for monoPriorityKey.
    for (int i = 0; i < heldCount; ++i)
        if (heldKeys[i] == key)
        {
            heldSince[i] = heldFrames + offset;
            held = true;
        }
    if (! held && heldCount < 128)
    {
        heldKeys[heldCount] = (uint8_t) key;
        heldSince[heldCount] = heldFrames + offset;
        int pos = heldCount;
        // Inserts in order: with 60 and 67 listed, 64 shifts 67 up and takes its place.
        // monoPriorityKey and refreshHighestKeyPitch rely on the ascending order.
        while (pos > 0 && sortedHeldKeys[pos - 1] > key)
        {
            sortedHeldKeys[pos] = sortedHeldKeys[pos - 1];
            --pos;
        }
        sortedHeldKeys[pos] = (uint8_t) key;
        ++heldCount;
    }
    refreshHighestKeyPitch();
}

void Kalix::findLineContinuation (int key, int split, LineContinuation& lineNote) noexcept
{
    // Model 14: a key above the split while another line key sounds continues the line, unless
    // the keys came together (a chord).
    const int above = countHeldKeysAboveSplit();
    // The new key is already in the count, so more than one means another line key is down. With
    // just the new key, the pedal may still be holding the line.
    if (! (above > 1 || (above == 1 && sustain != 0)))
        return;
    constexpr int32_t chordWindow = 2000; // samples: keys this close together are a chord
    static_assert (heldAgeLimit > 100 * chordWindow, "a long-held key must never read as just pressed");
    // At 48 kHz the window is about 42 ms. Once disarmed, the line stays so until noteOn finds no
    // line key held, and the rest of the chord plays as separate voices.
    for (int i = 0; i < heldCount && alwaysLegato == 0; ++i)
        if (heldKeys[i] != key && heldKeys[i] >= split && getHeldAge (i) <= chordWindow)
            lineArmed = 0;
    for (int i = 0; i < activeSlots && lineArmed; ++i)
    {
        const VoiceSlot& s = slots[i];
        if (! elements[s.element]->glitchSpike || s.key < split || s.gateKey == 0 || s.key == key)
            continue;
        lineNote.active = true;
        const KalixVoice& v = voices[s.voice];
        // A line voice that has not begun to sound still makes this a continuation, but it has no
        // pitch to glide from and no velocity to pass on, so the new note keeps its own.
        if (! v.startPending && v.startDelay == 0)
        {
            lineNote.velocity = v.velocityByte;
            lineNote.origin = v.soundingKey();
            lineNote.originValid = true;
        }
        break;
    }
}

void Kalix::chokeVoices (int e, int key, int choke)
{
    // Releasing does not move slots, so counting up reaches each of them. Pedal-held voices have
    // gateKey 255 and can be choked as well.
    for (int i = 0; i < activeSlots; ++i)
    {
        const VoiceSlot& s = slots[i];
        if (s.gateKey == 0 || voices[s.voice].state == KalixVoice::freeState)
            continue;
        bool release = false;
        switch (choke)
        {
            case 1: release = s.key == key; break;
            case 2: release = s.element != e; break;
            case 3: release = true; break;
            // From 4 on the value is a group number that both sides must share. A polyphonic
            // element may repeat the same key without cutting its earlier voice.
            default: release = choke >= 4 && s.chokeGroup == choke && ! (elements[s.element]->pn[ep::MonoMode] == 0 && s.key == key); break;
        }
        if (release)
            releaseVoiceSlot (i);
    }
}

void Kalix::startMonoNote (int e, int key, int cents, int velocity, float gain, int offset)
{
    KalixElement& el = *elements[e];
    const int mode = el.pn[ep::MonoMode];
    bool plays = true;
    // Mode 3 lets just the first held key play, modes 1 and 2 the lowest or highest, and any other
    // mode lets the new key play at once.
    if (mode == 3)
        plays = heldCount == 1;
    else if (mode == 1 || mode == 2)
        plays = monoPriorityKey (e, mode) == key;
    if (! plays)
        return;

    // Sounding voices of the element move to the key (legato) or are released.
    int voicesLeft = el.pn[ep::UnisonVoices] + 1;
    // Remembers which unison places are taken over by moving voices. Index 0 is the place of a
    // voice without unison, and 1 to 8 are unison places.
    bool unisonUsed[9] {};
    if (el.pn[ep::LegatoRetrigger] > 0 && shared.legatoArm < 1.0f)
    {
        for (int i = activeSlots - 1; i >= 0 && voicesLeft > 0; --i)
        {
            VoiceSlot& s = slots[i];
            if (s.element != e || voices[s.voice].state == KalixVoice::freeState)
                continue;
            if (s.gateKey != 0)
            {
                legatoRetrigger (key, cents, velocity, i, el.pn[ep::LegatoRetrigger], offset);
                unisonUsed[std::min (8, std::max (0, voices[s.voice].unisonIndex))] = true;
                --voicesLeft;
            }
        }
    }
    else
    {
        // Either legato is off or legatoArm asked for a new attack. The request is used up, and
        // the element's voices that a key or the pedal holds are released.
        shared.legatoArm = 0.0f;
        for (int i = 0; i < activeSlots; ++i)
            if (slots[i].element == e && slots[i].gateKey != 0)
                releaseVoiceSlot (i);
    }
    // The unison voices no sounding voice took start anew.
    const bool single = el.pn[ep::UnisonVoices] == 0;
    // With UnisonVoices at 2 three voices are wanted: if those at places 1 and 3 moved to the key,
    // place 2 is started here.
    for (int u = single ? 0 : 1; voicesLeft > 0 && u <= 8; ++u)
    {
        if (unisonUsed[u])
            continue;
        startElementVoice (e, key, cents, velocity, gain, u, offset, false);
        --voicesLeft;
    }
}

void Kalix::startLineVoice (int e, int key, int cents, float gain, int offset, const LineContinuation& lineNote)
{
    const int slot = startElementVoice (e, key, cents, lineNote.velocity, gain, 0, offset, true);
    lineKey = key;
    lineVelocity = lineNote.velocity;
    if (slot >= 0 && lineNote.originValid)
    {
        // The previous pitch, at most the line's glide limits away from the new one.
        const KalixElement& line = *elements[0];
        // The origin is set after startElementVoice because startNote clears it.
        KalixVoice& v = voices[slots[slot].voice];
        const float newKey = (float) (key + transpose - 60) + (float) cents * 0.01f;
        // All in semitones from key 60: with the new key at 7, a limit of 12 downwards and an old
        // pitch of -10, the glide begins at -5.
        v.glideOrigin = std::fmin (std::fmax (lineNote.origin, newKey - line.legMaxDown), newKey + line.legMaxUp);
        v.glideOriginValid = 1;
    }
}

void Kalix::moveLineToKey (int key, int cents, int offset, int lineVel, int noteOnCount, int split)
{
    // The line's other sounding voices glide to the new key (at its offset); line voices that
    // have not started yet give way.
    const float target = (float) (key + transpose - 60) + (float) cents * 0.01f;
    for (int i = 0; i < activeSlots; ++i)
    {
        VoiceSlot& s = slots[i];
        KalixVoice& v = voices[s.voice];
        if (v.state == KalixVoice::freeState)
            continue;
        const bool lineSlot = s.gateKey != 0 && s.key >= split && elements[s.element]->glitchSpike;
        if (lineSlot)
        {
            // The flag separates the voice startLineVoice has just made from the older ones. It is
            // used up here so that the next key will move this voice as well.
            if (v.lineStart)
            {
                v.lineStart = 0; // the voice this note just started
                continue;
            }
            if (v.pitchGlideRate != 0.0f)
                continue; // still gliding: left alone
            if (offset > 0)
            {
                // The key falls later in the block, so the target and velocity wait in the voice
                // for the countdown. The slot gives up its key now, and a note-off in the meantime
                // does not release the voice a second time.
                v.releaseKey = key;
                v.releaseGlideTarget = target;
                v.releaseVelocity = lineVel;
                v.releaseFlag = 1;
                v.releaseCountdown = offset;
                s.key = (int8_t) key;
                s.gateKey = 0;
            }
            else
                legatoGlide (key, cents, lineVel, i, target);
        }
        else if ((v.startPending || v.startDelay != 0) && v.noteCounterValue < noteOnCount)
            releaseVoiceSlot (i);
    }
}

void Kalix::noteOff (int key, int offset, bool fromArpeggiator)
{
    // The arpeggiator's own note-offs leave the list of held keys alone, as the player's fingers
    // are still on them.
    if (! fromArpeggiator)
    {
        removeHeldKey (key);
        refreshHighestKeyPitch();
    }

    for (int i = 0; i < activeSlots; ++i)
    {
        VoiceSlot& s = slots[i];
        if (s.gateKey != key || voices[s.voice].state == KalixVoice::freeState)
            continue;
        KalixVoice& v = voices[s.voice];
        const KalixElement& el = *elements[s.element];
        const bool arpRunning = arpeggiator->isRunning();
        // The pedal catches the note: 255 stands in for the key until pedalRelease, and a release
        // already scheduled is cancelled. A running arpeggiator ignores the pedal, except in
        // ctrlSeq mode.
        if (sustain != 0 && (! arpRunning || arpeggiator->getMode() == Arpeggiator::ctrlSeq))
        {
            s.gateKey = 255;
            v.releaseKey = -1;
            v.releaseCountdown = 0;
            continue;
        }
        if (el.pn[ep::MonoMode] != 0 && model != 14 && ! arpRunning && heldCount > 0)
        {
            // The lifted key is already off the list, so this is the key the mono voice returns
            // to, or -1 if no held key can sound.
            const int back = monoPriorityKey (s.element, el.pn[ep::MonoMode]);
            if (back >= 0)
            {
                // Recovers a velocity from the voice's -1 to 1 range, in the upper half of the
                // scale: -1 gives 64, 0 gives 96 and 1 gives 127.
                const int vel = truncToInt ((v.velocity + 1.0f) * 0.5f * 63.0f + 64.5f);
                if (el.pn[ep::LegatoRetrigger] > 0)
                {
                    legatoRetrigger (back, 0, vel, i, el.pn[ep::LegatoRetrigger], offset);
                    continue;
                }
                KalixElement& target = *elements[s.element];
                const int accepted = target.acceptsNote (back + transpose, vel, 0, true);
                const int unison = v.unisonIndex;
                releaseSlotVoice (i, offset);
                if (accepted != 0)
                    startElementVoice (s.element, back, 0, vel, (float) ((double) accepted * 1.0e-8), unison, offset, false);
                continue;
            }
        }
        releaseSlotVoice (i, offset);
    }

    // Model 14: when the last line key went up, the line's voices end (except the pedal-held
    // voice of the last line key).
    if (model == 14 && elements[0]->glideSwitch && lineArmed && countHeldKeysAboveSplit() == 0)
    {
        const int split = elements[0]->glideTypeSteps;
        for (int i = 0; i < activeSlots; ++i)
        {
            const VoiceSlot& s = slots[i];
            if (s.gateKey == 0 || s.gateKey == key || s.key < split || (s.gateKey == 255 && s.key == lineKey))
                continue;
            releaseSlotVoice (i, offset);
        }
    }
    if (! fromArpeggiator)
        ++midiCount;
}

void Kalix::pedalRelease()
{
    // Ends what noteOff left to the pedal. The sustain value has to be cleared before this call,
    // or the highest key pitch is not reset when no key is held.
    for (int i = 0; i < activeSlots; ++i)
        if (slots[i].gateKey == 255)
            releaseSlotVoice (i, 0);
    refreshHighestKeyPitch();
}

void Kalix::allSoundOff()
{
    // Unlike allNotesOff, nothing fades: voices become free at once, the slots are gone and the
    // budget hears of it in one event. The count is saved because it is zeroed before the voices
    // are visited.
    const int n = activeSlots;
    activeSlots = 0;
    pendingCount = 0;
    pendingRead = 0;
    heldCount = 0;
    for (int i = 0; i < n; ++i)
    {
        KalixVoice& v = voices[slots[i].voice];
        v.state = KalixVoice::freeState;
        v.noteId = 0xFFFFFFFFu;
        v.startPending = 0;
    }
    notifyBudget (budgetAllEnded, 0);
}

void Kalix::allNotesOff()
{
    // Emptying the queue first is harmless: a release with a negative offset frees a waiting voice
    // without its entry. Sounding voices keep their slots until voiceHousekeeping finds them
    // ended.
    pendingCount = 0;
    pendingRead = 0;
    heldCount = 0;
    for (int i = 0; i < activeSlots; ++i)
        releaseVoiceSlot (i);
}

//==============================================================================
bool Kalix::itemInUse (int packedItemId) const noexcept
{
    // A reference of 0 means the voice plays no sample item, so asking for item 0 gives false.
    for (int i = 0; i < activeSlots; ++i)
    {
        const KalixVoice& v = voices[slots[i].voice];
        if (v.state != KalixVoice::freeState && v.contentReference != 0 && v.contentReference == packedItemId)
            return true;
    }
    return false;
}

void Kalix::voiceHousekeeping()
{
    // A voice whose element set up a modulation slot anew takes that slot.
    const auto refreshSlot = [this] (KalixVoice& v, const KalixElement& el)
    {
        if (v.element == &el && el.modulationStamp != v.modulationStamp)
        {
            v.modulationStamp = el.modulationStamp;
            // The low byte of the stamp names the slot that was set up, so just that one is
            // rebuilt and the voice's other operators keep their running state.
            const int q = el.modulationStamp & 0xFF;
            if (q < KalixElement::numModulationSlots)
            {
                setupSlot (v.slots[q], el.modulationSlots[q], *this, v);
                v.slotCount = std::min (el.activeModulationSlots, KalixElement::numModulationSlots);
                v.slotsChanged();
            }
        }
    };
    const auto ended = [] (const KalixVoice& v)
    {
        // A voice whose gate is held is not ended by a low level, as it may be in a quiet part of
        // its envelope. A start delay still running or a queued start also keeps the slot.
        return v.state == KalixVoice::freeState
               || (v.state != KalixVoice::gateHeld && v.ampLevel < 5.0e-4f && v.startDelay <= 0 && ! v.startPending);
    };
    // A sample voice whose reader stopped and whose filter has rung out. The reader's step comes
    // first: it is the test that fails for almost every voice in almost every segment.
    const auto rangOut = [] (const KalixVoice& v)
    {
        return v.step == 0 && (v.renderCode == 2 || v.renderCode >= 16) && v.data != nullptr && ! v.startPending && v.startDelay <= 0
               && std::fabs (v.filter[0].band) + std::fabs (v.filter[0].low) < 5.0e-4f;
    };

    // Until a slot is set up anew or a voice starts, every voice holds its element's stamp and the
    // refresh would only read two cache lines per voice to find that out.
    const bool refresh = modulationRefreshDue || modulationSetupsSeen != shared.modulationSetups;
    modulationSetupsSeen = shared.modulationSetups;
    // Cleared before the passes, as a removal below may set it again for the next segment.
    modulationRefreshDue = false;

    // Two passes remove voices: the ended ones, then the rung-out ones, each pass leaving out
    // the slot that moved into a removed one's place. Up to the first slot either would remove,
    // nothing moves, so there one walk runs both checks; the passes proper start at that slot.
    // That walk also updates the loudness of the slots it passes, which stay.
    int first = 0;
    const auto passUpToFirstRemoval = [&] (auto withRefresh)
    {
        for (; first < activeSlots; ++first)
        {
            KalixVoice& v = voices[slots[first].voice];
            if constexpr (decltype (withRefresh)::value)
                refreshSlot (v, *elements[slots[first].element]);
            if (ended (v) || rangOut (v))
                break;
            updateSlotLoudness (slots[first], v);
        }
    };
    // Without the refresh the walk calls nothing, so its loop keeps the engine's fields in registers.
    if (refresh)
        passUpToFirstRemoval (std::true_type {});
    else
        passUpToFirstRemoval (std::false_type {});
    for (int i = first; i < activeSlots;)
    {
        KalixVoice& v = voices[slots[i].voice];
        if (refresh)
            refreshSlot (v, *elements[slots[i].element]);
        if (ended (v))
        {
            // Removing slot 2 brings the old slot 3 to its place, and the loop goes on with 3, the
            // old slot 4. The skipped voice is looked at in the next call.
            removeVoiceSlot (i);
            ++i; // the slot that moved here waits for the next segment, its refresh too
            modulationRefreshDue = modulationRefreshDue || refresh;
            continue;
        }
        ++i;
    }
    for (int i = first; i < activeSlots; ++i)
        if (rangOut (voices[slots[i].voice]))
            removeVoiceSlot (i);
    // Slots before first were rated during the walk. Rating them again would take another
    // thousandth off their weight and age them faster than the rest.
    updateLoudness (first);
}
