#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The constants the touch widgets share: their colours, the slider-law gains, the marks drawn
// beside a fader, the opacity of disabled widgets and the corner radius of rounded shapes. Built while the library loads, in declaration order, and never changed.
// Colours that the editor's numbered colour table also has (PaletteColours.h) are taken from
// it by number, so each value is written once.
namespace TouchPalette
{
// Slider-law gains, single precision.
extern const float gainAt6dB;            // 10^0.3, the top of the Square Law scale
extern const float inverseSqrtGainAt6dB; // 1 / sqrt (gainAt6dB)
extern const float gainAt24dB;           // 10^1.2, the top of the Square Law 24dB scale

struct FaderScaleMark
{
    float position; // from the top of the fader travel: 0 top, 1 bottom
    juce::String label;
    bool major; // keeps its label on scales drawn shorter than 150 pixels
};

extern const std::vector<FaderScaleMark> faderScaleMarks;
extern const juce::String minusInfinityLabel;       // "-∞", drawn larger on scales
extern const juce::String minusInfinityDecibelText; // "-INF dB", levels at or below -96 dB

// A disabled touch widget is drawn at this opacity.
constexpr float disabledAlpha = 0.3f;
// The corner radius of rounded keys, frames and highlights.
constexpr float cornerRadius = 5.0f;

// Base colours; the entries below that share a value are copies of these.
extern const juce::Colour black;
extern const juce::Colour white;
extern const juce::Colour transparentBlack;
extern const juce::Colour darkBase;     // rgb(30,29,30)
extern const juce::Colour slateBase;    // rgb(58,58,61)
extern const juce::Colour crimsonBase;  // rgb(183,28,43)
extern const juce::Colour redBase;      // rgb(195,0,47)
extern const juce::Colour ringBase;     // rgb(195,14,46)
extern const juce::Colour yellowBase;   // rgb(232,212,41)
extern const juce::Colour mintBase;     // rgb(93,213,167)
extern const juce::Colour paleBase;     // rgb(199,206,209)
extern const juce::Colour panelBase;    // rgb(53,52,55)
extern const juce::Colour greyBase;     // rgb(128,130,133)
extern const juce::Colour charcoalBase; // rgb(52,53,53)
extern const juce::Colour overlayBase;  // rgb(29,29,29)
extern const juce::Colour lineBase;     // rgb(58,58,60)
extern const juce::Colour steelBase;    // rgb(87,90,97)

// Sliders, knobs, numeric editors: values, captions and the value being typed.
extern const juce::Colour valueLabelText;
extern const juce::Colour captionLabelText;
extern const juce::Colour secondValueLabelText;

// Bar painter defaults (background, outline, value); TouchLookAndFeel's bars also use the
// overlay background and the white marker.
extern const juce::Colour barBackground;
extern const juce::Colour barOutline;
extern const juce::Colour barValue;
extern const juce::Colour barOverlayBackground;
extern const juce::Colour barMarker;

// Mixer-pad bar slider.
extern const juce::Colour mixerPadBackground;
extern const juce::Colour mixerPadOutline;
extern const juce::Colour mixerPadValue;

extern const juce::Colour knobRingValue;

// Fader scale and caps.
extern const juce::Colour faderScaleLabel;
extern const juce::Colour faderScaleTick;

// Hardware focus highlight.
extern const juce::Colour focusFill;
extern const juce::Colour focusOutline;

// TouchLookAndFeel.
extern const juce::Colour gradientStart;
extern const juce::Colour gradientEnd;
extern const juce::Colour knobRingCentre;
extern const juce::Colour knobRingBand;
extern const juce::Colour knobOverlayBackground;
extern const juce::Colour knobOverlayCircles;
extern const juce::Colour knobOverlayTicks;

// Toggle faces: the off face's two colours, the on face's two colours.
extern const juce::Colour toggleOff1;
extern const juce::Colour toggleOff2;
extern const juce::Colour toggleOn1;
extern const juce::Colour toggleOn2;

// Combo box: the down arrow's two colours and the text.
extern const juce::Colour comboArrow1;
extern const juce::Colour comboArrow2;
extern const juce::Colour comboText;

// Envelope.
extern const juce::Colour envelope1;
extern const juce::Colour envelope2;
extern const juce::Colour envelope3;

// Envelope handle labels: two greys at half opacity (127 of 255).
extern const juce::Colour handleFill;
extern const juce::Colour handleOutline;

extern const juce::Colour envelopeOverlayRadio;

// Keyboards.
extern const juce::Colour keyCap;
extern const juce::Colour keyCapText;
extern const juce::Colour doItKey;
extern const juce::Colour spaceKey;
extern const juce::Colour spaceKeyBright; // the space key held down
extern const juce::Colour keyboardSlate;
extern const juce::Colour keyboardBackground;
extern const juce::Colour keyboardSecond;

// Numeric-editor overlays.
extern const juce::Colour overlayFill;

// Overlay title bars.
extern const juce::Colour titleBar;
extern const juce::Colour titleSecondText;

// Menu overlays and lists: background, focused row, separators.
extern const juce::Colour menuBackground;
extern const juce::Colour menuFocusedItem;
extern const juce::Colour menuItem1;

// Text fields.
extern const juce::Colour textFieldText;
extern const juce::Colour textFieldHighlightedText;

// Scroll bars: track and thumb.
extern const juce::Colour scrollBar1;
extern const juce::Colour scrollBar2;
} // namespace TouchPalette
