/*
 * Turns mouse and touch events into presses, drags, taps, long presses and two-finger gestures for
 * its listeners. Each JUCE callback is copied into a PointerEvent and passed to a handler, so
 * records made without a JUCE event can take the same path. The handlers and the two timers share
 * state: the last drag position, the touch count with its slots, and longPressFired, which keeps
 * the rest of a press from also counting as a drag or tap. Presses and releases must come in pairs
 * for that state to return to rest.
 */
#include "touch/TouchGestures.h"

TouchGesturesProcessor::PointerEvent TouchGesturesProcessor::PointerEvent::fromMouseEvent (const juce::MouseEvent& e)
{
    PointerEvent p;
    p.sourceIndex = e.source.getIndex();
    p.isTouch = e.source.isTouch();
    p.eventComponent = e.eventComponent;
    p.originalComponent = e.originalComponent;
    p.position = e.position;
    p.screenPosition = e.getScreenPosition();
    p.mouseDownScreenPosition = e.getMouseDownScreenPosition();
    p.eventTime = e.eventTime;
    // Only a pointer to the event is kept, so the record must not outlive the callback that made
    // it.
    p.mouseEvent = &e;
    return p;
}

TouchGesturesProcessor::TouchGesturesProcessor (juce::Component* t, int g) : gestures (g), target (t)
{
    // The true flag also brings in events from the target's nested children.
    if (target != nullptr)
        target->addMouseListener (this, true);
}

// The processor lives inside its target or the target's owner, so the target goes with it:
// no deregistration here.
TouchGesturesProcessor::~TouchGesturesProcessor()
{
    stopTimer (longPressTimer);
    stopTimer (tapTimer);
}

void TouchGesturesProcessor::listenTo (juce::Component* c)
{
    if (c != nullptr)
        c->addMouseListener (this, true);
    // A tap or long press still waiting is dropped, so it is not reported after the change of
    // source.
    stopTimer (longPressTimer);
    stopTimer (tapTimer);
}

void TouchGesturesProcessor::stopListeningTo (juce::Component* c)
{
    if (c != nullptr)
        c->removeMouseListener (this);
}

juce::Rectangle<int> TouchGesturesProcessor::touchArea() const
{
    // A finger that has not moved yet has only its press position.
    auto pointOf = [] (const TouchSlot& s) { return s.currentValid ? s.currentPosition : s.pressPosition; };
    auto a = pointOf (touches[0]);
    auto b = pointOf (touches[1]);
    // The fingers are opposite corners of the box: (100, 200) and (160, 120) give x 100, y 120,
    // width 60 and height 80.
    return { juce::jmin (a.x, b.x), juce::jmin (a.y, b.y), std::abs (a.x - b.x), std::abs (a.y - b.y) };
}

// Both callers return early on a null target, so there is a component to fall back on below.
template <typename F>
void TouchGesturesProcessor::withMouseEvent (const PointerEvent& e, F&& f)
{
    if (e.mouseEvent != nullptr)
    {
        f (*e.mouseEvent);
        return;
    }

    // A record without a JUCE event (a touch fed in directly): describe it on the main source.
    auto* component = e.eventComponent != nullptr ? e.eventComponent : target;
    auto* original = e.originalComponent != nullptr ? e.originalComponent : component;
    // The record holds the press in screen coordinates, but juce::MouseEvent expects it relative
    // to its component.
    auto downPosition = component->getLocalPoint (nullptr, e.mouseDownScreenPosition).toFloat();
    juce::MouseEvent me (juce::Desktop::getInstance().getMainMouseSource(), e.position, juce::ModifierKeys(),
                         juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                         juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                         juce::MouseInputSource::defaultTiltY, component, original, e.eventTime, downPosition, e.eventTime, 1, false);
    f (me);
}

//==============================================================================
void TouchGesturesProcessor::handlePress (const PointerEvent& e)
{
    if (target == nullptr)
        return;

    inside = true;

    if (has (pressGesture))
        withMouseEvent (e, [this] (const juce::MouseEvent& me) { listeners.notify (&TouchGesturesListener::pressed, me); });

    if (has (longPressGesture))
        startTimer (longPressTimer, longPressMilliseconds);

    // Zero stands for no drag in progress; handleRelease puts it back.
    if (has (dragGesture))
    {
        // A second finger going down keeps the drag position of the first.
        if (lastDragScreenX == 0)
            lastDragScreenX = e.mouseDownScreenPosition.x;
        if (lastDragScreenY == 0)
            lastDragScreenY = e.mouseDownScreenPosition.y;
    }

    if (isCountedTouch (e))
    {
        ++touchCount;
        auto& slot = slotFor (e);
        slot.pressPosition = e.screenPosition;
        slot.pressValid = true;

        // Only the step from one finger to two starts the gesture, and a third does not restart
        // it. The start area uses the first finger's latest stored position, not where it went
        // down.
        if (touchCount == 2)
        {
            twoTouchActive = true;
            twoTouchInfo.startArea = twoTouchInfo.currentArea = touchArea();
            listeners.notify (&TouchGesturesListener::twoTouchBegan, twoTouchInfo);
        }
    }
}

void TouchGesturesProcessor::handleDrag (const PointerEvent& e)
{
    if (target == nullptr)
        return;

    // Movement cancels a tap that is still waiting for the double-click time-out.
    stopTimer (tapTimer);

    // The position is relative to eventComponent, so it is converted before the test against the
    // component first pressed. The long press reports this flag.
    if (auto* original = e.originalComponent != nullptr ? e.originalComponent : e.eventComponent)
    {
        auto local = e.eventComponent != nullptr ? original->getLocalPoint (e.eventComponent, e.position) : e.position;
        inside = original->getLocalBounds().contains (local.toInt());
    }

    // Without drag or two-touch gestures the long press timer keeps running, so movement does not
    // cancel a long press.
    if (! has (dragGesture) && ! has (twoTouchGesture))
        return;

    stopTimer (longPressTimer);
    // Once the long press has been reported, the rest of that press gives no drags.
    if (longPressFired == 1)
        return;

    if (has (dragGesture))
    {
        TouchGesturesListener::DragInfo info;
        auto x = e.screenPosition.x;
        auto y = e.screenPosition.y;
        // Deltas count from the last event and totals from the press: a press at x = 100 followed
        // by events at 104 and 110 gives deltas of 4 and 6, and totals of 4 and 10.
        info.deltaX = x - lastDragScreenX;
        info.deltaY = y - lastDragScreenY;
        info.totalX = x - e.mouseDownScreenPosition.x;
        info.totalY = y - e.mouseDownScreenPosition.y;
        lastDragScreenX = x;
        lastDragScreenY = y;
        info.inside = target->contains (target->getLocalPoint (nullptr, e.screenPosition));
        listeners.notify (&TouchGesturesListener::dragged, info);
    }

    if (has (twoTouchGesture) && isCountedTouch (e))
    {
        auto& slot = slotFor (e);
        // Stored even while one finger is down, so that touchArea has its latest place when the
        // second arrives.
        slot.currentPosition = e.screenPosition;
        slot.currentValid = true;

        if (touchCount == 2 && twoTouchActive)
        {
            twoTouchInfo.currentArea = touchArea();
            listeners.notify (&TouchGesturesListener::twoTouchChanged, twoTouchInfo);
        }
    }
}

void TouchGesturesProcessor::handleRelease (const PointerEvent& e)
{
    if (target == nullptr)
        return;

    inside = false;

    if (has (releaseGesture))
        withMouseEvent (e, [this] (const juce::MouseEvent& me) { listeners.notify (&TouchGesturesListener::released, me); });

    releasePosition = target->getLocalPoint (nullptr, e.screenPosition);

    if (has (longPressGesture))
        stopTimer (longPressTimer);
    if (has (dragGesture))
        lastDragScreenX = lastDragScreenY = 0;

    // The release that ends a long press only clears the flag and is not a tap.
    if (longPressFired == 1)
    {
        longPressFired = 0;
    }
    else if (has (doubleTapGesture))
    {
        // The tap is reported when the double-click time-out passes without a second click.
        if (! isTimerRunning (tapTimer))
            startTimer (tapTimer, juce::MouseEvent::getDoubleClickTimeout());
    }
    else if (has (tapGesture))
    {
        // With no double tap to wait for, the tap is reported at once, but only if the release is
        // over the target.
        if (target->contains (releasePosition))
        {
            stopTimer (tapTimer);
            listeners.notify (&TouchGesturesListener::tapped);
        }
    }

    if (isCountedTouch (e))
    {
        --touchCount;
        // The slot then falls back to its press position, which the next press overwrites.
        slotFor (e).currentValid = false;

        // Lifting one of two fingers says nothing; the gesture ends with the last one.
        if (touchCount == 0 && twoTouchActive)
        {
            twoTouchActive = false;
            listeners.notify (&TouchGesturesListener::twoTouchEnded);
        }
    }
}

void TouchGesturesProcessor::handleDoubleClick (const PointerEvent&)
{
    if (target == nullptr)
        return;

    // Stops the tap left waiting by the first click, so that a double tap is not reported as a
    // single one too.
    stopTimer (tapTimer);
    if (has (doubleTapGesture))
        listeners.notify (&TouchGesturesListener::doubleTapped);
}

void TouchGesturesProcessor::timerCallback (int timerID)
{
    if (target == nullptr)
    {
        stopTimer (timerID);
        return;
    }

    if (timerID == longPressTimer)
    {
        // Set before the listeners run, so that a drag or release handled during the call already
        // sees it.
        longPressFired = 1;
        listeners.notify (&TouchGesturesListener::longPressed, inside);
        stopTimer (longPressTimer);
    }
    else if (timerID == tapTimer)
    {
        // JUCE timers repeat until stopped, so this makes the tap a single report.
        stopTimer (tapTimer);
        listeners.notify (&TouchGesturesListener::tapped);
    }
}

//==============================================================================
void TouchGesturesProcessor::mouseDown (const juce::MouseEvent& e) { handlePress (PointerEvent::fromMouseEvent (e)); }
void TouchGesturesProcessor::mouseDrag (const juce::MouseEvent& e) { handleDrag (PointerEvent::fromMouseEvent (e)); }
void TouchGesturesProcessor::mouseUp (const juce::MouseEvent& e) { handleRelease (PointerEvent::fromMouseEvent (e)); }
void TouchGesturesProcessor::mouseDoubleClick (const juce::MouseEvent& e) { handleDoubleClick (PointerEvent::fromMouseEvent (e)); }
