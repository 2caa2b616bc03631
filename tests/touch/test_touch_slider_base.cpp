/*
 * Drives a slider by pointer drags, encoder steps and typed keys, then checks its value, the edits
 * it announces, the gesture brackets around them and the text in its label. The drag and encoder
 * tests go through SliderRig, which connects to the signals before any input arrives, so its two
 * vectors hold the full history of a test. A drag turns pixels into value by the control's length,
 * so bounds, steps and painter are set before the press. The later tests fix how a value becomes
 * text and how the label takes space from the painter.
 */
#include "touch/TouchSliderBase.h"

#include "touch/SliderTestUtilities.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
// Digits are sent as their own value, so the keys 1 and 2 type "12", and these two codes follow
// straight after 9.
constexpr int signKey = 10, enterKey = 11;

// A slider with its value edits and gesture brackets written down.
struct SliderRig
{
    // The display range is given the same limits as the value range, so a typed number is the
    // value itself. Tests that need the two to differ build their slider directly.
    SliderRig (double minimum, double maximum, int direction, int width, int height)
        : slider (minimum, maximum, minimum, maximum, TouchSliderTypes::Linear, TouchSliderTypes::Unipolar, true),
          pointer (slider.getGesturesProcessor(), slider)
    {
        slider.setDirection (direction);
        slider.setBounds (0, 0, width, height);
        // Both handlers capture this and write into the rig's vectors, so a rig has to stay where
        // it was constructed.
        slider.valueEdited.connect (&receiver, [this] (const double& v) { edits.push_back (v); });
        slider.gestureChanged.connect (&receiver, [this] (const bool& g) { gestures.push_back (g); });
    }

    // Members are constructed in this order, and pointer is built from slider, so slider has to
    // come first.
    TouchSliderBase slider;
    PointerDriver pointer;
    Trackable receiver;
    std::vector<double> edits;
    std::vector<bool> gestures;
};

void typeKeys (TouchSliderBase& slider, std::initializer_list<int> keys)
{
    for (auto k : keys)
        slider.handleHWKey (k);
}
} // namespace

// The value follows the distance from the press point: 25 of 200 pixels is 0.125 of the range, 50
// pixels is 0.25, and returning to x = 100 gives exactly 0 again. Adding up rounded moves could
// miss that start value.
TEST (TouchSliderBaseDrag, AQuarterOfTheLengthMovesAQuarterOfTheRangeAndBackRestores)
{
    SliderRig rig (0.0, 1.0, TouchSliderTypes::horizontal, 200, 40);
    rig.slider.setFineStep (0.001);

    rig.pointer.press ({ 100, 10 });
    rig.pointer.dragTo ({ 125, 10 });
    rig.pointer.dragTo ({ 150, 10 });
    EXPECT_DOUBLE_EQ (rig.slider.value.get(), 0.25);
    rig.pointer.dragTo ({ 100, 10 });
    EXPECT_DOUBLE_EQ (rig.slider.value.get(), 0.0);
    rig.pointer.release ({ 100, 10 });

    // One edit per drag move and none for the press or the release, which show up only as the
    // gesture's true and false.
    ASSERT_EQ (rig.edits.size(), 3u);
    EXPECT_DOUBLE_EQ (rig.edits[0], 0.125);
    EXPECT_DOUBLE_EQ (rig.edits[2], 0.0);
    EXPECT_EQ (rig.gestures, (std::vector<bool> { true, false }));
}

// Screen y grows downwards, so the sign is turned round: going from 80 to 60 in a height of 100
// adds 0.2.
TEST (TouchSliderBaseDrag, VerticalDragUpIncreases)
{
    SliderRig rig (0.0, 1.0, TouchSliderTypes::vertical, 40, 100);
    rig.slider.setFineStep (0.001);
    rig.pointer.press ({ 10, 80 });
    rig.pointer.dragTo ({ 10, 60 });
    EXPECT_DOUBLE_EQ (rig.slider.value.get(), 0.2);
    rig.pointer.dragTo ({ 10, 90 });
    EXPECT_DOUBLE_EQ (rig.slider.value.get(), 0.0); // below the start: clamped to the minimum
}

// The negative half tells truncation from rounding down: -0.37 is 3.7 steps of 0.1 below zero and
// has to become -0.3, where a floor would give -0.4. On the positive side both ways give 0.3.
TEST (TouchSliderBaseDrag, ValuesTruncateTowardsZeroOnTheFineStep)
{
    {
        SliderRig rig (0.0, 1.0, TouchSliderTypes::horizontal, 100, 20);
        rig.slider.setFineStep (0.1);
        rig.pointer.press ({ 50, 5 });
        rig.pointer.dragTo ({ 87, 5 }); // 0.37 of the range
        EXPECT_NEAR (rig.slider.value.get(), 0.3, 1e-12);
    }
    {
        SliderRig rig (-1.0, 0.0, TouchSliderTypes::horizontal, 100, 20);
        rig.slider.setFineStep (0.1);
        // Starts the drag at the maximum, which leaves room to move left. It has to come before
        // the press, as the drag counts from the value held then.
        rig.slider.value.set (0.0);
        rig.pointer.press ({ 50, 5 });
        rig.pointer.dragTo ({ 13, 5 }); // -0.37
        EXPECT_NEAR (rig.slider.value.get(), -0.3, 1e-12);
    }
}

TEST (TouchSliderBaseDrag, NoFineStepMeansATenthOfTheStepAndARotaryControlIgnoresDrags)
{
    SliderRig rig (0.0, 10.0, TouchSliderTypes::horizontal, 100, 20);
    rig.slider.setStep (1.0); // fine step 0.1
    rig.pointer.press ({ 50, 5 });
    rig.pointer.dragTo ({ 55, 5 }); // 5 % of a range of 10
    EXPECT_NEAR (rig.slider.value.get(), 0.5, 1e-9);
    // In doubles 0.6 / 0.1 comes out just below 6, so a bare truncation of the quotient would fall
    // back to 0.5. This move guards against losing a whole step that way.
    rig.pointer.dragTo ({ 56, 5 }); // 0.6, a multiple of the tenth of the step
    EXPECT_NEAR (rig.slider.value.get(), 0.6, 1e-9);
    rig.pointer.release ({ 56, 5 });

    rig.slider.setDirection (TouchSliderTypes::rotary);
    rig.pointer.press ({ 50, 5 });
    // Drops the edits of the horizontal drags above, so that the check sees only what the rotary
    // drag adds.
    rig.edits.clear();
    rig.pointer.dragTo ({ 90, 5 });
    EXPECT_TRUE (rig.edits.empty());
}

// The drag length is kept at 1 or more, so there is no division by zero. With a length of 1, a
// move of one pixel covers the whole range, and the value goes from 0 to 1.
TEST (TouchSliderBaseDrag, APainterThatMapsTheLengthToNothingStillGivesOnePixel)
{
    SliderRig rig (0.0, 1.0, TouchSliderTypes::horizontal, 200, 20);
    rig.slider.setPainter (std::make_unique<TouchSliderBarPainter> (false, false, 0.0f, TouchSliderBarPainter::defaultColours()));
    EXPECT_EQ (rig.slider.getDragLength(), 1);
    rig.slider.setFineStep (0.001);
    rig.pointer.press ({ 50, 5 });
    rig.pointer.dragTo ({ 51, 5 });
    EXPECT_DOUBLE_EQ (rig.slider.value.get(), 1.0);
}

// Both the value and the edit list are checked, because a move announced without effect would be
// wrong too.
TEST (TouchSliderBaseDrag, ADisabledSliderIgnoresDrags)
{
    SliderRig rig (0.0, 1.0, TouchSliderTypes::horizontal, 100, 20);
    rig.slider.setEnabled (false);
    rig.pointer.press ({ 50, 5 });
    rig.pointer.dragTo ({ 90, 5 });
    EXPECT_TRUE (rig.edits.empty());
    EXPECT_DOUBLE_EQ (rig.slider.value.get(), 0.0);
}

// The flag selects the fine step, here a tenth of the step of 1.0. Two fine steps lead from 0 to
// 0.1 and 0.2, while a coarse turn of 3 would reach 3.2 and is clamped to 1.
TEST (TouchSliderBaseEncoder, StepsAreBracketedAndStayInTheRange)
{
    SliderRig rig (0.0, 1.0, TouchSliderTypes::horizontal, 100, 20);
    rig.slider.setStep (1.0);
    rig.slider.hwEncoder (1, true);
    EXPECT_NEAR (rig.slider.value.get(), 0.1, 1e-12);
    rig.slider.hwStepUp (true);
    EXPECT_NEAR (rig.slider.value.get(), 0.2, 1e-12);
    rig.slider.hwEncoder (3, false);
    EXPECT_DOUBLE_EQ (rig.slider.value.get(), 1.0);
    rig.slider.hwStepDown (false);
    rig.slider.hwEncoder (-100, false);
    EXPECT_DOUBLE_EQ (rig.slider.value.get(), 0.0);

    // Five calls give five edits and five true/false pairs: an encoder call has no press or
    // release, so it opens and closes its own gesture, also when it ends at a limit.
    EXPECT_EQ (rig.edits.size(), 5u);
    EXPECT_EQ (rig.gestures, (std::vector<bool> { true, false, true, false, true, false, true, false, true, false }));
}

// Typing changes only the label and its colour; the value waits for enter. The edit list therefore
// holds 12 alone, without the 1 that was on the way to it.
TEST (TouchSliderBaseKeys, DigitsAndEnterSetTheTypedValueOnce)
{
    SliderRig rig (0.0, 100.0, TouchSliderTypes::horizontal, 100, 40);
    typeKeys (rig.slider, { 1, 2 });
    EXPECT_TRUE (rig.slider.isTyping());
    EXPECT_EQ (rig.slider.getValueLabel().getText(), "12");
    EXPECT_EQ (rig.slider.getValueLabel().findColour (juce::Label::textColourId), juce::Colour (183, 28, 43));

    rig.slider.handleHWKey (enterKey);
    EXPECT_FALSE (rig.slider.isTyping());
    EXPECT_DOUBLE_EQ (rig.slider.value.get(), 12.0);
    EXPECT_EQ (rig.edits, (std::vector<double> { 12.0 }));
    // After enter the label shows the formatted value again instead of the raw keys, and its
    // colour changes back.
    EXPECT_EQ (rig.slider.getValueLabel().getText(), "12.00");
    EXPECT_EQ (rig.slider.getValueLabel().findColour (juce::Label::textColourId), juce::Colour (93, 213, 167));
}

// The limit counts characters, not size, so a number far above the range can still be typed. It is
// brought into the range only on enter, here from 12345 to 100.
TEST (TouchSliderBaseKeys, TheDigitCountFollowsTheDisplayedMaximum)
{
    // "100.00" has six characters: five digits fit, a sixth does not.
    SliderRig rig (0.0, 100.0, TouchSliderTypes::horizontal, 100, 40);
    typeKeys (rig.slider, { 1, 2, 3, 4, 5, 6 });
    EXPECT_EQ (rig.slider.getValueLabel().getText(), "12345");
    rig.slider.handleHWKey (enterKey);
    EXPECT_DOUBLE_EQ (rig.slider.value.get(), 100.0); // clamped to the range
}

// The display range of -50 to 50 differs from the value range of 0 to 1, so a typed number has to
// be mapped back: the value 0.75 reads 25.00.
TEST (TouchSliderBaseKeys, SignAloneChangesNothingAndNegativeKeysAreIgnored)
{
    TouchSliderBase slider (0.0, 1.0, -50.0, 50.0, TouchSliderTypes::Linear, TouchSliderTypes::Bipolar, true);
    slider.setBounds (0, 0, 100, 40);
    slider.value.set (0.75);
    int edits = 0;
    Trackable receiver;
    slider.valueEdited.connect (&receiver, [&] (const double&) { ++edits; });

    slider.handleHWKey (-1);
    EXPECT_FALSE (slider.isTyping());
    slider.handleHWKey (signKey);
    EXPECT_EQ (slider.getValueLabel().getText(), "-");
    // A sign without digits is no number, so enter drops the entry: no edit is announced, and the
    // label returns to the text of the unchanged value.
    slider.handleHWKey (enterKey);
    EXPECT_EQ (edits, 0);
    EXPECT_DOUBLE_EQ (slider.value.get(), 0.75);
    EXPECT_EQ (slider.getValueLabel().getText(), "25.00");

    // -2, 5, enter: display -25 is value 0.25.
    typeKeys (slider, { signKey, 2, 5, enterKey });
    EXPECT_DOUBLE_EQ (slider.value.get(), 0.25);
    EXPECT_EQ (edits, 1);
}

// With a display minimum of 0 no negative number could be valid, so the sign does not even start
// an entry. A hidden label blocks digits as well, since the user could not see what is typed.
TEST (TouchSliderBaseKeys, SignNeedsANegativeDisplayMinimumAndDigitsAVisibleLabel)
{
    SliderRig rig (0.0, 100.0, TouchSliderTypes::horizontal, 100, 40);
    rig.slider.handleHWKey (signKey);
    EXPECT_FALSE (rig.slider.isTyping());

    rig.slider.getValueLabel().setVisible (false);
    rig.slider.handleHWKey (4);
    EXPECT_FALSE (rig.slider.isTyping());
}

TEST (TouchSliderBaseKeys, TypedDecibelsBelowTheFaderLawClampToTheMinimum)
{
    TouchSliderBase slider (0.0, 1.0, 0.0, 1.0, SliderScaleLaws::faderLaw, TouchSliderTypes::Unipolar, true);
    // Starts between the two limits, so that a value of 1 at the end can only come from the typed
    // entry.
    slider.value.set (0.5);
    typeKeys (slider, { 2, 0, 0 }); // "200", read as +200 dB: far above the table, clamped to 1
    slider.handleHWKey (enterKey);
    EXPECT_DOUBLE_EQ (slider.value.get(), 1.0);
}

TEST (TouchSliderBaseText, ValueTextByScaleType)
{
    struct Case
    {
        int scaleType;
        double displayMinimum, displayMaximum, value;
        bool signedText;
        const char* expected;
    };
    // The square law rows fit 40 * log10 (value): 0.5 gives about -12.04, shown as -12.0. Value 0
    // has no logarithm and gets a text of its own. The linear rows map through the display range,
    // -50 + 0.25 * 100 = -25, and lose the minus when signedText is false. An unknown scale type
    // gives "?" instead of failing.
    const Case cases[] = {
        { TouchSliderTypes::SquareLaw, 0, 1, 1.0, true, "+6.00dB" },
        { TouchSliderTypes::SquareLaw, 0, 1, 0.0, true, "-INF dB" },
        { TouchSliderTypes::SquareLawAttenuating, 0, 1, 0.5, true, "-12.0dB" },
        { SliderScaleLaws::faderLaw, 0, 1, 0.85, true, "0.00dB" },
        { TouchSliderTypes::Linear, -50, 50, 0.25, true, "-25.00" },
        { TouchSliderTypes::Linear, -50, 50, 0.25, false, "25.00" },
        { TouchSliderTypes::Linear, 0, 1, 0.5, true, "0.50" },
        { SliderScaleLaws::frequency, 0, 1, 1.0, true, "200.00 Hz" },
        { SliderScaleLaws::frequency, 0, 1, 0.5, true, "2.00 Hz" },
        { SliderScaleLaws::plain, 0, 1, 0.5, true, "0.5" },
        { 42, 0, 1, 0.5, true, "?" },
    };
    // The same in a host running in its user's locale, with a comma as the decimal point.
    for (const bool inCommaLocale : { false, true })
    {
        // Lives for one pass of the loop, so the comma locale is in place before the sliders of
        // that pass are built. The expected texts keep their decimal point in both passes.
        std::optional<testsupport::CommaLocale> comma;
        if (inCommaLocale)
        {
            comma.emplace();
            // Stops the test with a message when the locale can't be had; otherwise the second
            // pass would just repeat the first and prove nothing.
            ASSERT_TRUE (comma->isActive()) << testsupport::CommaLocale::missing;
        }
        for (const auto& c : cases)
        {
            TouchSliderBase slider (0.0, 1.0, c.displayMinimum, c.displayMaximum, c.scaleType, TouchSliderTypes::Unipolar, c.signedText);
            slider.value.set (0.125); // the label starts empty and follows changes only
            // No case uses 0.125, so this set is a real change for each of them, also for the 0.0
            // that the slider starts with.
            slider.value.set (c.value);
            EXPECT_EQ (slider.getValueText(), c.expected) << c.scaleType << " " << c.value << (inCommaLocale ? " (comma locale)" : "");
            EXPECT_EQ (slider.getValueLabel().getText(), c.expected);
        }
    }
}

// Setting a formatter rewrites the label at once, without waiting for a change of value. Switching
// the value text off leaves the last text standing, so 0.25 does not replace "f0.5".
TEST (TouchSliderBaseText, FrozenTextAndFormatters)
{
    TouchSliderBase slider (0.0, 1.0, 0.0, 1.0, TouchSliderTypes::Linear, TouchSliderTypes::Unipolar, true);
    slider.setTextFormatter ([] (double v) { return "f" + juce::String (v, 1); });
    EXPECT_EQ (slider.getValueLabel().getText(), "f0.0");
    slider.value.set (0.5);
    EXPECT_EQ (slider.getValueLabel().getText(), "f0.5");

    slider.setShowValueText (false);
    slider.value.set (0.25);
    EXPECT_EQ (slider.getValueLabel().getText(), "f0.5");
}

// The painter gets the height that the label leaves: 50 - 20 = 30. A label of 80 is taller than
// the control and gives 0, not -30, and a hidden label takes nothing.
TEST (TouchSliderBaseLayout, ProportionAndPainterArea)
{
    TouchSliderBase slider (2.0, 2.0, 0.0, 1.0, TouchSliderTypes::Linear, TouchSliderTypes::Unipolar, true);
    EXPECT_DOUBLE_EQ (slider.getProportion(), 1.0); // an empty range draws full
    slider.setBounds (0, 0, 60, 50);
    slider.getValueLabel().setBounds (0, 0, 60, 20);
    EXPECT_EQ (slider.getPainterArea(), juce::Rectangle<int> (0, 0, 60, 30));
    slider.getValueLabel().setBounds (0, 0, 60, 80);
    EXPECT_EQ (slider.getPainterArea(), juce::Rectangle<int> (0, 0, 60, 0));
    slider.getValueLabel().setVisible (false);
    EXPECT_EQ (slider.getPainterArea(), juce::Rectangle<int> (0, 0, 60, 50));
}
