// What the modulation and filter members share as library members: their place and record in
// the member list, state sizes, the index guard, start-up from any memory, the dry path, and no
// allocation on the audio path.

#include "tools/fxmodules_host/LibraryHost.h"
#include "ModuleSignals.h"

#include "fxmodules/EffectModuleList.h"
#include "fxmodules/FilterModules.h"
#include "fxmodules/ModulationModules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "support/AllocationCounter.h"

using namespace fxtest;

namespace
{
// One expected row per library member. The tests loop over these rows, fetch the descriptor by
// number and compare it with the rest of the row.
struct Member
{
    // Position handed to effectModuleMember, not an index into the table below, which has gaps
    // such as 26.
    int number;
    const char* name;
    int32_t parameterCount;
    int32_t pageCount;
    // Whether the module exposes a sync block. Tests write tempo data through the state pointer
    // when this is set, so a wrong true here would overwrite ordinary state.
    bool sync;
    uint64_t publishedBytes; // 0: the module publishes the size of its record
    size_t recordBytes;
};

// HP Filter Sync and LP Filter Sync share one record type but publish 824 and 816 bytes. As a
// published size may not be smaller than the record, SyncFilterState has to stay within 816 bytes,
// and growing it breaks the LP row first.
const Member members[] = {
    { 2, "Autopan", 2, 0, false, 0, sizeof (fxlib::AutopanState) },
    { 3, "Autopan Sync", 2, 0, true, 0, sizeof (fxlib::AutopanSyncState) },
    { 4, "Auto Wah", 6, 0, false, 0, sizeof (fxlib::AutoWahState) },
    { 5, "Chorus 4-voice", 6, 0, false, 0, sizeof (fxlib::ChorusState) },
    { 6, "Chorus 2-voice", 6, 0, false, 0, sizeof (fxlib::ChorusState) },
    { 18, "Flanger", 5, 0, false, 0, sizeof (fxlib::FlangerState) },
    { 19, "Flanger 2", 5, 0, false, 0, sizeof (fxlib::FlangerState) },
    { 20, "Flanger Sync", 5, 0, true, 0, sizeof (fxlib::FlangerSyncState) },
    { 21, "Frequency Shifter", 12, 0, false, 0, sizeof (fxlib::FrequencyShifterState) },
    { 22, "HP Filter", 2, 0, false, 248, sizeof (fxlib::StaticFilterState) },
    { 23, "HP Filter Sweep", 5, 0, false, 568, sizeof (fxlib::SweepFilterState) },
    { 24, "HP Filter Sync", 5, 0, true, 824, sizeof (fxlib::SyncFilterState) },
    { 25, "HP Shelving Filter", 3, 0, false, 264, sizeof (fxlib::ShelvingFilterState) },
    { 27, "LP Filter", 2, 0, false, 248, sizeof (fxlib::StaticFilterState) },
    { 28, "LP Filter Sweep", 5, 0, false, 568, sizeof (fxlib::SweepFilterState) },
    { 29, "LP Filter Sync", 5, 0, true, 816, sizeof (fxlib::SyncFilterState) },
    { 30, "LP Shelving Filter", 3, 0, false, 264, sizeof (fxlib::ShelvingFilterState) },
    { 35, "PEQ 4-Band", 12, 2, false, 1056, sizeof (fxlib::EqualiserState) },
    { 36, "PEQ 2-Band, 2-Shelf", 12, 2, false, 1056, sizeof (fxlib::EqualiserState) },
    { 37, "Phaser 1", 2, 0, false, 632, sizeof (fxlib::Phaser1State) },
    { 38, "Phaser 2", 2, 0, false, 1064, sizeof (fxlib::Phaser2State) },
    { 39, "Phaser Sync", 2, 0, true, 448, sizeof (fxlib::PhaserSyncState) },
    { 56, "Tremolo", 3, 0, false, 0, sizeof (fxlib::TremoloState) },
    { 57, "Tremolo Sync", 3, 0, true, 0, sizeof (fxlib::TremoloSyncState) },
};

/** An instance whose memory starts as NaN everywhere, to show initialise sets what process reads. */
struct PoisonedInstance
{
    // Keeps a reference to the descriptor, which must therefore outlive the instance.
    explicit PoisonedInstance (const fxlib::EffectModuleDescriptor& d) : descriptor (d)
    {
        // aligned_alloc wants a size that is a multiple of the alignment, so the state size is
        // rounded up to 64: 248 becomes 256 and 1056 becomes 1088.
        const size_t bytes = ((d.stateBytes + 63) / 64) * 64;
        state = std::aligned_alloc (64, bytes);
        // A float with all bits set is a NaN, so a field that initialise forgets spreads into the
        // output. Integers read as -1 and pointers as an unusable address.
        std::memset (state, 0xFF, bytes);
        descriptor.initialise (state);
    }
    ~PoisonedInstance()
    {
        // The module tears down its state first, because destroy still reads the memory that free
        // gives back.
        descriptor.destroy (state);
        std::free (state);
    }
    const fxlib::EffectModuleDescriptor& descriptor;
    void* state;
};

/** The same tempo block for every instance: division c at phase c / 16 plus the block's step. */
void writeTempo (void* state, int block)
{
    // Works for sync members alone: their sync block begins at the state pointer, which
    // RecordsInTheMemberList checks.
    auto* sync = static_cast<fxlib::SyncBlock*> (state);
    std::memset (sync, 0, sizeof (*sync));
    // Division 0 and those from 16 up stay at zero from the memset. The fmod keeps phases below 1:
    // division 15 at block 7 is 0.9375 + 0.07 = 1.0075, written as 0.0075.
    for (int c = 1; c < 16; ++c)
        sync->syncPhase[c] = std::fmod (static_cast<float> (c) / 16.0f + 0.01f * static_cast<float> (block), 1.0f);
}

// Gives both shared curves small non-zero rising values, so that modules reading them have
// something that moves. Entry 100 is 0.02 in the rate table and 0.04 in the shift curve.
void fillRateTables()
{
    for (int i = 0; i < fxlib::effectModuleCurveEntries; ++i)
    {
        fxlib::lfoRateTable[i] = 0.01f + 0.0001f * static_cast<float> (i);
        fxlib::frequencyShiftCurve[i] = 0.02f + 0.0002f * static_cast<float> (i);
    }
}

// The curves are globals, so the tests that fill them zero them again at the end to keep later
// tests independent of the order.
void clearRateTables()
{
    std::memset (fxlib::lfoRateTable, 0, sizeof (fxlib::lfoRateTable));
    std::memset (fxlib::frequencyShiftCurve, 0, sizeof (fxlib::frequencyShiftCurve));
}
} // namespace

TEST (ModulationFilterMembers, RecordsInTheMemberList)
{
    for (const auto& m : members)
    {
        SCOPED_TRACE (m.name);
        const auto* d = fxlib::effectModuleMember (m.number);
        // Fatal on purpose: the lines below dereference the descriptor.
        ASSERT_NE (d, nullptr);
        EXPECT_STREQ (d->name, m.name);
        // Looking up by name must lead to the same object as looking up by number, not to an equal
        // copy.
        EXPECT_EQ (fxlib::findEffectModule (m.name), d);
        EXPECT_EQ (d->parameterCount, m.parameterCount);
        EXPECT_EQ (d->pageCount, m.pageCount);
        // Never smaller than the record; the published size where one exists.
        EXPECT_GE (d->stateBytes, m.recordBytes);
        EXPECT_EQ (d->stateBytes, m.publishedBytes != 0 ? m.publishedBytes : m.recordBytes);
        if (m.pageCount == 0)
        {
            // A module without pages still carries a first page name, a single dot.
            EXPECT_STREQ (d->pageNames[0], ".");
        }

        LibraryHost host;
        LibraryHost::Instance instance (*d);
        EXPECT_EQ (instance.initialiseResult, 0);
        EXPECT_EQ (instance.sync != nullptr, m.sync);
        if (m.sync)
        {
            // The sync block has to come first in the state; writeTempo depends on this layout.
            EXPECT_EQ (static_cast<void*> (instance.sync), instance.state);
        }
        for (int32_t i = 0; i < m.parameterCount; ++i)
            EXPECT_EQ (d->getParameter (instance.state, i), d->parameters[i].defaultValue) << i;
    }
}

TEST (ModulationFilterMembers, EqualiserPages)
{
    const auto* four = fxlib::findEffectModule ("PEQ 4-Band");
    const auto* shelves = fxlib::findEffectModule ("PEQ 2-Band, 2-Shelf");
    ASSERT_NE (four, nullptr);
    ASSERT_NE (shelves, nullptr);
    EXPECT_STREQ (four->pageNames[0], "Bands 1,2");
    EXPECT_STREQ (four->pageNames[1], "Bands 3,4");
    EXPECT_STREQ (shelves->pageNames[0], "Shelves");
    EXPECT_STREQ (shelves->pageNames[1], "Bands");
    // Bands 3 and 4 sit on the second page of the four-band equaliser.
    for (int i : { 6, 7, 10, 11 })
        EXPECT_EQ (four->parameters[i].page, 1) << i;
}

TEST (ModulationFilterMembers, ParameterIndicesAreGuarded)
{
    for (const auto& m : members)
    {
        SCOPED_TRACE (m.name);
        const auto& d = *fxlib::effectModuleMember (m.number);
        LibraryHost host;
        LibraryHost::Instance instance (d);
        // Covers the first index past the end, the one after it, and negative values down to the
        // smallest, which a guard checking just the upper bound would let through.
        for (int32_t bad : { m.parameterCount, m.parameterCount + 1, int32_t (-1), INT32_MIN })
        {
            EXPECT_EQ (d.setParameter (instance.state, bad, 1), -1) << bad;
            EXPECT_EQ (d.setParameterModulation (instance.state, bad, 0.5f), -1) << bad;
        }
        // The last valid index is accepted and the raw setting comes back unchanged, which catches
        // a guard that is off by one in the other direction.
        EXPECT_EQ (d.setParameter (instance.state, m.parameterCount - 1, 7), 0);
        EXPECT_EQ (d.getParameter (instance.state, m.parameterCount - 1), 7);
    }
}

TEST (ModulationFilterMembers, InitialiseSetsEverythingProcessReads)
{
    fillRateTables();
    for (const auto& m : members)
    {
        SCOPED_TRACE (m.name);
        const auto& d = *fxlib::effectModuleMember (m.number);
        LibraryHost host;
        // Both instances get identical input. A field that initialise leaves unset shows up either
        // as a non-finite sample or as a difference between the two outputs.
        PoisonedInstance poisoned (d);
        LibraryHost::Instance clean (d);
        auto a = noiseFrames (40, 0.8f);
        auto b = a;
        // One block is 128 floats: 64 frames of two interleaved channels.
        for (size_t start = 0, block = 0; start < a.size(); start += 128, ++block)
        {
            if (m.sync)
            {
                // Both instances receive the same phases before the block, so a difference in
                // output can come from their state alone.
                writeTempo (poisoned.state, static_cast<int> (block));
                writeTempo (clean.state, static_cast<int> (block));
            }
            d.process (poisoned.state, nullptr, a.data() + start, nullptr);
            d.process (clean.state, nullptr, b.data() + start, nullptr);
        }
        bool changed = false;
        // Relies on noiseFrames returning the same samples for the same arguments, since this copy
        // stands for the untouched input.
        const auto in = noiseFrames (40, 0.8f);
        for (size_t i = 0; i < a.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (a[i])) << i;
            ASSERT_EQ (a[i], b[i]) << i;
            changed = changed || a[i] != in[i];
        }
        // The defaults do something to the signal, except where every gain starts at 0 dB and in
        // "Flanger 2", whose taps reach the output only through its feedback (0 by default).
        bool flat = std::strcmp (m.name, "Flanger 2") == 0;
        // One parameter in boost decibels is enough to count the member as flat at its defaults.
        for (int32_t i = 0; i < m.parameterCount; ++i)
            flat = flat || d.parameters[i].unit == fxlib::EffectUnitDecibelsBoost;
        // Checked in both directions: a flat member must return the input bit for bit, and any
        // other member must alter at least one sample.
        EXPECT_EQ (changed, ! flat);
    }
    clearRateTables();
}

TEST (ModulationFilterMembers, DryWetZeroGivesTheInput)
{
    fillRateTables();
    for (const auto& m : members)
    {
        const auto& d = *fxlib::effectModuleMember (m.number);
        // Members whose first parameter is not the dry/wet mix have no dry path to test here.
        if (std::strcmp (d.parameters[0].name, "DryWet") != 0)
            continue;
        SCOPED_TRACE (m.name);
        LibraryHost host;
        LibraryHost::Instance instance (d);
        setParameters (instance, { { 0, 0 } });
        const auto in = noiseFrames (30, 1.5f);
        // The comparison below is exact, so a stray rounding step or a clamp on the dry path would
        // fail it.
        const auto out = run (instance, in);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ (out[i], in[i]) << i;
    }
    clearRateTables();
}

TEST (ModulationFilterMembers, BadModulationAndTempoStayFinite)
{
    fillRateTables();
    for (const auto& m : members)
    {
        SCOPED_TRACE (m.name);
        const auto& d = *fxlib::effectModuleMember (m.number);
        LibraryHost host;
        LibraryHost::Instance instance (d);
        // Even parameters get NaN and odd ones a huge finite value, so both the not-a-number path
        // and the clamping path are used.
        for (int32_t i = 0; i < m.parameterCount; ++i)
            d.setParameterModulation (instance.state, i, i % 2 == 0 ? NAN : 1e30f);
        // Both before and after a reset that snaps every value to its (bad) target.
        for (int pass = 0; pass < 2; ++pass)
        {
            SCOPED_TRACE (pass == 0 ? "running" : "after reset and snap");
            auto frames = noiseFrames (8, 0.5f);
            for (size_t start = 0; start < frames.size(); start += 128)
            {
                if (m.sync)
                {
                    // A host writing garbage: non-finite and far out-of-range phases.
                    for (int c = 0; c < 48; ++c)
                        instance.sync->syncPhase[c] = c % 3 == 0 ? NAN : (c % 3 == 1 ? INFINITY : -1e9f);
                }
                d.process (instance.state, nullptr, frames.data() + start, nullptr);
            }
            const auto bad = std::find_if (frames.begin(), frames.end(), [] (float v) { return ! std::isfinite (v); });
            // The message dereferences the iterator, which is fine at the end position because
            // gtest evaluates the streamed text only when the check fails.
            EXPECT_TRUE (bad == frames.end()) << "sample " << (bad - frames.begin()) << " is " << *bad;
            // Reset comes before the snap, so the second pass starts with cleared history and
            // smoothed values already at the bad targets. After the second pass no further block
            // runs.
            d.reset (instance.state);
            d.snapToTargets (instance.state);
        }
    }
    clearRateTables();
}

TEST (ModulationFilterMembers, AudioPathDoesNotAllocate)
{
    fillRateTables();
    LibraryHost host;
    // All instances and the frame buffer are created before the counter starts, because setting
    // them up may allocate.
    std::vector<std::unique_ptr<LibraryHost::Instance>> instances;
    for (const auto& m : members)
        instances.push_back (std::make_unique<LibraryHost::Instance> (*fxlib::effectModuleMember (m.number)));
    auto frames = noiseFrames (4, 1.2f);

    // Counting starts here. The loop below holds no assertions or traces, as those could allocate
    // and spoil the count.
    const testsupport::AllocationCounter allocations;
    for (auto& instance : instances)
    {
        const auto& d = instance->descriptor;
        for (int32_t i = 0; i < d.parameterCount; ++i)
        {
            d.setParameter (instance->state, i, d.parameters[i].maximum);
            d.setParameterModulation (instance->state, i, -0.3f);
            d.getParameter (instance->state, i);
        }
        // Audio runs once while the values still move to their new targets and once after the snap
        // and reset, so both situations are counted.
        instance->process (frames);
        d.snapToTargets (instance->state);
        d.reset (instance->state);
        instance->process (frames);
    }
    EXPECT_EQ (allocations.count(), 0);
    clearRateTables();
}
