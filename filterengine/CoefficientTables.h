#pragma once

#include "filterengine/FilterSlot.h"

namespace fxlib
{

/** Entries of each coefficient table: 1025 points for positions i / 1024, plus one entry that
    the read at position 1 touches with weight 0 (it must be finite). */
constexpr int coefficientTableEntries = 1026;

// Library-wide tables that the host fills before the first coefficient function runs; zero at
// load, never written by the engine.
extern float allpassCoefficientTable[coefficientTableEntries];
extern float onePoleCoefficientTable[coefficientTableEntries];
extern float cutPoleTable[coefficientTableEntries];
extern float stateVariableCoefficientTable[coefficientTableEntries];
extern float ladderCoefficientTable[coefficientTableEntries];

/** Linear interpolation of a table at a position 0..1. Positions outside that range (or NaN)
    are held at the nearest end, so a bad cutoff can never read outside the table. */
float readCoefficientTable (const float* table, float position) noexcept;

void allpassCoefficient (FilterSlot* slot);
void onePoleLowpassCoefficient (FilterSlot* slot);
void onePoleHighpassCoefficient (FilterSlot* slot);
void stateVariableCoefficients1 (FilterSlot* slot);
void stateVariableCoefficients2 (FilterSlot* slot);
void stateVariableCoefficients3 (FilterSlot* slot);
void stateVariableCoefficients4 (FilterSlot* slot);
void ladderCoefficients4 (FilterSlot* slot);
void ladderCoefficients3 (FilterSlot* slot);
void bankCoefficients12 (FilterSlot* slot);
void bankCoefficients13 (FilterSlot* slot);
void bankCoefficients14 (FilterSlot* slot);

} // namespace fxlib
