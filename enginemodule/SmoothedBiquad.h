#pragma once

#include <cstdint>

namespace Zel::Y7M
{
// One second-order filter section run on a left and a right channel (transposed direct form II,
// double-precision states). New designs can glide from the current coefficients over about 20 ms
// instead of switching at once, so parameter changes do not click.
class SmoothedBiquad
{
public:
    enum Type
    {
        lowPass1 = 0,
        highPass1 = 1,
        lowPass2 = 2,
        highPass2 = 3,
        peaking = 4,
        lowShelf = 5,
        highShelf = 6,
        none = 7
    };

    struct Coefficients
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    SmoothedBiquad() noexcept;

    // Clears all state and coefficients and passes the signal through until the next design.
    void reset (float sampleRate) noexcept;

    // frequency is a fraction of the Nyquist frequency, bandwidth the reciprocal of the quality
    // factor, gain in dB (peaking and shelving types only).
    void design (float frequency, float bandwidth, float gainDb, int32_t type, bool active) noexcept;

    // In place; a design requested while smoothing starts gliding with the block after this one.
    void process (float* left, float* right, int32_t numSamples) noexcept;

    void setSmooth (bool shouldSmooth) noexcept { smooth = shouldSmooth; }

    const Coefficients& getCurrent() const noexcept { return current; }
    const Coefficients& getTarget() const noexcept { return target; }
    bool isActive() const noexcept { return active; }
    bool isGliding() const noexcept { return gliding; }
    float getGlidePosition() const noexcept { return glidePosition; }
    float getGlideRate() const noexcept { return glideRate; }

private:
    void filterSample (float& left, float& right) noexcept;

    double leftS1 = 0.0, leftS2 = 0.0, rightS1 = 0.0, rightS2 = 0.0;
    Coefficients current, target, delta, pending;
    bool active = false;
    bool activeAfterGlide = false;
    bool pendingActive = false;
    bool gliding = false;
    int32_t requestCount = 0;
    int32_t appliedCount = 0;
    float glidePosition = 0.0f;
    float glideRate = 89.376f / 44100.0f;
    // The position aims below 0 and is clamped there, so the glide ends in finite time.
    float glideGoal = -0.2f;
    bool smooth = true;
    float sampleRate = 44100.0f;
    float frequency = 0.5f;
    float bandwidth = 1.0f;
    float gainDb = 0.0f;
    int32_t filterType = none;
};
} // namespace Zel::Y7M
