/*
 * Declares a number field built on a JUCE label and the interface through which it reports
 * changes. Both base classes bring their own addListener and removeListener, and the using lines
 * keep the two sets callable side by side. Subclasses can replace how a value is applied and how
 * it is shown.
 */
#pragma once

#include "core/Signals.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EditNumberSlider;

class EditNumberSliderListener : public Trackable
{
public:
    virtual ~EditNumberSliderListener() = default;
    // Called after the value is stored and the text rewritten, so getValue() already gives the new
    // number.
    virtual void editNumberSliderValueChanged (EditNumberSlider* slider) = 0;
};

// A label that shows a number: dragging up raises it, a click opens a text editor for typing it,
// and Alt-click puts back the default. Listeners hear every change the user makes.
class EditNumberSlider : public juce::Label, public Notifier<EditNumberSliderListener, LockingPolicies::UIThreadOnly>
{
public:
    using ListenerList = Notifier<EditNumberSliderListener, LockingPolicies::UIThreadOnly>;
    using juce::Label::addListener;
    using juce::Label::removeListener;
    using ListenerList::addListener;
    using ListenerList::removeListener;

    EditNumberSlider (const juce::String& name, int tag);
    ~EditNumberSlider() override;

    void setRange (float newMinimum, float newMaximum, float newDragStep);
    void setValue (float newValue, juce::NotificationType notification);

    float getValue() const noexcept { return value; }
    float getMinimum() const noexcept { return minimum; }
    float getMaximum() const noexcept { return maximum; }
    float getDragStep() const noexcept { return dragStep; }
    int getTag() const noexcept { return tag; }
    // True from a press on the enabled slider until the release, even if the mouse has not moved.
    bool isBeingDragged() const noexcept { return isDragging; }

    int getDecimals() const noexcept { return decimals; }
    float getDefaultValue() const noexcept { return defaultValue; }

    // The plus and minus marks drawn at the right edge while hovered, in local pixels.
    struct DragMarks
    {
        juce::Rectangle<int> plusBar, plusStem, minusBar;
    };
    static DragMarks getDragMarks (juce::Rectangle<int> bounds);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void editorShown (juce::TextEditor*) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;

    // Setters and user input both end here, so an override has to keep the clamping and the text
    // update or call this version.
    virtual void applyValue (float v, bool notify);
    virtual void updateText();

private:
    void updateCursor();

    juce::Colour hoverMarkColour { juce::Colours::white };
    juce::String zeroText { "0" };
    int tag;
    float value = 0.0f;
    float minimum = 1.0f, maximum = 100.0f;
    // Change in value for one pixel of vertical drag.
    float dragStep = 0.5f;
    float dragStartValue = 0.0f;
    bool isDragging = false;
    // Sets the digits shown and whether a point may be typed. zeroMatchText must be zero written
    // with this many digits, "0.0" for 1, or zeroText is not used.
    int decimals = 1;
    juce::String zeroMatchText;
    float defaultValue = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditNumberSlider)
};
