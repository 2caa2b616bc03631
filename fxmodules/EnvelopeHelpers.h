#pragma once

// Envelope and saturation helpers shared by the dynamics, distortion and reverb modules.

#include <cmath>
#include <cstdint>

namespace fxlib
{

/** Detector and knee record inside the state of modules that follow a level. */
struct LevelDetector
{
    float detectorState1;
    float detectorState2;
    float detectorState3;
    float detectorState4;
    uint32_t detectorState5;
    uint8_t detectorFlag;
    float kneeLow;
    float kneeHigh;
    float kneeA;
    float kneeB;
    float kneeC;
};

static_assert (sizeof (LevelDetector) == 44, "level detector layout");

// Library-wide one-pole coefficients, rewritten by every prepareLevelDetector with the same
// values for a given sample rate. Four-entry tables: attack slowest, attack fastest, release
// slowest, release fastest.
extern float busCompressorCoefficients[4];
extern float compressorVintageCoefficients[4];
extern float compressorVcaCoefficients[4];
extern float compressorOptoCoefficients[4];
extern float gateCoefficients[2]; // attack, release
extern float autoWahCoefficients[4];

/** Pole of the one-pole low-pass whose -3 dB point lies at each frequency, at
    effectModuleSampleRate. Writes nothing for count < 1. */
void onePoleCoefficients (float* out, const float* frequenciesHz, int32_t count);

/** Recomputes the six detector tables, then starts the detector (knee fields untouched). */
void prepareLevelDetector (LevelDetector* detector);

/** Quadratic soft knee between threshold - halfWidth and threshold + halfWidth. The caller keeps
    halfWidth and threshold - halfWidth away from 0. */
void setKneeCoefficients (LevelDetector* detector, float threshold, float slope, float halfWidth);

struct OversampledLowpassCoefficients
{
    float g, a, b;
};

extern OversampledLowpassCoefficients oversampledLowpassCoefficients;

struct OversampledLowpassState
{
    float s0, s1, s2, s3;
};

/** Coefficients of the low-pass around the 4x oversampled stages, corner held at half the
    sample rate at most. */
void setOversampledLowpass (float cornerHz);

/** Filters one block of 256 oversampled samples stored as four planes of 64 (sample 4n + p is
    planes[64p + n]), in time order, in place. */
void oversampledLowpass (OversampledLowpassState* state, float* planes);

/** x limited to -1..1 ahead of a converter's word conversion; NaN reads as -1. */
inline float clampToFullScale (float x) { return std::fmin (1.0f, std::fmax (-1.0f, x)); }

/** The library's soft clipper; no clamp beyond its own flat tails. */
inline float softClip (float x)
{
    if (x > -1e-16f && x < 1e-16f)
        x = 0.0f;
    if (x > 0.75f)
    {
        if (x > 1.15f)
            return 0.95f + (0.0001f * x);
        return ((-1.249875f * x) * x) + (2.8748124f * x) - 0.70305467f;
    }
    if (x < -0.65f)
    {
        if (x < -1.25f)
            return (0.0001f * x) - 0.95f;
        return ((0.83325005f * x) * x) + (2.083225f * x) + 0.35204816f;
    }
    return x;
}

} // namespace fxlib
