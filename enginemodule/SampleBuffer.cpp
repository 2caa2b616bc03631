/*
 * Replaces the array only when the total changes; either way position returns to 0.
 */
#include "enginemodule/SampleBuffer.h"

#include <algorithm>

namespace Zel::Y7M
{
void SampleBuffer::resize (int32_t a, int32_t b, bool clear)
{
    const int64_t total = (int64_t) a + (int64_t) b;

    if (total > 0 && total != (int64_t) sizeA + sizeB)
    {
        delete[] data;
        data = nullptr;
        // Emptied first: if new throws, the destructor finds null and the sizes read 0.
        sizeA = sizeB = 0;

        data = new float[(size_t) total]();
        sizeA = a;
        sizeB = b;
    }
    else if (clear && data != nullptr)
    {
        std::fill (data, data + sizeA + sizeB, 0.0f);
    }

    position = 0;
}
} // namespace Zel::Y7M
