/*
 * Keeps the texts by which definition files spell enumeration values, and the rules on which parts
 * an envelope type has. Each enumeration gets its own getNameTable specialisation holding a static
 * table; fromName and getName in the header hand that table to the two lookup functions, which
 * fall back to its first entry when a search fails. The envelope predicates work apart from the
 * tables: they compare a type with literal lists of its numbers, so a new or renumbered type means
 * changing those lists as well.
 */
#include "touch/DefinitionNames.h"

namespace DefinitionNames
{
// The entries come in through the variadic part because braces do not shield their commas from the
// preprocessor. The static table is built on the first call, and the returned reference stays
// valid until the program exits.
#define ORRINVALE_NAME_TABLE(E, ...)                  \
    template <>                                       \
    const NameTable& getNameTable<E>()                \
    {                                                 \
        static const NameTable table { __VA_ARGS__ }; \
        return table;                                 \
    }

// The texts are part of the file format and are matched with case and blanks intact, so a changed
// text makes files that still use the old one read as the table's lowest value.
ORRINVALE_NAME_TABLE (AcceptsFocus, { 0, "No" }, { 1, "Children" }, { 2, "Yes" })
ORRINVALE_NAME_TABLE (WhenDataModelInvalid, { 0, "Hide" }, { 1, "HideOnInvalidName" }, { 2, "Show" })
ORRINVALE_NAME_TABLE (WhenVisible, { 0, "Always" }, { 1, "WhenFocussed" }, { 2, "WhenNotFocussed" })
ORRINVALE_NAME_TABLE (BoundsType, { 0, "Absolute" }, { 1, "Proportional" }, { 2, "Relative" })
ORRINVALE_NAME_TABLE (CustomComponentAction, { 0, "Invalid" }, { 1, "Mouse Down" }, { 2, "Double Click" }, { 3, "Enter Pressed" })
ORRINVALE_NAME_TABLE (OverlayAction, { 0, "Invalid" }, { 1, "Focus Lost" })
ORRINVALE_NAME_TABLE (TextCase, { 0, "Original" }, { 1, "Upper Case" }, { 2, "Lower Case" })
ORRINVALE_NAME_TABLE (ComboBoxStyle, { 0, "standard" }, { 1, "simple" }, { 2, "outlined" })
ORRINVALE_NAME_TABLE (DecoratorType, { 0, "Down Arrow" })
ORRINVALE_NAME_TABLE (ImageType, { 0, "Regular" }, { 1, "FilmStrip" })
ORRINVALE_NAME_TABLE (KnobSliderStyle, { 0, "Horizontal" }, { 1, "Vertical" }, { 2, "HorizontalVertical" })
ORRINVALE_NAME_TABLE (MeterDirection, { 0, "Up" }, { 1, "Down" }, { 2, "Left" }, { 3, "Right" })
ORRINVALE_NAME_TABLE (KnobType, { 0, "UnknownKnob" }, { 1, "FilmStrip" }, { 2, "ValueSlider" }, { 3, "GenericLegacy" },
                      { 4, "GenericNoLabel" }, { 5, "RotatingImage" })
ORRINVALE_NAME_TABLE (DragOrientation, { 0, "Horizontal" }, { 1, "Vertical" }, { 2, "AbsoluteRotaryKnob" })
ORRINVALE_NAME_TABLE (KnobOverlayType, { 0, "Knob With Header" }, { 1, "Slider" }, { 2, "HorizontalBarSlider" }, { 3, "FaderCapGeneric" },
                      { 4, "FaderCapMidi" }, { 5, "FaderCapVolume" }, { 6, "FaderThresholdArrow" }, { 7, "FaderCapMinimal" })
ORRINVALE_NAME_TABLE (ScaleType, { 0, "Square Law" }, { 1, "Square Law 24dB" }, { 2, "Square Law Attenuating" }, { 3, "Linear" },
                      { 4, "Linear dB" })
ORRINVALE_NAME_TABLE (PolarityType, { 0, "Unipolar" }, { 1, "Bipolar" })
ORRINVALE_NAME_TABLE (LabelType, { 0, "UnknownType" }, { 1, "Name" }, { 2, "Value" }, { 3, "Text" })
ORRINVALE_NAME_TABLE (SeparatorType, { 0, "Vertical" }, { 1, "Horizontal" }, { 2, "UnknownType" })
ORRINVALE_NAME_TABLE (SliderType, { 0, "UnknownSlider" }, { 1, "GenericLegacy" }, { 2, "ColourBar" }, { 3, "TrackAndThumb" })
ORRINVALE_NAME_TABLE (SliderDirection, { 0, "Vertical" }, { 1, "Horizontal" })
ORRINVALE_NAME_TABLE (EnvelopeType, { 0, "AD" }, { 1, "AHDS" }, { 3, "ADSR" }, { 4, "ADSFR" }, { 5, "Pitch" }, { 6, "DADDSR" })
ORRINVALE_NAME_TABLE (EnvelopeStyle, { 0, "WithHeader" }, { 1, "WithoutHeader" })
ORRINVALE_NAME_TABLE (HandleShape, { 0, "Circle" }, { 1, "Square" })
ORRINVALE_NAME_TABLE (DescriptionType, { 0, "CompleteDescription" }, { 1, "PartialDescription" })
#undef ORRINVALE_NAME_TABLE

int32_t valueFromName (const NameTable& table, const juce::String& name)
{
    for (const auto& [value, text] : table)
        if (text == name)
            return value;

    // The map is sorted by value, so begin() is the lowest one: "MouseDown" without its blank
    // misses "Mouse Down" and gives 0, the invalid action.
    return table.empty() ? 0 : table.begin()->first;
}

juce::String nameOfValue (const NameTable& table, int32_t value)
{
    if (auto it = table.find (value); it != table.end())
        return it->second;

    // Value 2 of EnvelopeType has no entry, so it is named "AD" and would read back as 0; such a
    // value does not survive a round trip through its name.
    return table.empty() ? juce::String() : table.begin()->second;
}

namespace
{
bool isOneOf (EnvelopeType type, std::initializer_list<int32_t> values)
{
    for (auto v : values)
        if ((int32_t) type == v)
            return true;
    return false;
}
} // namespace

// Every type but pitch (5).
bool envelopeHasAttackAndDecay (EnvelopeType t) { return isOneOf (t, { 0, 1, 2, 3, 4, 6 }); }
bool envelopeHasHold (EnvelopeType t) { return isOneOf (t, { 1, 2 }); }
bool envelopeHasSustain (EnvelopeType t) { return isOneOf (t, { 1, 2, 3, 4, 6 }); }
bool envelopeHasFade (EnvelopeType t) { return isOneOf (t, { 4 }); }
bool envelopeHasRelease (EnvelopeType t) { return isOneOf (t, { 2, 3, 4, 6 }); }
// Only type 0, which has neither a sustain nor a release.
bool envelopeHasDecayFromEnd (EnvelopeType t) { return isOneOf (t, { 0 }); }
bool envelopeIsPitch (EnvelopeType t) { return isOneOf (t, { 5 }); }
bool envelopeIsDADDSR (EnvelopeType t) { return isOneOf (t, { 6 }); }
// Type 4 is missing here and among the release shapes, although it does have attack, decay and
// release values.
bool envelopeHasAttackAndDecayShape (EnvelopeType t) { return isOneOf (t, { 0, 1, 2, 3, 6 }); }
bool envelopeHasReleaseShape (EnvelopeType t) { return isOneOf (t, { 2, 3, 6 }); }
} // namespace DefinitionNames
