#pragma once

#include "touch/ConnectableComponent.h"
#include "touch/OverlaySupport.h"
#include "touch/TouchSliderVariants.h"

class PreloadedAssets;

// The "Slider" page widget: one touch slider or knob bound to an element. It shows the element's
// range, value and text, writes the user's edits inside the element's gesture flag, and is its
// inner control's overlay support, which opens nothing.
class TouchConnectableSlider : public NullOverlaySupport,
                               public TargettableConnectableComponent,
                               public ElementListener,
                               public TypedSignalListener<void>
{
public:
    using Data = TouchConnectableSliderData;

    TouchConnectableSlider (const BoundsData&, const Data&, PreloadedAssets&, ComponentHandles&);
    ~TouchConnectableSlider() override;

    void resized() override;

    void valueChanged (Element) override;
    void rangeChanged (Element) override;
    void textChanged (Element) override;
    void nameChanged (Element) override;
    void validityChanged (Element) override;

    TouchSliderWithOverlay& getSlider() noexcept { return *slider; }

private:
    void takeRange();

    ElementHandle elementHandle;
    std::unique_ptr<TouchSliderWithOverlay> slider;
};
