/*
 * Turns MIDI, parameter changes and the host's tempo into stereo blocks. Global parameters are
 * stored as values from 0 to 1, and the apply functions derive from them the working state that
 * mixing, LFOs, elements and arpeggiator use. The render path cuts a block at timed and
 * arpeggiator events and mixes the pieces on shared stereo buses: voices and effect elements in
 * element order, then the model's tail and send effects, then the master gain. Preparing comes
 * first, as it fetches those buses and sizes the LFO buffer. Content is given back through an
 * unload queue, which waits while a voice still plays the item.
 */
#include "engine/Kalix.h"
#include "engine/ElementParameters.h"
#include "engine/EngineGlobals.h"

#include "effects/EffectCatalogue.h"
#include "effects/KFX.h"
#include "engine/KalixEngineHost.h"
#include "helpers/KalixHelpers.h"
#include "engine/VoiceManageable.h"
#include "content/ContentBankFormat.h"
#include "content/KalixContent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

using kalix::truncToInt;

namespace g = EngineGlobal;

namespace
{
constexpr float lnTwelfth = kalix::lnTwelfth;
// Lies beyond any block length in use, so with no event waiting the render loop runs to the end of
// the block and stops there.
constexpr int noEvent = 99999999;

// Both ends of the range are included: { 14, 15, 0.5f } sets two globals.
struct GlobalDefault
{
    int first, last;
    float value;
};
// These are unscaled parameter values, turned into working state when prepare sends them through
// setParameter. For example 0.5 for global 58 becomes 1 + int(47.95) = 48 voices, 0.15 for 73 and
// 74 becomes a bend range of int(2.385) = 2 semitones, and 1.0 for 77 and 81 becomes item 128,
// which changeTuning takes as no tuning.
const GlobalDefault globalDefaults[] = {
    { 1, 1, 0.5f },      { 3, 3, 0.4f },      { 14, 15, 0.5f },     { 23, 23, 0.8f },   { 24, 24, 0.5f },   { 28, 28, 0.5f },
    { 29, 29, 0.415f },  { 30, 30, 1.0f },    { 50, 50, 1.0f },     { 53, 53, 1.0f },   { 55, 58, 0.5f },   { 59, 59, 0.7071f },
    { 60, 60, 0.5f },    { 61, 61, 0.05f },   { 63, 66, 0.70711f }, { 70, 70, 0.18f },  { 73, 74, 0.15f },  { 77, 77, 1.0f },
    { 78, 78, 0.5f },    { 81, 81, 1.0f },    { 82, 83, 0.5f },     { 85, 85, 0.16f },  { 87, 87, 0.67f },  { 89, 89, 0.28f },
    { 91, 91, 1.0f },    { 103, 103, 0.5f },  { 105, 105, 0.5f },   { 107, 107, 0.5f }, { 109, 109, 0.5f }, { 126, 132, 0.16f },
    { 133, 133, 0.55f }, { 134, 134, 0.65f }, { 135, 135, 0.55f },  { 138, 138, 0.0f }, { 140, 140, 1.0f }, { 148, 148, 0.5f },
    { 151, 151, 1.0f },  { 152, 152, 0.0f },  { 153, 154, 0.5f },   { 172, 251, 0.5f },
};

const auto& knobGlobals = EngineGlobal::knobs;

// Knob numbers count from 1, so that 0 can mean "not a knob": global 103 gives 3. applyKnob
// subtracts the 1 again.
int knobOfGlobal (int index) noexcept
{
    for (int k = 0; k < 6; ++k)
        if (knobGlobals[k] == index)
            return k + 1;
    return 0;
}

// Interleaved stereo: dst += src × (gainL, gainR).
void addScaled (float* dst, const float* src, int frames, float gainL, float gainR) noexcept
{
    for (int k = 0; k < frames; ++k)
    {
        dst[2 * k] += src[2 * k] * gainL;
        dst[2 * k + 1] += src[2 * k + 1] * gainR;
    }
}
} // namespace

//==============================================================================
Kalix::Kalix (KalixContent* contentIn, int busLimitIn, uint64_t, const PatchRecord* patch, KalixEngineHost* hostIn)
    : busLimit (busLimitIn < 0 ? 0 : (busLimitIn > 9 ? 9 : busLimitIn)), content (contentIn), host (hostIn)
{
    // The queue holds one empty node from the start. The producer works at the tail and the
    // consumer at the head, and neither has to handle an empty list. The retired pointer starts at
    // the same node and later trails the head.
    unloadRetired = unloadTail = new UnloadNode();
    unloadHead.store (unloadTail, std::memory_order_relaxed);
    resetControllerMap (0);

    for (const auto& d : globalDefaults)
        for (int i = d.first; i <= d.last; ++i)
            globals[i] = d.value;

    // The slot list is a permutation of the voice numbers. They are held in 8 signed bits, so
    // numVoices must not exceed 128.
    for (int i = 0; i < numVoices; ++i)
        slots[i].voice = (int8_t) i;
    voices.reset (new KalixVoice[numVoices]);
    for (int i = 0; i < numVoices; ++i)
        voices[i].init();
    for (int i = 0; i < inboxSize; ++i)
        inbox[i].sequence.store ((uint32_t) i, std::memory_order_relaxed);
    for (auto& w : elementWeight)
        w = 1.0f;

    // Room for two pairs of LFO values until prepare sizes the buffer for the real block length.
    // tickGlobalLfos checks the count, so a longer block cannot write past it.
    lfoValues.reset (new float[4] {});
    lfoValueCount = 4;
    elementsInUse = 52;

    for (int i = 0; i < numElements; ++i)
    {
        elements[i].reset (new KalixElement (content, this, &shared, busLimit));
        elements[i]->setSampleRate (44100.0f);
    }
    // Elements 0, 10 and 20 each own two companions: 39 and 40, 41 and 42, 43 and 44. The links go
    // both ways and are plain pointers into the elements array, so no element may be replaced
    // without mending them.
    for (int group = 0; group < 3; ++group)
    {
        KalixElement* ownerElement = elements[group * 10].get();
        KalixElement* a = elements[39 + group * 2].get();
        KalixElement* b = elements[40 + group * 2].get();
        a->owner = b->owner = ownerElement;
        ownerElement->companion1 = a;
        ownerElement->companion2 = b;
    }

    for (int i = 0; i < numVoices; ++i)
        voices[i].element = elements[0].get();
    arpeggiator->setRandomSource (&shared.random);
    applyGlobal (g::MasterTune, globals[g::MasterTune]);
    idle = false;
    // Model number 15 stands for this one in applyModel, and -1 means no model has been set for
    // it.
    fallbackModel = -1;
    multiPartLayout = layoutModel7 = layoutModel16 = false;

    // Loaded last, so that the resets above cannot undo the patch's layout and edit map.
    if (patch != nullptr)
        loadPatch (patch, false);
}

// The order matters: elements go first, while the queue and the content they may call on still
// exist, then the queue is emptied, and tunings and phrase records follow.
Kalix::~Kalix()
{
    for (auto& e : elements)
        e.reset();
    activeSlots = 0;

    // Every request is free to run now that no voice plays.
    serveUnloadQueue (false);
    if (patchLoadCountdown > 0)
        --patchLoadCountdown;
    freeServedUnloadRequests();
    // Serving and freeing leave one node, the empty one at the head, which the loop in
    // freeServedUnloadRequests stops at and does not delete.
    delete unloadHead.load();

    // A tuning is given back under the bank and item it was loaded with, which is why changeTuning
    // keeps those numbers beside the data.
    for (int which = 0; which < 2; ++which)
        if (tuningData[which] != nullptr && content != nullptr)
            content->unloadItem (4, tuningBank[which], tuningItem[which], false);

    // The arpeggiator's record is owned here too when no phrase slot holds it any more.
    if (std::find (std::begin (phraseData), std::end (phraseData), arpPhraseRecord) == std::end (phraseData))
        std::free (arpPhraseRecord);
    for (auto* p : phraseData)
        std::free (p);
}

void Kalix::setEffectFactory (EffectFactoryFunction factory) noexcept
{
    for (auto& e : elements)
        e->setEffectFactory (factory);
}

//==============================================================================
bool Kalix::prepare (double rate, int maxBlockSize)
{
    if (! kalix::isServedSampleRate (rate) || ! kalix::isServedBlockSize (maxBlockSize))
    {
        // A refused rate or block size leaves the engine unprepared, not running on with the old
        // settings.
        unprepare();
        return false;
    }
    const float fs = (float) rate;
    // A prepared engine plays the same for the same input: its random numbers start again too.
    shared.random.reseed();
    // These rates must be set before the globals are sent again below, since the LFO rates are
    // derived from tickRate. A tick is 32 samples. smoothRate is a one-pole coefficient per sample
    // with a time constant of about 0.1 s: 10 / 44100 = 0.000227.
    sampleRate = fs;
    invSampleRate = 1.0f / fs;
    tickRate = 32.0f / fs;
    smoothRate = 10.0f / fs;

    // Sends the stored values through setParameter again, so that all state derived from them is
    // rebuilt for the new rate.
    for (int i = 0; i < numGlobals; ++i)
        setParameter (0, i, globals[i]);

    for (auto& e : elements)
        e->setSampleRate (sampleRate);
    // The pass above sent knobs 1 and 2 before the model, whose layout decides which elements a
    // knob reaches, and before the elements had their new sample rate. This second pass reaches
    // the right elements.
    for (int g : knobGlobals)
        setParameter (0, g, globals[g]);

    // The largest change of the send feed per sample: a move of 1.0 takes a hundredth of a second,
    // 441 samples at 44100 Hz.
    fxFeedRate = 100.0f / sampleRate;

    // The count follows the buffer: a failed allocation leaves the old pair as it was.
    const int newLfoValueCount = (maxBlockSize >> 4) + 4;
    // A block of 512 frames has 16 ticks of two LFOs, 32 values, and tickGlobalLfos repeats the
    // last pair behind them: 34 of the 36 floats allocated.
    lfoValues.reset (new float[(size_t) newLfoValueCount] {});
    lfoValueCount = newLfoValueCount;

    if (content != nullptr)
    {
        busTable = content->getBusTable();
        busUsed = content->getBusFlags();
        // The bus length counts floats and a frame is a left and right pair, hence the half.
        // Without a bus table the frame count stays 0, and renderSegment then does nothing.
        busFrames = content->getBusLength() / 2;
        if (busTable == nullptr || busTable[0] == nullptr)
            busFrames = 0;
        for (auto& frames : busDirtyFrames)
            frames = busFrames; // unknown contents: the first block clears them
    }
    arpeggiator->prepare (sampleRate);
    endVoicesForPrepare();

    // Starts at the target gain, so the first block does not fade in or out from an earlier
    // setting.
    masterGain = masterGainTarget;
    expression = 1.0f;
    return true;
}

// With no bus frames, renderSegment returns before it touches a bus or an output, until a later
// prepare succeeds.
void Kalix::unprepare()
{
    busFrames = 0;
    endVoicesForPrepare();
}

// Ends voices at once, without a release stage, and drops starts still pending. The budget's
// listener is told last, when the slot list is already empty.
void Kalix::endVoicesForPrepare()
{
    for (int i = 0; i < numVoices; ++i)
    {
        voices[i].state = KalixVoice::freeState;
        voices[i].noteId = 0xFFFFFFFFu;
        voices[i].startPending = 0;
    }
    activeSlots = 0;
    pendingCount = 0;
    pendingRead = 0;
    if (host != nullptr)
        if (auto* budget = host->getVoiceBudget())
            budget->listener.notify (&VoiceManageableListener::allVoicesEnded, budget);
}

void Kalix::setTempo (double newBpm, double newBeatsPerSample, double, double ppqPosition, double barStartPpq, int flags)
{
    // A host that reports no usable tempo keeps the last one.
    if (! std::isfinite (newBpm) || newBpm <= 0.0 || ! std::isfinite (newBeatsPerSample) || newBeatsPerSample <= 0.0)
        return;

    bpm = newBpm;
    beatsPerSample = newBeatsPerSample;
    // 120 / bpm: 1.0 second at 120 bpm, 2.0 at 60.
    shared.secondsPerTwoBeats = (float) (120.0 / newBpm);
    shared.bpm = (float) newBpm;
    shared.beatsPerSample = (float) newBeatsPerSample;

    for (auto& e : elements)
        if (e->type == KalixElement::effectType)
            if (KFX* fx = e->effect.load (std::memory_order_acquire))
                fx->setTempo ((float) newBpm, (float) newBeatsPerSample);
    arpeggiator->setTempo (flags, newBpm, ppqPosition);

    // Voices already sounding hold their own copy of the LFO rate, so a tempo change has to be
    // written into each one whose element syncs its third LFO.
    for (int i = 0; i < activeSlots; ++i)
    {
        KalixVoice& v = voices[slots[i].voice];
        if (v.element != nullptr && v.element->pn[ElementParameter::Lfo3Sync] > 2)
            v.lfoRate = (float) newBpm * v.element->lfoSyncRate;
    }

    for (int i = 0; i < 2; ++i)
    {
        // Modes 3 and 4 follow the tempo, the lower ones run free. Mode 4 also locks the phase to
        // the bar, when flag 0x40 is set and both song positions are finite.
        if (lfoMode[i] > 2)
        {
            lfoRate[i] = (float) (newBpm * lfoSyncFactor[i]);
            if (lfoMode[i] > 3 && (flags & 0x40) != 0 && std::isfinite (ppqPosition) && std::isfinite (barStartPpq))
            {
                // Cycles since the bar began plus the start phase, reduced to one cycle: 1.5 beats
                // into the bar at half a cycle per beat gives 0.75. The factor 1.1111 makes a
                // stored phase of 0.9 a full turn. fmod keeps the sign, so a position before the
                // bar start comes out negative and is lifted by 1.
                double phase = std::fmod ((ppqPosition - barStartPpq) * lfoCyclesPerBeat[i] + lfoPhase[i] * 1.1111, 1.0);
                if (phase < 0.0)
                    phase += 1.0;
                lfos[i].setShape ((float) phase, lfoShape[i], shared.random);
            }
        }
    }
}

//==============================================================================
void Kalix::requestContentUnload (int packedItemId)
{
    // The request is written into the current empty node and a new empty one is linked behind it.
    // The release store of next must come after packedItemId: a consumer that sees the link then
    // also sees the id. The tail is a plain pointer, so requests must come from one thread at a
    // time.
    auto* sentinel = new UnloadNode();
    unloadTail->packedItemId = packedItemId;
    unloadTail->next.store (sentinel, std::memory_order_release);
    unloadTail = sentinel;
}

bool Kalix::serveUnloadQueue (bool stopAtPlayingItem)
{
    // A request for an item a voice still plays waits, and so does everything queued after it.
    UnloadNode* head = unloadHead.load (std::memory_order_relaxed);
    while (UnloadNode* next = head->next.load (std::memory_order_acquire))
    {
        // The id packs four fields: the item's kind from bit 24, a flag in bits 16-23, the bank in
        // 8-15 and the item in 0-7. So 0x04000203 is kind 4, bank 2, item 3, flag off.
        const int id = head->packedItemId;
        if (stopAtPlayingItem && itemInUse (id))
            return false;
        if (content != nullptr)
            content->unloadItem (id >> 24, (id >> 8) & 255, id & 255, ((id >> 16) & 255) != 0);
        head = next;
        // Moving the head hands the node just served to freeServedUnloadRequests. Nothing is
        // deleted here, so serving costs no call to free the node.
        unloadHead.store (head, std::memory_order_release);
    }
    return true;
}

// Deletes the nodes from the retired pointer up to the head, but not the head itself, which the
// consumer still reads. The acquire load pairs with the release store made for each served
// request.
void Kalix::freeServedUnloadRequests()
{
    const UnloadNode* const head = unloadHead.load (std::memory_order_acquire);
    while (unloadRetired != head)
    {
        UnloadNode* next = unloadRetired->next.load (std::memory_order_acquire);
        delete unloadRetired;
        unloadRetired = next;
    }
}

void Kalix::serviceUnloadRequests()
{
    if (! serveUnloadQueue (true))
        return;

    // Reached when the queue is empty. The countdown drops by one per such call, rests at 0 while
    // the content still has streaming work, and becomes -1 when that is done.
    if (patchLoadCountdown > 0)
        --patchLoadCountdown;
    if (content != nullptr)
        content->setLoadPending (false);
    if (patchLoadCountdown == 0 && (content == nullptr || ! content->hasStreamingWork()))
        patchLoadCountdown = -1;
}

//==============================================================================
void Kalix::queueTimedMidiMessage (int sampleOffset, const uint8_t* bytes, int length) noexcept
{
    if (timedCount >= timedRingSize)
        return; // a full ring drops the newest message
    // Events stand in order of arrival and are not sorted. render looks at the oldest alone, so
    // one queued behind a later offset is dispatched late, at the position rendering has reached.
    auto& event = timedEvents[(timedRead + timedCount) % timedRingSize];
    event.offset = sampleOffset;
    std::memset (event.bytes, 0, sizeof (event.bytes));
    // Short messages are padded with zeros, as render copies all four bytes back out.
    std::memcpy (event.bytes, bytes, (size_t) std::min (length, 4));
    ++timedCount;
}

// Messages from other threads are posted, the arpeggiator may take a message, and the rest is
// dispatched by status. Notes carry their sample offset into noteOn and noteOff. Most other
// messages with an offset are queued, and render hands them back at their time without the prefix,
// so they are applied then and not queued again. midiCount skips notes and counts a queued message
// when it is replayed.
void Kalix::handleMidiMessage (const uint8_t* bytes, bool fromArpeggiator)
{
    if (bytes == nullptr)
        return;
    if (! fromArpeggiator && ! onAudioThread())
    {
        // Another thread (the MIDI-control entry): the audio thread dispatches it at the next
        // block, so slots and voices are only ever changed by the thread that renders them.
        const int prefix = bytes[0] == 0x70 ? 3 : 0;
        // The length to post follows from the status: program change and channel pressure have two
        // bytes, other channel messages three, and system messages are cut to the status byte. The
        // prefix is posted too, so the offset survives.
        const int kind = bytes[prefix] & 0xF0;
        const int length = bytes[prefix] >= 0xF0 ? 1 : ((kind == 0xC0 || kind == 0xD0) ? 2 : 3);
        postMidiMessage (bytes, prefix + length);
        return;
    }

    idle = false;
    int offset = 0;
    if (bytes[0] == 0x70)
    {
        // The prefix holds the offset in two 7-bit bytes, high one first: 0x70, 1, 4 puts the
        // message behind it at sample 132.
        offset = (bytes[1] & 0x7F) * 128 + (bytes[2] & 0x7F);
        bytes += 3;
    }

    // The arpeggiator may take the message; its own messages come back marked and pass.
    if (! fromArpeggiator && arpeggiator->filterMidiMessage (bytes))
        return;
    const int status = bytes[0];
    switch (status & 0xF0)
    {
        case 0x90:
            if ((bytes[2] & 0x7F) != 0)
            {
                // Data bytes of 0x80 and above would index the 128-entry curves: keep 7 bits.
                const int cents = fromArpeggiator ? (int) (int8_t) bytes[3] * 100 : 0;
                // The arpeggiator's fourth byte is a signed number of semitones: 0xFE is -2 and
                // gives -200 cents. For other senders that byte is not read.
                noteOn (bytes[1] & 0x7F, bytes[2] & 0x7F, cents, offset, fromArpeggiator);
                return;
            }
            // A note-on with velocity 0 is a note-off in MIDI.
            [[fallthrough]];
        case 0x80:
        {
            if (fromArpeggiator && bytes[1] >= 0x80 && bytes[1] != 0xFF)
            {
                // The arpeggiator marks some note-offs by sending the key negated: 0xC4 is -60 and
                // ends key 60 with the last argument true. 0x80 is -128, so its magnitude must be
                // held to 127. 0xFF is left out and goes the plain way below.
                const int key = std::abs ((int) (int8_t) bytes[1]);
                noteOff (key > 127 ? 127 : key, offset, true);
                return;
            }
            noteOff (bytes[1] & 0x7F, offset, false);
            return;
        }
        case 0xA0:
            if (offset != 0)
            {
                queueTimedMidiMessage (offset, bytes, 3);
                return;
            }
            // The key number is not looked at: pressure on one key sets the same engine-wide value
            // as channel pressure. The small offset keeps it above zero.
            pressure = (float) (bytes[2] & 0x7F) / 127.0f + 1.0e-8f;
            break;
        case 0xB0:
        {
            const int cc = bytes[1];
            // The sustain pedal and the two "off" controllers, 120 and 123, skip the queue and act
            // at once, whatever their offset.
            if (offset != 0 && cc != 64 && cc != 120 && cc != 123)
            {
                queueTimedMidiMessage (offset, bytes, 3);
                return;
            }
            applyController (cc, bytes[2] & 0x7F);
            break;
        }
        case 0xD0:
            if (offset != 0)
            {
                queueTimedMidiMessage (offset, bytes, 2);
                return;
            }
            pressure = (float) (bytes[1] & 0x7F) / 127.0f + 1.0e-8f;
            break;
        case 0xE0:
            if (offset != 0)
            {
                queueTimedMidiMessage (offset, bytes, 3);
                return;
            }
            applyBend (bytes[1] & 0x7F, bytes[2] & 0x7F);
            break;
        default: break; // system and program messages are only counted
    }
    ++midiCount;
}

void Kalix::applyBend (int lsb, int msb)
{
    // The 14-bit wheel has its centre at 8192: lsb 0 and msb 64 give 0, the lowest position -1 and
    // the highest 8191 / 8192.
    bend = (float) (lsb + 128 * msb - 8192) / 8192.0f;
    float semis;
    if (host != nullptr && host->isBendRangeOverridden())
        semis = bend * (float) (bend < 0.0f ? host->getBendRangeDown() : host->getBendRangeUp());
    else
    {
        // Up and down have separate ranges. Codes 0-12 are semitones, 13 is an octave in whole
        // semitones, 14 the stepped curve below and 15 two octaves.
        const int r = bend < 0.0f ? bendRangeDown : bendRangeUp;
        if (model == 3 && bendRangeDown == 0 && bendRangeUp == 0)
        {
            // The bend wheel switches the rotary speaker's speed instead.
            const float speed = bend > 0.25f ? 1.0f : (bend < -0.25f ? 0.0f : -1.0f);
            // Between -0.25 and 0.25 the speed stays as it was, so letting the wheel spring back
            // changes nothing. The first unmuted rotary speaker takes the switch and the search
            // ends.
            if (speed >= 0.0f)
                for (int i = 0; i < elementsInUse && i < numElements; ++i)
                {
                    KalixElement& el = *elements[i];
                    if (el.type == KalixElement::effectType && ! el.muted
                        && (el.effectIndex == EffectIndex::RotarySpeaker || el.effectIndex == EffectIndex::RotarySpeaker2))
                    {
                        el.setParameter (ElementParameter::EffectPageParameterFirst + 2, speed); // the speed switch
                        break;
                    }
                }
            semis = 0.0f;
        }
        else if (r == 13)
            semis = std::floor (12.0f * bend + 0.5f);
        else if (r == 14)
        {
            // Seven steps with a slight slope inside each. At full bend i = int(6.5) = 6 and 0.45
            // + 11.55 = 12 semitones; at rest i = 3 and the result is 0; at 0.34 i = 4 and about
            // 5.02.
            static const float steps[7] = { -11.55f, -6.72f, -3.0f, 0.0f, 4.87f, 8.84f, 11.55f };
            int i = truncToInt (3.0f * bend + 3.5f);
            i = i < 0 ? 0 : (i > 6 ? 6 : i);
            semis = 0.45f * bend + steps[i];
        }
        else if (r == 15)
            semis = 24.0f * bend;
        else
            semis = (float) r * bend;
    }
    bendSemitones = semis;
    pitchOffset = semis * lnTwelfth + masterTune;
    if (heldCount > 0)
        refreshHighestKeyPitch();
}

namespace
{
// The controllers applyController reads itself, whatever the model and its controller map.
constexpr int directControllers[] = { 1, 2, 11, 64, 65, 67, 84, 120, 121, 123 };
} // namespace

// Builds the map of the given model afresh, so it can answer for a model that is not the current
// one. directControllers must match the cases of applyController up to 127: a case added there and
// not in the list would be denied here.
bool Kalix::readsController (int cc, int model) noexcept
{
    if (cc < 0 || cc > 127)
        return false;
    for (int direct : directControllers)
        if (direct == cc)
            return true;
    int16_t map[128];
    fillControllerMap (map, model);
    return map[cc] >= 0;
}

void Kalix::applyController (int cc, int value)
{
    const float g = (float) value / 127.0f + 1.0e-8f;
    if (cc == 1)
        modWheelCopy = g;
    // A map entry is part × 256 + index, and a negative one means unmapped: 362 is part 1, index
    // 106. A mapped controller does not reach the switch below, so mapping the mod wheel leaves
    // modWheel alone and moves just modWheelCopy.
    if (cc < 128 && controllerMap[cc] >= 0)
    {
        setParameter (controllerMap[cc] >> 8, controllerMap[cc] & 255, g);
        return;
    }
    switch (cc)
    {
        case 1:
            modWheel = g;
            if (model == 8)
            {
                // The mod wheel drives the effect of part 4 (position 2).
                constexpr int part = 4, parameter = ElementParameter::EffectPageParameterFirst + 2;
                setParameter (part, parameter, g);
            }
            break;
        case 2: breath = g; break;
        case 11:
            expression = g;
            // The gain is the square of the controller: 64 gives 0.504, squared 0.254. Each
            // element keeps its level without expression, so the product is formed anew and
            // repeated messages do not multiply up.
            shared.expressionGain = g * g + 1.0e-8f;
            for (int i = 0; i < elementsInUse && i < numElements; ++i)
            {
                auto& e = *elements[i];
                if (e.type != KalixElement::effectType)
                {
                    e.outputLevel = e.level * shared.expressionGain;
                    ++e.modulationVersion;
                }
            }
            break;
        case 64:
            for (int i = 0; i < activeSlots; ++i)
                voices[slots[i].voice].sustainSnapshot = g;
            sustain = value >> 6;
            if (value < 64)
                pedalRelease();
            else if (sustainDrop > 0)
            {
                // The larger the setting, the smaller the factor: 20 gives exp(-0.6) = 0.55.
                // Setting gateKey to 255 marks the slot, so another pedal message does not scale
                // the same voice's coefficient again while the mark stands.
                const float slow = std::exp (-0.03f * (float) sustainDrop);
                for (int i = 0; i < activeSlots; ++i)
                    if (slots[i].gateKey == 0 && voices[slots[i].voice].state != KalixVoice::freeState)
                    {
                        slots[i].gateKey = 255;
                        voices[slots[i].voice].ampCoefficient *= slow;
                    }
            }
            break;
        case 65: portamento = g > 0.5f ? 1.0f : 1.0e-8f; break;
        case 120: allSoundOff(); break;
        case 121:
            // The smoothed copies are cleared along with their targets, so nothing glides back to
            // zero over the next blocks. Without bend, the pitch offset is the master tune alone.
            sustain = 0;
            portamento = portamentoSmoothed = 0.0f;
            pressure = pressureSmoothed = 0.0f;
            modWheel = modWheelSmoothed = modWheelCopy = 0.0f;
            softPedal = 0.0f;
            bend = bendSemitones = 0.0f;
            shared.expressionGain = 1.0f;
            pitchOffset = masterTune;
            break;
        case 123: allNotesOff(); break;
        case 67: softPedal = (float) (value >> 6); break;
        case 84:
            // The next note of every element may glide from this key.
            for (int i = 0; i < elementsInUse && i < numElements; ++i)
                elements[i]->lastGlidePitch = (float) (value * 100 - 6000) * (lnTwelfth / 100.0f);
            break;
        // Controllers 128 and 129 have their centre at 63: 0 gives -1 and 126 gives 1.
        case 128: pseudo128 = (float) (value - 63) / 63.0f; break;
        case 129: pseudo129 = (float) (value - 63) / 63.0f; break;
        case 130: shared.pseudoController130 = (float) value + 0.5f; break;
        default: break;
    }
}

//==============================================================================
bool Kalix::render (float** outputs, int numSamples, double beatPosition)
{
    if (numSamples <= 0)
        return true;
    drainInbox(); // also records this thread as the one that renders

    int pos = 0;
    double beat = beatPosition;
    int next = timedCount > 0 ? timedEvents[timedRead].offset : noEvent;

    // One pass renders up to the next timed event or the end of the block, then dispatches the
    // event. With 512 samples and events at 100 and 300 the pieces are 0-100, 100-300 and 300-512.
    // Events at the same offset follow each other with no rendering between.
    for (;;)
    {
        const int end = std::min (next, numSamples);
        if (pos < end)
        {
            // The arpeggiator's events cut the stretch: render up to each one, then dispatch it.
            const double stretchBeat = beat;
            const int stretchStart = pos;
            int remaining = end - pos;
            for (;;)
            {
                uint32_t word = 0;
                const int d = arpeggiator->samplesToNextEvent (remaining, beat, &word);
                // No arpeggiator event falls inside what is left, so the rest is rendered in one
                // piece after the loop. An event exactly at the end is left for the next stretch
                // or block.
                if (d >= remaining)
                    break;
                if (d > 0)
                {
                    renderSegment (outputs, d, beat, pos);
                    pos += d;
                    remaining -= d;
                    beat += (double) d * beatsPerSample;
                }
                uint8_t message[8] {};
                std::memcpy (message, &word, sizeof (word));
                if (message[0] != 0) // a tied step carries no message
                {
                    // Its voices start at this sample, as a timed event's do.
                    replayingTimedEvent = true;
                    handleMidiMessage (message, true);
                    replayingTimedEvent = false;
                }
            }
            renderSegment (outputs, remaining, beat, pos);
            // Counted again from the start of the stretch, so the rounding of the small steps in
            // the loop does not build up.
            beat = stretchBeat + (double) (end - stretchStart) * beatsPerSample;
            pos = end;
        }

        if (next >= numSamples)
            break;

        if (timedCount > 0)
        {
            uint8_t message[4];
            std::memcpy (message, timedEvents[timedRead].bytes, sizeof (message));
            timedRead = (timedRead + 1) % timedRingSize;
            --timedCount;
            replayingTimedEvent = true;
            handleMidiMessage (message, false);
            replayingTimedEvent = false;
        }
        next = timedCount > 0 ? timedEvents[timedRead].offset : noEvent;
    }

    // Events past this block move closer by its length: one at 700 lies at 188 after a block of
    // 512.
    for (int i = 0; i < timedCount; ++i)
        timedEvents[(timedRead + i) % timedRingSize].offset -= numSamples;
    return true;
}

void Kalix::renderSegment (float** outputs, int n, double beat, int offset)
{
    if (busFrames <= 0)
        return; // not prepared: nothing to mix into
    // A host block longer than the prepared size is rendered in prepared-size pieces.
    while (n > 0)
    {
        const int chunk = std::min (n, busFrames);
        renderSegmentChunk (outputs, chunk, beat, offset);
        n -= chunk;
        offset += chunk;
        beat += (double) chunk * beatsPerSample;
    }
}

float Kalix::addGuardOffsets (float sample, int count) noexcept
{
    constexpr float guard = 1.0e-8f;
    // Every add leaves a sample in one binade (one exponent and sign, one spacing) on its grid,
    // so there each add moves it by the same step, which the first add shows. The sum of `count`
    // steps stands when the sample, two steps beyond it, is still in the binade: no add's exact
    // sum left the binade, whose grid the rounding used. From 2^-20 up, the step is exact and
    // never a tie (the guard's last bit lies seven or more bits below the grid).
    const float once = sample + guard;
    if (once == sample)
        return sample; // the add rounds away, every time
    if (std::fabs (sample) >= 0x1p-20f)
    {
        // For a sample of 0.1 the float spacing is 7.45e-9, so adding 1e-8 moves it by one such
        // step, and three adds by three. At 0.5 the add rounds away and the function has already
        // returned. This needs strict float arithmetic: a build that may simplify once - sample to
        // the guard breaks it.
        const float step = once - sample;
        const auto binade = [] (float x)
        {
            uint32_t bits;
            std::memcpy (&bits, &x, sizeof (bits));
            return bits >> 23;
        };
        if (binade (sample + (float) (count + 2) * step) == binade (sample))
            return sample + (float) count * step;
    }
    // Very small samples, and those about to cross into another binade, change their rounding on
    // the way and are added one by one.
    for (int i = 0; i < count; ++i)
        sample += guard;
    return sample;
}

void Kalix::tickGlobalLfos (int n) noexcept
{
    if (n < 16)
        return;
    // Values lie in pairs, LFO 1 then LFO 2, one pair per 32 samples, with a remainder of 16 or
    // more counted as a full tick: 48 frames make two. The order of the calls also fixes the order
    // of the random draws.
    const int count = n >> 4;
    float* values = lfoValues.get();
    int i = 0;
    for (; i < count && i + 1 < lfoValueCount; i += 2)
    {
        values[i] = lfos[0].tick (lfoRate[0], shared.random);
        values[i + 1] = lfos[1].tick (lfoRate[1], shared.random);
    }
    if (i >= 2 && i + 1 < lfoValueCount)
    {
        // Repeats the last pair behind the end, so a read one tick further still finds the latest
        // values.
        values[i] = values[i - 2];
        values[i + 1] = values[i - 1];
    }
}

// With one part the walk goes through the elements in use. The multi-part layouts visit 0-5,
// 10-15, 20-24 and then from 50, or from 52 for model 7, to the end. numElements ends the walk.
int Kalix::nextInWalk (int e) const noexcept
{
    if (! multiPartLayout)
        return e + 1 < elementsInUse ? e + 1 : numElements;
    switch (e)
    {
        case 5: return 10;
        case 15: return 20;
        case 24: return layoutModel7 ? 52 : 50;
        default: return e + 1;
    }
}

void Kalix::rebuildEffectWalk() noexcept
{
    walkEffectCount = 0;
    // Starts at element 1, so element 0 is not run as an effect by the walk.
    for (int e = 1; e < numElements; e = nextInWalk (e))
    {
        const KalixElement& el = *elements[e];
        if (el.type != KalixElement::effectType)
            continue;
        walkEffects[walkEffectCount] = (int8_t) e;
        walkGuardRun[walkEffectCount] = el.outputMode == 0 && (el.muted || el.effect.load (std::memory_order_acquire) == nullptr);
        ++walkEffectCount;
    }
    // Going backwards turns the marks into run lengths: 1, 1, 0, 1 becomes 2, 1, 0, 1. Every entry
    // then knows how many guard-only elements follow from it on, so a walk that stops within a run
    // can resume in the middle.
    for (int w = walkEffectCount - 2; w >= 0; --w)
        if (walkGuardRun[w] != 0)
            walkGuardRun[w] = (int8_t) (walkGuardRun[w + 1] + 1);
    walkVersion = shared.elementWalkVersion;
    walkStale = false;
}

// Runs one effect element on bus 0 and routes the result. The conditions under which it does no
// more than add the offset are repeated in rebuildEffectWalk, so a change here has to be made
// there too.
void Kalix::processElement (int e, int n, double beat, char& silent, bool& quiet, bool afterVoices) noexcept
{
    KalixElement& el = *elements[e];
    if (el.type != KalixElement::effectType)
        return;

    float* bus0 = busTable[0];
    bus0[0] += 1.0e-8f;
    bus0[1] += 1.0e-8f;

    KFX* fx = el.effect.load (std::memory_order_acquire); // read once: another thread may swap it
    if (fx != nullptr && ! el.muted)
    {
        runEffect (*fx, bus0, n, beat, silent);
        // Past the last voice, silence counts only if no voice played and nothing went to a send
        // in this chunk. If it holds, the routing below is skipped.
        if (afterVoices)
            silent = silent && quiet;
    }

    if (afterVoices && silent)
        return;
    if (el.outputMode == 0)
        return;

    const float lvl = el.outputLevel;
    const float pan = el.pv[ElementParameter::OutputPan];
    // Adds the result to the chosen bus, with a linear pan: at the centre each side gets 2 ×
    // level. A value of 0 means no such bus.
    if (effectReturnBus != 0)
    {
        const int bus = effectReturnBus;
        addScaled (busTable[bus], bus0, n, 4.0f * lvl * (1.0f - pan), 4.0f * lvl * pan);
        busUsed[bus] = true;
        markBusWritten (bus, n);
    }
    for (int k = 1; k <= 4; ++k)
    {
        // The four sends go to buses 5-8, and gains up to 1.0e-4 are skipped. Clearing quiet
        // records that a send bus now holds signal, even if bus 0 falls silent.
        const float g = sendLevel[k - 1] * el.sendGain[k - 1];
        if (g > 1.0e-4f)
        {
            busUsed[4 + k] = true;
            addScaled (busTable[4 + k], bus0, n, 1.41f * g, 1.41f * g);
            markBusWritten (4 + k, n);
            quiet = false;
        }
    }
    if (el.outputMode >= 2)
    {
        // From output mode 2 on the signal leaves bus 0 here, so the elements after it start from
        // an empty bus. In mode 1 it is sent out and also carries on.
        std::fill (bus0, bus0 + 2 * n, 0.0f);
        bus0[0] = bus0[1] = 1.0e-8f;
    }
}

// Processes the given bus in place, with no routing or level. Numbers out of range, muted elements
// and empty ones are passed over.
void Kalix::runTailEffect (int e, float* bus, int n, double beat, char& silent) noexcept
{
    if (e < 0 || e >= numElements)
        return;
    KalixElement& el = *elements[e];
    KFX* fx = el.effect.load (std::memory_order_acquire);
    if (el.type == KalixElement::effectType && fx != nullptr && ! el.muted)
        runEffect (*fx, bus, n, beat, silent);
}

void Kalix::runEffect (KFX& fx, float* bus, int n, double beat, char& silent) noexcept
{
    fx.process (bus, n, beat, &silent);
    effectRinging = effectRinging || fx.isRinging();
}

// Keeps the longest write, so the next chunk clears all that was touched and no more: writes of 64
// and then 32 frames leave 64.
void Kalix::markBusWritten (int bus, int n) noexcept { busDirtyFrames[bus] = std::max (busDirtyFrames[bus], n); }

void Kalix::scaleBus0 (int n) noexcept
{
    const float c = balance;
    // The curve runs from 0 to 1 and gives 0.5 + 0.83 × 0.25 = 0.7075 at the middle, about 3 dB
    // down.
    const float scale = (c + 0.83f * c * (1.0f - c)) * outputGain;
    float* bus0 = busTable[0];
    for (int k = 0; k < 2 * n; ++k)
        bus0[k] *= scale;
}

void Kalix::renderSegmentChunk (float** outputs, int n, double beat, int offset)
{
    if (idle)
    {
        // An idle engine writes nothing, and the outputs keep what the caller put in them. The
        // gain jumps to its target, as there is no sound to smooth.
        masterGain = masterGainTarget;
        return;
    }

    std::fill (busTable[0], busTable[0] + 2 * n, 0.0f);
    for (int b = 1; b < KalixContent::numBuses; ++b)
        if (busDirtyFrames[b] > 0)
        {
            std::fill (busTable[b], busTable[b] + 2 * busDirtyFrames[b], 0.0f);
            busDirtyFrames[b] = 0;
        }
    // The per-sample coefficient scaled to the chunk: 512 frames at 44100 Hz move 11.6% of the
    // way. The limit of 1 keeps a long chunk from overshooting.
    const float smooth = std::min (1.0f, (float) n * smoothRate);
    modWheelSmoothed += (modWheel - modWheelSmoothed) * smooth;
    pressureSmoothed += (pressure - pressureSmoothed) * smooth;
    portamentoSmoothed += (portamento - portamentoSmoothed) * smooth;

    float* bus0 = busTable[0];
    bus0[0] = bus0[1] = 1.0e-8f;
    // Two separate marks: silent is passed to the effects and cleared by voices, while quiet turns
    // false once a voice or a send has run. Both feed the decision to go idle at the end.
    char silent = 1;
    bool quiet = true;
    effectRinging = false;

    tickGlobalLfos (n);

    // Most effect elements the walk passes have no effect running and no output: they only add
    // the guard offset, here without reading the element.
    if (walkStale || walkVersion != shared.elementWalkVersion)
        rebuildEffectWalk();
    int w = 0;
    // Processes the walk's elements below `limit`; a run of guard-only ones adds its offsets at
    // once, to the sum they would leave one by one.
    const auto passElementsBelow = [&] (int limit, bool afterVoices)
    {
        while (w < walkEffectCount && walkEffects[w] < limit)
        {
            if (walkGuardRun[w] == 0)
            {
                processElement (walkEffects[w], n, beat, silent, quiet, afterVoices);
                ++w;
                continue;
            }
            int end = w + walkGuardRun[w];
            // A run may reach past the limit and is cut there. For elements 3, 4, 5, 6 and a limit
            // of 5, two are added now and the walk resumes at 5, whose own run length is 2.
            while (walkEffects[end - 1] >= limit)
                --end;
            bus0[0] = addGuardOffsets (bus0[0], end - w);
            bus0[1] = addGuardOffsets (bus0[1], end - w);
            w = end;
        }
    };

    // Effect elements run after the voices of the elements below them: walk the slot list
    // (sorted by element) and process the effect elements the cursor passes.
    int passedBelow = -1; // the element the walk has passed up to
    for (int i = 0; i < activeSlots; ++i)
    {
        const int slotElement = slots[i].element;
        if (slotElement != passedBelow)
        {
            passElementsBelow (slotElement, false);
            passedBelow = slotElement;
        }
        KalixVoice& v = voices[slots[i].voice];
        if (v.state < KalixVoice::freeState)
        {
            // Four, or two, voices of one element in a row render side by side where they can
            // (the same sum, faster). The next voice's test serves both, and one bound covers the
            // four slots: this runs per voice per block.
            const auto follows = [&] (int k)
            { return slots[i + k].element == slotElement && voices[slots[i + k].voice].state < KalixVoice::freeState; };
            const bool nextFollows = voicePairing && i + 1 < activeSlots && follows (1);
            // Falls back from four voices to two to one. A call that answers false must have left
            // the bus and the voices untouched, or the voice would be heard twice. On success the
            // index skips the partners already rendered.
            if (nextFollows && i + 3 < activeSlots && follows (2) && follows (3)
                && KalixVoice::renderQuad (v, voices[slots[i + 1].voice], voices[slots[i + 2].voice], voices[slots[i + 3].voice], bus0, n))
                i += 3;
            else if (nextFollows && KalixVoice::renderPair (v, voices[slots[i + 1].voice], bus0, n))
                ++i;
            else
                v.render (bus0, n);
            silent = 0;
            quiet = false;
        }
    }
    // The effect elements above the last sounding voice, or all in the walk below elementsInUse
    // when no voice plays.
    passElementsBelow (elementsInUse, true);

    if (busUsed[1])
    {
        addScaled (bus0, busTable[1], n, 1.0f, 1.0f);
        busUsed[1] = false;
    }

    if (model == 16)
    {
        // elementsInUse is 50 for this model, so elements 50-59 run here, on the full mix and
        // before it is scaled.
        for (int t = elementsInUse; t <= 59; ++t)
            runTailEffect (t, bus0, n, beat, silent);
        silent = silent && quiet;
        scaleBus0 (n);
    }
    else if (model == 7)
    {
        for (int t = elementsInUse; t <= 54; ++t)
            runTailEffect (t, bus0, n, beat, silent);
        // Elements 56-59 run either here, before the scaling and the send effects, or after both,
        // as the switch says.
        if (insertsFirst)
            for (int t = 56; t <= 59; ++t)
                runTailEffect (t, bus0, n, beat, silent);
        scaleBus0 (n);
        for (int k = 0; k < 4; ++k)
        {
            // Elements 60-63 process send buses 5-8 and their output is added to the mix.
            KalixElement& el = *elements[60 + k];
            KFX* fx = el.effect.load (std::memory_order_acquire);
            if (el.muted || fx == nullptr)
                continue;
            float* send = busTable[5 + k];
            if (k == 1)
            {
                const float* fx1 = busTable[5];
                for (int f = 0; f < n; ++f)
                {
                    // The second send effect also receives the first one's bus, which has already
                    // been processed in this loop. Its amount moves in limited steps per sample,
                    // and the last step lands exactly on the target.
                    send[2 * f] += fx1[2 * f] * fxFeed;
                    send[2 * f + 1] += fx1[2 * f + 1] * fxFeed;
                    const float d = fxFeedTarget - fxFeed;
                    fxFeed += d > fxFeedRate ? fxFeedRate : (d < -fxFeedRate ? -fxFeedRate : d);
                }
            }
            runEffect (*fx, send, n, beat, silent);
            markBusWritten (5 + k, n);
            addScaled (bus0, send, n, 1.0f, 1.0f);
            busUsed[5 + k] = false;
        }
        silent = silent && quiet;
        if (! insertsFirst)
            for (int t = 56; t <= 59; ++t)
                runTailEffect (t, bus0, n, beat, silent);
    }
    else
    {
        scaleBus0 (n);
    }

    float* left = outputs[0] + offset;
    float* right = outputs[1] + offset;
    for (int k = 0; k < n; ++k)
    {
        masterGain += (masterGainTarget - masterGain) * smoothRate;
        left[k] = masterGain * bus0[2 * k];
        right[k] = masterGain * bus0[2 * k + 1];
    }
    // Ends the approach to the target, which the smoothing alone would keep closing by ever
    // smaller steps.
    if (std::fabs (masterGainTarget - masterGain) < 1.0e-6f)
        masterGain = masterGainTarget;
    busUsed[0] = false;

    voiceHousekeeping();
    heldFrames += n;

    // Silent output is not the end while an effect still rings: a delay whose echo has not come
    // out yet would never be run again.
    idle = silent != 0 && ! effectRinging && ! arpeggiator->isRunning();
}

//==============================================================================
void Kalix::setParameter (int part, int index, float value)
{
    if (! (value >= 0.0f && value <= 1.0f))
        value = value > 0.5f ? 1.0f : 0.0f; // NaN lands here too and becomes 0

    if (part >= 1)
    {
        if (part > numElements)
            return;
        // Part 0 is the engine, so part 1 is element 0.
        KalixElement& el = *elements[part - 1];
        el.setParameter (index, value);
        if (idle && el.type == KalixElement::effectType && index == 0 && value < 0.5f)
            idle = false; // an unmuted effect may have a tail
        ++changeCount;
        return;
    }
    if (part < 0 || index < 0 || index >= numGlobals)
        return;

    // The value is stored before it is applied, since several apply functions read it back from
    // globals together with its neighbours, as the key curve does with its three.
    globals[index] = value;
    applyGlobal (index, value);
    ++changeCount;
}

float Kalix::getParameter (int part, int index) const
{
    if (part == 0)
        return (index >= 0 && index < numGlobals) ? globals[index] : 0.0f;
    if (part < 0 || part > numElements)
        return 0.0f;
    const int slot = KalixElement::foldIndex (index);
    return elements[part - 1]->getStoredParameter (slot);
}

void Kalix::applyKnob (int knob, float v)
{
    // knob counts from 1. An element may name the same knob as both of its sources, in which case
    // both of its knobs follow.
    knobModulation[knob - 1] = 0.0f;
    auto drive = [this, knob, v] (int i)
    {
        KalixElement& el = *elements[i];
        if (el.knobSource1 == knob)
            el.setParameter (ElementParameter::Knob1, v);
        if (el.knobSource2 == knob)
            el.setParameter (ElementParameter::Knob2, v);
    };
    if (! multiPartLayout)
    {
        for (int i = 0; i < elementsInUse && i < numElements; ++i)
            drive (i);
        return;
    }
    // The parts' elements, as in the effect walk, and also 39-44, the companions of elements 0, 10
    // and 20.
    for (int i = 0; i <= 5; ++i)
        drive (i);
    for (int i = 10; i <= 15; ++i)
        drive (i);
    for (int i = 20; i <= 24; ++i)
        drive (i);
    for (int i = 39; i <= 44; ++i)
        drive (i);
    for (int i = layoutModel7 ? 52 : 50; i < numElements; ++i)
        drive (i);
}

void Kalix::updateMasterTune() noexcept
{
    const float offsetSemitones = content != nullptr ? content->tuningOffset : 0.0f;
    // Coarse and fine each span one semitone up and down: both at 0.5 give 0, both at 1.0 give +2
    // semitones. The content's own offset is added, and pitchOffset is formed again so that the
    // current bend is kept.
    masterTune = (2.0f * (globals[g::MasterTune] + globals[g::MasterTuneFine]) - 2.0f + offsetSemitones) * lnTwelfth;
    pitchOffset = bendSemitones * lnTwelfth + masterTune;
}

void Kalix::updateRangeValue()
{
    // Packs three settings into one number whose whole part runs from 0 to 17: size counts in
    // sixes, the model switch adds 3 and hold gives 0 to 2.9. With size 1, hold 0.5 and the switch
    // on it is 12 + 1.45 + 3 = 16.45.
    shared.rangeValue = std::floor (2.9f * globals[g::SampleRangeSize]) * 6.0f + 2.9f * globals[g::SampleRangeHold]
                        + (globals[g::SampleRangeModel] > 0.5f ? 3.0f : 0.0f);
    // Sends the first eight elements their stored item again, so that they choose it anew with the
    // new range.
    for (int i = 0; i < 8; ++i)
        elements[i]->setParameter (ElementParameter::PageItemSelect, elements[i]->params[ElementParameter::PageItemSelect]);
}

void Kalix::updateLfoRate (int i) noexcept
{
    float x = globals[i == 0 ? g::Lfo1Rate : g::Lfo2Rate];
    if (lfoSyncFlags & (1 << i))
    {
        const float a = shared.knobAmounts[1];
        const float b = shared.knobOffsets[1];
        const float y = std::min (1.0f, std::max (0.0f, x + b));
        // Shifts the rate by the offset, then moves it toward the top by the square of a positive
        // amount: x = 0.4, b = 0 and a = 0.5 give 0.75 × 0.4 + 0.25 = 0.55. A negative amount
        // pulls it toward 0 instead.
        x = (1.0f - a * a) * y + (a > 0.0f ? a * a : 0.0f);
    }
    lfoCyclesPerBeat[i] = kalix::syncDivisionRate (x);
    // Leaves out the tempo, so setTempo can follow a change with one multiplication. At 120 bpm
    // and one cycle per beat the rate is 4 × tickRate, that is two units per cycle.
    lfoSyncFactor[i] = lfoCyclesPerBeat[i] * tickRate / 30.0f;
    if (lfoMode[i] > 2)
        lfoRate[i] = (float) bpm * lfoSyncFactor[i];
    else
        lfoRate[i] = std::exp (6.8024f * x - 2.70805f) * tickRate;
}

void Kalix::changeTuning (int which, int bank, int item)
{
    // A repeated choice, as prepare sends, does not reload the item.
    if (bank == tuningBank[which] && item == tuningItem[which])
        return;
    if (content != nullptr)
    {
        if (tuningData[which] != nullptr)
            content->unloadItem (4, tuningBank[which], tuningItem[which], false);
        // A parameter of 1.0 gives number 128, which means no tuning. The old item is given back
        // first, under its old numbers, so these are replaced only afterwards.
        tuningData[which] = (bank < 128 && item < 128) ? content->loadItem (4, bank, item, false) : nullptr;
    }
    tuningBank[which] = bank;
    tuningItem[which] = item;
}

void Kalix::selectPhrase (float v)
{
    // The bank comes from the stored global, and storing it loads nothing by itself: it has to be
    // set before the item. Bank 0 with item 0 means no phrase, and a failed read leaves the
    // current phrase in place.
    const int bank = truncToInt (128.9f * globals[g::PhraseBank]);
    const int item = truncToInt (128.9f * v);
    if (bank + item == 0 || content == nullptr)
        return;
    auto* source = content->getBank (bank, 6);
    if (source == nullptr)
        return;
    int32_t bytes = 0;
    void* data = source->readItemData (item, &bytes);
    if (data == nullptr)
        return;
    void* const previous = phraseData[0];
    const void* const previousPlayed = arpPhraseRecord;
    phraseData[0] = data;
    phraseBytes[0] = bytes;
    recallPhraseScene (0);
    if (phraseScene == 0)
        recallPhraseScene (0);
    // A record the arpeggiator was playing was released when it took the new one (or is kept
    // while it still plays it).
    if (previous != previousPlayed)
        releasePhraseRecord (previous);
}

void Kalix::handPhraseToArpeggiator (void* record, int32_t bytes)
{
    void* const previous = arpPhraseRecord;
    // The new record must be noted before the old one is released, since releasePhraseRecord keeps
    // whatever arpPhraseRecord points to.
    arpPhraseRecord = record;
    arpeggiator->setPhraseSource (nullptr, record, bytes);
    if (previous != record)
        releasePhraseRecord (previous);
}

void Kalix::releasePhraseRecord (void* record)
{
    if (record == nullptr || record == arpPhraseRecord)
        return;
    // A record still held by a phrase slot is kept. Callers therefore replace their own pointer
    // first and release afterwards.
    if (std::find (std::begin (phraseData), std::end (phraseData), record) != std::end (phraseData))
        return;
    // The arpeggiator reads the old record until its next call takes over the new one: a block may
    // be running it, so it is freed once no block can be.
    if (content != nullptr)
        content->disposeLater (record);
    else
        std::free (record);
}

void Kalix::recallPhraseScene (int index)
{
    if (index < 0 || index >= 64 || phraseData[index] == nullptr)
        return;
    phraseScene = index;
    const auto* data = static_cast<const uint8_t*> (phraseData[index]);
    // The record is read as 32-bit words: flags in word 10, knobs in 11-16, arpeggiator settings
    // from 23 and steps in 43-122. Each block is applied if its flag is set and the record is long
    // enough to hold all of it, so a short record is not read past its end.
    const int words = phraseBytes[index] / 4;
    auto word = [data] (int w) { return ContentBankFormat::readI32 (data + 4 * w); };
    auto wordValue = [data] (int w)
    {
        float f;
        std::memcpy (&f, data + 4 * w, sizeof (f));
        return f;
    };
    if (words <= 10)
        return;
    const int flags = word (10);
    if ((flags & 1) && words > 16)
        for (int k = 0; k < 6; ++k)
            setParameter (0, knobGlobals[k], wordValue (11 + k));
    if ((flags & 2) && words > 122)
    {
        // A scene leaves the arpeggiator's switches, its rate and the phrase selection alone.
        for (int i = g::ArpeggiatorFirst; i <= g::ArpeggiatorLast; ++i)
            if (i != g::ArpeggiatorOn && i != g::ArpeggiatorHold && i != g::ArpeggiatorRate && i != g::PhraseBank && i != g::PhraseSelect)
                setParameter (0, i, wordValue (23 + i - g::ArpeggiatorFirst));
        for (int i = g::ArpeggiatorStepFirst; i <= g::ArpeggiatorStepLast; ++i)
            setParameter (0, i, wordValue (43 + i - g::ArpeggiatorStepFirst));
    }
    // The events from word 124 on go to the arpeggiator; a record without events leaves the
    // phrase that plays alone.
    if (words > 125 && word (125) != 0)
        handPhraseToArpeggiator (phraseData[index], phraseBytes[index]);
}

void Kalix::applyGlobal (int index, float v)
{
    // Each group applies the globals it owns and answers true; no global belongs to two. What no
    // group owns only stores its value.
    using Group = bool (Kalix::*) (int, float);
    static constexpr Group groups[] = { &Kalix::applyVoicingGlobal,    &Kalix::applyPitchGlobal,       &Kalix::applyMixGlobal,
                                        &Kalix::applyModulationGlobal, &Kalix::applyKnobRoutingGlobal, &Kalix::applyArpeggiatorGlobal };
    for (const Group group : groups)
        if ((this->*group) (index, v))
            return;
}

bool Kalix::applyVoicingGlobal (int index, float v)
{
    // Factors just below a whole number turn 0..1 into a choice without overrunning: 3.9 gives
    // 0-3, and 1.0 yields 3, not 4.
    switch (index)
    {
        case g::NotesOff: notesOff = v > 0.5f; return true;
        case g::VoiceStartMode: global3Mode = truncToInt (3.9f * v); return true;
        case g::KeyCurveFirst:
        case g::KeyCurveFirst + 1:
        case g::KeyCurveFirst + 2: buildZoneGainTable (keyCurve, &globals[g::KeyCurveFirst]); return true;
        case g::VelocityCurveFirst:
        case g::VelocityCurveFirst + 1:
        case g::VelocityCurveFirst + 2: buildZoneGainTable (velocityCurve, &globals[g::VelocityCurveFirst]); return true;
        case g::MonoModeSwitch:
            shared.monoModeSwitch = v;
            for (int i = 0; i < elementsInUse && i < numElements; ++i)
                if (elements[i]->receiveKnobMix)
                    elements[i]->setParameter (ElementParameter::MonoMode, elements[i]->params[ElementParameter::MonoMode]);
            return true;
        case g::MonoModeOverride:
        {
            const int mode = truncToInt (4.9f * v);
            for (int i = 0; i < elementsInUse && i < numElements; ++i)
                elements[i]->setMonoModeOverride (mode);
            return true;
        }
        case g::VoiceLimit: applyVoiceLimit (v); return true;
        case g::Model: applyModel (v); return true;
        case g::SustainDrop: sustainDrop = truncToInt (127.9f * v); return true;
        case g::VelocityMapShift: shared.velocityMapShift = v - 0.375f; return true;
        case g::SampleRangeModel:
        case g::SampleRangeHold:
        case g::SampleRangeSize: updateRangeValue(); return true;
        default: return false;
    }
}

void Kalix::applyVoiceLimit (float v)
{
    if (polyMode == 1)
    {
        // Here the limit moves in steps of six and the value is also passed on as each element's
        // own limit: 0.1 gives 6 × (1 + 4) = 30. Otherwise, below, the elements are opened fully
        // and the engine's limit alone counts.
        voiceLimit = std::min (96, 6 * (1 + truncToInt (47.9f * v)));
        for (int i = 0; i < elementsInUse && i < numElements; ++i)
            elements[i]->setMaxVoices (v);
        return;
    }
    const int n = 1 + truncToInt (95.9f * v);
    // A limit lowered below the voices now active asks for all of them to be released. The old
    // limit is compared, so this must come before it is overwritten.
    if (n < voiceLimit && n < activeSlots && model != 16)
        releaseAllRequested = true;
    voiceLimit = n;
    for (int i = 0; i < elementsInUse && i < numElements; ++i)
        elements[i]->setMaxVoices (1.0f);
}

void Kalix::applyModel (float v)
{
    int m = truncToInt (20.9f * v);
    if (m == 15)
        m = fallbackModel;
    const bool changed = m != model;
    model = m;
    layoutModel7 = m == 7;
    layoutModel16 = m == 16;
    multiPartLayout = layoutModel7 || layoutModel16;
    elementsInUse = m == 16 ? 50 : 52;
    // nextInWalk depends on the layout set above, so the list of effect elements has to be built
    // again.
    walkStale = true;
    for (auto& e : elements)
        e->setModel (m);
    if (changed)
        resetControllerMap (m);
}

bool Kalix::applyPitchGlobal (int index, float v)
{
    switch (index)
    {
        case g::Transpose: transpose = truncToInt (72.0f * v + 0.5f) - 36; return true;
        case g::MasterTune:
        case g::MasterTuneFine: updateMasterTune(); return true;
        case g::BendRangeUp: bendRangeUp = truncToInt (15.9f * v); return true;
        case g::BendRangeDown: bendRangeDown = truncToInt (15.9f * v); return true;
        case g::TuningABank:
        case g::TuningAItem:
            changeTuning (0, truncToInt (128.9f * globals[g::TuningABank]), truncToInt (128.9f * globals[g::TuningAItem]));
            return true;
        case g::TuningBBank:
        case g::TuningBItem:
            changeTuning (1, truncToInt (128.9f * globals[g::TuningBBank]), truncToInt (128.9f * globals[g::TuningBItem]));
            return true;
        case g::TuningAShift:
        // The comparison picks the index, 0 for tuning A and 1 for B. The shift runs from -12 to
        // 12, with 0 at 0.5.
        case g::TuningBShift: tuningShift[index == g::TuningBShift] = truncToInt (24.0f * v + 0.5f) - 12; return true;
        // A square that keeps its sign, for fine control around the centre: 0.5 gives 0, 0.75
        // gives 1 and 1.0 gives 4.
        case g::TuningBDepth: tuningDepthB = (v - 0.5f) * std::fabs (v - 0.5f) * 16.0f; return true;
        default: return false;
    }
}

bool Kalix::applyMixGlobal (int index, float v)
{
    switch (index)
    {
        case g::MasterLevel:
        case g::Volume:
            // Both levels count squared, and the factor 4 makes two settings of 0.7071 a gain of
            // 1.
            masterGainTarget = 4.0f * globals[g::MasterLevel] * globals[g::MasterLevel] * globals[g::Volume] * globals[g::Volume];
            return true;
        case g::FxFeed: fxFeedTarget = 2.0f * v * v; return true;
        // The default of 0.05 gives int(1.645) = bus 1, which renderSegmentChunk folds back into
        // bus 0. The result is held to the engine's bus limit.
        case g::EffectReturnBus: effectReturnBus = std::min (truncToInt (32.9f * v), busLimit); return true;
        case g::InsertsFirst: insertsFirst = v > 0.5f; return true;
        case g::SendLevel1:
        case g::SendLevel1 + 1:
        case g::SendLevel1 + 2:
        case g::SendLevel1 + 3: sendLevel[index - g::SendLevel1] = v * v; return true;
        default: return false;
    }
}

bool Kalix::applyModulationGlobal (int index, float v)
{
    switch (index)
    {
        case g::Knob1:
        case g::Knob2:
        case g::Knob3:
        case g::Knob4:
        case g::Knob5:
        case g::Knob6: applyKnob (knobOfGlobal (index), v); return true;
        case g::LfoSync:
            // A set of three bits: 0 and 1 let the knob mixing act on the rates of LFO 1 and 2 in
            // updateLfoRate, and bit 2 is passed on in the shared state. The default 0.18 gives 1,
            // LFO 1 alone.
            lfoSyncFlags = truncToInt (7.9f * v);
            shared.lfoSyncFlag = (lfoSyncFlags & 4) ? 1.0f : 0.0f;
            return true;
        case g::Lfo1Shape:
        case g::Lfo2Shape:
        {
            const int i = index == g::Lfo2Shape;
            const int shape = truncToInt (15.9f * v);
            // Setting a shape restarts the LFO at its stored phase, so the same shape sent again
            // must not do it.
            if (shape != lfoShape[i])
            {
                lfoShape[i] = shape;
                lfos[i].setShape (globals[i == 0 ? g::Lfo1Phase : g::Lfo2Phase], shape, shared.random);
            }
            return true;
        }
        case g::Lfo1Mode:
        case g::Lfo2Mode:
        {
            const int i = index == g::Lfo2Mode;
            lfoMode[i] = truncToInt (4.9f * v);
            updateLfoRate (i);
            return true;
        }
        case g::Lfo1Rate: updateLfoRate (0); return true;
        case g::Lfo2Rate: updateLfoRate (1); return true;
        case g::Lfo1Phase: lfoPhase[0] = v; return true;
        case g::Lfo2Phase: lfoPhase[1] = v; return true;
        default: return false;
    }
}

bool Kalix::applyKnobRoutingGlobal (int index, float v)
{
    const int slot = index - g::KnobRoutingFirst;
    if (slot < 0 || slot >= g::KnobRoutingSlots)
        return false;
    // The last slot is a plain switch, decided here, so its row in the table is not used.
    if (index == g::WaveRangeOn)
    {
        knobRouting[slot][0] = v > 0.5f;
        return true;
    }
    // Per slot: the choices of its first and second selection (0: the slot has none) and
    // whether the edit-map builders also read the value itself as a depth.
    struct Reading
    {
        float firstChoices, secondChoices;
        bool depth;
    };
    static constexpr Reading readings[g::KnobRoutingSlots] = {
        { 7.9f, 10.9f, false }, { 7.9f, 0.0f, true },  { 7.9f, 10.9f, false }, { 7.9f, 0.0f, true },
        { 7.9f, 10.9f, false }, { 7.9f, 0.0f, true },  { 7.9f, 10.9f, false }, { 15.9f, 0.0f, true },
        { 7.9f, 10.9f, false }, { 15.9f, 0.0f, true }, { 0.0f, 0.0f, false },  { 5.9f, 0.0f, true },
        { 6.9f, 10.9f, false }, { 0.0f, 0.0f, true },  { 0.0f, 0.0f, true },   { 0.0f, 0.0f, false },
    };
    // One value may be read several ways. For global 133, slot 7, the default 0.55 is kept as a
    // depth and also gives the choice int(15.9 × 0.55) = 8.
    const Reading& r = readings[slot];
    if (r.depth)
        knobRoutingDepth[slot] = v;
    if (r.firstChoices > 0.0f)
        knobRouting[slot][0] = truncToInt (r.firstChoices * v);
    if (r.secondChoices > 0.0f)
        knobRouting[slot][1] = truncToInt (r.secondChoices * v);
    return true;
}

bool Kalix::applyArpeggiatorGlobal (int index, float v)
{
    if (index == g::PhraseSelect)
    {
        selectPhrase (v);
        return true;
    }
    // The phrase bank and item lie in the middle of the settings and are left out: the item is
    // handled above, and the bank is stored without further effect.
    if ((index >= g::ArpeggiatorFirst && index < g::PhraseBank) || (index > g::PhraseSelect && index <= g::ArpeggiatorLast))
    {
        arpSettings[index - g::ArpeggiatorFirst] = v;
        arpeggiator->setParameter (index - g::ArpeggiatorFirst, v);
        return true;
    }
    if (index >= g::ArpeggiatorStepFirst && index <= g::ArpeggiatorStepLast)
    {
        const int step = (index - g::ArpeggiatorStepFirst) / g::ArpeggiatorStepFields;
        const int field = (index - g::ArpeggiatorStepFirst) % g::ArpeggiatorStepFields;
        // The engine's own copy is scaled by field, while the arpeggiator gets the value as it
        // came. Global 178 is step 1, field 1, a velocity, so 0.5 is kept here as 1.0. The two
        // control fields are kept as whole numbers from 0 to 126.
        float value = v;
        if (field == ArpeggiatorStepField::Velocity)
            value = 2.0f * v;
        else if (field >= ArpeggiatorStepField::ControlA)
            value = (float) truncToInt (126.9f * v);
        arpSteps[step][field] = value;
        arpeggiator->setStepValue (step, field, v);
        return true;
    }
    return false;
}
