#pragma once

#include "datamodel/ElementHandle.h"
#include "datamodel/IndexAccessors.h"
#include "touch/ConnectableComponent.h"
#include "touch/ImageTextButton.h"

class PreloadedAssets;

// The "GuiButton" page widget: an image button bound to an element. Alone it toggles the element
// between the ends of its range; in a group each button selects its own position, so buttons on
// one element act as radio buttons.
class ConnectableButton : public ConnectableComponent, public ElementListener, public juce::Button::Listener
{
public:
    using Data = ConnectableButtonData;

    ConnectableButton (const BoundsData&, const Data&, PreloadedAssets&, ComponentHandles&);
    ~ConnectableButton() override;

    void resized() override;
    void valueChanged (Element) override { updateToggleState(); }
    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override {}

    ImageTextButton& getButton() noexcept { return *button; }

private:
    void updateToggleState();

    juce::Image onImage, offImage;
    std::unique_ptr<ImageTextButton> button;
    DataModelElementAlternativeIndexAccessor accessor;
    int64_t buttonId;
};

// The "Indicator" page widget: its on image while the element's value lies at its position.
class ConnectableIndicator : public ConnectableComponent, public ElementListener, public TypedSignalListener<void>
{
public:
    using Data = ConnectableIndicatorData;

    ConnectableIndicator (const BoundsData&, const Data&, PreloadedAssets&, ComponentHandles&);
    ~ConnectableIndicator() override;

    void paint (juce::Graphics&) override;
    void valueChanged (Element) override { updateLit(); }
    void validityChanged (Element) override { updateLit(); }

    bool isLit() const noexcept { return lit; }

private:
    void updateLit();

    ElementHandle handle;
    double indicatorId;
    double numIndicatorsInGroup;
    juce::Image onImage, offImage;
    bool lit = false;
};
