#pragma once

#include "effects/KFX.h"

// Three small tone effects built from one-pole filters. All follow the common tail contract with
// a 0.5 s tail.

enum ShelfEqParameter
{
    shelfEqOutput = 0,
    shelfEqBass = 2,
    shelfEqTreble = 3,
};

// Bass and treble shelving with an output gain.
class KFX_ShelfEQ final : public KFX
{
public:
    KFX_ShelfEQ() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

    float getTrebleCoefficient() const noexcept { return trebleCoefficient; }
    float getTrebleGain() const noexcept { return trebleGain; }

private:
    float outputGain = 1.0f;
    float bassCoefficient = 0.0f, bassGain = 0.0f, trebleCoefficient = 0.0f, trebleGain = 0.0f;
    float bassState[2] = {}, trebleState[2] = {};
};

enum HiLoFilterParameter
{
    hiLoFilterOutput = 0,
    hiLoFilterLowCut = 2,
    hiLoFilterHighCut = 3,
    hiLoFilterSlope = 4,
};

// A first-order high-pass followed by a first-order low-pass, with an output gain.
class KFX_HiLoFilter final : public KFX
{
public:
    KFX_HiLoFilter() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

private:
    float outputGain = 1.0f;
    float lowCutTarget = 0.0f, lowCut = 0.0f, highCutTarget = 1.0f, highCut = 1.0f;
    float lowCutState[2] = {}, highCutState[2] = {};
};

enum EnhancerParameter
{
    enhancerHighDepth = 0,
    enhancerHighTune = 2,
    enhancerLowDepth = 3,
    enhancerLowTune = 4,
};

// Adds a tuned, resonant treble component and a low-passed bass component to the dry signal.
class KFX_Enhancer final : public KFX
{
public:
    KFX_Enhancer() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

private:
    float trebleDepth = 0.0f, tuneMix = 0.5f, frequency = 0.0f, damping = 1.0f;
    float bassDepth = 0.0f, bassCoefficient = 0.0f;
    float band[2] = {}, low[2] = {}, previous[2] = {};
    float bass1 = 0.0f, bass2 = 0.0f;
};
