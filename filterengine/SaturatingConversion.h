#pragma once

#include <cstdint>

namespace fxlib
{

/** Float to int32, truncating toward zero, defined for every input: values beyond the int32
    range saturate and NaN gives 0. The whole library converts host-derived floats to
    integers (indices, bit counts, fixed-point feedback) through this one helper. The limits are
    int32's own because the fixed-point ladders use the whole range and add nothing afterwards;
    the engine's kalix::truncToInt stops at 2^24 instead, since its callers add offsets.
*/
inline int32_t saturatingInt32 (float v) noexcept
{
    if (v >= 2147483648.0f)
        return INT32_MAX;
    if (v > -2147483648.0f)
        return static_cast<int32_t> (v);
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return 0; // NaN
}

/** saturatingInt32 converted back to float (INT32_MAX rounds to 2^31). Floats of magnitude
    2^23 and more are whole already; returning them as they are gives the same value and keeps
    the conversion off the fixed-point ladders' feedback path for ordinary signal levels. */
inline float truncateSaturated (float v) noexcept
{
    if ((v >= 8388608.0f && v < 2147483648.0f) || (v <= -8388608.0f && v > -2147483648.0f))
        return v;
    return static_cast<float> (saturatingInt32 (v));
}

} // namespace fxlib
