// "Reverb Spacy": early mix, series diffusers, the tank ring and the power-weighted output taps.

#include "ReverbTestSupport.h"

#include "fxmodules/ReverbSpacy.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fxtest;
using fxlib::ReverbSpacyState;

namespace
{
ReverbSpacyState& spacy (LibraryHost::Instance& i) { return *static_cast<ReverbSpacyState*> (i.state); }

const int tankDelayTaps[6] = { 2984, 4028, 3471, 4551, 3925, 5724 };

/** First frame at which two runs differ, or -1. */
int firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return static_cast<int> (i / 2);
    return -1;
}
} // namespace

TEST (ReverbSpacy, InputPowerStartsAtOneHundredthAndDecays)
{
    LibraryHost host;
    LibraryHost::Instance instance (fxlib::reverbSpacyDescriptor);
    auto sound = noise (64 * 3);
    instance.process (sound);
    EXPECT_GT (spacy (instance).inputPower, 0.02f);
    instance.descriptor.reset (instance.state);
    EXPECT_EQ (spacy (instance).inputPower, 0.01f);
    std::vector<float> silence (128, 0.0f);
    instance.process (silence);
    EXPECT_NEAR (spacy (instance).inputPower, 0.01 * std::pow (0.9997, 64.0), 1e-8);
}

TEST (ReverbSpacy, PreDelayOfTheEarlyCopy)
{
    // The pre-delayed copy enters only through "Early": runs with "Early" 0 and 100 part at
    // the input's frame plus the pre-delay. 81.92 floats at 1 give 80: 40 frames, also for
    // frames that reach into the next block; 0 reads the whole line, 16384 frames.
    struct Case
    {
        int32_t setting;
        int delay;
        int impulseAt;
    };
    for (const Case c : { Case { 1, 40, 0 }, Case { 1, 40, 30 }, Case { 1, 40, 63 }, Case { 100, 4096, 5 }, Case { 0, 16384, 0 } })
    {
        LibraryHost host;
        LibraryHost::Instance quiet (fxlib::reverbSpacyDescriptor);
        LibraryHost::Instance loud (fxlib::reverbSpacyDescriptor);
        setParameters (quiet, { { fxlib::reverbPreDelay, c.setting }, { fxlib::reverbEarly, 0 } });
        setParameters (loud, { { fxlib::reverbPreDelay, c.setting }, { fxlib::reverbEarly, 100 } });
        auto a = impulse (wholeBlocks (c.impulseAt + c.delay + 1), c.impulseAt, 1.0f, -1.0f);
        auto b = a;
        quiet.process (a);
        loud.process (b);
        EXPECT_EQ (firstDifference (a, b), c.impulseAt + c.delay) << c.setting << " at " << c.impulseAt;
    }
}

TEST (ReverbSpacy, RingLengthsAtTheLibraryRate)
{
    LibraryHost host;
    LibraryHost::Instance instance (fxlib::reverbSpacyDescriptor);
    const auto& s = spacy (instance);
    const int diffuser[8] = { 218, 486, 868, 745, 133, 333, 492, 631 };
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ (fxlib::reverbRingTap (s.diffuserLengths[j], fxlib::reverbDiffuserRing), diffuser[j]) << j;
    for (int k = 0; k < 6; ++k) // 78.73 ms is 3471.993 samples, used as 3471
        EXPECT_EQ (fxlib::reverbRingTap (s.tankDelayLengths[k], fxlib::reverbTankDelayRing), tankDelayTaps[k]) << k;
    const int allpasses[6] = { 1169, 764, 1387, 895, 1316, 1010 };
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (fxlib::reverbRingTap (s.tankAllpassLengths[k], fxlib::reverbTankAllpassRing), allpasses[k]) << k;
}

TEST (ReverbSpacy, CutCoefficientsFollowTheSmoothedPositionsInProcess)
{
    LibraryHost host;
    fillIndexCutTable();
    LibraryHost::Instance instance (fxlib::reverbSpacyDescriptor);
    auto& s = spacy (instance);
    EXPECT_EQ (s.cut.loCutPole, indexPole (508));
    EXPECT_EQ (s.cut.hiCutPole, indexPole (1016));

    setParameters (instance, { { fxlib::reverbLoCut, 100 }, { fxlib::reverbHiCut, 100 } });
    EXPECT_EQ (s.cut.loCutPole, indexPole (508)) << "the update leaves the coefficients alone";
    std::vector<float> io (128, 0.0f);
    instance.process (io);
    EXPECT_EQ (s.cut.loCutPole, indexPole (796));
    EXPECT_EQ (s.cut.loCutDifference, indexPole (796) - 1.0f);
    EXPECT_EQ (s.cut.loCutGain, (indexPole (796) + 1.0f) * 0.5f);
    EXPECT_EQ (s.cut.hiCutPole, indexPole (847));
    EXPECT_EQ (s.cut.hiCutStateGain, (indexPole (847) - 1.0f) * -0.498813f);
    EXPECT_EQ (s.cut.hiCutGain, (indexPole (847) + 1.0f) * 0.5f);

    setParameters (instance, { { fxlib::reverbLoCut, 0 } });
    instance.descriptor.snapToTargets (instance.state);
    EXPECT_EQ (s.cut.loCutPole, indexPole (508));
}

TEST (ReverbSpacy, FirstArrivalThroughTheSeriesDiffuser)
{
    // A left impulse of 1: the early mix halves it, four allpasses of coefficient g pass g^4,
    // the cut pair (entries 508 and 1016) filters it to x; sections 0, 2, 4 give Diffus * x.
    // Left: (0.4 + 0.2 + 0.4) P, right: (0.35 + 0.4) P of that, P = 1 - power after the frame.
    LibraryHost host;
    fillIndexCutTable();
    LibraryHost::Instance instance (fxlib::reverbSpacyDescriptor);
    setParameters (instance, { { fxlib::reverbDryWet, 100 } });
    auto io = impulse (64, 0, 1.0f, 0.0f);
    instance.process (io);

    const double g = 0.585, diffusion = 0.685; // defaults 50
    const double a = 508.0 / 2048.0, b = 1016.0 / 2048.0;
    const double x = 0.5 * std::pow (g, 4.0) * (a + 1.0) / 2.0 * (1.0 - 0.498813 * (b + 1.0) / 2.0);
    const double p = 1.0 - (0.0003 + 0.01 * 0.9997);
    EXPECT_NEAR (io[0], 1.0 * diffusion * x * p, 1e-7);
    EXPECT_NEAR (io[1], 0.75 * diffusion * x * p, 1e-7);
}

TEST (ReverbSpacy, TankFeedbackAndThePowerWeights)
{
    // A sample of 1 where section 0 reads the delay of section 5: through the cut pair it is
    // f = (a + 1) / 2 * (1 - 0.498813 (b + 1) / 2), and y0 = Decay * f * Diffus reaches the left
    // output only, as 0.4 y0 P; a power above 1 turns P negative and inverts it.
    LibraryHost host;
    fillIndexCutTable();
    const double a = 508.0 / 2048.0, b = 1016.0 / 2048.0;
    const double f = (a + 1.0) / 2.0 * (1.0 - 0.498813 * (b + 1.0) / 2.0);
    struct Case
    {
        int32_t decay;
        float power;
        double decayTarget;
    };
    for (const Case c : { Case { 50, 0.01f, 0.425 }, Case { 50, 3.0f, 0.425 }, Case { 0, 0.01f, 0.0 }, Case { 100, 0.01f, 0.85 } })
    {
        LibraryHost::Instance instance (fxlib::reverbSpacyDescriptor);
        setParameters (instance, { { fxlib::reverbDryWet, 100 }, { fxlib::reverbDecay, c.decay } });
        auto& s = spacy (instance);
        s.inputPower = c.power;
        s.tankDelayLines[5][tankDelayTaps[5]] = 1.0f;
        std::vector<float> io (128, 0.0f);
        instance.process (io);
        const double p = 1.0 - c.power * 0.9997;
        EXPECT_NEAR (io[0], 0.4 * (c.decayTarget * f * 0.685) * p, 1e-6) << c.decay << " " << c.power;
        EXPECT_EQ (io[1], 0.0f);
    }
}

TEST (ReverbSpacy, DecayZeroLetsNoFeedbackIntoAnySection)
{
    LibraryHost host;
    for (int32_t decay : { 0, 50 })
    {
        LibraryHost::Instance instance (fxlib::reverbSpacyDescriptor);
        setParameters (instance, { { fxlib::reverbDryWet, 100 }, { fxlib::reverbDecay, decay } });
        auto& s = spacy (instance);
        for (int k = 0; k < 6; ++k)
            for (int n = 0; n < 64; ++n)
                s.tankDelayLines[k][tankDelayTaps[k] - n] = 1.0f; // the whole block's taps
        std::vector<float> io (128, 0.0f);
        instance.process (io);
        if (decay == 0)
            EXPECT_TRUE (allZero (io));
        else
            EXPECT_FALSE (allZero (io));
    }
}

TEST (ReverbSpacy, OnlyTheMixAndTheCutPositionsGlide)
{
    LibraryHost host (44100.0f, 0.5f);
    LibraryHost::Instance instance (fxlib::reverbSpacyDescriptor);
    const auto block = parameterBlock (spacy (instance));
    float before[fxlib::reverbParameterCount];
    for (int32_t i = 0; i < fxlib::reverbParameterCount; ++i)
    {
        before[i] = block.smoothed[i];
        instance.descriptor.setParameter (instance.state, i, 100);
    }
    std::vector<float> io (128, 0.0f);
    instance.process (io);
    for (int32_t i = 0; i < fxlib::reverbParameterCount; ++i)
    {
        if (i == fxlib::reverbDryWet || i == fxlib::reverbLoCut || i == fxlib::reverbHiCut)
            EXPECT_NEAR (block.smoothed[i], 0.5f * block.target[i] + 0.5f * before[i], 1e-6f) << i;
        else
            EXPECT_EQ (block.smoothed[i], before[i]) << i;
    }
}
