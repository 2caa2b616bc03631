#pragma once

#include "filterengine/FilterSlot.h"

#include <cstdint>

namespace fxlib
{

/** Hands out the kernel set of a (type, order, channels) filter.

    Writes all five outputs in every case and returns the number of state floats the kernels
    use (doubled for stereo; any non-zero `stereo` means stereo). For a pair the engine does
    not offer (type above 14, type 0 at an order other than 0, types 1 to 4 outside orders
    0..4, types 5 to 8 outside 1..4) the outputs are null and the result is 0. Types 9 to 14
    ignore the order.
*/
int32_t createFilterKernels (uint32_t type, int32_t order, uint8_t stereo, FilterSampleKernel* sampleKernel,
                             FilterPairKernel* pairSampleKernel, FilterSampleKernel* blockKernel, FilterPairKernel* pairBlockKernel,
                             FilterCoefficientFunction* coefficientFunction);

} // namespace fxlib
