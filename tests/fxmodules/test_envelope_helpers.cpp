/*
 * Checks the shared building blocks for envelopes and oversampling against worked numbers: the
 * soft clip, one-pole coefficients, level detector tables, knee curve and four-times oversampled
 * low-pass. The coefficient functions read a global sample rate, so each test sets it first, and
 * the tables and low-pass coefficients they fill are global too. Detector and filter states belong
 * to the caller and are passed by pointer. The test that uses another rate puts 44100 back at its
 * end.
 */
#include "fxmodules/EffectModule.h"
#include "fxmodules/EnvelopeHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace fxlib;

TEST (EnvelopeHelpers, SoftClip)
{
    struct Case
    {
        float in, out;
    };
    // The curve is not symmetrical: it is linear from -0.65 to 0.75, bends on either side, and
    // gives 0.9502 in magnitude at 2. Values as small as 1e-17 become exactly 0.
    for (const Case& c : { Case { 0.5f, 0.5f }, Case { -0.65f, -0.65f }, Case { 0.75f, 0.75f }, Case { 1e-17f, 0.0f },
                           Case { -1e-17f, 0.0f }, Case { 2.0f, 0.9502f }, Case { -2.0f, -0.9502f } })
        EXPECT_FLOAT_EQ (softClip (c.in), c.out) << c.in;

    // The segments meet at the knees.
    for (float knee : { 0.75f, 1.15f, -0.65f, -1.25f })
        EXPECT_NEAR (softClip (std::nextafter (knee, 0.0f)), softClip (std::nextafter (knee, knee * 2.0f)), 2e-4f) << knee;
}

TEST (EnvelopeHelpers, OnePoleCoefficients)
{
    effectModuleSampleRate = 44100.0f;
    // The count of 2 leaves the third entry out, so its -1 must survive. At 0 Hz the result is 1,
    // and at a quarter of the sample rate it is 2 - sqrt (3) = 0.268.
    const float frequencies[3] = { 0.0f, 44100.0f / 4.0f, 1000.0f };
    float out[3] = { -1.0f, -1.0f, -1.0f };
    onePoleCoefficients (out, frequencies, 2);
    EXPECT_EQ (out[0], 1.0f);
    EXPECT_FLOAT_EQ (out[1], 2.0f - std::sqrt (3.0f));
    EXPECT_EQ (out[2], -1.0f);
    onePoleCoefficients (out, frequencies, 0);
    EXPECT_EQ (out[2], -1.0f);
}

TEST (EnvelopeHelpers, DetectorTablesAndStart)
{
    effectModuleSampleRate = 44100.0f;
    LevelDetector detector {};
    // The fields start with values a reset has to change, and kneeA with one it must keep.
    detector.detectorState2 = 5.0f;
    detector.detectorFlag = 1;
    detector.kneeA = 3.0f;
    prepareLevelDetector (&detector);

    // Compares only as many entries as are expected, so tables of different lengths can share it.
    auto expectTable = [] (const float* table, std::vector<float> expected)
    {
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR (table[i], expected[i], 1.5e-7f) << i;
    };
    expectTable (gateCoefficients, { 0.9500001f, 0.99994f });
    expectTable (compressorOptoCoefficients, { 0.9997001f, 0.9f, 0.99999f, 0.9995f });
    expectTable (compressorVcaCoefficients, { 0.9995f, 0.867f, 0.9999501f, 0.9993001f });
    expectTable (busCompressorCoefficients, { 0.9992f, 0.8672001f, 0.9999501f, 0.9995f });
    EXPECT_NEAR (compressorVintageCoefficients[0], 0.99929f, 1e-5f);
    EXPECT_NEAR (autoWahCoefficients[2], 0.9999986f, 1e-6f);

    // The level starts at 0.01 rather than 0, and the other state is cleared.
    EXPECT_EQ (detector.detectorState1, 0.01f);
    EXPECT_EQ (detector.detectorState2, 0.0f);
    EXPECT_EQ (detector.detectorState5, 0u);
    EXPECT_EQ (detector.detectorFlag, 0);
    // Preparing leaves the knee alone, so a knee set earlier stays valid.
    EXPECT_EQ (detector.kneeA, 3.0f);
}

TEST (EnvelopeHelpers, KneeMeetsBothLines)
{
    LevelDetector detector {};
    // Centre -1, ratio 0.25 and half width 0.5. Below the knee the line is y = x, above it y = -1
    // + 0.25 (x + 1), which gives -0.875 at -0.5. The solution is A = -0.375, B = -0.125, C =
    // -0.84375.
    setKneeCoefficients (&detector, -1.0f, 0.25f, 0.5f);
    EXPECT_EQ (detector.kneeLow, -1.5f);
    EXPECT_EQ (detector.kneeHigh, -0.5f);
    auto curve = [&] (float x) { return detector.kneeA * x * x + detector.kneeB * x + detector.kneeC; };
    EXPECT_NEAR (curve (-1.5f), -1.5f, 1e-6f);
    EXPECT_NEAR (curve (-0.5f), -0.875f, 1e-6f);
    // Slopes: 1 at the lower edge, the ratio at the upper.
    EXPECT_NEAR (2.0f * detector.kneeA * -1.5f + detector.kneeB, 1.0f, 1e-5f);
    EXPECT_NEAR (2.0f * detector.kneeA * -0.5f + detector.kneeB, 0.25f, 1e-5f);
}

TEST (EnvelopeHelpers, OversampledLowpassStepResponse)
{
    effectModuleSampleRate = 44100.0f;
    setOversampledLowpass (16000.0f);
    // The filter runs at four times the rate, so g = 2 tan (pi x 16000 / 176400) = 0.5858.
    EXPECT_NEAR (oversampledLowpassCoefficients.g, 0.585846f, 1e-6f);
    EXPECT_NEAR (oversampledLowpassCoefficients.a, 0.333280f, 1e-6f);
    EXPECT_NEAR (oversampledLowpassCoefficients.b, 0.390549f, 1e-6f);

    OversampledLowpassState state {};
    std::vector<float> outputs;
    for (int block = 0; block < 4; ++block)
    {
        // A block is four planes of 64 sub-samples. The outputs are gathered frame by frame across
        // the planes to restore time order, and the state carries over between blocks.
        std::vector<float> planes (256, 1.0f);
        oversampledLowpass (&state, planes.data());
        for (int n = 0; n < 64; ++n)
            for (int p = 0; p < 4; ++p)
                outputs.push_back (planes[64 * p + n]);
    }
    // The step takes two sub-samples to appear, then overshoots to 1.2631 before it settles at 1.
    EXPECT_EQ (outputs[0], 0.0f);
    EXPECT_EQ (outputs[1], 0.0f);
    EXPECT_NEAR (outputs[2], 0.0524f, 1e-4f);
    EXPECT_NEAR (outputs[3], 0.1919f, 1e-4f);
    EXPECT_NEAR (outputs[4], 0.4123f, 1e-4f);
    const auto peak = std::max_element (outputs.begin(), outputs.end());
    EXPECT_EQ (peak - outputs.begin(), 9); // the tenth sample
    EXPECT_NEAR (*peak, 1.2631f, 1e-4f);
    EXPECT_NEAR (outputs.back(), 1.0f, 1e-6f);
}

TEST (EnvelopeHelpers, OversampledLowpassCornerHeldAtHalfTheSampleRate)
{
    effectModuleSampleRate = 22050.0f;
    // At 22050 Hz a corner of 16000 is held at 11025, so both calls give exactly the same g = 2
    // tan (pi / 8) = 0.8284.
    setOversampledLowpass (16000.0f);
    const float clamped = oversampledLowpassCoefficients.g;
    setOversampledLowpass (11025.0f);
    EXPECT_EQ (oversampledLowpassCoefficients.g, clamped);
    EXPECT_NEAR (clamped, 2.0 * std::tan (3.1415927 / 8.0), 1e-6);
    // The rate is global, so it is put back for later code.
    effectModuleSampleRate = 44100.0f;
}

TEST (EnvelopeHelpers, OversampledLowpassGuardFlushesTinyValues)
{
    effectModuleSampleRate = 44100.0f;
    setOversampledLowpass (16000.0f);
    // A float near 1e-18 cannot resolve 1e-30, so adding and removing 1e-18 leaves exactly 0.
    // Otherwise the decaying state could sink into slow subnormal numbers.
    OversampledLowpassState state { 1e-30f, 1e-30f, 1e-30f, 1e-30f };
    std::vector<float> planes (256, 0.0f);
    oversampledLowpass (&state, planes.data());
    // The guarded sections drop what cannot survive an addition to 1e-18.
    EXPECT_EQ (state.s0, 0.0f);
    EXPECT_EQ (state.s2, 0.0f);
    for (float v : planes)
        EXPECT_NE (std::fpclassify (v), FP_SUBNORMAL);
}
