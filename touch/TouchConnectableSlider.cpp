/*
 * Builds a slider page widget from its data and ties it to one element. The slider type and
 * direction choose the inner control, and makePainter separately chooses how it is drawn. Edits
 * and gestures go from the control to the element through the handle, while the element's changes
 * come back through valueChanged, with takeRange run first when the range or validity changes. The
 * inner control is created before anything else in the constructor body, because the rest works on
 * it.
 */
#include "touch/TouchConnectableSlider.h"

#include "touch/PreloadedAssets.h"

namespace
{
using SliderType = DefinitionNames::SliderType;

std::unique_ptr<TouchSliderWithOverlay> makeInnerSlider (OverlaySupport* support, const TouchConnectableSliderData& data,
                                                         const juce::String& elementName)
{
    // The legacy type is tested first, so it gives a horizontal bar whatever the direction says.
    // Of the three controls, it alone is given the element's name, in upper case.
    if (data.sliderType == SliderType::genericLegacy)
        return std::make_unique<TouchHorizontalBarSlider> (support, 0.0, 1.0, 0.0, 1.0, elementName.toUpperCase(), TouchSliderTypes::Linear,
                                                           TouchSliderTypes::Unipolar, true, nullptr, true);

    if (data.direction == DefinitionNames::SliderDirection::vertical)
        return std::make_unique<TouchKnobWithoutHeader> (support, 0.0, 1.0, 0.0, 1.0, juce::String(), TouchSliderTypes::Linear,
                                                         TouchSliderTypes::Unipolar, true, nullptr);

    return makeTouchHorizontalBarMixerPadSlider (support, 0.0f, 1.0f, 0.0f, 1.0f, "");
}

std::unique_ptr<SliderPainter> makePainter (const TouchConnectableSliderData& data, PreloadedAssets& assets)
{
    const bool vertical = data.direction == DefinitionNames::SliderDirection::vertical;
    const TouchSliderBarPainter::Colours colours { data.backgroundColour, data.outlineColour, data.valueColour };

    // Legacy sliders are painted horizontal and not bipolar, whatever the data says, to match the
    // control makeInnerSlider gives them. A null result means that the control keeps the painter
    // it has.
    switch (data.sliderType)
    {
        case SliderType::genericLegacy: return std::make_unique<TouchSliderBarPainter> (false, false, 0.5f, colours);
        case SliderType::colourBar: return std::make_unique<TouchSliderBarPainter> (vertical, data.isBipolar, 1.0f, colours);
        case SliderType::trackAndThumb:
        {
            auto thumb = assets.getImage (data.thumbImage);
            // A revealed image wins over a visible track: with both set in the data, the reveal
            // painter is used and thumbTrackVisible is not read.
            if (data.revealedImage.isNotEmpty())
                return std::make_unique<TouchSliderRevealAndThumbPainter> (thumb, assets.getImage (data.revealedImage), vertical);
            if (data.thumbTrackVisible)
                return std::make_unique<TouchSliderTrackAndThumbPainter> (thumb, vertical);
            return std::make_unique<TouchSliderThumbOnlyPainter> (thumb, vertical);
        }
        case SliderType::unknownSlider:
        default: return nullptr;
    }
}
} // namespace

TouchConnectableSlider::TouchConnectableSlider (const BoundsData& bounds, const Data& data, PreloadedAssets& assets,
                                                ComponentHandles& handles)
    : TargettableConnectableComponent (data.name, handles, bounds),
      elementHandle (handles.getElement (data.handleName), static_cast<ElementListener*> (this))
{
    slider = makeInnerSlider (this, data, elementHandle.getName());

    // The page's zoom overlays are never opened from here, and the label shows only the
    // element's own text.
    slider->setOverlayEnabled (false);
    slider->setShowValueText (false);

    // With an invalid element the control keeps the 0 to 1 range it was built with, until
    // validityChanged brings a real one.
    if (elementHandle.isValid())
    {
        takeRange();
        valueChanged (elementHandle.getElement());
    }

    auto* self = static_cast<TypedSignalListener<void>*> (this);
    // Connected after the first value has been shown, so that setting it cannot be written back to
    // the element through this handler.
    slider->valueEdited.connect (self, [this] (const double& v) { elementHandle.setValue (v); });
    slider->gestureChanged.connect (self, [this] (const bool& inProgress) { elementHandle.setGestureInProgress (inProgress); });

    if (data.sliderType != SliderType::genericLegacy)
    {
        slider->setShowValueText (false);
        slider->getValueLabel().setVisible (false);
    }

    // The painter is handed over to the slider, which owns it from here on.
    if (auto painter = makePainter (data, assets))
        slider->setPainter (std::move (painter));

    addAndMakeVisible (*slider);

    // The target lives in this component's parent and deletes itself with this component.
    auto* target = new FollowingTouchTarget (static_cast<TouchTargettable*> (this), this, juce::BorderSize<int> (0));
    slider->setTouchTarget (target);
}

TouchConnectableSlider::~TouchConnectableSlider() = default;

void TouchConnectableSlider::resized() { slider->setBounds (getLocalBounds()); }

void TouchConnectableSlider::takeRange()
{
    const auto range = elementHandle.getValueRange();
    const auto display = elementHandle.getDisplayRange();
    // This is the increment that TouchConnectableKnobOverlay uses as its fine step; here it is the
    // only step.
    slider->setStep (elementHandle.getIncrement (false));
    slider->setRange (range.getStart(), range.getEnd());
    slider->setDisplayMinimum (display.getStart());
    slider->setDisplayMaximum (display.getEnd());
}

void TouchConnectableSlider::valueChanged (Element)
{
    // The value is constrained to the control's range, so a new range must be taken before this
    // runs, as rangeChanged does.
    slider->value.set (slider->constrain (elementHandle.getValue()));
    slider->setValueText (elementHandle.getText());
}

void TouchConnectableSlider::rangeChanged (Element element)
{
    // An invalid element leaves the last range in place, but the value and text are still
    // refreshed.
    if (elementHandle.isValid())
        takeRange();
    valueChanged (element);
}

void TouchConnectableSlider::textChanged (Element element) { valueChanged (element); }

void TouchConnectableSlider::nameChanged (Element)
{
    // The upper case matches the name given in makeInnerSlider. A control without a header makes
    // the cast give null, and the new name is ignored.
    if (auto* header = dynamic_cast<ControlWithHeader*> (slider.get()))
        header->setHeaderText (elementHandle.getName().toUpperCase());
}

// An element that becomes valid may bring another range, so the range is taken again and not just
// the value.
void TouchConnectableSlider::validityChanged (Element element) { rangeChanged (element); }
