// "Delay Multi-Tap" (one mono line, three panned taps, saturated and damped feedback) and
// "Delay Ping Pong" (crossed feedback between a left and a right line). New times crossfade
// through a delay-time gate per tap instead of gliding.

#include "fxmodules/DelayModules.h"
#include "fxmodules/EnvelopeHelpers.h"
#include "fxmodules/FilterSlotSetup.h"
#include "fxmodules/ModuleEntryPoints.h"

namespace fxlib
{
namespace
{
// Frames per block; io is interleaved stereo, so it carries twice as many floats, left at 2n and
// right at 2n + 1.
constexpr int frames = EffectModuleBlockFrames;

// Row order has to match the multiTap index constants, because update uses one index for both this
// table and the targets. Times, gains and pans must also stay in consecutive runs of three, since
// they are addressed as the first index plus an offset or a count.
const EffectModuleParameterInfo multiTapParameters[multiTapParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 50, 0, 100, 1.0f, 0 },
    { "Time 1", EffectUnitMilliseconds, 0, 0, 100, 2, 2000, 1.0f, 0 },
    { "Time 2", EffectUnitMilliseconds, 0, 0, 100, 2, 2000, 1.0f, 0 },
    { "Time 3", EffectUnitMilliseconds, 0, 0, 100, 2, 2000, 1.0f, 0 },
    { "Feedbk", EffectUnitPercent, 0, 0, 25, 0, 100, 1.0f, 0 },
    { "Pan 1", EffectUnitPercent, 0, 0, 50, 0, 100, 1.0f, 0 },
    { "Pan 2", EffectUnitPercent, 0, 0, 50, 0, 100, 1.0f, 0 },
    { "Pan 3", EffectUnitPercent, 0, 0, 50, 0, 100, 1.0f, 0 },
    { "Damping", EffectUnitPercent, 0, 0, 100, 0, 100, 1.0f, 0 },
    { "Gain 1", EffectUnitPercent, 0, 0, 25, 0, 100, 1.0f, 0 },
    { "Gain 2", EffectUnitPercent, 0, 0, 25, 0, 100, 1.0f, 0 },
    { "Gain 3", EffectUnitPercent, 0, 0, 25, 0, 100, 1.0f, 0 },
};

const EffectModuleParameterInfo pingPongParameters[pingPongParameterCount] = {
    { "DryWet", EffectUnitMix, 0, 0, 50, 0, 100, 1.0f, 0 },
    { "Time L", EffectUnitMilliseconds, 0, 0, 100, 2, 2000, 1.0f, 0 },
    { "Time R", EffectUnitMilliseconds, 0, 0, 100, 2, 2000, 1.0f, 0 },
    { "Feedbk", EffectUnitPercent, 0, 0, 25, 0, 100, 1.0f, 0 },
    { "Damping", EffectUnitPercent, 0, 0, 100, 0, 100, 1.0f, 0 },
};

const char* const multiTapPages[] = { "." };
const char* const pingPongPages[] = { "." };

//==============================================================================
inline DelayMultiTapState& multiTap (void* state) { return *static_cast<DelayMultiTapState*> (state); }

// Returns a view onto s.parameters, so a write through block.target changes the state itself.
inline EffectParameterBlock blockOf (DelayMultiTapState& s) { return effectParameterBlock (s.parameters, multiTapParameterCount); }

// Turns a raw parameter into the value the audio code works with. A time is only requested from
// its gate here; the gate is stepped later, in multiTapProcess. Feedback is scaled by 0.99, so a
// setting of 100 percent still leaves the loop just below unity and the echoes die away.
void update (DelayMultiTapState& s, int32_t index)
{
    auto block = blockOf (s);
    float t = mapParameterTarget (multiTapParameters[index], block, index);
    if (index >= multiTapTime1 && index <= multiTapTime3)
        s.gates[index - multiTapTime1].requested = t;
    else if (index == multiTapFeedback)
        t = t * 0.99f;
    else if (index == multiTapDamping)
    {
        // From here on the target holds a cutoff instead of the percentage, which is why
        // multiTapReset can pass it straight to setupFilterSlot.
        t = delayDampingCutoff (t);
        s.damping.cutoff = t;
        s.damping.dirty = 1;
    }
    block.target[index] = t;
}

int32_t multiTapReset (void* state)
{
    // Works from block.target throughout, so update has to have filled the targets before a reset.
    // The gates are settled on the target times instead of being sent a request, which leaves no
    // old time to fade from.
    auto& s = multiTap (state);
    auto block = blockOf (s);
    delayLineReset (&s.line, s.buffer, delayLineShortCapacity);
    setupFilterSlot (&s.damping, filterTypeLowpass, 0, 0, block.target[multiTapDamping], 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i)
        delayTimeGateSettle (&s.gates[i], block.target[multiTapTime1 + i]);
    effectModuleSnapParameters (block, multiTapParameterCount);
    return 0;
}

using MultiTap = ModuleEntryPoints<FunctionSpec<DelayMultiTapState, multiTapParameterCount, multiTapParameters, &update, &multiTapReset>>;

void multiTapProcess (void* state, void*, float* io, void*)
{
    auto& s = multiTap (state);
    auto block = blockOf (s);
    // Times and Damping are left out of the smoothing: the gates handle time changes and the
    // filter slot takes the cutoff directly.
    effectModuleSmoothParameters (block, multiTapMix, 1);
    effectModuleSmoothParameters (block, multiTapGain1, 3);
    effectModuleSmoothParameters (block, multiTapPan1, 3);
    effectModuleSmoothParameters (block, multiTapFeedback, 1);
    const float mix = block.smoothed[multiTapMix];
    const float g1 = block.smoothed[multiTapGain1], g2 = block.smoothed[multiTapGain2], g3 = block.smoothed[multiTapGain3];
    const float p1 = block.smoothed[multiTapPan1], p2 = block.smoothed[multiTapPan2], p3 = block.smoothed[multiTapPan3];
    // Example: three gains of 1 sum to 3, so a feedback of 0.99 becomes 0.33 and the three taps
    // together return 0.99 of the level. Sums up to 1 leave the feedback alone, which also avoids
    // a division by zero when all gains are 0.
    const float gainSum = g1 + g2 + g3;
    float feedback = block.smoothed[multiTapFeedback];
    if (gainSum > 1.0f)
        feedback = feedback / gainSum; // louder taps must not make the loop grow

    float taps[3][frames];
    for (int i = 0; i < 3; ++i)
    {
        // Each gate moves once per block, ahead of the read that uses it. All reads come before
        // the delayLineWrite at the end, so a block's taps cannot contain that block's own input.
        delayTimeGateStep (&s.gates[i]);
        delayLineReadFaded (&s.line, taps[i], &s.gates[i]);
    }

    float store[frames];
    for (int n = 0; n < frames; ++n)
    {
        const float a = g1 * taps[0][n], b = g2 * taps[1][n], e = g3 * taps[2][n];
        // Linear panning: 0 is left, 1 is right and 0.5 sends half to each side. The two weights
        // of a tap sum to 1, so wetL + wetR equals a + b + e and the pans do not alter the
        // feedback level.
        const float wetL = (a * (1.0f - p1)) + (b * (1.0f - p2)) + (e * (1.0f - p3));
        const float wetR = (a * p1) + (b * p2) + (e * p3);
        // Input is copied first because io is overwritten below, while both the line and the dry
        // share still need it.
        const float l = io[2 * n], r = io[2 * n + 1];
        store[n] = ((wetL + wetR) * feedback) + (l + r);
        io[2 * n] = (wetL * mix) + (l * (1.0f - mix));
        io[2 * n + 1] = (wetR * mix) + (r * (1.0f - mix));
    }
    // Clips the sum of input and feedback on its way into the line; the output written above is
    // not clipped here.
    for (float& v : store)
        v = softClip (v);
    // The filter sits inside the loop, so an echo is filtered again on every pass and repeats grow
    // darker.
    runFilterSlotBlock (&s.damping, store);
    delayLineWrite (&s.line, store);
}

//==============================================================================
inline DelayPingPongState& pingPong (void* state) { return *static_cast<DelayPingPongState*> (state); }

inline EffectParameterBlock blockOf (DelayPingPongState& s) { return effectParameterBlock (s.parameters, pingPongParameterCount); }

void update (DelayPingPongState& s, int32_t index)
{
    auto block = blockOf (s);
    float t = mapParameterTarget (pingPongParameters[index], block, index);
    if (index == pingPongTimeL)
        s.gateL.requested = t;
    else if (index == pingPongTimeR)
        s.gateR.requested = t;
    else if (index == pingPongFeedback)
        t = t * 0.99f;
    else if (index == pingPongDamping)
    {
        t = delayDampingCutoff (t);
        // One Damping control serves both sides, so the two filters have to be changed together.
        for (FilterSlot* slot : { &s.dampingL, &s.dampingR })
        {
            slot->cutoff = t;
            slot->dirty = 1;
        }
    }
    block.target[index] = t;
}

int32_t pingPongReset (void* state)
{
    // Like the multi-tap reset, this relies on targets already computed by update. Each side gets
    // its own line, filter and gate, and both filters start from the same cutoff.
    auto& s = pingPong (state);
    auto block = blockOf (s);
    delayLineReset (&s.lineL, s.bufferL, delayLineShortCapacity);
    delayLineReset (&s.lineR, s.bufferR, delayLineShortCapacity);
    setupFilterSlot (&s.dampingL, filterTypeLowpass, 0, 0, block.target[pingPongDamping], 0.0f, 0.0f);
    setupFilterSlot (&s.dampingR, filterTypeLowpass, 0, 0, block.target[pingPongDamping], 0.0f, 0.0f);
    delayTimeGateSettle (&s.gateL, block.target[pingPongTimeL]);
    delayTimeGateSettle (&s.gateR, block.target[pingPongTimeR]);
    effectModuleSnapParameters (block, pingPongParameterCount);
    return 0;
}

using PingPong = ModuleEntryPoints<FunctionSpec<DelayPingPongState, pingPongParameterCount, pingPongParameters, &update, &pingPongReset>>;

void pingPongProcess (void* state, void*, float* io, void*)
{
    auto& s = pingPong (state);
    auto block = blockOf (s);
    effectModuleSmoothParameters (block, pingPongMix, 1);
    effectModuleSmoothParameters (block, pingPongFeedback, 1);
    const float mix = block.smoothed[pingPongMix];
    const float f = block.smoothed[pingPongFeedback];

    // Both gates step and both lines are read before either line is written, because each side's
    // new content needs the other side's damped output.
    delayTimeGateStep (&s.gateL);
    delayTimeGateStep (&s.gateR);
    float tapL[frames], tapR[frames], dampedL[frames], dampedR[frames];
    delayReadDamped (&s.lineL, &s.gateL, &s.dampingL, tapL, dampedL);
    delayReadDamped (&s.lineR, &s.gateR, &s.dampingR, tapR, dampedR);

    float storeL[frames], storeR[frames];
    for (int n = 0; n < frames; ++n)
    {
        // Example with Time L 100 ms and Time R 200 ms: a click on the left input sounds left at
        // 100 ms, enters the right line, sounds right at 300 ms and left again at 400 ms. Every
        // crossing is scaled by f, which update keeps at 0.99 or less.
        const float l = io[2 * n], r = io[2 * n + 1];
        storeL[n] = (f * dampedR[n]) + l; // each echo crosses to the other side
        storeR[n] = (f * dampedL[n]) + r;
        io[2 * n] = (tapL[n] * mix) + (l * (1.0f - mix));
        io[2 * n + 1] = (tapR[n] * mix) + (r * (1.0f - mix));
    }
    delayLineWrite (&s.lineL, storeL);
    delayLineWrite (&s.lineR, storeR);
}
} // namespace

// Times are set in milliseconds and do not follow the tempo, hence effectModuleNoSync.
constexpr EffectModuleDescriptor delayMultiTapDescriptor = MultiTap::descriptor (
    "Delay Multi-Tap", 0, multiTapPages, sizeof (DelayMultiTapState), &MultiTap::snap, &multiTapProcess, effectModuleNoSync);

constexpr EffectModuleDescriptor delayPingPongDescriptor = PingPong::descriptor (
    "Delay Ping Pong", 0, pingPongPages, sizeof (DelayPingPongState), &PingPong::snap, &pingPongProcess, effectModuleNoSync);

} // namespace fxlib
