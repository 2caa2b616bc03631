#pragma once

#include <cstddef>
#include <cstdint>

namespace fxlib
{

struct FilterSlot;

using FilterSampleKernel = void (*) (FilterSlot* slot, float* io);
using FilterPairKernel = void (*) (FilterSlot* firstSlot, float* firstIo, FilterSlot* secondSlot, float* secondIo);
using FilterCoefficientFunction = void (*) (FilterSlot* slot);

/** One filter of the engine as the effect modules keep it inside their state records.

    The layout is shared with the modules' published state sizes (a stereo slot plus a
    parameter block adds up to the sizes hosts allocate), so fields and padding are fixed:
    216 bytes, checked below.
*/
struct FilterSlot
{
    static constexpr int stateFloats = 32;

    FilterSampleKernel sampleKernel;
    FilterPairKernel pairSampleKernel;
    FilterSampleKernel blockKernel;
    FilterPairKernel pairBlockKernel;
    FilterCoefficientFunction coefficientFunction;

    float g;
    float k;
    float h;
    float state[stateFloats]; // per-channel filter memory; banks keep stage coefficients at its head

    uint64_t reserved;
    uint8_t stereo;
    float cutoff;    // logarithmic cutoff position, 0..1
    float resonance; // 0..1
    float boost;     // linear gain minus one, read by the shelf and peak kernels on every call
    uint8_t dirty;
};

static_assert (sizeof (FilterSlot) == 216, "FilterSlot layout is part of the module state sizes");
static_assert (offsetof (FilterSlot, g) == 40 && offsetof (FilterSlot, state) == 52, "coefficient area");
static_assert (offsetof (FilterSlot, reserved) == 184 && offsetof (FilterSlot, stereo) == 192, "reserved field");
static_assert (offsetof (FilterSlot, cutoff) == 196 && offsetof (FilterSlot, dirty) == 208, "inputs");

/** Samples (mono) or frames (stereo) that one block kernel call filters. */
constexpr int filterBlockLength = 64;

} // namespace fxlib
