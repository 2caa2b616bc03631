/*
 * Drives a numeric slider through its setters and through hand-made mouse events, then checks its
 * value, its text and what its listener was told. The fixture joins a slider, a listener that logs
 * values and a mouse helper, so a test can compare the whole sequence of notifications, including
 * those that must not come. The slider starts at 0, below its initial range of 1 to 100, and
 * several tests depend on that. The last test needs no slider and checks only the geometry of the
 * drag marks.
 */
#include "touchwidgets/EditNumberSlider.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct ValueLog : EditNumberSliderListener
{
    // Reads the value back from the slider, so the log also proves that the new value is in place
    // before listeners are called.
    void editNumberSliderValueChanged (EditNumberSlider* s) override { values.push_back (s->getValue()); }
    std::vector<float> values;
};

// Mouse events on the slider; the press point stays fixed so drags measure from it.
struct SliderMouse
{
    explicit SliderMouse (juce::Component& c) : component (c) {}

    juce::MouseEvent at (juce::Point<float> p, juce::ModifierKeys mods = {}, bool dragged = false) const
    {
        const auto now = juce::Time::getCurrentTime();
        // The press point is passed as the mouse-down position, whatever the current position is.
        // The handlers are called directly with these events, so no window or real pointer is
        // involved.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                                 &component, now, pressPoint, now, 1, dragged);
    }
    void press (juce::ModifierKeys mods = {}) { component.mouseDown (at (pressPoint, mods)); }
    void dragBy (float dy) { component.mouseDrag (at (pressPoint.translated (0.0f, dy), {}, true)); }
    void release (float dy = 0.0f, juce::ModifierKeys mods = {})
    {
        // Only the offset at release decides the dragged flag: letting go back at the press point
        // counts as not dragged, even after earlier moves.
        component.mouseUp (at (pressPoint.translated (0.0f, dy), mods, dy != 0.0f));
    }

    juce::Component& component;
    juce::Point<float> pressPoint { 20.0f, 30.0f };
};

struct EditNumberSliderFixture : ::testing::Test
{
    EditNumberSliderFixture()
    {
        slider.setBounds (0, 0, 60, 60);
        slider.addListener (&log);
    }
    // The log is declared after the slider and so is destroyed first; without this the slider
    // would be left holding a listener that is gone.
    ~EditNumberSliderFixture() override { slider.removeListener (&log); }

    EditNumberSlider slider { "slider", 3 };
    ValueLog log;
    SliderMouse mouse { slider };
};
} // namespace

TEST_F (EditNumberSliderFixture, StartsAtOneToHundredSoZeroClampsToOne)
{
    EXPECT_EQ (slider.getTag(), 3);
    EXPECT_EQ (slider.getText(), "0");
    // Zero is clamped to 1, which differs from the starting 0, so exactly one notification is due.
    slider.setValue (0.0f, juce::sendNotificationSync);
    EXPECT_EQ (slider.getValue(), 1.0f);
    EXPECT_EQ (slider.getText(), "1.0");
    EXPECT_EQ (log.values, std::vector<float> ({ 1.0f }));
}

TEST_F (EditNumberSliderFixture, TextIsFixedWithOneDecimalAndZeroShowsTheZeroText)
{
    slider.setRange (-100.0f, 100.0f, 1.0f);
    // The zero text depends on the formatted result and not on the number: 0.04 would read 0.0 and
    // becomes 0, while negative zero keeps its sign and stays -0.0. The tie -2.25 goes to the even
    // digit, -2.2.
    const std::vector<std::pair<float, juce::String>> cases { { 12.5f, "12.5" },   { 3.0f, "3.0" },    { 0.0f, "0" }, { -0.0f, "-0.0" },
                                                              { 12.345f, "12.3" }, { -2.25f, "-2.2" }, { 0.04f, "0" } };
    for (const auto& [v, text] : cases)
    {
        slider.setValue (v, juce::dontSendNotification);
        EXPECT_EQ (slider.getText(), text) << v;
    }
}

TEST_F (EditNumberSliderFixture, SameValueRewritesTextButTellsNobody)
{
    slider.setValue (5.0f, juce::sendNotificationSync);
    // Puts a wrong text in place, so that the next call can only restore it by writing the text
    // even though the value is unchanged.
    slider.setText ("stale", juce::dontSendNotification);
    slider.setValue (5.0f, juce::sendNotificationSync);
    EXPECT_EQ (slider.getText(), "5.0");
    EXPECT_EQ (log.values, std::vector<float> ({ 5.0f }));

    slider.setRange (0.0f, 4.0f, 0.5f); // clamps silently
    EXPECT_EQ (slider.getValue(), 4.0f);
    EXPECT_EQ (log.values.size(), 1u);
}

TEST_F (EditNumberSliderFixture, DragMovesByStepPerPixelFromThePressPoint)
{
    slider.setRange (0.0f, 100.0f, 0.5f);
    slider.setValue (20.0f, juce::dontSendNotification);

    mouse.press();
    EXPECT_TRUE (slider.isBeingDragged());
    // Up is positive: 10 px at 0.5 per pixel adds 5 to the 20 held at the press.
    mouse.dragBy (-10.0f);
    EXPECT_EQ (slider.getValue(), 25.0f);
    // Measured from the press again, 20 + 4 * 0.5 = 22; adding to the previous 25 would give 27.
    mouse.dragBy (-4.0f);
    EXPECT_EQ (slider.getValue(), 22.0f);
    mouse.dragBy (0.0f);
    EXPECT_EQ (slider.getValue(), 20.0f);
    // 20 - 100 is clamped to 0. The excess is not remembered, so returning to the press point
    // gives 20 again.
    mouse.dragBy (200.0f);
    EXPECT_EQ (slider.getValue(), 0.0f);
    mouse.dragBy (0.0f);
    mouse.release (0.0f);
    EXPECT_FALSE (slider.isBeingDragged());
    // One entry per change, in order, and none for the release.
    EXPECT_EQ (log.values, std::vector<float> ({ 25.0f, 22.0f, 20.0f, 0.0f, 20.0f }));
}

TEST_F (EditNumberSliderFixture, AltClickRestoresTheClampedDefaultAndOpensNoEditor)
{
    slider.setRange (1.0f, 10.0f, 1.0f);
    slider.setValue (7.0f, juce::dontSendNotification);

    mouse.press (juce::ModifierKeys::altModifier);
    EXPECT_EQ (slider.getValue(), 1.0f);
    mouse.dragBy (-3.0f); // the drag starts from the default
    // 1 + 3 = 4; a drag that still started from the old value 7 would end at 10.
    EXPECT_EQ (slider.getValue(), 4.0f);
    mouse.release (-3.0f, juce::ModifierKeys::altModifier);
    EXPECT_FALSE (slider.isBeingEdited());
    EXPECT_EQ (log.values, std::vector<float> ({ 1.0f, 4.0f }));
}

TEST_F (EditNumberSliderFixture, DisabledIgnoresPressesAndShowsTheArrow)
{
    slider.setEnabled (false);
    EXPECT_EQ (slider.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    mouse.press (juce::ModifierKeys::altModifier);
    mouse.dragBy (-10.0f);
    EXPECT_FALSE (slider.isBeingDragged());
    // The untouched 0 lies outside the range of 1 to 100, so an accepted alt-press or drag would
    // show up as a value of at least 1.
    EXPECT_EQ (slider.getValue(), 0.0f);
    EXPECT_TRUE (log.values.empty());

    slider.setEnabled (true);
    EXPECT_EQ (slider.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
}

TEST (EditNumberSliderMarks, PlusAboveMinusAtTheRightEdge)
{
    // 100 x 20: inner span 18 from y 1, halves 9 and 9, marks of size 8 cut to 6.
    auto m = EditNumberSlider::getDragMarks ({ 0, 0, 100, 20 });
    // The halves meet at y = 10 and the two bars lie 2 px either side of it, at 6 to 8 and 12 to
    // 14. The stem is centred on the plus bar.
    EXPECT_EQ (m.plusBar, juce::Rectangle<int> (92, 6, 6, 2));
    EXPECT_EQ (m.plusStem, juce::Rectangle<int> (94, 4, 2, 6));
    EXPECT_EQ (m.minusBar, juce::Rectangle<int> (92, 12, 6, 2));

    // Height 9: inner 7, halves 3 and 4, odd 3 becomes 2.
    m = EditNumberSlider::getDragMarks ({ 0, 0, 10, 9 });
    // Only the stem shrinks with the height. The bars keep their width of 6, so the stem now lies
    // inside the plus bar.
    EXPECT_EQ (m.plusStem, juce::Rectangle<int> (4, 2, 2, 2));
    EXPECT_EQ (m.plusBar, juce::Rectangle<int> (2, 2, 6, 2));
    EXPECT_EQ (m.minusBar, juce::Rectangle<int> (2, 5, 6, 2));
}
