/*
 * Computes smoothing poles for level followers, a quadratic knee curve, and a low-pass that runs
 * at four times the sample rate. Poles and low-pass coefficients sit in library-wide variables,
 * while detector, knee and filter memory belong to the caller's records. prepareLevelDetector
 * fills the pole tables and setOversampledLowpass the filter coefficients, so each has to run
 * before audio code relies on them.
 */
#include "fxmodules/EnvelopeHelpers.h"

#include "fxmodules/EffectModule.h"

#include <cmath>

namespace fxlib
{

float busCompressorCoefficients[4] = {};
float compressorVintageCoefficients[4] = {};
float compressorVcaCoefficients[4] = {};
float compressorOptoCoefficients[4] = {};
float gateCoefficients[2] = {};
float autoWahCoefficients[4] = {};

// One set serves every filter state, so the latest setOversampledLowpass call governs all later
// filtering.
OversampledLowpassCoefficients oversampledLowpassCoefficients = {};

namespace
{
const float busCompressorFrequencies[4] = { 5.617f, 1001.764f, 0.35f, 3.51f };
const float compressorVintageFrequencies[4] = { 5.0f, 1001.695f, 0.049f, 0.701f };
const float compressorVcaFrequencies[4] = { 3.51f, 1003.392f, 0.35f, 4.914f };
const float compressorOptoFrequencies[4] = { 2.105f, 740.182f, 0.07f, 3.51f };
const float gateFrequencies[2] = { 360.092f, 0.421f };
const float autoWahFrequencies[4] = { 0.099f, 4.0f, 0.01f, 4.0f };

// Adding and removing 1e-18 rounds far smaller values, such as 1e-30, to zero, so a decaying
// filter does not linger in slow denormals.
inline float guard (float v) { return (v + 1e-18f) - 1e-18f; }
} // namespace

void onePoleCoefficients (float* out, const float* frequenciesHz, int32_t count)
{
    const double fs = effectModuleSampleRate;
    for (int32_t i = 0; i < count; ++i)
    {
        // Double matters here: at 0.049 Hz and usual audio rates 1 - c is around 1e-11, which
        // float would lose, giving a pole of exactly 1. At a quarter of the sample rate c is 0 and
        // the pole is 2 - sqrt(3), about 0.268.
        const double c = std::cos (static_cast<double> (frequenciesHz[i]) * 6.283185307179586 / fs);
        out[i] = static_cast<float> (2.0 - c - std::sqrt ((3.0 - c) * (1.0 - c)));
    }
}

void prepareLevelDetector (LevelDetector* detector)
{
    onePoleCoefficients (busCompressorCoefficients, busCompressorFrequencies, 4);
    onePoleCoefficients (compressorVintageCoefficients, compressorVintageFrequencies, 4);
    onePoleCoefficients (compressorVcaCoefficients, compressorVcaFrequencies, 4);
    onePoleCoefficients (compressorOptoCoefficients, compressorOptoFrequencies, 4);
    onePoleCoefficients (gateCoefficients, gateFrequencies, 2);
    onePoleCoefficients (autoWahCoefficients, autoWahFrequencies, 4);

    detector->detectorState1 = 0.01f;
    detector->detectorState2 = 0.0f;
    detector->detectorState3 = 0.0f;
    detector->detectorState4 = 0.0f;
    detector->detectorState5 = 0;
    detector->detectorFlag = 0;
}

void setKneeCoefficients (LevelDetector* detector, float threshold, float slope, float halfWidth)
{
    const float hi = threshold + halfWidth;
    const float lo = threshold - halfWidth;
    // The parabola joins a line of slope 1 at the low edge and the given slope at the high edge,
    // matching value and gradient. Threshold -20, slope 0.25 and halfWidth 5 give edges -25 and
    // -15, yHi -18.75, a -0.0375, b -0.875 and c -23.4375.
    const float yHi = threshold > hi ? hi : ((1.0f - slope) * threshold) + (hi * slope);
    const float b = ((lo * slope) - hi) / (halfWidth * -2.0f);
    const float a = (1.0f - b) / (lo + lo);
    const float c = yHi - (((a * hi) * hi) + (b * hi));
    detector->kneeLow = lo;
    detector->kneeHigh = hi;
    detector->kneeA = a;
    detector->kneeB = b;
    detector->kneeC = c;
}

void setOversampledLowpass (float cornerHz)
{
    const float fs = effectModuleSampleRate;
    const float corner = static_cast<float> (std::fmin (static_cast<double> (cornerHz), 0.5 * static_cast<double> (fs)));
    const float g = static_cast<float> (2.0 * std::tan (static_cast<double> ((corner * 3.1415927f) / (fs * 4.0f))));
    const float r = static_cast<float> (std::sqrt (2.0));
    const float e = 1.0f / (((g * 0.5f) * ((g * 0.5f) + r)) + 1.0f);
    oversampledLowpassCoefficients.g = g;
    oversampledLowpassCoefficients.b = e * g;
    oversampledLowpassCoefficients.a = 1.0f - (((e * r) + ((e * g) * 0.5f)) * g);
}

void oversampledLowpass (OversampledLowpassState* state, float* planes)
{
    const float g = oversampledLowpassCoefficients.g;
    const float a = oversampledLowpassCoefficients.a;
    const float b = oversampledLowpassCoefficients.b;
    float s0 = state->s0, s1 = state->s1, s2 = state->s2, s3 = state->s3;

    for (int n = 0; n < 64; ++n)
    {
        for (int p = 0; p < 4; ++p)
        {
            float& x = planes[64 * p + n];
            const float n1 = s1 + (g * s0);
            const float n0 = guard (a * s0) - (b * guard (s1 + x));
            const float n3 = s3 + (g * s2);
            // Each section settles at its negated input, so the second is fed -n1 and the output
            // is -n3: a steady 0.5 leaves s1 and s3 at -0.5 and x at 0.5.
            const float n2 = guard (a * s2) - (b * guard (s3 - n1));
            x = -n3;
            s0 = n0;
            s1 = n1;
            s2 = n2;
            s3 = n3;
        }
    }

    state->s0 = s0;
    state->s1 = s1;
    state->s2 = s2;
    state->s3 = s3;
}

} // namespace fxlib
