/*
 * Builds the control of an overlay page widget and keeps it in step with one element.
 * makeKnobOverlayControl picks the control class from the page data and gives it a provisional
 * range of 0 to 1. The constructor then places the control, takes the element's real range and
 * value through rangeChanged, and connects the control's signals. Edits go from the control to the
 * handle, while changes of the element come back through rangeChanged and valueChanged. The fader
 * classes share geometryOf and the drag length of their base, and differ in the scale and track
 * they draw.
 */
#include "touch/TouchConnectableKnobOverlay.h"

#include "touch/FaderImages.h"
#include "touch/TouchLookAndFeel.h"
#include "touch/TouchPalette.h"

// Faders take no polarity or sign setting from the page, so both are fixed here. The cap height is
// read once, and an invalid image counts as 0, which lets the drag span the full height of the
// control.
TouchFaderOverlayBase::TouchFaderOverlayBase (double min, double max, double dispMin, double dispMax, const juce::Image& cap, int scale)
    : TouchSliderOverlay (min, max, dispMin, dispMax, scale, TouchSliderTypes::Unipolar, true), capImage (cap),
      capHeight (cap.isValid() ? cap.getHeight() : 0)
{
}

// A control 400 high with a cap 60 high gives a drag length of 340.
int TouchFaderOverlayBase::getDragLength() { return juce::jmax (1, getHeight() - capHeight); }

namespace
{
struct FaderGeometry
{
    // geometryOf fills these by position, control size first, then cap size, then the proportion,
    // so a change of order here must be made there too.
    int w, h, cw, ch;
    double p;

    // The track is the cap's width less its 1/capShare.
    void drawTrackAndCap (juce::Graphics& g, int capShare, const juce::Image& cap) const
    {
        // The integer division rounds the removed part down: a cap 50 wide with a share of 3 gives
        // a track of 50 - 16 = 34, and with a share of 2 it gives 25.
        TouchLookAndFeel::drawFaderTrackAndCap (g, w, h, cw - cw / capShare, p, cap);
    }
};

FaderGeometry geometryOf (TouchFaderOverlayBase& fader, juce::Graphics& g)
{
    // The colour is set as a side effect, so the paint methods must call this before they draw
    // their scale.
    g.setColour (TouchPalette::faderScaleTick);
    const auto& cap = fader.getCapImage();
    return { fader.getWidth(), fader.getHeight(), cap.getWidth(), cap.getHeight(), fader.getProportion() };
}
} // namespace

void TouchFaderCapGenericOverlay::paint (juce::Graphics& g)
{
    const auto f = geometryOf (*this, g);
    TouchLookAndFeel::drawGenericScale (g, f.w, f.h, f.ch);
    f.drawTrackAndCap (g, 3, capImage);
}

void TouchFaderCapMidiOverlay::paint (juce::Graphics& g)
{
    const auto f = geometryOf (*this, g);
    TouchLookAndFeel::drawMidiScale (g, f.w, f.h, f.ch);
    f.drawTrackAndCap (g, 3, capImage);
}

void TouchFaderCapVolumeOverlay::paint (juce::Graphics& g)
{
    const auto f = geometryOf (*this, g);
    TouchLookAndFeel::drawVolumeScale (g, f.w, f.h, f.ch, false);
    f.drawTrackAndCap (g, 3, capImage);
}

void TouchFaderThresholdArrowOverlay::paint (juce::Graphics& g)
{
    const auto f = geometryOf (*this, g);
    TouchLookAndFeel::drawMeterScale (g, f.w, f.h, f.ch);
    // A share of 2 leaves a track of half the cap's width, where the faders with a share of 3 keep
    // about two thirds.
    f.drawTrackAndCap (g, 2, capImage);
}

void TouchFaderCapMinimalOverlay::paint (juce::Graphics& g)
{
    const auto f = geometryOf (*this, g);
    // The other faders have their scale fixed by class; this one picks it from the scale type
    // given at construction. A type without a case of its own gets the generic scale.
    switch (scaleType)
    {
        case TouchSliderTypes::SquareLaw:
        case TouchSliderTypes::SquareLaw24dB: TouchLookAndFeel::drawVolumeScale (g, f.w, f.h, f.ch, false); break;
        case TouchSliderTypes::SquareLawAttenuating: TouchLookAndFeel::drawMeterScale (g, f.w, f.h, f.ch); break;
        case TouchSliderTypes::Linear: TouchLookAndFeel::drawMidiScale (g, f.w, f.h, f.ch); break;
        default: TouchLookAndFeel::drawGenericScale (g, f.w, f.h, f.ch); break;
    }
    // This goes straight to drawFaderCap instead of drawTrackAndCap, so no track width is worked
    // out for this fader.
    TouchLookAndFeel::drawFaderCap (g, f.w, f.h, f.p, capImage);
}

//==============================================================================
std::unique_ptr<TouchSliderOverlay> makeKnobOverlayControl (const TouchConnectableKnobOverlayData& data)
{
    using Type = DefinitionNames::KnobOverlayType;
    // The casts carry the page's numbers over unchanged, and TouchFaderCapMinimalOverlay::paint
    // compares this scale with TouchSliderTypes, so the two numberings must agree.
    const auto scale = (int) data.scaleType;
    const auto polarity = (int) data.polarityType;
    const auto signedText = data.showMinusSign;

    switch (data.overlayType)
    {
        case Type::slider:
            return std::make_unique<MostKeyPressSwallower<TouchSliderOverlay>> (0.0, 1.0, 0.0, 1.0, scale, polarity, signedText);
        case Type::horizontalBarSlider:
            return std::make_unique<MostKeyPressSwallower<TouchHorizontalBarSliderOverlay>> (0.0, 1.0, 0.0, 1.0, juce::String(), scale,
                                                                                             polarity, signedText);
        case Type::faderCapGeneric:
            return std::make_unique<MostKeyPressSwallower<TouchFaderCapGenericOverlay>> (0.0, 1.0, 0.0, 1.0, FaderImages::getFaderCap(),
                                                                                         scale);
        case Type::faderCapMidi:
            return std::make_unique<MostKeyPressSwallower<TouchFaderCapMidiOverlay>> (0.0, 1.0, 0.0, 1.0, FaderImages::getFaderCap(),
                                                                                      scale);
        case Type::faderCapVolume:
        {
            auto fader =
                std::make_unique<MostKeyPressSwallower<TouchFaderCapVolumeOverlay>> (0.0, 1.0, 0.0, 1.0, FaderImages::getFaderCap(), scale);
            // Of the controls built here, only the volume fader is given a reset value.
            fader->setResetValue (TouchConnectableKnobOverlay::volumeResetValue);
            return fader;
        }
        case Type::faderThresholdArrow:
            return std::make_unique<MostKeyPressSwallower<TouchFaderThresholdArrowOverlay>> (0.0, 1.0, 0.0, 1.0,
                                                                                             FaderImages::getThresholdArrow(), scale);
        case Type::faderCapMinimal:
            return std::make_unique<MostKeyPressSwallower<TouchFaderCapMinimalOverlay>> (0.0, 1.0, 0.0, 1.0, FaderImages::getMinimalCap(),
                                                                                         scale);
        case Type::knobWithHeader:
        default:
            // The header text starts empty; valueChanged puts the element's name there.
            return std::make_unique<MostKeyPressSwallower<TouchKnobWithHeaderOverlay>> (0.0, 1.0, 0.0, 1.0, juce::String(), scale, polarity,
                                                                                        signedText);
    }
}

//==============================================================================
TouchConnectableKnobOverlay::TouchConnectableKnobOverlay (const BoundsData& bounds, const Data& data, PreloadedAssets&,
                                                          ComponentHandles& handles,
                                                          const std::vector<TouchConnectableOverlay::Action>& actions,
                                                          OverlaySupport* pageOverlaySupport)
    : TouchConnectableOverlay (actions, pageOverlaySupport), ConnectableComponent (data.name, handles, bounds),
      control (makeKnobOverlayControl (data)), handle (handles.getElement (data.handleName), static_cast<ElementListener*> (this))
{
    // One square size serves every overlay type, so sliders and faders get the same area as the
    // zoomed knob.
    control->setBounds (OverlaySupport::centredOnPage (TouchKnobWithHeaderOverlay::zoomedSize, TouchKnobWithHeaderOverlay::zoomedSize));
    control->setShowValueText (false);
    // This runs before the signals are connected below, so showing the first value cannot write it
    // back to the element through those handlers.
    rangeChanged (handle.getElement());
    addAndMakeVisible (*control);

    auto* self = static_cast<TouchConnectableOverlay*> (this);
    control->valueEdited.connect (self, [this] (const double& v) { handle.setValue (v); });
    control->gestureChanged.connect (self, [this] (const bool& inProgress) { handle.setGestureInProgress (inProgress); });
    control->closeRequested.connect (self, [this] { triggerFocusLostActions(); });

    // Clicks beside the control pass through this component, while the control still receives its
    // own.
    setInterceptsMouseClicks (false, true);
}

TouchConnectableKnobOverlay::~TouchConnectableKnobOverlay() = default;

void TouchConnectableKnobOverlay::rangeChanged (Element element)
{
    const auto range = handle.getValueRange();
    const auto display = handle.getDisplayRange();
    control->setStep (handle.getIncrement (true));
    control->setFineStep (handle.getIncrement (false));
    control->setRangeBoundByBound (range.getStart(), range.getEnd());
    control->setDisplayMinimum (display.getStart());
    control->setDisplayMaximum (display.getEnd());
    // The value comes last, because the other order would constrain it against the old range.
    valueChanged (element);
}

void TouchConnectableKnobOverlay::valueChanged (Element)
{
    // Controls without a header make the cast give null and are skipped. Value, range and text
    // changes all end here, so each of them also refreshes the name.
    if (auto* header = dynamic_cast<ControlWithHeader*> (control.get()))
        header->setHeaderText (handle.getName());
    control->value.set (control->constrain (handle.getValue()));
    control->setValueText (handle.getText());
}
