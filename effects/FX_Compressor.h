/*
 * Declares three dynamics effects that differ in what the envelope does to the gain: reduce it
 * above a threshold, pull driven peaks back towards a ceiling, or switch between an open and a
 * closed level.
 */
#pragma once

#include "effects/KFX.h"

// Single-band dynamics on one stereo-linked envelope, driven by the louder of the two channels.
// All three follow the common tail contract with a 0.1 s tail and clear their envelope once the
// tail has run out, so the next sound starts from rest.

enum CompressorParameter
{
    // These double as indices into values and the name list; 1 is skipped, matching the empty name
    // there.
    compressorOutput = 0,
    compressorThreshold = 2,
    compressorRatio = 3,
    compressorAttack = 4,
    compressorRelease = 5,
};

class KFX_Compressor final : public KFX
{
public:
    KFX_Compressor() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

    float getEnvelope() const noexcept { return envelope; }

private:
    // releaseFactor is the envelope's current decay multiplier, moving from 1 towards
    // releaseCoefficient after a peak.
    float outputGain = 1.0f, envelope = 0.0f, releaseFactor = 0.0f;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    float threshold = 1.0f, ratioFactor = 0.0f;
};

enum LimiterParameter
{
    // Attack and release sit one index lower than in the other two effects.
    limiterOutput = 0,
    limiterDrive = 2,
    limiterAttack = 3,
    limiterRelease = 4,
};

class KFX_Limiter final : public KFX
{
public:
    KFX_Limiter() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

    // Measured after the drive, so gain reduction starts above 1 whatever the drive.
    float getEnvelope() const noexcept { return envelope; }

private:
    float outputGain = 1.0f, drive = 1.0f, attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    float envelope = 0.0f;
};

enum GateParameter
{
    gateOutput = 0,
    gateThreshold = 2,
    gateRange = 3,
    gateAttack = 4,
    gateRelease = 5,
};

class KFX_Gate final : public KFX
{
public:
    KFX_Gate() noexcept;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

    float getOpenGain() const noexcept { return openGain; }
    float getClosedGain() const noexcept { return closedGain; }
    float getGain() const noexcept { return gain; }
    float getEnvelope() const noexcept { return envelope; }

private:
    float openGain = 1.0f, closedGain = 1.0f, threshold = 0.1f;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    // Here the gain itself is smoothed state carried between blocks, not recomputed from the
    // envelope for each frame.
    float envelope = 0.0f, gain = 0.0f;
    // Both count samples; the gate closes while holdCounter is 0.
    int holdCounter = 0, holdLength = 0;
};
