#pragma once

#include "filterengine/FilterSlot.h"

#include <cstdint>

namespace fxlib
{

// Inert routines of a slot whose (type, order) the filter engine does not offer: audio passes
// unchanged and nothing is computed.
void effectModuleNoOp (FilterSlot* slot, float* io);
void effectModuleNoOp (FilterSlot* firstSlot, float* firstIo, FilterSlot* secondSlot, float* secondIo);
void effectModuleNoOp (FilterSlot* slot);

/** (Re)starts a filter slot: kernels of (type, order, stereo) from the engine, the state the
    kernels use cleared, inputs stored and `dirty` raised so that the next run computes the
    coefficients. g, k and h are left for that first coefficient call. */
void setupFilterSlot (FilterSlot* slot, uint32_t type, int32_t order, uint8_t stereo, float cutoff, float resonance, float boost);

/** Before a kernel call: recomputes the coefficients once if an input changed. */
inline void refreshFilterSlot (FilterSlot* slot)
{
    if (slot->dirty != 0)
    {
        slot->dirty = 0;
        slot->coefficientFunction (slot);
    }
}

/** The protocol for one block: coefficients if dirty, then the block kernel in place. */
inline void runFilterSlotBlock (FilterSlot* slot, float* block)
{
    refreshFilterSlot (slot);
    slot->blockKernel (slot, block);
}

/** The protocol for one sample (mono) or frame (stereo). */
inline void runFilterSlotSample (FilterSlot* slot, float* io)
{
    refreshFilterSlot (slot);
    slot->sampleKernel (slot, io);
}

} // namespace fxlib
