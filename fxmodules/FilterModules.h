#pragma once

// The filter modules: static and shelving filters, swept and tempo-synced filters, and the two
// parametric equalisers. Each runs filter-engine slots inside its state record; frequencies are
// cutoff positions on the engine's logarithmic scale.

#include "filterengine/FilterSlot.h"
#include "fxmodules/EffectModule.h"
#include "fxmodules/ModulationHelpers.h"

namespace fxlib
{

/** Sweep position s (0..1) to a cutoff position: 20 Hz at 0 to 20 kHz at 1. */
constexpr float sweepPositionScale = 0.49649322f;

inline float sweepCutoff (float s) { return sweepPositionScale * (1.0f + s); }

//==============================================================================
// "HP Filter", "LP Filter", "HP Shelving Filter", "LP Shelving Filter"

enum StaticFilterParameter : int32_t
{
    staticFilterFrequency,
    staticFilterResonance,
    staticFilterGain, // shelving filters only
    staticFilterParameterCount = 2,
    shelvingFilterParameterCount = 3
};

struct StaticFilterState
{
    FilterSlot slot;
    float parameters[4 * staticFilterParameterCount];
};

struct ShelvingFilterState
{
    FilterSlot slot;
    float parameters[4 * shelvingFilterParameterCount];
};

constexpr uint64_t staticFilterStateBytes = 248;
constexpr uint64_t shelvingFilterStateBytes = 264;
static_assert (sizeof (StaticFilterState) <= staticFilterStateBytes, "published state size");
static_assert (sizeof (ShelvingFilterState) <= shelvingFilterStateBytes, "published state size");

extern const EffectModuleDescriptor highpassFilterDescriptor;
extern const EffectModuleDescriptor lowpassFilterDescriptor;
extern const EffectModuleDescriptor highShelvingFilterDescriptor;
extern const EffectModuleDescriptor lowShelvingFilterDescriptor;

//==============================================================================
// "HP Filter Sweep", "LP Filter Sweep", "HP Filter Sync", "LP Filter Sync"

enum SweepFilterParameter : int32_t
{
    sweepMix,
    sweepLowFrequency, // sweep position 0..1 at the oscillator's low point
    sweepHighFrequency,
    sweepResonance,
    sweepRate, // 0..1 rate; in the Sync variants the division code
    sweepParameterCount
};

struct SweepFilterState
{
    float rateIncrement;
    FilterSlot slotL;
    FreeLfo lfoL;
    FilterSlot slotR;
    FreeLfo lfoR;
    float parameters[4 * sweepParameterCount];
};

struct SyncFilterState
{
    SyncBlock sync;
    FilterSlot slotL, slotR;
    SyncLfo lfo;
    float parameters[4 * sweepParameterCount];
};

constexpr uint64_t sweepFilterStateBytes = 568;
constexpr uint64_t highpassSyncFilterStateBytes = 824;
constexpr uint64_t lowpassSyncFilterStateBytes = 816;
static_assert (sizeof (SweepFilterState) <= sweepFilterStateBytes, "published state size");
static_assert (sizeof (SyncFilterState) <= highpassSyncFilterStateBytes, "published state size");
static_assert (sizeof (SyncFilterState) <= lowpassSyncFilterStateBytes, "published state size");

/** Share of the "Res" setting that the low-pass sweeps hand to their slots. */
constexpr float lowpassSweepResonanceScale = 0.84f;

extern const EffectModuleDescriptor highpassSweepDescriptor;
extern const EffectModuleDescriptor lowpassSweepDescriptor;
extern const EffectModuleDescriptor highpassSyncDescriptor;
extern const EffectModuleDescriptor lowpassSyncDescriptor;

//==============================================================================
// "PEQ 4-Band", "PEQ 2-Band, 2-Shelf"

constexpr int32_t equaliserParameterCount = 12;
constexpr int equaliserSlots = 4;

enum Equaliser4Parameter : int32_t
{
    peq4Frequency1,
    peq4Frequency2,
    peq4Frequency3,
    peq4Frequency4,
    peq4Q1,
    peq4Q2,
    peq4Q3,
    peq4Q4,
    peq4Gain1,
    peq4Gain2,
    peq4Gain3,
    peq4Gain4
};

enum EqualiserShelfParameter : int32_t
{
    peqShelfLowFrequency,
    peqShelfFrequency1,
    peqShelfFrequency2,
    peqShelfHighFrequency,
    peqShelfPlaceholder4,
    peqShelfQ1,
    peqShelfQ2,
    peqShelfPlaceholder7,
    peqShelfLowGain,
    peqShelfGain1,
    peqShelfGain2,
    peqShelfHighGain
};

/** Slots in state order: bands 1..4 ("PEQ 4-Band"); low shelf, high shelf, band 1, band 2
    ("PEQ 2-Band, 2-Shelf"). */
struct EqualiserState
{
    FilterSlot slots[equaliserSlots];
    float parameters[4 * equaliserParameterCount];
};

constexpr uint64_t equaliserStateBytes = 1056;
static_assert (sizeof (EqualiserState) <= equaliserStateBytes, "published state size");

extern const EffectModuleDescriptor equaliser4BandDescriptor;
extern const EffectModuleDescriptor equaliserShelfDescriptor;

} // namespace fxlib
