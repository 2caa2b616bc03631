#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace Zel::Y7M
{
// A parameter type gives a normalised value (0..1) its meaning: the engineering value it stands
// for, its display text with and without unit, the steps it selects, and the way typed text is
// read back. Type objects are immutable once built and shared by any number of parameters and
// threads. Texts go into caller-supplied buffers of the size given, cut to fit as snprintf cuts.
class kzParameterType
{
public:
    kzParameterType (const char* format, const char* unit, int32_t stepOffset, int32_t stepCount, uint8_t flags) noexcept
        : format (format), unit (unit), stepOffset (stepOffset), stepCount (stepCount), flags (flags)
    {
    }

    virtual ~kzParameterType() = default;

    virtual void formatValue (char* out, std::size_t size, float normalised) const = 0;
    virtual void formatUnit (char* out, std::size_t size, float normalised) const;
    virtual void formatValueWithUnit (char* out, std::size_t size, float normalised) const;

    // The older call shape, a buffer without its size: an array passes its own size. A class that
    // overrides one of the three brings these back into its scope with a using-declaration.
    template <std::size_t N>
    void formatValue (char (&out)[N], float normalised) const
    {
        formatValue (out, N, normalised);
    }

    template <std::size_t N>
    void formatUnit (char (&out)[N], float normalised) const
    {
        formatUnit (out, N, normalised);
    }

    template <std::size_t N>
    void formatValueWithUnit (char (&out)[N], float normalised) const
    {
        formatValueWithUnit (out, N, normalised);
    }

    virtual int32_t toStep (float normalised) const;
    virtual float fromStep (int32_t step) const;
    virtual float parse (const char* text, float currentNormalised) const = 0;
    virtual float toValue (float normalised) const = 0;
    virtual float nudge (float normalised, int32_t steps, int32_t mode) const;
    virtual int32_t getStepCount() const { return stepCount; }
    virtual int32_t getStepOffset() const { return stepOffset; }
    virtual const char* const* getOptions (int32_t* count) const;
    virtual uint8_t getFlags() const { return flags; }
    virtual void setFlags (uint8_t newFlags) { flags = newFlags; }
    virtual float getNormalisedMinimum() const { return 0.0f; }
    virtual float getNormalisedMaximum() const { return 1.0f; }
    virtual const char* getFormat() const { return format; }
    virtual const char* getUnit() const { return unit; }
    virtual int32_t getTypeCode() const = 0;

    kzParameterType (const kzParameterType&) = delete;
    kzParameterType& operator= (const kzParameterType&) = delete;

protected:
    const char* format;
    const char* unit;
    int32_t stepOffset;
    int32_t stepCount;
    uint8_t flags;
};

//==============================================================================
// Shared text and number helpers of the type family.
namespace ParameterText
{
// Removes the sign of "+0..." / "-0..." when no digit 1-9 follows, so that -0.00 prints 0.00.
void removeNegativeZero (char* text) noexcept;
// snprintf, its numbers written with '.' in every locale; returns the length of the whole text.
int print (char* out, std::size_t size, const char* format, ...) noexcept __attribute__ ((format (printf, 3, 4)));
// printf with a run-time format; a null format prints the value with "%g".
void printNumber (char* out, std::size_t size, const char* format, double value) noexcept;
void printInteger (char* out, std::size_t size, const char* format, int32_t value) noexcept;
// Formatted scans from the start of the text ("%f" and "%d" as in the "C" locale); false (value
// untouched) when nothing converts.
bool scanFloat (const char* text, float& value) noexcept;
bool scanInt (const char* text, int32_t& value) noexcept;
// The text (none for null), cut to the buffer.
void copy (char* out, std::size_t size, const char* text) noexcept;
// Truncation toward zero that stays defined for NaN and out-of-range values: saturates at
// the int32 limits, as fxlib::saturatingInt32 does (this library cannot include that one).
int32_t truncateToInt (double value) noexcept;
} // namespace ParameterText

//==============================================================================
class kzParameterTypeFloat : public kzParameterType
{
public:
    kzParameterTypeFloat (float minimum, float maximum, const char* unit, const char* format, uint8_t flags = 1) noexcept
        : kzParameterType (format, unit, 0, 0, flags), minimum (minimum), maximum (maximum)
    {
    }

    using kzParameterType::formatValue;
    void formatValue (char* out, std::size_t size, float normalised) const override;
    float parse (const char* text, float currentNormalised) const override;
    float toValue (float normalised) const override;
    int32_t getTypeCode() const override { return 1; }

    float getMinimum() const noexcept { return minimum; }
    float getMaximum() const noexcept { return maximum; }

protected:
    // The typed number (default: the current value) limited to the range, whichever way round the
    // range runs, as a fraction of the way from minimum to maximum; 0 for an empty range.
    float parseFraction (const char* text, float currentNormalised) const;
    float clampToRange (float value) const noexcept;

    float minimum;
    float maximum;
};

class kzParameterTypeSquared : public kzParameterTypeFloat
{
public:
    using kzParameterTypeFloat::kzParameterTypeFloat;
    float parse (const char* text, float currentNormalised) const override;
    float toValue (float normalised) const override;
    int32_t getTypeCode() const override { return 2; }
};

class kzParameterTypeBiSquared : public kzParameterTypeFloat
{
public:
    using kzParameterTypeFloat::kzParameterTypeFloat;
    float parse (const char* text, float currentNormalised) const override;
    float toValue (float normalised) const override;
    int32_t getTypeCode() const override { return 3; }
};

class kzParameterTypePower : public kzParameterTypeFloat
{
public:
    kzParameterTypePower (float minimum, float maximum, const char* unit, const char* format, float exponent) noexcept
        : kzParameterTypeFloat (minimum, maximum, unit, format), exponent (exponent)
    {
    }

    float parse (const char* text, float currentNormalised) const override;
    float toValue (float normalised) const override;
    int32_t getTypeCode() const override { return 4; }

protected:
    float exponent;
};

// Normalised values are amplitude factors whose square is the power relative to `maximum` dB.
class kzParameterTypedB : public kzParameterTypeFloat
{
public:
    kzParameterTypedB (float minimum, float maximum, const char* unit, const char* format, const char* belowMinimumText = "-Inf",
                       uint8_t flags = 0) noexcept
        : kzParameterTypeFloat (minimum, maximum, unit, format, flags), belowMinimumText (belowMinimumText)
    {
    }

    using kzParameterType::formatValue;
    void formatValue (char* out, std::size_t size, float normalised) const override;
    float parse (const char* text, float currentNormalised) const override;
    float toValue (float normalised) const override;
    int32_t getTypeCode() const override { return 6; }
    virtual float decibelsToNormalised (float decibels) const;

protected:
    const char* belowMinimumText;
};

// As dB, with the normalised value a plain gain factor.
class kzParameterTypeLin_dB : public kzParameterTypedB
{
public:
    using kzParameterTypedB::kzParameterTypedB;
    float parse (const char* text, float currentNormalised) const override;
    float toValue (float normalised) const override;
};

class kzParameterTypeCutBoost : public kzParameterTypeFloat
{
public:
    kzParameterTypeCutBoost (float minimum, float maximum, const char* unit, const char* format, uint8_t flags = 0) noexcept
        : kzParameterTypeFloat (minimum, maximum, unit, format, flags)
    {
    }
    int32_t getTypeCode() const override { return 7; }
};

class kzParameterTypeExp : public kzParameterTypeFloat
{
public:
    kzParameterTypeExp (float minimum, float maximum, const char* unit, const char* format) noexcept;

    using kzParameterType::formatValue;
    void formatValue (char* out, std::size_t size, float normalised) const override;
    using kzParameterType::formatUnit;
    void formatUnit (char* out, std::size_t size, float normalised) const override;
    float parse (const char* text, float currentNormalised) const override;
    float toValue (float normalised) const override;
    int32_t getTypeCode() const override { return 8; }

protected:
    float logRange;
};

// Exponential times in seconds, optionally with a linear segment from zero up to 2 % of the range.
class kzParameterTypeSec : public kzParameterTypeFloat
{
public:
    kzParameterTypeSec (float minimum, float maximum) noexcept;

    using kzParameterType::formatValue;
    void formatValue (char* out, std::size_t size, float normalised) const override;
    using kzParameterType::formatUnit;
    void formatUnit (char* out, std::size_t size, float normalised) const override;
    float parse (const char* text, float currentNormalised) const override;
    float toValue (float normalised) const override;
    int32_t getTypeCode() const override { return 9; }

protected:
    float logRange;
    float linearSlope;
};

class kzParameterTypePercent : public kzParameterTypeFloat
{
public:
    using kzParameterTypeFloat::kzParameterTypeFloat;
    int32_t getTypeCode() const override { return 11; }
};

class kzParameterTypeBiPercent : public kzParameterTypeFloat
{
public:
    using kzParameterTypeFloat::kzParameterTypeFloat;
    int32_t getTypeCode() const override { return 12; }
};

// `format` holds the three side letters, e.g. "LCR".
class kzParameterTypePan : public kzParameterTypeFloat
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeFloat::kzParameterTypeFloat;
    void formatValue (char* out, std::size_t size, float normalised) const override;
    float parse (const char* text, float currentNormalised) const override;
    int32_t getTypeCode() const override { return 13; }
};

// A curve of straight segments through measured (position, value) points; used through
// kzParameterInterpolated, which samples it into a table and forgets the points.
class kzParameterTypeCustomMeasurements : public kzParameterTypeFloat
{
public:
    using Point = std::pair<float, float>;

    kzParameterTypeCustomMeasurements (std::vector<Point> measuredPoints, const char* unit) noexcept;

    float toValue (float normalised) const override;
    // No closed-form inverse: the typed value is found by bisection on toValue.
    float parse (const char* text, float currentNormalised) const override;

protected:
    std::vector<Point> points;
};

//==============================================================================
class kzParameterTypeInt : public kzParameterType
{
public:
    kzParameterTypeInt (int32_t firstStep, int32_t lastStep, const char* unit, const char* format, int32_t largeStep,
                        uint8_t flags = 1) noexcept
        : kzParameterType (format, unit, firstStep, lastStep - firstStep, flags), largeStep (largeStep)
    {
    }

    using kzParameterType::formatValue;
    void formatValue (char* out, std::size_t size, float normalised) const override;
    float parse (const char* text, float currentNormalised) const override;
    float toValue (float normalised) const override;
    float nudge (float normalised, int32_t steps, int32_t mode) const override;
    int32_t getTypeCode() const override { return 10; }

protected:
    int32_t clampStep (int32_t step) const noexcept;

    int32_t largeStep;
};

class kzParameterTypeOnOff : public kzParameterTypeInt
{
public:
    kzParameterTypeOnOff() noexcept : kzParameterTypeInt (0, 1, nullptr, "%d", 1) {}

    using kzParameterType::formatValue;
    void formatValue (char* out, std::size_t size, float normalised) const override;
    float parse (const char* text, float currentNormalised) const override;
    int32_t getTypeCode() const override { return 14; }
};

// Step 0 has a name of its own (held in `format`: "Off", "Any", "OMNI" ...); others print as numbers.
class kzParameterTypeOff123 : public kzParameterTypeInt
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeInt::kzParameterTypeInt;
    void formatValue (char* out, std::size_t size, float normalised) const override;
    float parse (const char* text, float currentNormalised) const override;
    int32_t getTypeCode() const override { return 15; }
};

// MIDI note numbers shown as names; note 60 reads C3.
class kzParameterTypeNote : public kzParameterTypeInt
{
public:
    using kzParameterType::formatValue;
    using kzParameterTypeInt::kzParameterTypeInt;
    void formatValue (char* out, std::size_t size, float normalised) const override;
    float parse (const char* text, float currentNormalised) const override;
    int32_t getTypeCode() const override { return 16; }
};

// A list of named options given as one text with "|" between the names.
class kzParameterTypeString : public kzParameterTypeInt
{
public:
    kzParameterTypeString (const char* optionsText, int32_t stepCount = -1);
    ~kzParameterTypeString() override;

    void setOptions (const char* text, int32_t stepCount);

    using kzParameterType::formatValue;
    void formatValue (char* out, std::size_t size, float normalised) const override;
    float parse (const char* text, float currentNormalised) const override;
    const char* const* getOptions (int32_t* count) const override;
    int32_t getTypeCode() const override { return 17; }

    int32_t getOptionCount() const noexcept { return optionCount; }

protected:
    void releaseOptions() noexcept;

    char** options = nullptr;
    int32_t optionCount = 0;
};

//==============================================================================
// Replaces T's mapping by a 101-point table (plus a guard entry) sampled once at construction.
template <typename T>
class kzParameterInterpolated : public T
{
public:
    template <typename... Args>
    explicit kzParameterInterpolated (Args&&... args) : T (std::forward<Args> (args)...)
    {
        for (int i = 0; i <= 100; ++i)
            table[i] = T::toValue ((float) (i * 0.01));
        table[101] = table[100];

        // The measured points are only needed to build the table.
        if constexpr (std::is_base_of_v<kzParameterTypeCustomMeasurements, T>)
            std::vector<kzParameterTypeCustomMeasurements::Point>().swap (this->points);
    }

    float toValue (float normalised) const override
    {
        const float x = normalised * 100.0f;
        int32_t i = ParameterText::truncateToInt (x);
        // Only normalised values far outside 0..1 reach these limits; they extend the end segments.
        i = i < 0 ? 0 : (i > 100 ? 100 : i);
        return table[i] + (table[i + 1] - table[i]) * (x - (float) i);
    }

protected:
    float table[102] {};
};

} // namespace Zel::Y7M
