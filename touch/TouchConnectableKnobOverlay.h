#pragma once

#include "touch/ConnectableComponent.h"
#include "touch/TouchConnectableOverlay.h"
#include "touch/TouchSliderVariants.h"

class PreloadedAssets;

// Keeps the hardware digit and sign keys from starting a typed entry: the enter key only asks
// to close, every other key is ignored.
template <typename T>
class MostKeyPressSwallower : public T
{
public:
    using T::T;

    void handleHWKey (int key) override
    {
        if (key == HWFocusable::enterKey)
            this->closeRequested.emit();
    }
};

// A fader drawn as a cap image over a scale: dragging the cap over the whole track covers the
// whole range.
class TouchFaderOverlayBase : public TouchSliderOverlay
{
public:
    TouchFaderOverlayBase (double minimum, double maximum, double displayMinimum, double displayMaximum, const juce::Image& cap,
                           int scaleType);

    // The height less the cap's; never below 1, so a cap taller than the control cannot reverse
    // or stop the drag.
    int getDragLength() override;

    const juce::Image& getCapImage() const noexcept { return capImage; }

protected:
    juce::Image capImage;
    int capHeight;
};

class TouchFaderCapGenericOverlay : public TouchFaderOverlayBase
{
public:
    using TouchFaderOverlayBase::TouchFaderOverlayBase;
    void paint (juce::Graphics&) override;
};

class TouchFaderCapMidiOverlay : public TouchFaderOverlayBase
{
public:
    using TouchFaderOverlayBase::TouchFaderOverlayBase;
    void paint (juce::Graphics&) override;
};

class TouchFaderCapVolumeOverlay : public TouchFaderOverlayBase
{
public:
    using TouchFaderOverlayBase::TouchFaderOverlayBase;
    void paint (juce::Graphics&) override;
};

class TouchFaderThresholdArrowOverlay : public TouchFaderOverlayBase
{
public:
    using TouchFaderOverlayBase::TouchFaderOverlayBase;
    void paint (juce::Graphics&) override;
};

class TouchFaderCapMinimalOverlay : public TouchFaderOverlayBase
{
public:
    using TouchFaderOverlayBase::TouchFaderOverlayBase;
    void paint (juce::Graphics&) override;
};

// The "KnobOverlay" page widget: a large knob, slider or fader, shown by the page as an overlay,
// that edits one element and runs the page's "Focus Lost" actions when it asks to close.
class TouchConnectableKnobOverlay : public TouchConnectableOverlay, public ConnectableComponent, public ElementListener
{
public:
    using Data = TouchConnectableKnobOverlayData;

    // 0 dB on the Square Law scale: 1 / sqrt (10^0.3) in single precision.
    static constexpr double volumeResetValue = 0.7079457640647888;

    TouchConnectableKnobOverlay (const BoundsData&, const Data&, PreloadedAssets&, ComponentHandles&,
                                 const std::vector<TouchConnectableOverlay::Action>& actions, OverlaySupport* pageOverlaySupport);
    ~TouchConnectableKnobOverlay() override;

    void valueChanged (Element) override;
    void rangeChanged (Element) override;
    void textChanged (Element element) override { valueChanged (element); }

    TouchSliderOverlay& getControl() noexcept { return *control; }

private:
    std::unique_ptr<TouchSliderOverlay> control;
    ElementHandle handle;
};

// The control of an overlay type (any unknown type gives the knob with a header).
std::unique_ptr<TouchSliderOverlay> makeKnobOverlayControl (const TouchConnectableKnobOverlayData&);
