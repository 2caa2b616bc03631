#pragma once

#include "effects/KFX.h"

// Phasers: chains of first-order allpass stages whose common coefficient sweeps under a slow
// parabolic oscillator (cycle 2, updated every 32 frames, the coefficient gliding in between).

namespace fx
{
// y = k·x + s, then s = x − k·y.
struct AllpassStage
{
    float state = 0.0f;

    float process (float x, float k) noexcept
    {
        const float y = k * x + state;
        state = x - k * y;
        return y;
    }
};

// What the phaser and the bi-phaser share: their parameters and the sweep of the coefficients of
// both channels, the right one offset by the "Stereo" phase.
struct PhaserSweep
{
    static constexpr int updateInterval = 32;

    int countdown = 1;
    float phase = 0.0f, phaseStep = 0.0f, depth = 0.0f, feedback = 0.0f, centre = 0.0f, rightOffset = 1.0f;
    float wet = 0.0f, dry = 1.0f;
    float coefficientLeft = 0.0f, coefficientRight = 0.0f, stepLeft = 0.0f, stepRight = 0.0f;
    float lastLeft = 0.0f, lastRight = 0.0f;

    void restart() noexcept;
    void set (int index, float value, float sampleRate) noexcept;
    // Once per update: moves the sweep and sets the per-frame coefficient steps.
    void update() noexcept;

    // Once per frame, before the stages: the update when it is due, then the coefficients' glide.
    void step() noexcept
    {
        if (--countdown <= 0)
        {
            update();
            countdown = updateInterval;
        }
        coefficientLeft += stepLeft;
        coefficientRight += stepRight;
    }
};

// The Phaser and the Bi-Phaser: one sweep moves stages allpass stages per channel; they differ
// only in how process chains the stages.
template <int stages>
class SweptPhaser : public KFX
{
public:
    explicit SweptPhaser (const Names& effectNames) noexcept;

    void setSampleRate (float rate) override;
    void setParameter (int index, float value) override;

    const PhaserSweep& getSweep() const noexcept { return sweep; }

protected:
    PhaserSweep sweep;
    AllpassStage left[stages], right[stages];
};
} // namespace fx

enum PhaserParameter
{
    phaserMix = 0,
    phaserSync = 1,
    phaserRate = 2,
    phaserDepth = 3,
    phaserFeedback = 4,
    phaserStereo = 5,
    phaserCentre = 6,
};

class KFX_Phaser final : public fx::SweptPhaser<4>
{
public:
    KFX_Phaser() noexcept;

    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
};

enum BiPhaserParameter
{
    biPhaserMix = 0,
    biPhaserSync = 1,
    biPhaserRate = 2,
    biPhaserDepth = 3,
    biPhaserFeedback = 4,
    biPhaserStereo = 5,
    biPhaserCentre = 6,
};

// The phaser's chain, then four more stages on the already mixed signal of each channel.
class KFX_BiPhaser final : public fx::SweptPhaser<8>
{
public:
    KFX_BiPhaser() noexcept;

    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
};

enum DeepPhaserParameter
{
    deepPhaserMix = 0,
    deepPhaserSync = 1,
    deepPhaserRate = 2,
    deepPhaserDepth = 3,
    deepPhaserFeedback = 4,
    deepPhaserCentre = 5,
    deepPhaserEnvMod = 6,
    deepPhaserEnvRate = 7,
};

// The mono sum through twelve stages with negative feedback; an envelope of the input can push the
// sweep; the outputs differ only in their last stage.
class KFX_DeepPhaser final : public KFX
{
public:
    static constexpr int updateInterval = 32;

    KFX_DeepPhaser() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

    float getWet() const noexcept { return wet; }
    float getDry() const noexcept { return dry; }
    float getFeedback() const noexcept { return feedback; }
    float getCentre() const noexcept { return centre; }
    float getEnvelopeAmount() const noexcept { return envelopeAmount; }
    float getLeftCoefficient() const noexcept { return coefficientLeft; }

private:
    int countdown = 1;
    float rate = 1.0f, phase = 0.0f, phaseStep = 0.0f, depth = 0.0f, feedback = 0.0f, centre = 0.0f;
    float envelopeAmount = 0.0f, envelopeCoefficient = 0.0f, envelopeSum = 0.0f, envelope = 0.0f, upperLimit = 0.0f;
    float wet = 0.0f, dry = 1.0f;
    float coefficientLeft = 0.0f, coefficientRight = 0.0f, stepLeft = 0.0f, stepRight = 0.0f, last = 0.0f;
    fx::AllpassStage stages[12], rightStage;
};
