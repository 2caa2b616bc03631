/*
 * Checks three phasers, mostly through the allpass coefficients and sweep state they expose.
 * Blocks are run in place and the coefficients read afterwards, since they move along with the
 * audio. Tests that treat the three alike go through KFX pointers and plain parameter numbers; the
 * others use the named parameters of each class. Covered are dry passthrough, sweep speed,
 * stability at full feedback, the envelope's pull on the deep phaser and the displayed texts.
 */
#include "effects/FX_Phaser.h"
#include "fx_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace fxtest;

TEST (Phasers, MixZeroLeavesEveryOutputEqualToTheInput)
{
    KFX_Phaser phaser;
    KFX_BiPhaser bi;
    KFX_DeepPhaser deep;
    for (KFX* fx : { (KFX*) &phaser, (KFX*) &bi, (KFX*) &deep })
    {
        fx->setParameter (0, 0.0f);
        // Raised by number for all three classes, so that mix 0 is tested with a setting away from
        // its default.
        fx->setParameter (4, 1.0f);
        fx->setSampleRate (44100.0f);
        const auto in = testSignal (5000, 44100.0f);
        auto b = in;
        run (*fx, b);
        EXPECT_EQ (b, in) << name (*fx, -1);
    }
}

TEST (Phasers, SweepRateStereoAndCentre)
{
    // Rate 0.5 is 1 Hz: the phase (cycle 2) moves 64/fs every 32 frames and wraps once a second.
    KFX_Phaser fx;
    fx.setSampleRate (48000.0f);
    EXPECT_NEAR (fx.getSweep().phaseStep, 64.0f / 48000.0f, 1e-8f);
    // The cycle is 2 long, so an offset of 1 puts the right channel half a cycle, or 180 degrees,
    // behind or ahead of the left.
    EXPECT_FLOAT_EQ (fx.getSweep().rightOffset, 1.0f);
    int wraps = 0;
    float previous = fx.getSweep().phase;
    for (int block = 0; block < 3000; ++block) // 2 s
    {
        // One block is exactly one 32-frame phase step, so the phase is seen after each step and a
        // fall in its value marks a wrap.
        std::vector<float> b (2 * 32, 0.1f);
        run (fx, b);
        wraps += fx.getSweep().phase < previous ? 1 : 0;
        previous = fx.getSweep().phase;
    }
    EXPECT_EQ (wraps, 2);

    // Centre 0 and depth 0: the coefficient sits at 500/fs − 1.
    fx.setParameter (phaserCentre, 0.0f);
    fx.setParameter (phaserDepth, 0.0f);
    // 128 frames cover four control steps, enough for the coefficient to take up the new centre
    // and depth.
    std::vector<float> b (2 * 128, 0.1f);
    run (fx, b);
    EXPECT_NEAR (fx.getSweep().coefficientLeft, 500.0f / 48000.0f - 1.0f, 1e-5f);
    EXPECT_NEAR (fx.getSweep().coefficientRight, 500.0f / 48000.0f - 1.0f, 1e-5f);

    KFX_DeepPhaser deep;
    deep.setParameter (deepPhaserCentre, 0.0f);
    deep.setParameter (deepPhaserDepth, 0.0f);
    deep.setSampleRate (48000.0f);
    // The buffer still holds the phaser's output, which does not matter because the coefficient at
    // depth 0 does not depend on the input.
    run (deep, b);
    EXPECT_NEAR (deep.getLeftCoefficient(), 500.0f / 48000.0f - 1.0f, 1e-5f);
}

TEST (Phasers, FeedbackSignsAndStability)
{
    KFX_Phaser phaser;
    KFX_BiPhaser bi;
    KFX_DeepPhaser deep;
    phaser.setParameter (phaserFeedback, 1.0f);
    bi.setParameter (biPhaserFeedback, 1.0f);
    deep.setParameter (deepPhaserFeedback, 1.0f);
    EXPECT_FLOAT_EQ (phaser.getSweep().feedback, 0.97f);
    EXPECT_FLOAT_EQ (bi.getSweep().feedback, 0.97f);
    // The stored amount is positive although it acts as negative feedback; the sign is applied
    // where it is subtracted.
    EXPECT_FLOAT_EQ (deep.getFeedback(), 0.8f); // subtracted

    // At 8 kHz the highest centre and depth would push the allpass coefficient past 1; it is held
    // at 1, so full feedback stays bounded there too.
    for (float rate : { 8000.0f, 44100.0f })
        for (KFX* fx : { (KFX*) &phaser, (KFX*) &bi, (KFX*) &deep })
        {
            fx->setParameter (3, 1.0f);
            fx->setParameter (5, 1.0f);
            fx->setParameter (6, 1.0f);
            // The same three objects serve both rates, so this call also has to carry them over
            // from 8 kHz to 44.1 kHz.
            fx->setSampleRate (rate);
            float most = 0.0f;
            for (int block = 0; block < 50; ++block)
            {
                auto b = testSignal (1000, rate, 1.0f);
                run (*fx, b);
                // A NaN would be ignored by the std::max below, so it has to be caught here.
                ASSERT_TRUE (allFinite (b));
                for (float x : b)
                    most = std::max (most, std::fabs (x));
            }
            EXPECT_LT (most, 50.0f) << name (*fx, -1) << " at " << rate;
        }
    EXPECT_LE (phaser.getSweep().coefficientLeft, 1.0f);
}

TEST (Phasers, EnvelopePullsTheDeepSweep)
{
    // Env Mod below 0.5 pulls the coefficient towards −1 while the input is loud, above 0.5
    // towards 20000/fs; 0.5 leaves the sweep alone.
    auto coefficientAfter = [] (float envMod, float level)
    {
        // A new effect for each call starts from the same phase and runs the same 10240 frames.
        // Two results can therefore differ only through the envelope setting or the level.
        KFX_DeepPhaser fx;
        fx.setParameter (deepPhaserEnvMod, envMod);
        fx.setParameter (deepPhaserEnvRate, 0.0f); // the fastest envelope
        fx.setSampleRate (48000.0f);
        for (int block = 0; block < 40; ++block)
        {
            auto b = testSignal (256, 48000.0f, level);
            run (fx, b);
        }
        return fx.getLeftCoefficient();
    };
    const float quiet = coefficientAfter (0.5f, 0.5f);
    // At 0.5 a loud and a silent input must give the same coefficient, which makes this value the
    // reference for the two pulls below.
    EXPECT_FLOAT_EQ (coefficientAfter (0.5f, 0.0f), quiet);
    EXPECT_LT (coefficientAfter (0.0f, 0.5f), quiet - 0.1f);
    EXPECT_GT (coefficientAfter (1.0f, 0.5f), quiet + 0.1f);
    EXPECT_LE (coefficientAfter (1.0f, 0.5f), 20000.0f / 48000.0f + 1e-4f);
}

TEST (Phasers, NamesAndTexts)
{
    KFX_Phaser phaser;
    KFX_BiPhaser bi;
    KFX_DeepPhaser deep;
    EXPECT_EQ (name (phaser, -1), "Phaser");
    EXPECT_EQ (name (bi, -1), "Bi-Phaser");
    EXPECT_EQ (name (deep, -1), "Deep Phaser");
    EXPECT_EQ (name (phaser, phaserStereo), "Stereo");
    EXPECT_EQ (name (phaser, phaserCentre), "Centre");
    EXPECT_EQ (name (bi, 7), "");
    EXPECT_EQ (name (deep, deepPhaserCentre), "Centre");
    EXPECT_EQ (name (deep, deepPhaserEnvMod), "Env Mod");
    EXPECT_EQ (name (deep, deepPhaserEnvRate), "Env Rate");
    EXPECT_EQ (text (phaser, phaserStereo), "180 deg");
    // The text is 360 times the value: 0.25 gives 90 and the default 0.5 gives 180 degrees.
    EXPECT_EQ (text (bi, biPhaserStereo, 0.25f), "90 deg");
    EXPECT_EQ (text (phaser, phaserCentre, 0.3f), "30 %");
    // The deep phaser shows its centre in degrees, whereas the phaser shows the same-named
    // parameter in percent.
    EXPECT_EQ (text (deep, deepPhaserCentre, 0.5f), "180 deg");
    // Env Mod reads 200 · v - 100, so the neutral 0.5 shows as 0 %.
    EXPECT_EQ (text (deep, deepPhaserEnvMod, 0.0f), "-100 %");
    EXPECT_EQ (text (deep, deepPhaserEnvMod, 1.0f), "100 %");
    EXPECT_EQ (text (deep, deepPhaserEnvMod), "0 %");
}
