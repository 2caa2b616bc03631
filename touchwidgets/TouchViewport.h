#pragma once

#include "touch/TouchGestures.h"
#include "touchwidgets/TouchScrollBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

// A viewport that publishes its visible area and the visible share of its content.
class ViewportWithPositionReporting : public juce::Viewport, public Trackable
{
public:
    ViewportWithPositionReporting() = default;

    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;

    Property<int, LockingPolicies::RecursiveMutexLocking> viewX { 0 }, viewY { 0 }, viewWidth { 0 }, viewHeight { 0 };
    Property<float, LockingPolicies::RecursiveMutexLocking> visibleWidthProportion { 0.0f }, visibleHeightProportion { 0.0f };
    Signal<void, LockingPolicies::RecursiveMutexLocking> viewChanged;
};

// A reporting viewport with the passive touch indicator as its vertical scroll bar.
class TouchViewport : public ViewportWithPositionReporting
{
public:
    static constexpr int scrollBarThickness = 12;

    TouchViewport();

    TouchJuceScrollBar* getTouchScrollBar() const noexcept { return scrollBar; }

protected:
    juce::ScrollBar* createScrollBarComponent (bool isVertical) override;

private:
    TouchJuceScrollBar* scrollBar = nullptr;
};

// Lets the view glide on after a quick release: 50 ms ticks, each moving a sixth of the
// remaining speed and keeping the other five sixths, for at most 120 ticks.
class ViewportInertialAutoScroll : public juce::Timer
{
public:
    static constexpr int tickMilliseconds = 50;
    static constexpr int tickBudget = 120;

    ViewportInertialAutoScroll (juce::Viewport* viewport, int axes);
    ~ViewportInertialAutoScroll() override;

    // Starts gliding from the current view position at the given speeds (px/s, positive
    // towards larger view positions).
    void start (float speedX, float speedY);
    void timerCallback() override;

    Property<bool> scrolling { false };
    Property<float> velocityX { 0.0f }, velocityY { 0.0f };
    int getTicksLeft() const noexcept { return ticksLeft; }

private:
    juce::Viewport* viewport;
    int ticksLeft = 0;
    float positionX = 0.0f, positionY = 0.0f;
    int axes;
};

// Measures the pointer's speed from the event time stamps of the drag samples.
class InertialScrollTracker
{
public:
    explicit InertialScrollTracker (ViewportInertialAutoScroll& scrollerToUse) : scroller (scrollerToUse) {}

    // Positions relative to the viewport.
    void mouseDown (juce::Point<int> position, juce::Time time);
    void mouseDrag (juce::Point<int> position, juce::Time time);
    void mouseUp (juce::Point<int> position, juce::Time time);

    float getVelocityX() const noexcept { return velocityX; }
    float getVelocityY() const noexcept { return velocityY; }

private:
    ViewportInertialAutoScroll& scroller;
    int lastX = 0, lastY = 0;
    juce::Time lastTime;
    // Positive when the pointer moves towards smaller coordinates.
    float velocityX = 0.0f, velocityY = 0.0f;
};

// Turns drags on a viewport's content into view movements: the view follows once the drag has
// moved more than 30 px, several fingers move it faster, a two-finger swipe across jumps to
// an end, and a quick release flings it.
class ViewportDragScroller : public juce::MouseListener, public TypedSignalListener<void>
{
public:
    using PointerEvent = TouchGesturesProcessor::PointerEvent;

    enum Axes
    {
        horizontal = 1,
        vertical = 2,
        both = 3
    };

    static constexpr int dragThresholdPixels = 30;
    static constexpr int jumpPixels = 250;

    // The viewport's viewed component must be set already.
    ViewportDragScroller (juce::Viewport* viewport, int axes);
    ~ViewportDragScroller() override;

    void handlePress (const PointerEvent&);
    void handleDrag (const PointerEvent&);
    void handleRelease (const PointerEvent&);

    void mouseDown (const juce::MouseEvent& e) override { handlePress (PointerEvent::fromMouseEvent (e)); }
    void mouseDrag (const juce::MouseEvent& e) override { handleDrag (PointerEvent::fromMouseEvent (e)); }
    void mouseUp (const juce::MouseEvent& e) override { handleRelease (PointerEvent::fromMouseEvent (e)); }

    Property<bool> enabled { true };
    Property<bool> scrolling { false };

    int getTouchCount() const noexcept { return touchCount; }
    ViewportInertialAutoScroll& getInertial() noexcept { return inertial; }

    // Fires once the drag distance has moved far enough from where it was first seen. Only a
    // release after it fired resets it: a press that never got that far leaves it armed.
    struct DragThreshold
    {
        void update (int distance);
        void reset();

        Property<bool, LockingPolicies::RecursiveMutexLocking> dragging { false };
        int threshold = dragThresholdPixels;
        int startPosition = 0;
        bool armed = false;
    };

    DragThreshold dragThreshold;

private:
    juce::Point<int> local (const PointerEvent&) const;
    void twoFingerJump (const PointerEvent&, juce::Point<int> position);

    juce::Viewport* viewport;
    int axes;
    ViewportInertialAutoScroll inertial;
    InertialScrollTracker tracker;
    int lastX = 0, lastY = 0;
    int startViewX = 0, startViewY = 0;
    int touchCount = 0;
    std::set<int> touches;
    juce::Component::SafePointer<juce::Component> listenedTo;
    bool waitingForStop = false;
};
