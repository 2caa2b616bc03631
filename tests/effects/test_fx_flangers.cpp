/*
 * Checks a flanger and a step flanger through their getters, their audio output and the texts they
 * report. Each test builds its own effect, sets parameters and sample rate, then feeds interleaved
 * stereo blocks through run, which overwrites the buffer in place. Delay, sweep and step count
 * carry over from block to block, so the number of blocks stands for elapsed time.
 */
#include "effects/FX_Flanger.h"
#include "fx_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace fxtest;

TEST (Flangers, DelaySwingsFromZeroToBothDepthsFoldingAtZero)
{
    // Pre-delay 0.5 and depth 0.5 at 44.1 kHz: P = D = 0.012·44100·0.5 = 264.6 samples, so
    // |sin·D + P| runs from 0 to 529.2 over one sweep (1 Hz at rate 0.5).
    KFX_Flanger fx;
    fx.setSampleRate (44100.0f);
    EXPECT_NEAR (fx.getPreDelay(), 264.6f, 1e-3f);
    EXPECT_NEAR (fx.getDepth(), 264.6f, 1e-3f);
    float least = 1e9f, most = 0.0f;
    std::vector<float> b (2 * 64, 0.1f);
    // 1500 blocks of 64 frames are 96000 frames, a little over two full sweeps at 1 Hz, so both
    // ends of the swing are passed. The buffer is fed back in as the next input, which is harmless
    // because nothing but the delay is read.
    for (int block = 0; block < 1500; ++block) // 2.2 s
    {
        run (fx, b);
        // Skips the first 21 blocks, about 30 ms, so that the starting value of the delay cannot
        // count as an extreme of the sweep.
        if (block > 20)
        {
            least = std::min (least, fx.currentDelay());
            most = std::max (most, fx.currentDelay());
        }
    }
    EXPECT_LT (least, 3.0f);
    EXPECT_GE (least, 0.0f);
    EXPECT_NEAR (most, 529.2f, 3.0f);
}

TEST (Flangers, MixOneGivesTheEchoAloneInvertedAtHalf)
{
    // Depth 0, feedback 0, pre-delay 0.5 at 48 kHz: one echo 288 frames late, −0.5 of the impulse.
    KFX_Flanger fx;
    fx.setParameter (flangerMix, 1.0f);
    fx.setParameter (flangerDepth, 0.0f);
    fx.setParameter (flangerFeedback, 0.0f);
    fx.setSampleRate (48000.0f);
    EXPECT_FLOAT_EQ (fx.getWet(), 0.5f);
    EXPECT_FLOAT_EQ (fx.getDry(), 0.0f);
    // Runs 2048 frames of silence first, so that the impulse meets an effect that is already under
    // way.
    std::vector<float> settle (2 * 2048, 0.0f);
    run (fx, settle);
    std::vector<float> b (2 * 1024, 0.0f);
    b[0] = 1.0f;
    run (fx, b);
    int peak = 0;
    for (int i = 0; i < 1024; ++i)
        if (std::fabs (b[(size_t) 2 * i]) > std::fabs (b[(size_t) 2 * peak]))
            peak = i;
    EXPECT_NEAR (peak, 288, 1);
    // Adds the neighbouring frames because a fractional read position can split one echo over two
    // of them; the sum is the full echo height wherever the split falls.
    EXPECT_NEAR (b[(size_t) 2 * peak] + b[(size_t) 2 * peak + 2] + b[(size_t) 2 * peak - 2], -0.5f, 1e-3f);
    float right = 0.0f;
    for (int i = 0; i < 1024; ++i)
        right = std::max (right, std::fabs (b[(size_t) 2 * i + 1]));
    // The impulse went into the left channel alone, so sound on the right would mean the channels
    // leak into each other.
    EXPECT_LT (right, 1e-6f);
}

TEST (Flangers, FullFeedbackStaysStable)
{
    KFX_Flanger flanger;
    KFX_StepFlange step;
    for (KFX* fx : { (KFX*) &flanger, (KFX*) &step })
    {
        fx->setParameter (4, 1.0f);
        fx->setParameter (7, 1.0f);
        fx->setSampleRate (44100.0f);
        float most = 0.0f;
        for (int block = 0; block < 100; ++block)
        {
            auto b = testSignal (1024, 44100.0f, 1.0f);
            run (*fx, b);
            // Must come before the peak search: std::max (most, NaN) returns most, so a NaN would
            // slip past the bound below.
            ASSERT_TRUE (allFinite (b));
            for (float x : b)
                most = std::max (most, std::fabs (x));
        }
        // A loop gain of 0.95 can pile up to 1 / (1 - 0.95) = 20 times its input, the same figure
        // as this bound.
        EXPECT_LT (most, 20.0f) << name (*fx, -1);
    }
    EXPECT_FLOAT_EQ (flanger.getFeedback(), -0.95f);
}

TEST (Flangers, StepDepthZeroNeverJumps)
{
    KFX_StepFlange fx;
    fx.setParameter (stepFlangerStepRate, 1.0f); // 20 steps a second
    fx.setSampleRate (48000.0f);
    for (int block = 0; block < 200; ++block)
    {
        auto b = testSignal (256, 48000.0f);
        run (fx, b);
        ASSERT_EQ (fx.getStepOffset(), 0);
    }
    // 200 blocks of 256 frames last 1.07 s, about 21 steps at 20 a second. Without this check the
    // zero offsets above could simply mean that no step was taken.
    EXPECT_GE (fx.getStepCount(), 15);

    fx.setParameter (stepFlangerStepDepth, 1.0f);
    bool jumped = false;
    for (int block = 0; block < 200; ++block)
    {
        auto b = testSignal (256, 48000.0f);
        run (fx, b);
        jumped = jumped || fx.getStepOffset() != 0;
    }
    EXPECT_TRUE (jumped);
}

TEST (Flangers, SyncedStepsFollowTheBeatGrid)
{
    // Sync on, "1/4": one step per beat. At 120 bpm and 48 kHz a beat is 24000 frames; over eight
    // beats the free step rate (0.37 Hz) would give about one and a half steps.
    KFX_StepFlange fx;
    fx.setParameter (stepFlangerSync, 1.0f);
    fx.setParameter (stepFlangerStepRate, 1.0f / 3.0f);
    fx.setSampleRate (48000.0f);
    EXPECT_FLOAT_EQ (fx.getCyclesPerBeat(), 1.0f);
    const double beatsPerFrame = 1.0 / 24000.0;
    int frame = 0;
    const int first = fx.getStepCount();
    while (frame < 8 * 24000)
    {
        std::vector<float> b (2 * 256, 0.1f);
        // Starting half a beat in keeps the first block away from a beat boundary. The position
        // then runs from 0.5 to about 8.5 and passes the whole beats 1 to 8, hence eight steps.
        run (fx, b, false, frame * beatsPerFrame + 0.5);
        frame += 256;
    }
    EXPECT_NEAR (fx.getStepCount() - first, 8, 1);

    // Positions that are not numbers leave the steps running freely and the output finite.
    for (double beat : { std::nan (""), (double) INFINITY, -1.0e300 })
    {
        auto b = testSignal (256, 48000.0f);
        run (fx, b, false, beat);
        EXPECT_TRUE (allFinite (b));
    }
}

TEST (Flangers, NamesAndTexts)
{
    KFX_Flanger flanger;
    KFX_StepFlange step;
    EXPECT_EQ (name (flanger, -1), "Flanger");
    EXPECT_EQ (name (step, -1), "Step Flanger");
    EXPECT_EQ (name (flanger, flangerPreDelay), "Pre Del");
    EXPECT_EQ (name (flanger, flangerSync), "");
    EXPECT_EQ (name (step, stepFlangerSync), "Sync");
    EXPECT_EQ (name (step, stepFlangerStepRate), "Step Rate");
    EXPECT_EQ (name (step, stepFlangerStepDepth), "Step Depth");
    EXPECT_EQ (text (flanger, flangerDepth, 0.5f), "6.00 ms");
    EXPECT_EQ (text (flanger, flangerPreDelay, 1.0f), "12.00 ms");
    // The step flanger has a shorter delay range: 0.5 reads 2.00 ms here but 6.00 ms in the
    // flanger.
    EXPECT_EQ (text (step, stepFlangerDepth, 0.5f), "2.00 ms");
    EXPECT_EQ (text (step, stepFlangerPreDelay, 0.25f), "1.00 ms");
    // Without sync the stored step rate, whatever value is asked: 0.05 Hz at the default 0.
    EXPECT_EQ (text (step, stepFlangerStepRate, 1.0f), "0.05 Hz");
    // Turning sync on changes both the unit and the source of the text: it now follows the asked
    // value, and 5.0 ends on the same entry as 1.0.
    step.setParameter (stepFlangerSync, 1.0f);
    EXPECT_EQ (text (step, stepFlangerStepRate, 0.0f), "3/4");
    EXPECT_EQ (text (step, stepFlangerStepRate, 1.0f), "1/64");
    EXPECT_EQ (text (step, stepFlangerStepRate, 5.0f), "1/64");
    EXPECT_EQ (text (step, stepFlangerSync), "ON");
}
