#pragma once

// The frame every effect module of the library shares: descriptor and parameter records, the
// parameter block, parameter mapping, the library-wide values, the sync block and the shared
// slot routines. Modules are plain functions over a state record that the host owns.

#include "filterengine/SaturatingConversion.h"

#include <cstdint>

namespace fxlib
{

/** Stereo frames per process call (128 interleaved floats, left first). */
constexpr int32_t EffectModuleBlockFrames = 64;

/** The two channels of a block's frames, each as 64 samples in a row. */
inline void splitStereoFrames (const float* frames, float* left, float* right)
{
    for (int32_t n = 0; n < EffectModuleBlockFrames; ++n)
    {
        left[n] = frames[2 * n];
        right[n] = frames[2 * n + 1];
    }
}

/** A block's frames become mix times the wet channels plus 1 - mix times themselves. */
inline void blendStereoFrames (float* frames, const float* wetLeft, const float* wetRight, float mix)
{
    for (int32_t n = 0; n < EffectModuleBlockFrames; ++n)
    {
        frames[2 * n] = (mix * wetLeft[n]) + ((1.0f - mix) * frames[2 * n]);
        frames[2 * n + 1] = (mix * wetRight[n]) + ((1.0f - mix) * frames[2 * n + 1]);
    }
}

enum EffectModuleUnit : int32_t
{
    EffectUnitNone = 0,
    EffectUnitPercent = 2,
    EffectUnitMix = 3,
    EffectUnitMilliseconds = 4,
    EffectUnitDecibelsBoost = 6,
    EffectUnitSwitch = 7,
    EffectUnitSyncIndex = 10,
    EffectUnitFrequencyCode = 11,
    EffectUnitDecibels = 13,
};

struct EffectModuleParameterInfo
{
    const char* name;
    int32_t unit;          // bit 15 is a host flag, cleared by the mapping
    int32_t page;          // for the host only
    int32_t panelPosition; // for the host only
    int32_t defaultValue;
    int32_t minimum;
    int32_t maximum;
    float scale;
    int32_t reserved;
};

static_assert (sizeof (EffectModuleParameterInfo) == 40, "parameter record layout");

using EffectGetParameter = int32_t (*) (void* state, int32_t index);
using EffectSetParameter = int32_t (*) (void* state, int32_t index, int32_t value);
using EffectInitialise = int32_t (*) (void* state);
using EffectReset = int32_t (*) (void* state);
using EffectSnapToTargets = void (*) (void* state);
using EffectProcess = void (*) (void* state, void* reserved, float* frames, void* reserved2);
using EffectSetParameterModulation = int32_t (*) (void* state, int32_t index, float amount);
using EffectDestroy = void (*) (void* state);
using EffectQuerySync = void* (*) (void* state);

struct EffectModuleDescriptor
{
    const char* name;
    const EffectModuleParameterInfo* parameters;
    int32_t parameterCount;
    int32_t pageCount;
    const char* const* pageNames;
    uint64_t stateBytes;

    EffectGetParameter getParameter;
    EffectSetParameter setParameter;
    EffectInitialise initialise;
    EffectReset reset;
    EffectSnapToTargets snapToTargets;
    EffectProcess process;
    EffectSetParameterModulation setParameterModulation;
    EffectDestroy destroy;
    EffectQuerySync querySync;
};

//==============================================================================
// Library-wide values, set by the host while no module processes; nothing in the library
// writes them.

extern float effectModuleSampleRate;      // Hz, 44100 at load
extern float effectModuleSmoothing;       // per-block one-pole coefficient, 0 at load
extern float effectModuleSampleSmoothing; // per-sample glide coefficient of delay times and shifts
extern float effectModuleDriveSmoothing;  // second per-block coefficient of the distortions

constexpr int effectModuleCurveEntries = 1032;
extern float frequencyShiftCurve[effectModuleCurveEntries];
extern float lfoRateTable[effectModuleCurveEntries];

/** Head of every tempo-synced module's state, written by the host. */
struct SyncBlock
{
    float reserved;
    float syncPhase[48]; // cycles, by division code
    float syncDelay[18]; // samples, by division code
};

static_assert (sizeof (SyncBlock) == 67 * sizeof (float), "sync block layout");

/** The same block under the name some module descriptions use. */
using EffectModuleTempoBlock = SyncBlock;

extern const float syncDivisionLengths[16];
extern const float syncDivisionRates[16];

//==============================================================================
// Shared slot routines.

void effectModuleNoOp (void* state);
void effectModuleNoOp (void* state, void* reserved, float* frames, void* reserved2);

int32_t effectModuleReturnZero (void* state, int32_t index);
int32_t effectModuleReturnZero (void* state, int32_t index, int32_t value);
int32_t effectModuleReturnZero (void* state, int32_t index, float amount);
void* effectModuleReturnZero (void* state); // querySync of modules without a sync block

void* effectModuleReturnState (void* state);

//==============================================================================
// Parameters.

/** Maps an integer setting to the value a module computes with (see EffectModuleUnit). */
float mapParameterValue (int32_t unit, int32_t value, float minimum, float maximum, float scale, float modulation);

/** The four arrays of a module's parameter block, each `count` floats, laid out in a row. */
struct EffectParameterBlock
{
    float* value;
    float* modulation;
    float* target;
    float* smoothed;
};

inline EffectParameterBlock effectParameterBlock (float* first, int32_t count)
{
    return { first, first + count, first + 2 * count, first + 3 * count };
}

/** Host indices are checked on every entry: negative ones fail like ones too large. */
inline bool effectParameterIndexValid (int32_t index, int32_t count) { return index >= 0 && index < count; }

/** mapParameterValue of record `info` with the stored setting and modulation of `index`. */
float mapParameterTarget (const EffectModuleParameterInfo& info, const EffectParameterBlock& block, int32_t index);

/** getParameter: the stored setting truncated; 0 for an index out of range. */
int32_t effectModuleGetParameter (const EffectParameterBlock& block, int32_t count, int32_t index);

/** setParameter: -1 for an index out of range, otherwise stores the value, runs the module's
    update for the index and returns 0. */
template <class Update>
int32_t effectModuleSetParameter (const EffectParameterBlock& block, int32_t count, int32_t index, int32_t value, Update&& update)
{
    if (! effectParameterIndexValid (index, count))
        return -1;
    block.value[index] = static_cast<float> (value);
    update (index);
    return 0;
}

/** setParameterModulation, with the same guard and result as effectModuleSetParameter. */
template <class Update>
int32_t effectModuleSetModulation (const EffectParameterBlock& block, int32_t count, int32_t index, float amount, Update&& update)
{
    if (! effectParameterIndexValid (index, count))
        return -1;
    block.modulation[index] = amount;
    update (index);
    return 0;
}

/** The defaults of initialise: per index in order, modulation 0, the default setting, the
    module's update, then smoothed = target. */
template <class Update>
void effectModuleLoadDefaults (const EffectParameterBlock& block, const EffectModuleParameterInfo* infos, int32_t count, Update&& update)
{
    for (int32_t i = 0; i < count; ++i)
    {
        block.modulation[i] = 0.0f;
        block.value[i] = static_cast<float> (infos[i].defaultValue);
        update (i);
        block.smoothed[i] = block.target[i];
    }
}

/** One block of smoothing for indices first .. first + count - 1, with effectModuleSmoothing. */
void effectModuleSmoothParameters (const EffectParameterBlock& block, int32_t first, int32_t count);

/** smoothed = target for every parameter. */
void effectModuleSnapParameters (const EffectParameterBlock& block, int32_t count);

} // namespace fxlib
