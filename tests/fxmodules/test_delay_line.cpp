// The delay line: watermark after reset, block and per-sample reads, faded and switching reads,
// and the minimum read delay that keeps reads out of the block being written.

#include "fxmodules/DelayLine.h"

#include <gtest/gtest.h>

#include <vector>

using namespace fxlib;

namespace
{
constexpr int32_t capacity = 4096;

/** A line over stale contents, then `samples` values written in time order: sample i holds
    i + 1, so a read shows which sample it reached. */
struct RampLine
{
    explicit RampLine (int samples) : buffer (capacity, 7.0f)
    {
        delayLineReset (&line, buffer.data(), capacity);
        float block[64];
        for (int start = 0; start < samples; start += 64)
        {
            for (int n = 0; n < 64; ++n)
                block[n] = static_cast<float> (start + n + 1);
            delayLineWrite (&line, block);
        }
    }

    std::vector<float> buffer;
    DelayLine line;
};
} // namespace

TEST (DelayLine, AfterResetNothingStaleIsHeardNotEvenThePositionAboutToBeWritten)
{
    RampLine r (0);
    EXPECT_EQ (r.line.writeIndex, capacity - 1);
    EXPECT_EQ (r.line.unwritten, capacity);
    EXPECT_EQ (delayLineTap (&r.line, 0.0f, 0), 0.0f); // position capacity - 1 holds a stale 7
    float out[64];
    for (float t : { 65.0f, 100.5f, 4000.0f, 5000.0f })
    {
        delayLineRead (&r.line, out, t);
        for (float v : out)
            ASSERT_EQ (v, 0.0f) << t;
    }

    float block[64] = {};
    EXPECT_EQ (delayLineWrite (&r.line, block), capacity - 64);
    for (int i = 0; i < 100; ++i)
        delayLineWrite (&r.line, block);
    EXPECT_EQ (r.line.unwritten, 0);
}

TEST (DelayLine, BlockReadInterpolatesBetweenIntTMinusOneAndIntTSamplesBack)
{
    RampLine r (256); // the next frames are samples 256 + n
    float out[64];
    delayLineRead (&r.line, out, 100.25f);
    for (int n = 0; n < 64; ++n) // 0.75 * sample (157 + n) + 0.25 * sample (156 + n)
        EXPECT_FLOAT_EQ (out[n], 157.75f + static_cast<float> (n)) << n;

    delayLineReadLong (&r.line, out, 100.25f);
    EXPECT_FLOAT_EQ (out[0], 157.75f);

    // Samples that were never written read 0: sample 0 is the oldest one, sample -1 wraps to a
    // position below the watermark.
    delayLineRead (&r.line, out, 257.5f);
    EXPECT_FLOAT_EQ (out[0], 0.5f * 1.0f);
    EXPECT_FLOAT_EQ (out[1], 0.5f * 2.0f + 0.5f * 1.0f);
}

TEST (DelayLine, TapReadsOneSampleFurtherBack)
{
    RampLine r (256);
    for (int n : { 0, 63 }) // 0.75 * sample (156 + n) + 0.25 * sample (155 + n)
        EXPECT_FLOAT_EQ (delayLineTap (&r.line, 100.25f, n), 156.75f + static_cast<float> (n));
    EXPECT_FLOAT_EQ (delayLineGlideRead (&r.line, 100.25f, 5), 161.75f);
}

TEST (DelayLine, ShortDelaysReadAtTheMinimumInsteadOfTheBlockAboutToBeWritten)
{
    RampLine r (256);
    r.buffer[static_cast<size_t> (r.line.writeIndex)] = 1000.0f; // a stale value one ring old
    float atMinimum[64], shorter[64];
    delayLineRead (&r.line, atMinimum, 65.0f);
    EXPECT_FLOAT_EQ (atMinimum[63], 256.0f); // the last sample written
    for (float t : { 64.0f, 10.0f, 0.0f, -3.0f })
    {
        delayLineRead (&r.line, shorter, t);
        for (int n = 0; n < 64; ++n)
            ASSERT_EQ (shorter[n], atMinimum[n]) << t << " " << n;
    }
    EXPECT_EQ (delayLineGlideRead (&r.line, 3.0f, 63), delayLineTap (&r.line, 65.0f, 63));

    // Nothing changes at the minimum or above.
    delayLineRead (&r.line, shorter, 66.0f);
    EXPECT_FLOAT_EQ (shorter[0], 256.0f + 0.0f - 64.0f);
}

TEST (DelayLine, FadedAndSwitchingReads)
{
    RampLine r (512);
    DelayTimeGate gate;
    delayTimeGateSettle (&gate, 100.0f);
    float out[64];
    delayLineReadFaded (&r.line, out, &gate);
    EXPECT_FLOAT_EQ (out[0], 512.0f - 99.0f + 1.0f); // sample 413

    gate.incoming = 300.0f;
    gate.fade = 0.25f;
    delayLineReadLongFaded (&r.line, out, &gate);
    for (int n : { 0, 40 }) // 0.25 * sample (413 + n) + 0.75 * sample (213 + n)
        EXPECT_FLOAT_EQ (out[n], 0.25f * (414.0f + n) + 0.75f * (214.0f + n)) << n;

    delayLineReadSwitching (&r.line, out, 100.0f, 300.0f);
    EXPECT_FLOAT_EQ (out[0], 414.0f);
    EXPECT_FLOAT_EQ (out[32], 0.5f * 446.0f + 0.5f * 246.0f);
    EXPECT_FLOAT_EQ (out[63], (63.0f / 64.0f) * 277.0f + (1.0f / 64.0f) * 477.0f);
}

TEST (DelayLine, PerSampleWritesMoveTheWatermarkBySamples)
{
    std::vector<float> buffer (capacity, 3.0f);
    DelayLine line;
    delayLineReset (&line, buffer.data(), capacity);
    for (int i = 1; i <= 10; ++i)
        delayLineWriteSample (&line, static_cast<float> (i));
    EXPECT_EQ (line.unwritten, capacity - 10);
    EXPECT_EQ (line.writeIndex, capacity - 11);
    EXPECT_FLOAT_EQ (delayLineTap (&line, 1.0f, 0), 10.0f); // the last value written
    EXPECT_FLOAT_EQ (delayLineTap (&line, 2.5f, 0), 0.5f * 9.0f + 0.5f * 8.0f);
    EXPECT_EQ (delayLineTap (&line, 11.0f, 0), 0.0f); // beyond what was written
}
