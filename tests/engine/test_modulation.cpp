/*
 * Checks the modulation building blocks against hand-worked numbers. An LfoState gets its shape
 * and start through setShape and is then stepped by tick, whose argument counts in half cycles. A
 * ModOperator reads and writes floats through pointers, which SlotFixture wires to its own
 * members, and carries state from one process call to the next, so the order of runs decides the
 * expected values. buildZoneGainTable fills 128 gains from three range values, where 10000 is full
 * level.
 */
#include "engine/Modulation.h"
#include "platform/CRand.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (LfoState, StartValues)
{
    platform::CRand random;
    LfoState lfo;
    EXPECT_FLOAT_EQ (lfo.setShape (0.0f, 2, random), 0.0f); // sine starts at 0
    float v = 0.0f;
    for (int i = 0; i < 4; ++i)
        v = lfo.tick (0.125f, random); // a quarter cycle is half a phase unit
    EXPECT_NEAR (v, 1.0f, 1.0e-6f);

    EXPECT_FLOAT_EQ (lfo.setShape (0.0f, 3, random), 0.0f); // triangle: a quarter in, at 0 rising
    EXPECT_FLOAT_EQ (lfo.slope, 2.0f);
    EXPECT_FLOAT_EQ (lfo.setShape (0.0f, 4, random), 1.0f); // sawtooth starts at 1
    // The start position counts in whole cycles, unlike the tick step: 0.75 lies in the second
    // half of the square, hence -1.
    EXPECT_FLOAT_EQ (lfo.setShape (0.75f, 5, random), -1.0f);
    EXPECT_FLOAT_EQ (lfo.setShape (0.2f, 1, random), 1.0f);
    EXPECT_FLOAT_EQ (lfo.setShape (0.2f, 0, random), 0.0f);
}

TEST (LfoState, HalfBoundaries)
{
    platform::CRand random;
    LfoState square;
    square.setShape (0.0f, 5, random);
    int flips = 0;
    float last = 1.0f;
    // The phase crosses a half boundary on ticks 4, 8 and so on up to 40, so the last tick flips
    // too. The step 0.25 is exact in binary, which keeps rounding from moving a crossing.
    for (int i = 0; i < 40; ++i) // 10 half cycles at 0.25 per tick
    {
        const float v = square.tick (0.25f, random);
        EXPECT_TRUE (v == 1.0f || v == -1.0f);
        if (v != last)
            ++flips;
        last = v;
    }
    EXPECT_EQ (flips, 10);

    LfoState alternate;
    alternate.setShape (0.0f, 7, random);
    for (int i = 0; i < 40; ++i)
    {
        const float v = alternate.tick (0.25f, random);
        if (alternate.half == 1)
            EXPECT_EQ (v, -1.0f);
        else
            EXPECT_TRUE (v >= 0.0f && v < 1.0f);
    }

    LfoState saw;
    saw.setShape (0.0f, 4, random);
    EXPECT_FLOAT_EQ (saw.tick (0.5f, random), 0.5f);
    EXPECT_FLOAT_EQ (saw.tick (0.5f, random), -0.0f); // second half starts at 0 and falls
    EXPECT_FLOAT_EQ (saw.tick (0.5f, random), -0.5f);
    EXPECT_FLOAT_EQ (saw.tick (0.5f, random), 1.0f);

    // Drifts stay within -1..1.
    LfoState drift;
    drift.setShape (0.0f, 9, random);
    for (int i = 0; i < 2000; ++i)
    {
        const float v = drift.tick (0.3f, random);
        ASSERT_LE (std::fabs (v), 1.0f + 1.0e-5f);
    }
}

namespace
{
// The operator holds pointers to this object's own members, so a copy would still read and write
// the original's floats.
struct SlotFixture
{
    float x = 0.0f, s = 0.0f, dest = 0.0f;
    platform::CRand random;
    ModOperator op;

    SlotFixture (int kind, float offset, float depth)
    {
        op.scaleSource = &x;
        op.source = &s;
        op.destination = &dest;
        op.kind = kind;
        op.offset = offset;
        op.depth = depth;
    }

    float run (float input)
    {
        x = input;
        // Clearing dest leaves just this tick's contribution in it, while the state inside op
        // carries over to the next run.
        dest = 0.0f;
        op.process (random);
        return op.lastOutput;
    }
};
} // namespace

TEST (ModOperator, ArithmeticKinds)
{
    struct Case
    {
        int kind;
        float p, x, expected;
    };
    // The source stays 0, so p and x alone decide the output, and depth 2 doubles what reaches
    // dest: kind 1 gives 0.3 + 0.5 = 0.8 and adds 1.6. Kind 3 clamps 4 × 0.5 to 1, and kind 6
    // folds 0.5 back at 0.3 to 0.1.
    const Case cases[] = {
        { 0, 0.3f, 0.5f, 0.0f },
        { 1, 0.3f, 0.5f, 0.8f },
        { 2, 0.3f, 0.5f, 0.15f },
        { 3, 4.0f, 0.5f, 1.0f },
        { 3, 4.0f, -0.5f, -1.0f },
        { 4, 0.3f, 0.5f, 0.3f },
        { 5, 0.3f, 0.5f, 0.5f },
        { 6, 0.3f, 0.5f, 0.1f },
        { 6, 0.3f, 0.2f, 0.2f },
        { 7, 0.3f, 0.2f, 0.4f },
        { 8, 1.0f, 0.5f, 0.125f },
        { 9, 2.0f, 0.5f, std::sin (1.0f) },
        { 10, 2.0f, 0.5f, std::exp (1.0f) },
        { 11, 0.5f, 0.5f, 0.0f },
        { 11, 0.0f, 0.0f, -10.0f },
        { 12, 0.3f, 0.5f, 1.0f },
        { 12, 0.5f, 0.3f, 0.0f },
        { 29, 0.5f, 0.0f, -2.0f },
        { 97, 0.3f, 0.5f, 0.0f },
        { 97, 0.5f, 0.3f, -0.2f },
        { 98, 0.3f, 0.5f, 0.2f },
    };
    for (const auto& c : cases)
    {
        SlotFixture f (c.kind, c.p, 2.0f);
        EXPECT_NEAR (f.run (c.x), c.expected, 1.0e-6f) << "kind " << c.kind;
        EXPECT_NEAR (f.dest, c.expected * 2.0f, 1.0e-5f) << "kind " << c.kind;
    }
}

TEST (ModOperator, MultiplyingKindsScaleTheDestination)
{
    // process is called directly because run would zero dest and leave a multiplying kind nothing
    // to scale.
    SlotFixture f (100, 0.5f, 1.0f);
    f.x = 1.0f;
    f.dest = 2.0f;
    f.op.process (f.random);
    EXPECT_FLOAT_EQ (f.dest, 2.0f * 1.5f);

    SlotFixture g (99, 0.25f, 2.0f);
    g.x = 0.5f;
    g.s = 0.5f;
    g.dest = 1.0f;
    g.op.process (g.random);
    EXPECT_FLOAT_EQ (g.dest, 1.0f + (0.5f * 2.0f + 0.25f) * 0.5f);
}

TEST (ModOperator, SampleAndHoldEveryFourthTick)
{
    SlotFixture f (15, 0.25f, 1.0f);
    int samples = 0;
    float held = f.op.lastOutput;
    // The input differs on every tick, so a changed output means a new sample; ticks 1, 5, 9 and
    // 13 take one.
    for (int tick = 1; tick <= 16; ++tick)
    {
        const float o = f.run ((float) tick);
        if (o != held)
        {
            ++samples;
            EXPECT_EQ (tick % 4, 1) << "sampled at tick " << tick;
            held = o;
        }
    }
    EXPECT_EQ (samples, 4);
}

TEST (ModOperator, EnvelopesAndLags)
{
    // The gain climbs by offset 0.5 per tick from 0, so input 2 comes out as 0, 1, 2.
    SlotFixture fadeIn (19, 0.5f, 1.0f);
    EXPECT_FLOAT_EQ (fadeIn.run (2.0f), 0.0f);
    EXPECT_FLOAT_EQ (fadeIn.run (2.0f), 1.0f);
    EXPECT_FLOAT_EQ (fadeIn.run (2.0f), 2.0f);

    SlotFixture fadeOut (119, 0.5f, 1.0f);
    EXPECT_FLOAT_EQ (fadeOut.run (2.0f), 2.0f);
    EXPECT_FLOAT_EQ (fadeOut.run (2.0f), 1.0f);
    EXPECT_FLOAT_EQ (fadeOut.run (2.0f), 0.0f);

    SlotFixture slew (26, 0.1f, 1.0f);
    EXPECT_FLOAT_EQ (slew.run (1.0f), 0.1f);
    EXPECT_FLOAT_EQ (slew.run (-1.0f), 0.0f);

    SlotFixture lag (25, 0.5f, 1.0f);
    EXPECT_FLOAT_EQ (lag.run (1.0f), 0.5f);
    EXPECT_FLOAT_EQ (lag.run (1.0f), 0.75f);

    SlotFixture quant (13, 2.0f, 1.0f);
    quant.op.state = 0.5f;
    EXPECT_FLOAT_EQ (quant.run (0.8f), 1.0f); // floor(1.6 + 0.5) × 0.5

    float spare = 0.0f;
    quant.op.init (&spare);
    EXPECT_EQ (quant.op.scaleSource, &spare);
    EXPECT_EQ (quant.op.destination, &spare);
    EXPECT_EQ (quant.op.state, 0.0f);
    EXPECT_EQ (quant.op.kind, 13); // kind and depth stay
    EXPECT_EQ (quant.op.depth, 1.0f);
}

TEST (ZoneGainTable, RangesAndNotches)
{
    int16_t table[128];
    const float single[3] = { 0.5f, 0.5f, 0.0f };
    buildZoneGainTable (table, single);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ (table[i], i == 63 ? 10000 : 0) << i;

    const float notch[3] = { 0.6f, 0.4f, 0.0f };
    buildZoneGainTable (table, notch);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ (table[i], (i >= 52 && i <= 75) ? 0 : 10000) << i;

    const float fade[3] = { 0.5f, 0.5f, 1.0f }; // k = 78: a fade over 128 keys
    buildZoneGainTable (table, fade);
    EXPECT_EQ (table[63], 10000);
    // The step is 10000 / 128 cut to the integer 78, and the gain falls by it per key on either
    // side of 63: key 0 gets 5086 and key 127 gets 5008.
    EXPECT_EQ (table[62], 10000 - 78);
    EXPECT_EQ (table[0], 10000 - 78 * 63);
    EXPECT_EQ (table[127], 10000 - 78 * 64);

    const float full[3] = { 0.0f, 1.0f, 0.0f };
    buildZoneGainTable (table, full);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ (table[i], 10000);
}
