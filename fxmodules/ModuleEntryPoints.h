#pragma once

// The parameter entry points that a module writes the same way every time, generated from a
// small description of the module:
//
//   struct Spec
//   {
//       using State = ...;                                   // the state record
//       static constexpr int32_t count = ...;                // parameters
//       static const EffectModuleParameterInfo* parameters();
//       static float* parameterArrays (State&);              // first of the four arrays
//       static void update (State&, int32_t index);          // mapping plus the module's own step
//       static void prepare (State&);                        // before the defaults load (may be empty)
//       static int32_t reset (void* state);                  // or a constant EffectReset
//   };
//
// Modules without parameters take parameterlessDescriptor instead.

#include "fxmodules/EffectModule.h"

namespace fxlib
{

template <class Spec>
struct ModuleEntryPoints
{
    using State = typename Spec::State;

    static State& stateOf (void* state) { return *static_cast<State*> (state); }

    static EffectParameterBlock parameterBlock (State& s) { return effectParameterBlock (Spec::parameterArrays (s), Spec::count); }

    /** Maps the stored setting of `index` into its target, without the module's own step. */
    static float mapped (State& s, int32_t index) { return mapParameterTarget (Spec::parameters()[index], parameterBlock (s), index); }

    static int32_t getParameter (void* state, int32_t index)
    {
        return effectModuleGetParameter (parameterBlock (stateOf (state)), Spec::count, index);
    }

    static int32_t setParameter (void* state, int32_t index, int32_t value)
    {
        auto& s = stateOf (state);
        return effectModuleSetParameter (parameterBlock (s), Spec::count, index, value, [&s] (int32_t i) { Spec::update (s, i); });
    }

    static int32_t setModulation (void* state, int32_t index, float amount)
    {
        auto& s = stateOf (state);
        return effectModuleSetModulation (parameterBlock (s), Spec::count, index, amount, [&s] (int32_t i) { Spec::update (s, i); });
    }

    static int32_t initialise (void* state)
    {
        auto& s = stateOf (state);
        Spec::prepare (s);
        effectModuleLoadDefaults (parameterBlock (s), Spec::parameters(), Spec::count, [&s] (int32_t i) { Spec::update (s, i); });
        return Spec::reset (state);
    }

    static void snapParameters (State& s) { effectModuleSnapParameters (parameterBlock (s), Spec::count); }

    /** snapToTargets of the modules whose snap does nothing more. */
    static void snap (void* state) { snapParameters (stateOf (state)); }

    /** A descriptor with these entry points and the module's own reset, snap, process and querySync. */
    static constexpr EffectModuleDescriptor descriptor (const char* name, int32_t pageCount, const char* const* pageNames,
                                                        uint64_t stateBytes, EffectSnapToTargets snap, EffectProcess process,
                                                        EffectQuerySync querySync)
    {
        return { name,        Spec::parameters(), Spec::count, pageCount, pageNames,      stateBytes,        &getParameter, &setParameter,
                 &initialise, Spec::reset,        snap,        process,   &setModulation, &effectModuleNoOp, querySync };
    }
};

/** The description of a module written as plain functions over its state record; Prepare, if
    any, runs before the defaults load. */
template <class StateType, int32_t Count, const EffectModuleParameterInfo (&Parameters)[Count], void (*Update) (StateType&, int32_t),
          int32_t (*Reset) (void*), void (*Prepare) (StateType&) = nullptr>
struct FunctionSpec
{
    using State = StateType;
    static constexpr int32_t count = Count;
    static constexpr const EffectModuleParameterInfo* parameters() { return Parameters; }
    static float* parameterArrays (State& s) { return s.parameters; }
    static void update (State& s, int32_t index) { Update (s, index); }

    static void prepare (State& s)
    {
        if constexpr (Prepare != nullptr)
            Prepare (s);
    }

    // The module's own function, not a wrapper: modules that share a reset routine show it in
    // their descriptors.
    static constexpr EffectReset reset = Reset;
};

/** A descriptor that reads its settings through another's getParameter: modules with one state
    layout share it. */
constexpr EffectModuleDescriptor withSharedGetParameter (EffectModuleDescriptor d, EffectGetParameter shared)
{
    d.getParameter = shared;
    return d;
}

/** querySync of the modules without a sync block. */
constexpr EffectQuerySync effectModuleNoSync = static_cast<EffectQuerySync> (&effectModuleReturnZero);

/** A descriptor of a module without parameters: every parameter entry accepts any index and
    returns 0, and snapToTargets has nothing to do. */
constexpr EffectModuleDescriptor parameterlessDescriptor (const char* name, const char* const* pageNames, uint64_t stateBytes,
                                                          EffectInitialise initialise, EffectReset reset, EffectProcess process,
                                                          EffectDestroy destroy = &effectModuleNoOp)
{
    return { name,
             nullptr,
             0,
             0,
             pageNames,
             stateBytes,
             static_cast<EffectGetParameter> (&effectModuleReturnZero),
             static_cast<EffectSetParameter> (&effectModuleReturnZero),
             initialise,
             reset,
             static_cast<EffectSnapToTargets> (&effectModuleNoOp),
             process,
             static_cast<EffectSetParameterModulation> (&effectModuleReturnZero),
             destroy,
             effectModuleNoSync };
}

/** A division code from a parameter target; the sync-block reads take care of codes outside
    the block. */
inline int32_t syncCodeOf (float target) { return saturatingInt32 (target); }

/** Block smoothing of one value: current = c * current + (1 - c) * target. */
inline float smoothTowards (float current, float target)
{
    const float c = effectModuleSmoothing;
    return ((1.0f - c) * target) + (c * current);
}

} // namespace fxlib
