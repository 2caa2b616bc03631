#pragma once

#include "effects/KFX.h"

#include <memory>
#include <vector>

// The front end the hall and plate reverbs share: a pre-delay in an input buffer of 0.4 s (the
// mono sum), a one-pole high cut on a fifth of the delayed signal and a one-pole low cut.
struct PreDelayFrontEnd
{
    std::vector<float> input;
    int inputLength = 0, wI = 0;
    int preDelay = 0;
    float highCut = 0, lowCut = 0;
    float a = 0, e = 0;

    void prepare (int c);
};

enum HallReverbParameter
{
    hallReverbMix = 0,
    hallReverbTime = 2,
    hallReverbPreDelay = 3,
    hallReverbHfDamp = 4,
    hallReverbLowEq = 5,
    hallReverbHighEq = 6,
};

// Factory index 1: pre-delay, four allpass diffusers and six parallel damped combs with
// negative feedback.
class KFX_HallRev final : public KFX
{
public:
    KFX_HallRev() noexcept;
    ~KFX_HallRev() override = default;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

    float getCombFeedback() const noexcept { return combFeedback; }
    int getPreDelay() const noexcept { return front.preDelay; }
    int getInputLength() const noexcept { return front.inputLength; }
    float getMix() const noexcept { return mix; }
    // The six comb lengths as the next block sets them up.
    void getLineLengths (int out[6]) const noexcept;

private:
    PreDelayFrontEnd front;
    std::vector<float> diffuser;
    std::vector<float> lines[6];
    int c = 0, wD = 0;
    float G = 0.0f;
    float combFeedback = -0.78f, mix = 0.5f, damping = 0.0f;
    float s[6] = {};
    bool ready = false;
};

enum PlateReverbParameter
{
    plateReverbMix = 0,
    plateReverbTime = 2,
    plateReverbPreDelay = 3,
    plateReverbHfDamp = 4,
    plateReverbLowEq = 5,
    plateReverbHighEq = 6,
};

// Factory index 2: the hall's front end with six diffusers and a four-line cross-coupled network.
// Its diffuser chain spans about 0.117 s, so it has a buffer of its own sized to that span.
class KFX_PlateRev final : public KFX
{
public:
    KFX_PlateRev() noexcept;
    ~KFX_PlateRev() override = default;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

    float getFeedback() const noexcept { return feedback; }
    int getDiffuserSpan() const noexcept;
    int getDiffuserLength() const noexcept { return diffuserLength; }

private:
    PreDelayFrontEnd front;
    std::vector<float> diffuser;
    std::vector<float> lines[4];
    int c = 0, diffuserLength = 0, wP = 0, wD = 0;
    float G = 0.0f;
    float feedback = 0.5975f, mix = 0.5f;
    float damping = 0.0f; // kept for the "HF Damp" position; the plate's lines are undamped
    float y[4] = {};
};

enum ChorusAndReverbParameter
{
    chorusAndReverbMix = 0,
    chorusAndReverbSync = 1,
    chorusAndReverbRate = 2,
    chorusAndReverbDepth = 3,
    chorusAndReverbBalance = 4,
    chorusAndReverbReverbTime = 5,
    chorusAndReverbPreDelay = 6,
    chorusAndReverbDamping = 7,
    chorusAndReverbLowCut = 8,
    chorusAndReverbHighCut = 9,
};

// Factory index 19: a stereo modulated-delay chorus followed by a hall reverb that it owns.
class KFX_ChoRev final : public KFX
{
public:
    KFX_ChoRev();
    ~KFX_ChoRev() override = default;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

    float getChorusAmount() const noexcept { return amount; }
    float getReverbMix() const noexcept { return reverb->getParameter (0); }
    float getLeftIncrement() const noexcept { return incL; }
    float getRightIncrement() const noexcept { return incR; }
    float getDepth() const noexcept { return depth; }
    const KFX_HallRev& getReverb() const noexcept { return *reverb; }

private:
    void setRate (float v) noexcept;
    void setMixes() noexcept;

    std::unique_ptr<KFX_HallRev> reverb;
    std::vector<float> buffer;
    int N = 0, write = 0;
    int readL = 0, readR = 0;
    float fracL = 0, fracR = 0, incL = 0, incR = 0;
    float base = 0, phase = 0, phaseStep = 0, rate = 1, depth = 0, amount = 0;
    int countdown = 1;
};
