#pragma once

#include "touch/DefinitionNames.h"
#include "touch/HandleRemapping.h"
#include "touch/TouchPalette.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <variant>
#include <vector>

namespace cereal
{
class JSONInputArchive;
}

class PreloadedAssets;

// The per-widget records of definition files. Each widget class takes its record under the
// name `Data` (a type alias of the record here). Records are plain values; their readers throw
// on every failure. A key that the record's version or type does not use is never looked at.

// Base of the per-type records: the widget's name, the assets it wants loaded early and the
// element handles it binds, in a fixed order per type.
class ComponentDataBase
{
public:
    explicit ComponentDataBase (juce::String defaultName) : name (std::move (defaultName)) {}
    virtual ~ComponentDataBase() = default;
    ComponentDataBase (const ComponentDataBase&) = default;
    ComponentDataBase (ComponentDataBase&&) = default;
    ComponentDataBase& operator= (const ComponentDataBase&) = default;
    ComponentDataBase& operator= (ComponentDataBase&&) = default;

    virtual void preloadAssets (PreloadedAssets&, const juce::File& /*baseFolder*/) const {}
    virtual std::vector<juce::String> getHandleNames() const = 0;

    juce::String name;
};

//==============================================================================
struct BoundsData
{
    using AcceptsFocus = DefinitionNames::AcceptsFocus;
    using WhenDataModelInvalid = DefinitionNames::WhenDataModelInvalid;
    using WhenVisible = DefinitionNames::WhenVisible;
    using BoundsType = DefinitionNames::BoundsType;

    DefinitionNames::AcceptsFocus acceptsHWFocus = DefinitionNames::AcceptsFocus::yes;
    DefinitionNames::WhenDataModelInvalid showWhenDataModelInvalid = DefinitionNames::WhenDataModelInvalid::show;
    DefinitionNames::WhenVisible whenVisible = DefinitionNames::WhenVisible::always;
    DefinitionNames::BoundsType boundsType = DefinitionNames::BoundsType::absolute;
    std::vector<juce::String> additionalInvalidatingHandles;
    juce::Rectangle<float> bounds;
    juce::String relativeBounds;
    juce::AffineTransform transform;

    void load (cereal::JSONInputArchive&);
};

struct TextStyleData
{
    struct Font
    {
        juce::String name;
        int32_t style = 6;
        float height = 0.0f;
    };

    Font font;
    juce::Colour colour { 0xff000000 };
    int32_t justification = juce::Justification::left;
    DefinitionNames::TextCase textCase = DefinitionNames::TextCase::original;

    void load (cereal::JSONInputArchive&);
};

struct BackgroundData
{
    struct State
    {
        juce::Colour colour { 0xff000000 };
        juce::String image;
    };

    BackgroundData() = default;
    BackgroundData (juce::Colour focussedColour, juce::Colour unfocussedColour, juce::String focussedImage, juce::String unfocussedImage);

    State focussed;
    State unfocussed;

    void load (cereal::JSONInputArchive&);
    static void loadState (cereal::JSONInputArchive&, State&);
};

// Base of the overlay records: the handlers run when the overlay loses the focus.
class TouchOverlayData : public ComponentDataBase
{
public:
    using ComponentDataBase::ComponentDataBase;

    struct Action
    {
        DefinitionNames::OverlayAction onAction = DefinitionNames::OverlayAction::invalid;
        juce::String handler;
        juce::String handleName;
        juce::String additionalData;
    };

    std::vector<Action> actions;

    // The overlay part of a record's "data" object: its "version" again (exactly 1, or at most
    // `highestVersion` for the knob overlay), then "actions".
    void loadActions (cereal::JSONInputArchive&, uint32_t highestVersion = 1);
};

//==============================================================================
// Records of buttons, combo boxes, labels, images and simple controls.

// Base of the button and indicator records: an image per state and the one handle. Each is one
// member of a group of the given size, shown on while the handle is at the member's number.
struct OnOffImageData : ComponentDataBase
{
    using ComponentDataBase::ComponentDataBase;
    juce::String onImage, offImage;
    juce::String handleName { "Data" };

    void preloadAssets (PreloadedAssets&, const juce::File&) const override;
    std::vector<juce::String> getHandleNames() const override { return { handleName }; }

protected:
    // The whole record; the group's size and the member's number stand under the type's own keys.
    void loadGroupMember (cereal::JSONInputArchive&, const char* groupSizeKey, int32_t& groupSize, const char* memberKey, int32_t& member);
};

struct ConnectableButtonData : OnOffImageData
{
    ConnectableButtonData() : OnOffImageData ("Button") {}
    int32_t numButtonsInGroup = 1;
    int32_t buttonId = 1;

    void load (cereal::JSONInputArchive&);
};

struct TouchConnectableButtonData : ConnectableButtonData
{
};

struct ConnectableIndicatorData : OnOffImageData
{
    ConnectableIndicatorData() : OnOffImageData ("Indicator") {}
    int32_t numIndicatorsInGroup = 1;
    int32_t indicatorId = 1;

    void load (cereal::JSONInputArchive&);
};

struct ConnectableComboBoxData : ComponentDataBase
{
    ConnectableComboBoxData() : ComponentDataBase ("Combo Box") {}
    TextStyleData textStyle;
    DefinitionNames::ComboBoxStyle style = DefinitionNames::ComboBoxStyle::standard;
    juce::Colour backgroundColour { 0xff000000 };
    int32_t gap = 0;
    juce::String handleName { "Data" };

    void load (cereal::JSONInputArchive&);
    std::vector<juce::String> getHandleNames() const override { return { handleName }; }
};

// A text style and a handle: the touch combo box and the numeric edit slider.
struct TextAndHandleData : ComponentDataBase
{
    using ComponentDataBase::ComponentDataBase;
    TextStyleData textStyle;
    juce::String handleName { "Data" };

    void load (cereal::JSONInputArchive&);
    std::vector<juce::String> getHandleNames() const override { return { handleName }; }
};

struct TouchConnectableComboBoxData : TextAndHandleData
{
    TouchConnectableComboBoxData() : TextAndHandleData ("Combo Box") {}
};

struct ConnectableEditNumberSliderData : TextAndHandleData
{
    ConnectableEditNumberSliderData() : TextAndHandleData ("EditNumberSlider") {}
};

struct ConnectableDecoratorData : ComponentDataBase
{
    ConnectableDecoratorData() : ComponentDataBase ("Decorator") {}
    juce::String handleName { "Data" };
    DefinitionNames::DecoratorType type = DefinitionNames::DecoratorType::downArrow;
    juce::Colour foregroundColour, backgroundColour;

    void load (cereal::JSONInputArchive&);
    std::vector<juce::String> getHandleNames() const override { return { handleName }; }
};

struct ConnectableImageComponentData : ComponentDataBase
{
    ConnectableImageComponentData() : ComponentDataBase ("Image") {}
    DefinitionNames::ImageType imageType = DefinitionNames::ImageType::regular;
    juce::Colour colour;
    juce::String image;
    int32_t numFrames = 0; // as read; the painter clamps it
    juce::String handleName { "Invalid" };

    void load (cereal::JSONInputArchive&);
    void preloadAssets (PreloadedAssets&, const juce::File&) const override;
    std::vector<juce::String> getHandleNames() const override;
};

struct ConnectableKnobData : ComponentDataBase
{
    ConnectableKnobData() : ComponentDataBase ("Knob") {}
    juce::String filmStrip;
    DefinitionNames::KnobSliderStyle sliderStyle = DefinitionNames::KnobSliderStyle::vertical;
    int32_t numFrames = 0;
    bool showsTooltip = false;
    juce::String handleName { "Data" };

    void load (cereal::JSONInputArchive&);
    void preloadAssets (PreloadedAssets&, const juce::File&) const override;
    std::vector<juce::String> getHandleNames() const override { return { handleName }; }
};

struct TouchConnectableLabelData : ComponentDataBase
{
    TouchConnectableLabelData() : ComponentDataBase ("Label") {}
    TextStyleData textStyle;
    DefinitionNames::LabelType type = DefinitionNames::LabelType::name;
    juce::String text;
    juce::String handleName { "Data" };

    void load (cereal::JSONInputArchive&);
    std::vector<juce::String> getHandleNames() const override { return { handleName }; }
};

struct TouchConnectableFocusComponentData : ComponentDataBase
{
    TouchConnectableFocusComponentData() : ComponentDataBase ("Focus") {}
    juce::Colour backgroundColour { 0x19ffffff };
    juce::Colour outlineColour { TouchPalette::focusOutline };
    float backgroundInset = 4.0f;
    float outlineThickness = 1.0f;

    void load (cereal::JSONInputArchive&);
    std::vector<juce::String> getHandleNames() const override { return {}; }
};

struct TouchConnectableSeparatorComponentData : ComponentDataBase
{
    TouchConnectableSeparatorComponentData() : ComponentDataBase ("Separator") {}
    juce::Colour colour;
    DefinitionNames::SeparatorType separatorType = DefinitionNames::SeparatorType::vertical; // as read; the widget clamps it

    void load (cereal::JSONInputArchive&);
    std::vector<juce::String> getHandleNames() const override { return {}; }
};

// A use of the custom definition named `definitionName`.
struct CustomComponentData : ComponentDataBase
{
    using Actions = DefinitionNames::CustomComponentAction;

    explicit CustomComponentData (const juce::String& typeText = {}) : ComponentDataBase (typeText), definitionName (typeText) {}
    // The names of the action kinds, as definition files write them.
    static const DefinitionNames::NameTable& getActionsNames() { return DefinitionNames::getNameTable<Actions>(); }
    juce::String handleName { "Data" };
    juce::String definitionName;

    void load (cereal::JSONInputArchive&);
    std::vector<juce::String> getHandleNames() const override { return { handleName }; }
};

//==============================================================================
// Records of meters, knobs, sliders, envelopes and overlays.

struct ConnectableMeterData : ComponentDataBase
{
    ConnectableMeterData() : ComponentDataBase ("Meter") {}
    juce::String peakHandle { "Peak" };
    juce::String rmsHandle { "RMS" };
    juce::String peakHoldHandle { "PeakHold" };
    DefinitionNames::MeterDirection direction = DefinitionNames::MeterDirection::up;
    bool invert = false;
    juce::String inactiveImage, peakImage, rmsImage;
    int32_t peakHoldSize = 10;
    juce::Colour peakHoldColour;

    void load (cereal::JSONInputArchive&);
    void preloadAssets (PreloadedAssets&, const juce::File&) const override;
    std::vector<juce::String> getHandleNames() const override { return { peakHandle, rmsHandle, peakHoldHandle }; }
};

struct TouchConnectableKnobData : ComponentDataBase
{
    TouchConnectableKnobData() : ComponentDataBase ("Knob") {}
    DefinitionNames::KnobType knobType = DefinitionNames::KnobType::unknownKnob;
    juce::String filmStrip;
    int32_t numFrames = 0;
    bool invert = false;
    DefinitionNames::DragOrientation dragOrientation = DefinitionNames::DragOrientation::vertical;
    juce::String handleName { "Data" };
    TextStyleData textStyle;
    juce::String backgroundImage, foregroundImage;
    float imageScale = 1.0f;

    void load (cereal::JSONInputArchive&);
    void preloadAssets (PreloadedAssets&, const juce::File&) const override;
    std::vector<juce::String> getHandleNames() const override { return { handleName }; }
};

struct TouchConnectableKnobOverlayData : TouchOverlayData
{
    TouchConnectableKnobOverlayData() : TouchOverlayData ("Knob Overlay") {}
    DefinitionNames::KnobOverlayType overlayType = DefinitionNames::KnobOverlayType::knobWithHeader;
    DefinitionNames::ScaleType scaleType = DefinitionNames::ScaleType::linear;
    DefinitionNames::PolarityType polarityType = DefinitionNames::PolarityType::unipolar;
    bool showMinusSign = true;
    juce::String handleName { "Data" };

    void load (cereal::JSONInputArchive&);
    std::vector<juce::String> getHandleNames() const override { return { handleName }; }
};

struct TouchConnectableSliderData : ComponentDataBase
{
    TouchConnectableSliderData() : ComponentDataBase ("Slider") {}
    juce::String handleName { "Data" };
    DefinitionNames::SliderType sliderType = DefinitionNames::SliderType::genericLegacy;
    DefinitionNames::SliderDirection direction = DefinitionNames::SliderDirection::horizontal;
    juce::Colour backgroundColour { 0xff000000 };
    juce::Colour outlineColour { 0xff000000 };
    juce::Colour valueColour { 0xff000000 };
    bool isBipolar = false;
    juce::String thumbImage;
    bool thumbTrackVisible = true;
    juce::String revealedImage;

    void load (cereal::JSONInputArchive&);
    void preloadAssets (PreloadedAssets&, const juce::File&) const override;
    std::vector<juce::String> getHandleNames() const override { return { handleName }; }
};

// What the envelope editor and its overlay share.
struct EnvelopeCommonData
{
    juce::String envelopeName;
    juce::String delayHandle { "Delay" }, attackHandle { "Attack" }, holdHandle { "Hold" }, decay1Handle { "Decay1" },
        level1Handle { "Level1" }, decayHandle { "Decay" }, sustainHandle { "Sustain" }, fadeHandle { "Fade" }, releaseHandle { "Release" },
        decayFromEndHandle { "DecayFromEnd" };
    juce::String pitchEnvelopeLevel1Handle { "PitchEnvelopeLevel1" }, pitchEnvelopeDelayHandle { "PitchEnvelopeDelay" },
        pitchEnvelopeLevel2Handle { "PitchEnvelopeLevel2" }, pitchEnvelopeAttackHandle { "PitchEnvelopeAttack" },
        pitchEnvelopeLevel3Handle { "PitchEnvelopeLevel3" }, pitchEnvelopeDecayHandle { "PitchEnvelopeDecay" },
        pitchEnvelopeSustainHandle { "PitchEnvelopeSustain" }, pitchEnvelopeReleaseHandle { "PitchEnvelopeRelease" },
        pitchEnvelopeLevel5Handle { "PitchEnvelopeLevel5" };
    juce::String attackShapeHandle { "AttackShape" }, decay1ShapeHandle { "Decay1Shape" }, decayShapeHandle { "DecayShape" },
        releaseShapeHandle { "ReleaseShape" };
    DefinitionNames::EnvelopeType envelopeType = DefinitionNames::EnvelopeType::ad;
    DefinitionNames::EnvelopeStyle envelopeStyle = DefinitionNames::EnvelopeStyle::withHeader;
    juce::Colour backgroundColour;
    juce::Colour scaleColour { 0xffffffff };
    juce::Colour lineColour { 0xffff0000 };
    juce::Colour fillColour, highlightColour;
    int32_t lineWidth = 3, handleWidth = 15, handleHeight = 10;
    DefinitionNames::HandleShape handleShape = DefinitionNames::HandleShape::circle;
    int32_t handleLineWidth = 3;
    juce::Colour handleLineColour { 0xffffffff }, handleFillColour { 0xffffffff }, handleTextColour { 0xff000000 };
    int32_t handleLineWidthOnPressed = 3;
    juce::Colour handleLineColourOnPressed { 0xffffffff }, handleFillColourOnPressed { 0xffffffff },
        handleTextColourOnPressed { 0xff000000 }, handleArrowLineColourOnPressed { 0xffffffff },
        handleArrowFillColourOnPressed { 0xffffffff };

    // The handle names the envelope type uses, in field order.
    std::vector<juce::String> getHandleNames() const;

    // The envelope keys (after the record's "version").
    void loadEnvelope (cereal::JSONInputArchive&);
};

struct TouchConnectableEnvelopeData : ComponentDataBase, EnvelopeCommonData
{
    TouchConnectableEnvelopeData() : ComponentDataBase ("Envelope") {}
    void load (cereal::JSONInputArchive&);
    std::vector<juce::String> getHandleNames() const override { return EnvelopeCommonData::getHandleNames(); }
};

struct TouchConnectableEnvelopeOverlayData : TouchOverlayData, EnvelopeCommonData
{
    TouchConnectableEnvelopeOverlayData() : TouchOverlayData ("EnvelopeOverlay") {}
    void load (cereal::JSONInputArchive&);
    std::vector<juce::String> getHandleNames() const override { return EnvelopeCommonData::getHandleNames(); }
};

struct TouchConnectableMenuOverlayData : TouchOverlayData
{
    TouchConnectableMenuOverlayData() : TouchOverlayData ("Menu Overlay") {}
    bool withNumbers = false;
    juce::String handleName { "Data" };

    void load (cereal::JSONInputArchive&);
    std::vector<juce::String> getHandleNames() const override { return { handleName }; }
};

// An overlay with a handle only: the numeric and the text-editor overlays.
struct HandleOverlayData : TouchOverlayData
{
    using TouchOverlayData::TouchOverlayData;
    juce::String handleName { "Data" };

    void load (cereal::JSONInputArchive&);
    std::vector<juce::String> getHandleNames() const override { return { handleName }; }
};

struct TouchConnectableNumericOverlayData : HandleOverlayData
{
    TouchConnectableNumericOverlayData() : HandleOverlayData ("Numeric Overlay") {}
};

struct TouchConnectableTextEditorOverlayData : HandleOverlayData
{
    TouchConnectableTextEditorOverlayData() : HandleOverlayData ("Text Overlay") {}
};

//==============================================================================
// One record of any kind; the index is the type index of the "type" names below.
using ComponentDataVariant =
    std::variant<ConnectableButtonData, ConnectableComboBoxData, ConnectableDecoratorData, ConnectableEditNumberSliderData,
                 ConnectableImageComponentData, ConnectableIndicatorData, ConnectableKnobData, ConnectableMeterData,
                 TouchConnectableButtonData, TouchConnectableComboBoxData, TouchConnectableEnvelopeData,
                 TouchConnectableEnvelopeOverlayData, TouchConnectableFocusComponentData, TouchConnectableKnobData,
                 TouchConnectableKnobOverlayData, TouchConnectableLabelData, TouchConnectableMenuOverlayData,
                 TouchConnectableNumericOverlayData, TouchConnectableSeparatorComponentData, TouchConnectableSliderData,
                 TouchConnectableTextEditorOverlayData, CustomComponentData>;

// The built-in "type" names in variant order; any other text is a custom component use.
extern const char* const builtInComponentTypes[21];
constexpr size_t customComponentTypeIndex = 21;

const ComponentDataBase& getComponentData (const ComponentDataVariant&);
ComponentDataBase& getComponentData (ComponentDataVariant&);

// Reads the "data" object for the type text (the archive stands in the "componentData" object).
ComponentDataVariant readComponentData (cereal::JSONInputArchive&, const juce::String& name, const juce::String& type);

//==============================================================================
struct ComponentDefinition
{
    HandleRemapping handleRemapping;
    ComponentDataVariant componentData;
    BoundsData bounds;

    void load (cereal::JSONInputArchive&);
};

struct CustomComponentDefinition
{
    struct Action
    {
        DefinitionNames::CustomComponentAction onAction = DefinitionNames::CustomComponentAction::invalid;
        juce::String handler;
        juce::String handleName;
        juce::String additionalData;
        HandleRemapping handleRemapping;

        void load (cereal::JSONInputArchive&);
    };

    std::vector<Action> actions;
    bool ignoreMousePresses = false;
    bool disableCoarseDataWheel = false;
    BackgroundData background;
    std::vector<ComponentDefinition> components;

    void load (cereal::JSONInputArchive&);
};

// Natural, case-insensitive order (Knob2 before Knob10); names equal that way fall back to the
// plain comparison so that names differing only in case stay distinct.
struct JuceStringCompareNaturalWithTieBreak
{
    bool operator() (const juce::String& a, const juce::String& b) const;
};

struct ComponentDefinitions
{
    std::map<juce::String, CustomComponentDefinition, JuceStringCompareNaturalWithTieBreak> definitions;
    std::vector<juce::String> importFiles;
    juce::File directory;

    // Version-1 imports are written relative to <pagesFolder>/Program Edit/Plugin and are
    // rebased to paths relative to `directory`.
    void load (cereal::JSONInputArchive&, const juce::File& pagesFolder);
};

// The exception for a definitions file that cannot be opened.
class ComponentDefinitionsDataException : public std::exception
{
public:
    const char* what() const noexcept override { return "Component definitions file is invalid"; }
};

// Page and component-definition files larger than this are refused unread.
constexpr std::size_t maxPageFileBytes = 16 * 1024 * 1024;

// Loads one definitions file; throws on every failure and never returns a partial result.
ComponentDefinitions loadComponentDefinitionsFile (const juce::String& path, const juce::File& pagesFolder);
