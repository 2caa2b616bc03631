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
class TouchSliderOverlay : public TouchSliderBase, public TouchTargettable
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

    // Gestures from this control's processor and from its touch target alike; taps and long
    // presses do nothing here.
    void pressed (const juce::MouseEvent& e) override { handlePressed (e); }
    void released (const juce::MouseEvent& e) override { handleReleased (e); }
    void tapped() override {}
    void doubleTapped() override { handleDoubleTapped(); }
    void longPressed (bool) override {}
    void dragged (const TouchGesturesListener::DragInfo& info) override { handleDragged (info); }
};

//==============================================================================
// An on-page control that owns a larger overlay control, keeps both values in step and shows
// the overlay, centred on (640, 400) of the editor, on a double tap or the enter key.
class TouchSliderWithOverlay : public TouchSliderBase, public TouchTargettable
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

    void pressed (const juce::MouseEvent& e) override { handlePressed (e); }
    void released (const juce::MouseEvent& e) override { handleReleased (e); }
    void tapped() override { handleTapped(); }
    void doubleTapped() override { handleDoubleTapped(); }
    void longPressed (bool inside) override { handleLongPressed (inside); }
    void dragged (const TouchGesturesListener::DragInfo& info) override { handleDragged (info); }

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
    TouchHorizontalBarSliderOverlay (double minimum, double maximum, double displayMinimum, double displayMaximum,
                                     const juce::String& headerText, int scaleType, int polarity, bool signedText);

    void setDirection (int) override {}
    void resized() override;
    void paint (juce::Graphics&) override;
};

class TouchKnobWithHeaderOverlay : public TouchSliderOverlayWithHeader
{
public:
    TouchKnobWithHeaderOverlay (double minimum, double maximum, double displayMinimum, double displayMaximum,
                                const juce::String& headerText, int scaleType, int polarity, bool signedText);

    void resized() override;
    void paint (juce::Graphics&) override;
};

//==============================================================================
class TouchHorizontalBarSlider : public TouchSliderWithOverlay, public ControlWithHeader
{
public:
    // A null overlay makes a bar-slider overlay with the same settings.
    TouchHorizontalBarSlider (OverlaySupport* support, double minimum, double maximum, double displayMinimum, double displayMaximum,
                              const juce::String& headerText, int scaleType, int polarity, bool signedText,
                              TouchHorizontalBarSliderOverlay* overlay, bool showHeader);

    void setHeaderText (const juce::String&) override;
    juce::String getHeaderText() override { return headerLabel.getText(); }
    void setDirection (int) override {}
    void resized() override;
    juce::Rectangle<int> getPainterArea() override;
    int getOverlayWidth() override { return 669; }
    int getOverlayHeight() override { return 210; }
    juce::BorderSize<int> getOverlayBorder() override { return { 669 / 8, 210 / 4, 669 / 8, 210 / 4 }; }

protected:
    HeaderLabel headerLabel;
    bool showHeader;
};

class TouchHorizontalBarMixerPadSlider : public TouchSliderWithOverlay
{
public:
    TouchHorizontalBarMixerPadSlider (OverlaySupport* support, double minimum, double maximum, double displayMinimum, double displayMaximum,
                                      const juce::String& headerText);

    void setDirection (int) override {}
    void resized() override;
    juce::Rectangle<int> getPainterArea() override;
    int getOverlayWidth() override { return 669; }
    int getOverlayHeight() override { return 210; }
    juce::BorderSize<int> getOverlayBorder() override { return { 669 / 8, 210 / 4, 669 / 8, 210 / 4 }; }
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
    int getOverlayWidth() override { return 496; }
    int getOverlayHeight() override { return 496; }
    juce::BorderSize<int> getOverlayBorder() override { return juce::BorderSize<int> (496 / 8); }
};
