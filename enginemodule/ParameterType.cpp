/*
 * Implements the conversions between a normalised position, a value and a text that parameter
 * types share. Text goes out through helpers that check a format before passing it a number, and
 * comes in through scanners that leave their target untouched on failure. Parsers rely on that:
 * they preload the current value, scan over it, clamp, and apply the inverse of toValue. Each
 * curve therefore exists twice, once in toValue and once in parse, and the two must change
 * together. Stepped types go through toStep and fromStep instead, and option lists are stepped
 * types whose step is an index.
 */
#include "enginemodule/ParameterType.h"

#include "platform/NumberText.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace Zel::Y7M
{
//==============================================================================
namespace ParameterText
{
// Turns "-0.00" or "+0.0" into "0.00" or "0.0". A sign not followed by a zero digit, as in "-12",
// is left alone.
void removeNegativeZero (char* text) noexcept
{
    if (text == nullptr || (text[0] != '+' && text[0] != '-') || text[1] != '0')
        return;

    // One digit from 1 to 9 anywhere proves the number is not zero, so "-0.05" keeps its sign.
    for (const char* p = text + 2; *p != 0; ++p)
        if (*p >= '1' && *p <= '9')
            return;

    // The ranges overlap, hence memmove. The old length counts the remaining characters plus the
    // terminator: for "-0.0" it moves the four bytes of "0.0" and its end.
    std::memmove (text, text + 1, std::strlen (text));
}

namespace
{
// Tells the print helpers which argument type to pass. With none the format is plain text, and
// with other it is not used at all.
enum class Conversion
{
    none,
    integer,
    floating,
    other
};

// The kind of the one conversion in a printf format, so that a value is always passed with
// the type its format expects; formats with several conversions (or none) count as other.
Conversion classifyFormat (const char* format) noexcept
{
    Conversion found = Conversion::none;
    platform::FormatConversion c;
    for (const char* p = format; platform::nextConversion (p, c);)
    {
        if (c.kind == platform::ArgumentKind::none) // "%%"
            continue;
        // A second conversion or a * for width or precision would read an argument that the
        // callers never pass.
        const bool one = found == Conversion::none && ! c.starWidth && ! c.starPrecision;
        // A conversion such as %s would take the number for a pointer.
        if (! one || (c.kind != platform::ArgumentKind::integer && c.kind != platform::ArgumentKind::floating))
            return Conversion::other;
        found = c.kind == platform::ArgumentKind::integer ? Conversion::integer : Conversion::floating;
    }
    // A format broken before its end writes less than it says.
    return *c.begin == 0 ? found : Conversion::other;
}
} // namespace

// Cuts towards zero, so -2.7 becomes -2. Converting an out-of-range double to int is undefined, so
// such values stop at the nearest limit.
int32_t truncateToInt (double value) noexcept
{
    // Only NaN differs from itself. It would pass both range tests below and reach the cast.
    if (! (value == value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return (int32_t) value;
}

int print (char* out, std::size_t size, const char* format, ...) noexcept
{
    std::va_list args;
    va_start (args, format);
    const int length = platform::formatTextV (out, size, format, args);
    va_end (args);
    return length;
}

// Matches the argument to the format: 2.7 prints as "2.7" with "%.1f" and as "2" with "%d". A null
// or unsuitable format falls through to "%g", so the number still appears.
void printNumber (char* out, std::size_t size, const char* format, double value) noexcept
{
    switch (format != nullptr ? classifyFormat (format) : Conversion::other)
    {
        case Conversion::floating: print (out, size, format, value); return;
        case Conversion::integer: print (out, size, format, (int) truncateToInt (value)); return;
        case Conversion::none: copy (out, size, format); return;
        case Conversion::other: break;
    }

    print (out, size, "%g", value);
}

// The integer counterpart of printNumber. With "%.1f" a 3 is passed as a double and prints as
// "3.0".
void printInteger (char* out, std::size_t size, const char* format, int32_t value) noexcept
{
    switch (format != nullptr ? classifyFormat (format) : Conversion::other)
    {
        case Conversion::integer: print (out, size, format, (int) value); return;
        case Conversion::floating: print (out, size, format, (double) value); return;
        case Conversion::none: copy (out, size, format); return;
        case Conversion::other: break;
    }

    print (out, size, "%d", (int) value);
}

// On failure value keeps what the caller put there. The parsers depend on this to fall back on the
// current value.
bool scanFloat (const char* text, float& value) noexcept
{
    float read = 0.0f;
    // NaN is refused because it fails every comparison and would slip through the range clamps
    // unchanged.
    if (platform::readNumber (text, read) == nullptr || std::isnan (read))
        return false;

    value = read;
    return true;
}

// Follows the same rule as scanFloat: value is written on success only.
bool scanInt (const char* text, int32_t& value) noexcept
{
    if (text == nullptr)
        return false;

    char* end = nullptr;
    errno = 0;
    // Base 10 is fixed, so "010" reads as ten. Reading stops at the first character that is not a
    // digit, so "3.7" gives 3.
    const long read = std::strtol (text, &end, 10);
    if (end == text)
        return false;

    // Where long is wider than 32 bits, a large number must be cut to the int32_t range before the
    // cast.
    value = read > INT32_MAX ? INT32_MAX : (read < INT32_MIN ? INT32_MIN : (int32_t) read);
    return true;
}

// The text is passed as an argument and not as the format, so a percent sign in it stays a plain
// character. Null counts as empty.
void copy (char* out, std::size_t size, const char* text) noexcept { platform::formatText (out, size, "%s", text != nullptr ? text : ""); }
} // namespace ParameterText

using namespace ParameterText;

namespace
{
// Room for a number whose sign goes when it rounds to zero: the whole text is made here first, so
// that a buffer just long enough for "0.00" does not keep "-0.0".
constexpr std::size_t numberRoom = 512;
} // namespace

//==============================================================================
void kzParameterType::formatUnit (char* out, std::size_t size, float) const { copy (out, size, unit); }

void kzParameterType::formatValueWithUnit (char* out, std::size_t size, float normalised) const
{
    // A virtual call, so the derived type's text is the one that gets the unit.
    formatValue (out, size, normalised);

    // The unit follows a space, when there is room for more than that space.
    const size_t length = size > 0 ? std::strlen (out) : 0;
    // An empty value gets no unit. The second test makes sure that formatUnit receives at least
    // one byte.
    if (length == 0 || length + 2 > size)
        return;

    // This overwrites the terminator, so the text is open until formatUnit has written its own.
    out[length] = ' ';
    formatUnit (out + length + 1, size - length - 1, normalised);
}

// Rounds to the nearest step: with 4 steps, 0.4 gives 1.6 + 0.5, cut to 2. A position above 1
// stops at the last step, but one below 0 can give a step under stepOffset, so callers check or
// clamp it.
int32_t kzParameterType::toStep (float normalised) const
{
    const float scaled = (float) stepCount * normalised;
    const int32_t step = truncateToInt ((double) scaled + 0.5);
    // A value far below the range (a host's or a damaged state's) saturates at the lowest step an
    // int holds instead of overflowing past it.
    const int64_t offsetStep = (int64_t) stepOffset + (int64_t) (stepCount < step ? stepCount : step);
    return (int32_t) std::max<int64_t> (offsetStep, std::numeric_limits<int32_t>::min());
}

// The inverse of toStep, with both ends exact. With stepOffset -12 and stepCount 24, step 0 gives
// 12 / 24 = 0.5.
float kzParameterType::fromStep (int32_t step) const
{
    if (step <= stepOffset)
        return 0.0f;
    // Together with the test above this also keeps a stepCount of 0 from reaching the division.
    if (step >= stepOffset + stepCount)
        return 1.0f;
    return (float) ((double) (step - stepOffset) / (double) stepCount);
}

float kzParameterType::nudge (float normalised, int32_t steps, int32_t mode) const
{
    // Mode 2 moves by a twentieth of the travel per step, any other mode by a two-hundredth.
    const double moved = normalised + steps * (mode == 2 ? 0.05 : 0.005);
    return (float) (moved < 0.0 ? 0.0 : (moved > 1.0 ? 1.0 : moved));
}

// The answer of a type without options: no list and a count of 0. The count pointer may be null.
const char* const* kzParameterType::getOptions (int32_t* count) const
{
    if (count != nullptr)
        *count = 0;
    return nullptr;
}

//==============================================================================
void kzParameterTypeFloat::formatValue (char* out, std::size_t size, float normalised) const
{
    char text[numberRoom];
    printNumber (text, sizeof (text), format, toValue (normalised));

    // Only a range that reaches below zero can round to "-0.0". With "%+.0f" over -100..100 the
    // middle reads "0", while a range starting at 0 keeps its "+0".
    if (minimum < 0.0f)
        removeNegativeZero (text);
    copy (out, size, text);
}

// minimum may be the larger of the two; the line then falls, and the clamp and the fraction below
// allow for it.
float kzParameterTypeFloat::toValue (float normalised) const { return minimum + (maximum - minimum) * normalised; }

float kzParameterTypeFloat::clampToRange (float value) const noexcept
{
    const float low = minimum < maximum ? minimum : maximum;
    const float high = minimum < maximum ? maximum : minimum;
    return value < low ? low : (value > high ? high : value);
}

// The share of the range at which the typed number lies, always within 0..1. It is the position
// itself for a linear type; squared and power types apply their root to it.
float kzParameterTypeFloat::parseFraction (const char* text, float currentNormalised) const
{
    // The current value stays in place if the text holds no number.
    float value = toValue (currentNormalised);
    scanFloat (text, value);

    // A range of zero width has no fraction, and the division below would be 0 / 0.
    if (maximum == minimum)
        return 0.0f;

    // The signs cancel for a reversed range: from 10 down to 0, a value of 8 gives -2 / -10 = 0.2.
    return (clampToRange (value) - minimum) / (maximum - minimum);
}

float kzParameterTypeFloat::parse (const char* text, float currentNormalised) const { return parseFraction (text, currentNormalised); }

//==============================================================================
float kzParameterTypeSquared::toValue (float normalised) const { return minimum + (maximum - minimum) * normalised * normalised; }

float kzParameterTypeSquared::parse (const char* text, float currentNormalised) const
{
    // Undoes the square: a quarter of the range lies at position 0.5. The clamped fraction is
    // never negative, so the root is defined.
    return std::sqrt (parseFraction (text, currentNormalised));
}

// A square law mirrored about the middle, using maximum for both sides and never minimum. With a
// maximum of 100, position 0.75 gives y = 0.5 and 25, and 0.25 gives -25.
float kzParameterTypeBiSquared::toValue (float normalised) const
{
    const float y = 2.0f * normalised - 1.0f;
    const float value = y * y * maximum;
    return y < 0.0f ? -value : value;
}

float kzParameterTypeBiSquared::parse (const char* text, float currentNormalised) const
{
    float value = toValue (currentNormalised);
    scanFloat (text, value);

    // With no range every position has the value 0, so the middle stands for all of them.
    if (maximum == 0.0f)
        return 0.5f;

    const float ratio = std::fabs (value) / maximum;
    // A number beyond the maximum counts as the end of its side.
    const float root = ratio > 1.0f ? 1.0f : std::sqrt (ratio);
    // The sign was dropped for the root and returns here: 25 of 100 has the root 0.5 and lands at
    // 0.75, -25 at 0.25.
    return 0.5f + 0.5f * (value < 0.0f ? -root : root);
}

float kzParameterTypePower::toValue (float normalised) const { return minimum + (maximum - minimum) * std::pow (normalised, exponent); }

float kzParameterTypePower::parse (const char* text, float currentNormalised) const
{
    if (maximum == minimum)
        return 0.0f;

    // With an exponent of 3, an eighth of the range comes back as position 0.5.
    return std::pow (parseFraction (text, currentNormalised), 1.0f / exponent);
}

//==============================================================================
float kzParameterTypedB::toValue (float normalised) const
{
    // log10 of zero is minus infinity. A fixed -200 stands in for the bottom, and for positions so
    // small that their square would underflow.
    if ((double) normalised < 1e-20)
        return -200.0f;

    // The position is squared before the logarithm, so a tenth of the travel is 40 dB down and
    // half of it about 12 dB.
    return maximum + 20.0f * std::log10 (normalised * normalised);
}

void kzParameterTypedB::formatValue (char* out, std::size_t size, float normalised) const
{
    const float value = toValue (normalised);

    // Near the bottom the curve drops under minimum, and the text changes from a number to
    // belowMinimumText.
    if (value < minimum)
    {
        copy (out, size, belowMinimumText);
        return;
    }

    char text[numberRoom];
    printNumber (text, sizeof (text), format, value);
    // Done whatever the range: a top of 0 dB with "%+.1f" would otherwise read "+0.0".
    removeNegativeZero (text);
    copy (out, size, text);
}

// Inverts the curve with 0.025 = 1 / 40. With a maximum of 0, -40 dB gives 10^-1 = 0.1. Anything
// under minimum goes to the very bottom.
float kzParameterTypedB::decibelsToNormalised (float decibels) const
{
    if (decibels < minimum)
        return 0.0f;

    return std::pow (10.0f, ((decibels < maximum ? decibels : maximum) - maximum) * 0.025f);
}

float kzParameterTypedB::parse (const char* text, float currentNormalised) const
{
    // At position 0 this is -200, below a usual minimum, so text without a number leads back to 0.
    float value = toValue (currentNormalised);
    scanFloat (text, value);
    return decibelsToNormalised (value);
}

float kzParameterTypeLin_dB::toValue (float normalised) const
{
    if ((double) normalised < 1e-20)
        return -200.0f;

    // The position is not squared here, so halving it costs about 6 dB.
    return maximum + 20.0f * std::log10 (normalised);
}

float kzParameterTypeLin_dB::parse (const char* text, float currentNormalised) const
{
    float value = toValue (currentNormalised);
    scanFloat (text, value);

    if (value < minimum)
        return 0.0f;

    // The factor is 0.05 = 1 / 20, as this curve falls by 20 dB for a tenth of the travel.
    return std::pow (10.0f, ((value < maximum ? value : maximum) - maximum) * 0.05f);
}

//==============================================================================
namespace
{
// Brings a positive value into 0.9995..999.5 by factors of 1000 and returns how many factors
// of 1000 were divided out (negative when the value was multiplied). Zero, negative and
// non-finite values stay as they are: no number of factors would bring them into range.
int scaleIntoPrefixRange (float& value) noexcept
{
    int shift = 0;

    // Written as a negated comparison so that NaN is caught too. Zero and infinity would keep the
    // loops below running for ever.
    if (! (value > 0.0f) || ! std::isfinite (value))
        return 0;

    while (value < 0.9995)
    {
        value *= 1000;
        --shift;
    }

    // 999.5 is where "%.0f" would round up to four digits. 1500 becomes 1.5 with a shift of 1, and
    // 999.7 becomes 0.9997, which prints as "1.00".
    while (value > 999.5)
    {
        value *= 0.001;
        ++shift;
    }

    return shift;
}

// The limits sit where rounding would add a digit: 9.996 would read "10.00" with two decimals and
// reads "10.0" instead.
void printThreeDigits (char* out, std::size_t size, float value) noexcept
{
    if (value >= 99.95)
        print (out, size, "%.0f", (double) value);
    else if (value >= 9.995)
        print (out, size, "%.1f", (double) value);
    else
        print (out, size, "%.2f", (double) value);
}

// Case matters: m is a thousandth and M a million. The result is false for any other character,
// and exponent is then untouched.
bool exponentOfPrefix (char c, int& exponent) noexcept
{
    switch (c)
    {
        // A decimal point or comma acts as a prefix without scale, which lets the parser treat
        // both alike.
        case '.':
        case ',': exponent = 0; return true;
        case 'k': exponent = 3; return true;
        case 'M': exponent = 6; return true;
        case 'G': exponent = 9; return true;
        case 'T': exponent = 12; return true;
        case 'p': exponent = -12; return true;
        case 'n': exponent = -9; return true;
        case 'u': exponent = -6; return true;
        case 'm': exponent = -3; return true;
        default: return false;
    }
}
} // namespace

// Both ends must be nonzero and of the same sign for the logarithm to exist. From 20 to 20000
// logRange is ln 1000, about 6.91.
kzParameterTypeExp::kzParameterTypeExp (float minimum, float maximum, const char* unit, const char* format) noexcept
    : kzParameterTypeFloat (minimum, maximum, unit, format), logRange ((float) std::log ((double) maximum / (double) minimum))
{
}

// Equal travel multiplies by equal factors, so the middle is the geometric mean: about 632 for 20
// to 20000.
float kzParameterTypeExp::toValue (float normalised) const { return minimum * std::exp (normalised * logRange); }

void kzParameterTypeExp::formatValue (char* out, std::size_t size, float normalised) const
{
    float value = toValue (normalised);

    if (format != nullptr)
    {
        printNumber (out, size, format, value);
        return;
    }

    // The number of factors is dropped here; formatUnit finds it again from the same position.
    // 1500 Hz reads "1.50" here and "kHz" there.
    scaleIntoPrefixRange (value);
    printThreeDigits (out, size, value);
}

void kzParameterTypeExp::formatUnit (char* out, std::size_t size, float normalised) const
{
    if (format == nullptr)
    {
        static constexpr char prefixes[] = "pnum kMGT";
        float value = toValue (normalised);
        // Index 4 is the blank, meaning no prefix. A shift of 1 leads to k, and one of -1 to m.
        int place = 4 + scaleIntoPrefixRange (value);
        // Beyond either end of the table the outermost prefix is kept.
        place = place < 0 ? 0 : (place > 8 ? 8 : place);

        // Written only when a byte remains for the terminator that copy adds afterwards.
        if (prefixes[place] != ' ' && size > 1)
            *out++ = prefixes[place], --size;
    }

    copy (out, size, unit);
}

// Reads digits one by one, since a prefix may stand in place of the decimal point. "1k5" gives 1,
// then k sets exponent 3 and starts the fraction, then 5 makes 1.5, scaled to 1500. "1.5k" arrives
// at the same number. Characters without a meaning here, a minus sign included, are skipped.
float kzParameterTypeExp::parse (const char* text, float currentNormalised) const
{
    if (text == nullptr)
        return currentNormalised;

    double value = 0.0;
    double digitWeight = 1.0;
    bool inFraction = false;
    int exponent = 0;

    for (const unsigned char* p = reinterpret_cast<const unsigned char*> (text); *p != 0; ++p)
    {
        const unsigned char c = *p;

        if (c <= ' ' || c > 127)
            continue;

        if (c >= '0' && c <= '9')
        {
            if (inFraction)
            {
                // The weight shrinks before it is used, so the first digit after the point counts
                // tenths.
                digitWeight *= 0.1;
                value += (c - '0') * digitWeight;
            }
            else
            {
                value = value * 10.0 + (c - '0');
            }
        }
        else if (int prefixExponent = 0; exponentOfPrefix ((char) c, prefixExponent))
        {
            exponent += prefixExponent;
            inFraction = true;
        }
    }

    // The exponent is a sum of multiples of 3, so these two loops bring it exactly to 0.
    for (; exponent >= 3; exponent -= 3)
        value *= 1000.0;
    for (; exponent <= -3; exponent += 3)
        value *= 0.001;

    // True for zero and for a text without digits, neither of which has a place on an exponential
    // curve.
    if (! (value > 0.0))
        return currentNormalised;

    // A number that is too small is tried again as thousands: 2 typed into a range of 1000 to
    // 20000 counts as 2000. If that does not fit either, the minimum is taken.
    if (value < minimum)
    {
        const double scaled = value * 1000.0;
        value = (scaled >= minimum && scaled <= maximum) ? scaled : minimum;
    }
    else if (value > maximum)
    {
        // The same attempt downwards: 500 in a range of 0.01 to 10 counts as 0.5.
        const double scaled = value * 0.001;
        value = (scaled >= minimum && scaled <= maximum) ? scaled : maximum;
    }

    // Equal ends make logRange zero, and the division would have no result.
    if (logRange == 0.0f)
        return 0.0f;

    return (float) (std::log (value / minimum) / logRange);
}

//==============================================================================
kzParameterTypeSec::kzParameterTypeSec (float minimum, float maximum) noexcept : kzParameterTypeFloat (minimum, maximum, nullptr, nullptr)
{
    if (minimum > 0.0f)
    {
        // A slope of zero switches the linear part off in both toValue and parse.
        linearSlope = 0.0f;
        logRange = (float) std::log ((double) maximum / (double) minimum);
    }
    else
    {
        // A pure exponential cannot reach zero: below 2 % of the travel the curve runs linearly
        // from 0 to a thousandth of the maximum.
        linearSlope = maximum * 0.001f / 0.02f;
        // Makes the exponential equal maximum / 1000 at position 0.02, where the line ends, so the
        // two parts meet without a jump.
        logRange = (float) (std::log (1000.0) / 0.98);
        // Replaces the zero passed in by the point where the exponential alone would start, about
        // 0.00087 of the maximum. The parameter hides the member, hence this.
        this->minimum = maximum * std::exp (-logRange);
    }
}

float kzParameterTypeSec::toValue (float normalised) const
{
    if (normalised < 0.02f && linearSlope > 0.0f)
        return linearSlope * normalised;

    return minimum * std::exp (normalised * logRange);
}

void kzParameterTypeSec::formatValue (char* out, std::size_t size, float normalised) const
{
    float value = toValue (normalised);

    if (format != nullptr)
    {
        printNumber (out, size, format, value);
        return;
    }

    // From 0.995 on, two decimals round to 1.00, so seconds take over there. formatUnit must use
    // the same limit, or 0.25 s would read "250" with the wrong unit.
    if (value < 0.995f)
    {
        print (out, size, "%.0f", (double) value * 1000.0);
        return;
    }

    // Infinity stays infinite when multiplied, so the loop would not end without the second test.
    while (value > 999.5 && std::isfinite (value))
        value *= 0.001;

    printThreeDigits (out, size, value);
}

void kzParameterTypeSec::formatUnit (char* out, std::size_t size, float normalised) const
{
    copy (out, size, toValue (normalised) < 0.995f ? "ms" : "s");
}

float kzParameterTypeSec::parse (const char* text, float currentNormalised) const
{
    float value = toValue (currentNormalised);

    // Only a typed number is in the unit the text names; the current value is always in seconds.
    if (scanFloat (text, value) && std::strchr (text, 'm') != nullptr)
        value *= 0.001f;

    if (value <= 0.0f)
        return 0.0f;

    // The linear part ends at linearSlope * 0.02. With a maximum of 10 the slope is 0.5 and the
    // limit 0.01, so 5 ms gives 0.005 / 0.5 = 0.01.
    if (value < linearSlope * 0.02f)
        return value / linearSlope;

    if (logRange == 0.0f)
        return 0.0f;

    return std::log (clampToRange (value) / minimum) / logRange;
}

//==============================================================================
void kzParameterTypePan::formatValue (char* out, std::size_t size, float normalised) const
{
    // One letter per side: left, centre, right.
    const char* letters = format != nullptr ? format : "";
    // Steps through the letters and stops at the terminator, so a format with fewer than three
    // letters yields an empty text instead of a read past its end.
    const auto letter = [letters] (size_t index)
    {
        for (size_t i = 0; i < index; ++i)
            if (letters[i] == 0)
                return letters + i;
        return letters + index;
    };

    // maximum spans both sides, so each side reaches half of it. With 200, position 0.25 gives 50
    // and reads "L 50"; an amount that rounds to 0 shows the middle letter in brackets.
    const int32_t amount = truncateToInt (std::fabs (normalised - 0.5f) * maximum + 0.5f);

    if (amount > 0)
        print (out, size, "%.1s %d", normalised <= 0.5f ? letter (0) : letter (2), (int) amount);
    else
        print (out, size, "<%.1s>", letter (1));
}

float kzParameterTypePan::parse (const char* text, float) const
{
    if (text == nullptr)
        text = "";

    while (*text == ' ' || *text == '\t')
        ++text;

    bool left = false;

    if (*text != 0)
    {
        const char leftLetter = format != nullptr ? format[0] : 0;
        // A minus sign means left as well, and the letter matches in either case.
        left = *text == '-' || (leftLetter != 0 && std::tolower ((unsigned char) *text) == std::tolower ((unsigned char) leftLetter));
        ++text;
    }

    // Without a number the amount stays 0, which is the centre; the current position is not
    // consulted.
    float amount = 0.0f;
    scanFloat (text, amount);

    const float halfRange = maximum * 0.5f;
    amount = amount < 0.0f ? 0.0f : (amount > halfRange ? halfRange : amount);

    if (maximum == 0.0f)
        return 0.5f;

    const float position = amount / maximum + 0.5f;
    // The amount is placed on the right and mirrored for the left: 50 of 200 gives 0.75, or 0.25
    // on the left.
    return left ? 1.0f - position : position;
}

//==============================================================================
kzParameterTypeCustomMeasurements::kzParameterTypeCustomMeasurements (std::vector<Point> measuredPoints, const char* unit) noexcept
    : kzParameterTypeFloat (measuredPoints.empty() ? 0.0f : measuredPoints.front().second,
                            measuredPoints.empty() ? 0.0f : measuredPoints.back().second, unit, "%.2f"),
      points (std::move (measuredPoints))
{
}

// Joins measured points by straight lines. The points are pairs of position and value, and their
// positions must ascend for the search to find the right pair.
float kzParameterTypeCustomMeasurements::toValue (float normalised) const
{
    if (points.empty())
        return 0.0f;

    if (normalised <= 0.0f)
        return points.front().second;

    for (size_t j = 1; j < points.size(); ++j)
    {
        if (points[j].first >= normalised)
        {
            const Point& from = points[j - 1];
            const Point& to = points[j];
            const float span = to.first - from.first;

            // Two points at one position form a jump. The later value wins, and the division by
            // zero is avoided.
            if (span <= 0.0f)
                return to.second;

            // Between (0.5, 10) and (1, 100), position 0.75 gives 10 + 90 * 0.25 / 0.5 = 55.
            return from.second + (to.second - from.second) * (normalised - from.first) / span;
        }
    }

    return points.back().second;
}

float kzParameterTypeCustomMeasurements::parse (const char* text, float currentNormalised) const
{
    float value = toValue (currentNormalised);
    scanFloat (text, value);
    // The limits are the first and last measured values, set by the constructor.
    value = clampToRange (value);

    float low = 0.0f, high = 1.0f, middle = 0.5f;

    // Halves the interval until the curve meets the value, which needs values that rise with the
    // position. After 17 halvings it is below 1e-5, so the loop ends long before its cap.
    for (int step = 0; step < 10000; ++step)
    {
        middle = 0.5f * (low + high);

        if (high - low <= 1e-5f)
            break;

        if (toValue (middle) < value)
            low = middle;
        else
            high = middle;
    }

    return middle;
}

//==============================================================================
int32_t kzParameterTypeInt::clampStep (int32_t step) const noexcept
{
    // stepCount counts the moves between steps, so the last step is included: 24 moves make 25
    // steps.
    const int32_t last = stepOffset + stepCount;
    return step < stepOffset ? stepOffset : (step > last ? last : step);
}

void kzParameterTypeInt::formatValue (char* out, std::size_t size, float normalised) const
{
    char text[numberRoom];
    printInteger (text, sizeof (text), format, toStep (normalised));
    // A format such as "%+d" writes zero as "+0", which becomes "0".
    removeNegativeZero (text);
    copy (out, size, text);
}

// Gives the rounded step, so the value jumps where the position moves smoothly.
float kzParameterTypeInt::toValue (float normalised) const { return (float) toStep (normalised); }

float kzParameterTypeInt::parse (const char* text, float currentNormalised) const
{
    int32_t step = toStep (currentNormalised);
    scanInt (text, step);
    // The clamp comes first, though fromStep would also hold the ends.
    return fromStep (clampStep (step));
}

float kzParameterTypeInt::nudge (float normalised, int32_t steps, int32_t mode) const
{
    // Counts in whole steps, so one nudge always changes the value unless an end is reached. The
    // sum is 64 bits wide because it may exceed an int.
    const int64_t moved = (int64_t) toStep (normalised) + (int64_t) steps * (mode == 2 ? largeStep : 1);
    return fromStep ((int32_t) (moved > INT32_MAX ? INT32_MAX : (moved < INT32_MIN ? INT32_MIN : moved)));
}

//==============================================================================
void kzParameterTypeOnOff::formatValue (char* out, std::size_t size, float normalised) const
{
    // Exactly 0.5 still reads "Off".
    copy (out, size, normalised > 0.5f ? "On" : "Off");
}

float kzParameterTypeOnOff::parse (const char* text, float) const
{
    // Any digit but 0, or the n of "On", means on. "Off", "0" and null contain neither and give
    // off, whatever the current state.
    return (text != nullptr && std::strpbrk (text, "123456789Nn") != nullptr) ? 1.0f : 0.0f;
}

//==============================================================================
void kzParameterTypeOff123::formatValue (char* out, std::size_t size, float normalised) const
{
    const int32_t step = toStep (normalised);

    // format holds the word for step 0 here and is copied as it stands, not used to print the
    // other steps.
    if (step == 0)
        copy (out, size, format);
    else
        print (out, size, "%d", (int) step);
}

float kzParameterTypeOff123::parse (const char* text, float) const
{
    // Text without a number, the word itself included, selects step 0.
    int32_t step = 0;
    scanInt (text, step);
    return fromStep (clampStep (step));
}

//==============================================================================
namespace
{
constexpr const char* noteNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// The octave in which note 60 lies.
constexpr int middleOctave = 3;

// A note format names the note with one %s and then prints the octave with one integer conversion.
bool isNoteFormat (const char* format)
{
    const char* name = format != nullptr ? std::strstr (format, "%s") : nullptr;
    if (name == nullptr)
        return false;

    // Checks the parts before and after %s separately: the first may hold no conversion, the
    // second exactly one integer. "%s%d" passes and "%d%s" does not, as its arguments would arrive
    // in the wrong order.
    const std::string before (format, name);
    return classifyFormat (before.c_str()) == Conversion::none && classifyFormat (name + 2) == Conversion::integer;
}
} // namespace

void kzParameterTypeNote::formatValue (char* out, std::size_t size, float normalised) const
{
    const int32_t note = toStep (normalised);

    if (note < 0 || note > 127)
    {
        copy (out, size, "-");
        return;
    }

    const char* noteFormat = isNoteFormat (format) ? format : "%s%d";
    // Note 60 has 60 / 12 = 5, and 5 + 3 - 5 gives "C3". Note 0 gives "C-2".
    print (out, size, noteFormat, noteNames[note % 12], (int) (note / 12 + middleOctave - 5));
}

float kzParameterTypeNote::parse (const char* text, float currentNormalised) const
{
    if (text == nullptr)
        return currentNormalised;

    while (*text == ' ' || *text == '\t')
        ++text;

    if (text[0] == '-')
    {
        const char* rest = text + 1;
        while (*rest == ' ' || *rest == '\t')
            ++rest;

        // A dash alone is what formatValue shows outside 0..127. It selects the bottom if the
        // range starts below 0, and otherwise the top; "-5" goes on as a number.
        if (*rest == 0)
            return stepOffset < 0 ? 0.0f : 1.0f;
    }

    static constexpr int semitones[7] = { 9, 11, 0, 2, 4, 5, 7 }; // a..g
    const int letter = std::tolower ((unsigned char) *text);
    const bool hasLetter = letter >= 'a' && letter <= 'g';
    int semitone = 0;

    if (hasLetter)
    {
        semitone = semitones[letter - 'a'];
        ++text;

        if (*text == '#')
        {
            ++semitone;
            ++text;
        }
        else if (*text == 'b')
        {
            // The first letter is always the note, so in "bb3" only the second b is a flat. "cb3"
            // has semitone -1 and falls to 59, the B below.
            --semitone;
            ++text;
        }
    }

    // Marks a missing number: an octave or note of -99 or less is treated as if nothing had been
    // typed.
    int32_t number = -99;
    scanInt (text, number);

    if (number <= -99)
        return currentNormalised;

    // The inverse of the octave formula: "a4" gives 9 + 12 * (4 - 3 + 5) = 81. Without a letter
    // the number is the note itself. A huge octave would overflow an int, hence 64 bits.
    const int64_t note = hasLetter ? semitone + 12 * ((int64_t) number - middleOctave + 5) : (int64_t) number;
    return fromStep (clampStep ((int32_t) (note > INT32_MAX ? INT32_MAX : (note < INT32_MIN ? INT32_MIN : note))));
}

//==============================================================================
kzParameterTypeString::kzParameterTypeString (const char* optionsText, int32_t stepCount) : kzParameterTypeInt (0, 0, nullptr, "%d", 1)
{
    // The base starts without steps; the real count is set here, once the options are known.
    setOptions (optionsText, stepCount);
}

kzParameterTypeString::~kzParameterTypeString() { releaseOptions(); }

void kzParameterTypeString::releaseOptions() noexcept
{
    if (options != nullptr)
    {
        // All options lie in one block that starts at the first, so this frees every text. It has
        // to come before the pointer array goes.
        delete[] options[0];
        delete[] options;
        options = nullptr;
    }

    optionCount = 0;
}

// Replaces the list. Pointers handed out by getOptions before are invalid afterwards, and text
// must not point into the old list, which is freed first.
void kzParameterTypeString::setOptions (const char* text, int32_t newStepCount)
{
    releaseOptions();

    if (text == nullptr || newStepCount == 0)
        return;

    if (*text != 0)
    {
        int32_t separators = 0;
        for (const char* p = text; *p != 0; ++p)
            if (*p == '|')
                ++separators;

        const size_t length = std::strlen (text);
        char* block = new char[length + 1];
        std::memcpy (block, text, length + 1);

        options = new char*[(size_t) separators + 1];
        optionCount = separators + 1;

        int32_t index = 0;
        options[index++] = block;
        // Each separator becomes the end of one option, and the next begins behind it. "Out|In"
        // yields "Out" and "In". The loop has already moved past the new zero when it tests again.
        for (char* p = block; *p != 0; ++p)
        {
            if (*p == '|')
            {
                *p = 0;
                options[index++] = p + 1;
            }
        }
    }

    // An empty list still selects nothing sensible; keep it at a single step rather than -1.
    stepCount = newStepCount >= 0 ? newStepCount : (optionCount > 0 ? optionCount - 1 : 0);
}

void kzParameterTypeString::formatValue (char* out, std::size_t size, float normalised) const
{
    const int32_t index = toStep (normalised);
    // The check covers positions below 0 and a step count given larger than the list.
    copy (out, size, (index >= 0 && index < optionCount) ? options[index] : "");
}

const char* const* kzParameterTypeString::getOptions (int32_t* count) const
{
    if (count != nullptr)
        *count = optionCount;
    // The list stays owned by this object, and is null when there are no options.
    return options;
}

// Picks the option that shares the longest beginning with the text, ignoring case and blanks, so a
// few letters are enough.
float kzParameterTypeString::parse (const char* text, float currentNormalised) const
{
    if (text == nullptr || optionCount == 0)
        return currentNormalised;

    // The cast matters, because isspace is undefined for negative char values.
    const auto isBlank = [] (char c) { return std::isspace ((unsigned char) c) != 0; };

    while (isBlank (*text))
        ++text;

    int32_t bestIndex = -1;
    int bestScore = 0;

    for (int32_t i = 0; i < optionCount; ++i)
    {
        const char* t = text;
        const char* o = options[i];
        int matched = 0;

        for (;;)
        {
            while (isBlank (*t))
            {
                ++t;
                ++matched;
            }
            while (isBlank (*o))
                ++o;

            if (*o == 0 || *t == 0 || std::tolower ((unsigned char) *t) != std::tolower ((unsigned char) *o))
                break;

            ++t;
            ++o;
            ++matched;
        }

        // Two points per matched character and one for reaching the option's end. For "sine",
        // "Sine 2" scores 8 and "Sine" 9, so the full match beats the longer name.
        const int score = 2 * matched + (*o == 0 ? 1 : 0);
        // A tie keeps the earlier option.
        if (score > bestScore)
        {
            bestScore = score;
            bestIndex = i;
        }
    }

    // No option shares even a first character with the text, so the position stays.
    if (bestScore == 0)
        return currentNormalised;

    return fromStep (bestIndex);
}

} // namespace Zel::Y7M
