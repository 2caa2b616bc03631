/*
 * Exercises the stereo delay behind EffectIndex::DeZorez, both through its getters (tap offsets,
 * coefficients, texts) and through the audio it returns. Tests that need a configured effect
 * mostly build it with `make`, since the order of tempo, rate and parameters decides whether the
 * taps start on their targets or crossfade towards them. Audio tests first send silence through
 * `warmUp`, then feed impulses, sines or ramps and look for echoes with `peak`. Buffers hold
 * interleaved left and right samples, and tap offsets and line sizes count floats, so an offset is
 * about twice the delay in frames.
 */
#include "effects/EffectCatalogue.h"
#include "effects/EffectFactory.h"
#include "effects/FX_DelayMKII.h"

#include "fx_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using fxtest::name;
using fxtest::text;

// Built through the factory and configured as the engine's effect slot does it: tempo, sample
// rate, then the twelve values (construction defaults unless given).
std::unique_ptr<FX_DelayMKII> make (std::initializer_list<std::pair<int, float>> settings, int model = 3, float rate = 44100.0f,
                                    float bpm = 120.0f)
{
    // createEffect returns a base pointer, while the tests need the getters of the derived class,
    // hence the cast.
    std::unique_ptr<FX_DelayMKII> fx (dynamic_cast<FX_DelayMKII*> (createEffect (EffectIndex::DeZorez, nullptr, model)));
    EXPECT_NE (fx, nullptr);
    float params[12];
    // Reading the construction values first lets a test name just the parameters it cares about;
    // the others are sent back unchanged.
    for (int i = 0; i < 12; ++i)
        params[i] = fx->getParameter (i);
    // Overrides are applied in list order, so the later of two entries with the same index wins.
    for (auto [i, v] : settings)
        params[i] = v;
    // The second argument is beats per sample: 120 / 60 / 44100 is about 4.5e-5, the inverse of
    // 22050 samples per beat.
    fx->setTempo (bpm, bpm / 60.0f / rate);
    fx->setSampleRate (rate);
    for (int i = 0; i < 12; ++i)
        fx->setParameter (i, params[i]);
    fx->setSampleRate (rate); // start on the configured taps and filters, without a crossfade
    return fx;
}

// The input fades into the line after a rate change; two blocks of 1000 frames complete it.
void warmUp (KFX& fx)
{
    for (int b = 0; b < 2; ++b)
    {
        // 2000 floats are 1000 stereo frames. The blocks are silent so that the fade completes
        // without leaving an echo in the line.
        std::vector<float> block (2000, 0.0f);
        fxtest::run (fx, block);
    }
}

// Processes `frames` frames (impulse of 1 in the given channels at frame 0) in 1000-frame blocks.
std::vector<float> impulseResponse (KFX& fx, int frames, bool left = true, bool right = true)
{
    // The buffer is input and output at once: zeros apart from the impulse going in, the effect's
    // response coming out.
    std::vector<float> out ((size_t) frames * 2, 0.0f);
    out[0] = left ? 1.0f : 0.0f;
    out[1] = right ? 1.0f : 0.0f;
    for (int start = 0; start < frames; start += 1000)
    {
        // The last block is shorter when `frames` is not a multiple of 1000, which keeps process
        // inside the buffer.
        const int n = std::min (1000, frames - start);
        // A fresh flag for each block keeps what process wrote into it for one block from reaching
        // the next.
        char flag = 0;
        fx.process (out.data() + 2 * start, n, 0.0, &flag);
    }
    return out;
}

// Largest magnitude of one channel in frames [from, to). The range is cut to the buffer, and an
// empty range yields 0, which would satisfy any upper bound. A NaN sample is passed over, because
// std::max keeps its first argument when the comparison is false, so finiteness needs a check of
// its own.
float peak (const std::vector<float>& b, int channel, int from, int to)
{
    float m = 0.0f;
    for (int i = std::max (0, from); i < to && 2 * i + channel < (int) b.size(); ++i)
        m = std::max (m, std::fabs (b[(size_t) (2 * i + channel)]));
    return m;
}

// Cubic approximation of a one-pole coefficient, computed in double as an independent reference.
// For small f / fs it is close to 2π·f / fs: 100 Hz at 44.1 kHz gives 0.01416. It keeps rising
// with frequency and reaches about 0.93 at half the sample rate.
float onePoleReference (double f, double fs)
{
    const double d = f / fs;
    return (float) (((d * d - d) * 17.7 + 2.0 * M_PI) * d);
}

//==============================================================================
TEST (DeZorez, ConstructionNamesAndTexts)
{
    // This effect never gets a tempo or a rate, so everything up to the line size below is the
    // state right after construction.
    std::unique_ptr<KFX> fx (createEffect (EffectIndex::DeZorez, nullptr, 7));
    ASSERT_NE (fx, nullptr);
    EXPECT_EQ (fx->ownerModel, 7);
    const int kinds[12] = { KFX::Depth, KFX::Sync, KFX::Rate, KFX::Depth, KFX::Depth, KFX::Feedback, 0, 0, 0, 0, 0, 0 };
    const float values[12] = { 1, 1, 0.5f, 0.5f, 1, 0.5f, 1, 0, 0, 0, 0, 0 };
    const char* names[12] = { "Gain",         "Sync",           "Time",      "Ratio",       "Width", "Feedback",
                              "Fddk LP Freq", "Fdbk Reso Freq", "Fdbk Reso", "Lowcut Freq", "",      "" };
    // The unnamed last two slots still produce a text. "Lowcut Freq" reads as a percentage
    // although it sets a frequency, unlike the two other frequency parameters, which read in Hz.
    const char* texts[12] = { "100 %", "ON", "1/2", "100:100", "100 %", "50 %", "16000 Hz", "100 Hz", "0 %", "0 %", "0 %", "0 %" };
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (fx->kinds[i], kinds[i]) << i;
        EXPECT_EQ (fx->values[i], values[i]) << i;
        EXPECT_EQ (name (*fx, i), names[i]) << i;
        EXPECT_EQ (text (*fx, i), texts[i]) << i;
    }
    // Index -1 asks for the effect's own name; an index past the last parameter gives an empty
    // string.
    EXPECT_EQ (name (*fx, -1), "DeZorez");
    EXPECT_EQ (name (*fx, 12), "");
    // Four seconds of stereo at 44.1 kHz: 2 · 4 · 44100 floats.
    EXPECT_EQ (static_cast<FX_DelayMKII&> (*fx).getLineSize(), 352800);

    struct Case
    {
        int index;
        float value;
        const char* expected;
    };
    // Ratio texts follow 50 + 100·v for the left side below the centre and 150 − 100·v for the
    // right side above it. Both frequencies follow 100·160^v, so 0.5 gives 100·12.649 = 1265 Hz.
    // Sync switches on at exactly 0.5.
    const Case cases[] = {
        { 3, 0.75f, "100:75" },  { 3, 0.25f, "75:100" }, { 3, 1.0f, "100:50" }, { 3, 0.0f, "50:100" }, { 6, 0.0f, "100 Hz" },
        { 7, 1.0f, "16000 Hz" }, { 6, 0.5f, "1265 Hz" }, { 0, 0.5f, "50 %" },   { 1, 0.49f, "OFF" },   { 1, 0.5f, "ON" },
        { 2, 0.0f, "1/16" },     { 2, 1.0f, "16/4" },    { 5, 0.25f, "25 %" },  { 9, 1.0f, "100 %" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (text (*fx, c.index, c.value), c.expected) << c.index << " " << c.value;

    // The text of "Time" depends on the effect's current sync state, so sync has to be switched
    // off on the effect itself. Free time is 3999·v² + 1 ms: 0.5 gives 1000.75, shown as 1001.
    fx->setParameter (1, 0.0f);
    EXPECT_EQ (text (*fx, 2, 0.0f), "1 ms");
    EXPECT_EQ (text (*fx, 2, 0.5f), "1001 ms");
    EXPECT_EQ (text (*fx, 2, 1.0f), "4000 ms");
    EXPECT_EQ (fx->parseParameterText (1, "OFF"), 0.0f); // parsing stays by kind
    EXPECT_EQ (fx->parseParameterText (0, "25"), 0.25f);
}

// At 120 bpm a beat is 22050 frames, so a half note is 44100 frames and the offset 88200 floats.
// The tail, in contrast, counts frames: 220500 is five seconds at 44.1 kHz. At 48 kHz the same
// musical length grows to 48000 frames, offset 96000.
TEST (DeZorez, DefaultTapsAreAHalfNoteAtTheTempo)
{
    auto fx = make ({});
    EXPECT_EQ (fx->getLineSize(), 352800);
    EXPECT_EQ (fx->tailLength, 220500);
    EXPECT_EQ (fx->getTargetLeftOffset(), 88200);
    EXPECT_EQ (fx->getTargetRightOffset(), 88200);
    EXPECT_EQ (fx->getCurrentLeftOffset(), 88200);
    EXPECT_FALSE (fx->isCrossfading());
    EXPECT_EQ (text (*fx, 2), "1/2");

    auto at48 = make ({}, 3, 48000.0f);
    EXPECT_EQ (at48->getLineSize(), 384000);
    EXPECT_EQ (at48->tailLength, 240000);
    EXPECT_EQ (at48->getTargetLeftOffset(), 96000);
}

// Walks through the 20 note lengths in order. The triplets are deliberately six-digit decimals:
// 0.333333·22050 is 7349.99 and truncates to 7349 frames, where an exact third would give 7350.
TEST (DeZorez, EveryDivisionAndTheHalvingToFitTheLine)
{
    const struct
    {
        const char* name;
        double beats;
    } table[20] = {
        { "1/16", 0.25 },     { "1/8T", 0.333333 }, { "1/16D", 0.375 },   { "1/8", 0.5 },  { "1/4T", 0.666667 },
        { "1/8D", 0.75 },     { "1/4", 1 },         { "1/2T", 1.333333 }, { "1/4D", 1.5 }, { "1/2", 2 },
        { "1/1T", 2.666667 }, { "1/2D", 3 },        { "4/4", 4 },         { "5/4", 5 },    { "6/4", 6 },
        { "7/4", 7 },         { "8/4", 8 },         { "10/4", 10 },       { "12/4", 12 },  { "16/4", 16 },
    };
    auto fx = make ({});
    for (int k = 0; k < 20; ++k)
    {
        // (k + 0.5) / 19.9 lands in the middle of step k when the value is scaled by 19.9, so
        // rounding cannot tip it into a neighbour. The default 0.5 scales to 9.95, entry 9, "1/2".
        fx->setParameter (2, (k + 0.5f) / 19.9f);
        double e = table[k].beats * 22050.0;
        // Lengths beyond the line are halved until they fit. "8/4" is 176400 frames and fills the
        // line exactly, so it stays; "10/4" is 220500 frames and becomes 110250. The text keeps
        // the chosen name either way.
        while (2.0 * std::floor (e) > 352800.0)
            e *= 0.5;
        EXPECT_EQ (text (*fx, 2), table[k].name) << k;
        EXPECT_EQ (fx->getTargetLeftOffset(), 2 * (int) e) << k;
    }

    // "16/4" at 60 bpm: 705600 samples, halved twice to 176400 (the whole line).
    auto slow = make ({ { 2, 1.0f } }, 3, 44100.0f, 60.0f);
    EXPECT_EQ (slow->getTargetLeftOffset(), 352800);
    EXPECT_EQ (slow->getTargetRightOffset(), 352800);
}

// At the lower end 44.1 frames truncate to 44, offset 88. At the upper end 4000 ms are 176400
// frames, which equal the line's length and therefore must not be halved.
TEST (DeZorez, FreeTimeSpansOneMillisecondToTheWholeLine)
{
    auto fx = make ({ { 1, 0.0f }, { 2, 0.0f } });
    EXPECT_EQ (fx->getTargetLeftOffset(), 88); // 1 ms: e = 44.1
    EXPECT_EQ (text (*fx, 2), "1 ms");
    fx->setParameter (2, 1.0f);
    EXPECT_EQ (fx->getTargetLeftOffset(), 352800);
    EXPECT_EQ (text (*fx, 2), "4000 ms");
}

TEST (DeZorez, RatioShortensOneTapAndRebalances)
{
    struct Case
    {
        float q;
        bool on;
        int left, right;
    };
    // The values of r in the margin are rounded. The expected offsets fit r = q / 0.99 below the
    // centre and (q − 0.01) / 0.99 above it, with no ratio from 0.495 to 0.505. For q = 0.25, r is
    // 0.252525, the left factor 0.752525, and 0.752525·44100 = 33186.4 gives 2·33186 = 66372. With
    // a ratio on, the right offset is one less than an even number.
    const Case cases[] = {
        { 0.5f, false, 88200, 88200 },   { 0.495f, false, 88200, 88200 },
        { 0.505f, false, 88200, 88200 }, { 0.25f, true, 66372, 88199 }, // r = 0.2525: 2·int(0.7525·44100), 2·44100 − 1
        { 0.75f, true, 88200, 66371 },                                  // r = 0.7475: 2·44100, 2·int(0.7525·44100) − 1
        { 0.485f, true, 87308, 88199 },                                 // r = 0.4899: 2·int(0.9899·44100)
        { 0.0f, true, 44100, 88199 },
    };
    for (const auto& c : cases)
    {
        auto fx = make ({ { 3, c.q } });
        EXPECT_EQ (fx->isRatioOn(), c.on) << c.q;
        EXPECT_EQ (fx->getTargetLeftOffset(), c.left) << c.q;
        EXPECT_EQ (fx->getTargetRightOffset(), c.right) << c.q;
    }

    // Width 1 (h = 0.5) and feedback 0.5: the longer right tap is turned down by (1/b − 1)·h·(1 − f).
    auto fx = make ({ { 3, 0.25f } });
    // b is the shorter offset over the longer, here 0.7525, so the right tap is turned down to
    // about 1 − 0.3289·0.25 = 0.918.
    const double b = 66372.0 / 88199.0;
    EXPECT_FLOAT_EQ (fx->getBalanceLeft(), 1.0f);
    EXPECT_NEAR (fx->getBalanceRight(), 1.0 - (1.0 / b - 1.0) * 0.5 * 0.5, 1e-5);
    // Full feedback makes the factor (1 − f) zero, so the correction vanishes even though the taps
    // still differ.
    fx->setParameter (5, 1.0f);
    EXPECT_FLOAT_EQ (fx->getBalanceRight(), 1.0f);
    // The mirrored case: the left tap is now the longer one and takes the reduction. Half width
    // with no feedback gives 0.25·1, the same product as 0.5·0.5 above.
    auto other = make ({ { 3, 0.75f }, { 4, 0.5f }, { 5, 0.0f } });
    EXPECT_NEAR (other->getBalanceLeft(), 1.0 - (88200.0 / 66371.0 - 1.0) * 0.25, 1e-5);
    EXPECT_FLOAT_EQ (other->getBalanceRight(), 1.0f);
    auto plain = make ({ { 3, 0.5f }, { 5, 0.0f } });
    EXPECT_FLOAT_EQ (plain->getBalanceLeft(), 1.0f);
    EXPECT_FLOAT_EQ (plain->getBalanceRight(), 1.0f);
}

TEST (DeZorez, WithARatioTheLongerTapFeedsBothChannels)
{
    // Taps 33186 (left) and 44100 frames (right). Feeding back the right tap puts the second left
    // echo at 44100 + 33186; feeding back the left one would have put it at 2·33186.
    auto fx = make ({ { 3, 0.25f }, { 5, 1.0f } }, 7);
    warmUp (*fx);
    const auto out = impulseResponse (*fx, 90000);
    ASSERT_TRUE (fxtest::allFinite (out));
    EXPECT_LT (peak (out, 0, 0, 33180), 1e-4f);
    EXPECT_GT (peak (out, 0, 33186, 33190), 0.5f);
    EXPECT_GT (peak (out, 1, 44100, 44104), 0.5f);
    EXPECT_LT (peak (out, 1, 0, 44095), 1e-3f);
    // 66372 is a frame number here, 2·33186, where the left tap would repeat itself if it fed its
    // own channel. It equals the left offset in floats just because a frame holds two floats.
    EXPECT_LT (peak (out, 0, 66372 - 200, 66372 + 200), 1e-3f);
    // Second left echo: once round through the right tap (44100), then out of the left one
    // (33186). The second right echo follows at 2·44100, which is why 90000 frames are needed.
    EXPECT_GT (peak (out, 0, 77286, 77290), 0.3f);
    EXPECT_GT (peak (out, 1, 88200, 88204), 0.3f);
}

TEST (DeZorez, WithoutARatioEachChannelFeedsItself)
{
    // Free time 41 ms: e = 1807.66 frames, offsets 3614.
    auto fx = make ({ { 1, 0.0f }, { 2, 0.1f }, { 5, 1.0f } }, 7);
    ASSERT_EQ (fx->getTargetLeftOffset(), 3614);
    warmUp (*fx);
    // The impulse goes into the left channel alone, so any sound on the right would have to come
    // from the feedback crossing over.
    const auto out = impulseResponse (*fx, 6000, true, false);
    EXPECT_LT (peak (out, 0, 0, 1800), 1e-4f);
    EXPECT_GT (peak (out, 0, 1807, 1810), 0.5f);
    // The second echo comes at frame 2·1807 = 3614.
    EXPECT_GT (peak (out, 0, 3614, 3617), 0.3f);
    EXPECT_LT (peak (out, 1, 0, 6000), 1e-4f);
}

TEST (DeZorez, OwnerModelSevenMutesTheDrySignal)
{
    // 6 and 8 sit beside 7, so a test for a range of models instead of this one model would fail.
    for (int model : { 0, 3, 6, 7, 8 })
    {
        // Gain 0 silences the echoes, which leaves the dry path: the output must equal the input
        // sample for sample, or be zero for model 7.
        auto fx = make ({ { 0, 0.0f } }, model);
        const auto in = fxtest::testSignal (3000, 44100.0f);
        auto out = in;
        fxtest::run (*fx, out);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ (out[i], model == 7 ? 0.0f : in[i]) << "model " << model << " sample " << i;
    }
}

TEST (DeZorez, TimeChangesCrossfadeOverAThirtySecondOfASecond)
{
    // A slow ramp through the line: a jump of the taps would step the output by the ramp's rise
    // over the time difference (about 0.06); the crossfade spreads the fall over fs/32 frames.
    auto fx = make ({ { 1, 0.0f }, { 2, 0.1f }, { 5, 0.0f }, { 6, 1.0f } }, 7);
    warmUp (*fx);
    const int oldLeft = fx->getCurrentLeftOffset();
    int n = 0;
    float last = 0.0f, maxStep = 0.0f, lowest = 1.0f;
    // Feeds the next piece of one continuous ramp: `n` runs on across calls, so block borders add
    // no step of their own. `last` carries the previous block's final sample into the next
    // comparison.
    auto block = [&] (int frames)
    {
        std::vector<float> b ((size_t) frames * 2);
        for (int i = 0; i < frames; ++i, ++n)
            b[(size_t) 2 * i] = b[(size_t) 2 * i + 1] = 2.0e-6f * (float) n;
        fxtest::run (*fx, b);
        for (int i = 0; i < frames; ++i)
        {
            // `n` already stands at the end of this block, so blocks are measured whole. With 64
            // frames each, the first one measured is number 626, which ends at frame 40064; the
            // start-up of line and filters stays out of the statistics.
            if (n > 40000)
            {
                maxStep = std::max (maxStep, std::fabs (b[(size_t) 2 * i] - last));
                lowest = std::min (lowest, b[(size_t) 2 * i]);
            }
            last = b[(size_t) 2 * i];
        }
    };
    for (int b = 0; b < 40000 / 64 + 1; ++b)
        block (64);
    const float before = last;

    // The new targets are published at once while the running tap stays where it is.
    fx->setParameter (2, 0.3f); // 360.9 ms
    const int newLeft = fx->getTargetLeftOffset();
    ASSERT_NE (newLeft, oldLeft);
    EXPECT_TRUE (fx->isCrossfading());
    // fs / 32 is 1378.1 frames. 21 blocks make 1344 frames, just short of it; the 22nd reaches
    // 1408 and completes the fade.
    for (int b = 0; b < 21; ++b)
        block (64);
    EXPECT_EQ (fx->getCurrentLeftOffset(), oldLeft); // 21·64 frames cover 97.5 % of the fade
    block (64);
    EXPECT_EQ (fx->getCurrentLeftOffset(), newLeft);
    EXPECT_FALSE (fx->isCrossfading());
    // Another 2560 frames, in which `block` can still catch the dip that follows the fade.
    for (int b = 0; b < 40; ++b)
        block (64);

    EXPECT_LT (maxStep, 1.5e-4f);
    // The longer tap reads an older, lower part of the ramp: the low cut shows the fall as a dip.
    EXPECT_LT (lowest, before - 0.005f);

    // A change during a crossfade waits for it to end, then fades on.
    fx->setParameter (2, 0.2f);
    for (int b = 0; b < 10; ++b)
        block (64);
    fx->setParameter (2, 0.25f);
    const int third = fx->getTargetLeftOffset();
    // With the 10 blocks before the second change this makes 22, enough to finish the first fade.
    // The taps now stand on the offset for 0.2, and the fade to the third target is already
    // running.
    for (int b = 0; b < 12; ++b)
        block (64);
    EXPECT_NE (fx->getCurrentLeftOffset(), third);
    EXPECT_TRUE (fx->isCrossfading());
    for (int b = 0; b < 22; ++b)
        block (64);
    EXPECT_EQ (fx->getCurrentLeftOffset(), third);
    // `maxStep` is never reset, so this bound covers each measured sample of the three fades so
    // far.
    EXPECT_LT (maxStep, 1.5e-4f);

    // A long block finishes the fade inside the block.
    fx->setParameter (2, 0.1f);
    block (4096);
    EXPECT_EQ (fx->getCurrentLeftOffset(), oldLeft);
    EXPECT_FALSE (fx->isCrossfading());
}

TEST (DeZorez, RatioSyncAndTempoChangesCrossfadeToo)
{
    // Each change publishes new targets; the running taps stay until a crossfade of fs/32 frames
    // (22 blocks of 64 at 44.1 kHz) has carried them over.
    struct Case
    {
        const char* what;
        int left, right;
    };
    const Case cases[] = {
        { "ratio", 66372, 88199 },   // "Ratio" 0.25: 2·int(0.7525·44100), 2·44100 − 1
        { "sync", 88266, 88266 },    // free "Time" 0.5: (3999·0.25 + 1) ms = 44133.075 frames
        { "tempo", 105840, 105840 }, // 100 bpm: a half note is 52920 frames
    };
    for (const auto& c : cases)
    {
        // A fresh effect for each case, so that each change starts from the half-note taps at
        // 88200.
        auto fx = make ({});
        warmUp (*fx);
        ASSERT_FALSE (fx->isCrossfading());
        if (std::string (c.what) == "ratio")
            fx->setParameter (3, 0.25f);
        else if (std::string (c.what) == "sync")
            fx->setParameter (1, 0.0f);
        else
            fx->setTempo (100.0f, 100.0f / 60.0f / 44100.0f);
        EXPECT_EQ (fx->getTargetLeftOffset(), c.left) << c.what;
        EXPECT_EQ (fx->getTargetRightOffset(), c.right) << c.what;
        EXPECT_TRUE (fx->isCrossfading()) << c.what;
        for (int b = 0; b < 21; ++b)
        {
            std::vector<float> block (2 * 64, 0.1f);
            fxtest::run (*fx, block);
            // Checked after each block, since a tap that moved early would be missed by a single
            // check at the end.
            ASSERT_EQ (fx->getCurrentLeftOffset(), 88200) << c.what << " block " << b;
        }
        std::vector<float> block (2 * 64, 0.1f);
        fxtest::run (*fx, block);
        EXPECT_EQ (fx->getCurrentLeftOffset(), c.left) << c.what;
        EXPECT_EQ (fx->getCurrentRightOffset(), c.right) << c.what;
        EXPECT_FALSE (fx->isCrossfading()) << c.what;
    }

    // The same tempo sent again (hosts do so every block) starts nothing.
    auto fx = make ({});
    // 2 / 44100 is the very float that `make` computed as 120 / 60 / 44100, so nothing has changed
    // for the effect.
    fx->setTempo (120.0f, 2.0f / 44100.0f);
    EXPECT_FALSE (fx->isCrossfading());
}

// An unusable tempo must leave both the beat length and the targets alone. The pairs cover zero,
// NaN, negative and infinite values, a good bpm with an infinite second argument, and a second
// argument so small that its inverse overflows.
TEST (DeZorez, TempoZeroOrNaNKeepsTheLastTempo)
{
    auto fx = make ({});
    const std::pair<float, float> bad[] = { { 0.0f, 0.0f }, { NAN, NAN }, { 120.0f, INFINITY }, { -60.0f, -1.0f }, { INFINITY, 1.0e-45f } };
    for (auto [bpm, bps] : bad)
    {
        // An infinite beat stays infinite however often it is halved, so fitting it to the line by
        // halving would never end.
        fx->setTempo (bpm, bps); // must return
        EXPECT_EQ (fx->getTargetLeftOffset(), 88200) << bpm;
        EXPECT_FLOAT_EQ (fx->getSamplesPerBeat(), 22050.0f);
    }
    // A rate change afterwards uses the last good bpm.
    fx->setTempo (60.0f, 1.0f / 44100.0f);
    EXPECT_EQ (fx->getTargetLeftOffset(), 176400);
    fx->setTempo (0.0f, NAN);
    // The beat is worked out again from the remembered 60 bpm: 48000 frames at the new rate, and a
    // half note is 2·96000 = 192000 floats.
    fx->setSampleRate (48000.0f);
    EXPECT_FLOAT_EQ (fx->getSamplesPerBeat(), 48000.0f);
    EXPECT_EQ (fx->getTargetLeftOffset(), 192000);

    // Absurd but finite tempos end in the line too.
    fx->setTempo (1.0e-30f, 1.0e-36f);
    // About 1e36 samples per beat is still finite, so halving ends, and it ends between half the
    // line and the whole line.
    EXPECT_LE (fx->getTargetLeftOffset(), fx->getLineSize());
    EXPECT_GE (fx->getTargetLeftOffset(), fx->getLineSize() / 2);
    // The opposite extreme shrinks the beat to practically nothing, so an offset of 0 is allowed
    // and processing must cope with it.
    fx->setTempo (1.0e30f, 1.0e30f);
    EXPECT_GE (fx->getTargetLeftOffset(), 0);
    auto buffer = fxtest::testSignal (4096, 48000.0f, 1.0f);
    fxtest::run (*fx, buffer);
    EXPECT_TRUE (fxtest::allFinite (buffer));
}

TEST (DeZorez, LoudFeedbackIsHeldNearHalfScale)
{
    // Solves 100·160^v = 1000 for v, about 0.4537, to put the resonance on the test tone.
    const float resonance1k = (float) (std::log (10.0) / std::log (160.0));
    // Full feedback together with the full resonance peak gives a loop that would grow without the
    // limiter. The time of about 11 ms lets it go round many times within the test.
    auto fx = make ({ { 1, 0.0f }, { 2, 0.05f }, { 5, 1.0f }, { 7, resonance1k }, { 8, 1.0f } }, 7);
    float late = 0.0f;
    for (int b = 0; b < 100; ++b)
    {
        std::vector<float> block (2 * 1000);
        for (int i = 0; i < 1000; ++i)
            block[(size_t) 2 * i] = block[(size_t) 2 * i + 1] = 2.0f * (float) std::sin (2.0 * M_PI * 1000.0 * (b * 1000 + i) / 44100.0);
        fxtest::run (*fx, block);
        ASSERT_TRUE (fxtest::allFinite (block));
        // The first 50 blocks, a little over a second, are left for the level to settle.
        if (b >= 50)
            late = std::max (late, peak (block, 0, 0, 1000));
    }
    EXPECT_GT (late, 0.45f);
    EXPECT_LT (late, 0.6f);
    EXPECT_GT (fx->getLimiterEnvelope(), 0.5f);
}

TEST (DeZorez, ResonanceRaisesItsFrequencyByTheGain)
{
    // The peak's linear gain is 3·v² + 1: four times at full "Fdbk Reso", once at zero.
    const float resonance1k = (float) (std::log (10.0) / std::log (160.0));
    EXPECT_EQ (text (*make ({}), 7, resonance1k), "1000 Hz");
    float level[2] = {};
    for (int r = 0; r < 2; ++r)
    {
        // Without feedback the tone passes the peak once, so the ratio of the two levels is the
        // peak's own gain; gains common to both runs cancel out.
        auto fx = make ({ { 1, 0.0f }, { 2, 0.05f }, { 5, 0.0f }, { 7, resonance1k } }, 7);
        fx->setParameter (8, r == 0 ? 0.0f : 1.0f); // glides to the new peak
        for (int b = 0; b < 30; ++b)
        {
            std::vector<float> block (2 * 1000);
            for (int i = 0; i < 1000; ++i)
                block[(size_t) 2 * i] = block[(size_t) 2 * i + 1] =
                    0.02f * (float) std::sin (2.0 * M_PI * 1000.0 * (b * 1000 + i) / 44100.0);
            fxtest::run (*fx, block);
            // The resonance was set after the rate and glides, so the first 20 blocks are not
            // measured.
            if (b >= 20)
                level[r] = std::max (level[r], peak (block, 1, 0, 1000));
        }
    }
    EXPECT_NEAR (level[1] / level[0], 4.0f, 0.08f);
}

TEST (DeZorez, WidthZeroMakesTheEchoesMono)
{
    // Width 1 is the counter-check: it shows that the test signal differs between the channels,
    // without which the comparison at width 0 would prove nothing.
    for (float width : { 0.0f, 1.0f })
    {
        auto fx = make ({ { 1, 0.0f }, { 2, 0.05f }, { 4, width } }, 7);
        auto block = fxtest::testSignal (8000, 44100.0f);
        fxtest::run (*fx, block);
        float difference = 0.0f;
        // The first 4000 frames are skipped; by then the line has faded in and the echoes, about
        // 11 ms apart, are present.
        for (int i = 4000; i < 8000; ++i)
            difference = std::max (difference, std::fabs (block[(size_t) 2 * i] - block[(size_t) 2 * i + 1]));
        if (width == 0.0f)
            EXPECT_LT (difference, 1e-6f);
        else
            EXPECT_GT (difference, 0.01f);
    }
}

TEST (DeZorez, FilterCoefficientsAndHighRangesAtLowRates)
{
    auto fx = make ({ { 6, 0.0f }, { 9, 0.0f } });
    EXPECT_NEAR (fx->getLowpassCoefficient(), onePoleReference (100.0, 44100.0), 1e-6f);
    // Low cut 0 to 1 spans 20 to 1000 Hz.
    EXPECT_NEAR (fx->getLowcutCoefficient(), onePoleReference (20.0, 44100.0), 1e-7f);
    fx->setParameter (6, 1.0f);
    fx->setParameter (9, 1.0f);
    EXPECT_NEAR (fx->getLowpassCoefficient(), onePoleReference (16000.0, 44100.0), 1e-5f);
    EXPECT_NEAR (fx->getLowcutCoefficient(), onePoleReference (1000.0, 44100.0), 1e-6f);
    EXPECT_FLOAT_EQ (fx->getEchoLevel(), 1.0f);
    fx->setParameter (0, 0.5f);
    // The level is the square of the parameter: 0.5² = 0.25.
    EXPECT_FLOAT_EQ (fx->getEchoLevel(), 0.25f);

    // 16 kHz lies above half of 8 kHz, where the one-pole would explode: held below Nyquist.
    auto low = make ({ { 6, 1.0f } }, 3, 8000.0f);
    // Unlimited, f / fs = 2 would give a coefficient of about 83. The lower bound makes sure the
    // frequency is held close under Nyquist: 0.9 is reached at roughly 0.483 of the rate.
    EXPECT_LT (low->getLowpassCoefficient(), 1.0f);
    EXPECT_GT (low->getLowpassCoefficient(), 0.9f);
}

TEST (DeZorez, SilentInputRunsTheTailThenLeavesBlocksUntouched)
{
    // One echo after 1807 frames and no feedback, so there is a stretch of silence before it and
    // the sound dies away after it.
    auto fx = make ({ { 1, 0.0f }, { 2, 0.1f }, { 5, 0.0f } });
    warmUp (*fx);
    std::vector<float> first (2 * 64, 0.0f);
    first[0] = first[1] = 1.0f;
    EXPECT_FALSE (fxtest::run (*fx, first));

    // The flag stays set while nothing is heard and is cleared in the block carrying the echo.
    int clearedFirst = -1, clearedCount = 0;
    for (int b = 1; b < 100; ++b)
    {
        std::vector<float> silent (2 * 64, 0.0f);
        if (! fxtest::run (*fx, silent, true))
        {
            ++clearedCount;
            if (clearedFirst < 0)
                clearedFirst = b;
        }
    }
    // The impulse sits at frame 0 of block 0, so frame 1807 falls into block 28, which covers
    // frames 1792 to 1855.
    EXPECT_EQ (clearedFirst, 1807 / 64);
    EXPECT_GE (clearedCount, 1);
    EXPECT_LT (clearedCount, 99);

    // Five seconds after the last audible block the counter runs out.
    for (int b = 0; b < 220500 / 4096 + 2; ++b)
    {
        std::vector<float> silent (2 * 4096, 0.0f);
        EXPECT_TRUE (fxtest::run (*fx, silent, true));
    }
    // The block is flagged silent but holds a marker value, so that a change to any of its samples
    // would show.
    std::vector<float> marked (2 * 64, 0.125f);
    EXPECT_TRUE (fxtest::run (*fx, marked, true));
    for (float x : marked)
        ASSERT_EQ (x, 0.125f);

    // Sound again restarts it.
    std::vector<float> sound (2 * 64, 0.25f);
    EXPECT_FALSE (fxtest::run (*fx, sound, false));
    // The counter stands at its full length, so a sounding block reloads it without counting
    // itself down.
    EXPECT_EQ (fx->tailCounter, 220500);
}

TEST (DeZorez, EveryRateSizesTheLineAndKeepsTheEchoesBounded)
{
    const float loud[12] = { 1.0f, 0.0f, 0.3f, 0.2f, 0.3f, 1.0f, 1.0f, 0.8f, 1.0f, 1.0f, 0.0f, 0.0f };
    const float synced[12] = { 1.0f, 1.0f, 1.0f, 0.9f, 1.0f, 0.9f, 0.5f, 0.3f, 0.5f, 0.0f, 0.0f, 0.0f };
    for (float rate : { 8000.0f, 11025.0f, 22050.0f, 44100.0f, 96000.0f, 192000.0f })
        for (const float* settings : { loud, synced })
        {
            std::unique_ptr<FX_DelayMKII> fx (dynamic_cast<FX_DelayMKII*> (createEffect (EffectIndex::DeZorez, nullptr, 3)));
            // A zero tempo arrives before anything else, so the synced settings have to run on the
            // tempo the effect already holds.
            fx->setTempo (0.0f, 0.0f);
            fx->setSampleRate (rate);
            for (int i = 0; i < 12; ++i)
                fx->setParameter (i, settings[i]);
            EXPECT_EQ (fx->getLineSize(), 2 * (int) (4.0f * rate));
            EXPECT_LE (fx->getTargetLeftOffset(), fx->getLineSize());
            float loudest = 0.0f;
            // Sizes from a single frame to 8192, with odd ones and one just past 1000, move block
            // borders across fades and line wraps.
            for (int frames : { 1, 7, 64, 1000, 1001, 8192 })
                for (int repeat = 0; repeat < 3; ++repeat)
                {
                    const auto in = fxtest::testSignal (frames, rate, 1.0f);
                    auto buffer = in;
                    fxtest::run (*fx, buffer);
                    for (size_t i = 0; i < in.size(); ++i)
                        loudest = std::max (loudest, std::fabs (buffer[i] - in[i]));
                    // For the synced settings this reaches 1.02, beyond the parameter's range, so
                    // the loop covers that as well.
                    fx->setParameter (deZorezTime, settings[2] + 0.01f * (float) repeat); // keep the taps moving
                }
            EXPECT_LT (loudest, 2.0f) << rate;
        }
}

TEST (DeZorez, RateChangesKeepTheTapsInsideTheNewLine)
{
    // "16/4" at 60 bpm fills the 192 kHz line; the 44.1 kHz line is far shorter.
    auto fx = make ({ { 2, 1.0f } }, 3, 192000.0f, 60.0f);
    // 16 beats are 3072000 frames at 192 kHz; two halvings leave 768000, the whole line.
    EXPECT_EQ (fx->getTargetLeftOffset(), 1536000);
    fx->setTempo (60.0f, 1.0f / 44100.0f);
    fx->setSampleRate (44100.0f);
    EXPECT_EQ (fx->getLineSize(), 352800);
    // A rate change puts the running taps straight on the new targets. Fading from the old offset
    // of 1536000 would read far outside a line of 352800 floats.
    EXPECT_EQ (fx->getCurrentLeftOffset(), 352800);
    EXPECT_FALSE (fx->isCrossfading());
    auto buffer = fxtest::testSignal (5000, 44100.0f, 1.0f);
    fxtest::run (*fx, buffer);
    EXPECT_TRUE (fxtest::allFinite (buffer));

    // Unusable rates leave the effect as it was.
    for (float rate : { 0.0f, -44100.0f, NAN, INFINITY })
    {
        fx->setSampleRate (rate);
        EXPECT_EQ (fx->getLineSize(), 352800);
        EXPECT_FLOAT_EQ (fx->sampleRate, 44100.0f);
    }
}

TEST (DeZorez, BadHostValuesAndTextsStayBounded)
{
    // One effect goes through the whole list, so a state spoiled by one value would still show
    // with the next.
    auto fx = make ({});
    for (float v : { -3.0f, 7.0f, NAN, INFINITY, -INFINITY, 1.0e30f, -1.0e30f })
    {
        for (int i = 0; i < 12; ++i)
            fx->setParameter (i, v);
        EXPECT_GE (fx->getTargetLeftOffset(), 0) << v;
        EXPECT_LE (fx->getTargetLeftOffset(), fx->getLineSize()) << v;
        // The right offset may be −1: with a ratio on it is 2·frames − 1, and the frames can be 0.
        EXPECT_GE (fx->getTargetRightOffset(), -1) << v;
        EXPECT_LE (fx->getTargetRightOffset(), fx->getLineSize()) << v;
        EXPECT_TRUE (std::isfinite (fx->getLowpassCoefficient()) && std::isfinite (fx->getLowcutCoefficient()));
        auto buffer = fxtest::testSignal (3000, 44100.0f, 1.0f);
        fxtest::run (*fx, buffer);
        ASSERT_TRUE (fxtest::allFinite (buffer)) << v;

        for (float sync : { 0.0f, 1.0f })
        {
            // Both sync states are read, because the text of "Time" takes a different form in
            // each.
            fx->setParameter (1, sync);
            // Runs one index past either end of the parameters: −1 asks for the effect's name and
            // 12 for nothing at all.
            for (int i = -1; i <= 12; ++i)
                for (float asked : { v, -1.0f, 0.5f })
                {
                    // Starts as true, so the assertion also fails if `read` leaves it unset.
                    bool over = true;
                    const auto t = fxtest::read (false, *fx, i, asked, &over);
                    ASSERT_FALSE (over) << i << " " << asked;
                    ASSERT_LT (t.size(), 32u);
                    fxtest::read (true, *fx, i, 0.0f, &over);
                    ASSERT_FALSE (over);
                }
        }
    }
}
} // namespace
