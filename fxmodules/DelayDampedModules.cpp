// "Delay Mono", "Delay Mono Sync", "Delay Stereo" and "Delay Sync": one feedback delay whose
// recirculated copy passes a one-pole damping low-pass; the wet output stays undamped.

#include "fxmodules/DelayModules.h"
#include "fxmodules/FilterSlotSetup.h"
#include "fxmodules/ModuleEntryPoints.h"

#include <cstring>
#include <type_traits>

namespace fxlib
{

// The copy is needed because the filter works in place, while the caller still wants the
// unfiltered tap for its output.
void delayReadDamped (const DelayLine* line, const DelayTimeGate* gate, FilterSlot* damping, float* tap, float* damped)
{
    delayLineReadFaded (line, tap, gate);
    std::memcpy (damped, tap, sizeof (float) * EffectModuleBlockFrames);
    runFilterSlotBlock (damping, damped);
}

namespace
{
constexpr int32_t count = delayDampedParameterCount;
constexpr int frames = EffectModuleBlockFrames;

// The four tables differ just in the feedback default and in the unit, default and range of the
// time.
#define DELAY_DAMPED_PARAMETERS(defaultFeedback, timeUnit, timeDefault, timeMin, timeMax)                                           \
    {                                                                                                                               \
        { "DryWet", EffectUnitMix, 0, 0, 50, 0, 100, 1.0f, 0 }, { "Time", timeUnit, 0, 0, timeDefault, timeMin, timeMax, 1.0f, 0 }, \
            { "Feedbk", EffectUnitPercent, 0, 0, defaultFeedback, 0, 100, 1.0f, 0 },                                                \
            { "Damping", EffectUnitPercent, 0, 0, 100, 0, 100, 1.0f, 0 },                                                           \
    }

// Each descriptor owns its parameter records.
const EffectModuleParameterInfo monoParameters[count] = DELAY_DAMPED_PARAMETERS (25, EffectUnitMilliseconds, 100, 2, 2000);
// Time is an index from 6 to 14 here, which syncLength passes on as a code instead of a length.
const EffectModuleParameterInfo monoSyncParameters[count] = DELAY_DAMPED_PARAMETERS (50, EffectUnitSyncIndex, 9, 6, 14);
const EffectModuleParameterInfo stereoParameters[count] = DELAY_DAMPED_PARAMETERS (25, EffectUnitMilliseconds, 100, 2, 2000);
const EffectModuleParameterInfo syncParameters[count] = DELAY_DAMPED_PARAMETERS (50, EffectUnitSyncIndex, 9, 6, 14);
#undef DELAY_DAMPED_PARAMETERS

const char* const monoPages[] = { "." };
const char* const monoSyncPages[] = { "." };
const char* const stereoPages[] = { "." };
const char* const syncPages[] = { "." };

// This trait and isStereo steer the compile-time branches below: sync decides where the delay
// length comes from and how long the line is, stereo decides between one line and two.
template <class State>
constexpr bool isSync = std::is_same_v<State, DelayMonoSyncState> || std::is_same_v<State, DelaySyncState>;

template <class State>
constexpr bool isStereo = std::is_same_v<State, DelayStereoState> || std::is_same_v<State, DelaySyncState>;

// The last branch takes whatever type is left, so a further state type needs its own case here and
// in the traits.
template <class State>
constexpr const EffectModuleParameterInfo* parametersOf()
{
    if constexpr (std::is_same_v<State, DelayMonoState>)
        return monoParameters;
    else if constexpr (std::is_same_v<State, DelayMonoSyncState>)
        return monoSyncParameters;
    else if constexpr (std::is_same_v<State, DelayStereoState>)
        return stereoParameters;
    else
        return syncParameters;
}

// Has to match the size of the buffers in the state, because reset hands both to delayLineReset.
template <class State>
constexpr int32_t capacityOf()
{
    return isSync<State> ? delayLineLongCapacity : delayLineShortCapacity;
}

template <class State>
EffectParameterBlock blockOf (State& s)
{
    return effectParameterBlock (s.parameters, count);
}

// Takes a plain function pointer, so the lambdas passed in cannot capture; the value reaches them
// through v.
template <class State>
void forEachDamping (State& s, void (*f) (FilterSlot*, float), float v)
{
    if constexpr (isStereo<State>)
    {
        f (&s.dampingL, v);
        f (&s.dampingR, v);
    }
    else
        f (&s.damping, v);
}

// Reads the parameter array directly, past two runs of count values, to get the Time entry of the
// third run. With four parameters and Time second that is index 9, so the layout of the array must
// not change without this line.
template <class State>
float syncLength (const State& s)
{
    const auto code = saturatingInt32 (s.parameters[2 * count + delayDampedTime]);
    return syncBlockDelay (&s.sync, code, capacityOf<State>());
}

template <class State>
void update (State& s, int32_t index)
{
    auto block = blockOf (s);
    float t = mapParameterTarget (parametersOf<State>()[index], block, index);
    switch (index)
    {
        case delayDampedTime:
            // The sync variants skip this: process requests their length again in each block, so
            // it can follow the sync data.
            if constexpr (! isSync<State>)
                s.gate.requested = t;
            break;
        // Full feedback becomes 0.99, which keeps the loop gain below 1 so that repeats fade.
        case delayDampedFeedback: t *= 0.99f; break;
        case delayDampedDamping:
            // Damping is not smoothed in process. The cutoff goes straight into the filter slots,
            // and dirty marks them as changed. The target keeps the same cutoff for reset to set
            // the slots up with.
            t = delayDampingCutoff (t);
            forEachDamping (
                s,
                [] (FilterSlot* slot, float v)
                {
                    slot->cutoff = v;
                    slot->dirty = 1;
                },
                t);
            break;
        default: break;
    }
    block.target[index] = t;
}

// Empties the lines and rebuilds the damping filters from the target, as damping has no smoothing
// step in process. The gate is then settled on the current length: the free variants have it in
// their target, the sync variants work it out from the sync data.
template <class State>
int32_t reset (void* state)
{
    auto& s = *static_cast<State*> (state);
    auto block = blockOf (s);
    if constexpr (isStereo<State>)
    {
        delayLineReset (&s.lineL, s.bufferL, capacityOf<State>());
        delayLineReset (&s.lineR, s.bufferR, capacityOf<State>());
    }
    else
        delayLineReset (&s.line, s.buffer, capacityOf<State>());

    forEachDamping (
        s, [] (FilterSlot* slot, float v) { setupFilterSlot (slot, filterTypeLowpass, 0, 0, v, 0.0f, 0.0f); },
        block.target[delayDampedDamping]);

    if constexpr (isSync<State>)
    {
        effectModuleSnapParameters (block, count);
        delayTimeGateSettle (&s.gate, syncLength (s));
    }
    else
    {
        delayTimeGateSettle (&s.gate, block.target[delayDampedTime]);
        effectModuleSnapParameters (block, count);
    }
    return 0;
}

// Unlike reset, this keeps the audio in the lines. The free variants need no gate call here
// because update already left their time in the gate's request; the sync variants settle on the
// length that holds now.
template <class State>
void snap (void* state)
{
    auto& s = *static_cast<State*> (state);
    effectModuleSnapParameters (blockOf (s), count);
    if constexpr (isSync<State>)
        delayTimeGateSettle (&s.gate, syncLength (s));
}

template <class State>
void process (void* state, void*, float* io, void*)
{
    auto& s = *static_cast<State*> (state);
    auto block = blockOf (s);
    // Mix and feedback are the two values smoothed here. Time changes go through the gate and
    // damping through the filter slots.
    effectModuleSmoothParameters (block, delayDampedMix, 1);
    effectModuleSmoothParameters (block, delayDampedFeedback, 1);
    const float wet = block.smoothed[delayDampedMix];
    const float dry = 1.0f - wet;
    const float fb = block.smoothed[delayDampedFeedback];

    // The request has to be in place before the gate steps, or a new sync length would wait a
    // block.
    if constexpr (isSync<State>)
        s.gate.requested = syncLength (s);
    delayTimeGateStep (&s.gate);

    if constexpr (isStereo<State>)
    {
        float delayedL[frames], delayedR[frames], dampedL[frames], dampedR[frames];
        // Both lines read through the same gate, so left and right keep the same delay during a
        // time change.
        delayReadDamped (&s.lineL, &s.gate, &s.dampingL, delayedL, dampedL);
        delayReadDamped (&s.lineR, &s.gate, &s.dampingR, delayedR, dampedR);

        float writeL[frames], writeR[frames];
        for (int n = 0; n < frames; ++n)
        {
            // The inputs are copied first: io is overwritten with the output, while the line
            // writes below still need the dry samples.
            const float l = io[2 * n], r = io[2 * n + 1];
            io[2 * n] = (l * dry) + (wet * delayedL[n]);
            io[2 * n + 1] = (r * dry) + (wet * delayedR[n]);
            // Feedback takes the damped copy, so a repeat loses more treble on each pass, while
            // its first appearance in the output is unfiltered.
            writeL[n] = (fb * dampedL[n]) + l;
            writeR[n] = (fb * dampedR[n]) + r;
        }
        // The lines are written after the whole block has been read, so the taps above see just
        // the audio of earlier blocks.
        delayLineWrite (&s.lineL, writeL);
        delayLineWrite (&s.lineR, writeR);
    }
    else
    {
        float delayed[frames], damped[frames];
        delayReadDamped (&s.line, &s.gate, &s.damping, delayed, damped);

        float write[frames];
        // The same tap goes to both sides, while the dry part stays stereo. Halving the sum keeps
        // equal inputs at their level: 0.6 and 0.6 store 0.6 plus feedback.
        for (int n = 0; n < frames; ++n)
        {
            const float l = io[2 * n], r = io[2 * n + 1];
            io[2 * n] = (l * dry) + (wet * delayed[n]);
            io[2 * n + 1] = (r * dry) + (wet * delayed[n]);
            write[n] = (fb * damped[n]) + ((l + r) * 0.5f); // the mono line hears both inputs
        }
        delayLineWrite (&s.line, write);
    }
}

// Presents the free templates in the form ModuleEntryPoints expects. The fxlib:: qualifiers are
// required: inside the struct the plain name update would find the member itself and recurse.
template <class StateType>
struct DampedSpec
{
    using State = StateType;
    static constexpr int32_t count = delayDampedParameterCount;
    static constexpr const EffectModuleParameterInfo* parameters() { return parametersOf<State>(); }
    static float* parameterArrays (State& s) { return s.parameters; }
    static void update (State& s, int32_t index) { fxlib::update (s, index); }
    static void prepare (State&) {}
    static int32_t reset (void* state) { return fxlib::reset<State> (state); }
};

// Passes the module's own snap instead of the generic one, because the sync variants must settle
// their gate as well. The sync query is likewise picked by the state type.
template <class State>
constexpr EffectModuleDescriptor makeDescriptor (const char* name, const char* const* pages)
{
    EffectQuerySync querySync = &effectModuleReturnState;
    if constexpr (! isSync<State>)
        querySync = effectModuleNoSync;
    return ModuleEntryPoints<DampedSpec<State>>::descriptor (name, 0, pages, sizeof (State), &snap<State>, &process<State>, querySync);
}
} // namespace

constexpr EffectModuleDescriptor delayMonoDescriptor = makeDescriptor<DelayMonoState> ("Delay Mono", monoPages);
constexpr EffectModuleDescriptor delayMonoSyncDescriptor = makeDescriptor<DelayMonoSyncState> ("Delay Mono Sync", monoSyncPages);
constexpr EffectModuleDescriptor delayStereoDescriptor = makeDescriptor<DelayStereoState> ("Delay Stereo", stereoPages);
constexpr EffectModuleDescriptor delaySyncDescriptor = makeDescriptor<DelaySyncState> ("Delay Sync", syncPages);

} // namespace fxlib
