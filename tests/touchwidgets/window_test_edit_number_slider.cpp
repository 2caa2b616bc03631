/*
 * Checks typing into a number slider that sits in a real window. A click opens its text editor,
 * the editor filters what is inserted, and Return applies the text to the value and to the label.
 */
#include "touchwidgets/EditNumberSlider.h"

#include "touch/WindowTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
// The position equals the press position and the drag flag is false, so the slider takes it as a
// plain click.
juce::MouseEvent clickOn (juce::Component& c)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> p (10.0f, 10.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1,
                             false);
}

struct EditNumberSliderInWindow : ::testing::Test
{
    EditNumberSliderInWindow()
    {
        slider.setBounds (10, 10, 80, 24);
        window.addAndMakeVisible (slider);
    }
    ~EditNumberSliderInWindow() override { window.removeAllChildren(); }

    TestWindow window { 200, 100 };
    EditNumberSlider slider { "slider", 0 };
};
} // namespace

TEST_F (EditNumberSliderInWindow, TypedTextIsRestrictedAndAppliedOnReturn)
{
    slider.setRange (-50.0f, 50.0f, 1.0f);
    slider.mouseDown (clickOn (slider));
    slider.mouseUp (clickOn (slider)); // a click without a drag opens the editor
    auto* editor = slider.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);

    editor->setText ({});
    editor->insertTextAtCaret ("12.345");
    editor->insertTextAtCaret ("6");
    EXPECT_EQ (editor->getText(), "12.345");
    slider.textEditorReturnKeyPressed (*editor);
    // The label shows one decimal while the value keeps 12.345, so the shown text must not be used
    // as the value.
    EXPECT_EQ (slider.getText(), "12.3");
    EXPECT_NEAR (slider.getValue(), 12.345f, 1e-5f);

    slider.showEditor();
    // The editor is fetched again because the pointer from the first edit does not outlive that
    // edit.
    editor = slider.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText ({});
    editor->insertTextAtCaret ("a-b");
    // Letters are dropped and the minus sign stays. A lone "-" has no digits and is applied as 0,
    // replacing 12.345.
    EXPECT_EQ (editor->getText(), "-");
    slider.textEditorReturnKeyPressed (*editor);
    EXPECT_EQ (slider.getValue(), 0.0f);
    EXPECT_EQ (slider.getText(), "0");
}
