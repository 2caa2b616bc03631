/*
 * Builds the on-page bars and knobs together with the enlarged overlays that stand in for them
 * during fine editing. A page control owns its overlay and links the two values both ways, while
 * edits made in the overlay are announced again as the page control's own. A double tap or the
 * enter key copies the current value and text across, sizes the overlay and hands its container to
 * the OverlaySupport. The overlay then asks to be closed through closeRequested, which is
 * connected only while it is open. Range, step and text settings must reach both controls, or they
 * would disagree about the same value.
 */
#include "touch/TouchSliderVariants.h"

#include "touch/Fonts.h"
#include "touch/TouchLookAndFeel.h"
#include "touch/TouchPalette.h"

namespace
{
// Shared by the page knob's painter and the overlay's arc, so both turn the same proportion into
// the same sweep.
constexpr float knobArcDegrees = 312.0f;

constexpr float captionHeight = Fonts::captionSize / Fonts::titilliumSizeRatio;

// Bounds by fractions of the parent's size, positions truncated.
juce::Rectangle<int> relativeBounds (juce::Rectangle<int> area, float x, float y, float w, float h)
{
    // Only the size of the area counts, not its position, so callers pass local bounds. Position
    // and size are cut separately and may fall a pixel short: at height 50, y 0.83 gives 41 and h
    // 0.17 gives 8, ending at 49.
    return { (int) (x * (float) area.getWidth()), (int) (y * (float) area.getHeight()), (int) (w * (float) area.getWidth()),
             (int) (h * (float) area.getHeight()) };
}
} // namespace

//==============================================================================
TouchSliderOverlay::TouchSliderOverlay (double min, double max, double dispMin, double dispMax, int scale, int pol, bool signedTextIn)
    : TouchSliderBase (min, max, dispMin, dispMax, scale, pol, signedTextIn)
{
    highlightSuppressed = true;
}

// On the overlay a double click resets the value instead of opening anything; without a reset
// value it does nothing.
void TouchSliderOverlay::mouseDoubleClick (const juce::MouseEvent&)
{
    if (resetValue.has_value())
        setValueAsEdited (*resetValue);
}

// The touch target is a component of its own, so it has to be hidden along with the control or it
// would go on taking touches.
void TouchSliderOverlay::setVisible (bool shouldBeVisible)
{
    juce::Component::setVisible (shouldBeVisible);
    if (auto* target = getTouchTarget())
        target->setVisible (shouldBeVisible);
}

void TouchSliderOverlay::resized() { valueChanged(); }

void TouchSliderOverlay::focusLost (FocusChangeType cause)
{
    // Focus that went to a child, such as an editor inside the value label, still counts as being
    // here and must not close the overlay.
    if (hasKeyboardFocus (true))
        return;

    // Touching the surrounding target can take the focus too. It is fetched back and the overlay
    // stays open, because the user is still working with this control.
    if (auto* target = getTouchTarget(); target != nullptr && target->hasKeyboardFocus (true))
    {
        grabKeyboardFocus();
        return;
    }

    // The base finishes its own focus handling before the close request, since the request runs
    // the owner's closeOverlay at once.
    TouchSliderBase::focusLost (cause);
    closeRequested.emit();
}

void TouchSliderOverlay::handleHWKey (int key)
{
    // While a number is being typed, enter belongs to that entry and goes to the base; otherwise
    // it closes the overlay.
    if (key == HWFocusable::enterKey && ! typing)
        closeRequested.emit();
    else
        TouchSliderBase::handleHWKey (key);
}

//==============================================================================
TouchSliderWithOverlay::TouchSliderWithOverlay (OverlaySupport* support, TouchSliderOverlay* overlayIn, double min, double max,
                                                double dispMin, double dispMax, int scale, int pol, bool signedTextIn)
    : TouchSliderBase (min, max, dispMin, dispMax, scale, pol, signedTextIn), overlaySupport (support), overlay (overlayIn)
{
    // The overlay is owned from here on through the unique_ptr, so callers must pass a heap object
    // they don't keep ownership of. The assertion works in debug builds only, and the lines below
    // dereference the pointer regardless.
    jassert (overlay != nullptr);

    overlay->setTouchTarget (&overlayTarget);
    // The target goes in first and so lies behind the overlay, catching touches in the border
    // around it. The container doesn't own either child; both are members of this control.
    overlayContainer.addAndMakeVisible (overlayTarget);
    overlayContainer.addAndMakeVisible (*overlay);

    auto* self = static_cast<TypedSignalListener<void>*> (this);
    // These two links form a loop: a change on either side sets the other. It ends only because
    // setting a value that is already there must not emit again, a rule to keep when changing
    // setValue.
    overlay->value.connect (self, [this] (const double& v) { setValue (v); });
    value.connect (self, [this] (const double& v) { overlay->setValue (v); });
    // Edits are passed on in one direction only. Listeners of the page control therefore hear of
    // overlay edits without connecting to the overlay, while edits on the page reach the overlay
    // as plain value changes.
    overlay->valueEdited.connect (self, [this] (const double& v) { valueEdited.emit (v); });

    // The connections above report later changes only, so the starting value is copied by hand,
    // limited to the overlay's own range.
    if (overlay->value.get() != value.get())
        overlay->value.set (overlay->constrain (value.get()));
    // Inside a constructor virtual calls stop at this class, so a getValueText overridden further
    // down is not used for this first text.
    if (showValueText)
        valueLabel.setText (textFormatter ? textFormatter ((float) value.get()) : getValueText(), juce::dontSendNotification);
    repaint();
}

TouchSliderWithOverlay::~TouchSliderWithOverlay()
{
    // The overlay may still be shown by the support; it goes with this control.
    overlayContainer.removeAllChildren();
}

void TouchSliderWithOverlay::rangeChanged (double min, double max)
{
    // The overlay needs the same limits, otherwise its constrain would clip values that are valid
    // on the page when it opens.
    overlay->setRange (min, max);
    valueChanged();
}

void TouchSliderWithOverlay::setDisplayMinimum (double v)
{
    overlay->setDisplayMinimum (v);
    TouchSliderBase::setDisplayMinimum (v);
    // The range itself hasn't changed. Sending it again refreshes the overlay and reruns
    // valueChanged here, now with the new display limit in both controls.
    rangeChanged (minimum, maximum);
}

void TouchSliderWithOverlay::setDisplayMaximum (double v)
{
    overlay->setDisplayMaximum (v);
    TouchSliderBase::setDisplayMaximum (v);
    rangeChanged (minimum, maximum);
}

void TouchSliderWithOverlay::setShowValueText (bool show)
{
    overlay->setShowValueText (show);
    TouchSliderBase::setShowValueText (show);
}

void TouchSliderWithOverlay::setScaleType (int s)
{
    TouchSliderBase::setScaleType (s);
    overlay->setScaleType (s);
}

// Both controls get the same steps, so a drag in the overlay lands on the same grid as one on the
// page.
void TouchSliderWithOverlay::setStep (double s)
{
    TouchSliderBase::setStep (s);
    overlay->setStep (s);
}

void TouchSliderWithOverlay::setFineStep (double s)
{
    TouchSliderBase::setFineStep (s);
    overlay->setFineStep (s);
}

void TouchSliderWithOverlay::setValueText (const juce::String& text)
{
    TouchSliderBase::setValueText (text);
    overlay->setValueText (text);
}

void TouchSliderWithOverlay::setTextFormatter (std::function<juce::String (double)> formatter)
{
    // The base receives a copy first and the overlay takes the original. Swapping the two lines
    // without moving std::move would leave the second control with an emptied formatter.
    TouchSliderBase::setTextFormatter (formatter);
    overlay->setTextFormatter (std::move (formatter));
}

void TouchSliderWithOverlay::handleDoubleTapped()
{
    // Opening twice would connect closeRequested again and overwrite closeConnection, losing the
    // pointer needed to disconnect the first one.
    if (! overlayEnabled || overlayOpen)
        return;

    // The target covers the overlay plus its border, and the overlay is inset by the left and top
    // border. For a knob the border is 496 / 8 = 62 on each side, so the target is 62 + 62 + 496 =
    // 620 square with the overlay at 62, 62.
    const auto b = getOverlayBorder();
    const auto width = b.getLeft() + b.getRight() + getOverlayWidth();
    const auto height = b.getTop() + b.getBottom() + getOverlayHeight();

    overlayTarget.setBounds (0, 0, width, height);
    overlay->setBounds (b.getLeft(), b.getTop(), getOverlayWidth(), getOverlayHeight());

    overlayOpen = true;
    overlay->value.set (overlay->constrain (value.get()));
    closeConnection = overlay->closeRequested.connect (static_cast<TypedSignalListener<void>*> (this), [this] { closeOverlay(); });

    if (showValueText)
    {
        // The page's text is handed over as it stands, so the overlay opens showing the same
        // wording; valueChanged then updates its display.
        overlay->setValueText (getValueText());
        overlay->valueChanged();
    }

    if (overlaySupport != nullptr)
        overlaySupport->showOverlay (&overlayContainer, OverlaySupport::centredOnPage (width, height), true);
}

// Runs from inside the overlay's closeRequested emission, so the disconnect happens while that
// signal is still emitting; its recursive lock lets the same thread in again.
void TouchSliderWithOverlay::closeOverlay()
{
    overlayOpen = false;
    // Disconnecting before hiding matters: hiding can take the focus from the overlay, whose
    // focusLost emits closeRequested once more, and that must not lead back here.
    overlay->closeRequested.disconnect (std::exchange (closeConnection, nullptr));
    if (overlaySupport != nullptr)
        overlaySupport->hideOverlay (overlay.get(), false);
}

void TouchSliderWithOverlay::handleHWKey (int key)
{
    // Enter opens the overlay by the same path as a double tap, so the enabled and already-open
    // checks apply to it as well.
    if (key == HWFocusable::enterKey && ! typing)
        handleDoubleTapped();
    else
        TouchSliderBase::handleHWKey (key);
}

void TouchSliderWithOverlay::setVisible (bool shouldBeVisible)
{
    juce::Component::setVisible (shouldBeVisible);
    if (auto* target = getTouchTarget())
        target->setVisible (shouldBeVisible);
}

// A disabled control lets clicks through to whatever lies behind it.
bool TouchSliderWithOverlay::hitTest (int x, int y) { return isEnabled() && juce::Component::hitTest (x, y); }

void TouchSliderWithOverlay::enablementChanged()
{
    // hitTest doesn't cover the separate touch target, so that is hidden while the control is
    // disabled. In JUCE isEnabled also takes the parents into account, so disabling a parent dims
    // this control too.
    if (auto* target = getTouchTarget())
        target->setVisible (isVisible() && isEnabled());
    setAlpha (isEnabled() ? 1.0f : TouchPalette::disabledAlpha);
    enabledState.set (isEnabled());
}

// Called by setTouchTarget, also with no target. A new target may arrive after the control was
// hidden or disabled, so it takes over the present state here.
void TouchSliderWithOverlay::touchTargetChanged()
{
    if (auto* target = getTouchTarget())
    {
        target->setVisible (isVisible() && isEnabled());
        target->setWantsKeyboardFocus (getWantsKeyboardFocus());
    }
}

//==============================================================================
HeaderLabel::HeaderLabel (const juce::String& text) : juce::Label ("headerLabel", text)
{
    setColour (juce::Label::textColourId, TouchPalette::captionLabelText);
    setFont (Fonts::getTitilliumFont (Fonts::medium, 10.0f));
    setJustificationType (juce::Justification::centred);
    // Clicks on the caption fall through to the control underneath.
    setInterceptsMouseClicks (false, false);
}

//==============================================================================
TouchSliderOverlayWithHeader::TouchSliderOverlayWithHeader (double min, double max, double dispMin, double dispMax,
                                                            const juce::String& headerText, int scale, int pol, bool signedTextIn)
    : TouchSliderOverlay (min, max, dispMin, dispMax, scale, pol, signedTextIn), headerLabel (headerText)
{
}

void TouchSliderOverlayWithHeader::setHeaderText (const juce::String& text)
{
    headerLabel.setText (text, juce::dontSendNotification);
    repaint (headerLabel.getBounds());
}

//==============================================================================
TouchHorizontalBarSliderOverlay::TouchHorizontalBarSliderOverlay (double min, double max, double dispMin, double dispMax,
                                                                  const juce::String& headerText, int scale, int pol, bool signedTextIn)
    : TouchSliderOverlayWithHeader (min, max, dispMin, dispMax, headerText, scale, pol, signedTextIn)
{
    // Written straight to the field because setDirection is overridden to do nothing in this
    // class, which also keeps later callers from turning the bar.
    direction = TouchSliderTypes::horizontal;
    addAndMakeVisible (headerLabel);

    headerLabel.setFont (headerLabel.getFont().withHeight (captionHeight));
    headerLabel.setJustificationType (juce::Justification::left);
    valueLabel.setFont (Fonts::getTitilliumFont (Fonts::thin, Fonts::valueSize / Fonts::titilliumSizeRatio));
    valueLabel.setJustificationType (juce::Justification::right);
}

void TouchHorizontalBarSliderOverlay::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Multiplying before dividing keeps the integer fractions usable; 669 / 1000 alone would be 0.
    // At 669 by 210 the caption covers x 30 to 297 and the value x 371 to 638, both 99 high.
    headerLabel.setBounds (45 * w / 1000, 0, 4 * w / 10, 476 * h / 1000);
    valueLabel.setBounds (555 * w / 1000, 0, 4 * w / 10, 476 * h / 1000);
    TouchSliderOverlay::resized();
}

void TouchHorizontalBarSliderOverlay::paint (juce::Graphics& g)
{
    // The sign comes from the value, not from its place in the range: -5 in a range of -20 to 10
    // has proportion 0.5 and still counts as negative.
    TouchLookAndFeel::drawHorizontalBarSliderOverlay (g, getWidth(), getHeight(), getProportion(), polarity == TouchSliderTypes::Bipolar,
                                                      value.get() < 0.0);
}

//==============================================================================
TouchKnobWithHeaderOverlay::TouchKnobWithHeaderOverlay (double min, double max, double dispMin, double dispMax,
                                                        const juce::String& headerText, int scale, int pol, bool signedTextIn)
    : TouchSliderOverlayWithHeader (min, max, dispMin, dispMax, headerText, scale, pol, signedTextIn)
{
    direction = TouchSliderTypes::rotary;
    addAndMakeVisible (headerLabel);

    headerLabel.setFont (headerLabel.getFont().withHeight (38.03f));
    valueLabel.setFont (valueLabel.getFont().withHeight (60.84f));
    valueLabel.setJustificationType (juce::Justification::centredTop);

    // A bipolar knob returns to the middle of its range on a double click, for example to 0 for
    // -50 to 50. A unipolar one has no reset value until setResetValue gives it one.
    if (polarity == TouchSliderTypes::Bipolar)
        resetValue = (min + max) / 2.0;
}

void TouchKnobWithHeaderOverlay::resized()
{
    const auto w = getWidth();
    // Every measure is a share of the width, which suits the square this knob is shown in. At 496
    // the caption spans y 201 to 229 and the value starts at 232.
    headerLabel.setBounds (216 * w / 1000, 407 * w / 1000, 572 * w / 1000, 57 * w / 1000);
    valueLabel.setBounds (w / 4, 468 * w / 1000, w / 2, 120 * w / 1000);
    valueChanged();
}

void TouchKnobWithHeaderOverlay::paint (juce::Graphics& g)
{
    const auto h = (float) getHeight();
    const juce::Point<float> centre ((float) getWidth() * 0.5f, h * 0.5f);
    TouchLookAndFeel::drawKnobOverlayBody (g, getHeight(), centre, 0.085f * h, 0.18f * h);

    const auto arc = getKnobArcAngles (getProportion(), knobArcDegrees, polarity == TouchSliderTypes::Bipolar);
    // The radii repeat the two insets passed to drawKnobOverlayBody, so change them together. At
    // height 496 they are about 205.8 and 158.7.
    TouchLookAndFeel::drawKnobValueArc (g, centre, 0.5f * h - 0.085f * h, 0.5f * h - 0.18f * h, (float) arc.start, (float) arc.end,
                                        TouchPalette::ringBase);
}

//==============================================================================
TouchHorizontalBarSlider::TouchHorizontalBarSlider (OverlaySupport* support, double min, double max, double dispMin, double dispMax,
                                                    const juce::String& headerText, int scale, int pol, bool signedTextIn,
                                                    TouchHorizontalBarSliderOverlay* overlayIn, bool showHeaderIn)
    : TouchBarSliderWithOverlay (
        support,
        overlayIn != nullptr ? overlayIn
                             : new TouchHorizontalBarSliderOverlay (min, max, dispMin, dispMax, headerText, scale, pol, signedTextIn),
        min, max, dispMin, dispMax, scale, pol, signedTextIn),
      headerLabel (headerText), showHeader (showHeaderIn)
{
    direction = TouchSliderTypes::horizontal;
    setPainter (
        std::make_unique<TouchSliderBarPainter> (false, pol == TouchSliderTypes::Bipolar, 1.0f, TouchSliderBarPainter::defaultColours()));
    // The caption is added even when it stays hidden, so getHeaderText and setHeaderText work
    // either way.
    addChildComponent (headerLabel);
    headerLabel.setVisible (showHeader);

    headerLabel.setFont (headerLabel.getFont().withHeight (captionHeight));
    valueLabel.setFont (valueLabel.getFont().withHeight (33.46f));
}

void TouchHorizontalBarSlider::setHeaderText (const juce::String& text)
{
    headerLabel.setText (text, juce::dontSendNotification);
    repaint (headerLabel.getBounds());
    // The overlay is held as a TouchSliderOverlay, which has no header interface, so the cast
    // looks for one on the actual object.
    if (auto* header = dynamic_cast<ControlWithHeader*> (overlay.get()))
        header->setHeaderText (text);
}

void TouchHorizontalBarSlider::resized()
{
    const auto area = getLocalBounds();
    if (showHeader)
        headerLabel.setBounds (relativeBounds (area, 0.0f, 0.0f, 1.0f, 0.211f));
    // The value keeps its place when the caption is hidden; the freed strip at the top isn't
    // reused.
    valueLabel.setBounds (relativeBounds (area, 0.0f, 0.37f, 1.0f, 0.63f));
}

juce::Rectangle<int> TouchHorizontalBarSlider::getPainterArea()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The bar begins a third of the way down, below the caption: at height 90 it is at y 30 and 26
    // high. The value label's box starts at 37 percent and overlaps it, with the label drawn on
    // top as a child.
    return { 0, h / 3, w, 292 * h / 1000 };
}

//==============================================================================
TouchHorizontalBarMixerPadSlider::TouchHorizontalBarMixerPadSlider (OverlaySupport* support, double min, double max, double dispMin,
                                                                    double dispMax, const juce::String& headerText)
    : TouchBarSliderWithOverlay (support,
                                 new TouchHorizontalBarSliderOverlay (min, max, dispMin, dispMax, headerText, TouchSliderTypes::Linear,
                                                                      TouchSliderTypes::Unipolar, true),
                                 min, max, dispMin, dispMax, TouchSliderTypes::Linear, TouchSliderTypes::Unipolar, true)
{
    direction = TouchSliderTypes::horizontal;
    setPainter (std::make_unique<TouchSliderBarPainter> (
        false, false, 1.0f,
        TouchSliderBarPainter::Colours { TouchPalette::mixerPadBackground, TouchPalette::mixerPadOutline, TouchPalette::mixerPadValue }));
    valueLabel.setJustificationType (juce::Justification::left);
    valueLabel.setFont (valueLabel.getFont().withHeight (45.63f));
}

void TouchHorizontalBarMixerPadSlider::resized() { valueLabel.setBounds (relativeBounds (getLocalBounds(), 0.0f, 0.3f, 1.0f, 0.7f)); }

juce::Rectangle<int> TouchHorizontalBarMixerPadSlider::getPainterArea()
{
    // With the value text hidden the bar fills the whole control; otherwise it keeps the top part,
    // 36 of 100 pixels.
    auto area = getLocalBounds();
    if (valueLabel.isVisible())
        area.setHeight (368 * area.getHeight() / 1000);
    return area;
}

std::unique_ptr<TouchHorizontalBarMixerPadSlider>
makeTouchHorizontalBarMixerPadSlider (OverlaySupport* support, float min, float max, float dispMin, float dispMax, const char* headerText)
{
    // juce::String expects plain ASCII from a const char*, so the caption must not hold other
    // characters.
    return std::make_unique<TouchHorizontalBarMixerPadSlider> (support, min, max, dispMin, dispMax, juce::String (headerText));
}

//==============================================================================
TouchKnobWithoutHeader::TouchKnobWithoutHeader (OverlaySupport* support, double min, double max, double dispMin, double dispMax,
                                                const juce::String& headerText, int scale, int pol, bool signedTextIn,
                                                TouchSliderOverlay* overlayIn)
    : TouchSliderWithOverlay (support,
                              overlayIn != nullptr
                                  ? overlayIn
                                  : new TouchKnobWithHeaderOverlay (min, max, dispMin, dispMax, headerText, scale, pol, signedTextIn),
                              min, max, dispMin, dispMax, scale, pol, signedTextIn)
{
    // The direction is left at the base's vertical default, so the page knob isn't rotary although
    // its default overlay is.
    setPainter (std::make_unique<TouchKnobRingValuePainter> (knobArcDegrees, pol == TouchSliderTypes::Bipolar));
}

void TouchKnobWithoutHeader::resized()
{
    valueLabel.setBounds (relativeBounds (getLocalBounds(), 0.0f, 0.83f, 1.0f, 0.17f));
    // The text grows with the label up to a limit. A knob 60 high has a label of 10 and a font
    // height of 20; at 120 the label is 20 and the font stops at 33.46 instead of 40.
    valueLabel.setFont (valueLabel.getFont().withHeight (juce::jmin (2.0f * (float) valueLabel.getHeight(), 33.46f)));
}
