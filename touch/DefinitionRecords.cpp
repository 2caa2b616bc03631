/*
 * Fills the records of a definitions file from its JSON archive and tells which images and handles
 * they use. Control runs downwards: loadComponentDefinitionsFile opens the file,
 * ComponentDefinitions::load takes the imports and named definitions, each definition loads its
 * actions, background and components, and readComponentData picks a component's record by its type
 * text. A load() checks the version of its object first, because the version decides which keys
 * may be asked for; fields that an older version lacks get fixed values. Any exception passes
 * through all levels, so the caller gets a complete result or none.
 */
#include "touch/DefinitionRecords.h"

#include "touch/DefinitionReading.h"
#include "touch/PreloadedAssets.h"

#include "platform/RegularFiles.h"
#include "touch/TouchPalette.h"

#include <sstream>

using namespace DefinitionReading;
using namespace DefinitionNames;

//==============================================================================
void BoundsData::load (Archive& ar)
{
    const auto version = readVersionAtMost (ar, 2);
    boundsType = readEnum<BoundsType> (ar, "boundsType");
    whenVisible = readEnum<WhenVisible> (ar, "whenVisible");
    showWhenDataModelInvalid = readEnum<WhenDataModelInvalid> (ar, "showWhenDataModelInvalid");
    acceptsHWFocus = readEnum<AcceptsFocus> (ar, "acceptsHWFocus");

    // Just one of the two keys is read, so a file needs only the one that fits its bounds type;
    // the other field keeps the value it had.
    if (boundsType == BoundsType::relative)
        relativeBounds = readString (ar, "relativeBounds");
    else
        bounds = parseRectangle (readString (ar, "bounds"));

    // Cleared first, so that loading again replaces the list instead of extending it. Version 1
    // does not read the key, and its list stays empty.
    additionalInvalidatingHandles.clear();
    if (version != 1)
        for (auto& handle : readStringArray (ar, "additionalInvalidatingHandles"))
            additionalInvalidatingHandles.push_back (handle);
}

void TextStyleData::load (Archive& ar)
{
    readVersionExactly (ar, 1);
    readObject (ar, "font",
                [&]
                {
                    // This is the font's own version, not the style's: readObject has moved the
                    // archive into "font", where "version" is a different key.
                    readVersionExactly (ar, 1);
                    font.name = readString (ar, "name");
                    font.style = parseFontStyle (readString (ar, "style"));
                    font.height = readFloat (ar, "height");
                });
    colour = readColour (ar, "colour");
    justification = parseJustification (readString (ar, "justification"));
    textCase = readEnum<TextCase> (ar, "case");
}

BackgroundData::BackgroundData (juce::Colour focussedColour, juce::Colour unfocussedColour, juce::String focussedImage,
                                juce::String unfocussedImage)
    : focussed { focussedColour, std::move (focussedImage) }, unfocussed { unfocussedColour, std::move (unfocussedImage) }
{
}

// Reads one state object; load() runs it inside "focussed" and "unfocussed", so each of them
// carries a version besides that of the whole background.
void BackgroundData::loadState (Archive& ar, State& state)
{
    readVersionExactly (ar, 1);
    state.colour = readColour (ar, "colour");
    state.image = readString (ar, "image");
}

void BackgroundData::load (Archive& ar)
{
    readVersionExactly (ar, 1);
    readObject (ar, "focussed", [&] { loadState (ar, focussed); });
    readObject (ar, "unfocussed", [&] { loadState (ar, unfocussed); });
}

// Works in the same object as the overlay that calls it and reads that object's "version" a second
// time, which is possible because keys are found by name. The limit passed in must therefore admit
// every version that the overlay itself accepts.
void TouchOverlayData::loadActions (Archive& ar, uint32_t highestVersion)
{
    // With a limit of 1 only version 1 passes, while a higher limit also lets version 0 through.
    if (highestVersion == 1)
        readVersionExactly (ar, 1);
    else
        readVersionAtMost (ar, highestVersion);

    actions.clear();
    readObjectArray (ar, "actions",
                     [&]
                     {
                         Action action;
                         // Each entry of the array is an object with a version of its own.
                         readVersionExactly (ar, 1);
                         action.onAction = readEnum<OverlayAction> (ar, "onAction");
                         action.handler = readString (ar, "handler");
                         action.handleName = readString (ar, "handleName");
                         action.additionalData = readString (ar, "additionalData");
                         actions.push_back (std::move (action));
                     });
}

//==============================================================================
void OnOffImageData::loadGroupMember (Archive& ar, const char* groupSizeKey, int32_t& groupSize, const char* memberKey, int32_t& member)
{
    readVersionExactly (ar, 1);
    onImage = readString (ar, "onImage");
    offImage = readString (ar, "offImage");
    groupSize = readInt (ar, groupSizeKey);
    member = readInt (ar, memberKey);
    handleName = readString (ar, "handleName");
}

void OnOffImageData::preloadAssets (PreloadedAssets& assets, const juce::File& folder) const
{
    assets.preloadImage (onImage, folder);
    assets.preloadImage (offImage, folder);
}

void ConnectableButtonData::load (Archive& ar) { loadGroupMember (ar, "numButtonsInGroup", numButtonsInGroup, "buttonId", buttonId); }

void ConnectableIndicatorData::load (Archive& ar)
{
    loadGroupMember (ar, "numIndicatorsInGroup", numIndicatorsInGroup, "indicatorId", indicatorId);
}

void ConnectableComboBoxData::load (Archive& ar)
{
    readVersionExactly (ar, 1);
    readObject (ar, "textStyle", [&] { textStyle.load (ar); });
    style = readEnum<ComboBoxStyle> (ar, "style");
    backgroundColour = readColour (ar, "backgroundColour");
    gap = readInt (ar, "gap");
    handleName = readString (ar, "handleName");
}

void TextAndHandleData::load (Archive& ar)
{
    readVersionExactly (ar, 1);
    readObject (ar, "textStyle", [&] { textStyle.load (ar); });
    handleName = readString (ar, "handleName");
}

void ConnectableDecoratorData::load (Archive& ar)
{
    const auto version = readVersionAtMost (ar, 2);
    // Version 1 decorators have no key for the handle and are bound to "Data".
    handleName = version > 1 ? readString (ar, "handleName") : juce::String ("Data");
    type = readEnum<DecoratorType> (ar, "type");
    foregroundColour = readColour (ar, "foregroundColour");
    backgroundColour = readColour (ar, "backgroundColour");
}

void ConnectableImageComponentData::load (Archive& ar)
{
    const auto version = readVersionAtMost (ar, 2);
    // Version 1 knows no image types, so its images count as regular and the film-strip keys below
    // are not asked for.
    imageType = version != 1 ? readEnum<ImageType> (ar, "imageType") : ImageType::regular;
    colour = readColour (ar, "colour");
    image = readString (ar, "image");

    if (version != 1 && imageType == ImageType::filmStrip)
    {
        // Stored signed although read unsigned; preloadAssets casts it back before passing it on.
        numFrames = (int32_t) readUnsigned (ar, "numFrames");
        handleName = readString (ar, "handleName");
    }
    else
    {
        // A regular image gets no frames and a placeholder handle, which getHandleNames leaves
        // out, so values from an earlier load cannot linger.
        numFrames = 0;
        handleName = "Invalid";
    }
}

void ConnectableImageComponentData::preloadAssets (PreloadedAssets& assets, const juce::File& folder) const
{
    // A regular image is preloaded as a strip of a single frame, so both types take the same path.
    const auto frames = imageType == ImageType::filmStrip ? (unsigned) numFrames : 1u;
    assets.preloadFilmStrip (frames, image, folder);
}

std::vector<juce::String> ConnectableImageComponentData::getHandleNames() const
{
    if (imageType == ImageType::filmStrip)
        return { handleName };
    return {};
}

void ConnectableKnobData::load (Archive& ar)
{
    const auto version = readVersionAtMost (ar, 2);
    filmStrip = readString (ar, "filmStrip");
    // The style key came with version 2; earlier knobs are dragged vertically.
    sliderStyle = version > 1 ? readEnum<KnobSliderStyle> (ar, "sliderStyle") : KnobSliderStyle::vertical;
    numFrames = readInt (ar, "numFrames");
    showsTooltip = readBool (ar, "showsTooltip");
    handleName = readString (ar, "handleName");
}

void ConnectableKnobData::preloadAssets (PreloadedAssets& assets, const juce::File& folder) const
{
    assets.preloadFilmStrip ((unsigned) numFrames, filmStrip, folder);
}

void TouchConnectableLabelData::load (Archive& ar)
{
    readVersionExactly (ar, 1);
    readObject (ar, "textStyle", [&] { textStyle.load (ar); });
    type = readEnum<LabelType> (ar, "type");
    // Only a label of type text has the "text" key. For the others the field is emptied, and the
    // key may be absent from the file.
    text = type == LabelType::text ? readString (ar, "text") : juce::String();
    handleName = readString (ar, "handleName");
}

void TouchConnectableFocusComponentData::load (Archive& ar)
{
    readVersionExactly (ar, 1);
    backgroundColour = readColour (ar, "backgroundColour");
    outlineColour = readColour (ar, "outlineColour");
    backgroundInset = readFloat (ar, "backgroundInset");
    outlineThickness = readFloat (ar, "outlineThickness");
}

void TouchConnectableSeparatorComponentData::load (Archive& ar)
{
    readVersionExactly (ar, 1);
    colour = readColour (ar, "colour");
    // Read as a number and cast unchecked, so the field can hold a value that no enumerator has;
    // code that switches on it needs a default.
    separatorType = static_cast<SeparatorType> (readInt (ar, "separatorType"));
}

void CustomComponentData::load (Archive& ar)
{
    readVersionExactly (ar, 1);
    // The record holds only the handle. Its type, the name of the custom definition, was given to
    // the constructor in readComponentData.
    handleName = readString (ar, "handleName");
}

//==============================================================================
// Meters of files before version 3 hold their peak 10 pixels high, in red.
constexpr int32_t olderPeakHoldSize = 10;
constexpr juce::uint32 olderPeakHoldColour = 0xffff0000;

// Three layouts end in the same fields. Version 1 has one handle, two images and differently named
// keys, version 2 lacks the size and colour of the held peak, and version 3 stores everything.
void ConnectableMeterData::load (Archive& ar)
{
    const auto version = readVersionAtMost (ar, 3);
    if (version == 1)
    {
        const auto handle = readString (ar, "handleName");
        peakHandle = handle;
        rmsHandle = "Invalid";
        // The hold handle is derived from the only one stored: "Left" gives "Hold/Left".
        peakHoldHandle = "Hold/" + handle;
        direction = readEnum<MeterDirection> (ar, "direction");
        // Version 1 has no "invert" key, so it follows from the direction: down and right are
        // inverted, up and left are not.
        invert = direction == MeterDirection::down || direction == MeterDirection::right;
        inactiveImage = readString (ar, "inactive");
        peakImage = readString (ar, "active");
        rmsImage = {};
        peakHoldSize = olderPeakHoldSize;
        peakHoldColour = juce::Colour (olderPeakHoldColour);
        // The keys below belong to the later layout, and asking a version 1 object for them would
        // throw.
        return;
    }

    peakHandle = readString (ar, "peakHandle");
    rmsHandle = readString (ar, "rmsHandle");
    peakHoldHandle = readString (ar, "peakHoldHandle");
    direction = readEnum<MeterDirection> (ar, "direction");
    invert = readBool (ar, "invert");
    inactiveImage = readString (ar, "inactiveImage");
    peakImage = readString (ar, "peakImage");
    rmsImage = readString (ar, "rmsImage");

    if (version == 2)
    {
        peakHoldSize = olderPeakHoldSize;
        peakHoldColour = juce::Colour (olderPeakHoldColour);
    }
    else
    {
        peakHoldSize = (int32_t) readUnsigned (ar, "peakHoldSize");
        peakHoldColour = readColour (ar, "peakHoldColour");
    }
}

void ConnectableMeterData::preloadAssets (PreloadedAssets& assets, const juce::File& folder) const
{
    assets.preloadImage (inactiveImage, folder);
    assets.preloadImage (peakImage, folder);
    assets.preloadImage (rmsImage, folder);
}

void TouchConnectableKnobData::load (Archive& ar)
{
    const auto version = readVersionAtMost (ar, 3);
    knobType = readEnum<KnobType> (ar, "knobType");

    // Each type has its own keys, and only those of the chosen type are read; the fields of the
    // other types keep what they held.
    switch (knobType)
    {
        case KnobType::filmStrip:
            filmStrip = readString (ar, "filmStrip");
            numFrames = readInt (ar, "numFrames");
            // The film-strip keys grew with the versions: "invert" is read from version 2 on and
            // "dragOrientation" only in version 3. A version 1 knob is thus not inverted and is
            // dragged vertically.
            invert = version >= 2 ? readBool (ar, "invert") : false;
            dragOrientation = version == 3 ? readEnum<DragOrientation> (ar, "dragOrientation") : DragOrientation::vertical;
            break;
        case KnobType::valueSlider: readObject (ar, "textStyle", [&] { textStyle.load (ar); }); break;
        case KnobType::rotatingImage:
            backgroundImage = readString (ar, "backgroundImage");
            foregroundImage = readString (ar, "foregroundImage");
            imageScale = readFloat (ar, "imageScale");
            break;
        case KnobType::unknownKnob:
        case KnobType::genericLegacy:
        case KnobType::genericNoLabel:
        // These types, and any added later without a case, need no keys beyond the handle name
        // that follows for all of them.
        default: break;
    }

    handleName = readString (ar, "handleName");
}

void TouchConnectableKnobData::preloadAssets (PreloadedAssets& assets, const juce::File& folder) const
{
    // Follows the cases of load(): only the image fields which that type has filled are preloaded.
    if (knobType == KnobType::filmStrip)
    {
        assets.preloadFilmStrip ((unsigned) numFrames, filmStrip, folder);
    }
    else if (knobType == KnobType::rotatingImage)
    {
        assets.preloadImage (backgroundImage, folder);
        assets.preloadImage (foregroundImage, folder);
    }
}

void TouchConnectableKnobOverlayData::load (Archive& ar)
{
    const auto version = readVersionAtMost (ar, 2);
    // Reads the same "version" again, so its limit must stay equal to the one above, or version 2
    // overlays would be refused.
    loadActions (ar, 2);

    if (version == 2)
    {
        scaleType = readEnum<ScaleType> (ar, "scaleType");
        overlayType = readEnum<KnobOverlayType> (ar, "overlayType");
        // Relies on the order of the enumeration: values 0 to 2 have the polarity keys, the fader
        // types 3 to 7 do not. A faderCapMidi, value 4, becomes unipolar with a minus sign without
        // those keys being read.
        if ((int32_t) overlayType <= (int32_t) KnobOverlayType::horizontalBarSlider)
        {
            polarityType = readEnum<PolarityType> (ar, "polarityType");
            showMinusSign = readBool (ar, "showMinusSign");
        }
        else
        {
            polarityType = PolarityType::unipolar;
            showMinusSign = true;
        }
    }
    else
    {
        // Older overlays store none of the four settings and become a linear, unipolar knob with a
        // header.
        overlayType = KnobOverlayType::knobWithHeader;
        scaleType = ScaleType::linear;
        polarityType = PolarityType::unipolar;
        showMinusSign = true;
    }

    handleName = readString (ar, "handleName");
}

void TouchConnectableSliderData::load (Archive& ar)
{
    const auto version = readVersionAtMost (ar, 3);
    sliderType = version >= 2 ? readEnum<SliderType> (ar, "sliderType") : SliderType::genericLegacy;
    // The legacy slider has no "direction" key and is horizontal. The type has to be known before
    // this line, as it decides whether the key is read.
    direction = sliderType != SliderType::genericLegacy ? readEnum<SliderDirection> (ar, "direction") : SliderDirection::horizontal;

    if (sliderType == SliderType::colourBar)
    {
        backgroundColour = readColour (ar, "backgroundColour");
        outlineColour = readColour (ar, "outlineColour");
        valueColour = readColour (ar, "valueColour");
        isBipolar = readBool (ar, "isBipolar");
    }
    else
    {
        // The bar painter's own colours.
        backgroundColour = TouchPalette::barBackground;
        outlineColour = TouchPalette::barOutline;
        valueColour = TouchPalette::barValue;
        isBipolar = false;
    }

    if (sliderType == SliderType::trackAndThumb)
    {
        thumbImage = readString (ar, "thumbImage");
        // Version 3 added these two keys. Before it the track was shown and there was no revealed
        // image.
        if (version == 3)
        {
            thumbTrackVisible = readBool (ar, "thumbTrackVisible");
            revealedImage = readString (ar, "revealedImage");
        }
        else
        {
            thumbTrackVisible = true;
            revealedImage = {};
        }
    }
    else
    {
        // Only the thumb image is emptied here; the other two thumb fields keep their values, and
        // preloadAssets ignores both images unless the type is trackAndThumb.
        thumbImage = {};
    }

    handleName = readString (ar, "handleName");
}

void TouchConnectableSliderData::preloadAssets (PreloadedAssets& assets, const juce::File& folder) const
{
    if (sliderType != SliderType::trackAndThumb)
        return;

    assets.preloadImage (thumbImage, folder);
    // The revealed image is optional, being empty for older versions, so it is requested only when
    // it has a name.
    if (revealedImage.isNotEmpty())
        assets.preloadImage (revealedImage, folder);
}

//==============================================================================
namespace
{
// Which handle fields an envelope type uses.
struct EnvelopeHandleUse
{
    // Filled by position in envelopeHandleUse, so the order of these fields and the order of the
    // values there must change together.
    bool daddsr, attackDecay, hold, sustain, fade, release, decayFromEnd, pitch;
};

// The one place where a type is turned into its set of handles. Loading and listing both use it,
// so a handle is listed exactly when its key was read.
EnvelopeHandleUse envelopeHandleUse (EnvelopeType type)
{
    return { envelopeIsDADDSR (type), envelopeHasAttackAndDecay (type), envelopeHasHold (type),         envelopeHasSustain (type),
             envelopeHasFade (type),  envelopeHasRelease (type),        envelopeHasDecayFromEnd (type), envelopeIsPitch (type) };
}
} // namespace

// Lists the handles in a fixed order, without dropping empty or repeated names. Type 0 gives
// three: attack, decay and decay from end. Type 6 gives eleven, four of them for the shapes.
std::vector<juce::String> EnvelopeCommonData::getHandleNames() const
{
    const auto use = envelopeHandleUse (envelopeType);
    std::vector<juce::String> names;
    auto add = [&] (bool used, const juce::String& name)
    {
        if (used)
            names.push_back (name);
    };

    add (use.daddsr, delayHandle);
    add (use.attackDecay, attackHandle);
    add (use.hold, holdHandle);
    add (use.daddsr, decay1Handle);
    add (use.daddsr, level1Handle);
    add (use.attackDecay, decayHandle);
    add (use.sustain, sustainHandle);
    add (use.fade, fadeHandle);
    add (use.release, releaseHandle);
    add (use.decayFromEnd, decayFromEndHandle);
    // The pitch type uses these nine and nothing else. The loop takes addresses, which avoids
    // copying the strings into the list.
    for (auto* h : { &pitchEnvelopeLevel1Handle, &pitchEnvelopeDelayHandle, &pitchEnvelopeLevel2Handle, &pitchEnvelopeAttackHandle,
                     &pitchEnvelopeLevel3Handle, &pitchEnvelopeDecayHandle, &pitchEnvelopeSustainHandle, &pitchEnvelopeReleaseHandle,
                     &pitchEnvelopeLevel5Handle })
        add (use.pitch, *h);
    // The shape handles depend on the DADDSR type alone, not on the predicates that tell whether a
    // shape can be edited.
    add (use.daddsr, attackShapeHandle);
    add (use.daddsr, decay1ShapeHandle);
    add (use.daddsr, decayShapeHandle);
    add (use.daddsr, releaseShapeHandle);
    return names;
}

// Reads no version, as the records that call it have already checked theirs in the same object.
void EnvelopeCommonData::loadEnvelope (Archive& ar)
{
    envelopeType = readEnum<EnvelopeType> (ar, "envelopeType");
    envelopeStyle = readEnum<EnvelopeStyle> (ar, "envelopeStyle");
    envelopeName = readString (ar, "envelopeName");
    backgroundColour = readColour (ar, "backgroundColour");
    scaleColour = readColour (ar, "scaleColour");
    lineColour = readColour (ar, "lineColour");
    fillColour = readColour (ar, "fillColour");
    highlightColour = readColour (ar, "highlightColour");
    lineWidth = readInt (ar, "lineWidth");
    handleWidth = readInt (ar, "handleWidth");
    handleHeight = readInt (ar, "handleHeight");
    handleShape = readEnum<HandleShape> (ar, "handleShape");
    handleLineWidth = readInt (ar, "handleLineWidth");
    handleLineColour = readColour (ar, "handleLineColour");
    handleFillColour = readColour (ar, "handleFillColour");
    handleTextColour = readColour (ar, "handleTextColour");
    handleLineWidthOnPressed = readInt (ar, "handleLineWidthOnPressed");
    handleLineColourOnPressed = readColour (ar, "handleLineColourOnPressed");
    handleFillColourOnPressed = readColour (ar, "handleFillColourOnPressed");
    handleTextColourOnPressed = readColour (ar, "handleTextColourOnPressed");
    handleArrowLineColourOnPressed = readColour (ar, "handleArrowLineColourOnPressed");
    handleArrowFillColourOnPressed = readColour (ar, "handleArrowFillColourOnPressed");

    // Needs the envelope type read at the top, since asking for a handle key that the file does
    // not have would throw.
    const auto use = envelopeHandleUse (envelopeType);
    auto read = [&] (bool used, const char* key, juce::String& field)
    {
        // An unused field is left as it was, not emptied; getHandleNames applies the same
        // conditions and so never returns it.
        if (used)
            field = readString (ar, key);
    };

    read (use.daddsr, "delayHandle", delayHandle);
    read (use.attackDecay, "attackHandle", attackHandle);
    read (use.hold, "holdHandle", holdHandle);
    read (use.daddsr, "decay1Handle", decay1Handle);
    read (use.daddsr, "level1Handle", level1Handle);
    read (use.attackDecay, "decayHandle", decayHandle);
    read (use.sustain, "sustainHandle", sustainHandle);
    read (use.fade, "fadeHandle", fadeHandle);
    read (use.release, "releaseHandle", releaseHandle);
    read (use.decayFromEnd, "decayFromEndHandle", decayFromEndHandle);
    read (use.pitch, "pitchEnvelopeLevel1Handle", pitchEnvelopeLevel1Handle);
    read (use.pitch, "pitchEnvelopeDelayHandle", pitchEnvelopeDelayHandle);
    read (use.pitch, "pitchEnvelopeLevel2Handle", pitchEnvelopeLevel2Handle);
    read (use.pitch, "pitchEnvelopeAttackHandle", pitchEnvelopeAttackHandle);
    read (use.pitch, "pitchEnvelopeLevel3Handle", pitchEnvelopeLevel3Handle);
    read (use.pitch, "pitchEnvelopeDecayHandle", pitchEnvelopeDecayHandle);
    read (use.pitch, "pitchEnvelopeSustainHandle", pitchEnvelopeSustainHandle);
    read (use.pitch, "pitchEnvelopeReleaseHandle", pitchEnvelopeReleaseHandle);
    read (use.pitch, "pitchEnvelopeLevel5Handle", pitchEnvelopeLevel5Handle);
    read (use.daddsr, "attackShapeHandle", attackShapeHandle);
    read (use.daddsr, "decay1ShapeHandle", decay1ShapeHandle);
    read (use.daddsr, "decayShapeHandle", decayShapeHandle);
    read (use.daddsr, "releaseShapeHandle", releaseShapeHandle);
}

void TouchConnectableEnvelopeData::load (Archive& ar)
{
    readVersionExactly (ar, 1);
    loadEnvelope (ar);
}

void TouchConnectableEnvelopeOverlayData::load (Archive& ar)
{
    readVersionExactly (ar, 1);
    // Reads the actions from the overlay's own object, where the envelope keys stand beside them.
    loadActions (ar);
    loadEnvelope (ar);
}

void TouchConnectableMenuOverlayData::load (Archive& ar)
{
    readVersionExactly (ar, 1);
    loadActions (ar);
    withNumbers = readBool (ar, "withNumbers");
    handleName = readString (ar, "handleName");
}

void HandleOverlayData::load (Archive& ar)
{
    readVersionExactly (ar, 1);
    loadActions (ar);
    handleName = readString (ar, "handleName");
}

//==============================================================================
const char* const builtInComponentTypes[21] = {
    "GuiButton",   "GuiComboBox", "Decorator",   "EditNumberSlider", "Image",           "Indicator", "GuiKnob",
    "Meter",       "Button",      "ComboBox",    "Envelope",         "EnvelopeOverlay", "Focus",     "Knob",
    "KnobOverlay", "Label",       "MenuOverlay", "NumericOverlay",   "Separator",       "Slider",    "TextEditOverlay",
};

// The spelled-out return type makes every alternative yield the same base reference. Without it
// each lambda call would return a copy of its own record type, and std::visit would not compile.
// The reference is valid as long as the variant keeps this alternative.
const ComponentDataBase& getComponentData (const ComponentDataVariant& v)
{
    return std::visit ([] (const auto& record) -> const ComponentDataBase& { return record; }, v);
}

ComponentDataBase& getComponentData (ComponentDataVariant& v)
{
    return std::visit ([] (auto& record) -> ComponentDataBase& { return record; }, v);
}

namespace
{
// Builds the alternative at position Index. The variant is filled by position rather than by type,
// so this also works if two alternatives share a record type.
template <size_t Index>
ComponentDataVariant readAlternative (Archive& ar, const juce::String& name)
{
    std::variant_alternative_t<Index, ComponentDataVariant> record;
    // The name stands beside "data", not inside it, so the record's load() cannot set it.
    record.name = name;
    readObject (ar, "data", [&] { record.load (ar); });
    return ComponentDataVariant (std::in_place_index<Index>, std::move (record));
}

template <size_t... Is>
ComponentDataVariant readBuiltIn (Archive& ar, const juce::String& name, size_t index, std::index_sequence<Is...>)
{
    using Reader = ComponentDataVariant (*) (Archive&, const juce::String&);
    // One function per position turns an index known only at run time into the template argument.
    // The index is not checked here; the caller's loop keeps it below the number of entries.
    static constexpr Reader readers[] = { &readAlternative<Is>... };
    return readers[index](ar, name);
}
} // namespace

ComponentDataVariant readComponentData (Archive& ar, const juce::String& name, const juce::String& type)
{
    // The position of a text in builtInComponentTypes is also the position of its record in the
    // variant, so both lists must keep the same order. "Image" is at 4 and is read by
    // readAlternative<4>.
    for (size_t i = 0; i < std::size (builtInComponentTypes); ++i)
        if (type == builtInComponentTypes[i])
            return readBuiltIn (ar, name, i, std::make_index_sequence<std::size (builtInComponentTypes)>());

    // Any other text is taken as the name of a custom definition. Whether such a definition exists
    // is not checked here, so a misspelt built-in type ends up here too.
    CustomComponentData record (type);
    record.name = name;
    readObject (ar, "data", [&] { record.load (ar); });
    return ComponentDataVariant (std::in_place_index<customComponentTypeIndex>, std::move (record));
}

//==============================================================================
void ComponentDefinition::load (Archive& ar)
{
    const auto version = readVersionAtMost (ar, 2);
    readObject (ar, "componentData",
                [&]
                {
                    readVersionExactly (ar, 1);
                    // Name and type are read first because the type decides which record reads the
                    // "data" object next to them.
                    const auto name = readString (ar, "name");
                    const auto type = readString (ar, "type");
                    componentData = readComponentData (ar, name, type);
                });

    // Starts from an empty remapping, so that no entries of an earlier load remain.
    handleRemapping = {};
    if (version == 1)
        handleRemapping.loadMap (ar); // the version-1 form keeps "map" in this object
    else
        readObject (ar, "handle remapping", [&] { handleRemapping.load (ar); });

    readObject (ar, "bounds", [&] { bounds.load (ar); });
}

void CustomComponentDefinition::Action::load (Archive& ar)
{
    const auto version = readVersionAtMost (ar, 2);
    onAction = readEnum<CustomComponentAction> (ar, "onAction");
    handler = readString (ar, "handler");
    handleName = readString (ar, "handleName");
    additionalData = readString (ar, "additionalData");

    // A version 1 action has no remapping key and keeps the empty one.
    handleRemapping = {};
    if (version != 1)
        readObject (ar, "handle remapping", [&] { handleRemapping.load (ar); });
}

void CustomComponentDefinition::load (Archive& ar)
{
    const auto version = readVersionAtMost (ar, 2);

    // appendRecords only adds to the vector, so a repeated load would double the actions without
    // this; the components below are cleared for the same reason.
    actions.clear();
    appendRecords (ar, "actions", actions);

    readObject (ar, "backgroundData", [&] { background.load (ar); });
    ignoreMousePresses = readBool (ar, "ignoreMousePresses");
    // Version 1 has no such key, and its components leave the coarse data wheel enabled.
    disableCoarseDataWheel = version > 1 ? readBool (ar, "disableCoarseDataWheel") : false;

    components.clear();
    appendRecords (ar, "componentsData", components);
}

bool JuceStringCompareNaturalWithTieBreak::operator() (const juce::String& a, const juce::String& b) const
{
    // Natural order compares digit runs as numbers and ignores case here, so "Page 2" comes before
    // "Page 10".
    if (const auto natural = a.compareNatural (b, false); natural != 0)
        return natural < 0;

    // Names that differ only in case tie above. The exact comparison keeps them apart, with
    // "Filter" before "filter", so an ordered container does not take them for one key; identical
    // names give false, as a strict order requires.
    return a.compare (b) < 0;
}

// The member `directory` must be set before this call, because the import paths of version 1 are
// rewritten relative to it.
void ComponentDefinitions::load (Archive& ar, const juce::File& pagesFolder)
{
    const auto version = readVersionAtMost (ar, 2);

    importFiles.clear();
    for (auto& file : readStringArray (ar, "importFiles"))
        importFiles.push_back (file);

    definitions.clear();
    readObjectArray (ar, "localComponentDefinitions",
                     [&]
                     {
                         auto key = readString (ar, "key");
                         CustomComponentDefinition definition;
                         readObject (ar, "value", [&] { definition.load (ar); });
                         definitions.emplace (std::move (key), std::move (definition)); // the first of equal names stays
                     });

    if (version == 1)
    {
        // Version 1 wrote its imports relative to this fixed folder, not to the file's own. They
        // are converted once here, so later code sees a single form.
        const auto base = pagesFolder.getChildFile ("Program Edit/Plugin");
        // Backslashes are replaced before the path is resolved, and again afterwards because
        // getRelativePathFrom uses the platform's separator. With the pages in /p and this file in
        // /p/Mixer, "..\Common.json" resolves to /p/Program Edit/Common.json and is stored as
        // "../Program Edit/Common.json".
        for (auto& entry : importFiles)
            entry = base.getChildFile (entry.replaceCharacter ('\\', '/')).getRelativePathFrom (directory).replaceCharacter ('\\', '/');
    }
}

ComponentDefinitions loadComponentDefinitionsFile (const juce::String& path, const juce::File& pagesFolder)
{
    // juce::File expects an absolute path, so a relative one is resolved against the working
    // directory first.
    const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File::getCurrentWorkingDirectory().getChildFile (path);
    ComponentDefinitions result;
    // Set before load() runs, which needs it for version 1 imports.
    result.directory = file.getParentDirectory();

    // Only a regular file is opened: a FIFO named like a page would block the editor for ever.
    const auto read = platform::readRegularFile (file.getFullPathName().toRawUTF8(), maxPageFileBytes);
    // Only a failed read gives this exception type. Malformed JSON, missing keys and unsupported
    // versions throw others, so a caller that handles just this one misses them.
    if (! read.ok)
        throw ComponentDefinitionsDataException();
    std::istringstream stream (read.contents);

    // The constructor parses the whole stream, so malformed JSON throws here, before any record is
    // touched.
    Archive ar (stream);
    readObject (ar, "componentDefinitions", [&] { result.load (ar, pagesFolder); });
    return result;
}
