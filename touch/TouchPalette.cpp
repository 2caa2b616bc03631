#include "touch/TouchPalette.h"

#include "touch/SliderScaleLaws.h"

#include <cmath>

namespace TouchPalette
{
const float gainAt6dB = std::pow (10.0f, 0.3f);
const float inverseSqrtGainAt6dB = 1.0f / std::sqrt (gainAt6dB);
const float gainAt24dB = std::pow (10.0f, 1.2f);

const juce::String minusInfinityLabel = juce::String::fromUTF8 ("-\xe2\x88\x9e");
const juce::String minusInfinityDecibelText = "-INF dB";

static std::vector<FaderScaleMark> buildFaderScaleMarks()
{
    struct Row
    {
        const char* label;
        float exponent;
        bool major;
    };
    static const Row rows[] = { { "+6", 0.3f, true },    { "0", 0.0f, true },     { "-6", -0.3f, false }, { "-12", -0.6f, false },
                                { "-18", -0.9f, false }, { "-24", -1.2f, false }, { "-30", -1.5f, true }, { "-36", -1.8f, false },
                                { "-48", -2.4f, false }, { "-60", -3.0f, true } };

    std::vector<FaderScaleMark> marks;
    for (const auto& row : rows)
    {
        const auto gain = std::pow (10.0f, row.exponent);
        marks.push_back ({ 1.0f - SliderScaleLaws::faderPositionForGain (gain, 0, 100), row.label, row.major });
    }
    return marks;
}

const std::vector<FaderScaleMark> faderScaleMarks = buildFaderScaleMarks();

const juce::Colour black (0xff000000);
const juce::Colour white (0xffffffff);
const juce::Colour transparentBlack (0x00000000);
const juce::Colour darkBase (30, 29, 30);
const juce::Colour slateBase (58, 58, 61);
const juce::Colour crimsonBase (183, 28, 43);
const juce::Colour redBase (195, 0, 47);
const juce::Colour ringBase (195, 14, 46);
const juce::Colour yellowBase (232, 212, 41);

const juce::Colour valueLabelText (93, 213, 167);
const juce::Colour captionLabelText (85, 89, 91);
const juce::Colour secondValueLabelText = crimsonBase;

const juce::Colour barBackground (72, 73, 75);
const juce::Colour barOutline (103, 103, 105);
const juce::Colour barValue (204, 17, 60);
const juce::Colour barOverlayBackground (29, 29, 29);
const juce::Colour barMarker = white;

const juce::Colour mixerPadBackground = transparentBlack;
const juce::Colour mixerPadOutline (200, 200, 202);
const juce::Colour mixerPadValue (206, 31, 62);

const juce::Colour knobRingValue = ringBase;

const juce::Colour faderScaleLabel (199, 206, 209);
const juce::Colour faderScaleTick (106, 104, 109);

const juce::Colour focusFill = white.withAlpha (0.1f);
const juce::Colour focusOutline (232, 31, 64);

const juce::Colour gradientStart = yellowBase;
const juce::Colour gradientEnd = redBase;
const juce::Colour lookAndFeelColour1 (165, 172, 175);
const juce::Colour lookAndFeelColour2 (199, 206, 209);
const juce::Colour lookAndFeelColour3 (53, 52, 55);
const juce::Colour lookAndFeelBlack = black;
const juce::Colour knobRingCentre (52, 53, 53);
const juce::Colour knobRingBand (52, 49, 43);
const juce::Colour knobOverlayBackground (29, 29, 29);
const juce::Colour knobOverlayCircles = juce::Colour (53, 52, 55).withAlpha (0.5f);
const juce::Colour knobOverlayTicks = juce::Colour (53, 52, 55).withAlpha (0.7f);
const juce::Colour lookAndFeelShade1 = juce::Colour (53, 52, 55).withAlpha (0.5f);
const juce::Colour lookAndFeelShade2 = juce::Colour (53, 52, 55).withAlpha (0.5f);
const juce::Colour lookAndFeelDeep (22, 22, 24);
const juce::Colour lookAndFeelPanel (53, 52, 55);
const juce::Colour lookAndFeelPanelLight (149, 150, 153);
const juce::Colour lookAndFeelLight (199, 206, 209);
const juce::Colour lookAndFeelGrey (128, 130, 133);

const juce::Colour toggleOff1 (128, 130, 133);
const juce::Colour toggleOff2 (128, 130, 133);
const juce::Colour toggleOn1 (199, 206, 209);
const juce::Colour toggleOn2 (53, 52, 55);

const juce::Colour comboArrow1 (198, 205, 208);
const juce::Colour comboArrow2 (52, 53, 53);
const juce::Colour comboArrowFocused = white;
const juce::Colour comboText (93, 213, 167);

const juce::Colour envelope1 (198, 199, 201);
const juce::Colour envelope2 (72, 72, 74);
const juce::Colour envelope3 (42, 42, 44);

const juce::Colour handleHighlightFill = transparentBlack;
const juce::Colour handleHighlightOutline = white.withAlpha (0.5f);
const juce::Colour handleFill = juce::Colour (128, 129, 132).withAlpha (0.5f);
const juce::Colour handleOutline = juce::Colour (58, 58, 60).withAlpha (0.5f);

const juce::Colour envelopeOverlayRadio (88, 89, 91);

const juce::Colour keyboardTransparent = transparentBlack;
const juce::Colour keyCap (49, 53, 56);
const juce::Colour keyCapText (128, 130, 133);
const juce::Colour doItKey (204, 31, 62);
const juce::Colour spaceKey (65, 71, 77);
const juce::Colour spaceKeyBright = spaceKey.brighter (0.5f);
const juce::Colour keyText = white;
const juce::Colour keyboardSlate = slateBase;
const juce::Colour keyboardBackground (33, 37, 43);
const juce::Colour keyboardSecond (42, 55, 62);

const juce::Colour overlayLabelBackground = transparentBlack;
const juce::Colour overlayLabelFill = transparentBlack;
const juce::Colour overlayFill = transparentBlack;

const juce::Colour titleBar (53, 53, 55);
const juce::Colour titleText = white;
const juce::Colour titleSecondText (200, 200, 200);
const juce::Colour titleButtonTransparent = transparentBlack;
const juce::Colour titleButton1 (199, 206, 209);
const juce::Colour titleButton2 (128, 130, 133);
const juce::Colour titleButton3 (53, 52, 55);

const juce::Colour menuBackground (34, 34, 36);
const juce::Colour menuFocusedItem (87, 90, 97);
const juce::Colour menuItem1 (58, 58, 60);
const juce::Colour menuItem2 = white;
const juce::Colour menuItem3 = white;

const juce::Colour textFieldHighlight (53, 52, 55);
const juce::Colour textFieldText (53, 52, 55);
const juce::Colour textFieldHighlightedText (199, 206, 209);

const juce::Colour scrollBar1 = darkBase;
const juce::Colour scrollBar2 (87, 90, 97);
} // namespace TouchPalette
