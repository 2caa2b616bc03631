#pragma once

#include <cstdint>

namespace Zel::Y7M
{
// A scratch array of sizeA + sizeB floats, sized while preparing so that processing never allocates.
class SampleBuffer
{
public:
    SampleBuffer() = default;
    ~SampleBuffer() { delete[] data; }

    // Reallocates (zeroed) only when the total size changes; otherwise clears when asked.
    void resize (int32_t a, int32_t b, bool clear);

    float* getData() noexcept { return data; }
    int32_t getSize() const noexcept { return sizeA + sizeB; }

    SampleBuffer (const SampleBuffer&) = delete;
    SampleBuffer& operator= (const SampleBuffer&) = delete;

private:
    float* data = nullptr;
    int32_t sizeA = 0;
    int32_t sizeB = 0;
    uint8_t position = 0;
};
} // namespace Zel::Y7M
