#pragma once

#include "touch/ComponentShowingListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Told when a watched scroll bar's ranges changed.
class JuceScrollBarListenerListener : public Trackable
{
public:
    virtual ~JuceScrollBarListenerListener() = default;
    virtual void scrollBarChanged() = 0;
};

// Polls a scroll bar every 50 ms (and at once when it reports a move) and tells its listeners
// when the total or visible range changed: JUCE reports only moves, not resized ranges.
class JuceScrollBarListener : public juce::Timer, private juce::ScrollBar::Listener
{
public:
    JuceScrollBarListener() = default;
    ~JuceScrollBarListener() override;

    // Null stops watching.
    void setScrollBar (juce::ScrollBar* bar);
    juce::ScrollBar* getScrollBar() const noexcept { return scrollBar; }

    void timerCallback() override { poll(); }

    Notifier<JuceScrollBarListenerListener, LockingPolicies::UIThreadOnly> listeners;

private:
    void scrollBarMoved (juce::ScrollBar*, double) override { poll(); }
    void poll();

    juce::ScrollBar* scrollBar = nullptr;
    double totalStart = 0, totalEnd = 0, visibleStart = 0, visibleEnd = 0;
};

// Runs the indicator's fade level: quickly up on a change, held for a second, then slowly down.
class TouchScrollBarFader : public juce::MultiTimer
{
public:
    enum TimerIds
    {
        fadeStep = 10,
        hold = 11
    };

    enum States
    {
        idle = 0,
        shown = 1,
        fading = 3
    };

    ~TouchScrollBarFader() override;

    // A range change: fade in unless already shown, and hold for another second.
    // Returns whether a fade-in was started.
    bool rangeChanged();

    void timerCallback (int timerId) override;

    Property<float, LockingPolicies::RecursiveMutexLocking> alpha { 0.0f };
    const float fadeInTime = 0.1f;
    const float fadeOutTime = 1.0f;
    const float holdTime = 1.0f;
    int state = idle;
};

// The passive scroll indicator: a track with a thumb whose strength follows the fader.
class TouchScrollBar : public juce::Component, public JuceScrollBarListenerListener, public TypedSignalListener<void>
{
public:
    static constexpr int minimumThumbLength = 16;

    TouchScrollBar();
    ~TouchScrollBar() override;

    void setWatchedScrollBar (juce::ScrollBar* bar);
    juce::ScrollBar* getWatchedScrollBar() const noexcept { return watchedScrollBar; }

    void scrollBarChanged() override;
    void paint (juce::Graphics&) override;

    juce::Colour trackColour { juce::Colours::black };
    juce::Colour thumbColour { juce::Colour::fromRGB (128, 128, 128) };

    JuceScrollBarListener poller;
    TouchScrollBarFader fader;

private:
    void showingChanged (bool isShowing);

    juce::ScrollBar* watchedScrollBar = nullptr;
    ComponentShowingListener showingListener;
};

// A JUCE scroll bar that keeps the range logic but cannot be pressed, dragged or wheeled; a
// TouchScrollBar covering it draws the indicator.
class TouchJuceScrollBar : public juce::ScrollBar
{
public:
    explicit TouchJuceScrollBar (bool vertical);

    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void resized() override;

    TouchScrollBar touchScrollBar;
};
