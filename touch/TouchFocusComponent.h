#pragma once

#include "touch/ConnectableComponent.h"
#include "touch/TouchPalette.h"

class PreloadedAssets;

// Draws a rounded frame with a translucent fill: the page's mark for the part that has the
// page focus (shown and hidden by its bounds record).
class TouchFocusComponent : public juce::Component
{
public:
    TouchFocusComponent (juce::Colour background, juce::Colour outline, float backgroundInset, float outlineThickness);

    void paint (juce::Graphics&) override;

    // The fill and the outline for a frame of the given local bounds.
    static juce::Rectangle<float> getFillArea (juce::Rectangle<float> bounds, float inset);
    static juce::Rectangle<float> getOutlineArea (juce::Rectangle<float> bounds);

    static constexpr float fillCornerSize = 4.0f;
    static constexpr float outlineCornerSize = TouchPalette::cornerRadius;

private:
    juce::Colour backgroundColour, outlineColour;
    float backgroundInset, outlineThickness;
};

class TouchConnectableFocusComponent : public ConnectableComponent
{
public:
    using Data = TouchConnectableFocusComponentData;

    TouchConnectableFocusComponent (const BoundsData&, const Data&, ComponentHandles&);
    TouchConnectableFocusComponent (const BoundsData& b, const Data& d, PreloadedAssets&, ComponentHandles& h)
        : TouchConnectableFocusComponent (b, d, h)
    {
    }
    ~TouchConnectableFocusComponent() override;

    void resized() override;

    TouchFocusComponent* getFocusComponent() const noexcept { return focusComponent.get(); }

private:
    std::unique_ptr<TouchFocusComponent> focusComponent;
};
