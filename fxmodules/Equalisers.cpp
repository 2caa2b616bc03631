/*
 * Builds two twelve-parameter equalisers from one template, each driven by a Layout table that
 * ties parameters to filter slots and fixes the order in which the slots run. A new setting only
 * changes a target; process then moves the smoothed values once per block and passes those that
 * changed to their slots. Each slot recomputes its coefficients if marked dirty and filters the
 * frames in place. reset has to come before the first process call, because it installs the
 * kernels that process runs.
 */
#include "fxmodules/FilterModules.h"
#include "fxmodules/FilterSlotSetup.h"
#include "fxmodules/ModuleEntryPoints.h"

#include "filterengine/FilterTypes.h"

namespace fxlib
{
namespace
{
const char* const peq4PageNames[] = { "Bands 1,2", "Bands 3,4" };
const char* const peqShelfPageNames[] = { "Shelves", "Bands" };

// Entry order must match Equaliser4Parameter, since the same index selects the entry here, the
// route and the place in the parameter arrays.
const EffectModuleParameterInfo peq4Parameters[equaliserParameterCount] = {
    { "Freq1", EffectUnitFrequencyCode, 0, 0, 43832, 32986, 50964, 1.0f, 0 }, // 220 Hz; 22 .. 1000 Hz
    { "Freq2", EffectUnitFrequencyCode, 0, 0, 50029, 39183, 57375, 1.0f, 0 }, // 820 Hz; 82 .. 3900 Hz
    { "Freq3", EffectUnitFrequencyCode, 0, 0, 54678, 43832, 61810, 1.0f, 0 }, // 2200 Hz; 220 .. 10000 Hz
    { "Freq4", EffectUnitFrequencyCode, 0, 0, 59079, 48233, 65075, 1.0f, 0 }, // 5600 Hz; 560 .. 20000 Hz
    { "Q1", EffectUnitPercent, 0, 2, 5, 0, 100, 1.0f, 0 },
    { "Q2", EffectUnitPercent, 0, 5, 5, 0, 100, 1.0f, 0 },
    { "Q3", EffectUnitPercent, 1, 2, 5, 0, 100, 1.0f, 0 },
    { "Q4", EffectUnitPercent, 1, 5, 5, 0, 100, 1.0f, 0 },
    { "Gain1", EffectUnitDecibelsBoost, 0, 1, 0, -180, 180, 0.1f, 0 },
    { "Gain2", EffectUnitDecibelsBoost, 0, 4, 0, -180, 180, 0.1f, 0 },
    { "Gain3", EffectUnitDecibelsBoost, 1, 1, 0, -180, 180, 0.1f, 0 },
    { "Gain4", EffectUnitDecibelsBoost, 1, 4, 0, -180, 180, 0.1f, 0 },
};

// The two EffectUnitNone entries keep indices 4 and 7 occupied, so that the Q and gain entries
// after them line up with EqualiserShelfParameter.
const EffectModuleParameterInfo peqShelfParameters[equaliserParameterCount] = {
    { "LowFreq", EffectUnitFrequencyCode, 0, 0, 43832, 32986, 50964, 1.0f, 0 },
    { "Freq1", EffectUnitFrequencyCode, 1, 1, 50029, 39183, 57375, 1.0f, 0 },
    { "Freq2", EffectUnitFrequencyCode, 1, 2, 54678, 43832, 61810, 1.0f, 0 },
    { "HiFreq", EffectUnitFrequencyCode, 0, 3, 59079, 48233, 65075, 1.0f, 0 },
    { "", EffectUnitNone, 0, 4, 0, 0, 0, 1.0f, 0 },
    { "Q1", EffectUnitPercent, 1, 5, 0, 0, 100, 1.0f, 0 },
    { "Q2", EffectUnitPercent, 1, 6, 0, 0, 100, 1.0f, 0 },
    { "", EffectUnitNone, 0, 7, 0, 0, 0, 1.0f, 0 },
    { "LowGain", EffectUnitDecibelsBoost, 0, 8, 0, -180, 180, 0.1f, 0 },
    { "Gain1", EffectUnitDecibelsBoost, 1, 9, 0, -180, 180, 0.1f, 0 },
    { "Gain2", EffectUnitDecibelsBoost, 1, 10, 0, -180, 180, 0.1f, 0 },
    { "HiGain", EffectUnitDecibelsBoost, 0, 11, 0, -180, 180, 0.1f, 0 },
};

enum class Input
{
    none,
    frequency,
    q,
    gain
};

// Leads from a parameter to the slot input it feeds; apply uses it whenever a smoothed value
// changes.
struct Route
{
    Input input;
    int slot;
};

// Leads the other way, from a slot to its parameters, for reset. It must agree with the routes: in
// the shelf layout parameter 1 routes to slot 2, and slot 2 names peqShelfFrequency1.
struct SlotKind
{
    FilterType type;
    int32_t order;
    // Only qParameter may be -1; reset uses the other two as array indices without a test.
    int frequencyParameter, qParameter, gainParameter; // -1: none (resonance 0)
};

struct Layout
{
    const EffectModuleParameterInfo* parameters;
    Route routes[equaliserParameterCount];
    SlotKind slots[equaliserSlots];
    // Has to name each slot once: one left out would not filter, one named twice would filter
    // twice.
    int runOrder[equaliserSlots];
};

// Parameter i feeds slot i % 4, so parameter 6 is the Q of slot 2.
constexpr Layout peq4Layout {
    peq4Parameters,
    { { Input::frequency, 0 },
      { Input::frequency, 1 },
      { Input::frequency, 2 },
      { Input::frequency, 3 },
      { Input::q, 0 },
      { Input::q, 1 },
      { Input::q, 2 },
      { Input::q, 3 },
      { Input::gain, 0 },
      { Input::gain, 1 },
      { Input::gain, 2 },
      { Input::gain, 3 } },
    { { filterTypePeak, 1, peq4Frequency1, peq4Q1, peq4Gain1 },
      { filterTypePeak, 1, peq4Frequency2, peq4Q2, peq4Gain2 },
      { filterTypePeak, 1, peq4Frequency3, peq4Q3, peq4Gain3 },
      { filterTypePeak, 1, peq4Frequency4, peq4Q4, peq4Gain4 } },
    { 0, 1, 2, 3 },
};

// Slots: low shelf, high shelf, band 1, band 2; the signal runs low shelf, bands, high shelf.
constexpr Layout peqShelfLayout {
    peqShelfParameters,
    { { Input::frequency, 0 },
      { Input::frequency, 2 },
      { Input::frequency, 3 },
      { Input::frequency, 1 },
      { Input::none, 0 },
      { Input::q, 2 },
      { Input::q, 3 },
      { Input::none, 0 },
      { Input::gain, 0 },
      { Input::gain, 2 },
      { Input::gain, 3 },
      { Input::gain, 1 } },
    { { filterTypeLowShelf, 0, peqShelfLowFrequency, -1, peqShelfLowGain },
      { filterTypeHighShelf, 0, peqShelfHighFrequency, -1, peqShelfHighGain },
      { filterTypePeak, 1, peqShelfFrequency1, peqShelfQ1, peqShelfGain1 },
      { filterTypePeak, 1, peqShelfFrequency2, peqShelfQ2, peqShelfGain2 } },
    { 0, 2, 3, 1 },
};

template <const Layout& layout>
struct EqualiserSpec
{
    using State = EqualiserState;
    static constexpr int32_t count = equaliserParameterCount;
    static constexpr const EffectModuleParameterInfo* parameters() { return layout.parameters; }
    static float* parameterArrays (State& s) { return s.parameters; }

    // Leaves the smoothed value alone, so the sound moves towards the new setting during later
    // process calls.
    static void update (State& s, int32_t index)
    {
        auto block = effectParameterBlock (s.parameters, count);
        block.target[index] = mapParameterTarget (layout.parameters[index], block, index);
    }

    static void prepare (State&) {}

    /** A frequency or Q marks its slot for new coefficients; a gain is read by the kernel. */
    static void apply (State& s, int32_t index)
    {
        const Route route = layout.routes[index];
        // A route of kind none carries slot 0 just to keep this index valid; nothing is written to
        // that slot.
        FilterSlot& slot = s.slots[route.slot];
        const float v = effectParameterBlock (s.parameters, count).smoothed[index];
        switch (route.input)
        {
            case Input::frequency:
                slot.cutoff = v;
                slot.dirty = 1;
                break;
            case Input::q:
                slot.resonance = v;
                slot.dirty = 1;
                break;
            case Input::gain: slot.boost = v; break;
            case Input::none: break;
        }
    }

    // Pushes the values whether or not they changed. Frequency and Q of one slot both raise dirty,
    // yet the slot computes its coefficients once, at its next run.
    static void applyAll (State& s)
    {
        for (int32_t i = 0; i < count; ++i)
            apply (s, i);
    }

    // Set-up goes first because it clears the filter memory and installs kernels; the snap and
    // applyAll then rewrite the slot inputs from the smoothed values, so process starts its
    // comparisons from what the slots hold.
    static int32_t reset (void* state)
    {
        auto& s = *static_cast<State*> (state);
        auto block = effectParameterBlock (s.parameters, count);
        for (int k = 0; k < equaliserSlots; ++k)
        {
            const SlotKind& kind = layout.slots[k];
            // The shelves have no Q parameter and start with resonance 0.
            const float q = kind.qParameter >= 0 ? block.target[kind.qParameter] : 0.0f;
            setupFilterSlot (&s.slots[k], kind.type, kind.order, 1, block.target[kind.frequencyParameter], q,
                             block.target[kind.gainParameter]);
        }
        effectModuleSnapParameters (block, count);
        applyAll (s);
        return 0;
    }

    // Unlike reset, this keeps the filter memory and the kernels, and only brings the slot inputs
    // up to date.
    static void snap (void* state)
    {
        auto& s = *static_cast<State*> (state);
        effectModuleSnapParameters (effectParameterBlock (s.parameters, count), count);
        applyAll (s);
    }

    static void process (void* state, void*, float* frames, void*)
    {
        auto& s = *static_cast<State*> (state);
        const auto block = effectParameterBlock (s.parameters, count);
        for (int32_t i = 0; i < count; ++i)
        {
            // Kept for the exact comparison below: a parameter that has stopped moving causes no
            // coefficient work, and a moving one costs its slot at most one recalculation per
            // block.
            const float before = block.smoothed[i];
            effectModuleSmoothParameters (block, i, 1);
            if (block.smoothed[i] != before)
                apply (s, i);
        }
        // The slots work in place on the same frames, so each one filters the result of the one
        // before it.
        for (int k : layout.runOrder)
            runFilterSlotBlock (&s.slots[k], frames);
    }
};

template <const Layout& layout>
constexpr EffectModuleDescriptor equaliserDescriptor (const char* name, const char* const* pageNames)
{
    using Spec = EqualiserSpec<layout>;
    // The 2 is the page count and must match the length of pageNames.
    return ModuleEntryPoints<Spec>::descriptor (name, 2, pageNames, equaliserStateBytes, &Spec::snap, &Spec::process, effectModuleNoSync);
}
} // namespace

// The extern declaration in FilterModules.h gives this constexpr object external linkage, which
// the module list needs to take its address.
constexpr EffectModuleDescriptor equaliser4BandDescriptor = equaliserDescriptor<peq4Layout> ("PEQ 4-Band", peq4PageNames);
constexpr EffectModuleDescriptor equaliserShelfDescriptor = equaliserDescriptor<peqShelfLayout> ("PEQ 2-Band, 2-Shelf", peqShelfPageNames);

} // namespace fxlib
