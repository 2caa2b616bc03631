// "Delay Tape Sync": a tempo-synced tape echo. Two loops written at one position, four heads
// spaced by Spread, a ladder low-pass and a high-pass as the tone, a soft clipper in the loop,
// wow and flutter on the length, and length changes that glide like a speed change or jump.

#include "fxmodules/DelayModules.h"
#include "fxmodules/EnvelopeHelpers.h"
#include "fxmodules/FilterSlotSetup.h"
#include "fxmodules/ModuleEntryPoints.h"

#include <cmath>

namespace fxlib
{
namespace
{
constexpr int32_t count = delayTapeParameterCount;
constexpr int frames = EffectModuleBlockFrames;
constexpr int heads = 4;

const EffectModuleParameterInfo tapeParameters[count] = {
    { "DryWet", EffectUnitMix, 0, 0, 50, 0, 100, 1.0f, 0 },       { "Time", EffectUnitSyncIndex, 0, 1, 9, 6, 14, 1.0f, 0 },
    { "Feedbk", EffectUnitPercent, 0, 2, 50, 0, 100, 1.0f, 0 },   { "Ramp", EffectUnitPercent, 0, 3, 50, 0, 100, 1.0f, 0 },
    { "Head1", EffectUnitPercent, 0, 4, 100, 0, 100, 1.0f, 0 },   { "Head2", EffectUnitPercent, 0, 5, 0, 0, 100, 1.0f, 0 },
    { "Head3", EffectUnitPercent, 0, 6, 0, 0, 100, 1.0f, 0 },     { "Head4", EffectUnitPercent, 0, 7, 0, 0, 100, 1.0f, 0 },
    { "Tone", EffectUnitPercent, 0, 8, 50, 0, 100, 1.0f, 0 },     { "Spread", EffectUnitPercent, 0, 9, 50, 0, 100, 1.0f, 0 },
    { "WowFlut", EffectUnitPercent, 0, 11, 50, 0, 100, 1.0f, 0 },
};

const char* const tapePages[] = { "." };

inline DelayTapeState& stateOf (void* state) { return *static_cast<DelayTapeState*> (state); }

inline EffectParameterBlock blockOf (DelayTapeState& s) { return effectParameterBlock (s.parameters, count); }

// Takes the division code from the Time target, since the smoothed slot of Time holds the running
// length in samples.
float tempoLength (const DelayTapeState& s)
{
    return syncBlockDelay (&s.sync, saturatingInt32 (s.parameters[2 * count + delayTapeTime]), delayLineLongCapacity);
}

// As tone goes from 0 to 1 the low-pass position rises from 0.8773 to 0.9769 and the high-pass
// falls from 0.6911 to 0.5256, widening the band. reset repeats both formulas, so they must change
// together.
void setToneCutoffs (DelayTapeState& s, float tone)
{
    const float low = (tone * 0.099639565f) + 0.8773085f;
    const float high = 0.6911337f - (tone * 0.16549774f);
    for (FilterSlot* slot : { &s.toneLowL, &s.toneLowR })
    {
        slot->cutoff = low;
        slot->dirty = 1;
    }
    for (FilterSlot* slot : { &s.toneHighL, &s.toneHighR })
    {
        slot->cutoff = high;
        slot->dirty = 1;
    }
}

void update (DelayTapeState& s, int32_t index)
{
    auto block = blockOf (s);
    float t = mapParameterTarget (tapeParameters[index], block, index);
    switch (index)
    {
        // Above a mapped value of about 0.833 the feedback gain passes 1; process soft-clips the
        // heads before feeding them back.
        case delayTapeFeedback: t = t * 1.2f; break;
        // The pole falls as Ramp rises: 0.5 gives 0.999945, which glides, while 1 gives 0.999895,
        // below delayGlideThreshold, and selects the jump in delayTapeReadHeads.
        case delayTapeRamp: t = 0.999995f - (t * 0.0001f); break;
        case delayTapeSpread: t = (t * 0.75f) + 0.25f; break;
        case delayTapeWowFlutter: t = t * 0.05f; break;
        default: break;
    }
    block.target[index] = t;
}

void snapParameters (DelayTapeState& s)
{
    auto block = blockOf (s);
    effectModuleSnapParameters (block, count);
    // process refreshes the cutoffs only when the smoothed tone moves, so a snapped tone has to be
    // passed on here.
    setToneCutoffs (s, block.smoothed[delayTapeTone]);
}

int32_t reset (void* state)
{
    auto& s = stateOf (state);
    auto block = blockOf (s);
    delayLineReset (&s.lineL, s.bufferL, delayLineLongCapacity);
    delayLineReset (&s.lineR, s.bufferR, delayLineLongCapacity);
    // The smoothed tone is not snapped until the end of reset, so the target is used.
    const float tone = block.target[delayTapeTone];
    for (FilterSlot* slot : { &s.toneLowL, &s.toneLowR })
        setupFilterSlot (slot, filterTypeLadder4, 1, 0, (tone * 0.099639565f) + 0.8773085f, 0.0f, 0.0f);
    for (FilterSlot* slot : { &s.toneHighL, &s.toneHighR })
        setupFilterSlot (slot, filterTypeHighpass, 0, 0, 0.6911337f - (tone * 0.16549774f), 0.0f, 0.0f);
    s.wow.phase = 0.0f;
    // Each block increment is 64 times its sample increment (64 * 0.000015 = 0.00096); change the
    // pair together.
    s.wow.blockIncrement = 0.00096f;
    s.wow.sampleIncrement = 0.000015f;
    s.flutter.phase = 0.0f;
    s.flutter.blockIncrement = 0.01152f;
    s.flutter.sampleIncrement = 0.00018f;
    // Leaves the division code as the running length: the tape runs up to speed from there.
    snapParameters (s);
    return 0;
}

// The LFO records hold a shape pointer that reset keeps; the parameter updates leave them alone.
void prepare (DelayTapeState& s)
{
    for (FreeLfo* lfo : { &s.wow, &s.flutter })
        *lfo = { 0.0f, 0.0f, 0.0f, &lfoSine };
}

using Tape = ModuleEntryPoints<FunctionSpec<DelayTapeState, count, tapeParameters, &update, &reset, &prepare>>;

void snap (void* state)
{
    auto& s = stateOf (state);
    snapParameters (s);
    // Must follow snapParameters, which leaves the division code in this slot. With the real
    // length there, the tape starts at speed.
    s.parameters[3 * count + delayTapeTime] = tempoLength (s);
}

// Reads the heads, filters and clips their sum, then mixes it into io and feeds it back. Time,
// Spread and Ramp are not smoothed here because delayTapeReadHeads handles them.
void process (void* state, void*, float* io, void*)
{
    auto& s = stateOf (state);
    auto block = blockOf (s);

    const float w = freeLfoValue (s.wow);
    const float f = freeLfoValue (s.flutter);

    const float previousTone = block.smoothed[delayTapeTone];
    effectModuleSmoothParameters (block, delayTapeMix, 1);
    effectModuleSmoothParameters (block, delayTapeFeedback, 1);
    effectModuleSmoothParameters (block, delayTapeWowFlutter, 1);
    effectModuleSmoothParameters (block, delayTapeTone, 1);
    // Smooths four neighbouring entries, so Head1 to Head4 must stay consecutive in the enum.
    effectModuleSmoothParameters (block, delayTapeHead1, heads);
    const float wet = block.smoothed[delayTapeMix];
    const float dry = 1.0f - wet;
    const float fb = block.smoothed[delayTapeFeedback];
    const float depth = block.smoothed[delayTapeWowFlutter];
    if (block.smoothed[delayTapeTone] != previousTone)
        setToneCutoffs (s, block.smoothed[delayTapeTone]);

    const float tempo = tempoLength (s);
    s.lineL.writeIndex = s.lineR.writeIndex;
    // With both LFOs at 1 and a depth of 0.05 the factor is 1.025, so the length swings by at most
    // 2.5 percent while they stay within -1 to 1.
    const float modulated = ((((f * 0.1f) + (w * 0.4f)) * depth) + 1.0f) * tempo;

    float sumL[frames], sumR[frames];
    delayTapeReadHeads (&s, tempo, modulated, block.smoothed + delayTapeHead1, sumL, sumR);

    // The filtered sum also goes back into the loop, so every repeat passes the tone filters
    // again.
    runFilterSlotBlock (&s.toneLowL, sumL);
    runFilterSlotBlock (&s.toneHighL, sumL);
    runFilterSlotBlock (&s.toneLowR, sumR);
    runFilterSlotBlock (&s.toneHighR, sumR);

    float writeL[frames], writeR[frames];
    for (int n = 0; n < frames; ++n)
    {
        const float sl = softClip (sumL[n]);
        const float sr = softClip (sumR[n]);
        const float l = io[2 * n], r = io[2 * n + 1];
        writeL[n] = (sl * fb) + l;
        writeR[n] = (sr * fb) + r;
        io[2 * n] = (sl * wet) + (l * dry);
        io[2 * n + 1] = (sr * wet) + (r * dry);
    }
    // Written after the heads are read, since their delays count from the writeIndex at the start
    // of the block.
    delayLineWrite (&s.lineL, writeL);
    delayLineWrite (&s.lineR, writeR);

    freeLfoAdvance (&s.wow);
    freeLfoAdvance (&s.flutter);
}
} // namespace

// Head h reads at the length times spread to the power h: 48000 with a spread of 0.5 gives 48000,
// 24000, 12000 and 6000. The running values live in the smoothed slots of Time and Spread, so they
// carry over between blocks.
void delayTapeReadHeads (DelayTapeState* s, float tempo, float modulated, const float* gains, float* sumL, float* sumR)
{
    float* smoothed = s->parameters + 3 * count;
    float& length = smoothed[delayTapeTime];
    float& spread = smoothed[delayTapeSpread];
    const float u = s->parameters[2 * count + delayTapeRamp];
    const float sigma = s->parameters[2 * count + delayTapeSpread];

    if (u > delayGlideThreshold)
    {
        // Tape speed change: the length follows a one-pole glide, frame by frame.
        float lengths[frames];
        float l = length;
        for (int n = 0; n < frames; ++n)
        {
            // At a pole of 0.999945 each frame covers 0.0055 percent of the remaining distance,
            // about 0.35 percent per block.
            l = (u * l) + ((1.0f - u) * modulated);
            lengths[n] = l;
            sumL[n] = gains[0] * delayLineGlideRead (&s->lineL, l, n);
            sumR[n] = gains[0] * delayLineGlideRead (&s->lineR, l, n);
        }
        length = l;
        for (int h = 1; h < heads; ++h)
        {
            for (int n = 0; n < frames; ++n)
            {
                spread = (spread * 0.001f) + (sigma * 0.999f);
                // lengths still holds the previous head's delays, so the spread multiplies up. The
                // floor of 65 samples applies inside the read and does not alter them.
                lengths[n] = lengths[n] * spread;
                sumL[n] += gains[h] * delayLineGlideRead (&s->lineL, lengths[n], n);
                sumR[n] += gains[h] * delayLineGlideRead (&s->lineR, lengths[n], n);
            }
        }
        return;
    }

    // Differences of up to 10 ms (a hundredth of the sample rate) read straight at the new length;
    // larger ones crossfade over this block.
    const bool steady =
        std::fabs (static_cast<double> (tempo) - static_cast<double> (length)) <= 0.01 * static_cast<double> (effectModuleSampleRate);
    float from = length, to = modulated;
    float readL[frames], readR[frames];
    for (int h = 0; h < heads; ++h)
    {
        if (h > 0)
        {
            from *= spread;
            to *= spread;
        }
        if (steady)
        {
            delayLineReadLong (&s->lineL, readL, to);
            delayLineReadLong (&s->lineR, readR, to);
        }
        else
        {
            delayLineReadSwitching (&s->lineL, readL, from, to);
            delayLineReadSwitching (&s->lineR, readR, from, to);
        }
        for (int n = 0; n < frames; ++n)
        {
            // The first head assigns because process passes the sums in uninitialised; later heads
            // add.
            sumL[n] = h == 0 ? gains[0] * readL[n] : sumL[n] + gains[h] * readL[n];
            sumR[n] = h == 0 ? gains[0] * readR[n] : sumR[n] + gains[h] * readR[n];
        }
    }
    // Stores the unmodulated length, so the next block finds no difference and reads steadily
    // unless the tempo length changes.
    length = tempo;
}

// The extern declaration in DelayModules.h gives this constant external linkage; constexpr alone
// would keep it local to this file.
constexpr EffectModuleDescriptor delayTapeSyncDescriptor =
    Tape::descriptor ("Delay Tape Sync", 0, tapePages, sizeof (DelayTapeState), &snap, &process, &effectModuleReturnState);

} // namespace fxlib
