#pragma once

#include "filterengine/CoefficientTables.h"
#include "filterengine/FilterKernels.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace filtertest
{

using fxlib::FilterSlot;

/** A valid (type, order) of the engine with its per-channel state floats. */
struct KernelKey
{
    uint32_t type;
    int32_t order;
    int32_t floats;
};

/** The engine's table, written out independently of the code under test. */
inline std::vector<KernelKey> allKernelKeys()
{
    std::vector<KernelKey> keys { { 0, 0, 2 } };
    const int lowFloats[5] = { 3, 3, 4, 6, 8 };
    const int highFloats[5] = { 1, 3, 5, 7, 9 };
    for (uint32_t type = 1; type <= 4; ++type)
        for (int order = 0; order <= 4; ++order)
            keys.push_back ({ type, order, type <= 2 ? lowFloats[order] : highFloats[order] });
    for (uint32_t type = 5; type <= 8; ++type)
        for (int order = 1; order <= 4; ++order)
            keys.push_back ({ type, order, highFloats[order] });
    const int fixedFloats[6] = { 4, 4, 3, 12, 12, 16 };
    for (uint32_t type = 9; type <= 14; ++type)
        keys.push_back ({ type, 1, fixedFloats[type - 9] });
    return keys;
}

/** Installs a kernel set into a zeroed slot the way a module's set-up would. */
inline int32_t installKernels (FilterSlot& slot, uint32_t type, int32_t order, bool stereo)
{
    std::memset (&slot, 0, sizeof (slot));
    const int32_t count = fxlib::createFilterKernels (type, order, stereo ? 1 : 0, &slot.sampleKernel, &slot.pairSampleKernel,
                                                      &slot.blockKernel, &slot.pairBlockKernel, &slot.coefficientFunction);
    slot.stereo = stereo ? 1 : 0;
    slot.dirty = 1;
    return count;
}

inline void fillTable (float* table, float (*value) (int))
{
    for (int i = 0; i < fxlib::coefficientTableEntries; ++i)
        table[i] = value (i);
}

/** Every table entry i = i / 1024 (the extra last entry 0). */
inline void fillIdentityTables()
{
    auto identity = [] (int i) { return i <= 1024 ? static_cast<float> (i) / 1024.0f : 0.0f; };
    for (float* t : { fxlib::allpassCoefficientTable, fxlib::onePoleCoefficientTable, fxlib::cutPoleTable,
                      fxlib::stateVariableCoefficientTable, fxlib::ladderCoefficientTable })
        fillTable (t, identity);
}

/** Runs the block kernel over `frames` frames (a multiple of 64) in place. */
inline void runBlocks (FilterSlot& slot, std::vector<float>& io)
{
    const size_t blockFloats = static_cast<size_t> (fxlib::filterBlockLength) * (slot.stereo ? 2 : 1);
    for (size_t start = 0; start + blockFloats <= io.size(); start += blockFloats)
        slot.blockKernel (&slot, io.data() + start);
}

/** Feeds a mono signal one sample at a time through the sample kernel; returns the outputs. */
inline std::vector<float> runSamples (FilterSlot& slot, std::vector<float> input)
{
    for (float& x : input)
        slot.sampleKernel (&slot, &x);
    return input;
}

} // namespace filtertest
