/*
 * Builds four fixed filters, high-pass, low-pass and two shelves, from one template that drives a
 * single filter slot. Parameter changes set targets; each block glides the values towards them,
 * copies what moved into the slot and lets the slot filter the frames in place. The slot's dirty
 * mark is the link between the two halves: whoever changes cutoff or resonance must set it so that
 * new coefficients are made. Reset sets up the slot, while snap just brings the values to their
 * targets and hands them on.
 */
#include "fxmodules/FilterModules.h"
#include "fxmodules/FilterSlotSetup.h"
#include "fxmodules/ModuleEntryPoints.h"

#include "filterengine/FilterTypes.h"

#include <type_traits>

namespace fxlib
{
namespace
{
const char* const pageNames[] = { "." };

// Row order must follow the staticFilter index constants, since both the mapping and the slot
// updates address values by index.
const EffectModuleParameterInfo highpassParameters[staticFilterParameterCount] = {
    { "Freq", EffectUnitFrequencyCode, 0, 1, 52874, 29272, 65075, 1.0f, 0 }, // 1500 Hz; 10 Hz .. 20 kHz
    { "Res", EffectUnitPercent, 0, 2, 0, 0, 100, 1.0f, 0 },
};

const EffectModuleParameterInfo lowpassParameters[staticFilterParameterCount] = {
    { "Freq", EffectUnitFrequencyCode, 0, 1, 52874, 32986, 65075, 1.0f, 0 }, // 22 Hz .. 20 kHz
    { "Res", EffectUnitPercent, 0, 2, 0, 0, 100, 1.0f, 0 },
};

// With the 0.1 scale the gain runs from -18 to +18 dB.
const EffectModuleParameterInfo highShelfParameters[shelvingFilterParameterCount] = {
    { "Freq", EffectUnitFrequencyCode, 0, 1, 52874, 32986, 65075, 1.0f, 0 },
    { "Res", EffectUnitPercent, 0, 2, 0, 0, 100, 1.0f, 0 },
    { "Gain", EffectUnitDecibelsBoost, 0, 3, 0, -180, 180, 0.1f, 0 }, // tenths of a dB
};

const EffectModuleParameterInfo lowShelfParameters[shelvingFilterParameterCount] = {
    { "Freq", EffectUnitFrequencyCode, 0, 1, 52874, 32986, 65075, 1.0f, 0 },
    { "Res", EffectUnitPercent, 0, 2, 0, 0, 100, 1.0f, 0 },
    { "Gain", EffectUnitDecibelsBoost, 0, 3, 0, -180, 180, 0.1f, 0 },
};

// The table, filter type, order and shelf flag are compile-time arguments, so each filter gets its
// own set of plain static functions for its descriptor.
template <const EffectModuleParameterInfo* table, FilterType type, int32_t order, bool shelf>
struct StaticFilterSpec
{
    using State = std::conditional_t<shelf, ShelvingFilterState, StaticFilterState>;
    // Also fixes the layout of the parameter block, so every method has to pass this same count to
    // effectParameterBlock.
    static constexpr int32_t count = shelf ? shelvingFilterParameterCount : staticFilterParameterCount;
    static constexpr const EffectModuleParameterInfo* parameters() { return table; }
    static float* parameterArrays (State& s) { return s.parameters; }

    // Leaves the slot alone: the new target reaches it through the smoothing in process, or at
    // once through snap or reset.
    static void update (State& s, int32_t index)
    {
        auto block = effectParameterBlock (s.parameters, count);
        block.target[index] = mapParameterTarget (table[index], block, index);
    }

    static void prepare (State&) {}

    /** The current values into the slot; frequency and resonance mark it for new coefficients,
        the gain is read by the kernels directly. */
    static void writeSlot (State& s)
    {
        const auto block = effectParameterBlock (s.parameters, count);
        s.slot.cutoff = block.smoothed[staticFilterFrequency];
        s.slot.resonance = block.smoothed[staticFilterResonance];
        s.slot.dirty = 1;
        if constexpr (shelf)
            s.slot.boost = block.smoothed[staticFilterGain];
    }

    static int32_t reset (void* state)
    {
        auto& s = *static_cast<State*> (state);
        auto block = effectParameterBlock (s.parameters, count);
        // In a shelf the last parameter is the gain. In the two-parameter filters the same index
        // would be the resonance, hence the constant 0.
        const float gain = shelf ? block.target[count - 1] : 0.0f;
        // Takes targets because the smoothed values may still be old here; they are snapped just
        // after, and writeSlot then copies them so that slot and parameters agree.
        setupFilterSlot (&s.slot, type, order, 1, block.target[staticFilterFrequency], block.target[staticFilterResonance], gain);
        effectModuleSnapParameters (block, count);
        writeSlot (s);
        return 0;
    }

    // Unlike reset, does not set up the slot again; it replaces the values and marks the slot.
    static void snap (void* state)
    {
        auto& s = *static_cast<State*> (state);
        effectModuleSnapParameters (effectParameterBlock (s.parameters, count), count);
        writeSlot (s);
    }

    static void process (void* state, void*, float* frames, void*)
    {
        auto& s = *static_cast<State*> (state);
        const auto block = effectParameterBlock (s.parameters, count);
        // Remembered before smoothing, so that a value that has come to rest does not mark the
        // slot and cause needless coefficient work on each block.
        const float frequency = block.smoothed[staticFilterFrequency];
        const float resonance = block.smoothed[staticFilterResonance];
        effectModuleSmoothParameters (block, 0, count);
        if (block.smoothed[staticFilterFrequency] != frequency)
        {
            s.slot.cutoff = block.smoothed[staticFilterFrequency];
            s.slot.dirty = 1;
        }
        if (block.smoothed[staticFilterResonance] != resonance)
        {
            s.slot.resonance = block.smoothed[staticFilterResonance];
            s.slot.dirty = 1;
        }
        // Written on every block without a comparison or mark, since a gain change needs no new
        // coefficients. The compile-time test also keeps the two-parameter filters from reading a
        // gain they lack.
        if constexpr (shelf)
            s.slot.boost = block.smoothed[staticFilterGain];
        runFilterSlotBlock (&s.slot, frames);
    }
};

// Takes the state size as an argument because plain and shelving filters use different state
// types.
template <class Spec>
constexpr EffectModuleDescriptor staticFilterDescriptor (const char* name, uint64_t stateBytes)
{
    return ModuleEntryPoints<Spec>::descriptor (name, 0, pageNames, stateBytes, &Spec::snap, &Spec::process, effectModuleNoSync);
}

using HighpassSpec = StaticFilterSpec<highpassParameters, filterTypeHighpass, 1, false>;
using LowpassSpec = StaticFilterSpec<lowpassParameters, filterTypeLowpass, 2, false>;
using HighShelfSpec = StaticFilterSpec<highShelfParameters, filterTypeHighShelf, 1, true>;
using LowShelfSpec = StaticFilterSpec<lowShelfParameters, filterTypeLowShelf, 1, true>;
} // namespace

// The low-pass is the one filter here built with order 2; the high-pass and both shelves use 1.
constexpr EffectModuleDescriptor highpassFilterDescriptor = staticFilterDescriptor<HighpassSpec> ("HP Filter", staticFilterStateBytes);
constexpr EffectModuleDescriptor lowpassFilterDescriptor = staticFilterDescriptor<LowpassSpec> ("LP Filter", staticFilterStateBytes);
constexpr EffectModuleDescriptor highShelvingFilterDescriptor =
    staticFilterDescriptor<HighShelfSpec> ("HP Shelving Filter", shelvingFilterStateBytes);
constexpr EffectModuleDescriptor lowShelvingFilterDescriptor =
    staticFilterDescriptor<LowShelfSpec> ("LP Shelving Filter", shelvingFilterStateBytes);

} // namespace fxlib
