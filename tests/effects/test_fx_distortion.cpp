#include "effects/EffectCatalogue.h"
#include "effects/EffectFactory.h"
#include "effects/FX_Distortion.h"

#include "fx_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using fxtest::name;
using fxtest::text;

// Parameters first, then the rate, so that the slow ramps start at their targets.
template <typename Effect>
std::unique_ptr<Effect> configured (std::initializer_list<std::pair<int, float>> settings, float rate = 48000.0f, int ownerModel = 0)
{
    auto fx = std::make_unique<Effect>();
    fx->ownerModel = ownerModel;
    for (auto [i, v] : settings)
        fx->setParameter (i, v);
    fx->setSampleRate (rate);
    return fx;
}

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
    EXPECT_EQ (out, in);
}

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
        auto fx = configured<KFX_TubeDrive> ({ { 2, 1.0f }, { 3, clip }, { 4, 0.0f }, { 5, 1.0f }, { 6, 0.0f } });
        std::vector<float> b = { 1.0f, 1.0f };
        fxtest::run (*fx, b);
        EXPECT_NEAR (b[0], expected, 1e-6f) << clip;
        EXPECT_EQ (b[1], b[0]); // mono: the left result on both
    }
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
    EXPECT_GT (std::fabs (a[501]), 1e-3f);
    for (float x : b)
        ASSERT_EQ (x, 0.0f);
}

TEST (TubeDrive, FilterCoefficientsStayStableAtLowRates)
{
    auto low = configured<KFX_TubeDrive> ({ { 5, 1.0f }, { 6, 1.0f } }, 8000.0f);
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
        for (int i = 0; i < 30; ++i)
        {
            std::vector<float> silent (512, 0.0f);
            if (! fxtest::run (*fx, silent, true))
                ++sounding;
        }
        EXPECT_EQ (sounding, 19) << index;
        std::vector<float> junk (512, 0.25f);
        auto copy = junk;
        EXPECT_TRUE (fxtest::run (*fx, junk, true));
        EXPECT_EQ (junk, copy) << index;
    }
}
} // namespace
