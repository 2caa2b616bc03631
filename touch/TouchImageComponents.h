#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Light-weight faces drawn by code: a background shape chosen by number, optionally with a
// PNG image or lines of text on top. None of them takes a mouse click.
class TouchImageComponent : public juce::Component
{
public:
    TouchImageComponent (juce::Colour primary, juce::Colour secondary, juce::Colour tint, int backgroundStyle, int fontStyle,
                         float textSize);

    virtual bool hasText() const { return false; }
    virtual juce::String getText() const { return {}; }
    virtual bool hasImage() const { return false; }

    // Each stores and repaints only when the colour changes.
    void setPrimaryColour (const juce::Colour&);
    void setSecondaryColour (const juce::Colour&);
    void setTintColour (const juce::Colour&);

    juce::Colour getPrimaryColour() const noexcept { return primaryColour; }
    juce::Colour getSecondaryColour() const noexcept { return secondaryColour; }
    juce::Colour getTintColour() const noexcept { return tintColour; }
    int getBackgroundStyle() const noexcept { return backgroundStyle; }

    void paint (juce::Graphics&) override;

    // The filled strip of background styles 6 and 13, with its top edge at y = top.
    static juce::Path getStrip (float width, float top);

protected:
    void paintBackground (juce::Graphics&);

    juce::Colour primaryColour, secondaryColour, tintColour;
    int backgroundStyle;
    int fontStyle;
    float textSize;
};

class TouchPNGImageComponent : public TouchImageComponent
{
public:
    TouchPNGImageComponent (const juce::Image&, int placement, juce::Colour primary, juce::Colour secondary, juce::Colour tint,
                            int backgroundStyle);

    bool hasImage() const override { return image.isValid(); }
    void paint (juce::Graphics&) override;

private:
    juce::Image image;
    int placement;
};

class TouchTextImageComponent : public TouchImageComponent
{
public:
    TouchTextImageComponent (const juce::String& text, int backgroundStyle, juce::Colour primary, juce::Colour secondary, int fontStyle,
                             float textSize, int justification);

    bool hasText() const override { return true; }
    juce::String getText() const override { return text; }
    void paint (juce::Graphics&) override;

    // The lines of a text, split at the marker "/n" in any case.
    static juce::StringArray splitLines (const juce::String& text);

protected:
    juce::String text;
    int justification;
};

class TouchDownArrowImageComponent : public TouchImageComponent
{
public:
    TouchDownArrowImageComponent (juce::Colour primary, juce::Colour secondary);
    void paint (juce::Graphics&) override;

    static juce::Path getArrow (int width, int height);
};

class TouchEnvelopeHandleImageComponent : public TouchTextImageComponent
{
public:
    enum Shape
    {
        Circle = 0,
        Square = 1
    };

    TouchEnvelopeHandleImageComponent (const juce::String& text, float labelSize);
    void paint (juce::Graphics&) override;

    // The handle's size: the diameter when set, else derived from the component's size.
    float getHandleSize() const;

    Shape handleShape = Circle;
    float diameter = 0.0f;
    float outlineThickness = 3.0f;
    juce::Colour outlineColour;
    juce::Colour fillColour;
    juce::Colour textColour;
    float labelSize;

protected:
    juce::Rectangle<float> getBody (float bodyFactor) const;
    void paintBody (juce::Graphics&, juce::Rectangle<float> body);
    void paintLabel (juce::Graphics&);
};

class TouchEnvelopeHandleHighlightImageComponent : public TouchEnvelopeHandleImageComponent
{
public:
    TouchEnvelopeHandleHighlightImageComponent (const juce::String& text, float labelSize);
    void paint (juce::Graphics&) override;

    // The arrows shown, in the order left, right, down, up.
    juce::Path getArrows() const;

    juce::Colour arrowOutlineColour;
    juce::Colour arrowColour;
    bool showLeftArrow = true, showRightArrow = true, showDownArrow = true, showUpArrow = true;
};

// Shows its normal child while released and its alternate child while pressed.
class TouchDrawable : public juce::Component
{
public:
    TouchDrawable (const juce::String& name, juce::Component* normal, juce::Component* alternate);
    ~TouchDrawable() override;

    juce::Component* getNormalComponent() const noexcept { return normalComponent; }
    juce::Component* getAlternateComponent() const noexcept { return alternateComponent; }
    bool isPressed() const noexcept { return pressed; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    bool pressed = false;
    juce::Component* normalComponent;
    juce::Component* alternateComponent;
};

class HandleImage : public TouchDrawable
{
public:
    HandleImage (const juce::String& name, TouchEnvelopeHandleImageComponent* normal,
                 TouchEnvelopeHandleHighlightImageComponent* highlight);

    void setLeftArrowVisible (bool);
    void setRightArrowVisible (bool);
    void setDownArrowVisible (bool);
    void setUpArrowVisible (bool);

private:
    TouchEnvelopeHandleHighlightImageComponent& highlight();
};
