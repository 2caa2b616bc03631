/*
 * Defines the colours, gains and fader marks that the touch widgets draw with. All of them are
 * namespace-scope constants, set up from top to bottom while the library loads, so an entry built
 * from another must stand below it. The fader marks are computed by running a table of levels
 * through the slider law, and many colours are copies of a few base colours, so editing a base
 * recolours every entry copied from it. The functions called here run during that same loading
 * phase and must not need anything set up later.
 */
#include "touch/TouchPalette.h"

#include "touch/PaletteColours.h"
#include "touch/SliderScaleLaws.h"

#include <cmath>

namespace TouchPalette
{
// An amplitude gain is 10^(dB / 20), so 6 dB gives 10^0.3, about 1.995.
const float gainAt6dB = std::pow (10.0f, 0.3f);
const float inverseSqrtGainAt6dB = 1.0f / std::sqrt (gainAt6dB);
const float gainAt24dB = std::pow (10.0f, 1.2f);

// The sign after the minus is spelled as UTF-8 bytes, so the label does not depend on the encoding
// the compiler assumes for this source.
const juce::String minusInfinityLabel = juce::String::fromUTF8 ("-\xe2\x88\x9e");
const juce::String minusInfinityDecibelText = "-INF dB";

static std::vector<FaderScaleMark> buildFaderScaleMarks()
{
    // The exponent is the label's level divided by 20 (-18 dB gives -0.9). Nothing ties the two
    // together, so change them as a pair.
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
        // The law's position is subtracted from 1 because marks are measured from the top: a law
        // position of 1 becomes 0.
        marks.push_back ({ 1.0f - SliderScaleLaws::faderPositionForGain (gain, 0, 100), row.label, row.major });
    }
    return marks;
}

const std::vector<FaderScaleMark> faderScaleMarks = buildFaderScaleMarks();

const juce::Colour black = getPaletteColour (PaletteColourNumber::black);
const juce::Colour white = getPaletteColour (PaletteColourNumber::white);
const juce::Colour transparentBlack (0x00000000);
const juce::Colour darkBase (30, 29, 30);
const juce::Colour slateBase (58, 58, 61);
const juce::Colour crimsonBase (183, 28, 43);
const juce::Colour redBase (195, 0, 47);
const juce::Colour ringBase (195, 14, 46);
const juce::Colour yellowBase (232, 212, 41);
const juce::Colour mintBase (93, 213, 167);
const juce::Colour paleBase = getPaletteColour (PaletteColourNumber::pale);
const juce::Colour panelBase (53, 52, 55);
const juce::Colour greyBase (128, 130, 133);
const juce::Colour charcoalBase (52, 53, 53);
const juce::Colour overlayBase (29, 29, 29);
const juce::Colour lineBase (58, 58, 60);
const juce::Colour steelBase (87, 90, 97);

// Copies the base's value at load time; placed above the base, it could copy a colour not yet set.
const juce::Colour valueLabelText = mintBase;
const juce::Colour captionLabelText (85, 89, 91);
const juce::Colour secondValueLabelText = crimsonBase;

const juce::Colour barBackground (72, 73, 75);
const juce::Colour barOutline (103, 103, 105);
const juce::Colour barValue (204, 17, 60);
const juce::Colour barOverlayBackground = overlayBase;
const juce::Colour barMarker = white;

const juce::Colour mixerPadBackground = transparentBlack;
const juce::Colour mixerPadOutline (200, 200, 202);
const juce::Colour mixerPadValue = getPaletteColour (PaletteColourNumber::padRed);

const juce::Colour knobRingValue = ringBase;

const juce::Colour faderScaleLabel = paleBase;
const juce::Colour faderScaleTick (106, 104, 109);

const juce::Colour focusFill = white.withAlpha (0.1f);
const juce::Colour focusOutline (232, 31, 64);

const juce::Colour gradientStart = yellowBase;
const juce::Colour gradientEnd = redBase;
const juce::Colour knobRingCentre = charcoalBase;
const juce::Colour knobRingBand (52, 49, 43);
const juce::Colour knobOverlayBackground = overlayBase;
const juce::Colour knobOverlayCircles = panelBase.withAlpha (0.5f);
const juce::Colour knobOverlayTicks = panelBase.withAlpha (0.7f);

const juce::Colour toggleOff1 = greyBase;
const juce::Colour toggleOff2 = greyBase;
const juce::Colour toggleOn1 = paleBase;
const juce::Colour toggleOn2 = panelBase;

const juce::Colour comboArrow1 (198, 205, 208);
const juce::Colour comboArrow2 = charcoalBase;
const juce::Colour comboText = mintBase;

const juce::Colour envelope1 (198, 199, 201);
const juce::Colour envelope2 (72, 72, 74);
const juce::Colour envelope3 (42, 42, 44);

// The cast selects the overload taking 0 to 255; the float overload expects 0 to 1.
const juce::Colour handleFill = juce::Colour (128, 129, 132).withAlpha ((juce::uint8) 127);
const juce::Colour handleOutline = lineBase.withAlpha ((juce::uint8) 127);

const juce::Colour envelopeOverlayRadio (88, 89, 91);

const juce::Colour keyCap (49, 53, 56);
const juce::Colour keyCapText = greyBase;
const juce::Colour doItKey (204, 31, 62);
const juce::Colour spaceKey (65, 71, 77);
// Moves each channel a third of the way to 255, since 1 - 1 / 1.5 is a third: red 65 becomes 128.
const juce::Colour spaceKeyBright = spaceKey.brighter (0.5f);
const juce::Colour keyboardSlate = slateBase;
const juce::Colour keyboardBackground (33, 37, 43);
const juce::Colour keyboardSecond (42, 55, 62);

// Zero alpha, so filling with it leaves what is already drawn unchanged.
const juce::Colour overlayFill = transparentBlack;

const juce::Colour titleBar (53, 53, 55);
const juce::Colour titleSecondText = getPaletteColour (PaletteColourNumber::lightGrey);

const juce::Colour menuBackground (34, 34, 36);
const juce::Colour menuFocusedItem = steelBase;
const juce::Colour menuItem1 = lineBase;

const juce::Colour textFieldText = panelBase;
const juce::Colour textFieldHighlightedText = paleBase;

const juce::Colour scrollBar1 = darkBase;
// Shares steelBase with menuFocusedItem, so changing that base alters both.
const juce::Colour scrollBar2 = steelBase;
} // namespace TouchPalette
