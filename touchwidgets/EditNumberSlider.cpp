/*
 * Turns a text label into a number field in which drags, typed entries, Alt-clicks and setter
 * calls end in applyValue(). That step clamps the number to the range, stores it, rewrites the
 * text and then, if wanted, notifies the listeners. mouseDown() keeps the start value of a drag,
 * and mouseDrag() derives each new value from it until mouseUp() ends the drag. paint() adds the
 * plus and minus marks on top of the label.
 */
#include "touchwidgets/EditNumberSlider.h"

#include "touch/Fonts.h"
#include "touch/ImmediateValueSource.h"
#include "platform/NumberText.h"

namespace
{
constexpr int maxTypedCharacters = 6;
constexpr int markColumnFromRight = 8;
constexpr int markWidth = 6;
constexpr int maxMarkSize = 6;

// Caps the size at 6 and rounds down to even, so that a two-pixel bar can sit exactly in the
// middle: 5 gives 4, 9 gives 6.
int evenPart (int size)
{
    const int s = juce::jmin (size, maxMarkSize);
    return (s % 2 != 0) ? s - 1 : s;
}
} // namespace

EditNumberSlider::EditNumberSlider (const juce::String& name, int t) : juce::Label (name, {}), tag (t)
{
    getTextValue().referTo (ImmediateValueSource::make (getText()));
    zeroMatchText = "0.0";
    setText ("0", juce::dontSendNotification);
    setEditable (true, true, true);
    setFont (Fonts::getRobotoFontForStyleFlags (juce::Font::bold, 13.0f));
    updateCursor();
    setRepaintsOnMouseActivity (true);
    repaint();
}

EditNumberSlider::~EditNumberSlider() = default;

void EditNumberSlider::setRange (float newMinimum, float newMaximum, float newDragStep)
{
    minimum = newMinimum;
    maximum = newMaximum;
    dragStep = newDragStep;
    applyValue (value, false);
}

void EditNumberSlider::setValue (float newValue, juce::NotificationType notification)
{
    applyValue (newValue, notification != juce::dontSendNotification);
}

void EditNumberSlider::applyValue (float v, bool notify)
{
    v = juce::jmin (maximum, juce::jmax (minimum, v));
    // An unchanged value is not reported, but the text is still rewritten: with the value already
    // at a maximum of 100, typing 250 gives 100 again and the label must lose the typed digits.
    if (v == value)
        notify = false;

    value = v;
    updateText();

    if (notify)
        Notifier::notify (&EditNumberSliderListener::editNumberSliderValueChanged, this);
}

void EditNumberSlider::updateText()
{
    juce::String text (platform::formatString ("%.*f", decimals, (double) value));
    if (text == zeroMatchText)
        text = zeroText;
    setText (text, juce::dontSendNotification);
}

void EditNumberSlider::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    if (e.mods.isAltDown())
        applyValue (defaultValue, true);
    else
        juce::Label::mouseDown (e);

    // Read after the Alt reset, so that an Alt-drag starts from the default.
    dragStartValue = value;
    isDragging = true;
    e.source.enableUnboundedMouseMovement (true, false);
}

void EditNumberSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! isDragging)
        return;

    // Upward distance is negative, hence the minus: from 10 with a step of 0.5, 20 pixels up gives
    // 20.
    const float v = dragStartValue - (float) e.getDistanceFromDragStartY() * dragStep;
    applyValue (juce::jmin (maximum, juce::jmax (minimum, v)), true);
}

void EditNumberSlider::mouseUp (const juce::MouseEvent& e)
{
    // The base class opens the editor on a click, which must not follow an Alt-click.
    if (! e.mods.isAltDown())
        juce::Label::mouseUp (e);
    isDragging = false;
}

void EditNumberSlider::updateCursor()
{
    setMouseCursor (isEnabled() ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
}

void EditNumberSlider::enablementChanged()
{
    updateCursor();
    repaint();
}

void EditNumberSlider::resized()
{
    if (auto* editor = getCurrentTextEditor())
        editor->setBounds (getLocalBounds());
}

void EditNumberSlider::editorShown (juce::TextEditor* editor)
{
    editor->setInputRestrictions (maxTypedCharacters, decimals > 0 ? "-0123456789." : "-0123456789");
    editor->applyFontToAllText (getFont());
}

void EditNumberSlider::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // The base handler closes the editor, so its text has to be read first.
    const float typed = editor.getText().getFloatValue();
    juce::Label::textEditorReturnKeyPressed (editor);
    applyValue (typed, true);
}

EditNumberSlider::DragMarks EditNumberSlider::getDragMarks (juce::Rectangle<int> bounds)
{
    // In bounds 20 pixels high at y = 0, both halves are 9 and both marks 6: the stem fills rows 4
    // to 9, the plus bar 6 and 7, the minus bar 12 and 13.
    const int x = bounds.getRight() - markColumnFromRight;
    const int top = bounds.getY() + 1;
    const int inner = juce::jmax (bounds.getHeight() - 2, 0);
    const int h1 = inner / 2;
    const int h2 = inner - h1;
    const int mid = top + h1;
    const int s1 = evenPart (h1);
    const int s2 = evenPart (h2);

    DragMarks marks;
    marks.plusBar = { x, top + h1 - s1 + s1 / 2 - 1, markWidth, 2 };
    marks.plusStem = { x + 2, top + h1 - s1, 2, s1 };
    marks.minusBar = { x, mid + s2 / 2 - 1, markWidth, 2 };
    return marks;
}

void EditNumberSlider::paint (juce::Graphics& g)
{
    juce::Label::paint (g);

    if (isMouseOver (false) && isEnabled())
    {
        const auto marks = getDragMarks (getLocalBounds());
        g.setColour (hoverMarkColour.withAlpha (0.5f));
        g.fillRect (marks.plusBar);
        g.fillRect (marks.plusStem);
        g.fillRect (marks.minusBar);
    }
}
