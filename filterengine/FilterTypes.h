#pragma once

#include <cstdint>

namespace fxlib
{

/** The filter engine's types, as createFilterKernels and setupFilterSlot take them. */
enum FilterType : uint32_t
{
    filterTypeAllpass = 0,   // order 0 only
    filterTypeLowpass = 1,   // order 0: one-pole; 1..4: state-variable stages
    filterTypeLowShelf = 2,  // input + low-pass * boost
    filterTypeHighpass = 3,  // order 0: one-pole; 1..4: state-variable stages
    filterTypeHighShelf = 4, // input + high-pass * boost
    filterTypeBandpass = 5,
    filterTypePeak = 6, // input + band-pass * boost
    filterTypeNotch = 7,
    filterTypeResonantBoost = 8,
    filterTypeLadder4 = 9, // four-pole ladder low-pass; order ignored from here on
    filterTypeShapedLowpass = 10,
    filterTypeLadder3 = 11, // three-pole ladder low-pass
    filterTypeBank3 = 12,   // three parallel band stages
    filterTypeBank3Wide = 13,
    filterTypeBank4 = 14,
};

} // namespace fxlib
