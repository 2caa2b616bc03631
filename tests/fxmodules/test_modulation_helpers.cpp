// LFO tables, the tempo-synced LFO's division crossfade, the delay-time gate and the sanitised
// reads of the host-written sync block.

#include "fxmodules/ModulationHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace fxlib;

TEST (ModulationHelpers, WaveReads)
{
    struct Case
    {
        LfoWave wave;
        float phase;
        float expected;
    };
    // The triangle rises by 4/1025 per entry. Entry 256 holds 1024/1025 and 257 repeats it, so
    // entry 512 is (1024 - 255 * 4)/1025 = 4/1025. The trough repeats at 769 and 770, which leaves
    // entry 1023 at (-1024 + 253 * 4)/1025 = -12/1025.
    const Case cases[] = {
        { lfoSine, 0.25f, 1.0f },
        { lfoSine, 1.25f, 1.0f },
        { lfoSine, -0.25f, -1.0f },
        { lfoSine, 0.5f, 0.0f },
        { lfoSine, 0.0f, 0.0f },
        { lfoTriangle, 0.25f, 1024.0f / 1025.0f },
        { lfoTriangle, 0.5f, 4.0f / 1025.0f }, // entry 512, not the zero crossing at 513
        { lfoTriangle, 0.75f, -1020.0f / 1025.0f },
        { lfoTriangle, 0.99999f, -12.0f / 1025.0f }, // entry 1023
        { lfoTriangle, -0.0001f, 0.0f },             // truncates to entry 0
        { lfoTriangle, 1.0f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (c.wave (c.phase), c.expected) << c.phase;

    // Compared exactly: a sine computed at pi in floating point would leave a tiny residue instead
    // of zero.
    EXPECT_EQ (lfoSineTable[512], 0.0f);
    EXPECT_EQ (lfoSineTable[256], 1.0f);
    EXPECT_FLOAT_EQ (lfoSineTable[128], 0.70710678f);
    // 0.99999 * 1024 is 1023.98, which truncates to entry 1023 and is not rounded up to the wrap.
    EXPECT_FLOAT_EQ (lfoSine (0.99999f), lfoSineTable[1023]);
    // The doubled peak and the doubled trough push the zero crossing from entry 512 to 513.
    EXPECT_EQ (lfoTriangleTable[256], lfoTriangleTable[257]);
    EXPECT_EQ (lfoTriangleTable[769], lfoTriangleTable[770]);
    EXPECT_EQ (lfoTriangleTable[513], 0.0f);
}

namespace
{
// Gives each division from 1 up its own phase, so a read of the wrong entry changes the result.
// Entry 0 and the delays stay zero.
SyncBlock syncBlockWithPhases()
{
    SyncBlock b;
    std::memset (&b, 0, sizeof (b));
    for (int c = 1; c < 48; ++c)
        b.syncPhase[c] = 0.01f * static_cast<float> (c);
    return b;
}
} // namespace

TEST (ModulationHelpers, SyncLfoDivisionChangeFadesOverAHundredBlocks)
{
    SyncBlock sync = syncBlockWithPhases();
    sync.syncPhase[9] = 0.25f;  // sine 1
    sync.syncPhase[11] = 0.75f; // sine -1
    SyncLfo lfo;
    // Settling starts the LFO on division 9 with no fade under way.
    syncLfoSettle (&lfo, lfoSine, 9);

    syncLfoRequest (&lfo, 11);
    syncLfoStep (&lfo); // the request block still plays 9 alone
    EXPECT_FLOAT_EQ (syncLfoValue (&sync, &lfo, 0.0f), 1.0f);
    syncLfoStep (&lfo);
    EXPECT_NEAR (syncLfoValue (&sync, &lfo, 0.0f), 0.99f - 0.01f, 1e-5f); // 0.99 * 1 + 0.01 * -1
    // The fade drops by 0.01 per step from the second step on: 0.99 after step 2 and 0.01 after
    // step 100. The old division stays current all the way down.
    for (int block = 3; block <= 100; ++block)
    {
        syncLfoStep (&lfo);
        EXPECT_EQ (lfo.current, 9) << block;
    }
    EXPECT_NEAR (syncLfoValue (&sync, &lfo, 0.0f), 0.01f - 0.99f, 1e-5f);
    syncLfoStep (&lfo); // the hundredth block after the request settles
    EXPECT_EQ (lfo.current, 11);
    EXPECT_EQ (lfo.next, 11);
    EXPECT_FLOAT_EQ (syncLfoValue (&sync, &lfo, 0.0f), -1.0f);
    // The offset is added to the phase and wraps: 0.75 + 0.5 = 1.25 reads as 0.25, the top of the
    // sine.
    EXPECT_FLOAT_EQ (syncLfoValue (&sync, &lfo, 0.5f), 1.0f); // the second channel's offset
}

TEST (ModulationHelpers, SyncLfoRequestsWhileFadingWaitAndCodeZeroReadsPhaseZero)
{
    SyncBlock sync = syncBlockWithPhases();
    SyncLfo lfo;
    syncLfoSettle (&lfo, lfoSine, 9);
    syncLfoRequest (&lfo, 11);
    syncLfoStep (&lfo);
    // A request during a fade is stored but must not replace the division being faded in, which
    // would make the output jump.
    syncLfoRequest (&lfo, 13);
    syncLfoStep (&lfo);
    EXPECT_EQ (lfo.next, 11);
    EXPECT_EQ (lfo.requested, 13);

    SyncLfo idle;
    // Zeroed memory means division code 0. The wave still has to be set because the value read
    // calls it, and fade equal to its target at 1 means no change is running.
    std::memset (&idle, 0, sizeof (idle));
    idle.wave = lfoSine;
    idle.fade = idle.fadeTarget = 1.0f;
    sync.syncPhase[0] = 0.25f; // never read: code 0 stands for phase 0
    EXPECT_EQ (syncLfoValue (&sync, &idle, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ (syncLfoValue (&sync, &idle, 0.25f), 1.0f);
    syncLfoRequest (&idle, 7); // nothing played yet: taken at once
    EXPECT_EQ (idle.current, 7);
    EXPECT_EQ (idle.next, 7);
}

TEST (ModulationHelpers, DelayTimeGateWithoutSmoothingSwitchesOneBlockAfterTheRequest)
{
    // The smoothing factor is a global shared with other tests, so it is saved here and put back
    // at the end.
    const float savedSmoothing = effectModuleSmoothing;
    // With a factor of 0 the fade reaches its target in a single step.
    effectModuleSmoothing = 0.0f;
    DelayTimeGate gate;
    delayTimeGateSettle (&gate, 100.0f);
    gate.requested = 200.0f;
    delayTimeGateStep (&gate); // request block: old time alone
    EXPECT_EQ (gate.current, 100.0f);
    EXPECT_EQ (gate.incoming, 200.0f);
    EXPECT_EQ (gate.fade, 1.0f);
    gate.requested = 300.0f; // during the change: only remembered
    EXPECT_EQ (gate.incoming, 200.0f);
    // The second step finishes the fade: 200 becomes the current time and the fade returns to 1.
    delayTimeGateStep (&gate);
    EXPECT_EQ (gate.current, 200.0f);
    EXPECT_EQ (gate.fade, 1.0f);
    EXPECT_EQ (gate.incoming, 300.0f); // the remembered request starts its change as this one settles
    EXPECT_EQ (gate.fadeTarget, 0.0f);
    // The remembered 300 needs no new request; this step completes the change that the previous
    // step began.
    delayTimeGateStep (&gate);
    EXPECT_EQ (gate.current, 300.0f);
    effectModuleSmoothing = savedSmoothing;
}

TEST (ModulationHelpers, DelayTimeGateFadeFollowsTheBlockSmoothing)
{
    const float savedSmoothing = effectModuleSmoothing;
    // With a factor of 0.5 the fade halves at each step once it has started.
    effectModuleSmoothing = 0.5f;
    DelayTimeGate gate;
    delayTimeGateSettle (&gate, 100.0f);
    gate.requested = 200.0f;
    delayTimeGateStep (&gate);
    delayTimeGateStep (&gate);
    // The first step only arms the change, so two steps give 0.5 and three give 0.25.
    EXPECT_FLOAT_EQ (gate.fade, 0.5f);
    delayTimeGateStep (&gate);
    EXPECT_FLOAT_EQ (gate.fade, 0.25f);
    gate.requested = 300.0f;
    int blocks = 0;
    // The limit of 100 keeps a gate that never settles from hanging the test.
    while (gate.current != 200.0f && blocks < 100)
    {
        delayTimeGateStep (&gate);
        ++blocks;
        // The waiting 300 must not appear as incoming before 200 has settled, and must appear in
        // that very step.
        EXPECT_EQ (gate.incoming, gate.current == 200.0f ? 300.0f : 200.0f);
    }
    // Two halvings were done before the loop, so 18 more give 0.5^20, about 9.5e-7, while 0.5^19
    // is still about 1.9e-6.
    EXPECT_EQ (blocks, 18); // 0.5^20 is the first power below 1e-6
    effectModuleSmoothing = savedSmoothing;
}

TEST (ModulationHelpers, FreeLfoAndRateTable)
{
    FreeLfo lfo { 0.9f, 0.2f, 0.2f / 64.0f, lfoSine };
    // 0.9 + 0.2 = 1.1 wraps to 0.1, and 0.1 * 1024 = 102.4 truncates to entry 102.
    freeLfoAdvance (&lfo);
    EXPECT_NEAR (lfo.phase, 0.1f, 1e-6f);
    EXPECT_NEAR (freeLfoValue (lfo), lfoSineTable[102], 1e-7f);

    // With a straight line of slope 2, an interpolated read is simply twice the table position.
    for (int i = 0; i < effectModuleCurveEntries; ++i)
        lfoRateTable[i] = static_cast<float> (i) * 2.0f;
    // The two arguments multiply: 0.5 * 0.65 * 1024 = 332.8, and the line gives 665.6.
    EXPECT_FLOAT_EQ (lfoRateRead (0.5f, 0.65f), 665.6f); // position 332.8
    EXPECT_FLOAT_EQ (lfoRateRead (1.0f, 1.0f), 2048.0f); // entry 1024
    // NaN must read as position 0 before it is converted to an integer index.
    EXPECT_EQ (lfoRateRead (std::numeric_limits<float>::quiet_NaN(), 1.0f), 0.0f);
    // Positions past the end stop at the second-last entry, which leaves a neighbour to
    // interpolate towards.
    EXPECT_FLOAT_EQ (lfoRateRead (1e30f, 1.0f), 2.0f * (effectModuleCurveEntries - 2));
    for (int i = 0; i < effectModuleCurveEntries; ++i)
        lfoRateTable[i] = 0.0f;
}

TEST (ModulationHelpers, SyncBlockReadsAreSanitised)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SyncBlock b;
    std::memset (&b, 0, sizeof (b));
    struct PhaseCase
    {
        float written, read;
    };
    // The result range is half open. For -1e-9, adding 1 rounds to exactly 1.0 in single
    // precision, so it has to come back as 0 and not as 1.
    for (const PhaseCase c : { PhaseCase { 0.3f, 0.3f },
                               { 0.0f, 0.0f },
                               { 1.25f, 0.25f },
                               { -0.25f, 0.75f },
                               { nan, 0.0f },
                               { inf, 0.0f },
                               { -inf, 0.0f },
                               { -1e-9f, 0.0f } })
    {
        b.syncPhase[5] = c.written;
        const float read = syncBlockPhase (&b, 5);
        EXPECT_FLOAT_EQ (read, c.read) << c.written;
        EXPECT_TRUE (read >= 0.0f && read < 1.0f) << c.written;
    }

    struct DelayCase
    {
        float written, read;
    };
    // The highest delay is the limit argument minus 2: 2097152 gives 2097150. A huge finite value
    // is held at that cap, while NaN and both infinities read as 0.
    for (const DelayCase c : { DelayCase { 22050.0f, 22050.0f },
                               { 2097150.0f, 2097150.0f },
                               { 2097151.0f, 2097150.0f },
                               { 1e30f, 2097150.0f },
                               { -5.0f, 0.0f },
                               { nan, 0.0f },
                               { inf, 0.0f },
                               { -inf, 0.0f } })
    {
        b.syncDelay[9] = c.written;
        EXPECT_EQ (syncBlockDelay (&b, 9, 2097152), c.read) << c.written;
    }
    // The same cap follows a smaller limit: 524288 - 2 = 524286.
    b.syncDelay[9] = 600000.0f;
    EXPECT_EQ (syncBlockDelay (&b, 9, 524288), 524286.0f);
}
