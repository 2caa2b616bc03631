#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>

// The enumerations that definition files name by text, with their one name table each. The
// widgets and the definition readers share these tables, so a name can never mean two things.
// Values are stored as 32-bit integers; a file may only produce values that have a name
// (the separator type, read as a plain integer, is the exception).
namespace DefinitionNames
{
enum class AcceptsFocus : int32_t
{
    no = 0,
    children = 1,
    yes = 2
};
enum class WhenDataModelInvalid : int32_t
{
    hide = 0,
    hideOnInvalidName = 1,
    show = 2
};
enum class WhenVisible : int32_t
{
    always = 0,
    whenFocussed = 1,
    whenNotFocussed = 2
};
enum class BoundsType : int32_t
{
    absolute = 0,
    proportional = 1,
    relative = 2
};
enum class CustomComponentAction : int32_t
{
    invalid = 0,
    mouseDown = 1,
    doubleClick = 2,
    enterPressed = 3
};
enum class OverlayAction : int32_t
{
    invalid = 0,
    focusLost = 1
};
enum class TextCase : int32_t
{
    original = 0,
    upperCase = 1,
    lowerCase = 2
};
enum class ComboBoxStyle : int32_t
{
    standard = 0,
    simple = 1,
    outlined = 2
};
enum class DecoratorType : int32_t
{
    downArrow = 0
};
enum class ImageType : int32_t
{
    regular = 0,
    filmStrip = 1
};
enum class KnobSliderStyle : int32_t
{
    horizontal = 0,
    vertical = 1,
    horizontalVertical = 2
};
enum class MeterDirection : int32_t
{
    up = 0,
    down = 1,
    left = 2,
    right = 3
};
enum class KnobType : int32_t
{
    unknownKnob = 0,
    filmStrip = 1,
    valueSlider = 2,
    genericLegacy = 3,
    genericNoLabel = 4,
    rotatingImage = 5
};
enum class DragOrientation : int32_t
{
    horizontal = 0,
    vertical = 1,
    absoluteRotaryKnob = 2
};
enum class KnobOverlayType : int32_t
{
    knobWithHeader = 0,
    slider = 1,
    horizontalBarSlider = 2,
    faderCapGeneric = 3,
    faderCapMidi = 4,
    faderCapVolume = 5,
    faderThresholdArrow = 6,
    faderCapMinimal = 7
};
enum class ScaleType : int32_t
{
    squareLaw = 0,
    squareLaw24dB = 1,
    squareLawAttenuating = 2,
    linear = 3,
    linearDB = 4
};
enum class PolarityType : int32_t
{
    unipolar = 0,
    bipolar = 1
};
enum class LabelType : int32_t
{
    unknownType = 0,
    name = 1,
    value = 2,
    text = 3
};
enum class SeparatorType : int32_t
{
    vertical = 0,
    horizontal = 1,
    unknownType = 2
};
enum class SliderType : int32_t
{
    unknownSlider = 0,
    genericLegacy = 1,
    colourBar = 2,
    trackAndThumb = 3
};
enum class SliderDirection : int32_t
{
    vertical = 0,
    horizontal = 1
};
// Value 2 is a three-stage shape with a hold and a release; it has no name, so no file selects it.
enum class EnvelopeType : int32_t
{
    ad = 0,
    ahds = 1,
    ahdsr = 2,
    adsr = 3,
    adsfr = 4,
    pitch = 5,
    daddsr = 6
};
enum class EnvelopeStyle : int32_t
{
    withHeader = 0,
    withoutHeader = 1
};
enum class HandleShape : int32_t
{
    circle = 0,
    square = 1
};
enum class DescriptionType : int32_t
{
    completeDescription = 0,
    partialDescription = 1
};

using NameTable = std::map<int32_t, juce::String>;

// The table of one enumeration, built on first use.
template <typename E>
const NameTable& getNameTable();

#define ORRINVALE_DECLARE_NAME_TABLE(E) \
    template <>                         \
    const NameTable& getNameTable<E>();
ORRINVALE_DECLARE_NAME_TABLE (AcceptsFocus)
ORRINVALE_DECLARE_NAME_TABLE (WhenDataModelInvalid)
ORRINVALE_DECLARE_NAME_TABLE (WhenVisible)
ORRINVALE_DECLARE_NAME_TABLE (BoundsType)
ORRINVALE_DECLARE_NAME_TABLE (CustomComponentAction)
ORRINVALE_DECLARE_NAME_TABLE (OverlayAction)
ORRINVALE_DECLARE_NAME_TABLE (TextCase)
ORRINVALE_DECLARE_NAME_TABLE (ComboBoxStyle)
ORRINVALE_DECLARE_NAME_TABLE (DecoratorType)
ORRINVALE_DECLARE_NAME_TABLE (ImageType)
ORRINVALE_DECLARE_NAME_TABLE (KnobSliderStyle)
ORRINVALE_DECLARE_NAME_TABLE (MeterDirection)
ORRINVALE_DECLARE_NAME_TABLE (KnobType)
ORRINVALE_DECLARE_NAME_TABLE (DragOrientation)
ORRINVALE_DECLARE_NAME_TABLE (KnobOverlayType)
ORRINVALE_DECLARE_NAME_TABLE (ScaleType)
ORRINVALE_DECLARE_NAME_TABLE (PolarityType)
ORRINVALE_DECLARE_NAME_TABLE (LabelType)
ORRINVALE_DECLARE_NAME_TABLE (SeparatorType)
ORRINVALE_DECLARE_NAME_TABLE (SliderType)
ORRINVALE_DECLARE_NAME_TABLE (SliderDirection)
ORRINVALE_DECLARE_NAME_TABLE (EnvelopeType)
ORRINVALE_DECLARE_NAME_TABLE (EnvelopeStyle)
ORRINVALE_DECLARE_NAME_TABLE (HandleShape)
ORRINVALE_DECLARE_NAME_TABLE (DescriptionType)
#undef ORRINVALE_DECLARE_NAME_TABLE

// The first value (in value order) whose name equals the text exactly; the lowest value when
// none does; 0 for an empty table. An unknown name is therefore no error.
int32_t valueFromName (const NameTable& table, const juce::String& name);
// The name of a value; a value without a name gives the first name, an empty table "".
juce::String nameOfValue (const NameTable& table, int32_t value);

template <typename E>
E fromName (const juce::String& name)
{
    return static_cast<E> (valueFromName (getNameTable<E>(), name));
}

template <typename E>
juce::String getName (E value)
{
    return nameOfValue (getNameTable<E>(), static_cast<int32_t> (value));
}

// Which values an envelope type edits (its handles and the handle names it binds).
bool envelopeHasAttackAndDecay (EnvelopeType);
bool envelopeHasHold (EnvelopeType);
bool envelopeHasSustain (EnvelopeType);
bool envelopeHasFade (EnvelopeType);
bool envelopeHasRelease (EnvelopeType);
bool envelopeHasDecayFromEnd (EnvelopeType);
bool envelopeIsPitch (EnvelopeType);
bool envelopeIsDADDSR (EnvelopeType);
// Whether the shapes of those segments can be edited.
bool envelopeHasAttackAndDecayShape (EnvelopeType);
bool envelopeHasReleaseShape (EnvelopeType);
} // namespace DefinitionNames
