/*
 * Checks three delay effects at two levels: the integer tap positions and texts derived from the
 * parameters, and the audio that comes out when an impulse or test signal is run through them.
 * Free time follows a square law over the line length, while synced time comes from the tempo and
 * is halved until it fits. Because the expected echo positions are read from the tap getters, the
 * tap tests carry the exact numbers and the audio tests only confirm that sound appears there. The
 * silence flag is followed through a whole tail, and the last test covers an effect that has no
 * line yet.
 */
#include "effects/FX_Delay.h"

#include "fx_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using fxtest::name;
using fxtest::text;

// Configured as the engine does: tempo, sample rate, then the twelve values.
template <typename Effect>
std::unique_ptr<Effect> make (std::initializer_list<std::pair<int, float>> settings, float rate = 44100.0f, float bpm = 120.0f)
{
    auto fx = std::make_unique<Effect>();
    // The second argument is beats per sample: 120 bpm at 44.1 kHz is 2 / 44100, or 22050 frames
    // per beat.
    fx->setTempo (bpm, bpm / 60.0f / rate);
    fx->setSampleRate (rate);
    for (auto [i, v] : settings)
        fx->setParameter (i, v);
    // The mix glides from its old value in the first block; a rate call makes it start in place.
    fx->setSampleRate (rate);
    return fx;
}

TEST (Delay, LineLengthsAreComputedInSinglePrecision)
{
    // The lengths are 1.51 s and 4.01 s times the rate, for example 1.51 × 44100 = 66591. The
    // products land on whole numbers, so a rounding error just below one would cost a frame if
    // truncated.
    EXPECT_EQ (make<KFX_Delay> ({})->getLineLength(), 66591);
    EXPECT_EQ (make<KFX_Delay> ({}, 48000.0f)->getLineLength(), 72480);
    EXPECT_EQ (make<KFX_DiffuserDel> ({})->getLineLength(), 66591);
    EXPECT_EQ (make<KFX_LongDel> ({})->getLineLength(), 176841);
    EXPECT_EQ (make<KFX_LongDel> ({}, 48000.0f)->getLineLength(), 192480);
}

TEST (Delay, FreeTimesTapsAndTexts)
{
    auto fx = make<KFX_Delay> ({ { 2, 0.0f } });
    // Position 0 still leaves 0.001 of the line, 66591 × 0.001 = 66.59, and the fraction is
    // dropped.
    EXPECT_EQ (fx->getLeftTap(), 66); // T = 66.59
    EXPECT_EQ (text (*fx, delayTime), "0.002 s");
    fx->setParameter (delayTime, 1.0f);
    // The full time would be 66591 frames, but the tap stops one short of the line length.
    EXPECT_EQ (fx->getLeftTap(), 66590);
    EXPECT_EQ (fx->getRightTap(), 66590);
    EXPECT_EQ (text (*fx, delayTime), "1.510 s");
    EXPECT_EQ (text (*fx, delayTime, 0.0f), "1.510 s"); // the stored value, whatever is asked
    auto longDelay = make<KFX_LongDel> ({ { 2, 1.0f } });
    EXPECT_EQ (text (*longDelay, delayTime), "4.010 s");
}

TEST (Delay, SyncedTapsFollowTheTempo)
{
    auto fx = make<KFX_Delay> ({ { 1, 1.0f }, { 2, 0.0f } });
    // 1/64 note is a sixteenth of a beat: 22050 / 16 = 1378.1, cut to 1378.
    EXPECT_EQ (fx->getLeftTap(), 1378);
    EXPECT_EQ (fx->getRightTap(), 1378);
    EXPECT_EQ (text (*fx, delayTime), "1/64");
    fx->setParameter (delayTime, 1.0f); // "8/4": 176400 frames, halved twice to fit the line
    EXPECT_EQ (fx->getLeftTap(), 44100);
    EXPECT_EQ (text (*fx, delayTime), "8/4");
    fx->setTempo (60.0f, 60.0f / 60.0f / 44100.0f);
    EXPECT_EQ (fx->getLeftTap(), 44100); // 352800 halved three times
    fx->setParameter (delayTime, 0.0f);
    // At 60 bpm a beat has 44100 frames, and 44100 / 16 = 2756.25. The tap follows the tempo set
    // above without another rate call.
    EXPECT_EQ (fx->getLeftTap(), 2756);
}

TEST (Delay, BadTempoKeepsTheLastGoodOne)
{
    auto fx = make<KFX_Delay> ({ { 1, 1.0f }, { 2, 0.0f } });
    // A step of zero would mean an endless note, and halving infinity never makes it fit the line.
    // Each bad value must leave the 120 bpm tap in place.
    for (float beatsPerSample : { 0.0f, NAN, -1.0f, INFINITY })
    {
        fx->setTempo (0.0f, beatsPerSample); // must not hang
        EXPECT_EQ (fx->getLeftTap(), 1378);
    }
    std::vector<float> block (512, 0.1f);
    fxtest::run (*fx, block);
    EXPECT_TRUE (fxtest::allFinite (block));
}

TEST (Delay, BalanceShortensOneTap)
{
    auto fx = make<KFX_Delay> ({ { 2, 1.0f }, { 4, 0.0f } });
    // The balance ends halve one side only: 66590 becomes 33295 on the left while the right keeps
    // the full time.
    EXPECT_EQ (fx->getLeftTap(), (int) (0.5f * 66590.0f));
    EXPECT_EQ (fx->getRightTap(), 66590);
    EXPECT_EQ (text (*fx, delayBalance), "L x 0.50");
    fx->setParameter (delayBalance, 1.0f);
    EXPECT_EQ (fx->getLeftTap(), 66590);
    EXPECT_EQ (fx->getRightTap(), (int) (0.5f * 66590.0f));
    EXPECT_EQ (text (*fx, delayBalance), "R x 0.50");
    // At the centre neither side is shortened, and the text counts 0.5 as belonging to the right
    // half.
    EXPECT_EQ (text (*fx, delayBalance, 0.5f), "R x 1.00");
}

TEST (Delay, ImpulseAppearsExactlyOneTapLaterOnEachSide)
{
    for (int variant = 0; variant < 2; ++variant)
    {
        std::unique_ptr<KFX> fx;
        // Feedback 0 leaves a single echo and HF Damp 1 leaves it undamped, so each side should
        // hold exactly one non-zero frame. Balance 0.3 shortens the left tap, which makes kR the
        // later one and the right size for the buffer.
        const std::initializer_list<std::pair<int, float>> settings = { { 0, 1.0f }, { 3, 0.0f }, { 5, 1.0f }, { 2, 0.05f }, { 4, 0.3f } };
        int kL, kR;
        if (variant == 0)
        {
            auto d = make<KFX_Delay> (settings);
            // The taps are read while the concrete type is still at hand; afterwards the effect is
            // held through the base pointer.
            kL = d->getLeftTap();
            kR = d->getRightTap();
            fx = std::move (d);
        }
        else
        {
            auto d = make<KFX_LongDel> (settings);
            kL = d->getLeftTap();
            kR = d->getRightTap();
            fx = std::move (d);
        }
        ASSERT_NE (kL, kR);
        std::vector<float> buffer ((size_t) 2 * (kR + 100), 0.0f);
        buffer[0] = 1.0f; // left only: the line carries the mono sum
        fxtest::run (*fx, buffer);
        for (int i = 0; i < kR + 100; ++i)
        {
            // The mono sum is halved: 1 on the left and 0 on the right give 0.5 on both sides.
            const float expectL = i == kL ? 0.5f : 0.0f;
            const float expectR = i == kR ? 0.5f : 0.0f;
            ASSERT_NEAR (buffer[(size_t) 2 * i], expectL, 1e-6f) << "frame " << i;
            ASSERT_NEAR (buffer[(size_t) 2 * i + 1], expectR, 1e-6f) << "frame " << i;
        }
    }
}

TEST (Delay, FeedbackEchoesDecay)
{
    auto fx = make<KFX_Delay> ({ { 0, 1.0f }, { 3, 1.0f }, { 5, 1.0f }, { 2, 0.03f } });
    const int k = fx->getLeftTap();
    // Ten tap lengths plus a margin leave room for the nine echoes checked below.
    std::vector<float> buffer ((size_t) 2 * (10 * k + 10), 0.0f);
    buffer[0] = buffer[1] = 1.0f;
    fxtest::run (*fx, buffer);
    // Echo n comes at n·k with gain 0.995^(n−1) (before damping, here none).
    for (int n = 1; n <= 9; ++n)
        EXPECT_NEAR (buffer[(size_t) 2 * n * k], std::pow (0.995, n - 1), 1e-4) << n;
}

TEST (Delay, MixZeroPassesInputWhileTheLineRuns)
{
    auto fx = make<KFX_Delay> ({ { 0, 0.0f }, { 2, 0.02f } });
    auto in = fxtest::testSignal (2000, 44100.0f);
    auto out = in;
    fxtest::run (*fx, out);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (out[i], in[i]);
    fx->setParameter (delayMix, 1.0f);
    fx->setSampleRate (44100.0f); // jumps to the new mix but clears the line
    out = in;
    fxtest::run (*fx, out);
    // With the mix fully wet and the line emptied, nothing is there to be read at the first frame.
    // Leftovers from the first run would show up here.
    EXPECT_EQ (out[0], 0.0f);
}

TEST (Delay, SilentInputKeepsProcessingWhileAudible)
{
    auto fx = make<KFX_Delay> ({ { 0, 1.0f }, { 3, 0.0f }, { 2, 0.05f } });
    const int k = fx->getLeftTap();
    std::vector<float> block (2 * 64, 0.0f);
    block[0] = block[1] = 1.0f;
    EXPECT_FALSE (fxtest::run (*fx, block));
    // Silent blocks: the flag stays set until the echo comes out, then is cleared.
    int clearedAt = -1;
    for (int b = 1; b < 2 * k / 64; ++b)
    {
        std::vector<float> silent (2 * 64, 0.0f);
        // The run stands left of && so that every block is processed, even after clearedAt has
        // been set; only the first cleared flag is recorded.
        if (! fxtest::run (*fx, silent, true) && clearedAt < 0)
            clearedAt = b;
    }
    // The impulse entered at frame 0 of block 0, so its echo at frame k falls into block k / 64.
    EXPECT_EQ (clearedAt, k / 64);
    // The counter runs out (tail length + line length) and further silent blocks are untouched.
    for (int b = 0; b < (200000 + 66591) / 4096 + 2; ++b)
    {
        std::vector<float> silent (2 * 4096, 0.0f);
        fxtest::run (*fx, silent, true);
    }
    // A non-zero block marked as silent tells an untouched buffer from one overwritten with zeros:
    // once the counter has run out, the samples must survive as they are.
    std::vector<float> marked (2 * 64, 0.125f);
    EXPECT_TRUE (fxtest::run (*fx, marked, true));
    for (float x : marked)
        ASSERT_EQ (x, 0.125f);
}

TEST (Delay, NamesTextsAndParsing)
{
    KFX_Delay delay;
    KFX_LongDel longDelay;
    KFX_DiffuserDel diffuser;
    EXPECT_EQ (name (delay, -1), "Delay");
    EXPECT_EQ (name (longDelay, -1), "Long Delay");
    EXPECT_EQ (name (diffuser, -1), "Diffuser Delay");
    // Slot 6 has no name here; only the diffuser names it.
    const char* names[7] = { "Mix", "Sync", "Delay", "Feedback", "Balance", "HF Damp", "" };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (name (delay, i), names[i]);
    EXPECT_EQ (name (diffuser, delayDiffusion), "Diffusion");
    EXPECT_EQ (name (delay, 11), "");

    EXPECT_EQ (text (delay, delayMix), "50 %");
    EXPECT_EQ (text (delay, delaySync), "OFF");
    EXPECT_EQ (text (delay, delayHfDamp), "0 %"); // HF Damp 1: undamped
    EXPECT_EQ (text (delay, delayFeedback, 1.0f), "100 %");

    // Parsing inverts the time curve: 0.5 / 1.51 = 0.3311, minus 0.001, divided by 0.999, and the
    // root is 0.5749. Times past the end clamp to 1; negative or unreadable ones give 0.
    EXPECT_NEAR (delay.parseParameterText (delayTime, "0.5"), std::sqrt ((0.5f / 1.51f - 0.001f) / 0.999f), 1e-6f);
    EXPECT_NEAR (delay.parseParameterText (delayTime, "0.5"), 0.5749f, 1e-4f);
    EXPECT_EQ (delay.parseParameterText (delayTime, "9"), 1.0f);
    EXPECT_EQ (delay.parseParameterText (delayTime, "soon"), 0.0f);
    EXPECT_EQ (delay.parseParameterText (delayTime, "-3"), 0.0f);
    EXPECT_EQ (delay.parseParameterText (delayMix, "150"), 1.0f);
    EXPECT_EQ (delay.parseParameterText (delaySync, "ON"), 1.0f);
    delay.setParameter (delaySync, 1.0f);
    EXPECT_EQ (delay.parseParameterText (delayTime, "0.5"), 0.0f); // synced: 0

    for (float v : { -1e30f, 1e30f, NAN })
        for (int i = -1; i < 12; ++i)
        {
            // Starts as true, so the assertion passes only if the read itself sets it to false.
            bool over = true;
            fxtest::read (false, diffuser, i, v, &over);
            ASSERT_FALSE (over);
        }
}

TEST (DiffuserDelay, StageLengthsAndDiffusion)
{
    // Diffusion 1 and both taps at 10000: D = 4000, stages 1499, 1130, 2924 and 4001 long. An
    // impulse through the line then reaches the tap smeared over many frames instead of one.
    const float x = std::sqrt ((10000.0f / 66590.0f - 0.001f) / 0.999f);
    // x is the time curve solved for 10000 frames, about 0.386; the check on k allows one frame
    // for rounding.
    auto fx = make<KFX_DiffuserDel> ({ { 0, 1.0f }, { 3, 0.0f }, { 2, x }, { 6, 1.0f } });
    const int k = fx->getLeftTap();
    ASSERT_NEAR (k, 10000, 1);
    std::vector<float> buffer ((size_t) 2 * (k + 12000), 0.0f);
    buffer[0] = buffer[1] = 1.0f;
    fxtest::run (*fx, buffer);
    int nonZero = 0;
    double energy = 0;
    for (size_t i = 0; i < buffer.size(); i += 2)
    {
        // The comparison adds 1 for each left sample above the noise limit, so nonZero counts the
        // frames the impulse was spread over.
        nonZero += std::fabs (buffer[i]) > 1e-6f;
        energy += buffer[i] * buffer[i];
    }
    EXPECT_GT (nonZero, 20);
    EXPECT_GT (energy, 0.01);
    EXPECT_TRUE (fxtest::allFinite (buffer));

    // Diffusion 0: each stage one sample long; the impulse stays (nearly) in one place.
    auto plain = make<KFX_DiffuserDel> ({ { 0, 1.0f }, { 3, 0.0f }, { 2, x }, { 6, 0.0f } });
    std::vector<float> b2 ((size_t) 2 * (k + 100), 0.0f);
    b2[0] = b2[1] = 1.0f;
    fxtest::run (*plain, b2);
    double early = 0;
    // k is reused because both effects share the time value x. The ten frames before it and the
    // hundred after it leave room for the small shift from the one-sample stages.
    for (int i = 0; i < k - 10; ++i)
        early += std::fabs (b2[(size_t) 2 * i]);
    EXPECT_EQ (early, 0.0);
    double near = 0;
    for (int i = k - 10; i < k + 100; ++i)
        near += std::fabs (b2[(size_t) 2 * i]);
    EXPECT_GT (near, 0.3);
}

TEST (Delay, ProcessWithoutALineDoesNothing)
{
    // No rate has been set, so there is no line to read or write; both the sample and the silence
    // flag must come back unchanged.
    KFX_Delay fx;
    std::vector<float> buffer { 0.5f, 0.25f };
    char flag = 1;
    fx.process (buffer.data(), 1, 0.0, &flag);
    EXPECT_EQ (buffer[0], 0.5f);
    EXPECT_EQ (flag, 1);
}
} // namespace
