#pragma once

#include "touch/HWFocus.h"
#include "touch/TouchButtons.h"
#include "touchwidgets/TouchKeyboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The one-line text box of the rename overlay, fed by an on-screen keyboard and the computer
// keyboard, with a clear button at its right end. It reports the finished text and the loss of
// focus; its owner decides what they mean.
class TextEditField : public juce::TextEditor, public HWFocusable, public TypedSignalListener<void>
{
public:
    // The keyboard must outlive the field.
    explicit TextEditField (TouchKeyboard* keyboard);
    ~TextEditField() override;

    // Inserts at the caret through the input filter, replacing a selection; 0 inserts nothing
    // (but still replaces a selection).
    void insertCharacter (juce::juce_wchar c);
    void commit();

    void visibilityChanged() override;
    bool hitTest (int x, int y) override;
    void enablementChanged() override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void resized() override;

    void handleHWKey (int key) override;

    TouchDrawableButton& getClearButton() noexcept { return *clearButton; }

    Signal<> editorFocusLost;
    Signal<juce::String> textCommitted;

private:
    void deleteBackwardsStep();
    Trackable* receiver() { return static_cast<TypedSignalListener<void>*> (this); }

    std::unique_ptr<TouchDrawableButton> clearButton;
    TouchKeyboard* keyboard;
};
