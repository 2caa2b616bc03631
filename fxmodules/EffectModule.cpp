/*
 * Holds the library-wide values and the parameter arithmetic that modules share. An integer
 * setting and its modulation are mapped to a target in the module's own units, and the smoothed
 * copy then either glides towards that target once per block or is snapped to it. The stub
 * routines fill descriptor slots for which a module has no work.
 */
#include "fxmodules/EffectModule.h"

#include <cmath>

namespace fxlib
{

float effectModuleSampleRate = 44100.0f;
float effectModuleSmoothing = 0.0f;
float effectModuleSampleSmoothing = 0.0f;
float effectModuleDriveSmoothing = 0.0f;
float frequencyShiftCurve[effectModuleCurveEntries] = {};
float lfoRateTable[effectModuleCurveEntries] = {};

// Each entry is the reciprocal of the one at the same index in syncDivisionRates, such as 2/3 and
// 1.5, so the two tables must be changed together.
const float syncDivisionLengths[16] = { 1.0f,        1.0f / 32.0f, 1.0f / 24.0f, 1.0f / 16.0f, 1.0f / 12.0f, 1.0f / 8.0f,
                                        1.0f / 4.0f, 1.0f / 2.0f,  2.0f / 3.0f,  1.0f,         4.0f / 3.0f,  2.0f,
                                        8.0f / 3.0f, 4.0f,         16.0f / 3.0f, 8.0f };
const float syncDivisionRates[16] = { 1.0f, 32.0f, 24.0f, 16.0f, 12.0f,  8.0f,  4.0f,    2.0f,
                                      1.5f, 1.0f,  0.75f, 0.5f,  0.375f, 0.25f, 0.1875f, 0.125f };

void effectModuleNoOp (void*) {}
void effectModuleNoOp (void*, void*, float*, void*) {}

int32_t effectModuleReturnZero (void*, int32_t) { return 0; }
int32_t effectModuleReturnZero (void*, int32_t, int32_t) { return 0; }
int32_t effectModuleReturnZero (void*, int32_t, float) { return 0; }
void* effectModuleReturnZero (void*) { return nullptr; }

void* effectModuleReturnState (void* state) { return state; }

// A modulation of 1 shifts the setting by half the range: in 0 to 100, a setting of 50 with
// modulation 0.5 becomes 75. Clamping comes before scaling, so the limits are in setting units.
float mapParameterValue (int32_t unit, int32_t value, float minimum, float maximum, float scale, float modulation)
{
    const int32_t u = unit & ~0x8000;
    float x = (((maximum - minimum) * modulation) * 0.5f) + static_cast<float> (value);
    // Without this test fmin would drop the NaN and return the maximum.
    if (x != x) // a NaN modulation from the host counts as none
        x = static_cast<float> (value);
    const float v = std::fmax (minimum, std::fmin (maximum, x)) * scale;

    switch (u)
    {
        case EffectUnitNone: return 0.0f;
        case EffectUnitPercent:
        case EffectUnitMix:
        case 12: return v * 0.01f; // unassigned, but scaled like a percentage
        // The result is in samples, 441 for 10 ms at 44100 Hz, so it holds just for the rate at
        // which it was mapped.
        case EffectUnitMilliseconds: return (effectModuleSampleRate * v) * 0.001f;
        // Subtracting 1 leaves the part to be added to the signal, so 0 dB gives 0.
        case EffectUnitDecibelsBoost: return static_cast<float> (std::pow (10.0, static_cast<double> (v / 20.0f))) - 1.0f;
        case EffectUnitFrequencyCode: return v * 1.5259022e-05f;
        case EffectUnitDecibels: return static_cast<float> (std::pow (10.0, static_cast<double> (v / 20.0f)));
        default: return v; // switches, sync indices and the unassigned codes
    }
}

float mapParameterTarget (const EffectModuleParameterInfo& info, const EffectParameterBlock& block, int32_t index)
{
    return mapParameterValue (info.unit, saturatingInt32 (block.value[index]), static_cast<float> (info.minimum),
                              static_cast<float> (info.maximum), info.scale, block.modulation[index]);
}

int32_t effectModuleGetParameter (const EffectParameterBlock& block, int32_t count, int32_t index)
{
    if (! effectParameterIndexValid (index, count))
        return 0;
    return saturatingInt32 (block.value[index]);
}

void effectModuleSmoothParameters (const EffectParameterBlock& block, int32_t first, int32_t count)
{
    const float k = effectModuleSmoothing;
    for (int32_t i = first; i < first + count; ++i)
        block.smoothed[i] = ((1.0f - k) * block.target[i]) + (k * block.smoothed[i]);
}

void effectModuleSnapParameters (const EffectParameterBlock& block, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        block.smoothed[i] = block.target[i];
}

} // namespace fxlib
