/*
 * Checks the two delegates a parameter relies on: the linear taper, which maps between normalized
 * and real values, and the number display, which turns values into text and back. Both are built
 * directly with no host, and the expected numbers follow from the range or the three decimals
 * given to them. Clones are owned by the caller and must behave like their source.
 */
#include "aax_sdk/interfaces/AAX_CLinearTaperDelegate.h"
#include "aax_sdk/interfaces/AAX_CNumberDisplayDelegate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using Taper = AAX_CLinearTaperDelegate<float, 0>;
using Display = AAX_CNumberDisplayDelegate<float, 3, 0>;

TEST (LinearTaper, UnitRangeClampsBothWays)
{
    const Taper t (0.0f, 1.0f);
    EXPECT_EQ (t.normalizedToReal (1.5), 1.0f);
    EXPECT_EQ (t.normalizedToReal (-0.2), 0.0f);
    EXPECT_EQ (t.normalizedToReal (0.25), 0.25f);
    EXPECT_EQ (t.realToNormalized (0.25f), 0.25);
    EXPECT_EQ (t.realToNormalized (2.0f), 1.0);
    EXPECT_EQ (t.realToNormalized (-3.0f), 0.0);
    EXPECT_EQ (t.getMinimumValue(), 0.0f);
    EXPECT_EQ (t.getMaximumValue(), 1.0f);
    // Not-a-number is passed through and not clamped to either end.
    EXPECT_TRUE (std::isnan (t.constrainRealValue (std::numeric_limits<float>::quiet_NaN())));
}

TEST (LinearTaper, WiderRangeWorksInDouble)
{
    const Taper t (-24.0f, 12.0f);
    // -24 + 0.5 * 36 = -6, and for the last line (3 + 24) / 36 = 0.75.
    EXPECT_EQ (t.normalizedToReal (0.5), -6.0f);
    EXPECT_EQ (t.realToNormalized (-6.0f), 0.5);
    EXPECT_EQ (t.realToNormalized (3.0f), 0.75);
}

TEST (LinearTaper, EqualEndsMapEverythingToTheMiddleAndTheMinimum)
{
    // With equal ends the span is zero, so the usual division has no answer. The taper gives 0.5
    // for any real value, inside the range or not, and the one real value for any position.
    const Taper t (0.3f, 0.3f);

    for (float v : { -100.0f, 0.0f, 0.3f, 5.0f })
        EXPECT_EQ (t.realToNormalized (v), 0.5) << v;

    for (double n : { -1.0, 0.0, 0.5, 1.0, 2.0 })
        EXPECT_EQ (t.normalizedToReal (n), 0.3f) << n;
}

TEST (LinearTaper, ReversedEndsConstrainLikeTheMirrorButNormalizeDownwards)
{
    const Taper t (1.0f, 0.0f);
    // Limits are applied between the smaller and the larger end, whichever was given first.
    EXPECT_EQ (t.constrainRealValue (1.5f), 1.0f);
    EXPECT_EQ (t.constrainRealValue (-0.5f), 0.0f);
    EXPECT_EQ (t.constrainRealValue (0.4f), 0.4f);
    EXPECT_EQ (t.realToNormalized (0.25f), 0.75); // (0.25 - 1) / (0 - 1)
    EXPECT_EQ (t.realToNormalized (1.0f), 0.0);
    // 1 + 0.25 * (0 - 1) = 0.75, so normalized values run downwards from the first end.
    EXPECT_EQ (t.normalizedToReal (0.25), 0.75f);
    EXPECT_EQ (t.normalizedToReal (1.0), 0.0f);
}

TEST (LinearTaper, CloneCopiesTheRange)
{
    const Taper t (2.0f, 4.0f);
    const std::unique_ptr<AAX_ITaperDelegate<float>> c (t.clone());
    EXPECT_NE (c.get(), &t);
    EXPECT_EQ (c->getMinimumValue(), 2.0f);
    EXPECT_EQ (c->getMaximumValue(), 4.0f);
    // (3 - 2) / (4 - 2) = 0.5, so the copy computes with the copied range.
    EXPECT_EQ (c->realToNormalized (3.0f), 0.5);
}

TEST (NumberDisplay, LimitedTextsCutAndDropATrailingPoint)
{
    const Display d;
    // The value is rounded to "12.346" first and cut afterwards. A limit of 3 leaves "12.", whose
    // point is dropped; limits of zero or below give an empty text and still count as success.
    const struct
    {
        int32_t limit;
        const char* expected;
    } cases[] = { { 4, "12.3" }, { 3, "12" }, { 2, "12" }, { 1, "1" }, { 0, "" }, { -5, "" }, { 6, "12.346" }, { 10, "12.346" } };

    for (auto& c : cases)
    {
        // The old text shows that the output is replaced, even by an empty one.
        AAX_CString out ("old");
        EXPECT_TRUE (d.valueToString (12.3456f, c.limit, &out));
        EXPECT_STREQ (out.get(), c.expected) << c.limit;
    }
}

TEST (NumberDisplay, TextsHaveThreeDecimals)
{
    const Display d;
    // 0.0005f lies slightly above one half of a thousandth, so it rounds up to "0.001".
    const struct
    {
        float value;
        const char* expected;
    } cases[] = { { 0.5f, "0.500" }, { 1.0f, "1.000" }, { -0.25f, "-0.250" }, { 12.3456f, "12.346" }, { 0.0005f, "0.001" } };

    for (auto& c : cases)
    {
        AAX_CString out ("old");
        EXPECT_TRUE (d.valueToString (c.value, &out));
        EXPECT_STREQ (out.get(), c.expected) << c.value;
    }

    EXPECT_FALSE (d.valueToString (1.0f, nullptr));
}

TEST (NumberDisplay, ReadingTexts)
{
    const Display d;
    // A failed read writes 0 and does not keep the old value, which the 9 makes visible.
    float value = 9.0f;
    EXPECT_FALSE (d.stringToValue (AAX_CString ("abc"), &value));
    EXPECT_EQ (value, 0.0f);
    value = 9.0f;
    EXPECT_FALSE (d.stringToValue (AAX_CString (""), &value));
    EXPECT_EQ (value, 0.0f);
    EXPECT_TRUE (d.stringToValue (AAX_CString ("  -1.25"), &value));
    EXPECT_EQ (value, -1.25f);
    // Reading stops after the number, so a unit behind it is allowed, as are spaces in front.
    EXPECT_TRUE (d.stringToValue (AAX_CString ("0.5 dB"), &value));
    EXPECT_EQ (value, 0.5f);

    const std::unique_ptr<AAX_IDisplayDelegate<float>> c (d.clone());
    EXPECT_TRUE (c->stringToValue (AAX_CString ("2"), &value));
    EXPECT_EQ (value, 2.0f);
}
