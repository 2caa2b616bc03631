#pragma once

#include "core/Signals.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What a touch widget hears from its gesture processor. Every callback is empty by default.
class TouchGesturesListener : public Trackable
{
public:
    struct DragInfo
    {
        int deltaX = 0, deltaY = 0; // screen pixels since the previous drag event of this press
        int totalX = 0, totalY = 0; // screen pixels from the press position
        bool inside = false;        // the event lies inside the target
    };

    // Areas spanned by the two touches, in screen coordinates.
    struct TwoTouchInfo
    {
        juce::Rectangle<int> startArea;
        juce::Rectangle<int> currentArea;
    };

    virtual ~TouchGesturesListener() = default;

    virtual void pressed (const juce::MouseEvent&) {}
    virtual void released (const juce::MouseEvent&) {}
    virtual void tapped() {}
    virtual void doubleTapped() {}
    virtual void longPressed (bool /*inside*/) {}
    virtual void dragged (const DragInfo&) {}
    virtual void twoTouchBegan (const TwoTouchInfo&) {}
    virtual void twoTouchChanged (const TwoTouchInfo&) {}
    virtual void twoTouchEnded() {}
};

// Turns the raw mouse and touch events of one target component (and all its children) into
// gestures for its listeners. Which gestures are reported is fixed at construction.
class TouchGesturesProcessor : public juce::MouseListener, private juce::MultiTimer
{
public:
    enum GestureFlags
    {
        pressGesture = 0x01,
        releaseGesture = 0x02,
        tapGesture = 0x04,
        doubleTapGesture = 0x08,
        longPressGesture = 0x10,
        dragGesture = 0x20,
        twoTouchGesture = 0x40,
        allGestures = 0x7F
    };

    enum TimerIds
    {
        longPressTimer = 0,
        tapTimer = 1
    };

    static constexpr int longPressMilliseconds = 1000;

    // One pointer event, as the JUCE mouse callbacks see it. JUCE's Linux peer makes mouse
    // events only, so touch input can also arrive through this record directly.
    struct PointerEvent
    {
        int sourceIndex = 0; // 0 the mouse; touches count from 1
        bool isTouch = false;
        juce::Component* eventComponent = nullptr;    // the component `position` is relative to
        juce::Component* originalComponent = nullptr; // the component that took the press
        juce::Point<float> position;
        juce::Point<int> screenPosition;
        juce::Point<int> mouseDownScreenPosition;
        juce::Time eventTime;
        const juce::MouseEvent* mouseEvent = nullptr; // the JUCE event, when there is one

        static PointerEvent fromMouseEvent (const juce::MouseEvent&);
    };

    TouchGesturesProcessor (juce::Component* target, int gestures);
    ~TouchGesturesProcessor() override;

    void addListener (TouchGesturesListener* listener, bool atEnd = true) { listeners.addListener (listener, atEnd); }
    void removeListener (TouchGesturesListener* listener) { listeners.removeListener (listener); }

    // Also watch another component and its children; stops both timers.
    void listenTo (juce::Component*);
    void stopListeningTo (juce::Component*);

    juce::Component* getTarget() const noexcept { return target; }
    int getGestures() const noexcept { return gestures; }
    bool isTwoTouchActive() const noexcept { return twoTouchActive; }

    // The entry points behind the JUCE callbacks.
    void handlePress (const PointerEvent&);
    void handleDrag (const PointerEvent&);
    void handleRelease (const PointerEvent&);
    void handleDoubleClick (const PointerEvent&);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // Whether a timer of the processor is waiting (for tests and owners that show state).
    bool isTapPending() const { return isTimerRunning (tapTimer); }
    bool isLongPressPending() const { return isTimerRunning (longPressTimer); }

private:
    struct TouchSlot
    {
        juce::Point<int> pressPosition;
        bool pressValid = false;
        juce::Point<int> currentPosition;
        bool currentValid = false;
    };

    void timerCallback (int timerID) override;

    bool has (int flag) const noexcept { return (gestures & flag) != 0; }
    static bool isCountedTouch (const PointerEvent& e) noexcept { return e.sourceIndex == 1 || e.sourceIndex == 2; }
    TouchSlot& slotFor (const PointerEvent& e) noexcept { return touches[e.sourceIndex - 1]; }
    juce::Rectangle<int> touchArea() const;

    // Calls `f` with the event as a JUCE mouse event (the one received, or one built from the record).
    template <typename F>
    void withMouseEvent (const PointerEvent&, F&& f);

    Notifier<TouchGesturesListener, LockingPolicies::UIThreadOnly> listeners;
    int gestures;
    juce::Component* target;
    int longPressFired = 0;
    int lastDragScreenX = 0, lastDragScreenY = 0;
    bool inside = false;
    juce::Point<int> releasePosition;
    int touchCount = 0;
    TouchSlot touches[2];
    bool twoTouchActive = false;
    TouchGesturesListener::TwoTouchInfo twoTouchInfo;

    JUCE_DECLARE_NON_COPYABLE (TouchGesturesProcessor)
};
