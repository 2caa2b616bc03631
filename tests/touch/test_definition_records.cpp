/*
 * Checks how single definition records are read from JSON snippets: which keys a type or version
 * reads, which it ignores, and what stands in for the ones it ignores. Each test passes snippets
 * to readRecord or readData; readData returns a variant, so the number in std::get selects the
 * record type expected for that type name. Ignored keys are often given a telling value, so that
 * reading them would show up in the result or throw. Failures are compared by their message
 * through failureText and isMissingKey.
 */
#include "DefinitionTestUtilities.h"

using namespace DefinitionTest;
namespace N = DefinitionNames;

namespace
{
// Shared by the text style test and by the Label snippets, which embed it as a nested object.
const std::string textStyle = "{'version': 1, 'font': {'version': 1, 'name': 'Roboto', 'style': 'Bold', 'height': 12},"
                              " 'colour': 'ff102030', 'justification': 'right', 'case': 'Upper Case'}";
}

TEST (DefinitionRecords, BoundsReadTheFieldTheTypeNames)
{
    auto relative = readRecord<BoundsData> ("{'version': 2, 'boundsType': 'Relative', 'whenVisible': 'WhenFocussed',"
                                            " 'showWhenDataModelInvalid': 'Hide', 'acceptsHWFocus': 'yes',"
                                            " 'relativeBounds': 'parent.left', 'additionalInvalidatingHandles': ['A', 'B']}");
    EXPECT_EQ (relative.boundsType, N::BoundsType::relative);
    EXPECT_EQ (relative.relativeBounds, "parent.left");
    // Names are matched with their case: 'yes' is not 'Yes', so it falls back to no.
    EXPECT_EQ (relative.acceptsHWFocus, N::AcceptsFocus::no);
    EXPECT_EQ (relative.whenVisible, N::WhenVisible::whenFocussed);
    EXPECT_EQ (relative.additionalInvalidatingHandles, (std::vector<juce::String> { "A", "B" }));

    // An Absolute record needs its own key even though the rest is complete, and the message has
    // to name that key.
    const auto text = failureText (
        []
        {
            readRecord<BoundsData> ("{'version': 2, 'boundsType': 'Absolute', 'whenVisible': 'Always',"
                                    " 'showWhenDataModelInvalid': 'Show', 'acceptsHWFocus': 'Yes', 'additionalInvalidatingHandles': []}");
        });
    EXPECT_TRUE (isMissingKey (text, "bounds")) << text;

    // Version 1 ignores the handles; an unknown type is Absolute and reads "bounds".
    auto v1 = readRecord<BoundsData> ("{'version': 1, 'boundsType': 'Odd', 'whenVisible': 'Always', 'showWhenDataModelInvalid': 'Show',"
                                      " 'acceptsHWFocus': 'Yes', 'bounds': '1 2 3 4', 'additionalInvalidatingHandles': ['A']}");
    // The four numbers are x, y, width and height, in that order.
    EXPECT_EQ (v1.bounds, juce::Rectangle<float> (1, 2, 3, 4));
    EXPECT_TRUE (v1.additionalInvalidatingHandles.empty());
}

TEST (DefinitionRecords, TextStyleAndSimpleControls)
{
    auto style = readRecord<TextStyleData> (textStyle);
    EXPECT_EQ (style.font.name, "Roboto");
    // 'Bold' with a capital is style 1; the lower-case 'bold' would give 6, as parseFontStyle
    // shows in the value tests.
    EXPECT_EQ (style.font.style, 1);
    EXPECT_EQ (style.font.height, 12.0f);
    EXPECT_EQ (style.colour.getARGB(), 0xff102030u);
    EXPECT_EQ (style.justification, 2);
    EXPECT_EQ (style.textCase, N::TextCase::upperCase);

    auto button =
        readData ("GuiButton",
                  "{'version': 1, 'onImage': 'on.png', 'offImage': 'off.png', 'numButtonsInGroup': 3, 'buttonId': 2, 'handleName': 'H'}");
    // Stops here on a wrong alternative, because std::get<0> below would throw
    // std::bad_variant_access instead of giving a readable failure.
    ASSERT_EQ (button.index(), 0u);
    // The snippet holds no name; "W" is supplied by readData around it.
    EXPECT_EQ (std::get<0> (button).name, "W");
    EXPECT_EQ (std::get<0> (button).numButtonsInGroup, 3);
    EXPECT_EQ (getComponentData (button).getHandleNames(), (std::vector<juce::String> { "H" }));
    // The version is checked before the other keys are read: this snippet lacks all of them, yet
    // the message is about the version and not about a missing key.
    EXPECT_EQ (failureText ([] { readData ("GuiButton", "{'version': 2}"); }), "Unsupported version");

    // A Decorator of version 2 reads "handleName", of version 1 stores "Data".
    EXPECT_EQ (
        std::get<2> (readData ("Decorator",
                               "{'version': 2, 'handleName': 'D', 'type': 'Down Arrow', 'foregroundColour': '', 'backgroundColour': ''}"))
            .handleName,
        "D");
    EXPECT_EQ (
        std::get<2> (readData ("Decorator",
                               "{'version': 1, 'handleName': 'D', 'type': 'Down Arrow', 'foregroundColour': '', 'backgroundColour': ''}"))
            .handleName,
        "Data");

    // The separator type is stored as a number, unlike the named types elsewhere: 1 is horizontal,
    // and the word 'Horizontal' throws.
    auto separator = readData ("Separator", "{'version': 1, 'colour': 'ff000000', 'separatorType': 1}");
    EXPECT_EQ (std::get<18> (separator).separatorType, N::SeparatorType::horizontal);
    EXPECT_THROW (readData ("Separator", "{'version': 1, 'colour': '', 'separatorType': 'Horizontal'}"), std::exception);
    // The number is taken over as it stands, so 7 comes back as 7 and does not fall back to a
    // default.
    EXPECT_EQ ((int) std::get<18> (readData ("Separator", "{'version': 1, 'colour': '', 'separatorType': 7}")).separatorType, 7);

    auto focus =
        readData ("Focus", "{'version': 1, 'backgroundColour': '', 'outlineColour': '', 'backgroundInset': 1, 'outlineThickness': 2}");
    EXPECT_EQ (std::get<12> (focus).outlineThickness, 2.0f);
    // A Focus record has no handle key, so it reports an empty list and not a list with an empty
    // name.
    EXPECT_TRUE (getComponentData (focus).getHandleNames().empty());

    auto label = readData ("Label", "{'version': 1, 'textStyle': " + textStyle + ", 'type': 'Value', 'text': 'x', 'handleName': 'L'}");
    // The snippet gives 'x', but a label of type 'Value' leaves its text empty. The same key is
    // required for type 'Text', as the missing-key check below shows.
    EXPECT_EQ (std::get<15> (label).text, "");
    const auto missing =
        failureText ([] { readData ("Label", "{'version': 1, 'textStyle': " + textStyle + ", 'type': 'Text', 'handleName': 'L'}"); });
    EXPECT_TRUE (isMissingKey (missing, "text")) << missing;

    auto knob = readData (
        "GuiKnob",
        "{'version': 1, 'filmStrip': 'k.png', 'sliderStyle': 'Horizontal', 'numFrames': 64, 'showsTooltip': true, 'handleName': 'K'}");
    EXPECT_EQ (std::get<6> (knob).sliderStyle, N::KnobSliderStyle::vertical);
}

TEST (DefinitionRecords, ImagesBindAHandleOnlyAsFilmStrips)
{
    // Version 1 carries film strip keys here, and they are passed over: the record becomes a
    // regular image with 0 frames and the handle name "Invalid".
    auto v1 =
        readData ("Image", "{'version': 1, 'imageType': 'FilmStrip', 'colour': '', 'image': 'a.png', 'numFrames': 5, 'handleName': 'X'}");
    auto& image = std::get<4> (v1);
    EXPECT_EQ (image.numFrames, 0);
    EXPECT_EQ (image.handleName, "Invalid");
    EXPECT_EQ (image.imageType, N::ImageType::regular);
    // The handle list depends on the image type, not on whether a name is stored: "Invalid" is in
    // handleName but is not reported.
    EXPECT_TRUE (image.getHandleNames().empty());

    // 'bad' is no number and would throw if it were read, so a successful load shows that a
    // regular image skips the frame count. The handle name may be absent for the same reason.
    auto regular =
        std::get<4> (readData ("Image", "{'version': 2, 'imageType': 'Regular', 'colour': '', 'image': 'a.png', 'numFrames': 'bad'}"));
    EXPECT_EQ (regular.numFrames, 0);

    auto strip = std::get<4> (
        readData ("Image", "{'version': 2, 'imageType': 'FilmStrip', 'colour': '', 'image': 'a.png', 'numFrames': 12, 'handleName': 'S'}"));
    EXPECT_EQ (strip.numFrames, 12);
    EXPECT_EQ (strip.getHandleNames(), (std::vector<juce::String> { "S" }));
    // A frame count cannot be negative: -1 makes the load fail and is not wrapped to a large
    // number.
    EXPECT_THROW (
        readData ("Image", "{'version': 2, 'imageType': 'FilmStrip', 'colour': '', 'image': 'a', 'numFrames': -1, 'handleName': 'S'}"),
        std::exception);
}

TEST (DefinitionRecords, MetersFollowTheirVersionRules)
{
    auto v1 = std::get<7> (
        readData ("Meter", "{'version': 1, 'handleName': 'Level', 'direction': 'Right', 'inactive': 'i.png', 'active': 'a.png'}"));
    // Version 1 has a single handle, which is spread over three places: 'Level' gives the name
    // itself, then "Invalid", then the name with "Hold/" in front.
    EXPECT_EQ (v1.getHandleNames(), (std::vector<juce::String> { "Level", "Invalid", "Hold/Level" }));
    // Version 1 has no invert key in these snippets, so the value follows from the direction:
    // Right gives true, and Up gives false in the check below.
    EXPECT_TRUE (v1.invert);
    EXPECT_EQ (v1.peakImage, "a.png");
    EXPECT_FALSE (
        std::get<7> (readData ("Meter", "{'version': 1, 'handleName': 'L', 'direction': 'Up', 'inactive': '', 'active': ''}")).invert);

    // Keys common to versions 2 and 3, without braces, so that each case can add its own version
    // and peak hold keys.
    const std::string v2Keys = "'peakHandle': 'P', 'rmsHandle': 'R', 'peakHoldHandle': 'H', 'direction': 'Up', 'invert': false,"
                               " 'inactiveImage': '', 'peakImage': '', 'rmsImage': ''";
    auto v2 = std::get<7> (readData ("Meter", "{'version': 2, " + v2Keys + ", 'peakHoldSize': 3}"));
    // Version 2 does not take the size from the file: 3 is given and 10 comes out, with opaque red
    // as the hold colour. Version 3 reads both, so the same 3 is kept there.
    EXPECT_EQ (v2.peakHoldSize, 10);
    EXPECT_EQ (v2.peakHoldColour.getARGB(), 0xffff0000u);
    auto v3 = std::get<7> (readData ("Meter", "{'version': 3, " + v2Keys + ", 'peakHoldSize': 3, 'peakHoldColour': 'ff00ff00'}"));
    EXPECT_EQ (v3.peakHoldSize, 3);
    // From version 3 on the hold size has no fallback; leaving it out is an error that names the
    // key.
    EXPECT_TRUE (
        isMissingKey (failureText ([&] { readData ("Meter", "{'version': 3, " + v2Keys + ", 'peakHoldColour': ''}"); }), "peakHoldSize"));
    EXPECT_EQ (failureText ([] { readData ("Meter", "{'version': 4}"); }), "Unsupported version");
}

TEST (DefinitionRecords, KnobsAndOverlaysReadByTypeAndVersion)
{
    // The file asks for invert and a horizontal drag, but a version 1 film strip keeps false and
    // vertical.
    auto filmStrip = std::get<13> (readData ("Knob", "{'version': 1, 'knobType': 'FilmStrip', 'filmStrip': 'k.png', 'numFrames': 31,"
                                                     " 'invert': true, 'dragOrientation': 'Horizontal', 'handleName': 'K'}"));
    EXPECT_FALSE (filmStrip.invert);
    EXPECT_EQ (filmStrip.dragOrientation, N::DragOrientation::vertical);
    // A version 3 film strip without a drag orientation does not load, although version 1 would
    // fall back to vertical.
    EXPECT_THROW (
        readData ("Knob", "{'version': 3, 'knobType': 'FilmStrip', 'filmStrip': 'k', 'numFrames': 3, 'invert': true, 'handleName': 'K'}"),
        std::exception);
    // The keys needed depend on the knob type: a handle name alone is too little for ValueSlider
    // but enough for GenericLegacy.
    EXPECT_THROW (readData ("Knob", "{'version': 1, 'knobType': 'ValueSlider', 'handleName': 'K'}"), std::exception);
    EXPECT_EQ (std::get<13> (readData ("Knob", "{'version': 1, 'knobType': 'GenericLegacy', 'handleName': 'K'}")).handleName, "K");

    // Version 1 of the overlay needs neither an overlay type nor a scale type and gets a knob with
    // header and a linear scale.
    auto v1 = std::get<14> (readData ("KnobOverlay", "{'version': 1, 'actions': [], 'handleName': 'O'}"));
    EXPECT_EQ (v1.overlayType, N::KnobOverlayType::knobWithHeader);
    EXPECT_EQ (v1.scaleType, N::ScaleType::linear);
    auto fader =
        std::get<14> (readData ("KnobOverlay", "{'version': 2, 'actions': [{'version': 1, 'onAction': 'Focus Lost', 'handler': 'h',"
                                               " 'handleName': 'n', 'additionalData': 'd'}], 'scaleType': 'Square Law',"
                                               " 'overlayType': 'FaderCapMidi', 'polarityType': 5, 'handleName': 'O'}"));
    // The polarity in the file is the number 5, which is no name, yet the load succeeds: for this
    // overlay type the key is ignored and unipolar stays. The minus sign has no key in the snippet
    // and stays on.
    EXPECT_EQ (fader.polarityType, N::PolarityType::unipolar);
    EXPECT_TRUE (fader.showMinusSign);
    EXPECT_EQ (fader.scaleType, N::ScaleType::squareLaw);
    // The size has to be right before actions[0] is used below, since indexing an empty vector is
    // undefined.
    ASSERT_EQ (fader.actions.size(), 1u);
    EXPECT_EQ (fader.actions[0].onAction, N::OverlayAction::focusLost);

    // The highest accepted version belongs to the type: KnobOverlay loads version 2 above,
    // MenuOverlay refuses it.
    EXPECT_EQ (failureText ([] { readData ("MenuOverlay", "{'version': 2, 'actions': [], 'withNumbers': true, 'handleName': 'M'}"); }),
               "Unsupported version");
    // The overlay has its version, so the missing one is that of the action: each action is a
    // versioned record of its own.
    EXPECT_TRUE (isMissingKey (
        failureText ([] { readData ("NumericOverlay", "{'version': 1, 'actions': [{'onAction': 'Invalid'}], 'handleName': 'M'}"); }),
        "version"));
}

TEST (DefinitionRecords, SlidersReadTheirTypeKeys)
{
    // A version 1 slider becomes genericLegacy. Its direction is horizontal although the file says
    // 'Vertical', and its colours are fixed values.
    auto legacy = std::get<19> (readData ("Slider", "{'version': 1, 'direction': 'Vertical', 'handleName': 'S'}"));
    EXPECT_EQ (legacy.sliderType, N::SliderType::genericLegacy);
    EXPECT_EQ (legacy.direction, N::SliderDirection::horizontal);
    EXPECT_EQ (legacy.backgroundColour, juce::Colour::fromRGB (72, 73, 75));
    EXPECT_EQ (legacy.valueColour, juce::Colour::fromRGB (204, 17, 60));

    // ColourBar has to say whether it is bipolar; there is no fallback, even with the other keys
    // present.
    EXPECT_TRUE (isMissingKey (
        failureText (
            []
            {
                readData ("Slider",
                          "{'version': 2, 'sliderType': 'ColourBar', 'direction': 'Vertical', 'backgroundColour': '', 'outlineColour': '',"
                          " 'valueColour': '', 'handleName': 'S'}");
            }),
        "isBipolar"));

    auto thumb =
        std::get<19> (readData ("Slider", "{'version': 2, 'sliderType': 'TrackAndThumb', 'direction': 'Vertical', 'thumbImage': 't.png',"
                                          " 'revealedImage': 'r.png', 'handleName': 'S'}"));
    // The snippet says nothing about the visibility of the track, so it is visible, and the
    // revealed image named in the file is not taken over.
    EXPECT_TRUE (thumb.thumbTrackVisible);
    EXPECT_EQ (thumb.revealedImage, "");
    EXPECT_EQ (thumb.thumbImage, "t.png");
}

TEST (DefinitionRecords, EnvelopesReadOnlyTheHandlesTheirTypeUses)
{
    // Style keys shared by Envelope and EnvelopeOverlay, without braces, so that each case can add
    // its envelope type and the handles that go with it.
    const std::string common =
        "'version': 1, 'envelopeStyle': 'WithHeader', 'envelopeName': 'E', 'backgroundColour': '',"
        " 'scaleColour': '', 'lineColour': '', 'fillColour': '', 'highlightColour': '', 'lineWidth': 2, 'handleWidth': 3,"
        " 'handleHeight': 4, 'handleShape': 'Square', 'handleLineWidth': 1, 'handleLineColour': '', 'handleFillColour': '',"
        " 'handleTextColour': '', 'handleLineWidthOnPressed': 1, 'handleLineColourOnPressed': '', 'handleFillColourOnPressed': '',"
        " 'handleTextColourOnPressed': '', 'handleArrowLineColourOnPressed': '', 'handleArrowFillColourOnPressed': ''";
    // The sustain handle is the number 7, which readString would reject. The load succeeds because
    // AD does not read that key, and the default "Sustain" stays in the field.
    auto ad = std::get<10> (readData ("Envelope", "{" + common
                                                      + ", 'envelopeType': 'AD', 'attackHandle': 'a', 'decayHandle': 'd',"
                                                        " 'decayFromEndHandle': 'e', 'sustainHandle': 7}"));
    EXPECT_EQ (ad.getHandleNames(), (std::vector<juce::String> { "a", "d", "e" }));
    EXPECT_EQ (ad.handleShape, N::HandleShape::square);
    EXPECT_EQ (ad.sustainHandle, "Sustain");
    // An unknown envelope type counts as AD, and AD also needs 'decayFromEndHandle', which this
    // snippet lacks.
    EXPECT_THROW (readData ("Envelope", "{" + common + ", 'envelopeType': 'Unknown', 'attackHandle': 'a', 'decayHandle': 'd'}"),
                  std::exception);

    auto adsr = std::get<11> (readData ("EnvelopeOverlay", "{" + common
                                                               + ", 'actions': [], 'envelopeType': 'ADSR', 'attackHandle': 'a',"
                                                                 " 'decayHandle': 'd', 'sustainHandle': 's', 'releaseHandle': 'r'}"));
    EXPECT_EQ (adsr.getHandleNames(), (std::vector<juce::String> { "a", "d", "s", "r" }));

    // Built without JSON to show the default handle names. The list is put together from
    // envelopeType when asked for, so changing the type of the same object below is enough to get
    // another list.
    EnvelopeCommonData daddsr;
    daddsr.envelopeType = N::EnvelopeType::daddsr;
    EXPECT_EQ (daddsr.getHandleNames(), (std::vector<juce::String> { "Delay", "Attack", "Decay1", "Level1", "Decay", "Sustain", "Release",
                                                                     "AttackShape", "Decay1Shape", "DecayShape", "ReleaseShape" }));
    daddsr.envelopeType = N::EnvelopeType::pitch;
    // Pitch has nine handles against the eleven of DADDSR, and starts with a level instead of a
    // delay.
    EXPECT_EQ (daddsr.getHandleNames().size(), 9u);
    EXPECT_EQ (daddsr.getHandleNames().front(), "PitchEnvelopeLevel1");
}

TEST (DefinitionRecords, UnknownTypesAreCustomComponentUses)
{
    auto custom = readData ("guibutton", "{'version': 1, 'handleName': 'C'}");
    // Type names are matched with their case too: 'guibutton' is not 'GuiButton', so it is taken
    // as the name of a custom definition and kept in definitionName.
    ASSERT_EQ (custom.index(), customComponentTypeIndex);
    EXPECT_EQ (std::get<CustomComponentData> (custom).definitionName, "guibutton");
    EXPECT_EQ (std::get<CustomComponentData> (custom).name, "W");
    EXPECT_EQ (readData ("", "{'version': 1, 'handleName': 'C'}").index(), customComponentTypeIndex);

    // Runs through the whole table of built-in types: each one must refuse version 9 before it
    // asks for any other key. The index is printed to tell which type failed.
    for (size_t i = 0; i < std::size (builtInComponentTypes); ++i)
        EXPECT_EQ (failureText ([&] { readData (builtInComponentTypes[i], "{'version': 9}"); }), "Unsupported version") << i;
}
