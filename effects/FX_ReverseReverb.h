#pragma once

#include "effects/KFX.h"

#include <vector>

enum ReverseReverbParameter
{
    reverseReverbMix = 0,
    reverseReverbSync = 1,
    reverseReverbTime = 2,
    reverseReverbDiffusion = 3,
    reverseReverbWetMix = 4,
    reverseReverbDryMix = 5,
};

// Factory index 4: the dry signal is delayed by a length L (free or tempo-synced) while a
// diffused reverb of the input builds up before it arrives.
class KFX_ReverseVerb final : public KFX
{
public:
    KFX_ReverseVerb() noexcept;
    ~KFX_ReverseVerb() override = default;

    void setSampleRate (float rate) override;
    void setTempo (float bpm, float beatsPerSample) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;
    void getParameterText (int index, char* out, float value) override;
    float parseParameterText (int index, const char* text) override;

    float getTargetLength() const noexcept { return length; }
    float getCurrentLength() const noexcept { return currentLength; }
    float getWetTarget() const noexcept { return wetTarget; }
    float getSamplesPerBeat() const noexcept { return samplesPerBeat; }
    int getBufferLength() const noexcept { return S; }

private:
    void computeLength() noexcept;

    std::vector<float> stereo, mono;
    int S = 0, w = 0;
    float length = 0.0f, currentLength = 0.0f;
    float diffusion = 0.275f;
    float dryGain = 0.75f, wetTarget = 1e-8f, delayedDryGain = 0.0f, wetCurrent = 0.0f;
    float samplesPerBeat = 22050.0f; // 120 bpm at 44.1 kHz until the engine says otherwise
    int changeCounter = 1;
};

enum NonLinearReverbParameter
{
    nonLinearReverbMix = 0,
    nonLinearReverbTime = 2,
    nonLinearReverbLowEq = 3,
    nonLinearReverbHighEq = 4,
};

// Factory index 5: a gated reverb. After a band limit and four allpass diffusers, four comb
// accumulators give flat trains of equally spaced echoes that stop after a fixed window.
class KFX_NonLinRev final : public KFX
{
public:
    KFX_NonLinRev() noexcept;
    ~KFX_NonLinRev() override = default;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

    int getUnit() const noexcept { return unit; }
    // V and Q of the comb window 2520·V and spacings 280·Q, 315·Q, 360·Q and 504·Q.
    int getWindowUnit() const noexcept;
    int getSpacingUnit() const noexcept;
    // The diffused signal and the four comb taps (t2 to t5) of the last frame processed.
    float getLastDiffused() const noexcept { return lastR; }
    float getLastCombTap (int comb) const noexcept { return lastTaps[comb]; }

private:
    void prepare (float rate);

    std::vector<float> diffuser;
    std::vector<float> combs[5];
    int NA = 0, NB = 0, wA = 0, wB = 0;
    float a = 0, e = 0;
    int unit = 1;
    float diffuserBase = 0.0f;
    float wet = 0.05f, dry = 0.75f, lowCut = 0, highCut = 0;
    bool resetPending = false;
    float lastR = 0.0f, lastTaps[4] = {};
};
