/*
 * Shows a line of text taken from an element, and draws separator lines for the page. Every change
 * the label listens to runs updateText, which builds the whole text anew from the handle and the
 * settings copied at construction, so no earlier text has to be tracked. The separators are bound
 * to no element: their colour and type are fixed when they are built.
 */
#include "touch/TouchConnectableLabel.h"

#include "touch/Fonts.h"
#include "touch/TouchLookAndFeel.h"

TouchConnectableLabel::TouchConnectableLabel (const BoundsData& bounds, const Data& data, PreloadedAssets&, ComponentHandles& handles)
    : ConnectableComponent (data.name, handles, bounds), label (std::make_unique<juce::Label>()), fixedText (data.text),
      textCase (data.textStyle.textCase), labelType (data.type), handle (handles.getElement (data.handleName), this)
{
    addAndMakeVisible (*label);
    // Neither the label nor its children take clicks, so these reach the component that holds it.
    label->setInterceptsMouseClicks (false, false);
    label->setFont (Fonts::getFont ({ data.textStyle.font.name, data.textStyle.font.style, data.textStyle.font.height }));
    label->setColour (juce::Label::textColourId, data.textStyle.colour);
    label->setJustificationType (juce::Justification (data.textStyle.justification));
    // The first text is set here, without waiting for a change of the element.
    updateText();
}

TouchConnectableLabel::~TouchConnectableLabel() = default;

void TouchConnectableLabel::resized() { label->setBounds (getLocalBounds()); }

void TouchConnectableLabel::updateText()
{
    juce::String text;
    // An invalid element leaves the text empty, so a label whose element goes away is cleared,
    // fixed text included.
    if (handle.isValid())
    {
        switch (labelType)
        {
            case DefinitionNames::LabelType::name: text = handle.getName(); break;
            case DefinitionNames::LabelType::value: text = handle.getText(); break;
            case DefinitionNames::LabelType::text: text = fixedText; break;
            case DefinitionNames::LabelType::unknownType:
            default: break;
        }
    }

    // The case applies to whichever text was chosen above; other case settings leave it as it is.
    if (textCase == DefinitionNames::TextCase::upperCase)
        text = text.toUpperCase();
    else if (textCase == DefinitionNames::TextCase::lowerCase)
        text = text.toLowerCase();

    // Listeners of the juce::Label are not told, as this is not an edit by the user.
    label->setText (text, juce::dontSendNotification);
}

//==============================================================================
TouchSeparatorComponent::TouchSeparatorComponent (juce::Colour c, DefinitionNames::SeparatorType type) : colour (c), separatorType (type) {}

void TouchSeparatorComponent::paint (juce::Graphics& g)
{
    constexpr float thickness = 2.0f;
    constexpr int bothEnds = 3;
    constexpr float hook = 5.0f;
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // Each line runs along an edge of the component, the vertical one at x = 0 over the full
    // height and the horizontal one at y = 0 over the full width. An unknown type draws nothing.
    switch (separatorType)
    {
        case DefinitionNames::SeparatorType::vertical:
            TouchLookAndFeel::drawVerticalBentLine (g, colour, thickness, 0.0f, 0.0f, 0.0f, h, 3, bothEnds, hook, hook);
            break;
        case DefinitionNames::SeparatorType::horizontal:
            TouchLookAndFeel::drawBentLine (g, colour, thickness, 0.0f, 0.0f, w, 0.0f, 1, bothEnds, hook, hook);
            break;
        case DefinitionNames::SeparatorType::unknownType:
        default: break;
    }
}

TouchConnectableSeparatorComponent::TouchConnectableSeparatorComponent (const BoundsData& bounds, const Data& data, PreloadedAssets&,
                                                                        ComponentHandles& handles)
    : ConnectableComponent (data.name, handles, bounds), separator (data.colour, data.separatorType)
{
    addAndMakeVisible (separator);
}

void TouchConnectableSeparatorComponent::resized() { separator.setBounds (getLocalBounds()); }
