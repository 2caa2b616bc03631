#pragma once

#include "effects/FX_DSPHelpers.h"
#include "effects/KFX.h"

#include <vector>

enum TimbreParameter
{
    timbreModel = 2,
    timbreDepth = 3,
    timbreVinylDistortion = 4,
    timbreVinylNoise = 5,
    timbreFlutter = 6,
    timbreMonofy = 7,
    timbreSizzleProfile = 8,
    timbreSizzleVolume = 9,
};

// Colours a stereo signal like a playback device: one of 32 device models (an eight-stage filter
// set with an output gain, scaled by a depth), a vinyl section (record noise, crackle and an
// even-harmonic saturation), a flutter section (a short step-modulated delay) and a Monofy control.
// Model changes fade to the dry signal and back so the filter switch is inaudible; depth changes
// glide the coefficients.
class KFX_Timbre final : public KFX
{
public:
    static constexpr int numModels = 32;
    static constexpr int workFrames = 4096; // longer blocks are processed in slices of this size

    KFX_Timbre() noexcept;
    ~KFX_Timbre() override = default;

    void setSampleRate (float rate) override;
    void setModulationSource (const float*) override {}
    void setTempo (float, float) override {}
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;
    bool isParameterUsed (int index) override;

    static const char* modelName (int model) noexcept;

    // Read-outs for tests and the editor.
    int getLoadedModel() const noexcept { return loadedModel; }
    float getFadeAmount() const noexcept { return fade; }
    bool isStageActive (int stage) const noexcept { return stage >= 0 && stage < numStages && active[stage]; }
    const fx::GlidingBiquad& getStageFilter (int stage, int channel) const noexcept { return filters[stage][channel]; }
    float getOutputGainTarget() const noexcept { return gainTarget; }

    enum Stage
    {
        hp1,
        hp2,
        s1,
        s2,
        s3,
        s4,
        lp1,
        lp2,
        numStages,
        vinylLowPass = numStages
    };

private:
    void loadModel (bool resetFilters) noexcept;
    float saturate (float x) noexcept;
    void runVinyl (float& left, float& right, bool quiet) noexcept;
    void runFlutter (float& left, float& right) noexcept;
    void processSlice (float* samples, int frames) noexcept;

    fx::GlidingBiquad filters[numStages + 1][2];
    bool active[numStages] = {};

    int loadedModel = -1;
    float loadedDepth = 0.5f;
    int requestedModel = 16;
    float requestedDepth = 0.5f;

    float fade = 0.0f, fadeStep = 0.0f;

    float satTarget = 0.0f, satCurrent = 0.0f;
    float gainTarget = 1.0f, gainCurrent = 1.0f;
    float widthTarget = 1.0f, widthCurrent = 1.0f;

    // Saturator, shared by both channels (its state runs on from left to right each frame).
    float satPrevious = 0.0f, satBand = 0.0f, satLow = 0.0f, satCoefficient = 0.0f;

    // Record noise and crackle.
    float noiseAmount = 0.0f, envelope = 0.0f, envelopeDecay = 1.0f;
    int holdCounter = 0, holdLength = 0;
    float crackleLevel = 0.0f, walk = 0.0f, walkDecay = 0.0f;
    int eventTimer = 0, burstLength = -1;
    float burst = 0.0f;
    float noiseBand = 0.0f, noiseLow = 0.0f, noiseCoefficient = 0.0f;
    int crackleCountdown = 0;
    float crackleCoefficient = 0.0f, crackleBase = 0.0f;
    float crackleBand[2] = {}, crackleLow[2] = {};

    // Flutter.
    float flutterDepth = 0.0f;
    std::vector<float> flutterLine[2];
    int flutterLength = 0;
    int writeIndex = 1, readIndex1 = 1, readIndex2 = 1;
    float phase = 0.0f, rate = 0.0f, baseRate = 0.0f;
    int step = 1;

    std::vector<float> work[2];
};
