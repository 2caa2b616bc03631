// The whole library: all 58 members in host order, and a deterministic soak of every member at
// sample rates from 22050 to 192000 Hz with hostile parameters, modulation, host tables and sync
// blocks. Run under the sanitizers too, where an overrun of the published state size or a bad
// read shows.

#include "tools/fxmodules_host/LibraryHost.h"

#include "filterengine/CoefficientTables.h"
#include "fxmodules/EffectModuleList.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/AllocationCounter.h"

using namespace fxtest;

namespace
{
struct Member
{
    const char* name;
    int32_t parameters;
    int32_t pages;
    bool sync;
};

// The index is the host's position, so the order matters as much as the content. The array size is
// fixed by the library's count: a surplus row does not compile, and a forgotten one leaves a null
// name that fails the name comparison.
const Member members[fxlib::effectModuleMemberCount] = {
    { "Delay Analog", 3, 0, false },
    { "Delay Analog Sync", 4, 0, true },
    { "Autopan", 2, 0, false },
    { "Autopan Sync", 2, 0, true },
    { "Auto Wah", 6, 0, false },
    { "Chorus 4-voice", 6, 0, false },
    { "Chorus 2-voice", 6, 0, false },
    { "Compressor Opto", 8, 0, false },
    { "Compressor VCA", 8, 0, false },
    { "Compressor Vintage", 8, 0, false },
    { "Bus Compressor", 7, 0, false },
    { "Decimator", 3, 0, false },
    { "Distortion Fuzz", 8, 0, false },
    { "Distortion Amp", 5, 0, false },
    { "Distortion Overdrive", 4, 0, false },
    { "Distortion Custom", 12, 0, false },
    { "Distortion Grimey", 7, 0, false },
    { "Transient Shaper", 4, 0, false },
    { "Flanger", 5, 0, false },
    { "Flanger 2", 5, 0, false },
    { "Flanger Sync", 5, 0, true },
    { "Frequency Shifter", 12, 0, false },
    { "HP Filter", 2, 0, false },
    { "HP Filter Sweep", 5, 0, false },
    { "HP Filter Sync", 5, 0, true },
    { "HP Shelving Filter", 3, 0, false },
    { "Delay HP", 5, 0, false },
    { "LP Filter", 2, 0, false },
    { "LP Filter Sweep", 5, 0, false },
    { "LP Filter Sync", 5, 0, true },
    { "LP Shelving Filter", 3, 0, false },
    { "Delay LP", 5, 0, false },
    { "Velmar", 0, 0, false },
    { "Corvane", 0, 0, false },
    { "Delay Multi-Tap", 12, 0, false },
    { "PEQ 4-Band", 12, 2, false },
    { "PEQ 2-Band, 2-Shelf", 12, 2, false },
    { "Phaser 1", 2, 0, false },
    { "Phaser 2", 2, 0, false },
    { "Phaser Sync", 2, 0, true },
    { "Delay Ping Pong", 5, 0, false },
    { "Resampler", 3, 0, false },
    { "Reverb Spacy", 8, 0, false },
    { "Reverb Large", 8, 0, false },
    { "Reverb Large 2", 8, 0, false },
    { "Reverb In Gate", 9, 0, false },
    { "Reverb Out Gate", 9, 0, false },
    { "Reverb Medium", 8, 0, false },
    { "Reverb Small", 8, 0, false },
    { "Delay Mono", 4, 0, false },
    { "Delay Mono Sync", 4, 0, true },
    { "Delay Stereo", 4, 0, false },
    { "Delay Sync", 4, 0, true },
    { "Dravik", 0, 0, false },
    { "Dravik ring", 3, 0, false },
    { "Delay Tape Sync", 11, 0, true },
    { "Tremolo", 3, 0, false },
    { "Tremolo Sync", 3, 0, true },
};

/** xorshift: the soak repeats exactly from run to run. */
class Random
{
public:
    // Zero is replaced because xorshift never leaves it: shifts and exclusive ors of 0 give 0 for
    // ever.
    explicit Random (uint32_t seed) : state (seed == 0 ? 1u : seed) {}

    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    int below (int n) { return static_cast<int> (next() % static_cast<uint32_t> (n)); }
    // Dropping 8 bits leaves 24, which a float holds exactly, so the largest result is
    // 16777215/16777216 and 1 is never returned.
    float unit() { return static_cast<float> (next() >> 8) / 16777216.0f; } // 0 .. 1
    float between (float lo, float hi) { return lo + (hi - lo) * unit(); }

    /** Anything a careless host might hand over: NaN, infinities, huge, tiny and plain values. */
    float garbage()
    {
        switch (below (8))
        {
            case 0: return std::numeric_limits<float>::quiet_NaN();
            case 1: return std::numeric_limits<float>::infinity();
            case 2: return -std::numeric_limits<float>::infinity();
            case 3: return between (-1e30f, 1e30f);
            case 4: return -between (0.0f, 1e6f);
            case 5: return std::numeric_limits<float>::denorm_min();
            case 6: return between (-3.0f, 3.0f);
            default: return between (0.0f, 1.0f);
        }
    }

private:
    uint32_t state;
};

// The soak picks a rate by an index modulo 8, so a change in the number of entries has to be made
// there too.
const float sampleRates[] = { 22050.0f, 32000.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f };

void fillValidCurves()
{
    for (int i = 0; i < fxlib::effectModuleCurveEntries; ++i)
    {
        fxlib::lfoRateTable[i] = 0.001f + 0.0005f * static_cast<float> (i);
        fxlib::frequencyShiftCurve[i] = 0.0001f * static_cast<float> (i);
    }
}

// These tables are global to the library, so the spoiled values stay in force for every instance
// until fillCoefficientTables and fillValidCurves are called.
void fillGarbageTables (Random& random)
{
    for (int i = 0; i < fxlib::effectModuleCurveEntries; ++i)
    {
        fxlib::lfoRateTable[i] = random.garbage();
        fxlib::frequencyShiftCurve[i] = random.garbage();
    }
    for (float* t : { fxlib::allpassCoefficientTable, fxlib::onePoleCoefficientTable, fxlib::cutPoleTable,
                      fxlib::stateVariableCoefficientTable, fxlib::ladderCoefficientTable })
        for (int i = 0; i < fxlib::coefficientTableEntries; ++i)
            t[i] = random.garbage();
}

/** Tempo at 120 bpm for the current rate, phases moving with the block. */
void writeValidSync (fxlib::SyncBlock* sync, int block, float rate)
{
    // At 120 bpm a quarter lasts half a second, 24000 samples at 48000 Hz. A division with a rate
    // of 1 would have moved by 100 * 64 / 24000 after 100 blocks, a phase of about 0.267; fmod
    // keeps the phase below 1.
    const float quarter = 0.5f * rate;
    sync->reserved = 0.0f;
    for (float& p : sync->syncPhase)
        p = 0.0f;
    for (float& d : sync->syncDelay)
        d = 0.0f;
    // Starts at 1, so entry 0 keeps phase 0 and length 0.
    for (int c = 1; c < 16; ++c)
    {
        sync->syncPhase[c] = std::fmod (static_cast<float> (block) * 64.0f * fxlib::syncDivisionRates[c] / quarter, 1.0f);
        sync->syncDelay[c] = fxlib::syncDivisionLengths[c] * quarter;
    }
}

void writeGarbageSync (fxlib::SyncBlock* sync, Random& random)
{
    sync->reserved = random.garbage();
    for (float& p : sync->syncPhase)
        p = random.garbage();
    for (float& d : sync->syncDelay)
        d = random.garbage();
}

// Half of the draws are extremes or raw 32-bit values, the other half lie in and around the valid
// range. That window is twice as wide as the range: for 0 to 100 the span is 101, so values run
// from -50 to 151. The sum is done in 64 bits so that it cannot overflow near the limits, but
// twice the span must still fit in 32 bits for the modulo. Without an info, for an index out of
// range, it gives -100 to 99.
int32_t hostileSetting (Random& random, const fxlib::EffectModuleParameterInfo* info)
{
    switch (random.below (6))
    {
        case 0: return INT_MIN;
        case 1: return INT_MAX;
        case 2: return static_cast<int32_t> (random.next());
        default:
        {
            if (info == nullptr)
                return random.below (200) - 100;
            const int64_t span = static_cast<int64_t> (info->maximum) - info->minimum + 1;
            return static_cast<int32_t> (info->minimum - span / 2
                                         + static_cast<int64_t> (random.next() % static_cast<uint32_t> (2 * span)));
        }
    }
}

/** One member at one rate: state sized exactly by the descriptor plus a guard. */
struct SoakResult
{
    // Counted around process alone; the setters and initialise are not included.
    long allocations = 0;
    // Output samples that were NaN or infinite while the host data was valid. Blocks with spoiled
    // tables are not counted.
    long nonFinite = 0;
    bool guardIntact = true;
    int32_t initialiseResult = 0;
};

constexpr size_t guardBytes = 64;
// Also fills the state before initialise, so a field the module forgets to set holds a pattern
// instead of a convenient zero.
constexpr uint8_t fill = 0xA5;

// Runs one instance through three stages: a valid host, a spoiled host, then a recovered one, with
// hostile parameters throughout. All choices come from one generator, so a seed reproduces a
// failure exactly, and an added or moved draw changes everything that follows it.
SoakResult soak (const fxlib::EffectModuleDescriptor& d, float rate, uint32_t seed)
{
    SoakResult result;
    Random random (seed);
    LibraryHost host (rate, random.between (0.0f, 0.95f));
    fxlib::effectModuleSampleSmoothing = random.between (0.0f, 0.999f);
    fxlib::effectModuleDriveSmoothing = random.between (0.0f, 0.95f);
    fillValidCurves();

    const size_t bytes = static_cast<size_t> (d.stateBytes);
    // aligned_alloc wants a size that is a multiple of the alignment, so the sum is rounded up to
    // 64. A state of 100 bytes gives 227 / 64 = 3 units or 192 bytes, which leaves a guard of 92;
    // it is never smaller than 64.
    const size_t allocated = ((bytes + guardBytes + 63) / 64) * 64;
    auto* memory = static_cast<uint8_t*> (std::aligned_alloc (64, allocated));
    std::memset (memory, fill, allocated);
    void* state = memory;
    result.initialiseResult = d.initialise (state);
    // Null for members without tempo sync. The pointer is fetched once and used for the whole
    // soak, so the block has to stay where it is, through reset as well.
    auto* sync = static_cast<fxlib::SyncBlock*> (d.querySync (state));

    std::vector<float> frames (2 * fxlib::EffectModuleBlockFrames);

    // Acts in about one block out of four, so that smoothing has time to run between changes.
    const auto poke = [&]()
    {
        if (random.below (4) != 0)
            return;
        const int32_t count = d.parameterCount;
        // Reaches two places past either end: with three parameters the index runs from -2 to 4.
        // The setters and the getter must all withstand such an index.
        const int32_t index = random.below (count + 4) - 2;
        const auto* info = index >= 0 && index < count ? &d.parameters[index] : nullptr;
        if (random.below (2) == 0)
            d.setParameter (state, index, hostileSetting (random, info));
        else
            d.setParameterModulation (state, index, random.garbage());
        d.getParameter (state, index);
        // One poke in sixteen also jumps to the targets, on average once in 64 blocks.
        if (random.below (16) == 0)
            d.snapToTargets (state);
    };

    // Parameters and modulation are hostile throughout; `garbageHost` spoils the tables, the sync
    // block and the input level as well.
    const auto run = [&] (int blocks, bool garbageHost)
    {
        for (int b = 0; b < blocks; ++b)
        {
            poke();
            if (sync != nullptr)
            {
                if (garbageHost && random.below (2) == 0)
                    writeGarbageSync (sync, random);
                else
                    writeValidSync (sync, b, rate);
            }
            // The input goes eight times beyond full scale only when the host is spoiled.
            const float level = garbageHost ? 8.0f : 1.0f;
            for (float& x : frames)
                x = random.between (-level, level);
            {
                // The counter lives in its own scope around process, so allocations made by the
                // test itself or by the setters do not show up in the result.
                const testsupport::AllocationCounter counter;
                d.process (state, nullptr, frames.data(), nullptr);
                result.allocations += counter.count();
            }
            // Modulation may be NaN or infinite even in the valid stages, so finite output here
            // means that the module itself keeps such values out of its signal path.
            if (! garbageHost)
                for (float x : frames)
                    result.nonFinite += std::isfinite (x) ? 0 : 1;
        }
    };

    run (240, false);

    // It must survive a careless host; the sound may then be anything.
    fillGarbageTables (random);
    run (80, true);

    // Valid again, as a host recovers after new tables: every setting given again (coefficients
    // taken from the tables when a setting arrives are renewed), then a reset.
    fillCoefficientTables (rate);
    fillValidCurves();
    // Writes each stored value back unchanged. Reading it first matters: hostile settings stay in
    // force through the recovery, and only what was derived from the spoiled tables is renewed.
    for (int32_t i = 0; i < d.parameterCount; ++i)
        d.setParameter (state, i, d.getParameter (state, i));
    // Comes after the settings, so that audio state left over from the spoiled stage is dropped.
    // Any NaN still held in a delay line or filter would otherwise turn up in the checked output
    // of the last run.
    d.reset (state);
    run (80, false);

    d.destroy (state);
    // Checked after destroy, so a stray write by that call counts too. Every byte from the
    // published size up to the end of the allocation must still hold the pattern.
    for (size_t i = bytes; i < allocated; ++i)
        result.guardIntact = result.guardIntact && memory[i] == fill;
    std::free (memory);
    return result;
}
} // namespace

// Compares each descriptor with the table above, then creates one instance of it. ASSERT is used
// where a null pointer would be read next, EXPECT elsewhere, so that one wrong member does not
// hide the others.
TEST (Library, AllMembersInHostOrder)
{
    LibraryHost host;
    EXPECT_EQ (fxlib::effectModuleMemberCount, 58);
    EXPECT_EQ (fxlib::effectModuleMember (-1), nullptr);
    EXPECT_EQ (fxlib::effectModuleMember (58), nullptr);
    EXPECT_EQ (fxlib::findEffectModule ("no such module"), nullptr);
    EXPECT_EQ (fxlib::findEffectModule (nullptr), nullptr);

    for (int m = 0; m < fxlib::effectModuleMemberCount; ++m)
    {
        const auto& expected = members[m];
        const auto* d = fxlib::effectModuleMember (m);
        ASSERT_NE (d, nullptr) << m;
        EXPECT_STREQ (d->name, expected.name) << m;
        EXPECT_EQ (fxlib::findEffectModule (expected.name), d) << m;
        EXPECT_EQ (d->parameterCount, expected.parameters) << expected.name;
        EXPECT_EQ (d->pageCount, expected.pages) << expected.name;
        ASSERT_NE (d->pageNames, nullptr) << expected.name;
        if (expected.pages == 0)
        {
            // A member without pages still supplies one name, a single dot, so the first entry can
            // be read even when the page count is 0.
            EXPECT_STREQ (d->pageNames[0], ".") << expected.name;
        }
        EXPECT_GT (d->stateBytes, 0u) << expected.name;
        for (auto* entry : { reinterpret_cast<const void*> (d->getParameter), reinterpret_cast<const void*> (d->setParameter),
                             reinterpret_cast<const void*> (d->initialise), reinterpret_cast<const void*> (d->reset),
                             reinterpret_cast<const void*> (d->snapToTargets), reinterpret_cast<const void*> (d->process),
                             reinterpret_cast<const void*> (d->setParameterModulation), reinterpret_cast<const void*> (d->destroy),
                             reinterpret_cast<const void*> (d->querySync) })
            EXPECT_NE (entry, nullptr) << expected.name;
        // Members without parameters may leave the array null, as the loop below then never
        // touches it.
        if (expected.parameters > 0)
        {
            ASSERT_NE (d->parameters, nullptr) << expected.name;
        }
        for (int32_t i = 0; i < d->parameterCount; ++i)
        {
            EXPECT_NE (d->parameters[i].name, nullptr) << expected.name << " " << i;
            EXPECT_LE (d->parameters[i].minimum, d->parameters[i].maximum) << expected.name << " " << i;
        }

        LibraryHost::Instance instance (*d);
        EXPECT_EQ (instance.initialiseResult, 0) << expected.name;
        EXPECT_EQ (instance.sync != nullptr, expected.sync) << expected.name;
        if (expected.sync)
        {
            // The sync block is the very start of the state, so both addresses have to agree.
            EXPECT_EQ (static_cast<void*> (instance.sync), instance.state) << expected.name;
        }
    }
}

TEST (Library, SoakOfEveryMemberAtEveryRate)
{
    int runs = 0;
    for (int m = 0; m < fxlib::effectModuleMemberCount; ++m)
    {
        const auto& d = *fxlib::effectModuleMember (m);
        // Two rates per member, spread so that every rate meets many members.
        for (int k = 0; k < 2; ++k)
        {
            // Member 0 gets entries 0 and 5 (22050 and 96000 Hz), member 1 gets 3 and 0. As 3 and
            // 8 have no common factor, any eight members in a row cover all eight rates in each
            // pass.
            const float rate = sampleRates[(m * 3 + k * 5) % 8];
            // Every run has its own seed: the member part reaches at most 57 * 97 = 5529, which is
            // less than the 7919 that separates the two passes.
            const auto result = soak (d, rate, static_cast<uint32_t> (1 + m * 97 + k * 7919));
            const std::string where = std::string (d.name) + " at " + std::to_string (static_cast<int> (rate));
            EXPECT_EQ (result.initialiseResult, 0) << where;
            EXPECT_EQ (result.allocations, 0) << where;
            EXPECT_EQ (result.nonFinite, 0) << where;
            EXPECT_TRUE (result.guardIntact) << where << ": wrote beyond its published state size";
            ++runs;
        }
    }
    // 58 members at two rates each; guards against a loop that silently runs short.
    EXPECT_EQ (runs, 116);
    // The soak leaves its last rate's tables and random smoothing in library globals, so they are
    // set back here for tests that run later in the same process.
    fillCoefficientTables (44100.0f);
    fxlib::effectModuleSampleSmoothing = 0.0f;
    fxlib::effectModuleDriveSmoothing = 0.0f;
}
