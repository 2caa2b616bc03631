#pragma once

#include "effects/KFX.h"

#include <cstdint>

enum PumperParameter
{
    pumperDepth = 0,
    pumperAttack = 1,
    pumperHold = 2,
    pumperRelease = 3,
    pumperShape = 4,
    pumperShift = 5,
    pumperSpeed = 6,
};

// A tempo-synced level envelope: at each trigger on the song's beat grid the gain dives towards a
// floor (attack), holds there, and returns to unity along a shaped curve (release). It follows the
// beat position handed to process and never touches the silence flag.
class FX_Pumper final : public KFX
{
public:
    static constexpr int numSpeeds = 11;

    FX_Pumper() noexcept;

    void setSampleRate (float rate) override;
    void setTempo (float bpm, float beatsPerSample) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;
    void getParameterText (int index, char* out, float value) override;

    float getSamplesPerBeat() const noexcept { return samplesPerBeat; }
    float getFloor() const noexcept { return floorGain; }
    float getShiftMs() const noexcept { return shiftMs; }
    float getTriggersPerBeat() const noexcept { return triggersPerBeat; }
    float getGain() const noexcept { return gain; }
    // Frames from a frame at beat position p to the next trigger (at least 1).
    int framesToTrigger (double p) const noexcept;

private:
    enum Stage
    {
        attack,
        hold,
        release,
        idle
    };

    float tempo = 120.0f, samplesPerBeat = 22050.0f, beatsPerSample = 1.0f / 22050.0f, beatsPerBar = 4.0f;
    float floorGain = 0.25f, attackRate = 0.0f, holdRate = 0.0f, releaseRate = 0.0f, shape = 1.0f, shiftMs = 0.0f;
    float triggersPerBeat = 0.25f;
    Stage stage = idle;
    float progress = 1.0f, gain = 1.0f, base = 0.0f, range = 1.0f, previousCurve = 1.0f;
    float segmentStart = 0.01f, segmentEnd = 0.01f, segmentPosition = 1.0f;
    int countdown = 22050;
    int64_t framesSinceTrigger = 10000000;
    double blockBeat = 0.0, expectedBeat = 0.0;
};
