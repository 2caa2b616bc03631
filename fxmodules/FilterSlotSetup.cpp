/*
 * Starts a filter slot with kernels from the filter engine, or with inert ones if it has none for
 * the request, and leaves it ready to compute coefficients on its next run.
 */
#include "fxmodules/FilterSlotSetup.h"

#include "filterengine/FilterKernels.h"

namespace fxlib
{

void effectModuleNoOp (FilterSlot*, float*) {}
void effectModuleNoOp (FilterSlot*, float*, FilterSlot*, float*) {}
void effectModuleNoOp (FilterSlot*) {}

void setupFilterSlot (FilterSlot* slot, uint32_t type, int32_t order, uint8_t stereo, float cutoff, float resonance, float boost)
{
    FilterSampleKernel sample = nullptr, block = nullptr;
    FilterPairKernel pairSample = nullptr, pairBlock = nullptr;
    FilterCoefficientFunction coefficients = nullptr;
    const int32_t count = createFilterKernels (type, order, stereo, &sample, &pairSample, &block, &pairBlock, &coefficients);

    // All five routines are replaced together, so the run helpers can call through the slot
    // without null tests; the pointer type picks the overload.
    if (sample == nullptr)
    {
        sample = &effectModuleNoOp;
        pairSample = &effectModuleNoOp;
        block = &effectModuleNoOp;
        pairBlock = &effectModuleNoOp;
        coefficients = &effectModuleNoOp;
    }

    // Clears only what the kernels use, capped at the array size; a count of 0 clears nothing.
    for (int32_t i = 0; i < count && i < FilterSlot::stateFloats; ++i)
        slot->state[i] = 0.0f;

    slot->reserved = 0;
    slot->cutoff = cutoff;
    slot->coefficientFunction = coefficients;
    slot->stereo = stereo;
    slot->boost = boost;
    slot->resonance = resonance;
    slot->sampleKernel = sample;
    slot->pairSampleKernel = pairSample;
    slot->blockKernel = block;
    slot->pairBlockKernel = pairBlock;
    slot->dirty = 1;
}

} // namespace fxlib
