/*
 * Pins the numbers behind the sliders: palette constants, the marks beside the fader, and the laws
 * that turn a slider position into a gain, a decibel text or a frequency. Values are followed both
 * ways, from position through the gain table to decibels and text, and from gain or decibels back
 * to a position. Floors, clamps and texts are compared exactly, while most computed numbers get a
 * tolerance for float rounding.
 */
#include "touch/SliderScaleLaws.h"
#include "touch/TouchPalette.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace SliderScaleLaws;

TEST (SliderLawConstants, SinglePrecisionPowers)
{
    EXPECT_FLOAT_EQ (TouchPalette::gainAt6dB, 1.9952624f);
    EXPECT_FLOAT_EQ (TouchPalette::inverseSqrtGainAt6dB, 0.70794576f);
    EXPECT_FLOAT_EQ (TouchPalette::gainAt24dB, 15.848933f);
}

TEST (FaderScaleMarks, LabelsPositionsAndMajorFlags)
{
    struct Expected
    {
        const char* label;
        float position;
        bool major;
    };
    // Positions count from the top of the fader down, so each is 1 minus the slider value: 0 dB
    // sits at 0.15 because the fader law reaches it at 0.85, and -18 dB at 0.6 because it is table
    // entry 40.
    const Expected expected[] = { { "+6", 0.0f, true },      { "0", 0.15f, true },      { "-6", 0.3f, false },    { "-12", 0.45f, false },
                                  { "-18", 0.6f, false },    { "-24", 0.6976f, false }, { "-30", 0.7616f, true }, { "-36", 0.8130f, false },
                                  { "-48", 0.8965f, false }, { "-60", 0.9654f, true } };

    const auto& marks = TouchPalette::faderScaleMarks;
    // Stops the test on a mismatch, since the loop indexes expected by the size of marks.
    ASSERT_EQ (marks.size(), std::size (expected));
    for (size_t i = 0; i < marks.size(); ++i)
    {
        SCOPED_TRACE (expected[i].label);
        EXPECT_EQ (marks[i].label, expected[i].label);
        EXPECT_NEAR (marks[i].position, expected[i].position, 0.00005f);
        EXPECT_EQ (marks[i].major, expected[i].major);
        EXPECT_NE (marks[i].label, TouchPalette::minusInfinityLabel);
    }

    EXPECT_EQ (marks.front().position, 0.0f);
    EXPECT_LT (marks.back().position, 1.0f);
}

TEST (FaderScaleMarks, LabelTexts)
{
    EXPECT_EQ (TouchPalette::minusInfinityLabel.toStdString(), "-\xe2\x88\x9e");
    EXPECT_EQ (TouchPalette::minusInfinityDecibelText, "-INF dB");
}

TEST (TouchPaletteColours, CopiesKeepTheirBaseIncludingAlpha)
{
    // The raw value includes the alpha byte, so a copy that became opaque black would fail here.
    EXPECT_EQ (TouchPalette::mixerPadBackground.getARGB(), 0x00000000u);
    EXPECT_EQ (TouchPalette::overlayFill.getARGB(), 0x00000000u);
    EXPECT_EQ (TouchPalette::knobRingValue, juce::Colour (195, 14, 46));
    EXPECT_EQ (TouchPalette::secondValueLabelText, juce::Colour (183, 28, 43));
    EXPECT_EQ (TouchPalette::scrollBar1, juce::Colour (30, 29, 30));
    EXPECT_EQ (TouchPalette::gradientStart, juce::Colour (232, 212, 41));
    EXPECT_EQ (TouchPalette::gradientEnd, juce::Colour (195, 0, 47));
    EXPECT_EQ (TouchPalette::barBackground, juce::Colour (72, 73, 75));
    EXPECT_EQ (TouchPalette::barOutline, juce::Colour (103, 103, 105));
    EXPECT_EQ (TouchPalette::barValue, juce::Colour (204, 17, 60));
}

TEST (FormatDecibels, Table)
{
    struct Case
    {
        float dB;
        bool fixed;
        const char* text;
    };
    // Values that round to zero lose their sign. Without fixed, 3 dB keeps two decimals and 12 dB
    // one; with fixed, -12.34 keeps both. The floor is inclusive: -96 reads as -INF, as does NaN,
    // while -95.9 is still a number.
    const Case cases[] = { { 0.004f, false, "0.00dB" },   { -0.004f, false, "0.00dB" },         { 3.0f, false, "+3.00dB" },
                           { -12.34f, false, "-12.3dB" }, { 6.02f, true, "+6.02dB" },           { -96.0f, false, "-INF dB" },
                           { -120.0f, false, "-INF dB" }, { std::nanf (""), false, "-INF dB" }, { 12.0f, false, "+12.0dB" },
                           { -95.9f, false, "-95.9dB" },  { -12.34f, true, "-12.34dB" } };

    for (const auto& c : cases)
        EXPECT_EQ (formatDecibels (c.dB, c.fixed), c.text) << c.dB;
}

TEST (ScaleLaws, ValueTexts)
{
    struct Case
    {
        int type;
        float x;
        const char* text;
    };
    // The attenuating law squares the value: 0.5 gives a gain of 0.25, or -12.04 dB. LinearDB
    // takes 0.5 as the gain itself. The fader's lowest position is still -70 dB, not -INF.
    const Case cases[] = {
        { TouchSliderTypes::SquareLaw, 1.0f, "+6.00dB" },
        { TouchSliderTypes::SquareLaw, 0.0f, "-INF dB" },
        { TouchSliderTypes::SquareLaw24dB, 1.0f, "+24.0dB" },
        { TouchSliderTypes::SquareLawAttenuating, 0.5f, "-12.0dB" },
        { TouchSliderTypes::LinearDB, 0.5f, "-6.02dB" },
        { faderLaw, 0.85f, "0.00dB" },
        { faderLaw, 0.5f, "-14.0dB" },
        { faderLaw, 0.3f, "-24.2dB" },
        { faderLaw, 0.0f, "-70.0dB" },
        { faderLaw, 1.0f, "+6.00dB" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (scaleValueText (c.type, c.x), c.text) << c.type << " at " << c.x;
}

// A host running in its user's locale (a comma as the decimal point) shows the same texts.
TEST (ScaleLaws, TextsAreTheSameInACommaLocale)
{
    testsupport::CommaLocale comma;
    // Without such a locale the texts would be formatted with a point anyway and the checks would
    // prove nothing.
    ASSERT_TRUE (comma.isActive()) << testsupport::CommaLocale::missing;
    EXPECT_EQ (formatDecibels (-12.34f, false), "-12.3dB");
    EXPECT_EQ (formatDecibels (3.0f, true), "+3.00dB");
    EXPECT_EQ (scaleValueText (TouchSliderTypes::LinearDB, 0.5f), "-6.02dB");
}

TEST (ScaleLaws, GainToDecibelsFloorsAtMinus100)
{
    // Zero and negative gains have no finite logarithm, and 1e-7 would be -140 dB; all three land
    // exactly on the floor.
    EXPECT_EQ (gainToDecibels (0.0f), -100.0f);
    EXPECT_EQ (gainToDecibels (-1.0f), -100.0f);
    EXPECT_EQ (gainToDecibels (1.0e-7f), -100.0f);
    EXPECT_NEAR (gainToDecibels (10.0f), 20.0f, 1.0e-5f);
}

TEST (FaderLaw, TableEndsAndKnownEntries)
{
    const auto& t = faderTable();
    EXPECT_NEAR (t[0], 0.00031623f, 1.0e-8f);
    EXPECT_NEAR (t[60], 0.31622776f, 1.0e-7f);
    EXPECT_EQ (t[85], 1.0f);
    EXPECT_FLOAT_EQ (t[100], 1.9952623f);
    // -63.373 dB at index 2, hand computed: 10^(-63.373 / 20)
    EXPECT_NEAR (t[2], 0.00067819f, 1.0e-8f);
    // The table must rise strictly, or a gain could belong to more than one position and have no
    // inverse.
    for (size_t i = 1; i < t.size(); ++i)
        EXPECT_GT (t[i], t[i - 1]) << i;
}

TEST (FaderLaw, GainInterpolatesBetweenEntriesAndClamps)
{
    EXPECT_EQ (faderLawGain (-1.0f), faderTable()[0]);
    EXPECT_EQ (faderLawGain (2.0f), faderTable()[100]);
    // Half way between -18 dB (index 40) and -17.6 dB (index 41), linear in gain.
    const auto expected = 0.5f * (0.12589254f + 0.13182567f);
    // The tolerance tells the two kinds of interpolation apart: linear in gain gives 0.128859,
    // while half way in decibels (-17.8 dB) would give 0.128825.
    EXPECT_NEAR (faderLawGain (0.405f), expected, 1.0e-6f);
}

TEST (FaderLaw, InverseIsThePositionOfAGain)
{
    EXPECT_FLOAT_EQ (faderLawInverse (1.0f), 0.85f);
    for (int i = 0; i <= 1000; ++i)
    {
        const auto x = (float) i / 1000.0f;
        EXPECT_NEAR (faderLawInverse (faderLawGain (x)), x, 2.0e-5f) << x;
    }
}

TEST (FaderLaw, InverseExtrapolatesOutsideTheTable)
{
    EXPECT_LT (faderLawInverse (0.0f), 0.0f);
    EXPECT_GT (faderLawInverse (4.0f), 1.0f);
    // Equal indices leave no interval to interpolate over, so the result is 40 / 100, although a
    // gain of 0.5 lies near entry 70.
    EXPECT_EQ (faderPositionForGain (0.5f, 40, 40), 0.4f);
}

TEST (DecibelsToValue, InvertsTheLaws)
{
    EXPECT_NEAR (decibelsToValue (TouchSliderTypes::SquareLaw, 6.0), 1.0, 1.0e-6);
    EXPECT_NEAR (decibelsToValue (TouchSliderTypes::SquareLaw, 0.0), 0.70794576, 1.0e-6);
    EXPECT_NEAR (decibelsToValue (TouchSliderTypes::SquareLaw24dB, 24.0), 1.0, 1.0e-5);
    EXPECT_NEAR (decibelsToValue (TouchSliderTypes::SquareLawAttenuating, -12.0412), 0.5, 1.0e-5);
    EXPECT_NEAR (decibelsToValue (faderLaw, 0.0), 0.85, 1.0e-6);
    EXPECT_LT (decibelsToValue (faderLaw, -200.0), 0.0);
    // -100 dB counts as no gain at all; taken as 10^-5 it would give about 0.0022.
    EXPECT_EQ (decibelsToValue (TouchSliderTypes::SquareLaw, -100.0), 0.0);
}

TEST (FrequencyScale, TwoHundredHertzAtTheTop)
{
    EXPECT_FLOAT_EQ (frequencyForValue (1.0f), 200.0f);
    EXPECT_NEAR (frequencyForValue (0.75f), 20.0f, 1.0e-4f);
}
