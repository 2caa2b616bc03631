/*
 * Checks the functions that turn a filter slot's cutoff and resonance into the coefficients g, k
 * and h, or into per-stage values at the head of the slot's state. These functions read global
 * tables, which the fixture refills before each test with entries equal to their position, so a
 * read at 0.25 gives 0.25. Tests then overwrite entries where they need to tell tables or stages
 * apart. Many comparisons are exact, so even a reordered floating-point expression can make them
 * fail.
 */
#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace filtertest;

namespace
{
class Coefficients : public testing::Test
{
protected:
    // The tables are shared by the whole program and some tests change them, so each test needs a
    // fresh fill.
    void SetUp() override { fillIdentityTables(); }

    FilterSlot slotWith (float cutoff, float resonance)
    {
        FilterSlot slot;
        // Clearing the slot first gives g, k, h and the state known values before a coefficient
        // function runs.
        std::memset (&slot, 0, sizeof (slot));
        slot.cutoff = cutoff;
        slot.resonance = resonance;
        return slot;
    }
};
} // namespace

TEST_F (Coefficients, TableReadInterpolatesLinearly)
{
    EXPECT_EQ (fxlib::readCoefficientTable (fxlib::stateVariableCoefficientTable, 0.25f), 0.25f);
    // Halfway between entries 307 and 308.
    EXPECT_FLOAT_EQ (fxlib::readCoefficientTable (fxlib::stateVariableCoefficientTable, 307.5f / 1024.0f), 307.5f / 1024.0f);

    float table[fxlib::coefficientTableEntries] = {};
    table[307] = 2.0f;
    table[308] = 4.0f;
    // Position 307.5 / 1024 weights both neighbours by half: 0.5 * 2 + 0.5 * 4 = 3.
    EXPECT_EQ (fxlib::readCoefficientTable (table, 307.5f / 1024.0f), 3.0f);
    EXPECT_EQ (fxlib::readCoefficientTable (table, 307.0f / 1024.0f), 2.0f);

    // Position 1 reads entry 1024 with weight 1 and the extra entry with weight 0.
    table[1024] = 7.0f;
    // The large value would show up in the result if the extra entry got any weight.
    table[1025] = 1000.0f;
    EXPECT_EQ (fxlib::readCoefficientTable (table, 1.0f), 7.0f);
}

TEST_F (Coefficients, PositionsOutsideTheTableAreHeldAtItsEnds)
{
    float table[fxlib::coefficientTableEntries] = {};
    table[0] = -3.0f;
    table[1024] = 5.0f;
    EXPECT_EQ (fxlib::readCoefficientTable (table, -0.5f), -3.0f);
    EXPECT_EQ (fxlib::readCoefficientTable (table, 7.0f), 5.0f);
    // Not a number is held at the first entry; converted to an index unchecked, it would be
    // undefined behaviour.
    EXPECT_EQ (fxlib::readCoefficientTable (table, std::nanf ("")), -3.0f);
    EXPECT_EQ (fxlib::readCoefficientTable (table, INFINITY), 5.0f);
    EXPECT_EQ (fxlib::readCoefficientTable (table, -INFINITY), -3.0f);
}

TEST_F (Coefficients, OneCoefficientFunctionsReadTheirOwnTable)
{
    // Entry 256 is position 0.25, and a different value in each table shows which one a function
    // reads.
    fxlib::allpassCoefficientTable[256] = 0.1f;
    fxlib::onePoleCoefficientTable[256] = 0.2f;
    fxlib::cutPoleTable[256] = 0.3f;
    struct Case
    {
        void (*function) (FilterSlot*);
        float expected;
    };
    for (const Case& c : { Case { &fxlib::allpassCoefficient, 0.1f }, Case { &fxlib::onePoleLowpassCoefficient, 0.2f },
                           Case { &fxlib::onePoleHighpassCoefficient, 0.3f } })
    {
        FilterSlot slot = slotWith (0.25f, 0.5f);
        // Marker values: these functions may write g only.
        slot.k = 11.0f;
        slot.h = 12.0f;
        c.function (&slot);
        EXPECT_EQ (slot.g, c.expected);
        EXPECT_EQ (slot.k, 11.0f);
        EXPECT_EQ (slot.h, 12.0f);
    }
}

TEST_F (Coefficients, StateVariableDampingSharedAmongStages)
{
    void (*functions[4]) (FilterSlot*) = { &fxlib::stateVariableCoefficients1, &fxlib::stateVariableCoefficients2,
                                           &fxlib::stateVariableCoefficients3, &fxlib::stateVariableCoefficients4 };
    // Entry n - 1 is the n-th root of 2, and below it the n-th root of 0.125. Multiplying the
    // damping of n stages thus gives the one-stage figure, as in 0.5 * 0.5 * 0.5 = 0.125.
    const float atZero[4] = { 2.0f, 1.4142135f, 1.2599211f, 1.1892071f };
    const float atOne[4] = { 0.125f, 0.35355338f, 0.5f, 0.59460354f };
    for (int n = 0; n < 4; ++n)
    {
        FilterSlot slot = slotWith (0.25f, 0.0f);
        functions[n](&slot);
        EXPECT_FLOAT_EQ (slot.k, atZero[n]) << "stages " << n + 1;
        EXPECT_EQ (slot.g, 0.25f);
        // With g = 0.25 half of it is 0.125, so one stage at k = 2 gives 1 / (2.125 * 0.125 + 1),
        // about 0.79.
        EXPECT_FLOAT_EQ (slot.h, 1.0f / ((0.125f + atZero[n]) * 0.125f + 1.0f));

        slot = slotWith (0.25f, 1.0f);
        functions[n](&slot);
        EXPECT_FLOAT_EQ (slot.k, atOne[n]) << "stages " << n + 1;
    }

    // g = 1 and k = 2 give h = 1 / ((0.5 + 2) * 0.5 + 1).
    FilterSlot slot = slotWith (1.0f, 0.0f);
    fxlib::stateVariableCoefficients1 (&slot);
    EXPECT_EQ (slot.g, 1.0f);
    EXPECT_EQ (slot.k, 2.0f);
    EXPECT_EQ (slot.h, 0.44444445f);
}

TEST_F (Coefficients, Ladders)
{
    FilterSlot slot = slotWith (1.0f, 0.0f);
    fxlib::ladderCoefficients4 (&slot);
    EXPECT_EQ (slot.k, 0.0f);
    EXPECT_TRUE (std::signbit (slot.k)); // -0: no feedback

    slot = slotWith (1.0f, 1.0f);
    fxlib::ladderCoefficients4 (&slot);
    EXPECT_EQ (slot.g, 0.9702825f);
    EXPECT_EQ (slot.k, -7.875f);

    slot = slotWith (1.0f, 1.0f);
    // A marker again: the three-stage ladder must leave h alone.
    slot.h = 3.0f;
    fxlib::ladderCoefficients3 (&slot);
    EXPECT_EQ (slot.g, 0.5537245f);
    EXPECT_EQ (slot.k, -21.967943f);
    EXPECT_EQ (slot.h, 3.0f);
}

TEST_F (Coefficients, BankHeadHoldsStageGsThenStageHs)
{
    // Distinct table values so that every stage reads its own g.
    fillTable (fxlib::stateVariableCoefficientTable, [] (int i) { return 0.01f + static_cast<float> (i) / 2048.0f; });

    struct Bank
    {
        void (*function) (FilterSlot*);
        int stages;
        // Each stage reads the table at cutoff * slope + offset, so one cutoff moves the stages by
        // different amounts.
        float slopes[4], offsets[4];
    };
    const Bank banks[] = {
        { &fxlib::bankCoefficients12, 3, { 0.25594932f, 0.24909891f, 0.20553306f }, { 0.5914941f, 0.66634834f, 0.73469955f } },
        { &fxlib::bankCoefficients13, 3, { 0.27372262f, 0.37958482f, 0.3268074f }, { 0.49649322f, 0.5426263f, 0.61635923f } },
        { &fxlib::bankCoefficients14,
          4,
          { 0.28874126f, 0.28874126f, 0.28874126f, 0.28874126f },
          { 0.49649322f, 0.5754557f, 0.6121712f, 0.63635504f } },
    };
    for (const Bank& bank : banks)
    {
        FilterSlot slot = slotWith (0.6f, 0.4f);
        // Filling the state with -1 makes a write past the coefficient head visible.
        for (float& s : slot.state)
            s = -1.0f;
        bank.function (&slot);

        // Resonance 0.4 gives 1 / (3 + 0.5), about 0.286, shared by the stages of a bank.
        const float k = 1.0f / ((0.4f * 7.5f) + 0.5f);
        for (int j = 0; j < bank.stages; ++j)
        {
            // In the first bank, stage 0 gives (0.6 * 0.2559 + 0.5915) * 1024, about 762.95, so
            // entries 762 and 763 are blended with weights of about 0.05 and 0.95.
            const float x = ((0.6f * bank.slopes[j]) + bank.offsets[j]) * 1024.0f;
            const int i = static_cast<int> (x);
            const float f = x - static_cast<float> (i);
            const float g = ((1.0f - f) * fxlib::stateVariableCoefficientTable[i]) + (f * fxlib::stateVariableCoefficientTable[i + 1]);
            EXPECT_EQ (slot.state[j], g) << "stage " << j;
            // The h values follow the g values, so stage j is found at stages + j.
            EXPECT_EQ (slot.state[bank.stages + j], 1.0f / ((((g * 0.5f) + k) * (g * 0.5f)) + 1.0f)) << "stage " << j;
        }
        EXPECT_EQ (slot.state[2 * bank.stages], -1.0f); // band states untouched
        // The slot's own g and h end up holding the last stage's values.
        EXPECT_EQ (slot.g, slot.state[bank.stages - 1]);
        EXPECT_EQ (slot.h, slot.state[2 * bank.stages - 1]);
        EXPECT_EQ (slot.k, k);
    }
}
