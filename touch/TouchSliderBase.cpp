/*
 * Implements a slider whose value changes through linear drags, a rotary angle, typed keys or
 * encoder steps, all of which end in setValueAsEdited. mouseDown stores the position that
 * handlePressed uses; after that handleDragged serves the horizontal and vertical directions and
 * mouseDrag the rotary one. scaleType decides both how the value is written in the label and how a
 * typed number is turned back into a value. While typing is set, the label holds the unfinished
 * entry instead of the value's text.
 */
#include "touch/TouchSliderBase.h"

#include "touch/Fonts.h"
#include "touch/SliderScaleLaws.h"
#include "touch/TouchPalette.h"
#include "platform/NumberText.h"

#include <cmath>

namespace
{
// Keys 0 to 9 carry their digit as the key code, which handleHWKey appends to the text as it is.
constexpr int digitKeyLast = 9;
constexpr int signKey = 10;

// Rotary controls sweep 312 degrees with the gap at the bottom.
constexpr float rotaryHalfSweep = 156.0f;
constexpr float radiansToDegrees = 57.2957763671875f;
} // namespace

TouchSliderBase::TouchSliderBase (double min, double max, double dispMin, double dispMax, int scale, int pol, bool signedTextIn)
    : RangedUIControl<double> (min, min, max), scaleType (scale), polarity (pol), displayMinimum (dispMin), displayMaximum (dispMax),
      signedText (signedTextIn)
{
    valueLabel.setColour (juce::Label::textColourId, TouchPalette::valueLabelText);
    valueLabel.setFont (Fonts::getTitilliumFont (Fonts::thin, 10.0f));
    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (valueLabel);

    processor.addListener (static_cast<TouchGesturesListener*> (this), true);
    setWantsKeyboardFocus (true);
}

TouchSliderBase::~TouchSliderBase() = default;

void TouchSliderBase::valueChanged()
{
    // A formatter takes precedence over the scale's own text. With showValueText off the label is
    // left alone, so a text given to setValueText stays.
    if (showValueText)
        valueLabel.setText (textFormatter ? textFormatter ((float) value.get()) : getValueText(), juce::dontSendNotification);
    repaint();
}

// This setter, like those for the display maximum and the scale type, only stores; the label keeps
// its old text until valueChanged runs.
void TouchSliderBase::setDisplayMinimum (double v) { displayMinimum = v; }
void TouchSliderBase::setDisplayMaximum (double v) { displayMaximum = v; }

void TouchSliderBase::setPolarity (int p)
{
    polarity = p;
    repaint();
}

void TouchSliderBase::setScaleType (int s) { scaleType = s; }
void TouchSliderBase::setStep (double s) { step = s; }
void TouchSliderBase::setFineStep (double s) { fineStep = s; }

double TouchSliderBase::toDisplayed (double v) const
{
    if (minimum == displayMinimum && maximum == displayMaximum)
        return v;
    // Maps the value range linearly onto the display range: with 0 to 1 shown as -50 to 50, 0.75
    // becomes 25. An empty value range gives displayMaximum instead of dividing by zero.
    if (maximum != minimum)
        return displayMinimum + (v - minimum) / (maximum - minimum) * (displayMaximum - displayMinimum);
    return displayMaximum;
}

juce::String TouchSliderBase::getValueText()
{
    const auto v = value.get();
    switch (scaleType)
    {
        case TouchSliderTypes::SquareLaw:
        case TouchSliderTypes::SquareLaw24dB:
        case TouchSliderTypes::SquareLawAttenuating:
        case TouchSliderTypes::LinearDB:
        case SliderScaleLaws::faderLaw: return SliderScaleLaws::scaleValueText (scaleType, (float) v);
        case TouchSliderTypes::Linear:
        {
            auto d = toDisplayed (v);
            // Without signedText the sign is dropped, so -25 is shown as 25.00.
            if (d < 0.0 && ! signedText)
                d = -d;
            return juce::String (platform::formatString ("%3.2f", d));
        }
        // A value of 1 reads 200 Hz and each 0.25 is a factor of ten, so 0.75 reads 20 Hz and 1.5
        // reads 20000 Hz.
        case SliderScaleLaws::frequency: return juce::String (platform::formatString ("%.2f Hz", 200.0 * std::pow (10.0, 4.0 * (v - 1.0))));
        case SliderScaleLaws::plain: return juce::String (platform::formatString ("%g", v));
        default: return "?";
    }
}

void TouchSliderBase::setValueText (const juce::String& text)
{
    valueLabel.setText (text, juce::dontSendNotification);
    repaint();
}

void TouchSliderBase::setShowValueText (bool show) { showValueText = show; }

void TouchSliderBase::setTextFormatter (std::function<juce::String (double)> formatter)
{
    // An empty function is stored as null and not wrapped, because the wrapper would test as set
    // in valueChanged and then throw when called.
    if (formatter)
        textFormatter = [f = std::move (formatter)] (float v) { return f (v); };
    else
        textFormatter = nullptr;
    valueChanged();
}

void TouchSliderBase::setDirection (int d) { direction = d; }

void TouchSliderBase::setPainter (std::unique_ptr<SliderPainter> p) { painter = std::move (p); }

double TouchSliderBase::getProportion() const
{
    // An empty range counts as full, which matches toDisplayed and avoids a division by zero.
    if (maximum == minimum)
        return 1.0;
    return (value.get() - minimum) / (maximum - minimum);
}

int TouchSliderBase::getDragLength()
{
    auto length = direction == TouchSliderTypes::horizontal ? getWidth() : getHeight();
    if (painter != nullptr)
        length = painter->mapDragLength (length);
    // A painter that maps to nothing (or less) must not reverse or stop the drag.
    return juce::jmax (1, length);
}

juce::Rectangle<int> TouchSliderBase::getPainterArea()
{
    auto area = getLocalBounds();
    // The label's height comes off the bottom; the lower limit of 0 covers a label taller than the
    // control.
    if (valueLabel.isVisible())
        area.setHeight (juce::jmax (0, area.getHeight() - valueLabel.getHeight()));
    return area;
}

void TouchSliderBase::setRangeBoundByBound (double newMinimum, double newMaximum)
{
    // The bounds change one at a time, each with its own rangeChanged and clamp. Going from 0..1
    // to 2..3 reports 2..1 before 2..3, so the receiver must cope with a minimum above the
    // maximum. The clamps use value.set, not the edit path that user input takes.
    minimum = newMinimum;
    rangeChanged (minimum, maximum);
    if (value.get() < minimum)
        value.set (constrain (minimum));

    maximum = newMaximum;
    rangeChanged (minimum, maximum);
    if (value.get() > maximum)
        value.set (constrain (maximum));
}

//==============================================================================
bool TouchSliderBase::isInCentreEllipse (juce::Point<int> p) const
{
    // The ellipse spans the middle half of each dimension, 25 to 75 in a control of 100 by 100.
    // Rotary touches inside it are ignored, since near the centre a tiny move would swing the
    // angle widely.
    juce::Path ellipse;
    ellipse.addEllipse ((float) getWidth() / 4.0f, (float) getHeight() / 4.0f, (float) getWidth() / 2.0f, (float) getHeight() / 2.0f);
    return ellipse.contains (p.toFloat(), 1.0f);
}

void TouchSliderBase::setValueFromAngle (juce::Point<int> p)
{
    const auto dx = (float) (p.x - getWidth() / 2);
    const auto dy = (float) (p.y - getHeight() / 2);
    // Passing dx first and -dy second puts 0 degrees straight up, with positive angles clockwise.
    // Straight down comes out as 180 and is folded to -180, so it gives the minimum.
    auto theta = std::atan2 (dx, -dy) * radiansToDegrees;
    if (theta >= 180.0f)
        theta -= 360.0f;

    double v;
    // The gap is split at the bottom: its left half gives the minimum and its right half the
    // maximum. In between, straight up gives (0 + 156) / 312, the middle of the range, and 78
    // degrees gives three quarters.
    if (theta <= -rotaryHalfSweep)
        v = minimum;
    else if (theta >= rotaryHalfSweep)
        v = maximum;
    else
        v = minimum + (maximum - minimum) * (theta + rotaryHalfSweep) / (2.0f * rotaryHalfSweep);

    setValueAsEdited (v);
}

void TouchSliderBase::handlePressed (const juce::MouseEvent&)
{
    gestureChanged.set (true);
    dragStarted = false;
    dragAccumulator = 0.0f;

    // Reads the position saved by mouseDown, which therefore has to run before this handler.
    if (direction == TouchSliderTypes::rotary && ! isInCentreEllipse (pressPosition))
        setValueFromAngle (pressPosition);
}

void TouchSliderBase::handleReleased (const juce::MouseEvent&)
{
    gestureChanged.set (false);
    dragStarted = false;
    dragAccumulator = 0.0f;
}

void TouchSliderBase::handleDragged (const TouchGesturesListener::DragInfo& info)
{
    if (! isEnabled())
        return;

    // Only a component on the screen can take the focus.
    if (! hasKeyboardFocus (true) && isShowing())
        grabKeyboardFocus();

    // The start value is taken at the first drag event, and later targets are computed from it and
    // not from the quantised value, so slow moves smaller than a fine step still add up.
    if (! dragStarted)
    {
        dragStartValue = lastDragValue = value.get();
        dragStarted = true;
    }

    float delta;
    // Screen y grows downwards, so it is negated to make an upward drag raise the value. Other
    // directions stop here.
    if (direction == TouchSliderTypes::horizontal)
        delta = (float) info.deltaX;
    else if (direction == TouchSliderTypes::vertical)
        delta = (float) -info.deltaY;
    else
        return;

    // With a range of 0 to 10, a drag length of 200 and a start value of 2, moving 30 pixels gives
    // 0.15 * 10 + 2 = 3.5. A fine step of 1 then cuts that to 3.
    dragAccumulator += delta / (float) getDragLength();

    const auto q = getEffectiveFineStep();
    auto target = ((maximum - minimum) * dragAccumulator + dragStartValue);
    // Truncation goes towards zero, so -3.5 becomes -3. A fine step of 0 or less leaves the target
    // unquantised.
    if (q > 0.0)
        target = std::trunc (target / q) * q;

    // Compared with the last target, so movement within one fine step sends no further edit.
    if (target != lastDragValue)
    {
        lastDragValue = target;
        setValueAsEdited (target);
    }

    repaint();
}

void TouchSliderBase::mouseDown (const juce::MouseEvent& e) { pressPosition = e.getPosition(); }

void TouchSliderBase::mouseDrag (const juce::MouseEvent& e)
{
    if (direction == TouchSliderTypes::rotary && ! isInCentreEllipse (e.getPosition()))
        setValueFromAngle (e.getPosition());
}

void TouchSliderBase::paint (juce::Graphics& g)
{
    if (painter != nullptr)
        painter->paint (g, getPainterArea(), getProportion());
}

void TouchSliderBase::focusGained (FocusChangeType)
{
    grabHWFocus();
    repaint();
    focusGainedSignal.emit();
}

void TouchSliderBase::focusLost (FocusChangeType)
{
    // Losing the focus abandons an unfinished entry: endTyping restores the value's text without
    // an edit.
    if (typing)
        endTyping();
    repaint();
    focusLostSignal.emit();
}

//==============================================================================
void TouchSliderBase::endTyping()
{
    valueLabel.setColour (juce::Label::textColourId, TouchPalette::valueLabelText);
    typing = false;
    valueChanged();
}

double TouchSliderBase::valueForTypedNumber (double typed) const
{
    switch (scaleType)
    {
        case TouchSliderTypes::Linear:
            // The inverse of toDisplayed: with 0 to 1 shown as -50 to 50, typing 25 gives 75 / 100
            // = 0.75. The result can lie outside the range, so handleHWKey limits it.
            if (displayMaximum != displayMinimum)
                return minimum + (typed - displayMinimum) / (displayMaximum - displayMinimum) * (maximum - minimum);
            return minimum;
        case SliderScaleLaws::frequency:
            // The inverse of 200 Hz times 10^(4 (x - 1)); no frequency at or below 0 Hz.
            return typed > 0.0 ? 1.0 + std::log10 (typed / 200.0) / 4.0 : minimum;
        case SliderScaleLaws::plain: return typed;
        default: return SliderScaleLaws::decibelsToValue (scaleType, typed);
    }
}

void TouchSliderBase::handleHWKey (int key)
{
    if (key < 0)
        return;

    // Only the first key of an entry clears the label and changes its colour; later keys extend
    // the text.
    auto startTyping = [this]
    {
        if (! typing)
        {
            typing = true;
            valueLabel.setColour (juce::Label::textColourId, TouchPalette::secondValueLabelText);
            valueLabel.setText ({}, juce::dontSendNotification);
        }
    };

    if (key <= digitKeyLast)
    {
        if (! valueLabel.isVisible())
            return;
        startTyping();

        auto text = valueLabel.getText();
        const bool negative = text.startsWithChar ('-');
        const auto limitText = juce::String (platform::formatString ("%3.2f", toDisplayed (negative ? minimum : maximum)));
        // The sign and decimal points are not counted as digits. If the maximum shows as 100.00,
        // six characters long, a digit is accepted while fewer than five are present.
        const auto count = text.length() - (negative ? 1 : 0) - (text.length() - text.removeCharacters (".").length());
        if (count < limitText.length() - 1)
            valueLabel.setText (text + juce::String (key), juce::dontSendNotification);
        repaint();
    }
    else if (key == signKey)
    {
        // A minus sign makes sense only if the display range reaches below zero.
        if (! valueLabel.isVisible() || ! (displayMinimum < 0.0))
            return;
        startTyping();

        const auto text = valueLabel.getText();
        // The key toggles the sign: on an empty entry it leaves just a minus, and a second press
        // removes it.
        valueLabel.setText (text.startsWithChar ('-') ? text.substring (1) : "-" + text, juce::dontSendNotification);
        repaint();
    }
    else if (key == enterKey)
    {
        if (! typing)
            return;

        valueLabel.setColour (juce::Label::textColourId, TouchPalette::valueLabelText);
        typing = false;

        const auto text = valueLabel.getText();
        const auto typed = juce::jlimit (minimum, maximum, valueForTypedNumber (text.getDoubleValue()));
        // An entry without digits, such as a lone minus, would parse as 0, so it must not become
        // an edit. The other branch rewrites the label, which is also needed when the typed number
        // equals the present value.
        if (typed != value.get() && text.containsAnyOf ("0123456789"))
            setValueAsEdited (typed);
        else
            valueChanged();
    }
}

void TouchSliderBase::hwEncoder (signed char steps, bool fine)
{
    // Each call is a complete gesture, opened before the edit and closed after it. Three steps of
    // 0.1 from 0.95 reach 1.25, which a maximum of 1 cuts to 1; negative steps lower the value.
    gestureChanged.set (true);
    const auto s = fine ? getEffectiveFineStep() : step;
    setValueAsEdited (juce::jlimit (minimum, maximum, value.get() + steps * s));
    gestureChanged.set (false);
}
