/*
 * Binds two value editors to elements: a film-strip knob and a number label that is dragged. Both
 * have a full refresh, which takes range, value and text from the element, and a lighter showValue
 * for plain value changes. User edits travel the other way, through listener callbacks that write
 * to the handle, with drags marked as gestures. When the handle is not valid, both fall back to a
 * range of 0 to 1 and the value 0 with no text.
 */
#include "touchwidgets/ConnectableKnob.h"

#include "touch/Fonts.h"
#include "touch/PreloadedAssets.h"

juce::Slider::SliderStyle ConnectableKnob::dragStyleFor (DefinitionNames::KnobSliderStyle style)
{
    switch (style)
    {
        case DefinitionNames::KnobSliderStyle::horizontal: return juce::Slider::RotaryHorizontalDrag;
        case DefinitionNames::KnobSliderStyle::horizontalVertical: return juce::Slider::RotaryHorizontalVerticalDrag;
        case DefinitionNames::KnobSliderStyle::vertical: break;
    }
    // The vertical style, and any value outside the enum's names, ends up here.
    return juce::Slider::RotaryVerticalDrag;
}

// The knob is declared before the handle, so it is there before the handle can report a change and
// is destroyed after it.
ConnectableKnob::ConnectableKnob (const BoundsData& bounds, const Data& data, PreloadedAssets& assets, ComponentHandles& handles)
    : ConnectableComponent (data.name, handles, bounds),
      knob (std::make_unique<FilmStripKnobWithReset> (0, assets.getFilmStrip (data.filmStrip), &showing)),
      handle (handles.getElement (data.handleName), this)
{
    knob->setShowsValuePopup (data.showsTooltip);
    knob->setSliderStyle (dragStyleFor (data.sliderStyle));
    // The qualified name registers with juce::Slider's own listener list, and the destructor
    // removes it from the same one.
    knob->juce::Slider::addListener (this);
    addAndMakeVisible (*knob);
    refresh();
}

ConnectableKnob::~ConnectableKnob() { knob->juce::Slider::removeListener (this); }

void ConnectableKnob::resized() { knob->setBounds (getLocalBounds()); }

void ConnectableKnob::refresh()
{
    // The range goes first, so a value outside the old range is not cut to it.
    if (handle.isValid())
    {
        const auto range = handle.getValueRange();
        knob->setRange (range.getStart(), range.getEnd(), handle.getIncrement (false));
        knob->setValueAndText ((float) handle.getValue(), handle.getText());
        // The reset value is refreshed along with the range, so a reset uses the default of the
        // element as it is now.
        knob->setResetValue (handle.getDefaultValue());
    }
    else
    {
        // A step as long as the range leaves just the two positions 0 and 1.
        knob->setRange (0.0, 1.0, 1.0);
        knob->setValueAndText (0.0f, {});
        knob->setResetValue (0.0);
    }
}

// An element that is no longer valid also needs its range and reset value replaced, so that case
// goes through the full refresh.
void ConnectableKnob::showValue()
{
    if (handle.isValid())
        knob->setValueAndText ((float) handle.getValue(), handle.getText());
    else
        refresh();
}

// Each value the knob reports is written at once, so the element follows during a drag and not
// only at its end.
void ConnectableKnob::sliderValueChanged (juce::Slider*) { handle.setValue (knob->getValue()); }
void ConnectableKnob::sliderDragStarted (juce::Slider*) { handle.setGestureInProgress (true); }
void ConnectableKnob::sliderDragEnded (juce::Slider*) { handle.setGestureInProgress (false); }

//==============================================================================
ConnectableEditNumberSlider::SliderComponent::SliderComponent (const juce::String& name, ElementHandle& h)
    : EditNumberSlider (name, 0), handle (&h)
{
    // Turns off all three ways a label can open its text editor: single click, double click and
    // loss of focus handling.
    setEditable (false, false, false);
    // The element's state is taken before the listener is added, so the first value cannot be
    // written back as an edit.
    refresh();
    EditNumberSlider::addListener (static_cast<EditNumberSliderListener*> (this));
}

ConnectableEditNumberSlider::SliderComponent::~SliderComponent()
{
    EditNumberSlider::removeListener (static_cast<EditNumberSliderListener*> (this));
}

// Range before value, so that the new value is judged against the new range; v stays 0 for an
// invalid element.
void ConnectableEditNumberSlider::SliderComponent::refresh()
{
    float v = 0.0f;
    if (handle->isValid())
    {
        const auto range = handle->getValueRange();
        setRange ((float) range.getStart(), (float) range.getEnd(), (float) handle->getIncrement (false));
        v = (float) handle->getValue();
    }
    else
    {
        setRange (0.0f, 1.0f, 1.0f);
    }
    setValue (v, juce::dontSendNotification);
    // The text comes from the handle, not from the number, so it is set even if the number has not
    // changed.
    updateText();
}

void ConnectableEditNumberSlider::SliderComponent::showValue()
{
    if (! handle->isValid())
    {
        refresh();
        return;
    }
    // Setting the value shows its text (applyValue calls updateText).
    setValue ((float) handle->getValue(), juce::dontSendNotification);
}

void ConnectableEditNumberSlider::SliderComponent::updateText()
{
    // An invalid element shows an empty label. Leaving out the notification keeps the label's
    // listeners from seeing this as typed text.
    setText (handle->isValid() ? handle->getText() : juce::String(), juce::dontSendNotification);
}

void ConnectableEditNumberSlider::SliderComponent::mouseDown (const juce::MouseEvent& e)
{
    // Opened before the base class sees the press, so any change the press or the drag makes lies
    // inside the gesture. A press without a drag opens one too, and mouseUp closes it.
    handle->setGestureInProgress (true);
    EditNumberSlider::mouseDown (e);
}

void ConnectableEditNumberSlider::SliderComponent::mouseUp (const juce::MouseEvent& e)
{
    handle->setGestureInProgress (false);
    EditNumberSlider::mouseUp (e);
}

void ConnectableEditNumberSlider::SliderComponent::editNumberSliderValueChanged (EditNumberSlider*)
{
    handle->setValue ((double) getValue());
}

// The handle is declared before the slider, because the slider keeps a pointer to it and reads it
// while being built. Members are destroyed in reverse, so the handle also outlives the slider.
ConnectableEditNumberSlider::ConnectableEditNumberSlider (const BoundsData& bounds, const Data& data, PreloadedAssets&,
                                                          ComponentHandles& handles)
    : ConnectableComponent (data.name, handles, bounds), handle (handles.getElement (data.handleName), this),
      slider (std::make_unique<SliderComponent> (data.name, handle))
{
    addAndMakeVisible (*slider);
    slider->setColour (juce::Label::textColourId, data.textStyle.colour);
    slider->setFont (Fonts::getFont ({ data.textStyle.font.name, data.textStyle.font.style, data.textStyle.font.height }));
    slider->setJustificationType (juce::Justification (data.textStyle.justification));
}

ConnectableEditNumberSlider::~ConnectableEditNumberSlider() = default;

void ConnectableEditNumberSlider::resized() { slider->setBounds (getLocalBounds()); }
