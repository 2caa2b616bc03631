/*
 * Turns a parameter's normalised position, 0 at the bottom and 1 at the top, into a value and a
 * text, and a typed text back into a position. The curve sits in toValue, the text in formatValue
 * and formatUnit, and the way back in parse, so a type overrides just the steps in which it
 * differs from its base. The base joins number and unit through virtual calls, so an override of
 * either reaches the combined text too. The using declarations keep base overloads visible that an
 * override of the same name would hide. Setting the macro display's source is the one change made
 * after construction.
 */
#pragma once

#include "enginemodule/ParameterType.h"

#include <cstring>

namespace Zel::Y7M
{
// A forward declaration is enough here, because the header only stores and passes pointers to it.
class kzDSP;

//==============================================================================
// Types with a curve of their own.

// LFO rates: linear below the rate 1 (at the middle), cubic above it.
class kzParameterTypeLfoRate : public kzParameterTypeFloat
{
public:
    kzParameterTypeLfoRate (float minimum, float maximum, const char* unit) noexcept
        : kzParameterTypeFloat (minimum, maximum, unit, "%.2f"), lowerSlope (2.0f * (1.0f - minimum)),
          upperCurve (8.0f * (maximum - 2.0f + minimum))
    {
    }

    using kzParameterType::formatValue;
    void formatValue (char* out, std::size_t size, float normalised) const override;
    // Goes together with toValue: the inherited parse inverts a straight line only, so a change to
    // the curve needs a matching change here.
    float parse (const char* text, float currentNormalised) const override;
    float toValue (float normalised) const override;

protected:
    // Chosen so that minimum + lowerSlope * 0.5 is exactly 1. With a minimum of 0.01 it is 1.98,
    // and 0.01 + 0.99 gives 1 at the middle.
    float lowerSlope;
    // The straight line alone would end at 2 - minimum, so the cubic part has to add maximum - 2 +
    // minimum over the upper half. The 8 cancels the cube of that half, 0.125. For a range of 0.01
    // to 10 this is 8 * 8.01 = 64.08.
    float upperCurve;
};

// Exponential, with the travel warped so that the middle of the range is finer.
class kzParameterTypeWarpedExp : public kzParameterTypeExp
{
public:
    using kzParameterTypeExp::kzParameterTypeExp;
    // Overridden along with toValue, because the base takes the plain logarithm of the typed value
    // and knows nothing of the warp.
    float parse (const char* text, float currentNormalised) const override;
    float toValue (float normalised) const override;
};

// Exponential with a fixed 50 kHz at the very bottom.
class kzParameterTypeRate : public kzParameterTypeExp
{
public:
    using kzParameterTypeExp::kzParameterTypeExp;
    // The inherited formatValue and formatUnit call toValue virtually, so the fixed bottom value
    // shows up in the text without a formatter here.
    float toValue (float normalised) const override;
};

// Changes the curve alone. The number is still printed by kzParameterTypeFloat, which formats
// whatever toValue returns.
class kzParameterTypeBits : public kzParameterTypeFloat
{
public:
    using kzParameterTypeFloat::kzParameterTypeFloat;
    float toValue (float normalised) const override;
};

// Envelope times up to `maximum` seconds: square law in the lower half, exponential above.
class Y7EnvelopeTime : public kzParameterTypeFloat
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeFloat::kzParameterTypeFloat;
    // Number and unit are asked for in separate calls with the same position, so this and
    // formatUnit must agree on the unit for every position.
    void formatValue (char* out, std::size_t size, float normalised) const override;
    using kzParameterType::formatUnit;
    void formatUnit (char* out, std::size_t size, float normalised) const override;
    float parse (const char* text, float currentNormalised) const override;
    float toValue (float normalised) const override;
};

// The same curve counted in sixteenth notes.
class Y7EnvelopeTimeSync : public Y7EnvelopeTime
{
public:
    using kzParameterType::formatValue;
    using Y7EnvelopeTime::Y7EnvelopeTime;
    // Only the texts are replaced. toValue and parse stay those of Y7EnvelopeTime, so the stored
    // position means the same on the curve in both types.
    void formatValue (char* out, std::size_t size, float normalised) const override;
    using kzParameterType::formatUnit;
    void formatUnit (char* out, std::size_t size, float normalised) const override;
};

// toValue is not overridden, so it runs straight from minimum to maximum whatever the two flags
// say. The flags can matter only to the methods declared here.
class kzParameterTypeDelay : public kzParameterTypeFloat
{
public:
    // The parameters hide the members of the same name, so inside the parentheses synced and
    // squared are the arguments.
    kzParameterTypeDelay (float minimum, float maximum, const char* unit, const char* format, bool synced = false,
                          bool squared = false) noexcept
        : kzParameterTypeFloat (minimum, maximum, unit, format), synced (synced ? 1 : 0), squared (squared ? 1 : 0)
    {
    }

    using kzParameterType::formatValue;
    void formatValue (char* out, std::size_t size, float normalised) const override;
    using kzParameterType::formatUnit;
    void formatUnit (char* out, std::size_t size, float normalised) const override;
    float parse (const char* text, float currentNormalised) const override;

protected:
    // Not virtual: a derived type cannot swap this step out beneath the three overrides above.
    float delaySeconds (float normalised) const noexcept;

    uint8_t synced;
    uint8_t squared;
};

// The square law and its inverse both come from the base. Only the wording of number and unit is
// replaced.
class kzParameterTypeDelayTime : public kzParameterTypeSquared
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeSquared::kzParameterTypeSquared;
    void formatValue (char* out, std::size_t size, float normalised) const override;
    using kzParameterType::formatUnit;
    void formatUnit (char* out, std::size_t size, float normalised) const override;
};

// Keeps the base's square law for toValue and parse, so a new curve there would change this type's
// positions too.
class ParameterInfoDelayTime : public kzParameterTypeSquared
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeSquared::kzParameterTypeSquared;
    void formatValue (char* out, std::size_t size, float normalised) const override;
    using kzParameterType::formatUnit;
    void formatUnit (char* out, std::size_t size, float normalised) const override;
};

// A base type whose one special normalised value reads as a word ("OFF") instead of a number.
template <typename Base, typename MinimumType, typename MaximumType, typename TextType>
class SpecialParameterDisplay : public Base
{
public:
    // Base must derive from kzParameterType and have a constructor taking minimum, maximum, unit
    // and format. TextType must compare with nullptr, index like a string and convert to const
    // char*.
    SpecialParameterDisplay (MinimumType minimum, MaximumType maximum, const char* unit, const char* format, float specialValue,
                             TextType text)
        : Base (minimum, maximum, unit, format), specialValue (specialValue)
    {
        // A null or empty text leaves specialText null, and the special position then prints as an
        // ordinary number.
        if (text != nullptr && text[0] != 0)
        {
            // The object keeps a copy of its own, terminator included, so the caller's text may go
            // away after construction.
            const size_t length = std::strlen (text);
            specialText = new char[length + 1];
            std::memcpy (specialText, text, length + 1);
        }
    }

    // Deleting a null pointer does nothing, so an object without a word needs no test.
    ~SpecialParameterDisplay() override { delete[] specialText; }

    using kzParameterType::formatValue;
    void formatValue (char* out, std::size_t size, float normalised) const override
    {
        // The comparison is exact. An end such as 0 or 1 matches reliably, while a position that
        // only comes close to specialValue prints as a number.
        if (normalised == specialValue && specialText != nullptr)
            ParameterText::copy (out, size, specialText);
        else
            Base::formatValue (out, size, normalised);
    }

    using kzParameterType::formatValueWithUnit;
    // Needs its own override: the base version would take the word from formatValue and then
    // append the unit, giving "OFF dB". The word has to stand alone.
    void formatValueWithUnit (char* out, std::size_t size, float normalised) const override
    {
        if (normalised == specialValue && specialText != nullptr)
            ParameterText::copy (out, size, specialText);
        else
            Base::formatValueWithUnit (out, size, normalised);
    }

protected:
    // A normalised position, not a value in the parameter's unit.
    float specialValue;
    // Owned by this object. The null here is set before the constructor body runs, which may leave
    // it so.
    char* specialText = nullptr;
};

//==============================================================================
// Exponential types whose end of travel reads as a word.

// A row of the modulation matrix: its curve, source and polarity option lists, and its
// amount type whose top end reads "inf".
class ModMatrixRow
{
public:
    // The curve and parse are those of kzParameterTypeExp; the top end differs in its text and
    // unit only.
    class kzParameterTypeExpInf : public kzParameterTypeExp
    {
    public:
        using kzParameterType::formatValue;
        using kzParameterTypeExp::kzParameterTypeExp;
        void formatValue (char* out, std::size_t size, float normalised) const override;
        using kzParameterType::formatUnit;
        void formatUnit (char* out, std::size_t size, float normalised) const override;
    };

    // "|"-joined option lists, built once on first use and kept until unload.
    static const char* curveShapeOptions();
    // kzParameterTypeString splits such a list at each "|" and uses an option's place as its step.
    // In a list used that way, inserting or reordering names changes what a stored step means.
    static const char* sourceOptions();
    static const char* polarityOptions();

    // The name of one modulation source, or an empty text outside 0..35.
    static const char* sourceName (int index);
};

// Replaces the number and the unit together, since a word in place of the number cannot share the
// unit text of the other positions.
class kzParameterTypeGlide : public kzParameterTypeExp
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeExp::kzParameterTypeExp;
    void formatValue (char* out, std::size_t size, float normalised) const override;
    using kzParameterType::formatUnit;
    void formatUnit (char* out, std::size_t size, float normalised) const override;
};

// toValue still follows the exponential at the end of travel, so code that reads the value gets a
// number there, not the word.
class kzParameterTypeFbkDel : public kzParameterTypeExp
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeExp::kzParameterTypeExp;
    void formatValue (char* out, std::size_t size, float normalised) const override;
    using kzParameterType::formatUnit;
    void formatUnit (char* out, std::size_t size, float normalised) const override;
};

// Typed text is read by the base's parse, which returns the current position when it finds no
// digits above zero.
class kzParameterTypeWidthAllpass : public kzParameterTypeExp
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeExp::kzParameterTypeExp;
    void formatValue (char* out, std::size_t size, float normalised) const override;
    using kzParameterType::formatUnit;
    void formatUnit (char* out, std::size_t size, float normalised) const override;
};

// The unit stays the base's. With a null format it carries a prefix such as k, so the number
// printed here has to be scaled to match it.
class kzParameterTypeHPCutoff : public kzParameterTypeExp
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeExp::kzParameterTypeExp;
    void formatValue (char* out, std::size_t size, float normalised) const override;
};

// As there is no formatUnit here, formatValueWithUnit appends the base's unit to any text this
// returns that is not empty.
class kzParameterTypeRelease : public kzParameterTypeExp
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeExp::kzParameterTypeExp;
    void formatValue (char* out, std::size_t size, float normalised) const override;
};

// The word belongs to the text alone: minimum, maximum and the curve between them are unaffected
// by it.
class kzParameterTypeFilterLP_withOff : public kzParameterTypeExp
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeExp::kzParameterTypeExp;
    void formatValue (char* out, std::size_t size, float normalised) const override;
    using kzParameterType::formatUnit;
    void formatUnit (char* out, std::size_t size, float normalised) const override;
};

// Number and unit depend on the same position, so a change to where the word begins has to be made
// in both overrides.
class kzParameterTypeFilterHP_withOff : public kzParameterTypeExp
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeExp::kzParameterTypeExp;
    void formatValue (char* out, std::size_t size, float normalised) const override;
    using kzParameterType::formatUnit;
    void formatUnit (char* out, std::size_t size, float normalised) const override;
};

//==============================================================================
// Linear types with texts of their own.

// Ratios r = 1 / (1 - 0.99 n), shown as "r:1" near the top.
class kzParameterTypeCompressorRatio : public kzParameterTypeFloat
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeFloat::kzParameterTypeFloat;
    // At n = 0 the ratio is 1, at 0.5 it is 1 / 0.505, about 1.98, and at 1 it is 100. toValue is
    // not overridden and stays linear, so it does not return this ratio.
    void formatValue (char* out, std::size_t size, float normalised) const override;
    // The inverse of the formula is n = (1 - 1 / r) / 0.99. A ratio of 4 gives 0.75 / 0.99, about
    // 0.758.
    float parse (const char* text, float currentNormalised) const override;
};

// Text and parse are a pair here: both leave the linear toValue aside, so one cannot change
// without the other.
class kzParameterTypeRatioDyn3 : public kzParameterTypeFloat
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeFloat::kzParameterTypeFloat;
    void formatValue (char* out, std::size_t size, float normalised) const override;
    float parse (const char* text, float currentNormalised) const override;
};

// Code that needs the number shown must not take it from toValue, which is the inherited straight
// line.
class kzParameterTypeExpanderRatio : public kzParameterTypeFloat
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeFloat::kzParameterTypeFloat;
    void formatValue (char* out, std::size_t size, float normalised) const override;
    float parse (const char* text, float currentNormalised) const override;
};

// Has its own parse because the shown number need not lie on the straight line that the inherited
// one inverts.
class kzParameterTypeQ : public kzParameterTypeFloat
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeFloat::kzParameterTypeFloat;
    void formatValue (char* out, std::size_t size, float normalised) const override;
    float parse (const char* text, float currentNormalised) const override;
};

// Reverb times (n + 0.45) / (1 - n), endless at the top.
class kzParameterTypeW2RevT : public kzParameterTypeFloat
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeFloat::kzParameterTypeFloat;
    // The time is 0.45 at the bottom and 0.95 / 0.5 = 1.9 at the middle. At n = 1 the divisor is
    // zero, so the top needs a text of its own.
    void formatValue (char* out, std::size_t size, float normalised) const override;
    // Solved for the position, the formula reads n = (t - 0.45) / (1 + t). A time of 1.9 gives
    // 1.45 / 2.9 = 0.5.
    float parse (const char* text, float currentNormalised) const override;
};

// Like the type above it keeps the linear toValue, so the shown time exists only in formatValue
// and parse.
class kzParameterTypeW5RevT : public kzParameterTypeFloat
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeFloat::kzParameterTypeFloat;
    void formatValue (char* out, std::size_t size, float normalised) const override;
    float parse (const char* text, float currentNormalised) const override;
};

// parse is the inherited one: it reads a number between minimum and maximum, and keeps the current
// position if there is none.
class kzParameterTypeMixerFader : public kzParameterTypeFloat
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeFloat::kzParameterTypeFloat;
    void formatValue (char* out, std::size_t size, float normalised) const override;
};

// A word typed here is not looked up. The inherited parse understands numbers only.
class kzParameterTypeVowel : public kzParameterTypeFloat
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeFloat::kzParameterTypeFloat;
    void formatValue (char* out, std::size_t size, float normalised) const override;
};

// The inherited parse expects one number on the scale from minimum to maximum, whatever form the
// text has.
class kzParameterTypeLoHiBal : public kzParameterTypeFloat
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeFloat::kzParameterTypeFloat;
    void formatValue (char* out, std::size_t size, float normalised) const override;
};

// The unit is overridden too, so it can change with the position instead of being the fixed unit
// text.
class kzParameterTypeModSourceMix : public kzParameterTypeFloat
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeFloat::kzParameterTypeFloat;
    void formatValue (char* out, std::size_t size, float normalised) const override;
    using kzParameterType::formatUnit;
    void formatUnit (char* out, std::size_t size, float normalised) const override;
};

// Left/right delay-time ratios shown as "100:x" or "x:100".
class kzParameterTypeDelayRatio : public kzParameterTypeFloat
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeFloat::kzParameterTypeFloat;
    void formatValue (char* out, std::size_t size, float normalised) const override;
    // The text holds two numbers, while the inherited parse expects a single one on the
    // parameter's own scale.
    float parse (const char* text, float currentNormalised) const override;
};

class kzParameterTypeStyleMix : public kzParameterTypeFloat
{
public:
    // The two names are kept as pointers and not copied, so they must outlive the object. String
    // literals do.
    kzParameterTypeStyleMix (const char* firstName, const char* secondName) noexcept
        : kzParameterTypeFloat (0.0f, 100.0f, nullptr, "%.2f"), firstName (firstName), secondName (secondName)
    {
    }

    using kzParameterType::formatValue;
    void formatValue (char* out, std::size_t size, float normalised) const override;

protected:
    const char* firstName;
    const char* secondName;
};

// With the range fixed at 0 to 1, toValue returns the position itself.
class kzParameterTypeFennicLFOFade : public kzParameterTypeFloat
{
public:
    kzParameterTypeFennicLFOFade() noexcept : kzParameterTypeFloat (0.0f, 1.0f, nullptr, "%.2f") {}
    using kzParameterType::formatValue;
    void formatValue (char* out, std::size_t size, float normalised) const override;
};

// Only the text is special; nudging and parsing go through the base and stay linear.
class kzParameterTypeEQEnv : public kzParameterTypeFloat
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeFloat::kzParameterTypeFloat;
    void formatValue (char* out, std::size_t size, float normalised) const override;
};

class kzParameterTypeAttck : public kzParameterTypeFloat
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeFloat::kzParameterTypeFloat;
    void formatValue (char* out, std::size_t size, float normalised) const override;
};

class kzParameterAttack : public kzParameterTypeFloat
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeFloat::kzParameterTypeFloat;
    void formatValue (char* out, std::size_t size, float normalised) const override;
};

// The position remains continuous: this derives from the float type, so there are no steps to snap
// to.
class kzParameterTypeWaveform : public kzParameterTypeFloat
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeFloat::kzParameterTypeFloat;
    void formatValue (char* out, std::size_t size, float normalised) const override;
};

class kzParameterPUMix : public kzParameterTypeFloat
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeFloat::kzParameterTypeFloat;
    void formatValue (char* out, std::size_t size, float normalised) const override;
};

// `format` holds the name of the starting waveform rather than a format.
class kzParameterTypeFennicWave : public kzParameterTypeFloat
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeFloat::kzParameterTypeFloat;
    // Must not fall back on the inherited formatValue, which would take the name for a format and,
    // finding no conversion in it, print the name at every position.
    void formatValue (char* out, std::size_t size, float normalised) const override;
};

// Shows another processor's parameter text (or a mute / solo state) instead of its own value.
class kzParameterTypeMacroKnobDisplay : public kzParameterTypeFloat
{
public:
    // Four letters packed with the first in the top byte, here 0x6D757465. Such keys exceed 1.8
    // billion, so they share one field with plain parameter indices without colliding.
    static constexpr uint32_t muteKey = ((uint32_t) 'm' << 24) | ((uint32_t) 'u' << 16) | ((uint32_t) 't' << 8) | 'e';
    static constexpr uint32_t soloKey = ((uint32_t) 's' << 24) | ((uint32_t) 'o' << 16) | ((uint32_t) 'l' << 8) | 'o';

    kzParameterTypeMacroKnobDisplay() noexcept : kzParameterTypeFloat (0.0f, 1.0f, nullptr, nullptr) {}

    // Points the display at a processor's parameter (an index, or muteKey / soloKey) and value.
    void setSource (const kzDSP* source, uint32_t key, float normalisedValue) noexcept
    {
        // Only the pointer is stored. The processor must outlive the display or be replaced by
        // another setSource call first.
        dsp = source;
        parameterKey = key;
        value = normalisedValue;
    }

    using kzParameterType::formatValue;
    void formatValue (char* out, std::size_t size, float normalised) const override;

protected:
    // Null until setSource is called, so the formatter can meet an object without a source.
    const kzDSP* dsp = nullptr;
    uint32_t parameterKey = 0;
    // A snapshot taken by setSource. A later change of the parameter reaches it only through
    // another call.
    float value = 0.0f;
};

} // namespace Zel::Y7M
