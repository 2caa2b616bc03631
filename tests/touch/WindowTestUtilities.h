#pragma once

#include "tests/plugin/XWindowTools.h"
#include "tests/support/MessagePump.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A real top-level window on the private X display. Mouse input goes in through its peer, the
// way the X11 event loop hands it over, so JUCE's own dispatch (hit testing, capture, click
// counting, mouse listeners) runs on it.
namespace
{
using testsupport::pumpUntil;

inline void pumpFor (int ms)
{
    auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

class TestWindow : public juce::Component
{
public:
    explicit TestWindow (int width = 400, int height = 300)
    {
        setOpaque (true);
        setBounds (50, 50, width, height);
        addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        setVisible (true);
        pumpUntil ([this] { return getPeer() != nullptr && isShowing(); });
        // Shown to JUCE is not yet mapped by the window manager: keyboard focus needs it mapped.
        xwindow::waitUntilViewable (xwindow::windowIdOf (*this));
    }

    ~TestWindow() override
    {
        // Lift a button a test left down, so the next window starts clean.
        if (buttonDown)
            sendMouse (lastPosition, false);
        removeFromDesktop();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // Positions are in this window's coordinates.
    void press (juce::Point<int> p) { move (p, true); }
    void dragTo (juce::Point<int> p) { move (p, true); }
    void release (juce::Point<int> p) { move (p, false); }
    void click (juce::Point<int> p)
    {
        press (p);
        release (p);
    }

    void move (juce::Point<int> p, bool down)
    {
        buttonDown = down;
        sendMouse (p.toFloat(), down);
    }

    // A time that moves on by a few milliseconds per event: close enough for double clicks.
    juce::int64 nextTime()
    {
        eventTime = juce::jmax (eventTime + 5, juce::Time::currentTimeMillis());
        return eventTime;
    }

    // Lets real time pass between events (for a click that must not pair with the last one).
    void waitPastDoubleClick() { eventTime += juce::MouseEvent::getDoubleClickTimeout() + 100; }

private:
    void sendMouse (juce::Point<float> p, bool down)
    {
        lastPosition = p;
        if (auto* peer = getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p,
                                    down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, nextTime());
    }

    juce::Point<float> lastPosition;
    bool buttonDown = false;
    juce::int64 eventTime = 0;
};
} // namespace
