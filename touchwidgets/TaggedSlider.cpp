/*
 * Implements a slider that reports press and release to its listeners, and the floating text
 * window it shows while hovered. mouseEnter() hands over the text before calling showAt(), because
 * the window takes its size from the text; setValueAndText() then keeps an open window current.
 * isDragging is raised from mouseDown() to mouseUp() and stops pushed-in values from moving the
 * slider, while the text still follows.
 */
#include "touchwidgets/TaggedSlider.h"

#include "touch/ImmediateValueSource.h"

namespace
{
constexpr int textPadding = 8;
constexpr int gapLeftOfPointer = 12;
constexpr int gapRightOfPointer = 24;
constexpr int verticalGap = 6;
constexpr float lineHeightFactor = 1.3f;

constexpr int tooltipWindowFlags =
    juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowHasDropShadow | juce::ComponentPeer::windowIgnoresKeyPresses;
} // namespace

TooltipComponent::TooltipComponent (juce::Component* ownerComponent) : owner (ownerComponent)
{
    setAlwaysOnTop (true);
    setOpaque (true);
    setVisible (false);
}

void TooltipComponent::setText (const juce::String& newText)
{
    if (newText == text)
        return;

    // A text of equal length only repaints, so the window keeps its width while digits change. The
    // new size is set only while visible, since showAt() measures again anyway.
    const bool lengthChanged = newText.length() != text.length();
    text = newText;

    if (! isVisible())
        return;

    if (lengthChanged)
        setSize (font.getStringWidth (text) + textPadding, getHeight());
    else
        repaint();
}

juce::Rectangle<int> TooltipComponent::placeBeside (juce::Point<int> p, juce::Rectangle<int> area, int w, int h)
{
    // In an area 1920 wide starting at 0, a box 60 wide opens at 1428 for a pointer at 1500, and
    // at 124 for a pointer at 100. The last step pushes a box that would overhang back inside.
    const int x = p.x > area.getX() + area.getWidth() / 2 ? p.x - w - gapLeftOfPointer : p.x + gapRightOfPointer;
    const int y = p.y > area.getY() + area.getHeight() / 2 ? p.y - h - verticalGap : p.y + verticalGap;
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (area);
}

void TooltipComponent::showAt (juce::Point<int> screenPosition)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (screenPosition);
    const auto area = display != nullptr ? display->userArea.getSmallestIntegerContainer() : juce::Rectangle<int> (0, 0, 1, 1);
    const int w = font.getStringWidth (text) + textPadding;
    const int h = (int) (font.getHeight() * lineHeightFactor);

    setBounds (placeBeside (screenPosition, area, w, h));
    setVisible (true);
    addToDesktop (tooltipWindowFlags, nullptr);
    // False brings the window forward without taking the keyboard focus.
    toFront (false);
}

void TooltipComponent::hide()
{
    removeFromDesktop();
    setVisible (false);
}

juce::LookAndFeel& TooltipComponent::getDrawingLookAndFeel() { return owner != nullptr ? owner->getLookAndFeel() : getLookAndFeel(); }

void TooltipComponent::paint (juce::Graphics& g) { getDrawingLookAndFeel().drawTooltip (g, text, getWidth(), getHeight()); }

//==============================================================================
TaggedSlider::TaggedSlider (int t) : tag (t)
{
    setName ("TaggedSlider");
    getValueObject().referTo (ImmediateValueSource::make (getValue()));
    // Dragged, never typed at: a click leaves the keyboard with whoever had it (in a plug-in,
    // the host).
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

TaggedSlider::~TaggedSlider() { tooltip.hide(); }

void TaggedSlider::setValueAndText (float newValue, const juce::String& newText)
{
    text.set (newText);
    if (! isDragging)
        setValue (newValue, juce::dontSendNotification);
    if (showsValuePopup)
        tooltip.setText (newText);
}

void TaggedSlider::mouseEnter (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! showsValuePopup)
        return;

    tooltip.setText (text.get());
    tooltip.showAt (e.getScreenPosition());
}

void TaggedSlider::mouseExit (const juce::MouseEvent&) { tooltip.hide(); }

void TaggedSlider::mouseDown (const juce::MouseEvent& e)
{
    // Raised before the base class sees the press, because that can already change the value, and
    // a listener may answer through setValueAndText().
    isDragging = true;
    juce::Slider::mouseDown (e);
    ListenerList::notify (&TaggedSliderListener::taggedSliderMouseStateChanged, this, true);
}

void TaggedSlider::mouseUp (const juce::MouseEvent& e)
{
    // Lowered before the base class ends the drag, so a value pushed in from a drag-end callback
    // is accepted.
    isDragging = false;
    juce::Slider::mouseUp (e);
    ListenerList::notify (&TaggedSliderListener::taggedSliderMouseStateChanged, this, false);
}
