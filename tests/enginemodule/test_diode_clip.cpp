/*
 * Drives the stereo clipper and its smoothed filter sections through their public calls and
 * compares the results with closed-form values or with a second run. The clipper tests share a
 * fixture that owns the context and the effect: parameters are set, prepare hands the context
 * over, then process runs on whole buffers and the outputs and flags are inspected. Calling
 * prepare again restarts the effect, which is what lets two runs be compared sample for sample.
 * The filter tests need no context and go through reset, setSmooth, design and process in that
 * order.
 */
#include "enginemodule/DiodeClip.h"
#include "enginemodule/EffectParameterTypes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

using namespace Zel::Y7M;

//==============================================================================
// Counts heap allocations made while a test holds the window open, to prove that processing
// never allocates.
#include "support/AllocationCounter.h"

//==============================================================================
namespace
{
constexpr double pi = 3.14159265358979323846;

struct StereoBlock
{
    explicit StereoBlock (size_t n, float value = 0.0f) : left (n, value), right (n, value) {}

    // The channel pointers are refreshed on every call, because a copied block would otherwise
    // still point into the vectors of the block it was copied from.
    float** pointers()
    {
        channels[0] = left.data();
        channels[1] = right.data();
        return channels;
    }

    std::vector<float> left, right;
    float* channels[2] {};
};

// Both channels get the same samples, so any left/right difference in an output comes from the
// code under test. A non-zero start continues the phase of an earlier block.
StereoBlock sine (size_t n, double hz, double rate, float amplitude, size_t start = 0)
{
    StereoBlock block (n);
    for (size_t i = 0; i < n; ++i)
        block.left[i] = block.right[i] = amplitude * (float) std::sin (2.0 * pi * hz * (double) (start + i) / rate);
    return block;
}

class DiodeClipTest : public ::testing::Test
{
protected:
    // The rate and block size must be in the context before setContext, since the tests read
    // rate-dependent values straight afterwards. Tests also call this between runs to start again
    // from the same state.
    void prepare (float rate, int32_t blockSize)
    {
        context.setSampleRate (&rate);
        context.maxBlockSize = blockSize;
        clipper.setContext (&context);
    }

    // Runs a sine through the clipper in blocks; returns the output.
    StereoBlock run (size_t total, size_t blockSize, float amplitude = 0.5f)
    {
        StereoBlock input = sine (total, 1000.0, context.sampleRate, amplitude);
        StereoBlock output (total);
        for (size_t done = 0; done < total; done += blockSize)
        {
            uint32_t flags = 0;
            // The pointers stay at the start of the buffers and the last argument is the offset at
            // which the block begins. The final block may be short: 1000 samples in blocks of 65
            // end with one of 25.
            clipper.process (input.pointers(), output.pointers(), (int32_t) std::min (blockSize, total - done), &flags, (int32_t) done);
        }
        return output;
    }

    ProcessingContext context;
    // Declared after the context because it takes its address: members are built in this order and
    // destroyed in reverse, so the context outlives the clipper.
    DiodeClip clipper { 3, &context };
};
} // namespace

TEST_F (DiodeClipTest, TableAndDefaults)
{
    EXPECT_EQ (clipper.getParameterCount (true), 8);
    EXPECT_EQ (clipper.getParameterCount (false), 8);

    const char* keys[] = { "InHP", "EnvRate", "OutHP", "OutLP", "Wide", "Solo", "Oversampling", "Level" };
    const char* names[] = { "Input HP", "Env Speed", "Output HP", "Output LP", "Wide", "Solo", "Oversampling", "Level" };
    const float defaults[] = { 0.5f, 0.5f, 0.33333f, 0.4545f, 0.0f, 0.0f, 1.0f, 0.5f };

    for (int32_t i = 0; i < 8; ++i)
    {
        const ParameterInfo* info = clipper.getParameterInfo (i);
        ASSERT_NE (info, nullptr);
        EXPECT_EQ (info->index, i);
        EXPECT_STREQ (info->key, keys[i]);
        EXPECT_STREQ (info->displayName, names[i]);
        EXPECT_EQ (info->kind, 0);
        EXPECT_EQ (info->description, nullptr);
        EXPECT_EQ (clipper.getParameter (i), defaults[i]);
    }

    char text[64];
    clipper.getParameterInfo (0)->type->formatValueWithUnit (text, sizeof (text), 0.5f);
    EXPECT_STREQ (text, "500 Hz");
    clipper.getParameterInfo (3)->type->formatValueWithUnit (text, sizeof (text), 0.4545f);
    EXPECT_STREQ (text, "6000 Hz");
    clipper.getParameterInfo (7)->type->formatValueWithUnit (text, sizeof (text), 0.0f);
    EXPECT_STREQ (text, "-Inf dB");
    EXPECT_EQ (clipper.getParameterInfo (7)->type->getFlags(), 0);
    EXPECT_EQ (clipper.getParameterInfo (4)->type, &EffectTypes::onOff);
    EXPECT_EQ (clipper.getParameterInfo (1)->type, &EffectTypes::percent);
    EXPECT_FLOAT_EQ (DiodeClipTypes::quantiseLsb.toValue (0.5f), 0.12575f);
}

TEST_F (DiodeClipTest, PreparationAt44100)
{
    prepare (44100.0f, 512);

    EXPECT_EQ (clipper.getTailLength(), 44100);
    EXPECT_EQ (clipper.getRatePeriod(), 32);
    EXPECT_NEAR (clipper.getMaxHoldRate(), 100.227f, 1e-3f);
    EXPECT_FLOAT_EQ (clipper.getGainTarget(), 2.5f);
    // exp(6) is about 403.4, and divided by 44100 gives 0.009148, so the expected one-pole
    // coefficient is about 0.009106.
    EXPECT_NEAR (clipper.getEnvelopeCoefficient(), 1.0 - std::exp (-std::exp (6.0) / 44100.0), 1e-7);

    const auto& svf = clipper.getOversampler();
    EXPECT_FLOAT_EQ (svf.g, 1.0908152f);
    EXPECT_FLOAT_EQ (svf.g2, 1.0020454f);
    EXPECT_FLOAT_EQ (svf.k, 1.0739810f);
    EXPECT_EQ (svf.g3, 1.0f);
    EXPECT_EQ (svf.getMode(), 0);

    // One sample is processed before the hold rate is read. 44100 lies below the 50 kHz limit, so
    // the rate must be exactly 1 and not 44100 / 50000 = 0.882.
    run (1, 1);
    EXPECT_EQ (clipper.getHoldRate(), 1.0f);
}

TEST_F (DiodeClipTest, InputHighPassIsASecondOrderSectionWithQ09)
{
    prepare (44100.0f, 512);

    // The textbook high-pass at 500 Hz with Q 1/1.111 (about 0.9), in the sign convention of the section.
    const double w0 = pi * 1000.0 / 44100.0;
    const double alpha = std::sin (w0) * 1.111 / 2.0;
    const double a0 = 1.0 + alpha;

    const auto& section = clipper.getInputHighPass2().getCurrent();
    EXPECT_TRUE (clipper.getInputHighPass2().isActive());
    EXPECT_NEAR (section.b0, (1.0 + std::cos (w0)) / 2.0 / a0, 1e-6);
    EXPECT_NEAR (section.b1, -(1.0 + std::cos (w0)) / a0, 1e-6);
    EXPECT_NEAR (section.b2, (1.0 + std::cos (w0)) / 2.0 / a0, 1e-6);
    // The feedback terms have the opposite sign to the textbook form, because the section adds
    // them to its output instead of subtracting them.
    EXPECT_NEAR (section.a1, 2.0 * std::cos (w0) / a0, 1e-6);
    EXPECT_NEAR (section.a2, -(1.0 - alpha) / a0, 1e-6);
}

TEST_F (DiodeClipTest, RateChangesRederiveTheTiming)
{
    prepare (96000.0f, 256);
    EXPECT_EQ (clipper.getTailLength(), 96000);
    // The period follows the rate: 32 * 96000 / 44100 is about 69.7, against the 70 expected here.
    EXPECT_EQ (clipper.getRatePeriod(), 70);
    run (1, 1);
    // Above 50 kHz samples are held for rate / 50000 samples.
    EXPECT_NEAR (clipper.getHoldRate(), 96000.0f / 50000.0f, 1e-4f);
}

TEST_F (DiodeClipTest, ZeroLevelPassesTheDryInputExactly)
{
    // Set before prepare so that the first block already runs at zero level; the exact comparison
    // below would fail if any wet signal were mixed in.
    clipper.setParameter (DiodeClip::levelParameter, 0.0f);
    prepare (44100.0f, 256);

    StereoBlock input = sine (1000, 440.0, 44100.0, 0.8f);
    StereoBlock output (1000);
    uint32_t flags = 0;
    clipper.process (input.pointers(), output.pointers(), 256, &flags, 0);
    // This call continues at offset 256 and is longer than the prepared block size, so the dry
    // path is also checked across internal splits (256 + 256 + 232).
    clipper.process (input.pointers(), output.pointers(), 744, &flags, 256);
    EXPECT_EQ (output.left, input.left);
    EXPECT_EQ (output.right, input.right);
}

TEST_F (DiodeClipTest, SoloRemovesTheDrySignalAndWideInvertsTheWetRight)
{
    clipper.setParameter (DiodeClip::soloParameter, 1.0f);
    prepare (44100.0f, 512);

    StereoBlock plain = run (4096, 512);
    EXPECT_EQ (plain.left, plain.right);
    double energy = 0.0;
    for (float s : plain.left)
    {
        ASSERT_TRUE (std::isfinite (s));
        energy += (double) s * s;
    }
    // Guards against a silent output passing the checks above: over 4096 samples this asks for an
    // RMS level of only about 0.016.
    EXPECT_GT (energy, 1.0);

    clipper.setParameter (DiodeClip::wideParameter, 1.0f);
    prepare (44100.0f, 512);
    StereoBlock wide = run (4096, 512);
    for (size_t i = 0; i < wide.left.size(); ++i)
        ASSERT_EQ (wide.right[i], -wide.left[i]) << i;
    // Holds exactly because prepare restarted the effect and Wide leaves the left channel alone.
    EXPECT_EQ (wide.left, plain.left);

    // With Solo on, silence in gives (almost) silence out.
    prepare (44100.0f, 512);
    StereoBlock zeros = run (2048, 512, 0.0f);
    for (float s : zeros.left)
        ASSERT_LT (std::fabs (s), 1e-5f);
}

TEST_F (DiodeClipTest, OversamplingChangesTheRendering)
{
    clipper.setParameter (DiodeClip::soloParameter, 1.0f);
    prepare (44100.0f, 512);
    StereoBlock smooth = run (4096, 512);

    clipper.setParameter (DiodeClip::oversamplingParameter, 0.0f);
    prepare (44100.0f, 512);
    StereoBlock hard = run (4096, 512);

    EXPECT_NE (smooth.left, hard.left);
    for (size_t i = 0; i < hard.left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (hard.left[i]));
        // The limit is 20 times the input amplitude, so it catches a filter that runs away and not
        // small level differences.
        ASSERT_LT (std::fabs (hard.left[i]), 10.0f);
        ASSERT_LT (std::fabs (smooth.left[i]), 10.0f);
    }
}

TEST_F (DiodeClipTest, SilenceLongerThanTheTailStopsWritingUntilSoundReturns)
{
    prepare (44100.0f, 512);
    StereoBlock input = sine (512, 1000.0, 44100.0, 0.5f);
    StereoBlock silence (512);
    StereoBlock output (512);

    // Bit 1 of the flags tells the clipper that the input is silent, and bit 2 is how it reports
    // that the output is silent.
    uint32_t flags = 0;
    clipper.process (input.pointers(), output.pointers(), 512, &flags, 0);
    EXPECT_EQ (flags & 2u, 0u);

    int silentSamples = 0;
    for (;;)
    {
        // The marker is written again before every call, so a block that was processed can be told
        // from one that was left untouched.
        std::fill (output.left.begin(), output.left.end(), 123.0f);
        flags = 1;
        clipper.process (silence.pointers(), output.pointers(), 512, &flags, 0);
        if ((flags & 2u) != 0)
            break;
        silentSamples += 512;
        ASSERT_NE (output.left[0], 123.0f);
        // Ends the loop if the clipper fails to report silence.
        ASSERT_LT (silentSamples, 50000);
    }

    // The tail ran for a full second, and the outputs are left alone once it has run out.
    EXPECT_GE (silentSamples, 44100);
    // Only multiples of 512 can occur, and the one inside this range is 87 * 512 = 44544, the
    // first to cover 44100 samples.
    EXPECT_LT (silentSamples, 44100 + 512);
    EXPECT_EQ (output.left[0], 123.0f);
    EXPECT_EQ (flags & 1u, 1u);

    // With the tail already used up, a further silent block must leave both bits set.
    flags = 3;
    clipper.process (silence.pointers(), output.pointers(), 512, &flags, 0);
    EXPECT_EQ (flags, 3u);

    // A stale output-silent bit must be cleared once sound returns, and writing must resume in
    // that same block.
    flags = 2;
    clipper.process (input.pointers(), output.pointers(), 512, &flags, 0);
    EXPECT_EQ (flags, 0u);
    EXPECT_NE (output.left[0], 123.0f);
}

TEST_F (DiodeClipTest, LongCallsAreSplitAtThePreparedBlockSize)
{
    clipper.setParameter (DiodeClip::soloParameter, 1.0f);
    prepare (44100.0f, 64);
    // One call of 1000 samples has to be split into 15 blocks of 64 and one of 40.
    StereoBlock whole = run (1000, 1000);

    prepare (44100.0f, 64);
    // Calls of 65 split into 64 + 1, which puts the block boundaries elsewhere; equal output shows
    // that the result does not depend on them.
    StereoBlock chunks = run (1000, 65);
    EXPECT_EQ (whole.left, chunks.left);
    EXPECT_EQ (whole.right, chunks.right);
}

TEST_F (DiodeClipTest, ParameterChangesGlideFromTheFollowingBlock)
{
    prepare (44100.0f, 256);
    StereoBlock block = sine (256, 1000.0, 44100.0, 0.5f);
    StereoBlock output (256);
    uint32_t flags = 0;

    clipper.process (block.pointers(), output.pointers(), 256, &flags, 0);
    const SmoothedBiquad& lowPass = clipper.getOutputLowPass();
    const float before = lowPass.getCurrent().b0;

    clipper.setParameter (DiodeClip::outputLowPassParameter, 1.0f);
    // Setting the parameter alone must not touch the running coefficients.
    EXPECT_EQ (lowPass.getCurrent().b0, before);

    // The block after the change still runs on the old design; the glide starts after it.
    clipper.process (block.pointers(), output.pointers(), 256, &flags, 0);
    EXPECT_EQ (lowPass.getCurrent().b0, before);
    EXPECT_TRUE (lowPass.isGliding());

    clipper.process (block.pointers(), output.pointers(), 256, &flags, 0);
    const float during = lowPass.getCurrent().b0;
    EXPECT_NE (during, before);
    // One block of 256 samples is well short of the glide of about 882, so the value must lie on
    // neither end.
    EXPECT_NE (during, lowPass.getTarget().b0);

    // About 20 ms (ln 6 / rate samples) later the glide has ended on the new design.
    const int glideSamples = (int) std::ceil (std::log (6.0) / lowPass.getGlideRate());
    EXPECT_NEAR (glideSamples, 0.02 * 44100.0, 0.001 * 44100.0);
    // Starts at 256 because one gliding block has already run. With 882 samples this makes four
    // more calls, 1280 gliding samples in total.
    for (int done = 256; done < glideSamples + 256; done += 256)
        clipper.process (block.pointers(), output.pointers(), 256, &flags, 0);

    EXPECT_FALSE (lowPass.isGliding());
    EXPECT_EQ (lowPass.getCurrent().b0, lowPass.getTarget().b0);
}

TEST_F (DiodeClipTest, ProcessingAndParameterChangesDoNotAllocate)
{
    prepare (44100.0f, 512);
    StereoBlock input = sine (512, 1000.0, 44100.0, 0.5f);
    StereoBlock output (512);

    // Opened after the buffers are built, since their vectors allocate.
    const testsupport::AllocationCounter window (testsupport::AllocationCounter::Scope::anyThread);
    for (int block = 0; block < 50; ++block)
    {
        // Every tenth block is flagged as silent input, so that handling is covered by the count
        // too.
        uint32_t flags = block % 10 == 9 ? 1u : 0u;
        // The index cycles through the eight parameters and the value through 0, 0.4 and 0.8. As 8
        // and 3 share no factor, 24 blocks cover every pairing.
        clipper.setParameter (block % 8, (float) (block % 3) * 0.4f);
        clipper.process (input.pointers(), output.pointers(), 512, &flags, 0);
    }
    EXPECT_EQ (window.count(), 0);
}

//==============================================================================
TEST (SmoothedBiquad, SectionsHaveTheirExpectedGains)
{
    // Steady-state gain at DC of each design, driven by a constant input.
    const auto dcGain = [] (int type, float gainDb)
    {
        SmoothedBiquad section;
        section.reset (44100.0f);
        // Smoothing is off so that the design applies at once and no glide mixes into the measured
        // gain.
        section.setSmooth (false);
        section.design (0.1f, 1.414f, gainDb, type, true);
        std::vector<float> left (20000, 1.0f), right (20000, 1.0f);
        section.process (left.data(), right.data(), (int32_t) left.size());
        EXPECT_EQ (left.back(), right.back());
        // Processing is in place, and after 20000 samples the start-up transient has died away, so
        // the last sample is the gain itself.
        return left.back();
    };

    EXPECT_NEAR (dcGain (SmoothedBiquad::lowPass1, 0.0f), 1.0f, 1e-5f);
    EXPECT_NEAR (dcGain (SmoothedBiquad::highPass1, 0.0f), 0.0f, 1e-5f);
    EXPECT_NEAR (dcGain (SmoothedBiquad::lowPass2, 0.0f), 1.0f, 1e-5f);
    EXPECT_NEAR (dcGain (SmoothedBiquad::highPass2, 0.0f), 0.0f, 1e-5f);
    EXPECT_NEAR (dcGain (SmoothedBiquad::peaking, 6.0f), 1.0f, 1e-4f);
    // 6 dB is a factor of about 1.995. A low shelf applies it at DC, whereas the peaking and
    // high-shelf designs must leave DC at 1.
    EXPECT_NEAR (dcGain (SmoothedBiquad::lowShelf, 6.0f), std::pow (10.0f, 6.0f / 20.0f), 1e-3f);
    EXPECT_NEAR (dcGain (SmoothedBiquad::highShelf, 6.0f), 1.0f, 1e-3f);
}

TEST (SmoothedBiquad, PeakingBoostsAtItsCentre)
{
    SmoothedBiquad section;
    section.reset (44100.0f);
    section.setSmooth (false);
    // Frequencies are given as a fraction of half the sample rate, so 2000 Hz becomes about
    // 0.0907.
    const float f = 2.0f * 2000.0f / 44100.0f;
    section.design (f, 0.5f, 12.0f, SmoothedBiquad::peaking, true);

    StereoBlock input = sine (44100, 2000.0, 44100.0, 0.1f);
    section.process (input.left.data(), input.right.data(), 44100);
    float peak = 0.0f;
    // The first half second is skipped so that the filter's onset does not count towards the peak.
    for (size_t i = 22050; i < input.left.size(); ++i)
        peak = std::max (peak, std::fabs (input.left[i]));
    // 12 dB is a factor of about 3.98, which takes the 0.1 input to roughly 0.398.
    EXPECT_NEAR (peak, 0.1f * std::pow (10.0f, 12.0f / 20.0f), 0.01f);
}

TEST (SmoothedBiquad, InactiveDesignsPassTheSignalUnchanged)
{
    // The value 42 stands for an unknown type, which must behave like none.
    for (int type : { (int) SmoothedBiquad::peaking, (int) SmoothedBiquad::lowShelf, (int) SmoothedBiquad::none, 42 })
    {
        SmoothedBiquad section;
        section.reset (48000.0f);
        section.setSmooth (false);
        section.design (0.2f, 1.0f, 0.05f, type, true); // |gain| < 0.1 dB counts as no gain
        EXPECT_FALSE (section.isActive()) << type;

        StereoBlock block = sine (64, 1000.0, 48000.0, 0.5f);
        // The original is kept because process overwrites its buffers.
        const StereoBlock copy = block;
        section.process (block.left.data(), block.right.data(), 64);
        EXPECT_EQ (block.left, copy.left) << type;
    }

    // An inactive section keeps its poles and cancels them, so its response is exact while gliding.
    SmoothedBiquad section;
    section.reset (44100.0f);
    section.setSmooth (false);
    section.design (0.3f, 1.0f, 0.0f, SmoothedBiquad::lowPass2, false);
    EXPECT_FALSE (section.isActive());
    EXPECT_EQ (section.getCurrent().b0, 1.0f);
    // As feedback is added, b1 = -a1 and b2 = -a2 make numerator and denominator equal, so the
    // response is 1 although the poles remain.
    EXPECT_EQ (section.getCurrent().b1, -section.getCurrent().a1);
    EXPECT_EQ (section.getCurrent().b2, -section.getCurrent().a2);
    EXPECT_NE (section.getCurrent().a1, 0.0f);
}

TEST (SmoothedBiquad, TinyStatesAreFlushedToZero)
{
    SmoothedBiquad section;
    section.reset (44100.0f);
    section.setSmooth (false);
    section.design (0.01f, 1.414f, 0.0f, SmoothedBiquad::lowPass2, true);

    // Without the flush the states would carry the impulse into the next block.
    std::vector<float> left (16, 0.0f), right (16, 0.0f);
    // Far above the smallest normal float, so the impulse itself is representable, yet small
    // enough for the states it leaves to be flushed.
    left[0] = right[0] = 1e-20f;
    section.process (left.data(), right.data(), 16);
    // The flush applies to the stored states; the output of the current block still carries the
    // impulse.
    EXPECT_NE (left[0], 0.0f);

    // The new input is pure zero, so any non-zero output could come only from states kept from the
    // previous call.
    std::vector<float> nextLeft (16, 0.0f), nextRight (16, 0.0f);
    section.process (nextLeft.data(), nextRight.data(), 16);
    for (float s : nextLeft)
        EXPECT_EQ (s, 0.0f);
}
