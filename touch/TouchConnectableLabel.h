/*
 * Declares the page widgets for texts and separator lines. The label listens to its element and
 * sends each change through one private update method, while the separator widget only sizes a
 * plain drawing component to fill itself.
 */
#pragma once

#include "touch/ConnectableComponent.h"

// The constructors take this type by reference and do not use it, so the forward declaration is
// enough.
class PreloadedAssets;

// Shows an element's name or value text, or a fixed text while the element is valid.
class TouchConnectableLabel : public ConnectableComponent, public ElementListener
{
public:
    using Data = TouchConnectableLabelData;

    TouchConnectableLabel (const BoundsData&, const Data&, PreloadedAssets&, ComponentHandles&);
    ~TouchConnectableLabel() override;

    void resized() override;

    void valueChanged (Element) override { updateText(); }
    void textChanged (Element) override { updateText(); }
    void nameChanged (Element) override { updateText(); }
    void validityChanged (Element) override { updateText(); }

    juce::Label& getLabel() noexcept { return *label; }

private:
    void updateText();

    std::unique_ptr<juce::Label> label;
    juce::String fixedText;
    DefinitionNames::TextCase textCase;
    DefinitionNames::LabelType labelType;
    // Declared last, so it is built after the label and settings that updateText uses, and is
    // destroyed before them.
    ElementHandle handle;
};

// A separator line with hooked ends.
class TouchSeparatorComponent : public juce::Component
{
public:
    TouchSeparatorComponent (juce::Colour colour, DefinitionNames::SeparatorType type);
    void paint (juce::Graphics&) override;

private:
    juce::Colour colour;
    DefinitionNames::SeparatorType separatorType;
};

// Places a separator on the page by the bounds of its record; the drawing itself is left to the
// child.
class TouchConnectableSeparatorComponent : public ConnectableComponent
{
public:
    using Data = TouchConnectableSeparatorComponentData;

    TouchConnectableSeparatorComponent (const BoundsData&, const Data&, PreloadedAssets&, ComponentHandles&);

    void resized() override;

    TouchSeparatorComponent& getSeparator() noexcept { return separator; }

private:
    TouchSeparatorComponent separator;
};
