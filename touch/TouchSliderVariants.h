#pragma once

#include "touch/OverlaySupport.h"
#include "touch/TouchSliderBase.h"
#include "touch/TouchTarget.h"

// A control with a caption above its value.
class ControlWithHeader
{
public:
    virtual ~ControlWithHeader() = default;
    virtual void setHeaderText (const juce::String&) = 0;
    virtual juce::String getHeaderText() = 0;
};

//==============================================================================
// The zoomed twin of an on-page control: shown over the page, it asks to be closed by the
// enter key or by the focus leaving it.
class TouchSliderOverlay : public TouchSliderBase
{
public:
    TouchSliderOverlay (double minimum, double maximum, double displayMinimum, double displayMaximum, int scaleType, int polarity,
                        bool signedText);

    Signal<void, LockingPolicies::RecursiveMutexLocking> closeRequested;

    void mouseDoubleClick (const juce::MouseEvent&) override;
    void setVisible (bool) override;
    void resized() override;
    void focusLost (FocusChangeType) override;
    void handleHWKey (int key) override;

    // Taps and long presses, on this control or its touch target, do nothing here.
    void tapped() override {}
    void longPressed (bool) override {}
};

//==============================================================================
// An on-page control that owns a larger overlay control, keeps both values in step and shows
// the overlay, centred on the editor's page, on a double tap or the enter key.
class TouchSliderWithOverlay : public TouchSliderBase
{
public:
    TouchSliderWithOverlay (OverlaySupport* support, TouchSliderOverlay* overlay, double minimum, double maximum, double displayMinimum,
                            double displayMaximum, int scaleType, int polarity, bool signedText);
    ~TouchSliderWithOverlay() override;

    virtual int getOverlayWidth() = 0;
    virtual int getOverlayHeight() = 0;
    virtual juce::BorderSize<int> getOverlayBorder() = 0;

    void rangeChanged (double minimum, double maximum) override;
    void setDisplayMinimum (double) override;
    void setDisplayMaximum (double) override;
    void setShowValueText (bool) override;
    void setScaleType (int) override;
    void setStep (double) override;
    void setFineStep (double) override;
    void setValueText (const juce::String&) override;
    void setTextFormatter (std::function<juce::String (double)>) override;
    void handleDoubleTapped() override;
    void handleHWKey (int key) override;

    void setVisible (bool) override;
    bool hitTest (int x, int y) override;
    void enablementChanged() override;
    void touchTargetChanged() override;

    void setOverlayEnabled (bool enabled) noexcept { overlayEnabled = enabled; }
    bool isOverlayEnabled() const noexcept { return overlayEnabled; }
    bool isOverlayOpen() const noexcept { return overlayOpen; }
    TouchSliderOverlay& getOverlay() noexcept { return *overlay; }
    juce::Component& getOverlayContainer() noexcept { return overlayContainer; }
    TouchTarget& getOverlayTarget() noexcept { return overlayTarget; }

protected:
    void closeOverlay();

    OverlaySupport* overlaySupport;
    TouchTarget overlayTarget { 127 };
    std::unique_ptr<TouchSliderOverlay> overlay;
    bool overlayEnabled = true;
    bool overlayOpen = false;
    juce::Component overlayContainer;
    ListenerBase* closeConnection = nullptr;
};

//==============================================================================
// The header labels of the controls with a caption.
class HeaderLabel : public juce::Label
{
public:
    explicit HeaderLabel (const juce::String& text);
};

// An overlay with its caption above the value.
class TouchSliderOverlayWithHeader : public TouchSliderOverlay, public ControlWithHeader
{
public:
    TouchSliderOverlayWithHeader (double minimum, double maximum, double displayMinimum, double displayMaximum,
                                  const juce::String& headerText, int scaleType, int polarity, bool signedText);

    void setHeaderText (const juce::String&) override;
    juce::String getHeaderText() override { return headerLabel.getText(); }

protected:
    HeaderLabel headerLabel;
};

class TouchHorizontalBarSliderOverlay : public TouchSliderOverlayWithHeader
{
public:
    // Its size when shown zoomed.
    static constexpr int zoomedWidth = 669;
    static constexpr int zoomedHeight = 210;

    TouchHorizontalBarSliderOverlay (double minimum, double maximum, double displayMinimum, double displayMaximum,
                                     const juce::String& headerText, int scaleType, int polarity, bool signedText);

    void setDirection (int) override {}
    void resized() override;
    void paint (juce::Graphics&) override;
};

class TouchKnobWithHeaderOverlay : public TouchSliderOverlayWithHeader
{
public:
    // The side of the square it is shown in.
    static constexpr int zoomedSize = 496;

    TouchKnobWithHeaderOverlay (double minimum, double maximum, double displayMinimum, double displayMaximum,
                                const juce::String& headerText, int scaleType, int polarity, bool signedText);

    void resized() override;
    void paint (juce::Graphics&) override;
};

//==============================================================================
// The horizontal bars: their overlay is a bar slider, shown inside a border of an eighth of its
// width and a quarter of its height.
class TouchBarSliderWithOverlay : public TouchSliderWithOverlay
{
public:
    using TouchSliderWithOverlay::TouchSliderWithOverlay;

    void setDirection (int) override {}
    int getOverlayWidth() override { return TouchHorizontalBarSliderOverlay::zoomedWidth; }
    int getOverlayHeight() override { return TouchHorizontalBarSliderOverlay::zoomedHeight; }
    juce::BorderSize<int> getOverlayBorder() override
    {
        using Overlay = TouchHorizontalBarSliderOverlay;
        return { Overlay::zoomedWidth / 8, Overlay::zoomedHeight / 4, Overlay::zoomedWidth / 8, Overlay::zoomedHeight / 4 };
    }
};

class TouchHorizontalBarSlider : public TouchBarSliderWithOverlay, public ControlWithHeader
{
public:
    // A null overlay makes a bar-slider overlay with the same settings.
    TouchHorizontalBarSlider (OverlaySupport* support, double minimum, double maximum, double displayMinimum, double displayMaximum,
                              const juce::String& headerText, int scaleType, int polarity, bool signedText,
                              TouchHorizontalBarSliderOverlay* overlay, bool showHeader);

    void setHeaderText (const juce::String&) override;
    juce::String getHeaderText() override { return headerLabel.getText(); }
    void resized() override;
    juce::Rectangle<int> getPainterArea() override;

protected:
    HeaderLabel headerLabel;
    bool showHeader;
};

class TouchHorizontalBarMixerPadSlider : public TouchBarSliderWithOverlay
{
public:
    TouchHorizontalBarMixerPadSlider (OverlaySupport* support, double minimum, double maximum, double displayMinimum, double displayMaximum,
                                      const juce::String& headerText);

    void resized() override;
    juce::Rectangle<int> getPainterArea() override;
};

// The mixer-pad bar: Linear, unipolar, signed text, its own bar-slider overlay.
std::unique_ptr<TouchHorizontalBarMixerPadSlider> makeTouchHorizontalBarMixerPadSlider (OverlaySupport* support, float minimum,
                                                                                        float maximum, float displayMinimum,
                                                                                        float displayMaximum, const char* headerText);

class TouchKnobWithoutHeader : public TouchSliderWithOverlay
{
public:
    // A null overlay makes a knob overlay with the header text.
    TouchKnobWithoutHeader (OverlaySupport* support, double minimum, double maximum, double displayMinimum, double displayMaximum,
                            const juce::String& headerText, int scaleType, int polarity, bool signedText, TouchSliderOverlay* overlay);

    void resized() override;
    int getOverlayWidth() override { return TouchKnobWithHeaderOverlay::zoomedSize; }
    int getOverlayHeight() override { return TouchKnobWithHeaderOverlay::zoomedSize; }
    juce::BorderSize<int> getOverlayBorder() override { return juce::BorderSize<int> (TouchKnobWithHeaderOverlay::zoomedSize / 8); }
};
