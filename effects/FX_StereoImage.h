#pragma once

#include "effects/KFX.h"

#include <vector>

// Effects on the level and the stereo image of the signal.

enum PanTremoloParameter
{
    panTremoloMix = 0,
    panTremoloSync = 1,
    panTremoloRate = 2,
    panTremoloPhase = 3,
    panTremoloShape = 4,
};

// Each channel's level follows a triangle oscillator bent into a trapezoid; the right channel runs
// at an adjustable phase offset, so the same effect is a tremolo (offset 0) or an auto-pan (half a
// cycle). The curve is evaluated once per 256 frames and the gains glide linearly in between.
class KFX_PanTrem final : public KFX
{
public:
    static constexpr int updateInterval = 256;

    KFX_PanTrem() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

    // The level curve before the mix, for a folded phase 0..2: the triangle scaled and clipped by the shape.
    float levelAt (float phase) const noexcept;
    float getShape() const noexcept { return shape; }
    float getRate() const noexcept { return rate; }
    float getPhaseStep() const noexcept { return phaseStep; }
    float getRightOffset() const noexcept { return rightOffset; }

private:
    int countdown = 1;
    float phase = 0.0f, phaseStep = 0.0f, rate = 1.0f, rightOffset = 1.0f, shape = -1.5f, mix = 0.5f;
    float gainLeft = 0.0f, stepLeft = 0.0f, gainRight = 0.0f, stepRight = 0.0f;
};

enum StereoWiderParameter
{
    stereoWiderOutput = 0,
    stereoWiderDelay = 2,
    stereoWiderWidth = 3,
    stereoWiderLow = 4,
    stereoWiderMid = 5,
    stereoWiderHigh = 6,
    stereoWiderMode = 7,
};

// A short delay of the side (or the sum) of the channels, split into three bands with their own
// weights, added to one channel and subtracted from the other; modes "Adjust", "Swap" (the side
// negated), "Comb" (the sum delayed) and "Haas" (sum left, delayed bands right).
class KFX_Stereo final : public KFX
{
public:
    KFX_Stereo() noexcept;
    ~KFX_Stereo() override = default;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;
    void getParameterText (int index, char* out, float value) override;

    int getLineLength() const noexcept { return lineLength; }
    int getDelayFrames() const noexcept { return delayFrames; }
    int getMode() const noexcept { return mode; }
    float getOutputGain() const noexcept { return outputGain; }

private:
    std::vector<float> line;
    int lineLength = 0;
    int writePosition = 0;
    int delayFrames = 0;
    int mode = 0;
    float outputGain = 1.0f, width = 2.0f;
    float lowWeight = 0.0f, midWeight = 0.0f, highWeight = 0.0f;
    float lowCoefficient = 0.0f, highCoefficient = 0.0f;
    float lowpass1 = 0.0f, lowpass2 = 0.0f;
};

enum StereoEnhancerParameter
{
    stereoEnhancerWidth = 0,
    stereoEnhancerStage1 = 2,
    stereoEnhancerStage2 = 3,
    stereoEnhancerStage3 = 4,
    stereoEnhancerStages = 5,
    stereoEnhancerPanTrim = 6,
};

// Left and right pass chains of one to three first-order allpass stages whose corner frequencies
// differ by an adjustable ratio, then a level trim between the channels. There is no dry path.
class KFX_StereoEnh final : public KFX
{
public:
    static constexpr int maxStages = 3;

    KFX_StereoEnh() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

    int getStages() const noexcept { return stages; }
    float getTrim() const noexcept { return trim; }
    float getCoefficient (int channel, int stage) const noexcept { return coefficients[channel][stage]; }

private:
    void computeCoefficients() noexcept;

    int stages = 1;
    float trim = 0.35f;
    float coefficients[2][maxStages] = {};
    float previousIn[2][maxStages] = {};
    float previousOut[2][maxStages] = {};
};

enum StereoWidthParameter
{
    stereoWidthAmount = 0,
};

// A width control from mono (0) to unchanged (1).
class KFX_StereoAdj final : public KFX
{
public:
    KFX_StereoAdj() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;
    void getParameterText (int index, char* out, float value) override;

private:
    float width = 0.5f;
};
