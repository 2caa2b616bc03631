// The damped feedback delays ("Delay Mono", "Delay Mono Sync", "Delay Stereo", "Delay Sync"),
// "Delay Tape Sync", and the delay modules' places in the member list.

#include "DelayTestSupport.h"

#include "fxmodules/EffectModuleList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <limits>

using namespace fxtest;
using namespace fxlib;

// Looks each delay up both by list number and by name and compares pointers, so the two lookups
// must yield the very same descriptor object, not merely an equal one.
TEST (DelayModules, MembersOfTheList)
{
    // One expected row per delay. Numbers are positions in the whole module list, which is why
    // they jump, for example from 1 to 26; inserting a module earlier in the list would shift
    // them.
    struct Member
    {
        int number;
        const char* name;
        const EffectModuleDescriptor* descriptor;
        int32_t parameters;
        bool sync;
        uint64_t stateBytes;
    };
    const Member members[] = {
        { 0, "Delay Analog", &delayAnalogDescriptor, 3, false, sizeof (DelayAnalogState) },
        { 1, "Delay Analog Sync", &delayAnalogSyncDescriptor, 4, true, sizeof (DelayAnalogSyncState) },
        { 26, "Delay HP", &delayHighpassDescriptor, 5, false, sizeof (DelayFilteredState) },
        { 31, "Delay LP", &delayLowpassDescriptor, 5, false, sizeof (DelayFilteredState) },
        { 34, "Delay Multi-Tap", &delayMultiTapDescriptor, 12, false, sizeof (DelayMultiTapState) },
        { 40, "Delay Ping Pong", &delayPingPongDescriptor, 5, false, sizeof (DelayPingPongState) },
        { 49, "Delay Mono", &delayMonoDescriptor, 4, false, sizeof (DelayMonoState) },
        { 50, "Delay Mono Sync", &delayMonoSyncDescriptor, 4, true, sizeof (DelayMonoSyncState) },
        { 51, "Delay Stereo", &delayStereoDescriptor, 4, false, sizeof (DelayStereoState) },
        { 52, "Delay Sync", &delaySyncDescriptor, 4, true, sizeof (DelaySyncState) },
        { 55, "Delay Tape Sync", &delayTapeSyncDescriptor, 11, true, sizeof (DelayTapeState) },
    };
    LibraryHost host;
    for (const auto& m : members)
    {
        SCOPED_TRACE (m.name);
        EXPECT_EQ (effectModuleMember (m.number), m.descriptor);
        EXPECT_EQ (findEffectModule (m.name), m.descriptor);
        EXPECT_STREQ (m.descriptor->name, m.name);
        EXPECT_EQ (m.descriptor->parameterCount, m.parameters);
        EXPECT_EQ (m.descriptor->pageCount, 0);
        EXPECT_STREQ (m.descriptor->pageNames[0], ".");
        EXPECT_EQ (m.descriptor->stateBytes, m.stateBytes);
        EXPECT_GE (m.stateBytes, 2u * 1024 * 1024); // the rings live inside the state

        LibraryHost::Instance instance (*m.descriptor);
        EXPECT_EQ (instance.initialiseResult, 0);
        // For the sync members the sync block must sit at the very start of the state, so both
        // pointers are equal. The others report null, which later tests use to tell the two kinds
        // apart.
        EXPECT_EQ (instance.sync, m.sync ? instance.state : nullptr);
        // The parameter count is itself the first index out of range: with 4 parameters, 0 to 3
        // are accepted and 4 must return -1, as must -1 on the low side.
        EXPECT_EQ (m.descriptor->setParameter (instance.state, m.parameters, 1), -1);
        EXPECT_EQ (m.descriptor->setParameterModulation (instance.state, m.parameters, 0.5f), -1);
        EXPECT_EQ (m.descriptor->setParameter (instance.state, -1, 1), -1);
        // Runs after the rejected calls above, so it shows both that a new instance starts at its
        // defaults and that a refused index changed no value.
        for (int32_t i = 0; i < m.parameters; ++i)
            EXPECT_EQ (m.descriptor->getParameter (instance.state, i), m.descriptor->parameters[i].defaultValue) << i;
        // Parameters name their units: times in ms or divisions, never a bare code elsewhere.
        const int32_t timeUnit = m.descriptor->parameters[1].unit;
        EXPECT_EQ (timeUnit, m.sync ? EffectUnitSyncIndex : EffectUnitMilliseconds);
        EXPECT_EQ (m.descriptor->parameters[0].unit, EffectUnitMix);
    }
}

//==============================================================================
TEST (DampedDelays, WetPartStaysZeroUntilTheFirstEcho)
{
    // Expected first echo of an impulse of 1 on the left channel only. At 44100 Hz, 100 ms is 4410
    // samples, so the echo arrives at frame 4409; a sync length of 20000 gives frame 19999.
    struct Case
    {
        const EffectModuleDescriptor* descriptor;
        float syncLength; // 0: "Time" 100 ms
        int echoFrame;    // a whole delay t weighs the sample t - 1 back
        float left, right;
    };
    const Case cases[] = {
        { &delayMonoDescriptor, 0.0f, 4409, 0.5f, 0.5f }, // the mono line hears (L + R) / 2
        { &delayStereoDescriptor, 0.0f, 4409, 1.0f, 0.0f },
        { &delayMonoSyncDescriptor, 20000.0f, 19999, 0.5f, 0.5f },
        { &delaySyncDescriptor, 20000.0f, 19999, 1.0f, 0.0f },
    };
    LibraryHost host;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.descriptor->name);
        LibraryHost::Instance instance (*c.descriptor); // over stale memory
        // Fully wet output, because any dry share would put the impulse itself at frame 0 and
        // firstNonZero would find that instead of the echo.
        instance.descriptor.setParameter (instance.state, delayDampedMix, 100);
        if (instance.sync != nullptr)
        {
            // The length has to be in the sync block before the snap, which takes it over as the
            // current delay. Without the snap the gate would still have to move to this length
            // during the first blocks.
            writeSyncLength (instance, c.syncLength);
            instance.descriptor.snapToTargets (instance.state);
        }
        // 330 blocks of 64 are 21120 frames, enough to contain the latest expected echo at frame
        // 19999.
        auto frames = impulse (330, 1.0f, 0.0f);
        processAtLength (instance, frames.data(), 330, c.syncLength);
        EXPECT_EQ (firstNonZero (frames, 0), c.echoFrame);
        EXPECT_EQ (frames[static_cast<size_t> (2 * c.echoFrame)], c.left);
        EXPECT_EQ (frames[static_cast<size_t> (2 * c.echoFrame + 1)], c.right);
        // -1 stands for a channel that stays zero throughout. The stereo lines get nothing on the
        // right, so a value there would mean the channels leak into each other.
        EXPECT_EQ (firstNonZero (frames, 1), c.right != 0.0f ? c.echoFrame : -1);
    }
}

// Checks what setParameter stores before any block is processed: the parameter target, the filter
// cutoff and the requested delay.
TEST (DampedDelays, DampingAndFeedbackTargets)
{
    LibraryHost host;
    LibraryHost::Instance mono (delayMonoDescriptor);
    LibraryHost::Instance stereo (delayStereoDescriptor);
    struct Case
    {
        int32_t damping;
        float cutoff;
    };
    // From 0 to 99 the cutoff rises in a straight line by about 0.0030185 per step: 0.6911337 + 50
    // x 0.0030185 gives 0.84206. Setting 100 leaves that line, which would give 0.99299, and is
    // exactly 1.
    for (const Case c : { Case { 100, 1.0f }, { 99, 0.98996793f }, { 0, 0.6911337f }, { 50, 0.8420601f } })
    {
        mono.descriptor.setParameter (mono.state, delayDampedDamping, c.damping);
        stereo.descriptor.setParameter (stereo.state, delayDampedDamping, c.damping);
        EXPECT_FLOAT_EQ (parametersOf<DelayMonoState> (mono, 4).target[delayDampedDamping], c.cutoff) << c.damping;
        EXPECT_FLOAT_EQ (stateOf<DelayMonoState> (mono).damping.cutoff, c.cutoff);
        // The setter writes the cutoff into the filter and marks it dirty; no block has run since,
        // so the mark must still be set.
        EXPECT_EQ (stateOf<DelayMonoState> (mono).damping.dirty, 1);
        // One setting feeds two filters in the stereo module. If only one were updated, the
        // channels would be damped differently.
        EXPECT_FLOAT_EQ (stateOf<DelayStereoState> (stereo).dampingL.cutoff, c.cutoff);
        EXPECT_FLOAT_EQ (stateOf<DelayStereoState> (stereo).dampingR.cutoff, c.cutoff);
    }
    // Full feedback stops at 0.99, which keeps the loop gain below 1 so that echoes die away.
    mono.descriptor.setParameter (mono.state, delayDampedFeedback, 100);
    EXPECT_FLOAT_EQ (parametersOf<DelayMonoState> (mono, 4).target[delayDampedFeedback], 0.99f);
    mono.descriptor.setParameter (mono.state, delayDampedTime, 2000);
    // The gate counts in samples: 2000 ms x 44.1 = 88200. Here the setter itself files the
    // request, unlike in the Sync variants, where it is left to the next block.
    EXPECT_FLOAT_EQ (stateOf<DelayMonoState> (mono).gate.requested, 88200.0f);
}

TEST (DampedDelays, EchoesDecayAtFullFeedback)
{
    LibraryHost host;
    LibraryHost::Instance instance (delayStereoDescriptor);
    instance.descriptor.setParameter (instance.state, delayDampedMix, 100);
    instance.descriptor.setParameter (instance.state, delayDampedFeedback, 100);
    auto frames = impulse (700, 1.0f, 1.0f);
    instance.process (frames);
    // Damping 100 keeps the top frequency: each echo is the previous one times 0.99.
    const float first = peak (frames, 4400, 4420);
    // Each trip takes 4409 frames, so the fifth echo falls at frame 22045, inside this window.
    // Four further passes at 0.99 leave about 0.96, well above the bound of 0.5.
    const float fifth = peak (frames, 5 * 4410 - 20, 5 * 4410);
    EXPECT_FLOAT_EQ (first, 1.0f);
    EXPECT_LT (fifth, first);
    EXPECT_GT (fifth, 0.5f);
}

// Follows the gate through a length change block by block. The first block after a change still
// plays the old length and only records the new one; the second carries the change out.
TEST (DampedDelays, SyncVariantsCrossfadeToANewLengthAtTheNextBlockAndSnapJumps)
{
    LibraryHost host;
    LibraryHost::Instance instance (delaySyncDescriptor);
    auto& s = stateOf<DelaySyncState> (instance);
    // Gives each division its own length, 1000 x index x scale, so the number found in the gate
    // tells which index was read and at which tempo.
    auto writeLengths = [&instance] (float scale)
    {
        writeSyncLength (instance, 0.0f);
        for (int c = 0; c < 18; ++c)
            instance.sync->syncDelay[c] = scale * 1000.0f * static_cast<float> (c);
    };
    std::vector<float> block (blockFloats, 0.0f);
    // Processes exactly one block, so the gate can be inspected between two blocks.
    auto run = [&] { instance.descriptor.process (instance.state, nullptr, block.data(), nullptr); };
    writeLengths (1.0f);
    instance.descriptor.snapToTargets (instance.state);
    // The default "Time" is index 9, hence 9 x 1000.
    EXPECT_EQ (s.gate.current, 9000.0f);

    ASSERT_EQ (instance.descriptor.setParameter (instance.state, delayDampedTime, 11), 0);
    EXPECT_EQ (s.gate.requested, 9000.0f); // the Sync variants ask the sync block at every block
    run();
    EXPECT_EQ (s.gate.current, 9000.0f); // the change starts: old length alone in this block
    EXPECT_EQ (s.gate.incoming, 11000.0f);
    // The fade is the weight of the current length; the incoming one gets the rest. At 1 the new
    // length is not heard yet.
    EXPECT_EQ (s.gate.fade, 1.0f);
    run();
    EXPECT_EQ (s.gate.current, 11000.0f);
    EXPECT_EQ (s.gate.incoming, 11000.0f);

    // Only the table changes, with no setParameter call: index 11 now means 11 x 1500 = 16500, and
    // the gate must notice by reading the table again.
    writeLengths (1.5f); // a tempo change from the host takes the same road
    run();
    EXPECT_EQ (s.gate.current, 11000.0f);
    EXPECT_EQ (s.gate.incoming, 16500.0f);
    run();
    EXPECT_EQ (s.gate.current, 16500.0f);

    // A snap skips the two-block change: all three gate values become 13 x 1500 = 19500 at once,
    // so no crossfade is left pending.
    instance.descriptor.setParameter (instance.state, delayDampedTime, 13);
    instance.descriptor.snapToTargets (instance.state);
    EXPECT_EQ (s.gate.current, 19500.0f);
    EXPECT_EQ (s.gate.incoming, 19500.0f);
    EXPECT_EQ (s.gate.requested, 19500.0f);
}

// Feeds the sync block values that cannot be converted to a sample count and expects the gate to
// hold a usable length and the output to stay finite.
TEST (DampedDelays, HostLengthsThatAreNotLengthsStaySafe)
{
    LibraryHost host;
    LibraryHost::Instance instance (delayMonoSyncDescriptor);
    auto& s = stateOf<DelayMonoSyncState> (instance);
    auto frames = noise (40, 0.5f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 3e9 is an ordinary finite float but lies above the int32 limit of 2147483647, so it tests
    // the integer conversion rather than the handling of infinities.
    for (float length : { nan, std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 3e9f })
    {
        writeSyncLength (instance, length);
        instance.descriptor.snapToTargets (instance.state);
        // These comparisons also catch NaN, since each comparison with NaN is false and both
        // checks would fail.
        EXPECT_GE (s.gate.current, 0.0f) << length;
        EXPECT_LE (s.gate.current, 2097150.0f) << length;
        processAtLength (instance, frames.data(), 40, length);
        for (float v : frames)
            ASSERT_TRUE (std::isfinite (v)) << length;
    }
    // The loop accepts any length in range; this pins an oversized one to the upper end of that
    // range.
    writeSyncLength (instance, 1e30f);
    instance.descriptor.snapToTargets (instance.state);
    EXPECT_EQ (s.gate.current, 2097150.0f);
}

//==============================================================================
namespace
{
/** A tape instance at Ramp `ramp` whose loops hold samples 1, 2, 3, ... (sample i holds i + 1);
    25600 samples written, so the next frames are samples 25600 + n. */
struct TapeOverRamp
{
    explicit TapeOverRamp (int32_t ramp, int32_t spread = 0) : instance (delayTapeSyncDescriptor)
    {
        auto& d = instance.descriptor;
        // Ramp and Spread are set before the snap so that it applies them. At Ramp 97 and above, a
        // Spread set afterwards would not reach the heads.
        d.setParameter (instance.state, delayTapeRamp, ramp);
        d.setParameter (instance.state, delayTapeSpread, spread);
        writeSyncLength (instance, 10000.0f);
        d.snapToTargets (instance.state);
        float block[64];
        // Fills the lines directly instead of through process, so feedback, clipping and filtering
        // cannot alter the ramp. The values stay below 2^24 and are therefore exact as floats.
        for (int start = 0; start < 25600; start += 64)
        {
            for (int n = 0; n < 64; ++n)
                block[n] = static_cast<float> (start + n + 1);
            delayLineWrite (&state().lineL, block);
            delayLineWrite (&state().lineR, block);
        }
    }

    DelayTapeState& state() { return stateOf<DelayTapeState> (instance); }
    // The length the heads are running at, found in the fourth run of values in the parameter
    // array. It is returned by reference so that a test can set the starting length;
    // delayTapeReadHeads then moves it.
    float& length() { return state().parameters[3 * delayTapeParameterCount + delayTapeTime]; }
    float& spread() { return state().parameters[3 * delayTapeParameterCount + delayTapeSpread]; }

    // Reads one block from all four heads. A single non-zero gain isolates one head, so the sums
    // show directly which samples it reached.
    void read (float tempo, float modulated, std::array<float, 4> gains)
    {
        delayTapeReadHeads (&state(), tempo, modulated, gains.data(), sumL, sumR);
    }

    // Must stay declared before the instance: members are constructed in this order and destroyed
    // in reverse, so the host exists for the instance's whole life.
    LibraryHost host;
    LibraryHost::Instance instance;
    // Left uninitialised because delayTapeReadHeads has to overwrite the sums; the tests that read
    // twice expect nothing of the first read in the second.
    float sumL[64], sumR[64];
};
} // namespace

TEST (DelayTape, RampTargetsChooseGlideOrJump)
{
    LibraryHost host;
    LibraryHost::Instance instance (delayTapeSyncDescriptor);
    auto block = parametersOf<DelayTapeState> (instance, delayTapeParameterCount);
    for (int32_t ramp = 0; ramp <= 100; ++ramp)
    {
        instance.descriptor.setParameter (instance.state, delayTapeRamp, ramp);
        // Ramp 96 is the last setting that glides; from 97 on the target is at or below the
        // threshold and the length jumps or crossfades.
        EXPECT_EQ (block.target[delayTapeRamp] > delayGlideThreshold, ramp <= 96) << ramp;
    }
    instance.descriptor.setParameter (instance.state, delayTapeRamp, 0);
    // The target is the share of the distance kept per frame, so 1 / (1 - target) is the glide's
    // time constant in frames. At Ramp 0, 0.999995 gives 200000. Floats this close to 1 are coarse
    // compared with 0.000005, hence the 2 % tolerance.
    EXPECT_NEAR (1.0 / (1.0 - block.target[delayTapeRamp]), 2.0e5, 0.02 * 2.0e5);
    instance.descriptor.setParameter (instance.state, delayTapeRamp, 96);
    // 0.999995 - 0.96 x 0.0001 = 0.999899, which makes about 9900 frames.
    EXPECT_NEAR (1.0 / (1.0 - block.target[delayTapeRamp]), 9.9e3, 0.01 * 9.9e3);

    instance.descriptor.setParameter (instance.state, delayTapeFeedback, 100);
    // Unlike the damped delays, the tape may exceed a loop gain of 1, so only its clipper bounds
    // the level.
    EXPECT_FLOAT_EQ (block.target[delayTapeFeedback], 1.2f);
    instance.descriptor.setParameter (instance.state, delayTapeSpread, 100);
    EXPECT_FLOAT_EQ (block.target[delayTapeSpread], 1.0f);
    instance.descriptor.setParameter (instance.state, delayTapeWowFlutter, 100);
    EXPECT_FLOAT_EQ (block.target[delayTapeWowFlutter], 0.05f);
}

TEST (DelayTape, SmallTempoChangesJumpAndLargerOnesCrossfadeOverOneBlock)
{
    TapeOverRamp steady (97);
    steady.length() = 10000.0f;
    // The change is exactly 441 samples, the largest that still jumps: the whole block is read at
    // the new length.
    steady.read (10441.0f, 10441.0f, { 1.0f, 0.0f, 0.0f, 0.0f }); // 1 % of 44100 Hz
    for (int n : { 0, 63 })                                       // sample 25600 + n - 10440
        EXPECT_FLOAT_EQ (steady.sumL[n], 15161.0f + static_cast<float> (n)) << n;
    EXPECT_FLOAT_EQ (steady.sumR[0], 15161.0f);
    EXPECT_EQ (steady.length(), 10441.0f);

    TapeOverRamp fade (100);
    fade.length() = 10000.0f;
    // One sample more than the limit, so the block crossfades. The new length weighs n / 64:
    // nothing at frame 0, half at 32 and 63/64 at the last frame, and the next block starts wholly
    // on it.
    fade.read (10442.0f, 10442.0f, { 1.0f, 0.0f, 0.0f, 0.0f });
    EXPECT_FLOAT_EQ (fade.sumL[0], 15602.0f); // the old length alone
    EXPECT_NEAR (fade.sumL[32], 0.5f * 15192.0f + 0.5f * 15634.0f, 0.01f);
    EXPECT_NEAR (fade.sumL[63], (63.0f * 15223.0f + 15665.0f) / 64.0f, 0.01f);
    EXPECT_EQ (fade.length(), 10442.0f);
}

TEST (DelayTape, FurtherHeadsReadAtTheSpreadLengths)
{
    // Each head sits at the spacing times the length of the one before: 10000, 2500, 625 and
    // 156.25 samples.
    TapeOverRamp tape (100, 0); // spacing 0.25
    tape.length() = 10000.0f;
    tape.read (10000.0f, 10000.0f, { 0.0f, 1.0f, 0.0f, 0.0f });
    EXPECT_FLOAT_EQ (tape.sumL[0], 23102.0f); // head 2 at 2500 samples
    tape.read (10000.0f, 10000.0f, { 0.0f, 0.0f, 0.0f, 2.0f });
    EXPECT_FLOAT_EQ (tape.sumL[0], 2.0f * 25445.75f); // 156.25 samples: 0.75 * sample 25445 + 0.25 * sample 25444
    EXPECT_EQ (tape.spread(), 0.25f);                 // at Ramp 97 and above, Spread waits for reset or snap
    tape.instance.descriptor.setParameter (tape.instance.state, delayTapeSpread, 100);
    tape.read (10000.0f, 10000.0f, { 1.0f, 0.0f, 0.0f, 0.0f });
    EXPECT_EQ (tape.spread(), 0.25f);
}

TEST (DelayTape, GlideReadsOneSampleFurtherBackAndFollowsTheLength)
{
    TapeOverRamp tape (0, 0);
    tape.length() = 10000.0f;
    tape.read (10000.0f, 10000.0f, { 1.0f, 0.0f, 0.0f, 0.0f });
    EXPECT_NEAR (tape.sumL[0], 15601.0f, 0.01f); // the steady read gives 15602
    EXPECT_NEAR (tape.sumL[63], 15664.0f, 0.01f);

    tape.length() = 10000.0f;
    tape.read (12000.0f, 12000.0f, { 1.0f, 0.0f, 0.0f, 0.0f });
    const double u = 0.999995;
    // Every frame keeps 0.999995 of the remaining distance. Over 64 frames that covers only about
    // 0.64 of the 2000 samples, so the length ends near 10000.64.
    EXPECT_NEAR (tape.length(), 12000.0 - 2000.0 * std::pow (u, 64.0), 0.05);

    // The spacing follows Spread almost at once while gliding (0.999 per frame and head).
    tape.instance.descriptor.setParameter (tape.instance.state, delayTapeSpread, 100);
    tape.read (12000.0f, 12000.0f, { 0.0f, 1.0f, 0.0f, 0.0f });
    EXPECT_NEAR (tape.spread(), 1.0f, 1e-6f);
}

// A reset puts the running length at 9 samples instead of the target. The high Ramp settings reach
// 22050 within one block, while Ramp 50 covers about 77 samples and stands near 86.
TEST (DelayTape, TheTapeRunsUpToSpeedAfterReset)
{
    LibraryHost host;
    struct Case
    {
        int32_t ramp;
        double expectedAfterOneBlock;
    };
    const double u50 = 0.999995 - 0.5 * 0.0001;
    for (const Case c : { Case { 97, 22050.0 }, { 100, 22050.0 }, { 50, 22050.0 + (9.0 - 22050.0) * std::pow (u50, 64.0) } })
    {
        LibraryHost::Instance instance (delayTapeSyncDescriptor);
        instance.descriptor.setParameter (instance.state, delayTapeRamp, c.ramp);
        instance.descriptor.reset (instance.state);
        EXPECT_EQ (parametersOf<DelayTapeState> (instance, delayTapeParameterCount).smoothed[delayTapeTime], 9.0f);
        std::vector<float> frames (blockFloats, 0.0f);
        processAtLength (instance, frames.data(), 1, 22050.0f);
        EXPECT_NEAR (parametersOf<DelayTapeState> (instance, delayTapeParameterCount).smoothed[delayTapeTime], c.expectedAfterOneBlock, 0.5)
            << c.ramp;
    }
}

TEST (DelayTape, OneEchoPerHead)
{
    LibraryHost host;
    for (int32_t head2 : { 0, 100 })
    {
        LibraryHost::Instance instance (delayTapeSyncDescriptor);
        auto& d = instance.descriptor;
        d.setParameter (instance.state, delayTapeMix, 100);
        d.setParameter (instance.state, delayTapeFeedback, 0);
        d.setParameter (instance.state, delayTapeRamp, 100);
        // Without wow and flutter the length stays constant, so each echo can be expected at an
        // exact frame.
        d.setParameter (instance.state, delayTapeWowFlutter, 0);
        d.setParameter (instance.state, delayTapeHead2, head2);
        writeSyncLength (instance, 22050.0f);
        // The snap starts the tape at full length; a run-up from a few samples would move the
        // first echo.
        d.snapToTargets (instance.state); // Spread 50: head 2 at 0.625 * 22050 = 13781.25
        // 760 blocks are 48640 frames. If anything fed back, second echoes would come at 27560,
        // 35829 and 44098, all inside the window that must be silent.
        auto frames = impulse (760, 0.5f, 0.5f);
        processAtLength (instance, frames.data(), 760, 22050.0f);
        SCOPED_TRACE (head2);
        EXPECT_EQ (firstNonZero (frames, 0), head2 == 0 ? 22049 : 13780);
        EXPECT_GT (peak (frames, 22049, 22300), 0.05f);
        EXPECT_LT (peak (frames, 26000, 48600), 1e-6f); // no second echo without feedback
    }
}

// At feedback 100 the loop gain is 1.2, so the sound would grow on each trip without the clipper.
// The test wants it both bounded and still alive after the input ends.
TEST (DelayTape, FullFeedbackStaysBoundedByTheClipper)
{
    LibraryHost host;
    LibraryHost::Instance instance (delayTapeSyncDescriptor);
    auto& d = instance.descriptor;
    d.setParameter (instance.state, delayTapeMix, 100);
    d.setParameter (instance.state, delayTapeFeedback, 100);
    d.setParameter (instance.state, delayTapeRamp, 100);
    writeSyncLength (instance, 11025.0f);
    d.snapToTargets (instance.state);
    // An amplitude of 0 makes a silent buffer of the full length; the loud noise then replaces its
    // first 700 blocks.
    auto frames = noise (2800, 0.0f);
    auto loud = noise (700, 0.9f);
    std::copy (loud.begin(), loud.end(), frames.begin());
    processAtLength (instance, frames.data(), 2800, 11025.0f);
    for (float v : frames)
        ASSERT_TRUE (std::isfinite (v));
    EXPECT_LE (peak (frames), 0.96f);
    EXPECT_GT (peak (frames, 2700 * 64), 0.1f); // still circulating seconds later
}

TEST (DampedDelays, DelaysShorterThanABlockNeverReplayTheRingFromOneCycleAgo)
{
    LibraryHost host (22050.0f); // 2 ms is 44.1 samples here
    LibraryHost::Instance instance (delayMonoDescriptor);
    auto& d = instance.descriptor;
    d.setParameter (instance.state, delayDampedMix, 100);
    // No feedback, so that after the input ends a non-zero sample can only be an old ring position
    // read again.
    d.setParameter (instance.state, delayDampedFeedback, 0);
    d.setParameter (instance.state, delayDampedTime, 2);
    d.snapToTargets (instance.state);
    // Blocks in one turn of the ring. The noise lasts 10 blocks longer, so when silence begins,
    // the positions about to be written still hold noise from one turn ago, and reading them too
    // early would be heard.
    const int ringBlocks = delayLineShortCapacity / 64;
    auto frames = noise (ringBlocks + 20, 0.5f);
    std::fill (frames.begin() + (ringBlocks + 10) * blockFloats, frames.end(), 0.0f);
    processBlocks (instance, frames.data(), ringBlocks + 20);
    // The last input leaves the line 65 samples later; then nothing but silence.
    EXPECT_GT (peak (frames, (ringBlocks + 10) * 64, (ringBlocks + 11) * 64), 0.0f);
    EXPECT_EQ (peak (frames, (ringBlocks + 12) * 64), 0.0f);
}

TEST (DelayTape, SpinUpAfterAResetHearsNothingFromBeforeIt)
{
    LibraryHost host;
    LibraryHost::Instance instance (delayTapeSyncDescriptor);
    auto& d = instance.descriptor;
    d.setParameter (instance.state, delayTapeMix, 100);
    d.setParameter (instance.state, delayTapeRamp, 0); // the slowest run-up: under a block long for a while
    auto loud = noise (200, 0.8f);
    processAtLength (instance, loud.data(), 200, 22050.0f);
    // Makes sure the loops really hold sound before the reset; otherwise the silence below would
    // prove nothing.
    ASSERT_GT (peak (loud, 100 * 64), 0.1f);

    d.reset (instance.state); // a transport jump: the tape runs up from a few samples again
    auto frames = noise (200, 0.0f);
    processAtLength (instance, frames.data(), 200, 22050.0f);
    EXPECT_EQ (peak (frames), 0.0f);
    // Shows that the tape moved during the silent run: 12800 frames at Ramp 0 take it from 9 to
    // about 1375 samples, so the zeros cover delays both shorter and longer than a block.
    EXPECT_GT (parametersOf<DelayTapeState> (instance, delayTapeParameterCount).smoothed[delayTapeTime], 1000.0f);
}
