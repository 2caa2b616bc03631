/*
 * Tracks presses on keyboard keys and draws their shared look. A press sets `down`, a drag clears
 * or restores it as the pointer leaves or returns, and a release clicks only if the key still
 * counts as down. A key listens to its touch target too, so the same handlers serve both.
 */
#include "touchwidgets/TouchKeyboard.h"

#include "touch/TouchPalette.h"

namespace
{
// The right and bottom edges are outside: a width of 60 accepts x from 0 to 59.
bool isInside (const juce::Component& c, juce::Point<int> p) { return p.x >= 0 && p.y >= 0 && p.x < c.getWidth() && p.y < c.getHeight(); }

// The half-pixel inset keeps a one-pixel outline inside the key: at width 60 it runs from 0.5 to
// 59.5.
juce::Rectangle<float> keyArea (const juce::Component& c)
{
    return { 0.5f, 0.5f, (float) juce::jmax (0, c.getWidth() - 1), (float) juce::jmax (0, c.getHeight() - 1) };
}
} // namespace

void TouchKeyboard::BasicButtonBase::setDown (bool shouldBeDown)
{
    if (shouldBeDown != down && isEnabled())
    {
        down = shouldBeDown;
        repaint();
    }
}

void TouchKeyboard::BasicButtonBase::mouseDown (const juce::MouseEvent&)
{
    if (! down && isEnabled())
    {
        down = true;
        repaint();
    }
}

void TouchKeyboard::BasicButtonBase::mouseDrag (const juce::MouseEvent& e)
{
    // Positions are those of the component JUCE handed the event to: the key itself or its target.
    if (! isInside (*this, e.getMouseDownPosition()))
        return;

    const auto nowInside = isInside (*this, e.getPosition());
    if (nowInside != down && isEnabled())
    {
        down = nowInside;
        repaint();
    }
}

void TouchKeyboard::BasicButtonBase::mouseUp (const juce::MouseEvent&)
{
    // The click comes before `down` is cleared, because the default isDown() reads that flag.
    if (isDown())
        click();

    if (down && isEnabled())
    {
        down = false;
        repaint();
    }
}

void TouchKeyboard::BasicButtonBase::touchTargetChanged()
{
    if (touchTarget == nullptr)
        return;

    touchTarget->addMouseListener (this, false);
    // A hidden or disabled key gets a hidden target, which then takes no presses. The state is
    // copied at this moment only.
    touchTarget->setVisible (isVisible() && isEnabled());
    touchTarget->setWantsKeyboardFocus (getWantsKeyboardFocus());
}

void TouchKeyboard::BasicButtonBase::paintKeyBackground (juce::Graphics& g)
{
    if (! isDown())
        return;

    const auto r = keyArea (*this);
    g.setColour (TouchPalette::keyCap);
    g.fillRoundedRectangle (r, TouchPalette::cornerRadius);
    g.setColour (TouchPalette::keyCapText);
    g.drawRoundedRectangle (r, TouchPalette::cornerRadius, 1.0f);
}

void TouchKeyboard::BasicButtonBase::paintKeyOutline (juce::Graphics& g)
{
    g.setColour (TouchPalette::keyCap);
    g.drawRoundedRectangle (keyArea (*this), TouchPalette::cornerRadius, 1.0f);
}

TouchKeyboard::TouchKeyboard() { setWantsKeyboardFocus (false); }

// The signals drop their listeners with themselves.
TouchKeyboard::~TouchKeyboard() = default;

void TouchKeyboard::paintKeyboardBackground (juce::Graphics& g)
{
    g.fillAll (TouchPalette::keyboardBackground);
    g.setColour (TouchPalette::keyboardSecond);
    g.drawVerticalLine (0, 0.0f, (float) getHeight());
}
