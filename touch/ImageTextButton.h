#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An image button that also draws text: an optional caption in a 13-pixel strip along its top
// and the button's own text below it (or over the whole button when there is no caption). Its
// toggle state is set through setToggleState only: the value behind getToggleStateValue is its
// own and tells it nothing.
class ImageTextButton : public juce::ImageButton
{
public:
    ImageTextButton();

    // The first image shows while pressed or toggled on, the second otherwise; the button takes
    // the first image's size. The integer is accepted and not used.
    ImageTextButton (int, const juce::Image* downImage, const juce::Image* normalImage, const juce::String& caption);

    void setCaption (const juce::String& newCaption)
    {
        caption = newCaption;
        repaint();
    }
    const juce::String& getCaption() const noexcept { return caption; }

    // The first colour is for the on or down state, the second for the others; the alpha is
    // replaced (1 enabled, 0.5 disabled), so transparent colours draw opaque.
    void setTextColours (juce::Colour onOrDown, juce::Colour other);
    void setTextJustification (int justificationFlags)
    {
        justification = justificationFlags;
        repaint();
    }
    void setTextFont (const juce::Font& newFont)
    {
        font = newFont;
        repaint();
    }
    const juce::Font& getTextFont() const noexcept { return font; }

protected:
    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

private:
    juce::String caption;
    juce::Colour textColours[2];
    int justification = juce::Justification::centred;
    juce::Font font;
    juce::Image downImage, normalImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageTextButton)
};
