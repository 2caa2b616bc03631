#pragma once

#include "effects/KFX.h"

#include <vector>

enum SpringReverbParameter
{
    springReverbPreDelay = 0,
    springReverbTime = 1,
    springReverbLowCut = 2,
    springReverbDiffusion = 3,
    springReverbWidth = 4,
    springReverbMix = 5,
};

// A spring tank: the input is pre-delayed, band-limited, decimated and convolved with a spring
// impulse (the chirp), given a tone control, diffused by four allpass stages and sent into a
// four-line feedback network; the chirp and two early taps of the network form the wet signal.
class KFX_SpringReverb final : public KFX
{
public:
    // Two second-order allpass branches (one followed by a first-order allpass) whose sum is a
    // steep low-pass; run in double precision with an alternating ±1e-10 against denormals.
    class AllpassPairLowpass
    {
    public:
        void setFrequency (double normalised) noexcept;
        void reset() noexcept;
        double process (double input) noexcept;

    private:
        double d = 0, k1 = 0, k2 = 0, k3 = 0, k4 = 0;
        double x1 = 0, x2 = 0, ya1 = 0, ya2 = 0, yb1 = 0, yb2 = 0, first1 = 0;
        double toggle = -1e-10;
    };

    static constexpr int ringSize = 1000;

    KFX_SpringReverb() noexcept;
    ~KFX_SpringReverb() override = default;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

    // The spring impulses for working rates of 44.1 and 48 kHz (taps as 16-bit values / 32768).
    static const float* kernel244() noexcept;
    static const float* kernel266() noexcept;

    int getDecimationFactor() const noexcept { return decimation; }
    int getKernelSize() const noexcept { return kernelSize; }
    float getWetGain() const noexcept { return wet; }
    float getDryGain() const noexcept { return dry; }
    float getWetTarget() const noexcept { return wetTarget; }
    int getPreDelay() const noexcept { return preDelay; }
    bool isPreDelayPending() const noexcept { return preDelayPending; }

private:
    struct Smoothed
    {
        float value = 0.0f, target = 0.0f;
    };

    std::vector<float> diffusion;
    int diffusionLength = 0, diffusionWrite = 0;
    std::vector<float> loops[4]; // B, C, D, E
    int loopLength = 0, loopWrite = 0;
    float loopSpan = 0.0f; // L
    int preDelay = 0;

    float tone = 0.0f;
    Smoothed toneCoefficient, toneGain;
    float loopLowpass = 0.0f;
    float yB = 0.0f, yC = 0.0f, yD = 0.0f, yE = 0.0f;
    Smoothed feedback, allpass1, allpass2, width;
    float dry = 1.0f, dryTarget = 1.0f, wet = 0.0f, wetTarget = 0.0f;

    // Each decimated sample is stored twice, ringSize apart, so that a convolution reads its
    // window straight from the ring however it wraps.
    float ring[2 * ringSize] = {};
    int ringIndex = 1;
    float held = 0.0f;
    const float* kernel = nullptr;
    int kernelSize = 244;
    int decimationCounter = 1, decimation = 3;

    bool preDelayPending = false;
    int muteCountdown = 0;

    AllpassPairLowpass antiAlias, reconstruction;
};
