/*
 * Converts a slot's cutoff and resonance into the coefficients g, k and, for the state-variable
 * types, h. Cutoff goes through an interpolated table, while resonance is turned into damping or
 * feedback by formula. The tables begin as zeros, and until they are filled each g comes out as 0.
 * The bank functions also write one g and one h per stage to the head of the slot's state,
 * overwriting what was there.
 */
#include "filterengine/CoefficientTables.h"

#include <cmath>

namespace fxlib
{

float allpassCoefficientTable[coefficientTableEntries] = {};
float onePoleCoefficientTable[coefficientTableEntries] = {};
float cutPoleTable[coefficientTableEntries] = {};
float stateVariableCoefficientTable[coefficientTableEntries] = {};
float ladderCoefficientTable[coefficientTableEntries] = {};

// The negated comparison also catches NaN and sends it to 0; converting NaN to an int index would
// be undefined.
float readCoefficientTable (const float* table, float position) noexcept
{
    // The callers' positions come from host parameters; hold them inside the table. In range
    // this changes nothing.
    if (! (position >= 0.0f))
        position = 0.0f;
    else if (position > 1.0f)
        position = 1.0f;

    // Position 0.3 gives x = 307.2, so the result is 0.8 of entry 307 plus 0.2 of entry 308.
    // Position 1 reads entries 1024 and 1025, so a table needs at least 1026 entries.
    const float x = position * 1024.0f;
    const int i = static_cast<int> (x);
    const float f = x - static_cast<float> (i);
    return ((1.0f - f) * table[i]) + (f * table[i + 1]);
}

void allpassCoefficient (FilterSlot* slot) { slot->g = readCoefficientTable (allpassCoefficientTable, slot->cutoff); }

void onePoleLowpassCoefficient (FilterSlot* slot) { slot->g = readCoefficientTable (onePoleCoefficientTable, slot->cutoff); }

void onePoleHighpassCoefficient (FilterSlot* slot) { slot->g = readCoefficientTable (cutPoleTable, slot->cutoff); }

namespace
{
// Resonance 0 to 1 maps to 0.5 to 8; callers use the reciprocal, or that of a root, as k.
float dampingQ (float resonance) { return (resonance * 7.5f) + 0.5f; }

// For g and k of zero or more the divisor is at least 1. With g = 1 and k = 2 it is 2.25.
float stageNormalisation (float g, float k) { return 1.0f / ((((g * 0.5f) + k) * (g * 0.5f)) + 1.0f); }

void setStateVariable (FilterSlot* slot, float k)
{
    const float g = readCoefficientTable (stateVariableCoefficientTable, slot->cutoff);
    slot->g = g;
    slot->k = k;
    slot->h = stageNormalisation (g, k);
}

struct BankStage
{
    float slope, offset;
};

// Writes stages 0..2 as g[0..2], h[0..2] at the head of the state; returns nothing but
// leaves g, k, h of the slot at stage 3's values.
void bankStageCoefficients (FilterSlot* slot, const BankStage* stages)
{
    const float k = 1.0f / dampingQ (slot->resonance);
    for (int j = 0; j < 3; ++j)
    {
        // Each stage follows the cutoff along its own line: the first stage of bank12Stages moves
        // from about 0.591 to 0.847 as cutoff goes from 0 to 1.
        const float p = (slot->cutoff * stages[j].slope) + stages[j].offset;
        const float g = readCoefficientTable (stateVariableCoefficientTable, p);
        const float h = stageNormalisation (g, k);
        slot->state[j] = g;
        slot->state[3 + j] = h;
        slot->g = g;
        slot->k = k;
        slot->h = h;
    }
}

constexpr BankStage bank12Stages[3] = { { 0.25594932f, 0.5914941f }, { 0.24909891f, 0.66634834f }, { 0.20553306f, 0.73469955f } };
constexpr BankStage bank13Stages[3] = { { 0.27372262f, 0.49649322f }, { 0.37958482f, 0.5426263f }, { 0.3268074f, 0.61635923f } };
constexpr BankStage bank14Stages[4] = {
    { 0.28874126f, 0.49649322f }, { 0.28874126f, 0.5754557f }, { 0.28874126f, 0.6121712f }, { 0.28874126f, 0.63635504f }
};
} // namespace

void stateVariableCoefficients1 (FilterSlot* slot) { setStateVariable (slot, 1.0f / dampingQ (slot->resonance)); }

// The root softens the resonance per stage: at full resonance 8 becomes about 2.83 here, 2 with
// the cube root and 1.68 with the fourth root.
void stateVariableCoefficients2 (FilterSlot* slot) { setStateVariable (slot, 1.0f / std::sqrt (dampingQ (slot->resonance))); }

void stateVariableCoefficients3 (FilterSlot* slot) { setStateVariable (slot, 1.0f / std::pow (dampingQ (slot->resonance), 0.33333334f)); }

void stateVariableCoefficients4 (FilterSlot* slot) { setStateVariable (slot, 1.0f / std::pow (dampingQ (slot->resonance), 0.25f)); }

void ladderCoefficients4 (FilterSlot* slot)
{
    const float t = readCoefficientTable (ladderCoefficientTable, slot->cutoff);
    slot->g = t * 0.9702825f;
    // k is zero without resonance and negative above it. With resonance 1 and t = 0.5 it is -4.5 *
    // 1.375, about -6.19.
    slot->k = (slot->resonance * -4.5f) * ((t * 0.75f) + 1.0f);
}

void ladderCoefficients3 (FilterSlot* slot)
{
    const float t = readCoefficientTable (ladderCoefficientTable, slot->cutoff);
    const float g = t * 0.5537245f;
    slot->g = g;
    // Unlike ladderCoefficients4, this uses the already scaled g, and squares the correction.
    slot->k = ((slot->resonance * -9.099999f) * (g + 1.0f)) * (g + 1.0f);
}

void bankCoefficients12 (FilterSlot* slot) { bankStageCoefficients (slot, bank12Stages); }

void bankCoefficients13 (FilterSlot* slot) { bankStageCoefficients (slot, bank13Stages); }

void bankCoefficients14 (FilterSlot* slot)
{
    // Reads only the first three of the four entries; the last is handled below.
    bankStageCoefficients (slot, bank14Stages);

    // Make room for the fourth g: g1 g2 g3 h1 h2 h3 -> g1 g2 g3 _ h1 h2 h3
    slot->state[6] = slot->state[5];
    // Moving from the top down reads each h before its place is overwritten; the reverse order
    // would copy h1 into all three.
    slot->state[5] = slot->state[4];
    slot->state[4] = slot->state[3];

    const float k = 1.0f / dampingQ (slot->resonance);
    const float p = (slot->cutoff * bank14Stages[3].slope) + bank14Stages[3].offset;
    const float g = readCoefficientTable (stateVariableCoefficientTable, p);
    const float h = stageNormalisation (g, k);
    // The h values now start at index 4, not 3 as in the other two banks, and the state needs room
    // for eight values.
    slot->state[3] = g;
    slot->state[7] = h;
    slot->g = g;
    slot->k = k;
    slot->h = h;
}

} // namespace fxlib
