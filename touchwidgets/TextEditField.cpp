/*
 * Runs a one-line text box in which on-screen, computer and hardware keys lead to the same few
 * steps: insertCharacter(), deleteBackwardsStep() and commit(). The constructor connects the
 * on-screen keyboard's signals to them, while keyPressed() and handleHWKey() translate the other
 * two sources. Committing only emits the current text and leaves the field as it is.
 */
#include "touchwidgets/TextEditField.h"

#include "touch/Fonts.h"
#include "touch/ImagePlacement.h"
#include "touch/TouchPalette.h"
#include "touchwidgets/TouchWidgetImages.h"

namespace
{
const juce::Colour& textColour = TouchPalette::textFieldText;
const juce::Colour& lightColour = TouchPalette::textFieldHighlightedText;

// Tab, Escape and the like have a text character too, but never belong in a name.
bool isControlCharacter (juce::juce_wchar c) { return c < 0x20 || c == 0x7f; }
} // namespace

TextEditField::TextEditField (TouchKeyboard* k) : juce::TextEditor (juce::String(), 0), keyboard (k)
{
    clearButton = std::make_unique<TouchDrawableButton> ("clearButton", TouchWidgetImages::getClearButton(), centredNoResize,
                                                         [this] { setText (juce::String(), true); });
    clearButton->setDrawableColour (TouchDrawableButtonBase::offPrimary, lightColour);
    clearButton->setDrawableColour (TouchDrawableButtonBase::onPrimary, textColour.brighter (0.75f));
    // A click on the button must not take the focus away from the field, since losing it emits
    // editorFocusLost.
    clearButton->setWantsKeyboardFocus (false);
    addAndMakeVisible (*clearButton);

    setColour (juce::TextEditor::textColourId, textColour);
    setColour (juce::TextEditor::highlightedTextColourId, lightColour);
    setColour (juce::TextEditor::highlightColourId, textColour);

    if (keyboard != nullptr)
    {
        keyboard->characterEntered.connect (receiver(), [this] (const juce::juce_wchar& c) { insertCharacter (c); });
        keyboard->deletePressed.connect (receiver(), [this] { deleteBackwardsStep(); });
        keyboard->doItPressed.connect (receiver(), [this] { commit(); });
    }
}

TextEditField::~TextEditField() = default;

void TextEditField::insertCharacter (juce::juce_wchar c)
{
    insertTextAtCaret (c != 0 ? juce::String::charToString (c) : juce::String());
    // Typing on screen may have moved the focus elsewhere, so it is taken back. JUCE asserts when
    // a component that is not showing asks for it.
    if (isShowing())
        grabKeyboardFocus();
}

void TextEditField::commit() { textCommitted.emit (getText()); }

void TextEditField::deleteBackwardsStep()
{
    deleteBackwards (false);
    if (isShowing())
        grabKeyboardFocus();
}

bool TextEditField::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::returnKey)
        commit();
    else if (key.getKeyCode() == juce::KeyPress::backspaceKey)
        deleteBackwardsStep();
    else
    {
        const auto c = key.getTextCharacter();
        // A control character is passed as 0, so Escape adds nothing but still removes a
        // selection.
        insertCharacter (isControlCharacter (c) ? 0 : c);
    }
    // Each key counts as used, even one that did nothing, so it does not travel on to parent
    // components and their shortcuts.
    return true;
}

bool TextEditField::keyStateChanged (bool) { return true; }

void TextEditField::handleHWKey (int key)
{
    // Without this test a negative key would pass the check below: -1 would insert the character
    // before '0'.
    if (key < 0)
        return;
    if (key <= 9)
        insertCharacter ((juce::juce_wchar) ('0' + key));
    else if (key == HWFocusable::enterKey)
        commit();
}

void TextEditField::visibilityChanged()
{
    juce::TextEditor::visibilityChanged();
    // With everything selected, the first character typed replaces the old text.
    selectAll();
}

// While disabled, the field lets clicks through to whatever lies behind it.
bool TextEditField::hitTest (int x, int y) { return isEnabled() && juce::Component::hitTest (x, y); }

void TextEditField::enablementChanged()
{
    juce::TextEditor::enablementChanged();
    const auto enabled = isEnabled();
    setAlpha (enabled ? 1.0f : TouchPalette::disabledAlpha);
    if (enabled)
        for (auto* child : getChildren())
            child->setEnabled (true);
}

void TextEditField::focusGained (FocusChangeType cause)
{
    juce::TextEditor::focusGained (cause);
    grabHWFocus();
    repaint();
}

void TextEditField::focusLost (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
    repaint();
    editorFocusLost.emit();
}

void TextEditField::resized()
{
    const int W = getWidth(), H = getHeight();
    clearButton->setBounds (W - H, 0, H, H);

    auto font = Fonts::getTitilliumFont (Fonts::light, 10.0f);
    font.setHeight (57.8f);
    setFont (font);
    // setFont() affects only text inserted later, so text already in the field needs this call
    // too.
    applyFontToAllText (font, true);
    // The indents follow the size: a field of 400 by 100 gets 8 on the left and 22 at the top.
    setIndents (2 * W / 100, 11 * H / 50);
    juce::TextEditor::resized();
}
