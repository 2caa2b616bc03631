#pragma once

#include "effects/KFX.h"

#include <vector>

enum EarlyReflectionsParameter
{
    earlyReflectionsMix = 0,
    earlyReflectionsTime = 2,
    earlyReflectionsLowEq = 3,
    earlyReflectionsHighEq = 4,
};

// Factory index 6: a band-limited allpass chain in one buffer ending in two parallel stages that
// give decorrelated left and right outputs. No feedback network: it rings only for its chain.
class KFX_EarlyRef final : public KFX
{
public:
    KFX_EarlyRef() noexcept;
    ~KFX_EarlyRef() override = default;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

    int getBaseLength() const noexcept { return baseLength; }
    float getGain() const noexcept { return gain; }
    int getBufferLength() const noexcept { return length; }

private:
    std::vector<float> buffer;
    int length = 0, w = 0;
    float a = 0, e = 0;
    int baseLength = 10;
    float gain = 0.7f, mix = 0.5f, lowCut = 0, highCut = 0;
};

enum OverheadsParameter
{
    overheadsMix = 0,
    overheadsTime = 2,
    overheadsLowEq = 3,
    overheadsHighEq = 4,
    overheadsDiffusion = 5,
    overheadsRoomSize = 6,
};

// Factory index 8: two parallel four-stage allpass chains on the same band-limited input,
// widened by a mid/side mix.
class KFX_Overheads final : public KFX
{
public:
    KFX_Overheads() noexcept;
    ~KFX_Overheads() override = default;

    void setSampleRate (float rate) override;
    void process (float* samples, int frames, double beatPosition, char* inputSilent) override;
    void setParameter (int index, float value) override;

    int getBaseLength() const noexcept { return baseLength; }
    int getBufferLength() const noexcept { return length; }
    // Offsets of the eight stage positions from the write position, as the next block sets them up.
    void getStageOffsets (int out[9]) const noexcept;

private:
    std::vector<float> buffer;
    int length = 0, w = 0;
    float a = 0, e = 0;
    int baseLength = 10;
    float gain = 0.3f, size = 0.75f, mix = 0.5f, lowCut = 0, highCut = 0;
};
