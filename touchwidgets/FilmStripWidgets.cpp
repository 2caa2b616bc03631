/*
 * Draws a slider or a plain component as one frame of a film strip. A changed frame index makes
 * the widget request that frame, but only while the owner is showing; when the owner shows again
 * the current index is requested, and when it hides the held frame is released. The knob derives
 * its index from the slider value while painting, whereas the image is given its index from
 * outside.
 */
#include "touchwidgets/FilmStripWidgets.h"

#include <cmath>

namespace
{
constexpr float disabledOpacity = 0.3f;
constexpr double knobInterval = 0.01;

// The widgets' connections end with them, through their listener base.
Trackable* asReceiver (TypedSignalListener<void>* listener) { return listener; }
} // namespace

// Both constructors call this before moving the strip into their painter, which depends on
// frameCount being declared ahead of painter.
int getFilmStripFrameCount (const std::shared_ptr<FilmStripPainter::SharedInterface>& strip)
{
    return strip != nullptr ? juce::jmax (0, strip->getFrameCount()) : 0;
}

//==============================================================================
FilmStripKnob::FilmStripKnob (int t, std::shared_ptr<FilmStripPainter::SharedInterface> strip, OwnerShowingProperty* s)
    : TaggedSlider (t), frameCount (getFilmStripFrameCount (strip)), painter (std::move (strip)), showing (s)
{
    setRange (0.0, 1.0, knobInterval);
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setSize (painter.getFrameWidth(), painter.getFrameHeight());

    if (showing != nullptr)
        showing->connect (asReceiver (this), [this] (const bool& v) { onShowingChanged (v); });
    frameIndex.connect (asReceiver (this), [this] (const int& i) { onFrameIndexChanged (i); });
}

FilmStripKnob::~FilmStripKnob() { heldFrame.reset(); }

// Adds half a frame step and truncates. With 5 frames, 0.3 gives (0.125 + 0.3) * 4 = 1.7, so frame
// 1, and 0.375 lands exactly on 2. Strips of one frame or none, and values that are not finite,
// give frame 0.
int FilmStripKnob::frameForProportion (float v, int count)
{
    const int n = count - 1;
    if (n <= 0 || ! std::isfinite (v))
        return 0;
    v = juce::jlimit (0.0f, 1.0f, v);
    const float sign = v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
    return (int) ((sign * (1.0f / (2.0f * (float) n)) + v) * (float) n);
}

void FilmStripKnob::onFrameIndexChanged (int index)
{
    // A change while hidden requests nothing; the index is picked up when the owner shows again.
    if (showing != nullptr && showing->get())
        heldFrame = painter.requestFrame (index);
}

void FilmStripKnob::onShowingChanged (bool isShowing)
{
    if (isShowing)
        heldFrame = painter.requestFrame (frameIndex.get());
    else
        heldFrame.reset();
}

void FilmStripKnob::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    TaggedSlider::mouseDown (e);
    // Lets a drag continue past the edge of the screen.
    e.source.enableUnboundedMouseMovement (true, false);
}

void FilmStripKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The event is made relative to the parent so that its position is right there. Without a
    // parent the wheel does nothing.
    if (auto* parent = getParentComponent())
        parent->mouseWheelMove (e.getEventRelativeTo (parent), wheel);
}

void FilmStripKnob::paint (juce::Graphics& g)
{
    if (! isEnabled())
        g.setOpacity (disabledOpacity);

    // The frame follows the value's place in the range, so knobs on ranges other than 0..1 stay
    // on their strip.
    const double length = getMaximum() - getMinimum();
    // On a range of 20 to 120, the value 45 gives 0.25. An empty range gives 0 instead of dividing
    // by zero.
    const double proportion = length > 0.0 ? (getValue() - getMinimum()) / length : 0.0;
    // May request a new frame through the change handler before the drawing below. That handler
    // does not repaint, unlike the image's, so it does not ask for another paint from within this
    // one.
    frameIndex.set (frameForProportion ((float) proportion, frameCount));
    painter.paint (g, { 0, 0, juce::jmax (painter.getFrameWidth(), 0), juce::jmax (painter.getFrameHeight(), 0) }, frameIndex.get());
}

void FilmStripKnobWithReset::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isAltDown())
    {
        // Asynchronous, so slider listeners hear of the reset after this handler has returned.
        setValue (resetValue, juce::sendNotificationAsync);
        return;
    }
    FilmStripKnob::mouseDown (e);
}

//==============================================================================
FilmStripImage::FilmStripImage (std::shared_ptr<FilmStripPainter::SharedInterface> strip, juce::Colour background, OwnerShowingProperty* s)
    : frameCount (getFilmStripFrameCount (strip)), showing (s), backgroundColour (background), painter (std::move (strip))
{
    frameIndex.connect (asReceiver (this), [this] (const unsigned& i) { onFrameIndexChanged (i); });
    if (showing != nullptr)
        showing->connect (asReceiver (this), [this] (const bool& v) { onShowingChanged (v); });
    setSize (painter.getFrameWidth(), painter.getFrameHeight());
}

FilmStripImage::~FilmStripImage() { heldFrame.reset(); }

void FilmStripImage::onFrameIndexChanged (unsigned index)
{
    if (showing != nullptr && showing->get())
        heldFrame = painter.requestFrame ((int) index);
    // Needed even when no frame is requested, as the picture depends on the index either way.
    repaint();
}

void FilmStripImage::onShowingChanged (bool isShowing)
{
    if (isShowing)
        heldFrame = painter.requestFrame ((int) frameIndex.get());
    else
        heldFrame.reset();
}

void FilmStripImage::paint (juce::Graphics& g)
{
    if (! backgroundColour.isTransparent())
        g.fillAll (backgroundColour);
    painter.paint (g, getLocalBounds(), (int) frameIndex.get());
}
