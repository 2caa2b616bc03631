/*
 * Checks how parameter display types turn a knob position from 0 to 1 into text, and how typed
 * text turns back into a position. The types are built from a range, a unit and a number format
 * where they take them; parse() also gets a position to return when the text holds no number. The
 * exact strings matter, because spacing, end-stop words and the switch between units are part of
 * what is shown. The tests share no state, but within the macro knob test one display is set up
 * again and again, so its order of calls counts.
 */
#include "enginemodule/DiodeClip.h"
#include "enginemodule/DisplayParameterTypes.h"

#include "tests/enginemodule/TypeTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

using namespace Zel::Y7M;

namespace
{
using namespace typetexts;

struct TextCase
{
    float normalised;
    const char* text;
};

// Taking the base type by reference lets callers pass a temporary, which lives until the whole
// call statement ends. EXPECT_EQ goes on after a mismatch, so the remaining positions are still
// checked, and the streamed position tells which entry failed.
void expectTexts (const kzParameterType& type, std::initializer_list<TextCase> cases)
{
    for (const TextCase& c : cases)
        EXPECT_EQ (valueText (type, c.normalised), c.text) << "at " << c.normalised;
}

// A text array with guard bytes right behind it, to see a write past its end.
template <std::size_t N>
struct GuardedText
{
    // The text is filled along with the guard, so a call that writes nothing can't pass for one
    // that wrote an empty string. The memset over the whole object is valid because the struct
    // holds nothing but plain char arrays.
    GuardedText() { std::memset (this, 'x', sizeof (*this)); }

    bool guardIntact() const
    {
        return std::all_of (std::begin (guard), std::end (guard), [] (char c) { return c == 'x'; });
    }

    char text[N];
    // Has to stay directly behind text: two char arrays have no padding between them, so the first
    // byte past the text is guard[0].
    char guard[8];
};
} // namespace

//==============================================================================
TEST (DisplayTypes, RatiosReadAsRatiosNearTheTop)
{
    const kzParameterTypeCompressorRatio compressor (1.0f, 100.0f, nullptr, "%.2f");
    // The knob moves the reciprocal of the ratio in a straight line from 1 to 0.01. At 0.5 that
    // gives 1 / (1 - 0.5 * 0.99) = 1 / 0.505 = 1.98, far below the linear middle of 50.5.
    expectTexts (compressor, { { 1.0f, "100:1" }, { 0.5f, "1.98" }, { 0.0f, "1.00" } });
    // The way back for a ratio of 4 is (1 - 1/4) / 0.99 = 0.7576; the factor 1.010101 is 1 / 0.99.
    EXPECT_NEAR (compressor.parse ("4", 0.0f), 0.75f * 1.010101f, 1e-6f);
    // Numbers outside 1 to 100 clamp to the ends of the knob. The second argument plays no part
    // once a number was read.
    EXPECT_EQ (compressor.parse ("0.5", 0.5f), 0.0f);
    EXPECT_EQ (compressor.parse ("1000", 0.5f), 1.0f);
    // Text without a number keeps the ratio instead of reading the linear range as one.
    EXPECT_EQ (compressor.parse ("abc", 0.5f), 0.5f);

    const kzParameterTypeExpanderRatio expander (1.0f, 100.0f, nullptr, "%.2f");
    expectTexts (expander, { { 1.0f, "1:100" }, { 0.5f, "1.98" } });
    // The expander writes its ratio the other way round but shares the position curve, so its
    // "1:4" must land where the compressor's "4" does.
    EXPECT_EQ (expander.parse ("1:4", 0.0f), compressor.parse ("4", 0.0f));
    EXPECT_EQ (expander.parse (nullptr, 0.3f), 0.3f);

    const kzParameterTypeRatioDyn3 dyn3 (1.0f, 100.0f, nullptr, "%.1f");
    expectTexts (dyn3, { { 1.0f, "100.0" } });

    const kzParameterTypeQ q (0.5f, 10.0f, nullptr, "%.2f");
    expectTexts (q, { { 0.0f, "0.50" }, { 1.0f, "10.00" } });
    // Q is linear in its reciprocal too, from 1 / 0.5 = 2 down to 1 / 10 = 0.1. A Q of 1 therefore
    // lies (2 - 1) / 1.9 = 0.526 along the knob.
    EXPECT_NEAR (q.parse ("1", 0.0f), 1.0f / 1.9f, 1e-6f);
    EXPECT_EQ (q.parse ("0.1", 0.5f), 0.0f);

    const kzParameterTypeW2RevT reverbTime (0.45f, 100.0f, "s", "%.2f");
    // The top reads as infinite instead of the range's 100. The three points fit 1.45 / (1 - x) -
    // 1: 0.45 at 0, 1.90 at 0.5 and no finite value at 1.
    expectTexts (reverbTime, { { 1.0f, "+inf" }, { 0.5f, "1.90" }, { 0.0f, "0.45" } });
    EXPECT_NEAR (reverbTime.parse ("1.9", 0.0f), 0.5f, 1e-6f);
}

TEST (DisplayTypes, LfoRateIsLinearBelowOneAndCubicAbove)
{
    const kzParameterTypeLfoRate rate (0.1f, 20.0f, "Hz");
    EXPECT_NEAR (rate.toValue (0.0f), 0.1f, 1e-6f);
    // Both halves of the curve meet at 1 Hz in the middle, whatever share of the range lies above
    // it.
    EXPECT_NEAR (rate.toValue (0.5f), 1.0f, 1e-6f);
    EXPECT_NEAR (rate.toValue (1.0f), 20.0f, 1e-4f);
    EXPECT_EQ (fullText (rate, 0.5f), "1.00 Hz");
    EXPECT_EQ (valueText (rate, 1.0f), "20.0");

    // Inverts the linear half: 0.1 + 0.9 * 2x = 0.55 gives x = 0.25.
    EXPECT_NEAR (rate.parse ("0.55", 0.0f), 0.25f, 1e-6f);
    // Four Newton steps land slightly beyond the end; only values above the maximum clamp.
    EXPECT_NEAR (rate.parse ("20", 0.0f), 1.0005f, 3e-4f);
    EXPECT_GT (rate.parse ("20", 0.0f), 1.0f);
    EXPECT_EQ (rate.parse ("50", 0.0f), 1.0f);
    EXPECT_EQ (rate.parse ("0", 0.5f), 0.0f);
    // The cubic half is inverted by approximation, so the round trip is compared in Hz with some
    // slack.
    EXPECT_NEAR (rate.toValue (rate.parse ("5", 0.0f)), 5.0f, 0.01f);
}

TEST (DisplayTypes, EnvelopeTimes)
{
    const Y7EnvelopeTime time (0.0f, 10.0f, nullptr, nullptr);
    EXPECT_NEAR (time.toValue (0.5f), 0.1f, 1e-6f);
    EXPECT_EQ (fullText (time, 0.5f), "100 ms");
    // Below the middle the time is a square that reaches 0.1 s at 0.5: 0.1 * (2 * 0.1)^2 = 0.004
    // s, shown as 4.0 ms.
    EXPECT_EQ (fullText (time, 0.1f), "4.0 ms");
    EXPECT_NEAR (time.toValue (1.0f), 10.0f, 1e-3f);
    EXPECT_EQ (fullText (time, 1.0f), "10.0 s");
    // Typed numbers count as seconds even where the display shows milliseconds. "0.1" finds the
    // position that reads "100 ms", while "100" means 100 s and clamps to the top.
    EXPECT_NEAR (time.parse ("0.1", 0.0f), 0.5f, 1e-4f);
    EXPECT_EQ (time.parse ("100", 0.0f), 1.0f);
    EXPECT_NEAR (time.parse ("0.004", 0.0f), 0.1f, 1e-5f);
    EXPECT_EQ (time.parse ("-1", 0.5f), 0.0f);

    const Y7EnvelopeTimeSync sync (0.0f, 64.0f, nullptr, nullptr);
    EXPECT_EQ (fullText (sync, 1.0f), "64.0 /16th");
}

TEST (DisplayTypes, DelayTexts)
{
    const kzParameterTypeDelay delay (0.0f, 4.0f, nullptr, nullptr);
    // The two spaces before the unit belong to this type's text. 0.1 * 4 s is 0.4 s, which is
    // shown in milliseconds.
    EXPECT_EQ (fullText (delay, 0.1f), "400  ms");
    EXPECT_EQ (fullText (delay, 0.5f), "2.00  s");
    // 500 is taken as milliseconds, so 0.5 s out of 4 s gives 0.125. The 2 below is taken as
    // seconds and gives 0.5.
    EXPECT_FLOAT_EQ (delay.parse ("500", 0.0f), 0.125f);
    EXPECT_FLOAT_EQ (delay.parse ("2", 0.0f), 0.5f);
    EXPECT_FLOAT_EQ (delay.parse ("-2", 0.5f), 0.0f);

    const kzParameterTypeDelay squared (0.0f, 4.0f, nullptr, nullptr, false, true);
    // With the square on, 4 * 0.5^2 = 1 s, and parsing has to take the root to get back to 0.5.
    EXPECT_EQ (fullText (squared, 0.5f), "1.00  s");
    EXPECT_FLOAT_EQ (squared.parse ("1", 0.0f), 0.5f);

    const kzParameterTypeDelay synced (0.0f, 16.0f, nullptr, nullptr, true, true);
    // Sync wins when both flags are set: the position stays linear, 16 * 0.5 = 8, where the square
    // would give 4.
    EXPECT_EQ (fullText (synced, 0.5f), "8.00 /16th");
    EXPECT_FLOAT_EQ (synced.parse ("8", 0.0f), 0.5f);

    const kzParameterTypeDelayTime delayTime (1.0f, 4000.0f, "ms", "%.0f");
    // Squared as well: 1 + 3999 * 0.25^2 = 250.9, rounded to 251. At the top, 4000 ms switches to
    // seconds with two decimals, although the given format has none.
    EXPECT_EQ (fullText (delayTime, 0.25f), "251 ms");
    EXPECT_EQ (fullText (delayTime, 1.0f), "4.00 s");

    const ParameterInfoDelayTime halfTime (1.0f, 12000.0f, "ms", "%.0f");
    EXPECT_EQ (fullText (halfTime, 0.0f), "1 ms");
    // Shows half of the squared time: 12000 * 0.25^2 / 2 = 375 ms, and 6 s at the top. The bottom
    // still reads 1 ms.
    EXPECT_EQ (fullText (halfTime, 0.25f), "375 ms");
    EXPECT_EQ (fullText (halfTime, 1.0f), "6.00 s");
}

TEST (DisplayTypes, SpecialValueReadsAsItsWord)
{
    const SpecialParameterDisplay<kzParameterTypeSquared, float, float, const char*> time (10.0f, 5000.0f, "ms", "%.2f", 1.0f, "OFF");
    EXPECT_EQ (valueText (time, 1.0f), "OFF");
    EXPECT_EQ (fullText (time, 1.0f), "OFF");
    // Away from the special position the wrapped type supplies the text: 10 + 4990 * 0.5^2 =
    // 1257.5.
    EXPECT_EQ (fullText (time, 0.5f), "1257.50 ms");
    EXPECT_FLOAT_EQ (time.parse ("1257.5", 0.0f), 0.5f);

    const SpecialParameterDisplay<kzParameterTypeSquared, float, float, const char*> noText (10.0f, 5000.0f, "ms", "%.2f", 1.0f, "");
    EXPECT_EQ (fullText (noText, 1.0f), "5000.00 ms");
}

TEST (DisplayTypes, ArraysTakeTheCallsWithoutASizeBoundedByTheirOwn)
{
    const kzParameterTypeFloat cpu (20.0f, 90.0f, "%", "%.0f");
    const SpecialParameterDisplay<kzParameterTypeSquared, float, float, const char*> time (10.0f, 5000.0f, "ms", "%.2f", 1.0f, "OFF");
    const kzParameterTypeGlide glide (0.001f, 10.0f, "s", nullptr);
    const kzParameterTypeExp frequency (20.0f, 20000.0f, "Hz", nullptr);
    const kzParameterType& timeAsType = time;

    struct Case
    {
        const char* what;
        // The array reference keeps the size 5 in the type; a plain char pointer would lose it,
        // and with it the bound these calls are tested for.
        std::function<void (char (&)[5])> call;
        const char* text;
    };
    // Five bytes hold four characters and the terminator. "55 %", from 20 + 70 * 0.5, just fits,
    // while "1257.50" loses its last three characters.
    const Case cases[] = {
        { "fits exactly", [&] (char (&out)[5]) { cpu.formatValueWithUnit (out, 0.5f); }, "55 %" },
        { "value cut", [&] (char (&out)[5]) { time.formatValue (out, 0.5f); }, "1257" },
        { "value with unit cut", [&] (char (&out)[5]) { time.formatValueWithUnit (out, 0.5f); }, "1257" },
        { "special word", [&] (char (&out)[5]) { time.formatValueWithUnit (out, 1.0f); }, "OFF" },
        { "through the base", [&] (char (&out)[5]) { timeAsType.formatValueWithUnit (out, 0.5f); }, "1257" },
        { "overriding value", [&] (char (&out)[5]) { glide.formatValueWithUnit (out, 1.0f); }, "10.0" },
        { "inherited unit", [&] (char (&out)[5]) { glide.formatUnit (out, 1.0f); }, "s" },
        { "prefixed unit", [&] (char (&out)[5]) { frequency.formatUnit (out, 1.0f); }, "kHz" },
        { "prefixed value with unit", [&] (char (&out)[5]) { frequency.formatValueWithUnit (out, 1.0f); }, "20.0" },
    };
    for (const Case& c : cases)
    {
        GuardedText<5> buffer;
        c.call (buffer.text);
        EXPECT_STREQ (buffer.text, c.text) << c.what;
        EXPECT_TRUE (buffer.guardIntact()) << c.what;
    }

    // One byte has room for the terminator alone, so the text must come out empty.
    GuardedText<1> one;
    time.formatValueWithUnit (one.text, 0.5f);
    EXPECT_STREQ (one.text, "");
    EXPECT_TRUE (one.guardIntact());

    GuardedText<32> roomy;
    timeAsType.formatValueWithUnit (roomy.text, 0.5f);
    EXPECT_STREQ (roomy.text, "1257.50 ms");
    // Writes a shorter text over the longer one; without its own terminator, the end of the old
    // text would still show.
    frequency.formatValueWithUnit (roomy.text, 1.0f);
    EXPECT_STREQ (roomy.text, "20.0 kHz");
}

TEST (DisplayTypes, ExponentialEndStops)
{
    const ModMatrixRow::kzParameterTypeExpInf expInf (1.0f, 100.0f, "s", nullptr);
    // The end stop already covers 0.99, not just the exact top, and drops the unit so that the
    // word stands alone.
    EXPECT_EQ (valueText (expInf, 0.99f), "inf");
    EXPECT_EQ (unitText (expInf, 0.995f), "");
    EXPECT_EQ (fullText (expInf, 0.0f), "1.00 s");

    const kzParameterTypeGlide glide (0.001f, 10.0f, "s", nullptr);
    EXPECT_EQ (valueText (glide, 0.0f), "Off");
    EXPECT_EQ (unitText (glide, 0.0f), "");
    EXPECT_EQ (fullText (glide, 1.0f), "10.0 s");

    const kzParameterTypeFbkDel feedbackDelay (1.0f, 1000.0f, "ms", "%.0f");
    EXPECT_EQ (valueText (feedbackDelay, 1.0f), "Linked");
    EXPECT_EQ (fullText (feedbackDelay, 0.0f), "1 ms");

    const kzParameterTypeWidthAllpass width (20.0f, 20000.0f, "Hz", nullptr);
    // Here the word sits in the unit text, and the full text is empty at the same position.
    EXPECT_EQ (fullText (width, 1.0f), "");
    EXPECT_EQ (unitText (width, 1.0f), "Off");

    const kzParameterTypeHPCutoff highPass (20.0f, 2000.0f, "Hz", nullptr);
    // The bottom reads as 0 although the range starts at 20.
    EXPECT_EQ (fullText (highPass, 0.0f), "0 Hz");

    const kzParameterTypeRelease release (0.01f, 10.0f, "s", nullptr);
    // This type keeps the unit beside its word, unlike the infinite stop above.
    EXPECT_EQ (fullText (release, 1.0f), "Inf s");

    const kzParameterTypeFilterLP_withOff lowPass (20.0f, 20000.0f, "Hz", nullptr);
    EXPECT_EQ (valueText (lowPass, 1.0f), "Off");
    // Close to the stop the number must still show: 20 * 1000^0.999 is about 19862 Hz, given in
    // kHz as 19.9.
    EXPECT_EQ (valueText (lowPass, 0.999f), "19.9");

    const kzParameterTypeFilterHP_withOff highPassOff (20.0f, 20000.0f, "Hz", nullptr);
    EXPECT_EQ (valueText (highPassOff, 0.0f), "Off");
    EXPECT_EQ (valueText (highPassOff, 0.001f), "20.1");
}

TEST (DisplayTypes, WarpedRateAndBitCurves)
{
    const kzParameterTypeWarpedExp warped (20.0f, 20000.0f, "Hz", nullptr);
    EXPECT_NEAR (warped.toValue (0.5f), 632.456f, 0.01f);
    // Above the middle the exponent itself is bent: 0.5 + 0.5 * (2 * 0.75 - 1)^2 = 0.625.
    EXPECT_NEAR (warped.toValue (0.75f), 20.0f * std::pow (1000.0f, 0.625f), 0.05f);
    EXPECT_NEAR (warped.parse (std::to_string (20.0 * std::pow (1000.0, 0.625)).c_str(), 0.0f), 0.75f, 1e-5f);
    // The "k" multiplies by 1000, and 2200 / 20 = 110. The exponent is ln 110 / ln 1000 = 0.680,
    // which unbends to 0.5 + 0.5 * sqrt(0.361) = 0.80.
    EXPECT_NEAR (warped.parse ("2.2k", 0.0f), 0.5f + 0.5f * std::sqrt (2.0f * std::log (110.0f) / std::log (1000.0f) - 1.0f), 1e-5f);
    EXPECT_EQ (warped.parse ("abc", 0.3f), 0.3f);

    const kzParameterTypeRate rate (50000.0f, 500.0f, "Hz", nullptr);
    // The range runs downwards, and its start is flat: 0.005 still gives exactly 50000.
    EXPECT_EQ (rate.toValue (0.005f), 50000.0f);
    EXPECT_NEAR (rate.toValue (1.0f), 500.0f, 0.01f);

    const kzParameterTypeBits bits (16.0f, 2.0f, nullptr, "%.1f");
    EXPECT_FLOAT_EQ (bits.toValue (0.0f), 16.0f);
    EXPECT_FLOAT_EQ (bits.toValue (0.5f), 6.0f);
    EXPECT_NEAR (bits.toValue (1.0f), 2.0f, 1e-5f);
}

TEST (DisplayTypes, WordedMixesAndMorphs)
{
    expectTexts (kzParameterTypeMixerFader (-100.0f, 6.0f, "dB", "%.1f"), { { 0.0f, "-inf" }, { 1.0f, "6.0" } });
    expectTexts (kzParameterTypeVowel (0.0f, 100.0f, nullptr, "%.0f"), { { 0.0f, "OO - 0" }, { 0.3f, "AH - 30" }, { 1.0f, "OO - 100" } });
    expectTexts (kzParameterTypeLoHiBal (0.0f, 100.0f, nullptr, "%.0f"), { { 0.25f, "75:25" } });
    // Each style stays at 100% on its own half while the other fades: at 0.25, S has 2 * 0.25 =
    // 50%.
    expectTexts (kzParameterTypeStyleMix ("F", "S"), { { 0.25f, "F:100% S:50%" }, { 0.75f, "F:50% S:100%" } });
    // The two directions have different scales: half way out from the centre is 10 s fading in but
    // 5 s fading out.
    expectTexts (kzParameterTypeFennicLFOFade(), { { 0.75f, "10.00s fadein" }, { 0.25f, "5.00s fadeout" }, { 0.5f, "No Fade" } });
    expectTexts (kzParameterTypeEQEnv (0.0f, 1.0f, nullptr, "%.2f"), { { 0.75f, "Freq 50%" }, { 0.25f, "Gain 50%" }, { 0.5f, "Off" } });
    expectTexts (kzParameterTypeAttck (0.0f, 1.0f, nullptr, "%.2f"), { { 0.75f, "50% Hard" }, { 0.25f, "50% Soft" }, { 0.5f, "Neutral" } });
    // Same distance from the centre as the type above, but with Hard and Soft swapped, so the two
    // can't replace each other.
    expectTexts (kzParameterAttack (0.0f, 1.0f, nullptr, "%.2f"), { { 0.75f, "50% Soft" }, { 0.25f, "50% Hard" } });
    expectTexts (kzParameterTypeWaveform (0.0f, 1.0f, nullptr, "%.2f"), { { 0.0f, "Saw Oct" },
                                                                          { 0.17f, "48%Oct 52%Sw" },
                                                                          { 0.33f, "Saw" },
                                                                          { 0.5f, "52%Sw 48%Squ" },
                                                                          { 0.66f, "Square" },
                                                                          { 0.8f, "61%Sq 39%Sn" },
                                                                          { 1.0f, "Sine" } });
    expectTexts (kzParameterPUMix (0.0f, 1.0f, nullptr, "%.2f"),
                 { { 0.0f, "El-Static" }, { 0.25f, "50% El-Sta." }, { 0.75f, "50% El-Mag." }, { 1.0f, "El-Magnetic" } });
    // The steps are thirds of the knob: 0.1 * 3 = 30% Saw, and (0.5 - 1/3) * 3 = 50% Square. Past
    // Square the number falls as the knob rises, down to 1% and not 0.
    expectTexts (kzParameterTypeFennicWave (0.0f, 1.0f, nullptr, "Sine"), { { 0.0f, "Sine" },
                                                                            { 0.1f, "30% Saw" },
                                                                            { 1.0f / 3.0f, "Saw" },
                                                                            { 0.5f, "50% Square" },
                                                                            { 2.0f / 3.0f, "Square" },
                                                                            { 0.9f, "15% Pulse" },
                                                                            { 1.0f, "1% Pulse" } });

    const kzParameterTypeModSourceMix mix (0.0f, 100.0f, nullptr, "%.2f");
    EXPECT_EQ (fullText (mix, 0.25f), "75:25 ");
}

TEST (DisplayTypes, DelayRatioTextsAndParsing)
{
    const kzParameterTypeDelayRatio ratio (0.0f, 100.0f, nullptr, "%.2f");
    // One side stays at 100 while the other drops to 50 at the end of the knob: at 0.75 the second
    // is 100 * (1.5 - 0.75) = 75.
    expectTexts (ratio, { { 0.75f, "100:75" }, { 0.25f, "75:100" }, { 0.5f, "100:100" } });
    EXPECT_EQ (ratio.parse ("100:50", 0.5f), 1.0f);
    EXPECT_EQ (ratio.parse ("50:100", 0.5f), 0.0f);
    EXPECT_FLOAT_EQ (ratio.parse ("100:75", 0.0f), 0.75f);
    EXPECT_EQ (ratio.parse ("abc", 0.3f), 0.3f);
    EXPECT_EQ (ratio.parse ("", 0.3f), 0.5f);
    // Two zeros have no ratio, yet they give the bottom and not the position passed in.
    EXPECT_EQ (ratio.parse ("0:0", 0.3f), 0.0f);
}

TEST (DisplayTypes, MacroKnobBorrowsAnotherProcessorsText)
{
    ProcessingContext context;
    DiodeClip clipper (1, &context);

    kzParameterTypeMacroKnobDisplay display;
    // Without a source the display falls back to its state word.
    EXPECT_EQ (valueText (display, 0.9f), "On");

    // The value to show is the one stored here; the position later passed to valueText() has no
    // effect on the text, which also carries the source's unit.
    display.setSource (&clipper, 7, 0.5f);
    EXPECT_EQ (valueText (display, 0.0f), "0.0 dB");
    display.setSource (&clipper, 0, 1.0f);
    EXPECT_EQ (valueText (display, 0.0f), "800 Hz");

    display.setSource (&clipper, kzParameterTypeMacroKnobDisplay::muteKey, 1.0f);
    EXPECT_EQ (valueText (display, 0.0f), "Mute");
    display.setSource (&clipper, kzParameterTypeMacroKnobDisplay::soloKey, 1.0f);
    EXPECT_EQ (valueText (display, 0.0f), "Solo");
    // The key alone doesn't decide the word: with a stored value of 0.2 the same key reads "On".
    display.setSource (&clipper, kzParameterTypeMacroKnobDisplay::muteKey, 0.2f);
    EXPECT_EQ (valueText (display, 0.0f), "On");

    // An index the processor does not have falls back to the state words.
    display.setSource (&clipper, 99, 1.0f);
    EXPECT_EQ (valueText (display, 0.0f), "Solo");
}

TEST (DisplayTypes, ModulationMatrixOptionLists)
{
    EXPECT_STREQ (ModMatrixRow::sourceName (13), "Env3");
    EXPECT_STREQ (ModMatrixRow::sourceName (21), "Macro3");
    EXPECT_STREQ (ModMatrixRow::sourceName (28), "Lfo2");
    // The 36 sources have indexes 0 to 35, so 36 is the first one past the end and gives an empty
    // name, as a negative index does.
    EXPECT_STREQ (ModMatrixRow::sourceName (36), "");
    EXPECT_STREQ (ModMatrixRow::sourceName (-1), "");

    const kzParameterTypeString sources (ModMatrixRow::sourceOptions(), -1);
    EXPECT_EQ (sources.getOptionCount(), 36);
    EXPECT_EQ (valueText (sources, sources.fromStep (6)), "CC65 (FS2)");
    // Position 1 has to select the last option, not one past it.
    EXPECT_EQ (valueText (sources, 1.0f), "NoteCount2");

    const kzParameterTypeString curves (ModMatrixRow::curveShapeOptions(), -1);
    EXPECT_EQ (curves.getOptionCount(), 15);
    EXPECT_EQ (valueText (curves, 1.0f), "Quantize75100");

    const kzParameterTypeString polarities (ModMatrixRow::polarityOptions(), -1);
    EXPECT_EQ (polarities.getOptionCount(), 4);
    EXPECT_EQ (valueText (polarities, 1.0f), "Unipolar (reverse)");

    // Built once: every call hands out the same text.
    EXPECT_EQ (ModMatrixRow::sourceOptions(), ModMatrixRow::sourceOptions());
}
