/*
 * Converts between slider positions, gains and decibel text for the touch sliders. lawGain and
 * decibelsToValue switch on the same scale number and are inverses of each other for the square
 * laws and the fader, so a new law needs a case in both. The fader law interpolates in a table
 * that is built at first use, and its inverse searches that same table.
 */
#include "touch/SliderScaleLaws.h"

#include "touch/TouchPalette.h"
#include "platform/NumberText.h"

#include <cmath>

namespace SliderScaleLaws
{
namespace
{
// Decibels of the first 41 fader positions; from 40 on the law is a straight 0.4 dB a step.
constexpr double lowerFaderDecibels[] = { -70.0,  -66.4,  -63.373, -60.92, -59.04, -57.2,  -55.4,  -53.64, -51.92, -50.24, -48.6,
                                          -47.0,  -45.44, -43.92,  -42.44, -41.0,  -39.6,  -38.24, -36.92, -35.64, -34.4,  -33.2,
                                          -32.04, -30.92, -29.84,  -28.8,  -27.8,  -26.84, -25.92, -25.04, -24.2,  -23.4,  -22.64,
                                          -21.92, -21.24, -20.6,   -20.0,  -19.44, -18.92, -18.44, -18.0 };
} // namespace

const std::array<float, faderTableSize>& faderTable()
{
    static const auto table = []
    {
        std::array<float, faderTableSize> t {};
        for (int i = 0; i < faderTableSize; ++i)
        {
            // Both parts give -18 dB at entry 40. The straight part reaches -18 + 0.4 * 60 = 6 dB
            // at entry 100.
            const auto dB = i <= 40 ? lowerFaderDecibels[i] : -18.0 + 0.4 * (i - 40);
            t[(size_t) i] = (float) std::pow (10.0, dB / 20.0);
        }
        return t;
    }();
    return table;
}

float faderLawGain (float x)
{
    const auto& t = faderTable();
    // The bottom of the fader is the first entry, -70 dB, and not silence.
    if (x <= 0.0f)
        return t.front();
    // Returning here keeps index i + 1 below inside the table.
    if (x >= 1.0f)
        return t.back();

    const auto scaled = 100.0f * x;
    const auto i = (int) scaled;
    const auto f = scaled - (float) i;
    return t[(size_t) i] + (t[(size_t) i + 1] - t[(size_t) i]) * f;
}

float faderPositionForGain (float gain, int lo, int hi)
{
    const auto& t = faderTable();
    lo = juce::jlimit (0, faderTableSize - 1, lo);
    hi = juce::jlimit (0, faderTableSize - 1, hi);

    // For a gain within the table, entry lo stays at or below it and entry hi above it or at the
    // end. Unity gain, 0 dB, is entry 85 and gives position 0.85.
    while (lo <= hi)
    {
        if (lo == hi)
            return (float) lo / 100.0f;

        if (hi == lo + 1)
            return ((float) lo + (gain - t[(size_t) lo]) / (t[(size_t) hi] - t[(size_t) lo])) / 100.0f;

        // The indices are at least two apart here, so mid lies strictly between them and the range
        // shrinks on every pass.
        const auto mid = (lo + hi) / 2;
        if (t[(size_t) mid] <= gain)
            lo = mid;
        else
            hi = mid;
    }

    return (float) lo / 100.0f;
}

float faderLawInverse (float gain) { return faderPositionForGain (gain, 0, faderTableSize - 1); }

float gainToDecibels (float gain)
{
    // The negated comparison also catches NaN, which a plain test for gain <= 0 would let through.
    if (! (gain > 0.0f))
        return -100.0f;

    return juce::jmax (-100.0f, 20.0f * std::log10 (gain));
}

juce::String formatDecibels (float decibels, bool fixedPrecision)
{
    // Values that would round to zero lose their sign, so that no "-0.00dB" or "+0.00dB" appears.
    if (std::abs (decibels) < 0.005f)
        decibels = 0.0f;
    else if (! (decibels > -96.0f))
        return TouchPalette::minusInfinityDecibelText;

    const juce::String prefix (decibels > 0.0f ? "+" : "");
    // 12.34 becomes "+12.3dB", or "+12.34dB" with fixed precision.
    const auto* format = (fixedPrecision || std::abs (decibels) < 10.0f) ? "%.2fdB" : "%.1fdB";
    return prefix + juce::String (platform::formatString (format, (double) decibels));
}

float lawGain (int scaleType, float x)
{
    switch (scaleType)
    {
        case TouchSliderTypes::SquareLaw: return TouchPalette::gainAt6dB * x * x;
        case TouchSliderTypes::SquareLaw24dB: return TouchPalette::gainAt24dB * x * x * x * x;
        case TouchSliderTypes::SquareLawAttenuating: return x * x;
        case faderLaw: return faderLawGain (x);
        default: return x;
    }
}

juce::String scaleValueText (int scaleType, float x) { return formatDecibels (gainToDecibels (lawGain (scaleType, x)), false); }

double decibelsToValue (int scaleType, double typedDecibels)
{
    // Mirrors the floor of gainToDecibels: -100 dB and below count as a gain of 0.
    const auto gain = typedDecibels > -100.0 ? (float) std::pow (10.0, 0.05 * typedDecibels) : 0.0f;

    switch (scaleType)
    {
        case TouchSliderTypes::SquareLaw: return std::sqrt (gain / TouchPalette::gainAt6dB);
        case TouchSliderTypes::SquareLaw24dB: return std::pow (gain / TouchPalette::gainAt24dB, 0.25f);
        case TouchSliderTypes::SquareLawAttenuating: return std::sqrt (gain);
        case faderLaw: return faderLawInverse (gain);
        default: return gain;
    }
}

// Four decades over the slider: 1 gives 200 Hz, 0.75 gives 20 Hz and 0 gives 0.02 Hz.
float frequencyForValue (float x) { return 200.0f * std::pow (10.0f, 4.0f * (x - 1.0f)); }
} // namespace SliderScaleLaws
