#pragma once

#include "touch/HWFocus.h"
#include "touch/SliderPainters.h"
#include "touch/SliderScaleLaws.h"
#include "touch/TouchGestures.h"
#include "touch/TouchTarget.h"
#include "touch/UIControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace TouchSliderTypes
{
enum PolarityTypes
{
    Unipolar = 0,
    Bipolar = 1
};

enum Directions
{
    vertical = 0,
    horizontal = 1,
    rotary = 2
};
} // namespace TouchSliderTypes

// The engine behind every touch slider, fader and knob: a ranged value that gestures, the
// encoder and typed digits change, drawn by a painter and shown as text in a label. A drag over
// the painter-mapped length covers the whole range; rotary controls follow the finger's angle;
// values snap to the fine step. Every press and every encoder step is bracketed by
// gestureChanged, so a bound element sees each edit as one gesture.
class TouchSliderBase : public RangedUIControl<double>, public juce::Component, public TouchHWFocusable, public TouchTargettable
{
public:
    TouchSliderBase (double minimum, double maximum, double displayMinimum, double displayMaximum, int scaleType, int polarity,
                     bool signedText);
    ~TouchSliderBase() override;

    Signal<void> focusGainedSignal;
    Signal<void> focusLostSignal;

    void valueChanged() override;

    virtual void setDisplayMinimum (double);
    virtual void setDisplayMaximum (double);
    virtual void setPolarity (int);
    virtual void setScaleType (int);
    virtual void setStep (double);
    virtual void setFineStep (double);
    virtual juce::String getValueText();
    virtual void setValueText (const juce::String&);
    virtual void setShowValueText (bool);
    virtual void setTextFormatter (std::function<juce::String (double)>);
    virtual void setDirection (int);
    virtual void handlePressed (const juce::MouseEvent&);
    virtual void handleReleased (const juce::MouseEvent&);
    virtual void handleTapped() {}
    virtual void handleDoubleTapped() {}
    virtual void handleLongPressed (bool) {}
    virtual void handleDragged (const TouchGesturesListener::DragInfo&);
    virtual int getDragLength();
    virtual int getDirection() { return direction; }
    virtual juce::Rectangle<int> getPainterArea();

    // Replaces (and deletes) the painter; no repaint.
    void setPainter (std::unique_ptr<SliderPainter>);
    SliderPainter* getPainter() const noexcept { return painter.get(); }

    // The minimum first, then the maximum, each announced and each pulling the value inside;
    // the value is set as from outside (no valueEdited).
    void setRangeBoundByBound (double newMinimum, double newMaximum);

    // (value - minimum) / (maximum - minimum), 1 for an empty range.
    double getProportion() const;
    // The value mapped into the display range (the Linear scale's shown number).
    double toDisplayed (double v) const;

    juce::Label& getValueLabel() noexcept { return valueLabel; }
    TouchGesturesProcessor& getGesturesProcessor() noexcept { return processor; }
    int getScaleType() const noexcept { return scaleType; }
    int getPolarity() const noexcept { return polarity; }
    double getDisplayMinimum() const noexcept { return displayMinimum; }
    double getDisplayMaximum() const noexcept { return displayMaximum; }
    double getStep() const noexcept { return step; }
    double getFineStep() const noexcept { return fineStep; }
    bool isShowingValueText() const noexcept { return showValueText; }
    bool isTyping() const noexcept { return typing; }
    const std::optional<double>& getResetValue() const noexcept { return resetValue; }
    void setResetValue (std::optional<double> v) { resetValue = v; }

    // Gestures from the processor that watches this component and from its touch target, if any.
    void pressed (const juce::MouseEvent& e) override { handlePressed (e); }
    void released (const juce::MouseEvent& e) override { handleReleased (e); }
    void tapped() override { handleTapped(); }
    void doubleTapped() override { handleDoubleTapped(); }
    void longPressed (bool inside) override { handleLongPressed (inside); }
    void dragged (const TouchGesturesListener::DragInfo& info) override { handleDragged (info); }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    void handleHWKey (int key) override;
    void hwEncoder (signed char steps, bool fine) override;

protected:
    // The fine step, or a tenth of the coarse step when none is set.
    double getEffectiveFineStep() const noexcept { return fineStep != 0.0 ? fineStep : step / 10.0; }
    void setValueFromAngle (juce::Point<int> position);
    bool isInCentreEllipse (juce::Point<int> position) const;
    void endTyping();
    double valueForTypedNumber (double typed) const;

    int scaleType;
    int polarity;
    double displayMinimum, displayMaximum;
    juce::Label valueLabel { "valueLabelObsolete", {} };
    TouchGesturesProcessor processor { this, 127 };
    juce::Point<int> pressPosition;
    bool signedText;
    bool typing = false;
    double step = 1.0;
    double fineStep = 0.0;
    float dragAccumulator = 0.0f;
    double dragStartValue = 0.0, lastDragValue = 0.0;
    bool dragStarted = false;
    bool showValueText = true;
    std::optional<double> resetValue;
    std::unique_ptr<SliderPainter> painter;
    int direction = TouchSliderTypes::vertical;
    std::function<juce::String (float)> textFormatter;

    JUCE_DECLARE_NON_COPYABLE (TouchSliderBase)
};
