// The band-limited impulse table and the correction ring the analog oscillators write into.

#include "engine/BandLimitedSteps.h"

#include <gtest/gtest.h>

#include <cmath>

namespace bls = BandLimitedSteps;

TEST (BandLimitedSteps, TableIsOneMinimumPhaseImpulseOfUnitArea)
{
    const float* t = bls::table();
    double sum = 0.0;
    float peak = 0.0f;
    int peakAt = -1;
    for (int i = 0; i < bls::tableSize; ++i)
    {
        ASSERT_TRUE (std::isfinite (t[i])) << i;
        sum += t[i];
        if (t[i] > peak)
        {
            peak = t[i];
            peakAt = i;
        }
    }
    EXPECT_NEAR (sum, 64.0, 0.064); // unit area at each of the 64 phases
    EXPECT_NEAR (peak, 0.807f, 0.01f);
    EXPECT_EQ (peakAt / bls::numPhases, 3) << peakAt; // minimum phase: the energy comes early
    EXPECT_NEAR (t[0], 0.0f, 1.0e-6f);
    for (int i = 29 * bls::numPhases; i < bls::tableSize; ++i)
        ASSERT_LT (std::fabs (t[i]), 1.0e-5f) << i;

    // It rings with alternating sign at phase 0, close to the shape the oscillators were voiced with.
    const float reference[] = { 0.0f, 0.0082f, 0.23829f, 0.79531f, 0.10843f, -0.31164f, 0.29289f, -0.23055f, 0.1716f };
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR (t[k * bls::numPhases], reference[k], 0.06f) << "tap " << k;
    for (int k = 4; k < 9; ++k)
        EXPECT_LT (t[k * bls::numPhases] * t[(k + 1) * bls::numPhases], 0.0f) << "tap " << k;

    // Each phase alone sums to 1 (the impulse's area), so a step of any fraction has the same size.
    for (int p : { 0, 1, 17, 32, 63 })
    {
        double s = 0.0;
        for (int k = 0; k < bls::numTaps; ++k)
            s += t[k * bls::numPhases + p];
        EXPECT_NEAR (s, 1.0, 0.01) << "phase " << p;
    }
}

TEST (BandLimitedSteps, TableIsPaddedForEveryRead)
{
    const float* t = bls::table();
    EXPECT_EQ (t[-1], 0.0f);
    // A fraction of 1 reads T[64 * 31 + 64], one past the last entry.
    EXPECT_EQ (t[bls::tableSize], 0.0f);
}

TEST (BandLimitedSteps, ImpulseLandsInTheRingBehindTheCountdown)
{
    struct Case
    {
        int index;
        float fraction;
        float amplitude;
    };
    const Case cases[] = { { 31, 0.0f, 1.0f },   { 0, 0.5f, -0.5f }, { 5, 1.0f, 2.0f },
                           { 17, 0.999f, 1.0f }, { 3, -4.0f, 1.0f }, { 9, 7.0f, 1.0f } };
    const float* t = bls::table();
    for (const auto& c : cases)
    {
        float ring[32] {};
        bls::addBandLimitedImpulse (ring, c.index, c.fraction, c.amplitude);
        double sum = 0.0;
        for (float r : ring)
            sum += r;
        EXPECT_NEAR (sum, c.amplitude, 0.02 * std::fabs (c.amplitude)) << c.index << " " << c.fraction;

        // Tap k sits k samples later, that is k positions further down the countdown.
        const float a = std::fmin (std::fmax (c.fraction, 0.0f), 1.0f);
        const int phase = (int) (64.0f * a);
        const float f = 64.0f * a - (float) phase;
        for (int k : { 0, 3, 10 })
        {
            const float expected = c.amplitude * (t[64 * k + phase - 1] + (t[64 * k + phase] - t[64 * k + phase - 1]) * f);
            EXPECT_FLOAT_EQ (ring[(c.index - k + 32) % 32], expected) << c.index << " tap " << k;
        }
    }

    // NaN fractions read phase 0.
    float ring[32] {};
    bls::addBandLimitedImpulse (ring, 0, std::nanf (""), 1.0f);
    for (float r : ring)
        EXPECT_TRUE (std::isfinite (r));
}
