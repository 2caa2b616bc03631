#include "touch/TouchConnectableKnob.h"

#include "touch/PreloadedAssets.h"
#include "touch/TouchConnectableLabel.h"

namespace
{
using KnobType = DefinitionNames::KnobType;

constexpr double knobArcDegrees = 312.0;

int directionForOrientation (DefinitionNames::DragOrientation orientation)
{
    switch (orientation)
    {
        case DefinitionNames::DragOrientation::horizontal: return TouchSliderTypes::horizontal;
        case DefinitionNames::DragOrientation::absoluteRotaryKnob: return TouchSliderTypes::rotary;
        case DefinitionNames::DragOrientation::vertical:
        default: return TouchSliderTypes::vertical;
    }
}
} // namespace

TouchConnectableKnob::TouchConnectableKnob (const BoundsData& bounds, const Data& data, PreloadedAssets& assets, ComponentHandles& handles)
    : TargettableConnectableComponent (data.name, handles, bounds),
      knob (&overlaySupport, 0.0, 1.0, 0.0, 1.0, {}, TouchSliderTypes::Linear, TouchSliderTypes::Unipolar, true,
            new TouchKnobWithHeaderOverlay (0.0, 1.0, 0.0, 1.0, {}, TouchSliderTypes::Linear, TouchSliderTypes::Unipolar, true))
{
    knob.setPainter (std::make_unique<TouchKnobRingValuePainter> (knobArcDegrees, false));

    handle = ElementHandle (handles.getElement (data.handleName), static_cast<ElementListener*> (this));
    knob.setOverlayEnabled (false);
    if (handle.isValid())
        rangeChanged (handle.getElement());

    auto* self = static_cast<TypedSignalListener<void>*> (this);
    knob.valueEdited.connect (self, [this] (const double& v) { handle.setValue (v); });
    knob.gestureChanged.connect (self, [this] (const bool& inProgress) { handle.setGestureInProgress (inProgress); });

    addAndMakeVisible (knob);
    auto* target = new FollowingTouchTarget (static_cast<TouchTargettable*> (this), this, juce::BorderSize<int> (0));
    knob.setTouchTarget (target);

    if (data.knobType == KnobType::valueSlider)
    {
        // The caption covers the knob whatever the knob's own placement, and shows the text of
        // the knob's element.
        TouchConnectableLabel::Data label;
        label.name = "Label";
        label.textStyle = data.textStyle;
        label.type = DefinitionNames::LabelType::value;
        label.handleName = data.handleName;

        auto captionBounds = bounds;
        captionBounds.boundsType = DefinitionNames::BoundsType::proportional;
        captionBounds.bounds = { 0.0f, 0.0f, 1.0f, 1.0f };
        captionBounds.transform = {};

        caption = std::make_unique<TouchConnectableLabel> (captionBounds, label, assets, handles);
        addAndMakeVisible (*caption);
    }

    if (data.knobType == KnobType::filmStrip)
        knob.setDirection (directionForOrientation (data.dragOrientation));

    if (data.knobType != KnobType::genericLegacy)
    {
        knob.setShowValueText (false);
        knob.getValueLabel().setVisible (false);
    }

    switch (data.knobType)
    {
        case KnobType::filmStrip:
            // A strip that was never preloaded leaves the ring in place.
            if (auto strip = assets.getFilmStrip (data.filmStrip))
            {
                prefetchWhileShowing.set (showing.get());
                showing.connect (static_cast<TypedSignalListener<void>*> (this),
                                 [this] (const bool& isShowing) { prefetchWhileShowing.set (isShowing); });
                knob.setPainter (std::make_unique<TouchSliderFilmstripPainter> (strip, data.invert, &prefetchWhileShowing));
            }
            break;
        case KnobType::valueSlider: knob.setPainter (std::make_unique<TouchSliderNullPainter>()); break;
        case KnobType::rotatingImage:
            knob.setPainter (std::make_unique<TouchKnobRotatingImagePainter> (knobArcDegrees, assets.getImage (data.backgroundImage),
                                                                              assets.getImage (data.foregroundImage), data.imageScale));
            break;
        case KnobType::unknownKnob:
        case KnobType::genericLegacy:
        case KnobType::genericNoLabel:
        default: break;
    }
}

TouchConnectableKnob::~TouchConnectableKnob() = default;

void TouchConnectableKnob::resized()
{
    knob.setBounds (getLocalBounds());
    if (caption != nullptr)
        caption->setBounds (getLocalBounds());
}

void TouchConnectableKnob::rangeChanged (Element element)
{
    const auto range = handle.getValueRange();
    const auto display = handle.getDisplayRange();
    knob.setStep (handle.getIncrement (true));
    knob.setFineStep (handle.getIncrement (false));
    knob.setRangeBoundByBound (range.getStart(), range.getEnd());
    knob.setDisplayMinimum (display.getStart());
    knob.setDisplayMaximum (display.getEnd());
    valueChanged (element);
}

void TouchConnectableKnob::valueChanged (Element)
{
    knob.value.set (knob.constrain (handle.getValue()));
    knob.setValueText (handle.getText());
}
