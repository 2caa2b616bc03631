/*
 * Lays out a panel beneath a bar of fitted text and turns background clicks and focus moves into
 * leave signals. The first resized() fetches the bar, copies the overlay's texts into it and links
 * both ways; later calls only place the bar and the content holder. Clicks that neither child
 * takes arrive at the overlay and emit requestClose, which a small listener object answers with
 * closeRequested(). Focus callbacks share one check that does not repeat focusLeft for the same
 * destination.
 */
#include "touchwidgets/TouchOverlay.h"

#include "touch/Fonts.h"
#include "touch/ImagePlacement.h"
#include "touch/TouchPalette.h"
#include "touchwidgets/TouchWidgetImages.h"

//==============================================================================
TouchOverlayTitlebar::TouchOverlayTitlebar (const juce::String& t)
    : title (t), icon (TouchWidgetImages::getBackArrow()), titleFont (Fonts::getTitilliumFont (Fonts::regular, 10.0f)),
      subtitleFont (Fonts::getTitilliumFont (Fonts::medium, 10.0f))
{
    // The bar itself is not hit but its children are, so TouchOverlay::mouseDown sees a click on
    // bare bar as its own and treats it as a background click.
    setInterceptsMouseClicks (false, true);

    auto* r = static_cast<TypedSignalListener<void>*> (this);
    title.connect (r,
                   [this] (const juce::String& text)
                   {
                       fit (titleFont, titleStartHeight, text);
                       repaint();
                   });
    fit (titleFont, titleStartHeight, title.get());
    subtitle.connect (r,
                      [this] (const juce::String& text)
                      {
                          fit (subtitleFont, subtitleStartHeight, text);
                          repaint();
                      });
    fit (subtitleFont, subtitleStartHeight, subtitle.get());
    setOpaque (true);
}

TouchOverlayTitlebar::~TouchOverlayTitlebar() = default;

void TouchOverlayTitlebar::fit (juce::Font& font, float start, const juce::String& text)
{
    auto height = start;
    font.setHeight (height);
    // The icon takes a square as wide as the bar is high: a bar of 800 by 110 leaves 690 for text.
    // A bar without a size, as in the constructor, gives 0, skips the loop and keeps the start
    // height.
    const auto textWidth = getWidth() - getHeight();
    // Stops above zero height, where nothing would be measured any more.
    while (textWidth > 0 && font.getStringWidthFloat (text) > (float) textWidth && height > 1.0f)
    {
        height -= 1.0f;
        font.setHeight (height);
    }
}

void TouchOverlayTitlebar::setIcon (const juce::Image& image)
{
    icon = image;
    repaint();
}

void TouchOverlayTitlebar::paintBelowHWFocus (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (backgroundColour);

    if (icon.isValid())
        g.drawImageWithin (icon, 0, 0, h, h, centredNoResize, false);

    const int textWidth = w - h;
    const auto justification = juce::Justification::centredLeft;
    if (subtitle.get().isEmpty())
    {
        g.setColour (juce::Colours::white);
        g.setFont (titleFont);
        g.drawText (title.get(), juce::Rectangle<int> (h, 0, textWidth, h), justification, true);
        return;
    }

    // Both boxes are as high as the bar but shifted 14 up and 14 down: at height 110 the subtitle
    // is centred at 41 and the title at 69.
    g.setColour (TouchPalette::titleSecondText);
    g.setFont (subtitleFont);
    g.drawText (subtitle.get(), juce::Rectangle<int> (h, -14, textWidth, h), justification, true);
    g.setColour (juce::Colours::white);
    g.setFont (titleFont);
    g.drawText (title.get(), juce::Rectangle<int> (h, 14, textWidth, h), justification, true);
}

//==============================================================================
TouchOverlay::RequestCloseListener::RequestCloseListener (TouchOverlay& o) : overlay (o)
{
    overlay.requestClose.connect (this, [this] { overlay.closeRequested(); });
}

TouchOverlay::RequestCloseListener::~RequestCloseListener() { overlay.requestClose.disconnectAll (this); }

// No title bar is made here: getTitlebar() is virtual, and a call from this constructor would not
// reach a subclass's override.
TouchOverlay::TouchOverlay (const juce::String& t) : title (t)
{
    contentHolder = std::make_unique<ContentHolder>();
    addAndMakeVisible (*contentHolder);
    requestCloseListener = std::make_unique<RequestCloseListener> (*this);
}

TouchOverlay::~TouchOverlay()
{
    // The listener goes first, so closeRequested() cannot run during the rest of the teardown.
    // Deleting the children here also keeps focusLeftTo alive for focus callbacks their removal
    // may cause; as the last member it would otherwise be destroyed before them.
    requestCloseListener.reset();
    contentHolder.reset();
    titlebar.reset();
}

void TouchOverlay::addContent (juce::Component* component) { contentHolder->addAndMakeVisible (component); }

juce::Rectangle<int> TouchOverlay::getContentBounds() const { return contentHolder->getBounds(); }

// An override has to return the same bar each time, because resized() links the texts of only the
// first one it gets.
TouchOverlayTitlebar* TouchOverlay::getTitlebar()
{
    if (titlebar == nullptr)
        titlebar = std::make_unique<TouchOverlayTitlebar> (title.get());
    return titlebar.get();
}

void TouchOverlay::resized()
{
    if (! laidOut)
    {
        auto* t = getTitlebar();
        t->title.set (title.get());
        t->subtitle.set (subtitle.get());
        // Each side follows the other; an equal value is not set again, so this cannot loop.
        auto* barReceiver = static_cast<TypedSignalListener<void>*> (t);
        auto* overlayReceiver = static_cast<TypedSignalListener<void>*> (this);
        title.connect (barReceiver, [t] (const juce::String& s) { t->title.set (s); });
        subtitle.connect (barReceiver, [t] (const juce::String& s) { t->subtitle.set (s); });
        t->title.connect (overlayReceiver, [this] (const juce::String& s) { title.set (s); });
        t->subtitle.connect (overlayReceiver, [this] (const juce::String& s) { subtitle.set (s); });
        addAndMakeVisible (t);
        laidOut = true;
    }

    const int w = getWidth(), h = getHeight();
    getTitlebar()->setBounds (0, 0, w, titlebarHeight);
    contentHolder->setBounds (0, titlebarHeight, w, h - titlebarHeight);
    // Runs after the holder has its bounds and passes the holder's size: an overlay 800 high
    // reports 690.
    contentResized (contentHolder->getWidth(), contentHolder->getHeight());
}

void TouchOverlay::mouseDown (const juce::MouseEvent& e)
{
    if (e.originalComponent != this)
        return;
    // closeRequested() runs inside this emit and must not delete the overlay, since
    // backgroundClicked is emitted on it afterwards.
    requestClose.emit();
    backgroundClicked.emit();
}

void TouchOverlay::emitFocusLeftIfFocusWentElsewhere()
{
    if (hasKeyboardFocus (true))
    {
        // Focus is inside again, so the next move out counts even if it goes to the same component
        // as before.
        focusLeftTo = nullptr;
        return;
    }
    if (isBusy())
        return;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused != nullptr && focused->getTopLevelComponent() == getTopLevelComponent() && focused != focusLeftTo.getComponent())
    {
        // Stored before emitting, so a focus callback raised by a handler does not emit again for
        // the same target.
        focusLeftTo = focused;
        focusLeft.emit();
    }
}

void TouchOverlay::focusLost (FocusChangeType) { emitFocusLeftIfFocusWentElsewhere(); }

void TouchOverlay::focusOfChildComponentChanged (FocusChangeType cause)
{
    TouchHWFocusablesContainer::focusOfChildComponentChanged (cause);

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused != nullptr && focused->getParentComponent() == this)
        return;
    emitFocusLeftIfFocusWentElsewhere();
}
