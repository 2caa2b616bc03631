/*
 * Checks the engine's small numeric helpers against fixed expected values: the random generator,
 * sync divisions, display texts, and the envelope, smoothing and stepping curves. The random
 * helpers take the generator as an argument and advance it, so their expected values depend on the
 * order of the calls. Text helpers write into a buffer owned by the caller, which the tests read
 * back as a string.
 */
#include "helpers/KalixHelpers.h"
#include "platform/CRand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>

namespace
{
// The buffer starts non-empty, so a helper that writes nothing yields "garbage" instead of passing
// by accident.
template <typename Fn>
std::string textOf (Fn fn)
{
    char out[64] = "garbage";
    fn (out);
    return out;
}
} // namespace

TEST (CRand, WindowsRuntimeSequenceOfItsOwn)
{
    // From the runtime's seed of 1.
    platform::CRand random;
    EXPECT_EQ (random.next(), 41);
    EXPECT_EQ (random.next(), 18467);
    EXPECT_EQ (random.next(), 6334);

    // Generators share no state, whatever thread draws: another one replays the same start, and a
    // reseed starts again.
    platform::CRand other;
    int again = 0;
    // Joining first makes the thread's write to `again` visible before it is read.
    std::thread ([&] { again = other.next(); }).join();
    EXPECT_EQ (again, 41);
    random.reseed();
    EXPECT_EQ (random.next(), 41);

    int maxSeen = 0;
    for (int i = 0; i < 100000; ++i)
    {
        const int v = random.next();
        ASSERT_GE (v, 0);
        maxSeen = std::max (maxSeen, v);
    }
    EXPECT_LE (maxSeen, platform::CRand::maxValue);
    // The lower bound catches a generator whose range is too narrow, which the upper bound alone
    // would let through.
    EXPECT_GT (maxSeen, 32000);
}

TEST (KalixHelpers, RandomHelpersScaleTheRuntimeValues)
{
    platform::CRand random;
    EXPECT_FLOAT_EQ (kalix::randomUnipolar (random), 41.0f / 32768.0f);
    // The second draw, 18467, maps to about 0.127; a draw of 0 would give -1.
    EXPECT_FLOAT_EQ (kalix::randomBipolar (random), 18467.0f / 16384.0f - 1.0f);
}

TEST (KalixHelpers, SyncDivisions)
{
    EXPECT_FLOAT_EQ (kalix::syncDivisionRate (0.0f), 0.125f);
    EXPECT_FLOAT_EQ (kalix::syncDivisionRate (0.5f), 1.0f);
    EXPECT_FLOAT_EQ (kalix::syncDivisionRate (1.0f), 16.0f);
    EXPECT_FLOAT_EQ (kalix::syncDivisionRate (0.55f), 1.333333f);

    char out[16];
    // The return value is the text's length without its terminator.
    EXPECT_EQ (kalix::syncDivisionText (out, 0.3f), 4);
    EXPECT_STREQ (out, "4/4T");
    EXPECT_EQ (kalix::syncDivisionText (out, 1.0f), 4);
    EXPECT_STREQ (out, "1/64");
    EXPECT_EQ (kalix::syncDivisionText (out, 0.0f), 3);
    EXPECT_STREQ (out, "8/4");
    EXPECT_EQ (kalix::syncDivisionText (out, 1.02f), 0); // index 21: the empty field
    EXPECT_STREQ (out, "");

    // Out-of-range values find no entry instead of reading outside the table.
    const float bad[] = { -0.5f, 5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    // NaN fails every ordered comparison, so it needs rejecting as surely as the infinities do.
    for (float v : bad)
    {
        EXPECT_FLOAT_EQ (kalix::syncDivisionRate (v), 16.0f) << v;
        EXPECT_EQ (kalix::syncDivisionText (out, v), 0) << v;
        EXPECT_STREQ (out, "");
    }
}

TEST (KalixHelpers, Texts)
{
    // Octaves count from -2: 60 / 12 - 2 = 3. The flag drops the octave number.
    EXPECT_EQ (textOf ([] (char* o) { kalix::noteNumberToText (o, 60, false); }), "C3");
    EXPECT_EQ (textOf ([] (char* o) { kalix::noteNumberToText (o, 61, true); }), "C#");
    EXPECT_EQ (textOf ([] (char* o) { kalix::noteNumberToText (o, 128, false); }), "OFF");
    EXPECT_EQ (textOf ([] (char* o) { kalix::noteNumberToText (o, 0, false); }), "C-2");
    EXPECT_EQ (textOf ([] (char* o) { kalix::noteNumberToText (o, 127, false); }), "G8");

    EXPECT_EQ (textOf ([] (char* o) { kalix::panText (o, 0.5f); }), "<C>");
    EXPECT_EQ (textOf ([] (char* o) { kalix::panText (o, 1.0f); }), "R64");
    EXPECT_EQ (textOf ([] (char* o) { kalix::panText (o, 0.0f); }), "L64");

    EXPECT_EQ (textOf ([] (char* o) { kalix::envelopeTimeText (o, 0.25f); }), "250 ms");
    EXPECT_EQ (textOf ([] (char* o) { kalix::envelopeTimeText (o, 1.0f); }), "32.00 s");

    EXPECT_EQ (textOf ([] (char* o) { kalix::levelText (o, 1.0f); }), "+6.0 dB");
    // Both values fit a gain of 2v²: 1.0 gives 2, or +6.0 dB, while 0.7071 gives just under 1, so
    // the rounded zero keeps its minus sign.
    EXPECT_EQ (textOf ([] (char* o) { kalix::levelText (o, 0.7071f); }), "-0.0 dB");
    EXPECT_EQ (textOf ([] (char* o) { kalix::levelText (o, 5.0e-5f); }), "-oo");
}

TEST (KalixHelpers, Curves)
{
    EXPECT_FLOAT_EQ (kalix::envelopeTime (0.5f), 1.0f);
    EXPECT_FLOAT_EQ (kalix::envelopeTime (1.0f), 32.0f);
    // Halving the input divides the time by 32 above 0.5 but only by 4 here, so no single power
    // fits the curve.
    EXPECT_FLOAT_EQ (kalix::envelopeTime (0.25f), 0.25f);

    EXPECT_EQ (kalix::timeToCoefficient (0.0f, 0.001f), 1.0f);
    EXPECT_NEAR (kalix::timeToCoefficient (1.0f, 0.01f), 1.0f - std::exp (-0.0345f), 1.0e-7f);

    EXPECT_FLOAT_EQ (kalix::halfStepValue (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (kalix::halfStepValue (0.5f), 6.0f);
    // The floored exponential is then halved: 64 / 2 = 32, and below 27 / 2 = 13.5.
    EXPECT_FLOAT_EQ (kalix::halfStepValue (1.0f), 32.0f);  // floor(e^4.174) = 64
    EXPECT_FLOAT_EQ (kalix::halfStepValue (0.75f), 13.5f); // floor(e^3.3295) = 27
    EXPECT_FLOAT_EQ (kalix::halfStepValue (0.26f), 3.0f);

    // A plain cast of NaN or an out-of-range double to int is undefined in C++, hence the fixed
    // results.
    EXPECT_EQ (kalix::truncToInt (std::nan ("")), 0);
    EXPECT_EQ (kalix::truncToInt (1.0e20), kalix::truncLimit);
    EXPECT_EQ (kalix::truncToInt (-1.0e20), -kalix::truncLimit);
    EXPECT_EQ (kalix::truncToInt (1000.9), 1000);
    EXPECT_EQ (kalix::truncToInt (-2.7), -2);
}
