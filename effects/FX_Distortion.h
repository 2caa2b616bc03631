/*
 * Declares five KFX effects, plus the SlowRamp glide that three of them hold. Each effect
 * overrides setSampleRate, process and setParameter, and keeps its settings and running state in
 * members, so values such as tone, dc and held carry over from block to block and one object
 * serves one audio stream. KFX_Distort, KFX_Overdrive and KFX_TubeDrive glide some or all of their
 * levels with SlowRamp, whereas KFX_Degrade and KFX_Waveshaper hold plain floats. A ramp needs
 * begin() with the block length first, then next() once per frame.
 */
#pragma once

#include "effects/KFX.h"

#include <cstdint>

// Waveshaping effects: each a dry/wet mix around a memoryless shaper with a few one-pole
// filters. All count a 0.1 s tail and clear the silence flag while it runs.

namespace fx
{
// The slow per-block glide of the distortions: no snapping, 0.0008 of the distance per frame for
// blocks up to 1250 frames, the whole distance over longer ones.
struct SlowRamp
{
    // Writing target alone starts a glide at the next begin(); current is the point reached so
    // far.
    float current = 0.0f, target = 0.0f, step = 0.0f;

    // Call once before a block's loop, since step is fixed from the distance left at that moment.
    // With 125-frame blocks each one covers a tenth of the remainder: from 0 towards 1 the ramp
    // reaches 0.1, then 0.19. A block of 0 frames takes the short-block branch, so frames is never
    // a zero divisor.
    void begin (int frames) noexcept
    {
        if (current != target)
            step = frames <= 1250 ? (target - current) * 0.0008f : (target - current) / (float) frames;
        else
            step = 0.0f;
    }
    // Steps first, then returns, so the last frame of a block of 1250 or more lands on the target,
    // up to rounding. Extra calls in such a block would run past it.
    float next() noexcept { return current += step; }
    // Clearing step matters too: a leftover step would carry the following next() off the target.
    void snap() noexcept
    {
        current = target;
        step = 0.0f;
    }
};
} // namespace fx

enum DistortionParameter
{
    distortionMix = 0,
    distortionDrive = 2,
    distortionBias = 3,
    distortionOutput = 4,
    distortionTone = 5,
};

class KFX_Distort final : public KFX
{
public:
    KFX_Distort() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

    float getToneCoefficient() const noexcept { return toneCoefficient; }

private:
    // The flag is a template argument, so a run-time value such as highMode cannot be passed
    // directly; the caller has to branch to pick a version.
    template <bool high>
    void shapeBlock (float* samples, int frames) noexcept;

    fx::SlowRamp mix, drive, bias, outputLevel;
    float toneCoefficient = 1.0f, tone[2] = {};
    bool highMode = false;
};

enum OverdriveParameter
{
    overdriveMix = 0,
    overdriveDrive = 2,
    overdriveBias = 3,
    overdriveOutput = 4,
};

class KFX_Overdrive final : public KFX
{
public:
    KFX_Overdrive() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

private:
    fx::SlowRamp mix, drive, bias, biasOffset, outputLevel;
    float dcCoefficient = 0.0f, dc[2] = {};
};

enum BitReductionParameter
{
    bitReductionMix = 0,
    bitReductionRate = 2,
    bitReductionDepth = 3,
    bitReductionSlewRate = 4,
    bitReductionMode = 5,
};

class KFX_Degrade final : public KFX
{
public:
    KFX_Degrade() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;
    void getParameterText (int index, char* out, float value) override;

    uint32_t getMask() const noexcept { return mask; }
    int getHoldLength() const noexcept { return holdLength; }

private:
    void updateMask() noexcept;

    float mix = 0.5f, slopeFactor = 1.0f, slewLimit = 10.0f, offsetBefore = 0.0f, offsetAfter = 0.0f;
    // All 32 bits set: ANDing with this start value leaves a 32-bit word unchanged.
    uint32_t mask = 0xffffffffu;
    int holdLength = 1, holdCounter = 1;
    float held[2] = {}, slope[2] = {};
};

enum WaveshaperParameter
{
    waveshaperMix = 0,
    waveshaperDrive = 2,
    waveshaperRate = 3,
    waveshaperOutput = 4,
};

class KFX_Waveshaper final : public KFX
{
public:
    KFX_Waveshaper() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

    float getEnvelopeCoefficient() const noexcept { return envelopeCoefficient; }

private:
    float mix = 0.5f, drive = 1.0f, envelopeCoefficient = 0.0f, outputLevel = 0.0f, envelope = 0.0f;
};

enum TubeDriveParameter
{
    tubeDriveMix = 0,
    tubeDriveDrive = 2,
    tubeDriveSoftClip = 3,
    tubeDriveBias = 4,
    tubeDriveHighCut = 5,
    tubeDriveLowCut = 6,
    tubeDriveStereo = 7,
    tubeDriveGain = 8,
};

class KFX_TubeDrive final : public KFX
{
public:
    KFX_TubeDrive() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

    float getHighCoefficient() const noexcept { return highCoefficient; }
    float getLowCoefficient() const noexcept { return lowCoefficient; }

private:
    // Two flags make four separate versions. blockGain comes by reference, so next() on it
    // advances the caller's ramp and not a copy.
    template <bool soft, bool twoChannels>
    void driveBlock (float* samples, int frames, fx::SlowRamp& blockGain) noexcept;

    fx::SlowRamp mix, drive, gain;
    bool softClip = false, stereo = false;
    float bias = -1.0f, highCoefficient = 0.0f, lowCoefficient = 0.0f;
    float low[2] = {}, high[2] = {};
};
