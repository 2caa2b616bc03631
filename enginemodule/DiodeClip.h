#pragma once

#include "enginemodule/DSP.h"
#include "enginemodule/SampleBuffer.h"
#include "enginemodule/SmoothedBiquad.h"
#include "enginemodule/StateVariableFilterBank.h"

namespace Zel::Y7M
{
// The clipper's own parameter types.
namespace DiodeClipTypes
{
extern const kzParameterTypeFloat inputHighPass;  // 200..800 Hz
extern const kzParameterTypeFloat outputHighPass; // 1000..4000 Hz
extern const kzParameterTypeFloat outputLowPass;  // 1000..12000 Hz
extern const kzParameterTypedB level;             // -100..12 dB
extern const kzParameterTypeSquared quantiseLsb;  // 0.001..0.5 "lsb": only its value at 0.5 is used
} // namespace DiodeClipTypes

extern const ParameterInfo diodeClipParameters[8];

// Stereo diode-style distortion: the high-passed input's envelope is rendered as a square wave
// whose polarity follows a low-frequency-weighted error signal, optionally at twice the sample rate
// through a state-variable low-pass so the edges alias less, then band-limited, levelled and mixed
// with the dry input.
class DiodeClip : public Y7Effect
{
public:
    enum Parameter
    {
        inputHighPassParameter = 0,
        envelopeRateParameter,
        outputHighPassParameter,
        outputLowPassParameter,
        wideParameter,
        soloParameter,
        oversamplingParameter,
        levelParameter,
        numParameters
    };

    DiodeClip (uint64_t id, ProcessingContext* context);
    ~DiodeClip() override = default;

    // Prepares for the context's rate and block size; call before the first process.
    bool setContext (ProcessingContext* newContext) override;
    void setParameter (int32_t index, float value) override;
    // Channels 0 and 1, numSamples from offset. Calls longer than the prepared block are split.
    void process (float** inputs, float** outputs, int32_t numSamples, uint32_t* flags, int32_t offset) override;

    // Prepared state, for inspection.
    int32_t getRatePeriod() const noexcept { return ratePeriod; }
    float getMaxHoldRate() const noexcept { return maxHoldRate; }
    float getHoldRate() const noexcept { return holdRate; }
    float getGainTarget() const noexcept { return gainTarget; }
    float getEnvelopeCoefficient() const noexcept { return envelopeCoefficient; }
    const StateVariableFilterBank& getOversampler() const noexcept { return oversampler; }
    const SmoothedBiquad& getInputHighPass1() const noexcept { return inputHighPass1; }
    const SmoothedBiquad& getInputHighPass2() const noexcept { return inputHighPass2; }
    const SmoothedBiquad& getOutputHighPass() const noexcept { return outputHighPass; }
    const SmoothedBiquad& getOutputLowPass() const noexcept { return outputLowPass; }

private:
    void processChunk (float** inputs, float** outputs, int32_t numSamples, int32_t offset) noexcept;
    void applyParameter (int32_t index, float value) noexcept;

    SampleBuffer bufferLeft, bufferRight;
    SmoothedBiquad inputHighPass1, inputHighPass2;
    SmoothedBiquad outputHighPass, outputLowPass;
    StateVariableFilterBank oversampler;
    int32_t bufferLength = 0;

    float envelopeLeft = 1e-8f, envelopeRight = 1e-8f;
    float gainTarget = 0.0f;
    float gain = 0.0f;
    float envelopeCoefficient = 0.0f;
    bool wide = false;
    bool oversampling = true;
    float dryGain = 1.0f;
    float previousErrorLeft = 0.0f, previousErrorRight = 0.0f;
    int32_t rateCountdown = 1;
    int32_t ratePeriod = 1;
    float quantiseOffset = 0.0f;
    float quantiseScale = 1.0f;
    float quantiseStep = 1.0f;
    float holdPhase = 0.5f;
    float logRate = 0.0f;
    float holdRate = 1.0f;
    float maxHoldRate = 1.0f;
    float heldLeft = 0.0f, heldRight = 0.0f;
    float trackLeft = 0.0f, trackRight = 0.0f;
    float trackCoefficient = 0.0f;
};
} // namespace Zel::Y7M
