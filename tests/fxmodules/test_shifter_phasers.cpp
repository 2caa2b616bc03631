// Frequency shifter and phasers: the all-pass constants, the single-sideband split, the pan
// weights and oscillator alignment; the phasing chain's response, its coefficient range, the
// oscillators after reset and the synced phaser's division crossfade.

#include "DelayTestSupport.h"
#include "tools/fxmodules_host/LibraryHost.h"
#include "ModuleSignals.h"

#include "fxmodules/ModulationModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace fxtest;
using namespace fxlib;

namespace
{
// Checks a frequency shifter and three phasers through their descriptors, partly by reading state
// fields and partly by measuring processed frames. The scope object clears two global tables on
// entry and exit, and tests that need known oscillator rates fill the shift curve while it is
// alive. It is declared ahead of the host and instance, so it is destroyed after them. The signal
// tests use impulses, constants and sines whose result can be worked out by hand, such as a^14 for
// the first sample out of fourteen all-pass stages.
struct CurveScope
{
    CurveScope()
    {
        std::memset (frequencyShiftCurve, 0, sizeof (frequencyShiftCurve));
        std::memset (lfoRateTable, 0, sizeof (lfoRateTable));
    }
    ~CurveScope()
    {
        // Zeroes are left behind, not the earlier contents, so a test must not count on table
        // values set before this scope.
        std::memset (frequencyShiftCurve, 0, sizeof (frequencyShiftCurve));
        std::memset (lfoRateTable, 0, sizeof (lfoRateTable));
    }
};

/** Magnitude of one channel's content at `hz` over frames [from, to). */
double magnitudeAt (const std::vector<float>& frames, int channel, double hz, int from, int to)
{
    // Correlates the channel with a cosine and a sine and takes the length of the pair, so the
    // phase of the content does not matter. The range must not be empty, since its length is the
    // divisor.
    double re = 0.0, im = 0.0;
    for (int n = from; n < to; ++n)
    {
        const double w = twoPi * hz * n / 44100.0;
        re += frames[static_cast<size_t> (2 * n + channel)] * std::cos (w);
        im += frames[static_cast<size_t> (2 * n + channel)] * std::sin (w);
    }
    // The factor 2 over the frame count makes a steady sine of amplitude 0.5 read as about 0.5.
    return 2.0 * std::sqrt (re * re + im * im) / (to - from);
}
} // namespace

TEST (FrequencyShifter, AllpassCoefficientsAt44100)
{
    LibraryHost host;
    LibraryHost::Instance instance (frequencyShifterDescriptor);
    const auto& s = stateOf<FrequencyShifterState> (instance);
    const float inPhase[] = { 0.10229f, 0.664168f, 0.885577f, 0.96367f, 0.988912f, 0.997126f };
    const float quadrature[] = { 0.448085f, 0.801515f, 0.935162f, 0.979817f, 0.994077f, 0.999144f };
    // Both arrays hold six values and are indexed by the stage count, so they have to grow with
    // it.
    for (int k = 0; k < allpassChainStages; ++k)
    {
        EXPECT_NEAR (s.inPhaseCoefficients[k], inPhase[k], 2e-5f) << k;
        EXPECT_NEAR (s.quadratureCoefficients[k], quadrature[k], 2e-6f) << k;
    }
}

TEST (FrequencyShifter, DefaultPansPutAOnTheLeftAndBOnTheRight)
{
    LibraryHost host;
    LibraryHost::Instance instance (frequencyShifterDescriptor);
    const auto& s = stateOf<FrequencyShifterState> (instance);
    EXPECT_FLOAT_EQ (s.weightAL, 1.5f);
    // Compared exactly: at the default pans nothing of A may reach the right, nor of B the left.
    EXPECT_EQ (s.weightAR, 0.0f);
    EXPECT_EQ (s.weightBL, 0.0f);
    EXPECT_FLOAT_EQ (s.weightBR, 1.5f);
}

TEST (FrequencyShifter, ShiftIncrementsFromTheCurve)
{
    CurveScope curve;
    // Every entry gets a different value, so the increment reveals which entry was read: entry 256
    // holds 2.57 and entry 1024 holds 10.25.
    for (int i = 0; i < effectModuleCurveEntries; ++i)
        frequencyShiftCurve[i] = 0.01f * static_cast<float> (i + 1);
    LibraryHost host;
    LibraryHost::Instance instance (frequencyShifterDescriptor);
    const auto& s = stateOf<FrequencyShifterState> (instance);
    struct Case
    {
        int32_t frequency, async;
        float a, b;
    };
    // Halving F from 10 to 5 moves the entry from 1024 to 256, a quarter, so the lookup is not
    // linear in F. In the last case A advances by 2.57 * 0.0625 = 0.160625 and B by half of that.
    const Case cases[] = {
        { 0, 0, 0.01f * 0.0625f, 0.01f * 0.0625f },             // entry 0
        { 1000, 0, 10.25f * 0.0625f, 10.25f * 0.0625f },        // F = 10: entry 1024
        { -1000, 0, -10.25f * 0.0625f, -10.25f * 0.0625f },     // the same, reversed
        { 500, 1000, 2.57f * 0.0625f, 0.5f * 2.57f * 0.0625f }, // F = 5: entry 256; B detuned by half
    };
    for (const auto& c : cases)
    {
        // Both parameters are set in every case because the instance is shared, so no detune
        // carries over.
        setParameters (instance, { { shifterFrequency, c.frequency }, { shifterAsync, c.async } });
        EXPECT_NEAR (s.incrementA, c.a, 1e-6f) << c.frequency;
        EXPECT_NEAR (s.incrementB, c.b, 1e-6f) << c.frequency;
    }
}

TEST (FrequencyShifter, AsyncZeroKeepsTheOscillatorsAQuarterCycleApart)
{
    CurveScope curve;
    // A flat curve gives the same rate whichever entry is read: 0.03 * 0.0625 = 0.001875 cycles
    // per sample, about 3.6 cycles over 30 blocks of 64 frames, so the phases wrap during the run.
    for (float& v : frequencyShiftCurve)
        v = 0.03f;
    LibraryHost host;
    LibraryHost::Instance instance (frequencyShifterDescriptor);
    const auto& s = stateOf<FrequencyShifterState> (instance);
    auto frames = noiseFrames (30, 0.5f);
    processBlocks (instance, frames.data(), 30);
    // Adding 2 before the remainder keeps the difference positive once B has wrapped and A has
    // not: 0.15 - 0.9 + 2 = 1.25 gives 0.25.
    EXPECT_NEAR (std::fmod (s.phaseB - s.phaseA + 2.0f, 1.0f), 0.25f, 1e-4f);

    setParameters (instance, { { shifterAsync, 500 } });
    processBlocks (instance, frames.data(), 30);
    EXPECT_GT (std::fabs (std::fmod (s.phaseB - s.phaseA + 2.0f, 1.0f) - 0.25f), 0.01f);
    setParameters (instance, { { shifterAsync, 0 } }); // realigns at once
    // No block runs between the parameter change and these checks, so the update itself must set
    // both phases.
    EXPECT_EQ (s.phaseA, 0.0f);
    EXPECT_EQ (s.phaseB, 0.25f);
}

TEST (FrequencyShifter, SignalsAAndBCarryOppositeSidebands)
{
    CurveScope curve;
    // Entry 0 shifts by 100 Hz: 0.0625 x entry = 100 / 44100 cycles per sample.
    frequencyShiftCurve[0] = 100.0f / 44100.0f / 0.0625f;
    LibraryHost host;
    LibraryHost::Instance instance (frequencyShifterDescriptor);
    auto frames = sineFrames (200, 1000.0, 0.5f);
    processBlocks (instance, frames.data(), 200);
    // The first 40 blocks are skipped to let the filters settle. The remaining 10240 frames
    // resolve about 4.3 Hz, so 900, 1000 and 1100 Hz stay well apart.
    const int from = 64 * 40, to = 64 * 200;
    const double leftUp = magnitudeAt (frames, 0, 1100.0, from, to), leftDown = magnitudeAt (frames, 0, 900.0, from, to);
    const double rightUp = magnitudeAt (frames, 1, 1100.0, from, to), rightDown = magnitudeAt (frames, 1, 900.0, from, to);
    // One sideband dominates each side, and the two sides carry different ones.
    EXPECT_GT (std::max (leftUp, leftDown), 20.0 * std::min (leftUp, leftDown));
    EXPECT_GT (std::max (rightUp, rightDown), 20.0 * std::min (rightUp, rightDown));
    // Only requires the two sides to differ; which one carries the upper sideband is left open.
    EXPECT_NE (leftUp > leftDown, rightUp > rightDown);
    EXPECT_LT (magnitudeAt (frames, 0, 1000.0, from, to), 0.05 * std::max (leftUp, leftDown));
}

TEST (FrequencyShifter, PlaceholdersAreStoredWithoutEffect)
{
    LibraryHost host;
    LibraryHost::Instance plain (frequencyShifterDescriptor), touched (frequencyShifterDescriptor);
    // These indices must accept and return a value, yet the output has to match the untouched
    // instance sample for sample.
    for (int32_t i : { 3, 4, 7, 8, 11 })
    {
        EXPECT_EQ (frequencyShifterDescriptor.setParameter (touched.state, i, 42), 0);
        EXPECT_EQ (frequencyShifterDescriptor.getParameter (touched.state, i), 42);
    }
    const auto in = noiseFrames (10, 0.6f);
    EXPECT_EQ (run (plain, in), run (touched, in));
}

TEST (Phaser, CoefficientRange)
{
    // The oscillator value v maps to (v + 1) * 0.4 + 0.19, so -1, 0 and 1 give 0.19, 0.59 and
    // 0.99.
    EXPECT_FLOAT_EQ (phaserCoefficient (-1.0f), 0.19f);
    EXPECT_FLOAT_EQ (phaserCoefficient (1.0f), 0.99f);
    EXPECT_FLOAT_EQ (phaserCoefficient (0.0f), 0.59f);
}

TEST (Phaser, FullMixAddsThePhasedSignal)
{
    // Each stage passes DC unchanged and inverts the highest frequency, so fourteen stages give
    // P = x at both ends of the band: 0.707 x (x + P) = 1.414 x.
    CurveScope curve;
    LibraryHost host;
    LibraryHost::Instance dc (phaser2Descriptor), alternating (phaser2Descriptor);
    auto a = constantFrames (200, 1.0f, 1.0f);
    auto b = makeFrames (
        200, [] (int n) { return n % 2 == 0 ? 1.0f : -1.0f; }, [] (int n) { return n % 2 == 0 ? 1.0f : -1.0f; });
    processBlocks (dc, a.data(), 200);
    processBlocks (alternating, b.data(), 200);
    // Only the last frame is read, after 200 blocks have let the start-up transient die away. The
    // inversions cancel because the number of stages is even.
    EXPECT_NEAR (a[a.size() - 2], 1.414f, 1e-3f);
    EXPECT_NEAR (a[a.size() - 1], 1.414f, 1e-3f);
    EXPECT_NEAR (b[b.size() - 2], -1.414f, 1e-3f); // the last frame is odd: x = -1
    EXPECT_NEAR (b[b.size() - 1], -1.414f, 1e-3f);
}

TEST (Phaser, FirstBlockAfterResetUsesPointFiveNineLeftAndPointNineNineRight)
{
    // An impulse through fourteen stages of coefficient a gives a^14 as the first phased sample.
    for (const auto* d : { &phaser1Descriptor, &phaser2Descriptor })
    {
        SCOPED_TRACE (d->name);
        LibraryHost host;
        LibraryHost::Instance instance (*d);
        // Noise moves the oscillators and fills the stages first, so the checks below depend on
        // reset restoring both.
        auto warm = noiseFrames (10, 0.5f);
        processBlocks (instance, warm.data(), 10);
        d->reset (instance.state);
        const FreeLfo& left = d == &phaser1Descriptor ? stateOf<Phaser1State> (instance).lfoL : stateOf<Phaser2State> (instance).lfoL;
        const FreeLfo& right = d == &phaser1Descriptor ? stateOf<Phaser1State> (instance).lfoR : stateOf<Phaser2State> (instance).lfoR;
        // Read before the next block, since processing moves the oscillators on.
        EXPECT_FLOAT_EQ (phaserCoefficient (freeLfoValue (left)), 0.59f);
        EXPECT_FLOAT_EQ (phaserCoefficient (freeLfoValue (right)), 0.99f);
        // Phaser 1 also has band stages that follow its oscillators, so the bare a^14 formula is
        // checked on phaser 2 only.
        if (d == &phaser2Descriptor)
        {
            auto frames = impulse (1, 1.0f, 1.0f);
            processBlocks (instance, frames.data(), 1);
            EXPECT_NEAR (frames[0], 0.707 * (1.0 + std::pow (0.59, 14)), 1e-6);
            // 0.99^14 is about 0.8687, giving 1.3212, against 0.7074 on the left. Near 0.99 an
            // error in the coefficient grows about twelvefold in the power, hence the wider
            // tolerance.
            EXPECT_NEAR (frames[1], 0.707 * (1.0 + std::pow (0.99, 14)), 1e-5);
        }
    }
}

TEST (Phaser, BandStagesFollowTheOscillatorInPhaserOne)
{
    LibraryHost host;
    LibraryHost::Instance instance (phaser1Descriptor);
    auto frames = noiseFrames (1, 0.5f);
    processBlocks (instance, frames.data(), 1);
    const auto& s = stateOf<Phaser1State> (instance);
    // Left sine 0: halfway; right sine 1: the bottom of 0.19 .. 0.534.
    EXPECT_NEAR (s.bandL.cutoff, 0.19f + 0.5f * 0.34409979f * 1.0f, 1e-6f);
    // The cutoff falls as the sine rises: sine 0 gives 0.19 + 0.172 = 0.362, sine 1 gives 0.19.
    EXPECT_NEAR (s.bandR.cutoff, 0.19f, 1e-6f);
    // A cleared flag after one block shows that the stage has run, unlike the limits of phaser 2.
    EXPECT_EQ (s.bandL.dirty, 0);
}

TEST (Phaser, PhaserTwoKeepsItsBandLimitsOutsideTheSignal)
{
    LibraryHost host;
    LibraryHost::Instance instance (phaser2Descriptor);
    const auto& s = stateOf<Phaser2State> (instance);
    // Cutoffs are stored as a position from 0 to 1 on a logarithmic scale from 0.02 Hz to 22050
    // Hz: 40 Hz lies at about 0.546 and 12000 Hz at about 0.956.
    const double span = std::log (22050.0 / 0.02);
    EXPECT_NEAR (s.highpassL.cutoff, std::log (40.0 / 0.02) / span, 1e-6);
    EXPECT_NEAR (s.lowpassR.cutoff, std::log (12000.0 / 0.02) / span, 1e-6);
    auto frames = noiseFrames (4, 0.5f);
    processBlocks (instance, frames.data(), 4);
    EXPECT_EQ (s.highpassL.dirty, 1); // never run
    EXPECT_EQ (s.lowpassR.dirty, 1);
}

TEST (PhaserSync, NewRateFadesWithTheSameWeightsOnBothChannels)
{
    LibraryHost host;
    LibraryHost::Instance instance (phaserSyncDescriptor);
    auto& s = stateOf<PhaserSyncState> (instance);
    // Clears the phases of all divisions, so only the two set below differ from zero.
    std::memset (instance.sync, 0, sizeof (SyncBlock));
    instance.sync->syncPhase[9] = 0.25f;  // triangle 1024/1025 left, 4/1025 right (+0.25)
    instance.sync->syncPhase[11] = 0.75f; // triangle -1020/1025 left, 0 right
    setParameters (instance, { { phaserRate, 11 } });

    std::vector<float> frames (128);
    for (int block = 1; block <= 51; ++block)
    {
        // Processing works in place, so the buffer holds the previous output and must be silenced
        // before each block.
        std::fill (frames.begin(), frames.end(), 0.0f);
        if (block == 51)
        {
            // Emptying the stages just before the impulse makes the first output depend on this
            // block's coefficients alone.
            std::memset (&s.chainL, 0, sizeof (s.chainL));
            std::memset (&s.chainR, 0, sizeof (s.chainR));
            frames[0] = 1.0f;
            frames[1] = 1.0f;
        }
        phaserSyncDescriptor.process (instance.state, nullptr, frames.data(), nullptr);
    }
    // Block 51 weighs both divisions by 0.5.
    EXPECT_NEAR (s.lfo.fade, 0.5f, 1e-5f);
    // Both sides come to 2 / 1025, about 0.00195, so a is about 0.5908 on each. Division 9 alone
    // would put the left near 0.99, so a fade stuck at either end would miss the expected value.
    const double left = 0.5 * (-1020.0 / 1025.0) + 0.5 * (1024.0 / 1025.0);
    const double right = 0.5 * 0.0 + 0.5 * (4.0 / 1025.0);
    const double aL = (left + 1.0) * 0.4 + 0.19, aR = (right + 1.0) * 0.4 + 0.19;
    EXPECT_NEAR (frames[0], 0.707 * (1.0 + std::pow (aL, 14)), 1e-5);
    EXPECT_NEAR (frames[1], 0.707 * (1.0 + std::pow (aR, 14)), 1e-5);
}
