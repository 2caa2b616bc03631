#include "touch/ImageTextButton.h"

#include "touch/Fonts.h"
#include "touch/ImmediateValueSource.h"
#include "touch/TlxSimpleLookAndFeel.h"

ImageTextButton::ImageTextButton() : juce::ImageButton (juce::String()), font (Fonts::getRobotoFontForStyleFlags (juce::Font::bold, 13.0f))
{
    // Clicked, never typed at: a click leaves the keyboard with whoever had it (in a plug-in,
    // the host).
    setWantsKeyboardFocus (false);
    // setToggleState shows the new state itself; JUCE's value would post a message per change
    // only for the button to find it done.
    getToggleStateValue().referTo (SilentValueSource::make (getToggleStateValue().getValue()));
}

ImageTextButton::ImageTextButton (int, const juce::Image* down, const juce::Image* normal, const juce::String& newCaption)
    : ImageTextButton()
{
    caption = newCaption;

    if (down != nullptr && normal != nullptr)
    {
        downImage = *down;
        normalImage = *normal;
        setImages (true, false, false, normalImage, 1.0f, juce::Colours::transparentBlack, normalImage, 1.0f,
                   juce::Colours::transparentBlack, downImage, 1.0f, juce::Colours::transparentBlack, 0.0f);
    }

    if (down != nullptr && down->isValid())
        setSize (down->getWidth(), down->getHeight());
}

void ImageTextButton::setTextColours (juce::Colour onOrDown, juce::Colour other)
{
    textColours[0] = onOrDown;
    textColours[1] = other;
    repaint();
}

void ImageTextButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    juce::ImageButton::paintButton (g, isHighlighted, isDown);

    const auto colour = (getToggleState() || isDown ? textColours[0] : textColours[1]).withAlpha (isEnabled() ? 1.0f : 0.5f);
    g.setColour (colour);
    g.setFont (font);
    g.drawText (caption, 0, 0, getWidth(), 13, juce::Justification::centred, false);

    const auto text = getButtonText();
    if (text.isEmpty())
        return;

    const auto area = caption.isNotEmpty() ? juce::Rectangle<int> (2, 13, getWidth() - 3, 13) : getLocalBounds();
    TlxSimpleLookAndFeel::drawAbbreviatedText (g, text, area, juce::Font (font), justification);
}
