/*
 * Paints a filled, outlined rounded frame and wraps it as a page widget that fills its own bounds.
 * The two area functions work out the geometry from the bounds alone, and paint draws the outline
 * last so that it lies over the fill.
 */
#include "touch/TouchFocusComponent.h"

TouchFocusComponent::TouchFocusComponent (juce::Colour background, juce::Colour outline, float inset, float thickness)
    : backgroundColour (background), outlineColour (outline), backgroundInset (inset), outlineThickness (thickness)
{
}

// Bounds of 100 by 40 at the origin with an inset of 3 give a fill of 94 by 34 at (3, 3). An inset
// of more than half a side gives 0, not a negative size.
juce::Rectangle<float> TouchFocusComponent::getFillArea (juce::Rectangle<float> b, float inset)
{
    return { b.getX() + inset, b.getY() + inset, juce::jmax (0.0f, b.getWidth() - 2.0f * inset),
             juce::jmax (0.0f, b.getHeight() - 2.0f * inset) };
}

juce::Rectangle<float> TouchFocusComponent::getOutlineArea (juce::Rectangle<float> b)
{
    return { b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax (0.0f, b.getWidth() - 1.0f), juce::jmax (0.0f, b.getHeight() - 1.0f) };
}

void TouchFocusComponent::paint (juce::Graphics& g)
{
    auto b = getLocalBounds().toFloat();
    g.setColour (backgroundColour);
    g.fillRoundedRectangle (getFillArea (b, backgroundInset), fillCornerSize);
    g.setColour (outlineColour);
    g.drawRoundedRectangle (getOutlineArea (b), outlineCornerSize, outlineThickness);
}

//==============================================================================
TouchConnectableFocusComponent::TouchConnectableFocusComponent (const BoundsData& b, const Data& d, ComponentHandles& h)
    : ConnectableComponent (d.name, h, b),
      focusComponent (std::make_unique<TouchFocusComponent> (d.backgroundColour, d.outlineColour, d.backgroundInset, d.outlineThickness))
{
    addAndMakeVisible (*focusComponent);
}

TouchConnectableFocusComponent::~TouchConnectableFocusComponent() { focusComponent.reset(); }

void TouchConnectableFocusComponent::resized() { focusComponent->setBounds (getLocalBounds()); }
