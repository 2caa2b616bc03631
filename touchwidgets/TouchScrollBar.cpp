/*
 * Watches a JUCE scroll bar and draws its position as a thumb that brightens on change and dims
 * again. While the indicator is showing, the poller compares the bar's ranges with the last ones
 * seen and reports a difference to TouchScrollBar, which passes it to the fader. The fader's alpha
 * steps trigger the repaints, and paint() reads the ranges afresh from the watched bar. That bar
 * is not owned and has to stay alive until it is unwatched.
 */
#include "touchwidgets/TouchScrollBar.h"

#include "touch/TouchPalette.h"

JuceScrollBarListener::~JuceScrollBarListener() { setScrollBar (nullptr); }

void JuceScrollBarListener::setScrollBar (juce::ScrollBar* bar)
{
    // The old bar is dereferenced here, also when called from the destructor, so it must still
    // exist. Removing first also keeps a bar that is set twice from being registered twice.
    if (scrollBar != nullptr)
        scrollBar->removeListener (this);
    scrollBar = bar;
    if (scrollBar == nullptr)
    {
        stopTimer();
        return;
    }
    startTimer (50);
    scrollBar->addListener (this);
}

void JuceScrollBarListener::poll()
{
    if (scrollBar == nullptr)
        return;

    const auto total = scrollBar->getRangeLimit();
    const auto visible = scrollBar->getCurrentRange();
    if (total.getStart() == totalStart && total.getEnd() == totalEnd && visible.getStart() == visibleStart
        && visible.getEnd() == visibleEnd)
        return;

    // The new ranges are stored before notifying, so a poll triggered by a listener finds no
    // difference and does not notify again.
    totalStart = total.getStart();
    totalEnd = total.getEnd();
    visibleStart = visible.getStart();
    visibleEnd = visible.getEnd();
    listeners.notify (&JuceScrollBarListenerListener::scrollBarChanged);
}

//==============================================================================
TouchScrollBarFader::~TouchScrollBarFader()
{
    stopTimer (fadeStep);
    stopTimer (hold);
}

bool TouchScrollBarFader::rangeChanged()
{
    bool startedFadeIn = false;
    if (state != shown && state != 2)
    {
        state = shown;
        startTimer (fadeStep, (int) (fadeInTime * 1000.0f / 5.0f));
        startedFadeIn = true;
    }
    // Restarting the running timer starts its second afresh, so steady scrolling keeps the thumb
    // at full strength.
    startTimer (hold, (int) (holdTime * 1000.0f));
    return startedFadeIn;
}

void TouchScrollBarFader::timerCallback (int timerId)
{
    if (timerId == fadeStep)
    {
        if (state == shown || state == 2)
        {
            // Both directions start from the current alpha, so a change halfway through a fade-out
            // brightens the thumb from there instead of from 0.
            if (alpha.get() < 1.0f)
                alpha = juce::jmin (alpha.get() + 0.05f, 1.0f);
            else
                stopTimer (fadeStep);
        }
        else if (state == fading)
        {
            if (alpha.get() > 0.0f)
                alpha = juce::jmax (alpha.get() - 0.05f, 0.0f);
            else
                stopTimer (fadeStep);
        }
    }
    else if (timerId == hold)
    {
        // JUCE timers repeat, so the hold has to be stopped by hand to act once.
        stopTimer (hold);
        if (state == shown || state == 2)
        {
            state = fading;
            // 1.0 * 1000 / 20 gives a 50 ms tick; 20 steps of 0.05 then take alpha from 1 to 0 in
            // about a second.
            startTimer (fadeStep, (int) (fadeOutTime * 1000.0f / 20.0f));
        }
    }
}

//==============================================================================
TouchScrollBar::TouchScrollBar()
{
    poller.listeners.addListener (this);
    fader.alpha.connect (static_cast<TypedSignalListener<void>*> (this), [this] { repaint(); });
    showingListener.showing.connect (static_cast<TypedSignalListener<void>*> (this), [this] (const bool& s) { showingChanged (s); });
    showingListener.component = this;
}

TouchScrollBar::~TouchScrollBar()
{
    // Detached before the poller, so that a late showing change cannot hand the bar back to it.
    showingListener.component = nullptr;
    poller.setScrollBar (nullptr);
}

void TouchScrollBar::setWatchedScrollBar (juce::ScrollBar* bar)
{
    watchedScrollBar = bar;
    showingChanged (showingListener.showing.get());
}

void TouchScrollBar::showingChanged (bool isShowing) { poller.setScrollBar (isShowing ? watchedScrollBar : nullptr); }

void TouchScrollBar::scrollBarChanged()
{
    // A started fade-in repaints through its alpha steps; otherwise the moved thumb needs a
    // repaint of its own.
    if (! fader.rangeChanged())
        repaint();
}

void TouchScrollBar::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (trackColour);
    if (watchedScrollBar == nullptr || w == 0 || h < 4)
        return;

    const auto total = watchedScrollBar->getRangeLimit();
    const auto visible = watchedScrollBar->getCurrentRange();
    if (visible.getLength() == 0.0 || total.getLength() <= 0.0)
        return;

    const double length = total.getLength();
    const double start = (visible.getStart() - total.getStart()) / length;
    const double size = juce::jmax ((visible.getEnd() - visible.getStart()) / length + start, start) - start;
    if (size >= 1.0)
        return;

    const double track = juce::jmax (h - 2, 1) - 1;
    const double minimum = juce::jmin (h, minimumThumbLength);
    // With height 102 the track is 99; a view of 250 to 500 in a total of 0 to 1000 gives start
    // 0.25 and size 0.25, so the thumb runs from 25.75 to 50.5.
    double top = track * start + 1.0;
    double bottom = juce::jmax (size * track + top, top);
    if (bottom - top < minimum)
    {
        // Scale the position so that a lengthened thumb still ends at the bottom.
        top = top / (track - (bottom - top)) * (track - minimum);
        bottom = juce::jmax (top + minimum, top);
    }

    g.setColour (trackColour.overlaidWith (thumbColour.withAlpha (0.3f + 0.7f * fader.alpha.get())));
    g.fillRoundedRectangle (juce::Rectangle<double> (2.0, top, w - 3.0, bottom - top).toFloat(), 2.0f);
}

//==============================================================================
TouchJuceScrollBar::TouchJuceScrollBar (bool vertical) : juce::ScrollBar (vertical)
{
    touchScrollBar.trackColour = TouchPalette::scrollBar1;
    touchScrollBar.repaint();
    touchScrollBar.thumbColour = TouchPalette::scrollBar2;
    touchScrollBar.repaint();
    setAutoHide (true);
    addAndMakeVisible (touchScrollBar);
    // The indicator watches the bar that contains it; as a member it is destroyed before the
    // ScrollBar base, so it can still unregister.
    touchScrollBar.setWatchedScrollBar (this);
}

void TouchJuceScrollBar::resized()
{
    juce::ScrollBar::resized();
    touchScrollBar.setBounds (getLocalBounds());
}
