// "Compressor Opto", "Compressor VCA", "Compressor Vintage" and their building blocks.

#include "tools/fxmodules_host/LibraryHost.h"
#include "ModuleSignals.h"

#include "fxmodules/DynamicsModules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace fxlib;
using namespace fxtest;

namespace
{
template <class State>
float target (LibraryHost::Instance& instance, int32_t index)
{
    auto* s = static_cast<State*> (instance.state);
    return effectParameterBlock (s->parameters, compressorParameterCount).target[index];
}

float rms (const std::vector<float>& v, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < v.size(); ++i)
        sum += static_cast<double> (v[i]) * v[i];
    return static_cast<float> (std::sqrt (sum / static_cast<double> (v.size() - from)));
}
} // namespace

TEST (Compressors, OptoAttackAndReleaseCoefficientsAt44100)
{
    LibraryHost host;
    LibraryHost::Instance opto (compressorOptoModule);
    EXPECT_NEAR (target<CompressorOptoState> (opto, compressorAttack), (0.9997f + 0.9f) / 2.0f, 3e-5f);
    setParameters (opto, { { compressorRelease, 0 }, { compressorAttack, 100 } });
    EXPECT_NEAR (target<CompressorOptoState> (opto, compressorRelease), 0.9995f, 2e-5f);
    EXPECT_NEAR (target<CompressorOptoState> (opto, compressorAttack), 0.9997f, 2e-5f);
}

TEST (Compressors, ThresholdRatioAndKneeTargets)
{
    LibraryHost host;
    LibraryHost::Instance vca (compressorVcaModule);
    struct Case
    {
        int32_t index, setting;
        float expected;
    };
    for (const Case& c : { Case { compressorThreshold, -50, -2.0f }, // amplitude 0.01
                           Case { compressorThreshold, 0, 0.0f },    // amplitude 1
                           Case { compressorRatio, 1, 2.0f / 3.0f }, Case { compressorRatio, 20, 1.0f / 20.5f },
                           Case { compressorKnee, 12, 0.48f }, Case { compressorKnee, 13, 0.52f } })
    {
        setParameters (vca, { { c.index, c.setting } });
        EXPECT_NEAR (target<CompressorState> (vca, c.index), c.expected, 1e-6f) << c.index << " " << c.setting;
    }
}

TEST (Compressors, GainComputer)
{
    const float t = -1.0f, r = 2.0f / 3.0f; // "Ratio" 1
    LevelDetector knee {};
    setKneeCoefficients (&knee, t, r, 0.52f);

    // Hard knee: at or below the threshold exactly unity; one decade above, a third of a decade down.
    EXPECT_EQ (decadesToGain (hardKneeGain (t, t, r)), 1.0f);
    EXPECT_EQ (decadesToGain (hardKneeGain (-1.7f, t, r)), 1.0f);
    EXPECT_NEAR (hardKneeGain (t + 1.0f, t, r), -1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR (decadesToGain (hardKneeGain (t + 1.0f, t, r)), 0.4642f, 1e-4f);

    // Soft knee: unity below its start, the same line above its end, in between compressing less.
    EXPECT_EQ (softKneeGain (t - 0.53f, t, r, knee), 0.0f);
    EXPECT_NEAR (softKneeGain (t + 1.0f, t, r, knee), -1.0f / 3.0f, 1e-6f);
    EXPECT_LT (softKneeGain (t, t, r, knee), 0.0f);
    // The curve is continuous at both edges of the knee.
    EXPECT_NEAR (softKneeGain (t - 0.52f + 1e-4f, t, r, knee), 0.0f, 1e-4f);
    EXPECT_NEAR (softKneeGain (t + 0.52f - 1e-4f, t, r, knee), softKneeGain (t + 0.52f + 1e-4f, t, r, knee), 1e-4f);

    // Silence and negative levels lie far below every knee.
    EXPECT_EQ (logLevel (0.0f), -1000.0f);
    EXPECT_EQ (logLevel (-0.5f), -1000.0f);
    EXPECT_EQ (decadesToGain (softKneeGain (logLevel (0.0f), 0.0f, r, knee)), 1.0f);
}

TEST (Compressors, LocalPeakTrackerPicksEachMaximumWhenTheSignalFalls)
{
    LevelDetector detector;
    prepareLevelDetector (&detector);

    float rising[64];
    for (int i = 0; i < 64; ++i)
        rising[i] = static_cast<float> (i);
    localPeakTracker (&detector, rising);
    for (float v : rising)
        ASSERT_EQ (v, 0.0f);
    EXPECT_EQ (detectorPickedPeak (detector), 0.0f);

    prepareLevelDetector (&detector);
    float d[64];
    std::fill (d, d + 64, 3.0f);
    const float head[] = { 1, 3, 5, 2, 1, 4, 6, 3 };
    std::copy (head, head + 8, d);
    localPeakTracker (&detector, d);
    const float expected[] = { 0, 0, 0, 5, 5, 5, 5, 6 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (d[i], expected[i]) << i;
    EXPECT_EQ (d[63], 6.0f);
}

TEST (Compressors, OptoFollowerCoefficientLaw)
{
    LibraryHost host;
    LevelDetector detector;
    prepareLevelDetector (&detector); // opto set at 44100: {0.9997, 0.9, 0.99999, 0.9995}

    auto step = [&detector] (float level, float x, float attack, float release)
    {
        detector.detectorState1 = level;
        float block[64];
        std::fill (block, block + 64, x);
        optoFollower (&detector, block, attack, release);
        return block[0];
    };

    // Falling by 1: release 0.9995 sped up by 0.0004.
    EXPECT_NEAR (step (1.0f, 0.0f, 0.9f, 0.9995f), 0.9991f, 2e-6f);
    // Far below the input: the attack slows down to the cap, the slowest release.
    EXPECT_NEAR (step (0.01f, 100.0f, 0.9f, 0.9995f), 0.00001f * 100.0f + 0.99999f * 0.01f, 1e-5f);
    // A coefficient pushed below 0.6 falls back to the fastest attack.
    EXPECT_NEAR (step (1000.0f, 0.0f, 0.9f, 0.9995f), 900.0f, 0.01f);
    // Level equal to the input: it stays.
    EXPECT_EQ (step (0.25f, 0.25f, 0.95f, 0.9995f), 0.25f);
}

TEST (Compressors, VcaBelowThresholdIsALinearMix)
{
    LibraryHost host;
    LibraryHost::Instance vca (compressorVcaModule);
    setParameters (vca, { { compressorDryWet, 70 }, { compressorInput, 6 }, { compressorOutput, -3 }, { compressorKnee, 12 } });
    const auto in = sineFrames (40, 997.0, 0.2f);
    const auto out = run (vca, in);
    const float factor = std::pow (10.0f, 6.0f / 20.0f) * std::pow (10.0f, -3.0f / 20.0f) * 0.7f + 0.3f;
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (out[i], in[i] * factor, 2e-6f) << i;
}

TEST (Compressors, KneeTwelveIsHardAndThirteenSoft)
{
    // A steady level just below the threshold: untouched by the hard knee, lowered by the soft one.
    auto finalGain = [] (int32_t knee)
    {
        LibraryHost host;
        LibraryHost::Instance vca (compressorVcaModule);
        setParameters (vca, { { compressorKnee, knee }, { compressorRatio, 20 } });
        const auto in = sineFrames (200, 1000.0, 0.9f);
        const auto out = run (vca, in);
        float ratio = 1.0f;
        for (size_t i = in.size() - 128; i < in.size(); ++i)
            if (std::fabs (in[i]) > 0.1f)
                ratio = std::min (ratio, out[i] / in[i]);
        return ratio;
    };
    EXPECT_EQ (finalGain (12), 1.0f);
    EXPECT_LT (finalGain (13), 0.9f);
}

TEST (Compressors, OneGainServesBothChannels)
{
    LibraryHost host;
    LibraryHost::Instance vca (compressorVcaModule);
    setParameters (vca, { { compressorThreshold, -50 }, { compressorRatio, 10 } });
    const auto in = makeFrames (
        60, [] (int n) { return 0.8f * static_cast<float> (std::sin (0.07 * n)); },
        [] (int n) { return 0.05f * static_cast<float> (std::sin (0.031 * n)); });
    const auto out = run (vca, in);
    for (size_t n = 0; n < in.size() / 2; ++n)
    {
        if (std::fabs (in[2 * n]) > 1e-3f && std::fabs (in[2 * n + 1]) > 1e-3f)
        {
            ASSERT_NEAR (out[2 * n] / in[2 * n], out[2 * n + 1] / in[2 * n + 1], 1e-4f) << n;
        }
    }
}

TEST (Compressors, EveryMemberCompressesLoudSignals)
{
    for (const auto* d : { &compressorOptoModule, &compressorVcaModule, &compressorVintageModule })
    {
        SCOPED_TRACE (d->name);
        LibraryHost host;
        LibraryHost::Instance quiet (*d), loud (*d);
        setParameters (loud, { { compressorThreshold, -50 }, { compressorRatio, 20 }, { compressorAttack, 0 } });
        const auto in = sineFrames (200, 440.0, 0.5f);
        const float reference = rms (run (quiet, in), in.size() / 2);
        const float compressed = rms (run (loud, in), in.size() / 2);
        EXPECT_GT (reference, 0.3f);
        EXPECT_LT (compressed, 0.5f * reference);
        EXPECT_TRUE (std::isfinite (compressed));
    }
}

TEST (Compressors, OptoAndVintageWetPathIsHighPassedAndSaturated)
{
    // Below the threshold the wet signal is the high-passed input, bent by the saturation curve:
    // a loud constant is removed by the high-pass, and peaks beyond 0.75 are bent.
    for (const auto* d : { &compressorOptoModule, &compressorVintageModule })
    {
        SCOPED_TRACE (d->name);
        LibraryHost host;
        LibraryHost::Instance dc (*d), tone (*d);
        const auto constant = run (dc, constantFrames (400, 0.3f, 0.3f));
        EXPECT_LT (std::fabs (constant.back()), 1e-3f);

        setParameters (tone, { { compressorOutput, 6 } }); // peaks of about 1.2 before saturation
        const auto out = run (tone, sineFrames (100, 1000.0, 0.6f));
        const float peak = *std::max_element (out.begin() + 6400, out.end());
        EXPECT_LT (peak, 0.96f);
        EXPECT_GT (peak, 0.9f);
    }
}

TEST (Compressors, FirstInitialiseMapsAttackAndReleaseFromFreshCoefficients)
{
    // A host's very first instance meets the shared coefficient sets still empty; its attack and
    // release targets must not be mapped from them.
    LibraryHost host;
    for (float* set : { compressorOptoCoefficients, compressorVcaCoefficients, compressorVintageCoefficients, busCompressorCoefficients })
        std::fill (set, set + 4, 0.0f);

    LibraryHost::Instance opto (compressorOptoModule);
    EXPECT_NEAR (target<CompressorOptoState> (opto, compressorAttack), (0.9997f + 0.9f) / 2.0f, 3e-5f);
    EXPECT_NEAR (target<CompressorOptoState> (opto, compressorRelease), (0.99999f + 0.9995f) / 2.0f, 3e-5f);

    std::fill (compressorVcaCoefficients, compressorVcaCoefficients + 4, 0.0f);
    LibraryHost::Instance vca (compressorVcaModule);
    EXPECT_NEAR (target<CompressorState> (vca, compressorAttack), (0.9995f + 0.867f) / 2.0f, 3e-5f);

    std::fill (busCompressorCoefficients, busCompressorCoefficients + 4, 0.0f);
    LibraryHost::Instance bus (busCompressorModule);
    auto* s = static_cast<BusCompressorState*> (bus.state);
    EXPECT_NEAR (effectParameterBlock (s->parameters, busCompressorParameterCount).target[busCompressorAttack], 0.9332f, 3e-5f);
}
