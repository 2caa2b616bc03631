/*
 * Checks four stereo effects (pan/tremolo, widener, enhancer and width) against gains, delays and
 * coefficients worked out by hand in the tests. Each test builds its effect through make, which
 * goes through the factory and applies tempo, rate and parameters in that order. It then asks for
 * names, texts and derived values, or sends an interleaved stereo buffer through fxtest::run,
 * which overwrites it with the output. A test that compares output with input therefore keeps a
 * copy of the input. Effects keep their state between calls, so most cases build a fresh one.
 */
#include "effects/EffectCatalogue.h"
#include "effects/EffectFactory.h"
#include "effects/FX_StereoImage.h"

#include "fx_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using fxtest::name;
using fxtest::text;

// Reads the effect's own defaults first and lays the given index/value pairs over them, so a test
// lists just the parameters it cares about and depends on the defaults for the rest.
template <typename Effect>
std::unique_ptr<Effect> make (unsigned index, std::initializer_list<std::pair<int, float>> settings, float rate = 44100.0f)
{
    std::unique_ptr<Effect> fx (dynamic_cast<Effect*> (createEffect (index, nullptr, 3)));
    EXPECT_NE (fx, nullptr);
    float params[12];
    for (int i = 0; i < 12; ++i)
        params[i] = fx->getParameter (i);
    for (auto [i, v] : settings)
        params[i] = v;
    // The second argument is beats per frame: 120 bpm is 2 beats a second, divided by the frames
    // in a second.
    fx->setTempo (120.0f, 2.0f / rate);
    fx->setSampleRate (rate);
    // All twelve values go in after the rate, defaults included, so anything an effect derives
    // from both is computed with the final rate in place.
    for (int i = 0; i < 12; ++i)
        fx->setParameter (i, params[i]);
    return fx;
}

// Frames are interleaved left, right: frame 3 on the right (channel 1) is element 2·3 + 1 = 7.
float at (const std::vector<float>& b, int frame, int channel) { return b[(size_t) (2 * frame + channel)]; }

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

struct TextCase
{
    int index;
    float value;
    const char* expected;
};

// Asks for the text of a given value without storing it first. Parameters whose text follows the
// stored value need setParameter before the check.
void checkTexts (KFX& fx, std::initializer_list<TextCase> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ (text (fx, c.index, c.value), c.expected) << c.index << " " << c.value;
}

// Index −1 asks for the effect's own name; the list then covers the parameters from 0 on. Indices
// past the end of the list are not checked.
void checkNames (KFX& fx, const char* own, std::initializer_list<const char*> names)
{
    EXPECT_EQ (name (fx, -1), own);
    int i = 0;
    for (const char* n : names)
    {
        EXPECT_EQ (name (fx, i), n) << i;
        ++i;
    }
}

//==============================================================================
TEST (PanTremolo, NamesTextsAndTheLevelCurve)
{
    auto fx = make<KFX_PanTrem> (EffectIndex::PanTremolo, {});
    const int kinds[4] = { KFX::Mix, KFX::None, KFX::Rate, KFX::Depth };
    // The eight parameters from index 4 up must have kind None, including "Shape", which has a
    // name and a text.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (fx->kinds[i], i < 4 ? kinds[i] : KFX::None) << i;
    checkNames (*fx, "Pan / Tremolo", { "Mix", "", "Rate", "Phase", "Shape", "", "" });
    checkTexts (*fx, { { 3, 0.5f, "180 deg" },
                       { 3, 0.0f, "0 deg" },
                       { 4, 0.25f, "-50 %" },
                       { 4, 1.0f, "100 %" },
                       { 2, 0.5f, "1.00 Hz" },
                       { 0, 0.3f, "30 %" },
                       { 1, 0.0f, "0 %" } });
    EXPECT_EQ (text (*fx, panTremoloPhase), "180 deg"); // the default offsets the right channel by half a cycle

    // "Shape" 0.25: a = 0, a triangle from 0 to 3 clipped at 1.5.
    fx->setParameter (panTremoloShape, 0.25f);
    // Pairs of phase and expected level. The phase runs from 0 to 2 and folds at 1, so 1.75 reads
    // the triangle at 0.25 and gives 3·0.25 = 0.75, the same as on the way up.
    const float shape0[][2] = { { 0.0f, 0.0f }, { 0.25f, 0.75f }, { 0.5f, 1.5f }, { 1.0f, 1.5f }, { 1.75f, 0.75f }, { 1.9f, 0.3f } };
    for (auto [x, l] : shape0)
        EXPECT_NEAR (fx->levelAt (x), l, 1e-5f) << x;
    // The default a = −1.5 rises with slope 4.5 and clips at 1.3125.
    fx->setParameter (panTremoloShape, 0.0f);
    EXPECT_NEAR (fx->levelAt (0.2f), 0.9f, 1e-5f);
    // Unclipped, the slope would give 4.5·0.5 = 2.25, so this point shows the ceiling and the one
    // before it the slope: 4.5·0.2 = 0.9.
    EXPECT_NEAR (fx->levelAt (0.5f), 1.3125f, 1e-5f);
    // a = 4.5: zero while the triangle is below 0.6, 2.0625 from 0.875 on.
    fx->setParameter (panTremoloShape, 1.0f);
    EXPECT_NEAR (fx->levelAt (0.5f), 0.0f, 1e-5f);
    // From 0.6 the level climbs with slope 7.5: 7.5·(0.7 − 0.6) = 0.75, and 7.5·0.275 = 2.0625 at
    // 0.875, where the clip begins.
    EXPECT_NEAR (fx->levelAt (0.7f), 0.75f, 1e-5f);
    EXPECT_NEAR (fx->levelAt (0.875f), 2.0625f, 1e-5f);
    EXPECT_NEAR (fx->levelAt (1.0f), 2.0625f, 1e-5f);
    // 1.125 folds back to 0.875, the other edge of the plateau.
    EXPECT_NEAR (fx->levelAt (1.125f), 2.0625f, 1e-5f);
}

TEST (PanTremolo, MixZeroGlidesToUnityAndThenPassesTheInput)
{
    auto fx = make<KFX_PanTrem> (EffectIndex::PanTremolo, { { 0, 0.0f } });
    const auto in = fxtest::testSignal (1000, 44100.0f);
    auto out = in;
    fxtest::run (*fx, out);
    // The gain starts at 0 and rises linearly over the first 256 frames, so frame 127 is at
    // 128/256, half the input.
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR (at (out, i, 0), at (in, i, 0) * (float) (i + 1) / 256.0f, 1e-6f) << i;
    // The comparison is exact from here on: the gain has to land on 1 itself, not merely close to
    // it.
    for (int i = 256; i < 1000; ++i)
    {
        ASSERT_EQ (at (out, i, 0), at (in, i, 0)) << i;
        ASSERT_EQ (at (out, i, 1), at (in, i, 1)) << i;
    }
}

TEST (PanTremolo, TremoloAndAutoPanFollowTheTriangle)
{
    // Rate 1 Hz: the phase moves 512/44100 per update. At the last frame of each 256-frame stretch
    // the gain has arrived at the level of that stretch's update.
    auto tri = [] (double x) { return x > 1.0 ? 2.0 - x : x; };
    auto level = [&] (double x) { return std::clamp (3.0 * tri (x), 0.0, 1.5); }; // "Shape" 0.25
    for (float phaseValue : { 0.0f, 0.5f })
    {
        // "Rate" is not set here; the 1 Hz behind the expected phase is the parameter's default.
        auto fx = make<KFX_PanTrem> (EffectIndex::PanTremolo, { { 0, 1.0f }, { 3, phaseValue }, { 4, 0.25f } });
        auto out = constant (256 * 200, 1.0f, 1.0f);
        fxtest::run (*fx, out);
        // 200 updates move the phase by about 2.32, more than its period of 2, so the wrap is
        // covered as well.
        for (int n = 1; n <= 200; ++n)
        {
            double phase = std::fmod (n * 512.0 / 44100.0, 2.0);
            // A phase value of 0.5 adds 1, half the period, so the sides move in opposition
            // (auto-pan); at 0 they move together (tremolo).
            double right = phase + 2.0 * phaseValue;
            if (right > 2.0)
                right -= 2.0;
            ASSERT_NEAR (at (out, 256 * n - 1, 0), level (phase), 2e-3) << phaseValue << " update " << n;
            ASSERT_NEAR (at (out, 256 * n - 1, 1), level (right), 2e-3) << phaseValue << " update " << n;
        }
    }
}

//==============================================================================
TEST (StereoWider, NamesTextsDelayAndModes)
{
    auto fx = make<KFX_Stereo> (EffectIndex::StereoWider, {});
    // Given a buffer, createEffect writes the catalogue name into it. That name differs from the
    // "Stereo Width" the effect reports about itself, so both are pinned.
    char catalogue[32] = {};
    createEffect (EffectIndex::StereoWider, catalogue, 0);
    EXPECT_STREQ (catalogue, "Stereo Wider");
    checkNames (*fx, "Stereo Width", { "Output", "", "Delay", "Width", "Low", "Mid", "High", "Mode", "" });
    // The "Delay" text shows half the delay; "Output" reads 0 dB at the middle, where the gain is about a half.
    checkTexts (*fx, { { 0, 0.5f, "+0.0 dB" },
                       { 0, 1.0f, "+12.0 dB" },
                       { 0, 0.0f, "-12.0 dB" },
                       { 2, 1.0f, "8.000 ms" },
                       { 2, 0.5f, "2.000 ms" },
                       { 3, 0.5f, "100 %" },
                       { 6, 1.0f, "200 %" },
                       { 7, 1.0f, "Adjust" } });
    // The gain runs from exp(−2.07944), about 1/8, to about 2. The text counts decibels from the
    // middle: 1/8 against 1/2 is a quarter, hence −12 dB at the bottom.
    EXPECT_NEAR (fx->getOutputGain(), std::exp (2.77588 * 0.5 - 2.07944), 1e-6);

    // 882 frames are 20 ms at 44.1 kHz, which leaves room beyond the longest delay of 705 frames.
    EXPECT_EQ (fx->getLineLength(), 882);
    fx->setParameter (stereoWiderDelay, 1.0f);
    EXPECT_EQ (fx->getDelayFrames(), 705); // int(0.016·44100)

    const std::pair<float, const char*> modes[] = { { 0.0f, "Adjust" }, { 0.3f, "Swap" }, { 0.6f, "Comb" }, { 1.0f, "Haas" } };
    int m = 0;
    for (auto [v, expected] : modes)
    {
        fx->setParameter (stereoWiderMode, v);
        EXPECT_EQ (fx->getMode(), m++);
        EXPECT_EQ (text (*fx, stereoWiderMode, 0.0f), expected); // the stored mode, whatever is asked
    }
    // Values outside 0..1 pick the end modes.
    for (auto [v, mode] : { std::pair { 5.0f, 3 }, std::pair { -1.0f, 0 }, std::pair { NAN, 0 } })
    {
        // NaN must also end on a valid mode, and it gives the same one as a value below the range.
        fx->setParameter (stereoWiderMode, v);
        EXPECT_EQ (fx->getMode(), mode) << v;
    }
}

TEST (StereoWider, ZeroWeightsGiveTheScaledSumOnBothSides)
{
    for (float modeValue : { 0.0f, 0.3f, 0.6f, 1.0f })
    {
        auto fx = make<KFX_Stereo> (EffectIndex::StereoWider, { { 7, modeValue } });
        const auto in = fxtest::testSignal (2000, 44100.0f);
        auto out = in;
        fxtest::run (*fx, out);
        // One constant gain is expected from frame 0 on, so the output gain must apply at once,
        // without a glide.
        const float g = fx->getOutputGain();
        for (int i = 0; i < 2000; ++i)
        {
            const float sum = at (in, i, 0) + at (in, i, 1);
            ASSERT_NEAR (at (out, i, 0), g * sum, 1e-6f) << modeValue << " " << i;
            // Mode 3 ("Haas") puts nothing but the delayed bands on the right, so with zero
            // weights that side is silent.
            ASSERT_NEAR (at (out, i, 1), fx->getMode() == 3 ? 0.0f : g * sum, 1e-6f) << modeValue << " " << i;
        }
    }
}

TEST (StereoWider, TheDelayedHighBandIsAddedLeftAndSubtractedRight)
{
    // Left click, "Delay" 1 (705 frames), "Width" 0.25 (×1) and "High" 1: the side signal at frame
    // 705 is the high band of the delayed click, 1 − c_high with c_high = 1 − exp(−15000/fs).
    const float high = (float) std::exp (-15000.0 / 44100.0);
    struct Case
    {
        float mode;
        float left, right;
    };
    // Mode 0 adds the band on the left and subtracts it on the right, 0.3 (mode 1) swaps the
    // signs, and 1.0 (mode 3) leaves the left without it.
    const Case cases[] = { { 0.0f, high, -high }, { 0.3f, -high, high }, { 1.0f, 0.0f, high } };
    for (const auto& c : cases)
    {
        auto fx = make<KFX_Stereo> (EffectIndex::StereoWider, { { 2, 1.0f }, { 3, 0.25f }, { 6, 1.0f }, { 7, c.mode } });
        std::vector<float> b (2 * 800, 0.0f);
        b[0] = 1.0f;
        fxtest::run (*fx, b);
        const float g = fx->getOutputGain();
        // The undelayed click arrives as the scaled sum, g·(1 + 0). Frame 704 must then be silent,
        // which fixes the delay at exactly 705 frames.
        EXPECT_NEAR (at (b, 0, 0), g, 1e-5f);
        EXPECT_NEAR (at (b, 704, 0), 0.0f, 1e-5f);
        EXPECT_NEAR (at (b, 705, 0), g * c.left, 1e-5f) << c.mode;
        EXPECT_NEAR (at (b, 705, 1), g * c.right, 1e-5f) << c.mode;
    }
}

//==============================================================================
TEST (StereoEnhancer, NamesTextsStagesAndTrim)
{
    auto fx = make<KFX_StereoEnh> (EffectIndex::StereoEnhancer, {});
    checkNames (*fx, "Stereo Enhancer", { "Width", "", "Stage 1", "Stage 2", "Stage 3", "Stages", "Pan Trim", "" });
    // The ratio grows with the square of the value: 1 + 9·0.5² = 3.25, reaching 10 at full width.
    // The stage frequencies are exponential, 100·100^v Hz, so 0.5 gives 1000 Hz.
    checkTexts (*fx, { { 0, 0.5f, "R x 3.25" },
                       { 0, 0.0f, "R x 1.00" },
                       { 2, 0.5f, "1000 Hz" },
                       { 3, 0.0f, "100 Hz" },
                       { 4, 1.0f, "10000 Hz" },
                       { 5, 1.0f, "3" },
                       { 5, 0.0f, "1" },
                       { 5, 0.5f, "2" },
                       { 6, 0.0f, "-50" },
                       { 6, 0.5f, "0" } });
    EXPECT_EQ (fx->getStages(), 1);
    fx->setParameter (stereoEnhancerStages, 1.0f);
    EXPECT_EQ (fx->getStages(), 3);
    // The channel gains are twice the trim and twice its complement: 2·0.35 = 0.7 on the right and
    // 2·0.65 = 1.3 on the left.
    EXPECT_FLOAT_EQ (fx->getTrim(), 0.35f);
    // Values outside 0..1 pick the end counts.
    checkTexts (*fx, { { 5, 9.0f, "3" }, { 5, -2.0f, "1" } });
    fx->setParameter (stereoEnhancerStages, 9.0f);
    EXPECT_EQ (fx->getStages(), 3);
    fx->setParameter (stereoEnhancerStages, NAN);
    EXPECT_EQ (fx->getStages(), 1);
}

TEST (StereoEnhancer, CoefficientsFollowTheStageFrequenciesAndTheRatio)
{
    // Expected coefficient for a normalised frequency x. The upper clamp keeps 1.57·x below π/2;
    // past that the tangent changes sign and the coefficient would no longer follow the frequency.
    auto allpass = [] (double x)
    {
        x = std::clamp (x, 0.005, 0.999);
        const double t = std::tan (1.57 * x);
        return (1.0 - t) / (1.0 + t);
    };
    // Stage 1 at 0.5 (1 kHz): d = 10·150/fs.
    const double d = std::exp (4.6052 * 0.5) * 150.0 / 44100.0;
    // Ratio 1 gives both channels the same coefficients. The first index of getCoefficient is the
    // channel, the second the stage.
    auto same = make<KFX_StereoEnh> (EffectIndex::StereoEnhancer, { { 0, 0.0f } });
    EXPECT_NEAR (same->getCoefficient (0, 0), allpass (d), 1e-5);
    EXPECT_FLOAT_EQ (same->getCoefficient (0, 0), same->getCoefficient (1, 0));
    EXPECT_FLOAT_EQ (same->getCoefficient (0, 2), same->getCoefficient (1, 2));
    auto wide = make<KFX_StereoEnh> (EffectIndex::StereoEnhancer, { { 0, 1.0f } });
    // The ratio multiplies the right channel's frequency, so its stage 1 moves from d to 10·d.
    EXPECT_NEAR (wide->getCoefficient (1, 0), allpass (10.0 * d), 1e-5);
    // Stage 3 at 1 (10 kHz) on the right at ratio 10: d = 34, clamped to 0.999.
    wide->setParameter (stereoEnhancerStage3, 1.0f);
    EXPECT_NEAR (wide->getCoefficient (1, 2), allpass (0.999), 1e-5);
}

TEST (StereoEnhancer, TrimScalesTheChannelsAndTheStagesPassEveryFrequency)
{
    // DC passes an allpass unchanged: the default trim leaves 1.3 left and 0.7 right.
    for (auto [trim, left, right] : { std::tuple { 0.0f, 1.3f, 0.7f }, std::tuple { 0.5f, 1.0f, 1.0f }, std::tuple { 1.0f, 0.7f, 1.3f } })
    {
        auto fx = make<KFX_StereoEnh> (EffectIndex::StereoEnhancer, { { 5, 1.0f }, { 6, trim } });
        // 4000 frames let the allpass stages settle on the constant input; only the last frame is
        // compared.
        auto b = constant (4000, 1.0f, 1.0f);
        fxtest::run (*fx, b);
        EXPECT_NEAR (at (b, 3999, 0), left, 1e-4f) << trim;
        EXPECT_NEAR (at (b, 3999, 1), right, 1e-4f) << trim;
    }

    // A sine keeps its level through three stages on each side, at any width.
    auto fx = make<KFX_StereoEnh> (EffectIndex::StereoEnhancer, { { 0, 1.0f }, { 5, 1.0f }, { 6, 0.5f } });
    std::vector<float> b (2 * 8820);
    for (int i = 0; i < 8820; ++i)
        b[(size_t) 2 * i] = b[(size_t) 2 * i + 1] = 0.5f * (float) std::sin (2.0 * M_PI * 3000.0 * i / 44100.0);
    fxtest::run (*fx, b);
    float peakL = 0.0f, peakR = 0.0f;
    // The first 4410 frames are skipped as the filters' start-up. The remaining 300 cycles, at
    // 14.7 samples each, place samples close enough to the crest for the 0.01 tolerance.
    for (int i = 4410; i < 8820; ++i)
    {
        // Each side is measured alone: at full width the stages turn the phase differently left
        // and right, so a sum would not keep its level.
        peakL = std::max (peakL, std::fabs (at (b, i, 0)));
        peakR = std::max (peakR, std::fabs (at (b, i, 1)));
    }
    EXPECT_NEAR (peakL, 0.5f, 0.01f);
    EXPECT_NEAR (peakR, 0.5f, 0.01f);
}

//==============================================================================
TEST (StereoWidth, WidthFromMonoToUnchanged)
{
    auto fx = make<KFX_StereoAdj> (EffectIndex::StereoWidth, {});
    checkNames (*fx, "Stereo Width", { "Width", "", "", "" });
    EXPECT_EQ (text (*fx, stereoWidthAmount, 0.2f), "50 %"); // the stored width, whatever is asked
    EXPECT_EQ (text (*fx, 1, 0.2f), "");
    EXPECT_EQ (text (*fx, 11), "");
    // Parameter 1 has the kind Sync although its name and text are empty.
    EXPECT_EQ (fx->kinds[1], KFX::Sync);

    for (float w : { 0.0f, 1.0f, 0.5f })
    {
        // The same effect is reused, and the new width must hold from the first frame on, without
        // a glide.
        fx->setParameter (stereoWidthAmount, w);
        const auto in = fxtest::testSignal (500, 44100.0f);
        auto out = in;
        // No tail: the silence flag is left as it is found, and the block is processed either way.
        for (bool silent : { true, false })
        {
            // The previous run overwrote the buffer, so it is filled again before each pass.
            out = in;
            EXPECT_EQ (fxtest::run (*fx, out, silent), silent);
            for (int i = 0; i < 500; ++i)
            {
                const float l = at (in, i, 0), r = at (in, i, 1);
                // The difference is scaled and the sum kept: with l = 1, r = 0 and w = 0.5 the
                // outputs are 0.75 and 0.25, while w = 1 gives back l and r.
                const float d = (l - r) * w;
                ASSERT_NEAR (at (out, i, 0), (l + r + d) / 2.0f, 1e-6f);
                ASSERT_NEAR (at (out, i, 1), (l + r - d) / 2.0f, 1e-6f);
                if (w == 1.0f)
                {
                    ASSERT_NEAR (at (out, i, 0), l, 1e-6f);
                }
                // At width 0 the difference is exactly zero, so both sides compute the same value
                // and can be compared without a tolerance.
                if (w == 0.0f)
                {
                    ASSERT_EQ (at (out, i, 0), at (out, i, 1));
                }
            }
        }
    }
}
} // namespace
