/*
 * Converts parameter positions in 0..1 to the text a user reads, and typed text back to positions.
 * For a type with its own curve, toValue or the formatter holds the curve and parse holds its
 * algebraic inverse, so the two have to be changed together. Value and unit are written by
 * separate calls that share no state; types that switch units or show a word at one end therefore
 * test the position again in each call. Many types only special-case an end of the range and leave
 * the rest to their base class. The option lists at the centre are joined once and then kept for
 * the life of the program.
 */
#include "enginemodule/DisplayParameterTypes.h"

#include "enginemodule/DSP.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace Zel::Y7M
{
using namespace ParameterText;

//==============================================================================
float kzParameterTypeLfoRate::toValue (float normalised) const
{
    // Both halves give 1 at the centre and leave it with the slope lowerSlope, so the curve has
    // neither a jump nor a kink there. The cubic term only bends the upper half.
    const float y = normalised - 0.5f;

    if (y < 0.0f)
        return 1.0f + lowerSlope * y;

    return 1.0f + (upperCurve * y * y + lowerSlope) * y;
}

void kzParameterTypeLfoRate::formatValue (char* out, std::size_t size, float normalised) const
{
    const float value = toValue (normalised);
    print (out, size, value < 9.95f ? "%.2f" : "%.1f", (double) value);
}

float kzParameterTypeLfoRate::parse (const char* text, float currentNormalised) const
{
    // Starts from the current setting, which stands if the scan stores nothing.
    float value = toValue (currentNormalised);
    scanFloat (text, value);

    if (value < 1.0f)
    {
        // Inverts the straight lower half; values below its bottom end stop at 0.
        const float position = (value - 1.0f) / lowerSlope + 0.5f;
        return position > 0.0f ? position : 0.0f;
    }

    if (value > maximum)
        return 1.0f;

    // Four Newton steps on the cubic upper half; close enough that the result is left unclamped.
    float y = 0.25f;
    // y is the offset from the centre, starting halfway up its 0..0.5 span. f is the curve's error
    // against the typed value and slope its derivative, so each pass moves y by error over slope.
    for (int i = 0; i < 4; ++i)
    {
        const float f = upperCurve * y * y * y + lowerSlope * y + 1.0f - value;
        const float slope = 3.0f * upperCurve * y * y + lowerSlope;
        y -= f / slope;
    }

    return y + 0.5f;
}

//==============================================================================
float kzParameterTypeWarpedExp::toValue (float normalised) const
{
    // Squares the distance from the centre but keeps its sign, which gives finer control around
    // the middle: 0.75 becomes w = 0.5, then 0.25, and reaches the exponential curve as 0.625.
    const float w = 2.0f * normalised - 1.0f;
    return kzParameterTypeExp::toValue ((std::fabs (w) * w + 1.0f) * 0.5f);
}

float kzParameterTypeWarpedExp::parse (const char* text, float currentNormalised) const
{
    const float r = kzParameterTypeExp::parse (text, currentNormalised);

    // An unchanged result is handed back as it is, because undoing the warp on it would move the
    // control: 0.625 would turn into 0.75.
    if (r == currentNormalised)
        return r;

    // Inverse of the signed square: 0.625 gives w = 0.25, root 0.5 and position 0.75.
    const float w = 2.0f * r - 1.0f;
    const float root = std::sqrt (std::fabs (w));
    return ((w < 0.0f ? -root : root) + 1.0f) * 0.5f;
}

float kzParameterTypeRate::toValue (float normalised) const
{
    // The bottom hundredth leaves the exponential curve and yields one fixed value.
    if (normalised < 0.01f)
        return 50000.0f;

    return kzParameterTypeExp::toValue (normalised);
}

float kzParameterTypeBits::toValue (float normalised) const
{
    // Three straight pieces that meet at their joins: 16 down to 9 at 0.1, on to 3 at 0.9, then to
    // 2 at the top.
    if (normalised < 0.1f)
        return 16.0f - 70.0f * normalised;
    if (normalised < 0.9f)
        return 9.0f - 7.5f * (normalised - 0.1f);
    return 3.0f - 10.0f * (normalised - 0.9f);
}

//==============================================================================
float Y7EnvelopeTime::toValue (float normalised) const
{
    const float longest = maximum;

    // The lower half is a square law that ends at 1% of the longest time, 0.04 * 0.25 = 0.01,
    // which is where the exponential half begins.
    if (normalised < 0.5f)
        return longest * 0.01f * 4.0f * normalised * normalised;

    const float b = normalised - 0.5f;
    // With b = 0 the exponent is -4.60517, which is ln 0.01. With b = 0.5 it is 3.10517 + 1.5 -
    // 4.60517 = 0, so the top gives exactly the longest time, within rounding.
    return longest * std::exp (12.42068f * b * b + 3.0f * b - 4.60517f);
}

void Y7EnvelopeTime::formatValue (char* out, std::size_t size, float normalised) const
{
    const float value = toValue (normalised);

    // Milliseconds below 0.995 s, with one decimal while under 99.5 ms: 0.05 prints 50.0, 0.25
    // prints 250 and 2 prints 2.00.
    if (value < 0.995f)
        print (out, size, value < 0.0995f ? "%.1f" : "%.0f", (double) value * 1000.0);
    else
        print (out, size, value < 9.995f ? "%.2f" : "%.1f", (double) value);
}

void Y7EnvelopeTime::formatUnit (char* out, std::size_t size, float normalised) const
{
    // Has to use the same 0.995 limit as formatValue, or number and unit would disagree.
    copy (out, size, toValue (normalised) < 0.995f ? "ms" : "s");
}

float Y7EnvelopeTime::parse (const char* text, float currentNormalised) const
{
    float value = toValue (currentNormalised);
    scanFloat (text, value);

    const double longest = maximum;

    // Undoes the square law: 1% of the longest time gives sqrt (0.25) = 0.5, and negative input
    // stops at 0 before the root is taken.
    if (value < 0.01 * longest)
        return value < 0.0f ? 0.0f : (float) std::sqrt (25.0 * value / longest);

    if (value >= longest)
        return 1.0f;

    // Solves the quadratic in the exponent for b and adds the 0.5 offset, with the constants
    // already folded together. At 1% of the longest time the logarithm is -4.60517 and the result
    // is 0.500, which meets the branch above.
    return (float) (0.37918 + 0.28376 * std::sqrt (std::log (value / longest) + 4.7865));
}

void Y7EnvelopeTimeSync::formatValue (char* out, std::size_t size, float normalised) const
{
    // The unit is fixed here, so only the number of decimals changes with the size of the value.
    const float value = toValue (normalised);
    print (out, size, value < 9.995f ? "%.2f" : "%.1f", (double) value);
}

void Y7EnvelopeTimeSync::formatUnit (char* out, std::size_t size, float) const { copy (out, size, "/16th"); }

//==============================================================================
float kzParameterTypeDelay::delaySeconds (float normalised) const noexcept
{
    return squared ? maximum * normalised * normalised : maximum * normalised;
}

void kzParameterTypeDelay::formatValue (char* out, std::size_t size, float normalised) const
{
    // Synced values count sixteenths and stay linear, whatever the squared setting says.
    if (synced)
    {
        print (out, size, "%.2f", (double) (maximum * normalised));
        return;
    }

    const float seconds = delaySeconds (normalised);

    // The limit lies where rounding would reach 1000, so 0.9996 s prints as 1.00 rather than 1000.
    // formatUnit tests the same limit.
    if (seconds < 0.9995f)
        print (out, size, "%.0f", (double) seconds * 1000.0);
    else
        print (out, size, "%.2f", (double) seconds);
}

void kzParameterTypeDelay::formatUnit (char* out, std::size_t size, float normalised) const
{
    if (synced)
        copy (out, size, "/16th");
    else
        copy (out, size, delaySeconds (normalised) < 0.9995f ? " ms" : " s");
}

float kzParameterTypeDelay::parse (const char* text, float currentNormalised) const
{
    float value = toValue (currentNormalised);
    scanFloat (text, value);

    if (value < 0.0f)
        value = 0.0f;

    // Numbers beyond the longest time can only be milliseconds.
    if (value > maximum)
    {
        // With a maximum of 2, a typed 350 becomes 0.35. A number still too long after scaling is
        // held at the maximum.
        value *= 0.001f;
        if (value > maximum)
            value = maximum;
    }

    // An empty range would make the division below divide by zero.
    if (maximum == minimum)
        return 0.0f;

    float fraction = (value - minimum) / (maximum - minimum);
    fraction = fraction < 0.0f ? 0.0f : fraction;
    // The root undoes the squared law. With a range of 0..2, a value of 0.5 is the fraction 0.25
    // and the position 0.5, which delaySeconds maps back to 0.5.
    return (synced || ! squared) ? fraction : std::sqrt (fraction);
}

//==============================================================================
void kzParameterTypeDelayTime::formatValue (char* out, std::size_t size, float normalised) const
{
    const float value = toValue (normalised);

    // Values are in milliseconds; from 999.5 on they are printed as seconds, so 1500 reads 1.50.
    if (value < 999.5f)
        print (out, size, "%.0f", (double) value);
    else
        print (out, size, "%.2f", (double) value * 0.001);
}

void kzParameterTypeDelayTime::formatUnit (char* out, std::size_t size, float normalised) const
{
    copy (out, size, normalised < 0.5f ? unit : "s");
}

void ParameterInfoDelayTime::formatValue (char* out, std::size_t size, float normalised) const
{
    // The text shows half of the underlying value.
    const float t = toValue (normalised) * 0.5f;

    // Prints a constant 1 for anything under 1.5, so very short times never read 0.
    if (t < 1.5f)
        print (out, size, "%.0f", 1.01);
    else if (t < 999.5f)
        print (out, size, "%.0f", (double) t);
    else
        print (out, size, "%.2f", (double) t * 0.001);
}

void ParameterInfoDelayTime::formatUnit (char* out, std::size_t size, float normalised) const
{
    copy (out, size, normalised < 0.5f ? unit : "s");
}

//==============================================================================
void ModMatrixRow::kzParameterTypeExpInf::formatValue (char* out, std::size_t size, float normalised) const
{
    // formatUnit tests the same 0.99 limit, which leaves the word without a unit behind it.
    if (normalised >= 0.99f)
        copy (out, size, "inf");
    else
        kzParameterTypeExp::formatValue (out, size, normalised);
}

void ModMatrixRow::kzParameterTypeExpInf::formatUnit (char* out, std::size_t size, float normalised) const
{
    if (normalised >= 0.99f)
        copy (out, size, "");
    else
        kzParameterTypeExp::formatUnit (out, size, normalised);
}

namespace
{
// Puts the separator between names only, so the text neither starts nor ends with one. name is
// called for 0 to count - 1 and has to return a valid string for each.
std::string joinOptions (int count, const char* (*name) (int) )
{
    std::string joined;
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            joined += '|';
        joined += name (i);
    }
    return joined;
}
} // namespace

const char* ModMatrixRow::curveShapeOptions()
{
    // Static, so the list is built on the first call and the returned pointer stays valid
    // afterwards. The count of 15 has to match the names array, which the lambda indexes without a
    // check.
    static const std::string options = joinOptions (
        15,
        [] (int i)
        {
            static constexpr const char* names[] = { "OFF",          "Square",       "Cubic",        "InvSquare",    "InvCubic",
                                                     "SquareRoot",   "CubeRoot",     "Sine",         "DoubleSine",   "Quantize0025",
                                                     "Quantize0050", "Quantize0075", "Quantize2550", "Quantize5075", "Quantize75100" };
            return names[i];
        });
    return options.c_str();
}

const char* ModMatrixRow::sourceName (int index)
{
    static constexpr const char* names[36] = { "None",
                                               "Mod Wheel",
                                               "Expression",
                                               "Breath Control",
                                               "CC4",
                                               "CC68",
                                               "CC65 (FS2)",
                                               "CC66",
                                               "Channel Pressure",
                                               "Poly Aftertouch",
                                               "Pitch Bend",
                                               "Env1",
                                               "Env2",
                                               "Env3",
                                               "Env4",
                                               "Env5",
                                               "Env6",
                                               "Ramp1",
                                               "Ramp2",
                                               "Macro1",
                                               "Macro2",
                                               "Macro3",
                                               "Macro4",
                                               "Macro5",
                                               "Macro6",
                                               "Macro7",
                                               "Macro8",
                                               "Lfo1",
                                               "Lfo2",
                                               "Note",
                                               "Velocity1",
                                               "Velocity2",
                                               "Random1",
                                               "Random2",
                                               "NoteCount1",
                                               "NoteCount2" };

    // An index outside the table gives an empty text rather than a null pointer, so the result can
    // be printed as it is.
    return (index >= 0 && index < 36) ? names[index] : "";
}

const char* ModMatrixRow::sourceOptions()
{
    // Has to cover the 36 entries of sourceName; a larger count would add empty options at the
    // end.
    static const std::string options = joinOptions (36, &ModMatrixRow::sourceName);
    return options.c_str();
}

const char* ModMatrixRow::polarityOptions()
{
    static const std::string options =
        joinOptions (4,
                     [] (int i)
                     {
                         static constexpr const char* names[] = { "Bipolar", "Unipolar", "Bipolar (scaled)", "Unipolar (reverse)" };
                         return names[i];
                     });
    return options.c_str();
}

//==============================================================================
void kzParameterTypeGlide::formatValue (char* out, std::size_t size, float normalised) const
{
    // The bottom thousandth reads as a word, and formatUnit blanks the unit over the same span.
    if (normalised < 0.001f)
        copy (out, size, "Off");
    else
        kzParameterTypeExp::formatValue (out, size, normalised);
}

void kzParameterTypeGlide::formatUnit (char* out, std::size_t size, float normalised) const
{
    if (normalised < 0.001f)
        copy (out, size, "");
    else
        kzParameterTypeExp::formatUnit (out, size, normalised);
}

void kzParameterTypeFbkDel::formatValue (char* out, std::size_t size, float normalised) const
{
    if (normalised > 0.99f)
        copy (out, size, "Linked");
    else
        kzParameterTypeExp::formatValue (out, size, normalised);
}

void kzParameterTypeFbkDel::formatUnit (char* out, std::size_t size, float normalised) const
{
    if (normalised > 0.99f)
        copy (out, size, "");
    else
        kzParameterTypeExp::formatUnit (out, size, normalised);
}

void kzParameterTypeWidthAllpass::formatValue (char* out, std::size_t size, float normalised) const
{
    // Here the value is left blank and formatUnit supplies the word Off, so the pair still reads
    // as a single word.
    if (normalised > 0.99f)
        copy (out, size, "");
    else
        kzParameterTypeExp::formatValue (out, size, normalised);
}

void kzParameterTypeWidthAllpass::formatUnit (char* out, std::size_t size, float normalised) const
{
    if (normalised > 0.99f)
        copy (out, size, "Off");
    else
        kzParameterTypeExp::formatUnit (out, size, normalised);
}

void kzParameterTypeHPCutoff::formatValue (char* out, std::size_t size, float normalised) const
{
    // Shows a plain zero at the bottom end instead of the exponential curve's lowest value.
    if (normalised < 0.001f)
        copy (out, size, "0");
    else
        kzParameterTypeExp::formatValue (out, size, normalised);
}

void kzParameterTypeRelease::formatValue (char* out, std::size_t size, float normalised) const
{
    if (normalised > 0.99f)
        copy (out, size, "Inf");
    else
        kzParameterTypeExp::formatValue (out, size, normalised);
}

void kzParameterTypeFilterLP_withOff::formatValue (char* out, std::size_t size, float normalised) const
{
    // Compares for equality, so only the exact end position reads Off; a setting just below it
    // still shows its number.
    if (normalised == 1.0f)
        copy (out, size, "Off");
    else
        kzParameterTypeExp::formatValue (out, size, normalised);
}

void kzParameterTypeFilterLP_withOff::formatUnit (char* out, std::size_t size, float normalised) const
{
    if (normalised == 1.0f)
        copy (out, size, "");
    else
        kzParameterTypeExp::formatUnit (out, size, normalised);
}

void kzParameterTypeFilterHP_withOff::formatValue (char* out, std::size_t size, float normalised) const
{
    // Mirror image of the low-pass type: Off sits at exactly 0.
    if (normalised == 0.0f)
        copy (out, size, "Off");
    else
        kzParameterTypeExp::formatValue (out, size, normalised);
}

void kzParameterTypeFilterHP_withOff::formatUnit (char* out, std::size_t size, float normalised) const
{
    if (normalised == 0.0f)
        copy (out, size, "");
    else
        kzParameterTypeExp::formatUnit (out, size, normalised);
}

//==============================================================================
namespace
{
// Runs from 1 at position 0 through 1.98 at 0.5 to 100 at 1. The factor 0.99 keeps the divisor at
// 0.01 or more within the range.
float ratioOf (float normalised) noexcept { return 1.0f / (1.0f - 0.99f * normalised); }
} // namespace

void kzParameterTypeCompressorRatio::formatValue (char* out, std::size_t size, float normalised) const
{
    // Above 0.906 the ratio has passed about 9.7 and is printed as a whole number with its ":1".
    if (normalised > 0.906f)
        print (out, size, "%.0f:1", (double) ratioOf (normalised));
    else
        printNumber (out, size, format, ratioOf (normalised));
}

namespace
{
// The linear default of the other types is no ratio: text without a number changes nothing.
float parseRatio (const char* text, float currentNormalised, float minimum, float maximum)
{
    float value = 0.0f;
    if (! ParameterText::scanFloat (text, value))
        return currentNormalised;

    // The range checks come before the division, so with a positive minimum neither zero nor a
    // negative number reaches it.
    if (value < minimum)
        return 0.0f;
    if (value > maximum)
        return 1.0f;

    // Inverse of ratioOf, where 1.010101 is 1 / 0.99: a ratio of 4 gives 0.75 * 1.010101 = 0.7576.
    return (1.0f - 1.0f / value) * 1.010101f;
}
} // namespace

float kzParameterTypeCompressorRatio::parse (const char* text, float currentNormalised) const
{
    return parseRatio (text, currentNormalised, minimum, maximum);
}

void kzParameterTypeRatioDyn3::formatValue (char* out, std::size_t size, float normalised) const
{
    printNumber (out, size, format, ratioOf (normalised));
}

float kzParameterTypeRatioDyn3::parse (const char* text, float currentNormalised) const
{
    return parseRatio (text, currentNormalised, minimum, maximum);
}

void kzParameterTypeExpanderRatio::formatValue (char* out, std::size_t size, float normalised) const
{
    if (normalised > 0.906f)
        print (out, size, "1:%.0f", (double) ratioOf (normalised));
    else
        printNumber (out, size, format, ratioOf (normalised));
}

float kzParameterTypeExpanderRatio::parse (const char* text, float currentNormalised) const
{
    // Tested here because the prefix check below reads the text before parseRatio sees it.
    if (text == nullptr)
        return currentNormalised;

    // Drops the prefix that formatValue writes, so that 1:20 is read as 20 and not as 1. An empty
    // text stops at the first comparison, before text[1] is read.
    if (text[0] == '1' && text[1] == ':')
        text += 2;

    return parseRatio (text, currentNormalised, minimum, maximum);
}

void kzParameterTypeQ::formatValue (char* out, std::size_t size, float normalised) const
{
    // Gives 0.5 at position 0, 0.95 at the middle and 10 at the top.
    printNumber (out, size, format, 1.0f / (2.0f - 1.9f * normalised));
}

float kzParameterTypeQ::parse (const char* text, float currentNormalised) const
{
    float value = 0.0f;
    if (! scanFloat (text, value))
        return currentNormalised;

    if (value < minimum)
        return 0.0f;
    if (value > maximum)
        return 1.0f;

    // Solves the formatter's curve for the position: a value of 1 gives 1 / 1.9 = 0.526.
    return (2.0f - 1.0f / value) / 1.9f;
}

namespace
{
// Reverb times (n + 0.45) / (1 - n), endless at the top.
void formatReverbTime (char* out, std::size_t size, const char* format, float normalised)
{
    // Also keeps position 1 away from the division by zero below. Compared as a double, 0.99f lies
    // slightly above 0.99 and already counts as endless.
    if ((double) normalised > 0.99)
        copy (out, size, "+inf");
    else
        printNumber (out, size, format, (normalised + 0.45f) / (1.0f - normalised));
}

float parseReverbTime (const char* text, float currentNormalised, float minimum, float maximum)
{
    float value = 0.0f;
    if (! scanFloat (text, value))
        return currentNormalised;

    if (value < minimum)
        return 0.0f;
    if (value > maximum)
        return 1.0f;

    // Inverse of (n + 0.45) / (1 - n): 1.9 gives 1.45 / 2.9 = 0.5, and 0.45 gives 0.
    return (value - 0.45f) / (value + 1.0f);
}
} // namespace

void kzParameterTypeW2RevT::formatValue (char* out, std::size_t size, float normalised) const
{
    formatReverbTime (out, size, format, normalised);
}

float kzParameterTypeW2RevT::parse (const char* text, float currentNormalised) const
{
    return parseReverbTime (text, currentNormalised, minimum, maximum);
}

void kzParameterTypeW5RevT::formatValue (char* out, std::size_t size, float normalised) const
{
    formatReverbTime (out, size, format, normalised);
}

float kzParameterTypeW5RevT::parse (const char* text, float currentNormalised) const
{
    return parseReverbTime (text, currentNormalised, minimum, maximum);
}

void kzParameterTypeMixerFader::formatValue (char* out, std::size_t size, float normalised) const
{
    if (normalised < 0.001f)
        copy (out, size, "-inf");
    else
        kzParameterTypeFloat::formatValue (out, size, normalised);
}

void kzParameterTypeVowel::formatValue (char* out, std::size_t size, float normalised) const
{
    static constexpr const char* vowels[13] = { "OO", "OU", "AU", "AH", "AA", "AE", "EA", "EE", "EH", "ER", "UH", "OH", "OO" };
    // The factor 12.9 lets position 1 reach the last index, 12, without passing it; 0.5 gives 6.45
    // and so index 6, "EA". The clamp covers positions outside 0..1.
    int32_t index = truncateToInt (12.9f * normalised);
    index = index < 0 ? 0 : (index > 12 ? 12 : index);

    // Caps the prefix length at size - 1, so the number is appended inside the buffer and size -
    // length can't wrap around, even for a buffer of size 0.
    const std::size_t length = std::min ((std::size_t) print (out, size, "%s - ", vowels[index]), size > 0 ? size - 1 : 0);
    kzParameterTypeFloat::formatValue (out + length, size - length, normalised);
}

void kzParameterTypeLoHiBal::formatValue (char* out, std::size_t size, float normalised) const
{
    print (out, size, "%.0f:%.0f", (double) (100.0f - 100.0f * normalised), (double) (100.0f * normalised));
}

void kzParameterTypeModSourceMix::formatValue (char* out, std::size_t size, float normalised) const
{
    // Wide enough for the saturated step of a value far outside 0..1.
    const long a = truncateToInt (100.0f * normalised + 0.5f);
    // The first number is derived from the rounded second one, so the pair adds up to 100: 0.304
    // gives 70:30.
    print (out, size, "%ld:%ld", 100 - a, a);
}

void kzParameterTypeModSourceMix::formatUnit (char* out, std::size_t size, float) const { copy (out, size, ""); }

void kzParameterTypeDelayRatio::formatValue (char* out, std::size_t size, float normalised) const
{
    // The larger side stays at 100 and the other falls to 50 at the ends: 0.75 prints 100:75, 0.25
    // prints 75:100 and the centre 100:100.
    if (normalised > 0.5f)
        print (out, size, "100:%.0f", (double) (150.0f - 100.0f * normalised));
    else
        print (out, size, "%.0f:100", (double) (100.0f * normalised + 50.0f));
}

float kzParameterTypeDelayRatio::parse (const char* text, float currentNormalised) const
{
    float a = 100.0f, b = 100.0f;
    if (text == nullptr)
        return currentNormalised;

    // "a:b", the second number optional. An empty or blank text is an input failure, not a
    // matching failure: it reads as 100:100.
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    if (*p != 0)
    {
        const char* end = platform::readNumber (p, a);
        if (end == nullptr)
            return currentNormalised;
        if (*end == ':')
            platform::readNumber (end + 1, b);
    }
    // A NaN fails both comparisons of the final clamp and would otherwise be returned as a
    // position.
    if (std::isnan (a) || std::isnan (b))
        return currentNormalised;

    float result = a;
    // Only the proportion counts, so 100:75 and 4:3 both give 0.75, and 75:100 gives 0.25. The 0.1
    // limits keep tiny or negative numbers out of the divisor; ratios beyond 2:1 end up at the
    // clamp.
    if (a >= b && a > 0.1f)
        result = 1.5f - b / a;
    else if (a < b && b > 0.1f)
        result = a / b - 0.5f;

    return result < 0.0f ? 0.0f : (result > 1.0f ? 1.0f : result);
}

void kzParameterTypeStyleMix::formatValue (char* out, std::size_t size, float normalised) const
{
    // Passing a null pointer to %s is undefined, so a missing name prints as nothing.
    const char* first = firstName != nullptr ? firstName : "";
    const char* second = secondName != nullptr ? secondName : "";

    // Both parts are at 100% in the middle, and each half of the travel fades only one of them:
    // 0.25 shows the second at 50%, 0.75 the first at 50%.
    if (normalised < 0.5f)
        print (out, size, "%s:100%% %s:%.0f%%", first, second, (double) (200.0f * normalised));
    else
        print (out, size, "%s:%.0f%% %s:100%%", first, (double) (100.0f - 200.0f * (normalised - 0.5f)), second);
}

void kzParameterTypeFennicLFOFade::formatValue (char* out, std::size_t size, float normalised) const
{
    // Fade-in is linear up to 20 s at the top, while fade-out follows a square law: 0.25 gives 80
    // * 0.0625 = 5 s. The narrow band around the centre means no fade.
    if (normalised > 0.505f)
        print (out, size, "%.2fs fadein", (double) (40.0f * (normalised - 0.5f)));
    else if (normalised < 0.495f)
        print (out, size, "%.2fs fadeout", (double) (80.0f * normalised * normalised));
    else
        copy (out, size, "No Fade");
}

void kzParameterTypeEQEnv::formatValue (char* out, std::size_t size, float normalised) const
{
    const double amount = 200.0f * std::fabs (normalised - 0.5f);

    // The distance from the centre is the amount and the side picks the target: 0.75 prints Freq
    // 50%, 0.25 prints Gain 50%.
    if (normalised > 0.5f)
        print (out, size, "Freq %.0f%%", amount);
    else if (normalised < 0.5f)
        print (out, size, "Gain %.0f%%", amount);
    else
        copy (out, size, "Off");
}

void kzParameterTypeAttck::formatValue (char* out, std::size_t size, float normalised) const
{
    const double amount = 200.0f * std::fabs (normalised - 0.5f);

    if (normalised > 0.5f)
        print (out, size, "%.0f%% Hard", amount);
    else if (normalised < 0.5f)
        print (out, size, "%.0f%% Soft", amount);
    else
        copy (out, size, "Neutral");
}

void kzParameterAttack::formatValue (char* out, std::size_t size, float normalised) const
{
    // The upper half is the soft side here, the reverse of kzParameterTypeAttck, and the exact
    // centre reads 0% Hard.
    if (normalised > 0.5f)
        print (out, size, "%.0f%% Soft", (double) (200.0f * (normalised - 0.5f)));
    else
        print (out, size, "%.0f%% Hard", (double) (100.0f - 200.0f * normalised));
}

void kzParameterTypeWaveform::formatValue (char* out, std::size_t size, float normalised) const
{
    const float n = normalised;

    // Pure shapes own narrow bands, and the spans between them show a crossfade. The offsets 0.33,
    // 0.34 and 0.67 lie inside those bands, so a mix starts or ends near 3%, not at 0: 0.5 gives a
    // = 48 and prints 52%Sw 48%Squ.
    if (n < 0.01f)
        copy (out, size, "Saw Oct");
    else if (n < 0.32f)
    {
        const float a = 300.0f * (0.33f - n);
        print (out, size, "%.0f%%Oct %.0f%%Sw", (double) a, (double) (100.0f - a));
    }
    else if (n < 0.35f)
        copy (out, size, "Saw");
    else if (n < 0.65f)
    {
        const float a = 300.0f * (n - 0.34f);
        print (out, size, "%.0f%%Sw %.0f%%Squ", (double) (100.0f - a), (double) a);
    }
    else if (n < 0.68f)
        copy (out, size, "Square");
    else if (n < 0.99f)
    {
        const float a = 300.0f * (n - 0.67f);
        print (out, size, "%.0f%%Sq %.0f%%Sn", (double) (100.0f - a), (double) a);
    }
    else
        copy (out, size, "Sine");
}

void kzParameterPUMix::formatValue (char* out, std::size_t size, float normalised) const
{
    const float n = normalised;

    // Each half counts its own share: 0.25 prints 50% El-Sta. and 0.75 prints 50% El-Mag., with
    // the centre at 0% El-Mag.
    if (n < 0.02f)
        copy (out, size, "El-Static");
    else if (n < 0.5f)
        print (out, size, "%.0f%% El-Sta.", (double) (100.0f - 200.0f * n));
    else if (n < 0.99f)
        print (out, size, "%.0f%% El-Mag.", (double) (200.0f * (n - 0.5f)));
    else
        copy (out, size, "El-Magnetic");
}

void kzParameterTypeFennicWave::formatValue (char* out, std::size_t size, float normalised) const
{
    // Rounds to whole steps, 100 for each third of the travel, so the pure shapes can be matched
    // exactly: 0.5 gives 150 and prints 50% Square.
    const int32_t a = truncateToInt (300.0f * normalised + 0.5f);

    if (a == 0)
        copy (out, size, format);
    else if (a == 100)
        copy (out, size, "Saw");
    else if (a == 200)
        copy (out, size, "Square");
    else if (a == 300)
        copy (out, size, "1% Pulse");
    else if (a > 0 && a < 100)
        print (out, size, "%d%% Saw", (int) a);
    else if (a > 100 && a < 200)
        print (out, size, "%d%% Square", (int) (a - 100));
    else if (a > 200 && a < 300)
        print (out, size, "%d%% Pulse", (int) (50 - (a - 200) / 2));
    else
        copy (out, size, "");
}

void kzParameterTypeMacroKnobDisplay::formatValue (char* out, std::size_t size, float) const
{
    // Shows the stored value in the style of the parameter it controls and ignores the position
    // passed in. The key is compared as unsigned against the count, so it is in range before the
    // cast to a signed index.
    if (dsp != nullptr && parameterKey != muteKey && parameterKey != soloKey && parameterKey < (uint32_t) dsp->getParameterCount (true))
    {
        const ParameterInfo* info = dsp->getParameterInfo ((int32_t) parameterKey);

        if (info != nullptr && info->type != nullptr)
        {
            info->type->formatValueWithUnit (out, size, value);
            return;
        }
    }

    // Mute and solo keys have no parameter type to format with, so they are shown as switches that
    // change over at 0.5.
    if (value < 0.5f)
        copy (out, size, "On");
    else
        copy (out, size, parameterKey == muteKey ? "Mute" : "Solo");
}

} // namespace Zel::Y7M
