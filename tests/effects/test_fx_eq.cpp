/*
 * Checks a shelf EQ, a hi/lo filter, an enhancer and a parametric EQ, mostly by measuring their
 * gain for sine waves at chosen frequencies. The measuring helper runs the same sine twice through
 * one effect and compares input and output energy once the first pass has let ramps settle. Other
 * tests look at exact samples, at the band targets that the parametric EQ derives from its
 * parameters, or at its count of coefficient rebuilds. Filter state and glides persist between
 * runs, so the order of parameter changes, rate changes and blocks matters. A parameterised
 * fixture checks the tail length of all four effects.
 */
#include "effects/FX_ParametricEQ.h"
#include "effects/FX_ShelfEQ.h"

#include "fx_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace
{
using fxtest::name;
using fxtest::text;

// Writes the same sample to both channels. The phase starts at 0 on each call, so joining two such
// buffers can leave a small jump at the seam.
std::vector<float> sine (int frames, double frequency, float rate, float level = 0.25f)
{
    std::vector<float> b ((size_t) frames * 2);
    for (int i = 0; i < frames; ++i)
        b[(size_t) 2 * i] = b[(size_t) 2 * i + 1] = (float) (level * std::sin (2 * M_PI * frequency * i / rate));
    return b;
}

// Steady-state gain of an effect for a sine, measured on the left channel's second half after a
// first block that lets ramps and glides settle.
double gainAt (KFX& fx, double frequency, float rate = 44100.0f)
{
    auto in = sine (16384, frequency, rate);
    auto out = in;
    fxtest::run (fx, out);
    out = in;
    fxtest::run (fx, out);
    double a = 0, b = 0;
    // Index 16384 is frame 8192 of the second pass, and being even it is a left sample. Starting
    // there also skips the disturbance from the sine restarting at phase 0.
    for (size_t i = in.size() / 2; i < in.size(); i += 2)
    {
        a += in[i] * in[i];
        b += out[i] * out[i];
    }
    // The root of the energy ratio is the amplitude gain, so an output twice as large as the input
    // gives 2.
    return std::sqrt (b / a);
}

// Sets the rate first and the parameters after it. Some parametric EQ tests set the rate once more
// afterwards, so that the bands start afresh from the new settings.
template <typename Effect>
std::unique_ptr<Effect> make (std::initializer_list<std::pair<int, float>> settings, float rate = 44100.0f)
{
    auto fx = std::make_unique<Effect>();
    fx->setSampleRate (rate);
    for (auto [i, v] : settings)
        fx->setParameter (i, v);
    return fx;
}

//==============================================================================
TEST (ShelfEQ, DefaultsPassTheInputPlusOffset)
{
    auto fx = make<KFX_ShelfEQ> ({});
    auto in = fxtest::testSignal (1001, 44100.0f);
    auto out = in;
    fxtest::run (*fx, out);
    // The expected value is rounded in float exactly as the effect's sum is, so equality holds
    // even where 1e-8 is too small to change the sample.
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (out[i], in[i] + 1e-8f) << i;
}

// The middle itself belongs to the lower branch, with a coefficient of about 0.385, and anything
// above it uses about 1.519. The gain is close to 0 on both sides, so the jump in the coefficient
// falls where the treble path adds next to nothing.
TEST (ShelfEQ, TrebleSwitchesBranchAtTheMiddle)
{
    KFX_ShelfEQ fx;
    fx.setSampleRate (44100.0f);
    fx.setParameter (shelfEqTreble, 0.5f);
    EXPECT_FLOAT_EQ (fx.getTrebleCoefficient(), 17000.0f / 44100.0f);
    EXPECT_EQ (fx.getTrebleGain(), 0.0f);
    fx.setParameter (shelfEqTreble, 0.5f + 1e-3f);
    EXPECT_FLOAT_EQ (fx.getTrebleCoefficient(), 67000.0f / 44100.0f);
    EXPECT_NEAR (fx.getTrebleGain(), 0.0f, 2e-5f);
    fx.setParameter (shelfEqTreble, 0.5f - 1e-3f);
    EXPECT_NEAR (fx.getTrebleGain(), 0.0f, 2e-3f);
}

TEST (ShelfEQ, BassAndTrebleShapeTheSpectrum)
{
    auto bass = make<KFX_ShelfEQ> ({ { 2, 1.0f } }); // bass gain 3: +12 dB at low frequencies
    // The shelf adds its gain to the direct signal: 1 + 3 = 4, which is 12 dB.
    EXPECT_NEAR (gainAt (*bass, 20.0), 4.0, 0.2);
    EXPECT_NEAR (gainAt (*bass, 15000.0), 1.0, 0.1);
    auto cut = make<KFX_ShelfEQ> ({ { 3, 0.0f } });
    EXPECT_LT (gainAt (*cut, 15000.0), 0.5);
    EXPECT_NEAR (gainAt (*cut, 50.0), 1.0, 0.05);
    auto output = make<KFX_ShelfEQ> ({ { 0, 1.0f } });
    // 12 dB is a factor of about 3.98.
    EXPECT_NEAR (gainAt (*output, 1000.0), std::pow (10.0, 12.0 / 20.0), 0.01);
}

TEST (ShelfEQ, NamesAndTexts)
{
    KFX_ShelfEQ fx;
    EXPECT_EQ (name (fx, -1), "Shelf EQ");
    EXPECT_EQ (name (fx, shelfEqOutput), "Output");
    EXPECT_EQ (name (fx, shelfEqBass), "Bass");
    EXPECT_EQ (name (fx, shelfEqTreble), "Treble");
    EXPECT_EQ (name (fx, 1), "");
    EXPECT_EQ (text (fx, shelfEqOutput), "+0.0 dB");
    EXPECT_EQ (text (fx, shelfEqBass, 1.0f), "+12.0 dB");
    EXPECT_EQ (text (fx, shelfEqTreble, 0.0f), "-12.0 dB");
    EXPECT_EQ (text (fx, 5), "50 %");
}

//==============================================================================
TEST (HiLoFilter, TextsFollowTheKinds)
{
    KFX_HiLoFilter fx;
    EXPECT_EQ (name (fx, -1), "Hi/Lo Filter");
    EXPECT_EQ (name (fx, hiLoFilterLowCut), "Lo Cut");
    EXPECT_EQ (name (fx, hiLoFilterHighCut), "Hi Cut");
    EXPECT_EQ (name (fx, hiLoFilterSlope), "Slope");
    EXPECT_EQ (text (fx, hiLoFilterLowCut), "1.00 Hz");
    EXPECT_EQ (text (fx, hiLoFilterHighCut), "50 %");
    EXPECT_EQ (text (fx, hiLoFilterSlope), "ERROR");
    // 0.01 is the highest value tested that still gets a slope text; 0.011 already falls outside.
    EXPECT_EQ (text (fx, hiLoFilterSlope, 0.01f), "6dB/oct");
    EXPECT_EQ (text (fx, hiLoFilterSlope, 0.011f), "ERROR");
    EXPECT_EQ (text (fx, hiLoFilterOutput, 0.0f), "-12.0 dB");
}

TEST (HiLoFilter, CutsBothEnds)
{
    auto lowCut = make<KFX_HiLoFilter> ({ { 2, 0.3f }, { 3, 1.0f } }); // about 290 Hz, top wide open
    EXPECT_LT (gainAt (*lowCut, 20.0), 0.2);
    EXPECT_GT (gainAt (*lowCut, 5000.0), 0.9);
    auto highCut = make<KFX_HiLoFilter> ({ { 2, 0.0f }, { 3, 0.0f } }); // about 320 Hz, bottom open
    EXPECT_LT (gainAt (*highCut, 15000.0), 0.05);
    EXPECT_GT (gainAt (*highCut, 50.0), 0.9);
    auto open = make<KFX_HiLoFilter> ({ { 2, 0.0f }, { 3, 1.0f }, { 0, 1.0f } });
    // e^1.38155 is about 3.98, the +12 dB of a full output setting, measured at a frequency that
    // neither cut touches.
    EXPECT_NEAR (gainAt (*open, 1000.0), std::exp (1.38155), 0.05);
}

TEST (HiLoFilter, CoefficientsRampPerBlock)
{
    auto fx = make<KFX_HiLoFilter> ({ { 3, 1.0f } });
    fx->setParameter (hiLoFilterHighCut, 0.0f); // a sudden high cut glides in: 6.4 % of the way per 64-frame block
    // Each call sends one 64-frame block through the same effect, so it moves the ramp on as well
    // as measuring. The energy sums both channels.
    auto energyOfBlock = [&]
    {
        auto block = sine (64, 15000.0, 44100.0f);
        fxtest::run (*fx, block);
        double e = 0;
        for (float x : block)
            e += x * x;
        return e;
    };
    const double first = energyOfBlock();
    for (int i = 0; i < 100; ++i)
        energyOfBlock();
    // By now 101 blocks have passed, and at 6.4 % per block only about 0.936^101, or 0.1 %, of the
    // way to the target is left.
    const double later = energyOfBlock();
    EXPECT_GT (first, 10.0 * later);
}

//==============================================================================
TEST (Enhancer, ZeroDepthsPassTheInputUnchanged)
{
    // Indices 0 and 3 are the two depths and 2 and 4 the tunes. The tunes are set away from zero
    // to show that they have no influence while the depths are zero.
    auto fx = make<KFX_Enhancer> ({ { 0, 0.0f }, { 3, 0.0f }, { 2, 0.8f }, { 4, 0.7f } });
    auto in = fxtest::testSignal (2000, 44100.0f);
    auto out = in;
    fxtest::run (*fx, out);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (out[i], in[i]);
}

TEST (Enhancer, DepthsAddTrebleAndBass)
{
    auto treble = make<KFX_Enhancer> ({ { 0, 1.0f }, { 3, 0.0f } });
    EXPECT_GT (gainAt (*treble, 8000.0), 1.2);
    auto bass = make<KFX_Enhancer> ({ { 0, 0.0f }, { 3, 1.0f } });
    EXPECT_GT (gainAt (*bass, 60.0), 2.0);
    // The bass path must leave the high end alone, so boosting one end does not colour the other.
    EXPECT_NEAR (gainAt (*bass, 10000.0), 1.0, 0.05);
}

TEST (Enhancer, NamesAndTexts)
{
    KFX_Enhancer fx;
    EXPECT_EQ (name (fx, -1), "Enhancer");
    const char* names[5] = { "Hi Depth", "", "Hi Tune", "Lo Depth", "Lo Tune" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (name (fx, i), names[i]);
    EXPECT_EQ (text (fx, enhancerHighDepth), "+9.0 dB");
    EXPECT_EQ (text (fx, enhancerHighTune, 1.0f), "12 kHz");
    EXPECT_EQ (text (fx, enhancerLowTune, 0.0f), "40 Hz");
    EXPECT_EQ (text (fx, enhancerLowTune, 1.0f), "120 Hz");
}

//==============================================================================
TEST (ParaEQ, ConstructionValues)
{
    auto fx = make<KFX_ParaEQ> ({});
    auto b1 = fx->getBandTargets (0), b2 = fx->getBandTargets (1);
    EXPECT_NEAR (b1.mix, 0.0f, 1e-5f);                  // gain 1: band 1 passes its input
    // The mix is -0.5 * (gain - 1), so a gain of 0.1 gives 0.45 and a gain of 1 gives 0, which
    // takes the band out of the signal.
    EXPECT_NEAR (b2.mix, -0.5f * (0.1f - 1.0f), 1e-4f); // gain 0.1: -20 dB
    EXPECT_EQ (text (*fx, parametricEqFrequency2), "31 Hz");
    // The same mapping gives e^3.442, about 31 Hz, at 0 and about 16 kHz at 1.
    EXPECT_EQ (text (*fx, parametricEqFrequency1), "707 Hz"); // exp(6.2383·0.5 + 3.442)
    EXPECT_EQ (text (*fx, parametricEqShelfLow), "-12.0 dB");
    // Both shelves cut by 12 dB and band 2 cuts around 31 Hz.
    EXPECT_LT (gainAt (*fx, std::exp (3.442)), 0.25 * 0.3); // shelf and band cuts add up
    EXPECT_NEAR (gainAt (*fx, 1000.0), 1.0, 0.2);
}

TEST (ParaEQ, FlatSettingsPassTheSignal)
{
    // Band 2 and both shelves cut by default, so they have to be set to the middle by hand; band 1
    // is flat already.
    auto fx = make<KFX_ParaEQ> ({ { 5, 0.5f }, { 8, 0.5f }, { 9, 0.5f } });
    fx->setSampleRate (44100.0f);
    auto in = fxtest::testSignal (4096, 44100.0f);
    auto out = in;
    fxtest::run (*fx, out);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (out[i], in[i], 1e-4f) << i;
}

// Checks the lookup behind a band's frequency coefficient. Gain direction and width choose the
// row, 1 + 3w for a boost and 4 + 3w for a cut, and x = 20·f/fs chooses the column. Values between
// rows or columns are interpolated linearly.
TEST (ParaEQ, TableRowsAndColumns)
{
    struct Case
    {
        float gain, width;
        float expected;
        // In terms of the row both formulas are 2^(row - 5): row 1 gives 1/16, row 4 gives 1/2 and
        // row 7 gives 4.
        float expectedWidth; // boost e^(2.07944w - 2.7726) = 2^(3w - 4), cut e^(2.07944w - 0.69315) = 2^(3w - 1)
    };
    // Frequency at 0.45·fs: x is capped at 8, the last column.
    const Case cases[] = {
        { 1.0f, 0.0f, 1.849f, 1.0f / 16.0f },                 // boost, width 0: row 1
        { 1.0f, 1.0f, 1.508f, 0.5f },                         // boost, width 1: row 4
        { 0.0f, 0.0f, 1.508f, 0.5f },                         // cut, width 0: row 4
        { 0.0f, 1.0f, 0.46f, 4.0f },                          // cut, width 1: row 7
        { 1.0f, 0.5f, 0.5f * (1.795f + 1.691f), 0.1767767f }, // boost, r0 1, e 0.5: rows 2 and 3; 2^-2.5
    };
    for (const auto& c : cases)
    {
        KFX_ParaEQ fx;
        fx.setParameter (parametricEqGain1, c.gain);
        fx.setParameter (parametricEqWidth1, c.width);
        // Inverts the frequency mapping to get the parameter for a wanted frequency. For 19845 Hz
        // the result is about 1.035, past the usual top of 1, where the frequency would be only 16
        // kHz and x about 7.26, short of the last column.
        fx.setParameter (parametricEqFrequency1, (std::log (0.45f * 44100.0f) - 3.442f) / 6.2383f);
        fx.setSampleRate (44100.0f);
        // The targets can be read straight after the rate is set, with no block processed.
        EXPECT_NEAR (fx.getBandTargets (0).frequency, c.expected, 1e-5f) << c.gain << " " << c.width;
        // The constants are ln 8 and ln 16 / ln 2 rounded to five places: 1e-4 relative covers it.
        EXPECT_NEAR (fx.getBandTargets (0).width, c.expectedWidth, 1.0e-4f * c.expectedWidth);
    }
    // Interpolation between columns: x = 20·f/fs = 2.5 on row 1 (boost, width 0).
    KFX_ParaEQ fx;
    fx.setParameter (parametricEqGain1, 1.0f);
    // 2.5 * 44100 / 20 is 5512.5 Hz, a parameter of about 0.83. Halfway between two columns, the
    // expected value is their mean, 0.7505.
    fx.setParameter (parametricEqFrequency1, (std::log (2.5f * 44100.0f / 20.0f) - 3.442f) / 6.2383f);
    fx.setSampleRate (44100.0f);
    EXPECT_NEAR (fx.getBandTargets (0).frequency, 0.5f * (0.609f + 0.892f), 1e-3f);
}

TEST (ParaEQ, BandsBoostAndCutAroundTheirFrequency)
{
    auto fx = make<KFX_ParaEQ> ({ { 5, 0.5f }, { 8, 0.5f }, { 9, 0.5f }, { 2, 0.75f }, { 3, 0.5f }, { 4, 0.5f } });
    fx->setSampleRate (44100.0f);
    const double f1 = std::exp (6.2383 * 0.5 + 3.442);
    const double peak = gainAt (*fx, f1);
    // Gain settings run at 40 dB per unit around the middle, so 0.75 is +10 dB and 0.25 is -10 dB.
    EXPECT_NEAR (20 * std::log10 (peak), 10.0, 0.5); // +10 dB
    // Four octaves below and three octaves above the centre the boost must have mostly faded.
    EXPECT_LT (gainAt (*fx, f1 / 16.0), 1.2);
    EXPECT_LT (gainAt (*fx, f1 * 8.0), 1.3);

    auto cut = make<KFX_ParaEQ> ({ { 5, 0.5f }, { 8, 0.5f }, { 9, 0.5f }, { 2, 0.25f }, { 3, 0.5f }, { 4, 0.5f } });
    cut->setSampleRate (44100.0f);
    EXPECT_NEAR (20 * std::log10 (gainAt (*cut, f1)), -10.0, 1.0);
    EXPECT_NEAR (gainAt (*cut, 20000.0), 1.0, 0.2);
}

TEST (ParaEQ, BlockSizesDoNotChangeTheOutput)
{
    // Once the coefficients are settled the output bits are the same however the signal is cut
    // into blocks, down to single frames.
    const std::initializer_list<std::pair<int, float>> settings = { { 2, 0.7f }, { 3, 0.4f }, { 4, 0.5f }, { 5, 0.3f },
                                                                    { 6, 0.7f }, { 7, 0.5f }, { 8, 0.6f }, { 9, 0.4f } };
    auto whole = make<KFX_ParaEQ> (settings), pieces = make<KFX_ParaEQ> (settings);
    // The band mixes start at 0 after a rate change: let them reach their targets.
    for (auto* fx : { whole.get(), pieces.get() })
    {
        fx->setSampleRate (44100.0f);
        for (int i = 0; i < 20; ++i)
        {
            // Both effects get the same 20 blocks, so they enter the comparison in identical
            // states. Different warm-ups would make a bitwise match impossible to expect.
            auto warm = fxtest::testSignal (512, 44100.0f);
            fxtest::run (*fx, warm);
        }
    }
    const auto in = fxtest::testSignal (1200, 44100.0f, 1.0f);
    auto expected = in;
    fxtest::run (*whole, expected);
    std::vector<float> out;
    size_t frame = 0;
    // Sizes run from 1 to 8 frames, then 300, then start again at 1. One round covers 336 frames,
    // so the 1200 frames take three rounds, then 1 to 8 again and a last piece of 156.
    for (int n = 1; frame < in.size() / 2; n = n % 9 + 1)
    {
        // Capping at the frames that are left keeps the last piece from reading past the end of
        // the input.
        const size_t frames = std::min<size_t> (n == 9 ? 300 : (size_t) n, in.size() / 2 - frame);
        std::vector<float> block (in.begin() + (long) (2 * frame), in.begin() + (long) (2 * (frame + frames)));
        fxtest::run (*pieces, block);
        out.insert (out.end(), block.begin(), block.end());
        frame += frames;
    }
    ASSERT_EQ (out.size(), expected.size());
    // Compares bits rather than values, so +0 and -0 count as different.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (std::memcmp (&out[i], &expected[i], sizeof (float)), 0) << i << ": " << out[i] << " vs " << expected[i];
}

TEST (ParaEQ, OutputGainAloneDoesNotRebuild)
{
    auto fx = make<KFX_ParaEQ> ({});
    std::vector<float> block (128, 0.1f);
    // This first run gets any rebuild left over from construction out of the way, so the count
    // taken next is a settled baseline.
    fxtest::run (*fx, block);
    const int rebuilds = fx->getRebuildCount();
    fx->setParameter (parametricEqOutput, 0.9f);
    fxtest::run (*fx, block);
    EXPECT_EQ (fx->getRebuildCount(), rebuilds);
    fx->setParameter (parametricEqShelfHigh, 0.9f);
    fxtest::run (*fx, block);
    // Exactly one rebuild: the changed shelf asks for it once, and the output gain set before has
    // not left one pending.
    EXPECT_EQ (fx->getRebuildCount(), rebuilds + 1);
    EXPECT_TRUE (fx->getShelf (true, 0).gliding); // the new shelf glides in
}

TEST (ParaEQ, NamesAndTexts)
{
    KFX_ParaEQ fx;
    EXPECT_EQ (name (fx, -1), "Parametric EQ");
    const char* names[12] = {
        "Output", "", "Gain 1", "Freq 1", "Width 1", "Gain 2", "Freq 2", "Width 2", "Shelf Low", "Shelf High", "", ""
    };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (name (fx, i), names[i]);
    EXPECT_EQ (text (fx, parametricEqOutput), "+0.0 dB");
    EXPECT_EQ (text (fx, parametricEqWidth1, 1.0f), "2.00 oct");
    EXPECT_EQ (text (fx, parametricEqWidth1, 0.0f), "0.25 oct");
    EXPECT_EQ (text (fx, 1, 0.3f), "30 %");
    // The frequency text ignores the value asked about and shows the band's frequency.
    EXPECT_EQ (text (fx, parametricEqFrequency1, 0.0f), text (fx, parametricEqFrequency1, 1.0f));
    fx.setParameter (parametricEqFrequency1, 1.0f);
    // The value passed in is 0, which would map to 31 Hz, yet the text shows the 16 kHz of the
    // stored setting.
    EXPECT_EQ (text (fx, parametricEqFrequency1, 0.0f), "16.00 kHz");
}

//==============================================================================
struct ToneCase
{
    const char* name;
    // Returns the effect through its base class and leaves the sample rate to the test.
    std::function<std::unique_ptr<KFX>()> make;
};

class ToneContract : public ::testing::TestWithParam<ToneCase>
{
};

TEST_P (ToneContract, TailAndSilence)
{
    auto fx = GetParam().make();
    // Half a second at this rate, which keeps the blocks short and makes the tail an exact
    // multiple of their 800 frames.
    fx->setSampleRate (8000.0f); // tail of 4000 frames
    auto block = fxtest::testSignal (800, 8000.0f);
    EXPECT_FALSE (fxtest::run (*fx, block));
    int processed = 0;
    for (int b = 0; b < 8; ++b)
    {
        std::vector<float> silent (1600, 0.0f);
        if (! fxtest::run (*fx, silent, true))
            ++processed;
    }
    // Five blocks bring the count to exactly zero, which is not yet below it, so a sixth runs and
    // the last two are skipped.
    EXPECT_EQ (processed, 6); // 4000 frames of tail: the block that crosses below zero still runs
}

INSTANTIATE_TEST_SUITE_P (All, ToneContract,
                          ::testing::Values (ToneCase { "ShelfEQ", [] { return std::unique_ptr<KFX> (new KFX_ShelfEQ); } },
                                             ToneCase { "HiLoFilter", [] { return std::unique_ptr<KFX> (new KFX_HiLoFilter); } },
                                             ToneCase { "Enhancer", [] { return std::unique_ptr<KFX> (new KFX_Enhancer); } },
                                             ToneCase { "ParaEQ", [] { return std::unique_ptr<KFX> (new KFX_ParaEQ); } }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
