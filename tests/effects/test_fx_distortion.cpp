/*
 * Checks five distortion effects by three means: hand-worked outputs, coefficients and texts, and
 * for two of them a bit-for-bit comparison with a plain reference. `configured` builds an effect
 * whose ramps already stand on their targets, so the first sample can be predicted.
 * `expectSameAsReference` then drives an effect and its reference struct through the same blocks
 * and moves their parameters on the way. The last test goes through the factory instead and covers
 * the tail behaviour the five share.
 */
#include "effects/EffectCatalogue.h"
#include "effects/EffectFactory.h"
#include "effects/FX_DSPHelpers.h"
#include "effects/FX_Distortion.h"

#include "fx_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

namespace
{
using fxtest::name;
using fxtest::text;

// Parameters first, then the rate, so that the slow ramps start at their targets.
template <typename Effect>
std::unique_ptr<Effect> configured (std::initializer_list<std::pair<int, float>> settings, float rate = 48000.0f, int ownerModel = 0)
{
    auto fx = std::make_unique<Effect>();
    // The model is set before the parameters and the rate, so it is in place for whatever they
    // trigger.
    fx->ownerModel = ownerModel;
    for (auto [i, v] : settings)
        fx->setParameter (i, v);
    fx->setSampleRate (rate);
    return fx;
}

// Interleaved stereo with a fixed value per channel, for effects whose output settles to something
// that can be worked out by hand.
std::vector<float> constant (int frames, float left, float right)
{
    std::vector<float> b ((size_t) frames * 2);
    for (int i = 0; i < frames; ++i)
    {
        b[(size_t) 2 * i] = left;
        b[(size_t) 2 * i + 1] = right;
    }
    return b;
}

TEST (Distortion, ToneAroundTheCentrePassesUnfiltered)
{
    for (float tone : { 0.49f, 0.5f, 0.51f })
        EXPECT_EQ (configured<KFX_Distort> ({ { 5, tone } })->getToneCoefficient(), 1.0f) << tone;
    EXPECT_LT (configured<KFX_Distort> ({ { 5, 0.3f } })->getToneCoefficient(), 1.0f);
    EXPECT_LT (configured<KFX_Distort> ({ { 5, 0.9f } })->getToneCoefficient(), 1.0f);
}

TEST (Distortion, BiasCentreIsAHardClip)
{
    // Drive e^6.9 ≈ 992, Out 1 (level 0.5), Mix 1, Tone centred: output = 0.5 × clamp(992 x).
    auto fx = configured<KFX_Distort> ({ { 0, 1.0f }, { 2, 1.0f }, { 3, 0.5f }, { 4, 1.0f }, { 5, 0.5f } });
    // Two stereo frames: three samples far beyond the clamp and one inside it, 992.27·0.0005 =
    // 0.496, which shows the slope of the linear part. Bias 0.5 gives the shaper factor 4·0.5 − 1
    // = 1, which cancels the cubic part.
    std::vector<float> b = { 0.3f, -0.3f, 0.0005f, -2.0f };
    fxtest::run (*fx, b);
    EXPECT_NEAR (b[0], 0.5f, 1e-6f);
    EXPECT_NEAR (b[1], -0.5f, 1e-6f);
    EXPECT_NEAR (b[2], 0.5f * 992.27471f * 0.0005f, 1e-4f);
    EXPECT_NEAR (b[3], -0.5f, 1e-6f);
}

TEST (Distortion, TextsAndMixZero)
{
    auto fx = configured<KFX_Distort> ({ { 0, 0.0f } });
    EXPECT_EQ (name (*fx, -1), "Distortion");
    EXPECT_EQ (text (*fx, 3, 0.0f), "-100 %");
    EXPECT_EQ (text (*fx, 5, 1.0f), "+100 %");
    auto in = fxtest::testSignal (500, 48000.0f);
    auto out = in;
    fxtest::run (*fx, out);
    // The vectors are compared element by element without tolerance, so Mix 0 has to give back
    // each sample exactly.
    EXPECT_EQ (out, in);
}

// Blocks of these sizes, parameters changed after the second so that the ramps glide (the last
// block is longer than the glide's 1250-frame limit).
const int referenceBlocks[] = { 64, 1, 300, 1500, 37 };

// Runs the effect and its one-channel-at-a-time reference through the same blocks and expects
// the same bits; `change` moves the parameters of both after the second block.
template <typename Effect, typename Reference, typename Change>
void expectSameAsReference (Effect& fx, Reference& reference, Change change, const std::string& label)
{
    // 2000 frames cover the 1902 that the blocks add up to.
    auto signal = fxtest::testSignal (2000, 48000.0f, 1.5f); // beyond the clamps now and then
    // The right sample of frame 700, inside the 1500-frame block, becomes exactly zero while its
    // left neighbour keeps its value.
    signal[2 * 700 + 1] = 0.0f;
    int start = 0;
    for (size_t b = 0; b < std::size (referenceBlocks); ++b)
    {
        // The first two blocks, 65 frames, run on settled ramps; from the third on both sides
        // glide to the new targets.
        if (b == 2)
            change();
        const int n = referenceBlocks[b];
        // Two copies of the same input, because both sides process in place.
        std::vector<float> ours (signal.begin() + 2 * start, signal.begin() + 2 * (start + n)), expected = ours;
        fxtest::run (fx, ours);
        reference.process (expected.data(), n);
        for (size_t i = 0; i < ours.size(); ++i)
            ASSERT_EQ (std::memcmp (&ours[i], &expected[i], sizeof (float)), 0)
                << label << " block " << b << " sample " << i << ": " << ours[i] << " vs " << expected[i];
        start += n;
    }
}

// The distortion written one channel and one sample at a time.
struct DistortReference
{
    fx::SlowRamp mix, drive, bias, out;
    float coefficient = 1.0f, tone[2] = {};
    bool high = false;

    // Sets ramp targets without touching their current values, so a second call makes them glide.
    // Drive is exponential (0.5 gives about 31.5), bias runs from −1 to 3, and out is half the
    // square. The tone coefficient comes from the effect under test, so this comparison does not
    // check how it is derived.
    void set (const std::array<float, 6>& p, float toneCoefficient)
    {
        mix.target = p[0];
        drive.target = std::exp (6.9f * p[2]);
        bias.target = 4.0f * p[3] - 1.0f;
        out.target = 0.5f * p[4] * p[4];
        high = p[5] > 0.51f;
        coefficient = toneCoefficient;
    }
    void process (float* s, int frames)
    {
        // Each ramp has to be prepared with the block length before its first next(). The block
        // sizes must therefore match the effect's, or the glides would differ.
        for (auto* r : { &mix, &drive, &bias, &out })
            r->begin (frames);
        for (int i = 0; i < frames; ++i)
        {
            // The ramps advance once per frame, outside the channel loop, so left and right share
            // the same values.
            const float m = mix.next(), dr = drive.next(), b = bias.next(), o = out.next();
            for (int ch = 0; ch < 2; ++ch)
            {
                // The tiny offset lets the filter state settle at 1e-8 in silence, far above the
                // denormal range. It also enters the dry part below, so leaving it out would
                // change bits.
                const float x = s[2 * i + ch] + 1.0e-8f;
                tone[ch] += (x - tone[ch]) * coefficient;
                // Above the centre the filter output minus the input is used: a high-pass with
                // inverted sign.
                const float c = fx::clampBipolar ((high ? tone[ch] - x : tone[ch]) * dr);
                const float c3 = c * c * c;
                // Bias blends between the cube and the clipped value: 0 gives c³ and 1 gives c.
                // With c = 0.5 and b = 0.2 the result is 0.375·0.2 + 0.125 = 0.2. Mix then goes
                // from x to the scaled result.
                s[2 * i + ch] = (((c - c3) * b + c3) * o - x) * m + x;
            }
        }
    }
};

TEST (Distortion, BothChannelsComputeTheOneChannelFormula)
{
    // Mix, -, Drive, Bias, Out, Tone: low-pass, centred and high-pass tone, soft and hard drive.
    const std::array<float, 6> table[] = { { 0.7f, 0.0f, 0.6f, 0.3f, 0.6f, 0.3f },
                                           { 1.0f, 0.0f, 1.0f, 0.5f, 1.0f, 0.5f },
                                           { 0.4f, 0.0f, 0.2f, 0.9f, 0.8f, 0.8f } };
    for (const auto& p : table)
    {
        auto fx = configured<KFX_Distort> ({});
        DistortReference reference;
        for (int i = 0; i < 6; ++i)
            fx->setParameter (i, p[(size_t) i]);
        // The rate comes after the parameters, which puts the effect's ramps on their targets;
        // snap() below does the same for the reference.
        fx->setSampleRate (48000.0f);
        reference.set (p, fx->getToneCoefficient());
        for (auto* r : { &reference.mix, &reference.drive, &reference.bias, &reference.out })
            r->snap();
        std::array<float, 6> q = p;
        // Drive, bias and out are mirrored around 0.5, while Mix and Tone stay. A value of 0.5,
        // like the bias in the second row, does not move.
        for (int i : { 2, 3, 4 })
            q[(size_t) i] = 1.0f - p[(size_t) i];
        expectSameAsReference (
            *fx, reference,
            [&]
            {
                for (int i : { 2, 3, 4 })
                    fx->setParameter (i, q[(size_t) i]);
                reference.set (q, fx->getToneCoefficient());
            },
            "tone " + std::to_string (p[5]));
    }
}

// The tube drive written one channel and one sample at a time.
struct TubeDriveReference
{
    // These three glide. The remaining settings take effect at once, and `modelSeven` has to be
    // set by the test before the first block.
    fx::SlowRamp mix, drive, gain;
    float bias = 0.0f, lowK = 0.0f, highK = 0.0f, low[2] = {}, high[2] = {};
    bool soft = false, stereo = false, modelSeven = false;

    void set (const std::array<float, 9>& p, const KFX_TubeDrive& fx)
    {
        mix.target = p[0];
        // Cubic from 8 to 108: 0.5 gives 100·0.125 + 8 = 20.5.
        drive.target = 100.0f * p[2] * p[2] * p[2] + 8.0f;
        soft = p[3] > 0.5f;
        bias = -2.0f * p[4];
        stereo = p[7] > 0.5f;
        // The gain is twice the square, so 0.71 is about unity and 1 doubles the signal.
        gain.target = 2.0f * p[8] * p[8];
        // Both filter coefficients are taken from the effect;
        // FilterCoefficientsStayStableAtLowRates checks their values.
        lowK = fx.getLowCoefficient();
        highK = fx.getHighCoefficient();
    }
    // The two curves meet at the clamp: for y = 2 the soft one gives (2 − 8/12)·0.1875 = 0.25 and
    // the hard one 2·0.125 = 0.25. The soft curve is steeper around zero and flat at ±2, so it
    // runs into the clamp without a corner.
    float shape (float y) const { return soft ? (y - y * y * y / 12.0f) * 0.1875f : y * 0.125f; }
    void process (float* s, int frames)
    {
        // For other models this ramp stands at 1, so the multiplication at the end changes
        // nothing.
        fx::SlowRamp g;
        g.current = g.target = 1.0f;
        if (modelSeven)
        {
            gain.begin (frames);
            g = gain;
        }
        mix.begin (frames);
        drive.begin (frames);
        // What the shaper gives for a zero input. Subtracting it below keeps the bias from adding
        // a constant: with bias −1 and the hard curve it is −0.125, and silence gives 0.
        const float o = shape (fx::clampTwo (bias));
        for (int i = 0; i < frames; ++i)
        {
            // Drive is read before it advances, while mix and gain are read after. Swapping this
            // order shifts the glide by one frame and breaks the bitwise match.
            const float m = mix.next(), gi = g.next(), dr = drive.current;
            drive.next();
            float out[2];
            // In mono the left channel alone is computed and then written to both sides; the right
            // input is ignored.
            for (int ch = 0; ch < (stereo ? 2 : 1); ++ch)
            {
                const float x = s[2 * i + ch];
                const float d = shape (fx::clampTwo (dr * x + bias)) - o;
                // The low state follows the shaped signal minus the dry one. Taking it from d
                // removes the lows of the distorted signal and puts those of the dry signal in
                // their place.
                low[ch] += (d - x - low[ch]) * lowK;
                high[ch] += (d - low[ch] - high[ch]) * highK;
                out[ch] = ((high[ch] - x) * m + x) * gi;
            }
            s[2 * i] = out[0];
            s[2 * i + 1] = out[stereo ? 1 : 0];
        }
        // The loop advanced a copy of the gain ramp, so its position has to be stored for the next
        // block.
        if (modelSeven)
            gain.current = g.current;
        // Ends the glide once it is close enough, so that later blocks run on the exact target.
        if (std::fabs (drive.target - drive.current) < 1.0e-5f)
            drive.snap();
        // Tiny left states are cleared at the end of the block and not per sample; the bits match
        // only if the reference does it at the same point.
        for (float* state : { &low[0], &high[0] })
            if (std::fabs (*state) < 1.0e-8f)
                *state = 0.0f;
    }
};

TEST (TubeDrive, BothChannelsComputeTheOneChannelFormula)
{
    // Mix, -, Drive, Clip, Bias, Hi Cut, Lo Cut, Mode, Gain; each row in both owner models.
    const std::array<float, 9> table[] = { { 1.0f, 0.0f, 0.5f, 1.0f, 0.5f, 0.5f, 0.5f, 1.0f, 0.71f },
                                           { 0.6f, 0.0f, 0.9f, 0.0f, 0.2f, 0.3f, 0.8f, 1.0f, 0.4f },
                                           { 0.8f, 0.0f, 0.1f, 1.0f, 0.9f, 1.0f, 0.0f, 0.0f, 0.9f },
                                           { 0.5f, 0.0f, 0.3f, 0.0f, 0.0f, 0.7f, 0.2f, 0.0f, 0.5f } };
    for (const auto& p : table)
        for (int model : { 0, 7 })
        {
            auto fx = configured<KFX_TubeDrive> ({}, 48000.0f, model);
            TubeDriveReference reference;
            reference.modelSeven = model == 7;
            for (int i = 0; i < 9; ++i)
                fx->setParameter (i, p[(size_t) i]);
            fx->setSampleRate (48000.0f);
            reference.set (p, *fx);
            for (auto* r : { &reference.mix, &reference.drive, &reference.gain })
                r->snap();
            std::array<float, 9> q = p;
            // These are the three parameters with ramps. The new value 1 − 0.5·p never falls below
            // 0.5, so Mix cannot drop to zero and hide the wet path: Drive 0.5 goes to 0.75, a
            // factor of about 50.
            for (int i : { 0, 2, 8 })
                q[(size_t) i] = 1.0f - 0.5f * p[(size_t) i];
            expectSameAsReference (
                *fx, reference,
                [&]
                {
                    for (int i : { 0, 2, 8 })
                        fx->setParameter (i, q[(size_t) i]);
                    reference.set (q, *fx);
                },
                "clip " + std::to_string (p[3]) + " mode " + std::to_string (p[7]) + " model " + std::to_string (model));
        }
}

// Compares with exact zero over 2000 frames, so even a slowly building offset would be caught.
TEST (Overdrive, BiasZeroWithSilenceStaysSilent)
{
    // y = -0.5 equals the bias offset, so the wet signal is 0.
    auto fx = configured<KFX_Overdrive> ({ { 0, 1.0f }, { 3, 0.0f }, { 4, 1.0f } });
    auto b = constant (2000, 0.0f, 0.0f);
    fxtest::run (*fx, b);
    for (float x : b)
        ASSERT_EQ (x, 0.0f);
    EXPECT_EQ (name (*fx, -1), "Overdrive");
}

// The mask works on the bits of a float. 0xfffff800 clears the lowest 11, 0xffff0000 the lowest
// 16, and mode 1 clears more at the same depth: 19 at 0.5. The text follows 16 − 10·depth on its
// own, so "15 bit" goes with a mask that clears nothing.
TEST (BitReduction, MaskFromDepthAndMode)
{
    struct Case
    {
        float depth, mode;
        uint32_t mask;
        const char* bits;
    };
    for (auto c : { Case { 0.0f, 0.0f, 0xffffffffu, "16 bit" }, Case { 0.1f, 0.0f, 0xffffffffu, "15 bit" },
                    Case { 0.1f, 1.0f, 0xffffffffu, "15 bit" }, Case { 0.5f, 0.0f, 0xfffff800u, "11 bit" },
                    Case { 0.5f, 1.0f, 0xfff80000u, "11 bit" }, Case { 1.0f, 0.0f, 0xffff0000u, "6 bit" } })
    {
        auto fx = configured<KFX_Degrade> ({ { 3, c.depth }, { 5, c.mode } });
        EXPECT_EQ (fx->getMask(), c.mask) << c.depth << " " << c.mode;
        EXPECT_EQ (text (*fx, 3), c.bits);
    }
}

TEST (BitReduction, QuantisesByClearingMantissaBits)
{
    // Depth 1, linear: 12.5001 + 0.3 has its low 16 bits cleared, a step of 1/16 in 8..16:
    // 12.8001 becomes 12.75, so the held value settles at 0.25 (rounding would give 0.3125).
    auto fx = configured<KFX_Degrade> ({ { 0, 1.0f }, { 2, 1.0f }, { 3, 1.0f }, { 4, 1.0f } });
    auto b = constant (400, 0.3f, -0.3f);
    // Clearing bits of the positive shifted value rounds downwards for either sign of the input,
    // hence 0.25 and −0.3125 and not a symmetric pair. The last frame is read, after the output
    // has settled.
    fxtest::run (*fx, b);
    EXPECT_NEAR (b[b.size() - 2], 0.25f, 1e-5f);
    // -0.3 + 12.5001 = 12.2001 becomes 12.1875.
    EXPECT_NEAR (b.back(), -0.3125f, 1e-5f);
}

TEST (BitReduction, RateTextShowsTheCurrentRate)
{
    // 48 kHz, Rate 0.5: N = int(48000 / 7000) + 1 = 7, so 1.5 × 48000 / 7 = 10286 Hz.
    auto fx = configured<KFX_Degrade> ({});
    EXPECT_EQ (fx->getHoldLength(), 7);
    EXPECT_EQ (text (*fx, 2), "10286 Hz");
    // The value asked for is ignored: the text shows the rate in use, whatever is passed.
    EXPECT_EQ (text (*fx, 2, 0.9f), "10286 Hz");
    EXPECT_EQ (text (*fx, 2, 0.0f), "10286 Hz");
    EXPECT_EQ (text (*fx, 5, 0.7f), "Compand");
    EXPECT_EQ (text (*fx, 4, 1.0f), "0.050 ms");
}

TEST (Waveshaper, HighRateStaysFiniteAfterARateChange)
{
    auto fx = configured<KFX_Waveshaper> ({ { 0, 1.0f }, { 2, 1.0f }, { 3, 1.0f }, { 4, 1.0f } });
    // 1 - e^(-e^-12 / 44100) = 1.3932e-10: zero in single precision.
    fx->setSampleRate (44100.0f);
    // Near 1 floats are about 6e-8 apart, so 1 − 1.39e-10 rounds to 1 and the difference to 0. The
    // coefficient has to come from a calculation that keeps it, and a zero would stop a one-pole
    // from ever moving.
    EXPECT_NEAR (fx->getEnvelopeCoefficient(), 1.3932454e-10f, 1e-13f);
    auto b = fxtest::testSignal (44100, 44100.0f, 1.0f);
    fxtest::run (*fx, b);
    EXPECT_TRUE (fxtest::allFinite (b));
}

TEST (Waveshaper, LargeInputsFoldInsteadOfClipping)
{
    auto fx = configured<KFX_Waveshaper> ({ { 0, 1.0f }, { 2, 1.0f }, { 3, 0.3f }, { 4, 1.0f } });
    // Right after a rate change the envelope is small, so drive × x / envelope reaches far beyond
    // ±101 (where fmod's remainder turns negative) in both directions.
    auto b = fxtest::testSignal (4800, 48000.0f, 1.0f);
    fxtest::run (*fx, b);
    // (w - w³) with w in -1..1 peaks at 0.385, times an envelope of at most 1.01.
    for (float x : b)
        ASSERT_LT (std::fabs (x), 0.39f);
}

TEST (TubeDrive, BothClipCurvesGiveAQuarterBeyondTwo)
{
    // Drive 1 (108): y = 108 x clamps to 2 and both shapers give 0.25. The first frame then
    // reads u = (0.25 - l) × hi, with l = (0.25 - 1) × 20/48000 and hi = 44000/48000.
    const float expected = (0.25f + 0.75f * 20.0f / 48000.0f) * (44000.0f / 48000.0f);
    for (float clip : { 0.0f, 1.0f })
    {
        // Mix and Mode are not set, so the expected value, fully wet and mono, rests on their
        // construction defaults.
        auto fx = configured<KFX_TubeDrive> ({ { 2, 1.0f }, { 3, clip }, { 4, 0.0f }, { 5, 1.0f }, { 6, 0.0f } });
        std::vector<float> b = { 1.0f, 1.0f };
        fxtest::run (*fx, b);
        EXPECT_NEAR (b[0], expected, 1e-6f) << clip;
        EXPECT_EQ (b[1], b[0]); // mono: the left result on both
    }
    // Drive stays at its default here, because at full drive 0.1·108 = 10.8 would clamp and both
    // curves would give the same 0.25.
    auto hard = configured<KFX_TubeDrive> ({ { 3, 0.0f }, { 4, 0.0f } });
    auto soft = configured<KFX_TubeDrive> ({ { 3, 1.0f }, { 4, 0.0f } });
    std::vector<float> h = { 0.1f, 0.1f }, s = h;
    fxtest::run (*hard, h);
    fxtest::run (*soft, s);
    EXPECT_NE (h[0], s[0]); // inside ±2 the curves differ
    EXPECT_EQ (text (*soft, 3), "Soft");
}

TEST (TubeDrive, GainOnlyForModelSeven)
{
    auto in = fxtest::testSignal (1000, 48000.0f);
    auto other = configured<KFX_TubeDrive> ({ { 8, 0.0f } }, 48000.0f, 3);
    auto seven = configured<KFX_TubeDrive> ({ { 8, 0.0f } }, 48000.0f, 7);
    auto a = in, b = in;
    fxtest::run (*other, a);
    fxtest::run (*seven, b);
    // Index 501 is the right sample of frame 250. Model 3 still sounds there although Gain is 0,
    // while model 7 multiplies by 2·0² = 0.
    EXPECT_GT (std::fabs (a[501]), 1e-3f);
    for (float x : b)
        ASSERT_EQ (x, 0.0f);
}

TEST (TubeDrive, FilterCoefficientsStayStableAtLowRates)
{
    auto low = configured<KFX_TubeDrive> ({ { 5, 1.0f }, { 6, 1.0f } }, 8000.0f);
    // The coefficients are frequency over rate, held at 1: 44000 / 8000 = 5.5 and 10020 / 8000 =
    // 1.25. Above 1 a one-pole overshoots its input, and above 2 it diverges.
    EXPECT_EQ (low->getHighCoefficient(), 1.0f);
    EXPECT_EQ (low->getLowCoefficient(), 1.0f);
    auto at44 = configured<KFX_TubeDrive> ({ { 5, 1.0f }, { 6, 1.0f } }, 44100.0f);
    EXPECT_FLOAT_EQ (at44->getHighCoefficient(), 44000.0f / 44100.0f);
    EXPECT_FLOAT_EQ (at44->getLowCoefficient(), 10020.0f / 44100.0f);
}

TEST (Distortions, TailRunsOutThenBlocksPassUntouched)
{
    for (unsigned index :
         { EffectIndex::Distortion, EffectIndex::Overdrive, EffectIndex::BitReduction, EffectIndex::Waveshaper, EffectIndex::TubeDrive })
    {
        std::unique_ptr<KFX> fx (createEffect (index, nullptr, 0));
        ASSERT_NE (fx, nullptr) << index;
        fx->setSampleRate (48000.0f);
        auto b = fxtest::testSignal (256, 48000.0f);
        EXPECT_FALSE (fxtest::run (*fx, b));
        // 0.1 s = 4800 frames of tail: 19 blocks of 256 still sound (flag cleared), then not.
        int sounding = 0;
        // After 18 silent blocks 4608 frames have passed, still short of 4800, so the 19th also
        // counts as sounding. Thirty blocks leave room to see that the flag then stays set.
        for (int i = 0; i < 30; ++i)
        {
            std::vector<float> silent (512, 0.0f);
            if (! fxtest::run (*fx, silent, true))
                ++sounding;
        }
        EXPECT_EQ (sounding, 19) << index;
        // Flagged silent but filled with 0.25: once the tail has run out the effect has to return
        // without writing to the block.
        std::vector<float> junk (512, 0.25f);
        auto copy = junk;
        EXPECT_TRUE (fxtest::run (*fx, junk, true));
        EXPECT_EQ (junk, copy) << index;
    }
}
} // namespace
