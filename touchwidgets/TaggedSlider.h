#pragma once

#include "core/Signals.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A one-line always-on-top window placed beside the pointer; never a child of another component.
class TooltipComponent : public juce::Component
{
public:
    // Being on the desktop, the tooltip has no parent to inherit a look-and-feel from: it draws
    // with its owner's instead (its own when there is no owner).
    explicit TooltipComponent (juce::Component* owner = nullptr);

    void paint (juce::Graphics&) override;

    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }
    const juce::Font& getFont() const noexcept { return font; }
    juce::LookAndFeel& getDrawingLookAndFeel();

    virtual void showAt (juce::Point<int> screenPosition);
    virtual void hide();

    // Where a box of w by h opens for a pointer at `position` in the display's user `area`:
    // left of the pointer in the right half, right of it otherwise; above in the bottom half,
    // below otherwise; always kept inside the area.
    static juce::Rectangle<int> placeBeside (juce::Point<int> position, juce::Rectangle<int> area, int w, int h);

private:
    juce::Component* owner;
    juce::Font font { 13.5f };
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipComponent)
};

class TaggedSlider;

class TaggedSliderListener : public Trackable
{
public:
    virtual ~TaggedSliderListener() = default;
    virtual void taggedSliderMouseStateChanged (TaggedSlider* slider, bool isMouseDown) = 0;
};

// A slider that tells its listeners when it is pressed and released and shows its value text in
// a tooltip while hovered. Values pushed in while the user drags do not move it.
class TaggedSlider : public juce::Slider, public Notifier<TaggedSliderListener, LockingPolicies::UIThreadOnly>
{
public:
    using ListenerList = Notifier<TaggedSliderListener, LockingPolicies::UIThreadOnly>;
    using juce::Slider::addListener;
    using juce::Slider::removeListener;
    using ListenerList::addListener;
    using ListenerList::removeListener;

    explicit TaggedSlider (int tag);
    ~TaggedSlider() override;

    void setValueAndText (float value, const juce::String& newText);
    void setShowsValuePopup (bool shouldShow) noexcept { showsValuePopup = shouldShow; }
    bool getShowsValuePopup() const noexcept { return showsValuePopup; }
    bool isBeingDragged() const noexcept { return isDragging; }
    int getTag() const noexcept { return tag; }
    TooltipComponent& getValuePopup() noexcept { return tooltip; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    Property<juce::String> text;

private:
    TooltipComponent tooltip { this };
    int tag;
    bool isDragging = false;
    bool showsValuePopup = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaggedSlider)
};
