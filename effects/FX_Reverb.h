#pragma once

#include "effects/KFX.h"

#include <vector>

// The shared skeleton of the plain reverb and VoRuda: a band-limiting input filter, allpass
// diffusers in one circular buffer (half a second) and four cross-coupled feedback lines (0.2 s
// each) whose outputs form the stereo wet signal.
struct FourLineReverbCore
{
    std::vector<float> diffuser;
    std::vector<float> lines[4];
    int diffuserLength = 0, lineLength = 0;
    int wA = 0, wB = 0;
    float a1 = 0, b1 = 0, a2 = 0, b2 = 0; // input filter
    float y[4] = {};
    float m0 = 0, o0 = 0;
    float feedback = 0.16f, mix = 0.5f;
    float lowCut = 0, highCut = 0;

    void prepare (float rate);
    void setBaseLengths (float rate) noexcept;
    bool ready() const noexcept { return ! lines[3].empty(); }

    // The two-stage band limit on x = inL + inR + 1e-8.
    float filter (float x) noexcept
    {
        a1 += highCut * (x - a1);
        const float h1 = a1 - b1;
        b1 += lowCut * (a1 - b1);
        a2 += highCut * (h1 - a2);
        const float d = a2 - b2;
        b2 += lowCut * (a2 - b2);
        return d;
    }
};

enum ReverbParameter
{
    reverbMix = 0,
    reverbTime = 2,
    reverbLowEq = 3,
    reverbHighEq = 4,
};

// The plain reverb and VoRuda around their core: kinds and texts, Mix (0) and Time (2), the rate,
// and the core's base lengths set again after every position.
class FourLineReverb : public KFX
{
public:
    void setSampleRate (float rate) override;
    void setParameter (int index, float value) override;

    float getFeedback() const noexcept { return core.feedback; }

protected:
    explicit FourLineReverb (const Names& effectNames) noexcept;

    // The positions past Mix and Time, with u = value limited to 0..1.
    virtual void setOwnParameter (int index, float u) noexcept = 0;
    // What a new rate clears besides the core.
    virtual void clearState() noexcept {}

    FourLineReverbCore core;
};

// Factory index 0: the plain four-line reverb.
class KFX_Reverb final : public FourLineReverb
{
public:
    KFX_Reverb() noexcept;
    ~KFX_Reverb() override = default;

    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;

    float getM0() const noexcept { return core.m0; }
    float getO0() const noexcept { return core.o0; }

private:
    void setOwnParameter (int index, float u) noexcept override;
};

enum VoRudaParameter
{
    voRudaMix = 0,
    voRudaTime = 2,
    voRudaPreDelay = 3,
    voRudaHfDamp = 4,
    voRudaLowEq = 5,
    voRudaHighEq = 6,
    voRudaErLength = 7,
    voRudaDiffusion = 8,
    voRudaSize = 9,
};

// Factory index 9: the four-line reverb with pre-delay, diffusion, size, an allpass inside each
// line with an early-reflection split, and damping in two lines.
class KFX_VoRuda final : public FourLineReverb
{
public:
    KFX_VoRuda() noexcept;
    ~KFX_VoRuda() override = default;

    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;

    // Frames from the diffuser's write position to its last stage's read position, as the next
    // block sets them up.
    int getDiffuserSpan() const noexcept;

private:
    void setOwnParameter (int index, float u) noexcept override;
    void clearState() noexcept override { e1 = e2 = 0.0f; }

    float damping = 0.0f;
    float e1 = 0.0f, e2 = 0.0f;
};
