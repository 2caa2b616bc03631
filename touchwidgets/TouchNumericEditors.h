#pragma once

#include "touch/Fonts.h"
#include "touch/HWFocus.h"
#include "touch/TouchButtons.h"
#include "touch/TouchGestures.h"
#include "touch/TouchTarget.h"
#include "touch/UIControl.h"
#include "touchwidgets/NumericEntryModel.h"
#include "touchwidgets/TouchNumericKeyboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A touch control showing one number that steps, drags and answers the hardware keys and
// encoder. Instantiated for float and int; the second argument is always 0.
template <typename T, int Variant = 0>
class TouchNumericEditorBase : public RangedUIControl<T>, public juce::Component, public TouchHWFocusable, public TouchTargettable
{
public:
    using DragInfo = TouchGesturesListener::DragInfo;

    TouchNumericEditorBase (T minimum, T maximum);
    ~TouchNumericEditorBase() override;

    // Sets the value label's text; called whenever the value changes.
    void valueChanged() override;
    void rangeChanged (T, T) override { valueChanged(); }

    virtual void setCoarseIncrement (T increment) { coarseIncrement = increment; }
    virtual void setFineIncrement (T increment) { fineIncrement = increment; }
    // Moves the value by whole increments, clamped to the range, as a user edit.
    virtual void step (int steps, bool fine);
    // Negates the value as a user edit, only when the range spans zero.
    virtual void toggleSign();
    virtual void handleReleased();
    virtual void handleTapped() {}
    virtual void handleDoubleTapped() {}
    virtual void handleLongPressed (bool /*inside*/) {}
    virtual void handleDragged (const DragInfo&) {}

    // The text the value label shows for a value.
    juce::String getValueText (T v) const;
    // v moved by steps increments and clamped to the range.
    T getSteppedValue (T v, int steps, bool fine) const;

    // Gestures from the editor's own processor and from its touch target, if any.
    void released (const juce::MouseEvent&) override { handleReleased(); }
    void tapped() override { handleTapped(); }
    void doubleTapped() override { handleDoubleTapped(); }
    void longPressed (bool inside) override { handleLongPressed (inside); }
    void dragged (const DragInfo& d) override { handleDragged (d); }

    void hwEncoder (signed char steps, bool fine) override;

    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    Signal<> gainedFocus;
    Signal<> lostFocus;
    int decimalPlaces;
    T coarseIncrement;
    T fineIncrement;
    juce::Label valueLabel { "valueLabel" };
    juce::String unitSuffix, zeroText, minimumText, maximumText;
    TouchGesturesProcessor processor;

protected:
    // The receiver of the editor's own connections.
    Trackable* receiver() { return static_cast<TypedSignalListener<void>*> (this); }
    // Focus can only go to a component on screen.
    void grabFocusIfShowing()
    {
        if (isShowing())
            grabKeyboardFocus();
    }
    // start + range x proportion, as the drags compute it for this value type.
    T dragValue (T start, float proportion) const;

    bool dragStarted = false;
    float dragProportion = 0.0f;
    T dragStartValue {};
    int pendingEncoderSteps = 0;
};

// The caption over a numeric field's value: the share of the field's height each takes, their
// nominal text sizes and their justifications; pages may change them before the field is laid out.
struct NumericFieldCaptionStyle
{
    float headerHeightProportion = 0.268f;
    float valueHeightProportion = 0.547f;
    float headerFontHeight = Fonts::captionSize;
    float valueFontHeight = Fonts::valueSize;
    int headerJustification = juce::Justification::left;
    int valueJustification = juce::Justification::left;

    // Sets both labels' text heights and justifications.
    void applyTo (juce::Label& header, juce::Label& value) const;
};

// The editor with a header, − and + buttons and drag editing; touch targets in front of it or
// its buttons act as the editor.
template <typename T, int Variant = 0>
class TouchNumericEditorSimpleOverlay : public TouchNumericEditorBase<T, Variant>, public NumericFieldCaptionStyle
{
public:
    using Base = TouchNumericEditorBase<T, Variant>;
    using DragInfo = typename Base::DragInfo;

    TouchNumericEditorSimpleOverlay (T minimum, T maximum, juce::String headerText);
    ~TouchNumericEditorSimpleOverlay() override;

    void handleDoubleTapped() override { openRequested.emit(); }
    void handleLongPressed (bool inside) override
    {
        if (inside)
            openRequested.emit();
    }
    void handleDragged (const DragInfo&) override;
    void handleHWKey (int key) override;

    // Only a long press that ends inside counts.
    void longPressed (bool inside) override
    {
        if (inside)
            this->handleLongPressed (true);
    }
    void touchTargetChanged() override;

    void paint (juce::Graphics&) override;
    void focusLost (juce::Component::FocusChangeType) override;
    void resized() override;

    Signal<void, LockingPolicies::RecursiveMutexLocking> editingFinished;
    Signal<void, LockingPolicies::RecursiveMutexLocking> openRequested;
    Signal<unsigned int, LockingPolicies::RecursiveMutexLocking> digitKeyPressed;
    TouchDrawableButton minusButton;
    TouchDrawableButton plusButton;
    float dragSensitivity = 0.5f;
    juce::Label headerLabel { "headerLabel" };
};

// The large editor of full-page overlays: a big display, − and +, and a keypad. Typed digits go
// into an entry shown instead of the value and change it only when committed ("APPLY", "DO IT"
// or the hardware enter key).
template <typename T, int Variant = 0>
class TouchNumericEditorAdvancedOverlay : public TouchNumericEditorSimpleOverlay<T, Variant>
{
public:
    using Simple = TouchNumericEditorSimpleOverlay<T, Variant>;
    using DragInfo = typename Simple::DragInfo;

    TouchNumericEditorAdvancedOverlay (T minimum, T maximum, juce::String headerText);
    ~TouchNumericEditorAdvancedOverlay() override;

    void rangeChanged (T minimum, T maximum) override;
    void step (int steps, bool fine) override;
    void toggleSign() override;
    void handleReleased() override;
    void handleDoubleTapped() override {}
    void handleLongPressed (bool) override {}
    void handleDragged (const DragInfo&) override;
    void handleHWKey (int key) override;
    void resized() override;

    // Takes the typed number as the value (a user edit) and leaves entry mode; nothing outside
    // entry mode.
    void commit();
    // The entry as a number, for stepping and dragging: "INF" reads as -96.
    T readEntryValue (bool forDragStart) const;
    // Shows x, clamped to the range, as the entry.
    void setEntryValue (T x);

    Signal<void, LockingPolicies::RecursiveMutexLocking> done;
    TouchNumericKeyboard keyboard;
    Property<bool, LockingPolicies::RecursiveMutexLocking> entryMode { false };
    juce::Label entryLabel { "lblNumericEntryValue" };
    NumericEntryModel entryModel;

private:
    void configureEntryModel();
    void entryModeChanged (bool);
    void scale (bool doubling);
    T entryNumber() const;

    float entryDragProportion = 0.0f;
    bool entryDragStarted = false;
    T entryDragStartValue {};
};
