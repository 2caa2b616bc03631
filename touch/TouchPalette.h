#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The constants the touch widgets share: their colours, the slider-law gains and the marks drawn
// beside a fader. Built while the library loads, in declaration order, and never changed.
// (The editor's look-and-feels take their colours from the numbered colour table instead.)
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

// Base colours; the entries below that share a value are copies of these.
extern const juce::Colour black;
extern const juce::Colour white;
extern const juce::Colour transparentBlack;
extern const juce::Colour darkBase;    // rgb(30,29,30)
extern const juce::Colour slateBase;   // rgb(58,58,61)
extern const juce::Colour crimsonBase; // rgb(183,28,43)
extern const juce::Colour redBase;     // rgb(195,0,47)
extern const juce::Colour ringBase;    // rgb(195,14,46)
extern const juce::Colour yellowBase;  // rgb(232,212,41)

// Sliders, knobs, numeric editors.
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
extern const juce::Colour lookAndFeelColour1;
extern const juce::Colour lookAndFeelColour2;
extern const juce::Colour lookAndFeelColour3;
extern const juce::Colour lookAndFeelBlack;
extern const juce::Colour knobRingCentre;
extern const juce::Colour knobRingBand;
extern const juce::Colour knobOverlayBackground;
extern const juce::Colour knobOverlayCircles;
extern const juce::Colour knobOverlayTicks;
extern const juce::Colour lookAndFeelShade1;
extern const juce::Colour lookAndFeelShade2;
extern const juce::Colour lookAndFeelDeep;
extern const juce::Colour lookAndFeelPanel;
extern const juce::Colour lookAndFeelPanelLight;
extern const juce::Colour lookAndFeelLight;
extern const juce::Colour lookAndFeelGrey;

// Toggle drawables: off drawable's two colours, on drawable's two colours.
extern const juce::Colour toggleOff1;
extern const juce::Colour toggleOff2;
extern const juce::Colour toggleOn1;
extern const juce::Colour toggleOn2;

// Combo box.
extern const juce::Colour comboArrow1;
extern const juce::Colour comboArrow2;
extern const juce::Colour comboArrowFocused;
extern const juce::Colour comboText;

// Envelope.
extern const juce::Colour envelope1;
extern const juce::Colour envelope2;
extern const juce::Colour envelope3;

// Envelope handles: highlight (transparent, white at 0.5) and normal (two greys at 0.5).
extern const juce::Colour handleHighlightFill;
extern const juce::Colour handleHighlightOutline;
extern const juce::Colour handleFill;
extern const juce::Colour handleOutline;

extern const juce::Colour envelopeOverlayRadio;

// Numeric keyboards.
extern const juce::Colour keyboardTransparent;
extern const juce::Colour keyCap;
extern const juce::Colour keyCapText;
extern const juce::Colour doItKey;
extern const juce::Colour spaceKey;
extern const juce::Colour spaceKeyBright;
extern const juce::Colour keyText;
extern const juce::Colour keyboardSlate;
extern const juce::Colour keyboardBackground;
extern const juce::Colour keyboardSecond;

// Numeric-editor overlays.
extern const juce::Colour overlayLabelBackground;
extern const juce::Colour overlayLabelFill;
extern const juce::Colour overlayFill;

// Overlay title bars.
extern const juce::Colour titleBar;
extern const juce::Colour titleText;
extern const juce::Colour titleSecondText;
extern const juce::Colour titleButtonTransparent;
extern const juce::Colour titleButton1;
extern const juce::Colour titleButton2;
extern const juce::Colour titleButton3;

// Menu overlays and lists.
extern const juce::Colour menuBackground;
extern const juce::Colour menuFocusedItem;
extern const juce::Colour menuItem1;
extern const juce::Colour menuItem2;
extern const juce::Colour menuItem3;

// Text fields.
extern const juce::Colour textFieldHighlight;
extern const juce::Colour textFieldText;
extern const juce::Colour textFieldHighlightedText;

// Scroll bars.
extern const juce::Colour scrollBar1;
extern const juce::Colour scrollBar2;
} // namespace TouchPalette
