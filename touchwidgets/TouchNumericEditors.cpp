/*
 * Turns taps, drags, encoder turns and key presses into edits of one ranged number and shows the
 * result in a label. The base class does the stepping, drag arithmetic and formatting; the simple
 * overlay adds buttons and a header, and the advanced overlay puts a typed entry between the user
 * and the value. Input arrives through virtual methods such as step() and handleDragged(), so the
 * advanced overlay can redirect it to the entry while entryMode is on. Each switch of entryMode
 * clears the entry, so digits are typed after switching on and the number is read before switching
 * off.
 */
#include "touchwidgets/TouchNumericEditors.h"

#include "touch/Fonts.h"
#include "touch/ImagePlacement.h"
#include "touch/TouchPalette.h"
#include "touchwidgets/TouchWidgetImages.h"
#include "platform/NumberText.h"

#include <climits>
#include <cmath>
#include <type_traits>

namespace
{
constexpr float nearZero = 1.1920929e-7f; // 2^-23

// Labels styled here let clicks through to the editor behind them; the advanced overlay turns
// clicks back on for its two number labels.
void styleLabel (juce::Label& label, int fontStyle, juce::Colour colour)
{
    label.setColour (juce::Label::textColourId, colour);
    label.setFont (Fonts::getTitilliumFont (fontStyle, 10.0f).withHeight (10.0f));
    label.setBorderSize (juce::BorderSize<int> (0));
    label.setInterceptsMouseClicks (false, false);
}

// A range limit as an int: limits beyond int's range are clamped before the conversion.
template <typename T>
int clampedInt (T v)
{
    if constexpr (std::is_integral_v<T>)
        return (int) v;
    else
        return (int) juce::jlimit (-2147483647.0, 2147483647.0, (double) v);
}

// True when c or one of its children has the focus. A null c, such as a button without a touch
// target, counts as unfocused.
bool hasKeyboardFocusIn (juce::Component* c) { return c != nullptr && c->hasKeyboardFocus (true); }
} // namespace

//==============================================================================
template <typename T, int V>
TouchNumericEditorBase<T, V>::TouchNumericEditorBase (T minimum, T maximum)
    : RangedUIControl<T> (minimum, minimum, maximum), decimalPlaces (std::is_integral_v<T> ? 0 : 2), coarseIncrement ((T) 1),
      fineIncrement (std::is_integral_v<T> ? (T) 0 : (T) 0.01), processor (this, TouchGesturesProcessor::allGestures)
{
    processor.addListener (this);
    styleLabel (valueLabel, Fonts::thin, TouchPalette::valueLabelText);
    addAndMakeVisible (valueLabel);
    setWantsKeyboardFocus (true);
    valueLabel.setText (getValueText (this->value.get()), juce::dontSendNotification);
}

template <typename T, int V>
TouchNumericEditorBase<T, V>::~TouchNumericEditorBase()
{
    processor.removeListener (this);
}

template <typename T, int V>
juce::String TouchNumericEditorBase<T, V>::getValueText (T v) const
{
    const auto f = (float) v;
    // The special texts replace the number and its unit, and the order decides when they compete:
    // with a minimum of 0 and both texts set, 0 shows zeroText, not minimumText.
    if (zeroText.isNotEmpty() && f >= -nearZero && f <= nearZero)
        return zeroText;
    if (minimumText.isNotEmpty() && std::abs (f - (float) this->minimum) <= nearZero)
        return minimumText;
    if (maximumText.isNotEmpty() && std::abs (f - (float) this->maximum) <= nearZero)
        return maximumText;

    juce::String number;
    // A float with decimalPlaces above 0 gets a fixed number of decimals, so 2.5 shows as 2.50
    // with the default 2. With 0 places %g is used, which does not round to a whole number: 2.5
    // stays 2.5.
    if constexpr (std::is_integral_v<T>)
        number = juce::String (v);
    else if (decimalPlaces > 0)
        number = juce::String (platform::formatString ("%.*f", decimalPlaces, (double) v));
    else
        number = juce::String (platform::formatString ("%g", (double) v));
    return number + unitSuffix;
}

template <typename T, int V>
void TouchNumericEditorBase<T, V>::valueChanged()
{
    valueLabel.setText (getValueText (this->value.get()), juce::dontSendNotification);
}

template <typename T, int V>
T TouchNumericEditorBase<T, V>::getSteppedValue (T v, int steps, bool fine) const
{
    // A fine increment of 0 means there is none, as for int by default, and fine steps then use
    // the coarse one. With the float defaults, 3 fine steps from 0.5 give 0.53 and 3 coarse ones
    // 3.5, before clamping.
    const T increment = (fine && fineIncrement != (T) 0) ? fineIncrement : coarseIncrement;
    return UIControlDetail::clampTo ((T) (v + (T) steps * increment), this->minimum, this->maximum);
}

template <typename T, int V>
void TouchNumericEditorBase<T, V>::step (int steps, bool fine)
{
    this->setValueAsEdited (getSteppedValue (this->value.get(), steps, fine));
}

template <typename T, int V>
void TouchNumericEditorBase<T, V>::toggleSign()
{
    // The product is negative only if the limits lie on opposite sides of zero: -10 to 10 gives
    // -100, while 0 to 10 gives 0 and leaves the value alone. Multiplying as double keeps large
    // int limits from overflowing.
    if ((double) this->minimum * (double) this->maximum < 0.0)
        this->setValueAsEdited ((T) - this->value.get());
}

template <typename T, int V>
void TouchNumericEditorBase<T, V>::handleReleased()
{
    // Ends the gesture that a drag opened and forgets its start, so the next drag begins from the
    // value current at that time.
    this->gestureChanged.set (false);
    dragStarted = false;
    dragProportion = 0.0f;
}

template <typename T, int V>
void TouchNumericEditorBase<T, V>::hwEncoder (signed char steps, bool fine)
{
    pendingEncoderSteps += steps;
    // step() is virtual, so in the advanced overlay the encoder moves the typed entry while entry
    // mode is on. The count is cleared afterwards so that these steps are not applied again on the
    // next turn.
    step (pendingEncoderSteps, fine);
    pendingEncoderSteps = 0;
}

template <typename T, int V>
void TouchNumericEditorBase<T, V>::focusGained (FocusChangeType)
{
    grabHWFocus();
    repaint();
    gainedFocus.emit();
}

template <typename T, int V>
void TouchNumericEditorBase<T, V>::focusLost (FocusChangeType)
{
    repaint();
    lostFocus.emit();
}

template <typename T, int V>
T TouchNumericEditorBase<T, V>::dragValue (T start, float proportion) const
{
    // For int the offset is cut towards zero before it is added: from 60 in a range of 0 to 127, a
    // proportion of 0.1 is 12.7 and gives 72, and -0.1 gives 48. The result is not clamped here.
    if constexpr (std::is_integral_v<T>)
        return (T) (start + (int) ((float) (this->maximum - this->minimum) * proportion));
    else
        return (T) (start + (this->maximum - this->minimum) * proportion);
}

//==============================================================================
void NumericFieldCaptionStyle::applyTo (juce::Label& header, juce::Label& value) const
{
    // The stored sizes are nominal, so they are divided by the typeface's ratio to get the height
    // that JUCE expects. The rest of each font is kept.
    header.setFont (header.getFont().withHeight (headerFontHeight / Fonts::titilliumSizeRatio));
    value.setFont (value.getFont().withHeight (valueFontHeight / Fonts::titilliumSizeRatio));
    header.setJustificationType (juce::Justification (headerJustification));
    value.setJustificationType (juce::Justification (valueJustification));
}

//==============================================================================
template <typename T, int V>
TouchNumericEditorSimpleOverlay<T, V>::TouchNumericEditorSimpleOverlay (T minimum, T maximum, juce::String headerText)
    : Base (minimum, maximum), minusButton ("btnMinus", TouchWidgetImages::getMinusButton(), centredNoResize, nullptr),
      plusButton ("btnPlus", TouchWidgetImages::getPlusButton(), centredNoResize, nullptr)
{
    styleLabel (headerLabel, Fonts::medium, TouchPalette::captionLabelText);
    headerLabel.setText (headerText, juce::dontSendNotification);
    this->valueLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    this->addAndMakeVisible (headerLabel);
    this->addAndMakeVisible (minusButton);
    this->addAndMakeVisible (plusButton);
    this->highlightSuppressed = true;

    // Both buttons take the focus before stepping, so the editor holds it when the value changes.
    // The call to step() is virtual, so these same connections move the entry in the advanced
    // overlay.
    minusButton.releasedSignal.connect (this->receiver(),
                                        [this]
                                        {
                                            this->grabFocusIfShowing();
                                            this->step (-1, false);
                                        });
    plusButton.releasedSignal.connect (this->receiver(),
                                       [this]
                                       {
                                           this->grabFocusIfShowing();
                                           this->step (+1, false);
                                       });
}

template <typename T, int V>
TouchNumericEditorSimpleOverlay<T, V>::~TouchNumericEditorSimpleOverlay() = default;

template <typename T, int V>
void TouchNumericEditorSimpleOverlay<T, V>::handleDragged (const DragInfo& d)
{
    // The height divides the movement below, so it must not be zero, and a negative sensitivity
    // would reverse the drag.
    if (this->getHeight() <= 0 || dragSensitivity <= 0.0f)
        return;

    if (! this->dragStarted)
    {
        // The start is taken once per gesture and the value is recomputed from it at each
        // movement. Adding each movement to the current value instead would lose slow int drags,
        // as every small offset would be cut to 0.
        this->dragStartValue = this->value.get();
        this->dragStarted = true;
    }
    // Opens the gesture before the edit; handleReleased() closes it.
    this->gestureChanged.set (true);
    // Moving up gives a negative deltaY and raises the value. At height 100 and sensitivity 0.5
    // the whole range takes 200 pixels, so 20 pixels up add 0.1, or 1 in a range of 0 to 10.
    this->dragProportion += (float) -d.deltaY / ((float) this->getHeight() / dragSensitivity);
    this->setValueAsEdited (this->dragValue (this->dragStartValue, this->dragProportion));
}

template <typename T, int V>
void TouchNumericEditorSimpleOverlay<T, V>::handleHWKey (int key)
{
    // This editor has no typed entry, so a digit is passed on to whoever listens and the value
    // stays as it is.
    if (key >= 0 && key <= 9)
        digitKeyPressed.emit ((unsigned int) key);
    else if (key == HWFocusable::enterKey)
        editingFinished.emit();
}

template <typename T, int V>
void TouchNumericEditorSimpleOverlay<T, V>::touchTargetChanged()
{
    // The target stands in for the editor, so it accepts the focus exactly when the editor does.
    // The pointer is null when there is no target.
    if (this->touchTarget != nullptr)
        this->touchTarget->setWantsKeyboardFocus (this->getWantsKeyboardFocus());
}

template <typename T, int V>
void TouchNumericEditorSimpleOverlay<T, V>::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::transparentBlack);
}

template <typename T, int V>
void TouchNumericEditorSimpleOverlay<T, V>::focusLost (juce::Component::FocusChangeType)
{
    // Passing true counts the children too, so a move of the focus to one of the editor's own
    // buttons does not end the editing.
    if (this->hasKeyboardFocus (true))
        return;

    // A press on a button's larger touch surface moves the focus there: take it back.
    if (hasKeyboardFocusIn (minusButton.getTouchTarget()) || hasKeyboardFocusIn (plusButton.getTouchTarget()))
    {
        this->grabKeyboardFocus();
        return;
    }

    this->repaint();
    // Reached when the focus has gone elsewhere. This override does not emit the base's lostFocus;
    // editingFinished is the signal to listen to here.
    editingFinished.emit();
}

template <typename T, int V>
void TouchNumericEditorSimpleOverlay<T, V>::resized()
{
    // The buttons are squares in the bottom corners and the labels start to the right of the minus
    // button. At 200 by 100, buttonTop is 44 and s is 56, v is 54, the header is 144 by 26 at x
    // 56, and the value is 88 by 55 at (56, 45), ending at the bottom edge.
    const int w = this->getWidth(), h = this->getHeight();
    const int buttonTop = h * 44 / 100;
    const int s = h - buttonTop;
    const int v = (int) ((float) h * valueHeightProportion);

    headerLabel.setBounds (s, 0, w - s, (int) ((float) h * headerHeightProportion));
    this->valueLabel.setBounds (s, h - v - 1, w - 2 * s, v + 1);
    minusButton.setBounds (0, buttonTop, s, s);
    plusButton.setBounds (w - s, buttonTop, s, s);

    // Applied at each layout, so a changed caption style shows after the next resized().
    applyTo (headerLabel, this->valueLabel);
}

//==============================================================================
template <typename T, int V>
TouchNumericEditorAdvancedOverlay<T, V>::TouchNumericEditorAdvancedOverlay (T minimum, T maximum, juce::String headerText)
    : Simple (minimum, maximum, headerText)
{
    this->valueLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    styleLabel (entryLabel, Fonts::thin, TouchPalette::secondValueLabelText);
    entryLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    // Added hidden, because entryMode starts as false and the value label is showing.
    this->addChildComponent (entryLabel);
    this->minusButton.setWantsKeyboardFocus (false);
    this->plusButton.setWantsKeyboardFocus (false);
    this->highlightSuppressed = true;
    // The editor itself no longer takes clicks but its children still do, so both number labels
    // have to accept them again after styleLabel() turned that off.
    this->setInterceptsMouseClicks (false, true);
    this->valueLabel.setInterceptsMouseClicks (true, true);
    entryLabel.setInterceptsMouseClicks (true, true);

    // Gestures start on the number display only.
    this->processor.stopListeningTo (this);
    // Both labels are needed because just one of them is visible at a time, depending on entry
    // mode.
    this->processor.listenTo (&this->valueLabel);
    this->processor.listenTo (&entryLabel);

    auto* r = this->receiver();
    keyboard.characterEntered.connect (r,
                                       [this] (const juce::juce_wchar& c)
                                       {
                                           // Entry mode comes first because switching it on clears
                                           // the entry; the other way round the first digit would
                                           // be lost.
                                           entryMode.set (true);
                                           entryModel.typeDigit ((int) (c - '0'));
                                       });
    keyboard.deletePressed.connect (r,
                                    [this]
                                    {
                                        entryMode.set (true);
                                        entryModel.backspace();
                                    });
    keyboard.applyPressed.connect (r, [this] { commit(); });
    keyboard.doItPressed.connect (r,
                                  [this]
                                  {
                                      commit();
                                      done.emit();
                                  });
    keyboard.multiplyByTwoPressed.connect (r, [this] { scale (true); });
    keyboard.divideByTwoPressed.connect (r, [this] { scale (false); });
    keyboard.invertSignPressed.connect (r, [this] { toggleSign(); });

    entryMode.connect (r, [this] (const bool& m) { entryModeChanged (m); });
    entryModel.text.connect (r, [this] (const juce::String& t) { entryLabel.setText (t + this->unitSuffix, juce::dontSendNotification); });
    // Entry mode and the enabling of the APPLY key mirror each other: the state is copied once
    // here, then a change of either sets the other.
    keyboard.applyEnabled.set (entryMode.get());
    keyboard.applyEnabled.connect (r, [this] (const bool& on) { entryMode.set (on); });
    entryMode.connect (r, [this] (const bool& on) { keyboard.applyEnabled.set (on); });
    keyboard.signEnabled.set ((double) minimum * (double) maximum < 0.0);
    keyboard.setWantsKeyboardFocus (false);

    configureEntryModel();
}

template <typename T, int V>
TouchNumericEditorAdvancedOverlay<T, V>::~TouchNumericEditorAdvancedOverlay() = default;

template <typename T, int V>
void TouchNumericEditorAdvancedOverlay<T, V>::configureEntryModel()
{
    // Counts the digits of a limit's whole part without the minus sign: -96 gives 2 and 100 gives
    // 3. A float limit loses its fraction, so 0.5 counts as 0 and gives 1.
    auto digits = [] (T limit)
    {
        const auto n = clampedInt (limit);
        return juce::String (n).length() - (n < 0 ? 1 : 0);
    };
    const auto minimum = this->minimum, maximum = this->maximum;
    // The longer limit sets how many digits fit, so -96 to 100 allows 3. decimalPlaces is read
    // here, so a later change to it reaches the entry at the next rangeChanged().
    entryModel.configure ((unsigned int) juce::jmax (digits (minimum), digits (maximum)),
                          (unsigned int) juce::jmax (0, this->decimalPlaces), ! ((double) minimum * (double) maximum < 0.0));
}

template <typename T, int V>
void TouchNumericEditorAdvancedOverlay<T, V>::rangeChanged (T minimum, T maximum)
{
    keyboard.signEnabled.set ((double) minimum * (double) maximum < 0.0);
    // The label may show minimumText or maximumText, which depend on the limits, so it is
    // rewritten even if the value stayed the same.
    this->valueChanged();
    configureEntryModel();
}

template <typename T, int V>
void TouchNumericEditorAdvancedOverlay<T, V>::entryModeChanged (bool m)
{
    // Runs on entering and on leaving, so an entry starts empty and nothing of it survives a
    // commit.
    entryModel.clear();
    this->valueLabel.setVisible (! m);
    entryLabel.setVisible (m);
}

template <typename T, int V>
T TouchNumericEditorAdvancedOverlay<T, V>::entryNumber() const
{
    // The label's text includes the unit, but JUCE's parsing stops at the first character that is
    // not part of the number: "12 dB" reads as 12. Text without a leading number reads as 0.
    if constexpr (std::is_integral_v<T>)
        return (T) entryLabel.getText().getIntValue();
    else
        return (T) entryLabel.getText().getFloatValue();
}

template <typename T, int V>
T TouchNumericEditorAdvancedOverlay<T, V>::readEntryValue (bool forDragStart) const
{
    const auto text = entryLabel.getText();
    // Tested before parsing, since the word has no digits and would otherwise read as 0.
    if (text.contains ("INF"))
        return (T) -96;
    if constexpr (std::is_integral_v<T>)
        return forDragStart ? (T) text.getIntValue() : (T) text.getFloatValue();
    else
        return (T) text.getFloatValue();
}

template <typename T, int V>
void TouchNumericEditorAdvancedOverlay<T, V>::setEntryValue (T x)
{
    x = UIControlDetail::clampTo (x, this->minimum, this->maximum);
    juce::String text;
    if constexpr (std::is_integral_v<T>)
        text = juce::String (x);
    else
        text = juce::String (platform::formatString ("%3.*f", this->decimalPlaces, (double) x));
    // Goes through the model and not straight to the label, so that further typing continues from
    // this text; the model's text signal then updates the label with the unit added.
    entryModel.setText (text);
}

template <typename T, int V>
void TouchNumericEditorAdvancedOverlay<T, V>::commit()
{
    if (! entryMode.get())
        return;
    // Read before entry mode goes off, because leaving it clears the entry.
    const auto x = entryNumber();
    entryMode.set (false);
    this->setValueAsEdited (x);
}

template <typename T, int V>
void TouchNumericEditorAdvancedOverlay<T, V>::scale (bool doubling)
{
    auto scaled = [doubling] (T y) -> T
    {
        // Halving an int cuts towards zero: 7 gives 3 and -7 gives -3. In entry mode the result is
        // clamped as well, so doubling 60 in a range of 0 to 100 gives 100.
        if constexpr (std::is_integral_v<T>)
            return doubling ? (T) (y * 2) : (T) (y / 2);
        else
            return doubling ? y * (T) 2 : y * (T) 0.5;
    };

    if (entryMode.get())
        setEntryValue (scaled (entryNumber()));
    else
        this->setValueAsEdited (scaled (this->value.get()));
}

template <typename T, int V>
void TouchNumericEditorAdvancedOverlay<T, V>::step (int steps, bool fine)
{
    if (! entryMode.get())
    {
        Simple::step (steps, fine);
        return;
    }
    // Only the entry moves here; the value keeps its old number until commit().
    setEntryValue (this->getSteppedValue (readEntryValue (false), steps, fine));
}

template <typename T, int V>
void TouchNumericEditorAdvancedOverlay<T, V>::toggleSign()
{
    // Unlike the base, this does not negate the value: it acts on the entry, which has just been
    // cleared if entry mode was off.
    entryMode.set (true);
    entryModel.toggleSign();
}

template <typename T, int V>
void TouchNumericEditorAdvancedOverlay<T, V>::handleReleased()
{
    Simple::handleReleased();
    // Both sets of drag state are reset, since entry mode may have changed while the finger was
    // down.
    entryDragStarted = false;
    entryDragProportion = 0.0f;
}

template <typename T, int V>
void TouchNumericEditorAdvancedOverlay<T, V>::handleDragged (const DragInfo& d)
{
    if (! entryMode.get())
    {
        Simple::handleDragged (d);
        return;
    }
    if (this->getHeight() <= 0)
        return;

    if (! entryDragStarted)
    {
        entryDragStartValue = readEntryValue (true);
        entryDragStarted = true;
    }
    // The full range takes twice the height, the same as the default dragSensitivity of 0.5, which
    // is not consulted here. The sum is not clamped, so a drag past a limit has to come back by
    // the excess before the entry moves again.
    entryDragProportion += (float) -d.deltaY / ((float) this->getHeight() * 2.0f);
    setEntryValue (this->dragValue (entryDragStartValue, entryDragProportion));
}

template <typename T, int V>
void TouchNumericEditorAdvancedOverlay<T, V>::handleHWKey (int key)
{
    if (key >= 0 && key <= 9)
    {
        entryMode.set (true);
        entryModel.typeDigit (key);
    }
    else if (key == HWFocusable::signKey)
    {
        toggleSign();
    }
    else if (key == HWFocusable::enterKey)
    {
        // Outside entry mode commit() does nothing, but done is still emitted, so enter also
        // closes an editor in which nothing was typed.
        commit();
        done.emit();
    }
}

template <typename T, int V>
void TouchNumericEditorAdvancedOverlay<T, V>::resized()
{
    const int w = this->getWidth(), h = this->getHeight();
    // Both labels get the same bounds and font, so the number stays in place when entry mode swaps
    // them. The font height is fixed and does not follow the editor's size.
    for (auto* label : { &this->valueLabel, &entryLabel })
    {
        label->setBounds (0, 0, w, h * 66 / 100);
        label->setFont (label->getFont().withHeight (258.57f));
        label->setJustificationType (juce::Justification::centred);
    }
    this->minusButton.setBounds (w / 5, h * 3 / 4, w * 264 / 1000, h * 182 / 1000);
    this->plusButton.setBounds (w * 53 / 100, h * 3 / 4, w * 264 / 1000, h * 182 / 1000);
}

// The member definitions live in this .cpp, so other sources can link only against the types
// listed here; a new value type needs its own three lines.
template class TouchNumericEditorBase<float, 0>;
template class TouchNumericEditorBase<int, 0>;
template class TouchNumericEditorSimpleOverlay<float, 0>;
template class TouchNumericEditorSimpleOverlay<int, 0>;
template class TouchNumericEditorAdvancedOverlay<float, 0>;
template class TouchNumericEditorAdvancedOverlay<int, 0>;
