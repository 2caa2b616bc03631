/*
 * Checks the parameter types that turn a normalised position from 0 to 1 into a plain value and
 * its text, and that read typed text back into a position. A test builds a type from its range,
 * unit and format, then compares toValue, the texts from valueText, fullText and unitText, and
 * parse, whose second argument is the current position to fall back on. Continuous types come
 * first, then the stepped ones, the type codes and the table-sampled variants. The types are built
 * as locals, so the tests share no changing state and can run in any order.
 */
#include "enginemodule/ParameterType.h"

#include "tests/enginemodule/TypeTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace Zel::Y7M;

namespace
{
using namespace typetexts;
} // namespace

//==============================================================================
TEST (ParameterTypeFloat, PrintsMappedValueWithAndWithoutUnit)
{
    // The value is linear in the position: 20 + 0.5 * (90 - 20) = 55.
    const kzParameterTypeFloat cpu (20.0f, 90.0f, "%", "%.0f");
    EXPECT_EQ (valueText (cpu, 0.5f), "55");
    EXPECT_EQ (fullText (cpu, 0.5f), "55 %");
    EXPECT_EQ (unitText (cpu, 0.5f), "%");

    // A null unit still gets the separating blank.
    const kzParameterTypeFloat plain (0.0f, 1.0f, nullptr, "%.2f");
    EXPECT_EQ (fullText (plain, 0.25f), "0.25 ");
    EXPECT_EQ (unitText (plain, 0.25f), "");
}

TEST (ParameterTypeFloat, NegativeZeroLosesItsSignOnlyWhenNothingButZerosFollow)
{
    // The first position maps to -0.04, which "%.1f" rounds to "-0.0", so the sign has to go. The
    // second maps to -0.06 and rounds to "-0.1", where the sign still carries meaning.
    const kzParameterTypeFloat gain (-12.0f, 12.0f, "dB", "%.1f");
    EXPECT_EQ (valueText (gain, (12.0f - 0.04f) / 24.0f), "0.0");
    EXPECT_EQ (valueText (gain, (12.0f - 0.06f) / 24.0f), "-0.1");
    EXPECT_EQ (valueText (gain, 0.0f), "-12.0");

    struct Case
    {
        const char* before;
        const char* after;
    };
    // A leading plus is dropped under the same rule as a minus. "-05" keeps its sign because a
    // non-zero digit follows the zero, and a lone "-" stays because there is no zero at all. A
    // unit after the zeros, as in "+0.0 dB", does not stop the removal.
    for (const Case& c : { Case { "+0", "0" }, Case { "-0.00", "0.00" }, Case { "-0.01", "-0.01" }, Case { "+0.0 dB", "0.0 dB" },
                           Case { "-05", "-05" }, Case { "0.0", "0.0" }, Case { "-", "-" }, Case { "", "" } })
    {
        // removeNegativeZero edits the text in place, so each literal is first copied into a
        // writable buffer.
        char text[32];
        std::strcpy (text, c.before);
        ParameterText::removeNegativeZero (text);
        EXPECT_STREQ (text, c.after) << c.before;
    }
}

TEST (ParameterTypeFloat, ParseClampsToTheRangeAndKeepsTheValueWithoutANumber)
{
    const kzParameterTypeFloat cpu (20.0f, 90.0f, "%", "%.0f");
    // Parsing inverts the linear mapping: (55 - 20) / 70 = 0.5. The trailing unit is ignored.
    EXPECT_FLOAT_EQ (cpu.parse ("55 %", 0.0f), 0.5f);
    EXPECT_FLOAT_EQ (cpu.parse ("  90", 0.0f), 1.0f);
    EXPECT_FLOAT_EQ (cpu.parse ("1000", 0.0f), 1.0f);
    EXPECT_FLOAT_EQ (cpu.parse ("-5", 1.0f), 0.0f);
    // Without a readable number the current position comes back; the tolerance leaves room for
    // rounding. "nan" counts as no number, while "inf" below is a number beyond the range and
    // clamps to 1.
    EXPECT_NEAR (cpu.parse ("abc", 0.3f), 0.3f, 1e-6f);
    EXPECT_NEAR (cpu.parse ("", 0.7f), 0.7f, 1e-6f);
    EXPECT_NEAR (cpu.parse (nullptr, 0.7f), 0.7f, 1e-6f);
    EXPECT_NEAR (cpu.parse ("nan", 0.7f), 0.7f, 1e-6f);
    EXPECT_FLOAT_EQ (cpu.parse ("inf", 0.2f), 1.0f);
}

TEST (ParameterTypeFloat, ReversedAndEmptyRanges)
{
    // The minimum may exceed the maximum. 35 gives (35 - 68) / (2 - 68) = 0.5, and clamping
    // follows the direction of the range: 100 lies beyond the 68 end and gives 0, while 1 lies
    // beyond the 2 end and gives 1.
    const kzParameterTypeFloat reversed (68.0f, 2.0f, "ms", "%.0f");
    EXPECT_FLOAT_EQ (reversed.toValue (0.0f), 68.0f);
    EXPECT_FLOAT_EQ (reversed.toValue (1.0f), 2.0f);
    EXPECT_FLOAT_EQ (reversed.parse ("35", 0.0f), 0.5f);
    EXPECT_FLOAT_EQ (reversed.parse ("100", 0.5f), 0.0f);
    EXPECT_FLOAT_EQ (reversed.parse ("1", 0.5f), 1.0f);

    // With equal ends the inverse would divide by a zero span. The expected position is 0, not the
    // current 0.5.
    const kzParameterTypeFloat empty (0.0f, 0.0f, nullptr, "%.0f");
    for (float n : { 0.0f, 0.5f, 1.0f })
        EXPECT_EQ (empty.toValue (n), 0.0f);
    EXPECT_EQ (empty.parse ("12", 0.5f), 0.0f);
}

TEST (ParameterTypeFloat, FormatsAreCheckedAgainstTheValueType)
{
    // A format that does not match the value type must not read garbage off the argument list.
    EXPECT_EQ (valueText (kzParameterTypeFloat (0.0f, 100.0f, nullptr, "%d"), 0.5f), "50");
    // A missing format, or one for another kind of argument, falls back to a plain number. "%%" is
    // a literal percent sign and does not count as a second conversion, so "%.0f%%" is accepted.
    EXPECT_EQ (valueText (kzParameterTypeFloat (0.0f, 100.0f, nullptr, nullptr), 0.25f), "25");
    EXPECT_EQ (valueText (kzParameterTypeFloat (0.0f, 100.0f, nullptr, "%s"), 0.25f), "25");
    EXPECT_EQ (valueText (kzParameterTypeFloat (0.0f, 100.0f, nullptr, "%.0f%%"), 0.25f), "25%");
    // The mismatch also works the other way round: position 0.3 is step 3 of 10, and the
    // floating-point format prints that integer as "3.0".
    EXPECT_EQ (valueText (kzParameterTypeInt (0, 10, nullptr, "%.1f", 1), 0.3f), "3.0");
}

TEST (ParameterTypeFloat, NudgeMovesByFineOrCoarseStepsWithinTheRange)
{
    const kzParameterTypeFloat type (0.0f, 1.0f, nullptr, "%.2f");
    // The arguments are position, signed step count and step size selector. The sum is held inside
    // 0 to 1, so a step up from 0.999 ends at 1.
    EXPECT_FLOAT_EQ (type.nudge (0.999f, 1, 2), 1.0f);
    // Selector 0 moves 0.005 a step, so two steps add 0.01. Selector 2 moves 0.05 a step, so three
    // steps down from 0.5 reach 0.35.
    EXPECT_FLOAT_EQ (type.nudge (0.5f, 2, 0), 0.51f);
    EXPECT_FLOAT_EQ (type.nudge (0.5f, -3, 2), 0.35f);
    EXPECT_FLOAT_EQ (type.nudge (0.01f, -1000, 1), 0.0f);
}

TEST (ParameterTypeFloat, CurvedSubclassesMapAndParseBack)
{
    // The position is squared before scaling, 0.5 * 0.5 * 100 = 25, and parsing takes the root of
    // 25 / 100. Values above the range are clamped to position 1.
    const kzParameterTypeSquared squared (0.0f, 100.0f, nullptr, "%.0f");
    EXPECT_FLOAT_EQ (squared.toValue (0.5f), 25.0f);
    EXPECT_FLOAT_EQ (squared.parse ("25", 0.0f), 0.5f);
    EXPECT_FLOAT_EQ (squared.parse ("400", 0.0f), 1.0f);

    // The curve is squared outwards from the centre with the side's sign kept: 0.75 lies halfway
    // to the upper end, so the value is 0.5 * 0.5 * 100 = 25, and 0.25 mirrors it to -25.
    const kzParameterTypeBiSquared biSquared (-100.0f, 100.0f, nullptr, "%.0f");
    EXPECT_FLOAT_EQ (biSquared.toValue (0.75f), 25.0f);
    EXPECT_FLOAT_EQ (biSquared.toValue (0.25f), -25.0f);
    EXPECT_FLOAT_EQ (biSquared.parse ("-25", 0.5f), 0.25f);
    EXPECT_FLOAT_EQ (biSquared.parse ("400", 0.5f), 1.0f);
    EXPECT_FLOAT_EQ (biSquared.parse ("-400", 0.5f), 0.0f);

    // The exponent is the base-2 logarithm of 10, so the middle position gives 0.5 to that power,
    // a tenth, and 1000 * 0.1 = 100.
    const kzParameterTypePower power (0.0f, 1000.0f, "%", "%.0f", 3.321928f);
    EXPECT_NEAR (power.toValue (0.5f), 100.0f, 0.01f);
    EXPECT_NEAR (power.parse ("100", 0.0f), 0.5f, 1e-5f);
    EXPECT_EQ (valueText (power, 0.5f), "100");
}

TEST (ParameterTypedB, AmplitudeMappingTextsAndParsing)
{
    // The value is maximum + 40 * log10 (position). Position 0.5 gives about -0.04 dB, which
    // rounds to a signed zero and prints as "0.0" in spite of the plus flag.
    const kzParameterTypedB level (-100.0f, 12.0f, "dB", "%+.1f");
    EXPECT_EQ (level.getFlags(), 0);
    EXPECT_NEAR (level.toValue (0.5f), 12.0f + 40.0f * std::log10 (0.5f), 1e-5f);
    EXPECT_EQ (valueText (level, 0.5f), "0.0");
    EXPECT_EQ (fullText (level, 1.0f), "+12.0 dB");
    // The logarithm has no finite value at position 0, so the text is "-Inf" and toValue returns
    // -200, below the stated minimum of -100.
    EXPECT_EQ (valueText (level, 0.0f), "-Inf");
    EXPECT_EQ (level.toValue (0.0f), -200.0f);
    // Parsing solves the curve for the position: 10 to the power (-6 - 12) / 40, about 0.355.
    EXPECT_NEAR (level.parse ("-6 dB", 0.0f), std::pow (10.0f, -18.0f / 40.0f), 1e-6f);
    EXPECT_EQ (level.parse ("-200", 0.5f), 0.0f);
    EXPECT_EQ (level.parse ("20", 0.5f), 1.0f);
    EXPECT_NEAR (level.decibelsToNormalised (12.0f - 40.0f), 0.1f, 1e-6f);

    // This variant uses a factor of 20 instead of 40, so position 0.5 is about -6.02 dB and -20 dB
    // is position 0.1. It reports the same type code as kzParameterTypedB.
    const kzParameterTypeLin_dB send (-100.0f, 0.0f, "dB", "%+.1f");
    EXPECT_NEAR (send.toValue (0.5f), -6.0206f, 1e-3f);
    EXPECT_NEAR (send.parse ("-20", 0.0f), 0.1f, 1e-6f);
    EXPECT_EQ (send.getTypeCode(), 6);
}

//==============================================================================
TEST (ParameterTypeExp, PicksAnSIPrefixWithoutAFormat)
{
    // The value is 20 * 1000 ^ position. With no format the number is scaled by powers of 1000 and
    // shown with three significant digits: position 0.7 gives about 2518, printed as "2.52 kHz".
    const kzParameterTypeExp cutoff (20.0f, 20000.0f, "Hz", nullptr);
    EXPECT_EQ (valueText (cutoff, 1.0f), "20.0");
    EXPECT_EQ (unitText (cutoff, 1.0f), "kHz");
    EXPECT_EQ (fullText (cutoff, 1.0f), "20.0 kHz");
    EXPECT_EQ (fullText (cutoff, 0.0f), "20.0 Hz");
    EXPECT_EQ (fullText (cutoff, 0.5f), "632 Hz");
    EXPECT_EQ (fullText (cutoff, 0.7f), "2.52 kHz");

    // Scaling also works downwards: 0.0001 becomes 100 with the prefix u.
    const kzParameterTypeExp tiny (0.0001f, 1.0f, "F", nullptr);
    EXPECT_EQ (fullText (tiny, 0.0f), "100 uF");

    // With a format only the unit is written, unscaled.
    const kzParameterTypeExp formatted (20.0f, 20000.0f, "Hz", "%.1f");
    EXPECT_EQ (fullText (formatted, 1.0f), "20000.0 Hz");
}

TEST (ParameterTypeExp, ParseWalksDigitsPrefixesAndDecimalMarks)
{
    const kzParameterTypeExp cutoff (20.0f, 20000.0f, "Hz", nullptr);
    // Exact inverse of the curve 20 * 1000 ^ position, giving the expected position for a
    // frequency.
    const auto positionOf = [] (double hz) { return (float) (std::log (hz / 20.0) / std::log (1000.0)); };

    struct Case
    {
        const char* text;
        double hz;
    };
    // A prefix letter can stand where the decimal mark would, so "1k5" is 1500. A number below the
    // range is tried times 1000, so "5" means 5000. The minus in "-3" is skipped, the "e" in "1e3"
    // is no exponent but is passed over to leave 13, and a blank inside "12 000" does not end the
    // number.
    for (const Case& c : { Case { "1k5", 1500.0 }, Case { "2.2k", 2200.0 }, Case { "2,2k", 2200.0 }, Case { "1.5 kHz", 1500.0 },
                           Case { "440 Hz", 440.0 }, Case { "5", 5000.0 }, Case { "-3", 3000.0 }, Case { "1e3", 13.0 * 1000.0 },
                           Case { "0.015M", 15000.0 }, Case { "12 000", 12000.0 } })
        EXPECT_NEAR (cutoff.parse (c.text, 0.0f), positionOf (c.hz), 1e-5f) << c.text;

    // Text below the range that a factor of 1000 cannot rescue, and text above it.
    EXPECT_FLOAT_EQ (cutoff.parse ("0.001", 0.5f), 0.0f);
    EXPECT_FLOAT_EQ (cutoff.parse ("900000000", 0.5f), 1.0f);
    // 400 nines exceed the range of a double, yet the result still has to be the upper end and not
    // the current position.
    EXPECT_FLOAT_EQ (cutoff.parse (std::string (400, '9').c_str(), 0.5f), 1.0f);

    // Nothing that reads as a positive number leaves the value alone.
    for (const char* text : { "abc", "", "0", "-", "kHz" })
        EXPECT_EQ (cutoff.parse (text, 0.3f), 0.3f) << text;
    EXPECT_EQ (cutoff.parse (nullptr, 0.3f), 0.3f);
}

namespace
{
// An exponential type whose mapping yields a fixed value, as subclasses with their own curve can.
struct FixedValueExp : kzParameterTypeExp
{
    // Keeps the usual audio range and passes no format, so the texts must go through the prefix
    // scaling.
    explicit FixedValueExp (float v) : kzParameterTypeExp (20.0f, 20000.0f, "Hz", nullptr), value (v) {}
    // Ignores the position, which lets a test feed the text code values that the normal curve
    // would not produce.
    float toValue (float) const override { return value; }
    float value;
};
} // namespace

TEST (ParameterTypeExp, PrefixScalingEndsForZeroNegativeAndEndlessValues)
{
    // Repeated scaling by 1000 cannot bring zero, a negative number or infinity between 1 and
    // 1000, and the smallest float lies far below the pico prefix. The loop must therefore end by
    // other means; if it did not, this test would hang instead of failing.
    for (float v : { 0.0f, -5.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min() })
    {
        const FixedValueExp type (v);
        EXPECT_FALSE (fullText (type, 0.5f).empty()) << v;
    }

    EXPECT_EQ (fullText (FixedValueExp (0.0f), 0.5f), "0.00 Hz");
    EXPECT_EQ (fullText (FixedValueExp (std::numeric_limits<float>::infinity()), 0.5f), "inf Hz");
    // T and p are the prefixes expected for 10 ^ 12 and 10 ^ -12.
    EXPECT_EQ (fullText (FixedValueExp (3.0e12f), 0.5f), "3.00 THz");
    EXPECT_EQ (fullText (FixedValueExp (2.0e-12f), 0.5f), "2.00 pHz");
}

TEST (ParameterTypeSec, LinearSegmentNearZeroAndMillisecondTexts)
{
    // An exponential curve cannot start at 0, so the range begins with a straight segment:
    // positions 0.01 and 0.02 give 5 ms and 10 ms. Times below a second are written in ms.
    const kzParameterTypeSec time (0.0f, 10.0f);
    EXPECT_NEAR (time.toValue (0.01f), 0.005f, 1e-7f);
    EXPECT_EQ (fullText (time, 0.01f), "5 ms");
    EXPECT_NEAR (time.toValue (0.02f), 0.01f, 1e-6f);
    EXPECT_NEAR (time.toValue (1.0f), 10.0f, 1e-4f);
    EXPECT_EQ (fullText (time, 1.0f), "10.0 s");

    EXPECT_NEAR (time.parse ("5 ms", 0.5f), 0.01f, 1e-6f);
    // A number without a unit is read as seconds, so "10" is the maximum and "0.01" is 10 ms, back
    // at position 0.02.
    EXPECT_NEAR (time.parse ("10", 0.5f), 1.0f, 1e-6f);
    EXPECT_NEAR (time.parse ("0.01", 0.5f), 0.02f, 1e-5f);
    EXPECT_EQ (time.parse ("0", 0.5f), 0.0f);
    EXPECT_EQ (time.parse ("-4 s", 0.5f), 0.0f);
    // A unit without a number is not a value in milliseconds.
    EXPECT_NEAR (time.parse ("ms", 0.5f), 0.5f, 1e-5f);

    // With a minimum above 0 the curve is exponential, so 1 s lies at log (1 / 0.001) / log (20 /
    // 0.001), about 0.70.
    const kzParameterTypeSec exponential (0.001f, 20.0f);
    EXPECT_EQ (fullText (exponential, 1.0f), "20.0 s");
    EXPECT_EQ (fullText (exponential, 0.0f), "1 ms");
    EXPECT_NEAR (exponential.parse ("1", 0.0f), std::log (1000.0) / std::log (20000.0), 1e-5);
}

TEST (ParameterTypeSec, ScalingEndsForEndlessTimes)
{
    // The exact text is left open; what matters is that formatting ends and returns something.
    const kzParameterTypeSec endless (1.0f, std::numeric_limits<float>::infinity());
    EXPECT_FALSE (fullText (endless, 1.0f).empty());
}

TEST (ParameterTypePan, SideLettersAndParsing)
{
    // The three characters name left, centre and right. The number is the distance from the middle
    // value 100, so position 0 reads "L 100" and position 0.75, value 150, reads "R 50".
    const kzParameterTypePan pan (0.0f, 200.0f, nullptr, "LCR");
    EXPECT_EQ (valueText (pan, 0.25f), "L 50");
    EXPECT_EQ (valueText (pan, 0.75f), "R 50");
    EXPECT_EQ (valueText (pan, 0.5f), "<C>");
    EXPECT_EQ (valueText (pan, 0.0f), "L 100");

    struct Case
    {
        const char* text;
        float expected;
    };
    // A bare signed number is an offset from the centre: "-30" gives (100 - 30) / 200 = 0.35.
    // Empty text means the centre and not the current position, which is why 0.1 is passed in.
    for (const Case& c : { Case { "L 50", 0.25f }, Case { "l50", 0.25f }, Case { " R 50", 0.75f }, Case { "-30", 0.35f },
                           Case { "<C>", 0.5f }, Case { "R 500", 1.0f }, Case { "", 0.5f } })
        EXPECT_FLOAT_EQ (pan.parse (c.text, 0.1f), c.expected) << c.text;
}

//==============================================================================
TEST (ParameterTypeInt, StepsMapBothWays)
{
    // 49 values make 48 steps. fromStep divides the distance from the minimum by the step count,
    // so step 12 gives (12 + 24) / 48 = 0.75, and steps outside the range land on its ends.
    const kzParameterTypeInt transpose (-24, 24, "semi", "%+d", 12);
    EXPECT_EQ (transpose.getStepOffset(), -24);
    EXPECT_EQ (transpose.getStepCount(), 48);
    EXPECT_EQ (transpose.toStep (0.0f), -24);
    EXPECT_EQ (transpose.toStep (0.5f), 0);
    EXPECT_EQ (transpose.toStep (1.0f), 24);
    EXPECT_EQ (transpose.fromStep (30), 1.0f);
    EXPECT_EQ (transpose.fromStep (-30), 0.0f);
    EXPECT_FLOAT_EQ (transpose.fromStep (12), 0.75f);
    EXPECT_EQ (transpose.toValue (0.75f), 12.0f);

    // "%+d" writes zero as "+0", and the sign is then removed just as for floating-point texts.
    EXPECT_EQ (valueText (transpose, 0.5f), "0");
    EXPECT_EQ (fullText (transpose, 0.75f), "+12 semi");
    EXPECT_EQ (valueText (transpose, 0.25f), "-12");
}

TEST (ParameterTypeInt, ParseAndNudge)
{
    const kzParameterTypeInt transpose (-24, 24, "semi", "%+d", 12);
    EXPECT_FLOAT_EQ (transpose.parse ("+12 semi", 0.0f), 0.75f);
    EXPECT_FLOAT_EQ (transpose.parse ("99", 0.0f), 1.0f);
    // Twenty digits do not fit a 64-bit integer; the result must clamp to the end matching the
    // sign instead of wrapping round.
    EXPECT_FLOAT_EQ (transpose.parse ("99999999999999999999", 0.0f), 1.0f);
    EXPECT_FLOAT_EQ (transpose.parse ("-99999999999999999999", 1.0f), 0.0f);
    EXPECT_FLOAT_EQ (transpose.parse ("abc", 0.75f), 0.75f);

    // The coarse selector moves by the type's last constructor argument, 12 steps, so step 0
    // becomes step 12. The fine selector moves a single step.
    EXPECT_FLOAT_EQ (transpose.nudge (0.5f, 1, 2), 0.75f);
    EXPECT_FLOAT_EQ (transpose.nudge (0.5f, -1, 0), 23.0f / 48.0f);
    EXPECT_FLOAT_EQ (transpose.nudge (0.5f, 10, 2), 1.0f);
}

TEST (ParameterTypeOnOff, TextsAndParsing)
{
    const kzParameterTypeOnOff onOff;
    EXPECT_EQ (valueText (onOff, 0.6f), "On");
    // The exact middle still counts as Off; the position has to exceed 0.5 for On.
    EXPECT_EQ (valueText (onOff, 0.5f), "Off");
    EXPECT_EQ (onOff.getStepCount(), 1);

    struct Case
    {
        const char* text;
        float expected;
    };
    // Whatever is not recognised as on means Off, including empty and null text. The current
    // position of 0.5 is not kept, unlike in the numeric types.
    for (const Case& c : { Case { "On", 1.0f }, Case { "on", 1.0f }, Case { "1", 1.0f }, Case { "yes", 0.0f }, Case { "Off", 0.0f },
                           Case { "0", 0.0f }, Case { "", 0.0f }, Case { nullptr, 0.0f } })
        EXPECT_EQ (onOff.parse (c.text, 0.5f), c.expected) << (c.text != nullptr ? c.text : "null");
}

TEST (ParameterTypeOff123, NamedZeroStep)
{
    // The text argument replaces the number at step 0, and parsing that name leads back to
    // position 0 and not to the current position.
    const kzParameterTypeOff123 channel (0, 16, nullptr, "OMNI", 1);
    EXPECT_EQ (valueText (channel, 0.0f), "OMNI");
    EXPECT_EQ (valueText (channel, 5.0f / 16.0f), "5");
    EXPECT_FLOAT_EQ (channel.parse ("5", 0.0f), 5.0f / 16.0f);
    EXPECT_FLOAT_EQ (channel.parse ("OMNI", 0.5f), 0.0f);
    EXPECT_FLOAT_EQ (channel.parse ("40", 0.0f), 1.0f);
}

TEST (ParameterTypeNote, NamesAndParsing)
{
    // Octaves start at -2, so note 60 is 60 / 12 - 2 = 3, hence C3, and 127 = 10 * 12 + 7 is G8.
    const kzParameterTypeNote note (0, 127, nullptr, "%s%d", 10);
    const auto at = [&note] (int n) { return note.fromStep (n); };

    EXPECT_EQ (valueText (note, at (60)), "C3");
    EXPECT_EQ (valueText (note, at (61)), "C#3");
    EXPECT_EQ (valueText (note, at (0)), "C-2");
    EXPECT_EQ (valueText (note, at (127)), "G8");

    struct Case
    {
        const char* text;
        int note;
    };
    // Letters are read without regard to case, with sharps and flats: "Bb3" is 60 + 11 - 1 = 70.
    // "G9" would be 139 and "C-5" would be -36, so both are clamped. A plain number is taken as
    // the note number itself.
    for (const Case& c : { Case { "c#3", 61 }, Case { "C3", 60 }, Case { "  Bb3", 70 }, Case { "a-1", 21 }, Case { "60", 60 },
                           Case { "G9", 127 }, Case { "C-5", 0 } })
        EXPECT_FLOAT_EQ (note.parse (c.text, 0.0f), at (c.note)) << c.text;

    EXPECT_EQ (note.parse ("-", 0.3f), 1.0f);
    // A note letter without an octave is incomplete, so the current position stays.
    EXPECT_EQ (note.parse ("C", 0.3f), 0.3f);
    EXPECT_EQ (note.parse ("xyz", 0.3f), 0.3f);
    EXPECT_EQ (note.parse (nullptr, 0.3f), 0.3f);

    // A minimum of -1 adds a step for no note, written as a dash, and a dash with blanks around it
    // parses back to that step.
    const kzParameterTypeNote withNone (-1, 127, nullptr, "%s%d", 10);
    EXPECT_EQ (valueText (withNone, 0.0f), "-");
    EXPECT_EQ (withNone.parse (" - ", 0.5f), 0.0f);
}

TEST (ParameterTypeString, OptionsTextsAndPrefixMatching)
{
    // A step count of -1 asks for it to be derived from the list, one less than the number of
    // options.
    const kzParameterTypeString outIn ("Out|In", -1);
    EXPECT_EQ (outIn.getStepCount(), 1);
    EXPECT_EQ (valueText (outIn, 0.7f), "In");
    EXPECT_EQ (valueText (outIn, 0.2f), "Out");

    // Starting from -1 shows that getOptions writes the count, and the ASSERT stops the test
    // before the pointers are read if the count is wrong.
    int32_t count = -1;
    const char* const* options = outIn.getOptions (&count);
    ASSERT_EQ (count, 2);
    EXPECT_STREQ (options[0], "Out");
    EXPECT_STREQ (options[1], "In");

    // Matching ignores case and accepts a prefix. Text that matches no option, or is empty, leaves
    // the position unchanged.
    EXPECT_EQ (outIn.parse ("o", 1.0f), 0.0f);
    EXPECT_EQ (outIn.parse ("in", 0.0f), 1.0f);
    EXPECT_EQ (outIn.parse ("  IN ", 0.0f), 1.0f);
    EXPECT_EQ (outIn.parse ("x", 0.4f), 0.4f);
    EXPECT_EQ (outIn.parse ("", 0.4f), 0.4f);

    // White space is skipped on both sides, so "busb" reaches the second option.
    const kzParameterTypeString bus ("Bus A|Bus B", -1);
    EXPECT_EQ (bus.parse ("busb", 0.0f), 1.0f);
    EXPECT_EQ (bus.parse ("bus", 1.0f), 0.0f); // equal scores: the earlier option wins

    // A complete option beats a longer partial match of the same length only by its bonus.
    const kzParameterTypeString filter ("LP12|LP1", -1);
    // Both options match three characters, so a plain tie would pick the earlier LP12.
    EXPECT_EQ (filter.parse ("LP1", 0.0f), 1.0f);
}

TEST (ParameterTypeString, EmptyOptionsAndMissingLists)
{
    // The empty text between two bars is an option of its own, so step 2 exists and prints as
    // nothing.
    const kzParameterTypeString effects ("Off|Chorus||Ensemble", -1);
    EXPECT_EQ (effects.getOptionCount(), 4);
    EXPECT_EQ (effects.getStepCount(), 3);
    EXPECT_EQ (valueText (effects, 2.0f / 3.0f), "");
    EXPECT_EQ (valueText (effects, 1.0f), "Ensemble");

    // A null list has no options, and its step count must be 0, not the -1 that options minus one
    // would give.
    const kzParameterTypeString none (nullptr, -1);
    EXPECT_EQ (none.getOptionCount(), 0);
    EXPECT_EQ (none.getStepCount(), 0);
    EXPECT_EQ (valueText (none, 0.5f), "");
    EXPECT_EQ (none.parse ("x", 0.5f), 0.5f);

    // An explicit step count takes precedence over the number of options.
    const kzParameterTypeString fixedSteps ("A|B|C", 7);
    EXPECT_EQ (fixedSteps.getStepCount(), 7);

    kzParameterTypeString replaced ("A|B", -1);
    // Replacing the list must also recount the steps, otherwise position 1 would not reach the
    // third option.
    replaced.setOptions ("X|Y|Z", -1);
    EXPECT_EQ (replaced.getOptionCount(), 3);
    EXPECT_EQ (valueText (replaced, 1.0f), "Z");
}

TEST (ParameterType, TypeCodes)
{
    struct Case
    {
        // A reference to the base avoids slicing the objects, which have to outlive the table.
        const kzParameterType& type;
        int32_t code;
    };
    const kzParameterTypeFloat f (0, 1, nullptr, "%f");
    const kzParameterTypeSquared sq (0, 1, nullptr, "%f");
    const kzParameterTypeBiSquared bsq (0, 1, nullptr, "%f");
    const kzParameterTypePower pw (0, 1, nullptr, "%f", 2);
    const kzParameterTypedB db (-1, 0, nullptr, "%f");
    const kzParameterTypeLin_dB ldb (-1, 0, nullptr, "%f");
    const kzParameterTypeCutBoost cb (-1, 1, nullptr, "%f");
    const kzParameterTypeExp ex (1, 2, nullptr, nullptr);
    const kzParameterTypeSec sec (1, 2);
    const kzParameterTypeInt in (0, 1, nullptr, "%d", 1);
    const kzParameterTypePercent pc (0, 1, nullptr, "%f");
    const kzParameterTypeBiPercent bpc (0, 1, nullptr, "%f");
    const kzParameterTypePan pan (0, 200, nullptr, "LCR");
    const kzParameterTypeOnOff onOff;
    const kzParameterTypeOff123 off (0, 3, nullptr, "Off", 1);
    const kzParameterTypeNote note (0, 127, nullptr, "%s%d", 10);
    const kzParameterTypeString str ("A|B", -1);
    // The interpolating wrapper reports the code of the type it wraps, so iex shares 8 with ex.
    const kzParameterInterpolated<kzParameterTypeExp> iex (1.0f, 2.0f, nullptr, nullptr);
    const kzParameterInterpolated<kzParameterTypeCustomMeasurements> icm (
        std::vector<kzParameterTypeCustomMeasurements::Point> { { 0.0f, 1.0f }, { 1.0f, 2.0f } }, "s");

    for (const Case& c : { Case { f, 1 }, Case { sq, 2 }, Case { bsq, 3 }, Case { pw, 4 }, Case { db, 6 }, Case { ldb, 6 }, Case { cb, 7 },
                           Case { ex, 8 }, Case { sec, 9 }, Case { in, 10 }, Case { pc, 11 }, Case { bpc, 12 }, Case { pan, 13 },
                           Case { onOff, 14 }, Case { off, 15 }, Case { note, 16 }, Case { str, 17 }, Case { iex, 8 }, Case { icm, 1 } })
        EXPECT_EQ (c.type.getTypeCode(), c.code) << c.code;
}

//==============================================================================
namespace
{
using Points = std::vector<kzParameterTypeCustomMeasurements::Point>;

Points listA()
{
    return { { 0.0f, 0.001f }, { 0.1f, 0.01f }, { 0.15f, 0.1f }, { 0.2f, 0.2f }, { 0.3f, 0.3f }, { 0.4f, 0.4f },
             { 0.5f, 0.5f },   { 0.6f, 0.6f },  { 0.7f, 3.0f },  { 0.8f, 6.0f }, { 0.9f, 8.0f }, { 1.0f, 25.0f } };
}

// The last segment climbs from 30 to 3600 within 0.01 of the position, a hard case for a sampled
// table.
Points listC()
{
    return { { 0.0f, 0.001f }, { 0.05f, 0.1f }, { 0.1f, 0.2f },  { 0.2f, 0.6f },  { 0.3f, 1.0f },   { 0.4f, 1.5f },   { 0.5f, 2.0f },
             { 0.6f, 2.5f },   { 0.7f, 10.0f }, { 0.8f, 20.0f }, { 0.9f, 25.0f }, { 0.99f, 30.0f }, { 1.0f, 3600.0f } };
}
} // namespace

TEST (ParameterInterpolated, MeasuredCurveIsSampledAndInvertedByBisection)
{
    const kzParameterInterpolated<kzParameterTypeCustomMeasurements> a (listA(), "s");
    EXPECT_FLOAT_EQ (a.getMinimum(), 0.001f);
    EXPECT_FLOAT_EQ (a.getMaximum(), 25.0f);
    EXPECT_FLOAT_EQ (a.toValue (0.0f), 0.001f);
    EXPECT_NEAR (a.toValue (0.45f), 0.45f, 1e-5f);
    // Halfway between the points (0.1, 0.01) and (0.15, 0.1): 0.01 + 0.5 * 0.09 = 0.055.
    EXPECT_NEAR (a.toValue (0.125f), 0.055f, 1e-5f);
    EXPECT_FLOAT_EQ (a.toValue (1.0f), 25.0f);
    EXPECT_EQ (fullText (a, 0.45f), "0.45 s");

    // Bisection closes in on the position instead of solving for it, hence the wider tolerance.
    // 4.5 lies halfway between 3 and 6, so it gives 0.75.
    EXPECT_NEAR (a.parse ("0.45", 0.0f), 0.45f, 2e-5f);
    EXPECT_NEAR (a.parse ("4.5", 0.0f), 0.75f, 2e-5f);
    EXPECT_NEAR (a.parse ("100", 0.0f), 1.0f, 2e-5f);
    EXPECT_NEAR (a.parse ("0", 0.5f), 0.0f, 2e-5f);

    const kzParameterInterpolated<kzParameterTypeCustomMeasurements> c (listC(), "s");
    // Position 0.99 has to hit its own sample, because even a small shift into the steep last
    // segment would change the value visibly.
    EXPECT_NEAR (c.toValue (0.99f), 30.0f, 1e-3f);
    EXPECT_FLOAT_EQ (c.toValue (1.0f), 3600.0f);

    // Far outside 0..1 the table is not overrun.
    EXPECT_TRUE (std::isfinite (c.toValue (5.0f)));
    EXPECT_TRUE (std::isfinite (c.toValue (-5.0f)));
}

TEST (ParameterInterpolated, ExponentialTableFollowsTheCurveAndParsesExactly)
{
    const kzParameterInterpolated<kzParameterTypeExp> cutoff (20.0f, 20000.0f, "Hz", nullptr);
    EXPECT_NEAR (cutoff.toValue (0.5f), 632.456f, 0.01f);
    EXPECT_NEAR (cutoff.toValue (1.0f), 20000.0f, 0.1f);
    // Between the sampled points the table interpolates linearly.
    const double lower = 20.0 * std::pow (1000.0, 0.50), upper = 20.0 * std::pow (1000.0, 0.51);
    // The chord gives about 655.07 while the true curve gives about 654.68, so the tolerance of
    // 0.01 tells the two apart.
    EXPECT_NEAR (cutoff.toValue (0.505f), (lower + upper) / 2.0, 0.01);
    EXPECT_EQ (fullText (cutoff, 1.0f), "20.0 kHz");
    // The expected value is the inverse of the true curve, log (1500 / 20) / log (1000), about
    // 0.625, and not that of the interpolated table.
    EXPECT_NEAR (cutoff.parse ("1k5", 0.0f), std::log (75.0) / std::log (1000.0), 1e-5);
}
