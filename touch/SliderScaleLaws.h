#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The pure functions behind the touch sliders' level displays: slider value (0..1) to gain by
// one of the scale laws, gain to decibel text, typed decibels back to a slider value, and the
// fader law, a 101-point gain table. All arithmetic is single precision.
namespace TouchSliderTypes
{
enum ScaleTypes
{
    SquareLaw = 0,
    SquareLaw24dB = 1,
    SquareLawAttenuating = 2,
    Linear = 3,
    LinearDB = 4
};
} // namespace TouchSliderTypes

namespace SliderScaleLaws
{
// Scale kinds beyond the page-file scale types.
constexpr int faderLaw = 5;
constexpr int frequency = 6;
constexpr int plain = 7;

constexpr int faderTableSize = 101;

// The fader's gain table: entry i belongs to the slider value i / 100.
const std::array<float, faderTableSize>& faderTable();

// Gain of the fader at slider value x (linear in gain between table entries).
float faderLawGain (float x);

// Fader position of a gain, by bisection between table indices lo and hi; gains outside the
// table extrapolate from the first or last pair (callers clamp).
float faderPositionForGain (float gain, int lo, int hi);
float faderLawInverse (float gain);

// 20 log10 (g), not below -100; -100 for g <= 0.
float gainToDecibels (float gain);

juce::String formatDecibels (float decibels, bool fixedPrecision);

// Gain of scale laws 0, 1, 2, 4 and 5 at slider value x; x itself for the others.
float lawGain (int scaleType, float x);

// Decibel text of scale laws 0, 1, 2, 4 and 5; types 3, 6 and 7 are formatted by the slider.
juce::String scaleValueText (int scaleType, float x);

// Slider value for a typed decibel number; laws without an inverse give the gain itself.
double decibelsToValue (int scaleType, double typedDecibels);

// The frequency scale: 200 Hz times 10^(4 (x - 1)).
float frequencyForValue (float x);
} // namespace SliderScaleLaws
