// Static, shelving, swept and synced filters and the parametric equalisers: what reaches each
// slot (frequency, resonance, gain), when coefficients are recomputed, and the flat paths.

#include "DelayTestSupport.h"
#include "tools/fxmodules_host/LibraryHost.h"
#include "ModuleSignals.h"

#include "fxmodules/FilterModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace fxtest;
using namespace fxlib;

namespace
{
constexpr float codeScale = 1.5259022e-05f;

// Snapshot of what the coefficient function writes into a slot. The comparison is exact on
// purpose: any change of a float counts as a recompute, while equal values show only that the
// numbers stayed, not that the function was never called.
struct Coefficients
{
    float g, k, h;
    bool operator== (const Coefficients& o) const { return g == o.g && k == o.k && h == o.h; }
};

Coefficients coefficientsOf (const FilterSlot& slot) { return { slot.g, slot.k, slot.h }; }

// Gives the oscillators a nonzero rate at every table entry, from 0.02 at entry 0 upwards. The
// table is global to the library, so the destructor zeroes it again and the filled values end with
// the test that declared the scope.
struct RateTableScope
{
    RateTableScope()
    {
        for (int i = 0; i < effectModuleCurveEntries; ++i)
            lfoRateTable[i] = 0.02f + 0.001f * static_cast<float> (i);
    }
    ~RateTableScope() { std::memset (lfoRateTable, 0, sizeof (lfoRateTable)); }
};
} // namespace

// The first block runs on the default frequency, so the second one has a real change to take up.
// With no smoothing the cutoff must equal the scaled setting exactly, 40000 * codeScale or about
// 0.610, with no tolerance for a partial step.
TEST (StaticFilter, NewFrequencyHoldsForTheWholeNextBlockWithoutSmoothing)
{
    LibraryHost host;
    LibraryHost::Instance instance (lowpassFilterDescriptor);
    auto& slot = stateOf<StaticFilterState> (instance).slot;
    auto frames = noiseFrames (2, 0.5f);
    processBlocks (instance, frames.data(), 1);
    setParameters (instance, { { staticFilterFrequency, 40000 } });
    processBlocks (instance, frames.data() + 128, 1);
    EXPECT_EQ (slot.cutoff, 40000.0f * codeScale);
}

// A host smoothing of 0.9 keeps nine tenths of the old cutoff in each block. After the three
// blocks of the loop 0.9 * 0.9 * 0.9 = 0.729 of the distance is still left, so the cutoff is
// moving in each of them and the coefficients have to differ each time.
TEST (StaticFilter, SmoothedFrequencyMovesATenthPerBlockAndRecomputes)
{
    LibraryHost host (44100.0f, 0.9f);
    LibraryHost::Instance instance (highpassFilterDescriptor);
    auto& slot = stateOf<StaticFilterState> (instance).slot;
    auto frames = noiseFrames (4, 0.5f);
    processBlocks (instance, frames.data(), 1);
    // Read after one block at the default setting, so it is the settled value from which the glide
    // starts.
    const float start = slot.cutoff;
    const float target = 40000.0f * codeScale;
    setParameters (instance, { { staticFilterFrequency, 40000 } });
    Coefficients previous = coefficientsOf (slot);
    float expected = start;
    for (int b = 1; b < 4; ++b)
    {
        processBlocks (instance, frames.data() + 128 * b, 1);
        expected = 0.1f * target + 0.9f * expected;
        EXPECT_NEAR (slot.cutoff, expected, 1e-6f) << b;
        EXPECT_FALSE (coefficientsOf (slot) == previous) << b; // recomputed while moving
        previous = coefficientsOf (slot);
    }
}

// Frequencies are clamped on their way to the slot, not when they are stored. A setting of 0
// arrives as 29272 (about 0.447) in the high-pass and as 32986 (about 0.503) in the others, and
// 65535 arrives as 65075 (about 0.993), yet getParameter still returns 65535.
TEST (StaticFilter, FrequencyRanges)
{
    struct Case
    {
        const EffectModuleDescriptor* d;
        int32_t lowest;
    };
    // 10 Hz for the high-pass, 22 Hz for the others; 20 kHz for all.
    for (const Case c : { Case { &highpassFilterDescriptor, 29272 }, Case { &lowpassFilterDescriptor, 32986 },
                          Case { &highShelvingFilterDescriptor, 32986 }, Case { &lowShelvingFilterDescriptor, 32986 } })
    {
        SCOPED_TRACE (c.d->name);
        LibraryHost host;
        LibraryHost::Instance instance (*c.d);
        // One cast serves both the plain and the shelving state types, which works only while the
        // slot is the first member of each.
        auto& slot = *static_cast<FilterSlot*> (instance.state);
        std::vector<float> frames (128, 0.0f);
        setParameters (instance, { { staticFilterFrequency, 0 } });
        processBlocks (instance, frames.data(), 1);
        EXPECT_EQ (slot.cutoff, static_cast<float> (c.lowest) * codeScale);
        setParameters (instance, { { staticFilterFrequency, 65535 } });
        processBlocks (instance, frames.data(), 1);
        EXPECT_EQ (slot.cutoff, 65075.0f * codeScale);
        EXPECT_EQ (c.d->getParameter (instance.state, staticFilterFrequency), 65535); // stored as given
    }
}

// The plain filters share the parameter indices of the shelving filters but end before the gain.
// Both setters must answer -1 for it, the value and the modulation alike.
TEST (StaticFilter, GainIndexRefusedByThePlainFilters)
{
    LibraryHost host;
    for (const auto* d : { &highpassFilterDescriptor, &lowpassFilterDescriptor })
    {
        LibraryHost::Instance instance (*d);
        EXPECT_EQ (d->setParameter (instance.state, staticFilterGain, 10), -1);
        EXPECT_EQ (d->setParameterModulation (instance.state, staticFilterGain, 0.1f), -1);
    }
}

// The first run comes before any gain is set, so it relies on the default being 0 dB; the
// resonance of 70 shows that the flat path holds whatever the other settings are. Gains are in
// tenths of a decibel and reach the slot as a linear factor minus one: -180 is -18 dB, 0.125893 -
// 1 = -0.874107.
TEST (ShelvingFilter, ZeroGainIsBitExactAndMinusEighteenCuts)
{
    for (const auto* d : { &highShelvingFilterDescriptor, &lowShelvingFilterDescriptor })
    {
        SCOPED_TRACE (d->name);
        LibraryHost host;
        LibraryHost::Instance instance (*d);
        setParameters (instance, { { staticFilterResonance, 70 } });
        const auto in = noiseFrames (20, 0.9f);
        EXPECT_EQ (run (instance, in), in);

        setParameters (instance, { { staticFilterGain, -180 } });
        std::vector<float> frames (128, 0.0f);
        processBlocks (instance, frames.data(), 1);
        EXPECT_NEAR (stateOf<ShelvingFilterState> (instance).slot.boost, -0.874107f, 1e-6f); // 10^(-18/20) - 1
    }
}

// A sine at 8000 Hz lies far above the 300 Hz corner, so it gets the full cut: 0.5 * 0.125893 is
// about 0.063. The offset given to peak skips the start of the run, where the filter has not
// settled yet.
TEST (ShelvingFilter, ShelfCutsItsBandByEighteenDecibels)
{
    LibraryHost host;
    LibraryHost::Instance instance (highShelvingFilterDescriptor);
    setParameters (instance, { { staticFilterGain, -180 }, { staticFilterFrequency, 45000 } }); // about 300 Hz
    auto frames = sineFrames (100, 8000.0, 0.5f);
    processBlocks (instance, frames.data(), 100);
    EXPECT_NEAR (peak (frames, 64 * 60), 0.5f * 0.125893f, 0.01f);
}

// Gain is applied through boost alone, so a gain on the move must not cost a coefficient call. The
// target is 3.981 - 1 = 2.981; passing 1.0 within five blocks at a smoothing of 0.5 needs only
// about a third of the way, so the check does not depend on the exact curve.
TEST (ShelvingFilter, GainChangeAloneLeavesTheCoefficients)
{
    LibraryHost host (44100.0f, 0.5f);
    LibraryHost::Instance instance (lowShelvingFilterDescriptor);
    auto& slot = stateOf<ShelvingFilterState> (instance).slot;
    auto frames = noiseFrames (6, 0.5f);
    processBlocks (instance, frames.data(), 1);
    const Coefficients before = coefficientsOf (slot);
    setParameters (instance, { { staticFilterGain, 120 } });
    processBlocks (instance, frames.data() + 128, 5);
    EXPECT_TRUE (coefficientsOf (slot) == before);
    EXPECT_GT (slot.boost, 1.0f); // the gain itself moved towards 10^(12/20) - 1
}

// With both ends at 30 the sweep has no width, and the cutoff stays at base * (1 + 30/100)
// wherever the oscillator stands. The phase check after the loop is needed because a stopped
// oscillator would give the same constant cutoff.
TEST (SweepFilter, EqualEndsGiveAStaticFilter)
{
    RateTableScope moving;
    for (const auto* d : { &highpassSweepDescriptor, &lowpassSweepDescriptor })
    {
        SCOPED_TRACE (d->name);
        LibraryHost host;
        LibraryHost::Instance instance (*d);
        setParameters (instance, { { sweepLowFrequency, 30 }, { sweepHighFrequency, 30 }, { sweepRate, 100 } });
        const auto& s = stateOf<SweepFilterState> (instance);
        auto frames = noiseFrames (20, 0.5f);
        for (int b = 0; b < 20; ++b)
        {
            processBlocks (instance, frames.data() + 128 * b, 1);
            EXPECT_NEAR (s.slotL.cutoff, 0.49649322f * 1.3f, 1e-6f) << b;
            EXPECT_NEAR (s.slotR.cutoff, 0.49649322f * 1.3f, 1e-6f) << b;
        }
        EXPECT_NE (s.lfoL.phase, 0.0f); // the oscillator did run
    }
}

// Eight blocks first carry the oscillator away from its start, so the midway value can only come
// from the reset. Halfway between 50 and 100 is 75, hence the factor 1.75, and both channels must
// start from the same point.
TEST (SweepFilter, FirstBlockAfterResetSitsMidway)
{
    RateTableScope moving;
    LibraryHost host;
    LibraryHost::Instance instance (highpassSweepDescriptor); // LowFreq 50, HiFreq 100
    auto frames = noiseFrames (8, 0.5f);
    processBlocks (instance, frames.data(), 8);
    highpassSweepDescriptor.reset (instance.state);
    processBlocks (instance, frames.data(), 1);
    const auto& s = stateOf<SweepFilterState> (instance);
    EXPECT_NEAR (s.slotL.cutoff, 0.49649322f * 1.75f, 1e-6f);
    EXPECT_EQ (s.slotL.cutoff, s.slotR.cutoff);
}

// The setting is divided by 100 and the low-pass scales it by a further 0.84, so 100 arrives as
// 1.0 or 0.84. One block is run before looking, unlike the synced low-pass below, which is checked
// without any processing.
TEST (SweepFilter, ResonanceHandedToTheSlots)
{
    struct Case
    {
        const EffectModuleDescriptor* d;
        float expected;
    };
    for (const Case c : { Case { &highpassSweepDescriptor, 1.0f }, Case { &lowpassSweepDescriptor, 0.84f } })
    {
        SCOPED_TRACE (c.d->name);
        LibraryHost host;
        LibraryHost::Instance instance (*c.d);
        setParameters (instance, { { sweepResonance, 100 } });
        std::vector<float> frames (128, 0.0f);
        processBlocks (instance, frames.data(), 1);
        const auto& s = stateOf<SweepFilterState> (instance);
        EXPECT_FLOAT_EQ (s.slotL.resonance, c.expected);
        EXPECT_FLOAT_EQ (s.slotR.resonance, c.expected);
    }
}

// No block is processed here: the resonance has to be in both slots straight after initialise
// (0.84 * 50/100 = 0.42), after the setter, and still after a reset, which must not fall back to
// the default.
TEST (SyncFilter, LowpassResonanceIsSetAtOnceAndAfterReset)
{
    LibraryHost host;
    LibraryHost::Instance instance (lowpassSyncDescriptor);
    const auto& s = stateOf<SyncFilterState> (instance);
    EXPECT_FLOAT_EQ (s.slotL.resonance, 0.84f * 0.5f); // default Res 50
    setParameters (instance, { { sweepResonance, 100 } });
    EXPECT_FLOAT_EQ (s.slotL.resonance, 0.84f);
    EXPECT_FLOAT_EQ (s.slotR.resonance, 0.84f);
    lowpassSyncDescriptor.reset (instance.state);
    EXPECT_FLOAT_EQ (s.slotR.resonance, 0.84f);
}

TEST (SyncFilter, TempoPhaseSetsTheFrequency)
{
    for (const auto* d : { &highpassSyncDescriptor, &lowpassSyncDescriptor })
    {
        SCOPED_TRACE (d->name);
        LibraryHost host;
        LibraryHost::Instance instance (*d);
        auto& s = stateOf<SyncFilterState> (instance);
        std::vector<float> frames (128, 0.0f);
        // Clearing the whole block leaves entry 9 as the only nonzero phase. A module reading any
        // other division would see phase 0 and land on the factor 1.5 instead of almost 2.
        std::memset (instance.sync, 0, sizeof (SyncBlock));
        instance.sync->syncPhase[9] = 0.25f; // triangle 1024/1025: nearly the top end
        processBlocks (instance, frames.data(), 1);
        const float w = (1024.0f / 1025.0f + 1.0f) / 2.0f;
        EXPECT_NEAR (s.slotL.cutoff, 0.49649322f * (1.0f + w), 1e-6f);

        // Division 0 reads phase 0 (triangle 0, the middle), whatever the block holds there.
        s.lfo.current = 0;
        s.lfo.next = 0;
        s.lfo.requested = 0;
        // A quarter phase is planted in entry 0 as a trap: if it were read, the factor would again
        // be about 1.9995 rather than 1.5. The three lfo fields above are all set to 0 so that no
        // other division is current or pending.
        instance.sync->syncPhase[0] = 0.25f;
        processBlocks (instance, frames.data(), 1);
        EXPECT_NEAR (s.slotL.cutoff, 0.49649322f * 1.5f, 1e-6f);
        EXPECT_EQ (s.slotL.cutoff, s.slotR.cutoff);
    }
}

TEST (Equaliser, AllGainsZeroAreBitExact)
{
    for (const auto* d : { &equaliser4BandDescriptor, &equaliserShelfDescriptor })
    {
        SCOPED_TRACE (d->name);
        LibraryHost host;
        LibraryHost::Instance instance (*d);
        for (int32_t i = 0; i < 8; ++i)
            d->setParameter (instance.state, i, d->parameters[i].maximum);
        const auto in = noiseFrames (20, 1.3f);
        EXPECT_EQ (run (instance, in), in);
    }
}

// Names count bands from 1 and slots from 0, so peq4Gain2 belongs to slots[1]. Each setting goes
// to a different band, which makes a mix-up visible.
TEST (Equaliser, SettingsReachTheirBands)
{
    LibraryHost host;
    LibraryHost::Instance instance (equaliser4BandDescriptor);
    const auto& s = stateOf<EqualiserState> (instance);
    setParameters (instance, { { peq4Gain2, 180 }, { peq4Frequency1, 60000 }, { peq4Q4, 100 } });
    std::vector<float> frames (128, 0.0f);
    processBlocks (instance, frames.data(), 1);
    EXPECT_NEAR (s.slots[1].boost, 6.943282f, 1e-5f);    // 10^(18/20) - 1
    EXPECT_EQ (s.slots[0].cutoff, 50964.0f * codeScale); // clamped to 1000 Hz
    EXPECT_EQ (s.slots[3].resonance, 1.0f);
}

TEST (Equaliser, ShelfLayoutRoutesEachSetting)
{
    LibraryHost host;
    LibraryHost::Instance instance (equaliserShelfDescriptor);
    const auto& s = stateOf<EqualiserState> (instance);
    // Slots: low shelf, high shelf, band 1, band 2.
    setParameters (instance, { { peqShelfLowGain, 60 }, { peqShelfHighGain, -60 }, { peqShelfQ2, 40 }, { peqShelfHighFrequency, 60000 } });
    std::vector<float> frames (128, 0.0f);
    processBlocks (instance, frames.data(), 1);
    EXPECT_NEAR (s.slots[0].boost, 0.995262f, 1e-5f);  // +6 dB
    EXPECT_NEAR (s.slots[1].boost, -0.498813f, 1e-5f); // -6 dB
    EXPECT_FLOAT_EQ (s.slots[3].resonance, 0.4f);
    // The high shelf takes 60000 unclamped, while band 1 of the four-band layout stops at 50964.
    EXPECT_EQ (s.slots[1].cutoff, 60000.0f * codeScale);
    EXPECT_EQ (s.slots[0].resonance, 0.0f); // shelves have no Q
}

// Both instances get the same audible gains, +9 dB and -4 dB. With flat gains the two outputs
// would match the input anyway and the comparison would prove nothing.
TEST (Equaliser, PlaceholdersAreStoredWithoutEffect)
{
    LibraryHost host;
    LibraryHost::Instance plain (equaliserShelfDescriptor), touched (equaliserShelfDescriptor);
    for (auto* i : { &plain, &touched })
        setParameters (*i, { { peqShelfGain1, 90 }, { peqShelfLowGain, -40 } });
    for (int32_t index : { peqShelfPlaceholder4, peqShelfPlaceholder7 })
    {
        EXPECT_EQ (equaliserShelfDescriptor.setParameter (touched.state, index, 5), 0);
        EXPECT_EQ (equaliserShelfDescriptor.getParameter (touched.state, index), 5);
    }
    const auto in = noiseFrames (10, 0.6f);
    EXPECT_EQ (run (plain, in), run (touched, in));
}

// The snapshot is taken after one block because the coefficients do not exist before it. It stays
// valid for the second half, since the gain change in between is shown to leave it alone; then
// only slots[2], the band of peq4Frequency3, may differ.
TEST (Equaliser, OnlyAMovedFrequencyOrQRecomputesItsBand)
{
    LibraryHost host;
    LibraryHost::Instance instance (equaliser4BandDescriptor);
    const auto& s = stateOf<EqualiserState> (instance);
    auto frames = noiseFrames (3, 0.5f);
    processBlocks (instance, frames.data(), 1);
    Coefficients before[4];
    for (int k = 0; k < 4; ++k)
        before[k] = coefficientsOf (s.slots[k]);

    setParameters (instance, { { peq4Gain1, 90 }, { peq4Gain4, -90 } });
    processBlocks (instance, frames.data() + 128, 1);
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE (coefficientsOf (s.slots[k]) == before[k]) << k;

    setParameters (instance, { { peq4Frequency3, 50000 } });
    processBlocks (instance, frames.data() + 256, 1);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (coefficientsOf (s.slots[k]) == before[k], k != 2) << k;
}
