#pragma once

#include "touch/ConnectableComponent.h"
#include "touch/OverlaySupport.h"
#include "touch/TouchSliderVariants.h"

class PreloadedAssets;

// The "Knob" page widget: a touch knob bound to an element, drawn as a value ring, a film strip,
// a rotating image, or nothing at all with a caption showing the element's value text.
class TouchConnectableKnob : public TargettableConnectableComponent, public ElementListener, public TypedSignalListener<void>
{
public:
    using Data = TouchConnectableKnobData;

    TouchConnectableKnob (const BoundsData&, const Data&, PreloadedAssets&, ComponentHandles&);
    ~TouchConnectableKnob() override;

    void resized() override;

    void valueChanged (Element) override;
    void rangeChanged (Element) override;
    void textChanged (Element element) override { valueChanged (element); }

    TouchKnobWithoutHeader& getKnob() noexcept { return knob; }
    juce::Component* getCaption() noexcept { return caption.get(); }

private:
    NullOverlaySupport overlaySupport;
    TouchKnobWithoutHeader knob;
    std::unique_ptr<juce::Component> caption;
    ElementHandle handle;
    // Follows `showing`: the film strip keeps the shown frame ready only while this is true.
    Property<bool> prefetchWhileShowing { false };
};
