// "Delay HP" and "Delay LP": stereo delays whose delayed signal passes a resonant filter (a
// high-pass, or a ladder low-pass) before it is saturated, heard and fed back.

#include "fxmodules/DelayModules.h"
#include "fxmodules/EnvelopeHelpers.h"
#include "fxmodules/FilterSlotSetup.h"
#include "fxmodules/ModuleEntryPoints.h"

#include <cmath>

namespace fxlib
{
namespace
{
constexpr int32_t count = delayFilteredParameterCount;
constexpr int frames = EffectModuleBlockFrames;

// Holds what differs between the two modules. It is a template argument, so each process is
// compiled with its own constants.
struct FilteredDelayKind
{
    const EffectModuleParameterInfo* parameters;
    uint32_t filterType;
    float feedbackScale;
    float cutoffScale, cutoffOffset;
    float resonanceScale;
    bool resonanceCutsFeedback; // the high-pass trades feedback for resonance
};

const EffectModuleParameterInfo highpassParameters[count] = {
    { "DryWet", EffectUnitMix, 0, 0, 50, 0, 100, 1.0f, 0 },     { "Time", EffectUnitMilliseconds, 0, 1, 100, 2, 2000, 1.0f, 0 },
    { "Feedbk", EffectUnitPercent, 0, 2, 50, 0, 100, 1.0f, 0 }, { "Cutoff", EffectUnitPercent, 0, 3, 33, 0, 100, 1.0f, 0 },
    { "Res", EffectUnitPercent, 0, 4, 33, 0, 100, 1.0f, 0 },
};

const EffectModuleParameterInfo lowpassParameters[count] = {
    { "DryWet", EffectUnitMix, 0, 0, 50, 0, 100, 1.0f, 0 },     { "Time", EffectUnitMilliseconds, 0, 1, 500, 2, 2000, 1.0f, 0 },
    { "Feedbk", EffectUnitPercent, 0, 2, 50, 0, 100, 1.0f, 0 }, { "Cutoff", EffectUnitPercent, 0, 3, 50, 0, 100, 1.0f, 0 },
    { "Res", EffectUnitPercent, 0, 4, 20, 0, 100, 1.0f, 0 },
};

const char* const highpassPages[] = { "." };
const char* const lowpassPages[] = { "." };

// Cutoff: 10 Hz .. 10 kHz (high-pass), 200 Hz .. 20 kHz (ladder), as logarithmic positions.
constexpr FilteredDelayKind highpassKind { highpassParameters, filterTypeHighpass, 1.0f, 0.49649322f, 0.44667342f, 0.25f, true };
// A cutoff setting of 0.5 becomes 0.5 * 0.331 + 0.662 = 0.8275, which is 2 kHz, the geometric
// middle of the range. The feedback scale of 1.3 lets the loop gain exceed 1; softClip then holds
// the repeats near 0.95 before they are fed back.
constexpr FilteredDelayKind lowpassKind { lowpassParameters, filterTypeLadder4, 1.3f, 0.33099547f, 0.66199094f, 0.7f, false };

inline DelayFilteredState& stateOf (void* state) { return *static_cast<DelayFilteredState*> (state); }

inline EffectParameterBlock blockOf (DelayFilteredState& s) { return effectParameterBlock (s.parameters, count); }

// Scaling is applied to the target, so smoothing, the filter slots and snap all work in the kind's
// final units and need no knowledge of the kind.
template <const FilteredDelayKind& kind>
void update (DelayFilteredState& s, int32_t index)
{
    auto block = blockOf (s);
    float t = mapParameterTarget (kind.parameters[index], block, index);
    if (index == delayFilteredFeedback)
        t = t * kind.feedbackScale;
    else if (index == delayFilteredCutoff)
        t = (t * kind.cutoffScale) + kind.cutoffOffset;
    else if (index == delayFilteredResonance)
        t = t * kind.resonanceScale;
    block.target[index] = t;
}

// Marks both channels dirty without comparing, for use after a snap, when the smoothed values may
// have jumped.
void writeFilterInputs (DelayFilteredState& s)
{
    auto block = blockOf (s);
    for (FilterSlot* slot : { &s.filterL, &s.filterR })
    {
        slot->cutoff = block.smoothed[delayFilteredCutoff];
        slot->resonance = block.smoothed[delayFilteredResonance];
        slot->dirty = 1;
    }
}

// Delay lines and filter memory are left as they are, so echoes already stored go on sounding.
void snap (void* state)
{
    auto& s = stateOf (state);
    effectModuleSnapParameters (blockOf (s), count);
    writeFilterInputs (s);
}

// Restarts both lines and gives each channel its own mono slot, since the taps are filtered in
// separate buffers. snap comes last so that the slots end up holding the smoothed values that
// process compares against.
template <const FilteredDelayKind& kind>
int32_t reset (void* state)
{
    auto& s = stateOf (state);
    delayLineReset (&s.lineL, s.bufferL, delayLineShortCapacity);
    delayLineReset (&s.lineR, s.bufferR, delayLineShortCapacity);
    auto block = blockOf (s);
    setupFilterSlot (&s.filterL, kind.filterType, 1, 0, block.target[delayFilteredCutoff], block.target[delayFilteredResonance], 0.0f);
    setupFilterSlot (&s.filterR, kind.filterType, 1, 0, block.target[delayFilteredCutoff], block.target[delayFilteredResonance], 0.0f);
    snap (state);
    return 0;
}

template <const FilteredDelayKind& kind>
void process (void* state, void*, float* io, void*)
{
    auto& s = stateOf (state);
    auto block = blockOf (s);
    // Must be read before the smoothing calls, which change these values; the comparisons below
    // decide whether the filters need new coefficients.
    const float previousCutoff = block.smoothed[delayFilteredCutoff];
    const float previousResonance = block.smoothed[delayFilteredResonance];
    effectModuleSmoothParameters (block, delayFilteredMix, 1);
    // The count of 3 covers feedback, cutoff and resonance. Time is left out because the delay
    // read below glides it and returns the value reached.
    effectModuleSmoothParameters (block, delayFilteredFeedback, 3);
    if (block.smoothed[delayFilteredCutoff] != previousCutoff)
        for (FilterSlot* slot : { &s.filterL, &s.filterR })
        {
            slot->cutoff = block.smoothed[delayFilteredCutoff];
            slot->dirty = 1;
        }
    if (block.smoothed[delayFilteredResonance] != previousResonance)
        for (FilterSlot* slot : { &s.filterL, &s.filterR })
        {
            slot->resonance = block.smoothed[delayFilteredResonance];
            slot->dirty = 1;
        }

    const float mix = block.smoothed[delayFilteredMix];
    const float feedback = block.smoothed[delayFilteredFeedback];
    float g = feedback;
    // Feedback 0.5 with resonance 0.0825 (a setting of 33 percent) gives 0.5 - 0.1485 = 0.3515. At
    // feedback 0.3 and full resonance 0.25 the difference is -0.15, which the floor turns into 0
    // rather than inverted feedback.
    if constexpr (kind.resonanceCutsFeedback)
        g = std::fmax (0.0f, feedback - (1.8f * block.smoothed[delayFilteredResonance]));

    // Keeps both lines in step, with the right one as reference, before the shared stereo read.
    s.lineL.writeIndex = s.lineR.writeIndex;

    float tapL[frames], tapR[frames];
    // The taps are read before this block is stored, so the feedback comes from earlier blocks.
    const float d = delayLineGlideReadStereo (&s.lineL, &s.lineR, block.smoothed[delayFilteredTime], block.target[delayFilteredTime],
                                              effectModuleSampleSmoothing, tapL, tapR);
    // The filter sits inside the loop, so each repeat passes through it once more than the one
    // before.
    runFilterSlotBlock (&s.filterL, tapL);
    runFilterSlotBlock (&s.filterR, tapR);

    float storeL[frames], storeR[frames];
    for (int n = 0; n < frames; ++n)
    {
        const float tl = softClip (tapL[n]), tr = softClip (tapR[n]);
        // The dry samples are copied first because io is overwritten below while the input is
        // still needed.
        const float l = io[2 * n], r = io[2 * n + 1];
        // Feedback scales only what is stored again, not what is heard: with g at 0 the first echo
        // still sounds at the full mix level and simply does not repeat.
        storeL[n] = (tl * g) + l;
        storeR[n] = (tr * g) + r;
        io[2 * n] = (tl * mix) + (l * (1.0f - mix));
        io[2 * n + 1] = (tr * mix) + (r * (1.0f - mix));
    }
    // The stored block is the dry input plus the clipped, filtered echo; the mix setting has no
    // influence on it.
    delayLineWrite (&s.lineL, storeL);
    delayLineWrite (&s.lineR, storeR);
    // Carries the glide into the next block, which continues from the delay reached here.
    block.smoothed[delayFilteredTime] = d;
}

template <const FilteredDelayKind& kind>
struct FilteredSpec
{
    using State = DelayFilteredState;
    static constexpr int32_t count = delayFilteredParameterCount;
    static constexpr const EffectModuleParameterInfo* parameters() { return kind.parameters; }
    static float* parameterArrays (State& s) { return s.parameters; }
    // The fxlib:: prefix is needed because the plain name would find this member instead of the
    // namespace template; reset does the same.
    static void update (State& s, int32_t index) { fxlib::update<kind> (s, index); }
    static void prepare (State&) {}
    static int32_t reset (void* state) { return fxlib::reset<kind> (state); }
};

// Both kinds read their settings through one getParameter: they have one state layout.
template <const FilteredDelayKind& kind>
constexpr EffectModuleDescriptor makeDescriptor (const char* name, const char* const* pages)
{
    // snap is one function for both kinds, since the targets are already scaled, while process is
    // compiled for each.
    return withSharedGetParameter (ModuleEntryPoints<FilteredSpec<kind>>::descriptor (name, 0, pages, sizeof (DelayFilteredState), &snap,
                                                                                      &process<kind>, effectModuleNoSync),
                                   &ModuleEntryPoints<FilteredSpec<highpassKind>>::getParameter);
}
} // namespace

constexpr EffectModuleDescriptor delayHighpassDescriptor = makeDescriptor<highpassKind> ("Delay HP", highpassPages);
constexpr EffectModuleDescriptor delayLowpassDescriptor = makeDescriptor<lowpassKind> ("Delay LP", lowpassPages);

} // namespace fxlib
