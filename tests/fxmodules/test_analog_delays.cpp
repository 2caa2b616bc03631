// "Delay Analog" and "Delay Analog Sync", the filtered delays "Delay HP" and "Delay LP", and
// "Delay Multi-Tap" and "Delay Ping Pong".

#include "DelayTestSupport.h"

#include "fxmodules/FilterSlotSetup.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fxtest;
using namespace fxlib;

// Mix 100 leaves only the delayed signal in the output, so any sound before the delay time would
// have to come from an unwritten part of the line.
TEST (AnalogDelays, SilentUntilTheDelayTimeHasBeenWritten)
{
    LibraryHost host;
    {
        LibraryHost::Instance instance (delayAnalogDescriptor);
        instance.descriptor.setParameter (instance.state, delayAnalogMix, 100);
        // 80 blocks are 5120 frames, enough to reach past the default delay of 4410 samples.
        auto frames = impulse (80, 0.5f, 0.5f);
        instance.process (frames);
        EXPECT_EQ (peak (frames, 0, 4410), 0.0f); // 100 ms: 4410 samples, read sample by sample
        EXPECT_GT (peak (frames, 4410, 4420), 0.0f);
    }
    {
        LibraryHost::Instance instance (delayAnalogSyncDescriptor);
        instance.descriptor.setParameter (instance.state, delayAnalogMix, 100);
        instance.descriptor.setParameter (instance.state, delayAnalogRamp, 100);
        // The length has to be in the sync block before the snap; otherwise the delay time would
        // still be gliding towards 20000 when the impulse arrives, and the echo would start on
        // another frame.
        writeSyncLength (instance, 20000.0f);
        instance.descriptor.snapToTargets (instance.state);
        auto frames = impulse (330, 0.5f, 0.5f);
        processAtLength (instance, frames.data(), 330, 20000.0f);
        EXPECT_EQ (peak (frames, 0, 19999), 0.0f); // block read at 20000: weight on the sample 19999 back
        EXPECT_GT (peak (frames, 19999, 20010), 0.0f);
    }
}

// Reads the mapped targets directly, without running a block. The Sync module has a fourth
// parameter, the ramp, hence the count of 4 against 3.
TEST (AnalogDelays, Targets)
{
    LibraryHost host;
    LibraryHost::Instance analog (delayAnalogDescriptor);
    LibraryHost::Instance sync (delayAnalogSyncDescriptor);
    analog.descriptor.setParameter (analog.state, delayAnalogFeedback, 100);
    sync.descriptor.setParameter (sync.state, delayAnalogFeedback, 100);
    // Loop factors: 0.99 * 1.2 = 1.188 in "Delay Analog" (the 1.2 is applied per block), 1.4 in the Sync one.
    EXPECT_FLOAT_EQ (parametersOf<DelayAnalogState> (analog, 3).target[delayAnalogFeedback] * 1.2f, 1.188f);
    EXPECT_FLOAT_EQ (parametersOf<DelayAnalogSyncState> (sync, 4).target[delayAnalogFeedback], 1.4f);
    // The ramp target is the share of the remaining distance kept per sample. Setting 0 closes
    // 0.000005 of it each sample and setting 100 closes 0.000105, so a higher setting glides about
    // 21 times faster.
    sync.descriptor.setParameter (sync.state, delayAnalogRamp, 0);
    EXPECT_FLOAT_EQ (parametersOf<DelayAnalogSyncState> (sync, 4).target[delayAnalogRamp], 0.999995f);
    sync.descriptor.setParameter (sync.state, delayAnalogRamp, 100);
    EXPECT_FLOAT_EQ (parametersOf<DelayAnalogSyncState> (sync, 4).target[delayAnalogRamp], 0.999895f);
    // Nothing has set the time here, so this is the default of 100 ms: 100 * 44.1 = 4410 samples.
    EXPECT_FLOAT_EQ (parametersOf<DelayAnalogState> (analog, 3).target[delayAnalogTime], 4410.0f);
}

// Compares an instance whose division length changes with two references that run at the old and
// the new length throughout. The 10 ms threshold is 441 samples, so a change of 220.5 must jump
// and one of 882 must crossfade.
TEST (AnalogDelays, SyncJumpsOnSmallTempoChangesAndCrossfadesLargeOnesOverOneBlock)
{
    LibraryHost host;
    const float before = 20000.0f;
    struct Case
    {
        float after;
        bool crossfade;
    };
    // 5 ms and 20 ms at 44.1 kHz; the threshold is 10 ms.
    for (const Case c : { Case { before + 220.5f, false }, { before + 882.0f, true } })
    {
        SCOPED_TRACE (c.after);
        // Without feedback all three lines hold the same (filtered) input; the output is the tap.
        LibraryHost::Instance changing (delayAnalogSyncDescriptor), atOld (delayAnalogSyncDescriptor), atNew (delayAnalogSyncDescriptor);
        for (auto* i : { &changing, &atOld, &atNew })
        {
            i->descriptor.setParameter (i->state, delayAnalogMix, 100);
            i->descriptor.setParameter (i->state, delayAnalogFeedback, 0);
            i->descriptor.setParameter (i->state, delayAnalogRamp, 100);
            // Each reference is snapped to its own length, so neither glides during the
            // comparison.
            writeSyncLength (*i, i == &atNew ? c.after : before);
            i->descriptor.snapToTargets (i->state);
        }
        // 400 blocks are 25600 frames, more than the longest delay of 20882, so both taps read
        // noise rather than the empty line when the length changes. One extra block of input is
        // kept for the change itself.
        const int blocks = 400;
        auto input = noise (blocks + 1, 0.3f);
        std::vector<float> a (input), b (input), n (input);
        processAtLength (changing, a.data(), blocks, before);
        processAtLength (atOld, b.data(), blocks, before);
        processAtLength (atNew, n.data(), blocks, c.after);
        const size_t last = static_cast<size_t> (blocks * blockFloats);
        processAtLength (changing, a.data() + last, 1, c.after);
        processAtLength (atOld, b.data() + last, 1, before);
        processAtLength (atNew, n.data() + last, 1, c.after);
        for (int f = 0; f < 64; ++f)
        {
            const size_t i = last + static_cast<size_t> (2 * f);
            // The new tap's weight rises from 0 at frame 0 through 0.5 at frame 32 to 63/64 at
            // frame 63, so the fade fills exactly one block. Without a crossfade the whole block
            // must already match the new length.
            const float w = static_cast<float> (f) / 64.0f;
            const float expected = c.crossfade ? w * n[i] + (1.0f - w) * b[i] : n[i];
            ASSERT_NEAR (a[i], expected, 1e-6f) << f;
        }
        // In both cases the stored time has landed on the new length after that one block, with no
        // glide left over.
        EXPECT_EQ (parametersOf<DelayAnalogSyncState> (changing, 4).smoothed[delayAnalogTime], c.after);
    }
}

// Checks one block of each glide against its closed form: target minus the starting distance times
// the pole to the power 64, one step per sample.
TEST (AnalogDelays, GlidesFollowRampAndSampleSmoothing)
{
    LibraryHost host;
    LibraryHost::Instance sync (delayAnalogSyncDescriptor);
    sync.descriptor.setParameter (sync.state, delayAnalogRamp, 0);
    writeSyncLength (sync, 20000.0f);
    sync.descriptor.snapToTargets (sync.state);
    std::vector<float> frames (blockFloats, 0.0f);
    processAtLength (sync, frames.data(), 1, 21000.0f);
    // After 64 samples only about 0.32 of the 1000 samples has been covered, so the expected time
    // is near 20000.32. The tolerance of 0.1 still tells this from no movement.
    EXPECT_NEAR (parametersOf<DelayAnalogSyncState> (sync, 4).smoothed[delayAnalogTime],
                 21000.0 - 1000.0 * std::pow (0.9999949932098389, 64.0), 0.1); // float steps of 0.002 near 20000

    // The smoothing factor is a global shared by the modules, so it is saved here and put back at
    // the end to keep later tests unaffected.
    const float savedSmoothing = effectModuleSampleSmoothing;
    effectModuleSampleSmoothing = 0.99f;
    LibraryHost::Instance analog (delayAnalogDescriptor);
    analog.descriptor.setParameter (analog.state, delayAnalogTime, 200);
    processBlocks (analog, frames.data(), 1);
    // 0.99^64 is about 0.526, so from 4410 towards 8820 the time should have reached about 6502.
    EXPECT_NEAR (parametersOf<DelayAnalogState> (analog, 3).smoothed[delayAnalogTime], 8820.0 - 4410.0 * std::pow (0.99, 64.0), 0.05);
    effectModuleSampleSmoothing = savedSmoothing;
}

//==============================================================================
namespace
{
/** Largest magnitude the left line holds for frames from..to - 1 (frame i sits at capacity - 1 - i). */
float linePeak (const DelayFilteredState& s, int from, int to)
{
    float m = 0.0f;
    // `to` must not exceed delayLineShortCapacity, or the index below falls under 0. Frames count
    // from the instance's first processed frame.
    for (int i = from; i < to; ++i)
        m = std::fmax (m, std::fabs (s.bufferL[delayLineShortCapacity - 1 - i]));
    return m;
}

// A plain function pointer cannot carry state, so the counter and the replaced function live at
// file level. The test must fill realCoefficients before it installs countingCoefficients.
int coefficientCalls = 0;
FilterCoefficientFunction realCoefficients = nullptr;

void countingCoefficients (FilterSlot* slot)
{
    ++coefficientCalls;
    realCoefficients (slot);
}
} // namespace

// Looks inside the delay line, because the first echo sounds whether or not anything is fed back.
TEST (FilteredDelays, HighpassResonanceTakesFeedbackAway)
{
    LibraryHost host;
    struct Case
    {
        int32_t feedback;
        bool recirculates;
    };
    // Full resonance takes 1.8 * 0.25 = 0.45 off the feedback. Setting 40 falls below that and is
    // clamped to 0, while 50 leaves a small positive gain.
    for (const Case c : { Case { 40, false }, { 50, true } }) // g = max (0, fb - 1.8 * 0.25)
    {
        LibraryHost::Instance instance (delayHighpassDescriptor);
        instance.descriptor.setParameter (instance.state, delayFilteredResonance, 100);
        instance.descriptor.setParameter (instance.state, delayFilteredFeedback, c.feedback);
        instance.descriptor.snapToTargets (instance.state);
        auto frames = impulse (110, 0.5f, 0.5f);
        instance.process (frames);
        // The echo must be audible in both cases; otherwise an empty line would not show that it
        // is the feedback that is missing.
        const float echoPeak = peak (frames, 4400, 5000);
        EXPECT_GT (echoPeak, 0.0f);
        // Starting at frame 64 skips the block that holds the impulse itself, so anything found
        // later was written by the feedback path.
        EXPECT_EQ (linePeak (stateOf<DelayFilteredState> (instance), 64, 110 * 64) > 0.0f, c.recirculates) << c.feedback;
    }
}

// Swaps both slots' coefficient functions for a counter to see when a cutoff change is worked out.
TEST (FilteredDelays, CutoffChangeRecomputesTheSlotsOnceInTheNextBlock)
{
    LibraryHost host;
    LibraryHost::Instance instance (delayLowpassDescriptor);
    auto& s = stateOf<DelayFilteredState> (instance);
    std::vector<float> frames (4 * blockFloats, 0.1f);
    // This first block uses up any recalculation still pending from setup, so the counter sees
    // only the one caused by the change below.
    processBlocks (instance, frames.data(), 1);
    realCoefficients = s.filterL.coefficientFunction;
    s.filterL.coefficientFunction = &countingCoefficients;
    s.filterR.coefficientFunction = &countingCoefficients;
    coefficientCalls = 0;

    instance.descriptor.setParameter (instance.state, delayFilteredCutoff, 80);
    // Setting the parameter does no filter maths; the work waits for the next block.
    EXPECT_EQ (coefficientCalls, 0);
    processBlocks (instance, frames.data() + blockFloats, 1);
    EXPECT_EQ (coefficientCalls, 2); // both slots, once
    // Setting 80 gives 0.8 * 0.33099547 + 0.66199094, about 0.92679.
    EXPECT_FLOAT_EQ (s.filterL.cutoff, 0.8f * 0.33099547f + 0.66199094f);
    processBlocks (instance, frames.data() + 2 * blockFloats, 2);
    // Two more blocks at an unchanged cutoff must not add a call.
    EXPECT_EQ (coefficientCalls, 2);
}

// With a loop gain of 1.3 the echoes would grow without end if nothing limited them, so the test
// checks for a ceiling and for a signal that does not die away.
TEST (FilteredDelays, LowpassFullFeedbackStaysBounded)
{
    LibraryHost host;
    LibraryHost::Instance instance (delayLowpassDescriptor);
    instance.descriptor.setParameter (instance.state, delayFilteredMix, 100);
    instance.descriptor.setParameter (instance.state, delayFilteredFeedback, 100);
    instance.descriptor.setParameter (instance.state, delayFilteredTime, 50);
    instance.descriptor.setParameter (instance.state, delayFilteredCutoff, 100);
    instance.descriptor.setParameter (instance.state, delayFilteredResonance, 0); // resonance lowers the pass band
    instance.descriptor.snapToTargets (instance.state);
    EXPECT_FLOAT_EQ (parametersOf<DelayFilteredState> (instance, 5).target[delayFilteredFeedback], 1.3f);
    // Amplitude 0 makes this 3000 blocks of silence; the first 300 are then overwritten with loud
    // noise.
    auto frames = noise (3000, 0.0f);
    auto loud = noise (300, 0.9f);
    std::copy (loud.begin(), loud.end(), frames.begin());
    instance.process (frames);
    EXPECT_LE (peak (frames), 0.951f);
    // The input ended at block 300, about 75 passes of 2205 samples earlier, so a peak above 0.1
    // means the loop sustains itself.
    EXPECT_GT (peak (frames, 2900 * 64), 0.1f);
    // By block 2000 the line holds only fed-back signal: at most the feedback gain times the
    // output ceiling, 1.3 * 0.951, about 1.236.
    EXPECT_LE (linePeak (stateOf<DelayFilteredState> (instance), 2000 * 64, 3000 * 64), 1.3f * 0.951f);
}

//==============================================================================
TEST (TapDelays, MultiTapFeedbackIsNormalisedByTheTapGains)
{
    LibraryHost host;
    // Both instances differ only in their tap gains, so everything else in the loop cancels when
    // one line is divided by the other.
    LibraryHost::Instance quiet (delayMultiTapDescriptor), loud (delayMultiTapDescriptor);
    for (auto* i : { &quiet, &loud })
    {
        i->descriptor.setParameter (i->state, multiTapFeedback, 100);
        // Three gains of 25 add up to 0.75 and are used as they are; three of 100 add up to 3 and
        // are divided by 3.
        for (int g : { multiTapGain1, multiTapGain2, multiTapGain3 })
            i->descriptor.setParameter (i->state, g, i == &loud ? 100 : 25);
        i->descriptor.snapToTargets (i->state);
        auto frames = impulse (150, 0.1f, 0.1f);
        i->process (frames);
    }
    // Each pass: 0.75 * 0.99 of a tap with the defaults, (3 * 0.99) / 3 with all gains at 100.
    const auto& q = stateOf<DelayMultiTapState> (quiet);
    const auto& l = stateOf<DelayMultiTapState> (loud);
    for (int pass = 1; pass <= 2; ++pass)
    {
        // With a delay of about 4410 samples, the passes fall into the windows 4400 to 4499 and
        // 8800 to 8899, both within the 9600 frames processed.
        const int from = pass * 4400;
        int at = from;
        // Finds the loudest sample in the quiet line instead of assuming its exact position; the
        // loud line is then read at the same place.
        for (int i = from; i < from + 100; ++i)
            if (std::fabs (q.buffer[delayLineShortCapacity - 1 - i]) > std::fabs (q.buffer[delayLineShortCapacity - 1 - at]))
                at = i;
        const float quietValue = q.buffer[delayLineShortCapacity - 1 - at];
        // Guards the division below: a value near 0 would make the ratio meaningless.
        ASSERT_GT (std::fabs (quietValue), 0.01f);
        // The ratio grows by 0.99 / 0.7425 = 4/3 per pass: about 1.333 after the first and 1.778
        // after the second.
        EXPECT_NEAR (l.buffer[delayLineShortCapacity - 1 - at] / quietValue, std::pow (0.99f / 0.7425f, static_cast<float> (pass)), 1e-4f)
            << pass;
    }
}

// No block runs here, so the cutoffs must be written to the filter slots by the parameter call
// itself.
TEST (TapDelays, DampingCutoffs)
{
    LibraryHost host;
    LibraryHost::Instance multi (delayMultiTapDescriptor), pingPong (delayPingPongDescriptor);
    struct Case
    {
        int32_t setting;
        float cutoff;
    };
    // Setting 100 gives exactly 1.0. The step from 99 to 100 is about 0.010, over three times the
    // average step of 0.003 below it.
    for (const Case c : { Case { 100, 1.0f }, { 99, 0.98996793f }, { 0, 0.6911337f } })
    {
        multi.descriptor.setParameter (multi.state, multiTapDamping, c.setting);
        pingPong.descriptor.setParameter (pingPong.state, pingPongDamping, c.setting);
        EXPECT_FLOAT_EQ (stateOf<DelayMultiTapState> (multi).damping.cutoff, c.cutoff) << c.setting;
        EXPECT_FLOAT_EQ (stateOf<DelayPingPongState> (pingPong).dampingL.cutoff, c.cutoff);
        EXPECT_FLOAT_EQ (stateOf<DelayPingPongState> (pingPong).dampingR.cutoff, c.cutoff);
        // The setter only marks the slot; the coefficients are left for a later block.
        EXPECT_EQ (stateOf<DelayMultiTapState> (multi).damping.dirty, 1);
    }
}

// A changed tap time takes one block to come through: the first block after the change still plays
// the old tap, the second plays the new one.
TEST (TapDelays, NewTapTimeSoundsOldTapFirstThenTheNewOne)
{
    LibraryHost host; // block smoothing 0
    LibraryHost::Instance changing (delayMultiTapDescriptor), atOld (delayMultiTapDescriptor), atNew (delayMultiTapDescriptor);
    for (auto* i : { &changing, &atOld, &atNew })
    {
        i->descriptor.setParameter (i->state, multiTapMix, 100);
        i->descriptor.setParameter (i->state, multiTapFeedback, 0);
        i->descriptor.setParameter (i->state, multiTapGain1, 100);
        i->descriptor.setParameter (i->state, multiTapGain2, 0);
        i->descriptor.setParameter (i->state, multiTapGain3, 0);
        i->descriptor.setParameter (i->state, multiTapTime1, i == &atNew ? 200 : 100);
        i->descriptor.snapToTargets (i->state);
    }
    // 200 blocks are 12800 frames, more than the 8820 samples of the 200 ms tap, so both taps read
    // noise at the change.
    const int blocks = 200;
    auto input = noise (blocks + 2, 0.3f);
    std::vector<float> a (input), b (input), n (input);
    processBlocks (changing, a.data(), blocks);
    processBlocks (atOld, b.data(), blocks + 2);
    processBlocks (atNew, n.data(), blocks + 2);
    changing.descriptor.setParameter (changing.state, multiTapTime1, 200);
    processBlocks (changing, a.data() + blocks * blockFloats, 2);
    for (int f = 0; f < 64; ++f)
    {
        const size_t first = static_cast<size_t> (blocks * blockFloats + 2 * f);
        // Equality is exact because feedback is off and all three lines hold the same input, so
        // the same tap gives the same floats.
        ASSERT_EQ (a[first], b[first]) << f;
        ASSERT_EQ (a[first + blockFloats], n[first + blockFloats]) << f;
        ASSERT_EQ (a[first + blockFloats + 1], n[first + blockFloats + 1]) << f;
    }
}

// The right side is set to 50 ms while the left keeps its default of 100 ms, so the two hops can
// be told apart by their length.
TEST (TapDelays, PingPongSendsALeftImpulseLeftThenRight)
{
    LibraryHost host;
    LibraryHost::Instance instance (delayPingPongDescriptor);
    instance.descriptor.setParameter (instance.state, pingPongMix, 100);
    instance.descriptor.setParameter (instance.state, pingPongTimeR, 50);
    instance.descriptor.snapToTargets (instance.state);
    // 120 blocks are 7680 frames, enough to include the right echo at frame 6613.
    auto frames = impulse (120, 1.0f, 0.0f);
    instance.process (frames);
    // Whole delays weigh the sample t - 1 back: 4410 - 1 on the left, then 2205 - 1 more on the right.
    EXPECT_EQ (firstNonZero (frames, 0), 4409);
    // The right channel stays silent until the left echo has crossed over, so its delay adds to
    // the left one: 4409 + 2204 = 6613.
    EXPECT_EQ (firstNonZero (frames, 1), 4409 + 2204);
    // The first left echo comes back at exactly full level, so no gain or damping has touched it
    // yet.
    EXPECT_EQ (frames[2 * 4409], 1.0f);
}
