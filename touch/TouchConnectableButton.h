#pragma once

#include "datamodel/IndexAccessors.h"
#include "touch/ConnectableComponent.h"
#include "touch/TouchButtons.h"

class PreloadedAssets;

// The "Button" page widget: a toggle bound to an element. Alone it switches the element between
// the two ends of its range; in a group of n buttons on one element each stands for one of n
// evenly spaced positions and the group behaves as radio buttons.
class TouchConnectableButton : public TargettableConnectableComponent, public ElementListener, public TypedSignalListener<void>
{
public:
    using Data = TouchConnectableButtonData;

    TouchConnectableButton (const BoundsData&, const Data&, PreloadedAssets&, ComponentHandles&);
    ~TouchConnectableButton() override;

    void resized() override;

    void valueChanged (Element) override { refreshFromElement(); }
    void validityChanged (Element element) override { valueChanged (element); }

    TouchDrawableToggleButton& getToggleButton() noexcept { return *toggleButton; }

private:
    void refreshFromElement();
    void buttonToggled (bool value);

    std::unique_ptr<TouchDrawableToggleButton> toggleButton;
    DataModelElementAlternativeIndexAccessor indexAccessor;
    int buttonId;
};
