/*
 * Checks how a filter slot is set up and when its coefficients are computed. Setup chooses the
 * kernels from a type and order, stores the inputs, clears the state and raises the dirty flag;
 * the next block or sample run spends that flag on one coefficient call. Most tests start from a
 * slot filled with marker values, so a field that should stay untouched can be told from a cleared
 * one. Calls are counted by a wrapper put over the slot's own function pointer, with its counter
 * and target in file-wide variables.
 */
#include "tools/fxmodules_host/LibraryHost.h"
#include "TestFilterModule.h"

#include "filterengine/CoefficientTables.h"
#include "fxmodules/FilterSlotSetup.h"

#include <gtest/gtest.h>

#include <cstring>

using fxlib::FilterSlot;
using namespace fxtest;

namespace
{
int coefficientCalls = 0;
fxlib::FilterCoefficientFunction wrapped = nullptr;

void countingCoefficients (FilterSlot* slot)
{
    ++coefficientCalls;
    wrapped (slot);
}

// Call this after setup or reset, which install the real function. A second call without one in
// between would save the wrapper as its own target and recurse without end. Only one slot can be
// counted at a time.
void countCoefficientCalls (FilterSlot& slot)
{
    wrapped = slot.coefficientFunction;
    slot.coefficientFunction = &countingCoefficients;
    coefficientCalls = 0;
}

FilterSlot filledSlot()
{
    FilterSlot slot;
    std::memset (&slot, 0, sizeof (slot));
    for (float& s : slot.state)
        s = 9.0f;
    slot.g = 1.5f;
    slot.k = 2.5f;
    slot.h = 3.5f;
    slot.reserved = 77;
    return slot;
}
} // namespace

// A refused pair still gets callable kernels that leave the audio, the state and the coefficients
// alone.
TEST (FilterSlotSetup, UnofferedPairsGiveAnInertSlot)
{
    fillIdentityTables();
    for (auto [type, order] : { std::pair<uint32_t, int32_t> { 15, 1 }, { 0, 1 }, { 3, 5 }, { 5, 0 } })
    {
        FilterSlot slot = filledSlot();
        fxlib::setupFilterSlot (&slot, type, order, 1, 0.5f, 0.2f, 0.3f);
        EXPECT_EQ (slot.dirty, 1);
        for (float s : slot.state)
            EXPECT_EQ (s, 9.0f);

        std::vector<float> frames (128);
        for (size_t i = 0; i < frames.size(); ++i)
            frames[i] = static_cast<float> (i) * 0.01f - 0.3f;
        const auto original = frames;
        fxlib::runFilterSlotBlock (&slot, frames.data());
        fxlib::runFilterSlotSample (&slot, frames.data());
        slot.pairBlockKernel (&slot, frames.data(), &slot, frames.data());
        slot.pairSampleKernel (&slot, frames.data(), &slot, frames.data());
        EXPECT_EQ (frames, original);
        EXPECT_EQ (slot.g, 1.5f);
    }
}

// Type 14 clears all 32 state values, type 1 in mono only the first three; the marker 9 survives
// in the rest.
TEST (FilterSlotSetup, ClearsOnlyTheStateTheKernelsUse)
{
    FilterSlot slot = filledSlot();
    fxlib::setupFilterSlot (&slot, 14, 0, 1, 0.5f, 0.2f, 0.3f);
    for (float s : slot.state)
        EXPECT_EQ (s, 0.0f);

    slot = filledSlot();
    fxlib::setupFilterSlot (&slot, 1, 0, 0, 0.4f, 0.1f, -0.5f);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (slot.state[i], i < 3 ? 0.0f : 9.0f) << i;

    // Inputs stored, coefficients left for the first coefficient call.
    EXPECT_EQ (slot.cutoff, 0.4f);
    EXPECT_EQ (slot.resonance, 0.1f);
    EXPECT_EQ (slot.boost, -0.5f);
    EXPECT_EQ (slot.stereo, 0);
    EXPECT_EQ (slot.dirty, 1);
    EXPECT_EQ (slot.reserved, 0u);
    EXPECT_EQ (slot.g, 1.5f);
    EXPECT_EQ (slot.k, 2.5f);
    EXPECT_EQ (slot.h, 3.5f);
}

TEST (FilterSlotSetup, OneCoefficientCallPerDirtyFlag)
{
    fillIdentityTables();
    FilterSlot slot = filledSlot();
    fxlib::setupFilterSlot (&slot, 1, 2, 1, 0.25f, 0.0f, 0.0f);
    countCoefficientCalls (slot);

    std::vector<float> frames (128, 0.5f);
    fxlib::runFilterSlotBlock (&slot, frames.data());
    EXPECT_EQ (coefficientCalls, 1);
    EXPECT_EQ (slot.g, 0.25f);
    EXPECT_EQ (slot.dirty, 0);

    fxlib::runFilterSlotBlock (&slot, frames.data());
    // Writing the cutoff triggers nothing by itself: only the flag does.
    slot.cutoff = 0.25f; // same value, flag left down
    fxlib::runFilterSlotBlock (&slot, frames.data());
    EXPECT_EQ (coefficientCalls, 1);

    slot.cutoff = 0.5f;
    slot.dirty = 1;
    // The sample run uses up the flag, so the block after it adds no call and the total is 2.
    fxlib::runFilterSlotSample (&slot, frames.data());
    fxlib::runFilterSlotBlock (&slot, frames.data());
    EXPECT_EQ (coefficientCalls, 2);
    EXPECT_EQ (slot.g, 0.5f);
}

TEST (FilterSlotSetup, ModuleRecomputesCoefficientsOnlyWhenItsCutoffMoves)
{
    LibraryHost host;
    LibraryHost::Instance instance (testFilterDescriptor);
    auto& s = *static_cast<TestFilterState*> (instance.state);
    countCoefficientCalls (s.slot);

    // Three blocks per call, so a count of 1 also shows that the later blocks reuse the
    // coefficients.
    std::vector<float> frames (128 * 3, 0.1f);
    instance.process (frames);
    EXPECT_EQ (coefficientCalls, 1);

    instance.descriptor.setParameter (instance.state, frequencyParameter, 20000);
    instance.process (frames);
    EXPECT_EQ (coefficientCalls, 2);
    EXPECT_FLOAT_EQ (s.slot.cutoff, 20000.0f * 1.5259022e-05f);

    // reset restarts the slot: state cleared, flag raised, one call at the next block.
    instance.descriptor.reset (instance.state);
    // Wrapped again because reset puts the original function pointer back.
    countCoefficientCalls (s.slot);
    EXPECT_EQ (s.slot.dirty, 1);
    instance.process (frames);
    EXPECT_EQ (coefficientCalls, 1);
}
