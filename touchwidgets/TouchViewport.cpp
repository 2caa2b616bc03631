/*
 * Publishes a viewport's visible area and scrolls it by dragging and flinging.
 * ViewportDragScroller receives the mouse events of the content, keeps an anchor of pointer and
 * view position, and sets the view from the distance to that anchor once the threshold has fired.
 * It also feeds the drag samples to the tracker, which on a quick release starts the inertial
 * scroller; the next press stops that glide. An anchor must be renewed whenever the number of
 * fingers changes, because the count scales the movement.
 */
#include "touchwidgets/TouchViewport.h"

#include <cmath>

void ViewportWithPositionReporting::visibleAreaChanged (const juce::Rectangle<int>& area)
{
    viewX = area.getX();
    viewY = area.getY();
    viewWidth = area.getWidth();
    viewHeight = area.getHeight();

    if (auto* content = getViewedComponent())
    {
        const float w = (float) getViewWidth() / (float) content->getWidth();
        const float h = (float) getViewHeight() / (float) content->getHeight();
        // An empty content in an empty view gives 0 / 0, which is NaN; the previous proportion is
        // then kept. Content smaller than the view gives more than 1, such as 600 / 300 = 2.
        if (! std::isnan (w))
            visibleWidthProportion = w;
        if (! std::isnan (h))
            visibleHeightProportion = h;
    }
    // Emitted last, so its listeners find position, size and proportions all updated.
    viewChanged.emit();
}

//==============================================================================
TouchViewport::TouchViewport()
{
    // The base constructor built its bars before this class's override could be reached, so they
    // are built again here, ahead of the settings below.
    recreateScrollbars();
    setScrollBarsShown (true, false, false, false);
    setScrollBarThickness (scrollBarThickness);
}

juce::ScrollBar* TouchViewport::createScrollBarComponent (bool isVertical)
{
    if (! isVertical)
        return juce::Viewport::createScrollBarComponent (false);
    // The viewport owns the returned bar; this pointer only refers to it and is replaced whenever
    // the bars are recreated.
    scrollBar = new TouchJuceScrollBar (true);
    return scrollBar;
}

//==============================================================================
ViewportInertialAutoScroll::ViewportInertialAutoScroll (juce::Viewport* v, int a) : viewport (v), axes (a) {}

ViewportInertialAutoScroll::~ViewportInertialAutoScroll() { stopTimer(); }

void ViewportInertialAutoScroll::start (float speedX, float speedY)
{
    const auto view = viewport->getViewPosition();
    positionX = (float) view.x;
    positionY = (float) view.y;
    // Half the speed is also the most the glide can cover: 600 px/s gives 300, so the first tick
    // moves 50 px and the next about 41.7. The 27th step is the first below 0.5 px and ends it
    // after about 298 px. An axis that is not enabled gets 0 and stays put.
    velocityX = (axes & ViewportDragScroller::horizontal) != 0 ? 0.5f * speedX : 0.0f;
    velocityY = (axes & ViewportDragScroller::vertical) != 0 ? 0.5f * speedY : 0.0f;
    ticksLeft = tickBudget;
    scrolling = true;
    startTimer (tickMilliseconds);
}

void ViewportInertialAutoScroll::timerCallback()
{
    const float stepX = velocityX.get() / 6.0f;
    const float stepY = velocityY.get() / 6.0f;
    // The position is kept as a float, so fractions of a pixel add up over the ticks although the
    // view takes whole pixels.
    positionX += stepX;
    positionY += stepY;
    velocityX = velocityX.get() - stepX;
    velocityY = velocityY.get() - stepY;
    if (scrolling.get())
        viewport->setViewPosition ((int) positionX, (int) positionY);

    if (--ticksLeft <= 0 || (std::abs (stepX) < 0.5f && std::abs (stepY) < 0.5f))
        stopTimer();
}

//==============================================================================
void InertialScrollTracker::mouseDown (juce::Point<int> position, juce::Time time)
{
    lastX = position.x;
    lastY = position.y;
    lastTime = time;
    velocityX = velocityY = 0.0f;
    scroller.scrolling = false;
    scroller.stopTimer();
}

void InertialScrollTracker::mouseDrag (juce::Point<int> position, juce::Time time)
{
    const double t = (time - lastTime).inSeconds();
    // A pause of more than 0.1 s discards the old speed and starts measuring from here.
    if (t > 0.1)
    {
        mouseDown (position, time);
        return;
    }
    if ((position.x != lastX || position.y != lastY) && t >= 0.05)
    {
        // Samples closer than 0.05 s are left to accumulate. Moving from 300 to 270 in 0.06 s
        // gives 500 px/s, positive because the view moves against the pointer.
        velocityX = (float) ((lastX - position.x) / t);
        velocityY = (float) ((lastY - position.y) / t);
        lastX = position.x;
        lastY = position.y;
        lastTime = time;
    }
}

void InertialScrollTracker::mouseUp (juce::Point<int>, juce::Time time)
{
    // A release 0.1 s or more after the last sample is a stop, not a fling.
    const double t = (time - lastTime).inSeconds();
    if (t < 0.1 && (std::abs (velocityX) > 5.0f || std::abs (velocityY) > 5.0f))
        scroller.start (velocityX, velocityY);
}

//==============================================================================
void ViewportDragScroller::DragThreshold::update (int distance)
{
    if (dragging.get())
        return;
    if (! armed)
    {
        startPosition = distance;
        armed = true;
        return;
    }
    // Measured from the first distance seen, not from 0: if that was 4, the drag starts at 35 or
    // at -27.
    if (std::abs (startPosition - distance) > threshold)
        dragging = true;
}

void ViewportDragScroller::DragThreshold::reset()
{
    armed = false;
    dragging = false;
}

ViewportDragScroller::ViewportDragScroller (juce::Viewport* v, int a) : viewport (v), axes (a), inertial (v, a), tracker (inertial)
{
    if (auto* content = viewport->getViewedComponent())
    {
        content->addMouseListener (this, true);
        listenedTo = content;
    }

    inertial.scrolling.connect (static_cast<TypedSignalListener<void>*> (this),
                                [this] (const bool& s)
                                {
                                    if (waitingForStop && ! s)
                                    {
                                        waitingForStop = false;
                                        scrolling = false;
                                    }
                                });
}

ViewportDragScroller::~ViewportDragScroller()
{
    // The content may have been replaced since construction, so both the current and the original
    // one are released. The viewport itself has to outlive this object.
    if (auto* content = viewport->getViewedComponent())
        content->removeMouseListener (this);
    if (auto* old = listenedTo.getComponent())
        old->removeMouseListener (this);
}

// Measured against the viewport because the content moves under the finger while scrolling, which
// would distort positions relative to it.
juce::Point<int> ViewportDragScroller::local (const PointerEvent& e) const { return viewport->getLocalPoint (nullptr, e.screenPosition); }

void ViewportDragScroller::handlePress (const PointerEvent& e)
{
    touches.insert (e.sourceIndex);
    touchCount = (int) touches.size();

    const auto p = local (e);
    tracker.mouseDown (p, e.eventTime);
    // Each press renews the anchor, so an added finger does not make the view leap when the factor
    // in handleDrag() rises.
    lastX = p.x;
    lastY = p.y;
    const auto view = viewport->getViewPosition();
    startViewX = view.x;
    startViewY = view.y;
}

void ViewportDragScroller::handleDrag (const PointerEvent& e)
{
    if (! enabled.get())
        return;

    touches.insert (e.sourceIndex);
    touchCount = (int) touches.size();
    const auto p = local (e);
    if (dragThreshold.dragging.get())
        tracker.mouseDrag (p, e.eventTime);

    // A third finger does not steer the view while others are down, but it still raises touchCount
    // and with it the speed.
    const bool counts = e.sourceIndex == 0 || (! e.isTouch && touchCount == 1) || (e.isTouch && (e.sourceIndex == 1 || touchCount == 1));
    if (! counts)
        return;

    const auto fromStart = e.screenPosition - e.mouseDownScreenPosition;
    int distance = 0;
    if (axes == vertical)
        distance = fromStart.y;
    else if (axes == horizontal)
        distance = fromStart.x;
    else if (axes == both)
        distance = juce::roundToInt (fromStart.getDistanceFromOrigin());
    dragThreshold.update (distance);

    if (dragThreshold.dragging.get())
    {
        scrolling = true;
        // One, two and three fingers give factors of 1, 8 and 27: with two fingers, a start at 100
        // and a move of 10 px up, the view goes to 180.
        const int k = touchCount * touchCount * touchCount;
        const auto view = viewport->getViewPosition();
        const int x = (axes & horizontal) != 0 ? startViewX - (p.x - lastX) * k : view.x;
        const int y = (axes & vertical) != 0 ? startViewY - (p.y - lastY) * k : view.y;
        viewport->setViewPosition (x, y);
        twoFingerJump (e, p);
    }
    else if (e.sourceIndex == 0 || e.sourceIndex == 1)
    {
        // The anchor follows the pointer until the threshold fires, so the view starts moving from
        // the last sample instead of leaping by the 30 px already covered.
        lastX = p.x;
        lastY = p.y;
        const auto view = viewport->getViewPosition();
        startViewX = view.x;
        startViewY = view.y;
    }
}

void ViewportDragScroller::twoFingerJump (const PointerEvent& e, juce::Point<int> p)
{
    if (touchCount <= 1 || ! e.isTouch || e.sourceIndex != 1 || (axes != vertical && axes != horizontal))
        return;

    // On a vertical scroller this is the sideways movement: from 100 to 360 is 260, above the
    // limit, and jumps to the bottom; the same distance to the left jumps to the top.
    const int across = axes == vertical ? p.x - lastX : p.y - lastY;
    if (std::abs (across) <= jumpPixels)
        return;

    const double end = across > 0 ? 1.0 : 0.0;
    if (axes == vertical)
        viewport->setViewPositionProportionately (0.0, end);
    else
        viewport->setViewPositionProportionately (end, 0.0);

    // Anchoring at the new view position lets the drag go on from there and asks for another full
    // swipe before the next jump.
    lastX = p.x;
    lastY = p.y;
    const auto view = viewport->getViewPosition();
    if (axes == vertical)
        startViewY = view.y;
    else
        startViewX = view.x;
}

void ViewportDragScroller::handleRelease (const PointerEvent& e)
{
    touches.erase (e.sourceIndex);
    touchCount = (int) touches.size();

    const auto p = local (e);
    const auto view = viewport->getViewPosition();
    lastX = p.x;
    lastY = p.y;
    startViewX = view.x;
    startViewY = view.y;
    if (e.sourceIndex <= 1 && dragThreshold.dragging.get())
    {
        if (e.isTouch && e.sourceIndex == 1)
            lastX = lastY = 0;
        // A first or second finger still down has to pass the threshold again, and its next drag
        // sample renews the anchor before the view moves.
        dragThreshold.reset();
    }

    // Has to come before the check below, which reads whether this release started a glide. A
    // plain tap cannot start one, since samples are taken only while dragging.
    tracker.mouseUp (p, e.eventTime);

    if (touchCount == 0)
    {
        // With a glide under way, scrolling stays true until inertial.scrolling turns false, as
        // the next press makes it; the constructor's handler then clears both flags. Without a
        // glide they are cleared at once.
        waitingForStop = true;
        if (! inertial.scrolling.get())
        {
            waitingForStop = false;
            scrolling = false;
        }
    }
}
