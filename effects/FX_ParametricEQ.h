#pragma once

#include "effects/FX_DSPHelpers.h"
#include "effects/KFX.h"

enum ParametricEqParameter
{
    parametricEqOutput = 0,
    parametricEqGain1 = 2,
    parametricEqFrequency1 = 3,
    parametricEqWidth1 = 4,
    parametricEqGain2 = 5,
    parametricEqFrequency2 = 6,
    parametricEqWidth2 = 7,
    parametricEqShelfLow = 8,
    parametricEqShelfHigh = 9,
};

// Two peaking bands (state-variable sections tuned through a small correction table), an output
// gain, and fixed low (100 Hz) and high (6 kHz) shelves whose coefficients glide. Band and shelf
// coefficients are rebuilt on the audio thread at the next block after a change.
class KFX_ParaEQ final : public KFX
{
public:
    KFX_ParaEQ() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;
    void getParameterText (int index, char* out, float value) override;

    struct BandCoefficients
    {
        float mix, frequency, width;
    };
    // The targets of band 0 or 1 as last rebuilt.
    BandCoefficients getBandTargets (int band) const noexcept;
    int getRebuildCount() const noexcept { return rebuilds; }
    const fx::GlidingBiquad& getShelf (bool high, int channel) const noexcept { return shelves[high ? 1 : 0][channel]; }

private:
    void rebuild() noexcept;
    void designShelves (bool resetFilters) noexcept;

    struct Band
    {
        float gain = 1.0f, frequency = 31.0f, width = 0.0f;
        float mixTarget = 0.0f, mix = 0.0f;
        float frequencyTarget = 0.0f, frequencyCoefficient = 0.0f;
        float widthTarget = 0.0f, widthCoefficient = 0.0f;
        float s[2] = {}, l[2] = {}, p[2] = {};
    };

    Band bands[2];
    float outputGain = 1.0f, lowShelfGain = 1.0f, highShelfGain = 1.0f;
    int changeCounter = 0, builtCounter = 0, rebuilds = 0;
    fx::GlidingBiquad shelves[2][2]; // [low, high][left, right]
};
