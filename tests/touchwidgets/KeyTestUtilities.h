#pragma once

#include "touchwidgets/TouchKeyboard.h"
#include "touchwidgets/TouchNumericKeyboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <stdexcept>

// Presses, drags and releases on one component as JUCE hands them to it: positions relative to
// that component, the press position kept for the drags.
namespace
{
class Pointer
{
public:
    explicit Pointer (juce::Component& c) : component (c) {}

    void press (juce::Point<float> p)
    {
        downPosition = p;
        downTime = juce::Time::getCurrentTime();
        component.mouseDown (event (p));
    }
    void dragTo (juce::Point<float> p) { component.mouseDrag (event (p)); }
    void release (juce::Point<float> p) { component.mouseUp (event (p)); }

private:
    juce::MouseEvent event (juce::Point<float> p) const
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                                 &component, juce::Time::getCurrentTime(), downPosition, downTime, 1, p != downPosition);
    }

    juce::Component& component;
    juce::Point<float> downPosition;
    juce::Time downTime;
};

// A press and release in the middle of a key.
inline void clickKey (juce::Component& key)
{
    Pointer p (key);
    const auto centre = key.getLocalBounds().getCentre().toFloat();
    p.press (centre);
    p.release (centre);
}

// The keypad's key with this caption.
inline TouchNumericKeyboard::AlphaNumericButtonBase& padKey (TouchNumericKeyboard& k, const juce::String& name)
{
    for (int i = 0; i < TouchNumericKeyboard::numKeys; ++i)
        if (k.getKey (i)->getName() == name)
            return *k.getKey (i);
    throw std::runtime_error ("no key " + name.toStdString());
}
} // namespace
