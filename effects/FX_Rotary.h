#pragma once

#include "effects/KFX.h"

#include <vector>

namespace fx
{
// What both rotary speakers share: the played pitch they may follow, the output where they publish
// the horn's position once per block, and the horn's and drum's rotation, each a phase, a speed, the
// target speed it accelerates towards and the acceleration.
class RotorEffect : public KFX
{
public:
    RotorEffect (const Names& effectNames, const TextTable& effectTexts) noexcept;

    void setModulationSource (const float* source) override;
    void setRotorPositionOutput (float* position) override;

    float getHornPhase() const noexcept { return hornPhase; }
    float getDrumPhase() const noexcept { return drumPhase; }
    float getHornTarget() const noexcept { return hornTarget; }
    float getDrumTarget() const noexcept { return drumTarget; }

protected:
    const float* pitch = nullptr;
    float* rotorOut = nullptr;
    float hornPhase = 0, hornSpeed = 0, hornTarget = 0, hornAcc = 0;
    float drumPhase = 0, drumSpeed = 0, drumTarget = 0, drumAcc = 0;
};
} // namespace fx

enum RotarySpeakerParameter
{
    rotarySpeakerMix = 0,
    rotarySpeakerSnap = 1,
    rotarySpeakerRate = 2,
    rotarySpeakerDirt = 3,
    rotarySpeakerLowHigh = 4,
    rotarySpeakerWidth = 5,
    rotarySpeakerHighSpeed = 6,
    rotarySpeakerLowSpeed = 7,
    rotarySpeakerHighAcceleration = 8,
    rotarySpeakerLowAcceleration = 9,
    rotarySpeakerTone = 10,
};

// Factory index 55: a rotating horn and drum. The mono sum is split by a crossover; the high
// part passes a short Doppler delay, a dirt clipper and a tone filter and then two five-stage
// allpass chains swept by the horn (one per side); the drum modulates the low part's level.
// The horn's position is published once per block where the engine asks for it.
class KFX_Rotary final : public fx::RotorEffect
{
public:
    KFX_Rotary() noexcept;
    ~KFX_Rotary() override = default;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

    float getHornSpeed() const noexcept { return hornSpeed; }
    float getDopplerDelay() const noexcept { return dopplerDelay; }
    int getBufferLength() const noexcept { return M; }
    float getWetGain() const noexcept { return (0.7f - 0.3f * dirt) * mixGain; }
    float getDryGain() const noexcept { return 1.0f - 2.0f * mixGain * mixGain; }

private:
    void computeTargets() noexcept;
    void controlStep() noexcept;

    std::vector<float> buffer;
    int M = 0, write = 0, read = 0;
    float fraction = 0.0f, dopplerDelay = 0.0f;
    float ampL = 0.7f, ampR = 0.7f;
    float u = 0, p = 0, t = 0, q = 0;
    float zL[5] = {}, zR[5] = {};
    float kL = 0, kR = 0, stepL = 0, stepR = 0;
    float sweepScale = 0, sweepOffset = 0, dopplerDepth = 0;
    float mixGain = 0.25f, dirt = 0.5f, crossover = 0, width = 0, tone = 0;
    float hornScale = 1, drumScale = 1;
    int mode = 1;
    int snap = 2, countdown = 1;
};

enum RotarySpeaker2Parameter
{
    rotarySpeaker2Mix = 0,
    rotarySpeaker2Snap = 1,
    rotarySpeaker2Rate = 2,
    rotarySpeaker2Drive = 3,
    rotarySpeaker2LowHighMix = 4,
    rotarySpeaker2Width = 5,
    rotarySpeaker2FrequencyMod = 6,
    rotarySpeaker2FastSpeed = 7,
    rotarySpeaker2SlowSpeed = 8,
    rotarySpeaker2Crossover = 9,
    rotarySpeaker2HornResonance = 10,
    rotarySpeaker2Boost = 11,
};

// Factory index 56: a soft-clipped, filtered mono sum split by a crossover; the drum shapes the
// low part with two level envelopes a third of a turn apart, the horn reads a short delay with
// two taps whose delay and level follow a 16-point horn-shape table as it turns. Horn and drum
// park at resting positions when stopped. The horn's position is published once per block.
class KFX_Rotary2 final : public fx::RotorEffect
{
public:
    static constexpr int tableSize = 16;

    KFX_Rotary2() noexcept;
    ~KFX_Rotary2() override = default;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

    float getWidthFactor() const noexcept { return width; }
    float getSmoothedDepth() const noexcept { return smoothedDepth; }
    float getDopplerDepth() const noexcept { return dopplerDepth; }

private:
    void computeTargets() noexcept;
    void controlStep() noexcept;

    std::vector<float> buffer;
    int M = 0, write = 0;
    int readL = 0, readR = 0;
    float fracL = 0, fracR = 0, incL = 0, incR = 0;
    float ampL = 0, ampR = 0, ampStepL = 0, ampStepR = 0;
    float drumTargetL = 0, drumTargetR = 0, dL = 0, dR = 0;
    float dry = 0.5f, dryTarget = 0.5f;
    float baseDelay = 0, dopplerDepth = 0, smoothedDepth = 0;
    float driveGain = 4, driveMix = 0.75f, driveLowpass = 0, e = 0;
    float n = 0, qIn = 0, inputCoefficient = 0, W = 0, bassCoefficient = 0;
    float u = 0, p = 0, r = 0, tH = 0;
    float mix = 0.5f, balance = 0.5f, width = 0.175f, boost = 0, hornDamping = 0.6f, crossover = 0;
    float levelL = 0, hornGain = 0; // l and m of the current block
    int snap = 2, countdown = 1;
};
